#include "utils/clock.h"
#include "widgets/common/hover_tooltip.h"
#include "widgets/common/scaled_layout_box.h"
#include "widgets/mobile/mobile_form_scaffold.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

void enter(QWidget* w) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

class Recorder : public QWidget {
public:
    QPoint last{-1, -1};

protected:
    void mousePressEvent(QMouseEvent* e) override { last = e->position().toPoint(); }
};

}  // namespace

TEST(HoverTooltipTest, ShowsAfterTheDelayAndHidesOnLeave) {
    ScopedManualClock clock;
    QWidget window;
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* tip = new HoverTooltip(QStringLiteral("A long note title"), new QPushButton(QStringLiteral("tab")), 600);
    layout->addWidget(tip);
    window.show();
    QCoreApplication::processEvents();

    enter(tip);
    clock->advance(599);
    EXPECT_EQ(tip->shown(), nullptr);
    leave(tip);  // left before the delay: never shown
    clock->advance(1000);
    EXPECT_EQ(tip->shown(), nullptr);

    enter(tip);
    clock->advance(300);
    leave(tip);
    enter(tip);  // re-entered: the delay starts again
    clock->advance(500);
    EXPECT_EQ(tip->shown(), nullptr);
    clock->advance(100);
    ASSERT_NE(tip->shown(), nullptr);
    QLabel* label = tip->shown();
    EXPECT_EQ(label->text(), "A long note title");
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QWidget* button = tip->findChild<QPushButton*>();
    const QRect child = QRect(button->mapTo(&window, QPoint(0, 0)), button->size());
    EXPECT_EQ(label->y(), child.bottom() + 1 + 6);
    EXPECT_NEAR(label->x() + label->width() / 2.0, child.center().x(), 1.5);
    leave(tip);
    EXPECT_EQ(tip->shown(), nullptr);

    // Removed while showing: the tooltip goes with it.
    enter(tip);
    clock->advance(600);
    QPointer<QLabel> shown = tip->shown();
    ASSERT_TRUE(shown);
    delete tip;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shown);
}

// A child in the window's bottom-left corner (a bar at the window's foot): the bubble, a child
// of the window, would be cut there; it goes above the child and inside the window.
TEST(HoverTooltipTest, AtTheWindowsFootTheBubbleGoesAboveAndStaysInside) {
    ScopedManualClock clock;
    QWidget window;
    window.resize(300, 200);
    auto* button = new QPushButton(QStringLiteral("x"));
    auto* tip = new HoverTooltip(QStringLiteral("Deselect all and more words"), button, 400, &window);
    tip->setGeometry(0, 160, 40, 40);
    window.show();
    QCoreApplication::processEvents();
    enter(tip);
    clock->advance(400);
    QLabel* label = tip->shown();
    ASSERT_TRUE(label);
    const QRect child(button->mapTo(&window, QPoint(0, 0)), button->size());
    EXPECT_EQ(label->x(), 0);
    EXPECT_EQ(label->geometry().bottom(), child.top() - 6 - 1);
    EXPECT_TRUE(window.rect().contains(label->geometry()));
}

TEST(HoverTooltipTest, AChildWithoutSizeShowsNothing) {
    ScopedManualClock clock;
    QWidget window;
    auto* child = new QWidget;
    auto* tip = new HoverTooltip(QStringLiteral("x"), child, 500, &window);
    window.show();
    child->resize(0, 0);
    enter(tip);
    clock->advance(500);
    EXPECT_EQ(tip->shown(), nullptr);
}

