// The table node: its rectangular shape, the empty and copy builders, and reading a stored
// table block whose size or cells are missing, malformed or hostile.

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/table_node.h"

#include "qstring_printer.h"
#include "utils/json.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;

namespace {

QVTableNode::Rows rowsOf(std::initializer_list<std::initializer_list<const char*>> rows) {
    QVTableNode::Rows out;
    for (const auto& row : rows) {
        std::vector<kit::AttributedText> cells;
        for (const char* text : row) cells.emplace_back(QString::fromUtf8(text));
        out.push_back(std::move(cells));
    }
    return out;
}

// Each row's cell texts joined by "|", rows by ";".
QString shape(const QVTableNode& t) {
    QStringList rows;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.colCount(); ++c) cells << t.cellAt(r, c).text() + (t.cellImage(r, c).isEmpty() ? QString() : "@" + t.cellImage(r, c));
        rows << cells.join(u'|');
    }
    return rows.join(u';');
}

std::shared_ptr<const QVTableNode> readTable(const QByteArray& blockJson) {
    const json::Value v = json::parseUtf8(blockJson);
    EXPECT_TRUE(v.is_object());
    DocumentSideTables side;
    std::vector<kit::NodePtr> nodes;
    tableKind().read(BlockParts(v.get_object()), side, nodes);
    EXPECT_EQ(nodes.size(), 1u);
    return nodes.empty() ? nullptr : std::dynamic_pointer_cast<const QVTableNode>(nodes.front());
}

}  // namespace

TEST(TableNode, GridIsAlwaysARectangleOfAtLeastOneCell) {
    struct Case {
        const char* name;
        QVTableNode::Rows rows;
        QString expected;
    } cases[] = {
        {"no rows: 2 by 2", {}, "|;|"},
        {"short rows padded", rowsOf({{"a"}, {"b", "c", "d"}, {"e", "f"}}), "a||;b|c|d;e|f|"},
        {"rows without cells: one column", QVTableNode::Rows(3), ";;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = QVTableNode::create("t", c.rows);
        EXPECT_EQ(shape(*t), c.expected);
        EXPECT_GE(t->colCount(), 1);
    }
}

TEST(TableNode, ImagesFollowTheGridShape) {
    // Fewer image rows than rows, an image beyond the columns: dropped, the rest no image.
    const auto t = QVTableNode::create("t", rowsOf({{"a", "b"}, {"c", "d"}}), {{"i0", "i1", "beyond"}});
    EXPECT_EQ(shape(*t), "a@i0|b@i1;c|d");
    ASSERT_EQ(t->cellImages().size(), 2u);
    EXPECT_EQ(t->cellImages()[1].size(), 2u);
}

TEST(TableNode, EmptyMakesAtLeastOneByOne) {
    EXPECT_EQ(shape(*QVTableNode::empty("t", 0, 0)), "");
    EXPECT_EQ(QVTableNode::empty("t", 0, 0)->rowCount(), 1);
    EXPECT_EQ(QVTableNode::empty("t", 0, 0)->colCount(), 1);
    const auto t = QVTableNode::empty("t", 3, 4);
    EXPECT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->colCount(), 4);
    EXPECT_EQ(t->id(), "t");
    EXPECT_TRUE(t->metadata().isEmpty());
}

TEST(TableNode, CopyWithKeepsWhatIsNotGiven) {
    const auto t = QVTableNode::create("t", rowsOf({{"a", "b"}}), {{"img", ""}}, {{"frameWidth", 400}});
    const auto cellsOnly = t->copyWith(rowsOf({{"x", "y"}, {"z", ""}}));
    EXPECT_EQ(cellsOnly->id(), "t");
    EXPECT_EQ(shape(*cellsOnly), "x@img|y;z|");
    EXPECT_EQ(cellsOnly->metadata(), t->metadata());

    const auto metaOnly = t->copyWith(std::nullopt, std::nullopt, QVariantMap{{"frameWidth", 500}});
    EXPECT_EQ(shape(*metaOnly), "a@img|b");
    EXPECT_EQ(metaOnly->metadata().value("frameWidth").toInt(), 500);
    // The old node is a value: copying changed nothing of it.
    EXPECT_EQ(t->metadata().value("frameWidth").toInt(), 400);
}

TEST(TableNode, ReaderFollowsTheStoredSize) {
    struct Case {
        const char* name;
        QByteArray block;
        QString expected;
    } cases[] = {
        {"empty cells list: rows x cols of empty cells", R"({"id":"t","type":"table","content":{"rows":2,"cols":3,"cells":[]}})",
         "||;||"},
        {"rows without cells", R"({"id":"t","type":"table","content":{"rows":2,"cols":2,"cells":[[],[]]}})", "|;|"},
        {"no size, no cells: 2 by 2", R"({"id":"t","type":"table","content":{}})", "|;|"},
        {"size below 1 becomes 2", R"({"id":"t","type":"table","content":{"rows":0,"cols":-3,"cells":[[{"text":"a"}]]}})",
         "a|;|"},
        {"size not whole becomes 2", R"({"id":"t","type":"table","content":{"rows":1.5,"cols":"3","cells":[[{"text":"a"}]]}})",
         "a|;|"},
        {"missing cells empty, extra dropped",
         R"({"id":"t","type":"table","content":{"rows":2,"cols":2,"cells":[[{"text":"a"},{"text":"b"},{"text":"x"}],[{"text":"c"}],[{"text":"y"}]]}})",
         "a|b;c|"},
        {"a cell that is no map is empty", R"({"id":"t","type":"table","content":{"rows":1,"cols":2,"cells":[[3,{"text":"b"}]]}})",
         "|b"},
        {"asset cell keeps its image",
         R"({"id":"t","type":"table","content":{"rows":1,"cols":2,"cells":[[{"text":"a","type":"asset","resource_id":"r1"},{"text":"b","resource_id":"r2"}]]}})",
         "a@r1|b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = readTable(c.block);
        ASSERT_TRUE(t);
        EXPECT_EQ(shape(*t), c.expected);
        EXPECT_EQ(t->id(), "t");
    }
}

TEST(TableNode, HostileStoredSizeIsCappedAndLogged) {
    log::Capture logs;
    const auto t = readTable(
        R"({"id":"t","type":"table","content":{"rows":1000000000,"cols":2,"cells":[[{"text":"a"},{"text":"b"}],[{"text":"c"}]]}})");
    ASSERT_TRUE(t);
    // Only what is stored is believed: no billion empty rows.
    EXPECT_EQ(shape(*t), "a|b;c|");
    EXPECT_TRUE(logs.contains("claims 1000000000 x 2"));

    // Both counts hostile and nothing stored: one cell.
    const auto bare = readTable(R"({"id":"t","type":"table","content":{"rows":1000000000,"cols":1000000000}})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->rowCount(), 1);
    EXPECT_EQ(bare->colCount(), 1);
}

TEST(TableNode, SizeWithinTheLimitIsBelievedAndWrittenBack) {
    const auto t = readTable(R"({"id":"t","type":"table","content":{"rows":3,"cols":2,"cells":[[{"text":"a"}]]},"attrs":{"frameWidth":300}})");
    ASSERT_TRUE(t);
    EXPECT_EQ(shape(*t), "a|;|;|");
    const auto written = serializeNodeToBlock(*t, DocumentSideTables());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->at("content").at("rows").as_int64(), 3);
    EXPECT_EQ(written->at("content").at("cols").as_int64(), 2);
    EXPECT_EQ(written->at("content").at("cells").as_array().size(), 3u);
}
