// Table cells as drawn, read back from the widget's picture: text in the ink on dark paper, a
// merged region drawn once across its columns, the header row, zebra stripes and their switch,
// a ticked check box and its tap, cell pictures of each format through the image loads, and a
// late picture for a reference no longer shown dropped.

#include "../rich_doc_editor/editor_rig.h"
#include "core/editor/blocks/table_node.h"
#include "core/table/table_metadata.h"
#include "qstring_printer.h"
#include "core/table/table_autofit.h"
#include "widgets/blocks/encrypted_image.h"
#include "widgets/table/table_block_widget.h"
#include "widgets/table/table_cell_painter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

QVTableNode::Rows grid(std::initializer_list<std::initializer_list<const char*>> rows) {
    QVTableNode::Rows out;
    for (const auto& r : rows) {
        std::vector<kit::AttributedText> cells;
        for (const char* c : r) cells.emplace_back(QString::fromUtf8(c));
        out.push_back(std::move(cells));
    }
    return out;
}

std::shared_ptr<NoteBlockEnvironment> environment(QColor ink, QColor paper) {
    auto env = std::make_shared<NoteBlockEnvironment>();
    env->ink = ink;
    env->paper = paper;
    env->fontSize = 16;
    return env;
}

struct Painted {
    std::unique_ptr<TableBlockWidget> widget = std::make_unique<TableBlockWidget>();
    QImage shot() {
        widget->resize(600, widget->heightForWidth(600));
        return widget->grab().toImage();
    }
};

Painted paint(std::shared_ptr<const NoteBlockEnvironment> env, std::shared_ptr<const QVTableNode> node) {
    Painted p;
    p.widget->setEnvironment(std::move(env), nullptr);
    p.widget->setNode(std::move(node));
    return p;
}

int pixelsLike(const QImage& img, const QRect& area, const std::function<bool(QColor)>& like) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (like(img.pixelColor(x, y))) ++n;
    return n;
}

QColor at(const QImage& img, QPointF p) { return img.pixelColor(p.toPoint()); }

