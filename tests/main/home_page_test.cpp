#include "home_page_fixture.h"

TEST_F(HomePageTest, WithoutAnyVaultTheLaunchEndsOnTheGate) {
    HomePage& home = start();
    EXPECT_EQ(home.screen(), HomePage::Screen::splash);
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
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
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::notes && home.noteModel()->rowCount() == 2; }));
    EXPECT_EQ(home.session()->vaultPath(), QDir::cleanPath(vault));
    EXPECT_EQ(UnlockThrottle::instance().getState(vault).failCount, 0);
    EXPECT_FALSE(home.bootstrapping());
    // The keyboard is in the notes (the note opened first, else the list), not left on the
    // unlock form that went.
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(waitUntil(
        [&] {
            QWidget* f = QApplication::focusWidget();
            return f && (f == home.noteList() || (home.pane() && f == home.pane()->editorWidget()));
        },
        10000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

// A panel open while the launch changes screens keeps the keyboard: keys typed into it never
// reach the screen behind the barrier.
TEST_F(HomePageTest, APanelKeepsTheKeyboardWhileTheScreenBehindChanges) {
    HomePage& home = start();
    QApplication::setActiveWindow(window.get());
    auto* panel = new QWidget;
    auto* field = new QLineEdit(panel);
    field->setAccessibleName(QStringLiteral("field"));
    auto* overlay = new ModalOverlay(window.get(), panel);
    ASSERT_EQ(QApplication::focusWidget(), field);
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    ASSERT_EQ(home.screen(), HomePage::Screen::gate);
    EXPECT_EQ(QApplication::focusWidget(), field);
    overlay->dismiss();
}

TEST_F(HomePageTest, CancellingTheUnlockScreenEndsOnTheGateWithTheReason) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"));
    seedLastUsed(vault);
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return home.unlockScreen() != nullptr; }));
    home.unlockScreen()->form()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    EXPECT_EQ(home.screen(), HomePage::Screen::gate);
    EXPECT_EQ(home.session(), nullptr);
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Password incorrect or cancelled"));
    EXPECT_EQ(home.gate()->recents(), QStringList{QDir::cleanPath(vault)});
}

TEST_F(HomePageTest, TurningOffOpenLastVaultEndsOnTheGate) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"));
    seedLastUsed(vault);
    HomePage& home = start();
    app->updateFullSettings(app->settings().copyWith({.openLastVaultOnLaunch = false}));
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    EXPECT_EQ(home.screen(), HomePage::Screen::gate);
    EXPECT_EQ(dialogs.unlockAsks, 0);
}

TEST_F(HomePageTest, GateCreatesAVaultWithItsRecoveryKeyAndNotesAreWrittenAndKept) {
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    const QString vault = folder(QStringLiteral("New Vault"));
    dialogs.newVault = DialogService::NewVault{QStringLiteral("Journal"), vault};
    dialogs.newPasswords.push_back(DialogService::NewPassword{QStringLiteral("s3cret pass"), QStringLiteral("pet")});
    // The new vault shows behind its recovery key, not the switching splash.
    std::optional<HomePage::Screen> behindKey;
    dialogs.whenRecoveryKeyShown = [&] { behindKey = home.screen(); };
    finish(home.createVaultFromGate());
    ASSERT_EQ(home.screen(), HomePage::Screen::notes);
    EXPECT_EQ(behindKey, HomePage::Screen::notes);
    EXPECT_TRUE(QFileInfo::exists(QDir(vault).filePath(QStringLiteral("mk.json"))));
    ASSERT_EQ(dialogs.recoveryKeys.size(), 1);
    EXPECT_FALSE(dialogs.recoveryKeys[0].isEmpty());
    EXPECT_TRUE(home.session()->store().hasRecoveryEntry());
    EXPECT_EQ(home.session()->store().passwordHint(), QStringLiteral("pet"));
    EXPECT_EQ(vaultDisplayName(vault), QStringLiteral("Journal"));

    finish(home.createNote());
    ASSERT_EQ(home.noteModel()->rowCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.noteModel()->at(0).id;
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("first line\nsecond line")));
    // The quit path flushes it; the confirmation is answered yes.
    dialogs.confirms = {true};
    EXPECT_TRUE(finish(home.quit()));
    EXPECT_EQ(VaultSession::current(), nullptr);

    test::TestVaultSession reopened(vault, QStringLiteral("s3cret pass"), VaultSession::DerivedIndexStart::off);
    const std::optional<json::Object> doc = run(reopened->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(test::docLines(doc->at("doc").as_object()), (QStringList{QStringLiteral("first line"), QStringLiteral("second line")}));
}

TEST_F(HomePageTest, CancellingTheQuitKeepsTheWindowAndTheVault) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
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
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.openVault(a)));
    finish(home.createNote());
    const QString id = home.noteModel()->at(0).id;
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("edited in A")));
    const std::shared_ptr<VaultSession> before = home.session();

    dialogs.typedPasswords = {QStringLiteral("wrong")};  // then the dialog is cancelled
    EXPECT_FALSE(finish(home.openVault(b)));
    EXPECT_EQ(home.session(), before);
    EXPECT_TRUE(before->isOpen());
    EXPECT_EQ(&EncryptedRepo::instance(), &before->store());
    EXPECT_NE(home.pane(), nullptr);
    EXPECT_EQ(home.screen(), HomePage::Screen::notes);

    dialogs.typedPasswords = {QStringLiteral("pb")};
    ASSERT_TRUE(finish(home.openVault(b)));
    EXPECT_EQ(home.session()->vaultPath(), QDir::cleanPath(b));
    EXPECT_EQ(home.noteModel()->at(0).title, QStringLiteral("Beta"));
    run(home.session()->close());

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
    ScopedManualClock clock;  // no save delay runs out unless the test says so
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.openVault(a)));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.pane()->note().id();
    const std::shared_ptr<VaultSession> old = home.session();
    auto onDisk = [&](const std::shared_ptr<VaultSession>& s) {
        const std::optional<json::Object> doc = run(s->notes().read({id, std::nullopt}));
        return doc && test::docLines(doc->at("doc").as_object()).join(QLatin1Char('\n')).contains(QStringLiteral("typed just before"));
    };
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("typed just before")));
    clock->advance(100);
    QCoreApplication::processEvents();
    EXPECT_FALSE(onDisk(old));  // only in the pane so far

    dialogs.typedPasswords = {QStringLiteral("pb")};
    ASSERT_TRUE(finish(home.openVault(b)));
    EXPECT_EQ(home.session()->vaultPath(), QDir::cleanPath(b));
    EXPECT_EQ(home.noteModel()->at(0).title, QStringLiteral("Beta"));
    EXPECT_FALSE(old->isOpen());
    run(home.session()->close());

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
    ScopedManualClock clock;
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.openVault(a)));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.pane()->note().id();
    const std::shared_ptr<VaultSession> old = home.session();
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
    ASSERT_TRUE(finish(home.openVault(b)));
    dialogs.whenAsked = {};
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Still saving")});
    EXPECT_TRUE(dialogs.questionTexts.join(QLatin1Char('|'))
                    .contains(QStringLiteral("switch vaults without its latest changes")));
    EXPECT_EQ(home.session()->vaultPath(), QDir::cleanPath(b));
    EXPECT_FALSE(old->isOpen());
    run(home.session()->close());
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
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    const QString plain = folder(QStringLiteral("Plain"));
    QDir().mkpath(plain);
    test::writeFile(QDir(plain).filePath(QStringLiteral("readme.txt")), "mine");
    EXPECT_EQ(classifyVaultFolder(plain), VaultFolderKind::plainFolder);
    dialogs.confirms = {false};
    EXPECT_FALSE(finish(home.openVault(plain)));
    EXPECT_EQ(dialogs.newPasswordAsks, 0);
    EXPECT_FALSE(QFileInfo::exists(QDir(plain).filePath(QStringLiteral("mk.json"))));

    dialogs.confirms = {true};
    dialogs.newPasswords.push_back(DialogService::NewPassword{QStringLiteral("pp"), std::nullopt});
    EXPECT_TRUE(finish(home.openVault(plain)));
    EXPECT_EQ(test::readFile(QDir(plain).filePath(QStringLiteral("readme.txt"))), QByteArray("mine"));
    run(home.session()->close());

    // A vault whose "mk.json" (and its sealed copy) is gone keeps its encrypted data.
    const QString lost = folder(QStringLiteral("Lost"));
    makeVault(lost, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    QFile::remove(QDir(lost).filePath(QStringLiteral("mk.json")));
    QDir(QDir(lost).filePath(QStringLiteral(".keyguard"))).removeRecursively();
    EXPECT_EQ(classifyVaultFolder(lost), VaultFolderKind::damaged);
    const int asks = dialogs.newPasswordAsks;
    EXPECT_FALSE(finish(home.openVault(lost)));
    EXPECT_EQ(dialogs.newPasswordAsks, asks);
    EXPECT_FALSE(QFileInfo::exists(QDir(lost).filePath(QStringLiteral("mk.json"))));

    // The folder around vaults is never made one: the user is pointed at the vault inside.
    const QString parent = folder(QStringLiteral("Parent"));
    makeVault(parent + QStringLiteral("/3f1e9c0a4b2d6e8f7a1c3b5d9e0f2a4c6b8d0e1f3a5c7b9d1e3f5a7c9b0d2e4f"), QStringLiteral("pw"));
    QDir().mkpath(parent + QStringLiteral("/other"));
    const int questions = int(dialogs.questions.size());
    dialogs.confirms = {true};
    EXPECT_FALSE(finish(home.openVault(parent)));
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
        {"one empty sub-folder", [](const QString& p) { QDir().mkpath(p + QStringLiteral("/sub")); }, VaultFolderKind::brandNew},
        {"a file", [](const QString& p) { QDir().mkpath(p); test::writeFile(p + QStringLiteral("/a.txt"), "x"); },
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

TEST_F(HomePageTest, EveryOperableControlIsNamedInBothLanguages) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    seedLastUsed(vault);
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("zh")}) {
        setLocale(locale);
        HomePage& home = start();
        home.rebuild();
        launch(home);
        ASSERT_TRUE(waitUntil([&] { return home.unlockScreen() != nullptr; }));
        EXPECT_EQ(unnamedControls(home.unlockScreen()), QStringList()) << locale.toStdString() << " unlock";
        home.unlockScreen()->form()->eyeButton()->click();
        EXPECT_EQ(unnamedControls(home.unlockScreen()), QStringList()) << locale.toStdString() << " unlock, shown";
        home.unlockScreen()->form()->cancelButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
        EXPECT_EQ(unnamedControls(home.gate()), QStringList()) << locale.toStdString() << " gate";
        dialogs.typedPasswords = {QStringLiteral("pw")};
        ASSERT_TRUE(finish(home.openVault(vault)));
        finish(home.openNote(home.noteModel()->at(0).id));
        ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
        EXPECT_EQ(unnamedControls(&home), QStringList()) << locale.toStdString() << " notes";
        // A search shows its result chip, named in the language too.
        home.noteListPanel()->searchField()->setText(QStringLiteral("Al"));
        EXPECT_TRUE(home.searchBar()->resultChip()->isVisibleTo(&home));
        EXPECT_TRUE(home.searchBar()->resultChip()->accessibleName().startsWith(
            localized(QStringLiteral("Clear Filters"), QStringLiteral("清空筛选"))))
            << home.searchBar()->resultChip()->accessibleName().toStdString();
        EXPECT_EQ(unnamedControls(&home), QStringList()) << locale.toStdString() << " search";
        run(home.session()->close());
        settle();
        window.reset();
        app.reset();
    }
    setLocale(QStringLiteral("en"));
}

// The top bar's theme and language buttons show their values; their names and tips say what
// they set, in the interface language.
TEST_F(HomePageTest, TheThemeAndLanguageButtonsSayWhatTheySet) {
    HomePage& home = start();
    home.rebuild();
    auto* theme = home.findChild<QPushButton*>(QStringLiteral("themeButton"));
    auto* language = home.findChild<QPushButton*>(QStringLiteral("languageButton"));
    ASSERT_TRUE(theme && language);
    const struct {
        const char* locale;
        const char* theme;
        const char* language;
    } cases[] = {
        {"zh", "主题：跟随系统", "语言：中文"},
        {"en", "Theme: System", "Language: English"},
        {"system", "Theme: System", "Language: System Default"},  // the tests' system language is English
    };
    ASSERT_EQ(app->themeMode(), ThemeMode::system);
    for (const auto& c : cases) {
        app->updateFullSettings(app->settings().copyWith({.locale = QString::fromUtf8(c.locale)}));
        settle();
        EXPECT_EQ(theme->accessibleName(), QString::fromUtf8(c.theme)) << c.locale;
        EXPECT_EQ(language->accessibleName(), QString::fromUtf8(c.language)) << c.locale;
        EXPECT_EQ(theme->toolTip(), theme->accessibleName()) << c.locale;
        EXPECT_EQ(language->toolTip(), language->accessibleName()) << c.locale;
    }
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("en")}));
    theme->click();  // system, then light
    settle();
    EXPECT_EQ(theme->text(), QStringLiteral("Light"));
    EXPECT_EQ(theme->accessibleName(), QStringLiteral("Theme: Light"));
}

// A note write that outlasts the quit's 3 s: the window stays and asks; waiting lets it finish.
TEST_F(HomePageTest, QuitAsksWhenTheFinalFlushRunsOutAndWaitingKeepsTheText) {
    const QString vault = folder(QStringLiteral("Slow"));
    makeVault(vault, QStringLiteral("pw"));
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    finish(home.createNote());
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.noteModel()->at(0).id;
    // The new note's own first writes end before the slow one is armed for the typed text.
    finish(home.pane()->flushSaveChainAsync());
    ASSERT_TRUE(waitUntil([&] { return !home.session()->noteService().isNoteBusy(id); }, 10000));
    auto slowOnce = std::make_shared<std::atomic<bool>>(true);
    fileio::setWriteStepHook([slowOnce, id](fileio::WriteStep step, const QString& path) {
        // The note's document, not its recovery draft ("<id>.draft.json.enc").
        if (step == fileio::WriteStep::write && path.contains(id + QStringLiteral(".json.enc")) && slowOnce->exchange(false))
            QThread::msleep(4500);
    });
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("slow words")));
    dialogs.confirms = {true, true};  // quit; then wait for the note
    EXPECT_TRUE(finish(home.quit()));
    fileio::setWriteStepHook({});
    EXPECT_EQ(dialogs.questions, (QStringList{QStringLiteral("Quit Skerrow Notes"), QStringLiteral("Still saving")}));

    test::TestVaultSession reopened(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
    const std::optional<json::Object> doc = run(reopened->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(test::docLines(doc->at("doc").as_object()), QStringList{QStringLiteral("slow words")});
}

// Unlock mode "trust_device": the remembered password opens the vault without a prompt; one
// that no longer opens it is forgotten and the user asked. Mode "password" forgets it.
TEST_F(HomePageTest, RememberedPasswordsFollowTheVaultsUnlockMode) {
    const QString vault = folder(QStringLiteral("Trusted"));
    makeVault(vault, QStringLiteral("pw"));
    VaultKeychain& keychain = VaultKeychain::instance();
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    app->updateFullSettings(app->settings().withVaultUnlockMode(vault, QStringLiteral("trust_device")));
    settle();

    run(keychain.savePassword(vault, QStringLiteral("pw")));
    ASSERT_TRUE(finish(home.openVault(vault)));
    EXPECT_EQ(dialogs.unlockAsks, 0);
    run(home.session()->close());

    run(keychain.savePassword(vault, QStringLiteral("old password")));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    EXPECT_EQ(dialogs.unlockAsks, 1);
    // The typed password is remembered in its place.
    EXPECT_EQ(run(keychain.readPassword(vault)), QStringLiteral("pw"));
    run(home.session()->close());

    app->updateFullSettings(app->settings().withVaultUnlockMode(vault, QStringLiteral("password")));
    settle();
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    EXPECT_EQ(dialogs.unlockAsks, 2);
    EXPECT_EQ(run(keychain.readPassword(vault)), std::nullopt);
}


namespace {

QStringList sessionStartSteps() {
    return {QStringLiteral("start:store"), QStringLiteral("start:images"), QStringLiteral("start:files"),
            QStringLiteral("start:notes"), QStringLiteral("start:open-notes"), QStringLiteral("start:tags"),
            QStringLiteral("start:derived"),
            QStringLiteral("start:history"), QStringLiteral("start:ink")};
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
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    QStringList steps;
    home.setStepListener([&steps](const QString& s) { steps << s; });
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.openVault(a)));
    const QStringList pageSteps = VaultServices::order();
    EXPECT_EQ(steps, sessionStartSteps() + prefixed(QStringLiteral("start:"), pageSteps));
    // The list step ran before the registry recorded the vault.
    EXPECT_EQ(home.noteModel()->rowCount(), 1);
    EXPECT_EQ(run(VaultRegistry(settings).lastUsedOrNull()), QDir::cleanPath(a));

    // A refused password stops nothing of the open vault.
    steps.clear();
    dialogs.typedPasswords = {QStringLiteral("wrong")};
    EXPECT_FALSE(finish(home.openVault(b)));
    EXPECT_EQ(steps, QStringList());
    EXPECT_EQ(home.session()->vaultPath(), QDir::cleanPath(a));

    steps.clear();
    dialogs.typedPasswords = {QStringLiteral("pb")};
    ASSERT_TRUE(finish(home.openVault(b)));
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
    test::writeFile(QDir(vault).filePath(QStringLiteral("index.json.enc")), "{\"nonce\":\"AAAA\",\"mac\":\"AAAA\",\"ct\":\"AAAA\"}");
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    const EncryptedRepo::OpenReport& report = home.session()->store().openReport();
    ASSERT_FALSE(report.indexRestoredFrom.isEmpty());
    ASSERT_EQ(dialogs.notices.size(), 1);
    EXPECT_TRUE(dialogs.notices[0].text.contains(report.indexRestoredFrom));
    EXPECT_TRUE(dialogs.notices[0].text.contains(report.damagedIndexKeptAs));
    EXPECT_EQ(home.noteModel()->rowCount(), 2);

    // An opening that repaired nothing says nothing.
    dialogs.notices.clear();
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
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
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));

    dialogs.typedPasswords = {QStringLiteral("pw")};
    dialogs.confirms = {false};
    EXPECT_FALSE(finish(home.openVault(vault)));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Note index missing")});
    EXPECT_EQ(treeOf(vault), before);
    EXPECT_EQ(home.session(), nullptr);

    dialogs.typedPasswords = {QStringLiteral("pw")};
    dialogs.confirms = {true};
    ASSERT_TRUE(finish(home.openVault(vault)));
    EXPECT_EQ(dialogs.unlockAsks, 2);  // the retry after agreeing asks no second time
    EXPECT_EQ(home.noteModel()->rowCount(), 0);
    ASSERT_EQ(dialogs.notices.size(), 1);
    EXPECT_EQ(dialogs.notices[0].details.size(), 3);
    EXPECT_EQ(dialogs.notices[0].details, home.session()->store().openReport().notesNotRecovered);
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
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.chooseRecoveryKey = true;
    dialogs.recoveryTries = {{QStringLiteral("not-the-key"), QStringLiteral("fresh one")}, {oldKey, QStringLiteral("fresh one")}};
    dialogs.typedPasswords = {QStringLiteral("fresh one")};
    EXPECT_FALSE(finish(home.openVault(vault)));
    ASSERT_TRUE(dialogs.lastUnlock && dialogs.lastUnlock->recoveryAvailable);
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::notes; }));
    ASSERT_EQ(dialogs.recoveryAnswers.size(), 2);
    EXPECT_EQ(dialogs.recoveryAnswers[0], QStringLiteral("The recovery key is not right. Check it and try again."));
    EXPECT_EQ(dialogs.recoveryAnswers[1], QString());
    ASSERT_EQ(dialogs.recoveryKeys.size(), 1);
    EXPECT_NE(dialogs.recoveryKeys[0], oldKey);
    EXPECT_EQ(home.noteModel()->rowCount(), 1);
    EXPECT_TRUE(home.session()->store().hasRecoveryEntry());
    EXPECT_FALSE(run(EncryptedRepo::verifyPasswordForVault(vault, QStringLiteral("forgotten"))));
    // The forgotten password's hint is gone: the unlock form of the new password shows none.
    EXPECT_EQ(readVaultKeyFileSummary(vault).hint, std::nullopt);
    // The spent key opens nothing; the new one gives the master key.
    EXPECT_FALSE(run(home.session()->store().unwrapMkWithRecoveryKey(oldKey)).has_value());
    EXPECT_TRUE(run(home.session()->store().unwrapMkWithRecoveryKey(dialogs.recoveryKeys[0]))->equals(
        *home.session()->store().masterKey()));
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
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
}