TEST(ScaledLayoutBoxTest, LaysOutAtTheInverseScale) {
    ScaleValue scale(1.0);
    auto* child = new Recorder;
    ScaledLayoutBox box(child, &scale);
    box.resize(400, 300);
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(child->size(), QSize(400, 300));  // pass-through at 1

    const int layouts = box.layoutCount();
    scale.setValue(0.5);
    EXPECT_EQ(child->size(), QSize(800, 600));
    EXPECT_GT(box.layoutCount(), layouts);
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(child->last, QPoint(200, 200));

    const int before = box.layoutCount();
    scale.setValue(0.5);  // the same value: no layout
    EXPECT_EQ(box.layoutCount(), before);

    scale.setValue(2.0);
    EXPECT_EQ(child->size(), QSize(200, 150));
    child->setMinimumSize(10, 10);
    EXPECT_EQ(box.sizeHint(), (child->sizeHint() * 2.0));

    ScaleValue other(1.25);
    box.setScaleListenable(&other);
    EXPECT_EQ(box.scale(), 1.25);
    EXPECT_EQ(child->size(), QSize(320, 240));
    const int afterSwap = box.layoutCount();
    scale.setValue(3.0);  // the old one no longer counts
    EXPECT_EQ(box.layoutCount(), afterSwap);
}

TEST(MobileFormScaffoldTest, KeyboardFadeFocusAndBack) {
    auto* form = new QWidget;
    auto* v = new QVBoxLayout(form);
    QList<QLineEdit*> fields;
    for (int i = 0; i < 20; ++i) {
        auto* f = new QLineEdit(form);
        f->setMinimumHeight(40);
        v->addWidget(f);
        fields << f;
    }
    auto* ok = new QPushButton(QStringLiteral("OK"));
    MobileFormScaffold::Config config;
    config.title = QStringLiteral("Create vault");
    config.body = form;
    config.primaryAction = ok;
    config.secondaryActions = {new QPushButton(QStringLiteral("Cancel"))};
    config.allowBack = false;
    MobileFormScaffold page(config);
    page.resize(400, 600);
    page.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.canScroll());
    EXPECT_FALSE(page.fadeVisible());  // keyboard hidden
    EXPECT_EQ(page.bottomBar()->geometry().bottom(), 599);

    page.setKeyboardInset(250);
    EXPECT_TRUE(page.fadeVisible());
    EXPECT_EQ(page.bottomBar()->geometry().bottom(), 599 - 250);

    // Focusing a field far down scrolls it into view.
    fields[15]->setFocus();
    QTest::qWait(400);
    EXPECT_GT(page.scrollArea()->verticalScrollBar()->value(), 0);
    const int after = page.scrollArea()->verticalScrollBar()->value();
    page.scrollArea()->verticalScrollBar()->setValue(0);
    fields[15]->clearFocus();
    fields[15]->setFocus();  // the same field again: nothing
    QTest::qWait(300);
    EXPECT_EQ(page.scrollArea()->verticalScrollBar()->value(), 0);
    Q_UNUSED(after);

    page.setKeyboardInset(0);
    EXPECT_FALSE(page.fadeVisible());
    fields[18]->setFocus();  // keyboard hidden: no scrolling
    QTest::qWait(300);
    EXPECT_EQ(page.scrollArea()->verticalScrollBar()->value(), 0);

    int backs = 0;
    QObject::connect(&page, &MobileFormScaffold::backRequested, [&backs] { ++backs; });
    EXPECT_FALSE(page.requestBack());
    EXPECT_EQ(backs, 0);
}

TEST(MobileFormScaffoldTest, ShortFormIsCentredAndDoesNotScroll) {
    auto* form = new QLabel(QStringLiteral("short form"));
    MobileFormScaffold::Config config;
    config.title = QStringLiteral("t");
    config.body = form;
    config.primaryAction = new QPushButton(QStringLiteral("OK"));
    MobileFormScaffold page(config);
    page.resize(400, 600);
    page.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.canScroll());
    EXPECT_FALSE(page.fadeVisible());
    const int centre = form->mapTo(&page, QPoint(0, form->height() / 2)).y();
    EXPECT_GT(centre, 200);
    EXPECT_LT(centre, 400);
    int backs = 0;
    QObject::connect(&page, &MobileFormScaffold::backRequested, [&backs] { ++backs; });
    EXPECT_TRUE(page.requestBack());
    EXPECT_EQ(backs, 1);
}
