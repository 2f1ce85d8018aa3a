// import_benchmark: imports a large PDF and a large notes package into a new vault and reports
// how long the UI thread went without handling events (the largest gap between ticks of a 5 ms
// timer), with the time each import took and the machine's load average (1 minute) before and
// after. One JSON line per import. --markdown imports a Markdown file of one's own instead
// (run under /usr/bin/time -v for its peak memory) and tells what its report says was cut.
// --docx-mb N imports a Word file of about N MB (10,000 paragraphs, 500 tables, 200 pictures)
// with the resident memory it took; --bomb refuses a 1 MB ZIP bomb named .docx; --pdf-pages N
// cleans N pages of extracted PDF text and 2N pages, to show the time grows linearly; --panel
// times the export panel from its making to its first paint, for 1 and 500 notes;
// --markdown-notes N imports a folder of N Markdown notes of about 11 KB each.
//
//   import_benchmark [--pdf-mb N] [--notes N] [--markdown FILE] [--docx-mb N] [--bomb] [--pdf-pages N] [--panel] [--markdown-notes N]

#include "config/s.h"
#include "notes_package_writer.h"
#include "services/imports/document_import.h"
#include "services/imports/notes_package.h"
#include "services/session/vault_session.h"
#include "utils/wait_for.h"

#include "config/app_settings.h"
#include "import/document_parsers.h"
#include "widgets/dialogs/export_panel_dialog.h"

#include <QApplication>
#include <QRandomGenerator>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>


using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: import_benchmark [--pdf-mb N] [--notes N] [--markdown FILE] [--docx-mb N] [--bomb] [--pdf-pages N] [--panel] [--markdown-notes N]\n"
    "  --pdf-mb N       size of the generated PDF in megabytes (default 50; 0 skips it)\n"
    "  --notes N        notes in the generated notes package (default 10000; 0 skips it)\n"
    "  --markdown FILE  import this Markdown file alone (no PDF, no package)\n"
    "  --docx-mb N      import a Word file of about N MB (10,000 paragraphs, 500 tables, 200 pictures)\n"
    "  --bomb           refuse a 1 MB ZIP bomb named .docx\n"
    "  --pdf-pages N    clean N and 2N pages of extracted PDF text\n"
    "  --panel          time the export panel's opening (1 and 500 notes)\n"
    "  --markdown-notes N  import N Markdown notes of about 11 KB each\n"
    "  (any of the last five runs only what is asked)\n";

int fail(const QString& message) {
    std::fprintf(stderr, "import_benchmark: %s\n", qPrintable(message));
    return 2;
}

QCoro::Task<std::optional<QString>> answer(QString password) { co_return password; }

