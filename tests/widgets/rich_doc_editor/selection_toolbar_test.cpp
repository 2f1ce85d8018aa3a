// The selection toolbar: placement, the show/move/hide rule with its throttle and skip
// window on a manual clock, the buttons' effects, colour rows and recent colours, and the
// custom font size bounds.

#include "formatting_rig.h"
#include "qstring_printer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollArea>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::testing;

namespace {

QStringList buttonNames(QWidget* w) {
    QStringList out;
    for (auto* b : w->findChildren<QAbstractButton*>()) out << b->accessibleName();
    return out;
}

QAbstractButton* button(QWidget* w, const QString& name) {
    for (auto* b : w->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name) return b;
    return nullptr;
}

}  // namespace

TEST(SelectionToolbarPlacement, FollowsTheRules) {
    struct Case {
        QSize view;
        QRectF rect;
        bool expanded;
        QPoint topLeft;
        int maxWidth;
        bool compact;
    };
    const Case cases[] = {
        // Wide view: gap 2, above the selection, left = rect.left - 90.
        {{1000, 800}, {300, 200, 100, 20}, false, {210, 150}, 520, false},
        // Near the top: below the selection.
        {{1000, 800}, {300, 40, 100, 20}, false, {210, 62}, 520, false},
        // Near the left edge: clamped to 10.
        {{1000, 800}, {20, 200, 100, 20}, false, {10, 150}, 520, false},
        // Near the right edge: left <= W - M - 10.
        {{1000, 800}, {950, 200, 30, 20}, false, {470, 150}, 520, false},
        // Narrow view: gap 14, compact, expanded assumes two rows (96).
        {{380, 600}, {100, 300, 50, 20}, true, {10, 190}, 360, true},
        {{380, 600}, {100, 300, 50, 20}, false, {10, 238}, 360, true},
        // Near the bottom: clamped to H - h - 10.
        {{1000, 300}, {300, 20, 10, 400}, false, {210, 242}, 520, false},
    };
    for (const Case& c : cases) {
        const ToolbarPlacement p = placeToolbar(c.view, c.rect, c.expanded);
        EXPECT_EQ(p.topLeft, c.topLeft) << c.view.width() << " " << c.rect.top();
        EXPECT_EQ(p.maxWidth, c.maxWidth);
        EXPECT_EQ(p.compact, c.compact);
    }
}

TEST(SelectionToolbarRules, CustomSizeBoundsAndColourLabels) {
    for (const char* ok : {"8", "12.5", "96", " 20 "}) EXPECT_TRUE(parseCustomFontSize(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"7", "97", "abc", "", "nan", "inf"}) EXPECT_FALSE(parseCustomFontSize(QString::fromLatin1(bad))) << bad;
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(colorLabelFor(QStringLiteral("gray")), QStringLiteral("灰色"));
    EXPECT_EQ(colorLabelFor(QStringLiteral("teal")), QStringLiteral("蓝绿"));
    EXPECT_EQ(colorLabelFor(QStringLiteral("#123456")), QStringLiteral("#123456"));
}

TEST(SelectionToolbar, ShowsForARangeHidesForACaretAndThrottles) {
    ScopedLocalization en(QStringLiteral("en"));
    FormattingRig rig("First paragraph with words.\n\nSecond paragraph.\n");
    SelectionToolbar& bar = rig.tools().toolbar();
    QStringList events;
    QObject::connect(&bar, &SelectionToolbar::toolbarChanged, [&](const QString& w) { events << w; });
    rig.select(0, 0, 5);
    EXPECT_FALSE(bar.isShown());  // the report waits 150 ms for a range
    rig.settle(150);
    ASSERT_TRUE(bar.isShown());
    EXPECT_TRUE(bar.widget()->isVisible());
    EXPECT_GT(bar.widget()->width(), 100);
    EXPECT_EQ(events, QStringList({"shown"}));
    // Within 100 ms of the last accepted update a rectangle is only stored.
    const QRectF first = *bar.rect();
    rig.clock->advance(20);
    bar.update(QRectF(10, 300, 50, 20));
    EXPECT_EQ(events.size(), 1);
    EXPECT_EQ(bar.rect()->top(), 300);
    rig.clock->advance(100);
    bar.update(first);
    EXPECT_EQ(events.last(), "moved");
    // A caret hides it at once (never throttled).
    rig.caretAt(0, 3);
    EXPECT_FALSE(bar.isShown());
    EXPECT_EQ(events.last(), "hidden");
}

