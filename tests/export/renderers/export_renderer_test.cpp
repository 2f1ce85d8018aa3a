// The writers' shared file-name rules and the base's artifact wrapping.

#include "export/renderers/export_renderer.h"

#include <gtest/gtest.h>
#include <QThread>

#include "utils/errors.h"
#include "utils/wait_for.h"

namespace skerrow {
namespace {

class UpperText : public TextExportRenderer {
public:
    explicit UpperText(ExportFormat f) : format_(f) {}
    ExportFormat format() const override { return format_; }
    QCoro::Task<QString> renderToString(ExportDocument doc, ExportContext) override {
        co_return doc.metadata.title.toUpper();
    }

private:
    ExportFormat format_;
};

ExportDocument titled(const QString& title) {
    ExportDocument d;
    d.noteId = QStringLiteral("n-42");
    d.metadata.title = title;
    return d;
}

TEST(ExportRendererTest, FileNamesTable) {
    struct Case {
        QString title;
        ExportFormat format;
        QString name;
    };
    const QString emoji = QStringLiteral("😀");
    const Case cases[] = {
        // Titles that are fine keep their names exactly.
        {QStringLiteral("Weekly plan"), ExportFormat::pdf, QStringLiteral("Weekly plan.pdf")},
        {QStringLiteral("  a<b>:c  "), ExportFormat::markdownFolder, QStringLiteral("a_b__c.md")},
        {QStringLiteral("x\ny"), ExportFormat::html, QStringLiteral("x_y.html")},
        {QStringLiteral("a   b"), ExportFormat::pdf, QStringLiteral("a b.pdf")},
        {QStringLiteral("a\u3000\u00a0b"), ExportFormat::pdf, QStringLiteral("a b.pdf")},
        {QStringLiteral("markdown zip"), ExportFormat::markdownZip, QStringLiteral("markdown zip.zip")},
        {QStringLiteral("笔记 一"), ExportFormat::notesPackage, QStringLiteral("笔记 一.qvn")},
        // Empty, control characters, a leading dot, over-long titles.
        {QString(), ExportFormat::pdf, QStringLiteral("n-42.pdf")},
        {QStringLiteral("   "), ExportFormat::doc, QStringLiteral("n-42.docx")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b\x1b[0m\x7f"), ExportFormat::pdf,
         QStringLiteral("a_b_[0m_.pdf")},
        {QStringLiteral(".bashrc"), ExportFormat::markdownFolder, QStringLiteral("_bashrc.md")},
        {QString(130, u'x'), ExportFormat::pdf, QString(120, u'x') + QStringLiteral(".pdf")},
        {QString(119, u'x') + emoji, ExportFormat::pdf, QString(119, u'x') + QStringLiteral(".pdf")},
        {QString(118, u'x') + emoji + QStringLiteral("y"), ExportFormat::pdf,
         QString(118, u'x') + emoji + QStringLiteral(".pdf")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpperText(c.format).suggestFileName(titled(c.title)), c.name) << c.title.toStdString();
}

TEST(ExportRendererTest, KeepingSpacesFoldsNoRunsButMendsTheRest) {
    EXPECT_EQ(ExportRenderer::sanitizeKeepingSpaces(QStringLiteral(" a   b? ")), QStringLiteral("a   b_"));
    EXPECT_EQ(ExportRenderer::sanitizeKeepingSpaces(QStringLiteral(""), QStringLiteral("id")), QStringLiteral("id"));
}

TEST(ExportRendererTest, TimestampForm) {
    const QDateTime at(QDate(2025, 5, 6), QTime(14, 3, 9, 512), Qt::LocalTime);
    EXPECT_EQ(ExportRenderer::timestamp(at), QStringLiteral("2025-05-06_14-03-09"));
}

TEST(ExportRendererTest, TextWriterWrapsItsResultInAnArtifact) {
    UpperText w(ExportFormat::html);
    ExportContextBuilder b;
    b.noteIds = QStringList{QStringLiteral("n-42")};
    b.format = ExportFormat::html;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("My: Vault");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    const ExportContext ctx = b.build();
    const ExportArtifact a = waitForTask(w.renderDocument(titled(QStringLiteral("Plan")), ctx));
    EXPECT_EQ(a.title, QStringLiteral("Plan"));
    EXPECT_EQ(a.text, QStringLiteral("PLAN"));
    EXPECT_FALSE(a.bytes);
    EXPECT_EQ(a.fileName, QStringLiteral("Plan.html"));
    EXPECT_FALSE(waitForTask(w.renderBatch({titled(QStringLiteral("a")), titled(QStringLiteral("b"))}, ctx)));
    const QString batch = w.suggestBatchFileName({titled(QStringLiteral("a")), titled(QStringLiteral("b"))}, ctx);
    EXPECT_TRUE(batch.startsWith(QStringLiteral("My_ Vault_2notes_"))) << batch.toStdString();
    EXPECT_TRUE(batch.endsWith(QStringLiteral(".pdf")));
}

// Writes the title upper-cased on a worker, noting the thread it ran on.
class WorkerText : public TextExportRenderer {
public:
    explicit WorkerText(QThread** ranOn) : ranOn_(ranOn) {}
    ExportFormat format() const override { return ExportFormat::markdownFolder; }
    QCoro::Task<QString> renderToString(ExportDocument doc, ExportContext) override {
        QThread** ranOn = ranOn_;
        auto work = [doc, ranOn] {
            *ranOn = QThread::currentThread();
            return doc.metadata.title.toUpper();
        };
        QString text = co_await onWorker(std::move(work));
        co_return text;
    }

private:
    QThread** ranOn_;
};

TEST(ExportRendererTest, HeavyWorkRunsOffTheUiThread) {
    QThread* ranOn = nullptr;
    WorkerText w(&ranOn);
    ExportContextBuilder b;
    b.noteIds = QStringList{QStringLiteral("n-42")};
    b.format = ExportFormat::markdownFolder;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("V");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    const ExportArtifact a = waitForTask(w.renderDocument(titled(QStringLiteral("Plan")), b.build()));
    EXPECT_EQ(a.text, QStringLiteral("PLAN"));
    ASSERT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, QThread::currentThread());
}

TEST(ExportRendererTest, AWorkersErrorReachesTheCallerAsItself) {
    try {
        waitForTask(ExportRenderer::onWorker([]() -> int { throw IoError(QStringLiteral("Cannot write x.docx")); }));
        ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Cannot write x.docx"));
    }
    EXPECT_EQ(waitForTask(ExportRenderer::onWorker([] { return 7; })), 7);
}

}  // namespace
}  // namespace skerrow
