// What a copy in the rich editor writes (plain text with attachment lines) and the in-process
// rich copy that pastes blocks back: matching, newest capture wins, re-linking under new ids,
// and attachments staged privately for their re-import.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/table_node.h"
#include "core/paste/copy_text.h"
#include "core/paste/internal_rich_clipboard.h"
#include "core/secure_temp_manager.h"
#include "qstring_printer.h"
#include "utils/errors.h"
#include "utils/wait_for.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace skerrow;
namespace k = skerrow::kit;

namespace {

const QString kZws = QString(QChar(0x200B));

k::NodePtr para(const QString& id, const QString& text) { return k::ParagraphNode::create(id, k::AttributedText(text)); }

k::NodePtr asset(const QString& id, const QString& text, const QString& address) {
    rich::AssetBlockMeta meta{address, QStringLiteral("application/pdf"), std::nullopt};
    return k::ParagraphNode::create(id, k::AttributedText(text), meta.metadata());
}

k::DocumentSelection range(const QString& a, int ao, const QString& b, int bo) {
    return {k::DocumentPosition::text(a, ao), k::DocumentPosition::text(b, bo)};
}

}  // namespace

TEST(CopyText, AttachmentLines) {
    struct Case {
        const char* name;
        const char* url;
        const char* expected;  // nullptr: none
    };
    const Case cases[] = {
        {"photo 1.png", "att://abc", "att://abc@@photo%201.png"},
        {"", "att://abc", "att://abc"},
        {"  ", " attachment://x ", "attachment://x"},
        {"名字.pdf", "att://x", "att://x@@%E5%90%8D%E5%AD%97.pdf"},
        {"web", "https://example.com/a.png", "https://example.com/a.png"},
        {"anything", "  ", nullptr},
    };
    for (const Case& c : cases) {
        const auto got = paste::encodeInternalResourceClipboardText(QString::fromUtf8(c.name), QString::fromUtf8(c.url));
        if (!c.expected) EXPECT_FALSE(got) << c.url;
        else EXPECT_EQ(got.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.expected)) << c.url;
    }
    EXPECT_EQ(paste::displayNameFromUrl(QStringLiteral("att://abc")), "abc");
    EXPECT_EQ(paste::displayNameFromUrl(QStringLiteral("att://x/report.pdf")), "report.pdf");
}

TEST(CopyText, PlainTextOfSelections) {
    auto img = k::ImageNode::create(QStringLiteral("i"), QStringLiteral("att://abc"), QStringLiteral("photo 1.png"));
    auto bare = k::ImageNode::create(QStringLiteral("j"), QStringLiteral("att://abc"), QString());
    auto web = k::ImageNode::create(QStringLiteral("w"), QStringLiteral("https://h/x.png"), QStringLiteral("x"));
    auto card = asset(QStringLiteral("c"), kZws, QStringLiteral("att://x/report.pdf"));
    auto table = QVTableNode::create(QStringLiteral("t"), {{k::AttributedText(QStringLiteral("cell"))}});
    k::Document d({para(QStringLiteral("e0"), QString()), para(QStringLiteral("a"), QStringLiteral("Alpha one")),
                   para(QStringLiteral("e"), QString()), para(QStringLiteral("b"), QStringLiteral("Beta two  ")), table,
                   para(QStringLiteral("z"), QStringLiteral("Zeta") + kZws), img, bare, web, card});
    auto whole = [](const QString& id) {
        return k::DocumentSelection{k::DocumentPosition::block(id, k::BlockEdge::upstream),
                                    k::DocumentPosition::block(id, k::BlockEdge::downstream)};
    };
    const std::pair<k::DocumentSelection, const char*> cases[] = {
        // An empty first paragraph adds no leading line; an empty one between gives one;
        // trailing white space goes.
        {range(QStringLiteral("e0"), 0, QStringLiteral("b"), 10), "Alpha one\n\nBeta two"},
        // A table contributes no line; partial ends are cut.
        {range(QStringLiteral("b"), 5, QStringLiteral("z"), 2), "two  \nZe"},
        {range(QStringLiteral("a"), 6, QStringLiteral("a"), 2), "pha "},
        {whole(QStringLiteral("i")), "att://abc@@photo%201.png"},
        {whole(QStringLiteral("j")), "att://abc@@abc"},
        {whole(QStringLiteral("w")), "https://h/x.png"},
        {whole(QStringLiteral("c")), "att://x/report.pdf@@report.pdf"},
        {range(QStringLiteral("z"), 0, QStringLiteral("c"), 0), "Zeta\natt://abc@@photo%201.png\natt://abc@@abc\nhttps://h/x.png\natt://x/report.pdf@@report.pdf"},
        {whole(QStringLiteral("t")), nullptr},
        {range(QStringLiteral("e"), 0, QStringLiteral("e"), 0), nullptr},
    };
    for (const auto& [sel, expected] : cases) {
        const auto got = paste::plainTextFromSelection(d, sel);
        if (!expected) EXPECT_FALSE(got) << qPrintable(sel.base.nodeId);
        else EXPECT_EQ(got.value_or(QStringLiteral("<none>")), QString::fromUtf8(expected)) << qPrintable(sel.base.nodeId);
    }
    EXPECT_FALSE(paste::plainTextFromSelection(d, range(QStringLiteral("gone"), 0, QStringLiteral("a"), 1)));
}

