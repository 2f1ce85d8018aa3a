// The table node: its rectangular shape, the empty and copy builders, and reading a stored
// table block whose size or cells are missing, malformed or hostile.

#include "core/editor/blocks/table_node.h"
#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"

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
        for (int c = 0; c < t.colCount(); ++c)
            cells << t.cellAt(r, c).text() + (t.cellImage(r, c).isEmpty() ? QString() : "@" + t.cellImage(r, c));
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
        {"empty cells list: rows x cols of empty cells",
         R"({"id":"t","type":"table","content":{"rows":2,"cols":3,"cells":[]}})", "||;||"},
        {"rows without cells", R"({"id":"t","type":"table","content":{"rows":2,"cols":2,"cells":[[],[]]}})", "|;|"},
        {"no size, no cells: 2 by 2", R"({"id":"t","type":"table","content":{}})", "|;|"},
        {"size below 1 becomes 2",
         R"({"id":"t","type":"table","content":{"rows":0,"cols":-3,"cells":[[{"text":"a"}]]}})", "a|;|"},
        {"size not whole becomes 2",
         R"({"id":"t","type":"table","content":{"rows":1.5,"cols":"3","cells":[[{"text":"a"}]]}})", "a|;|"},
        {"missing cells empty, extra dropped",
         R"({"id":"t","type":"table","content":{"rows":2,"cols":2,"cells":[[{"text":"a"},{"text":"b"},{"text":"x"}],[{"text":"c"}],[{"text":"y"}]]}})",
         "a|b;c|"},
        {"a cell that is no map is empty",
         R"({"id":"t","type":"table","content":{"rows":1,"cols":2,"cells":[[3,{"text":"b"}]]}})", "|b"},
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
    const auto t = readTable(
        R"({"id":"t","type":"table","content":{"rows":3,"cols":2,"cells":[[{"text":"a"}]]},"attrs":{"frameWidth":300}})");
    ASSERT_TRUE(t);
    EXPECT_EQ(shape(*t), "a|;|;|");
    const auto written = serializeNodeToBlock(*t, DocumentSideTables());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->at("content").at("rows").as_int64(), 3);
    EXPECT_EQ(written->at("content").at("cols").as_int64(), 2);
    EXPECT_EQ(written->at("content").at("cells").as_array().size(), 3u);
}

std::size_t cellsWritten(const json::Object& block) {
    std::size_t n = 0;
    for (const json::Value& row : block.at("content").at("cells").as_array()) n += row.as_array().size();
    return n;
}