QByteArray redPicture(const char* format) {
    if (QByteArray(format) == "gif") {
        // Qt reads GIF but does not write it: one red pixel, by hand.
        QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=");
        gif[13] = char(0xe6);
        gif[14] = char(0x14);
        gif[15] = char(0x14);
        return gif;
    }
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(QColor(230, 20, 20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(100);
    EXPECT_TRUE(writer.write(img)) << format << writer.errorString().toStdString();
    return bytes;
}

// The bytes after 10 ms of the test clock.
QCoro::Task<std::optional<QByteArray>> lateBytes(QByteArray bytes) {
    co_await sleepFor(10);
    co_return bytes;
}

}  // namespace

TEST(TableCellPainter, TextIsDrawnInTheInkOnDarkPaper) {
    auto env = environment(QColor(240, 240, 240), QColor(30, 30, 30));
    Painted p = paint(env, QVTableNode::create("t", grid({{"head", "x"}, {"WWWW", ""}})));
    const QImage img = p.shot();
    const QRect cell = p.widget->cellRect(1, 0).toRect();
    const QRect empty = p.widget->cellRect(1, 1).toRect();
    auto light = [](QColor c) { return c.lightness() > 160; };
    EXPECT_GT(pixelsLike(img, cell, light), 40);
    EXPECT_EQ(pixelsLike(img, empty.adjusted(2, 2, -2, -2), light), 0);
}

TEST(TableCellPainter, AMergedRegionIsDrawnOnceAcrossItsCells) {
    auto env = environment(Qt::black, Qt::white);
    QVariantMap meta;
    meta[table::key::mergedCells] = QVariantList{QVariantMap{{"startRow", 1}, {"startCol", 0}, {"endRow", 2}, {"endCol", 1}}};
    meta[table::key::columnWidths] = QVariantList{100, 100, 100};
    const QString wide = QStringLiteral("MMMMMMMMMMMM");
    auto node = QVTableNode::create("t", grid({{"a", "b", "c"}, {"", "", ""}, {"", "", ""}, {"d", "e", "f"}}), {}, meta);
    QVTableNode::Rows rows = node->cells();
    rows[1][0] = kit::AttributedText(wide);
    rows[1][1] = kit::AttributedText(QStringLiteral("hidden"));  // covered: never drawn
    Painted p = paint(env, node->copyWith(rows));
    const QImage img = p.shot();
    const QRectF a = p.widget->cellRect(1, 0), covered = p.widget->cellRect(1, 1), below = p.widget->cellRect(3, 0);
    auto ink = [](QColor c) { return c.lightness() < 120; };
    // No grid line between the merged columns (away from the text in the region's middle),
    // one between the same columns below the region.
    auto lineAt = [&](double y) {
        int darkest = 255;
        for (int x = int(a.right()) - 2; x <= int(a.right()) + 1; ++x) darkest = std::min(darkest, img.pixelColor(x, int(y)).lightness());
        return at(img, QPointF(a.right() - 12, y)).lightness() - darkest;
    };
    EXPECT_EQ(lineAt(a.top() + 4), 0);
    EXPECT_EQ(lineAt(covered.bottom() + a.height() - 4), 0);
    EXPECT_GT(lineAt(below.center().y()), 10);
    // The anchor's text runs on into the covered column, which draws nothing of its own.
    EXPECT_GT(pixelsLike(img, QRect(int(covered.left()), int(a.top()), int(covered.width()), int(a.height() * 2)), ink), 20);
    EXPECT_EQ(p.widget->cellPainter().cachedLayouts() > 0, true);
}

TEST(TableCellPainter, HeaderRowAndZebraStripesAndTheirSwitch) {
    auto env = environment(Qt::black, Qt::white);
    Painted p = paint(env, QVTableNode::create("t", grid({{"", ""}, {"", ""}, {"", ""}, {"", ""}})));
    QImage img = p.shot();
    auto ground = [&](int r) { return at(img, p.widget->cellRect(r, 0).topLeft() + QPointF(4, 4)).lightness(); };
    const int header = ground(0), zebra = ground(1), plain = ground(2);
    EXPECT_LT(header, zebra);
    EXPECT_LT(zebra, plain);
    EXPECT_EQ(plain, 255);
    EXPECT_EQ(ground(3), zebra);
    p.widget->setZebraStripes(false);
    img = p.shot();
    EXPECT_EQ(ground(1), 255);
    EXPECT_EQ(ground(0), header);  // the header keeps its ground
}

TEST(TableCellPainter, ATickedBoxIsFilledAndATapFlipsItWithoutEditing) {
    Rig rig(QStringLiteral("top\n\n| a | b |\n|---|---|\n| [x] done | [ ] |\n"));
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        rig.editor->flushAfterFrame();
    }
    auto* w = rig.view().viewport()->findChild<TableBlockWidget*>();
    ASSERT_TRUE(w);
    const QRectF ticked = w->checkBoxRect(1, 0), empty = w->checkBoxRect(1, 1);
    ASSERT_FALSE(ticked.isEmpty());
    ASSERT_FALSE(empty.isEmpty());
    EXPECT_TRUE(w->checkBoxRect(0, 0).isEmpty());
    const QImage img = w->grab().toImage();
    // Inside the box, away from the tick: filled when ticked, the ground when not.
    EXPECT_LT(at(img, ticked.topLeft() + QPointF(6, 5)).lightness(), 100);
    EXPECT_GT(at(img, empty.topLeft() + QPointF(6, 5)).lightness(), 200);

    auto cellText = [&](int r, int c) {
        for (const auto& n : rig.editor->bodyNodes())
            if (auto t = std::dynamic_pointer_cast<const QVTableNode>(n)) return t->cellAt(r, c).text();
        return QString();
    };
    QTest::mouseClick(w, Qt::LeftButton, {}, ticked.center().toPoint());
    QApplication::processEvents();
    EXPECT_EQ(cellText(1, 0), "[ ] done");
    QTest::mouseClick(w, Qt::LeftButton, {}, w->checkBoxRect(1, 1).center().toPoint());
    QApplication::processEvents();
    EXPECT_EQ(cellText(1, 1), "[x] ");
    EXPECT_FALSE(w->isEditingCell());
}

