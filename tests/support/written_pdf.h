#pragma once
// A PDF written to a folder of its own and read back by independent readers: pdftotext for its
// text, pdfinfo for its pages and fields, pdftoppm for a page's picture.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "test_support.h"

namespace skerrow::test {

// A reader's standard output; a reader that fails or ends badly fails the test.
inline QString runReader(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(-1)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct WrittenPdf {
    TempDir dir;
    QString path;
    explicit WrittenPdf(const QByteArray& bytes) : path(dir.file(QStringLiteral("out.pdf"))) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString text() const {
        return runReader(QStringLiteral("pdftotext"),
                         {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    }
    QString pageText(int page) const {  // 1-based
        const QString n = QString::number(page);
        return runReader(QStringLiteral("pdftotext"),
                         {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"), n,
                          QStringLiteral("-l"), n, path, QStringLiteral("-")});
    }
    QString info() const { return runReader(QStringLiteral("pdfinfo"), {path}); }
    int pages() const {
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info());
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QString infoField(const QString& name) const {
        const auto m = QRegularExpression(QStringLiteral("(?m)^") + name + QStringLiteral(":\\s+(.*)$")).match(info());
        return m.hasMatch() ? m.captured(1).trimmed() : QString();
    }
    // "595x842": the first page's size in whole points.
    QString pageSize() const {
        const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info());
        return m.hasMatch() ? QString::number(qRound(m.captured(1).toDouble())) + QLatin1Char('x') +
                                  QString::number(qRound(m.captured(2).toDouble()))
                            : QString();
    }
    // A page (1-based) drawn at `dpi`; each page's picture has a file of its own.
    QImage picture(int page, int dpi) const {
        const QString n = QString::number(page);
        const QString base = dir.file(QStringLiteral("page%1-%2").arg(page).arg(dpi));
        runReader(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), n,
                   QStringLiteral("-l"), n, QStringLiteral("-singlefile"), path, base});
        return QImage(base + QStringLiteral(".png"));
    }
};

}  // namespace skerrow::test
