// The rich editor's clipboard on a real editor: which handler of the paste chain takes which
// clipboard, how nodes are spliced in at the caret, attachments through the pane's import
// door, web images from a loopback server, the image paste that gives up, copy and cut with
// their toasts, the rich copy between two notes, and the right-click menu.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/table_node.h"
#include "core/paste/internal_rich_clipboard.h"
#include "config/s.h"
#include "core/secure_temp_manager.h"
#include "loopback_server.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/editor_body.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/editor_context_menu.h"
#include "widgets/rich_doc_editor/paste_splice.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
namespace k = skerrow::kit;

namespace {

const QString kZws = QString(QChar(0x200B));
const QByteArray kPng = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082");

// Every file below folder, at any depth.
QStringList stagedFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}

struct Rig {
    explicit Rig(const QString& markdown, const QString& noteId = QStringLiteral("note-a"),
                 paste::InternalRichClipboard* holder = &paste::InternalRichClipboard::instance()) {
        RichDocEditorConfig c;
        c.initialMarkdown = markdown;
        c.richClipboard = holder;
        c.controller = &controller;
        c.noteId = noteId;
        c.onImportAttachment = [this](QString path) -> QCoro::Task<std::optional<QString>> {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            imported.push_back({QFileInfo(path).fileName(), f.readAll()});
            co_return QStringLiteral("att://") + QString::number(imported.size()) + QStringLiteral("-") +
                QFileInfo(path).fileName();
        };
        c.onImageResolve = [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
            if (!resources.contains(url)) co_return std::nullopt;
            co_return resources.value(url);
        };
        c.onSaveImageBytes = [this](QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
            savedImages.push_back(bytes);
            if (neverSave) co_await sleepFor(3'600'000);
            co_return QStringLiteral("![image](att://pasted.png)");
        };
        editor = std::make_unique<RichDocEditor>(c);
        editor->resize(700, 500);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        editor->view().setFocus();
        QApplication::processEvents();
        editor->flushAfterFrame();
        QObject::connect(&editor->clipboard(), &EditorClipboard::pasted, [this](const QString& h, int n) {
            handlers.push_back(h);
            nodeCounts.push_back(n);
        });
        editor->clipboard().setStagingFolder([this] { return staging; });
    }
    EditorClipboard& clip() { return editor->clipboard(); }
    std::vector<k::NodePtr> body() { return editor->bodyNodes(); }
    // One summary per block: kind letter and text; a table as its rows.
    QStringList texts() {
        QStringList out;
        for (const auto& n : body()) {
            if (const auto* t = dynamic_cast<const QVTableNode*>(n.get())) {
                out << QStringLiteral("T:") + t->plainText().replace('\t', '|').replace('\n', '/');
            } else if (n->kind() == k::NodeKind::image) {
                out << QStringLiteral("I:") + static_cast<const k::ImageNode&>(*n).imageUrl();
            } else if (AssetBlockMeta::marks(*n)) {
                out << QStringLiteral("A:") + n->text()->text() + QStringLiteral("|") + AssetBlockMeta::read(*n).mime;
            } else if (n->hasText()) {
                const QString qv = qvBlockTypeOf(*n);
                out << (qv.isEmpty() ? QString() : qv + QStringLiteral(":")) + QString(n->text()->text()).replace(kZws, "~");
            } else {
                out << QStringLiteral("<%1>").arg(int(n->kind()));
            }
        }
        return out;
    }
    void caretAt(int block, int offset) {
        const auto id = body()[std::size_t(block)]->id();
        editor->composer().setSelection(k::DocumentSelection::collapsed(k::DocumentPosition::text(id, offset)));
    }
    void select(int a, int ao, int b, int bo) {
        editor->composer().setSelection(k::DocumentSelection{k::DocumentPosition::text(body()[std::size_t(a)]->id(), ao),
                                                             k::DocumentPosition::text(body()[std::size_t(b)]->id(), bo)});
    }
    // Pastes and waits for the chain to end.
    QString paste(k::ClipboardContent c) {
        const qsizetype before = handlers.size();
        clip().pasteContent(std::move(c));
        EXPECT_TRUE(test::settle([&] { return handlers.size() > before; }));
        return handlers.size() > before ? handlers.back() : QStringLiteral("<none>");
    }

    QTemporaryDir stagingDir;
    std::shared_ptr<SecureTempManager> staging = std::make_shared<SecureTempManager>(stagingDir.path());
    WysController controller;
    std::unique_ptr<RichDocEditor> editor;
    std::vector<std::pair<QString, QByteArray>> imported;
    QHash<QString, QByteArray> resources;
    QList<QByteArray> savedImages;
    bool neverSave = false;
    QStringList handlers;
    QList<int> nodeCounts;
};

// The servers of these tests are on loopback, which a real paste never asks.
paste::PasteImageDownloader::Limits anyAddress() {
    paste::PasteImageDownloader::Limits l;
    l.allowAddress = [](const IpAddress&) { return true; };
    return l;
}

k::ClipboardContent text(const QString& t) {
    k::ClipboardContent c;
    c.plainText = t;
    return c;
}

k::ClipboardContent html(const QString& h, const QString& t = QStringLiteral("fallback")) {
    k::ClipboardContent c;
    c.plainText = t;
    c.html = h;
    return c;
}

}  // namespace

