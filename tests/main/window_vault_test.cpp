// The window's vault as the page drives it: the launch and its unlock screen, the gate,
// creating, opening and switching vaults, the switcher, the password checks and the recovery
// key, the order of the vault's services, the opening's reports, the lock and the auto-lock,
// the note-password re-lock, the password change, and the quit.

#include "services/reminders/reminder_services.h"
#include "core/recovery_key.h"
#include "core/unlock_throttle.h"
#include "home_page_fixture.h"
#include "main/sub_windows.h"
#include "main/vault_recovery.h"
#include "platform/window_host.h"
#include "services/main_window_calls.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/windows/editor_window.h"
#include "utils/atomic_file.h"
#include "widgets/dialogs/vault_screens.h"
#include "widgets/dialogs/vault_welcome_screen.h"

#include <QApplication>
#include <QDirIterator>
#include <QPointer>
#include <QListWidget>

TEST_F(HomePageTest, WithoutAnyVaultTheLaunchEndsOnTheGate) {
    HomePage& home = start();
    EXPECT_EQ(home.screen(), HomePage::Screen::splash);
    ASSERT_TRUE(launchIdle(home));
    EXPECT_EQ(home.screen(), HomePage::Screen::gate);
    EXPECT_TRUE(home.gate()->isVisible());
    // A keyboard user starts at once: Enter or Space creates a vault.
    QApplication::setActiveWindow(window.get());
    EXPECT_EQ(QApplication::focusWidget(), home.gate()->createButton());
}

TEST_F(HomePageTest, LastUsedVaultOpensThroughTheUnlockScreen) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("right horse"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    seedLastUsed(vault);
    HomePage& home = start();
    launch(home);
    typeOnUnlockScreen(home, QStringLiteral("wrong"));
    PasswordForm* form = home.unlockScreen()->form();
    ASSERT_TRUE(waitUntil([&] { return form->failures() == 1; }));
    EXPECT_EQ(form->errorText(), QStringLiteral("Incorrect password. Please try again."));
    EXPECT_EQ(home.screen(), HomePage::Screen::unlock);
    EXPECT_EQ(UnlockThrottle::instance().getState(vault).failCount, 1);

    typeOnUnlockScreen(home, QStringLiteral("right horse"));
    ASSERT_TRUE(
        waitUntil([&] { return home.screen() == HomePage::Screen::notes && home.noteModel()->rowCount() == 2; }));
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(vault));
    EXPECT_EQ(UnlockThrottle::instance().getState(vault).failCount, 0);
    EXPECT_FALSE(home.windowVault().bootstrapping());
    // The keyboard is in the notes (the note opened first, else the list), not left on the
    // unlock form that went.
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(waitUntil(
        [&] {
            QWidget* f = QApplication::focusWidget();
            return f && (f == home.noteList() || (home.pane() && f == home.pane()->editorWidget()));
        }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

// The accepted password unlocks the store during the form's 600 ms hand-over: the vault is
// open and listed while the unlock screen still shows it accepted; the screen goes only when
// the hand-over's time has passed, onto the notes.
TEST_F(HomePageTest, TheVaultUnlocksDuringTheUnlockScreensHandOver) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("right horse"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    seedLastUsed(vault);
    ScopedManualClock& clock = manualClock();  // before the page: the hand-over's timer waits for it
    HomePage& home = start();
    launch(home);
    typeOnUnlockScreen(home, QStringLiteral("right horse"));
    ASSERT_TRUE(waitUntil([&] { return home.windowVault().session() && home.noteModel()->rowCount() == 2; }));
    EXPECT_EQ(home.screen(), HomePage::Screen::unlock);
    ASSERT_NE(home.unlockScreen(), nullptr);
    EXPECT_TRUE(home.unlockScreen()->form()->unlocked());
    EXPECT_FALSE(home.unlockScreen()->form()->unlockButton()->isEnabled());
    clock->advance(599);
    QCoreApplication::processEvents();
    EXPECT_EQ(home.screen(), HomePage::Screen::unlock);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::notes; }));
    EXPECT_EQ(home.unlockScreen(), nullptr);
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(vault));
    // Timers made under this clock go before it does.
    settle();
    run(home.windowVault().session()->close());
    window.reset();
    app.reset();
}

// The notes screen shows as soon as the list has its rows: every later step of the vault
// starts behind it, not behind the switching splash.
TEST_F(HomePageTest, TheNotesScreenShowsWithItsRowsBeforeTheLaterStepsStart) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    const QStringList order = VaultServices::order();
    const QStringList later = order.mid(order.indexOf(QStringLiteral("list")) + 1);
    QStringList seen;
    QStringList expected;
    for (const QString& name : later) expected << name + QStringLiteral(": notes, 2 rows");
    home.windowVault().setStepListener([&](const QString& step) {
        const QString name = step.mid(6);
        if (step.startsWith(QStringLiteral("start:")) && later.contains(name))
            seen << QStringLiteral("%1: %2, %3 rows")
                        .arg(name, HomePage::screenName(home.screen()))
                        .arg(home.noteModel()->rowCount());
    });
    ASSERT_TRUE(openTyped(home, vault));
    EXPECT_EQ(seen, expected);
}

TEST_F(HomePageTest, CancellingTheUnlockScreenEndsOnTheGateWithTheReason) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"));
    seedLastUsed(vault);
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return home.unlockScreen() != nullptr; }));
    home.unlockScreen()->form()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !home.windowVault().bootstrapping(); }));
    EXPECT_EQ(home.screen(), HomePage::Screen::gate);
    EXPECT_EQ(home.windowVault().session(), nullptr);
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Password incorrect or cancelled"));
    EXPECT_EQ(home.gate()->recents(), QStringList{QDir::cleanPath(vault)});
}

TEST_F(HomePageTest, TurningOffOpenLastVaultEndsOnTheGate) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"));
    seedLastUsed(vault);
    HomePage& home = start();
    app->updateFullSettings(app->settings().copyWith({.openLastVaultOnLaunch = false}));
    ASSERT_TRUE(launchIdle(home));
    EXPECT_EQ(home.screen(), HomePage::Screen::gate);
    EXPECT_EQ(dialogs.unlockAsks, 0);
}

TEST_F(HomePageTest, GateCreatesAVaultWithItsRecoveryKeyAndNotesAreWrittenAndKept) {
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    const QString vault = folder(QStringLiteral("New Vault"));
    dialogs.newVault = DialogService::NewVault{QStringLiteral("Journal"), vault};
    dialogs.newPasswords.push_back(DialogService::NewPassword{QStringLiteral("s3cret pass"), QStringLiteral("pet")});
    // The new vault shows behind its recovery key, not the switching splash.
    std::optional<HomePage::Screen> behindKey;
    dialogs.whenRecoveryKeyShown = [&] { behindKey = home.screen(); };
    finish(home.windowVault().createVaultFromGate());
    ASSERT_EQ(home.screen(), HomePage::Screen::notes);
    EXPECT_EQ(behindKey, HomePage::Screen::notes);
    EXPECT_TRUE(QFileInfo::exists(QDir(vault).filePath(QStringLiteral("mk.json"))));
    ASSERT_EQ(dialogs.recoveryKeys.size(), 1);
    EXPECT_FALSE(dialogs.recoveryKeys[0].isEmpty());
    EXPECT_TRUE(home.windowVault().session()->store().hasRecoveryEntry());
    EXPECT_EQ(home.windowVault().session()->store().passwordHint(), QStringLiteral("pet"));
    EXPECT_EQ(vaultDisplayName(vault), QStringLiteral("Journal"));

    finish(home.windowNotes().createNote());
    ASSERT_EQ(home.noteModel()->rowCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.noteModel()->at(0).id;
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("first line\nsecond line")));
    // The quit path flushes it; the confirmation is answered yes.
    dialogs.confirms = {true};
    EXPECT_TRUE(finish(home.windowVault().quit()));
    EXPECT_EQ(VaultSession::current(), nullptr);

    test::TestVaultSession reopened(vault, QStringLiteral("s3cret pass"), VaultSession::DerivedIndexStart::off);
    const std::optional<json::Object> doc = run(reopened->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(test::docLines(doc->at("doc").as_object()),
              (QStringList{QStringLiteral("first line"), QStringLiteral("second line")}));
}

TEST_F(HomePageTest, CancellingTheQuitKeepsTheWindowAndTheVault) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    dialogs.confirms = {false};
    window->close();  // every close request goes through the confirmation
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.size() == 1; }));
    EXPECT_EQ(dialogs.questions[0], QStringLiteral("Quit Skerrow Notes"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(VaultSession::current(), nullptr);
}

// A failed open leaves the vault that was open, with its pane; a successful one first writes
// the old pane's text against the old vault.
TEST_F(HomePageTest, SwitchingKeepsTheOldVaultUntilTheNewOneIsUnlockedAndFlushesItsPane) {
    const QString a = folder(QStringLiteral("A"));
    const QString b = folder(QStringLiteral("B"));
    makeVault(a, QStringLiteral("pa"));
    makeVault(b, QStringLiteral("pb"), {QStringLiteral("Beta")});
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.windowVault().openVault(a)));
    finish(home.windowNotes().createNote());
    const QString id = home.noteModel()->at(0).id;
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("edited in A")));
    const std::shared_ptr<VaultSession> before = home.windowVault().session();

    dialogs.typedPasswords = {QStringLiteral("wrong")};  // then the dialog is cancelled
    EXPECT_FALSE(finish(home.windowVault().openVault(b)));
    EXPECT_EQ(home.windowVault().session(), before);
    EXPECT_TRUE(before->isOpen());
    EXPECT_EQ(&VaultSession::require().store(), &before->store());
    EXPECT_NE(home.pane(), nullptr);
    EXPECT_EQ(home.screen(), HomePage::Screen::notes);

    dialogs.typedPasswords = {QStringLiteral("pb")};
    ASSERT_TRUE(finish(home.windowVault().openVault(b)));
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(b));
    EXPECT_EQ(home.noteModel()->at(0).title, QStringLiteral("Beta"));
    run(home.windowVault().session()->close());

    test::TestVaultSession reopened(a, QStringLiteral("pa"), VaultSession::DerivedIndexStart::off);
    const std::optional<json::Object> doc = run(reopened->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(test::docLines(doc->at("doc").as_object()), QStringList{QStringLiteral("edited in A")});
}