TEST(SelectionToolbar, BoldSwallowsItsOwnReportAndRebuildsInPlace) {
    ScopedLocalization en(QStringLiteral("en"));
    FormattingRig rig("Make this bold please.\n");
    SelectionToolbar& bar = rig.tools().toolbar();
    rig.select(0, 5, 9);
    rig.settle(150);
    ASSERT_TRUE(bar.isShown());
    const QPoint where = bar.widget()->pos();
    const int rebuilds = bar.rebuildCount();
    QAbstractButton* bold = button(bar.widget(), "Bold");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->focusPolicy(), Qt::NoFocus);
    bold->click();
    EXPECT_TRUE(rig.text(0).coversFully(k::Attribution::named("bold"), 5, 8));
    EXPECT_FALSE(rig.text(0).hasAttributionAt(4, k::Attribution::named("bold")));
    // The selection report the edit causes is swallowed; 30 ms later the toolbar redraws in place.
    rig.clock->advance(150);
    EXPECT_EQ(bar.widget()->pos(), where);
    EXPECT_TRUE(bar.activeFlags().bold);
    EXPECT_GT(bar.rebuildCount(), rebuilds);
    // The editor was not rebuilt by any of it.
    EXPECT_EQ(rig.editor->buildCount(), 1);
}

TEST(SelectionToolbar, ButtonsWidthsAndPalettes) {
    ScopedLocalization en(QStringLiteral("en"));
    {
        FormattingRig rig("Some words here.\n", {}, QSize(1000, 600));
        SelectionToolbar& bar = rig.tools().toolbar();
        rig.select(0, 0, 4);
        rig.settle(150);
        ASSERT_TRUE(bar.isShown());
        const QStringList names = buttonNames(bar.widget());
        for (const char* n : {"Format Painter", "Clear Formatting", "Font Size", "Bold", "Italic", "Highlight",
                              "Selected Text Color", "Link", "More"})
            EXPECT_TRUE(names.contains(QString::fromUtf8(n))) << n;
        EXPECT_FALSE(names.contains("AI Writing"));  // no provider configured
        EXPECT_FALSE(names.contains("Underline"));
        bar.toggleExpanded();
        const QStringList wide = buttonNames(bar.widget());
        for (const char* n : {"Underline", "Strikethrough", "Copy", "Cut", "Paste", "Align", "Collapse"})
            EXPECT_TRUE(wide.contains(QString::fromUtf8(n))) << n;
        EXPECT_FALSE(wide.contains("Select All"));  // only below 500 px
        // The highlight palette: 16 swatches and the clear button; no Recent row yet.
        bar.toggleSubmenu("highlight");
        QWidget* menu = bar.widget()->findChild<QWidget*>("colorMenu");
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->findChildren<QAbstractButton*>().size(), 17);
        for (const char* hex : {"FFEB3B", "FFD54F", "FFE0B2", "FFCCBC"}) {
            rig.select(0, 0, 4);
            bar.applyHighlight(QString::fromLatin1(hex));
        }
        EXPECT_EQ(bar.recentHighlightColors(), QStringList({"FFCCBC", "FFE0B2", "FFD54F"}));
        EXPECT_EQ(bar.lastHighlightHex(), QStringLiteral("FFCCBC"));
        // Applying one of them again moves it to the front.
        rig.select(0, 0, 4);
        bar.applyHighlight(QStringLiteral("FFD54F"));
        EXPECT_EQ(bar.recentHighlightColors(), QStringList({"FFD54F", "FFCCBC", "FFE0B2"}));
        rig.select(0, 0, 4);
        bar.applyHighlight(QStringLiteral("FFCCBC"));
        EXPECT_EQ(FormattingRig::spansOf(rig.text(0), k::AttributionKind::highlight),
                  (std::vector<std::tuple<int, int, QString>>{{0, 3, "#FFCCBC"}}));
        bar.toggleSubmenu("highlight");
        menu = bar.widget()->findChild<QWidget*>("colorMenu");
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->findChildren<QAbstractButton*>().size(), 20);  // three recent swatches more
        // The clear swatch removes the colour.
        rig.select(0, 0, 4);
        bar.applyHighlight(std::nullopt);
        EXPECT_TRUE(FormattingRig::spansOf(rig.text(0), k::AttributionKind::highlight).empty());
    }
    {
        FormattingRig rig("Some words here.\n", [](RichDocEditorConfig& c) { c.formatting.aiChatConfigured = true; },
                          QSize(380, 600));
        SelectionToolbar& bar = rig.tools().toolbar();
        rig.select(0, 0, 4);
        rig.settle(150);
        ASSERT_TRUE(bar.isShown());
        EXPECT_TRUE(buttonNames(bar.widget()).contains("AI Writing"));
        EXPECT_LE(bar.widget()->width(), 360);
        bar.toggleExpanded();
        // Compact and expanded: the second group goes to a row of its own, with Select All.
        QWidget* second = bar.widget()->findChild<QWidget*>("secondGroup");
        ASSERT_TRUE(second);
        EXPECT_TRUE(buttonNames(second).contains("Select All"));
        EXPECT_TRUE(buttonNames(second).contains("Paste Plain Text"));
        EXPECT_GT(second->mapTo(bar.widget(), QPoint(0, 0)).y(), 20);
    }
    {
        // A note password hides AI writing even with a provider.
        FormattingRig rig("Some words here.\n", [](RichDocEditorConfig& c) {
            c.formatting.aiChatConfigured = true;
            c.hasNotePassword = true;
        });
        rig.select(0, 0, 4);
        rig.settle(150);
        EXPECT_FALSE(buttonNames(rig.tools().toolbar().widget()).contains("AI Writing"));
    }
}

