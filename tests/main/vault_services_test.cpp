// The window's services of the open vault run as its steps: quick reminders into the bound
// reminder store, sync configured for each vault and its state rebuilt, the chat provider from
// the AI settings.

#include "main/window_vault.h"
#include "home_page_fixture.h"
#include "core/history/note_history_service.h"
#include "core/sync/sync_controller.h"
#include "services/store/enc_store.h"
#include "main/ai_step.h"
#include "main/reminder_step.h"
#include "main/sync_step.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_ai.h"
#include "utils/log.h"
#include "widgets/ai/chat/ai_chat_panel.h"

#include <QAbstractButton>

// An answer's Create Reminder in the chat of the home page's pane opens the quick reminder
// dialog linked to the note, its title field holding the answer's first line; Create stores
// the reminder in the vault, linked to the note under the note's own title.
TEST_F(HomePageTest, TheChatAnswersCreateReminderOpensTheDialogWithItsTitleAndStoresTheReminder) {
    HomePage* home = startWithOneNote(QStringLiteral("Chat"));
    ASSERT_NE(home, nullptr);
    const std::shared_ptr<VaultSession> session = home->windowVault().session();
    ReminderStore& store = session->reminders();
    ASSERT_TRUE(waitUntil([&] { return store.isReady(); }));
    const int before = store.count();
    EditorPane* pane = home->pane();
    const QString noteId = pane->note().id();
    AiChatController& chat = pane->ai().chat();
    ASSERT_TRUE(chat.hooks.tools.onCreateReminderWithTitle);

    chat.addMessage(ChatMessage(QStringLiteral("## **Dentist** at 9 on Friday\nBring the forms."), chat.nextId(),
                                ChatMessageRole::assistant));
    AiChatPanel panel(&chat, ChatPalette(), ChatPanelEnv{});
    panel.show();
    auto* button = panel.findChild<QAbstractButton*>(QStringLiteral("chatAction_reminder"));
    ASSERT_NE(button, nullptr);
    const QDateTime at(QDate(2027, 5, 7), QTime(9, 0));
    // The user shortens the title before Create.
    dialogs.quickReminders = {DialogService::QuickReminder{.title = QStringLiteral("Dentist"), .at = at}};
    button->click();
    ASSERT_TRUE(waitUntil([&] { return store.count() == before + 1; }, 10000));
    ASSERT_EQ(dialogs.reminderRequests.size(), 1);
    const DialogService::QuickReminderRequest& asked = dialogs.reminderRequests.front();
    EXPECT_EQ(asked.suggestedTitle, QStringLiteral("Dentist at 9 on Friday"));
    EXPECT_EQ(asked.linkedNoteId, noteId);
    EXPECT_EQ(asked.linkedNoteTitle, QStringLiteral("Alpha"));
    EXPECT_FALSE(asked.editing);
    bool found = false;
    for (const StandaloneReminder& r : store.listPending())
        if (r.title == QStringLiteral("Dentist")) {
            found = true;
            EXPECT_EQ(r.startAtMs, at.toMSecsSinceEpoch());
            EXPECT_EQ(r.linkedNoteId, noteId);
            EXPECT_EQ(r.linkedNoteTitleSnapshot, QStringLiteral("Alpha"));
            EXPECT_EQ(r.source, ReminderSource::linkedNote);
        }
    EXPECT_TRUE(found);
    EXPECT_TRUE(waitUntil([&] { return QDir(QDir(session->vaultPath()).filePath(QStringLiteral("reminders"))).entryList(QDir::Files).size() == before + 1; }, 10000));
    settle();
}