// The prompts of a vault made at the gate name it as the user typed it.
TEST_F(HomePageTest, ANewVaultsPromptsNameItAsTyped) {
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.newVault = DialogService::NewVault{QStringLiteral("Travel Journal"), folder(QStringLiteral("tj"))};
    dialogs.newPasswords.push_back(DialogService::NewPassword{QStringLiteral("pw"), std::nullopt});
    finish(home.createVaultFromGate());
    EXPECT_EQ(dialogs.newPasswordNames, QStringList{QStringLiteral("Travel Journal")});
    EXPECT_EQ(vaultDisplayName(folder(QStringLiteral("tj"))), QStringLiteral("Travel Journal"));
}

// Ctrl+Q goes through the quit confirmation; screens change under a fade that lets input through.
TEST_F(HomePageTest, CtrlQAsksToQuitAndScreensCrossFade) {
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    // The splash went under a fade that ends by itself.
    ScreenFade* fade = home.findChild<ScreenFade*>();
    ASSERT_NE(fade, nullptr);
    bool created = false;
    QObject::connect(home.gate(), &VaultGate::createRequested, [&created] { created = true; });
    QTest::mouseClick(home.gate()->createButton(), Qt::LeftButton);
    EXPECT_TRUE(created);
    ASSERT_TRUE(waitUntil([&] { return home.findChild<ScreenFade*>() == nullptr; }, 5000));

    dialogs.confirms = {false};
    QTest::keyClick(home.gate()->createButton(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.size() == 1; }, 5000));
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
        ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping() && dialogs.recoveryAsks == asked + 1; }));
        EXPECT_EQ(home.screen(), HomePage::Screen::gate);
        EXPECT_EQ(home.session(), nullptr);
        settle();
        window.reset();
        app.reset();
    }
    setLocale(QStringLiteral("en"));
}

// Leaving the application writes the open note at once, with no timer to wait for.
TEST_F(HomePageTest, LeavingTheApplicationWritesTheOpenNote) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"));
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    finish(home.createNote());
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.noteModel()->at(0).id;
    NoteService& notes = home.session()->noteService();
    auto written = [&] {
        const std::optional<json::Object> doc = run(home.session()->notes().read({id, std::nullopt}));
        return doc && test::docLines(doc->at("doc").as_object()).contains(QStringLiteral("written on leaving"));
    };
    // The new note's first write ends first: a write still waiting for the note's queue writes
    // whatever is pending when it gets there, the typed text too.
    finish(home.pane()->flushSaveChainAsync());
    ASSERT_TRUE(waitUntil([&] { return !notes.isNoteBusy(id); }));
    {
        ScopedManualClock clock;  // no save debounce fires from here on (the 8 s autosave runs on)
        const int ticks = home.autosaveTicks();
        ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("written on leaving")));
        QTest::qWait(100);
        // A loaded machine can reach the real-clock autosave meanwhile; it writes the text too.
        const bool early = written();
        if (home.autosaveTicks() == ticks) {
            EXPECT_FALSE(early);
        }
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        // Well before the next autosave.
        EXPECT_TRUE(waitUntil([&] { return !notes.isNoteBusy(id) && written(); }, 4000));
        // Timers made under this clock go before it does.
        settle();
        window.reset();
        app.reset();
        if (VaultSession* s = VaultSession::current()) run(s->close());
    }
}

// A note renamed in the list while another is open keeps its new title once it is opened and
// edited: the rename reaches the note itself, not only its index record.
TEST_F(HomePageTest, ANoteRenamedInTheListKeepsItsTitleWhenItIsLaterEdited) {
    const QString vault = folder(QStringLiteral("Renames"));
    makeVault(vault, QStringLiteral("pw"));
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    finish(home.createNote());
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString first = home.pane()->note().id();
    finish(home.createNote());
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() != first; }));
    std::shared_ptr<NoteEntry> target;
    for (const auto& e : home.noteListPanel()->body()->shownNotes())
        if (e->id() == first) target = e;
    ASSERT_TRUE(target);
    finish(home.noteListPanel()->body()->submitInlineRename(target, QStringLiteral("Renamed elsewhere")));
    finish(home.openNote(first));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == first; }));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("edited")));
    EXPECT_TRUE(finish(home.pane()->flushAndWait(5000)));
    const IndexRecord record = *home.session()->store().findRecord(first);
    EXPECT_EQ(record.title, QStringLiteral("Renamed elsewhere"));
}

// The open note's editor previews references to other notes from the vault's list.
TEST_F(HomePageTest, TheEditorPreviewsReferencesFromTheList) {
    const QString vault = folder(QStringLiteral("Previews"));
    makeVault(vault, QStringLiteral("pw"));
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    finish(home.createNote());
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString title = home.pane()->note().title();
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("words worth a preview")));
    EXPECT_TRUE(finish(home.pane()->flushAndWait(5000)));
    ASSERT_TRUE(home.pane()->richEditor());
    const auto& query = home.pane()->richEditor()->configuration().onQueryNotePreview;
    ASSERT_TRUE(query);
    const std::optional<QString> preview = finish(query(title));
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->contains(QStringLiteral("words worth a preview"))) << preview->toStdString();
    EXPECT_EQ(finish(query(QStringLiteral("No such note"))), std::nullopt);
}

// ---- Other vaults ----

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
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    // Without a vault open: no current card, every existing recent vault.
    finish(home.showVaultSwitcher());
    ASSERT_EQ(dialogs.switchersShown.size(), 1);
    EXPECT_FALSE(dialogs.switchersShown[0].current);
    ASSERT_EQ(dialogs.switchersShown[0].others.size(), 1);
    EXPECT_EQ(dialogs.switchersShown[0].others[0].path, QDir::cleanPath(b));

    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.openVault(a)));
    writeVaultLabel(a, QStringLiteral("Work Journal"));
    finish(home.showVaultSwitcher());
    const DialogService::VaultSwitcher& shown = dialogs.switchersShown.back();
    ASSERT_TRUE(shown.current);
    EXPECT_EQ(shown.current->label, QStringLiteral("Work Journal"));
    ASSERT_EQ(shown.others.size(), 1);
    EXPECT_EQ(shown.others[0].path, QDir::cleanPath(b));
    EXPECT_FALSE(shown.others[0].biometric);

    // A row opens its vault through the opening's own prompt.
    dialogs.switcherChoices = {DialogService::VaultChoice{DialogService::VaultAction::open, shown.others[0].path}};
    dialogs.typedPasswords = {QStringLiteral("pb")};
    finish(home.showVaultSwitcher());
    ASSERT_TRUE(home.session());
    EXPECT_EQ(home.session()->vaultPath(), QDir::cleanPath(b));

    // Remove from List drops it and shows the switcher again without it; the folder stays.
    dialogs.switcherChoices = {DialogService::VaultChoice{DialogService::VaultAction::remove, QDir::cleanPath(a)}};
    const qsizetype before = dialogs.switchersShown.size();
    finish(home.showVaultSwitcher());
    ASSERT_EQ(dialogs.switchersShown.size(), before + 2);
    EXPECT_TRUE(dialogs.switchersShown.back().others.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir(a).filePath(QStringLiteral("mk.json"))));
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
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.openVault(a)));
    finish(home.createNote());
    const QString id = home.noteModel()->at(0).id;
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("typed just before")));
    QTest::qWait(100);

    // Cancelled: nothing changes.
    dialogs.picked = b;
    dialogs.typedPasswords = {};
    const int asksBefore = dialogs.unlockAsks;
    finish(home.switchOrCreateVault());
    EXPECT_EQ(dialogs.unlockAsks, asksBefore + 1);
    EXPECT_EQ(home.session()->vaultPath(), QDir::cleanPath(a));
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Not switched (cancelled)"));
    EXPECT_EQ(home.screen(), HomePage::Screen::notes);

    dialogs.typedPasswords = {QStringLiteral("wrong"), QStringLiteral("pb")};
    dialogs.validatorAnswers.clear();
    finish(home.switchOrCreateVault());
    EXPECT_EQ(dialogs.validatorAnswers, (QStringList{QStringLiteral("Incorrect password. Please try again."), QString()}));
    EXPECT_EQ(dialogs.unlockAsks, asksBefore + 2);  // the opening asked nothing more
    ASSERT_TRUE(home.session());
    EXPECT_EQ(home.session()->vaultPath(), QDir::cleanPath(b));
    EXPECT_EQ(home.screen(), HomePage::Screen::notes);
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Switched to vault: B"));
    EXPECT_EQ(readVaultLabel(b), QStringLiteral("B"));
    EXPECT_TRUE(QFileInfo::exists(vaultLabelPath(b)));
    // The hand-over was spent.
    EXPECT_FALSE(home.takeSessionPasswordFor(b));
    run(home.session()->close());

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
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.picked = outer;
    dialogs.newPasswords.push_back(DialogService::NewPassword{QStringLiteral("new pw"), std::nullopt});
    finish(home.switchOrCreateVault());
    EXPECT_EQ(dialogs.unlockAsks, 0);
    EXPECT_EQ(dialogs.newPasswordAsks, 1);
    ASSERT_TRUE(home.session());
    EXPECT_EQ(home.session()->vaultPath(), QDir::cleanPath(outer + QStringLiteral("/Inner")));
    EXPECT_TRUE(QFileInfo::exists(outer + QStringLiteral("/Inner/mk.json")));
    EXPECT_FALSE(QFileInfo::exists(outer + QStringLiteral("/mk.json")));
}

TEST_F(HomePageTest, RenamingAVaultStoresTheSanitisedNameAndReportsItAsTyped) {
    const QString a = folder(QStringLiteral("A"));
    makeVault(a, QStringLiteral("pa"));
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.texts = {QStringLiteral("  Work/Life: 2026  ")};
    finish(home.promptRenameVaultLabel(a));
    ASSERT_EQ(dialogs.textRequests.size(), 1);
    EXPECT_EQ(dialogs.textRequests[0].text, QStringLiteral("A"));
    EXPECT_EQ(dialogs.textRequests[0].maxLength, 50);
    EXPECT_EQ(readVaultLabel(a), QStringLiteral("WorkLife 2026"));
    EXPECT_TRUE(readVaultLabelMeta(a));
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Renamed to \"Work/Life: 2026\""));
    // Spaces only change nothing.
    dialogs.texts = {QStringLiteral("   ")};
    finish(home.promptRenameVaultLabel(a));
    EXPECT_EQ(readVaultLabel(a), QStringLiteral("WorkLife 2026"));
}

// Copy Link puts the note's wiki link on the clipboard and the timer takes only that away.
TEST_F(HomePageTest, CopyLinkIsClearedLaterUnlessSomethingElseWasCopied) {
    const QString vault = folder(QStringLiteral("Links"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    initializeCommands();
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 1 && home.pane() && home.pane()->isLoaded(); }));
    app->updateFullSettings(app->settings().copyWith({.clearClipboardAfterSeconds = 30}));
    QClipboard* clipboard = QGuiApplication::clipboard();
    ClipboardGuard& guard = ClipboardGuard::instance();
    ASSERT_TRUE(CommandRegistry::instance().execute(QStringLiteral("list.copyLink")));
    EXPECT_EQ(clipboard->text(), QStringLiteral("[[Alpha]]"));
    EXPECT_EQ(home.snackBar()->text(), QStringLiteral("Copied to clipboard"));
    // Armed for the setting's 30 s (the guard's own test runs its timer on a manual clock).
    EXPECT_TRUE(guard.armed());
    EXPECT_EQ(guard.ownText(), std::optional<QString>(QStringLiteral("[[Alpha]]")));
    guard.clearIfOurs();
    EXPECT_TRUE(clipboard->text().isEmpty());
    ASSERT_TRUE(CommandRegistry::instance().execute(QStringLiteral("list.copyLink")));
    clipboard->setText(QStringLiteral("from another program"));
    guard.clearIfOurs();
    EXPECT_EQ(clipboard->text(), QStringLiteral("from another program"));
    run(home.session()->close());
}

// Notes open as tabs; the window's keys step through them and close one; the tabs of the last
// session come back when the vault opens again.
TEST_F(HomePageTest, TabsSwitchAndCloseByKeysAndComeBackAtTheNextOpening) {
    const QString vault = folder(QStringLiteral("Tabs"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    initializeCommands();
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 3 && home.currentEntry(); }));
    for (int row = 0; row < 3; ++row) finish(home.openNote(home.noteModel()->at(row).id));
    EditorArea* area = home.editorArea();
    ASSERT_EQ(area->tabs().tabs().size(), 3);
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    QApplication::setActiveWindow(window.get());
    home.pane()->focusEditor();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == home.pane()->editorWidget(); }, 5000));

    const int last = area->tabs().activeIndex();
    EXPECT_EQ(last, 2);
    // The editor leaves Ctrl+Tab alone: it reaches the window's commands, which wrap around.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(area->tabs().activeIndex(), 0);
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    QTest::keyClick(window.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(area->tabs().activeIndex(), 2);
    const QString closing = home.currentEntry()->title();
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return area->tabs().tabs().size() == 2; }));
    for (const auto& t : area->tabs().tabs()) EXPECT_NE(t->title(), closing);
    ASSERT_TRUE(waitUntil([&] { return app->settings().openedNotePaths.size() == 2; }));
    const QStringList kept = app->settings().openedNotePaths;
    const qint64 active = app->settings().lastActiveTabIndex;

    // The next opening of the vault shows the same tabs, the same one active.
    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
    HomePage& again = start();
    finish(app->loadAppSettings());
    ASSERT_EQ(app->settings().openedNotePaths, kept);
    launch(again);  // the vault used last opens through the unlock screen
    typeOnUnlockScreen(again, QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return again.editorArea()->tabs().tabs().size() == 2; }));
    QStringList paths;
    for (const auto& t : again.editorArea()->tabs().tabs()) paths << QDir(t->vaultDir()).filePath("notes/" + t->id() + ".md.enc");
    EXPECT_EQ(paths, kept);
    EXPECT_EQ(again.editorArea()->tabs().activeIndex(), active);
}

// The window's keys answer from inside the focused rich editor, which no longer takes them
// for its own: Ctrl+Shift+D duplicates the note (not the sticker picker), Ctrl+Shift+H opens
// its version history (not Find & Replace), Ctrl+Q asks to quit (not a quote).
TEST_F(HomePageTest, TheWindowsKeysAnswerFromInsideTheEditor) {
    const QString vault = folder(QStringLiteral("Keys"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    initializeCommands();
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 1 && home.pane() && home.pane()->isLoaded(); }));
    QApplication::setActiveWindow(window.get());
    const auto focusEditor = [&] {
        home.pane()->focusEditor();
        return waitUntil([&] { return QApplication::focusWidget() == home.pane()->editorWidget(); }, 5000);
    };
    const auto overlayShown = [&]() -> ModalOverlay* {
        for (ModalOverlay* o : window->findChildren<ModalOverlay*>())
            if (!o->isDismissed()) return o;
        return nullptr;
    };
    ASSERT_TRUE(focusEditor());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return overlayShown() != nullptr; }));
    EXPECT_NE(qobject_cast<HistoryViewerDialog*>(overlayShown()->panel()), nullptr);
    ASSERT_TRUE(home.pane()->richEditor());
    EXPECT_FALSE(home.pane()->richEditor()->find().isOpen());
    overlayShown()->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(focusEditor());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2; }));
    EXPECT_EQ(overlayShown(), nullptr);  // no sticker picker

    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    ASSERT_TRUE(focusEditor());
    dialogs.questions.clear();
    dialogs.confirms = {false};  // the quit is declined: the window stays
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !dialogs.questions.isEmpty(); }));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Quit Skerrow Notes")});
    EXPECT_TRUE(window->isVisible());
    run(home.session()->close());
}

// Lock Vault, from the palette or the vault switcher's menu, locks at once by the auto-lock's
// own path: the typed text reaches the disk, the keys go, the unlock screen asks.
TEST_F(HomePageTest, LockVaultLocksAtOnceAsTheAutoLockDoes) {
    const QString vault = folder(QStringLiteral("Lock"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    initializeCommands();
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 1 && home.pane() && home.pane()->isLoaded(); }));
    ASSERT_EQ(app->settings().autoLockMinutes, 0);  // the manual lock needs no auto-lock
    const std::shared_ptr<VaultSession> session = home.session();
    const QString id = home.pane()->note().id();
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("typed before the lock")));

    ASSERT_TRUE(CommandRegistry::instance().execute(QStringLiteral("vault.lock")));
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    EXPECT_TRUE(home.locked());
    EXPECT_EQ(home.pane(), nullptr);
    EXPECT_FALSE(session->store().isUnlocked());
    EXPECT_TRUE(session->isOpen());
    typeOnUnlockScreen(home, QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::notes && home.noteModel()->rowCount() == 1; }));
    const std::optional<json::Object> doc = run(session->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(test::docLines(doc->at("doc").as_object()).join(QLatin1Char('\n')).contains(QStringLiteral("typed before the lock")));

    // The switcher's menu entry on the open vault.
    dialogs.switcherChoices = {DialogService::VaultChoice{DialogService::VaultAction::lock, QDir::cleanPath(vault)}};
    finish(home.showVaultSwitcher());
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    EXPECT_FALSE(session->store().isUnlocked());
    typeOnUnlockScreen(home, QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::notes && home.noteModel()->rowCount() == 1; }));
    run(session->close());
}

// ---- Auto-lock ----

