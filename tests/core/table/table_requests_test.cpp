// The twelve table edits: each request applied to a small table gives the expected table (its
// cells, images and stored settings as the block writer writes them) or is refused; and the
// editor runs them through its request handler.

#include "core/table/table_requests.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/table_node.h"
#include "core/editor/model/composer.h"
#include "core/editor/model/document.h"

#include "qstring_printer.h"
#include "utils/json.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::table;

namespace {

// "a|b;c|d": rows by ";", cells by "|"; "x@img" gives the cell an image.
std::shared_ptr<const QVTableNode> grid(const QString& layout, const QByteArray& attrs = "{}") {
    QVTableNode::Rows rows;
    QVTableNode::ImageGrid images;
    for (const QString& row : layout.split(u';')) {
        std::vector<kit::AttributedText> cells;
        std::vector<QString> rowImages;
        for (const QString& cell : row.split(u'|')) {
            const QStringList parts = cell.split(u'@');
            cells.emplace_back(parts[0]);
            rowImages.push_back(parts.size() > 1 ? parts[1] : QString());
        }
        rows.push_back(std::move(cells));
        images.push_back(std::move(rowImages));
    }
    QVariantMap meta;
    const json::Value stored = json::parseUtf8(attrs);
    for (const auto& m : stored.get_object())
        meta.insert(QString::fromUtf8(m.key().data(), qsizetype(m.key().size())), rich::variantFromJson(m.value()));
    return QVTableNode::create("t", std::move(rows), std::move(images), std::move(meta));
}

// The table as the grid notation and its stored "attrs" ({} when none).
QString describe(const QVTableNode& t) {
    QStringList rows;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.colCount(); ++c)
            cells << t.cellAt(r, c).text() + (t.cellImage(r, c).isEmpty() ? QString() : "@" + t.cellImage(r, c));
        rows << cells.join(u'|');
    }
    const auto block = rich::serializeNodeToBlock(t, DocumentSideTables());
    const json::Value* attrs = block ? block->if_contains("attrs") : nullptr;
    return rows.join(u';') + "  " + (attrs ? json::write(*attrs) : QStringLiteral("{}"));
}

using Request = std::shared_ptr<const TableEditRequest>;
template <typename R, typename... A>
Request req(A... args) {
    return std::make_shared<const R>("t", args...);
}

constexpr const char* kRefused = "refused";

}  // namespace