// Ctrl+Shift+R and the calendar's day ask for a reminder of its own: a confirmed one is in the
// vault's reminder store at the time chosen, a cancelled one leaves nothing.
TEST_F(HomePageTest, QuickRemindersFromTheKeyboardAndTheCalendarReachTheStore) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
    ASSERT_TRUE(session);
    ReminderStore& store = session->reminders();
    ASSERT_TRUE(waitUntil([&] { return store.isReady(); }));
    const int before = store.count();

    const QDateTime at(QDate(2027, 3, 4), QTime(14, 30));
    dialogs.quickReminders = {DialogService::QuickReminder{.title = QStringLiteral("Dentist"), .at = at}, std::nullopt};
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return store.count() == before + 1; }, 10000));
    ASSERT_EQ(dialogs.reminderRequests.size(), 1);
    EXPECT_FALSE(dialogs.reminderRequests.front().initial.isValid());  // no day chosen
    bool found = false;
    for (const StandaloneReminder& r : store.listPending())
        if (r.title == QStringLiteral("Dentist")) {
            found = true;
            EXPECT_EQ(r.startAtMs, at.toMSecsSinceEpoch());
            EXPECT_FALSE(r.isAllDay);
        }
    EXPECT_TRUE(found);
    // The system's schedule is asked to follow (pending, or rebuilt already).
    EXPECT_TRUE(waitUntil([&] {
        const SystemNotificationScheduler& s = session->reminderServices().systemNotifications();
        return s.pendingReasons().contains(QStringLiteral("standalone_created")) || s.lastReasons().contains(QStringLiteral("standalone_created"));
    }, 10000));
    // Written to the vault's reminders folder.
    EXPECT_TRUE(waitUntil([&] { return QDir(QDir(vault).filePath(QStringLiteral("reminders"))).entryList(QDir::Files).size() == before + 1; }, 10000));

    // The calendar's day offers 09:00 of that day; cancelling makes nothing. (The calendar is
    // built when first asked for.)
    emit home.noteListPanel()->body()->calendar()->reminderRequested(QDateTime(QDate(2027, 3, 5), QTime(9, 0)));
    ASSERT_TRUE(waitUntil([&] { return dialogs.reminderRequests.size() == 2; }, 10000));
    EXPECT_EQ(dialogs.reminderRequests.back().initial, QDateTime(QDate(2027, 3, 5), QTime(9, 0)));
    settle();
    EXPECT_EQ(store.count(), before + 1);
}

// ---- Sync hooks ----

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