// The watchdog on the test's clock: idle minutes lock the vault only while the setting is on,
// every pane's typed text reaches the disk first, nothing decrypted stays on screen or in the
// store, and the right password brings the list back and arms the watchdog again; cancelling
// the second lock ends on the gate.
TEST_F(HomePageTest, AutoLockWritesThePanesLocksTheStoreAndUnlocksAgainEachTime) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    ScopedManualClock clock;
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2 && home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.pane()->note().id();
    const std::shared_ptr<VaultSession> session = home.session();

    auto idle = [&](qint64 ms) {
        clock->advance(ms);
        QCoreApplication::processEvents();
    };
    // Off: ten idle minutes change nothing.
    idle(10 * 60'000);
    EXPECT_FALSE(home.locked());

    AppSettings withLock = app->settings();
    withLock.autoLockMinutes = 2;
    app->updateFullSettings(withLock);
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("typed before the lock")));
    idle(100'000);
    // A key anywhere in the window restarts the count.
    QTest::keyClick(window.get(), Qt::Key_Shift);
    idle(100'000);
    EXPECT_FALSE(home.locked());
    EXPECT_TRUE(session->store().isUnlocked());
    idle(40'000);
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    EXPECT_TRUE(home.locked());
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
    EXPECT_TRUE(home.locked());
    typeOnUnlockScreen(home, QStringLiteral("pw"));
    // The form hands the password over a moment after the check (on the test's clock).
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(100);
        return home.screen() == HomePage::Screen::notes && home.noteModel()->rowCount() == 2;
    }));
    EXPECT_EQ(dialogs.unlockAsks, asksBefore);
    EXPECT_FALSE(home.locked());
    EXPECT_EQ(home.session(), session);
    // The typed text was written before the keys went (the caches were emptied: this is the disk).
    const std::optional<json::Object> doc = run(session->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(test::docLines(doc->at("doc").as_object()).join(QLatin1Char('\n')).contains(QStringLiteral("typed before the lock")))
        << test::docLines(doc->at("doc").as_object()).join(QLatin1Char('|')).toStdString();

    // The watchdog runs again after the unlock: the second lock comes, and cancelling it closes
    // the vault.
    idle(2 * 60'000 + 20'000);
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    EXPECT_FALSE(session->store().isUnlocked());
    home.unlockScreen()->form()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::gate; }));
    EXPECT_FALSE(home.session());
    EXPECT_FALSE(session->isOpen());
    EXPECT_FALSE(home.locked());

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
    ScopedManualClock clock;
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.pane()->note().id();
    const std::shared_ptr<VaultSession> session = home.session();
    NoteService& notes = session->noteService();
    finish(home.pane()->flushSaveChainAsync());
    ASSERT_TRUE(waitUntil([&] { return !notes.isNoteBusy(id); }, 10000));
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
    EXPECT_FALSE(finish(home.quit()));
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
        [&] { return home.snackBar()->text() == back || home.snackBar()->queuedTexts().contains(back); }, 5000));
    NoteService& notesNow = home.session()->noteService();
    ASSERT_TRUE(waitUntil(
        [&] {
            clock->advance(250);
            return !notesNow.isNoteBusy(id);
        },
        20000));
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
    ScopedManualClock clock;
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2; }));
    const std::shared_ptr<VaultSession> session = home.session();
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

    finish(home.openNote(secretId));
    EXPECT_TRUE(waitUntil([&] { return home.pane() && home.pane()->note().id() == secretId && home.pane()->isLoaded(); }));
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
    ScopedManualClock clock;
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    app->updateFullSettings(app->settings().copyWith({.clearClipboardAfterSeconds = 10}));
    QClipboard* clipboard = QGuiApplication::clipboard();

    home.runMoreAction(QStringLiteral("copy_markdown"));
    const QString copied = clipboard->text();
    ASSERT_FALSE(copied.isEmpty());
    clock->advance(6000);
    home.runMoreAction(QStringLiteral("copy_markdown"));
    clock->advance(6000);
    EXPECT_EQ(clipboard->text(), copied);  // counted from the second copy
    clock->advance(4100);
    EXPECT_TRUE(clipboard->text().isEmpty());

    // Another program's text put there meanwhile stays.
    home.runMoreAction(QStringLiteral("copy_markdown"));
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
    ScopedManualClock clock;
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2; }));
    const std::shared_ptr<VaultSession> session = home.session();
    app->updateFullSettings(app->settings().copyWith({.npIdleTimeoutMinutes = 1}));
    auto tabIds = [&] {
        QStringList ids;
        for (const std::shared_ptr<NoteEntry>& e : home.editorArea()->tabs().tabs()) ids << e->id();
        return ids;
    };

    // Idle with no note password typed: nothing is re-locked, the open tabs stay.
    finish(home.openNote(openId));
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
    finish(home.openNote(secretId));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == secretId; }));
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
    const std::optional<json::Object> doc = run(session->noteService().tryReadPrimaryJson(secretId, QStringLiteral("np")));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(test::docLines(doc->at("doc").as_object()).join(QLatin1Char('\n')).contains(QStringLiteral("secret typed")));
    // Opened again, the re-locked note offers its password field.
    finish(home.openNote(secretId));
    EXPECT_TRUE(waitUntil([&] { return home.pane() && home.pane()->note().id() == secretId && home.pane()->isLoaded(); }));
    EXPECT_TRUE(home.pane() && home.pane()->isLocked());
    EXPECT_TRUE(home.pane() && home.pane()->passwordPrompt() && home.pane()->passwordPrompt()->isVisible());

    bus.resetForTesting();
    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

// ---- Password change and recovery key ----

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
        ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
        app->updateFullSettings(app->settings().withVaultUnlockMode(vault, QStringLiteral("trust_device")));
        settle();
        dialogs.typedPasswords = {QStringLiteral("old pw")};
        ASSERT_TRUE(finish(home.openVault(vault)));
        EXPECT_EQ(run(keychain.readPassword(vault)), QStringLiteral("old pw"));

        // Cancelling the new password changes nothing; a wrong current password is refused in the form.
        dialogs.typedPasswords = {QStringLiteral("wrong"), QStringLiteral("old pw")};
        finish(home.changeVaultPassword());
        EXPECT_EQ(dialogs.validatorAnswers.mid(dialogs.validatorAnswers.size() - 2),
                  (QStringList{QStringLiteral("Incorrect password. Please try again."), QString()}));
        EXPECT_TRUE(run(EncryptedRepo::verifyPasswordForVault(vault, QStringLiteral("old pw"))));
        EXPECT_TRUE(dialogs.notices.isEmpty());

        // Recovery key set-up: cancelled at the password, nothing is made; with it, a key is shown.
        const int keysBefore = int(dialogs.recoveryKeys.size());
        dialogs.typedPasswords = {};
        finish(home.setupRecoveryKey());
        EXPECT_EQ(dialogs.recoveryKeys.size(), keysBefore);
        dialogs.typedPasswords = {QStringLiteral("old pw")};
        const int asks = dialogs.unlockAsks;
        finish(home.setupRecoveryKey());
        EXPECT_EQ(dialogs.unlockAsks, asks + 1);
        ASSERT_EQ(dialogs.recoveryKeys.size(), keysBefore + 1);
        EXPECT_TRUE(home.session()->store().hasRecoveryEntry());

        dialogs.typedPasswords = {QStringLiteral("old pw")};
        dialogs.changedPasswords = {DialogService::NewPassword{QStringLiteral("new pw"), QStringLiteral("the new hint")}};
        finish(home.changeVaultPassword());
        ASSERT_EQ(dialogs.notices.size(), 1);
        EXPECT_EQ(dialogs.notices[0].title, QStringLiteral("Password Changed"));
        EXPECT_TRUE(dialogs.notices[0].text.contains(QStringLiteral("previous recovery key has been invalidated")));
        EXPECT_FALSE(home.session()->store().hasRecoveryEntry());
        EXPECT_EQ(run(keychain.readPassword(vault)), QStringLiteral("new pw"));
        EXPECT_EQ(run(keychain.readPasswordIfFingerprintMatches(vault, vaultFingerprint(vault))), QStringLiteral("new pw"));
        EXPECT_FALSE(home.takeSessionPasswordFor(vault));
        EXPECT_FALSE(run(EncryptedRepo::verifyPasswordForVault(vault, QStringLiteral("old pw"))));

        // Without a recovery key the notice has no warning.
        dialogs.typedPasswords = {QStringLiteral("new pw")};
        dialogs.changedPasswords = {DialogService::NewPassword{QStringLiteral("newer pw"), std::nullopt}};
        finish(home.changeVaultPassword());
        ASSERT_EQ(dialogs.notices.size(), 2);
        EXPECT_FALSE(dialogs.notices[1].text.contains(QStringLiteral("recovery key")));
        EXPECT_EQ(run(keychain.readPassword(vault)), QStringLiteral("newer pw"));

        // The next opening takes the remembered password and asks nothing.
        run(home.session()->close());
        const int asks2 = dialogs.unlockAsks;
        dialogs.typedPasswords = {};
        ASSERT_TRUE(finish(home.openVault(vault)));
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
    QObject::connect(&home, &HomePage::screenShown, [&](HomePage::Screen s) { unlockShown |= s == HomePage::Screen::unlock; });
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    EXPECT_EQ(home.screen(), HomePage::Screen::notes);
    EXPECT_FALSE(unlockShown);
    EXPECT_EQ(dialogs.unlockAsks, asks);
    EXPECT_EQ(run(keychain.readPassword(vault)), QStringLiteral("newer pw"));
}

// ---- Note actions ----


TEST_F(HomePageNoteActionsTest, DuplicateOpensACopyWithTheAttachmentsAndSaysSo) {
    HomePage& home = openWith({QStringLiteral("Plan"), QStringLiteral("Other")});
    const std::shared_ptr<NoteEntry> plan = listed(home, QStringLiteral("Plan"));
    ASSERT_TRUE(plan);
    finish(home.session()->store().saveAttachment(QByteArray("pic"), plan->id(), QStringLiteral("p.png")));
    ASSERT_TRUE(menu(home).onDuplicateNote);
    finish(menu(home).onDuplicateNote(plan));
    ASSERT_TRUE(home.currentEntry());
    EXPECT_EQ(home.currentEntry()->title(), QStringLiteral("Plan - Copy"));
    EXPECT_NE(home.currentEntry()->id(), plan->id());
    EXPECT_EQ(home.noteModel()->rowCount(), 3);
    EXPECT_EQ(finish(home.session()->store().readAttachment(home.currentEntry()->id(), QStringLiteral("p.png"))), QByteArray("pic"));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Note duplicated")));
    finish(home.session()->store().flushResourceRegistry());
    // The reminder store would otherwise keep the vault's store, with its attachment
    // registry, until the process exits, past Qt's own teardown.
    ReminderStore::instance().dispose();
}

// After a switch that did not happen (the menu's note went to the trash from elsewhere
// meanwhile, so the editor stays on its note), the trash and the created date leave the note
// that stayed current alone; after a real switch they act on the chosen note.
// The home page owns its panes: a picture inserted into the open note is stored with that note
// in the vault and read back from there; the title field renames the note, and the list, the
// index and the tab follow.
TEST_F(HomePageNoteActionsTest, TheOpenNoteImportsAndReadsAttachmentsAndIsRenamedByItsTitleField) {
    HomePage& home = openWith({QStringLiteral("Plan"), QStringLiteral("Other")});
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    EditorPane* pane = home.pane();
    const QString id = pane->note().id();
    const QString before = pane->note().title();

    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(64, 'x');
    const QString file = QDir(data.path()).filePath(QStringLiteral("my picture.png"));
    fileio::writeAtomicSync(file, png);
    dialogs.pickedFiles = QStringList{file, QDir(data.path()).filePath(QStringLiteral("missing.png"))};
    finish(pane->handleImage(true));
    EXPECT_TRUE(pane->text().contains(QStringLiteral("(qv://asset/my%20picture.png)"))) << pane->text().toStdString();
    EXPECT_TRUE(home.session()->store().listAttachmentNames(id).contains(QStringLiteral("my picture.png")));
    EXPECT_EQ(finish(pane->resolveResourceBytes(QStringLiteral("my picture.png"))), std::optional<QByteArray>(png));
    EXPECT_EQ(finish(pane->resolveResourceBytes(QStringLiteral("missing.png"))), std::nullopt);
    // The stored file holds no plain picture bytes.
    QDirIterator stored(home.session()->store().attachmentsRoot(), QDir::Files, QDirIterator::Subdirectories);
    while (stored.hasNext()) {
        QFile f(stored.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(QByteArray(64, 'x')));
    }

    QLineEdit* field = pane->titleField();
    ASSERT_FALSE(field->isReadOnly());
    window->activateWindow();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Renamed by its title"));
    QTest::keyClick(field, Qt::Key_Return);
    const QString title = QStringLiteral("Renamed by its title");
    // The rename ends with the open editor's title.
    ASSERT_TRUE(waitUntil([&] { return pane->note().title() == title; }, 10000));
    EXPECT_EQ(home.session()->store().findRecord(id)->title, title);
    EXPECT_EQ(listed(home, title) ? listed(home, title)->id() : QString(), id);
    EXPECT_TRUE(home.session()->store().findRecord(id)->aliases.contains(before));
    TabStrip* strip = home.editorArea()->strip();
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < strip->count(); ++i)
            if (strip->tab(i)->view().title == title) return true;
        return false;
    }, 5000));
    EXPECT_EQ(field->text(), title);
    // The new title is written with the note: a later edit does not bring the old one back.
    ASSERT_TRUE(test::typeIntoPane(*pane, QStringLiteral(" edited")));
    EXPECT_TRUE(finish(pane->flushAndWait(5000)));
    settle();
    EXPECT_EQ(home.session()->store().findRecord(id)->title, title);
    // The reads above noted the attachment in the resource registry; its debounced write goes
    // out here, as a vault's close would send it.
    finish(home.session()->store().flushResourceRegistry());
}

// One pane going from note to note: its title field renames the note it shows now.
TEST_F(HomePageNoteActionsTest, TheSinglePaneRenamesTheNoteItShowsAfterASwitch) {
    HomePage& home = openWith({QStringLiteral("Plan"), QStringLiteral("Other")}, /*multiTab=*/false);
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    EditorPane* pane = home.pane();
    const std::shared_ptr<NoteEntry> first = listed(home, pane->note().title() == QLatin1String("Plan") ? QStringLiteral("Other")
                                                                                                      : QStringLiteral("Plan"));
    ASSERT_TRUE(first);
    const QString firstId = first->id(), shownBefore = pane->note().id();
    finish(home.openNote(firstId));
    ASSERT_TRUE(waitUntil([&] { return home.pane() == pane && pane->isLoaded() && pane->note().id() == firstId; }));
    window->activateWindow();
    pane->titleField()->setFocus();
    pane->titleField()->selectAll();
    QTest::keyClicks(pane->titleField(), QStringLiteral("Switched and renamed"));
    QTest::keyClick(pane->titleField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return pane->note().title() == QLatin1String("Switched and renamed"); }, 10000));
    EXPECT_EQ(home.session()->store().findRecord(firstId)->title, QStringLiteral("Switched and renamed"));
    EXPECT_NE(home.session()->store().findRecord(shownBefore)->title, QStringLiteral("Switched and renamed"));
    // The rename's write of the note ends inside the test.
    EXPECT_TRUE(finish(pane->flushAndWait(5000)));
    NoteService& notes = home.session()->noteService();
    EXPECT_TRUE(waitUntil([&] { return !notes.isNoteBusy(firstId) && !notes.isNoteBusy(shownBefore); }, 5000));
    // So does the switch's "beforeSwitch" history snapshot.
    EXPECT_TRUE(waitUntil([] { return checkpointsInFlight() == 0; }, 10000));
}

TEST_F(HomePageNoteActionsTest, TrashAndCreatedDateActOnlyOnTheNoteTheyWereOpenedOn) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}, false);
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    const std::shared_ptr<NoteEntry> gamma = listed(home, QStringLiteral("Gamma"));
    ASSERT_TRUE(alpha && beta && gamma);
    finish(home.openNote(alpha->id()));
    ASSERT_EQ(home.currentEntry()->title(), QStringLiteral("Alpha"));

    finish(home.session()->notes().trash(gamma->id()));
    dialogs.confirms = {true};
    dialogs.dates = {QDate(2001, 2, 3)};
    finish(menu(home).onSetCreatedAt(gamma));
    EXPECT_TRUE(dialogs.dateRequests.isEmpty());
    finish(menu(home).onDeleteNote(gamma));  // no file left: asked as an orphan, not switched to
    EXPECT_EQ(home.currentEntry()->id(), alpha->id());
    EXPECT_FALSE(home.session()->store().findRecord(alpha->id())->trashed);
    EXPECT_FALSE(home.session()->store().findRecord(beta->id())->trashed);
    dialogs.questions.clear();
    dialogs.confirms = {true};

    // The created date of the chosen note moves to the picked day, its time of day kept.
    const QTime timeOfDay = QDateTime::fromMSecsSinceEpoch(home.session()->store().findRecord(beta->id())->created).time();
    finish(menu(home).onSetCreatedAt(beta));
    ASSERT_EQ(dialogs.dateRequests.size(), 1);
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(home.session()->store().findRecord(beta->id())->created);
    EXPECT_EQ(created.date(), QDate(2001, 2, 3));
    EXPECT_EQ(created.time(), timeOfDay);
    EXPECT_EQ(home.currentEntry()->meta.createdMs, created.toMSecsSinceEpoch());

    // "Move to Trash" on Beta: switched to, asked, trashed, and another note shown.
    finish(menu(home).onDeleteNote(listed(home, QStringLiteral("Beta"))));
    EXPECT_EQ(dialogs.questions.count(QStringLiteral("Move to Trash")), 1);
    EXPECT_TRUE(home.session()->store().findRecord(beta->id())->trashed);
    ASSERT_TRUE(home.currentEntry());
    EXPECT_NE(home.currentEntry()->id(), beta->id());
    EXPECT_EQ(home.noteModel()->rowCount(), 1);
    EXPECT_TRUE(snackShows(home, QStringLiteral("Moved to trash")));
}

TEST_F(HomePageNoteActionsTest, AnEntryWithoutItsFileIsAskedAboutAndTrashedWithoutASwitch) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Gone")});
    const std::shared_ptr<NoteEntry> gone = listed(home, QStringLiteral("Gone"));
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    finish(home.openNote(alpha->id()));
    const QDir notes(QDir(home.session()->vaultPath()).filePath(QStringLiteral("notes")));
    for (const QString& f : notes.entryList({gone->id() + QStringLiteral(".*")}, QDir::Files)) ASSERT_TRUE(QFile::remove(notes.filePath(f)));
    dialogs.confirms = {false, true};
    finish(menu(home).onDeleteNote(gone));
    EXPECT_FALSE(home.session()->store().findRecord(gone->id())->trashed);
    finish(menu(home).onDeleteNote(gone));
    EXPECT_EQ(dialogs.questions.count(QStringLiteral("Move to Trash")), 2);
    const std::optional<IndexRecord> r = home.session()->store().findRecord(gone->id());
    EXPECT_TRUE(!r || r->trashed);
    EXPECT_EQ(home.currentEntry()->id(), alpha->id());
    EXPECT_EQ(home.noteModel()->rowCount(), 1);
}

TEST_F(HomePageNoteActionsTest, CopyLinkNamesAnUntitledNoteInTheLanguageShown) {
    HomePage& home = openWith({QStringLiteral("Alpha")});
    const std::shared_ptr<NoteEntry> untitled = listed(home, QStringLiteral("Alpha"));
    untitled->meta.title.clear();
    finish(menu(home).onCopyWikiLink(untitled));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[[Untitled]]"));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Copied to clipboard")));
    setLocale(QStringLiteral("zh"));
    finish(menu(home).onCopyWikiLink(untitled));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[[无标题]]"));
    setLocale(QStringLiteral("en"));
}