// A table within the limit that claims many more cells than it stores is believed, but its
// writers (the block writer and the draft's cleanup) write each row only up to its last filled
// cell under the same size, so its few stored bytes are not written back as a large grid of
// empty cells; the reader pads it back to the same grid. Small tables keep the full grid.
TEST(TableNode, ALargeTableWritesOnlyUpToEachRowsLastFilledCell) {
    // Found by fuzzing: 90 bytes (after the kind byte) claiming 2 x 88923 empty cells.
    const QByteArray found = QByteArray::fromBase64(
        "EHsiaWQvIjoidP//f/9zcGX///////////"
        "9hYmxlIiwiY29udGVudCI6eyJyaW5kZW50b3dzIjo2LCJjb2xzIjo4ODkyMywiUyI6W3sienRSb3ciOjF9XX19");
    json::Object fuzzed = json::parseObject(QString::fromUtf8(found.mid(1)));
    fuzzed["type"] = "table";
    fuzzed["id"] = "t";
    // An import's form: a whole header over short rows, one row with a cell far in.
    QByteArray rows = R"([{"text":"h"})";
    for (int c = 1; c < 300; ++c) rows += R"(,{"text":""})";
    rows += "]";
    for (int r = 1; r < 100; ++r)
        rows += r == 50 ? R"(,[{"text":"x"},{"text":"","type":"asset","resource_id":"img"}])" : R"(,[{"text":"x"}])";
    struct Case {
        const char* name;
        QByteArray block;
        int rows, cols;
        std::size_t written;  // cells written
    } cases[] = {
        {"the fuzzed block", json::write(fuzzed).toUtf8(), 2, 88923, 0},
        {"a wide size over one cell",
         R"({"id":"t","type":"table","content":{"rows":2,"cols":88923,"cells":[[{"text":"a"}],[{"text":""},{"text":"b"}]]}})",
         2, 88923, 3},
        {"short rows under a whole header",
         R"({"id":"t","type":"table","content":{"rows":100,"cols":300,"cells":[)" + rows + "]}}", 100, 300, 101},
        {"64 by 64 empty: the full grid", R"({"id":"t","type":"table","content":{"rows":64,"cols":64,"cells":[]}})", 64,
         64, 4096},
        {"65 by 64 empty", R"({"id":"t","type":"table","content":{"rows":65,"cols":64,"cells":[]}})", 65, 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json::Object block = json::parseObject(QString::fromUtf8(c.block));
        const auto t = readTable(c.block);
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->isReadOnly());
        EXPECT_EQ(t->rowCount(), c.rows);
        EXPECT_EQ(t->colCount(), c.cols);
        const auto written = serializeNodeToBlock(*t, DocumentSideTables());
        ASSERT_TRUE(written);
        const json::Object& content = written->at("content").as_object();
        EXPECT_EQ(content.at("rows").as_int64(), c.rows);
        EXPECT_EQ(content.at("cols").as_int64(), c.cols);
        EXPECT_EQ(content.at("cells").as_array().size(), std::size_t(c.rows));
        EXPECT_EQ(cellsWritten(*written), c.written);
        // Read back: the same grid, written the same again.
        const QString text = json::write(*written);
        const auto back = readTable(text.toUtf8());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->cells() == t->cells());
        EXPECT_TRUE(back->cellImages() == t->cellImages());
        EXPECT_EQ(json::write(*serializeNodeToBlock(*back, DocumentSideTables())), text);

        // The draft's cleanup writes the same block, and cleans it into itself.
        doc::NodeIdSource ids;
        DraftCleanup cleanup{ids, false};
        std::vector<json::Object> cleaned;
        tableKind().clean(BlockParts(block), cleanup, cleaned);
        ASSERT_EQ(cleaned.size(), 1u);
        EXPECT_EQ(json::write(cleaned.front()), text);
        std::vector<json::Object> again;
        tableKind().clean(BlockParts(cleaned.front()), cleanup, again);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(json::write(again.front()), text);
    }
}

// A real table of a few hundred cells, some of them empty and one with an image, writes and
// reads back unchanged.
TEST(TableNode, ARealTableWritesAndReadsBackUnchanged) {
    QVTableNode::Rows cells(20, std::vector<kit::AttributedText>(15));
    QVTableNode::ImageGrid images(20, std::vector<QString>(15));
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 15; ++c)
            if ((r * 15 + c) % 3)
                cells[std::size_t(r)][std::size_t(c)] = kit::AttributedText(QString("r%1c%2").arg(r).arg(c));
    images[4][14] = "img-1";
    const auto table = QVTableNode::create("t", cells, images, QVariantMap{{"columnWidths", QVariantList{100, 120}}});
    const auto written = serializeNodeToBlock(*table, DocumentSideTables());
    ASSERT_TRUE(written);
    const QString text = json::write(*written);
    const auto back = readTable(text.toUtf8());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isReadOnly());
    EXPECT_EQ(shape(*back), shape(*table));
    EXPECT_EQ(back->cellImage(4, 14), "img-1");
    const auto again = serializeNodeToBlock(*back, DocumentSideTables());
    ASSERT_TRUE(again);
    EXPECT_EQ(json::write(*again), text);
}

// The Markdown of a table is as wide as its widest stored row (a large table's rows leave
// their trailing empty cells out), and a table that stores no cell still writes a table.
TEST(TableNode, MarkdownIsAsWideAsTheWidestStoredRow) {
    const struct Case {
        const char* name;
        const char* block;
        QString markdown;
    } cases[] = {
        {"a later row wider than the first",
         R"({"id":"t","type":"table","content":{"rows":2,"cols":9000,"cells":[[{"text":"a"}],[{"text":""},{"text":"b"},{"text":"c"}]]}})",
         "| a |  |  |\n| --- | --- | --- |\n|  | b | c |\n\n"},
        {"no cell stored", R"({"id":"t","type":"table","content":{"rows":2,"cols":9000,"cells":[[],[]]}})",
         "|  |  |\n| --- | --- |\n|  |  |\n\n"},
        {"the full grid",
         R"({"id":"t","type":"table","content":{"rows":1,"cols":2,"cells":[[{"text":"a"},{"text":"b"}]]}})",
         "| a | b |\n| --- | --- |\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blocks::writeMarkdown({json::parseObject(QString::fromUtf8(c.block))}), c.markdown);
    }
}