// The controller is made once and configured for every opened vault. A password change whose
// "mk.json" upload fails leaves it pending for the next round. A "mk.json" rotated on another
// device is checked in memory: one with an iteration count out of bounds, a wrong password or a
// cancelled dialog writes nothing; the right password takes it only once its key opens the
// vault's index, and the vault stays unlocked.
TEST_F(HomePageTest, SyncIsConfiguredPerVaultAndARotatedMkJsonIsTakenOnlyAfterItOpensTheVault) {
    test::RecordingSyncEngine engine;
    const QString vault = folder(QStringLiteral("Synced"));
    const QString elsewhere = folder(QStringLiteral("OtherDevice"));
    makeVault(vault, QStringLiteral("old pw"), {QStringLiteral("Alpha")});
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.typedPasswords = {QStringLiteral("old pw")};
    ASSERT_TRUE(finish(home.windowVault().openVault(vault)));
    ASSERT_TRUE(waitUntil([&] { return engine.made && !engine.made->calls.isEmpty(); }));
    test::RecordingSyncController& sync = *engine.made;
    EXPECT_EQ(home.sync().controller(), &sync);
    EXPECT_EQ(sync.calls, QStringList{QStringLiteral("configure:") + QDir::cleanPath(vault)});
    EXPECT_EQ(sync.config().getRootDir(), QDir::cleanPath(vault));
    EXPECT_EQ(sync.config().getMasterKey(), home.windowVault().session()->store().masterKey()->bytes());
    EXPECT_EQ(run(sync.localMkHash()),
              QString::fromLatin1(QCryptographicHash::hash(fileBytes(vault + QStringLiteral("/mk.json")),
                                                           QCryptographicHash::Sha256).toHex()));

    // The other device changes the password: its "mk.json" and its index under the new key.
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    for (const QString& name : {QStringLiteral("mk.json"), QStringLiteral("index.json.enc")})
        ASSERT_TRUE(QFile::copy(vault + QLatin1Char('/') + name, elsewhere + QLatin1Char('/') + name));
    {
        auto prompt = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("old pw"); };
        auto other = std::make_shared<EncryptedRepo>(prompt, EncryptedRepo::fileAtomicWrite());
        run(other->init(elsewhere));
        run(other->changeMasterPassword(QStringLiteral("old pw"), QStringLiteral("new pw")));
    }
    const QByteArray oldMk = fileBytes(vault + QStringLiteral("/mk.json"));
    const QByteArray newMk = fileBytes(elsewhere + QStringLiteral("/mk.json"));
    ASSERT_NE(oldMk, newMk);
    const QString preRotation = vault + QStringLiteral("/.keyguard/mk.json.pre_rotation");

    // Before the new index arrived, the new key proves nothing: refused, nothing written.
    dialogs.typedPasswords = {QStringLiteral("new pw")};
    sync.remoteMkJson = QString::fromUtf8(newMk);
    EXPECT_FALSE(finish(sync.round()));
    EXPECT_EQ(fileBytes(vault + QStringLiteral("/mk.json")), oldMk);
    EXPECT_FALSE(QFile::exists(preRotation));

    // Sync brought the new index down; an unbounded iteration count is refused whatever is typed.
    putFile(vault + QStringLiteral("/index.json.enc"), fileBytes(elsewhere + QStringLiteral("/index.json.enc")));
    QByteArray unbounded = newMk;
    unbounded.replace(QByteArray("\"iter\":") + QByteArray::number(json::parseObject(QString::fromUtf8(newMk)).at("iter").as_int64()),
                      QByteArray("\"iter\":2000000000"));
    ASSERT_NE(unbounded, newMk);
    dialogs.typedPasswords = {QStringLiteral("new pw")};
    sync.remoteMkJson = QString::fromUtf8(unbounded);
    EXPECT_FALSE(finish(sync.round()));
    EXPECT_EQ(fileBytes(vault + QStringLiteral("/mk.json")), oldMk);
    EXPECT_FALSE(QFile::exists(preRotation));

    // A cancelled dialog writes nothing and stops the round.
    dialogs.typedPasswords = {};
    sync.remoteMkJson = QString::fromUtf8(newMk);
    EXPECT_FALSE(finish(sync.round()));
    EXPECT_EQ(fileBytes(vault + QStringLiteral("/mk.json")), oldMk);

    // The wrong password, then the right one.
    const int answers = int(dialogs.validatorAnswers.size());
    dialogs.typedPasswords = {QStringLiteral("old pw"), QStringLiteral("new pw")};
    EXPECT_TRUE(finish(sync.round()));
    EXPECT_EQ(dialogs.validatorAnswers.mid(answers),
              (QStringList{QStringLiteral("Incorrect password. Please try again."), QString()}));
    EXPECT_EQ(fileBytes(vault + QStringLiteral("/mk.json")), newMk);
    EXPECT_EQ(fileBytes(preRotation), oldMk);
    EXPECT_TRUE(home.windowVault().session()->store().isUnlocked());
    EXPECT_EQ(run(home.windowVault().session()->store().list()).size(), 1);
    EXPECT_TRUE(run(EncryptedRepo::verifyPasswordForVault(vault, QStringLiteral("new pw"))));

    // A password change here whose upload fails: pending, pushed before the next index.
    sync.pushFails = true;
    dialogs.typedPasswords = {QStringLiteral("new pw")};
    dialogs.changedPasswords = {DialogService::NewPassword{QStringLiteral("newest pw"), std::nullopt}};
    finish(home.windowVault().changeVaultPassword());
    EXPECT_TRUE(SyncController::mkJsonPending(home.windowVault().session()->vaultPath()));
    sync.pushFails = false;
    sync.remoteMkJson.reset();
    sync.calls.clear();
    EXPECT_TRUE(finish(sync.round()));
    const QString root = home.windowVault().session()->vaultPath();
    EXPECT_EQ(sync.calls, (QStringList{QStringLiteral("push:") + root, QStringLiteral("index:") + root}));

    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