TEST(TableRequests, EachRequestGivesItsTableOrIsRefused) {
    const QByteArray widths = R"({"columnWidths":[100,200,300],"columnAligns":["left","center","right"]})";
    struct Case {
        const char* name;
        std::shared_ptr<const QVTableNode> table;
        Request request;
        QString expected;
    } cases[] = {
        // Rows and columns: indexes clamped, settings left at their indexes.
        {"insert row at 1", grid("a;b;c"), req<QVInsertTableRowRequest>(1), "a;;b;c  {}"},
        {"insert row at 99 appends", grid("a|x;b|y;c|z"), req<QVInsertTableRowRequest>(99), "a|x;b|y;c|z;|  {}"},
        {"insert row at -4 is row 0", grid("a@i;b"), req<QVInsertTableRowRequest>(-4), ";a@i;b  {}"},
        {"remove row", grid("a;b;c", R"({"rowHeights":[40,50,60]})"), req<QVRemoveTableRowRequest>(0),
         R"(b;c  {"rowHeights":[40,50,60]})"},
        {"remove row beyond removes the last", grid("a;b@i"), req<QVRemoveTableRowRequest>(7), "a  {}"},
        {"remove the only row", grid("a|b"), req<QVRemoveTableRowRequest>(0), kRefused},
        {"insert column", grid("a|b;c|d"), req<QVInsertTableColumnRequest>(1), "a||b;c||d  {}"},
        {"insert column at -1 is column 0", grid("a;b"), req<QVInsertTableColumnRequest>(-1), "|a;|b  {}"},
        {"remove column 7 of 3 removes column 2", grid("a|b|c@i", widths), req<QVRemoveTableColumnRequest>(7),
         R"(a|b  {"columnWidths":[100,200,300],"columnAligns":["left","center","right"]})"},
        {"remove the only column", grid("a;b"), req<QVRemoveTableColumnRequest>(0), kRefused},
        // Moves.
        {"move row 0 to 2", grid("x@i;y;z"), req<QVMoveTableRowRequest>(0, 2), "y;z;x@i  {}"},
        {"move row 2 to 0", grid("x;y;z"), req<QVMoveTableRowRequest>(2, 0), "z;x;y  {}"},
        {"move row onto itself", grid("x;y"), req<QVMoveTableRowRequest>(1, 1), kRefused},
        {"move row from outside", grid("x;y"), req<QVMoveTableRowRequest>(2, 0), kRefused},
        {"move column carries width and align", grid("a|b|c@i", widths), req<QVMoveTableColumnRequest>(0, 2),
         R"(b|c@i|a  {"columnWidths":[200,300,100],"columnAligns":["center","right","left"]})"},
        {"move column with short lists leaves them", grid("a|b|c", R"({"columnWidths":[100.5,200],"columnAligns":[]})"),
         req<QVMoveTableColumnRequest>(2, 0), R"(c|a|b  {"columnWidths":[100.5,200],"columnAligns":[]})"},
        {"move column onto itself", grid("a|b"), req<QVMoveTableColumnRequest>(0, 0), kRefused},
        {"move column to outside", grid("a|b"), req<QVMoveTableColumnRequest>(0, 2), kRefused},
        // Merging.
        {"merge joins the texts and drops overlapping regions",
         grid(
             " a @i0||x;b@i1|c|y",
             R"({"mergedCells":[{"startRow":1,"startCol":1,"endRow":1,"endCol":2},{"startRow":5,"startCol":5,"endRow":6,"endCol":6}]})"),
         req<QVMergeTableCellsRequest>(0, 0, 1, 1),
         "a\nb\nc||x;||y  "
         R"({"mergedCells":[{"startRow":5,"startCol":5,"endRow":6,"endCol":6},{"startRow":0,"startCol":0,"endRow":1,"endCol":1}]})"},
        {"merge corners given bottom-right first", grid("a|b;c|d"), req<QVMergeTableCellsRequest>(1, 1, 0, 0),
         R"(a
b
c
d|;|  {"mergedCells":[{"startRow":0,"startCol":0,"endRow":1,"endCol":1}]})"},
        {"merge clamps the corners", grid("a|b;c|d"), req<QVMergeTableCellsRequest>(-3, 1, 9, 9),
         R"(a|b
d;c|  {"mergedCells":[{"startRow":0,"startCol":1,"endRow":1,"endCol":1}]})"},
        {"merge of one cell", grid("a|b;c|d"), req<QVMergeTableCellsRequest>(1, 1, 4, 4), kRefused},
        {"unmerge a covered cell keeps the texts",
         grid(
             "ab|;|",
             R"({"mergedCells":[{"startRow":0,"startCol":0,"endRow":1,"endCol":1},{"startRow":3,"startCol":0,"endRow":3,"endCol":1}]})"),
         req<QVUnmergeTableCellsRequest>(1, 1),
         R"(ab|;|  {"mergedCells":[{"startRow":3,"startCol":0,"endRow":3,"endCol":1}]})"},
        {"unmerge an uncovered cell",
         grid("a|b", R"({"mergedCells":[{"startRow":3,"startCol":0,"endRow":3,"endCol":1}]})"),
         req<QVUnmergeTableCellsRequest>(0, 0), kRefused},
        // Sorting under the header row; images go with their rows.
        {"sort ascending: numbers as numbers, texts lower-cased", grid("h;10;9@i;apple;Banana;"),
         req<QVSortTableByColumnRequest>(0, true), "h;;9@i;10;apple;Banana  {}"},
        {"sort descending", grid("h|k;1|a;3|b;2|c"), req<QVSortTableByColumnRequest>(0, false), "h|k;3|b;2|c;1|a  {}"},
        {"sort numbers with exponent and spaces", grid("h;1e3; 20 ;-5"), req<QVSortTableByColumnRequest>(0, true),
         "h;-5; 20 ;1e3  {}"},
        {"sort a 2-row table", grid("h;b"), req<QVSortTableByColumnRequest>(0, true), kRefused},
        {"sort a column outside", grid("h;b;a"), req<QVSortTableByColumnRequest>(1, true), kRefused},
        // Cells and settings.
        {"update cell text", grid("a@i|b"), req<QVUpdateTableCellTextRequest>(0, 0, QStringLiteral("new")),
         "new@i|b  {}"},
        {"update cell text outside", grid("a|b"), req<QVUpdateTableCellTextRequest>(0, 2, QStringLiteral("x")),
         kRefused},
        {"update cell image", grid("a|b"), req<QVUpdateTableCellImageRequest>(0, 1, QStringLiteral("att://r9")),
         "a|b@att://r9  {}"},
        {"clear cell image", grid("a@i|b"), req<QVUpdateTableCellImageRequest>(0, 0, QString()), "a|b  {}"},
        {"update cell image outside", grid("a|b"), req<QVUpdateTableCellImageRequest>(-1, 0, QStringLiteral("r")),
         kRefused},
        {"update metadata keeps the other keys", grid("a", R"({"frameWidth":300,"other":"kept"})"),
         req<QVUpdateTableMetadataRequest>(QStringLiteral("columnWidths"), QVariant(QVariantList{120})),
         R"(a  {"columnWidths":[120],"frameWidth":300,"other":"kept"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TableNodePtr next = c.request->apply(*c.table);
        if (c.expected == QLatin1String(kRefused)) {
            EXPECT_FALSE(next);
            continue;
        }
        ASSERT_TRUE(next);
        EXPECT_EQ(next->id(), "t");
        EXPECT_EQ(describe(*next), c.expected);
        // The old node is untouched.
        EXPECT_NE(next.get(), c.table.get());
    }
}

// Sorting keeps rows of equal keys in their order, in both directions: texts equal once
// lower-cased, numbers equal as numbers ("1" and "1.0"), empty cells; numbers, texts and empties
// mixed in one column.
TEST(TableRequests, SortKeepsRowsOfEqualKeysInTheirOrder) {
    // The key, then the row's place before the sort.
    const QString rows = "h|n;b|1;a|2;B|3;10|4;|5;1.0|6;a|7;1|8;|9;A|10";
    const struct Case {
        const char* name;
        bool ascending;
        bool keepHeader;
        QString layout;
        QString order;  // the second column after the sort
    } cases[] = {
        {"ascending", true, true, rows, "n;5;9;6;8;4;2;7;10;1;3"},
        {"descending", false, true, rows, "n;1;3;2;7;10;4;6;8;5;9"},
        {"ascending, no header row", true, false, "b|1;a|2;b|3;|4;a|5;|6", "4;6;2;5;1;3"},
        {"descending, no header row", false, false, "b|1;a|2;b|3;|4;a|5;|6", "1;3;2;5;4;6"},
        {"every key equal", true, true, "h|n;x|1;X|2;x|3;x|4", "n;1;2;3;4"},
        {"every key equal, descending", false, true, "h|n;2|1;2.0|2;2|3;02|4", "n;1;2;3;4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TableNodePtr sorted = sortByColumn(*grid(c.layout), 0, c.ascending, c.keepHeader);
        ASSERT_TRUE(sorted);
        QStringList order;
        for (int r = 0; r < sorted->rowCount(); ++r) order << sorted->cellAt(r, 1).text();
        EXPECT_EQ(order.join(u';'), c.order);
    }
}

TEST(TableRequests, MetadataValueOfNoneIsKeptAsAnEntry) {
    const TableNodePtr next =
        updateMetadata(*grid("a", R"({"frameWidth":300})"), QStringLiteral("frameWidth"), QVariant());
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->metadata().contains("frameWidth"));
    EXPECT_FALSE(next->metadata().value("frameWidth").isValid());
}

TEST(TableRequests, MergedCellDropsFormattingAndPlaceholders) {
    auto table = grid("a|b");
    QVTableNode::Rows cells = table->cells();
    cells[0][0] =
        kit::AttributedText(QStringLiteral("bold"), {kit::Span{kit::Attribution::named(QStringLiteral("bold")), 0, 3}});
    cells[0][0].insertPlaceholder(2, kit::Placeholder{QStringLiteral("formula"), QStringLiteral("x^2")});
    const TableNodePtr merged = mergeCells(*table->copyWith(cells), 0, 0, 0, 1);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->cellAt(0, 0).text(), "bold\nb");
    EXPECT_TRUE(merged->cellAt(0, 0).spans().empty());
}