// A tab pops out into a real editor window with its unsaved metadata written first, and the
// merge brings it back; an id the vault does not list is skipped, not replaced.
TEST_F(HomePageNoteActionsTest, ATabPopsOutWithItsMetadataAndMergesBackSkippingUnknownIds) {
    installSubWindowFactory();
    MainWindowCalls calls;
    calls.install();
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    finish(home.openNote(alpha->id()));
    finish(home.openNote(beta->id()));
    tabs::TabsController& tabs = home.editorArea()->tabs();
    ASSERT_EQ(tabs.tabs().size(), 2);
    const std::shared_ptr<NoteEntry> open = home.currentEntry();
    ASSERT_EQ(open->id(), beta->id());
    open->setPinned(true);  // not yet saved
    finish(home.popoutTab(tabs.activeIndex()));
    EXPECT_TRUE(home.session()->store().findRecord(beta->id())->pinned);
    const QList<WindowHost::WindowId> windows = WindowHost::instance().subWindowIds();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(finish(WindowRegistry::instance().findNoteWindow(beta->id())).value_or(-1), windows.front());
    EXPECT_EQ(tabs.indexOf(beta->noteId()), -1);
    const QRect frame = WindowHost::instance().frame(windows.front()).value_or(QRect());
    if (const QScreen* screen = window->screen()) {
        EXPECT_TRUE(screen->availableGeometry().contains(frame)) << frame.x() << "," << frame.y();
    }

    finish(WindowRegistry::instance().registerNote(QStringLiteral("ghost-id"), windows.front()));
    EXPECT_EQ(finish(WindowRegistry::instance().getWindowNotes(windows.front())), (QStringList{beta->id(), QStringLiteral("ghost-id")}));
    finish(home.mergeAllWindows());
    EXPECT_TRUE(waitUntil([&] { return WindowHost::instance().subWindowIds().isEmpty(); }));
    QStringList titles;
    for (const auto& t : tabs.tabs()) titles << t->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Merged 2 notes")));
    finish(home.mergeAllWindows());
    EXPECT_TRUE(snackShows(home, QStringLiteral("No other windows")));
    WindowHost::instance().resetForTesting();
}

// Bus messages of a note's window: an update of an open note offers a reload in the language
// shown (nothing for the main window's own messages or a note not open), the tab's title follows
// the window's write, the reload shows what the window wrote, and "open_note" brings the note
// back into a tab and closes the window.
TEST_F(HomePageNoteActionsTest, WindowMessagesOfferAReloadAndHandTheNoteBack) {
    installSubWindowFactory();
    MainWindowCalls calls;
    calls.install();
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    finish(home.openNote(alpha->id()));
    finish(home.openNote(beta->id()));
    tabs::TabsController& tabs = home.editorArea()->tabs();
    ASSERT_EQ(tabs.tabs().size(), 2);

    // A window writes Beta with a new title, as its save does.
    notes::ReadRequest read{beta->id(), std::nullopt};
    json::Object doc = *finish(home.session()->notes().read(std::move(read)));
    doc["meta"].as_object()["title"] = "Beta v2";
    json::Object args;
    args["note_id"] = json::str(beta->id());
    args["primary_json"] = doc;
    finish(WindowHost::instance().invokeMethod(WindowHost::kMainWindow, QStringLiteral("write_primary_json"), args, 7));
    // The tab's entry follows the record that write changed at once, before any reload.
    EXPECT_EQ(home.currentEntry()->title(), QStringLiteral("Beta v2"));

    json::Object about;
    about["note_id"] = json::str(beta->id());
    const QString prompt = QStringLiteral("Note \"Beta v2\" has been modified in another window");
    home.onWindowMessage(WindowMessage(QStringLiteral("note_updated"), about, WindowHost::kMainWindow));
    json::Object other;
    other["note_id"] = "not-open";
    home.onWindowMessage(WindowMessage(QStringLiteral("note_updated"), other, 7));
    settle();
    EXPECT_FALSE(home.snackBar()->text() == prompt || home.snackBar()->queuedTexts().contains(prompt));

    home.onWindowMessage(WindowMessage(QStringLiteral("note_updated"), about, 7));
    ASSERT_TRUE(waitUntil([&] { return home.snackBar()->text() == prompt; }, 8000));
    QPushButton* reload = home.snackBar()->actionButton();
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload->accessibleName(), QStringLiteral("Reload"));
    reload->click();
    EXPECT_TRUE(waitUntil([&] { return home.currentEntry()->title() == QStringLiteral("Beta v2"); }));
    EXPECT_EQ(tabs.tabs().at(tabs.indexOf(beta->noteId()))->title(), QStringLiteral("Beta v2"));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Note reloaded")));

    setLocale(QStringLiteral("zh"));
    home.onWindowMessage(WindowMessage(QStringLiteral("note_updated"), about, 7));
    EXPECT_TRUE(waitUntil([&] { return home.snackBar()->text() == QStringLiteral("笔记 \"Beta v2\" 已被其他窗口修改"); }, 8000));
    ASSERT_TRUE(home.snackBar()->actionButton());
    EXPECT_EQ(home.snackBar()->actionButton()->accessibleName(), QStringLiteral("刷新"));
    setLocale(QStringLiteral("en"));

    // Alpha goes into a window of its own and comes back when that window asks.
    finish(home.popoutTab(tabs.indexOf(alpha->noteId())));
    const QList<WindowHost::WindowId> windows = WindowHost::instance().subWindowIds();
    ASSERT_EQ(windows.size(), 1);
    ASSERT_EQ(tabs.indexOf(alpha->noteId()), -1);
    json::Object back;
    back["note_id"] = json::str(alpha->id());
    back["note_path"] = json::str(QString());
    home.onWindowMessage(WindowMessage(QStringLiteral("open_note"), back, windows.front()));
    EXPECT_TRUE(waitUntil([&] { return tabs.indexOf(alpha->noteId()) >= 0 && WindowHost::instance().subWindowIds().isEmpty(); }));
    EXPECT_EQ(home.currentEntry()->id(), alpha->id());
    EXPECT_TRUE(waitUntil([&] {
        return finish(WindowRegistry::instance().findNoteWindow(alpha->id())).value_or(-1) == WindowHost::kMainWindow;
    }));
    settle();
    WindowHost::instance().resetForTesting();
}

// The menu's note password entries act only on the note they were opened on: after a switch
// that did not happen nothing is asked; a set password locks the chosen note, and removing it
// takes the note's own password, a wrong one refused.
TEST_F(HomePageNoteActionsTest, NotePasswordFromTheMenuActsOnTheNoteItWasOpenedOn) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}, false);
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    const std::shared_ptr<NoteEntry> gamma = listed(home, QStringLiteral("Gamma"));
    finish(home.openNote(alpha->id()));
    EncryptedRepo& store = home.session()->store();

    finish(home.session()->notes().trash(gamma->id()));
    dialogs.newNotePasswords = {DialogService::NewPassword{QStringLiteral("npw"), QStringLiteral("pet")}};
    finish(menu(home).onSetNotePassword(gamma));
    EXPECT_TRUE(dialogs.newNotePasswordTitles.isEmpty());
    EXPECT_FALSE(store.hasNotePassword(alpha->id()));
    EXPECT_EQ(home.currentEntry()->id(), alpha->id());

    finish(menu(home).onSetNotePassword(beta));
    EXPECT_EQ(dialogs.newNotePasswordTitles, QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(home.currentEntry()->id(), beta->id());
    EXPECT_TRUE(store.hasNotePassword(beta->id()));
    EXPECT_EQ(store.getNpHint(beta->id()), std::optional<QString>(QStringLiteral("pet")));
    EXPECT_TRUE(home.currentEntry()->meta.hasNp);
    EXPECT_FALSE(store.hasNotePassword(alpha->id()));

    dialogs.validatorAnswers.clear();
    dialogs.typedPasswords = {QStringLiteral("wrong"), QStringLiteral("npw")};
    dialogs.confirms = {true};
    finish(menu(home).onClearNotePassword(listed(home, QStringLiteral("Beta"))));
    EXPECT_EQ(dialogs.validatorAnswers, (QStringList{QStringLiteral("Incorrect note password. Please try again."), QString()}));
    EXPECT_FALSE(store.hasNotePassword(beta->id()));
    EXPECT_FALSE(home.currentEntry()->meta.hasNp);
    settle();
}

// A note with its own password reopens after "Re-lock All Notes": the pane offers its password
// field (named, with the keyboard and the hint); a wrong password says so and keeps it locked,
// the right one opens the content, and edits save. Re-locked again, "Unlock Note" from the
// note's menu asks for the password and opens it, keeping the password on the note.
TEST_F(HomePageNoteActionsTest, ANotePasswordNoteReopensAfterLockAllNotesByItsFieldAndByUnlockNote) {
    HomePage& home = openWith({QStringLiteral("Open"), QStringLiteral("Secret")}, false);
    const QString secretId = listed(home, QStringLiteral("Secret"))->id();
    const std::shared_ptr<VaultSession> session = home.session();
    // Locked from its menu in this session: the password is cached and the note stays open.
    dialogs.newNotePasswords = {DialogService::NewPassword{QStringLiteral("np"), QStringLiteral("the hint")}};
    finish(menu(home).onSetNotePassword(listed(home, QStringLiteral("Secret"))));
    ASSERT_TRUE(session->store().hasNotePassword(secretId));
    auto secretShown = [&] {
        EditorPane* p = home.pane();
        return p && p->note().id() == secretId && p->isLoaded() && !p->isLocked() && p->richEditor() &&
               p->text().contains(QStringLiteral("body of Secret"));
    };
    ASSERT_TRUE(waitUntil(secretShown, 10000));
    auto lockedPane = [&]() -> EditorPane* {
        EditorPane* p = home.pane();
        return p && p->note().id() == secretId && p->isLoaded() && p->isLocked() ? p : nullptr;
    };

    finish(home.lockAllNotes());
    EXPECT_FALSE(session->files().getCachedNpPassword(secretId));
    QApplication::setActiveWindow(window.get());
    finish(home.openNote(secretId));
    ASSERT_TRUE(waitUntil([&] { return lockedPane() != nullptr; }, 10000));
    PasswordForm* form = lockedPane()->passwordPrompt();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->field()->isVisible());
    EXPECT_EQ(form->field()->accessibleName(), QStringLiteral("Note Password"));
    EXPECT_TRUE(form->hintLabel()->text().contains(QStringLiteral("the hint")));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == form->field(); }, 5000));

    QTest::keyClicks(form->field(), QStringLiteral("nope"));
    QTest::keyClick(form->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !form->busy() && !form->errorText().isEmpty(); }, 10000));
    EXPECT_EQ(form->errorText(), QStringLiteral("Incorrect note password. Please try again."));
    EXPECT_TRUE(lockedPane());
    EXPECT_FALSE(session->files().getCachedNpPassword(secretId));

    QTest::keyClicks(form->field(), QStringLiteral("np"));
    QTest::keyClick(form->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil(secretShown, 10000));
    EXPECT_EQ(session->files().getCachedNpPassword(secretId), std::optional<QString>(QStringLiteral("np")));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral(" typed after unlock")));
    finish(home.pane()->flushSaveChainAsync());
    const std::optional<json::Object> doc = run(session->noteService().tryReadPrimaryJson(secretId, QStringLiteral("np")));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(test::docLines(doc->at("doc").as_object()).join(QLatin1Char('\n')).contains(QStringLiteral("typed after unlock")));

    finish(home.lockAllNotes());
    finish(home.openNote(secretId));
    ASSERT_TRUE(waitUntil([&] { return lockedPane() != nullptr; }, 10000));
    dialogs.validatorAnswers.clear();
    dialogs.typedPasswords = {QStringLiteral("wrong"), QStringLiteral("np")};
    finish(menu(home).onClearNotePassword(listed(home, QStringLiteral("Secret"))));
    ASSERT_TRUE(dialogs.lastUnlock);
    EXPECT_EQ(dialogs.lastUnlock->title, QStringLiteral("Unlock Note"));
    EXPECT_EQ(dialogs.lastUnlock->hint, std::optional<QString>(QStringLiteral("the hint")));
    EXPECT_EQ(dialogs.validatorAnswers, (QStringList{QStringLiteral("Incorrect note password. Please try again."), QString()}));
    ASSERT_TRUE(waitUntil(secretShown, 10000));
    EXPECT_TRUE(home.pane()->text().contains(QStringLiteral("typed after unlock")));
    EXPECT_TRUE(session->store().hasNotePassword(secretId));
    settle();
}

// With the note-password cache policy "none", a note opened by its password and then left is
// asked for its password again when it comes back.
TEST_F(HomePageNoteActionsTest, WithThePolicyNoneALeftNoteAsksForItsPasswordAgain) {
    HomePage& home = openWith({QStringLiteral("Open"), QStringLiteral("Secret")}, false);
    app->updateFullSettings(app->settings().copyWith({.npCachePolicy = QStringLiteral("none")}));
    const QString openId = listed(home, QStringLiteral("Open"))->id();
    const QString secretId = listed(home, QStringLiteral("Secret"))->id();
    const std::shared_ptr<VaultSession> session = home.session();
    dialogs.newNotePasswords = {DialogService::NewPassword{QStringLiteral("np"), std::nullopt}};
    finish(menu(home).onSetNotePassword(listed(home, QStringLiteral("Secret"))));
    ASSERT_TRUE(session->store().hasNotePassword(secretId));
    auto shows = [&](const QString& id, bool locked) {
        return waitUntil(
            [&] {
                EditorPane* p = home.pane();
                return p && p->note().id() == id && p->isLoaded() && p->isLocked() == locked && (locked || p->richEditor());
            },
            10000);
    };
    ASSERT_TRUE(shows(secretId, false));

    // Left and opened again: asked again; opened by its password and left, again forgotten.
    for (int round = 0; round < 2; ++round) {
        finish(home.openNote(openId));
        ASSERT_TRUE(shows(openId, false));
        EXPECT_FALSE(session->files().getCachedNpPassword(secretId)) << round;
        finish(home.openNote(secretId));
        ASSERT_TRUE(shows(secretId, true)) << round;
        PasswordForm* form = home.pane()->passwordPrompt();
        ASSERT_NE(form, nullptr);
        QTest::keyClicks(form->field(), QStringLiteral("np"));
        QTest::keyClick(form->field(), Qt::Key_Return);
        ASSERT_TRUE(shows(secretId, false)) << round;
    }
    settle();
}

// Exporting a multi-selection writes each note as Markdown into Downloads and counts them.
TEST_F(HomePageNoteActionsTest, ABatchExportWritesEveryNoteIntoDownloads) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const QString config = folder(QStringLiteral("config"));
    const QString downloads = folder(QStringLiteral("dl"));
    QDir().mkpath(config);
    QDir().mkpath(downloads);
    QFile dirs(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"" + downloads.toUtf8() + "\"\n");
    dirs.close();
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    ASSERT_TRUE(menu(home).onBatchExport);
    finish(menu(home).onBatchExport({listed(home, QStringLiteral("Alpha")), listed(home, QStringLiteral("Beta"))}));
    if (before.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", before);
    QStringList files = QDir(downloads).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("Alpha.md"), QStringLiteral("Beta.md")}));
    QFile alpha(QDir(downloads).filePath(QStringLiteral("Alpha.md")));
    ASSERT_TRUE(alpha.open(QIODevice::ReadOnly));
    EXPECT_TRUE(alpha.readAll().contains("body of Alpha"));
    EXPECT_TRUE(snackShows(home, QStringLiteral("2 notes exported successfully")));
    settle();
}

// The new-tab button's secondary click offers a note or a whiteboard note, named in the
// language shown; the whiteboard note opens with a canvas in its stored document.
TEST_F(HomePageNoteActionsTest, TheNewTabMenuMakesANoteOrAWhiteboardNote) {
    HomePage& home = openWith({QStringLiteral("Alpha")});
    const QString alphaId = home.currentEntry()->id();
    TabStrip* strip = home.editorArea()->strip();
    const auto shownMenu = [&]() -> QMenu* {
        emit strip->newTabMenuRequested();
        QMenu* m = nullptr;
        waitUntil([&] {
            for (QMenu* c : home.findChildren<QMenu*>(QStringLiteral("newNoteMenu")))
                if (c->isVisible()) m = c;
            return m != nullptr;
        });
        return m;
    };
    setLocale(QStringLiteral("zh"));
    QMenu* zh = shownMenu();
    ASSERT_TRUE(zh);
    QStringList names;
    for (QAction* a : zh->actions()) names << a->text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("新建笔记"), QStringLiteral("新建白板笔记")}));
    zh->close();
    setLocale(QStringLiteral("en"));

    QMenu* menu = shownMenu();
    ASSERT_TRUE(menu);
    names.clear();
    for (QAction* a : menu->actions()) names << a->text();
    ASSERT_EQ(names, (QStringList{QStringLiteral("New Note"), QStringLiteral("New Whiteboard Note")}));
    menu->actions().at(1)->trigger();
    menu->close();
    EditorPane* pane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pane = home.editorArea()->activePane();
        return home.noteModel()->rowCount() == 2 && pane && pane->note().id() != alphaId;
    }, 10000));
    const QString boardId = pane->note().id();
    bool hasCanvas = false;
    waitUntil([&] {
        finish(pane->flushSaveChainAsync());
        notes::ReadRequest read{boardId, std::nullopt};
        const std::optional<json::Object> doc = finish(home.session()->notes().read(std::move(read)));
        hasCanvas = doc && json::write(*doc).contains(QStringLiteral("\"type\":\"canvas\""));
        return hasCanvas;
    }, 10000);
    EXPECT_TRUE(hasCanvas);

    menu = shownMenu();
    ASSERT_TRUE(menu);
    menu->actions().at(0)->trigger();
    menu->close();
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 3; }, 10000));
    settle();
}

// The new note is listed and handed to the editor before anything of it is on disk; what is
// typed at once is written after the note's own first write, never before it.
TEST_F(HomePageNoteActionsTest, ANewNoteShowsBeforeItsWriteAndKeepsWhatIsTypedAtOnce) {
    HomePage& home = openWith({QStringLiteral("Alpha")});
    const QString alphaId = home.currentEntry()->id();
    auto making = home.newNoteFlow();
    std::shared_ptr<NoteEntry> made;
    for (const auto& n : home.noteListEngine().notes())
        if (n->id() != alphaId) made = n;
    ASSERT_TRUE(made);  // listed in the same turn, ahead of the disk
    const QString id = made->id();
    EXPECT_EQ(home.noteListEngine().notes().front()->id(), id);
    EXPECT_FALSE(home.session()->store().findRecord(id));
    EXPECT_TRUE(home.session()->creation().isPersisting(id));
    EditorPane* pane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pane = home.pane();
        return pane && pane->isLoaded() && pane->note().id() == id;
    }, 20000));
    ASSERT_TRUE(test::typeIntoPane(*pane, QStringLiteral("Typed at once")));
    finish(pane->flushSaveChainAsync());
    EXPECT_EQ(finish(std::move(making)), std::optional<QString>(id));
    ASSERT_TRUE(home.session()->store().findRecord(id));
    notes::ReadRequest read{id, std::nullopt};
    const std::optional<json::Object> doc = finish(home.session()->notes().read(std::move(read)));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(test::docLines(doc->at("doc").as_object()).contains(QStringLiteral("Typed at once")));
    finish(home.rescan());
    EXPECT_EQ(home.noteModel()->rowCount(), 2);
    settle();
}