// "Rebuild Sync State" asks first; it waits for the running round (10 s at most), stops the
// vault's sync, clears the rebuildable state under the vault's sync lock, keeps the sync
// configuration and log, starts sync again and says what it did. A lock held elsewhere stops it
// before anything is deleted; a vault switched during the wait stops it quietly.
// The step hands the engine the open vault's block merge: a note changed on the other device
// comes back merged and sealed with the note's key, the replaced local version in its history.
TEST_F(HomePageTest, TheSyncStepMergesANoteChangedOnBothSidesThroughTheOpenVault) {
    test::RecordingSyncEngine engine;
    const QString vault = folder(QStringLiteral("Merged"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.windowVault().openVault(vault)));
    ASSERT_TRUE(waitUntil([&] { return engine.made != nullptr; }));
    const SyncControllerConfig& config = engine.made->config();
    EncryptedRepo& store = home.windowVault().session()->store();
    ASSERT_FALSE(store.records().isEmpty());
    const QString id = store.records().front().id;
    const QString local = vault + QStringLiteral("/notes/") + id + QStringLiteral(".json.enc");
    std::optional<json::Object> doc = store.decryptPrimaryJsonFile(id, local);
    ASSERT_TRUE(doc);
    json::Object& blocks = doc->at("doc").as_object().at("blocks").as_object();
    ASSERT_FALSE(blocks.empty());
    const std::string block(blocks.begin()->key());
    blocks.begin()->value().as_object()["edited_elsewhere"] = "yes";
    (*doc)["updated_at"] = std::int64_t(4'000'000'000'000);
    const QString remote = folder(QStringLiteral("remote.json.enc"));
    test::writeFile(remote, store.encryptPrimaryJsonContent(id, *doc).value_or(QString()).toUtf8());

    const BlockMergeAnswer merged =
        finish(config.handleBlockLevelMerge(QStringLiteral("notes/") + id + QStringLiteral(".json.enc"), local, remote, std::nullopt));
    ASSERT_TRUE(merged.bytes) << "the step answered no merge";
    // The count reaches the engine, which says in the activity log that the newer side won.
    EXPECT_GE(merged.lwwResolved, 1);
    const QString out = folder(QStringLiteral("merged.json.enc"));
    test::writeFile(out, *merged.bytes);
    const std::optional<json::Object> opened = store.decryptPrimaryJsonFile(id, out);
    ASSERT_TRUE(opened);
    EXPECT_EQ(json::write(opened->at("doc").at("blocks").at(block).at("edited_elsewhere")), QStringLiteral("\"yes\""));
    const HistoryMeta history = finish(home.windowVault().session()->history().getHistory(vault, id));
    ASSERT_FALSE(history.snapshots.isEmpty());
    EXPECT_EQ(history.snapshots.front().trigger, QStringLiteral("sync_merge"));
}

