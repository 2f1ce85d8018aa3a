#include "config/s.h"
#include "config/settings_service.h"
#include "core/commands/command_registry.h"
#include "l10n/app_localizations.h"
#include "main/home_page.h"
#include "main/notes_app.h"
#include "main/sub_windows.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "platform/window_host.h"
#include "services/process/window_message_bus.h"
#include "test_support.h"
#include "ui/windows/guide_window.h"
#include "utils/encoding.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/search_highlight_dialog.h"
#include "widgets/help/command_palette_dialog.h"
#include "widgets/help/shortcut_cheatsheet_dialog.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <optional>

using namespace skerrow;

namespace {

ModalOverlay* openOverlay(QMainWindow& window) {
    for (ModalOverlay* o : window.findChildren<ModalOverlay*>())
        if (!o->isDismissed()) return o;
    return nullptr;
}

}  // namespace

// A NotesApp built into a shown main window over a temporary app-data folder. The app and its
// window go before the commands they registered and the settings they read.
class HomePageCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(dir_.path());
        store_.emplace(QStringLiteral("skerrow-notes-test-") + uuidV4());
        settings_.emplace(*store_);
        initializeCommands();
        app_.emplace(*settings_);
        window_.emplace();
        window_->resize(900, 700);
        app_->build();
        app_->setMainWindow(&*window_);
        window_->show();
    }

    void TearDown() override {
        window_.reset();
        app_.reset();
        CommandRegistry::instance().clear();
        AppPaths::setAppDataDirOverride({});
        S::setCurrent(nullptr);
    }

    // The page binds after its first frame.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    test::TempDir dir_;
    std::optional<CredentialStore> store_;
    std::optional<SettingsService> settings_;
    std::optional<NotesApp> app_;
    std::optional<QMainWindow> window_;
};

TEST_F(HomePageCommandsTest, UnhandledKeysReachTheWindowsCommands) {
    NotesApp& app = *app_;
    QMainWindow& window = *window_;
    settle();
    EXPECT_TRUE(CommandRegistry::instance().hasHandler("help.commandPalette"));
    EXPECT_FALSE(CommandRegistry::instance().hasHandler("editor.copy"));

    // A text field inside the page has the focus and ignores Ctrl+Shift+P: it bubbles up.
    auto* field = new QLineEdit(window.centralWidget());
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    ModalOverlay* palette = openOverlay(window);
    ASSERT_NE(palette, nullptr);
    EXPECT_NE(qobject_cast<CommandPaletteDialog*>(palette->panel()), nullptr);
    // While it is open, F1 typed into it goes nowhere else.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(window.findChildren<ShortcutCheatsheetDialog*>().size(), 0);
    palette->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Keys the field handles itself stay with it.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), "a");
    EXPECT_EQ(openOverlay(window), nullptr);

    QTest::keyClick(field, Qt::Key_F1);
    ModalOverlay* sheet = openOverlay(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(qobject_cast<ShortcutCheatsheetDialog*>(sheet->panel()), nullptr);
    sheet->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The AI settings switches work without a note.
    const bool ghost = app.settings().aiGhostTextEnabled;
    EXPECT_TRUE(CommandRegistry::instance().execute("ai.toggleGhostText"));
    EXPECT_EQ(app.settings().aiGhostTextEnabled, !ghost);
    while (app.savesInFlight() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // Quick open and the search field's tune action open the search and highlight dialog;
    // its Save reaches the root state.
    EXPECT_TRUE(CommandRegistry::instance().execute("navigate.quickOpen"));
    ModalOverlay* search = openOverlay(window);
    ASSERT_NE(search, nullptr);
    auto* dialog = qobject_cast<SearchHighlightDialog*>(search->panel());
    ASSERT_NE(dialog, nullptr);
    dialog->slider(SearchHighlightModel::Weight::title)->setValue(16);
    QTest::mouseClick(dialog->chip(3), Qt::LeftButton);
    dialog->save();
    while (app.savesInFlight() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(app.settings().searchWeightTitle, 8);
    EXPECT_EQ(app.highlight().rgb(), QColor(0xC8, 0xE6, 0xC9).rgb());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* home = window.findChild<HomePage*>();
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->searchTuneAction(), nullptr);
    EXPECT_FALSE(home->searchTuneAction()->toolTip().isEmpty());
    home->searchTuneAction()->trigger();
    ModalOverlay* again = openOverlay(window);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(qobject_cast<SearchHighlightDialog*>(again->panel()), nullptr);
    again->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The user guide opens in a window of its own.
    installSubWindowFactory();
    const qsizetype windowsBefore = WindowHost::instance().subWindowIds().size();
    EXPECT_TRUE(CommandRegistry::instance().execute("help.userGuide"));
    EXPECT_EQ(WindowHost::instance().subWindowIds().size(), windowsBefore + 1);
    int guides = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) guides += qobject_cast<GuideWindow*>(w) ? 1 : 0;
    EXPECT_EQ(guides, 1);

    // Version history needs a current note: with no note window open it opens nothing.
    EXPECT_TRUE(CommandRegistry::instance().execute("file.viewHistory"));
    EXPECT_EQ(openOverlay(window), nullptr);

    // Locking all notes goes out to every window on the bus. The settings saves above
    // announce themselves on the bus 500 ms after the last one: on a busy machine that
    // announcement can fall inside the wait below, so it goes first and only the lock
    // message is counted.
    while (app.savesInFlight() > 0 || app.settingsAnnouncementPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    WindowMessageBus& bus = WindowMessageBus::instance();
    bus.resetForTesting();
    QStringList heard;
    bus.subscribe([&heard](const WindowMessage& m) {
        if (m.type == QLatin1String("lock_all_notes"))
            heard << m.type + QLatin1Char('@') + QString::number(m.fromWindowId);
    });
    bus.startListening();
    EXPECT_TRUE(CommandRegistry::instance().execute("security.lockAllNotes"));
    // The bus goes through a shared file and its lock, written on a worker: a loaded machine
    // can take seconds, so the wait is for the message (the bound only catches a hang).
    QDeadlineTimer hang(60000);
    while (heard.isEmpty() && !hang.hasExpired()) {
        test::run(bus.poll());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (heard.isEmpty()) QThread::msleep(5);
    }
    EXPECT_EQ(heard, QStringList{QStringLiteral("lock_all_notes@%1").arg(WindowHost::kMainWindow)});
    bus.resetForTesting();
    WindowHost::instance().resetForTesting();
}

// The palette's Undo and Redo run the rich editor that had the window's keyboard: the palette
// gives the keyboard back as it closes, before the command runs.
TEST_F(HomePageCommandsTest, ThePalettesUndoAndRedoReachTheWindowsEditor) {
    QMainWindow& window = *window_;
    QApplication::setActiveWindow(&window);
    settle();
    ASSERT_TRUE(CommandRegistry::instance().hasHandler("editor.undo"));
    ASSERT_TRUE(CommandRegistry::instance().hasHandler("editor.redo"));

    rich::RichDocEditorConfig config;
    config.initialMarkdown = QStringLiteral("alpha\n");
    auto* editor = new rich::RichDocEditor(config, window.centralWidget());
    editor->setGeometry(0, 0, 600, 300);
    editor->show();
    editor->raise();
    QCoreApplication::processEvents();
    editor->flushAfterFrame();
    editor->view().setFocus();
    const QString id = editor->bodyNodes().front()->id();
    editor->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(id, 5)));
    QTest::keyClicks(&editor->view(), QStringLiteral(" one"));
    QCoreApplication::processEvents();
    auto text = [&] { return editor->bodyNodes().front()->text()->text(); };
    ASSERT_EQ(text(), "alpha one");

    auto runFromPalette = [&](const QString& query) {
        ASSERT_TRUE(CommandRegistry::instance().execute("help.commandPalette"));
        ModalOverlay* palette = openOverlay(window);
        ASSERT_NE(palette, nullptr);
        QTest::keyClicks(QApplication::focusWidget(), query);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    runFromPalette(QStringLiteral("undo"));
    EXPECT_EQ(text(), "alpha");
    EXPECT_TRUE(editor->isFocusWithinThisEditor());
    runFromPalette(QStringLiteral("redo"));
    EXPECT_EQ(text(), "alpha one");
    delete editor;
}

