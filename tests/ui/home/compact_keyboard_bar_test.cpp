#include "ui/home/compact_keyboard_bar.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

TEST(CompactKeyboardBarTest, TheSlotHoldsTheBoardsBarTheKeyboardBarOrNothing) {
    using B = CompactBottomBar;
    struct Case {
        bool compact, chat, canvas;
        int inset;
        B bar;
    };
    const Case cases[] = {
        {false, false, false, 300, B::none},   // wide: whatever the keyboard does
        {false, false, true, 0, B::none},
        {true, false, false, 0, B::none},      // no keyboard, no board
        {true, false, false, -5, B::none},
        {true, false, false, 300, B::keyboard},
        {true, true, false, 300, B::none},     // the chat panel covers both
        {true, true, true, 0, B::none},
        {true, false, true, 0, B::canvas},
        {true, false, true, 300, B::canvas},   // the board's bar, keyboard or not
    };
    for (const Case& c : cases)
        EXPECT_EQ(compactBottomBar(c.compact, c.chat, c.canvas, c.inset), c.bar)
            << c.compact << c.chat << c.canvas << " " << c.inset;
}

TEST(CompactKeyboardBarTest, LandscapeAddsUndoRedoAndFindAndWithoutAPaneOnlyHideKeyboardWorks) {
    ScopedLocalization first{QStringLiteral("en")};
    QWidget page;
    page.resize(400, 800);
    auto* bar = new CompactKeyboardBar(&page);
    page.show();
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("zh")}) {
        ScopedLocalization l{locale};
        const bool zh = locale == QLatin1String("zh");
        bar->setTarget(nullptr, QColor(0x20, 0x20, 0x28), false);
        EXPECT_FALSE(bar->button(QStringLiteral("undo")));
        EXPECT_FALSE(bar->button(QStringLiteral("find")));
        for (const char* name : {"heading", "bullet", "ordered", "task", "quote", "insert", "more"}) {
            QToolButton* b = bar->button(QString::fromLatin1(name));
            ASSERT_TRUE(b) << name;
            EXPECT_FALSE(b->isEnabled()) << name;
            EXPECT_FALSE(b->accessibleName().isEmpty()) << name;
        }
        EXPECT_TRUE(bar->button(QStringLiteral("hideKeyboard"))->isEnabled());
        EXPECT_EQ(bar->button(QStringLiteral("hideKeyboard"))->accessibleName(),
                  zh ? QStringLiteral("收起键盘") : QStringLiteral("Hide Keyboard"));
        EXPECT_EQ(bar->button(QStringLiteral("bullet"))->toolTip(), zh ? QStringLiteral("无序列表") : QStringLiteral("Bullet List"));
        // On a dark paper the ink is light.
        EXPECT_GT(bar->ink().lightnessF(), 0.8);

        bar->setTarget(nullptr, QColor(Qt::white), true);
        ASSERT_TRUE(bar->button(QStringLiteral("undo")) && bar->button(QStringLiteral("redo")) && bar->button(QStringLiteral("find")));
        EXPECT_EQ(bar->button(QStringLiteral("find"))->accessibleName(), zh ? QStringLiteral("查找") : QStringLiteral("Find"));
        EXPECT_LT(bar->ink().lightnessF(), 0.2);
        // Between Insert and More.
        QCoreApplication::processEvents();
        const int insert = bar->button(QStringLiteral("insert"))->x();
        const int more = bar->button(QStringLiteral("more"))->x();
        for (const char* name : {"undo", "redo", "find"}) {
            EXPECT_GT(bar->button(QString::fromLatin1(name))->x(), insert) << name;
            EXPECT_LT(bar->button(QString::fromLatin1(name))->x(), more) << name;
        }
    }
    // It sits on the keyboard, across the page.
    bar->setKeyboardInset(300);
    EXPECT_EQ(bar->geometry(), QRect(0, 800 - 300 - CompactKeyboardBar::kHeight, 400, CompactKeyboardBar::kHeight));
    page.resize(500, 700);
    EXPECT_EQ(bar->geometry(), QRect(0, 700 - 300 - CompactKeyboardBar::kHeight, 500, CompactKeyboardBar::kHeight));
    // The sheets need a pane.
    EXPECT_EQ(bar->showHeadingSheet(), nullptr);
    EXPECT_EQ(bar->showInsertSheet(), nullptr);
}

