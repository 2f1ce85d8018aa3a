// Export documents turned back into editor nodes: one table over every block kind, a small
// stored note carried through the whole road (draft -> export document -> nodes), and the
// edge cases a writer meets (no blocks, spans off the text, spans without their value).

#include "export/converters/export_to_editor_nodes.h"

#include <gtest/gtest.h>

#include "core/editor/blocks/table_node.h"
#include "export/converters/draft_to_export_converter.h"
#include "utils/json.h"
#include "utils/wait_for.h"

namespace skerrow::exporting {
namespace {

using kit::Attribution;
using kit::NodeKind;
using kit::Span;

ExportBlock block(ExportBlockType type, const QString& text, QVariantMap data = {}, QList<ExportSpan> spans = {}) {
    ExportBlock b;
    b.id = QStringLiteral("b");
    b.type = type;
    b.content = {text, std::move(spans)};
    b.data = std::move(data);
    return b;
}

ExportSpan span(ExportSpanType type, int start, int end, std::optional<QVariantMap> data = std::nullopt) {
    return {type, start, end, std::move(data)};
}

QString spansText(const kit::AttributedText& t) {
    QStringList out;
    for (const Span& s : t.spans())
        out << QStringLiteral("%1@%2-%3").arg(s.attribution.debugText()).arg(s.start).arg(s.end);
    return out.join(u' ');
}

QVariantMap plainMeta(const kit::NodePtr& node) {
    QVariantMap m = node->metadata();
    m.remove(kit::meta::blockType);
    return m;
}

TEST(ExportToEditorNodes, EachBlockKindBecomesItsNode) {
    struct Case {
        const char* name;
        ExportBlock in;
        NodeKind kind;
        QString blockType;  // as Node::blockType()
        QString text;       // of a text node
        QVariantMap meta;   // besides "blockType"
    };
    ExportBlock ordered = block(ExportBlockType::listItem, "second", {{"listType", "ordered"}});
    ordered.level = 2;
    ordered.listNumber = 2;
    ExportBlock todo = block(ExportBlockType::todoItem, "done", {{"checked", true}});
    todo.level = 1;
    const QVariantMap refData{{"refId", "r1"}, {"refMode", "embed"}, {"targetNoteId", "n2"}, {"refPreview", "Seen"}};
    const std::vector<Case> cases = {
        {"paragraph", block(ExportBlockType::paragraph, "plain"), NodeKind::paragraph, "paragraph", "plain", {}},
        {"heading 3",
         block(ExportBlockType::heading, "Sub", {{"level", 3}}),
         NodeKind::paragraph,
         "header3",
         "Sub",
         {{"qvHeadingLevel", 3}}},
        {"heading 9 falls to header1",
         block(ExportBlockType::heading, "Deep", {{"level", 9}}),
         NodeKind::paragraph,
         "header1",
         "Deep",
         {{"qvHeadingLevel", 9}}},
        {"code",
         block(ExportBlockType::codeBlock, "a*b", {{"language", "rust"}}, {span(ExportSpanType::bold, 0, 0)}),
         NodeKind::paragraph,
         "code_block",
         "a*b",
         {{"language", "rust"}}},
        {"code without language",
         block(ExportBlockType::codeBlock, "x"),
         NodeKind::paragraph,
         "code_block",
         "x",
         {{"language", ""}}},
        {"math from latex",
         block(ExportBlockType::mathBlock, "shown", {{"latex", "e^x"}}),
         NodeKind::paragraph,
         "math_block",
         "e^x",
         {}},
        {"quote", block(ExportBlockType::blockquote, "said"), NodeKind::paragraph, "blockquote", "said", {}},
        {"ordered item", ordered, NodeKind::listItem, "listItem", "second", {{"listNumber", 2}}},
        {"bullet",
         block(ExportBlockType::listItem, "dot", {{"listType", "unordered"}}),
         NodeKind::listItem,
         "listItem",
         "dot",
         {}},
        {"task", todo, NodeKind::task, "task", "done", {}},
        {"asset",
         block(ExportBlockType::asset, "", {{"resourceId", "f.pdf"}, {"mime", "application/pdf"}}),
         NodeKind::paragraph,
         "qvAssetBlock",
         "f.pdf",
         {{"resource_id", "f.pdf"}, {"mime", "application/pdf"}}},
        {"asset without mime",
         block(ExportBlockType::asset, "Report", {{"resourceId", "r"}, {"width", 0}}),
         NodeKind::paragraph,
         "qvAssetBlock",
         "Report",
         {{"resource_id", "r"}, {"mime", "application/octet-stream"}}},
        {"divider", block(ExportBlockType::hr, ""), NodeKind::paragraph, "horizontalRule", "---", {}},
        {"collapsible",
         block(ExportBlockType::collapsible, "body", {{"title", QVariantMap{{"text", "Head"}}}, {"expanded", true}}),
         NodeKind::paragraph,
         "collapsible",
         "Head\nbody",
         {{"expanded", true}}},
        {"collapsible without title",
         block(ExportBlockType::collapsible, "body"),
         NodeKind::paragraph,
         "collapsible",
         "Details\nbody",
         {{"expanded", false}}},
        {"embed",
         block(ExportBlockType::embed, "", {{"target", "Other"}}),
         NodeKind::paragraph,
         "embed",
         "![[Other]]",
         {{"target", "Other"}}},
        {"reference",
         block(ExportBlockType::refBlock, "fallback", refData),
         NodeKind::paragraph,
         "qvRefBlock",
         "Seen",
         {{"ref_id", "r1"}, {"ref_mode", "embed"}, {"target_note_id", "n2"}, {"target_block_id", QVariant()}}},
        {"raw", block(ExportBlockType::raw, "c", {{"raw", "# md"}}), NodeKind::paragraph, "paragraph", "# md", {}},
        {"diagram",
         block(ExportBlockType::diagram, "c", {{"code", "A-->B"}}),
         NodeKind::paragraph,
         "diagram",
         "A-->B",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kit::NodePtr node = DocumentConverter::convertBlock(c.in);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->id(), QStringLiteral("b"));
        EXPECT_EQ(node->kind(), c.kind);
        EXPECT_EQ(node->blockType(), c.blockType);
        ASSERT_TRUE(node->hasText());
        EXPECT_EQ(node->text()->text(), c.text);
        EXPECT_EQ(plainMeta(node), c.meta);
    }
    // Code and math keep their characters only.
    EXPECT_TRUE(DocumentConverter::convertBlock(cases[3].in)->text()->spans().empty());
    const auto item = std::static_pointer_cast<const kit::ListItemNode>(DocumentConverter::convertBlock(ordered));
    EXPECT_EQ(item->listType(), kit::ListType::ordered);
    EXPECT_EQ(item->indent(), 2);
    const auto task = std::static_pointer_cast<const kit::TaskNode>(DocumentConverter::convertBlock(todo));
    EXPECT_TRUE(task->isCompleted());
    EXPECT_EQ(task->indent(), 1);
}

TEST(ExportToEditorNodes, SpansBecomeAttributionsOverTheSameRange) {
    const QString text = QStringLiteral("bold it under strike code up dn link wiki m hi red big");
    auto at = [&](const char* word) { return int(text.indexOf(QLatin1String(word))); };
    auto sp = [&](ExportSpanType t, const char* word, std::optional<QVariantMap> data = std::nullopt) {
        const int s = at(word);
        return span(t, s, s + int(qstrlen(word)) - 1, std::move(data));
    };
    const ExportTextRun run{
        text,
        {sp(ExportSpanType::bold, "bold"), sp(ExportSpanType::italic, "it"), sp(ExportSpanType::underline, "under"),
         sp(ExportSpanType::strikethrough, "strike"), sp(ExportSpanType::code, "code"),
         sp(ExportSpanType::superscript, "up"), sp(ExportSpanType::subscript, "dn"),
         sp(ExportSpanType::link, "link", QVariantMap{{"url", "https://x.test/"}}),
         sp(ExportSpanType::wikilink, "wiki", QVariantMap{{"target", "Page"}}),
         sp(ExportSpanType::mathInline, "m", QVariantMap{{"latex", "a^2"}}),
         sp(ExportSpanType::highlight, "hi", QVariantMap{{"color", "ffee00"}}),
         sp(ExportSpanType::textColor, "red", QVariantMap{{"color", "#ff0000"}}),
         sp(ExportSpanType::fontSize, "big", QVariantMap{{"scale", 1.5}})}};
    const kit::AttributedText out = DocumentConverter::buildAttributedText(run);
    EXPECT_EQ(out.text(), text);
    struct Want {
        Attribution a;
        const char* word;
    };
    const std::vector<Want> wants = {
        {Attribution::named(kit::attr::bold), "bold"},
        {Attribution::named(kit::attr::italics), "it"},
        {Attribution::named(kit::attr::underline), "under"},
        {Attribution::named(kit::attr::strikethrough), "strike"},
        {Attribution::named(kit::attr::inlineCode), "code"},
        {Attribution::named(kit::attr::superscript), "up"},
        {Attribution::named(kit::attr::subscript), "dn"},
        {Attribution::link("https://x.test/"), "link"},
        {Attribution::wikiLink("Page"), "wiki"},
        {Attribution::mathInline("a^2"), "m"},
        {Attribution::highlight("#ffee00"), "hi"},
        {Attribution::textColor("#ff0000"), "red"},
        {Attribution::fontSize(1.5), "big"},
    };
    ASSERT_EQ(out.spans().size(), wants.size()) << spansText(out).toStdString();
    for (const Want& w : wants) {
        const int s = at(w.word);
        const int e = s + int(qstrlen(w.word)) - 1;
        EXPECT_TRUE(out.coversFully(w.a, s, e)) << w.word << " in " << spansText(out).toStdString();
        EXPECT_FALSE(out.hasAttributionAt(e + 1, w.a)) << w.word;
    }
}

TEST(ExportToEditorNodes, SpansOffTheTextOrWithoutTheirValueAreCutOrDropped) {
    const ExportTextRun run{QStringLiteral("abcdef"),
                            {span(ExportSpanType::bold, 4, 40),                    // reaches past: cut at "f"
                             span(ExportSpanType::italic, 6, 9),                   // wholly after the text
                             span(ExportSpanType::underline, -5, -1),              // wholly before it
                             span(ExportSpanType::strikethrough, 3, 1),            // reversed
                             span(ExportSpanType::link, 0, 1),                     // no URL
                             span(ExportSpanType::fontSize, 0, 1, QVariantMap{}),  // no scale
                             span(ExportSpanType::code, -2, 1)}};                  // starts before: cut at "a"
    const kit::AttributedText out = DocumentConverter::buildAttributedText(run);
    EXPECT_EQ(out.spans(), (std::vector<Span>{{Attribution::named(kit::attr::inlineCode), 0, 1},
                                              {Attribution::named(kit::attr::bold), 4, 5}}))
        << spansText(out).toStdString();

    // A heading whose text is empty takes no body style and does not fail.
    const kit::NodePtr empty = DocumentConverter::convertBlock(block(ExportBlockType::heading, "", {{"level", 2}}));
    EXPECT_TRUE(empty->text()->spans().empty());
    EXPECT_EQ(empty->blockType(), QStringLiteral("header2"));
    const kit::NodePtr h = DocumentConverter::convertBlock(block(ExportBlockType::heading, "Two", {{"level", 2}}));
    EXPECT_EQ(h->text()->spans(), (std::vector<Span>{{Attribution::named("h2_body"), 0, 2}}));
}

TEST(ExportToEditorNodes, ImagesAreNamedByTheirResource) {
    struct Case {
        const char* name;
        ExportBlock in;
        QString url;
        QString alt;
        QVariantMap meta;
    };
    const std::vector<Case> cases = {
        {"resource wins over url",
         block(ExportBlockType::image, "",
               {{"resourceId", "p 1.png"},
                {"url", "att://p%201.png"},
                {"alt", "Photo"},
                {"width", 320},
                {"align", "center"}}),
         "qv://asset/p 1.png",
         "Photo",
         {{"width", 320}, {"align", "center"}}},
        {"empty resource falls to url",
         block(ExportBlockType::image, "", {{"resourceId", ""}, {"url", "https://i.test/a.png"}}),
         "https://i.test/a.png",
         "",
         {}},
        {"width not above zero and empty align left out",
         block(ExportBlockType::image, "", {{"resourceId", "a"}, {"width", -3}, {"align", ""}}),
         "qv://asset/a",
         "",
         {}},
        {"text width read as a number",
         block(ExportBlockType::image, "", {{"resourceId", "a"}, {"width", "0x20"}}),
         "qv://asset/a",
         "",
         {{"width", 32}}},
        {"pre-rendered board",
         block(ExportBlockType::canvas, "", {{"resourceId", "board.png"}}),
         "qv://asset/board.png",
         "",
         {}},
        {"rasterised ink",
         block(ExportBlockType::inkCanvas, "", {{"resourceId", "ink.png"}}),
         "qv://asset/ink.png",
         "",
         {}},
        {"nothing to show", block(ExportBlockType::image, ""), "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto node = std::dynamic_pointer_cast<const kit::ImageNode>(DocumentConverter::convertBlock(c.in));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->imageUrl(), c.url);
        EXPECT_EQ(node->altText(), c.alt);
        EXPECT_EQ(plainMeta(node), c.meta);
    }
}

TEST(ExportToEditorNodes, TablesKeepTheirGridSpansCellImagesAndWidths) {
    const QVariantList cells{
        QVariantList{QVariantMap{{"text", "Name"},
                                 {"spans", QVariantList{QVariantMap{{"type", "bold"}, {"start", 0}, {"end", 3}}}}},
                     QVariantMap{{"text", "Qty"}}},
        QVariantList{QVariantMap{{"text", "pic"}, {"resource_id", "c.png"}}},  // a short row
    };
    ExportBlock t = block(ExportBlockType::table, "",
                          {{"rows", 3}, {"cols", 2}, {"cells", cells}, {"columnWidths", QVariantList{120, 80.5}}});
    const auto node = std::dynamic_pointer_cast<const QVTableNode>(DocumentConverter::convertBlock(t));
    ASSERT_TRUE(node);
    ASSERT_EQ(node->rowCount(), 3);
    ASSERT_EQ(node->colCount(), 2);
    EXPECT_EQ(node->cellAt(0, 0).text(), QStringLiteral("Name"));
    EXPECT_TRUE(node->cellAt(0, 0).coversFully(Attribution::named(kit::attr::bold), 0, 3));
    EXPECT_EQ(node->cellAt(0, 1).text(), QStringLiteral("Qty"));
    EXPECT_EQ(node->cellAt(1, 0).text(), QStringLiteral("pic"));
    EXPECT_EQ(node->cellImage(1, 0), QStringLiteral("qv://asset/c.png"));
    EXPECT_TRUE(node->cellImage(0, 0).isEmpty());
    EXPECT_TRUE(node->cellAt(1, 1).isEmpty());
    EXPECT_TRUE(node->cellAt(2, 0).isEmpty());
    EXPECT_EQ(node->metadataValue("columnWidths").toList(), (QVariantList{120.0, 80.5}));

    // No widths: no such key; no cells at all: one empty cell, not an invented grid.
    const auto bare = std::dynamic_pointer_cast<const QVTableNode>(
        DocumentConverter::convertBlock(block(ExportBlockType::table, "", {{"columnWidths", QVariantList{}}})));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->metadata().contains("columnWidths"));
    EXPECT_EQ(bare->rowCount(), 1);
    EXPECT_EQ(bare->colCount(), 1);
}

TEST(ExportToEditorNodes, TitleLeadsAndAnEmptyDocumentStillGivesOneNode) {
    ExportDocument doc;
    doc.metadata.title = QStringLiteral("Trip");
    doc.blocks = {block(ExportBlockType::paragraph, "day one")};
    const auto nodes = DocumentConverter().convert(doc);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->id(), kExportTitleNodeId);
    EXPECT_EQ(nodes[0]->blockType(), QStringLiteral("header1"));
    EXPECT_EQ(nodes[0]->metadataValue("qvHeadingLevel").toInt(), 1);
    EXPECT_EQ(nodes[0]->text()->spans(), (std::vector<Span>{{Attribution::named("h1_body"), 0, 3}}));
    EXPECT_EQ(nodes[1]->text()->text(), QStringLiteral("day one"));