// A PDF of text pages, about megabytes in size, with a correct cross-reference table.
void writePdf(const QString& path, int megabytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const qint64 target = qint64(megabytes) * 1024 * 1024;
    const int linesPerPage = 300;
    QByteArray stream = "BT /F1 10 Tf 40 780 Td 12 TL\n";
    for (int i = 0; i < linesPerPage; ++i) stream += "(The quick brown fox jumps over the lazy dog, line " + QByteArray::number(i) + ".) Tj T*\n";
    stream += "ET";
    const int pages = int(std::max<qint64>(1, target / (stream.size() + 200)));
    QList<qint64> offsets;
    qint64 pos = 0;
    auto put = [&](const QByteArray& b) {
        f.write(b);
        pos += b.size();
    };
    put("%PDF-1.4\n");
    // 1 catalog, 2 pages, 3 font, then per page: page object and content.
    auto obj = [&](int n, const QByteArray& body) {
        while (offsets.size() < n) offsets << 0;
        offsets[n - 1] = pos;
        put(QByteArray::number(n) + " 0 obj\n" + body + "\nendobj\n");
    };
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int p = 0; p < pages; ++p) kids += QByteArray::number(4 + 2 * p) + " 0 R ";
    obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int p = 0; p < pages; ++p) {
        obj(4 + 2 * p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + QByteArray::number(5 + 2 * p) +
                           " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        obj(5 + 2 * p, "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    const qint64 xref = pos;
    put("xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (qint64 o : offsets) put(QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n");
    put("trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
}

// The 1-minute load average, or -1 where it cannot be read.
// A Word file of paragraphs, tables and pictures; the pictures (stored, not compressed) make
// up the size.
void writeDocx(const QString& path, int megabytes) {
    const QByteArray w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    QByteArray body;
    QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const int pictures = 200;
    const qint64 pictureBytes = std::max<qint64>(1024, (qint64(megabytes) * 1024 * 1024 - 3 * 1024 * 1024) / pictures);
    for (int i = 0; i < 10000; ++i) {
        body += "<w:p><w:pPr>" + QByteArray(i % 50 == 0 ? "<w:pStyle w:val=\"Heading2\"/>" : "") + "</w:pPr><w:r><w:rPr>" +
                QByteArray(i % 3 == 0 ? "<w:b/>" : "<w:b w:val=\"0\"/>") + "</w:rPr><w:t>Paragraph " + QByteArray::number(i) +
                " of the report, with enough words to be a real line of text.</w:t></w:r></w:p>";
        if (i % 20 == 0) {
            body += "<w:tbl>";
            for (int r = 0; r < 4; ++r) {
                body += "<w:tr>";
                for (int c = 0; c < 3; ++c) body += "<w:tc><w:p><w:r><w:t>cell " + QByteArray::number(r * 3 + c) + "</w:t></w:r></w:p></w:tc>";
                body += "</w:tr>";
            }
            body += "</w:tbl>";
        }
        if (i % 50 == 25) {
            const int n = i / 50;
            body += "<w:p><w:r><w:drawing><a:blip xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" r:embed=\"img" +
                    QByteArray::number(n) + "\"/></w:drawing></w:r></w:p>";
            rels += "<Relationship Id=\"img" + QByteArray::number(n) +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image" +
                    QByteArray::number(n) + ".png\"/>";
        }
    }
    rels += "</Relationships>";
    const QByteArray doc = "<w:document xmlns:w=\"" + w + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
                           body + "</w:body></w:document>";
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    const auto put = [&](const QString& name, const QByteArray& bytes, bool deflate) {
        QuaZipFile f(&zip);
        f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, deflate ? Z_DEFLATED : 0, deflate ? 6 : 0);
        f.write(bytes);
        f.close();
    };
    put(QStringLiteral("word/document.xml"), doc, true);
    put(QStringLiteral("word/_rels/document.xml.rels"), rels, true);
    QByteArray picture(pictureBytes, Qt::Uninitialized);
    for (int n = 0; n < pictures; ++n) {
        QRandomGenerator gen(quint32(n + 1));
        gen.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
        put(QStringLiteral("word/media/image%1.png").arg(n), picture, false);
    }
    zip.close();
}

// Resident memory now and at its peak, in kB (/proc/self/status).
std::pair<qint64, qint64> residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    qint64 now = -1, peak = -1;
    if (!f.open(QIODevice::ReadOnly)) return {now, peak};
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) now = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        if (line.startsWith("VmHWM:")) peak = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return {now, peak};
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const double v = QString::fromLatin1(f.readLine()).section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? v : -1;
}

// Runs the task while a 5 ms timer ticks on the UI thread; the largest gap between ticks.
template <typename T>
std::pair<qint64, qint64> measure(QCoro::Task<T>&& task) {
    QElapsedTimer total, tick;
    qint64 worst = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        worst = std::max(worst, tick.restart());
    });
    total.start();
    tick.start();
    timer.start();
    waitForTask(std::move(task));
    worst = std::max(worst, tick.elapsed());
    timer.stop();
    return {worst, total.elapsed()};
}

QCoro::Task<void> importPdf(std::shared_ptr<VaultSession> session, QString pdf, imports::DocumentImportReport* out) {
    QStringList files{pdf};
    auto t = imports::importDocuments(std::move(session), std::move(files));
    *out = co_await std::move(t);
}

QCoro::Task<void> importPackage(std::shared_ptr<VaultSession> session, QString pkg, imports::PackageImportReport* out) {
    auto t = imports::importNotesPackage(std::move(session), std::move(pkg));
    *out = co_await std::move(t);
}

}  // namespace

