#include "home_page_fixture.h"

#include <QMenu>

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
    ASSERT_TRUE(launchIdle(home));
    ASSERT_EQ(home.screen(), HomePage::Screen::gate);
    EXPECT_EQ(QApplication::focusWidget(), field);
    overlay->dismiss();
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
        ASSERT_TRUE(waitUntil([&] { return !home.windowVault().bootstrapping(); }));
        EXPECT_EQ(unnamedControls(home.gate()), QStringList()) << locale.toStdString() << " gate";
        ASSERT_TRUE(openTyped(home, vault));
        finish(home.windowNotes().openNote(home.noteModel()->at(0).id));
        ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
        EXPECT_EQ(unnamedControls(&home), QStringList()) << locale.toStdString() << " notes";
        // A search shows its result chip, named in the language too.
        home.noteListPanel()->searchField()->setText(QStringLiteral("Al"));
        EXPECT_TRUE(home.searchBar()->resultChip()->isVisibleTo(&home));
        EXPECT_TRUE(home.searchBar()->resultChip()->accessibleName().startsWith(
            localized(QStringLiteral("Clear Filters"), QStringLiteral("清空筛选"))))
            << home.searchBar()->resultChip()->accessibleName().toStdString();
        EXPECT_EQ(unnamedControls(&home), QStringList()) << locale.toStdString() << " search";
        run(home.windowVault().session()->close());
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
    ASSERT_NE(home.editorArea(), nullptr);  // the notes screen is built when first asked for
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

// The language button opens a menu of the languages, each in its own name, the stored one
// checked (an unknown stored value counts as the system's); a choice stores it and the button
// shows it. A press changes nothing by itself.
TEST_F(HomePageTest, TheLanguageButtonOffersEachLanguageInItsOwnName) {
    HomePage& home = start();
    ASSERT_NE(home.editorArea(), nullptr);
    auto* language = home.findChild<QPushButton*>(QStringLiteral("languageButton"));
    ASSERT_TRUE(language);
    auto* menu = language->findChild<QMenu*>(QStringLiteral("languageMenu"));
    ASSERT_TRUE(menu);
    const auto entries = [&] {
        QStringList out;
        for (QAction* a : menu->actions()) out << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
        return out;
    };
    const auto choose = [&](const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) a->trigger();
        menu->hide();
        settle();
    };
    const struct {
        const char* from;
        QStringList shown;
        const char* pick;
        const char* to;
        const char* button;
    } cases[] = {
        {"en", {"System Default", "中文", "English *"}, "中文", "zh", "语言：中文"},
        {"zh", {"跟随系统", "中文 *", "English"}, "English", "en", "Language: English"},
        {"fr", {"System Default *", "中文", "English"}, "English", "en", "Language: English"},
        {"en", {"System Default", "中文", "English *"}, "System Default", "system", "Language: System Default"},
    };
    for (const auto& c : cases) {
        app->updateFullSettings(app->settings().copyWith({.locale = QString::fromUtf8(c.from)}));
        settle();
        language->click();
        settle();
        EXPECT_TRUE(menu->isVisible()) << c.from;
        EXPECT_EQ(app->settings().locale, QString::fromUtf8(c.from)) << "a press alone changes nothing";
        EXPECT_EQ(entries(), c.shown) << c.from;
        choose(QString::fromUtf8(c.pick));
        EXPECT_EQ(app->settings().locale, QString::fromUtf8(c.to)) << c.from;
        EXPECT_EQ(language->accessibleName(), QString::fromUtf8(c.button)) << c.from;
    }
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("en")}));
    settle();
}

// The open note's editor previews references to other notes from the vault's list.
TEST_F(HomePageTest, TheEditorPreviewsReferencesFromTheList) {
    const QString vault = folder(QStringLiteral("Previews"));
    makeVault(vault, QStringLiteral("pw"));
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    finish(home.windowNotes().createNote());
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

// Copy Link puts the note's wiki link on the clipboard and the timer takes only that away.
TEST_F(HomePageTest, CopyLinkIsClearedLaterUnlessSomethingElseWasCopied) {
    const QString vault = folder(QStringLiteral("Links"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    initializeCommands();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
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
    run(home.windowVault().session()->close());
}

// The window's keys answer from inside the focused rich editor, which no longer takes them
// for its own: Ctrl+Shift+D duplicates the note (not the sticker picker), Ctrl+Shift+H opens
// its version history (not Find & Replace), Ctrl+Q asks to quit (not a quote).
TEST_F(HomePageTest, TheWindowsKeysAnswerFromInsideTheEditor) {
    HomePage* started = startWithOneNote(QStringLiteral("Keys"));
    ASSERT_TRUE(started);
    HomePage& home = *started;
    const auto focusEditor = [&] {
        home.pane()->focusEditor();
        return waitUntil([&] { return QApplication::focusWidget() == home.pane()->editorWidget(); }, 5000);
    };
    ASSERT_TRUE(focusEditor());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return shownOverlay() != nullptr; }));
    EXPECT_NE(qobject_cast<HistoryViewerDialog*>(shownOverlay()->panel()), nullptr);
    ASSERT_TRUE(home.pane()->richEditor());
    EXPECT_FALSE(home.pane()->richEditor()->find().isOpen());
    shownOverlay()->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(focusEditor());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2; }));
    EXPECT_EQ(shownOverlay(), nullptr);  // no sticker picker

    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    ASSERT_TRUE(focusEditor());
    dialogs.questions.clear();
    dialogs.confirms = {false};  // the quit is declined: the window stays
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !dialogs.questions.isEmpty(); }));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Quit Skerrow Notes")});
    EXPECT_TRUE(window->isVisible());
    run(home.windowVault().session()->close());
}

