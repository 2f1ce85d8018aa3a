// The typed readers of a table's stored settings: each key's default and bounds, in both forms
// a value arrives in (loaded JSON and a value a writer set), and entries beyond the grid.

#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/table_node.h"
#include "core/table/table_metadata.h"
#include "core/table/table_requests.h"

#include "qstring_printer.h"
#include "utils/json.h"

#include <gtest/gtest.h>

#include <functional>

using namespace skerrow;
using namespace skerrow::table;

namespace {

// Metadata as the block reader hands it over: numbers as qint64 or double, lists and maps as JSON.
QVariantMap loaded(const QByteArray& attrs) {
    QVariantMap out;
    const json::Value v = json::parseUtf8(attrs);
    for (const auto& m : v.get_object())
        out.insert(QString::fromUtf8(m.key().data(), qsizetype(m.key().size())), rich::variantFromJson(m.value()));
    return out;
}

QString colorName(const std::optional<QColor>& c) { return c ? c->name(QColor::HexArgb) : QStringLiteral("none"); }

QString regionText(const std::optional<CellRegion>& r) {
    if (!r) return QStringLiteral("none");
    return QStringLiteral("%1,%2-%3,%4").arg(r->startRow).arg(r->startCol).arg(r->endRow).arg(r->endCol);
}

}  // namespace

