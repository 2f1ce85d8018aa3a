// home_page_demo: the main window's home page on a sample vault, for screenshots and for the
// time from an accepted password to the note list.
//
//   home_page_demo --shots DIR [--lang en|zh]
//   home_page_demo --bench N
//   home_page_demo --switch-bench N
//
// --shots saves splash.png, unlock-error.png, gate.png, notes.png and quit.png into DIR: the
// launch splash, the unlock screen after a wrong password, the vault gate, the notes with one
// open, link-dialog.png and link-dialog-end.png (the link dialog with another note's blocks, its list scrolled to the end), notes-renamed.png (the open note renamed by its title field), link-create-offer.png (a wiki link to a missing note),
// kind-picker.png (Ctrl+Shift+K), new-note-unsaved.png (a new note whose write failed, Retry offered),
// vault-centre-data.png (the vault centre's data section with the daily backup),
// package-import.png and package-cancelled.png (a notes package import under way, and its
// report once cancelled), import-failures.png (the orange summary of an import with failures), about.png (the About dialog), quick-reminder.png, note-reminder.png (the note menu's reminder dialog on a repeating reminder) and the quit confirmation; then create-vault.png, new-password.png, recovery-key.png,
// and unlock-switch.png: the gate's panels for a new vault, its recovery key, and the password
// panel of a switch to it.
// Settings, registry and the sample vault live in a temporary folder.
//
// --bench N makes a vault of N notes through the store, then launches the page on it, types
// the password on the unlock screen and prints one JSON line: the time from the accepted
// password to the note list shown, and the largest gap of a 10 ms probe timer on the UI thread
// in that time.
//
// --switch-bench N makes two vaults of N notes, opens the first, then switches to the second
// (its password typed in the opening's password panel) and prints one JSON line: the time from
// the accepted password to the second vault's note list, and the largest UI gap in that time;
// then the same back to the first vault. --pause sets the wait after each opening (by default
// long enough for a vault's own start-up work to end before the next switch).

#include "bench_backups.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "core/commands/command_registry.h"
#include "core/sync/vault_identity.h"
#include "demo_window.h"
#include "main/home_page.h"
#include "main/note_actions.h"
#include "main/notes_app.h"
#include "main/reminder_step.h"
#include "main/vault_centre_host.h"
#include "main/window_notes.h"
#include "main/window_vault.h"
#include "notes_package_writer.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "services/notes/note_creation_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/vault_transfer.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/home/snack_bar.h"
#include "ui/home/snack_bar.h"
#include "ui/sidebar/note_list_model.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/vault_centre/maintenance_center_panel.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "utils/wait_for.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/master_password_dialog.h"
#include "widgets/dialogs/screen_fade.h"
#include "widgets/dialogs/vault_screens.h"
#include "widgets/rich_doc_editor/link_dialog.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QAction>
#include <QProgressBar>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <mutex>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: home_page_demo --shots DIR [--lang en|zh]\n"
    "       home_page_demo --bench N\n"
    "       home_page_demo --switch-bench N [--pause MS] [--trace]\n"
    "  --shots DIR   save screenshots (PNG) of every screen and panel of the vault session into DIR\n"
    "  --lang en|zh  the language of the screenshots (default en)\n"
    "  --bench N     time a vault of N notes from the accepted password to the note list\n"
    "  --switch-bench N  time switching between two vaults of N notes each\n"
    "  --pause MS    with --switch-bench: wait MS (0 to 60000, default 3000) after each opening before\n"
    "                the next switch; 0 switches while the opened vault still rebuilds its derived index\n"
    "  --trace       with --switch-bench: print each switch's log lines and UI gaps of 50 ms or more\n"
    "                (ms since the accepted password) to stderr\n";

// The window's own dialogs, with the file picker answered by the demo.
class PickingDialogs final : public DialogService {
public:
    explicit PickingDialogs(DialogService& real) : real_(real) {}
    QStringList files;
    QCoro::Task<bool> confirm(QWidget* h, Question q) override { return real_.confirm(h, std::move(q)); }
    QCoro::Task<UnlockAnswer> askPassword(QWidget* h, Unlock r) override { return real_.askPassword(h, std::move(r)); }
    QCoro::Task<std::optional<NewPassword>> askNewPassword(QWidget* h, QString n) override { return real_.askNewPassword(h, std::move(n)); }
    QCoro::Task<bool> showRecoveryKey(QWidget* h, QString k, bool m) override { return real_.showRecoveryKey(h, std::move(k), m); }
    QCoro::Task<bool> askRecoveryReset(QWidget* h, RecoveryEntry e) override {
        return real_.askRecoveryReset(h, std::move(e));
    }
    QCoro::Task<void> inform(QWidget* h, Notice n) override { return real_.inform(h, std::move(n)); }
    QCoro::Task<std::optional<NewVault>> askNewVault(QWidget* h, QString r) override { return real_.askNewVault(h, std::move(r)); }
    QCoro::Task<std::optional<QString>> pickFolder(QWidget* h, QString t, QString s) override {
        return real_.pickFolder(h, std::move(t), std::move(s));
    }
    QCoro::Task<QStringList> pickFiles(QWidget*, QString, QStringList, bool) override {
        QStringList out = files;
        co_return out;
    }

private:
    DialogService& real_;
};