TEST(PasteChain, HandlersTakeTheirClipboards) {
    struct Case {
        const char* name;
        k::ClipboardContent content;
        const char* handler;
        QStringList after;  // the note "Start" with the caret at its end, after the paste
    };
    const Case cases[] = {
        {"markdown", text("# Heading\n- item one"), "MarkdownTextPaste", {"Start", "Heading", "item one"}},
        {"one sign only", text("# Heading\nplain line"), "PlainText", {"Start# Heading", "plain line"}},
        {"tsv", text("a\tb\nc\td\n\n  \n"), "TsvTablePaste", {"Start", "T:a|b/c|d", ""}},
        {"tsv 75 %", text("a\tb\nc\td\ne\tf\nplain"), "PlainText", {"Starta\tb", "c\td", "e\tf", "plain"}},
        {"tsv padded", text("a\tb\nc\td\te\tf"), "TsvTablePaste", {"Start", "T:a|b||/c|d|e|f", ""}},
        {"rich html", html("<p>Some <b>bold</b> words</p><ul><li>one</li></ul>"), "HtmlPaste",
         {"Start", "Some bold words", "one"}},
        {"plain html", html("<div><p>just text</p></div>", "just text"), "PlainText", {"Startjust text"}},
        {"whiteboard", text(R"({"v": 1, "qv_block": "canvas", "data": {"nodes": [], "edges": []}})"), "CanvasBlockPaste",
         {"Start", "canvas:~", "~"}},
        {"whiteboard v2", text(R"({"v": 2, "qv_block": "canvas", "data": {"nodes": [], "edges": []}})"), "PlainText",
         {R"(Start{"v": 2, "qv_block": "canvas", "data": {"nodes": [], "edges": []}})"}},
        {"attachment image", text("att://abc.png"), "InternalResourceText", {"Start", "I:att://abc.png", "image_caption:"}},
        {"attachment named", text("att://x@@my%20report.pdf"), "InternalResourceText",
         {"Start", "A:my report.pdf|application/pdf", "~"}},
        {"heic is no attachment image", text("att://a.heic"), "InternalResourceText",
         {"Start", "A:a.heic|image/heic", "~"}},
        {"mixed", text("Intro line\natt://x@@notes.pdf"), "MixedTextResourcePaste",
         {"Start", "Intro line", "A:notes.pdf|application/pdf", "~"}},
        {"mixed single line", text("see att://x@@notes.pdf"), "PlainText", {"Startsee att://x@@notes.pdf"}},
    };
    for (const Case& c : cases) {
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        EXPECT_EQ(rig.paste(c.content), QString::fromUtf8(c.handler)) << c.name;
        EXPECT_EQ(rig.texts(), c.after) << c.name;
    }
}

// A long Markdown paste is read on a worker behind the loading card and arrives converted,
// as a short one does.
TEST(PasteChain, LongMarkdownConvertsOffTheUiThread) {
    QString md;
    for (int i = 0; i < 2000; ++i) md += QStringLiteral("## Heading %1\n- item %1\n\n").arg(i);
    ASSERT_EQ(md.count(QLatin1Char('\n')), 6000);
    Rig rig("Start\n");
    rig.caretAt(0, 5);
    const qsizetype before = rig.handlers.size();
    rig.clip().pasteContent(text(md));
    // Nothing yet: the text is being read elsewhere, the card stands over the editor.
    ASSERT_EQ(rig.handlers.size(), before);
    ASSERT_TRUE(rig.editor->body().loadingOverlay());
    EXPECT_TRUE(rig.editor->body().loadingOverlay()->isVisible());
    EXPECT_EQ(rig.body().size(), 1u);
    ASSERT_TRUE(test::settle([&] { return rig.handlers.size() > before; }));
    EXPECT_EQ(rig.handlers.back(), "MarkdownTextPaste");
    EXPECT_FALSE(rig.editor->body().loadingOverlay()->isVisible());
    const std::vector<k::NodePtr> body = rig.body();
    ASSERT_EQ(body.size(), 4001u);  // "Start", then 2,000 headings and 2,000 list items
    for (int i = 0; i < 2000; ++i) {
        const k::NodePtr& h = body[std::size_t(1 + 2 * i)];
        const k::NodePtr& item = body[std::size_t(2 + 2 * i)];
        ASSERT_EQ(RichDocEditor::headingLevelOf(*h), 2) << i;
        ASSERT_EQ(h->text()->text(), QStringLiteral("Heading %1").arg(i));
        ASSERT_EQ(item->kind(), k::NodeKind::listItem) << i;
        ASSERT_EQ(item->text()->text(), QStringLiteral("item %1").arg(i));
    }
    EXPECT_EQ(rig.nodeCounts.back(), 4000);
    EXPECT_EQ(rig.clip().toastMessage(), "");  // all of it went in
    // One undo takes the whole paste back.
    rig.editor->undo();
    EXPECT_EQ(rig.texts(), QStringList({"Start"}));
}

// Past the cap the first 5,000 blocks go in, and a toast says so.
TEST(PasteChain, LongMarkdownPastSixThousandBlocksSaysWhatItKept) {
    QString md;
    for (int i = 0; i < 3000; ++i) md += QStringLiteral("## Heading %1\n- item %1\n").arg(i);
    for (const auto& [lang, message] : {std::pair{"en", "Pasted the first 5,000 blocks of 6,000"},
                                        std::pair{"zh", "已粘贴前 5,000 个块（共 6,000 个）"}}) {
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        Rig rig("\n");
        rig.caretAt(0, 0);
        QSignalSpy toasts(&rig.clip(), &EditorClipboard::toastShown);
        EXPECT_EQ(rig.paste(text(md)), "MarkdownTextPaste") << lang;
        const std::vector<k::NodePtr> body = rig.body();
        ASSERT_GE(body.size(), 5000u) << lang;
        EXPECT_EQ(body.front()->text()->text(), "Heading 0") << lang;
        EXPECT_EQ(body[4999]->text()->text(), "item 2499") << lang;
        EXPECT_EQ(body[4999]->kind(), k::NodeKind::listItem) << lang;
        EXPECT_EQ(body.size(), 5000u) << lang;  // the empty caret paragraph gave way
        EXPECT_EQ(rig.nodeCounts.back(), 5000) << lang;
        ASSERT_EQ(toasts.count(), 1) << lang;
        EXPECT_EQ(toasts.at(0).at(0).toString(), QString::fromUtf8(message)) << lang;
    }
}