TEST(SelectionToolbar, AnExpandedRowTooWideScrollsWithTheWheelAndKeepsCollapseInReach) {
    ScopedLocalization en(QStringLiteral("en"));
    FormattingRig rig("Some words here.\n", [](RichDocEditorConfig& c) { c.formatting.aiChatConfigured = true; },
                      QSize(820, 600));
    SelectionToolbar& bar = rig.tools().toolbar();
    rig.select(0, 0, 4);
    rig.settle(150);
    bar.toggleExpanded();
    QWidget* w = bar.widget();
    ASSERT_TRUE(w);
    EXPECT_LE(w->width(), 520);
    auto* area = w->findChild<QScrollArea*>();
    ASSERT_TRUE(area) << "the expanded buttons fit: the case needs a narrower view";
    auto shown = [&](QWidget* b) {
        const QRect inToolbar(b->mapTo(w, QPoint(0, 0)), b->size());
        if (!w->rect().contains(inToolbar)) return false;
        if (!area->isAncestorOf(b)) return true;
        return area->viewport()->rect().contains(QRect(b->mapTo(area->viewport(), QPoint(0, 0)), b->size()));
    };
    // Collapse stays where the user sees it; Align is past the edge until the wheel turns.
    QAbstractButton* collapse = button(w, "Collapse");
    QAbstractButton* align = button(w, "Align");
    ASSERT_TRUE(collapse && align);
    EXPECT_TRUE(shown(collapse));
    EXPECT_FALSE(shown(align));
    const QPointF at(area->viewport()->rect().center());
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * 10), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    EXPECT_TRUE(shown(align));
    EXPECT_TRUE(shown(collapse));
    collapse->click();
    EXPECT_FALSE(bar.expanded());
}

TEST(SelectionToolbar, TheContextMenuTakesItAwayForHalfASecond) {
    ScopedLocalization en(QStringLiteral("en"));
    FormattingRig rig("First paragraph with words.\n");
    SelectionToolbar& bar = rig.tools().toolbar();
    rig.select(0, 0, 5);
    rig.settle(150);
    ASSERT_TRUE(bar.isShown());
    const QPoint at(40, 20);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, rig.view().viewport()->mapToGlobal(at));
    QApplication::sendEvent(rig.view().viewport(), &menu);
    EXPECT_FALSE(bar.isShown());
    // A selection report inside the quiet time does not bring it back; after it, one does.
    rig.select(0, 0, 6);
    rig.settle(150);
    EXPECT_FALSE(bar.isShown());
    rig.settle(400);
    rig.select(0, 0, 7);
    rig.settle(150);
    EXPECT_TRUE(bar.isShown());
    for (QMenu* m : rig.view().findChildren<QMenu*>()) m->close();
}