TEST(TableMetadata, EveryReaderWithItsDefaultAndBounds) {
    using Read = std::function<QString(const TableMetadata&)>;
    auto width = [](int c) -> Read { return [c](const TableMetadata& m) { return QString::number(m.columnWidth(c)); }; };
    auto height = [](int r) -> Read { return [r](const TableMetadata& m) { return QString::number(m.rowHeight(r)); }; };
    auto align = [](int r, int c) -> Read { return [r, c](const TableMetadata& m) { return alignText(m.cellAlign(r, c)); }; };
    auto color = [](int r, int c) -> Read { return [r, c](const TableMetadata& m) { return colorName(m.cellColor(r, c)); }; };
    auto ink = [](int r, int c) -> Read { return [r, c](const TableMetadata& m) { return colorName(m.cellFontColor(r, c)); }; };
    auto scale = [](int r, int c) -> Read { return [r, c](const TableMetadata& m) { return QString::number(m.cellFontScale(r, c)); }; };
    const Read frame = [](const TableMetadata& m) { return m.frameWidth() ? QString::number(*m.frameWidth()) : QStringLiteral("none"); };

    struct Case {
        const char* name;
        QVariantMap meta;
        Read read;
        QString expected;
    } cases[] = {
        {"width unset", {}, width(0), "140"},
        {"width 0", loaded(R"({"columnWidths":[0]})"), width(0), "140"},
        {"width -5", loaded(R"({"columnWidths":[-5]})"), width(0), "140"},
        {"width a text", loaded(R"({"columnWidths":["200"]})"), width(0), "140"},
        {"width 10 clamped", loaded(R"({"columnWidths":[10]})"), width(0), "60"},
        {"width 5000 clamped", loaded(R"({"columnWidths":[5000]})"), width(0), "2000"},
        {"width real", loaded(R"({"columnWidths":[100, 180.5]})"), width(1), "180.5"},
        {"width beyond the list", loaded(R"({"columnWidths":[100]})"), width(1), "140"},
        {"width set by a writer", {{"columnWidths", QVariantList{100, 220}}}, width(1), "220"},
        {"widths not a list", loaded(R"({"columnWidths":{"0":100}})"), width(0), "140"},
        {"height unset", {}, height(0), "36"},
        {"height 0", loaded(R"({"rowHeights":[0]})"), height(0), "36"},
        {"height a text", loaded(R"({"rowHeights":["x"]})"), height(0), "36"},
        {"height 10 clamped", loaded(R"({"rowHeights":[10]})"), height(0), "28"},
        {"height 900 clamped", loaded(R"({"rowHeights":[900]})"), height(0), "500"},
        {"height beyond the grid", loaded(R"({"rowHeights":[40,40,40,40]})"), height(3), "36"},
        {"align unset", {}, align(0, 0), "left"},
        {"column align", loaded(R"({"columnAligns":["left","right"]})"), align(1, 1), "right"},
        {"column align unknown", loaded(R"({"columnAligns":["middle"]})"), align(0, 0), "left"},
        {"cell align overrides column", loaded(R"({"columnAligns":["right"],"cellAligns":{"1,0":"center"}})"), align(1, 0), "center"},
        {"cell align other cell keeps column", loaded(R"({"columnAligns":["right"],"cellAligns":{"1,0":"center"}})"), align(0, 0),
         "right"},
        {"cell align bad key ignored", loaded(R"({"cellAligns":{" 1,0":"center","+1,0":"right"}})"), align(1, 0), "left"},
        {"colour lower case", loaded(R"({"cellColors":{"0,1":"#a1b2c3"}})"), color(0, 1), "#ffa1b2c3"},
        {"colour upper case", loaded(R"({"cellColors":{"0,1":"#A1B2C3"}})"), color(0, 1), "#ffa1b2c3"},
        {"colour three digits", loaded(R"({"cellColors":{"0,1":"#abc"}})"), color(0, 1), "none"},
        {"colour eight digits", loaded(R"({"cellColors":{"0,1":"#80a1b2c3"}})"), color(0, 1), "none"},
        {"colour a name", loaded(R"({"cellColors":{"0,1":"red"}})"), color(0, 1), "none"},
        {"colour not hex", loaded(R"({"cellColors":{"0,1":"#12345g"}})"), color(0, 1), "none"},
        {"font colour", loaded(R"({"cellFontColors":{"1,1":"#00ff00"}})"), ink(1, 1), "#ff00ff00"},
        {"font colour unset", {}, ink(1, 1), "none"},
        {"font factor", loaded(R"({"cellFontSizes":{"0,0":1.5}})"), scale(0, 0), "1.5"},
        {"font factor unset", {}, scale(0, 0), "1"},
        {"font factor a text", loaded(R"({"cellFontSizes":{"0,0":"2"}})"), scale(0, 0), "1"},
        {"font factor not above 0", loaded(R"({"cellFontSizes":{"0,0":-2}})"), scale(0, 0), "1"},
        {"font factor hostile", loaded(R"({"cellFontSizes":{"0,0":1000000}})"), scale(0, 0), "4"},
        {"frame unset", {}, frame, "none"},
        {"frame width", loaded(R"({"frameWidth":640})"), frame, "640"},
        {"frame width 0", loaded(R"({"frameWidth":0})"), frame, "none"},
        {"frame width a text", loaded(R"({"frameWidth":"640"})"), frame, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(TableMetadata(c.meta, 3, 2)), c.expected);
    }
}

TEST(TableMetadata, RegionsAreLookedUpFirstFirstAndCutToTheGrid) {
    // Stored as a removal leaves them: one ends below the grid, one starts beyond it, one
    // overlaps the first and comes later, one has its corners swapped, one is no region.
    const QVariantMap meta = loaded(R"({"mergedCells":[
        {"startRow":1,"startCol":0,"endRow":5,"endCol":1},
        {"startRow":4,"startCol":0,"endRow":4,"endCol":1},
        {"startRow":2,"startCol":1,"endRow":2,"endCol":2},
        {"startRow":0,"startCol":2,"endRow":0,"endCol":1},
        {"startRow":"0","startCol":0,"endRow":0,"endCol":1}]})");
    const TableMetadata m(meta, 3, 3);
    ASSERT_EQ(m.mergedRegions().size(), 3u);
    struct Case {
        int row, col;
        QString region;
        bool covered;
    } cases[] = {
        {0, 0, "none", false},          // the malformed entry is no region
        {0, 1, "0,1-0,2", false},       // corners normalised
        {0, 2, "0,1-0,2", true},
        {1, 0, "1,0-2,1", false},       // cut at the last row
        {2, 1, "1,0-2,1", true},        // the first covering region wins over the later one
        {2, 2, "2,1-2,2", true},
        {3, 0, "none", false},          // outside the grid
        {-1, 0, "none", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
        EXPECT_EQ(regionText(m.regionAt(c.row, c.col)), c.region);
        EXPECT_EQ(m.isCoveredByMerge(c.row, c.col), c.covered);
    }
}

TEST(TableMetadata, EntriesLeftBehindByARemovalStayStoredButReadAsAbsent) {
    QVTableNode::Rows rows(3, std::vector<kit::AttributedText>(2));
    auto table = QVTableNode::create("t", rows, {},
                                     loaded(R"({"cellColors":{"2,0":"#ff0000"},"rowHeights":[40,50,60],
                                                "mergedCells":[{"startRow":1,"startCol":0,"endRow":2,"endCol":1}]})"));
    const auto shrunk = removeRow(*table, 2);
    ASSERT_TRUE(shrunk);
    // Stored as before.
    EXPECT_EQ(shrunk->metadata(), table->metadata());
    const TableMetadata m = TableMetadata::of(*shrunk);
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_FALSE(m.cellColor(2, 0));
    EXPECT_EQ(m.rowHeights(), (std::vector<double>{40, 50}));
    // The region shrinks to the one row left, two cells wide.
    ASSERT_EQ(m.mergedRegions().size(), 1u);
    EXPECT_EQ(regionText(m.regionAt(1, 1)), "1,0-1,1");

    // A further removal leaves one cell of it: no merge at all.
    const auto narrower = removeColumn(*shrunk, 1);
    ASSERT_TRUE(narrower);
    EXPECT_TRUE(TableMetadata::of(*narrower).mergedRegions().empty());
}

TEST(TableMetadata, CellKeysAndColourTextsRoundTrip) {
    EXPECT_EQ(cellKey(0, 2), "0,2");
    EXPECT_EQ(parseCellKey(u"12,3"), (std::pair{12, 3}));
    for (const char16_t* bad : {u"1, 2", u"+1,2", u"a,b", u"1,2,3", u"12", u",", u"-1,0"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        EXPECT_FALSE(parseCellKey(bad));
    }
    EXPECT_EQ(colorText(QColor::fromRgba(0x80A1B2C3)), "#a1b2c3");
    EXPECT_EQ(colorName(colorFromMetadata(colorText(QColor(10, 20, 30)))), "#ff0a141e");
}