int fail(const QString& message) {
    std::fprintf(stderr, "home_page_demo: %s\n", qPrintable(message));
    return 2;
}

bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QCoro::Task<std::optional<QString>> answer(QString password) { co_return password; }

void makeVault(const QString& folder, const QString& password, int notesCount) {
    VaultSession::Options o;
    o.vaultPath = folder;
    o.passwordPrompt = [password](QString) { return answer(password); };
    o.derivedIndex = VaultSession::DerivedIndexStart::off;
    std::shared_ptr<VaultSession> s = waitForTask(VaultSession::open(std::move(o)));
    // Created a few hundred at a time, so that their index saves join one another.
    constexpr int kWindow = 250;
    for (int first = 0; first < notesCount; first += kWindow) {
        std::vector<QCoro::Task<notes::CreateResult>> window;
        for (int i = first; i < std::min(notesCount, first + kWindow); ++i) {
            notes::CreateRequest r;
            r.title = QStringLiteral("Note %1").arg(i + 1);
            r.markdown = QStringLiteral("Line one of note %1\nLine two").arg(i + 1);
            window.push_back(s->notes().create(std::move(r)));
        }
        for (QCoro::Task<notes::CreateResult>& t : window) waitForTask(std::move(t));
    }
    waitForTask(s->close());
}

// One note of the given Markdown in the vault, written before the page opens it.
void addNote(const QString& folder, const QString& password, const QString& title, const QString& markdown) {
    VaultSession::Options o;
    o.vaultPath = folder;
    o.passwordPrompt = [password](QString) { return answer(password); };
    o.derivedIndex = VaultSession::DerivedIndexStart::off;
    std::shared_ptr<VaultSession> s = waitForTask(VaultSession::open(std::move(o)));
    notes::CreateRequest r;
    r.title = title;
    r.markdown = markdown;
    waitForTask(s->notes().create(std::move(r)));
    waitForTask(s->close());
}

struct Page : DemoWindow {
    std::unique_ptr<QCoro::Task<void>> launched;
    Page() : DemoWindow({1100, 720}) {}
    void launch() { launched = std::make_unique<QCoro::Task<void>>(home().bootstrapOnLaunch()); }
    bool shot(const QString& file) {
        // A screen that just came in has faded in completely.
        spinUntil([this] { return window.findChild<ScreenFade*>() == nullptr; }, ScreenFade::kDurationMs * 4);
        // Pending layouts and the widgets' own short animations (a clear button fading) end first.
        spinUntil([] { return false; }, 250);
        return window.grab().save(file, "PNG");
    }
};