int main(int argc, char** argv) {
    // The options are read before the application starts, so that --help and errors need no display.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    int pdfMb = 50;
    int notes = 10000;
    QString markdownFile;
    int docxMb = 0;
    bool bomb = false;
    bool panel = false;
    int mdNotes = 0;
    int pdfPages = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--panel")) {
            panel = true;
            pdfMb = notes = 0;
            continue;
        }
        if (a == QLatin1String("--bomb")) {
            bomb = true;
            pdfMb = notes = 0;
            continue;
        }
        if (a == QLatin1String("--markdown-notes")) {
            if (i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a number"));
            bool ok = false;
            mdNotes = args[++i].toInt(&ok);
            if (!ok || mdNotes < 1) return fail(a + QStringLiteral(" needs a number of 1 or more"));
            pdfMb = notes = 0;
            continue;
        }
        if (a == QLatin1String("--docx-mb") || a == QLatin1String("--pdf-pages")) {
            if (i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a number"));
            bool ok = false;
            const int v = args[++i].toInt(&ok);
            if (!ok || v < 1) return fail(a + QStringLiteral(" needs a number of 1 or more"));
            (a == QLatin1String("--docx-mb") ? docxMb : pdfPages) = v;
            pdfMb = notes = 0;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--markdown")) {
            if (i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a file"));
            markdownFile = args[++i];
            if (!QFileInfo(markdownFile).isFile()) return fail(QStringLiteral("no file ") + markdownFile);
            pdfMb = notes = 0;
            continue;
        }
        if (a != QLatin1String("--pdf-mb") && a != QLatin1String("--notes")) return fail(QStringLiteral("unknown option ") + a);
        if (i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a number"));
        bool ok = false;
        const int v = args[++i].toInt(&ok);
        if (!ok || v < 0) return fail(a + QStringLiteral(" needs a number of 0 or more"));
        (a == QLatin1String("--pdf-mb") ? pdfMb : notes) = v;
    }
    QApplication app(argc, argv);
    S::load(QLocale(QStringLiteral("en")));
    QTemporaryDir tmp;
    if (!tmp.isValid()) return fail(QStringLiteral("cannot create a temporary folder"));
    const QString password = QStringLiteral("benchmark password");
    VaultSession::Options o;
    o.vaultPath = tmp.filePath(QStringLiteral("vault"));
    o.passwordPrompt = [password](QString) { return answer(password); };
    o.derivedIndex = VaultSession::DerivedIndexStart::off;
    std::shared_ptr<VaultSession> session = waitForTask(VaultSession::open(std::move(o)));
    if (!markdownFile.isEmpty()) {
        // Under the name the import gives the note, so that its ".md" is kept.
        const QString copy = tmp.filePath(QFileInfo(markdownFile).fileName());
        if (!QFile::copy(markdownFile, copy)) return fail(QStringLiteral("cannot copy ") + markdownFile);
        imports::DocumentImportReport report;
        const auto [gap, ms] = measure(importPdf(session, copy, &report));
        if (report.succeeded() != 1) return fail(QStringLiteral("the Markdown file did not import"));
        const imports::DocumentImportOutcome& f = report.files.front();
        std::printf("{\"import\":\"markdown\",\"bytes\":%lld,\"maxUiGapMs\":%lld,\"totalMs\":%lld,\"cut\":\"%s\"}\n",
                    qlonglong(QFileInfo(copy).size()), qlonglong(gap), qlonglong(ms), qPrintable(f.notice));
    }
    if (docxMb > 0) {
        const QString docx = tmp.filePath(QStringLiteral("big.docx"));
        writeDocx(docx, docxMb);
        const qint64 bytes = QFileInfo(docx).size();
        const qint64 before = residentKb().first;
        imports::DocumentImportReport report;
        const auto [gap, ms] = measure(importPdf(session, docx, &report));
        if (report.succeeded() != 1) return fail(QStringLiteral("the Word file did not import: ") + report.files.front().message);
        const qint64 peak = residentKb().second;
        std::printf("{\"import\":\"docx\",\"bytes\":%lld,\"maxUiGapMs\":%lld,\"totalMs\":%lld,\"residentBeforeKb\":%lld,"
                    "\"residentPeakKb\":%lld,\"peakOverFile\":%.2f,\"load\":%.2f}\n",
                    qlonglong(bytes), qlonglong(gap), qlonglong(ms), qlonglong(before), qlonglong(peak),
                    double(peak - before) * 1024.0 / double(bytes), loadAverage());
    }
    if (bomb) {
        // 1 MB of deflated zeros: about 1 GB once inflated.
        const QString path = tmp.filePath(QStringLiteral("bomb.docx"));
        {
            QuaZip zip(path);
            zip.open(QuaZip::mdCreate);
            QuaZipFile f(&zip);
            f.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("word/document.xml")), nullptr, 0, Z_DEFLATED, 9);
            const QByteArray zeros(16 * 1024 * 1024, '\0');
            while (QFileInfo(path).size() < 1024 * 1024 && f.pos() < 2LL * 1024 * 1024 * 1024) f.write(zeros);
            f.close();
            zip.close();
        }
        const qint64 before = residentKb().first;
        imports::DocumentImportReport report;
        const auto [gap, ms] = measure(importPdf(session, path, &report));
        if (report.failed() != 1) return fail(QStringLiteral("the ZIP bomb was not refused"));
        std::printf("{\"import\":\"zipBomb\",\"bytes\":%lld,\"totalMs\":%lld,\"maxUiGapMs\":%lld,\"residentBeforeKb\":%lld,"
                    "\"residentPeakKb\":%lld,\"message\":\"%s\"}\n",
                    qlonglong(QFileInfo(path).size()), qlonglong(ms), qlonglong(gap), qlonglong(before),
                    qlonglong(residentKb().second), qPrintable(report.files.front().message));
    }
    if (mdNotes > 0) {
        QStringList files;
        QDir().mkpath(tmp.filePath(QStringLiteral("md")));
        for (int i = 0; i < mdNotes; ++i) {
            QString text = QStringLiteral("---\ntitle: Note %1\ntags: [a, b]\n---\n# Note %1\n\n").arg(i);
            while (text.size() < 11000)
                text += QStringLiteral("A paragraph with **bold**, *italic* and a [link](https://example.com/) in it.\n\n- item one\n- item two\n\n");
            const QString path = tmp.filePath(QStringLiteral("md/note-%1.md").arg(i));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(text.toUtf8());
            files << path;
        }
        imports::DocumentImportReport report;
        auto run = [](std::shared_ptr<VaultSession> s, QStringList paths, imports::DocumentImportReport* out) -> QCoro::Task<void> {
            auto t = imports::importDocuments(std::move(s), std::move(paths));
            *out = co_await std::move(t);
        };
        const auto [gap, ms] = measure(run(session, files, &report));
        std::printf("{\"import\":\"markdownNotes\",\"notes\":%d,\"succeeded\":%d,\"maxUiGapMs\":%lld,\"totalMs\":%lld,\"load\":%.2f}\n",
                    mdNotes, report.succeeded(), qlonglong(gap), qlonglong(ms), loadAverage());
    }
    if (panel) {
        for (int count : {1, 500}) {
            ExportPanelInputs in;
            for (int i = 0; i < count; ++i) in.noteIds << QStringLiteral("note-%1").arg(i);
            in.noteTitle = QStringLiteral("A note");
            in.vaultName = QStringLiteral("Bench");
            in.vaultPath = tmp.path();
            ExportPanelDialog::Hooks hooks;
            hooks.service = std::make_shared<ExportService>();
            QElapsedTimer t;
            t.start();
            ExportPanelDialog dialog(in, AppSettings(), std::move(hooks));
            dialog.show();
            dialog.grab();  // laid out and painted once
            std::printf("{\"open\":\"exportPanel\",\"notes\":%d,\"totalMs\":%lld}\n", count, qlonglong(t.elapsed()));
        }
    }
    if (pdfPages > 0) {
        QStringList page;
        for (int l = 0; l < 40; ++l)
            page << QStringLiteral("The quick brown fox jumps over the lazy dog and wraps onto line %1 of").arg(l)
                 << QStringLiteral("the page, while Name   Age   City columns sit beside it %1").arg(l);
        page << QStringLiteral("Page 1 of 500");
        const QString one = page.join(u'\n');
        for (int pages : {pdfPages, 2 * pdfPages}) {
            const QStringList all(pages, one);
            QElapsedTimer t;
            t.start();
            const QString text = imports::cleanPdfText(all);
            std::printf("{\"clean\":\"pdfText\",\"pages\":%d,\"chars\":%lld,\"totalMs\":%lld}\n", pages,
                        qlonglong(text.size()), qlonglong(t.elapsed()));
        }
    }
    if (pdfMb > 0) {
        const QString pdf = tmp.filePath(QStringLiteral("big.pdf"));
        writePdf(pdf, pdfMb);
        imports::DocumentImportReport report;
        const double loadBefore = loadAverage();
        const auto [gap, ms] = measure(importPdf(session, pdf, &report));
        if (report.succeeded() != 1) return fail(QStringLiteral("the PDF did not import"));
        std::printf("{\"import\":\"pdf\",\"bytes\":%lld,\"maxUiGapMs\":%lld,\"totalMs\":%lld,\"load\":[%.2f,%.2f]}\n",
                    qlonglong(QFileInfo(pdf).size()), qlonglong(gap), qlonglong(ms), loadBefore, loadAverage());
    }
    if (notes > 0) {
        const QString pkg = tmp.filePath(QStringLiteral("big.qvn"));
        writeNotesPackage(pkg, notes, "Note", "Some text of the note, a line or two long.\n");
        imports::PackageImportReport report;
        const double loadBefore = loadAverage();
        const auto [gap, ms] = measure(importPackage(session, pkg, &report));
        if (report.imported != notes) return fail(QStringLiteral("the package imported %1 of %2 notes").arg(report.imported).arg(notes));
        std::printf("{\"import\":\"notesPackage\",\"notes\":%d,\"maxUiGapMs\":%lld,\"totalMs\":%lld,\"load\":[%.2f,%.2f]}\n", notes,
                    qlonglong(gap), qlonglong(ms), loadBefore, loadAverage());
    }
    std::fflush(stdout);
    waitForTask(session->close());
    return 0;
}