// An edit typed 100 ms before a switch, well inside the pane's save delay, is on disk in the old
// vault once the new one shows: the switch writes it, no timer does.
TEST_F(HomePageTest, SwitchingWritesAnEditTypedAMomentBeforeIntoTheOldVault) {
    const QString a = folder(QStringLiteral("A"));
    const QString b = folder(QStringLiteral("B"));
    makeVault(a, QStringLiteral("pa"), {QStringLiteral("Alpha")});
    makeVault(b, QStringLiteral("pb"), {QStringLiteral("Beta")});
    ScopedManualClock& clock = manualClock();  // no save delay runs out unless the test says so
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.windowVault().openVault(a)));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.pane()->note().id();
    const std::shared_ptr<VaultSession> old = home.windowVault().session();
    auto onDisk = [&](const std::shared_ptr<VaultSession>& s) {
        const std::optional<json::Object> doc = run(s->notes().read({id, std::nullopt}));
        return doc && test::docLines(doc->at("doc").as_object())
                          .join(QLatin1Char('\n'))
                          .contains(QStringLiteral("typed just before"));
    };
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("typed just before")));
    clock->advance(100);
    QCoreApplication::processEvents();
    EXPECT_FALSE(onDisk(old));  // only in the pane so far

    dialogs.typedPasswords = {QStringLiteral("pb")};
    ASSERT_TRUE(finish(home.windowVault().openVault(b)));
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(b));
    EXPECT_EQ(home.noteModel()->at(0).title, QStringLiteral("Beta"));
    EXPECT_FALSE(old->isOpen());
    run(home.windowVault().session()->close());

    {
        // Read back by a store of its own: the disk, not a cache.
        test::TestVaultSession reopened(a, QStringLiteral("pa"), VaultSession::DerivedIndexStart::off);
        EXPECT_TRUE(onDisk(reopened.shared()));
    }
    // Timers made under this clock go before it does.
    settle();
    window.reset();
    app.reset();
}

// A switch while the open vault's disk refuses the pane's write asks as the quit does; waiting,
// once the disk takes writes again, writes the text into the old vault before it closes.
TEST_F(HomePageTest, SwitchingWhileTheOldVaultsWritesFailAsksAndWaitingWritesTheText) {
    const QString a = folder(QStringLiteral("A"));
    const QString b = folder(QStringLiteral("B"));
    makeVault(a, QStringLiteral("pa"), {QStringLiteral("Alpha")});
    makeVault(b, QStringLiteral("pb"), {QStringLiteral("Beta")});
    manualClock();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.windowVault().openVault(a)));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.pane()->note().id();
    const std::shared_ptr<VaultSession> old = home.windowVault().session();
    const QString vaultPath = QDir::cleanPath(old->vaultPath());
    auto full = std::make_shared<std::atomic<bool>>(true);
    fileio::setWriteStepHook([full, vaultPath](fileio::WriteStep step, const QString& path) {
        if (step == fileio::WriteStep::syncFile && *full &&
            QDir::cleanPath(path).startsWith(vaultPath + QLatin1Char('/')))
            throw IoError(QStringLiteral("No space left on device"));
    });
    struct Unhook {
        ~Unhook() { fileio::setWriteStepHook({}); }
    } unhook;
    const QString typed = QStringLiteral("typed on a full disk before the switch");
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), typed));
    // The disk has room again by the time "Wait" is pressed.
    dialogs.whenAsked = [full](const DialogService::Question& q) {
        if (q.title == QStringLiteral("Still saving")) *full = false;
    };
    dialogs.confirms = {true};
    dialogs.typedPasswords = {QStringLiteral("pb")};
    ASSERT_TRUE(finish(home.windowVault().openVault(b)));
    dialogs.whenAsked = {};
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Still saving")});
    EXPECT_TRUE(dialogs.questionTexts.join(QLatin1Char('|'))
                    .contains(QStringLiteral("switch vaults without its latest changes")));
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(b));
    EXPECT_FALSE(old->isOpen());
    run(home.windowVault().session()->close());
    {
        test::TestVaultSession reopened(a, QStringLiteral("pa"), VaultSession::DerivedIndexStart::off);
        const std::optional<json::Object> doc = run(reopened->notes().read({id, std::nullopt}));
        ASSERT_TRUE(doc);
        const QString text = test::docLines(doc->at("doc").as_object()).join(QLatin1Char('\n'));
        EXPECT_TRUE(text.contains(typed)) << text.toStdString();
    }
    settle();
    window.reset();
    app.reset();
}

// A folder with files but no vault becomes one only when the user agrees; one with encrypted
// data but no "mk.json" never does.
TEST_F(HomePageTest, FoldersThatHoldNoVaultAreNotMadeOneUnasked) {
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    const QString plain = folder(QStringLiteral("Plain"));
    QDir().mkpath(plain);
    test::writeFile(QDir(plain).filePath(QStringLiteral("readme.txt")), "mine");
    EXPECT_EQ(classifyVaultFolder(plain), VaultFolderKind::plainFolder);
    dialogs.confirms = {false};
    EXPECT_FALSE(finish(home.windowVault().openVault(plain)));
    EXPECT_EQ(dialogs.newPasswordAsks, 0);
    EXPECT_FALSE(QFileInfo::exists(QDir(plain).filePath(QStringLiteral("mk.json"))));

    dialogs.confirms = {true};
    dialogs.newPasswords.push_back(DialogService::NewPassword{QStringLiteral("pp"), std::nullopt});
    EXPECT_TRUE(finish(home.windowVault().openVault(plain)));
    EXPECT_EQ(test::readFile(QDir(plain).filePath(QStringLiteral("readme.txt"))), QByteArray("mine"));
    run(home.windowVault().session()->close());

    // A vault whose "mk.json" (and its sealed copy) is gone keeps its encrypted data.
    const QString lost = folder(QStringLiteral("Lost"));
    makeVault(lost, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    QFile::remove(QDir(lost).filePath(QStringLiteral("mk.json")));
    QDir(QDir(lost).filePath(QStringLiteral(".keyguard"))).removeRecursively();
    EXPECT_EQ(classifyVaultFolder(lost), VaultFolderKind::damaged);
    const int asks = dialogs.newPasswordAsks;
    EXPECT_FALSE(finish(home.windowVault().openVault(lost)));
    EXPECT_EQ(dialogs.newPasswordAsks, asks);
    EXPECT_FALSE(QFileInfo::exists(QDir(lost).filePath(QStringLiteral("mk.json"))));

    // The folder around vaults is never made one: the user is pointed at the vault inside.
    const QString parent = folder(QStringLiteral("Parent"));
    makeVault(parent + QStringLiteral("/3f1e9c0a4b2d6e8f7a1c3b5d9e0f2a4c6b8d0e1f3a5c7b9d1e3f5a7c9b0d2e4f"),
              QStringLiteral("pw"));
    QDir().mkpath(parent + QStringLiteral("/other"));
    const int questions = int(dialogs.questions.size());
    dialogs.confirms = {true};
    EXPECT_FALSE(finish(home.windowVault().openVault(parent)));
    EXPECT_EQ(dialogs.questions.size(), questions);
    EXPECT_EQ(dialogs.newPasswordAsks, asks);
    EXPECT_FALSE(QFileInfo::exists(QDir(parent).filePath(QStringLiteral("mk.json"))));
    EXPECT_TRUE(SignalService::instance().current().message->contains(QStringLiteral("3f1e9c0a")));
}

TEST_F(HomePageTest, FolderKindsTable) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        VaultFolderKind kind;
    };
    const std::vector<Case> cases = {
        {"missing", [](const QString&) {}, VaultFolderKind::brandNew},
        {"empty", [](const QString& p) { QDir().mkpath(p); }, VaultFolderKind::brandNew},
        {"one empty sub-folder", [](const QString& p) { QDir().mkpath(p + QStringLiteral("/sub")); },
         VaultFolderKind::brandNew},
        {"a file",
         [](const QString& p) {
             QDir().mkpath(p);
             test::writeFile(p + QStringLiteral("/a.txt"), "x");
         },
         VaultFolderKind::plainFolder},
        {"two empty sub-folders",
         [](const QString& p) {
             QDir().mkpath(p + QStringLiteral("/a"));
             QDir().mkpath(p + QStringLiteral("/b"));
         },
         VaultFolderKind::plainFolder},
        {"a vault", [](const QString& p) { makeVault(p, QStringLiteral("pw")); }, VaultFolderKind::existing},
        {"a vault in a sub-folder",
         [](const QString& p) {
             makeVault(p + QStringLiteral("/inner"), QStringLiteral("pw"));
             test::writeFile(p + QStringLiteral("/notes.txt"), "x");
         },
         VaultFolderKind::holdsVaults},
    };
    for (const Case& c : cases) {
        const QString p = folder(QString::fromLatin1(c.name));
        c.make(p);
        EXPECT_EQ(classifyVaultFolder(p), c.kind) << c.name;
    }
}

// The check: the persisted wait refuses without trying; the typed text goes first, its
// trimmed form once when that is refused.
TEST_F(HomePageTest, PasswordCheckEnforcesTheThrottleAndTriesTheTrimmedFormOnce) {
    const QString vault = folder(QStringLiteral("V"));
    makeVault(vault, QStringLiteral("inner"));
    VaultOpening opening(vault, {});
    EXPECT_EQ(run(opening.check(QStringLiteral("  inner "))), std::nullopt);
    EXPECT_EQ(UnlockThrottle::instance().getState(vault).failCount, 0);

    // A password with outer spaces is a password of its own.
    const QString spaced = folder(QStringLiteral("S"));
    makeVault(spaced, QStringLiteral(" padded "));
    VaultOpening other(spaced, {});
    EXPECT_EQ(run(other.check(QStringLiteral(" padded "))), std::nullopt);
    EXPECT_NE(run(other.check(QStringLiteral("padded"))), std::nullopt);

    for (int i = 0; i < UnlockThrottle::kShortWaitFails; ++i)
        EXPECT_EQ(run(opening.check(QStringLiteral("bad"))), QStringLiteral("Incorrect password. Please try again."));
    ASSERT_TRUE(UnlockThrottle::instance().getState(vault).mustWait());
    // Even the right password is refused, untried, while the wait lasts; the count stays.
    const std::optional<QString> refused = run(opening.check(QStringLiteral("inner")));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->startsWith(QStringLiteral("Too many attempts")));
    EXPECT_EQ(UnlockThrottle::instance().getState(vault).failCount, UnlockThrottle::kShortWaitFails);
    // The wait survives a restart (the file).
    UnlockThrottle::instance().resetForTests();
    EXPECT_TRUE(UnlockThrottle::instance().getState(vault).mustWait());
}