// A table cut at the cell limit goes in with its rows past the cut as text, and a toast says
// so, as the block cap's does.
TEST(PasteChain, AWideTableCutAtTheCellLimitSaysWhatItCut) {
    const QString md = QStringLiteral("# Wide\n|") + QStringLiteral("h|").repeated(1000) + QStringLiteral("\n|") +
                       QStringLiteral("---|").repeated(1000) + QStringLiteral("\n") + QStringLiteral("|x|\n").repeated(300);
    for (const auto& [lang, message] :
         {std::pair{"en", "A table was cut at 250,000 cells: its other 51 rows follow it as text"},
          std::pair{"zh", "表格超过 250,000 个单元格，已截断：其余 51 行作为文本放在表格之后"}}) {
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        Rig rig("\n");
        rig.caretAt(0, 0);
        QSignalSpy toasts(&rig.clip(), &EditorClipboard::toastShown);
        EXPECT_EQ(rig.paste(text(md)), "MarkdownTextPaste") << lang;
        const std::vector<k::NodePtr> body = rig.body();
        ASSERT_EQ(body.size(), 2u + 51u) << lang;
        EXPECT_EQ(body.front()->text()->text(), "Wide") << lang;
        const auto* table = dynamic_cast<const QVTableNode*>(body[1].get());
        ASSERT_TRUE(table) << lang;
        EXPECT_EQ(table->rowCount(), 250) << lang;
        EXPECT_EQ(table->colCount(), 1000) << lang;
        EXPECT_EQ(body.back()->text()->text(), "|x|") << lang;
        ASSERT_EQ(toasts.count(), 1) << lang;
        EXPECT_EQ(toasts.at(0).at(0).toString(), QString::fromUtf8(message)) << lang;
    }
}

// A long paste given up for a newer one puts nothing in.
TEST(PasteChain, LongMarkdownGivenUpForANewerPaste) {
    QString md;
    for (int i = 0; i < 3000; ++i) md += QStringLiteral("## Heading %1\n- item\n").arg(i);
    Rig rig("Start\n");
    rig.caretAt(0, 5);
    rig.clip().pasteContent(text(md));
    EXPECT_EQ(rig.paste(text("plain words")), "PlainText");
    ASSERT_TRUE(test::settle([&] { return !rig.editor->body().loadingOverlay()->isVisible(); }));
    QApplication::processEvents();
    EXPECT_EQ(rig.texts(), QStringList({"Startplain words"}));
}

TEST(PasteChain, StructuralBlocksTakeTextOnly) {
    Rig rig("```\ncode\n```\n\n> quoted\n");
    ASSERT_TRUE(CodeBlockMeta::marks(*rig.body()[0]));
    rig.caretAt(0, 4);
    EXPECT_EQ(rig.paste(text("# Heading\n- item one")), "PlainText");
    EXPECT_EQ(rig.body()[0]->text()->text(), "code# Heading\n- item one");
    EXPECT_TRUE(CodeBlockMeta::marks(*rig.body()[0]));
}

TEST(PasteSplice, WhereNodesGo) {
    const auto bold = k::Attribution::named(QStringLiteral("bold"));
    const auto italic = k::Attribution::named(QStringLiteral("italics"));
    auto p = [](const QString& t) -> k::NodePtr { return k::ParagraphNode::create(k::newNodeId(), k::AttributedText(t)); };
    struct Case {
        const char* name;
        int block, offset;
        std::function<std::vector<k::NodePtr>()> nodes;
        QStringList after;
        QString caretText;
        int caretOffset;
    };
    const Case cases[] = {
        {"empty block gives way", 1, 0, [&] { return std::vector{p("x"), p("y")}; }, {"AAbbCC", "x", "y", "~", "D"}, "y", 1},
        {"zero-width block gives way", 2, 0, [&] { return std::vector{p("x")}; }, {"AAbbCC", "", "x", "D"}, "x", 1},
        {"two paragraphs go after, no split", 0, 3, [&] { return std::vector{p("x"), p("y")}; },
         {"AAbbCC", "x", "y", "", "~", "D"}, "y", 1},
        {"code paragraph goes after", 0, 3,
         [&] {
             return std::vector<k::NodePtr>{
                 k::ParagraphNode::create(k::newNodeId(), k::AttributedText(QStringLiteral("c")), CodeBlockMeta{}.metadata())};
         },
         {"AAbbCC", "code_block:c", "", "~", "D"}, "c", 1},
        {"table last gets a paragraph", 3, 1,
         [&] { return std::vector<k::NodePtr>{QVTableNode::create(k::newNodeId(), {{k::AttributedText(QStringLiteral("t"))}})}; },
         {"AAbbCC", "", "~", "D", "T:t", ""}, "", 0},
    };
    auto makeRig = [&] {
        auto rig = std::make_unique<Rig>(QStringLiteral("AAbbCC\n\nB\n\nZ\n\nD\n"));
        k::AttributedText first(QStringLiteral("AAbbCC"));
        first.addAttribution(bold, 2, 3);
        auto& ke = rig->editor->kitEditor();
        ke.execute(k::ReplaceNodeRequest{k::withText(rig->body()[0], first)});
        ke.execute(k::ReplaceNodeRequest{k::withText(rig->body()[1], k::AttributedText())});
        ke.execute(k::ReplaceNodeRequest{k::withText(rig->body()[2], k::AttributedText(kZws))});
        return rig;
    };
    for (const Case& c : cases) {
        auto rig = makeRig();
        rig->caretAt(c.block, c.offset);
        const QString last = insertParsedNodesAtCaret(*rig->editor, c.nodes());
        EXPECT_EQ(rig->texts(), c.after) << c.name;
        const auto& sel = rig->editor->composer().selection();
        ASSERT_TRUE(sel) << c.name;
        EXPECT_EQ(sel->extent.nodeId, last) << c.name;
        EXPECT_EQ(rig->editor->document().nodeById(last)->text()->text(), c.caretText) << c.name;
        EXPECT_EQ(sel->extent.offset(), c.caretOffset) << c.name;
    }
    // One plain paragraph inside a bold run: bold grows over it, its own italics stay, the
    // caret lands right after it, and nothing else changes.
    auto rig = makeRig();
    rig->caretAt(0, 3);
    k::AttributedText pasted(QStringLiteral("xy"));
    pasted.addAttribution(italic, 0, 1);
    insertParsedNodesAtCaret(*rig->editor, {k::ParagraphNode::create(k::newNodeId(), pasted)});
    EXPECT_EQ(rig->texts(), QStringList({"AAbxybCC", "", "~", "D"}));
    const k::AttributedText& merged = *rig->body()[0]->text();
    EXPECT_TRUE(merged.coversFully(bold, 2, 5));
    EXPECT_FALSE(merged.hasAttributionAt(6, bold));
    EXPECT_TRUE(merged.coversFully(italic, 3, 4));
    EXPECT_FALSE(merged.hasAttributionAt(2, italic));
    EXPECT_EQ(rig->editor->composer().selection()->extent.offset(), 5);
    // One undo snapshot taken before the splice brings the note back.
    auto again = makeRig();
    again->editor->pushHistorySnapshot(QStringLiteral("paste"), true);
    again->caretAt(0, 3);
    insertParsedNodesAtCaret(*again->editor, {p("x"), p("y")});
    ASSERT_TRUE(again->editor->undo());
    EXPECT_EQ(again->texts(), QStringList({"AAbbCC", "", "~", "D"}));
}