// A new note, from Ctrl+N in the list and from the New Note button, takes the keyboard to its
// title with the default title selected: what is typed at once names the note.
TEST_F(HomePageNoteActionsTest, ANewNoteTakesTheKeyboardToItsTitle) {
    HomePage& home = openWith({QStringLiteral("Alpha")});
    QApplication::setActiveWindow(window.get());
    auto* button = home.findChild<QPushButton*>(QStringLiteral("newNote"));
    ASSERT_TRUE(button);
    const auto ctrlN = [&] { QTest::keyClick(window->windowHandle(), Qt::Key_N, Qt::ControlModifier); };
    // The open note's text, where the keyboard is while one writes.
    const auto noteText = [&]() -> QWidget* {
        EditorPane* open = home.pane();
        if (!open) return nullptr;
        for (QWidget* w : open->findChildren<QWidget*>())
            if (w->accessibleName() == QStringLiteral("Note text") && w->isVisible()) return w;
        return nullptr;
    };
    struct Start {
        std::function<QWidget*()> from;  // where the keyboard is before
        std::function<void()> start;
    };
    const Start starts[] = {
        {[&] { return home.noteList(); }, ctrlN},
        {[&] { return home.noteList(); }, [&] { button->click(); }},
        {noteText, ctrlN},
    };
    int made = 1;
    for (const Start& start : starts) {
        const QString before = home.currentEntry()->id();
        QWidget* from = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (from = start.from()) != nullptr; })) << made;
        from->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == from; })) << made;
        start.start();
        ++made;
        EditorPane* pane = nullptr;
        QLineEdit* title = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            pane = home.pane();
            title = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return pane && pane->isLoaded() && pane->note().id() != before && title && pane->isAncestorOf(title);
        }, 20000)) << made;
        EXPECT_EQ(title->accessibleName(), QStringLiteral("Note title"));
        EXPECT_FALSE(title->text().isEmpty());
        EXPECT_EQ(title->selectedText(), title->text());
        const QString name = QStringLiteral("Named at once %1").arg(made);
        QTest::keyClicks(title, name);
        QTest::keyClick(title, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return pane->note().title() == name; })) << made;
        ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == made; }));
    }
    settle();
}

// A new note whose write fails (the notes folder replaced by a file, as a damaged disk would
// refuse it) stays listed and open and marked unsaved, keeps what is typed into it, and is
// written with that text by the snack's Retry once the folder is back, also when the save's own
// retry falls due meanwhile and holds the edits. The page's timers run on the test's clock: the
// Retry stays offered as long as the test needs it, and the save's retry starts when it says.
TEST_F(HomePageNoteActionsTest, ANewNoteWhoseWriteFailsKeepsItsTextAndIsWrittenOnRetry) {
    ScopedManualClock clock;
    HomePage& home = openWith({QStringLiteral("Alpha")});
    const QString alphaId = home.currentEntry()->id();
    const QString notesDir = QDir(home.session()->vaultPath()).filePath(QStringLiteral("notes"));
    const QString aside = notesDir + QStringLiteral(".aside");
    ASSERT_TRUE(QDir().rename(notesDir, aside));
    {
        QFile blocker(notesDir);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QTest::keyClick(window->windowHandle(), Qt::Key_N, Qt::ControlModifier);
    EditorPane* pane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pane = home.pane();
        return pane && pane->isLoaded() && pane->note().id() != alphaId;
    }, 20000));
    const QString id = pane->note().id();
    const QString retry = QStringLiteral("Retry");
    ASSERT_TRUE(waitUntil([&] {
        QPushButton* b = home.snackBar()->actionButton();
        return b && b->isVisible() && b->text() == retry;
    }, 10000));
    EXPECT_TRUE(home.snackBar()->text().startsWith(QStringLiteral("Note persist failed: ")));
    EXPECT_TRUE(pane->note().dirty);
    EXPECT_FALSE(home.session()->store().findRecord(id));
    ASSERT_TRUE(test::typeIntoPane(*pane, QStringLiteral("Kept while unsaved")));
    EXPECT_THROW(finish(pane->flushSaveChainAsync()), std::exception);
    finish(home.rescan());
    EXPECT_EQ(home.noteModel()->rowCount(), 2);  // still listed after a scan of the index

    ASSERT_TRUE(QFile::remove(notesDir));
    ASSERT_TRUE(QDir().rename(aside, notesDir));
    QPushButton* retryButton = home.snackBar()->actionButton();
    ASSERT_TRUE(retryButton);
    retryButton->click();
    // While Retry writes the note on a worker, the save's own retry falls due: it takes the
    // edits and waits for that write before writing them. "Note saved" comes once they are on
    // disk too.
    NoteService& notes = home.session()->noteService();
    ASSERT_TRUE(home.session()->creation().isPersisting(id));
    ASSERT_TRUE(notes.hasPendingPrimaryJson(id));
    for (int ms = 0; ms < 12000 && notes.hasPendingPrimaryJson(id); ms += 250) clock->advance(250);
    ASSERT_FALSE(notes.hasPendingPrimaryJson(id));
    ASSERT_TRUE(snackShows(home, QStringLiteral("Note saved")));
    ASSERT_TRUE(home.session()->store().findRecord(id));
    EXPECT_FALSE(home.session()->creation().hasFailedPersist(id));
    EXPECT_FALSE(notes.hasPendingPrimaryJson(id));
    notes::ReadRequest read{id, std::nullopt};
    const std::optional<json::Object> doc = finish(home.session()->notes().read(std::move(read)));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(test::docLines(doc->at("doc").as_object()).contains(QStringLiteral("Kept while unsaved")));
    // Nothing of the page outlives the test's clock.
    settle();
    run(home.session()->close());
    window.reset();
    app.reset();
}

// The keyboard leaves the editor by F6 round the window's regions (the note list, the active
// tab, the editor, the toolbox while it is open) and by Shift+F6 back, with real key presses;
// Tab stays in the editor.
TEST_F(HomePageNoteActionsTest, F6AndShiftF6LeaveTheEditorRoundTheWindowsRegions) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    EditorPane* pane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pane = home.pane();
        return pane && pane->isLoaded() && pane->isWysiwyg();
    }, 20000));
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), key, mods);
        QCoreApplication::processEvents();
    };
    const auto focused = [] { return QApplication::focusWidget(); };
    QWidget* list = home.noteList();
    const auto activeTab = [&]() -> QWidget* {
        return home.editorArea()->strip()->tab(home.editorArea()->tabs().activeIndex());
    };
    pane->focusEditor();
    QWidget* editor = pane->editorWidget();
    ASSERT_EQ(focused(), editor);
    EXPECT_TRUE(editor->accessibleDescription().contains(QStringLiteral("F6")));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), editor);  // Tab is the editor's own

    // The toolbox closed: round from the editor to the list, then the tab, then the editor.
    press(Qt::Key_F6);
    EXPECT_EQ(focused(), list);
    press(Qt::Key_F6);
    ASSERT_TRUE(activeTab());
    EXPECT_EQ(focused(), activeTab());
    press(Qt::Key_F6);
    EXPECT_EQ(focused(), editor);
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused(), activeTab());
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused(), list);
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused(), editor);

    // The toolbox open: it comes after the editor, and Shift+F6 from the list reaches it.
    QWidget* toolbox = pane->toolboxDrawer();
    const auto inToolbox = [&] { return focused() && (focused() == toolbox || toolbox->isAncestorOf(focused())); };
    pane->toggleToolbox();
    pane->toolboxDrawer()->finishAnimation();
    ASSERT_TRUE(toolbox->isVisible());
    ASSERT_TRUE(inToolbox());  // the drawer takes the keyboard as it opens
    pane->focusEditor();
    press(Qt::Key_F6);
    EXPECT_TRUE(inToolbox());
    press(Qt::Key_F6);
    EXPECT_EQ(focused(), list);
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(inToolbox());
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused(), editor);
    pane->toggleToolbox();
    pane->toolboxDrawer()->finishAnimation();
    ASSERT_FALSE(toolbox->isVisible());
    pane->focusEditor();

    // With the sidebar hidden the list is passed over.
    press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(home.noteListPanel()->isVisible());
    press(Qt::Key_F6);
    EXPECT_EQ(focused(), activeTab());
    press(Qt::Key_F6);
    EXPECT_EQ(focused(), editor);
    press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(home.noteListPanel()->isVisible());
    finish(pane->flushSaveChainAsync());

    settle();
}

// Ctrl+Tab and Ctrl+Shift+Tab go to the next and the previous tab from inside the rich editor
// too (it keeps Tab and Shift+Tab, not their Ctrl chords), as from the note list.
TEST_F(HomePageNoteActionsTest, CtrlTabAndCtrlShiftTabSwitchTabsFromTheEditor) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    for (const char* title : {"Beta", "Gamma"}) finish(home.openNote(listed(home, QString::fromLatin1(title))->id()));
    const int count = int(home.editorArea()->tabs().tabs().size());
    ASSERT_GE(count, 2);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto active = [&] { return home.editorArea()->tabs().activeIndex(); };
    for (const bool inEditor : {false, true}) {
        SCOPED_TRACE(inEditor ? "editor" : "list");
        ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->isWysiwyg(); }, 20000));
        if (inEditor) {
            home.pane()->focusEditor();
            ASSERT_EQ(QApplication::focusWidget(), home.pane()->editorWidget());
        } else {
            home.noteList()->setFocus();
        }
        const int before = active();
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(active(), (before + 1) % count);
        if (inEditor) home.pane()->focusEditor();
        QTest::keyClick(window->windowHandle(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(active(), before);
        EXPECT_EQ(home.keys()->lastHandled(), HomeKeys::Layer::page);
    }
    finish(home.editorArea()->flushAllAndWait(10000));
    settle();
}

// In Markdown source mode Tab stays the field's own (it indents there) and F6 still leaves it.
TEST_F(HomePageNoteActionsTest, F6LeavesTheSourceFieldWhereTabIndents) {
    const QString vault = folder(QStringLiteral("Source"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    initializeCommands();
    HomePage& home = start();
    app->updateFullSettings(app->settings().copyWith({.previewMode = QStringLiteral("markdown"), .enableMultiTab = true}));
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(vault)));
    EditorPane* source = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        source = home.pane();
        return source && source->isLoaded() && source->sourceEdit()->isVisible();
    }, 20000));
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), key, mods);
        QCoreApplication::processEvents();
    };
    const auto focused = [] { return QApplication::focusWidget(); };
    QPlainTextEdit* field = source->sourceEdit();
    source->focusEditor();
    ASSERT_EQ(focused(), field);
    EXPECT_TRUE(field->accessibleDescription().contains(QStringLiteral("F6")));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), field) << "read only: " << field->isReadOnly();  // Tab is the field's own
    press(Qt::Key_F6);
    EXPECT_EQ(focused(), home.noteList());
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused(), field);
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused(), home.editorArea()->strip()->tab(home.editorArea()->tabs().activeIndex()));
    finish(source->flushSaveChainAsync());
    settle();
}

// Ctrl+Shift+K offers the six kinds in both languages with the current one checked; a pick
// is saved into the index record and the document (a task gains a to-do skeleton), and
// picking the kind the note has changes nothing.
TEST_F(HomePageNoteActionsTest, TheKindPickerSetsAndSavesTheCurrentNotesKind) {
    HomePage& home = openWith({QStringLiteral("Alpha")});
    const std::shared_ptr<NoteEntry> alpha = home.currentEntry();
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }, 10000));
    const NoteKind before = alpha->meta.kind;
    ASSERT_NE(before, NoteKind::task);
    const auto shownPicker = [&]() -> QMenu* {
        QMenu* m = nullptr;
        waitUntil([&] {
            for (QMenu* c : home.findChildren<QMenu*>(QStringLiteral("kindPicker")))
                if (c->isVisible()) m = c;
            return m != nullptr;
        }, 5000);
        return m;
    };
    setLocale(QStringLiteral("zh"));
    ASSERT_TRUE(home.showKindPicker());
    QMenu* zh = shownPicker();
    ASSERT_TRUE(zh);
    QStringList names;
    for (QAction* a : zh->actions()) names << a->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_EQ(names, (QStringList{QStringLiteral("笔记"), QStringLiteral("任务"), QStringLiteral("项目"), QStringLiteral("会议"),
                                  QStringLiteral("资料"), QStringLiteral("日志")}));
    EXPECT_EQ(zh->accessibleName(), QStringLiteral("笔记类型"));
    zh->close();
    setLocale(QStringLiteral("en"));

    QTest::keyClick(window->windowHandle(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QMenu* menu = shownPicker();
    ASSERT_TRUE(menu);
    names.clear();
    QStringList checked;
    for (QAction* a : menu->actions()) {
        names << a->text().section(QLatin1Char('\t'), 0, 0);
        if (a->isChecked()) checked << a->objectName();
        EXPECT_EQ(a->text().endsWith(QStringLiteral("\t\u2713")), a->isChecked()) << a->text().toStdString();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Note"), QStringLiteral("Task"), QStringLiteral("Project"),
                                  QStringLiteral("Meeting"), QStringLiteral("Reference"), QStringLiteral("Journal")}));
    EXPECT_EQ(checked, QStringList{noteKindName(before)});
    menu->actions().at(1)->trigger();
    menu->close();
    EXPECT_EQ(alpha->meta.kind, NoteKind::task);
    EXPECT_TRUE(dialogs.questions.isEmpty());  // the picker offers no style
    const QString id = alpha->id();
    const auto storedDoc = [&] {
        finish(home.pane()->flushSaveChainAsync());
        notes::ReadRequest read{id, std::nullopt};
        return finish(home.session()->notes().read(std::move(read))).value_or(json::Object());
    };
    const auto todoCount = [](const json::Object& doc) {
        return int(json::write(doc).count(QStringLiteral("\"type\":\"todo_item\"")));
    };
    int todos = 0;
    ASSERT_TRUE(waitUntil([&] {
        const json::Object doc = storedDoc();
        const json::Object* meta = json::optObject(doc, "meta");
        todos = todoCount(doc);
        const std::optional<IndexRecord> record = home.session()->store().findRecord(id);
        return meta && json::optString(*meta, "kind") == std::optional<QString>(QStringLiteral("task")) && todos > 0 &&
               record && record->kind == QLatin1String("task");
    }, 10000));

    // The same kind again: no second skeleton, nothing else.
    ASSERT_TRUE(home.showKindPicker());
    menu = shownPicker();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions().at(1)->isChecked());
    menu->actions().at(1)->trigger();
    menu->close();
    EXPECT_EQ(todoCount(storedDoc()), todos);
    settle();
}

// A kind chosen in the pane's header is set and saved either way and the kind's recommended style
// is offered: "Keep Current" keeps the note's own style; "Apply Style" replaces it whole (its
// font family goes), writes it into the document and makes its paper the note's hint, which an
// editor's next load of the note brings back when the hint was lost. Both languages.
TEST_F(HomePageNoteActionsTest, AKindChosenInTheHeaderOffersItsRecommendedStyle) {
    // One editor, so that switching back loads the note again.
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")}, /*multiTab=*/false);
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }, 10000));
    EditorPane* pane = home.pane();
    const std::shared_ptr<NoteEntry> note = pane->noteEntry();
    const QString id = note->id();
    NoteStyleOverride own;
    own.fontFamily = QStringLiteral("Serif");
    own.paperColorHex = QStringLiteral("#123456");
    note->meta.styleOverride = own;
    const auto storedMeta = [&] {
        finish(home.pane()->flushSaveChainAsync());
        notes::ReadRequest read{id, std::nullopt};
        const json::Object doc = finish(home.session()->notes().read(std::move(read))).value_or(json::Object());
        const json::Object* meta = json::optObject(doc, "meta");
        return meta ? *meta : json::Object();
    };
    const auto recordKind = [&] {
        const std::optional<IndexRecord> r = home.session()->store().findRecord(id);
        return r ? r->kind : QString();
    };

    dialogs.confirms = {false};
    pane->meta().handleKindChanged(NoteKind::meeting);
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.size() == 1; }, 5000));
    EXPECT_EQ(dialogs.questions.value(0), QStringLiteral("Apply Kind Style"));
    EXPECT_EQ(dialogs.questionTexts.value(0), QStringLiteral("Switch page style to recommended style for \"Meeting\"?"));
    EXPECT_TRUE(waitUntil([&] { return recordKind() == QLatin1String("meeting"); }, 10000));
    EXPECT_EQ(note->meta.kind, NoteKind::meeting);
    ASSERT_TRUE(note->meta.styleOverride);
    EXPECT_EQ(note->meta.styleOverride->fontFamily, std::optional<QString>(QStringLiteral("Serif")));

    dialogs.confirms = {true};
    pane->meta().handleKindChanged(NoteKind::task);
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.size() == 2; }, 5000));
    EXPECT_EQ(dialogs.questionTexts.value(1), QStringLiteral("Switch page style to recommended style for \"Task\"?"));
    ASSERT_TRUE(waitUntil([&] {
        return note->meta.styleOverride && note->meta.styleOverride->paperColorHex == std::optional<QString>(QStringLiteral("#FFF8F0"));
    }, 5000));
    EXPECT_FALSE(note->meta.styleOverride->fontFamily);
    EXPECT_EQ(note->meta.styleOverride->toCanonicalString(), tabs::recommendedKindStyle(NoteKind::task).toCanonicalString());
    EXPECT_TRUE(waitUntil([&] {
        const json::Object meta = storedMeta();
        const json::Object* style = json::optObject(meta, "style_override");
        return style && json::optString(*style, "paper_color") == std::optional<QString>(QStringLiteral("#FFF8F0")) &&
               !style->contains("font_family") && json::optString(meta, "kind") == std::optional<QString>(QStringLiteral("task"));
    }, 10000));
    EXPECT_TRUE(waitUntil([&] { return recordKind() == QLatin1String("task"); }, 10000));
    finish(home.styleHints().flush());
    EXPECT_EQ(home.styleHints().hints().value(id), QStringLiteral("#FFF8F0"));
    const QString hintsFile = QDir(home.session()->vaultPath()).filePath(tabs::StyleHintsStore::fileName());
    EXPECT_EQ(json::parseUtf8(test::readFile(hintsFile)).as_object().at(id.toStdString()).as_string(), "#FFF8F0");

    // The hint lost: opening the note again in an editor brings it back from the document.
    home.styleHints().save(id, std::nullopt);
    const std::shared_ptr<NoteEntry> other =
        listed(home, note->title() == QLatin1String("Beta") ? QStringLiteral("Alpha") : QStringLiteral("Beta"));
    ASSERT_TRUE(other);
    finish(home.openNote(other->id()));
    ASSERT_TRUE(waitUntil([&] { return home.pane()->note().id() == other->id() && home.pane()->isLoaded(); }, 10000));
    finish(home.openNote(id));
    EXPECT_TRUE(waitUntil([&] { return home.styleHints().hints().value(id) == QStringLiteral("#FFF8F0"); }, 10000));

    setLocale(QStringLiteral("zh"));
    dialogs.confirms = {false};
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == id; }, 10000));
    home.pane()->meta().handleKindChanged(NoteKind::journal);
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.size() == 3; }, 5000));
    EXPECT_EQ(dialogs.questions.value(2), QStringLiteral("应用类型样式"));
    EXPECT_EQ(dialogs.questionTexts.value(2), QStringLiteral("是否将页面样式切换为「日志」的推荐样式？"));
    setLocale(QStringLiteral("en"));
    finish(home.styleHints().flush());
    settle();
}

// The vault's paper hints reach the list's rows when it opens; a vault without the file after
// one with hints leaves none.
TEST_F(HomePageNoteActionsTest, TheVaultsPaperHintsReachTheListRows) {
    const QString hinted = folder(QStringLiteral("Hinted"));
    makeVault(hinted, QStringLiteral("pw"), {QStringLiteral("Paper")});
    {
        QFile f(QDir(hinted).filePath(QStringLiteral("style_hints.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"some-note":"#FFF8F0"})");
    }
    HomePage& home = openWith({QStringLiteral("Alpha")});
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(hinted)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 1; }));
    const auto rowHints = [&] { return home.noteListPanel()->body()->rowContext().styleHints; };
    ASSERT_TRUE(waitUntil([&] { return rowHints().value(QStringLiteral("some-note")) == QStringLiteral("#FFF8F0"); }, 5000));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(folder(QStringLiteral("Actions")))));
    EXPECT_TRUE(home.styleHints().hints().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return rowHints().isEmpty(); }, 5000));
    settle();
}