// The answer serves the opening in progress (overlapping requests share it), never a later
// request of the store.
TEST_F(HomePageTest, AnAnswerServesOnlyTheOpeningInProgress) {
    const QString vault = folder(QStringLiteral("V"));
    makeVault(vault, QStringLiteral("pw"));
    int asks = 0;
    VaultOpening::Host host;
    host.askUnlock = [&asks](DialogService::Unlock request) -> QCoro::Task<DialogService::UnlockAnswer> {
        ++asks;
        const std::optional<QString> error = co_await request.validator(QStringLiteral("pw"));
        DialogService::UnlockAnswer answer;
        if (!error) answer.password = QStringLiteral("pw");
        co_return answer;
    };
    VaultOpening opening(vault, host);
    std::shared_ptr<VaultSession> session = run(opening.open(false));
    EXPECT_EQ(asks, 1);  // the pre-check and the store's own request shared one answer
    // Later (the store locked again): asked anew.
    EXPECT_EQ(run(opening.prompt()), QStringLiteral("pw"));
    EXPECT_EQ(asks, 2);
    run(session->close());
}

// A note write that outlasts the quit's 3 s: the window stays and asks; waiting lets it finish.
TEST_F(HomePageTest, QuitAsksWhenTheFinalFlushRunsOutAndWaitingKeepsTheText) {
    const QString vault = folder(QStringLiteral("Slow"));
    makeVault(vault, QStringLiteral("pw"));
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    finish(home.windowNotes().createNote());
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.noteModel()->at(0).id;
    // The new note's own first writes end before the slow one is armed for the typed text.
    finish(home.pane()->flushSaveChainAsync());
    ASSERT_TRUE(waitUntil([&] { return !home.windowVault().session()->noteService().isNoteBusy(id); }));
    auto slowOnce = std::make_shared<std::atomic<bool>>(true);
    fileio::setWriteStepHook([slowOnce, id](fileio::WriteStep step, const QString& path) {
        // The note's document, not its recovery draft ("<id>.draft.json.enc").
        if (step == fileio::WriteStep::write && path.contains(id + QStringLiteral(".json.enc")) &&
            slowOnce->exchange(false))
            QThread::msleep(4500);
    });
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("slow words")));
    dialogs.confirms = {true, true};  // quit; then wait for the note
    EXPECT_TRUE(finish(home.windowVault().quit()));
    fileio::setWriteStepHook({});
    EXPECT_EQ(dialogs.questions, (QStringList{QStringLiteral("Quit Skerrow Notes"), QStringLiteral("Still saving")}));

    test::TestVaultSession reopened(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
    const std::optional<json::Object> doc = run(reopened->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(test::docLines(doc->at("doc").as_object()), QStringList{QStringLiteral("slow words")});
}

// A note typed into in its own window and the quit confirmed at once: the window writes the
// typing into the vault before it closes, asks nothing more, and no window is left to refuse
// the application's quit.
TEST_F(HomePageTest, QuitWritesAndClosesTheNoteWindowsBeforeTheVaultCloses) {
    const QString vault = folder(QStringLiteral("Windows"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_EQ(home.noteModel()->rowCount(), 1);
    const QString id = home.noteModel()->at(0).id;
    installSubWindowFactory();
    // The main window answers the note window's liveness pings, as the program's does.
    MainWindowCalls calls([&] { return home.windowVault().session(); });
    calls.install();
    const WindowHost::WindowId windowId = run(openNoteWindow(NoteId(id), QStringLiteral("Alpha"), QPoint(0, 0)));
    QPointer<EditorWindow> noteWindow;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<EditorWindow*>(w); e && e->windowId() == windowId) noteWindow = e;
    ASSERT_TRUE(noteWindow);
    ASSERT_TRUE(waitUntil([&] { return noteWindow && !noteWindow->isLoading() && noteWindow->pane(); }));
    ASSERT_FALSE(noteWindow->error());
    ASSERT_TRUE(test::typeIntoPane(*noteWindow->pane(), QStringLiteral("typed in its window")));
    dialogs.confirms = {true};
    EXPECT_TRUE(finish(home.windowVault().quit()));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Quit Skerrow Notes")});
    EXPECT_TRUE(WindowHost::instance().subWindowIds().isEmpty());
    EXPECT_TRUE(!noteWindow || !noteWindow->isVisible());
    WindowHost::instance().resetForTesting();

    test::TestVaultSession reopened(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
    const std::optional<json::Object> doc = run(reopened->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(test::docLines(doc->at("doc").as_object()), QStringList{QStringLiteral("body of Alphatyped in its window")});
}

// Unlock mode "trust_device": the remembered password opens the vault without a prompt; one
// that no longer opens it is forgotten and the user asked. Mode "password" forgets it.
TEST_F(HomePageTest, RememberedPasswordsFollowTheVaultsUnlockMode) {
    const QString vault = folder(QStringLiteral("Trusted"));
    makeVault(vault, QStringLiteral("pw"));
    VaultKeychain& keychain = VaultKeychain::instance();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    app->updateFullSettings(app->settings().withVaultUnlockMode(vault, QStringLiteral("trust_device")));
    settle();

    run(keychain.savePassword(vault, QStringLiteral("pw")));
    ASSERT_TRUE(finish(home.windowVault().openVault(vault)));
    EXPECT_EQ(dialogs.unlockAsks, 0);
    run(home.windowVault().session()->close());

    run(keychain.savePassword(vault, QStringLiteral("old password")));
    ASSERT_TRUE(openTyped(home, vault));
    EXPECT_EQ(dialogs.unlockAsks, 1);
    // The typed password is remembered in its place.
    EXPECT_EQ(run(keychain.readPassword(vault)), QStringLiteral("pw"));
    run(home.windowVault().session()->close());

    app->updateFullSettings(app->settings().withVaultUnlockMode(vault, QStringLiteral("password")));
    settle();
    ASSERT_TRUE(openTyped(home, vault));
    EXPECT_EQ(dialogs.unlockAsks, 2);
    EXPECT_EQ(run(keychain.readPassword(vault)), std::nullopt);
}

namespace {

QStringList sessionStartSteps() {
    return {QStringLiteral("start:store"),   QStringLiteral("start:images"),     QStringLiteral("start:files"),
            QStringLiteral("start:notes"),   QStringLiteral("start:open-notes"), QStringLiteral("start:tags"),
            QStringLiteral("start:derived"), QStringLiteral("start:embeddings"), QStringLiteral("start:knowledge"),  QStringLiteral("start:history"),
            QStringLiteral("start:ink")};
}

QStringList prefixed(const QString& prefix, QStringList names, bool reversed = false) {
    if (reversed) std::reverse(names.begin(), names.end());
    for (QString& n : names) n.prepend(prefix);
    return names;
}

// Every file below root with its bytes, to show that nothing changed.
QMap<QString, QByteArray> treeOf(const QString& root) {
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) out.insert(QDir(root).relativeFilePath(path), f.readAll());
    }
    return out;
}

}  // namespace

// The window's services start after the session's, in their order; on a switch they stop
// (in reverse) only once the new vault has unlocked, before the old session drains.
TEST_F(HomePageTest, PerVaultServicesStartInOrderAndStopOnlyAfterTheNextVaultUnlocked) {
    const QString a = folder(QStringLiteral("A"));
    const QString b = folder(QStringLiteral("B"));
    makeVault(a, QStringLiteral("pa"), {QStringLiteral("Alpha")});
    makeVault(b, QStringLiteral("pb"));
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    QStringList steps;
    home.windowVault().setStepListener([&steps](const QString& s) { steps << s; });
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.windowVault().openVault(a)));
    const QStringList pageSteps = VaultServices::order();
    EXPECT_EQ(steps, sessionStartSteps() + prefixed(QStringLiteral("start:"), pageSteps));
    // The list step ran before the registry recorded the vault.
    EXPECT_EQ(home.noteModel()->rowCount(), 1);
    EXPECT_EQ(run(VaultRegistry(settings).lastUsedOrNull()), QDir::cleanPath(a));

    // A refused password stops nothing of the open vault.
    steps.clear();
    dialogs.typedPasswords = {QStringLiteral("wrong")};
    EXPECT_FALSE(finish(home.windowVault().openVault(b)));
    EXPECT_EQ(steps, QStringList());
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(a));

    steps.clear();
    dialogs.typedPasswords = {QStringLiteral("pb")};
    ASSERT_TRUE(finish(home.windowVault().openVault(b)));
    const qsizetype firstStop = steps.indexOf(QStringLiteral("stop:sync"));
    ASSERT_GT(firstStop, 0);
    EXPECT_EQ(steps.mid(0, firstStop), QStringList{QStringLiteral("start:store")});
    EXPECT_EQ(steps.mid(firstStop, pageSteps.size()), prefixed(QStringLiteral("stop:"), pageSteps, true));
    // Then the old session drains and stops, and the new one starts.
    EXPECT_EQ(steps.at(firstStop + pageSteps.size()), QStringLiteral("drain:notes"));
    const qsizetype newImages = steps.lastIndexOf(QStringLiteral("start:images"));
    ASSERT_GT(newImages, steps.indexOf(QStringLiteral("stop:store")));
    EXPECT_EQ(steps.mid(newImages), sessionStartSteps().mid(1) + prefixed(QStringLiteral("start:"), pageSteps));
}

// A restored index is told to the user, with the snapshot it came from.
TEST_F(HomePageTest, TheOpeningsRepairsAreToldToTheUser) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    test::writeFile(QDir(vault).filePath(QStringLiteral("index.json.enc")),
                    "{\"nonce\":\"AAAA\",\"mac\":\"AAAA\",\"ct\":\"AAAA\"}");
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    const EncryptedRepo::OpenReport& report = home.windowVault().session()->store().openReport();
    ASSERT_FALSE(report.indexRestoredFrom.isEmpty());
    ASSERT_EQ(dialogs.notices.size(), 1);
    EXPECT_TRUE(dialogs.notices[0].text.contains(report.indexRestoredFrom));
    EXPECT_TRUE(dialogs.notices[0].text.contains(report.damagedIndexKeptAs));
    EXPECT_EQ(home.noteModel()->rowCount(), 2);

    // An opening that repaired nothing says nothing.
    dialogs.notices.clear();
    ASSERT_TRUE(openTyped(home, vault));
    EXPECT_TRUE(dialogs.notices.isEmpty());
}