TEST(PasteChain, MergedCellsFromHtmlAndSpreadsheets) {
    auto merges = [](const k::Node& n) {
        if (!n.metadata().contains(QStringLiteral("mergedCells"))) return QString();
        const auto v = jsonFromVariant(n.metadataValue(QStringLiteral("mergedCells")));
        return v ? QString::fromStdString(boost::json::serialize(*v)) : QString();
    };
    {
        // Two tables: the first without merges, the second with a rowspan and a colspan.
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        const QString h = QStringLiteral(
            "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
            "<table><tr><td rowspan=\"2\">R</td><td colspan=2>C</td></tr><tr><td>x</td><td>y</td></tr></table>");
        EXPECT_EQ(rig.paste(html(h)), "HtmlPaste");
        std::vector<const QVTableNode*> tables;
        for (const auto& n : rig.body())
            if (const auto* t = dynamic_cast<const QVTableNode*>(n.get())) tables.push_back(t);
        ASSERT_EQ(tables.size(), 2u);
        EXPECT_EQ(merges(*tables[0]), "");
        EXPECT_EQ(tables[1]->colCount(), 3);
        EXPECT_EQ(merges(*tables[1]),
                  R"([{"startRow":0,"startCol":0,"endRow":1,"endCol":0},{"startRow":0,"startCol":1,"endRow":0,"endCol":2}])");
    }
    {
        // A spreadsheet copy: tab-separated text with the same cells as HTML; regions outside
        // the text's grid are dropped.
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        const QString h = QStringLiteral(
            "<table><tr><td colspan=\"2\">ab</td><td>c</td></tr><tr><td>d</td><td>e</td><td rowspan=\"9\">f</td></tr></table>");
        EXPECT_EQ(rig.paste(html(h, QStringLiteral("ab\t\tc\nd\te\tf"))), "TsvTablePaste");
        const auto* t = dynamic_cast<const QVTableNode*>(rig.body()[1].get());
        ASSERT_TRUE(t);
        EXPECT_EQ(merges(*t), R"([{"startRow":0,"startCol":0,"endRow":0,"endCol":1}])");
    }
}

TEST(PasteChain, ImagePasteStoresOrGivesUp) {
    ScopedManualClock clock;
    k::ClipboardContent shot;
    shot.image = QImage(4, 4, QImage::Format_RGB32);
    shot.imageBytes = kPng;
    shot.imageFormat = QStringLiteral("png");
    shot.plainText = QStringLiteral("screenshot");
    {
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        EXPECT_EQ(rig.paste(shot), "ImagePaste");
        EXPECT_EQ(rig.savedImages, QList<QByteArray>{kPng});
        EXPECT_EQ(rig.texts(), QStringList({"Start", "I:att://pasted.png", "image_caption:"}));
    }
    {
        // A spreadsheet's cells come with a picture of them: the table wins.
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        k::ClipboardContent cells = shot;
        cells.plainText = QStringLiteral("a\tb\nc\td");
        EXPECT_EQ(rig.paste(cells), "TsvTablePaste");
        EXPECT_TRUE(rig.savedImages.isEmpty());
    }
    {
        // The image is never stored: after 5 s the chain goes on and the text goes in.
        Rig rig("Start\n");
        rig.neverSave = true;
        rig.caretAt(0, 5);
        rig.clip().pasteContent(shot);
        test::drain(30);
        EXPECT_TRUE(rig.handlers.isEmpty());
        EXPECT_TRUE(rig.clip().isPasting());
        clock->advance(EditorClipboard::kImageWaitMs - 1);
        test::drain(10);
        EXPECT_TRUE(rig.handlers.isEmpty());
        clock->advance(1);
        ASSERT_TRUE(test::settle([&] { return !rig.handlers.isEmpty(); }));
        EXPECT_EQ(rig.handlers.back(), "PlainText");
        EXPECT_EQ(rig.texts(), QStringList({"Startscreenshot"}));
        EXPECT_FALSE(rig.clip().isPasting());
    }
    // The saver that never answered does, much later: that finds nothing left to do.
    clock->advance(3'600'000);
    test::drain(10);
}