int shots(const QString& dir, const QString& lang) {
    QDir().mkpath(dir);
    const QString vault = AppPaths::appDataDir() + QStringLiteral("/../Work");
    QDir().mkpath(vault);
    makeVault(vault, QStringLiteral("demo password"), 0);
    const QString tripTitle = lang == QLatin1String("zh") ? QStringLiteral("旅行计划") : QStringLiteral("Trip plan");
    addNote(vault, QStringLiteral("demo password"), tripTitle,
            lang == QLatin1String("zh")
                ? QStringLiteral("# 行李\n\n- [x] 帐篷\n- 炉子\n\n| 日期 | 地点 |\n|---|---|\n| 周一 |  |\n\n```sh\nrsync -a photos/ backup/\n```\n\n---\n\n> 早点出发\n")
                : QStringLiteral("# Packing\n\n- [x] Tent\n- Stove\n\n| Day | Place |\n|---|---|\n| Mon |  |\n\n```sh\nrsync -a photos/ backup/\n```\n\n---\n\n> Leave early\n"));
    // A second vault for the transfer's picker.
    const QString archive = AppPaths::appDataDir() + QStringLiteral("/../Archive");
    QDir().mkpath(archive);
    makeVault(archive, QStringLiteral("archive password"), 0);
    writeVaultLabel(archive, lang == QLatin1String("zh") ? QStringLiteral("归档") : QStringLiteral("Archive"));
    Page page;
    // Daily backups of the sample vault go into the temporary folder, never the user's documents.
    page.app.updateFullSettings(page.app.settings().copyWith({.locale = lang, .backupDir = AppPaths::appDataDir() + QStringLiteral("/../backups")}));
    HomePage& home = page.home();
    if (!page.shot(dir + QStringLiteral("/splash.png"))) return fail(QStringLiteral("cannot write ") + dir);

    waitForTask(VaultRegistry().setLastUsed(vault));
    page.launch();
    if (!spinUntil([&] { return home.unlockScreen() != nullptr; }, 60000)) return fail(QStringLiteral("no unlock screen"));
    PasswordForm* form = home.unlockScreen()->form();
    form->field()->setText(QStringLiteral("wrong"));
    form->unlockButton()->click();
    spinUntil([&] { return form->failures() == 1; }, 60000);
    page.shot(dir + QStringLiteral("/unlock-error.png"));
    form->field()->setText(QStringLiteral("demo password"));
    form->unlockButton()->click();
    if (!spinUntil([&] { return home.screen() == HomePage::Screen::notes; }, 60000)) return fail(QStringLiteral("vault did not open"));
    for (int i = 0; i < 3; ++i) {
        waitForTask(home.windowNotes().createNote());
        spinUntil([&] { return home.pane() && home.pane()->isLoaded(); }, 30000);
        home.pane()->controller().insertPlainText(
            localized(QStringLiteral("Groceries\nOat milk\nLemons\nCall the plumber on Tuesday"),
                      QStringLiteral("购物清单\n燕麦奶\n柠檬\n周二给水管工打电话")));
    }
    page.shot(dir + QStringLiteral("/notes.png"));
    // The link dialog (Ctrl+K) with another note's blocks loaded.
    {
        home.pane()->controller().universalLink();
        rich::LinkDialog* d = nullptr;
        spinUntil([&] { return (d = page.window.findChild<rich::LinkDialog*>()) != nullptr; }, 10000);
        if (d) {
            d->setTargetText(tripTitle);
            d->loadBlocks();
            spinUntil([&] { return !d->loading(); }, 10000);
            page.shot(dir + QStringLiteral("/link-dialog.png"));
            // The last rows of the block list.
            for (QListWidget* list : d->findChildren<QListWidget*>())
                if (list->count() == int(d->blocks().size())) list->scrollToBottom();
            page.shot(dir + QStringLiteral("/link-dialog-end.png"));
            d->cancel();
            spinUntil([&] { return page.window.findChild<rich::LinkDialog*>() == nullptr; }, 5000);
        }
    }
    // The open note renamed through its title field: the list and the tab follow.
    {
        const QString renamed = localized(QStringLiteral("Shopping list"), QStringLiteral("购物清单"));
        QLineEdit* title = home.pane()->titleField();
        title->setFocus();
        title->setText(renamed);
        home.pane()->commitTitle(true);
        spinUntil([&] { return home.noteModel()->rowCount() > 0 && home.noteModel()->at(0).title == renamed; }, 10000);
        page.shot(dir + QStringLiteral("/notes-renamed.png"));
    }
    {
        // The vault centre's data section, with the daily backup at its time.
        home.vaultCentreButton()->click();
        spinUntil([&] { return home.vaultCentre().panel() != nullptr; }, 10000);
        if (auto* panel = home.vaultCentre().panel()) panel->selectSection(vault_centre::Section::data);
        spinUntil([] { return false; }, 400);
        page.shot(dir + QStringLiteral("/vault-centre-data.png"));
        home.vaultCentre().close();
        spinUntil([] { return false; }, 300);
        // A notes package import under way, then cancelled.
        const QString package = AppPaths::appDataDir() + QStringLiteral("/../big.qvn");
        writeNotesPackage(package, 4000, "Imported", "A note from the package.\n");
        PickingDialogs picking(DialogService::instance());
        picking.files = {package};
        DialogService::install(&picking);
        auto importing = home.vaultCentre().importNotesPackage();
        QLabel* progress = nullptr;
        spinUntil([&] {
            for (QLabel* l : page.window.findChildren<QLabel*>())
                if (l->isVisible() && l->text().contains(QStringLiteral("/4000"))) progress = l;
            return progress != nullptr;
        }, 120000);
        page.shot(dir + QStringLiteral("/package-import.png"));
        for (QPushButton* b : page.window.findChildren<QPushButton*>())
            if (b->isVisible() && b->accessibleName() == localized(QStringLiteral("Cancel import"), QStringLiteral("取消导入"))) b->click();
        spinUntil([&] { return importing.isReady(); }, 120000);
        DialogService::install(nullptr);
        spinUntil([] { return false; }, 300);
        page.shot(dir + QStringLiteral("/package-cancelled.png"));
        // The summary of an import with failures stands out in orange.
        while (home.snackBar()->queued() > 0 || !home.snackBar()->text().isEmpty()) spinUntil([] { return false; }, 200);
        home.showSnack(localized(QStringLiteral("Import complete: 1 succeeded, 2 failed"), QStringLiteral("导入完成：成功 1 个，失败 2 个")), 3000, true);
        spinUntil([] { return false; }, 200);
        page.shot(dir + QStringLiteral("/import-failures.png"));
    }
    // A wiki link to a note that does not exist: the offer to create it, declined.
    {
        auto following = home.windowNotes().openLinkedNote(localized(QStringLiteral("Project ideas"), QStringLiteral("项目构想")));
        spinUntil([&] { return page.window.findChild<ModalOverlay*>() != nullptr; }, 10000);
        page.shot(dir + QStringLiteral("/link-create-offer.png"));
        if (ModalOverlay* o = page.window.findChild<ModalOverlay*>()) o->dismiss();
        spinUntil([&] { return following.isReady(); }, 10000);
    }
    // The kind picker (Ctrl+Shift+K): a menu window of its own, so the screen is grabbed.
    if (QMenu* kinds = home.noteActions().showKindPicker()) {
        spinUntil([] { return false; }, 400);
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/kind-picker.png"), "PNG");
        kinds->close();
    }
    // A new note whose write fails (its folder replaced by a file): open, unsaved, Retry offered.
    {
        const QString notesDir = QDir(vault).filePath(QStringLiteral("notes"));
        const QString aside = notesDir + QStringLiteral(".aside");
        if (QDir().rename(notesDir, aside)) {
            QFile blocker(notesDir);
            if (blocker.open(QIODevice::WriteOnly)) blocker.close();
            auto making = home.windowNotes().createNote();
            spinUntil([&] { return home.snackBar()->actionButton() && home.snackBar()->actionButton()->isVisible(); }, 30000);
            spinUntil([] { return false; }, 300);
            page.shot(dir + QStringLiteral("/new-note-unsaved.png"));
            QFile::remove(notesDir);
            QDir().rename(aside, notesDir);
            if (QPushButton* retry = home.snackBar()->actionButton()) retry->click();
            spinUntil([&] { return making.isReady() && home.windowVault().session()->creation().inflightCount() == 0; }, 30000);
            spinUntil([] { return false; }, 300);
        }
    }
    // The list searched, then filtered to the pinned notes.
    for (const QString& title : {localized(QStringLiteral("Garden plans"), QStringLiteral("花园计划")),
                                 localized(QStringLiteral("Weekly review"), QStringLiteral("每周回顾")),
                                 localized(QStringLiteral("Trip plans for May"), QStringLiteral("五月旅行计划"))}) {
        notes::CreateRequest made;
        made.title = title;
        made.tagNames = {localized(QStringLiteral("plans"), QStringLiteral("计划"))};
        waitForTask(home.windowVault().session()->notes().create(std::move(made)));
    }
    waitForTask(home.windowNotes().rescan());
    NoteListPanel* list = home.noteListPanel();
    list->searchField()->setText(localized(QStringLiteral("plan"), QStringLiteral("计划")));
    spinUntil([&] { return home.noteModel()->rowCount() == 3; }, 5000);
    page.shot(dir + QStringLiteral("/notes-search.png"));
    waitForTask(home.windowNotes().openNote(home.noteModel()->at(1).id));
    list->pinButton()->click();
    spinUntil([&] { return list->pinButton()->isEnabled(); }, 10000);
    list->searchField()->clear();
    for (QAction* a : list->filterMenu()->actions())
        if (a->isCheckable() && a->text() == localized(QStringLiteral("Pinned Only"), QStringLiteral("仅置顶"))) a->trigger();
    spinUntil([&] { return home.noteModel()->rowCount() == 1; }, 5000);
    page.shot(dir + QStringLiteral("/notes-filtered.png"));
    // The vault switcher, the transfer's vault picker and its password, the password change
    // panels, and the unlock screen after an auto-lock.
    waitForTask(VaultRegistry().addRecent(archive));
    auto dismissPanel = [&] {
        if (auto* overlay = page.window.findChild<ModalOverlay*>()) overlay->dismiss();
        spinUntil([] { return false; }, 300);
    };
    auto switcher = home.windowVault().showVaultSwitcher();
    spinUntil([] { return false; }, 400);
    page.shot(dir + QStringLiteral("/switcher.png"));
    dismissPanel();
    auto copying = home.noteActions().moveOrCopyToVault(home.currentEntry(), VaultTransferMode::copy);
    spinUntil([] { return false; }, 400);
    page.shot(dir + QStringLiteral("/transfer-picker.png"));
    // The picker chose the only other vault itself and asks its password in its own field.
    QLineEdit* targetPassword = nullptr;
    spinUntil([&] {
        targetPassword = page.window.findChild<QLineEdit*>(QStringLiteral("pickerPassword"));
        return targetPassword && targetPassword->isVisible();
    }, 30000);
    if (!targetPassword || !targetPassword->isVisible()) return fail(QStringLiteral("no password field for the target vault"));
    targetPassword->setText(QStringLiteral("archive password"));
    emit targetPassword->returnPressed();
    spinUntil([&] { return copying.isReady(); }, 60000);
    spinUntil([] { return false; }, 300);
    page.shot(dir + QStringLiteral("/transfer-done.png"));
    auto changing = home.windowVault().changeVaultPassword();
    spinUntil([] { return false; }, 400);
    page.shot(dir + QStringLiteral("/password-current.png"));
    MasterPasswordDialog* current = nullptr;
    for (MasterPasswordDialog* d : page.window.findChildren<MasterPasswordDialog*>())
        if (d->isVisible()) current = d;
    if (!current) return fail(QStringLiteral("no current-password panel"));
    current->passwordField()->setText(QStringLiteral("demo password"));
    current->confirmButton()->click();
    spinUntil([] { return false; }, 1500);
    page.shot(dir + QStringLiteral("/password-new.png"));
    for (QPushButton* b : page.window.findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == localized(QStringLiteral("Cancel"), QStringLiteral("取消"))) b->click();
    spinUntil([] { return false; }, 300);
    spinUntil([&] { return changing.isReady(); }, 30000);
    auto locking = home.windowVault().autoLock();
    if (!spinUntil([&] { return home.unlockScreen() != nullptr; }, 60000)) return fail(QStringLiteral("no unlock screen after the lock"));
    page.shot(dir + QStringLiteral("/auto-lock.png"));
    home.unlockScreen()->form()->field()->setText(QStringLiteral("demo password"));
    home.unlockScreen()->form()->unlockButton()->click();
    spinUntil([&] { return locking.isReady() && home.screen() == HomePage::Screen::notes; }, 60000);

    // About, through the command the palette and the menu run.
    if (!CommandRegistry::instance().execute(QStringLiteral("help.about"))) return fail(QStringLiteral("help.about is not bound"));
    spinUntil([] { return false; }, 300);
    page.shot(dir + QStringLiteral("/about.png"));
    if (auto* about = page.window.findChild<ModalOverlay*>()) about->dismiss();
    spinUntil([] { return false; }, 300);
    // The quick reminder dialog, as Ctrl+Shift+R opens it.
    auto reminding = home.reminders().showQuickReminderDialog(QDateTime(QDate(2027, 3, 5), QTime(9, 0)));
    spinUntil([] { return false; }, 300);
    page.shot(dir + QStringLiteral("/quick-reminder.png"));
    if (auto* dialog = page.window.findChild<ModalOverlay*>()) dialog->dismiss();
    spinUntil([] { return false; }, 300);
    // The note menu's reminder on the open note, which repeats on Mondays and Fridays until June.
    if (const std::shared_ptr<NoteEntry> note = home.currentEntry()) {
        EncryptedRepo::MutatorList seed;
        seed.emplace_back(note->id(), [](IndexRecord& r) {
            r.setRemindAtMs(QDateTime(QDate(2027, 3, 5), QTime(9, 30)).toMSecsSinceEpoch());
            r.setRecurringPattern(QStringLiteral("custom"));
            r.setRecurringDays(QStringLiteral("1,5"));
            r.setRecurringEndMs(QDateTime(QDate(2027, 6, 1), QTime(0, 0)).toMSecsSinceEpoch());
        });
        waitForTask(home.windowVault().session()->store().batchUpdateMeta(std::move(seed)));
        auto setting = home.noteActions().setNoteReminder(note);
        spinUntil([] { return false; }, 300);
        page.shot(dir + QStringLiteral("/note-reminder.png"));
        if (auto* dialog = page.window.findChild<ModalOverlay*>()) dialog->dismiss();
        spinUntil([&] { return setting.isReady(); }, 5000);
    }
    auto quitting = home.windowVault().quit();
    spinUntil([] { return false; }, 300);
    page.shot(dir + QStringLiteral("/quit.png"));
    waitForTask(home.windowVault().session()->close());

    // The gate: a second page with the vault closed and opening at launch turned off.
    Page gatePage;
    gatePage.app.updateFullSettings(gatePage.app.settings().copyWith({.openLastVaultOnLaunch = false, .locale = lang}));
    gatePage.launch();
    spinUntil([&] { return !gatePage.home().windowVault().bootstrapping(); }, 30000);
    spinUntil([] { return false; }, 200);
    gatePage.shot(dir + QStringLiteral("/gate.png"));

    // The gate's panels for a new vault: name and folder, the password twice, the recovery key.
    HomePage& gateHome = gatePage.home();
    auto creating = gateHome.windowVault().createVaultFromGate();
    spinUntil([] { return false; }, 200);
    QLineEdit* name = nullptr;
    spinUntil([&] {
        for (QLineEdit* e : gatePage.window.findChildren<QLineEdit*>())
            if (e->isVisible() && !name) name = e;
        return name != nullptr;
    }, 30000);
    if (!name) return fail(QStringLiteral("no create-vault panel"));
    name->setText(localized(QStringLiteral("Travel Journal"), QStringLiteral("旅行日记")));
    // The new vault goes into the temporary folder, not the user's documents.
    QLineEdit* folderField = nullptr;
    for (QLineEdit* e : name->parentWidget()->findChildren<QLineEdit*>())
        if (e != name) folderField = e;
    if (!folderField) return fail(QStringLiteral("no folder field"));
    folderField->setText(AppPaths::appDataDir() + QStringLiteral("/../Travel Journal"));
    gatePage.shot(dir + QStringLiteral("/create-vault.png"));
    for (QPushButton* b : gatePage.window.findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == localized(QStringLiteral("Create Vault"), QStringLiteral("创建笔记库"))) b->click();
    MasterPasswordDialog* newPassword = nullptr;
    auto passwordPanel = [&] {
        for (MasterPasswordDialog* d : gatePage.window.findChildren<MasterPasswordDialog*>())
            if (d->isVisible() && d->confirmField() && d->hintField()) newPassword = d;
        return newPassword != nullptr;
    };
    if (!spinUntil(passwordPanel, 30000)) return fail(QStringLiteral("no new-password panel"));
    spinUntil([] { return false; }, 500);
    gatePage.shot(dir + QStringLiteral("/new-password.png"));
    newPassword->passwordField()->setText(QStringLiteral("travel pass"));
    newPassword->confirmField()->setText(QStringLiteral("travel pass"));
    newPassword->hintField()->setText(localized(QStringLiteral("where we met"), QStringLiteral("我们相遇的地方")));
    newPassword->confirmButton()->click();
    if (!spinUntil([&] { return gatePage.window.findChild<QLabel*>(QStringLiteral("recoveryKeyText")) != nullptr; }, 60000))
        return fail(QStringLiteral("no recovery key panel"));
    spinUntil([] { return false; }, 200);
    gatePage.shot(dir + QStringLiteral("/recovery-key.png"));
    gatePage.window.findChild<QCheckBox*>(QStringLiteral("recoveryKeyConfirm"))->setChecked(true);
    gatePage.window.findChild<QPushButton*>(QStringLiteral("recoveryKeySaved"))->click();
    spinUntil([&] { return creating.isReady(); }, 60000);
    const QString travel = gateHome.windowVault().session() ? gateHome.windowVault().session()->vaultPath() : QString();

    // Back to the first vault, so that the new one is closed ...
    auto back = gateHome.windowVault().openVault(vault);
    // Switching asks the other vault's password in the window's password panel.
    MasterPasswordDialog* first = nullptr;
    if (!spinUntil([&] {
            for (MasterPasswordDialog* d : gatePage.window.findChildren<MasterPasswordDialog*>())
                if (d->isVisible()) first = d;
            return first != nullptr;
        }, 60000)) {
        gatePage.shot(dir + QStringLiteral("/debug-open.png"));
        return fail(QStringLiteral("no unlock panel"));
    }
    first->passwordField()->setText(QStringLiteral("demo password"));
    first->confirmButton()->click();
    spinUntil([&] { return back.isReady(); }, 60000);
    // ... then its password panel, cancelled.
    auto again = gateHome.windowVault().openVault(travel);
    MasterPasswordDialog* second = nullptr;
    if (!spinUntil([&] {
            for (MasterPasswordDialog* d : gatePage.window.findChildren<MasterPasswordDialog*>())
                if (d->isVisible() && d != first) second = d;
            return second != nullptr;
        }, 60000))
        return fail(QStringLiteral("no unlock panel for the new vault"));
    spinUntil([] { return false; }, 500);
    gatePage.shot(dir + QStringLiteral("/unlock-switch.png"));
    if (second->leftButton()) second->leftButton()->click();
    spinUntil([&] { return again.isReady(); }, 60000);
    spinUntil([] { return false; }, 200);
    if (gateHome.windowVault().session()) waitForTask(gateHome.windowVault().session()->close());
    std::printf("%s\n", qPrintable(dir));
    return 0;
}