// Note files with no index and no snapshot: the user is asked; declining writes nothing,
// agreeing starts an empty index and lists the notes that cannot be opened.
TEST_F(HomePageTest, NoteFilesWithoutAnyIndexAskBeforeAnEmptyIndexStarts) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    QFile::remove(QDir(vault).filePath(QStringLiteral("index.json.enc")));
    QDir(QDir(vault).filePath(QStringLiteral(".keyguard/index_snapshots"))).removeRecursively();
    const QMap<QString, QByteArray> before = treeOf(vault);
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));

    dialogs.typedPasswords = {QStringLiteral("pw")};
    dialogs.confirms = {false};
    EXPECT_FALSE(finish(home.windowVault().openVault(vault)));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Note index missing")});
    EXPECT_EQ(treeOf(vault), before);
    EXPECT_EQ(home.windowVault().session(), nullptr);

    dialogs.typedPasswords = {QStringLiteral("pw")};
    dialogs.confirms = {true};
    ASSERT_TRUE(finish(home.windowVault().openVault(vault)));
    EXPECT_EQ(dialogs.unlockAsks, 2);  // the retry after agreeing asks no second time
    EXPECT_EQ(home.noteModel()->rowCount(), 0);
    ASSERT_EQ(dialogs.notices.size(), 1);
    EXPECT_EQ(dialogs.notices[0].details.size(), 3);
    EXPECT_EQ(dialogs.notices[0].details, home.windowVault().session()->store().openReport().notesNotRecovered);
}

// The unlock form's recovery option: a wrong key is refused in the panel, the right one
// resets the password, a new key is shown, and the vault opens with the new password.
TEST_F(HomePageTest, TheRecoveryKeyResetsAForgottenPasswordFromTheUnlockForm) {
    const QString vault = folder(QStringLiteral("Work"));
    QString oldKey;
    {
        test::TestVaultSession s(vault, QStringLiteral("forgotten"), VaultSession::DerivedIndexStart::off);
        notes::CreateRequest r;
        r.title = QStringLiteral("Alpha");
        run(s->notes().create(std::move(r)));
        oldKey = run(s->store().setupRecoveryKey());
        run(s->store().setVaultPasswordHint(QStringLiteral("the old hint")));
    }
    ASSERT_EQ(readVaultKeyFileSummary(vault).hint, QStringLiteral("the old hint"));
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.chooseRecoveryKey = true;
    dialogs.recoveryTries = {{QStringLiteral("not-the-key"), QStringLiteral("fresh one")},
                             {RecoveryKey::encode(RecoveryKey::generate()), QStringLiteral("fresh one")},
                             {oldKey, QString()},  // the key is right, the new password cancelled
                             {oldKey, QStringLiteral("fresh one")}};
    dialogs.typedPasswords = {QStringLiteral("fresh one")};
    EXPECT_FALSE(finish(home.windowVault().openVault(vault)));
    ASSERT_TRUE(dialogs.lastUnlock && dialogs.lastUnlock->recoveryAvailable);
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::notes; }));
    EXPECT_EQ(dialogs.recoveryAnswers, (QStringList{QStringLiteral("Checksum mismatch, please check input"),
                                                    QStringLiteral("Incorrect password. Please try again."),
                                                    QStringLiteral("cancelled"), QString()}));
    // The new password is asked only after the key opened the vault, and the vault's throttle
    // record of wrong keys went to the entry.
    EXPECT_EQ(dialogs.changeRequests.size(), 2);
    ASSERT_EQ(dialogs.recoveryThrottles.size(), 1);
    EXPECT_EQ(dialogs.recoveryThrottles[0].failCount, 0);
    EXPECT_EQ(UnlockThrottle::instance().getState(recoveryThrottleKey(vault)).failCount, 0);
    ASSERT_EQ(dialogs.recoveryKeys.size(), 1);
    EXPECT_NE(dialogs.recoveryKeys[0], oldKey);
    EXPECT_EQ(dialogs.recoveryKeysMandatory, QList<bool>{true});  // the spent key is replaced: no "Later"
    EXPECT_EQ(home.noteModel()->rowCount(), 1);
    EXPECT_TRUE(home.windowVault().session()->store().hasRecoveryEntry());
    EXPECT_FALSE(run(EncryptedRepo::verifyPasswordForVault(vault, QStringLiteral("forgotten"))));
    // The forgotten password's hint is gone: the unlock form of the new password shows none.
    EXPECT_EQ(readVaultKeyFileSummary(vault).hint, std::nullopt);
    // The spent key opens nothing; the new one gives the master key.
    EXPECT_FALSE(run(home.windowVault().session()->store().unwrapMkWithRecoveryKey(oldKey)).has_value());
    EXPECT_TRUE(run(home.windowVault().session()->store().unwrapMkWithRecoveryKey(dialogs.recoveryKeys[0]))
                    ->equals(*home.windowVault().session()->store().masterKey()));
}

TEST_F(HomePageTest, TheOlderUnlockModeMovesIntoThePerVaultMap) {
    struct Case {
        const char* name;
        QString legacy;
        VaultUnlockModes modes;
        std::optional<QString> expected;  // the vault's mode afterwards; none: nothing changes
    };
    const QString vault = folder(QStringLiteral("Work"));
    VaultUnlockModes other;
    other.insert(AppSettings::normalizeVaultKey(folder(QStringLiteral("Other"))), QStringLiteral("trust_device"));
    const std::vector<Case> cases = {
        {"biometric moves", QStringLiteral("biometric"), {}, QStringLiteral("biometric")},
        {"trust_device moves", QStringLiteral("trust_device"), {}, QStringLiteral("trust_device")},
        {"password stays", QStringLiteral("password"), {}, std::nullopt},
        {"a map already set wins", QStringLiteral("biometric"), other, std::nullopt},
    };
    for (const Case& c : cases) {
        AppSettings s;
        s.vaultUnlockMode = c.legacy;
        s.vaultUnlockModes = c.modes;
        const std::optional<AppSettings> migrated = migrateLegacyUnlockMode(s, vault);
        ASSERT_EQ(migrated.has_value(), c.expected.has_value()) << c.name;
        if (!migrated) continue;
        EXPECT_EQ(migrated->getUnlockModeForVault(vault), *c.expected) << c.name;
        EXPECT_EQ(migrated->vaultUnlockMode, QStringLiteral("password")) << c.name;
    }

    // At launch the vault opened gets the old mode, saved.
    makeVault(vault, QStringLiteral("pw"));
    seedLastUsed(vault);
    HomePage& home = start();
    app->updateFullSettings(app->settings().copyWith({.vaultUnlockMode = QStringLiteral("biometric")}));
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return home.unlockScreen() != nullptr; }));
    EXPECT_EQ(app->settings().getUnlockModeForVault(vault), QStringLiteral("biometric"));
    EXPECT_EQ(app->settings().vaultUnlockMode, QStringLiteral("password"));
    home.unlockScreen()->form()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !home.windowVault().bootstrapping(); }));
}

// The prompts of a vault made at the gate name it as the user typed it.
TEST_F(HomePageTest, ANewVaultsPromptsNameItAsTyped) {
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.newVault = DialogService::NewVault{QStringLiteral("Travel Journal"), folder(QStringLiteral("tj"))};
    dialogs.newPasswords.push_back(DialogService::NewPassword{QStringLiteral("pw"), std::nullopt});
    finish(home.windowVault().createVaultFromGate());
    EXPECT_EQ(dialogs.newPasswordNames, QStringList{QStringLiteral("Travel Journal")});
    EXPECT_EQ(vaultDisplayName(folder(QStringLiteral("tj"))), QStringLiteral("Travel Journal"));
}

// Ctrl+Q goes through the quit confirmation; screens change under a fade that lets input through.
TEST_F(HomePageTest, CtrlQAsksToQuitAndScreensCrossFade) {
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    // The splash went under a fade that ends by itself.
    ScreenFade* fade = home.findChild<ScreenFade*>();
    ASSERT_NE(fade, nullptr);
    bool created = false;
    QObject::connect(home.gate(), &VaultGate::createRequested, [&created] { created = true; });
    QTest::mouseClick(home.gate()->createButton(), Qt::LeftButton);
    EXPECT_TRUE(created);
    ASSERT_TRUE(waitUntil([&] { return home.findChild<ScreenFade*>() == nullptr; }));

    dialogs.confirms = {false};
    QTest::keyClick(home.gate()->createButton(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.size() == 1; }));
    EXPECT_EQ(dialogs.questions[0], QStringLiteral("Quit Skerrow Notes"));
    EXPECT_TRUE(window->isVisible());
}

// At launch the unlock screen offers the recovery key of a vault that has one; choosing it
// ends the launch on the gate with the reset panel asked for.
TEST_F(HomePageTest, TheLaunchUnlockScreenOffersTheRecoveryKey) {
    const QString vault = folder(QStringLiteral("Work"));
    {
        test::TestVaultSession s(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
        run(s->store().setVaultPasswordHint(QStringLiteral("the usual")));
        run(s->store().setupRecoveryKey());
    }
    seedLastUsed(vault);
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("zh")}) {
        setLocale(locale);
        HomePage& home = start();
        launch(home);
        ASSERT_TRUE(waitUntil([&] { return home.unlockScreen() != nullptr; }));
        PasswordForm* form = home.unlockScreen()->form();
        EXPECT_TRUE(form->recoveryButton()->isVisible());
        EXPECT_TRUE(form->hintLabel()->text().contains(QStringLiteral("the usual")));
        EXPECT_EQ(unnamedControls(home.unlockScreen()), QStringList()) << locale.toStdString();
        const int asked = dialogs.recoveryAsks;
        form->recoveryButton()->click();
        ASSERT_TRUE(
            waitUntil([&] { return !home.windowVault().bootstrapping() && dialogs.recoveryAsks == asked + 1; }));
        EXPECT_EQ(home.screen(), HomePage::Screen::gate);
        EXPECT_EQ(home.windowVault().session(), nullptr);
        settle();
        window.reset();
        app.reset();
    }
    setLocale(QStringLiteral("en"));
}

