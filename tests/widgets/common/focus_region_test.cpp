#include "widgets/common/refocus.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace skerrow;

namespace {

QPushButton* button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(QString::fromLatin1(name), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFocusPolicy(Qt::StrongFocus);
    parent->layout()->addWidget(b);
    return b;
}

// The active window, a column whose first control is "before".
std::unique_ptr<QWidget> shownWindow() {
    auto top = std::make_unique<QWidget>();
    new QVBoxLayout(top.get());
    button(top.get(), "before");
    top->show();
    QApplication::setActiveWindow(top.get());
    return top;
}

// A column view added to the window after it showed.
QWidget* lateView(QWidget* top) {
    auto* view = new QWidget(top);
    new QVBoxLayout(view);
    top->layout()->addWidget(view);
    return view;
}

QString focused() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none"); }

}  // namespace

// A view built after the window showed stands at the window's end of the Tab chain; its first
// control is still found, passing over hidden and disabled ones and the controls outside it.
TEST(FocusRegionTest, TheFirstControlOfALateViewTakesTheKeyboard) {
    auto top = shownWindow();
    QWidget* view = lateView(top.get());
    button(view, "hidden")->setVisible(false);
    button(view, "disabled")->setEnabled(false);
    auto* field = new QLineEdit(view);
    field->setObjectName(QStringLiteral("field"));
    view->layout()->addWidget(field);
    button(top.get(), "after");
    view->show();
    ASSERT_TRUE(focusFirstInRegion(view));
    EXPECT_EQ(focused(), QStringLiteral("field"));
    auto* empty = new QWidget(top.get());
    EXPECT_FALSE(focusFirstInRegion(empty));
    EXPECT_EQ(focused(), QStringLiteral("field"));
}

// A board in a scroll area: the area is a Tab stop of its own, but the keyboard goes to the first
// control inside it (from the area, Shift+Tab would leave the view at once); a list, which has
// no controls inside, keeps the keyboard itself.
TEST(FocusRegionTest, AScrollAreaHandsTheKeyboardToItsFirstControl) {
    auto top = shownWindow();
    QWidget* view = lateView(top.get());
    auto* scroll = new QScrollArea(view);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setWidgetResizable(true);
    auto* board = new QWidget;
    new QVBoxLayout(board);
    button(board, "chip");
    scroll->setWidget(board);
    view->layout()->addWidget(scroll);
    view->show();
    ASSERT_EQ(scroll->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    ASSERT_TRUE(focusFirstInRegion(view));
    EXPECT_EQ(focused(), QStringLiteral("chip"));

    auto* listView = new QWidget(top.get());
    new QVBoxLayout(listView);
    top->layout()->addWidget(listView);
    auto* list = new QListWidget(listView);
    list->setObjectName(QStringLiteral("list"));
    list->addItem(QStringLiteral("row"));
    listView->layout()->addWidget(list);
    button(listView, "below");
    listView->show();
    ASSERT_TRUE(focusFirstInRegion(listView));
    EXPECT_EQ(focused(), QStringLiteral("list"));
}
