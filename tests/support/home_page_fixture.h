#pragma once

// The home page tests' fixture: a window with its own profile, scripted dialogs and vaults
// made on disk, shared by the test files of the page's owners.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <deque>
#include "config/s.h"
#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "core/ai/ai_service.h"
#include "core/commands/command_registry.h"
#include "core/secure_temp_manager.h"
#include "core/sync/sync_session_guard.h"
#include "core/sync/vault_identity.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "core/unlock_throttle.h"
#include "core/vault/vault_folder_checks.h"
#include "core/vault_keychain.h"
#include "main/home_page.h"
#include "main/notes_app.h"
#include "main/settings_damage.h"
#include "main/sub_windows.h"
#include "main/vault_opening.h"
#include "main/vault_services.h"
#include "main/window_notes.h"
#include "main/window_vault.h"
#include "pane_text.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "platform/window_host.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "recording_sync_controller.h"
#include "services/explorer/navigation_state.h"
#include "services/explorer/note_list_engine.h"
#include "services/main_window_calls.h"
#include "services/notes/file_service.h"
#include "services/notes/note_creation_service.h"
#include "services/notes/note_service.h"
#include "services/process/clipboard_guard.h"
#include "services/process/notification_service.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/process/signal_service.h"
#include "services/process/window_message_bus.h"
#include "services/process/window_registry.h"
#include "services/reminders/reminder_store.h"
#include "services/session/note_catalogue.h"
#include "services/session/note_history_hooks.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/reminders/reminder_services.h"
#include "services/tabs/kind_styles.h"
#include "services/tabs/meta_save_controller.h"
#include "services/vault_transfer.h"
#include "test_support.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/history/history_viewer_dialog.h"
#include "ui/home/compact_keyboard_bar.h"
#include "ui/home/compact_layout.h"
#include "ui/home/drop_import.h"
#include "ui/home/editor_area.h"
#include "ui/home/home_keys.h"
#include "ui/home/search_bar.h"
#include "ui/home/snack_bar.h"
#include "ui/home/tab_strip.h"
#include "ui/sidebar/activity_bar.h"
#include "ui/sidebar/collapse_strip.h"
#include "ui/sidebar/dimension_tabs.h"
#include "ui/sidebar/explorer_body.h"
#include "ui/sidebar/filter_panel.h"
#include "ui/sidebar/focus_stack.h"
#include "ui/sidebar/mobile_bars.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/note_list_model.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/sidebar/row_colors.h"
#include "ui/sidebar/row_context.h"
#include "ui/sidebar/row_delegates.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "ui/sidebar/views/calendar_month_view.h"
#include "ui/sidebar/welcome_panel.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "vault_session_support.h"
#include "wait_until.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/password_form.h"
#include "widgets/dialogs/screen_fade.h"
#include "widgets/dialogs/vault_screens.h"
#include "widgets/note_list_menu/menu_callbacks.h"
#include "widgets/rich_doc_editor/find_replace.h"
#include "widgets/tag_quick_popover.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

using namespace skerrow;
using test::run;

namespace {

using test::waitUntil;

template <typename T>
T finish(QCoro::Task<T>&& task) {
    return run(std::move(task));
}

// A script's next answer, or the empty answer once the script has run out.
template <typename T>
T nextAnswer(std::deque<T>& script) {
    T answer{};
    if (!script.empty()) {
        answer = script.front();
        script.pop_front();
    }
    return answer;
}

// Answers every dialog from its script and records what was asked.
class ScriptedDialogs final : public skerrow::test::QuietDialogs {
public:
    std::deque<bool> confirms;
    QStringList questions;
    QStringList questionTexts;
    std::deque<QString> typedPasswords;  // each goes through the validator in turn
    QStringList validatorAnswers;        // "" for accepted
    int unlockAsks = 0;
    QStringList unlockNames;
    std::optional<Unlock> lastUnlock;
    bool chooseRecoveryKey = false;  // the next unlock form is left through its recovery option
    std::deque<std::pair<QString, QString>> recoveryTries;  // recovery key, new password
    QStringList recoveryAnswers;                            // "" for reset
    int recoveryAsks = 0;
    QList<Notice> notices;
    QStringList newPasswordNames;
    std::deque<std::optional<NewPassword>> newPasswords;
    int newPasswordAsks = 0;
    QStringList recoveryKeys;
    std::optional<NewVault> newVault;
    std::optional<QString> picked;
    std::optional<QStringList> pickedFiles;