// "This Note" in the style dialog: the note's paper becomes its hint (in memory and in
// "style_hints.json") and the list row's colour at once, with no reload; Clear Note Style removes
// the hint. A settings change reaches the open page at once too.
TEST_F(HomePageNoteActionsTest, TheStyleDialogsNotePaperIsTheHintAndTheRowColourAtOnce) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }, 10000));
    settle();
    EditorPane* pane = home.pane();
    const QString id = pane->note().id();
    const std::shared_ptr<NoteEntry> row = listed(home, pane->note().title());
    ASSERT_TRUE(row);
    const QString hintsFile = QDir(home.session()->vaultPath()).filePath(tabs::StyleHintsStore::fileName());
    const auto apply = [&](const std::function<void(EditorStyleModel&)>& set) {
        auto t = pane->openNoteStyleDialog();
        EditorStyleDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = pane->findChild<EditorStyleDialog*>()) && dialog->isVisible(); }, 5000));
        set(dialog->model());
        dialog->applyButton()->click();
        finish(std::move(t));
    };
    const auto badge = [&] {
        const sidebar::RowContext& c = home.noteListPanel()->body()->rowContext();
        return sidebar::badgeLook(*row, c).background;
    };
    const QColor before = badge();

    apply([](EditorStyleModel& m) { m.setPaperColor(QStringLiteral("#C7EDCC")); });
    EXPECT_EQ(home.styleHints().hints().value(id), QStringLiteral("#C7EDCC"));
    EXPECT_EQ(home.noteListPanel()->body()->rowContext().styleHints.value(id), QStringLiteral("#C7EDCC"));
    EXPECT_EQ(badge(), sidebar::deriveBadgeBg(QColor(QStringLiteral("#C7EDCC")), home.noteListPanel()->body()->rowContext().dark));
    EXPECT_NE(badge(), before);
    finish(home.styleHints().flush());
    EXPECT_EQ(json::parseUtf8(test::readFile(hintsFile)).as_object().at(id.toStdString()).as_string(), "#C7EDCC");
    EXPECT_EQ(pane->note().id(), id);
    ASSERT_TRUE(pane->note().meta.styleOverride);
    EXPECT_EQ(pane->palette().color(QPalette::Window), QColor(QStringLiteral("#C7EDCC")));

    apply([](EditorStyleModel& m) { m.clearNoteStyle(); });
    EXPECT_FALSE(home.styleHints().hints().contains(id));
    EXPECT_FALSE(row->meta.styleOverride);
    EXPECT_EQ(badge(), before);
    finish(home.styleHints().flush());
    EXPECT_FALSE(json::parseUtf8(test::readFile(hintsFile)).as_object().contains(id.toStdString()));

    // All notes' paper from the settings: the open page follows without a reload.
    app->updateFullSettings(app->settings().copyWith({.editorPaperColorHex = QStringLiteral("#FFF8F0")}));
    EXPECT_EQ(home.pane(), pane);
    EXPECT_EQ(pane->palette().color(QPalette::Window), QColor(QStringLiteral("#FFF8F0")));
    ASSERT_TRUE(pane->richEditor());
    EXPECT_EQ(pane->richEditor()->configuration().paperColorHex, QStringLiteral("#FFF8F0"));
    finish(pane->flushSaveChainAsync());
    settle();
}

// Following wiki links: by title in any case, with a block part, by id for a listed note, the
// current note only said so, and a missing name offered for creation (Cancel makes nothing;
// Create makes a note tagged "Wikilink" and opens it).
TEST_F(HomePageNoteActionsTest, WikiLinksOpenTheirNoteOrOfferToCreateIt) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    ASSERT_TRUE(alpha && beta);
    finish(home.openNote(alpha->id()));
    const auto currentTitle = [&] { return home.currentEntry() ? home.currentEntry()->title() : QString(); };
    struct Case {
        QString link;
        QString opens;  // the current note's title afterwards
    };
    const std::vector<Case> cases = {
        {QStringLiteral("  beta "), QStringLiteral("Beta")},
        {QStringLiteral("Alpha #"), QStringLiteral("Alpha")},          // a "#" with nothing after it: no block
        {QStringLiteral("Beta # some-block "), QStringLiteral("Beta")},  // the trimmed title, a block to scroll to
        {alpha->id(), QStringLiteral("Alpha")},                          // an id of a listed note
        {QStringLiteral("Beta|shown text"), QStringLiteral("Beta")},
    };
    for (const Case& c : cases) {
        finish(home.openLinkedNote(c.link));
        EXPECT_EQ(currentTitle(), c.opens) << c.link.toStdString();
    }
    EXPECT_TRUE(dialogs.questions.isEmpty());
    finish(home.openLinkedNote(QStringLiteral("Beta")));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Already in current note")));

    // "#Heading" names a note called "#Heading": none exists, so creating it is offered.
    dialogs.confirms = {false};
    finish(home.openLinkedNote(QStringLiteral("#Heading")));
    ASSERT_EQ(dialogs.questions, QStringList{QStringLiteral("Note Does Not Exist")});
    EXPECT_EQ(dialogs.questionTexts.value(0), QStringLiteral("Create a new note named \"#Heading\"?"));
    EXPECT_EQ(home.session()->store().records().size(), 2);

    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("zh")}));
    dialogs.confirms = {true};
    finish(home.openLinkedNote(QStringLiteral("Gamma")));
    EXPECT_EQ(dialogs.questionTexts.value(1), QStringLiteral("是否创建名为 \"Gamma\" 的新笔记？"));
    EXPECT_EQ(currentTitle(), QStringLiteral("Gamma"));
    const std::shared_ptr<NoteEntry> gamma = listed(home, QStringLiteral("Gamma"));
    ASSERT_TRUE(gamma);
    const std::optional<IndexRecord> record = home.session()->store().findRecord(gamma->id());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, QStringLiteral("note"));
    EXPECT_TRUE(snackShows(home, QStringLiteral("已创建并跳转至 \"Gamma\"")));
    EXPECT_EQ(record->tags, QStringList{QStringLiteral("双链")});
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("en")}));
    settle();
}

// An attachment link in the open note's editor opens through the page: a private copy handed to
// the system's opener; a failure to open is told in the snack bar.
TEST_F(HomePageNoteActionsTest, TheEditorsAttachmentLinksOpenThroughThePage) {
    HomePage& home = openWith({QStringLiteral("Files")});
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->richEditor(); }, 10000));
    const QString id = home.pane()->note().id();
    finish(home.session()->store().saveAttachment(QByteArray("sheet"), id, QStringLiteral("plan sheet.csv")));
    QList<QUrl> opened;
    home.setAttachmentOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const auto open = home.pane()->richEditor()->configuration().onOpenAttachment;
    ASSERT_TRUE(open);
    finish(open(QStringLiteral("att://plan%20sheet.csv"), QString(), QVariant()));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened.front().toLocalFile()).fileName(), QStringLiteral("plan sheet.csv"));
    EXPECT_EQ(test::readFile(opened.front().toLocalFile()), QByteArray("sheet"));
    home.setAttachmentOpener([](const QUrl&) { return false; });
    finish(open(QStringLiteral("att://plan%20sheet.csv"), QString(), QVariant()));
    EXPECT_TRUE(waitUntil([&] { return home.snackBar()->text().startsWith(QStringLiteral("Open failed: ")); }, 5000))
        << home.snackBar()->text().toStdString();
    SecureTempManager::instance().cleanupAll();
    home.setAttachmentOpener(openUrlInSystem);
    finish(home.session()->store().flushResourceRegistry());
    ReminderStore::instance().dispose();
}

// Content appended to a picked note: the picker ("Select Note") filters by title ignoring case,
// the query as typed; a row takes the note and the content lands at the end of its document, an
// open editor of it showing it too. A failure and a cancel change nothing; both languages.
TEST_F(HomePageNoteActionsTest, AppendedContentGoesToThePickedNoteAndItsOpenEditorShowsIt) {
    HomePage& home = openWith({QStringLiteral("Plan"), QStringLiteral("Shopping ABc"), QStringLiteral("Other")});
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    // Two notes the editor does not show: one gets the content, the other loses its document.
    std::vector<std::shared_ptr<NoteEntry>> others;
    for (const auto& n : home.noteListEngine().notes())
        if (n != home.currentEntry() && n->id() != home.currentEntry()->id()) others.push_back(n);
    ASSERT_EQ(others.size(), 2u);
    const std::shared_ptr<NoteEntry> other = others[0];
    const auto picker = [&]() -> QFrame* {
        QFrame* f = home.window()->findChild<QFrame*>(QStringLiteral("notePicker"));
        return f && f->isVisible() ? f : nullptr;
    };
    const auto documentOf = [&](const QString& id) {
        notes::ReadRequest read{id, std::nullopt};
        const std::optional<json::Object> doc = finish(home.session()->notes().read(std::move(read)));
        return doc ? json::write(*doc) : QString();
    };
    // Picks the row of that title (typed into the search field) once the picker shows.
    const auto pickByTitle = [&](const QString& query) {
        EXPECT_TRUE(waitUntil([&] { return picker() != nullptr; }, 10000));
        QFrame* panel = picker();
        if (!panel) return;
        auto* search = panel->findChild<QLineEdit*>(QStringLiteral("notePickerSearch"));
        auto* list = panel->findChild<QListWidget*>(QStringLiteral("notePickerList"));
        search->clear();
        QTest::keyClicks(search, query);
        ASSERT_EQ(list->count(), 1) << query.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    };

    auto appending = home.appendContentToNote(QStringLiteral("Appended **words**"));
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr; }, 10000));
    QFrame* panel = picker();
    EXPECT_EQ(panel->accessibleName(), QStringLiteral("Select Note"));
    auto* search = panel->findChild<QLineEdit*>(QStringLiteral("notePickerSearch"));
    auto* list = panel->findChild<QListWidget*>(QStringLiteral("notePickerList"));
    auto* none = panel->findChild<QLabel*>(QStringLiteral("notePickerNone"));
    ASSERT_TRUE(search && list && none);
    EXPECT_EQ(search->accessibleName(), QStringLiteral("Search"));
    EXPECT_EQ(list->count(), 3);
    const auto rows = [&] {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    };
    // The titles in the order the list holds them.
    const auto inListOrder = [&](const QStringList& titles) {
        QStringList out;
        for (const auto& n : home.noteListEngine().notes())
            if (titles.contains(n->title())) out << n->title();
        return out;
    };
    struct Case {
        QString query;
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("AB"), {QStringLiteral("Shopping ABc")}},
        {QStringLiteral(" ab"), {QStringLiteral("Shopping ABc")}},  // not trimmed: a blank before "ab"
        {QStringLiteral(" pl"), {}},                                 // no title has a blank before "pl"
        {QStringLiteral("o"), inListOrder({QStringLiteral("Shopping ABc"), QStringLiteral("Other")})},
        {QString(), inListOrder({QStringLiteral("Plan"), QStringLiteral("Shopping ABc"), QStringLiteral("Other")})},
    };
    for (const Case& c : cases) {
        search->setText(c.query);
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(none->isVisible()) << c.query.toStdString();
            EXPECT_FALSE(list->isVisible());
        } else {
            EXPECT_TRUE(list->isVisible()) << c.query.toStdString();
            EXPECT_EQ(rows(), c.shown) << c.query.toStdString();
        }
    }
    pickByTitle(other->title().toLower());
    finish(std::move(appending));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Appended to note")));
    EXPECT_TRUE(documentOf(other->id()).contains(QStringLiteral("Appended")));

    // The note the editor shows: its edits go first, and the editor shows the appended text.
    EditorPane* pane = home.pane();
    const std::shared_ptr<NoteEntry> shown = home.currentEntry();
    ASSERT_TRUE(pane && shown);
    auto toShown = home.appendContentToNote(QStringLiteral("Tail line from the chat"));
    pickByTitle(shown->title());
    finish(std::move(toShown));
    EXPECT_TRUE(waitUntil([&] { return pane->text().contains(QStringLiteral("Tail line from the chat")); }, 10000))
        << pane->text().toStdString();
    EXPECT_TRUE(documentOf(shown->id()).contains(QStringLiteral("Tail line from the chat")));

    // A note whose document is gone: the failure is told and nothing is written.
    const std::shared_ptr<NoteEntry> gone = others[1];
    ASSERT_TRUE(QFile::remove(QDir(home.session()->vaultPath()).filePath(QStringLiteral("notes/") + gone->id() + QStringLiteral(".json.enc"))));
    auto failing = home.appendContentToNote(QStringLiteral("Lost words"));
    pickByTitle(gone->title());
    finish(std::move(failing));
    EXPECT_TRUE(waitUntil([&] { return home.snackBar()->text().startsWith(QStringLiteral("Append failed: ")); }, 5000))
        << home.snackBar()->text().toStdString();

    // Chinese: the picker's own names; Cancel appends nothing.
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("zh")}));
    settle();
    const QString before = documentOf(other->id());
    auto cancelled = home.appendContentToNote(QStringLiteral("Never written"));
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr; }, 10000));
    EXPECT_EQ(picker()->accessibleName(), QStringLiteral("选择笔记"));
    EXPECT_EQ(picker()->findChild<QLineEdit*>(QStringLiteral("notePickerSearch"))->accessibleName(), QStringLiteral("搜索"));
    auto* cancel = picker()->findChild<QPushButton*>(QStringLiteral("notePickerCancel"));
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->accessibleName(), QStringLiteral("取消"));
    cancel->click();
    finish(std::move(cancelled));
    EXPECT_EQ(documentOf(other->id()), before);
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("en")}));
    settle();
}

TEST(SubWindowFrames, NewWindowsFitTheScreensAvailableArea) {
    const QRect small(0, 0, 1280, 720);
    EXPECT_EQ(editorWindowFrame(QPoint(0, 0), small), QRect(60, 0, 1200, 720));
    EXPECT_EQ(editorWindowFrame(QPoint(0, 0), QRect(0, 0, 2560, 1440)), QRect(60, 60, 1200, 800));
    EXPECT_EQ(editorWindowFrame(QPoint(1500, 700), QRect(0, 0, 2560, 1440)), QRect(100, 60, 1200, 800));
    // A second screen to the right: the window stays on it.
    EXPECT_EQ(editorWindowFrame(QPoint(2000, 100), QRect(1920, 0, 1920, 1080)), QRect(2060, 160, 1200, 800));
    EXPECT_EQ(editorWindowFrame(std::nullopt, small), QRect(100, 100, 1200, 800));
    EXPECT_EQ(editorWindowFrame(QPoint(0, 0), std::nullopt), QRect(60, 60, 1200, 800));
}

namespace {

// A drag of the files over the page as the desktop sends it: enter, move, then drop or leave.
bool dragFiles(QWidget* page, const QStringList& paths, bool drop) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPoint at = page->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    const bool accepted = enter.isAccepted();
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &move);
    if (drop) {
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &dropped);
    } else {
        QDragLeaveEvent leave;
        QApplication::sendEvent(page, &leave);
    }
    return accepted;
}

}  // namespace

// ---- Moving and copying notes into another vault ----

namespace {

// The target vault read by a store of its own, as another window would.
std::shared_ptr<EncryptedRepo> readBack(const QString& folder, const QString& password) {
    auto prompt = [password](QString) -> QCoro::Task<std::optional<QString>> {
        const QString p = password;  // a captured name in co_return would be moved from
        co_return p;
    };
    auto repo = std::make_shared<EncryptedRepo>(prompt, EncryptedRepo::fileAtomicWrite());
    run(repo->init(folder));
    return repo;
}

std::optional<IndexRecord> recordTitled(const QList<IndexRecord>& records, const QString& title) {
    for (const IndexRecord& r : records)
        if (r.title == title && !r.trashed) return r;
    return std::nullopt;
}

}  // namespace

TEST_F(HomePageNoteActionsTest, DroppedFilesBecomeNotesAndTheOverlayComesAndGoes) {
    test::TempDir files;
    const QString md = files.file("Trip plan.MD");
    test::writeFile(md, "# Day one\n\nWalk");
    const QString doc = files.file("old.doc");
    test::writeFile(doc, "binary");
    const QString png = files.file("picture.png");
    test::writeFile(png, "png");
    HomePage& home = start();
    DropImportTarget* target = home.findChild<DropImportTarget*>();
    ASSERT_TRUE(target);
    // No vault yet: the overlay still comes and goes, and the drop says what is missing.
    ASSERT_TRUE(dragFiles(&home, {md}, true));
    EXPECT_FALSE(target->dragOver());
    EXPECT_FALSE(target->overlay()->isVisible());
    EXPECT_TRUE(snackShows(home, QStringLiteral("Please open a vault first")));
    window.reset();
    app.reset();

    HomePage& open = openWith({QStringLiteral("Alpha")});
    target = open.findChild<DropImportTarget*>();
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(md)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&open, &enter);
        EXPECT_TRUE(target->overlay()->isVisible());
        EXPECT_EQ(target->overlay()->geometry(), open.rect());
        EXPECT_EQ(target->overlay()->accessibleName(), QStringLiteral("Drop files to import"));
        QDragLeaveEvent leave;
        QApplication::sendEvent(&open, &leave);
        EXPECT_FALSE(target->overlay()->isVisible());
        setLocale(QStringLiteral("zh"));
        QApplication::sendEvent(&open, &enter);
        EXPECT_EQ(target->overlay()->accessibleName(), QStringLiteral("松开以导入文件"));
        EXPECT_TRUE(target->overlay()->accessibleDescription().startsWith(QStringLiteral("支持格式")));
        QApplication::sendEvent(&open, &leave);
        setLocale(QStringLiteral("en"));
    }
    EXPECT_EQ(open.noteModel()->rowCount(), 1);
    dragFiles(&open, {png, files.path()}, true);
    EXPECT_TRUE(snackShows(open, QStringLiteral("No supported files found in dropped items")));
    dragFiles(&open, {md, doc, png}, true);
    ASSERT_TRUE(waitUntil([&] { return open.noteModel()->rowCount() == 2 && open.currentEntry() &&
                                       open.currentEntry()->title() == QStringLiteral("Trip plan"); }, 10000));
    const std::optional<IndexRecord> r = open.session()->store().findRecord(open.currentEntry()->id());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tags, QStringList{QStringLiteral("Imported")});
    EXPECT_TRUE(snackShows(open, QStringLiteral("Legacy .doc/.ppt format is not supported. Please save as .docx/.pptx in Office and try again.")));
    EXPECT_TRUE(snackShows(open, QStringLiteral("1 file(s) imported successfully")));
}