// A panel over the window keeps the window's keys but the quit key: Ctrl+Q from a field of the
// vault centre asks to quit, while Ctrl+Shift+D (duplicate the note) stays quiet.
TEST_F(HomePageTest, CtrlQAsksToQuitFromInsideTheVaultCentre) {
    HomePage* started = startWithOneNote(QStringLiteral("QuitPanel"));
    ASSERT_TRUE(started);
    HomePage& home = *started;
    auto opening = home.openVaultCentre();
    ASSERT_TRUE(waitUntil([&] {
        ModalOverlay* o = shownOverlay();
        return o && o->isAncestorOf(QApplication::focusWidget());
    }));
    ModalOverlay* centre = shownOverlay();

    dialogs.questions.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    dialogs.confirms = {false};  // the quit is declined: the window and the centre stay
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !dialogs.questions.isEmpty(); }));
    // The only question is the quit's, and no duplicate was made behind the panel.
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Quit Skerrow Notes")});
    EXPECT_EQ(home.noteModel()->rowCount(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(shownOverlay(), centre);
    centre->dismiss();
    run(std::move(opening));
    run(home.windowVault().session()->close());
}

// ---- Auto-lock ----

// ---- Password change and recovery key ----

// ---- Note actions ----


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
    EXPECT_TRUE(home.windowVault().session()->store().listAttachmentNames(id).contains(QStringLiteral("my picture.png")));
    EXPECT_EQ(finish(pane->resolveResourceBytes(QStringLiteral("my picture.png"))), std::optional<QByteArray>(png));
    EXPECT_EQ(finish(pane->resolveResourceBytes(QStringLiteral("missing.png"))), std::nullopt);
    // The stored file holds no plain picture bytes.
    QDirIterator stored(home.windowVault().session()->store().attachmentsRoot(), QDir::Files, QDirIterator::Subdirectories);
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
    EXPECT_EQ(home.windowVault().session()->store().findRecord(id)->title, title);
    EXPECT_EQ(listed(home, title) ? listed(home, title)->id() : QString(), id);
    EXPECT_TRUE(home.windowVault().session()->store().findRecord(id)->aliases.contains(before));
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
    EXPECT_EQ(home.windowVault().session()->store().findRecord(id)->title, title);
    // The reads above noted the attachment in the resource registry; its debounced write goes
    // out here, as a vault's close would send it.
    finish(home.windowVault().session()->store().flushResourceRegistry());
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
    finish(home.windowNotes().openNote(firstId));
    ASSERT_TRUE(waitUntil([&] { return home.pane() == pane && pane->isLoaded() && pane->note().id() == firstId; }));
    window->activateWindow();
    pane->titleField()->setFocus();
    pane->titleField()->selectAll();
    QTest::keyClicks(pane->titleField(), QStringLiteral("Switched and renamed"));
    QTest::keyClick(pane->titleField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return pane->note().title() == QLatin1String("Switched and renamed"); }, 10000));
    EXPECT_EQ(home.windowVault().session()->store().findRecord(firstId)->title, QStringLiteral("Switched and renamed"));
    EXPECT_NE(home.windowVault().session()->store().findRecord(shownBefore)->title, QStringLiteral("Switched and renamed"));
    // The rename's write of the note ends inside the test.
    EXPECT_TRUE(finish(pane->flushAndWait(5000)));
    NoteService& notes = home.windowVault().session()->noteService();
    EXPECT_TRUE(waitUntil([&] { return !notes.isNoteBusy(firstId) && !notes.isNoteBusy(shownBefore); }, 5000));
    // So does the switch's "beforeSwitch" history snapshot.
    EXPECT_TRUE(waitUntil([] { return checkpointsInFlight() == 0; }, 10000));
}