    QCoro::Task<std::optional<QStringList>> pickFiles(QWidget*, bool, bool) override { co_return pickedFiles; }
    std::function<void(const Question&)> whenAsked;  // runs as each question comes, before its answer
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        questions << q.title;
        questionTexts << q.text;
        if (whenAsked) whenAsked(q);
        co_return nextAnswer(confirms);  // no answer left: declined
    }
    QCoro::Task<UnlockAnswer> askPassword(QWidget*, Unlock request) override {
        ++unlockAsks;
        unlockNames << request.vaultName;
        lastUnlock = request;
        if (chooseRecoveryKey) {
            chooseRecoveryKey = false;
            co_return UnlockAnswer{std::nullopt, true};
        }
        while (!typedPasswords.empty()) {
            const QString typed = typedPasswords.front();
            typedPasswords.pop_front();
            const std::optional<QString> error = co_await request.validator(typed);
            validatorAnswers << error.value_or(QString());
            if (!error) co_return UnlockAnswer{typed, false};
        }
        co_return UnlockAnswer{};
    }
    QCoro::Task<std::optional<NewPassword>> askNewPassword(QWidget*, QString name) override {
        ++newPasswordAsks;
        newPasswordNames << name;
        co_return nextAnswer(newPasswords);
    }
    std::function<void()> whenRecoveryKeyShown;
    QList<bool> recoveryKeysMandatory;
    QCoro::Task<bool> showRecoveryKey(QWidget*, QString key, bool mandatory) override {
        recoveryKeys << key;
        recoveryKeysMandatory << mandatory;
        if (whenRecoveryKeyShown) whenRecoveryKeyShown();
        co_return true;
    }
    QList<ThrottleState> recoveryThrottles;
    // Each try verifies its key; the new password is answered only when the key opened the vault
    // (an empty one cancels that step).
    QCoro::Task<bool> askRecoveryReset(QWidget*, RecoveryEntry entry) override {
        ++recoveryAsks;
        recoveryThrottles << entry.throttle;
        while (!recoveryTries.empty()) {
            const QString key = recoveryTries.front().first;
            const QString password = recoveryTries.front().second;
            recoveryTries.pop_front();
            const size_t queued = changedPasswords.size();
            changedPasswords.push_front(
                password.isEmpty() ? std::nullopt : std::optional<NewPassword>(NewPassword{password, std::nullopt}));
            const RecoveryVerdict verdict = co_await entry.reset(key);
            if (changedPasswords.size() > queued) changedPasswords.pop_front();
            using O = RecoveryVerdict::Outcome;
            recoveryAnswers << (verdict.outcome == O::reset       ? QString()
                                : verdict.outcome == O::cancelled ? QStringLiteral("cancelled")
                                                                  : verdict.error);
            if (verdict.outcome == O::reset) co_return true;
        }
        co_return false;
    }
    QCoro::Task<void> inform(QWidget*, Notice notice) override {
        notices << notice;
        co_return;
    }
    QCoro::Task<std::optional<NewVault>> askNewVault(QWidget*, QString) override { co_return newVault; }
    QCoro::Task<std::optional<QString>> pickFolder(QWidget*, QString, QString) override {
        const std::optional<QString> p = picked;  // a member named in co_return would be moved from
        co_return p;
    }
    // The open-vault dialog answers picked; its requests are kept.
    QList<OpenVaultRequest> openVaultRequests;
    bool openVaultSync = false;  // left through "Sync from Cloud"
    QCoro::Task<OpenVaultAnswer> askOpenVault(QWidget*, OpenVaultRequest request) override {
        openVaultRequests << request;
        if (openVaultSync) co_return OpenVaultAnswer{std::nullopt, true};
        const std::optional<QString> p = picked;
        co_return OpenVaultAnswer{p, false};
    }
    // The vault picker: the listed row of that index, or (-1) the folder picked as browsed; then
    // typedPasswords through its verification until one passes. A refused target is recorded and
    // the picker cancelled.
    std::deque<std::optional<int>> pickerRows;
    QList<QStringList> pickerLabels;  // the rows listed, per picker shown
    QStringList pickerRefusals;
    bool pickerKeepCreated = true;  // the copy's check box
    QCoro::Task<std::optional<VaultPickerResult>> pickTransferVault(QWidget*, VaultPickerRequest request) override {
        const QList<VaultPickerRow> rows = vaultPickerRows(request.currentVaultPath, request.recentPaths);
        QStringList labels;
        for (const VaultPickerRow& r : rows) labels << r.label;
        pickerLabels << labels;
        const std::optional<int> pick = nextAnswer(pickerRows);
        if (!pick || *pick >= int(rows.size())) co_return std::nullopt;
        VaultPickerRow row;
        if (*pick < 0) {
            if (!picked) co_return std::nullopt;
            row = {*picked, readVaultLabel(*picked), QFileInfo(*picked + QStringLiteral("/mk.json")).isFile(), true};
        } else {
            row = rows[*pick];
        }
        const bool keep = request.move || pickerKeepCreated;
        if (!row.isEncrypted) co_return VaultPickerResult{row.path, row.label, false, keep, row.isBrowsed};
        if (request.refuse) {
            if (const std::optional<QString> refused = request.refuse(row.path)) {
                pickerRefusals << *refused;
                co_return std::nullopt;
            }
        }
        while (!typedPasswords.empty()) {
            const QString typed = typedPasswords.front();
            typedPasswords.pop_front();
            const std::optional<QString> failure = co_await request.verify(row.path, typed);
            validatorAnswers << (failure ? vaultPickerFailureText(*failure) : QString());
            if (!failure) co_return VaultPickerResult{row.path, row.label, true, keep, row.isBrowsed};
        }
        co_return std::nullopt;
    }