TEST(TableCellPainter, CellPicturesOfEachFormatLoadOnceAndALateOneForAGoneReferenceIsDropped) {
    for (const char* format : {"png", "jpeg", "gif", "webp"}) {
        ScopedManualClock clock;
        auto env = environment(Qt::black, Qt::white);
        env->imageLoads = std::make_shared<ImageLoads>();
        const QByteArray bytes = redPicture(format);
        int asked = 0;
        env->hooks.onImageResolve = [&asked, bytes](QString url) -> QCoro::Task<std::optional<QByteArray>> {
            ++asked;
            co_await sleepFor(10);
            if (url == QLatin1String("att://pic")) co_return bytes;
            co_return std::nullopt;
        };
        QVariantMap meta;
        meta[table::key::rowHeights] = QVariantList{60, 120};
        auto node = QVTableNode::create("t", grid({{"a", "b"}, {"", ""}}), {{"", ""}, {"pic", ""}}, meta);
        Painted p = paint(env, node);
        p.shot();
        clock->advance(10);
        for (int i = 0; i < 50 && env->imageLoads->request("att://pic", "t", *env, {})->loading; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QApplication::processEvents();
        }
        const QImage img = p.shot();
        const QRectF box = p.widget->cellRect(1, 0);
        const QColor c = at(img, box.center());
        EXPECT_GT(c.red(), 200) << format;
        EXPECT_LT(c.green(), 60) << format;
        p.shot();
        EXPECT_EQ(asked, 1) << format;  // loaded once, not on every paint
        // The cell edited: the picture stays above the field.
        p.widget->beginCellEdit(1, 0, false);
        QApplication::processEvents();
        const QImage editing = p.shot();
        const QRectF edited = p.widget->cellRect(1, 0);  // the headers show while a cell is edited
        const QColor above = at(editing, QPointF(edited.center().x(), edited.top() + edited.height() * 0.3));
        EXPECT_GT(above.red(), 200) << format;
        EXPECT_LT(above.green(), 60) << format;
        p.widget->cancelCellEdit();
    }

    // The node stops showing the picture before its bytes arrive: the answer is dropped.
    ScopedManualClock clock;
    auto env = environment(Qt::black, Qt::white);
    env->imageLoads = std::make_shared<ImageLoads>();
    const QByteArray bytes = redPicture("png");
    env->hooks.onImageResolve = [bytes](QString) -> QCoro::Task<std::optional<QByteArray>> {
        co_await sleepFor(10);
        co_return bytes;
    };
    auto node = QVTableNode::create("t", grid({{"a"}, {""}}), {{""}, {"pic"}});
    Painted p = paint(env, node);
    p.shot();
    p.widget->setNode(node->copyWith(std::nullopt, QVTableNode::ImageGrid{{""}, {""}}));
    clock->advance(10);
    QApplication::processEvents();
    EXPECT_EQ(env->imageLoads->answersDropped(), 1);
}