// A note with its own password reopens after "Re-lock All Notes": the pane offers its password
// field (named, with the keyboard and the hint); a wrong password says so and keeps it locked,
// the right one opens the content, and edits save. Re-locked again, "Unlock Note" from the
// note's menu asks for the password and opens it, keeping the password on the note.
TEST_F(HomePageNoteActionsTest, ANotePasswordNoteReopensAfterLockAllNotesByItsFieldAndByUnlockNote) {
    HomePage& home = openWith({QStringLiteral("Open"), QStringLiteral("Secret")}, false);
    const QString secretId = listed(home, QStringLiteral("Secret"))->id();
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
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

    finish(home.windowVault().lockAllNotes());
    EXPECT_FALSE(session->files().getCachedNpPassword(secretId));
    QApplication::setActiveWindow(window.get());
    finish(home.windowNotes().openNote(secretId));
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

    finish(home.windowVault().lockAllNotes());
    finish(home.windowNotes().openNote(secretId));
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
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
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
        finish(home.windowNotes().openNote(openId));
        ASSERT_TRUE(shows(openId, false));
        EXPECT_FALSE(session->files().getCachedNpPassword(secretId)) << round;
        finish(home.windowNotes().openNote(secretId));
        ASSERT_TRUE(shows(secretId, true)) << round;
        PasswordForm* form = home.pane()->passwordPrompt();
        ASSERT_NE(form, nullptr);
        QTest::keyClicks(form->field(), QStringLiteral("np"));
        QTest::keyClick(form->field(), Qt::Key_Return);
        ASSERT_TRUE(shows(secretId, false)) << round;
    }
    settle();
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

// In Markdown source mode Tab stays the field's own (it indents there) and F6 still leaves it.
TEST_F(HomePageNoteActionsTest, F6LeavesTheSourceFieldWhereTabIndents) {
    const QString vault = folder(QStringLiteral("Source"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    initializeCommands();
    HomePage& home = start();
    app->updateFullSettings(app->settings().copyWith({.previewMode = QStringLiteral("markdown"), .enableMultiTab = true}));
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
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

// ---- Moving and copying notes into another vault ----

// ---- Sync hooks ----

// ---- AI provider ----

// A notice in the status line (the "Saved" after each save) neither shrinks the page when it
// shows nor grows it when it goes: a press aimed at a control must land where it was aimed.
TEST_F(HomePageTest, TheStatusLineComingAndGoingLeavesThePageWhereItIs) {
    HomePage& home = start();
    QLabel* line = home.statusLine();
    ASSERT_NE(line, nullptr);
    QWidget* page = line->parentWidget()->layout()->itemAt(1)->widget();
    ASSERT_NE(page, nullptr);
    QCoreApplication::processEvents();
    const QRect before = page->geometry();
    EXPECT_FALSE(line->isVisible());
    SignalService::instance().emitSignal(SignalType::saved);
    QCoreApplication::processEvents();
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Saved"));
    EXPECT_EQ(page->geometry(), before);
    EXPECT_GE(line->height(), line->sizeHint().height());
    SignalService::instance().emitSignal(SignalType::idle);
    QCoreApplication::processEvents();
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(page->geometry(), before);
}

// In English the interface's Latin face comes first and Han text falls to the theme's Han face,
// whose lines are taller: a Han notice (a note's title) still fits the row kept for the line.
TEST_F(HomePageTest, AHanNoticeInEnglishLeavesThePageWhereItIs) {
    setLocale(QStringLiteral("en"));
    HomePage& home = start();
    QLabel* line = home.statusLine();
    QWidget* page = line->parentWidget()->layout()->itemAt(1)->widget();
    ASSERT_NE(page, nullptr);
    QCoreApplication::processEvents();
    const QRect before = page->geometry();
    const QString notice = QString::fromUtf8("Could not save \u5468\u62a5");
    SignalService::instance().emitSignal(SignalType::warning, notice);
    QCoreApplication::processEvents();
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), notice);
    EXPECT_EQ(page->geometry(), before);
    EXPECT_GE(line->height(), line->sizeHint().height());
    SignalService::instance().emitSignal(SignalType::idle);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->geometry(), before);
}

// What ended processes left in the temporary folders (a session folder of decrypted files, an
// export run's file) goes once the window has painted its first screen, and not before it.
TEST_F(HomePageTest, LeftoversOfEndedProcessesGoOnceTheWindowHasPainted) {
    test::TempDir temp, runtime;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const test::TempFolderScope tempScope(temp.path());
    struct RuntimeScope {
        QByteArray was = qgetenv("XDG_RUNTIME_DIR");
        explicit RuntimeScope(const QString& folder) { qputenv("XDG_RUNTIME_DIR", folder.toUtf8()); }
        ~RuntimeScope() { was.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", was); }
    } runtimeScope(runtime.path());
    const QString root = SecureTempManager().rootDir();
    ASSERT_TRUE(root.startsWith(runtime.path()));
    const QString orphan = QDir(root).filePath(QStringLiteral("deadbeef"));
    test::writeFile(orphan + QStringLiteral("/1/note.md"), "clear text");
    for (const QString& folder : {root, orphan, orphan + QStringLiteral("/1")})
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString exportLeft = temp.file(QStringLiteral("skerrow-export-abc123"));
    test::writeFile(exportLeft, "%PDF-1.7");

    app = std::make_unique<NotesApp>(settings);
    window = std::make_unique<QMainWindow>();
    window->resize(1000, 720);
    app->build();
    app->setMainWindow(window.get());
    launch(*app->homePage());
    QTest::qWait(50);
    EXPECT_TRUE(QFileInfo::exists(orphan));
    EXPECT_TRUE(QFileInfo::exists(exportLeft));

    window->show();
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(orphan) && !QFileInfo::exists(exportLeft); }));
}