    std::deque<std::optional<int>> choices;
    QList<Choice> choicesShown;
    QCoro::Task<std::optional<int>> choose(QWidget*, Choice choice) override {
        choicesShown << choice;
        co_return nextAnswer(choices);
    }

    std::deque<VaultChoice> switcherChoices;
    QList<VaultSwitcher> switchersShown;
    QCoro::Task<VaultChoice> showVaultSwitcher(QWidget*, VaultSwitcher content) override {
        switchersShown << content;
        co_return nextAnswer(switcherChoices);
    }
    std::deque<std::optional<QString>> texts;
    QList<TextRequest> textRequests;
    QCoro::Task<std::optional<QString>> askText(QWidget*, TextRequest request) override {
        textRequests << request;
        co_return nextAnswer(texts);
    }
    std::deque<std::optional<QDate>> dates;
    QList<DateRequest> dateRequests;
    QCoro::Task<std::optional<QDate>> pickDate(QWidget*, DateRequest request) override {
        dateRequests << request;
        co_return nextAnswer(dates);
    }
    std::deque<std::optional<NewPassword>> changedPasswords;
    QList<ChangePassword> changeRequests;
    QCoro::Task<std::optional<NewPassword>> askChangedPassword(QWidget*, ChangePassword request) override {
        changeRequests << request;
        co_return nextAnswer(changedPasswords);
    }
    std::deque<std::optional<NewPassword>> newNotePasswords;
    QStringList newNotePasswordTitles;
    QCoro::Task<std::optional<NewPassword>> askNewNotePassword(QWidget*, QString noteTitle) override {
        newNotePasswordTitles << noteTitle;
        co_return nextAnswer(newNotePasswords);
    }
    std::deque<std::optional<QuickReminder>> quickReminders;
    QList<QuickReminderRequest> reminderRequests;
    QCoro::Task<std::optional<QuickReminder>> askQuickReminder(QWidget*, QuickReminderRequest request) override {
        reminderRequests << request;
        co_return nextAnswer(quickReminders);
    }
    std::deque<std::optional<NoteReminderResult>> noteReminders;
    QList<NoteReminderRequest> noteReminderRequests;
    QCoro::Task<std::optional<NoteReminderResult>> askNoteReminder(QWidget*, NoteReminderRequest request) override {
        noteReminderRequests << request;
        co_return nextAnswer(noteReminders);
    }
};

