#include "ui/home/home_keys.h"

#include "core/commands/command_registry.h"
#include "core/commands/command_shortcut_layer.h"
#include "services/process/clipboard_guard.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// A focused widget that takes one chord itself, as the rich editor takes its own keys.
class KeyTaker final : public QLineEdit {
public:
    KeyTaker(QKeySequence chord, QWidget* parent) : QLineEdit(parent), chord_(std::move(chord)) {}
    int taken = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (QKeySequence(e->keyCombination()) == chord_) {
            ++taken;
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    QKeySequence chord_;
};

class HomeKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        initializeCommands();
        window = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(window.get());
        first = new QLineEdit(window.get());
        first->setAccessibleName(QStringLiteral("first"));
        taker = new KeyTaker(QKeySequence(Qt::CTRL | Qt::Key_S), window.get());
        taker->setAccessibleName(QStringLiteral("taker"));
        editor = new QPlainTextEdit(window.get());
        editor->setAccessibleName(QStringLiteral("editor"));
        editor->setTabChangesFocus(false);
        button = new QPushButton(QStringLiteral("button"), window.get());
        for (QWidget* w : std::initializer_list<QWidget*>{first, taker, editor, button}) col->addWidget(w);

        HomeKeys::Actions a;
        a.tabsOpen = [this] { return tabsOpen; };
        a.nextTab = [this] { calls << QStringLiteral("page:next"); };
        a.previousTab = [this] { calls << QStringLiteral("page:previous"); };
        a.closeTab = [this] { calls << QStringLiteral("page:close"); };
        a.toggleFocusMode = [this] { calls << QStringLiteral("page:focusMode"); };
        a.toggleSidebar = [this] { calls << QStringLiteral("sidebar"); };
        a.save = [this] { calls << QStringLiteral("map:save"); };
        a.openSearch = [this] { calls << QStringLiteral("map:openSearch"); };
        a.focusSearch = [this] { calls << QStringLiteral("map:focusSearch"); };
        a.openVault = [this] { calls << QStringLiteral("map:openVault"); };
        a.commandPalette = [this] { calls << QStringLiteral("map:palette"); };
        a.keyboardCopy = [this] { calls << QStringLiteral("copy"); };
        a.nextRegion = [this] { calls << QStringLiteral("region:next"); };
        a.previousRegion = [this] { calls << QStringLiteral("region:previous"); };
        keys = std::make_unique<HomeKeys>(std::move(a));
        keys->attach(window.get());
        keys->setCommandLayer(&layer);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        keys.reset();
        window.reset();
        initializeCommands();
    }
    void bind(const QString& id) {
        CommandRegistry::instance().bindHandler(id, [this, id] { calls << QStringLiteral("cmd:") + id; });
        layer.rebuild();
    }
    // As the platform delivers a press: to the window, then to the focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        calls.clear();
        QTest::keyClick(window->windowHandle(), key, mods);
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* first = nullptr;
    KeyTaker* taker = nullptr;
    QPlainTextEdit* editor = nullptr;
    QPushButton* button = nullptr;  // takes no letter keys, with any modifier
    CommandShortcutLayer layer;
    std::unique_ptr<HomeKeys> keys;
    bool tabsOpen = true;
    QStringList calls;
};

}  // namespace