TEST_F(HomePageTest, TheSwitcherListsTheOpenVaultAndTheOtherExistingRecentVaults) {
    const QString a = folder(QStringLiteral("A"));
    const QString b = folder(QStringLiteral("B"));
    const QString gone = folder(QStringLiteral("Gone"));
    makeVault(a, QStringLiteral("pa"));
    makeVault(b, QStringLiteral("pb"));
    QDir().mkpath(gone);
    {
        VaultRegistry registry(settings);
        for (const QString& p : {gone, b}) run(registry.addRecent(p));
    }
    QDir(gone).removeRecursively();
    HomePage& home = start();
    app->updateFullSettings(app->settings().copyWith({.openLastVaultOnLaunch = false}));
    ASSERT_TRUE(launchIdle(home));
    // Without a vault open: no current card, every existing recent vault.
    finish(home.windowVault().showVaultSwitcher());
    ASSERT_EQ(dialogs.switchersShown.size(), 1);
    EXPECT_FALSE(dialogs.switchersShown[0].current);
    ASSERT_EQ(dialogs.switchersShown[0].others.size(), 1);
    EXPECT_EQ(dialogs.switchersShown[0].others[0].path, QDir::cleanPath(b));

    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.windowVault().openVault(a)));
    writeVaultLabel(a, QStringLiteral("Work Journal"));
    finish(home.windowVault().showVaultSwitcher());
    const DialogService::VaultSwitcher& shown = dialogs.switchersShown.back();
    ASSERT_TRUE(shown.current);
    EXPECT_EQ(shown.current->label, QStringLiteral("Work Journal"));
    ASSERT_EQ(shown.others.size(), 1);
    EXPECT_EQ(shown.others[0].path, QDir::cleanPath(b));
    EXPECT_FALSE(shown.others[0].biometric);

    // A row opens its vault through the opening's own prompt.
    dialogs.switcherChoices = {DialogService::VaultChoice{DialogService::VaultAction::open, shown.others[0].path}};
    dialogs.typedPasswords = {QStringLiteral("pb")};
    finish(home.windowVault().showVaultSwitcher());
    ASSERT_TRUE(home.windowVault().session());
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(b));

    // Remove from List drops it and shows the switcher again without it; the folder stays.
    dialogs.switcherChoices = {DialogService::VaultChoice{DialogService::VaultAction::remove, QDir::cleanPath(a)}};
    const qsizetype before = dialogs.switchersShown.size();
    finish(home.windowVault().showVaultSwitcher());
    ASSERT_EQ(dialogs.switchersShown.size(), before + 2);
    EXPECT_TRUE(dialogs.switchersShown.back().others.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir(a).filePath(QStringLiteral("mk.json"))));
}

// With no vault open the sidebar's list body is the welcome screen, with its own header and the
// gate's recent vaults; its row opens that vault as the gate's does, and the list comes back.
TEST_F(HomePageTest, WithNoVaultTheSidebarShowsTheWelcomeScreenWhoseRowOpensTheVault) {
    const QString a = folder(QStringLiteral("A"));
    makeVault(a, QStringLiteral("pa"), {QStringLiteral("Alpha")});
    run(VaultRegistry(settings).addRecent(a));
    HomePage& home = start();
    app->updateFullSettings(app->settings().copyWith({.openLastVaultOnLaunch = false}));
    ASSERT_TRUE(launchIdle(home));
    ASSERT_EQ(home.screen(), HomePage::Screen::gate);
    ASSERT_NE(home.editorArea(), nullptr);  // the notes screen, built without a vault
    sidebar::NoteListBody* body = home.noteListPanel()->body();
    body->refresh();
    VaultWelcomeScreen* welcome = body->vaultGate();
    ASSERT_NE(welcome, nullptr);
    EXPECT_FALSE(welcome->embedded());
    ASSERT_NE(welcome->header(), nullptr);
    EXPECT_TRUE(welcome->header()->isVisibleTo(welcome));
    EXPECT_TRUE(welcome->showsRecent());
    EXPECT_EQ(welcome->recents(), home.gate()->recents());
    EXPECT_EQ(welcome->recentList()->count(), 1);
    EXPECT_EQ(body->body(), sidebar::Body::vaultGate);

    dialogs.typedPasswords = {QStringLiteral("pa")};
    emit welcome->recentList()->itemActivated(welcome->recentList()->item(0));
    ASSERT_TRUE(waitUntil([&] { return home.windowVault().session() != nullptr; }));
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(a));
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::notes && body->body() != sidebar::Body::vaultGate; }));
    EXPECT_FALSE(welcome->isVisibleTo(body));
}

// Open Other asks for the password (and checks it) before the open vault is handed over; the
// opening takes the checked password without asking again; an edit typed just before is on disk
// in the old vault.
TEST_F(HomePageTest, OpenOtherChecksThePasswordFirstAndHandsItToTheOpening) {
    const QString a = folder(QStringLiteral("A"));
    const QString b = folder(QStringLiteral("B"));
    makeVault(a, QStringLiteral("pa"));
    makeVault(b, QStringLiteral("pb"), {QStringLiteral("Beta")});
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.windowVault().openVault(a)));
    finish(home.windowNotes().createNote());
    const QString id = home.noteModel()->at(0).id;
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("typed just before")));
    QTest::qWait(100);

    // Cancelled: nothing changes.
    dialogs.picked = b;
    dialogs.typedPasswords = {};
    const int asksBefore = dialogs.unlockAsks;
    finish(home.windowVault().switchOrCreateVault());
    EXPECT_EQ(dialogs.unlockAsks, asksBefore + 1);
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(a));
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Not switched (cancelled)"));
    EXPECT_EQ(home.screen(), HomePage::Screen::notes);

    dialogs.typedPasswords = {QStringLiteral("wrong"), QStringLiteral("pb")};
    dialogs.validatorAnswers.clear();
    finish(home.windowVault().switchOrCreateVault());
    EXPECT_EQ(dialogs.validatorAnswers,
              (QStringList{QStringLiteral("Incorrect password. Please try again."), QString()}));
    EXPECT_EQ(dialogs.unlockAsks, asksBefore + 2);  // the opening asked nothing more
    ASSERT_TRUE(home.windowVault().session());
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(b));
    EXPECT_EQ(home.screen(), HomePage::Screen::notes);
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Switched to vault: B"));
    EXPECT_EQ(readVaultLabel(b), QStringLiteral("B"));
    EXPECT_TRUE(QFileInfo::exists(vaultLabelPath(b)));
    // The hand-over was spent.
    EXPECT_FALSE(home.windowVault().takeSessionPasswordFor(b));
    run(home.windowVault().session()->close());

    test::TestVaultSession reopened(a, QStringLiteral("pa"), VaultSession::DerivedIndexStart::off);
    const std::optional<json::Object> doc = run(reopened->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(test::docLines(doc->at("doc").as_object()), QStringList{QStringLiteral("typed just before")});
}

// A chosen folder whose only entry is an empty folder means that folder; a new folder asks for a
// new password (twice) and no vault password up front.
TEST_F(HomePageTest, OpenOtherOnAFolderHoldingOneEmptyFolderMakesTheVaultInside) {
    const QString outer = folder(QStringLiteral("Outer"));
    QDir().mkpath(outer + QStringLiteral("/Inner"));
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.picked = outer;
    dialogs.newPasswords.push_back(DialogService::NewPassword{QStringLiteral("new pw"), std::nullopt});
    finish(home.windowVault().switchOrCreateVault());
    EXPECT_EQ(dialogs.unlockAsks, 0);
    EXPECT_EQ(dialogs.newPasswordAsks, 1);
    ASSERT_TRUE(home.windowVault().session());
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(outer + QStringLiteral("/Inner")));
    EXPECT_TRUE(QFileInfo::exists(outer + QStringLiteral("/Inner/mk.json")));
    EXPECT_FALSE(QFileInfo::exists(outer + QStringLiteral("/mk.json")));
}

TEST_F(HomePageTest, RenamingAVaultStoresTheSanitisedNameAndReportsItAsTyped) {
    const QString a = folder(QStringLiteral("A"));
    makeVault(a, QStringLiteral("pa"));
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.texts = {QStringLiteral("  Work/Life: 2026  ")};
    finish(home.windowVault().promptRenameVaultLabel(a));
    ASSERT_EQ(dialogs.textRequests.size(), 1);
    EXPECT_EQ(dialogs.textRequests[0].text, QStringLiteral("A"));
    EXPECT_EQ(dialogs.textRequests[0].maxLength, 50);
    EXPECT_EQ(readVaultLabel(a), QStringLiteral("WorkLife 2026"));
    EXPECT_TRUE(readVaultLabelMeta(a));
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Renamed to \"Work/Life: 2026\""));
    // Spaces only change nothing.
    dialogs.texts = {QStringLiteral("   ")};
    finish(home.windowVault().promptRenameVaultLabel(a));
    EXPECT_EQ(readVaultLabel(a), QStringLiteral("WorkLife 2026"));
}

// Lock Vault, from the palette or the vault switcher's menu, locks at once by the auto-lock's
// own path: the typed text reaches the disk, the keys go, the unlock screen asks.
TEST_F(HomePageTest, LockVaultLocksAtOnceAsTheAutoLockDoes) {
    const QString vault = folder(QStringLiteral("Lock"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    initializeCommands();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 1 && home.pane() && home.pane()->isLoaded(); }));
    ASSERT_EQ(app->settings().autoLockMinutes, 0);  // the manual lock needs no auto-lock
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
    const QString id = home.pane()->note().id();
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("typed before the lock")));
    // Those who must stop at a lock (an agent's pending approval) hear of it while the panes
    // still stand, before the panes' writes are awaited.
    int told = 0;
    bool paneWhenTold = false;
    const int listener = session->subscribeClosing([&] {
        if (told++ == 0) paneWhenTold = home.pane() != nullptr;
    });

    ASSERT_TRUE(CommandRegistry::instance().execute(QStringLiteral("vault.lock")));
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    session->unsubscribeClosing(listener);
    EXPECT_GE(told, 1);
    EXPECT_TRUE(paneWhenTold);
    EXPECT_TRUE(home.windowVault().locked());
    EXPECT_EQ(home.pane(), nullptr);
    EXPECT_FALSE(session->store().isUnlocked());
    EXPECT_TRUE(session->isOpen());
    typeOnUnlockScreen(home, QStringLiteral("pw"));
    ASSERT_TRUE(
        waitUntil([&] { return home.screen() == HomePage::Screen::notes && home.noteModel()->rowCount() == 1; }));
    const std::optional<json::Object> doc = run(session->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(test::docLines(doc->at("doc").as_object())
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("typed before the lock")));
    // The lock withdrew every reminder's timer: the unlock asks for the schedule again.
    const SystemNotificationScheduler& schedule = session->reminderServices().systemNotifications();
    EXPECT_TRUE(waitUntil([&] {
        return schedule.pendingReasons().contains(QStringLiteral("unlocked")) ||
               schedule.lastReasons().contains(QStringLiteral("unlocked"));
    }));

    // The switcher's menu entry on the open vault.
    dialogs.switcherChoices = {DialogService::VaultChoice{DialogService::VaultAction::lock, QDir::cleanPath(vault)}};
    finish(home.windowVault().showVaultSwitcher());
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    EXPECT_FALSE(session->store().isUnlocked());
    typeOnUnlockScreen(home, QStringLiteral("pw"));
    ASSERT_TRUE(
        waitUntil([&] { return home.screen() == HomePage::Screen::notes && home.noteModel()->rowCount() == 1; }));
    run(session->close());
}