void makeVault(const QString& folder, const QString& password, const QStringList& titles = {}) {
    test::TestVaultSession s(folder, password, VaultSession::DerivedIndexStart::off);
    for (const QString& t : titles) {
        notes::CreateRequest r;
        r.title = t;
        r.markdown = QStringLiteral("body of ") + t;
        run(s->notes().create(std::move(r)));
    }
}

class HomePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(data.path());
        UnlockThrottle::instance().resetForTests();
        DialogService::install(&dialogs);
        setLocale(QStringLiteral("en"));
        noDailyBackup();
        // Each test starts from an idle status: a signal left by the last test's teardown
        // (its panes' drafts cancelled as the app goes) would otherwise hide this test's own.
        SignalService::instance().resetForTesting();
    }
    void TearDown() override {
        // The test's own hooks hold its locals, gone by now (a failed assertion returns from the
        // body with an opening still running): they go before anything else gets a turn.
        if (app && app->homePage()) app->homePage()->windowVault().setStepListener({});
        dialogs.whenAsked = {};
        dialogs.whenRecoveryKeyShown = {};
        settle();
        // The vault closes while the window stands, as the quit path does: its close waits for
        // the history snapshots the panes started, which the page's own end would not.
        if (VaultSession* s = VaultSession::current()) run(s->close());
        window.reset();
        app.reset();
        // The window's and the app's timers held the test's clock: it goes only after them.
        testClock.reset();
        waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 5000);
        if (VaultSession* s = VaultSession::current()) run(s->close());
        // The settings are the fixture's: a save the vault's close or the page's end left
        // writing (the recent vaults) resumes on them once its file is written, which on a busy
        // machine came in the next test, after they had gone.
        waitUntil([this] { return !settings.isWriting(); });
        // A turn the services' start asked for after the last of those waits ends it.
        QTest::qWait(20);
        DialogService::install(nullptr);
        UnlockThrottle::instance().resetForTests();
        AppPaths::setAppDataDirOverride({});
    }
    // Settings saves still talking to the credential store finish before their service goes.
    // So do the tag saves the last scan started: a frame left suspended on its write leaks.
    void settle() {
        if (app) waitUntil([&] { return app->savesInFlight() == 0; });
        if (VaultSession* s = VaultSession::current()) run(s->tags().flushWrites());
        QTest::qWait(50);
    }
    static void setLocale(const QString& code) { S::load(QLocale(code)); }
    // A manual clock for the rest of the test. The fixture keeps it, not the test's body: a
    // failed assertion leaves the body (and its locals) while the page's timers still hold it.
    ScopedManualClock& manualClock() { return testClock.emplace(); }
    QString folder(const QString& name) const { return QDir(vaults.path()).filePath(name); }

    HomePage& start() {
        app = std::make_unique<NotesApp>(settings);
        window = std::make_unique<QMainWindow>();
        window->resize(1000, 720);
        app->build();
        app->setMainWindow(window.get());
        window->show();
        QCoreApplication::processEvents();
        return *app->homePage();
    }
    void launch(HomePage& home) {
        launched = std::make_unique<QCoro::Task<void>>(home.bootstrapOnLaunch());
    }
    // Launched and past its first screen's choice (gate, unlock or the last vault).
    [[nodiscard]] bool launchIdle(HomePage& home) {
        launch(home);
        return waitUntil([&] { return !home.windowVault().bootstrapping(); });
    }
    // The vault opened through the unlock form with the password typed.
    [[nodiscard]] bool openTyped(HomePage& home, const QString& vault, const QString& password = QStringLiteral("pw")) {
        dialogs.typedPasswords = {password};
        return finish(home.windowVault().openVault(vault));
    }
    // A new vault of one note "Alpha" opened, its pane loaded, the commands bound and the
    // window active; none when a step did not end.
    HomePage* startWithOneNote(const QString& name) {
        const QString vault = folder(name);
        makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
        initializeCommands();
        HomePage& home = start();
        if (!launchIdle(home) || !openTyped(home, vault)) return nullptr;
        if (!waitUntil([&] { return home.noteModel()->rowCount() == 1 && home.pane() && home.pane()->isLoaded(); }))
            return nullptr;
        QApplication::setActiveWindow(window.get());
        return &home;
    }
    // The panel open over the window, if any.
    ModalOverlay* shownOverlay() const {
        for (ModalOverlay* o : window->findChildren<ModalOverlay*>())
            if (!o->isDismissed()) return o;
        return nullptr;
    }
    void seedLastUsed(const QString& path) {
        VaultRegistry registry(settings);
        run(registry.setLastUsed(path));
    }
    void typeOnUnlockScreen(HomePage& home, const QString& text) {
        ASSERT_TRUE(waitUntil([&] { return home.unlockScreen() != nullptr; }));
        PasswordForm* form = home.unlockScreen()->form();
        form->field()->setText(text);
        form->unlockButton()->click();
    }

    // No backup of a test's vault into the user's documents folder while it runs: stored
    // before the test's first start, so that every loading of the settings finds it.
    void noDailyBackup() {
        AppSettings s;
        s.autoBackupEnabled = false;
        run(settings.saveApp(s));
    }
    test::TempDir data;
    test::TempDir vaults;
    CredentialStore store{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    SettingsService settings{store};
    ScriptedDialogs dialogs;
    std::optional<ScopedManualClock> testClock;  // before the app, so that it goes after it
    std::unique_ptr<NotesApp> app;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<QCoro::Task<void>> launched;
};