int bench(int count) {
    const QString vault = AppPaths::appDataDir() + QStringLiteral("/../Big");
    QDir().mkpath(vault);
    QElapsedTimer made;
    made.start();
    makeVault(vault, QStringLiteral("bench password"), count);
    const qint64 makeMs = made.elapsed();
    waitForTask(VaultRegistry().setLastUsed(vault));
    Page page;
    page.app.updateFullSettings(withBenchBackups(page.app.settings()));
    HomePage& home = page.home();
    page.launch();
    if (!spinUntil([&] { return home.unlockScreen() != nullptr; }, 120000)) return fail(QStringLiteral("no unlock screen"));
    PasswordForm* form = home.unlockScreen()->form();
    QElapsedTimer accepted;
    QObject::connect(form, &PasswordForm::submitted, [&accepted] { accepted.start(); });
    // The probe: the largest gap between two ticks of a 10 ms timer once the password is accepted.
    qint64 gap = 0;
    QElapsedTimer tick;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (accepted.isValid() && tick.isValid()) gap = std::max(gap, tick.elapsed());
        tick.restart();
    });
    probe.start();
    // The derived index rebuilds after the list shows: outside the bound, inside the probe.
    auto rebuilt = std::make_shared<std::atomic<bool>>(false);
    const int sink = log::addSink([rebuilt](const QString& line) {
        if (line.contains(QLatin1String("[DerivedService] Rebuild completed"))) *rebuilt = true;
    });
    form->field()->setText(QStringLiteral("bench password"));
    form->unlockButton()->click();
    if (!spinUntil([&] { return home.screen() == HomePage::Screen::notes && home.noteModel()->rowCount() == count; }, 300000))
        return fail(QStringLiteral("the note list did not show"));
    const qint64 shownMs = accepted.elapsed();
    const bool rebuildSeen = spinUntil([&] { return rebuilt->load(); }, 300000);
    const qint64 rebuiltMs = accepted.elapsed();
    probe.stop();
    log::removeSink(sink);
    if (!rebuildSeen) return fail(QStringLiteral("the derived index did not finish rebuilding"));
    std::printf("{\"notes\":%d,\"makeMs\":%lld,\"passwordToListMs\":%lld,\"derivedRebuiltMs\":%lld,"
                "\"largestUiGapMs\":%lld}\n",
                count, (long long)makeMs, (long long)shownMs, (long long)rebuiltMs, (long long)gap);
    waitForTask(home.windowVault().session()->close());
    return 0;
}