namespace {

QByteArray pngOf(int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The width of the first image block; none when there is none or it has no width.
std::optional<double> imageWidth(Rig& rig) {
    for (const auto& n : rig.body())
        if (n->kind() == k::NodeKind::image) return metaNumber(*n, key::width);
    return std::nullopt;
}

}  // namespace

// A picture narrower than a new image's default width keeps its own width: it is never
// enlarged. Pasted from the clipboard, from a file manager or picked from a file.
TEST(PasteChain, APastedOrInsertedImageIsNeverEnlarged) {
    ScopedManualClock clock;
    const struct {
        const char* name;
        QByteArray bytes;
        QImage decoded;  // what the clipboard decoded besides the bytes
        double width;
    } cases[] = {
        {"120 x 80", pngOf(120, 80), {}, 120},
        {"1000 x 500", pngOf(1000, 500), {}, 400},
        {"400 wide", pngOf(400, 30), {}, 400},
        {"unreadable bytes, decoded 50 x 30", "not a picture", QImage(50, 30, QImage::Format_RGB32), 50},
        {"nothing known", "not a picture", {}, 400},
    };
    for (const auto& c : cases) {
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        k::ClipboardContent shot;
        shot.imageBytes = c.bytes;
        shot.image = c.decoded;
        shot.imageFormat = QStringLiteral("png");
        shot.plainText = QStringLiteral("picture");
        ASSERT_EQ(rig.paste(shot), "ImagePaste") << c.name;
        EXPECT_EQ(imageWidth(rig), c.width) << c.name;
    }
    QTemporaryDir dir;
    const QString small = dir.filePath("small.png");
    {
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngOf(120, 80));
    }
    {
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        k::ClipboardContent files;
        files.files = {QUrl::fromLocalFile(small)};
        ASSERT_EQ(rig.paste(files), "FileUriPaste");
        EXPECT_EQ(imageWidth(rig), 120);
    }
    {
        // The insert menu's file picker measures the picked file.
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        ASSERT_TRUE(rig.controller.insertImage(QStringLiteral("att://small.png"), QStringLiteral("small.png"),
                                               imageSizeOfFile(small)));
        EXPECT_EQ(imageWidth(rig), 120);
        EXPECT_EQ(imageSizeOfFile(dir.filePath("gone.png")), std::nullopt);
    }
}

TEST(PasteChain, AnImageComesInWhenItsTextHoldsABreakOrATab) {
    // Through the system clipboard, as Ctrl+V reads it: only text with both a tab and a line
    // break (a spreadsheet's cells) gives the picture up for the table.
    struct Case {
        const char* name;
        QString text;
        const char* handler;
    };
    const Case cases[] = {
        {"a line break", QStringLiteral("line one\nline two"), "ImagePaste"},
        {"a Windows line break", QStringLiteral("line one\r\nline two"), "ImagePaste"},
        {"a tab", QStringLiteral("name\tvalue"), "ImagePaste"},
        {"a break alone", QStringLiteral("\n"), "ImagePaste"},
        {"a tab alone", QStringLiteral("\t"), "ImagePaste"},
        {"tab-separated rows", QStringLiteral("a\tb\r\nc\td"), "TsvTablePaste"},
    };
    QByteArray png;  // one the clipboard reader decodes
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        auto* mime = new QMimeData;
        mime->setText(c.text);
        mime->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(mime);
        rig.clip().paste();
        ASSERT_TRUE(test::settle([&] { return !rig.handlers.isEmpty(); }));
        EXPECT_EQ(rig.handlers.back(), QLatin1String(c.handler));
        if (QLatin1String(c.handler) == QLatin1String("ImagePaste")) {
            EXPECT_EQ(rig.savedImages, QList<QByteArray>{png});
            EXPECT_EQ(rig.texts(), QStringList({"Start", "I:att://pasted.png", "image_caption:"}));
        } else {
            EXPECT_TRUE(rig.savedImages.isEmpty());
            EXPECT_EQ(rig.texts(), QStringList({"Start", "T:a|b/c|d", ""}));
        }
    }
    QGuiApplication::clipboard()->clear();
}