// The watchdog on the test's clock: idle minutes lock the vault only while the setting is on,
// every pane's typed text reaches the disk first, nothing decrypted stays on screen or in the
// store, and the right password brings the list back and arms the watchdog again; cancelling
// the second lock ends on the gate.
TEST_F(HomePageTest, AutoLockWritesThePanesLocksTheStoreAndUnlocksAgainEachTime) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    ScopedManualClock& clock = manualClock();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2 && home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.pane()->note().id();
    const std::shared_ptr<VaultSession> session = home.windowVault().session();

    auto idle = [&](qint64 ms) {
        clock->advance(ms);
        QCoreApplication::processEvents();
    };
    // Off: ten idle minutes change nothing.
    idle(10 * 60'000);
    EXPECT_FALSE(home.windowVault().locked());

    AppSettings withLock = app->settings();
    withLock.autoLockMinutes = 2;
    app->updateFullSettings(withLock);
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("typed before the lock")));
    idle(100'000);
    // A key anywhere in the window restarts the count.
    QTest::keyClick(window.get(), Qt::Key_Shift);
    idle(100'000);
    EXPECT_FALSE(home.windowVault().locked());
    EXPECT_TRUE(session->store().isUnlocked());
    idle(40'000);
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    EXPECT_TRUE(home.windowVault().locked());
    EXPECT_EQ(home.pane(), nullptr);
    EXPECT_TRUE(home.editorArea()->tabs().tabs().isEmpty());
    EXPECT_EQ(home.noteModel()->rowCount(), 0);
    EXPECT_FALSE(session->store().isUnlocked());
    EXPECT_FALSE(session->store().masterKey().has_value());
    EXPECT_FALSE(session->store().vaultDek().has_value());
    EXPECT_TRUE(session->isOpen());
    // The store asks again (no credential store, no dialog): a wrong password is refused.
    const int asksBefore = dialogs.unlockAsks;
    typeOnUnlockScreen(home, QStringLiteral("wrong"));
    ASSERT_TRUE(waitUntil([&] { return home.unlockScreen()->form()->failures() == 1; }));
    EXPECT_TRUE(home.windowVault().locked());
    typeOnUnlockScreen(home, QStringLiteral("pw"));
    // The form hands the password over a moment after the check (on the test's clock).
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(100);
        return home.screen() == HomePage::Screen::notes && home.noteModel()->rowCount() == 2;
    }));
    EXPECT_EQ(dialogs.unlockAsks, asksBefore);
    EXPECT_FALSE(home.windowVault().locked());
    EXPECT_EQ(home.windowVault().session(), session);
    // The typed text was written before the keys went (the caches were emptied: this is the disk).
    const std::optional<json::Object> doc = run(session->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(test::docLines(doc->at("doc").as_object())
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("typed before the lock")))
        << test::docLines(doc->at("doc").as_object()).join(QLatin1Char('|')).toStdString();

    // The watchdog runs again after the unlock: the second lock comes, and cancelling it closes
    // the vault.
    idle(2 * 60'000 + 20'000);
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    EXPECT_FALSE(session->store().isUnlocked());
    home.unlockScreen()->form()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::gate; }));
    EXPECT_FALSE(home.windowVault().session());
    EXPECT_FALSE(session->isOpen());
    EXPECT_FALSE(home.windowVault().locked());

    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

// The auto-lock while the vault's disk refuses every write (full): the typed text is neither
// dropped nor left readable. The unlock screen says it is kept; while locked it is nowhere in
// the clear, on disk or pending in the note service; cancelling the unlock asks before the
// vault (and the text) goes; the unlock brings it back into the editor, and the retried write
// lands once the disk takes writes again.
TEST_F(HomePageTest, AutoLockWhileSavesFailKeepsTheTextSealedAndTheUnlockBringsItBack) {
    const QString vault = folder(QStringLiteral("Full"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    ScopedManualClock& clock = manualClock();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.pane()->note().id();
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
    NoteService& notes = session->noteService();
    finish(home.pane()->flushSaveChainAsync());
    ASSERT_TRUE(waitUntil([&] { return !notes.isNoteBusy(id); }));
    AppSettings withLock = app->settings();
    withLock.autoLockMinutes = 1;
    app->updateFullSettings(withLock);

    // The vault's disk is full; the application data folder (drafts) is elsewhere and takes writes.
    const QString vaultPath = QDir::cleanPath(session->vaultPath());
    auto full = std::make_shared<std::atomic<bool>>(true);
    fileio::setWriteStepHook([full, vaultPath](fileio::WriteStep step, const QString& path) {
        if (step == fileio::WriteStep::syncFile && *full &&
            QDir::cleanPath(path).startsWith(vaultPath + QLatin1Char('/')))
            throw IoError(QStringLiteral("No space left on device"));
    });
    struct Unhook {
        ~Unhook() { fileio::setWriteStepHook({}); }
    } unhook;
    const QString typed = QStringLiteral("ledger kept through a full disk 7341");
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), typed));
    finish(home.pane()->manualSave());
    ASSERT_TRUE(home.pane()->saveChain().lastWriteFailed());
    ASSERT_TRUE(notes.hasPendingPrimaryJson(id));  // kept for a retry

    // A minute without input: the lock.
    clock->advance(60'000);
    for (int i = 0; i < 3 && home.screen() != HomePage::Screen::unlock; ++i) {
        clock->advance(20'000);
        waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }, 5000);
    }
    ASSERT_EQ(home.screen(), HomePage::Screen::unlock);
    EXPECT_FALSE(session->store().isUnlocked());
    EXPECT_EQ(session->keptUnsaved(), QStringList{id});
    EXPECT_FALSE(notes.hasPendingPrimaryJson(id));
    EXPECT_FALSE(notes.cachedPrimaryJson(id));
    QLabel* notice = home.unlockScreen()->notice();
    EXPECT_TRUE(notice->isVisibleTo(home.unlockScreen()));
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("A note could not be saved before the lock.")))
        << notice->text().toStdString();
    EXPECT_EQ(notice->accessibleName(), notice->text());
    // Nothing of the text in the clear on disk: not in the vault, not in the drafts, not in a log.
    QStringList clear;
    for (const QString& root : {vault, data.path()}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(typed.toUtf8())) clear << f.fileName();
        }
    }
    EXPECT_TRUE(clear.isEmpty()) << clear.join(QLatin1Char(' ')).toStdString();

    // Cancelling the unlock asks first; answering no leads back to the unlock screen.
    home.unlockScreen()->form()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.contains(QStringLiteral("Unsaved Text")); }));
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    EXPECT_TRUE(session->isOpen());
    EXPECT_EQ(session->keptUnsaved(), QStringList{id});
    // So does a quit; cancelling it keeps the window, the lock and the text.
    dialogs.questions.clear();
    dialogs.confirms = {true, false};  // quit; then not without the text
    EXPECT_FALSE(finish(home.windowVault().quit()));
    EXPECT_EQ(dialogs.questions, (QStringList{QStringLiteral("Quit Skerrow Notes"), QStringLiteral("Unsaved Text")}));
    EXPECT_TRUE(session->isOpen());
    EXPECT_EQ(session->keptUnsaved(), QStringList{id});
    EXPECT_EQ(home.screen(), HomePage::Screen::unlock);

    // Space again; the unlock brings the text back into the reopened note and writes it.
    *full = false;
    typeOnUnlockScreen(home, QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(100);
        return home.screen() == HomePage::Screen::notes && home.pane() && home.pane()->isLoaded() &&
               home.pane()->note().id() == id;
    }));
    EXPECT_TRUE(session->keptUnsaved().isEmpty());
    QStringList shown;
    for (const kit::NodePtr& node : home.pane()->richEditor()->bodyNodes())
        if (node->hasText()) shown << node->text()->text();
    EXPECT_TRUE(shown.join(QLatin1Char('\n')).contains(typed)) << shown.join(QLatin1Char('|')).toStdString();
    const QString back = QStringLiteral("The unsaved text is back in the editor; saving it is tried again.");
    EXPECT_TRUE(waitUntil(
        [&] { return home.snackBar()->text() == back || home.snackBar()->queuedTexts().contains(back); }));
    NoteService& notesNow = home.windowVault().session()->noteService();
    ASSERT_TRUE(waitUntil(
        [&] {
            clock->advance(250);
            return !notesNow.isNoteBusy(id);
        }));
    // Read from the file itself, not from a cache.
    const std::optional<json::Object> stored = finish(session->store().readPrimaryJson(id));
    ASSERT_TRUE(stored);
    const QString storedText = test::docLines(stored->at("doc").as_object()).join(QLatin1Char('\n'));
    EXPECT_TRUE(storedText.contains(typed)) << storedText.toStdString();
    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

// After the vault's auto-lock and unlock a note with its own password is asked for it again in
// its pane, and the right password opens its content.
TEST_F(HomePageTest, AfterTheAutoLockANotePasswordNoteOpensByItsPasswordField) {
    const QString vault = folder(QStringLiteral("Locked"));
    QString secretId;
    {
        test::TestVaultSession s(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
        for (const QString& t : {QStringLiteral("Open"), QStringLiteral("Secret")}) {
            notes::CreateRequest r;
            r.title = t;
            r.markdown = QStringLiteral("body of ") + t;
            const QString id = run(s->notes().create(std::move(r))).noteId;
            if (t == QStringLiteral("Secret")) secretId = id;
        }
        run(s->store().setNotePassword(secretId, QStringLiteral("np"), std::nullopt));
    }
    ScopedManualClock& clock = manualClock();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2; }));
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
    session->files().cacheNpPassword(secretId, QStringLiteral("np"));
    AppSettings withLock = app->settings();
    withLock.autoLockMinutes = 1;
    app->updateFullSettings(withLock);

    clock->advance(80'000);
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    typeOnUnlockScreen(home, QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(100);
        return home.screen() == HomePage::Screen::notes && home.noteModel()->rowCount() == 2;
    }));
    EXPECT_FALSE(session->files().getCachedNpPassword(secretId));

    finish(home.windowNotes().openNote(secretId));
    EXPECT_TRUE(
        waitUntil([&] { return home.pane() && home.pane()->note().id() == secretId && home.pane()->isLoaded(); }));
    PasswordForm* form = home.pane() && home.pane()->isLocked() ? home.pane()->passwordPrompt() : nullptr;
    EXPECT_NE(form, nullptr);
    if (form) {
        QTest::keyClicks(form->field(), QStringLiteral("np"));
        QTest::keyClick(form->field(), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] {
            clock->advance(100);
            EditorPane* p = home.pane();
            return p && !p->isLocked() && p->richEditor() && p->text().contains(QStringLiteral("body of Secret"));
        }));
    }

    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