// Who answers a press, in order: the focused widget, the page's keys, the commands, the map.
TEST_F(HomeKeysTest, EachPressEndsAtTheFirstLayerThatTakesIt) {
    bind(QStringLiteral("tab.next"));
    bind(QStringLiteral("tab.close"));
    bind(QStringLiteral("file.save"));
    struct Case {
        const char* name;
        QWidget* focus;
        bool tabsOpen;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QStringList calls;
        HomeKeys::Layer layer;
    };
    const QList<Case> cases = {
        // The focused widget keeps the chord it takes; nothing behind it runs.
        {"widget takes Ctrl+S", taker, true, Qt::Key_S, Qt::ControlModifier, {}, HomeKeys::Layer::none},
        // Left alone by the widget, Ctrl+S goes to its command before the map.
        {"command Ctrl+S", first, true, Qt::Key_S, Qt::ControlModifier, {"cmd:file.save"}, HomeKeys::Layer::commands},
        // The Meta form has no command: the map saves.
        {"map Meta+S", button, true, Qt::Key_S, Qt::MetaModifier, {"map:save"}, HomeKeys::Layer::shortcutMap},
        // The page's tab keys come before the commands bound to the same chords.
        {"page Ctrl+Tab", editor, true, Qt::Key_Tab, Qt::ControlModifier, {"page:next"}, HomeKeys::Layer::page},
        {"page Ctrl+W", first, true, Qt::Key_W, Qt::ControlModifier, {"page:close"}, HomeKeys::Layer::page},
        {"page Ctrl+Shift+Tab", first, true, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, {"page:previous"},
         HomeKeys::Layer::page},
        // Without open tabs the page leaves them to the commands.
        {"no tabs Ctrl+Tab", first, false, Qt::Key_Tab, Qt::ControlModifier, {"cmd:tab.next"}, HomeKeys::Layer::commands},
        {"no tabs Ctrl+W", first, false, Qt::Key_W, Qt::ControlModifier, {"cmd:tab.close"}, HomeKeys::Layer::commands},
        {"F11", first, true, Qt::Key_F11, Qt::NoModifier, {"page:focusMode"}, HomeKeys::Layer::page},
        {"Ctrl+Shift+F", first, true, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, {"page:focusMode"},
         HomeKeys::Layer::page},
        {"Ctrl+P", first, true, Qt::Key_P, Qt::ControlModifier, {"map:openSearch"}, HomeKeys::Layer::shortcutMap},
        {"Ctrl+F", first, true, Qt::Key_F, Qt::ControlModifier, {"map:focusSearch"}, HomeKeys::Layer::shortcutMap},
        {"Meta+O", button, true, Qt::Key_O, Qt::MetaModifier, {"map:openVault"}, HomeKeys::Layer::shortcutMap},
        {"Meta+Shift+P", button, true, Qt::Key_P, Qt::MetaModifier | Qt::ShiftModifier, {"map:palette"},
         HomeKeys::Layer::shortcutMap},
        // A chord nobody maps passes on.
        {"Ctrl+J", first, true, Qt::Key_J, Qt::ControlModifier, {}, HomeKeys::Layer::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tabsOpen = c.tabsOpen;
        c.focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        press(c.key, c.mods);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(keys->lastHandled(), c.layer);
    }
    EXPECT_EQ(taker->taken, 1);
}

// Ctrl+Shift+B is seen before any widget, even one that would take it, and toggles once.
TEST_F(HomeKeysTest, CtrlShiftBTogglesTheSidebarOnceWhateverHasTheFocus) {
    auto* greedy = new KeyTaker(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), window.get());
    greedy->setAccessibleName(QStringLiteral("greedy"));
    window->layout()->addWidget(greedy);
    greedy->show();
    for (QWidget* focus : std::initializer_list<QWidget*>{first, editor, greedy, button}) {
        focus->setFocus();
        press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(calls, QStringList{QStringLiteral("sidebar")});
        EXPECT_EQ(keys->lastHandled(), HomeKeys::Layer::global);
        press(Qt::Key_B, Qt::MetaModifier | Qt::ShiftModifier);
        EXPECT_EQ(calls, QStringList{QStringLiteral("sidebar")});
    }
    EXPECT_EQ(greedy->taken, 0);
    // A panel open over the page keeps the press.
    {
        auto* panel = new QWidget;
        auto* field = new QLineEdit(panel);
        field->setAccessibleName(QStringLiteral("panel field"));
        auto* overlay = new ModalOverlay(window.get(), panel);
        ASSERT_EQ(QApplication::focusWidget(), field);
        press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(calls.isEmpty());
        overlay->dismiss();
        QCoreApplication::processEvents();
        first->setFocus();
    }
    // With no widget focused the window itself gets the press; the filter still sees it.
    QApplication::focusWidget()->clearFocus();
    press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, QStringList{QStringLiteral("sidebar")});
}