// One switch to the vault: its password typed in the panel the opening shows; the time from the
// accepted password to its note list and the largest gap of a 10 ms probe timer meanwhile.
bool gTrace = false;

// With --trace: the log lines and the UI gaps of 50 ms or more, in ms since the accepted password.
class SwitchTrace {
public:
    explicit SwitchTrace(const QElapsedTimer& accepted) : accepted_(accepted) {
        if (!gTrace) return;
        sink_ = log::addSink([this](const QString& line) {
            const std::lock_guard<std::mutex> hold(mutex_);
            if (accepted_.isValid()) lines_ << QStringLiteral("%1 ms  %2").arg(accepted_.elapsed(), 6).arg(line.left(160));
        });
    }
    ~SwitchTrace() {
        if (!gTrace) return;
        log::removeSink(sink_);
        for (const QString& l : lines_) std::fprintf(stderr, "trace %s\n", qPrintable(l));
    }
    void gap(qint64 ms) {
        if (!gTrace || ms < 50) return;
        const std::lock_guard<std::mutex> hold(mutex_);
        lines_ << QStringLiteral("%1 ms  ---- UI gap of %2 ms ends").arg(accepted_.elapsed(), 6).arg(ms);
    }

private:
    const QElapsedTimer& accepted_;
    int sink_ = 0;
    std::mutex mutex_;
    QStringList lines_;
};