TEST(InternalRichClipboard, MatchesTrimmedTextAndKeepsOnlyTheNewestCapture) {
    auto& holder = paste::InternalRichClipboard::instance();
    holder.clear();
    const quint64 first = holder.beginCapture();
    const quint64 second = holder.beginCapture();
    // The second copy finishes first; the first, slower one finishes later and is dropped.
    EXPECT_TRUE(holder.store(second, {QStringLiteral("second"), QStringLiteral("n1"), {{"att://a", "A"}}, {para("p", "second")}}));
    EXPECT_FALSE(holder.store(first, {QStringLiteral("first"), QStringLiteral("n1"), {}, {para("p", "first")}}));
    EXPECT_TRUE(holder.matches(QStringLiteral("  second\n")));
    EXPECT_FALSE(holder.matches(QStringLiteral("secont")));
    ASSERT_TRUE(holder.nodes(QStringLiteral("second")));
    EXPECT_EQ(holder.nodes(QStringLiteral("second"))->front()->text()->text(), "second");
    EXPECT_EQ(holder.resourceBytes(QStringLiteral("second"))->value("att://a"), "A");
    EXPECT_FALSE(holder.nodes(QStringLiteral("first")));
    // A copy without blocks still replaces the text, and pastes nothing of its own.
    EXPECT_TRUE(holder.store(holder.beginCapture(), {QStringLiteral("text only"), {}, {}, {}}));
    EXPECT_FALSE(holder.nodes(QStringLiteral("text only")));
    EXPECT_FALSE(holder.resourceBytes(QStringLiteral("text only")));
    holder.clear();
}