TEST_F(HomePageTest, RebuildingTheSyncStateStopsSyncClearsUnderTheLockAndRestarts) {
    test::RecordingSyncEngine engine;
    const QString vault = folder(QStringLiteral("Synced"));
    const QString other = folder(QStringLiteral("Other"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    makeVault(other, QStringLiteral("pw2"), {QStringLiteral("Beta")});
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return engine.made && !engine.made->calls.isEmpty(); }));
    test::RecordingSyncController& sync = *engine.made;
    const QString root = home.windowVault().session()->vaultPath();
    const QString dir = root + QStringLiteral("/.sync");
    auto put = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    auto posted = [&] {
        QStringList all{home.snackBar()->text()};
        return all << home.snackBar()->queuedTexts();
    };
    auto lockIsFree = [&] {
        const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/lock")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return free;
    };
    for (const char* name : {"index.etag", "link_state.json", "base_notes/n1.json", "sync_config.json", "activity.json"})
        ASSERT_TRUE(put(dir + QLatin1Char('/') + QLatin1String(name)));

    // Cancelled: nothing asked of sync, nothing deleted.
    sync.calls.clear();
    dialogs.confirms = {false};
    finish(home.sync().resetSyncStateForCurrentVault());
    EXPECT_EQ(dialogs.questions.back(), QStringLiteral("Rebuild Sync State?"));
    EXPECT_TRUE(dialogs.questionTexts.back().contains(QStringLiteral("\n\nKept: vault password, notes, note history, cloud association, sync toggle.\n")));
    EXPECT_TRUE(sync.calls.isEmpty());
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/index.etag")));

    // Rebuilt: wait, stop, the state cleared with the lock free again afterwards, configure.
    dialogs.confirms = {true};
    finish(home.sync().resetSyncStateForCurrentVault());
    EXPECT_EQ(sync.calls, (QStringList{QStringLiteral("wait"), QStringLiteral("stop"), QStringLiteral("configure:") + root}));
    for (const char* gone : {"index.etag", "link_state.json", "base_notes"})
        EXPECT_FALSE(QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(gone))) << gone;
    for (const char* kept : {"sync_config.json", "activity.json"})
        EXPECT_TRUE(QFile::exists(dir + QLatin1Char('/') + QLatin1String(kept))) << kept;
    EXPECT_TRUE(posted().contains(QStringLiteral("Sync state rebuilt (3 items cleared)"))) << posted().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(SyncSessionGuard::instance().holds(root));
    EXPECT_TRUE(lockIsFree());

    // Again: nothing left to clear.
    dialogs.confirms = {true};
    finish(home.sync().resetSyncStateForCurrentVault());
    EXPECT_TRUE(posted().contains(QStringLiteral("Sync state already clean (nothing to rebuild)")));

    // Another holder of the lock: the reset fails before deleting anything, the lock not kept.
    ASSERT_TRUE(put(dir + QStringLiteral("/index.etag")));
    {
        const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/lock")).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        dialogs.confirms = {true};
        EXPECT_THROW(finish(home.sync().resetSyncStateForCurrentVault()), AppError);
        EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/index.etag")));
        EXPECT_FALSE(SyncSessionGuard::instance().holds(root));
        ::close(fd);
    }

    // A file name taken by a folder fails; the report offers the failures, and a failed restart
    // is said after it.
    ASSERT_TRUE(put(dir + QStringLiteral("/link_state.json/inside")));
    sync.configureFails = true;
    dialogs.confirms = {true};
    finish(home.sync().resetSyncStateForCurrentVault());
    sync.configureFails = false;
    const QString report = QStringLiteral("Sync state rebuilt (1 cleared, 1 failed)");
    const QString restart = QStringLiteral("Sync state cleared, but failed to restart sync. Please toggle the sync switch "
                                           "off and on again, or restart the app.");
    ASSERT_TRUE(posted().contains(report)) << posted().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(posted().indexOf(restart), posted().indexOf(report) + 1);
    ASSERT_TRUE(waitUntil([&] { return home.snackBar()->text() == report; }, 15000));
    ASSERT_TRUE(home.snackBar()->actionButton());
    EXPECT_EQ(home.snackBar()->actionButton()->text(), QStringLiteral("View Details"));
    home.snackBar()->actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialogs.notices.isEmpty() && dialogs.notices.back().title == QStringLiteral("Errors during rebuild"); }));
    EXPECT_EQ(dialogs.notices.back().details, QStringList{QStringLiteral("link_state.json: is a folder")});
    QDir(dir + QStringLiteral("/link_state.json")).removeRecursively();

    // The vault switched while the round ran: nothing stopped, nothing of either vault deleted.
    ASSERT_TRUE(put(dir + QStringLiteral("/index.etag")));
    sync.activeRound.emplace();
    sync.calls.clear();
    dialogs.confirms = {true};
    auto resetting = home.sync().resetSyncStateForCurrentVault();
    ASSERT_TRUE(waitUntil([&] { return sync.calls.contains(QStringLiteral("wait")); }));
    dialogs.typedPasswords = {QStringLiteral("pw2")};
    ASSERT_TRUE(finish(home.windowVault().openVault(other)));
    sync.activeRound->complete();
    finish(std::move(resetting));
    EXPECT_FALSE(sync.calls.contains(QStringLiteral("stop")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/index.etag")));
    sync.activeRound.reset();

    // A round that does not end holds the reset 10 s on the clock, no longer. The clock stays
    // until the window goes: timers started meanwhile are stopped on it.
    ScopedManualClock& clock = manualClock();
    const QString now = home.windowVault().session()->vaultPath() + QStringLiteral("/.sync");
    ASSERT_TRUE(put(now + QStringLiteral("/index.etag")));
    sync.activeRound.emplace();
    sync.calls.clear();
    dialogs.confirms = {true};
    auto held = home.sync().resetSyncStateForCurrentVault();
    ASSERT_TRUE(waitUntil([&] { return sync.calls.contains(QStringLiteral("wait")); }));
    clock->advance(9'900);
    QCoreApplication::processEvents();
    EXPECT_EQ(sync.calls, QStringList{QStringLiteral("wait")});
    clock->advance(200);
    finish(std::move(held));
    EXPECT_TRUE(sync.calls.contains(QStringLiteral("stop")));
    EXPECT_FALSE(QFile::exists(now + QStringLiteral("/index.etag")));
    sync.activeRound->complete();
    sync.activeRound.reset();

    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

// ---- AI provider ----

// The chat provider follows the AI settings: on with an address, off again when AI is switched
// off; a key that would go over plain http to another computer configures nothing.
TEST_F(HomePageTest, TheChatProviderFollowsTheAiSettings) {
    start();
    AiService& ai = AiService::instance();
    const struct {
        bool enabled;
        QString type;
        QString key;
        QString url;
        QString kind;  // empty: no provider
    } cases[] = {
        {true, QStringLiteral("openaiCompatible"), QStringLiteral("k"), QStringLiteral("https://api.example.com/v1"), QStringLiteral("openai-compatible")},
        {true, QStringLiteral("ollama"), QString(), QStringLiteral("http://127.0.0.1:11434"), QStringLiteral("ollama")},
        // Preset names match exactly: this one is OpenAI-compatible and needs a key.
        {true, QStringLiteral("Ollama"), QString(), QStringLiteral("http://127.0.0.1:11434"), QString()},
        {true, QStringLiteral("openaiCompatible"), QStringLiteral("k"), QStringLiteral("http://10.0.0.2:8000/v1"), QString()},
        {true, QStringLiteral("anthropic"), QStringLiteral("k"), QStringLiteral("https://api.example.com"), QStringLiteral("anthropic")},
        {false, QStringLiteral("openaiCompatible"), QStringLiteral("k"), QStringLiteral("https://api.example.com/v1"), QString()},
    };
    for (const auto& c : cases) {
        app->updateFullSettings(app->settings().copyWith(
            {.aiEnabled = c.enabled, .aiProviderType = c.type, .aiApiKey = c.key, .aiBaseUrl = c.url}));
        QCoreApplication::processEvents();
        EXPECT_EQ(ai.providerId(), c.kind) << c.type.toStdString() << " " << c.url.toStdString();
    }
    settle();
    ai.setChatProvider(nullptr);
}

// ---- The window's services as steps ----

namespace {

ReminderStep::Host quietReminderHost() {
    ReminderStep::Host host;
    host.vaultOpen = [] { return true; };
    host.snack = [](const QString&) {};
    host.remindersChanged = [] {};
    return host;
}

}  // namespace

// A window's service runs as the step of its name, in the order of the vault's services, and
// stops in reverse: the reminder store is bound to the vault's session at "start:reminders" and
// let go at "stop:reminders". A service that went with its window before its turn is passed
// over (its step is still told), never called.
TEST(VaultServicesSteps, TheWindowsServicesRunAsTheirStepsAndOneGoneWithItsWindowIsPassedOver) {
    S::load(QLocale(QStringLiteral("en")));
    test::TempDir data;
    AppPaths::setAppDataDirOverride(data.path());
    test::TempDir dir;
    const QString vault = QDir(dir.path()).filePath(QStringLiteral("Steps"));
    test::TestVaultSession session(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
    QStringList startSteps;
    QStringList stopSteps;
    for (const QString& name : VaultServices::order()) {
        startSteps << QStringLiteral("start:") + name;
        stopSteps.prepend(QStringLiteral("stop:") + name);
    }

    struct Case {
        const char* name;
        bool goneBeforeStart;
        bool boundAfterStart;
    };
    for (const Case& c : {Case{"alive", false, true}, Case{"gone with its window", true, false}}) {
        SCOPED_TRACE(c.name);
        auto reminders = std::make_unique<ReminderStep>(quietReminderHost());
        QStringList told;
        VaultServices::Hooks hooks;
        hooks.vaultPath = vault;
        hooks.reminders = reminders.get();
        hooks.session = session.shared();
        hooks.onStep = [&told](const QString& step) { told << step; };
        std::shared_ptr<VaultServices> services = VaultServices::forVault(std::move(hooks));
        if (c.goneBeforeStart) reminders.reset();
        run(services->start());
        EXPECT_EQ(told, startSteps);
        EXPECT_EQ(session->reminders().isReady(), c.boundAfterStart);
        told.clear();
        services->stop();
        EXPECT_EQ(told, stopSteps);
        EXPECT_FALSE(session->reminders().isReady());
    }
    AppPaths::setAppDataDirOverride({});
}

namespace {

// A window's service whose start fails.
class FailingStep final : public VaultServiceStep {
public:
    QCoro::Task<void> startFor(std::shared_ptr<VaultSession>) override {
        throw std::runtime_error("the provider is unreachable");
        co_return;
    }
};

QCoro::Task<void> listWith(bool rowsIn, std::function<void()> listReady, QStringList& told) {
    if (rowsIn) {
        listReady();
        told << QStringLiteral("restore tabs");  // what the list step does after its rows
        co_await yieldToEventLoop();
        co_return;
    }
    throw std::runtime_error("the index did not list");
}

}  // namespace

// The notes screen is told as soon as the list has its rows, before the list step's own later
// work and before any later step; told once, also when the list step fails; and a later step
// that fails is logged while the steps after it still start.
TEST(VaultServicesSteps, TheNotesScreenShowsWithTheListsRowsAndLaterStepsFollowItEvenFailing) {
    struct Case {
        const char* name;
        bool withList;
        bool rowsIn;
    };
    for (const Case& c : {Case{"rows in", true, true}, Case{"list fails", true, false}, Case{"no list", false, false}}) {
        SCOPED_TRACE(c.name);
        const skerrow::log::Capture logged;
        FailingStep ai;
        QStringList told;
        VaultServices::Hooks hooks;
        hooks.ai = &ai;
        hooks.onStep = [&told](const QString& step) { told << step; };
        hooks.listShown = [&told] { told << QStringLiteral("notes shown"); };
        if (c.withList)
            hooks.rescanList = [&told, rowsIn = c.rowsIn](std::function<void()> listReady) {
                return listWith(rowsIn, std::move(listReady), told);
            };
        std::shared_ptr<VaultServices> services = VaultServices::forVault(std::move(hooks));
        run(services->start());
        QStringList expected;
        for (const QString& name : VaultServices::order()) {
            expected << QStringLiteral("start:") + name;
            if (name != QLatin1String("list")) continue;
            expected << QStringLiteral("notes shown");
            if (c.rowsIn) expected << QStringLiteral("restore tabs");
        }
        EXPECT_EQ(told, expected);
        const QString joined = logged.lines().join(QLatin1Char('\n'));
        EXPECT_TRUE(joined.contains(QStringLiteral("start:ai failed: the provider is unreachable"))) << joined.toStdString();
        EXPECT_EQ(joined.contains(QStringLiteral("start:list failed: the index did not list")), c.withList && !c.rowsIn);
    }
}