// The clipboard is emptied a set time after this program's last copy, and only while it still
// holds that copy.
TEST_F(HomePageTest, TheClipboardClearsOnlyTheProgramsOwnCopyCountedFromTheLastCopy) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    ScopedManualClock& clock = manualClock();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    app->updateFullSettings(app->settings().copyWith({.clearClipboardAfterSeconds = 10}));
    QClipboard* clipboard = QGuiApplication::clipboard();

    home.windowNotes().runMoreAction(QStringLiteral("copy_markdown"));
    const QString copied = clipboard->text();
    ASSERT_FALSE(copied.isEmpty());
    clock->advance(6000);
    home.windowNotes().runMoreAction(QStringLiteral("copy_markdown"));
    clock->advance(6000);
    EXPECT_EQ(clipboard->text(), copied);  // counted from the second copy
    clock->advance(4100);
    EXPECT_TRUE(clipboard->text().isEmpty());

    // Another program's text put there meanwhile stays.
    home.windowNotes().runMoreAction(QStringLiteral("copy_markdown"));
    clipboard->setText(QStringLiteral("copied elsewhere"));
    clock->advance(11'000);
    EXPECT_EQ(clipboard->text(), QStringLiteral("copied elsewhere"));

    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

// Re-locking note-password notes: their tabs close after their typed text is written, the
// typed note passwords are forgotten, the other notes stay open, and the other windows hear it
// once. The idle re-lock does nothing while no note password is remembered.
TEST_F(HomePageTest, LockAllNotesWritesAndClosesNotePasswordTabsAndForgetsTheirPasswords) {
    const QString vault = folder(QStringLiteral("Work"));
    QString openId, secretId;
    {
        test::TestVaultSession s(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
        for (const QString& t : {QStringLiteral("Open"), QStringLiteral("Secret")}) {
            notes::CreateRequest r;
            r.title = t;
            (t == QStringLiteral("Open") ? openId : secretId) = run(s->notes().create(std::move(r))).noteId;
        }
        run(s->store().setNotePassword(secretId, QStringLiteral("np"), QStringLiteral("the hint")));
    }
    ScopedManualClock& clock = manualClock();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2; }));
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
    app->updateFullSettings(app->settings().copyWith({.npIdleTimeoutMinutes = 1}));
    auto tabIds = [&] {
        QStringList ids;
        for (const std::shared_ptr<NoteEntry>& e : home.editorArea()->tabs().tabs()) ids << e->id();
        return ids;
    };

    // Idle with no note password typed: nothing is re-locked, the open tabs stay.
    finish(home.windowNotes().openNote(openId));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    WindowMessageBus& bus = WindowMessageBus::instance();
    bus.resetForTesting();
    QStringList heard;
    bus.subscribe([&heard](const WindowMessage& m) {
        if (m.type == QLatin1String("lock_all_notes")) heard << m.type;
    });
    bus.startListening();
    const QStringList before = tabIds();
    ASSERT_TRUE(before.contains(openId));
    clock->advance(3 * 60'000);
    QCoreApplication::processEvents();
    EXPECT_EQ(tabIds(), before);

    // The note's password typed (a tab restored while it was locked goes first).
    session->files().cacheNpPassword(secretId, QStringLiteral("np"));
    home.editorArea()->dropNote(secretId);
    finish(home.windowNotes().openNote(secretId));
    ASSERT_TRUE(
        waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == secretId; }));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("secret typed")));
    ASSERT_TRUE(tabIds().contains(secretId));

    // The idle re-lock after a minute without input.
    clock->advance(80'000);
    ASSERT_TRUE(waitUntil([&] { return !tabIds().contains(secretId); }));
    EXPECT_TRUE(tabIds().contains(openId));
    ASSERT_TRUE(home.currentEntry());
    EXPECT_NE(home.currentEntry()->id(), secretId);
    EXPECT_FALSE(session->files().getCachedNpPassword(secretId));
    EXPECT_TRUE(session->store().isUnlocked());
    for (int i = 0; i < 1500 && heard.isEmpty(); ++i) {
        run(bus.poll());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    for (int i = 0; i < 20; ++i) run(bus.poll());
    EXPECT_EQ(heard, QStringList{QStringLiteral("lock_all_notes")});
    // Written with the note password before it was forgotten.
    EXPECT_FALSE(run(session->noteService().tryReadPrimaryJson(secretId, std::nullopt)));
    const std::optional<json::Object> doc =
        run(session->noteService().tryReadPrimaryJson(secretId, QStringLiteral("np")));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(
        test::docLines(doc->at("doc").as_object()).join(QLatin1Char('\n')).contains(QStringLiteral("secret typed")));
    // Opened again, the re-locked note offers its password field.
    finish(home.windowNotes().openNote(secretId));
    EXPECT_TRUE(
        waitUntil([&] { return home.pane() && home.pane()->note().id() == secretId && home.pane()->isLoaded(); }));
    EXPECT_TRUE(home.pane() && home.pane()->isLocked());
    EXPECT_TRUE(home.pane() && home.pane()->passwordPrompt() && home.pane()->passwordPrompt()->isVisible());

    bus.resetForTesting();
    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

// The change goes through only after the current password was checked; the remembered
// password follows it (with the vault's fingerprint), so the next launch with "trust_device"
// opens without asking; the warning about the old recovery key shows only when there was one.
// Setting up a recovery key always asks for the password first.
TEST_F(HomePageTest, PasswordChangeUpdatesTheRememberedPasswordAndRecoveryKeySetUpAsksFirst) {
    const QString vault = folder(QStringLiteral("Trusted"));
    makeVault(vault, QStringLiteral("old pw"), {QStringLiteral("Alpha")});
    VaultKeychain& keychain = VaultKeychain::instance();
    {
        HomePage& home = start();
        launch(home);
        ASSERT_TRUE(waitUntil([&] { return !home.windowVault().bootstrapping(); }));
        app->updateFullSettings(app->settings().withVaultUnlockMode(vault, QStringLiteral("trust_device")));
        settle();
        dialogs.typedPasswords = {QStringLiteral("old pw")};
        ASSERT_TRUE(finish(home.windowVault().openVault(vault)));
        EXPECT_EQ(run(keychain.readPassword(vault)), QStringLiteral("old pw"));

        // Cancelling the new password changes nothing; a wrong current password is refused in the form.
        dialogs.typedPasswords = {QStringLiteral("wrong"), QStringLiteral("old pw")};
        finish(home.windowVault().changeVaultPassword());
        EXPECT_EQ(dialogs.validatorAnswers.mid(dialogs.validatorAnswers.size() - 2),
                  (QStringList{QStringLiteral("Incorrect password. Please try again."), QString()}));
        EXPECT_TRUE(run(EncryptedRepo::verifyPasswordForVault(vault, QStringLiteral("old pw"))));
        EXPECT_TRUE(dialogs.notices.isEmpty());

        // Recovery key set-up: cancelled at the password, nothing is made; with it, a key is shown.
        const int keysBefore = int(dialogs.recoveryKeys.size());
        dialogs.typedPasswords = {};
        finish(home.windowVault().setupRecoveryKey());
        EXPECT_EQ(dialogs.recoveryKeys.size(), keysBefore);
        dialogs.typedPasswords = {QStringLiteral("old pw")};
        const int asks = dialogs.unlockAsks;
        finish(home.windowVault().setupRecoveryKey());
        EXPECT_EQ(dialogs.unlockAsks, asks + 1);
        ASSERT_EQ(dialogs.recoveryKeys.size(), keysBefore + 1);
        EXPECT_TRUE(home.windowVault().session()->store().hasRecoveryEntry());

        dialogs.typedPasswords = {QStringLiteral("old pw")};
        dialogs.changedPasswords = {
            DialogService::NewPassword{QStringLiteral("new pw"), QStringLiteral("the new hint")}};
        finish(home.windowVault().changeVaultPassword());
        ASSERT_EQ(dialogs.notices.size(), 1);
        EXPECT_EQ(dialogs.notices[0].title, QStringLiteral("Password Changed"));
        EXPECT_TRUE(dialogs.notices[0].text.contains(QStringLiteral("previous recovery key has been invalidated")));
        EXPECT_FALSE(home.windowVault().session()->store().hasRecoveryEntry());
        EXPECT_EQ(run(keychain.readPassword(vault)), QStringLiteral("new pw"));
        EXPECT_EQ(run(keychain.readPasswordIfFingerprintMatches(vault, vaultFingerprint(vault))),
                  QStringLiteral("new pw"));
        EXPECT_FALSE(home.windowVault().takeSessionPasswordFor(vault));
        EXPECT_FALSE(run(EncryptedRepo::verifyPasswordForVault(vault, QStringLiteral("old pw"))));

        // Without a recovery key the notice has no warning.
        dialogs.typedPasswords = {QStringLiteral("new pw")};
        dialogs.changedPasswords = {DialogService::NewPassword{QStringLiteral("newer pw"), std::nullopt}};
        finish(home.windowVault().changeVaultPassword());
        ASSERT_EQ(dialogs.notices.size(), 2);
        EXPECT_FALSE(dialogs.notices[1].text.contains(QStringLiteral("recovery key")));
        EXPECT_EQ(run(keychain.readPassword(vault)), QStringLiteral("newer pw"));

        // The next opening takes the remembered password and asks nothing.
        run(home.windowVault().session()->close());
        const int asks2 = dialogs.unlockAsks;
        dialogs.typedPasswords = {};
        ASSERT_TRUE(finish(home.windowVault().openVault(vault)));
        EXPECT_EQ(dialogs.unlockAsks, asks2);
        EXPECT_EQ(run(keychain.readPassword(vault)), QStringLiteral("newer pw"));
        settle();
        window.reset();
        app.reset();
        if (VaultSession* s = VaultSession::current()) run(s->close());
    }
    // A fresh launch of the program with "trust_device" opens the vault with the remembered new
    // password, without the unlock screen, and keeps the entry.
    seedLastUsed(vault);
    HomePage& home = start();
    // As the program starts: the settings file and the credential store first, then the launch.
    finish(app->loadAppSettings());
    ASSERT_EQ(app->settings().getUnlockModeForVault(vault), QStringLiteral("trust_device"));
    const int asks = dialogs.unlockAsks;
    bool unlockShown = false;
    QObject watching;  // the connection goes with the body's locals, should it return early
    QObject::connect(&home, &HomePage::screenShown, &watching,
                     [&](HomePage::Screen s) { unlockShown |= s == HomePage::Screen::unlock; });
    ASSERT_TRUE(launchIdle(home));
    EXPECT_EQ(home.screen(), HomePage::Screen::notes);
    EXPECT_FALSE(unlockShown);
    EXPECT_EQ(dialogs.unlockAsks, asks);
    EXPECT_EQ(run(keychain.readPassword(vault)), QStringLiteral("newer pw"));
}

// The quit asks about what is not on disk, as closing a tab does: the open notes' metadata is
// written first (a tab's pin, the current note's title), a note whose record already holds its
// fields is not named however its entry is marked, and the written fields are there next time.
TEST_F(HomePageNoteActionsTest, TheQuitWritesTheOpenNotesMetadataAndAsksNothingForNotesOnDisk) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    for (int row = 0; row < 3; ++row) finish(home.windowNotes().openNote(home.noteModel()->at(row).id));
    EditorArea* area = home.editorArea();
    ASSERT_EQ(area->tabs().tabs().size(), 3);
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QList<std::shared_ptr<NoteEntry>> tabs = area->tabs().tabs();
    const std::shared_ptr<NoteEntry> pinned = tabs[0];
    const std::shared_ptr<NoteEntry> marked = tabs[1];
    const std::shared_ptr<NoteEntry> current = home.currentEntry();
    ASSERT_EQ(current, tabs[2]);
    pinned->setPinned(true);
    marked->dirty = true;  // marked, but nothing of it differs from its record
    current->setTitle(current->title() + QStringLiteral(" renamed"));
    const QString renamed = current->title();
    const QString pinnedId = pinned->id(), currentId = current->id();
    const QString vault = home.windowVault().session()->vaultPath();
    dialogs.confirms = {true};
    EXPECT_TRUE(finish(home.windowVault().quit()));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Quit Skerrow Notes")});

    test::TestVaultSession reopened(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
    EXPECT_TRUE(reopened->store().findRecord(pinnedId)->pinned);
    EXPECT_EQ(reopened->store().findRecord(currentId)->title, renamed);
}

// A switch to another vault, from a row of the switcher or through Open Other, tells itself in
// its own words only: neither the opening's "Opened vault" nor the store's refusal text shows.
TEST_F(HomePageTest, AVaultSwitchTellsItsOutcomeInItsOwnWords) {
    const QString a = folder(QStringLiteral("A"));
    const QString b = folder(QStringLiteral("B"));
    makeVault(a, QStringLiteral("pa"));
    makeVault(b, QStringLiteral("pb"));
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.windowVault().openVault(a)));
    QCoreApplication::processEvents();  // that opening's own message reaches its listeners first
    QStringList told;
    const int listener = SignalService::instance().addListener([&](const SignalState& s) {
        if (s.message && !s.message->isEmpty()) told << *s.message;
    });
    struct Case {
        const char* road;
        QString target;
        QStringList typed;
        QString said;
    };
    const Case cases[] = {
        {"row, cancelled", b, {}, QStringLiteral("Not switched (cancelled or password incorrect)")},
        {"row", b, {QStringLiteral("pb")}, QStringLiteral("Switched to vault: B")},
        {"open other", a, {QStringLiteral("pa")}, QStringLiteral("Switched to vault: A")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        told.clear();
        dialogs.typedPasswords = {c.typed.begin(), c.typed.end()};
        if (QString::fromLatin1(c.road).startsWith(QStringLiteral("row"))) {
            dialogs.switcherChoices = {
                DialogService::VaultChoice{DialogService::VaultAction::open, QDir::cleanPath(c.target)}};
            finish(home.windowVault().showVaultSwitcher());
        } else {
            dialogs.picked = c.target;
            finish(home.windowVault().switchOrCreateVault());
        }
        // Listeners hear a message after the turn it was posted in.
        EXPECT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
        QTest::qWait(200);
        EXPECT_EQ(told, QStringList{c.said});
    }
    SignalService::instance().removeListener(listener);
    EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(a));
}