// Every operable control in the tree carries an accessible name; so does every other stop of
// the Tab key (a screen reader announces it by its name alone).
[[maybe_unused]] QStringList unnamedControls(QWidget* root) {
    QStringList unnamed;
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(root) || !w->isEnabled()) continue;
        const bool tabStop = (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
        const bool operable = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                              qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) || tabStop;
        if (!operable) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) {
            QString where = QStringLiteral("%1(%2)").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
            if (QWidget* p = w->parentWidget())
                where += QStringLiteral(" in %1(%2)").arg(QString::fromLatin1(p->metaObject()->className()), p->objectName());
            unnamed << where;
        }
    }
    return unnamed;
}


class HomePageNoteActionsTest : public HomePageTest {
protected:
    // The vault open with its notes listed and the first one shown.
    HomePage& openWith(const QStringList& titles, bool multiTab = true) {
        const QString vault = folder(QStringLiteral("Actions"));
        makeVault(vault, QStringLiteral("pw"), titles);
        initializeCommands();
        HomePage& home = start();
        app->updateFullSettings(app->settings().copyWith({.enableMultiTab = multiTab}));
        EXPECT_TRUE(launchIdle(home));
        EXPECT_TRUE(openTyped(home, vault));
        EXPECT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == titles.size() && home.currentEntry(); }));
        return home;
    }
    static std::shared_ptr<NoteEntry> listed(HomePage& home, const QString& title) {
        for (const auto& n : home.noteListEngine().notes())
            if (n->title() == title) return n;
        return nullptr;
    }
    static const NoteMenuCallbacks& menu(HomePage& home) { return home.noteListPanel()->body()->menuCallbacks(); }
    // Shown now, or waiting its turn behind other messages.
    static bool snackShows(HomePage& home, const QString& text) {
        return waitUntil([&] { return home.snackBar()->text() == text || home.snackBar()->queuedTexts().contains(text); });
    }
};

}  // namespace