// A note-password note with an edit typed a moment ago (not yet written by the debounce) moves
// into another vault: the edit, the note password and its hint arrive there, read back by the
// target's own store; the source goes to the trash and its tab closes. A failed write of the
// pending edit stops the move with nothing written anywhere; a cancelled picker changes nothing;
// a note whose password was not typed is refused; copying leaves the source in place.
TEST_F(HomePageTest, MovingAnEditedNotePasswordNoteWritesItFirstAndKeepsItsPasswordInTheTarget) {
    const QString source = folder(QStringLiteral("Source"));
    const QString target = folder(QStringLiteral("Target"));
    QString secretId, plainId, lockedId;
    {
        test::TestVaultSession s(source, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
        for (const QString& t : {QStringLiteral("Secret"), QStringLiteral("Plain"), QStringLiteral("Locked")}) {
            notes::CreateRequest r;
            r.title = t;
            const QString id = run(s->notes().create(std::move(r))).noteId;
            (t == QStringLiteral("Secret") ? secretId : t == QStringLiteral("Plain") ? plainId : lockedId) = id;
        }
        run(s->store().setNotePassword(secretId, QStringLiteral("np"), QStringLiteral("the hint")));
        run(s->store().setNotePassword(lockedId, QStringLiteral("np2"), std::nullopt));
    }
    makeVault(target, QStringLiteral("target pw"), {QStringLiteral("Already there")});
    ScopedManualClock clock;
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(source)));
    // The opening's own registry and settings writes end first, so that none replaces this one.
    ASSERT_TRUE(waitUntil([&] { return run(VaultRegistry(settings).listRecent()).contains(QDir::cleanPath(source)); }));
    settle();
    run(VaultRegistry(settings).addRecent(target));
    settle();
    ASSERT_TRUE(run(VaultRegistry(settings).listRecent()).contains(QDir::cleanPath(target)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 3; }));
    const std::shared_ptr<VaultSession> session = home.session();
    auto tabIds = [&] {
        QStringList ids;
        for (const std::shared_ptr<NoteEntry>& e : home.editorArea()->tabs().tabs()) ids << e->id();
        return ids;
    };
    auto targetTitles = [&] {
        QStringList titles;
        for (const IndexRecord& r : run(readBack(target, QStringLiteral("target pw"))->list())) titles << r.title;
        titles.sort();
        return titles;
    };

    // Messages wait their turn in the snack bar: the last one posted.
    auto lastSnack = [&] {
        for (int i = 0; i < 400 && home.snackBar()->queued() > 0; ++i) {
            clock->advance(100);
            QCoreApplication::processEvents();
        }
        return home.snackBar()->text();
    };

    session->files().cacheNpPassword(secretId, QStringLiteral("np"));
    finish(home.openNote(secretId));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == secretId; }));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("typed just now")));
    const std::shared_ptr<NoteEntry> secret = home.currentEntry();

    // Cancelling the picker changes nothing and says nothing.
    const QString snackBefore = home.snackBar()->text();
    dialogs.choices = {std::nullopt};
    finish(home.moveOrCopyToVault(secret, VaultTransferMode::move));
    ASSERT_EQ(dialogs.choicesShown.size(), 1);
    EXPECT_EQ(dialogs.choicesShown[0].buttons, (QStringList{QStringLiteral("Target"), QStringLiteral("Browse…")}));
    EXPECT_EQ(home.snackBar()->text(), snackBefore);
    EXPECT_EQ(home.snackBar()->queued(), 0);
    EXPECT_TRUE(tabIds().contains(secretId));

    // The pending edit cannot be written (the notes folder became a link): the move stops.
    const QString notesDir = source + QStringLiteral("/notes");
    ASSERT_TRUE(QDir().rename(notesDir, source + QStringLiteral("/notes.real")));
    ASSERT_TRUE(QFile::link(source + QStringLiteral("/notes.real"), notesDir));
    dialogs.choices = {0};
    dialogs.typedPasswords = {QStringLiteral("target pw")};
    finish(home.moveOrCopyToVault(secret, VaultTransferMode::move));
    EXPECT_TRUE(home.snackBar()->text().startsWith(QStringLiteral("Transfer failed: "))) << home.snackBar()->text().toStdString();
    EXPECT_TRUE(tabIds().contains(secretId));
    EXPECT_EQ(targetTitles(), QStringList{QStringLiteral("Already there")});
    ASSERT_TRUE(QFile::remove(notesDir));
    ASSERT_TRUE(QDir().rename(source + QStringLiteral("/notes.real"), notesDir));

    // The target's password is checked in the picker; then the move.
    dialogs.choices = {0};
    dialogs.typedPasswords = {QStringLiteral("wrong"), QStringLiteral("target pw")};
    const int answers = int(dialogs.validatorAnswers.size());
    finish(home.moveOrCopyToVault(secret, VaultTransferMode::move));
    EXPECT_EQ(dialogs.validatorAnswers.mid(answers),
              (QStringList{QStringLiteral("Incorrect password. Please try again."), QString()}));
    EXPECT_EQ(lastSnack(), QStringLiteral("Note moved to Target"));
    EXPECT_FALSE(tabIds().contains(secretId));
    EXPECT_TRUE(run(session->store().listTrash()).size() == 1);
    EXPECT_EQ(run(session->store().listTrash()).front().id, secretId);
    EXPECT_EQ(home.noteModel()->rowCount(), 2);

    const std::shared_ptr<EncryptedRepo> back = readBack(target, QStringLiteral("target pw"));
    const std::optional<IndexRecord> moved = recordTitled(run(back->list()), QStringLiteral("Secret"));
    ASSERT_TRUE(moved);
    EXPECT_NE(moved->id, secretId);
    EXPECT_TRUE(back->hasNotePassword(moved->id));
    EXPECT_EQ(back->getNpHint(moved->id), QStringLiteral("the hint"));
    EXPECT_THROW(run(back->readPrimaryJson(moved->id)), std::exception);
    const std::optional<json::Object> doc = run(back->readPrimaryJson(moved->id, QStringLiteral("np")));
    ASSERT_TRUE(doc);
    EXPECT_EQ(json::toQString(doc->at("note_id").as_string()), moved->id);
    EXPECT_TRUE(test::docLines(doc->at("doc").as_object()).join(QLatin1Char('\n')).contains(QStringLiteral("typed just now")));

    // Copying leaves the note where it is.
    finish(home.openNote(plainId));
    ASSERT_TRUE(waitUntil([&] { return home.currentEntry() && home.currentEntry()->id() == plainId; }));
    dialogs.choices = {0};
    dialogs.typedPasswords = {QStringLiteral("target pw")};
    finish(home.moveOrCopyToVault(home.currentEntry(), VaultTransferMode::copy));
    EXPECT_EQ(lastSnack(), QStringLiteral("Note copied to Target"));
    EXPECT_TRUE(tabIds().contains(plainId));
    EXPECT_EQ(home.noteModel()->rowCount(), 2);
    EXPECT_EQ(targetTitles(), (QStringList{QStringLiteral("Already there"), QStringLiteral("Plain"), QStringLiteral("Secret")}));

    // A note whose own password was not typed is refused before any picker shows.
    const int pickers = int(dialogs.choicesShown.size());
    finish(home.openNote(lockedId));
    ASSERT_TRUE(waitUntil([&] { return home.currentEntry() && home.currentEntry()->id() == lockedId; }));
    finish(home.moveOrCopyToVault(home.currentEntry(), VaultTransferMode::move));
    EXPECT_EQ(dialogs.choicesShown.size(), pickers);
    EXPECT_EQ(lastSnack(), QStringLiteral("Please unlock the note first"));

    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

// A batch moves note by note: a note whose own password was not typed fails and stays, the
// others move and their tabs close; the summary counts both. A browsed-for target to which
// every note failed is not added to the recent vaults.
TEST_F(HomePageTest, ABatchMoveCountsItsFailuresAndMovesTheRest) {
    const QString source = folder(QStringLiteral("Source"));
    const QString target = folder(QStringLiteral("Target"));
    QStringList ids;
    {
        test::TestVaultSession s(source, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
        for (const QString& t : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Locked")}) {
            notes::CreateRequest r;
            r.title = t;
            r.markdown = QStringLiteral("body of ") + t;
            ids << run(s->notes().create(std::move(r))).noteId;
        }
        run(s->store().setNotePassword(ids[2], QStringLiteral("np"), std::nullopt));
    }
    makeVault(target, QStringLiteral("target pw"));
    ScopedManualClock clock;
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.openVault(source)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return run(VaultRegistry(settings).listRecent()).contains(QDir::cleanPath(source)); }));
    settle();
    std::vector<std::shared_ptr<NoteEntry>> entries;
    for (const QString& id : ids) {
        finish(home.openNote(id));
        ASSERT_TRUE(waitUntil([&] { return home.currentEntry() && home.currentEntry()->id() == id; }));
        entries.push_back(home.currentEntry());
    }
    auto lastSnack = [&] {
        for (int i = 0; i < 400 && home.snackBar()->queued() > 0; ++i) {
            clock->advance(100);
            QCoreApplication::processEvents();
        }
        return home.snackBar()->text();
    };
    auto recents = [&] { return run(VaultRegistry(settings).listRecent()); };

    // Only the locked note, to a browsed-for folder: nothing done, the folder not remembered.
    dialogs.choices = {0};  // "Browse…" is the only button: no other recent vault
    dialogs.picked = target;
    dialogs.typedPasswords = {QStringLiteral("target pw")};
    finish(home.batchMoveOrCopyToVault({entries[2]}, VaultTransferMode::move));
    EXPECT_EQ(lastSnack(), QStringLiteral("0 succeeded, 1 failed"));
    EXPECT_FALSE(recents().contains(QDir::cleanPath(target)));

    dialogs.choices = {0};
    dialogs.typedPasswords = {QStringLiteral("target pw")};
    finish(home.batchMoveOrCopyToVault(entries, VaultTransferMode::move));
    EXPECT_EQ(lastSnack(), QStringLiteral("2 succeeded, 1 failed"));
    QStringList tabs;
    for (const std::shared_ptr<NoteEntry>& e : home.editorArea()->tabs().tabs()) tabs << e->id();
    EXPECT_EQ(tabs, QStringList{ids[2]});
    EXPECT_EQ(home.noteModel()->rowCount(), 1);
    QStringList moved;
    for (const IndexRecord& r : run(readBack(target, QStringLiteral("target pw"))->list())) moved << r.title;
    moved.sort();
    EXPECT_EQ(moved, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_TRUE(recents().contains(QDir::cleanPath(target))) << recents().join(QLatin1Char(' ')).toStdString();

    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

namespace {

// The toolbox's property toggle of that name (its list is rebuilt after every change).
QToolButton* toolboxToggle(EditorPane& pane, const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QToolButton* b : pane.toolboxDrawer()->findChildren<QToolButton*>())
        if (b->accessibleName() == name && b->isCheckable()) return b;
    return nullptr;
}

QComboBox* toolboxKind(EditorPane& pane) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QComboBox* c : pane.toolboxDrawer()->findChildren<QComboBox*>())
        if (c->accessibleName() == QLatin1String("Type")) return c;
    return nullptr;
}

}  // namespace

// What the pane changes of its note (the toolbox's pin, hidden, kind, lock; tags) shows in the
// list at once, before any scan: the row's marks, the pinned group and its order, the hidden
// filter; the index record has it after the save. A neighbour tab's pane changes its own note.
TEST_F(HomePageNoteActionsTest, ThePanesMetadataChangesReachTheListAtOnceAndTheIndexAfterTheSave) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    // The last row's note, so that its pin visibly moves it up.
    const QString id = home.noteModel()->at(home.noteModel()->rowCount() - 1).id;
    finish(home.openNote(id));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == id; }));
    EditorPane* pane = home.pane();
    const std::shared_ptr<NoteEntry> row = home.noteListEngine().find(id);
    ASSERT_TRUE(row);
    ASSERT_NE(row, pane->noteEntry());  // the list's entry and the tab's are two
    EncryptedRepo& store = home.session()->store();
    const sidebar::RowContext& rows = home.noteListPanel()->body()->rowContext();
    const auto firstRow = [&] { return home.noteModel()->rowCount() > 0 ? home.noteModel()->at(0).id : QString(); };
    const auto listedIds = [&] {
        QStringList ids;
        for (int i = 0; i < home.noteModel()->rowCount(); ++i) ids << home.noteModel()->at(i).id;
        return ids;
    };
    const QString pinFile = QDir(home.session()->vaultPath()).filePath(QStringLiteral("pin_order.json"));
    const auto pinOrder = [&] {
        QFile f(pinFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_NE(firstRow(), id);

    QToolButton* pin = toolboxToggle(*pane, QStringLiteral("Pinned"));
    ASSERT_TRUE(pin);
    pin->click();
    EXPECT_TRUE(row->meta.pinned);
    EXPECT_TRUE(sidebar::badgeLook(*row, rows).pinnedMark);
    EXPECT_EQ(firstRow(), id);
    EXPECT_GE(home.noteListPanel()->body()->listModel()->rowOfNote(row->noteId()), 0);
    ASSERT_TRUE(waitUntil([&] { return pinOrder().contains(id.toUtf8()); }, 10000)) << pinOrder().toStdString();
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(id)->pinned && !home.metaSave().saving(); }, 10000));

    // Hidden: gone from the list at once (hidden notes are filtered), back when shown again.
    ASSERT_TRUE((pin = toolboxToggle(*pane, QStringLiteral("Hidden"))));
    pin->click();
    EXPECT_TRUE(row->meta.hidden);
    EXPECT_FALSE(listedIds().contains(id));
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(id)->hidden && !home.metaSave().saving(); }, 10000));
    toolboxToggle(*pane, QStringLiteral("Hidden"))->click();
    EXPECT_TRUE(listedIds().contains(id));
    ASSERT_TRUE(waitUntil([&] { return !store.findRecord(id)->hidden && !home.metaSave().saving(); }, 10000));

    // Tags (what the tag popover applies) and the kind from the toolbox.
    pane->meta().applyTags({QStringLiteral("Work"), QStringLiteral("Ideas")});
    EXPECT_EQ(row->tags(tagServiceNames()), (QStringList{QStringLiteral("Work"), QStringLiteral("Ideas")}));
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(id)->tags == QStringList({QStringLiteral("Work"), QStringLiteral("Ideas")}); }, 10000));
    QComboBox* kind = toolboxKind(*pane);
    ASSERT_TRUE(kind);
    const QString noteIcon = sidebar::badgeLook(*row, rows).icon;
    emit kind->activated(kind->findData(int(NoteKind::meeting)));
    EXPECT_EQ(row->meta.kind, NoteKind::meeting);
    EXPECT_NE(sidebar::badgeLook(*row, rows).icon, noteIcon);
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(id)->kind == QLatin1String("meeting") && !home.metaSave().saving(); }, 10000));

    // Its own password: the row's lock mark at once.
    dialogs.newNotePasswords = {DialogService::NewPassword{QStringLiteral("npw"), std::nullopt}};
    finish(pane->toggleNoteLock());
    ASSERT_TRUE(store.hasNotePassword(id));
    EXPECT_TRUE(row->meta.hasNp);
    EXPECT_TRUE(sidebar::badgeLook(*row, rows).lockedMark);

    // Unpinned: the number goes from the order file, the flag from the index.
    toolboxToggle(*pane, QStringLiteral("Pinned"))->click();
    EXPECT_FALSE(row->meta.pinned);
    ASSERT_TRUE(waitUntil([&] { return !pinOrder().contains(id.toUtf8()); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !store.findRecord(id)->pinned && !home.metaSave().saving(); }, 10000));

    // A neighbour tab's pane, reporting while another note is current, changes its own note.
    const QString otherId = listedIds().at(listedIds().at(0) == id ? 1 : 0);
    finish(home.openNote(otherId));
    ASSERT_TRUE(waitUntil([&] { return home.currentEntry() && home.currentEntry()->id() == otherId && home.pane() != pane; }));
    ASSERT_TRUE(home.editorArea()->livePanes().contains(pane));
    pane->meta().handleToggleHidden();
    EXPECT_TRUE(row->meta.hidden);
    EXPECT_FALSE(home.noteListEngine().find(otherId)->meta.hidden);
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(id)->hidden; }, 10000));
    EXPECT_FALSE(store.findRecord(otherId)->hidden);

    for (EditorPane* p : home.editorArea()->livePanes()) EXPECT_TRUE(finish(p->flushAndWait(5000)));
    settle();
}

// The kind menu of the page's header, by its real button and keys: the kind reaches the index
// through the window's own kind change, which offers the kind's style once; the current kind
// again does nothing.
TEST_F(HomePageNoteActionsTest, TheHeadersKindMenuSetsTheKindInTheIndexAndOffersTheKindsStyle) {
    HomePage& home = openWith({QStringLiteral("Alpha")});
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }, 10000));
    EditorPane* pane = home.pane();
    const QString id = pane->note().id();
    const auto header = [&] { return pane->virtualBlocks().header() ? pane->virtualBlocks().header()->widget() : nullptr; };
    ASSERT_TRUE(waitUntil([&] { return header() && header()->kindButton()->isVisible(); }, 5000));
    const auto choose = [&](const char* kind) {
        // The menu runs its own loop: the choice is made with the keyboard once it shows.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            poll.stop();
            for (QAction* a : menu->actions())
                if (a->objectName() == QLatin1String(kind)) menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        poll.start();
        QTest::mouseClick(header()->kindButton(), Qt::LeftButton);
    };
    const auto recordKind = [&] {
        const std::optional<IndexRecord> r = home.session()->store().findRecord(id);
        return r ? r->kind : QString();
    };
    dialogs.confirms = {false};
    choose("project");
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.size() == 1; }, 5000));
    EXPECT_EQ(dialogs.questions.value(0), QStringLiteral("Apply Kind Style"));
    EXPECT_TRUE(waitUntil([&] { return recordKind() == QLatin1String("project"); }, 10000));
    EXPECT_EQ(pane->note().meta.kind, NoteKind::project);
    EXPECT_TRUE(waitUntil([&] { return header() && header()->kindButton()->text() == QLatin1String("Project"); }, 5000));
    choose("project");
    settle();
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(recordKind(), QStringLiteral("project"));
}

