// Buttons showing a glyph of the icon font read out as their tooltip or action, never as the
// glyph or as nothing.

#include "widgets/common/glyph_button_names.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace skerrow;

namespace {

const QString kClose = QString(QChar(0xE5CD));  // what the icon font draws for "close"

QString readName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

}  // namespace

TEST(GlyphButtonNames, ButtonsReadAsTheirTipOrActionNeverAsTheGlyph) {
    installGlyphButtonNames();
    struct Case {
        const char* what;
        QString text;
        QString tip;
        QString action;   // the tool button's action text
        QString ownName;  // set by the button's code
        QString expected;
    };
    const Case cases[] = {
        {"a glyph with a tip", kClose, "Close", {}, {}, "Close"},
        {"a glyph with a Chinese tip", kClose, QString::fromUtf8("关闭"), {}, {}, QString::fromUtf8("关闭")},
        {"a glyph and a count", kClose + "  3", "Backlinks", {}, {}, "Backlinks 3"},
        {"a glyph and its action", kClose, {}, "Remove tag", {}, "Remove tag"},
        {"a rich-text tip", kClose, "<b>Bold</b> (Ctrl+B)", {}, {}, "Bold (Ctrl+B)"},
        {"no text, a tip", {}, "Settings", {}, {}, "Settings"},
        {"its own name holds the glyph", kClose, "Close", {}, kClose, "Close"},
        {"its own sound name stays", kClose, "Close", {}, "Close the panel", "Close the panel"},
        {"plain words stay", "Save", "Save the note", {}, {}, "Save"},
    };
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    QList<QAbstractButton*> buttons;
    for (const Case& c : cases) {
        QAbstractButton* b = nullptr;
        if (!c.action.isEmpty()) {
            auto* tool = new QToolButton(&window);
            tool->setDefaultAction(new QAction(c.action, tool));
            b = tool;
        } else {
            b = new QPushButton(&window);
        }
        b->setText(c.text);
        b->setToolTip(c.tip);
        if (!c.ownName.isEmpty()) b->setAccessibleName(c.ownName);
        col->addWidget(b);
        buttons << b;
    }
    window.show();
    QApplication::processEvents();
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString name = readName(buttons[i]);
        EXPECT_EQ(name, cases[i].expected);
        EXPECT_FALSE(holdsPrivateUse(name));
    }
}

// A tip that changes (a toggle) renames the button; the button's own later name wins.
TEST(GlyphButtonNames, TheNameFollowsTheTipUntilTheButtonNamesItself) {
    installGlyphButtonNames();
    QToolButton b;
    b.setText(kClose);
    b.setToolTip("Show Sidebar");
    b.show();
    QApplication::processEvents();
    EXPECT_EQ(readName(&b), "Show Sidebar");
    b.setToolTip("Hide Sidebar");
    EXPECT_EQ(readName(&b), "Hide Sidebar");
    b.setAccessibleName("Sidebar");
    b.setToolTip("Show Sidebar");
    EXPECT_EQ(readName(&b), "Sidebar");
    // Its face turned to words: those are its name again.
    QPushButton p;
    p.setText(kClose);
    p.setToolTip("Refresh");
    p.show();
    QApplication::processEvents();
    ASSERT_EQ(readName(&p), "Refresh");
    p.setText(QString::fromUtf8("…"));
    p.setToolTip("Refreshing");
    EXPECT_EQ(readName(&p), QString::fromUtf8("…"));
}

// A button made with no text, its tip and then its own name, whose face later shows words (the
// drawing's font button: "System Default ▾"), keeps the name its code gave it.
TEST(GlyphButtonNames, ANameSetWhileTheButtonIsMadeStays) {
    installGlyphButtonNames();
    QWidget bar;
    auto* b = new QToolButton(&bar);
    b->setToolTip("Font");
    b->setAccessibleName("Font");
    b->setText(QString::fromUtf8("System Default \u25BE"));
    bar.show();
    QApplication::processEvents();
    EXPECT_EQ(readName(b), "Font");
}

TEST(GlyphButtonNames, PrivateUseIsFoundInEveryPlane) {
    EXPECT_TRUE(holdsPrivateUse(kClose));
    const char32_t plane15 = 0xF0001;
    EXPECT_TRUE(holdsPrivateUse(QString::fromUcs4(&plane15, 1)));
    EXPECT_FALSE(holdsPrivateUse(QString::fromUtf8("关闭 Close ✕ 🏷")));
}