// A table kept as stored (over the cell limit) takes no edit, asked directly (as the draft of an
// open cell's typing does) or through the handler: every edit would write it capped.
TEST(TableRequests, AKeptTableTakesNoEdit) {
    const json::Value stored = json::parseUtf8(R"({"id":"t","type":"table","content":{"rows":900,"cols":900,"cells":[["a"]]}})");
    const auto kept = QVTableNode::kept("t", grid("a|b;c|d")->cells(), {}, {}, std::make_shared<const json::Object>(stored.get_object()));
    kit::Document document({kit::ParagraphNode::create("p", kit::AttributedText(QStringLiteral("before"))), kept});
    kit::Composer composer;
    kit::Editor editor(document, composer);
    editor.addRequestHandler([](const kit::EditRequest& r, const kit::EditContext&) { return tableRequestCommand(r); });
    const std::vector<Request> requests = {
        req<QVInsertTableRowRequest>(0),
        req<QVRemoveTableColumnRequest>(0),
        req<QVSortTableByColumnRequest>(0, true, false),
        req<QVUpdateTableCellTextRequest>(0, 0, QStringLiteral("typed")),
        req<QVUpdateTableCellsRequest>(CellsUpdate{1, 0, {{0, 0, QStringLiteral("pasted")}}}),
        req<QVUpdateTableMetadataRequest>(QStringLiteral("frameWidth"), QVariant(300)),
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r->name().toStdString());
        EXPECT_FALSE(r->apply(*kept));
        editor.execute(kit::EditRequest(r));
        EXPECT_EQ(document.nodeById("t"), kit::NodePtr(kept));
    }
    // The same requests change a table read in full.
    EXPECT_TRUE(requests[0]->apply(*grid("a|b;c|d")));
}