TEST(PasteChain, FilesComeInThroughTheImportDoor) {
    QTemporaryDir dir;
    const QString png = dir.filePath("picture.png"), pdf = dir.filePath("report.pdf");
    for (const auto& [path, bytes] : {std::pair{png, kPng}, std::pair{pdf, QByteArray("%PDF-1.4")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    {
        // A file manager's copy: a picture and a PDF.
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        k::ClipboardContent files;
        files.files = {QUrl::fromLocalFile(png), QUrl::fromLocalFile(pdf)};
        EXPECT_EQ(rig.paste(files), "FileUriPaste");
        ASSERT_EQ(rig.imported.size(), 2u);
        EXPECT_EQ(rig.imported[0].second, kPng);
        EXPECT_EQ(rig.texts(),
                  QStringList({"Start", "I:att://1-picture.png", "image_caption:", "A:report.pdf|application/pdf", "~"}));
    }
    {
        // Quoted paths as text; a lone quote and a missing file are passed over.
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        EXPECT_EQ(rig.paste(text("\"" + pdf + "\"\n'\n" + dir.filePath("gone.txt"))), "FileUriPaste");
        EXPECT_EQ(rig.imported.size(), 1u);
        EXPECT_EQ(rig.texts(), QStringList({"Start", "A:report.pdf|application/pdf", "~"}));
    }
}

TEST(PasteChain, ImageAddressesDownloadOrFallBackToText) {
    test::LoopbackServer server;
    server.set("/cat.png", {200, {}, kPng});
    server.set("/gone.png", {404, {}, "missing"});
    server.set("/page.png", {200, {}, "<html>no image</html>"});
    {
        // The editor's own rule: an address on this machine is never asked, the text goes in.
        Rig rig("Start\n");
        rig.caretAt(0, 5);
        EXPECT_EQ(rig.paste(text(server.base() + "/cat.png")), "PlainText");
        EXPECT_EQ(rig.texts(), QStringList({"Start" + server.base() + "/cat.png"}));
        EXPECT_TRUE(server.requests.isEmpty());
    }
    {
        Rig rig("Start\n");
        rig.clip().setDownloadLimits(anyAddress());
        rig.caretAt(0, 5);
        EXPECT_EQ(rig.paste(text(server.base() + "/cat.png")), "ImageUrlPaste");
        ASSERT_EQ(rig.imported.size(), 1u);
        EXPECT_EQ(rig.imported[0].second, kPng);
        EXPECT_EQ(rig.texts(), QStringList({"Start", "I:att://1-cat.png", "image_caption:"}));
        EXPECT_EQ(server.userAgents.value(0), "skerrownotes");
        EXPECT_TRUE(stagedFiles(rig.stagingDir.path()).isEmpty());  // nothing staged is left behind
    }
    for (const QString& path : {QStringLiteral("/gone.png"), QStringLiteral("/page.png")}) {
        Rig rig("Start\n");
        rig.clip().setDownloadLimits(anyAddress());
        rig.caretAt(0, 5);
        QSignalSpy toasts(&rig.clip(), &EditorClipboard::toastShown);
        EXPECT_EQ(rig.paste(text(server.base() + path)), "PlainText") << qPrintable(path);
        EXPECT_EQ(rig.texts(), QStringList({"Start" + server.base() + path}));
        EXPECT_TRUE(rig.imported.empty());
        ASSERT_FALSE(toasts.isEmpty());
        EXPECT_EQ(toasts.last().at(0).toString(), "Image download failed");
        EXPECT_TRUE(stagedFiles(rig.stagingDir.path()).isEmpty());
    }
}

TEST(PasteChain, PastedImagesNeverPointAtTheLocalDisk) {
    ScopedLocalization en(QStringLiteral("en"));
    // Each would be imported into the vault the next time the note opens.
    struct Case {
        const char* name;
        k::ClipboardContent clip;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"a file address in HTML",
         html(QStringLiteral("<p>a <b>b</b></p><img src=\"file:///etc/passwd\" alt=\"photo\">")),
         {"a b", "photo"}},
        {"an absolute path in HTML", html(QStringLiteral("<h2>T</h2><img src=\"/etc/hostname\">")), {"T", "/etc/hostname"}},
        {"a relative path in HTML", html(QStringLiteral("<h2>T</h2><img src=\"pics/x.png\">")), {"T", "pics/x.png"}},
        {"a path in Markdown", text(QStringLiteral("# Head\n\n![shot](/tmp/x.png)\n\n- item")), {"Head", "shot", "item"}},
        {"inline data stays, its caption naming it",
         html(QStringLiteral("<h2>Head</h2><img src=\"data:image/png;base64,iVBO\" alt=\"w\"><ul><li>item</li></ul>")),
         {"Head", "I:data:image/png;base64,iVBO", "image_caption:w", "item"}},
        {"a web image in Markdown stays", text(QStringLiteral("# Head\n\n![w](https://example.org/w.png)\n\n- item")),
         {"Head", "I:https://example.org/w.png", "image_caption:w", "item"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(QStringLiteral(""));
        rig.caretAt(0, 0);
        rig.paste(c.clip);
        QStringList got = rig.texts();
        EXPECT_EQ(got, c.expected);
        for (const auto& n : rig.body()) {
            if (n->kind() == k::NodeKind::image) {
                const QString url = static_cast<const k::ImageNode&>(*n).imageUrl();
                EXPECT_TRUE(url.startsWith("https://") || url.startsWith("data:")) << url.toStdString();
            }
            if (ImageCaptionMeta::marks(*n)) {  // a caption names the image above it
                const k::NodePtr of = rig.editor->document().nodeById(ImageCaptionMeta::read(*n).forNodeId);
                EXPECT_TRUE(of && of->kind() == k::NodeKind::image);
            }
            if (n->hasText() && n->text()->text() == "photo") {
                const auto links = n->text()->spansWhere([](const k::Attribution& a) { return a.kind() == k::AttributionKind::link; });
                ASSERT_EQ(links.size(), 1u);
                EXPECT_EQ(links[0].attribution.payload(), "file:///etc/passwd");
            }
        }
    }
}

TEST(PasteChain, ANewPasteGivesUpTheRunningOne) {
    test::LoopbackServer server;
    server.set("/slow.png", {200, {}, {}, true});
    Rig rig("Start\n");
    rig.clip().setDownloadLimits(anyAddress());
    rig.caretAt(0, 5);
    rig.clip().pasteContent(text(server.base() + "/slow.png"));
    ASSERT_TRUE(test::settle([&] { return !server.requests.isEmpty(); }));
    EXPECT_EQ(rig.paste(text(QStringLiteral(" more"))), "PlainText");
    test::drain(100);
    // The first paste ended without putting anything in, and said nothing.
    EXPECT_EQ(rig.handlers, QStringList({"PlainText"}));
    EXPECT_EQ(rig.texts(), QStringList({"Start more"}));
    EXPECT_FALSE(rig.clip().isPasting());
}

TEST(Copy, PlainTextToTheClipboardAndBlocksBetweenNotes) {
    paste::InternalRichClipboard::instance().clear();
    Rig a("Intro **bold** text\n\nSecond\n\n| h1 | h2 |\n|---|---|\n| c | d |\n\nTail\n", QStringLiteral("note-a"));
    a.resources.insert(QStringLiteral("att://cat.png"), kPng);
    // An image with its caption after the intro.
    ASSERT_TRUE(a.clip().insertAsset(QStringLiteral("cat.png"), QStringLiteral("att://cat.png"), true));
    a.editor->kitEditor().execute(k::ReplaceNodeRequest{k::withText(a.body()[2], k::AttributedText(QStringLiteral("A cat")))});
    const QStringList before = a.texts();
    ASSERT_EQ(before, QStringList({"Intro bold text", "I:att://cat.png", "image_caption:A cat", "Second", "T:h1|h2/c|d", "Tail"}));
    QSignalSpy written(&a.clip(), &EditorClipboard::clipboardWritten);
    a.select(0, 6, 5, 2);
    ASSERT_TRUE(a.controller.copy());
    const QString copied = QStringLiteral("bold text\natt://cat.png@@cat.png\nA cat\nSecond\nTa");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);
    // Plain text only: no HTML that a paste would take for foreign content.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0][0].toString(), copied);
    EXPECT_EQ(a.clip().toastMessage(), "Copied to clipboard");
    EXPECT_EQ(a.texts(), before);

    // Into another note: the blocks come back whole, the image is imported there and the
    // caption points at the pasted image.
    Rig b("Other\n", QStringLiteral("note-b"));
    b.caretAt(0, 5);
    k::ClipboardContent c;
    c.plainText = QGuiApplication::clipboard()->text();
    EXPECT_EQ(b.paste(c), "InternalRichClipboard");
    EXPECT_EQ(b.texts(), QStringList({"Other", "bold text", "I:att://1-cat.png", "image_caption:A cat", "Second", "T:h1|h2/c|d", "Ta"}));
    ASSERT_EQ(b.imported.size(), 1u);
    EXPECT_EQ(b.imported[0], std::make_pair(QStringLiteral("cat.png"), kPng));
    const auto body = b.body();
    EXPECT_EQ(metaText(*body[3], key::captionFor), body[2]->id());
    EXPECT_TRUE(body[1]->text()->coversFully(k::Attribution::named(QStringLiteral("bold")), 0, 3));
    // Again: new ids each time, the holder untouched.
    b.caretAt(6, 2);
    EXPECT_EQ(b.paste(c), "InternalRichClipboard");
    const auto twice = b.body();
    ASSERT_EQ(twice.size(), 13u);
    QSet<QString> ids;
    for (const auto& n : twice) ids.insert(n->id());
    EXPECT_EQ(ids.size(), 13);
    EXPECT_EQ(metaText(*twice[9], key::captionFor), twice[8]->id());

    // In the same note the addresses stay and nothing is imported.
    a.caretAt(5, 4);
    EXPECT_EQ(a.paste(c), "InternalRichClipboard");
    EXPECT_TRUE(a.imported.empty());
    EXPECT_EQ(a.texts().mid(6), QStringList({"bold text", "I:att://cat.png", "image_caption:A cat", "Second", "T:h1|h2/c|d", "Ta"}));

    // The same text copied again elsewhere still pastes the blocks; one character more does not.
    Rig d("Start\n", QStringLiteral("note-d"));
    d.caretAt(0, 5);
    EXPECT_EQ(d.paste(text("  " + copied + "\n")), "InternalRichClipboard");
    Rig e("Start\n", QStringLiteral("note-e"));
    e.caretAt(0, 5);
    EXPECT_EQ(e.paste(text(copied + "!")), "MixedTextResourcePaste");
}

// The blocks of a copy go to the holder the editor was handed and come back only from it; an
// editor handed none pastes the text as text.
TEST(Copy, BlocksGoThroughTheHolderTheEditorWasHanded) {
    paste::InternalRichClipboard::instance().clear();
    paste::InternalRichClipboard own;
    Rig a("Intro **bold** text\n", QStringLiteral("note-a"), &own);
    a.select(0, 6, 0, 15);
    ASSERT_TRUE(a.controller.copy());
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, QStringLiteral("bold text"));
    EXPECT_TRUE(own.matches(copied));
    EXPECT_FALSE(paste::InternalRichClipboard::instance().matches(copied));

    Rig b("Other\n", QStringLiteral("note-b"), &own);
    b.caretAt(0, 5);
    EXPECT_EQ(b.paste(text(copied)), "InternalRichClipboard");
    Rig other("Other\n", QStringLiteral("note-c"));
    other.caretAt(0, 5);
    EXPECT_NE(other.paste(text(copied)), "InternalRichClipboard");
    Rig none("Other\n", QStringLiteral("note-d"), nullptr);
    none.caretAt(0, 5);
    EXPECT_NE(none.paste(text(copied)), "InternalRichClipboard");
    EXPECT_EQ(none.texts(), QStringList({"Otherbold text"}));
}

TEST(Copy, ToastsAndNothingToCopy) {
    Rig rig("Alpha\n\n| a | b |\n|---|---|\n| c | d |\n");
    rig.caretAt(0, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    EXPECT_FALSE(rig.controller.copy());
    EXPECT_EQ(rig.clip().toastMessage(), "Select text to copy first");
    EXPECT_FALSE(rig.controller.cut());
    EXPECT_EQ(rig.clip().toastMessage(), "Select text to cut first");
    // Only a table selected: no text, so nothing is copied and no toast is shown.
    rig.clip().hideToast();
    const QString table = rig.body()[1]->id();
    rig.editor->composer().setSelection(k::DocumentSelection{k::DocumentPosition::block(table, k::BlockEdge::upstream),
                                                             k::DocumentPosition::block(table, k::BlockEdge::downstream)});
    EXPECT_FALSE(rig.controller.copy());
    EXPECT_EQ(rig.clip().toastMessage(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");
}

TEST(Copy, ToastTimingOnTheClock) {
    ScopedManualClock clock;
    Rig rig("Alpha beta\n");
    rig.select(0, 0, 0, 5);
    ASSERT_TRUE(rig.controller.copy());
    EXPECT_EQ(rig.clip().toastMessage(), "Copied to clipboard");
    const QWidget* pill = rig.editor->findChild<QWidget*>(QStringLiteral("editorToast"));
    ASSERT_TRUE(pill);
    EXPECT_TRUE(pill->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Centred, 40 % down the editor.
    EXPECT_NEAR(pill->x() + pill->width() / 2.0, rig.editor->width() / 2.0, 1.0);
    EXPECT_EQ(pill->y(), int(rig.editor->height() * 0.4));
    clock->advance(1000);
    // A second toast replaces the first and stays its own 1.5 s.
    rig.caretAt(0, 1);
    rig.controller.cut();
    EXPECT_EQ(rig.clip().toastMessage(), "Select text to cut first");
    int visible = 0;
    for (QWidget* w : rig.editor->findChildren<QWidget*>(QStringLiteral("editorToast")))
        if (w->isVisible()) ++visible;
    EXPECT_EQ(visible, 1);
    clock->advance(EditorToast::kShowMs - 1);
    EXPECT_EQ(rig.clip().toastMessage(), "Select text to cut first");
    clock->advance(1);
    EXPECT_EQ(rig.clip().toastMessage(), "");
}

TEST(Cut, RemovesOnlyTheSelection) {
    const auto bold = k::Attribution::named(QStringLiteral("bold"));
    {
        // Inside one paragraph: the formats outside the cut stay.
        Rig rig("ab**cdef**gh\n");
        rig.select(0, 3, 0, 5);
        ASSERT_TRUE(rig.controller.cut());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "de");
        EXPECT_EQ(rig.texts(), QStringList({"abcfgh"}));
        const k::AttributedText& t = *rig.body()[0]->text();
        EXPECT_TRUE(t.coversFully(bold, 2, 3));
        EXPECT_FALSE(t.hasAttributionAt(1, bold));
        EXPECT_FALSE(t.hasAttributionAt(4, bold));
        EXPECT_EQ(rig.clip().toastMessage(), "Cut to clipboard");
        // One undo brings it back.
        ASSERT_TRUE(rig.controller.undo());
        EXPECT_EQ(rig.texts(), QStringList({"abcdefgh"}));
    }
    {
        // Inside a code block: the rest of the block stays a code block.
        Rig rig("```\nline one\nline two\n```\n\nafter\n");
        ASSERT_TRUE(CodeBlockMeta::marks(*rig.body()[0]));
        const QString code = rig.body()[0]->text()->text();
        rig.select(0, 0, 0, 5);
        ASSERT_TRUE(rig.controller.cut());
        EXPECT_TRUE(CodeBlockMeta::marks(*rig.body()[0]));
        EXPECT_EQ(rig.body()[0]->text()->text(), code.mid(5));
        EXPECT_EQ(rig.texts().last(), "after");
    }
    {
        // Across blocks into a table: the blocks go, a paragraph is left to type in, and the
        // cut blocks paste back whole.
        paste::InternalRichClipboard::instance().clear();
        Rig rig("Head\n\nKeep\n\n| a | b |\n|---|---|\n| c | d |\n");
        const QString table = rig.body()[2]->id();
        rig.editor->composer().setSelection(k::DocumentSelection{k::DocumentPosition::text(rig.body()[1]->id(), 0),
                                                                 k::DocumentPosition::block(table, k::BlockEdge::downstream)});
        ASSERT_TRUE(rig.controller.cut());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "Keep");
        ASSERT_FALSE(rig.texts().contains("T:a|b/c|d"));
        EXPECT_TRUE(rig.body().back()->hasText());
        rig.caretAt(0, 4);
        EXPECT_EQ(rig.paste(text(QStringLiteral("Keep"))), "InternalRichClipboard");
        EXPECT_TRUE(rig.texts().contains("T:a|b/c|d"));
    }
}

// The menu key and Shift+F10 reach the focused scroll area itself, not its viewport: the
// editor's menu opens there too.
TEST(ContextMenu, TheKeyboardsMenuKeyOpensIt) {
    Rig rig("Alpha beta\n");
    rig.caretAt(0, 3);
    QWidget* view = &rig.editor->view();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10), view->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(view, &event);
    QMenu* menu = rig.clip().contextMenu()->menu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(menu->actions().isEmpty());
    menu->close();
}

// Shift+F10 typed in the editor opens the same menu as the menu key, at the caret; F10 alone
// or with Ctrl as well opens nothing.
TEST(ContextMenu, ShiftF10OpensItAtTheCaret) {
    struct Case {
        Qt::KeyboardModifiers mods;
        bool opens;
    };
    const QList<Case> cases = {{Qt::ShiftModifier, true}, {Qt::NoModifier, false}, {Qt::ShiftModifier | Qt::ControlModifier, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.mods));
        Rig rig("Alpha beta\n");
        rig.caretAt(0, 3);
        QWidget* view = &rig.editor->view();
        QTest::keyClick(view, Qt::Key_F10, k.mods);
        QMenu* menu = rig.clip().contextMenu()->menu();
        EXPECT_EQ(menu && menu->isVisible(), k.opens);
        if (menu) menu->close();
    }
    // At the caret: where the menu key's event, placed at the caret, puts it.
    Rig rig("One\n\nTwo\n\nThree\n");
    rig.caretAt(1, 2);
    QWidget* view = &rig.editor->view();
    const QPoint at = view->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &event);
    QMenu* menu = rig.clip().contextMenu()->menu();
    ASSERT_TRUE(menu && menu->isVisible());
    const QRect byMenuKey = menu->geometry();
    menu->close();
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    menu = rig.clip().contextMenu()->menu();
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->geometry(), byMenuKey);
    menu->close();
}