// F6 and Shift+F6 leave a widget that keeps Tab (and would take F6 too) for the next and the
// previous region; Tab itself still indents there, and a panel over the page keeps F6.
TEST_F(HomeKeysTest, F6MovesOnFromAWidgetThatKeepsTabAndEveryOtherKey) {
    auto* greedy = new KeyTaker(QKeySequence(Qt::Key_F6), window.get());
    greedy->setAccessibleName(QStringLiteral("greedy"));
    window->layout()->addWidget(greedy);
    greedy->show();
    for (QWidget* focus : std::initializer_list<QWidget*>{editor, greedy, button}) {
        SCOPED_TRACE(focus->accessibleName().toStdString());
        focus->setFocus();
        press(Qt::Key_F6);
        EXPECT_EQ(calls, QStringList{QStringLiteral("region:next")});
        EXPECT_EQ(keys->lastHandled(), HomeKeys::Layer::global);
        press(Qt::Key_F6, Qt::ShiftModifier);
        EXPECT_EQ(calls, QStringList{QStringLiteral("region:previous")});
        // Other modifiers leave F6 alone.
        press(Qt::Key_F6, Qt::ControlModifier);
        EXPECT_TRUE(calls.isEmpty());
    }
    EXPECT_EQ(greedy->taken, 0);  // the window took F6 before it
    editor->setFocus();
    editor->clear();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("\t"));
    EXPECT_TRUE(calls.isEmpty());
    auto* panel = new QWidget;
    auto* field = new QLineEdit(panel);
    field->setAccessibleName(QStringLiteral("panel field"));
    auto* overlay = new ModalOverlay(window.get(), panel);
    ASSERT_EQ(QApplication::focusWidget(), field);
    press(Qt::Key_F6);
    EXPECT_TRUE(calls.isEmpty());
    overlay->dismiss();
    QCoreApplication::processEvents();
}

// A copy with the keyboard still copies, and arms the clear timer on the way.
TEST_F(HomeKeysTest, CtrlCCopiesAndIsSeenOnTheWay) {
    first->setText(QStringLiteral("copied words"));
    first->setFocus();
    first->selectAll();
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(calls, QStringList{QStringLiteral("copy")});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied words"));
    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(calls.isEmpty());
}

// Tab and Shift+Tab have no binding of the page: a Tab no widget takes moves the focus.
TEST_F(HomeKeysTest, AnUnhandledTabMovesTheFocus) {
    bind(QStringLiteral("tab.next"));
    bind(QStringLiteral("tab.previous"));
    first->setFocus();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), taker);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(calls.isEmpty());
}

// The clear timer empties only what this program put on the clipboard.
TEST(ClipboardGuardTest, ClearsOnlyItsOwnTextWhenTheTimeIsUp) {
    ScopedManualClock clock;
    ClipboardGuard& guard = ClipboardGuard::instance();
    QClipboard* clipboard = QGuiApplication::clipboard();

    guard.setText(QStringLiteral("[[Secret]]"), 30);
    clock->advance(29'999);
    EXPECT_EQ(clipboard->text(), QStringLiteral("[[Secret]]"));
    clock->advance(1);
    EXPECT_TRUE(clipboard->text().isEmpty());

    // Another program copied meanwhile: its text stays.
    guard.setText(QStringLiteral("mine"), 30);
    clipboard->setText(QStringLiteral("someone else's"));
    clock->advance(30'000);
    EXPECT_EQ(clipboard->text(), QStringLiteral("someone else's"));

    // A copy made with the keyboard is taken as ours once it has happened.
    guard.armAfterKeyboardCopy(10);
    clipboard->setText(QStringLiteral("typed and copied"));  // what the focused widget does
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard.armed());
    clock->advance(10'000);
    EXPECT_TRUE(clipboard->text().isEmpty());

    // A copy that copied nothing (no selection) leaves another program's text alone.
    clipboard->setText(QStringLiteral("another program's"));
    guard.armAfterKeyboardCopy(10);
    QCoreApplication::processEvents();
    EXPECT_FALSE(guard.armed());
    clock->advance(10'000);
    EXPECT_EQ(clipboard->text(), QStringLiteral("another program's"));

    // 0 seconds: nothing is armed.
    clipboard->setText(QStringLiteral("kept"));
    guard.armAfterKeyboardCopy(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(guard.armed());
    clock->advance(600'000);
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    guard.reset();
}
