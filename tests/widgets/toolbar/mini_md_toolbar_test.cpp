// The formatting toolbar in a narrow view: its buttons keep their size side by side and the row
// scrolls (dragged or by the wheel) to the ones past the edge, never squeezing them together.

#include "widgets/toolbar/mini_md_toolbar.h"

#include "config/s.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace skerrow;

namespace {

// The shown buttons in row order, with their boxes in the row's coordinates.
std::vector<std::pair<QString, QRect>> shownButtons(const MiniMdToolbar& bar) {
    std::vector<std::pair<QString, QRect>> out;
    for (const char* name : {"undo", "redo", "formatPainter", "clearFormatting", "ai", "heading", "bold", "italic",
                             "underline", "strike", "list", "symbols", "insert", "more", "markdownMode"}) {
        QToolButton* b = bar.button(QString::fromLatin1(name));
        if (b && b->isVisibleTo(&bar)) out.emplace_back(QString::fromLatin1(name), b->geometry());
    }
    return out;
}

class MiniMdToolbarTest : public ::testing::Test {
protected:
    void SetUp() override { S::load(QLocale(QStringLiteral("en"))); }
};

}  // namespace

TEST_F(MiniMdToolbarTest, NarrowViewsScrollTheButtonsInsteadOfOverlappingThem) {
    for (const int width : {260, 420, 560, 700, 1100}) {
        MiniMdToolbar bar({});
        MiniMdToolbar::State s;
        s.aiShown = true;
        bar.setState(s);
        bar.setViewWidth(width);
        bar.resize(width, bar.height());
        bar.show();
        QCoreApplication::processEvents();
        const auto buttons = shownButtons(bar);
        ASSERT_EQ(buttons.size(), 15u) << width;
        const int least = bar.touchSize() ? 44 : 36;
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_GE(buttons[i].second.width(), least) << width << " " << buttons[i].first.toStdString();
            if (i == 0) continue;
            EXPECT_GE(buttons[i].second.left(), buttons[i - 1].second.right() + 1)
                << width << ": " << buttons[i - 1].first.toStdString() << " overlaps "
                << buttons[i].first.toStdString();
        }
        QScrollBar* h = bar.scrollArea()->horizontalScrollBar();
        QWidget* viewport = bar.scrollArea()->viewport();
        const int rowEnd = buttons.back().second.right();
        if (rowEnd >= viewport->width()) {
            // The last button lies past the view: the row scrolls to it, and it then shows whole.
            ASSERT_GT(h->maximum(), 0) << width;
            h->setValue(h->maximum());
            QCoreApplication::processEvents();
            const QRect last = bar.button(QStringLiteral("markdownMode"))->geometry().translated(-h->value(), 0);
            EXPECT_LE(last.right(), viewport->width() - 1) << width;
            EXPECT_GE(last.left(), 0) << width;
        } else {
            EXPECT_EQ(h->maximum(), 0) << width;
        }
    }
}

TEST_F(MiniMdToolbarTest, TheMouseWheelScrollsANarrowRowSidewaysAndAWideRowNot) {
    MiniMdToolbar bar({});
    bar.setViewWidth(300);
    bar.resize(300, bar.height());
    bar.show();
    QCoreApplication::processEvents();
    QScrollBar* h = bar.scrollArea()->horizontalScrollBar();
    ASSERT_GT(h->maximum(), 0);
    QToolButton* bold = bar.button(QStringLiteral("bold"));
    auto turn = [&](int dy) {
        const QPointF at(bold->width() / 2.0, bold->height() / 2.0);
        QWheelEvent wheel(at, bold->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(bold, &wheel);
    };
    turn(-120);  // turned towards the user: on to the right
    const int after = h->value();
    EXPECT_GT(after, 0);
    turn(120);
    EXPECT_LT(h->value(), after);

    bar.setViewWidth(1400);
    bar.resize(1400, bar.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(h->maximum(), 0);
    turn(-120);
    EXPECT_EQ(h->value(), 0);
}

// In a narrow editor pane (a 700-px window leaves it about 420) the controls past the view are listed by the overflow button at the
// row's end, which stays inside the toolbar; a plain one acts from the menu, a menu button
// brings its own entries; a wide row shows no overflow button.
TEST_F(MiniMdToolbarTest, TheControlsPastTheViewAreInTheOverflowMenu) {
    int bolds = 0;
    QStringList words;
    MiniMdToolbar::Callbacks calls;
    calls.format = [&](const QString& w) {
        words << w;
        bolds += w == "bold";
    };
    for (const int width : {260, 420, 1400}) {
        SCOPED_TRACE(width);
        MiniMdToolbar bar(calls);
        MiniMdToolbar::State s;
        s.aiShown = true;
        bar.setState(s);
        bar.setViewWidth(width);
        bar.resize(width, bar.height());
        bar.show();
        QCoreApplication::processEvents();
        const QStringList hidden = bar.hiddenControls();
        QToolButton* overflow = bar.overflowButton();
        ASSERT_NE(overflow, nullptr);
        EXPECT_EQ(overflow->isVisible(), !hidden.isEmpty());
        if (hidden.isEmpty()) {
            EXPECT_EQ(width, 1400);
            continue;
        }
        EXPECT_TRUE(hidden.contains("markdownMode"));
        EXPECT_FALSE(overflow->accessibleName().isEmpty());
        const QRect at(overflow->mapTo(&bar, QPoint(0, 0)), overflow->size());
        EXPECT_TRUE(bar.rect().contains(at)) << at.x() << ".." << at.right();
        // Every control either shows whole in the view or is in the menu.
        for (const auto& [name, box] : shownButtons(bar)) {
            QToolButton* b = bar.button(name);
            const QRect r(b->mapTo(bar.scrollArea()->viewport(), QPoint(0, 0)), b->size());
            EXPECT_NE(bar.scrollArea()->viewport()->rect().contains(r), hidden.contains(name)) << name.toStdString();
        }
        overflow->click();
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "toolbarOverflowMenu" && w->isVisible()) menu = qobject_cast<QMenu*>(w);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->actions().size(), hidden.size());
        QStringList texts;
        for (QAction* a : menu->actions()) texts << a->text();
        if (hidden.contains("symbols")) {
            EXPECT_TRUE(texts.contains("Symbols && Formula")) << texts.join(", ").toStdString();
        }
        for (QAction* a : menu->actions()) {
            if (hidden.contains("list") && a->menu()) {
                EXPECT_FALSE(a->menu()->actions().isEmpty());
            }
            if (a->text() == "Bold" && hidden.contains("bold")) a->trigger();
            if (a->text() == "List" && a->menu()) {
                for (QAction* entry : a->menu()->actions())
                    if (entry->data().toString() == "bullet") entry->trigger();
            }
        }
        menu->close();
        QCoreApplication::processEvents();
    }
    // At 260 px bold lies past the view and acts from the menu; at 420 the list menu does.
    EXPECT_GE(bolds, 1);
    EXPECT_TRUE(words.contains("bullet")) << words.join(",").toStdString();
}