TEST(SelectionToolbar, ChineseNamesAlignmentAndEscape) {
    ScopedLocalization zh(QStringLiteral("zh"));
    QStringList titleAligns;
    FormattingRig rig("One.\n\nTwo.\n", [&](RichDocEditorConfig& c) {
        c.onTitleAlignChanged = [&](const QString& a) { titleAligns << a; };
    });
    SelectionToolbar& bar = rig.tools().toolbar();
    rig.select(0, 0, 1, 2);
    rig.settle(150);
    ASSERT_TRUE(bar.isShown());
    for (const char* n : {"格式刷", "清除格式", "加粗", "斜体", "高亮", "选中文字颜色", "超链接", "更多"})
        EXPECT_TRUE(buttonNames(bar.widget()).contains(QString::fromUtf8(n))) << n;
    bar.setAlign("center");
    EXPECT_EQ(rig.node(0)->metadataValue("textAlign").toString(), "center");
    EXPECT_EQ(rig.node(1)->metadataValue("textAlign").toString(), "center");
    EXPECT_EQ(bar.activeAlign(), QStringLiteral("center"));
    rig.select(0, 0, 0, 2);
    bar.setAlign("right");
    EXPECT_EQ(bar.activeAlign(), QStringLiteral("right"));
    rig.select(0, 0, 1, 2);
    EXPECT_EQ(bar.activeAlign(), std::nullopt);  // mixed: the left icon
    rig.editor->composer().clearSelection();
    bar.setAlign("justify");
    EXPECT_EQ(titleAligns, QStringList({"justify"}));
    // Escape with the toolbar shown removes it and nothing else.
    rig.select(0, 0, 3);
    rig.settle(150);
    ASSERT_TRUE(bar.isShown());
    rig.key(Qt::Key_Escape);
    EXPECT_FALSE(bar.isShown());
    EXPECT_EQ(rig.text(0).text(), "One.");
}

// The painter of the selection toolbar, pressed with the pointer, copies the formats of the
// selection it stands over and paints them onto the next range dragged with the pointer.
TEST(SelectionToolbar, PainterButtonPaintsTheNextDraggedRange) {
    ScopedLocalization en(QStringLiteral("en"));
    FormattingRig rig("**Bold** words and plain words here.\n", {}, QSize(1000, 600));
    SelectionToolbar& bar = rig.tools().toolbar();
    rig.select(0, 0, 4);
    rig.settle(150);
    ASSERT_TRUE(bar.isShown());
    QAbstractButton* painter = button(bar.widget(), "Format Painter");
    ASSERT_TRUE(painter);
    // The click goes in through the window, which hands it to the widget on top there.
    // The painter, first in the row, sits over the text's left margin, where the block-drag
    // strip lies over the view.
    QWidget* gutter = rig.editor->findChild<QWidget*>("blockDragGutter");
    ASSERT_TRUE(gutter && gutter->isVisible());
    const QPoint inWindow = painter->mapTo(rig.editor->window(), painter->rect().center());
    ASSERT_TRUE(gutter->geometry().contains(gutter->parentWidget()->mapFrom(rig.editor->window(), inWindow)));
    QTest::mouseClick(rig.editor->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    rig.settle(10);
    ASSERT_TRUE(rig.tools().painter().manager().armed());
    // Drag over "plain" with the pointer.
    const int from = int(rig.text(0).text().indexOf("plain"));
    k::DocumentEditorView& view = rig.view();
    auto at = [&](int offset) {
        const QRectF caret = view.documentLayout().caretRect(k::DocumentPosition::text(rig.id(0), offset));
        return view.documentToViewport(caret.center()).toPoint();
    };
    QWidget* viewport = view.viewport();
    rig.clock->advance(1000);  // no double click with the painter's press
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(from));
    QMouseEvent move(QEvent::MouseMove, at(from + 5), viewport->mapToGlobal(at(from + 5)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    rig.settle(200);  // a slow drag: the toolbar shows over the range before the release
    ASSERT_TRUE(bar.isShown());
    const int rebuilds = bar.rebuildCount();
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(from + 5));
    QApplication::processEvents();
    rig.settle(10);
    EXPECT_TRUE(rig.text(0).coversFully(k::Attribution::named("bold"), from, from + 4))
        << rig.text(0).text().toStdString();
    EXPECT_FALSE(rig.tools().painter().manager().armed());  // one application
    // The shown toolbar was drawn again: its painter is off and its Bold lit.
    EXPECT_GT(bar.rebuildCount(), rebuilds);
    EXPECT_TRUE(bar.activeFlags().bold);
}