TEST(InternalRichClipboard, RelinksCaptionsIdsAndAddresses) {
    auto img = k::ImageNode::create(QStringLiteral("img"), QStringLiteral("att://old.png"), QString(),
                                    {{rich::key::resourceId, QStringLiteral("att://old.png")}});
    auto caption = k::ParagraphNode::create(QStringLiteral("cap"), k::AttributedText(QStringLiteral("A cat")),
                                            rich::ImageCaptionMeta{QStringLiteral("img")}.metadata());
    auto stray = k::ParagraphNode::create(QStringLiteral("cap2"), {}, rich::ImageCaptionMeta{QStringLiteral("elsewhere")}.metadata());
    auto card = asset(QStringLiteral("c"), QStringLiteral("r.pdf"), QStringLiteral("att://r.pdf"));
    auto table = QVTableNode::create(QStringLiteral("t"), {{k::AttributedText(QStringLiteral("x")), k::AttributedText()}},
                                     {{QString(), QStringLiteral("att://old.png")}});
    const std::vector<k::NodePtr> copied = {img, caption, stray, card, table};
    int next = 0;
    auto ids = [&] { return QStringLiteral("new%1").arg(next++); };
    const QHash<QString, QString> moved{{QStringLiteral("att://old.png"), QStringLiteral("att://new.png")},
                                        {QStringLiteral("att://r.pdf"), QStringLiteral("att://r2.pdf")}};
    const auto out = paste::relinkedForPaste(copied, ids, moved);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0]->id(), "new0");
    EXPECT_EQ(static_cast<const k::ImageNode&>(*out[0]).imageUrl(), "att://new.png");
    EXPECT_EQ(rich::metaText(*out[0], rich::key::resourceId), "att://new.png");
    EXPECT_EQ(rich::metaText(*out[1], rich::key::captionFor), "new0");
    EXPECT_EQ(out[1]->text()->text(), "A cat");
    EXPECT_EQ(rich::metaText(*out[2], rich::key::captionFor), "elsewhere");
    EXPECT_EQ(rich::metaText(*out[3], rich::key::resourceId), "att://r2.pdf");
    EXPECT_EQ(static_cast<const QVTableNode&>(*out[4]).cellImage(0, 1), "att://new.png");
    EXPECT_EQ(static_cast<const QVTableNode&>(*out[4]).cellAt(0, 0).text(), "x");
    // The copy itself is untouched: the next paste starts from the same blocks.
    EXPECT_EQ(copied[1]->id(), "cap");
    EXPECT_EQ(rich::metaText(*copied[1], rich::key::captionFor), "img");
    const auto again = paste::relinkedForPaste(copied, ids, {});
    EXPECT_EQ(again[0]->id(), "new5");
    EXPECT_EQ(static_cast<const k::ImageNode&>(*again[0]).imageUrl(), "att://old.png");
}

TEST(InternalRichClipboard, NamesForReimportAndStaging) {
    const std::pair<const char*, const char*> names[] = {
        {"att://photo%201.png", "photo 1.png"}, {"attachment://r.pdf", "r.pdf"}, {"qv://asset/x", "attachment"},
        {"att://%ZZ", "attachment"},           {"att://", "attachment"},
    };
    for (const auto& [address, name] : names) EXPECT_EQ(paste::reimportName(QString::fromUtf8(address)), name) << address;
    const std::pair<const char*, const char*> files[] = {
        {"../../etc/passwd", "passwd"}, {"C:\\Users\\a\\x.png", "x.png"}, {"a:b*c?.txt", "a_b_c_.txt"},
        {"..", "attachment"},           {"", "attachment"},               {".hidden", "hidden"},
        {"报告 1.pdf", "报告 1.pdf"},
    };
    for (const auto& [raw, clean] : files) EXPECT_EQ(paste::sanitizedFileName(QString::fromUtf8(raw)), QString::fromUtf8(clean)) << raw;
}

TEST(InternalRichClipboard, ReimportStagesPrivatelyAndDeletesOnEveryPath) {
    QTemporaryDir root;
    const auto staging = std::make_shared<SecureTempManager>(root.path());
    QString seenPath;
    QByteArray seenBytes;
    paste::PasteImageDownloader::ImportFile ok{staging, [&](QString path) -> QCoro::Task<std::optional<QString>> {
        seenPath = path;
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        seenBytes = f.readAll();
        co_return QStringLiteral(" att://stored.pdf ");
    }};
    const auto address = waitForTask(paste::importCachedResourceBytes("PDF!", QStringLiteral("../x/report.pdf"), ok));
    EXPECT_EQ(address.value_or(QString()), "att://stored.pdf");
    EXPECT_EQ(QFileInfo(seenPath).fileName(), "report.pdf");
    EXPECT_TRUE(seenPath.startsWith(root.path()));
    EXPECT_EQ(seenBytes, "PDF!");
    EXPECT_FALSE(QFile::exists(seenPath));
    EXPECT_FALSE(QDir(QFileInfo(seenPath).absolutePath()).exists());
    // A failing import: nothing, and the staged file is gone as well.
    paste::PasteImageDownloader::ImportFile failing{staging, [&](QString path) -> QCoro::Task<std::optional<QString>> {
        seenPath = path;
        throw IoError(QStringLiteral("disk full"));
        co_return std::nullopt;
    }};
    EXPECT_FALSE(waitForTask(paste::importCachedResourceBytes("x", QStringLiteral("y.bin"), failing)));
    EXPECT_FALSE(QFile::exists(seenPath));
}
