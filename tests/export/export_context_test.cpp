// The export context's builder checks, the single-note copy and the cancel token.

#include "export/export_context.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

ExportContextBuilder complete() {
    ExportContextBuilder b;
    b.noteIds = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    b.format = ExportFormat::pdf;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("Vault");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    return b;
}

std::string buildError(const ExportContextBuilder& b) {
    try {
        b.build();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "built";
}

TEST(ExportContextTest, BuilderNamesTheFirstMissingFieldInOrder) {
    EXPECT_EQ(buildError(ExportContextBuilder{}), "noteIds is required and must not be empty");
    struct Step {
        std::function<void(ExportContextBuilder&)> clear;
        const char* message;
    };
    // Clearing fields from the last to the first: each time the earliest cleared one is named.
    const Step steps[] = {
        {[](auto& b) { b.listAttachments = nullptr; }, "listAttachments callback is required"},
        {[](auto& b) { b.getMetadata = nullptr; }, "getMetadata callback is required"},
        {[](auto& b) { b.resolveResource = nullptr; }, "resolveResource callback is required"},
        {[](auto& b) { b.loadMarkdown = nullptr; }, "loadMarkdown callback is required"},
        {[](auto& b) { b.loadDraftJson = nullptr; }, "loadDraftJson callback is required"},
        {[](auto& b) { b.vaultName.reset(); }, "vaultName is required"},
        {[](auto& b) { b.vaultPath = QString(); }, "vaultPath is required"},
        {[](auto& b) { b.format.reset(); }, "format is required"},
        {[](auto& b) { b.noteIds = QStringList(); }, "noteIds is required and must not be empty"},
    };
    ExportContextBuilder b = complete();
    EXPECT_EQ(buildError(b), "built");
    for (const Step& s : steps) {
        s.clear(b);
        EXPECT_EQ(buildError(b), s.message);
    }
}

TEST(ExportContextTest, BuiltContextCarriesTheFieldsAndDefaultOptions) {
    const ExportContext c = complete().build();
    EXPECT_EQ(c.noteIds().size(), 3);
    EXPECT_EQ(c.format(), ExportFormat::pdf);
    EXPECT_EQ(c.vaultName(), QStringLiteral("Vault"));
    EXPECT_EQ(c.options(), ExportOptions::defaults());
    EXPECT_FALSE(c.cancelToken().isCancelled());
    // Each build has a token of its own.
    EXPECT_FALSE(c.cancelToken().sharesStateWith(complete().build().cancelToken()));
}

TEST(ExportContextTest, SingleNoteCopySharesTheToken) {
    const ExportContext c = complete().build();
    const ExportContext one = c.forSingleNote(QStringLiteral("b"));
    EXPECT_EQ(one.noteIds(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(one.vaultPath(), c.vaultPath());
    EXPECT_FALSE(one.cancelToken().isCancelled());
    c.cancelToken().cancel();
    EXPECT_TRUE(one.cancelToken().isCancelled());
    EXPECT_EQ(c.noteIds().size(), 3);
}

TEST(ExportContextTest, CancelledTokenStaysCancelledAndThrowsEachTime) {
    CancelToken t;
    EXPECT_NO_THROW(t.throwIfCancelled());
    t.cancel();
    t.cancel();
    for (int i = 0; i < 2; ++i) {
        try {
            t.throwIfCancelled();
            ADD_FAILURE() << "no exception";
        } catch (const CancelledException& e) {
            EXPECT_STREQ(e.what(), "Export was cancelled");
        }
    }
    EXPECT_TRUE(t.isCancelled());
}

TEST(ExportContextTest, FormatLabelsAndExtensionsInOrder) {
    QStringList labels, extensions;
    for (ExportFormat f : kExportFormats) {
        labels << exportFormatLabel(f);
        extensions << exportFormatExtension(f);
    }
    EXPECT_EQ(labels,
              (QStringList{"Markdown Folder", "Markdown ZIP", "PDF", "HTML", "Word Document", "Notes Package"}));
    EXPECT_EQ(extensions, (QStringList{".md", ".zip", ".pdf", ".html", ".docx", ".qvn"}));
}

}  // namespace
}  // namespace skerrow