TEST(TableRequests, TheEditorRunsThemThroughTheHandler) {
    kit::Document document(
        {kit::ParagraphNode::create("p", kit::AttributedText(QStringLiteral("before"))), grid("a|b;c|d")});
    kit::Composer composer;
    kit::Editor editor(document, composer);
    editor.addRequestHandler([](const kit::EditRequest& r, const kit::EditContext&) { return tableRequestCommand(r); });

    editor.execute(kit::EditRequest(req<QVInsertTableRowRequest>(2)));
    const auto* table = dynamic_cast<const QVTableNode*>(document.nodeById("t").get());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(document.indexOf("t"), 1);

    // A refusal leaves the very same node in place.
    const kit::NodePtr before = document.nodeById("t");
    editor.execute(kit::EditRequest(req<QVMoveTableRowRequest>(1, 1)));
    EXPECT_EQ(document.nodeById("t"), before);

    // A request for a node that is not a table changes nothing either.
    editor.execute(kit::EditRequest(std::static_pointer_cast<const TableEditRequest>(
        std::make_shared<const QVRemoveTableRowRequest>(QStringLiteral("p"), 0))));
    EXPECT_EQ(document.nodeCount(), 2);

    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(dynamic_cast<const QVTableNode*>(document.nodeById("t").get())->rowCount(), 2);

    // Other requests are not the table handler's.
    EXPECT_FALSE(tableRequestCommand(kit::EditRequest(kit::ChangeInteractionModeRequest{})));
}

TEST(TableCellsRequest, ManyCellsAndTheirGrowthAreOneNode) {
    const auto t = grid("a|b@img;c|d");
    CellsUpdate u;
    u.appendRows = 1;
    u.appendCols = 2;
    u.cells = {{0, 0, "A"}, {2, 3, "far"}, {5, 5, "outside"}, {-1, 0, "negative"}};
    const auto next = updateCells(*t, u);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id(), t->id());
    ASSERT_EQ(next->rowCount(), 3);
    ASSERT_EQ(next->colCount(), 4);
    EXPECT_EQ(next->cellAt(0, 0).text(), "A");
    EXPECT_EQ(next->cellAt(0, 1).text(), "b");
    EXPECT_EQ(next->cellImage(0, 1), "img");  // images stay where they were
    EXPECT_EQ(next->cellAt(2, 3).text(), "far");
    EXPECT_EQ(next->cellImage(2, 3), "");
    // Nothing that changes: refused, so no empty edit is recorded.
    EXPECT_FALSE(updateCells(*t, CellsUpdate{0, 0, {{0, 0, "a"}, {1, 1, "d"}}}));
    // As a request through the editor: one edit, one undo.
    kit::Document document({t});
    kit::Composer composer;
    kit::Editor editor(document, composer);
    editor.addRequestHandler([](const kit::EditRequest& r, const kit::EditContext&) { return tableRequestCommand(r); });
    editor.execute(kit::EditRequest(std::static_pointer_cast<const TableEditRequest>(
        std::make_shared<const QVUpdateTableCellsRequest>(t->id(), u))));
    EXPECT_EQ(dynamic_cast<const QVTableNode*>(document.nodeById(t->id()).get())->rowCount(), 3);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(document.nodeById(t->id()), t);
}
