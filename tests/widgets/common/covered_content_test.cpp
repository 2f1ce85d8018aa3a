// What a full page or a modal layer covers leaves the accessibility tree while it shows and
// comes back, with the keyboard where it was, when it hides.

#include "widgets/common/covered_content.h"

#include "widgets/common/modal_overlay.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace skerrow;

namespace {

bool showingToReaders(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a && !a->state().invisible;
}

// A window with a page (a field that has the keyboard, a button, a label) and a status line.
struct Window {
    QWidget window;
    QWidget* page = new QWidget(&window);
    QLineEdit* field = new QLineEdit(page);
    QPushButton* button = new QPushButton(QStringLiteral("Save"), page);
    QLabel* label = new QLabel(QStringLiteral("A note"), page);
    QLabel* status = new QLabel(QStringLiteral("Saved"), &window);
    Window() {
        auto* col = new QVBoxLayout(page);
        col->addWidget(field);
        col->addWidget(button);
        col->addWidget(label);
        page->setAutoFillBackground(true);
        QPalette p = page->palette();
        p.setColor(QPalette::Window, QColor(20, 160, 60));
        page->setPalette(p);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(page, 1);
        outer->addWidget(status);
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QApplication::processEvents();
    }
    QList<QWidget*> content() const { return {page, field, button, label, status}; }
};

}  // namespace

// A full page over the window: every widget under it reads as not showing, its own ones do;
// closed, they all show again and the keyboard is back in the field.
TEST(CoveredContent, AFullPageTakesWhatItCoversOutOfTheTreeUntilItHides) {
    Window w;
    ASSERT_TRUE(w.field->hasFocus());
    QPointer<QWidget> before = QApplication::focusWidget();
    auto* cover = new QWidget(&w.window);
    auto* own = new QPushButton(QStringLiteral("Close"), cover);
    cover->setGeometry(w.window.rect());
    cover->setAutoFillBackground(true);
    CoveredContent* covered = CoveredContent::follow(cover, CoveredContent::Standin::none);
    cover->show();
    cover->raise();
    own->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(covered->hidden().size(), 2);  // the page and the status line
    for (QWidget* c : w.content()) EXPECT_FALSE(showingToReaders(c)) << c->metaObject()->className();
    EXPECT_TRUE(showingToReaders(own));

    // The page's own code shows its status line while covered: it is hidden again.
    w.status->show();
    QApplication::processEvents();
    EXPECT_FALSE(showingToReaders(w.status));

    // The cover's own close gives the keyboard back right after its hide().
    cover->hide();
    ASSERT_TRUE(before && before->isVisible());
    before->setFocus();
    EXPECT_TRUE(w.field->hasFocus());
    for (QWidget* c : w.content()) EXPECT_TRUE(showingToReaders(c)) << c->metaObject()->className();
    EXPECT_TRUE(covered->hidden().isEmpty());
    // Shown again, it covers again.
    cover->show();
    QApplication::processEvents();
    EXPECT_FALSE(showingToReaders(w.field));
    delete cover;
    EXPECT_TRUE(showingToReaders(w.field)) << "a cover deleted while showing leaves the page hidden";
}

// A modal layer lets the window show through dimmed: a picture of it stands in, the same
// size as the window after a resize, and the dismissal gives the keyboard back to the field.
TEST(CoveredContent, AModalLayerLeavesAPictureAndGivesTheKeyboardBack) {
    Window w;
    // An earlier layer, still open: the new one leaves it be, and it stays closed once dismissed.
    auto* blue = new QLabel(QStringLiteral("earlier"));
    blue->setAutoFillBackground(true);
    QPalette bp = blue->palette();
    bp.setColor(QPalette::Window, QColor(30, 60, 220));
    blue->setPalette(bp);
    QPointer<ModalOverlay> earlier = new ModalOverlay(&w.window, blue);
    earlier->setPlacement([](const QSize&, const QWidget&) { return QRect(10, 300, 120, 60); });
    w.field->setFocus();
    QApplication::processEvents();
    auto* panel = new QWidget;
    auto* ok = new QPushButton(QStringLiteral("OK"), panel);
    panel->resize(200, 100);
    auto* overlay = new ModalOverlay(&w.window, panel);
    QPointer<ModalOverlay> alive(overlay);
    CoveredContent::follow(overlay, CoveredContent::Standin::picture);
    QApplication::processEvents();
    EXPECT_TRUE(ok->hasFocus());
    for (QWidget* c : w.content()) EXPECT_FALSE(showingToReaders(c)) << c->metaObject()->className();
    // The picture shows the page's green where the page was.
    const QImage shown = w.window.grab().toImage();
    const QColor corner = shown.pixelColor(QPoint(4, 4) * shown.devicePixelRatio());
    EXPECT_GT(corner.green(), corner.red() + 20) << "no picture of the page under the layer";
    const QColor between = shown.pixelColor(QPoint(70, 330) * shown.devicePixelRatio());
    EXPECT_GT(between.blue(), between.green() + 20) << "the picture hides the layer that was open under the new one";
    w.window.resize(800, 500);
    QApplication::processEvents();
    const QImage wider = w.window.grab().toImage();
    const QColor farCorner = wider.pixelColor(QPoint(790, 10) * wider.devicePixelRatio());
    EXPECT_GT(farCorner.green(), farCorner.red() + 20) << "the picture does not follow the window's size";

    ASSERT_TRUE(earlier);
    earlier->dismiss();
    overlay->dismiss();
    EXPECT_TRUE(w.field->hasFocus()) << "the keyboard did not go back to the field";
    for (QWidget* c : w.content()) EXPECT_TRUE(showingToReaders(c)) << c->metaObject()->className();
    ASSERT_TRUE(earlier);
    EXPECT_TRUE(earlier->isHidden()) << "a dismissed layer came back";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    // The page lays out at the window's new size.
    EXPECT_EQ(w.page->width(), 800);
}