TEST(CompactKeyboardBarTest, ATileClosesTheSheetAndRunsItsAction250msLater) {
    ScopedManualClock clock;
    ScopedLocalization en{QStringLiteral("en")};
    QWidget page;
    page.resize(800, 400);
    auto* bar = new CompactKeyboardBar(&page);
    page.show();
    bar->setTarget(nullptr, QColor(Qt::white), true);
    int runs = 0;
    std::vector<CompactKeyboardBar::SheetItem> items;
    for (int i = 0; i < 6; ++i) items.push_back({QStringLiteral("•"), QStringLiteral("Item %1").arg(i), [&runs, i] { runs += 1 << i; }});
    ModalOverlay* sheet = bar->showGridSheet(items, QStringLiteral("testSheet"));
    ASSERT_TRUE(sheet);
    // Four columns in landscape.
    auto* t0 = sheet->findChild<QToolButton*>(QStringLiteral("tile_0"));
    auto* t4 = sheet->findChild<QToolButton*>(QStringLiteral("tile_4"));
    ASSERT_TRUE(t0 && t4);
    QCoreApplication::processEvents();
    EXPECT_EQ(t4->x(), t0->x());
    EXPECT_GT(t4->y(), t0->y());
    EXPECT_EQ(sheet->findChild<QToolButton*>(QStringLiteral("tile_3"))->y(), t0->y());
    EXPECT_EQ(sheet->findChild<QToolButton*>(QStringLiteral("tile_2"))->accessibleName(), QStringLiteral("Item 2"));
    QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("tile_2")), Qt::LeftButton);
    EXPECT_TRUE(sheet->isDismissed());
    EXPECT_EQ(runs, 0);
    clock->advance(CompactKeyboardBar::kTileDelayMs - 1);
    EXPECT_EQ(runs, 0);
    clock->advance(1);
    EXPECT_EQ(runs, 4);
}

// A sheet opens as tall as its rows when the window has room, and scrolls within three quarters
// of a window that has not.
TEST(CompactKeyboardBarTest, ASheetIsAsTallAsItsRowsUpToThreeQuartersOfTheWindow) {
    ScopedLocalization en{QStringLiteral("en")};
    std::vector<CompactKeyboardBar::SheetItem> items;
    for (int i = 0; i < 14; ++i) items.push_back({QStringLiteral("•"), QStringLiteral("Item %1").arg(i), [] {}});
    for (const int windowHeight : {900, 300}) {
        QWidget page;
        page.resize(400, windowHeight);
        auto* bar = new CompactKeyboardBar(&page);
        page.show();
        bar->setTarget(nullptr, QColor(Qt::white), false);
        ModalOverlay* sheet = bar->showGridSheet(items, QStringLiteral("testSheet"));
        ASSERT_TRUE(sheet);
        QCoreApplication::processEvents();
        auto* scroll = sheet->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        auto* last = sheet->findChild<QToolButton*>(QStringLiteral("tile_13"));
        ASSERT_TRUE(last);
        const QWidget* panel = scroll->parentWidget();
        if (windowHeight == 900) {
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "seven rows of two fit in a tall window";
            EXPECT_TRUE(scroll->viewport()->rect().contains(last->mapTo(scroll->viewport(), last->rect().bottomRight())));
            EXPECT_LE(panel->height(), windowHeight * 3 / 4);
        } else {
            EXPECT_EQ(panel->height(), windowHeight * 3 / 4);
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        }
        sheet->dismiss();
    }
}