bool timeSwitch(Page& page, const QString& vault, const QString& password, int count, qint64& ms, qint64& gap) {
    HomePage& home = page.home();
    auto opened = std::make_unique<QCoro::Task<bool>>(home.windowVault().openVault(vault));
    PasswordForm* form = nullptr;
    if (!spinUntil(
            [&] {
                for (PasswordForm* f : page.window.findChildren<PasswordForm*>())
                    if (f->isVisible()) form = f;
                return form != nullptr;
            },
            60000))
        return false;
    QElapsedTimer accepted;
    QObject::connect(form, &PasswordForm::submitted, [&accepted] { accepted.start(); });
    SwitchTrace trace(accepted);
    gap = 0;
    QElapsedTimer tick;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (accepted.isValid() && tick.isValid()) {
            gap = std::max(gap, tick.elapsed());
            trace.gap(tick.elapsed());
        }
        tick.restart();
    });
    probe.start();
    form->field()->setText(password);
    form->unlockButton()->click();
    const bool shown = spinUntil(
        [&] {
            return home.windowVault().session() && home.windowVault().session()->vaultPath() == QDir::cleanPath(vault) &&
                   home.screen() == HomePage::Screen::notes && home.noteModel()->rowCount() == count;
        },
        300000);
    ms = accepted.isValid() ? accepted.elapsed() : -1;
    probe.stop();
    return shown;
}