// The menu's reminder: the dialog starts from the note's stored time and its whole repeat rule
// (it dropped the rule before, so a repeating reminder lost it when only its time changed);
// the answer is written into the index record and armed, a cleared one removes all of it, a
// cancelled one changes nothing; an untitled note is armed as "Untitled" in both languages.
TEST_F(HomePageNoteActionsTest, TheMenuReminderStartsFromTheStoredRepeatAndWritesItsAnswer) {
    HomePage& home = openWith({QStringLiteral("Plan"), QStringLiteral("Blank")});
    EncryptedRepo& store = home.session()->store();
    const std::shared_ptr<NoteEntry> plan = listed(home, QStringLiteral("Plan"));
    ASSERT_TRUE(plan);
    const QString id = plan->id();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 stored = now + 86'400'000;
    const qint64 end = now + 40 * 86'400'000LL;
    EncryptedRepo::MutatorList seed;
    seed.emplace_back(id, [&](IndexRecord& r) {
        r.remindAtMs = stored;
        r.remindFiredMs = now - 1000;
        r.recurringPattern = QStringLiteral("custom");
        r.recurringEndMs = end;
        r.recurringDays = QStringLiteral("1,5");
    });
    finish(store.batchUpdateMeta(std::move(seed)));
    ReminderScheduler::instance().clear();
    SystemNotificationScheduler::instance().cancelPending();

    // Cancelled: the dialog was asked with the stored rule, and nothing changed.
    finish(menu(home).onSetReminder(plan));
    ASSERT_EQ(dialogs.noteReminderRequests.size(), 1);
    const NoteReminderRequest& asked = dialogs.noteReminderRequests.front();
    EXPECT_EQ(asked.initialTime, std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(stored)));
    EXPECT_EQ(asked.initialRecurringPattern, std::optional<QString>(QStringLiteral("custom")));
    EXPECT_EQ(asked.initialRecurringEndMs, std::optional<qint64>(end));
    EXPECT_EQ(asked.initialRecurringDays, std::optional<QString>(QStringLiteral("1,5")));
    EXPECT_EQ(store.findRecord(id)->remindAtMs, std::optional<qint64>(stored));
    EXPECT_FALSE(ReminderScheduler::instance().scheduled(id));
    EXPECT_FALSE(SystemNotificationScheduler::instance().rebuildPending());
    EXPECT_FALSE(SystemNotificationScheduler::instance().lastReasons().contains(QStringLiteral("menu_reminder")));

    // A new time with the rule as the dialog gives it back.
    const QDateTime later = QDateTime::fromMSecsSinceEpoch(now + 2 * 86'400'000LL);
    dialogs.noteReminders = {NoteReminderResult{later, false, QStringLiteral("weekly"), end, std::nullopt}};
    finish(menu(home).onSetReminder(plan));
    std::optional<IndexRecord> r = store.findRecord(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->remindAtMs, std::optional<qint64>(later.toMSecsSinceEpoch()));
    EXPECT_FALSE(r->remindFiredMs);
    EXPECT_EQ(r->recurringPattern, std::optional<QString>(QStringLiteral("weekly")));
    EXPECT_EQ(r->recurringEndMs, std::optional<qint64>(end));
    EXPECT_FALSE(r->recurringDays);
    ASSERT_TRUE(ReminderScheduler::instance().scheduled(id));
    EXPECT_EQ(ReminderScheduler::instance().scheduled(id)->atMs, later.toMSecsSinceEpoch());
    EXPECT_EQ(ReminderScheduler::instance().scheduled(id)->title, QStringLiteral("Plan"));
    // The system's schedule is asked to follow (pending, or rebuilt already under load).
    EXPECT_TRUE(SystemNotificationScheduler::instance().pendingReasons().contains(QStringLiteral("menu_reminder")) ||
                SystemNotificationScheduler::instance().lastReasons().contains(QStringLiteral("menu_reminder")));
    EXPECT_EQ(listed(home, QStringLiteral("Plan"))->meta.remindAtMs, std::optional<qint64>(later.toMSecsSinceEpoch()));
    // Asked again, the dialog starts from what was just written.
    dialogs.noteReminderRequests.clear();
    finish(menu(home).onSetReminder(listed(home, QStringLiteral("Plan"))));
    ASSERT_EQ(dialogs.noteReminderRequests.size(), 1);
    EXPECT_EQ(dialogs.noteReminderRequests.front().initialRecurringPattern, std::optional<QString>(QStringLiteral("weekly")));
    EXPECT_FALSE(dialogs.noteReminderRequests.front().initialRecurringDays);

    // Cleared: time, fired mark and rule gone, the timer too.
    dialogs.noteReminders = {NoteReminderResult{std::nullopt, true, std::nullopt, std::nullopt, std::nullopt}};
    finish(menu(home).onSetReminder(listed(home, QStringLiteral("Plan"))));
    r = store.findRecord(id);
    EXPECT_FALSE(r->remindAtMs);
    EXPECT_FALSE(r->recurringPattern);
    EXPECT_FALSE(r->recurringEndMs);
    EXPECT_FALSE(ReminderScheduler::instance().scheduled(id));

    // An untitled note's reminder is "Untitled" whatever the language.
    for (const char* locale : {"en", "zh"}) {
        setLocale(QString::fromLatin1(locale));
        // The entry as the list has it for a note whose title was emptied.
        const std::shared_ptr<NoteEntry> untitled = listed(home, QStringLiteral("Blank"));
        ASSERT_TRUE(untitled);
        auto blank = std::make_shared<NoteEntry>(untitled->noteId(), untitled->vaultDir(), untitled->meta, untitled->text);
        blank->meta.title.clear();
        dialogs.noteReminders = {NoteReminderResult{later, false, std::nullopt, std::nullopt, std::nullopt}};
        finish(menu(home).onSetReminder(blank));
        ASSERT_TRUE(ReminderScheduler::instance().scheduled(untitled->id())) << locale;
        EXPECT_EQ(ReminderScheduler::instance().scheduled(untitled->id())->title, QStringLiteral("Untitled")) << locale;
    }
    setLocale(QStringLiteral("en"));
    ReminderScheduler::instance().clear();
    SystemNotificationScheduler::instance().cancelPending();
    settle();
}

// "Properties" opens the properties tab of the note's toolbox, after switching to it when
// another note is shown.
TEST_F(HomePageNoteActionsTest, PropertiesOpenTheToolboxOfTheNotesPaneOnItsPropertiesTab) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    finish(home.openNote(alpha->id()));
    finish(menu(home).onShowProperties(beta));
    ASSERT_EQ(home.currentEntry()->id(), beta->id());
    EditorPane* pane = home.editorArea()->paneOf(beta->noteId());
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->toolbox()->isOpen());
    EXPECT_EQ(pane->toolbox()->tabIndex(), int(ToolboxController::properties));
    // On the shown note: no switch, the tab comes back.
    pane->toolbox()->switchTab(ToolboxController::outline);
    finish(menu(home).onShowProperties(listed(home, QStringLiteral("Beta"))));
    EXPECT_EQ(pane->toolbox()->tabIndex(), int(ToolboxController::properties));
    settle();
}

// "Edit Tags" shows the quick tag popover at the menu's position; a tag made there lands in
// the note's index record, whose updated time stays, and in the list.
TEST_F(HomePageNoteActionsTest, EditTagsFromTheMenuWritesTheTagsAndKeepsTheUpdatedTime) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    EncryptedRepo& store = home.session()->store();
    const qint64 updated = store.findRecord(beta->id())->updated;
    const QPoint at = window->mapToGlobal(QPoint(300, 200));
    finish(menu(home).onEditTags(beta, at));
    TagQuickPopover* popover = window->findChild<TagQuickPopover*>();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_LE((popover->pos() - at).manhattanLength(), 16);
    popover->searchField()->setText(QStringLiteral("errands"));
    QTest::keyClick(popover->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(beta->id())->tags.contains(QStringLiteral("errands")); }, 10000));
    EXPECT_EQ(store.findRecord(beta->id())->updated, updated);
    ASSERT_TRUE(waitUntil([&] {
        const std::shared_ptr<NoteEntry> n = listed(home, QStringLiteral("Beta"));
        return n && n->meta.tags(tagServiceNames()).contains(QStringLiteral("errands"));
    }, 10000));
    popover->close();
    settle();
}

// The notification-bar pin is not offered by this system: the menu says so and pins nothing,
// in both languages.
TEST_F(HomePageNoteActionsTest, TheNotificationBarPinSaysItIsNotAvailableHere) {
    HomePage& home = openWith({QStringLiteral("Alpha")});
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    finish(menu(home).onToggleStatusBarPin(alpha));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Pinning to the notification bar is not available on this system")));
    EXPECT_FALSE(NotificationService::instance().isPinned(alpha->id()));
    setLocale(QStringLiteral("zh"));
    finish(menu(home).onToggleStatusBarPin(alpha));
    EXPECT_TRUE(snackShows(home, QStringLiteral("此系统不支持固定到通知栏")));
    setLocale(QStringLiteral("en"));
    settle();
}

// A sub-window's "open_link" through the request handler: an attachment link opens the
// attachment of the note that window shows (the current note's for the main window or a
// window showing none), a wiki link opens its note here.
TEST_F(HomePageNoteActionsTest, ASubWindowsAttachmentLinkOpensTheAttachmentOfItsNote) {
    HomePage& home = openWith({QStringLiteral("Files"), QStringLiteral("Other")});
    const std::shared_ptr<NoteEntry> files = listed(home, QStringLiteral("Files"));
    const std::shared_ptr<NoteEntry> other = listed(home, QStringLiteral("Other"));
    finish(home.openNote(files->id()));
    EncryptedRepo& store = home.session()->store();
    finish(store.saveAttachment(QByteArray("of files"), files->id(), QStringLiteral("a b.txt")));
    finish(store.saveAttachment(QByteArray("of other"), other->id(), QStringLiteral("a b.txt")));
    finish(WindowRegistry::instance().registerNote(other->id(), 7));
    QList<QUrl> opened;
    home.setAttachmentOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    MainWindowCalls calls({.openLink = [&home](const QString& url, WindowHost::WindowId caller) {
        auto t = home.openLinkForWindow(url, caller);
        Q_UNUSED(t);
    }});
    calls.install();
    const auto ask = [](const QString& url, WindowHost::WindowId caller) {
        json::Object args;
        args["url"] = json::str(url);
        return finish(WindowHost::instance().invokeMethod(WindowHost::kMainWindow, QStringLiteral("open_link"), args, caller));
    };
    struct Case {
        WindowHost::WindowId caller;
        QByteArray content;
    };
    for (const Case& c : {Case{7, "of other"}, Case{WindowHost::kMainWindow, "of files"}, Case{9, "of files"}}) {
        opened.clear();
        EXPECT_TRUE(ask(QStringLiteral("att://a%20b.txt"), c.caller).is_null());
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 10000)) << c.caller;
        EXPECT_EQ(QFileInfo(opened.front().toLocalFile()).fileName(), QStringLiteral("a b.txt"));
        EXPECT_EQ(test::readFile(opened.front().toLocalFile()), c.content) << c.caller;
    }
    // An empty link does nothing; a wiki link opens its note.
    opened.clear();
    EXPECT_TRUE(ask(QString(), 7).is_null());
    EXPECT_TRUE(ask(QStringLiteral("Other"), 7).is_null());
    EXPECT_TRUE(waitUntil([&] { return home.currentEntry() && home.currentEntry()->id() == other->id(); }, 10000));
    EXPECT_TRUE(opened.isEmpty());
    WindowHost::instance().resetForTesting();
    SecureTempManager::instance().cleanupAll();
    home.setAttachmentOpener(openUrlInSystem);
    finish(store.flushResourceRegistry());
    ReminderStore::instance().dispose();
    settle();
}

// Duplicating the open note copies what was just typed into it, and moving the open note to
// the trash takes what was typed since with it: each writes the pane's last edits first.
TEST_F(HomePageNoteActionsTest, DuplicateAndTrashWriteTheOpenNotesLastEditsFirst) {
    HomePage& home = openWith({QStringLiteral("Plan"), QStringLiteral("Other")});
    const std::shared_ptr<NoteEntry> plan = listed(home, QStringLiteral("Plan"));
    ASSERT_TRUE(plan);
    finish(home.openNote(plan->id()));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == plan->id(); }));
    NoteService& notes = home.session()->noteService();
    auto storedText = [&](const QString& id) {
        const std::optional<json::Object> doc = finish(home.session()->notes().read({id, std::nullopt}));
        return doc ? test::docLines(doc->at("doc").as_object()).join(QLatin1Char('|')) : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !notes.isNoteBusy(plan->id()); }));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral(" one")));
    home.pane()->richEditor()->flushAfterFrame();  // typed, no draft handed on yet
    ASSERT_FALSE(notes.hasPendingPrimaryJson(plan->id()));

    finish(menu(home).onDuplicateNote(plan));
    const std::shared_ptr<NoteEntry> copy = listed(home, QStringLiteral("Plan - Copy"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(storedText(copy->id()).endsWith(QStringLiteral(" one"))) << storedText(copy->id()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !notes.isNoteBusy(plan->id()) && storedText(plan->id()).endsWith(QStringLiteral(" one")); }));

    // The copy is shown now; what is typed into it goes to the trash with it.
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == copy->id(); }));
    ASSERT_TRUE(waitUntil([&] { return !notes.isNoteBusy(copy->id()); }));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral(" two")));
    home.pane()->richEditor()->flushAfterFrame();
    dialogs.confirms = {true};
    finish(menu(home).onDeleteNote(copy));
    ASSERT_TRUE(home.session()->store().findRecord(copy->id())->trashed);
    ASSERT_TRUE(waitUntil([&] { return !notes.isNoteBusy(copy->id()); }));
    EXPECT_TRUE(storedText(copy->id()).endsWith(QStringLiteral(" one two"))) << storedText(copy->id()).toStdString();
    // Nothing of it was written back among the live notes after it left.
    EXPECT_FALSE(QFile::exists(QDir(folder(QStringLiteral("Actions"))).filePath(QStringLiteral("notes/%1.json.enc").arg(copy->id()))));
    finish(home.session()->store().flushResourceRegistry());
    ReminderStore::instance().dispose();
}

// The quit asks about what is not on disk, as closing a tab does: the open notes' metadata is
// written first (a tab's pin, the current note's title), a note whose record already holds its
// fields is not named however its entry is marked, and the written fields are there next time.
TEST_F(HomePageNoteActionsTest, TheQuitWritesTheOpenNotesMetadataAndAsksNothingForNotesOnDisk) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    for (int row = 0; row < 3; ++row) finish(home.openNote(home.noteModel()->at(row).id));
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
    const QString vault = home.session()->vaultPath();
    dialogs.confirms = {true};
    EXPECT_TRUE(finish(home.quit()));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Quit Skerrow Notes")});

    test::TestVaultSession reopened(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
    EXPECT_TRUE(reopened->store().findRecord(pinnedId)->pinned);
    EXPECT_EQ(reopened->store().findRecord(currentId)->title, renamed);
}

// A rename in the list of the note open in a pane reaches that pane's title field and its tab
// at once, and the pane's next save keeps the new title.
TEST_F(HomePageNoteActionsTest, AListRenameOfTheOpenNoteShowsInItsPaneAndTab) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    ASSERT_TRUE(alpha);
    finish(home.openNote(alpha->id()));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == alpha->id(); }, 10000));
    EditorPane* pane = home.pane();
    const QString renamed = QStringLiteral("Alpha renamed in the list");
    finish(home.noteListPanel()->body()->submitInlineRename(listed(home, QStringLiteral("Alpha")), renamed));
    EXPECT_EQ(pane->titleField()->text(), renamed);
    EXPECT_EQ(pane->note().title(), renamed);
    TabStrip* strip = home.editorArea()->strip();
    EXPECT_TRUE(waitUntil([&] {
        for (int i = 0; i < strip->count(); ++i)
            if (strip->tab(i)->view().title == renamed) return true;
        return false;
    }, 5000));
    ASSERT_TRUE(test::typeIntoPane(*pane, QStringLiteral(" edited")));
    EXPECT_TRUE(finish(pane->flushAndWait(5000)));
    settle();
    EXPECT_EQ(home.session()->store().findRecord(alpha->id())->title, renamed);
}

// An inline rename in the list confirms itself on the snack bar, in the language shown.
TEST_F(HomePageNoteActionsTest, AnInlineRenameShowsRenamedToOnTheSnackBar) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    struct Case {
        const char* locale;
        QString typed;
        QString snack;
    };
    const Case cases[] = {
        {"en", QStringLiteral("Alpha two"), QStringLiteral("Renamed to \"Alpha two\"")},
        {"zh", QStringLiteral("阿尔法"), QStringLiteral("已重命名为\"阿尔法\"")},
    };
    const NoteId alpha = listed(home, QStringLiteral("Alpha"))->noteId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        setLocale(QString::fromLatin1(c.locale));
        ASSERT_TRUE(home.noteListPanel()->body()->startInlineRename(alpha));
        QLineEdit* field = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) != nullptr; }, 5000));
        field->setText(c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(snackShows(home, c.snack));
        ASSERT_TRUE(waitUntil([&] { return home.session()->store().findRecord(alpha.toString())->title == c.typed; }));
    }
    setLocale(QStringLiteral("en"));
}

// A switch to another vault, from a row of the switcher or through Open Other, tells itself in
// its own words only: neither the opening's "Opened vault" nor the store's refusal text shows.
TEST_F(HomePageTest, AVaultSwitchTellsItsOutcomeInItsOwnWords) {
    const QString a = folder(QStringLiteral("A"));
    const QString b = folder(QStringLiteral("B"));
    makeVault(a, QStringLiteral("pa"));
    makeVault(b, QStringLiteral("pb"));
    HomePage& home = start();
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.bootstrapping(); }));
    dialogs.typedPasswords = {QStringLiteral("pa")};
    ASSERT_TRUE(finish(home.openVault(a)));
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
            dialogs.switcherChoices = {DialogService::VaultChoice{DialogService::VaultAction::open, QDir::cleanPath(c.target)}};
            finish(home.showVaultSwitcher());
        } else {
            dialogs.picked = c.target;
            finish(home.switchOrCreateVault());
        }
        // Listeners hear a message after the turn it was posted in.
        EXPECT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
        QTest::qWait(200);
        EXPECT_EQ(told, QStringList{c.said});
    }
    SignalService::instance().removeListener(listener);
    EXPECT_EQ(home.session()->vaultPath(), QDir::cleanPath(a));
}

// Single-tab mode: "Move to Trash" on a note locked by its own password asks that password
// before anything shows (a cancel leaves the open note as it was), then the trash question; a
// cancelled question shows the note open before again, and OK trashes the note.
TEST_F(HomePageNoteActionsTest, TrashingANotePasswordNoteAsksItsPasswordFirstAndACancelRestoresTheOpenNote) {
    HomePage& home = openWith({QStringLiteral("Open"), QStringLiteral("Secret")}, false);
    const std::shared_ptr<VaultSession> session = home.session();
    const QString openId = listed(home, QStringLiteral("Open"))->id();
    const QString secretId = listed(home, QStringLiteral("Secret"))->id();
    dialogs.newNotePasswords = {DialogService::NewPassword{QStringLiteral("np"), QStringLiteral("the hint")}};
    finish(menu(home).onSetNotePassword(listed(home, QStringLiteral("Secret"))));
    ASSERT_TRUE(session->store().hasNotePassword(secretId));
    auto relockAndShowOpen = [&] {
        finish(home.lockAllNotes());
        ASSERT_FALSE(session->files().getCachedNpPassword(secretId));
        finish(home.openNote(openId));
        ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->note().id() == openId && home.pane()->isLoaded(); }));
        dialogs.questions.clear();
        dialogs.validatorAnswers.clear();
    };
    const auto paneShows = [&](const QString& id) {
        return waitUntil([&] { return home.pane() && home.pane()->note().id() == id && home.pane()->isLoaded(); }, 5000);
    };

    // The password dialog cancelled: no question, the open note stays shown, nothing trashed.
    relockAndShowOpen();
    const int asks = dialogs.unlockAsks;
    dialogs.typedPasswords = {};
    finish(menu(home).onDeleteNote(listed(home, QStringLiteral("Secret"))));
    EXPECT_EQ(dialogs.unlockAsks, asks + 1);
    ASSERT_TRUE(dialogs.lastUnlock);
    EXPECT_EQ(dialogs.lastUnlock->fieldLabel, QStringLiteral("Note Password"));
    EXPECT_EQ(dialogs.lastUnlock->hint, std::optional<QString>(QStringLiteral("the hint")));
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(home.currentEntry()->id(), openId);
    EXPECT_TRUE(paneShows(openId));
    EXPECT_FALSE(session->store().findRecord(secretId)->trashed);

    // A wrong password is refused in the dialog; the right one leads to the question, whose
    // Cancel shows the open note again.
    dialogs.typedPasswords = {QStringLiteral("nope"), QStringLiteral("np")};
    dialogs.confirms = {false};
    finish(menu(home).onDeleteNote(listed(home, QStringLiteral("Secret"))));
    EXPECT_EQ(dialogs.validatorAnswers, (QStringList{QStringLiteral("Incorrect note password. Please try again."), QString()}));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Move to Trash")});
    EXPECT_EQ(home.currentEntry()->id(), openId);
    EXPECT_TRUE(paneShows(openId));
    EXPECT_FALSE(session->store().findRecord(secretId)->trashed);

    // The right password and OK: the note goes to the trash.
    relockAndShowOpen();
    dialogs.typedPasswords = {QStringLiteral("np")};
    dialogs.confirms = {true};
    finish(menu(home).onDeleteNote(listed(home, QStringLiteral("Secret"))));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Move to Trash")});
    EXPECT_TRUE(waitUntil([&] { return !session->store().findRecord(secretId) || session->store().findRecord(secretId)->trashed; }));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Moved to trash")));
    settle();
}