// A picture pasted into a cell of text: the row makes room for both, and a row kept short gives
// the text one whole line under a smaller picture; the text is never cut at the cell's edge.
TEST(TableCellPainter, TextUnderACellsPictureIsDrawnWhole) {
    const auto inkOf = [](const QImage& img, const QRect& cell) {
        int top = -1, bottom = -1, red = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60) ++red;
                if (c.red() < 110 && c.green() < 110 && c.blue() < 110) {
                    if (top < 0) top = y;
                    bottom = y;
                }
            }
        return std::tuple(top < 0 ? 0 : bottom - top + 1, bottom, red);
    };
    struct Case {
        const char* what;
        std::optional<int> rowHeight;  // stored, else estimated
    };
    for (const Case& k : {Case{"estimated row", std::nullopt}, Case{"a short stored row", 60}}) {
        SCOPED_TRACE(k.what);
        ScopedManualClock clock;
        auto env = environment(Qt::black, Qt::white);
        env->imageLoads = std::make_shared<ImageLoads>();
        const QByteArray bytes = redPicture("png");
        env->hooks.onImageResolve = [bytes](QString) { return lateBytes(bytes); };
        QVariantMap meta;
        meta[table::key::columnWidths] = QVariantList{200, 200};
        if (k.rowHeight) meta[table::key::rowHeights] = QVariantList{40, *k.rowHeight};
        // The same text beside it without a picture is the measure of the whole text.
        auto node = QVTableNode::create("t", grid({{"a", "b"}, {"Hgjy", "Hgjy"}}), {{"", ""}, {"pic", ""}}, meta);
        Painted p = paint(env, node);
        p.shot();
        clock->advance(10);
        for (int i = 0; i < 50 && env->imageLoads->request("att://pic", "t", *env, {})->loading; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QApplication::processEvents();
        }
        const QImage img = p.shot();
        const QRect withPicture = p.widget->cellRect(1, 0).toRect().adjusted(2, 2, -2, -2);
        const QRect plain = p.widget->cellRect(1, 1).toRect().adjusted(2, 2, -2, -2);
        const auto [height, bottom, red] = inkOf(img, withPicture);
        const auto [plainHeight, plainBottom, plainRed] = inkOf(img, plain);
        ASSERT_GT(plainHeight, 8);
        EXPECT_EQ(plainRed, 0);
        EXPECT_GT(red, 40) << "the picture is not shown";
        EXPECT_GE(height, plainHeight - 1) << "the text under the picture is cut";
        EXPECT_LT(bottom, withPicture.bottom()) << "the text runs into the cell's edge";
        if (!k.rowHeight) {
            EXPECT_GE(p.widget->cellRect(1, 0).height(), table::kFitImageHeight) << "the row keeps no room for the picture";
        }
    }
}

TEST(TableCellPainter, ALineFeedInACellStartsANewLine) {
    // Merging cells joins their texts by line feeds: the cell shows them as lines, not run together.
    auto env = environment(Qt::black, Qt::white);
    QVariantMap meta;
    meta[table::key::columnWidths] = QVariantList{200, 200};
    meta[table::key::rowHeights] = QVariantList{40, 120};
    auto inkRows = [&](const char* text) {
        Painted p = paint(env, QVTableNode::create("t", grid({{"a", "b"}, {text, ""}}), {}, meta));
        const QImage img = p.shot();
        const QRect cell = p.widget->cellRect(1, 0).toRect().adjusted(2, 2, -2, -2);
        int top = -1, bottom = -1, width = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            int n = 0;
            for (int x = cell.left(); x <= cell.right(); ++x) n += img.pixelColor(x, y).lightness() < 120;
            if (n && top < 0) top = y;
            if (n) bottom = y;
        }
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                if (img.pixelColor(x, y).lightness() < 120) {
                    ++width;
                    break;
                }
        return std::pair(top < 0 ? 0 : bottom - top + 1, width);
    };
    const auto [oneHigh, oneWide] = inkRows("WW10");
    const auto [twoHigh, twoWide] = inkRows("WW\n10");
    ASSERT_GT(oneHigh, 0);
    EXPECT_GT(twoHigh, oneHigh * 3 / 2);  // two lines
    EXPECT_LT(twoWide, oneWide);          // each narrower than the text run together
}
