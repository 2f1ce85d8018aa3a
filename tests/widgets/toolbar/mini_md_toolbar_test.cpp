// The formatting toolbar in a narrow view: its buttons keep their size side by side and the row
// scrolls (dragged or by the wheel) to the ones past the edge, never squeezing them together.

#include "widgets/toolbar/mini_md_toolbar.h"

#include "config/s.h"

#include <gtest/gtest.h>
#include <QApplication>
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