int switchBench(int count, int pauseMs) {
    const QString a = QDir::cleanPath(AppPaths::appDataDir() + QStringLiteral("/../VaultA"));
    const QString b = QDir::cleanPath(AppPaths::appDataDir() + QStringLiteral("/../VaultB"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    QElapsedTimer made;
    made.start();
    makeVault(a, QStringLiteral("password a"), count);
    makeVault(b, QStringLiteral("password b"), count);
    const qint64 makeMs = made.elapsed();
    Page page;
    page.app.updateFullSettings(withBenchBackups(page.app.settings()));
    HomePage& home = page.home();
    page.launch();
    if (!spinUntil([&] { return !home.windowVault().bootstrapping(); }, 120000)) return fail(QStringLiteral("the launch did not end"));
    qint64 firstMs = 0, firstGap = 0, toBMs = 0, toBGap = 0, backMs = 0, backGap = 0;
    if (!timeSwitch(page, a, QStringLiteral("password a"), count, firstMs, firstGap))
        return fail(QStringLiteral("the first vault did not open"));
    // By default the first vault's own start-up work (derived index) ends before the switch is timed.
    spinUntil([] { return false; }, pauseMs);
    if (!timeSwitch(page, b, QStringLiteral("password b"), count, toBMs, toBGap))
        return fail(QStringLiteral("the switch to the second vault did not end"));
    spinUntil([] { return false; }, pauseMs);
    if (!timeSwitch(page, a, QStringLiteral("password a"), count, backMs, backGap))
        return fail(QStringLiteral("the switch back did not end"));
    std::printf("{\"notes\":%d,\"makeMs\":%lld,\"firstOpenMs\":%lld,\"switchMs\":%lld,\"switchLargestUiGapMs\":%lld,"
                "\"switchBackMs\":%lld,\"switchBackLargestUiGapMs\":%lld}\n",
                count, (long long)makeMs, (long long)firstMs, (long long)toBMs, (long long)toBGap, (long long)backMs,
                (long long)backGap);
    waitForTask(home.windowVault().session()->close());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString shotsDir, lang = QStringLiteral("en");
    int benchCount = 0;
    int switchCount = 0;
    int pauseMs = 3000;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--trace")) {
            gTrace = true;
            continue;
        }
        if (i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a value (see --help)"));
        const QString v = args[++i];
        if (a == QLatin1String("--shots")) {
            shotsDir = v;
        } else if (a == QLatin1String("--lang")) {
            if (v != QLatin1String("en") && v != QLatin1String("zh")) return fail(QStringLiteral("--lang is en or zh"));
            lang = v;
        } else if (a == QLatin1String("--bench")) {
            bool ok = false;
            benchCount = v.toInt(&ok);
            if (!ok || benchCount < 1 || benchCount > 1'000'000) return fail(QStringLiteral("--bench takes 1 to 1000000 notes"));
        } else if (a == QLatin1String("--pause")) {
            bool ok = false;
            pauseMs = v.toInt(&ok);
            if (!ok || pauseMs < 0 || pauseMs > 60000) return fail(QStringLiteral("--pause takes 0 to 60000 ms"));
        } else if (a == QLatin1String("--switch-bench")) {
            bool ok = false;
            switchCount = v.toInt(&ok);
            if (!ok || switchCount < 1 || switchCount > 1'000'000)
                return fail(QStringLiteral("--switch-bench takes 1 to 1000000 notes"));
        } else {
            return fail(QStringLiteral("unknown option ") + a + QStringLiteral(" (see --help)"));
        }
    }
    if (int(!shotsDir.isEmpty()) + int(benchCount > 0) + int(switchCount > 0) != 1)
        return fail(QStringLiteral("give one of --shots DIR, --bench N or --switch-bench N (see --help)"));
    QTemporaryDir data;
    AppPaths::setAppDataDirOverride(data.filePath(QStringLiteral("app")));
    QDir().mkpath(data.filePath(QStringLiteral("app")));
    S::load(QLocale(lang));
    const int rc = switchCount ? switchBench(switchCount, pauseMs) : benchCount ? bench(benchCount) : shots(shotsDir, lang);
    QThreadPool::globalInstance()->waitForDone();
    return rc;
}