    const auto none = DocumentConverter().convert(ExportDocument{});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0]->kind(), NodeKind::paragraph);
    EXPECT_TRUE(none[0]->text()->isEmpty());
    EXPECT_TRUE(none[0]->id().startsWith(QStringLiteral("empty-")));
    bool numeric = false;
    none[0]->id().mid(6).toLongLong(&numeric);
    EXPECT_TRUE(numeric) << none[0]->id().toStdString();
}

// A small stored note, read into the export model by the real draft converter, then to nodes.
TEST(ExportToEditorNodes, StoredNoteRoundTripsToEditorNodes) {
    const json::Object draft = json::parseObject(
        QStringLiteral(R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub","doc":{
      "root":["h","p","q","o1","b1","o2","t","todo","img","hr","odd"],
      "blocks":{
        "h":{"id":"h","type":"heading","content":{"text":"Plan","spans":[]},"attrs":{"level":2}},
        "p":{"id":"p","type":"paragraph","content":{"text":"Go **now**","spans":[]}},
        "q":{"id":"q","type":"blockquote","content":{"text":"See","spans":[{"kind":"link","start":0,"end":2,"data":{"url":"https://go.test"}}]}},
        "o1":{"id":"o1","type":"list_item","content":{"text":"one","spans":[]},"attrs":{"list_type":"ordered","indent":0}},
        "b1":{"id":"b1","type":"list_item","content":{"text":"dot","spans":[]},"attrs":{"list_type":"unordered","indent":1}},
        "o2":{"id":"o2","type":"list_item","content":{"text":"two","spans":[]},"attrs":{"list_type":"ordered","indent":0}},
        "t":{"id":"t","type":"table","content":{"rows":2,"cols":2,"cells":[
              [{"text":"K","spans":[{"kind":"bold","start":0,"end":0}]},{"text":"V","spans":[]}],
              [{"text":"a","spans":[]},{"text":"=1+2","spans":[]}]]},"attrs":{"columnWidths":[50,60]}},
        "todo":{"id":"todo","type":"todo_item","content":{"text":"pack","spans":[]},"attrs":{"checked":true,"indent":0}},
        "img":{"id":"img","type":"image","content":{"url":"att://map.png","alt":"Map"},"attrs":{"width":200}},
        "hr":{"id":"hr","type":"hr","content":{}},
        "odd":{"id":"odd","type":"future_kind","content":{"text":"kept as text","spans":[]}}
      }},"meta":{}})"));
    ResourceResolver resolver(
        [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
    ConverterHooks hooks;
    hooks.evaluateFormula = [](const QString& f, const ConverterHooks::CellTextAt&, int, int, int,
                               int) -> std::optional<QString> {
        return f == QStringLiteral("=1+2") ? std::optional<QString>(QStringLiteral("3")) : std::nullopt;
    };
    DraftToExportConverter toExport(resolver, hooks);
    ExportMetadata meta;
    const ExportDocument doc = waitForTask(toExport.convert(draft, meta, QStringLiteral("n1")));
    const auto nodes = DocumentConverter().convert(doc);

    QStringList ids;
    QString caption;
    for (const auto& n : nodes) {
        // The reader shows an image's alternative text as a caption paragraph of a new id.
        const bool isCaption = n->id().startsWith(QStringLiteral("n_"));
        ids << (isCaption ? QStringLiteral("caption") : n->id());
        if (isCaption) caption = n->text()->text();
    }
    EXPECT_EQ(ids.join(u' ').toStdString(), "h p q o1 b1 o2 t todo img caption hr odd");
    EXPECT_EQ(caption, QStringLiteral("Map"));
    auto node = [&](const char* id) -> kit::NodePtr {
        for (const auto& n : nodes)
            if (n->id() == QLatin1String(id)) return n;
        return {};
    };
    EXPECT_EQ(node("h")->blockType(), QStringLiteral("header2"));
    EXPECT_TRUE(node("h")->text()->coversFully(Attribution::named("h2_body"), 0, 3));
    // Inline Markdown became bold in the export model and stays bold here; a link keeps its URL.
    const kit::AttributedText& p = *node("p")->text();
    EXPECT_EQ(p.text(), QStringLiteral("Go now"));
    EXPECT_TRUE(p.coversFully(Attribution::named(kit::attr::bold), 3, 5)) << spansText(p).toStdString();
    EXPECT_EQ(node("q")->blockType(), QStringLiteral("blockquote"));
    EXPECT_TRUE(node("q")->text()->coversFully(Attribution::link("https://go.test"), 0, 2));

    const auto o2 = std::static_pointer_cast<const kit::ListItemNode>(node("o2"));
    EXPECT_EQ(o2->listType(), kit::ListType::ordered);
    EXPECT_EQ(o2->metadataValue("listNumber").toInt(), 2);  // the bullet between is nested, not a break
    const auto b1 = std::static_pointer_cast<const kit::ListItemNode>(node("b1"));
    EXPECT_EQ(b1->listType(), kit::ListType::unordered);
    EXPECT_EQ(b1->indent(), 1);

    const auto t = std::dynamic_pointer_cast<const QVTableNode>(node("t"));
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->cellAt(0, 0).coversFully(Attribution::named(kit::attr::bold), 0, 0));
    EXPECT_EQ(t->cellAt(1, 1).text(), QStringLiteral("3"));
    EXPECT_EQ(t->metadataValue("columnWidths").toList(), (QVariantList{50.0, 60.0}));

    EXPECT_TRUE(std::static_pointer_cast<const kit::TaskNode>(node("todo"))->isCompleted());
    const auto img = std::dynamic_pointer_cast<const kit::ImageNode>(node("img"));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->imageUrl(), QStringLiteral("qv://asset/map.png"));
    EXPECT_EQ(img->metadataValue("width").toInt(), 200);
    EXPECT_EQ(node("hr")->text()->text(), QStringLiteral("---"));
    EXPECT_EQ(node("hr")->blockType(), QStringLiteral("horizontalRule"));
    // A block kind this build does not know is printed as its text.
    EXPECT_EQ(node("odd")->kind(), NodeKind::paragraph);
    EXPECT_EQ(node("odd")->text()->text(), QStringLiteral("kept as text"));
}

}  // namespace
}  // namespace skerrow::exporting