// Fault: three AI palette entries did nothing. Every AI command has a handler once the page is
// up, and those that act on a note do nothing without one ("AI Settings": SettingsOwnerTest).
TEST_F(HomePageCommandsTest, EveryAiCommandIsBound) {
    QMainWindow& window = *window_;
    settle();
    for (const CommandDef& d : CommandRegistry::instance().allCommands())
        if (d.id.startsWith("ai.")) {
            EXPECT_TRUE(CommandRegistry::instance().hasHandler(d.id)) << d.id.toStdString();
        }
    for (const char* id : {"ai.generateTags", "ai.generateSummary", "ai.openPopover", "ai.openChatPanel"})
        EXPECT_TRUE(CommandRegistry::instance().execute(QString::fromLatin1(id))) << id;  // no note: nothing happens
    EXPECT_EQ(openOverlay(window), nullptr);
}

// Fault: the palette listed these, greyed, and running them did nothing (no handler was bound).
// Commands with keys of the editor's own (find, move block) stay the editor's: bound here, their
// keys would act on the open note from anywhere in the window (Ctrl+F is the list's search there).
TEST_F(HomePageCommandsTest, ThePalettesInsertImageAndAttachmentAreBound) {
    settle();
    for (const char* id : {"editor.insertImage", "editor.insertAttachment"}) {
        EXPECT_TRUE(CommandRegistry::instance().hasHandler(QString::fromLatin1(id))) << id;
        EXPECT_TRUE(CommandRegistry::instance().execute(QString::fromLatin1(id))) << id;  // no note: nothing happens
    }
}

// "Select decoration" reaches the open note's pane from the palette (nothing without a note).
TEST_F(HomePageCommandsTest, SelectDecorationIsBoundToTheOpenPane) {
    settle();
    EXPECT_TRUE(CommandRegistry::instance().hasHandler(QStringLiteral("editor.selectDecoration")));
    EXPECT_TRUE(CommandRegistry::instance().execute(QStringLiteral("editor.selectDecoration")));
    const CommandDef* d = CommandRegistry::instance().find(QStringLiteral("editor.selectDecoration"));
    ASSERT_NE(d, nullptr);
    {
        ScopedLocalization en(QStringLiteral("en"));
        EXPECT_EQ(commandLabel(d->labelKey), QStringLiteral("Select decoration"));
    }
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(commandLabel(d->labelKey), QStringLiteral("选择装饰"));
}