TEST(ContextMenu, ClipboardEntries) {
    ScopedLocalization zh(QStringLiteral("zh"));
    Rig rig("Alpha beta\n");
    QGuiApplication::clipboard()->setText(QStringLiteral(" gamma"));
    rig.caretAt(0, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(60, 20), rig.editor->view().viewport()->mapToGlobal(QPoint(60, 20)));
    QApplication::sendEvent(rig.editor->view().viewport(), &event);
    QMenu* menu = rig.clip().contextMenu()->menu();
    ASSERT_TRUE(menu);
    QStringList names;
    QList<bool> enabled;
    for (QAction* a : menu->actions()) {
        names << a->text();
        enabled << a->isEnabled();
    }
    EXPECT_EQ(names.mid(0, 4), QStringList({"剪切", "复制", "粘贴", "粘贴纯文本"}));
    EXPECT_EQ(enabled.mid(0, 4), QList<bool>({false, false, true, true}));
    menu->actions()[2]->trigger();
    ASSERT_TRUE(test::settle([&] { return !rig.handlers.isEmpty(); }));
    EXPECT_EQ(rig.texts(), QStringList({"Alpha beta gamma"}));
    // With a selection, Cut and Copy are offered.
    rig.select(0, 0, 0, 5);
    rig.clip().showContextMenu(QPoint(10, 10));
    menu = rig.clip().contextMenu()->menu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    menu->actions()[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Alpha");
    EXPECT_EQ(rig.clip().toastMessage(), "已复制到剪贴板");
}

// Undo after a cut gives back the text as it was just before the cut, including what was
// typed since the last undo step; redo cuts again.
TEST(Cut, UndoBringsBackTheTextAsItWasJustBeforeTheCut) {
    Rig rig("abcdefgh\n");
    // An edit with no undo step of its own yet, as typing leaves one until its step is taken.
    rig.editor->kitEditor().execute(k::ReplaceNodeRequest{k::withText(rig.body()[0], k::AttributedText(QStringLiteral("abcdefgh typed")))});
    rig.select(0, 8, 0, 14);
    ASSERT_TRUE(rig.controller.cut());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), " typed");
    EXPECT_EQ(rig.texts(), QStringList({"abcdefgh"}));
    ASSERT_TRUE(rig.controller.undo());
    EXPECT_EQ(rig.texts(), QStringList({"abcdefgh typed"}));
    ASSERT_TRUE(rig.controller.redo());
    EXPECT_EQ(rig.texts(), QStringList({"abcdefgh"}));
}