namespace {

// In place of the page: records what the window's vault asks of it, and answers the unlock
// screen with the password as a user would, on the next turn.
class RecordingHost final : public WindowVault::Host {
public:
    explicit RecordingHost(QString password) : password_(std::move(password)) {}
    QStringList calls;
    std::weak_ptr<VaultSession> watched;  // told at the window's hiding: still open or not

    QWidget* dialogParent() override { return &parent_; }
    void showScreen() override {}
    void rebuild() override {}
    void showSnack(const QString& text, int, bool) override { calls << QStringLiteral("snack: ") + text; }
    QCoro::Task<void> refreshGate() override {
        calls << QStringLiteral("gate");
        co_return;
    }
    void presentUnlockScreen(DialogService::Unlock, std::optional<int> keptUnsaved,
                             Completion<DialogService::UnlockAnswer> answer) override {
        calls << QStringLiteral("unlock screen, kept %1")
                     .arg(keptUnsaved ? QString::number(*keptUnsaved) : QStringLiteral("-"));
        shown_ = true;
        QTimer::singleShot(0, &parent_, [answer, password = password_]() mutable {
            answer.complete(DialogService::UnlockAnswer{password, false});
        });
    }
    void dismissUnlockScreen() override {
        shown_ = false;
        calls << QStringLiteral("unlock screen gone");
    }
    bool unlockScreenShown() const override { return shown_; }
    void attachList(std::shared_ptr<VaultSession> session) override {
        calls << (session ? QStringLiteral("attach ") + QFileInfo(session->vaultPath()).fileName()
                          : QStringLiteral("attach none"));
    }
    void detachList() override { calls << QStringLiteral("detach"); }
    QCoro::Task<void> rescan() override {
        calls << QStringLiteral("rescan");
        co_return;
    }
    QCoro::Task<void> openNote(QString noteId) override {
        calls << QStringLiteral("open ") + noteId;
        co_return;
    }
    EditorArea& editorArea() override { return area_; }
    std::shared_ptr<NoteEntry> openEntry(const QString&) const override { return nullptr; }
    std::shared_ptr<NoteEntry> currentEntry() const override { return nullptr; }
    QCoro::Task<void> saveOpenMetadata() override {
        calls << QStringLiteral("metadata");
        co_return;
    }
    void addServiceHooks(VaultServices::Hooks&, const std::shared_ptr<VaultSession>&) override {
        calls << QStringLiteral("service hooks");
    }
    QCoro::Task<void> pushKeyFile(QString) override {
        calls << QStringLiteral("push key file");
        co_return;
    }
    void hideWindow() override {
        const std::shared_ptr<VaultSession> s = watched.lock();
        calls << (s && s->isOpen() ? QStringLiteral("hide window, vault open") : QStringLiteral("hide window"));
    }
    void closeWindow() override { calls << QStringLiteral("close window"); }

private:
    QString password_;
    QWidget parent_;
    EditorArea area_{EditorArea::Inputs{}};
    bool shown_ = false;
};

}  // namespace

// The owner needs no page: through a host of its own it opens a vault (the launch's unlock
// screen, then the list and the window's services), locks it (the list emptied before the keys
// go, the unlock screen told what the lock kept), takes it back (the list again, read anew) and
// quits (the window hidden before the vault closes, then closed).
TEST_F(HomePageTest, TheWindowsVaultAloneAsksItsHostInOrderFromTheOpeningToTheQuit) {
    const QString path = folder(QStringLiteral("Alone"));
    makeVault(path, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    NotesApp notes(settings);
    RecordingHost host(QStringLiteral("pw"));
    WindowVault vault(notes, host);

    ASSERT_TRUE(vault.bootstrapping());
    ASSERT_TRUE(finish(vault.openVault(path, true)));
    ASSERT_TRUE(vault.session());
    EXPECT_EQ(vault.vaultDir(), path);
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("unlock screen, kept -"), QStringLiteral("unlock screen gone"),
                                       QStringLiteral("attach Alone"), QStringLiteral("service hooks")}));

    host.calls.clear();
    const std::shared_ptr<VaultSession> session = vault.session();
    finish(vault.lockVaultNow());
    EXPECT_FALSE(vault.locked());
    EXPECT_EQ(vault.session(), session);
    EXPECT_TRUE(session->store().isUnlocked());
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("detach"), QStringLiteral("unlock screen, kept 0"),
                                       QStringLiteral("unlock screen gone"), QStringLiteral("attach Alone"),
                                       QStringLiteral("rescan")}));

    host.calls.clear();
    host.watched = session;
    dialogs.confirms = {true};
    EXPECT_TRUE(finish(vault.quit()));
    EXPECT_TRUE(vault.quitConfirmed());
    EXPECT_FALSE(session->isOpen());
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("metadata"), QStringLiteral("hide window, vault open"),
                                       QStringLiteral("close window")}));
}

// Fault: the entry told the idle tag service (before any vault was open) how to report a
// failed tag save, so the sessions the window opened kept their failures to themselves.
TEST_F(HomePageTest, ATagChangeThatCannotBeSavedInTheOpenedVaultIsTold) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    SignalService::instance().resetForTesting();
    fileio::setWriteStepHook([](fileio::WriteStep step, const QString&) {
        if (step == fileio::WriteStep::write) throw IoError(QStringLiteral("No space left on device"));
    });
    EXPECT_THROW(
        finish(home.windowVault().session()->tags().createTag(QStringLiteral("Plans"), QStringLiteral("plans"))),
        StateError);
    fileio::setWriteStepHook({});
    const SignalState& told = SignalService::instance().current();
    EXPECT_EQ(told.type, SignalType::error);
    EXPECT_EQ(told.message, QStringLiteral("Tags could not be saved: No space left on device"));
}
