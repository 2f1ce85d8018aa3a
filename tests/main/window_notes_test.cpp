#include "widgets/editor/note_header/header_title_field.h"
#include "home_page_fixture.h"

#include <sys/stat.h>

#include <QFileInfo>

// The window's notes: new notes, opening notes by link, the tabs' keys, the list's renames and
// the writes of what is open, through the page; then the owner alone over a vault.

// ---- New notes ----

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
        const std::optional<json::Object> doc = finish(home.windowVault().session()->notes().read(std::move(read)));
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
    auto making = home.windowNotes().newNoteFlow();
    std::shared_ptr<NoteEntry> made;
    for (const auto& n : home.noteListEngine().notes())
        if (n->id() != alphaId) made = n;
    ASSERT_TRUE(made);  // listed in the same turn, ahead of the disk
    const QString id = made->id();
    EXPECT_EQ(home.noteListEngine().notes().front()->id(), id);
    EXPECT_FALSE(home.windowVault().session()->store().findRecord(id));
    EXPECT_TRUE(home.windowVault().session()->creation().isPersisting(id));
    EditorPane* pane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pane = home.pane();
        return pane && pane->isLoaded() && pane->note().id() == id;
    }, 20000));
    ASSERT_TRUE(test::typeIntoPane(*pane, QStringLiteral("Typed at once")));
    finish(pane->flushSaveChainAsync());
    EXPECT_EQ(finish(std::move(making)), std::optional<QString>(id));
    ASSERT_TRUE(home.windowVault().session()->store().findRecord(id));
    notes::ReadRequest read{id, std::nullopt};
    const std::optional<json::Object> doc = finish(home.windowVault().session()->notes().read(std::move(read)));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(test::docLines(doc->at("doc").as_object()).contains(QStringLiteral("Typed at once")));
    finish(home.windowNotes().rescan());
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
        HeaderTitleField* title = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            pane = home.pane();
            title = qobject_cast<HeaderTitleField*>(QApplication::focusWidget());
            return pane && pane->isLoaded() && pane->note().id() != before && title && pane->isAncestorOf(title);
        }, 20000)) << made;
        EXPECT_EQ(title->accessibleName(), QStringLiteral("Note title"));
        EXPECT_FALSE(title->text().isEmpty());
        EXPECT_EQ(title->textCursor().selectedText(), title->text());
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
    ScopedManualClock& clock = manualClock();
    HomePage& home = openWith({QStringLiteral("Alpha")});
    const QString alphaId = home.currentEntry()->id();
    const QString notesDir = QDir(home.windowVault().session()->vaultPath()).filePath(QStringLiteral("notes"));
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
    EXPECT_FALSE(home.windowVault().session()->store().findRecord(id));
    ASSERT_TRUE(test::typeIntoPane(*pane, QStringLiteral("Kept while unsaved")));
    EXPECT_THROW(finish(pane->flushSaveChainAsync()), std::exception);
    finish(home.windowNotes().rescan());
    EXPECT_EQ(home.noteModel()->rowCount(), 2);  // still listed after a scan of the index

    ASSERT_TRUE(QFile::remove(notesDir));
    ASSERT_TRUE(QDir().rename(aside, notesDir));
    QPushButton* retryButton = home.snackBar()->actionButton();
    ASSERT_TRUE(retryButton);
    retryButton->click();
    // While Retry writes the note on a worker, the save's own retry falls due: it takes the
    // edits and waits for that write before writing them. "Note saved" comes once they are on
    // disk too.
    NoteService& notes = home.windowVault().session()->noteService();
    ASSERT_TRUE(home.windowVault().session()->creation().isPersisting(id));
    ASSERT_TRUE(notes.hasPendingPrimaryJson(id));
    for (int ms = 0; ms < 12000 && notes.hasPendingPrimaryJson(id); ms += 250) clock->advance(250);
    ASSERT_FALSE(notes.hasPendingPrimaryJson(id));
    ASSERT_TRUE(snackShows(home, QStringLiteral("Note saved")));
    ASSERT_TRUE(home.windowVault().session()->store().findRecord(id));
    EXPECT_FALSE(home.windowVault().session()->creation().hasFailedPersist(id));
    EXPECT_FALSE(notes.hasPendingPrimaryJson(id));
    notes::ReadRequest read{id, std::nullopt};
    const std::optional<json::Object> doc = finish(home.windowVault().session()->notes().read(std::move(read)));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(test::docLines(doc->at("doc").as_object()).contains(QStringLiteral("Kept while unsaved")));
    // Nothing of the page outlives the test's clock.
    settle();
    run(home.windowVault().session()->close());
    window.reset();
    app.reset();
}

// ---- Opening notes ----

// Following wiki links: by title in any case, with a block part, by id for a listed note, the
// current note only said so, and a missing name offered for creation (Cancel makes nothing;
// Create makes a note tagged "Wikilink" and opens it).
TEST_F(HomePageNoteActionsTest, WikiLinksOpenTheirNoteOrOfferToCreateIt) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    ASSERT_TRUE(alpha && beta);
    finish(home.windowNotes().openNote(alpha->id()));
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
        finish(home.windowNotes().openLinkedNote(c.link));
        EXPECT_EQ(currentTitle(), c.opens) << c.link.toStdString();
    }
    EXPECT_TRUE(dialogs.questions.isEmpty());
    finish(home.windowNotes().openLinkedNote(QStringLiteral("Beta")));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Already in current note")));

    // "#Heading" names a note called "#Heading": none exists, so creating it is offered.
    dialogs.confirms = {false};
    finish(home.windowNotes().openLinkedNote(QStringLiteral("#Heading")));
    ASSERT_EQ(dialogs.questions, QStringList{QStringLiteral("Note Does Not Exist")});
    EXPECT_EQ(dialogs.questionTexts.value(0), QStringLiteral("Create a new note named \"#Heading\"?"));
    EXPECT_EQ(home.windowVault().session()->store().records().size(), 2);

    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("zh")}));
    dialogs.confirms = {true};
    finish(home.windowNotes().openLinkedNote(QStringLiteral("Gamma")));
    EXPECT_EQ(dialogs.questionTexts.value(1), QStringLiteral("是否创建名为 \"Gamma\" 的新笔记？"));
    EXPECT_EQ(currentTitle(), QStringLiteral("Gamma"));
    const std::shared_ptr<NoteEntry> gamma = listed(home, QStringLiteral("Gamma"));
    ASSERT_TRUE(gamma);
    const std::optional<IndexRecord> record = home.windowVault().session()->store().findRecord(gamma->id());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, QStringLiteral("note"));
    EXPECT_TRUE(snackShows(home, QStringLiteral("已创建并跳转至 \"Gamma\"")));
    EXPECT_EQ(record->tags, QStringList{QStringLiteral("双链")});
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("en")}));
    settle();
}

// ---- Tabs ----

// Notes open as tabs; the window's keys step through them and close one; the tabs of the last
// session come back when the vault opens again.
TEST_F(HomePageTest, TabsSwitchAndCloseByKeysAndComeBackAtTheNextOpening) {
    const QString vault = folder(QStringLiteral("Tabs"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    initializeCommands();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 3 && home.currentEntry(); }));
    for (int row = 0; row < 3; ++row) finish(home.windowNotes().openNote(home.noteModel()->at(row).id));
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

// A note whose opening did not finish last time (its mark left because the program was
// stopped while it opened) is not reopened at the next unlock: the other tabs come back, and
// the snack bar offers to open it.
TEST_F(HomePageNoteActionsTest, ANoteWhoseOpeningDidNotFinishIsOfferedNotReopened) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const QString vault = home.windowVault().session()->vaultPath();
    for (int row = 0; row < 2; ++row) finish(home.windowNotes().openNote(home.noteModel()->at(row).id));
    const QString betaId = listed(home, QStringLiteral("Beta"))->id();
    // Each note's opening finishes: its pane paints, and the mark goes.
    const QString mark = QDir(AppPaths::appDataDir()).filePath(QStringLiteral("opening_note.txt"));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && !QFile::exists(mark); }));
    ASSERT_TRUE(waitUntil([&] { return app->settings().openedNotePaths.size() == 2; }));
    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
    // As a program stopped while Beta opened leaves it.
    {
        QFile f(mark);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QDir::cleanPath(vault) + "\n" + betaId).toUtf8());
    }

    HomePage& again = start();
    finish(app->loadAppSettings());
    launch(again);
    typeOnUnlockScreen(again, QStringLiteral("pw"));
    const QString offer = QStringLiteral("“Beta” was not reopened: it did not finish opening last time.");
    ASSERT_TRUE(snackShows(again, offer));
    ASSERT_TRUE(waitUntil([&] { return again.currentEntry() && again.pane() && again.pane()->isLoaded(); }));
    ASSERT_EQ(again.editorArea()->tabs().tabs().size(), 1);
    EXPECT_EQ(again.currentEntry()->title(), QStringLiteral("Alpha"));
    // The offer's button opens it.
    ASSERT_TRUE(waitUntil([&] { return again.snackBar()->actionButton() != nullptr; }));
    again.snackBar()->actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return again.currentEntry() && again.currentEntry()->title() == QStringLiteral("Beta"); }));
    EXPECT_EQ(again.editorArea()->tabs().tabs().size(), 2);
    EXPECT_TRUE(waitUntil([&] { return again.pane() && again.pane()->isLoaded() && !QFile::exists(mark); }));
    // Every tab closed, then a note shown before opens again: its opening is watched again.
    tabs::TabsController& tabs = again.editorArea()->tabs();
    while (!tabs.tabs().isEmpty()) finish(tabs.closeTab(0));
    finish(again.windowNotes().openNote(listed(again, QStringLiteral("Beta"))->id()));
    ASSERT_TRUE(QFile::exists(mark));
    EXPECT_TRUE(waitUntil([&] { return again.pane() && again.pane()->isLoaded() && !QFile::exists(mark); }));
}

// Without tabs the single pane opens the last opened note at the unlock: not when that note's
// opening did not finish last time; the pane stays empty and the offer is made.
TEST_F(HomePageNoteActionsTest, WithoutTabsTheUnfinishedLastOpenedNoteIsOfferedNotOpened) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")}, false);
    const QString vault = home.windowVault().session()->vaultPath();
    const QString betaId = listed(home, QStringLiteral("Beta"))->id();
    finish(home.windowNotes().openNote(betaId));
    ASSERT_TRUE(waitUntil([&] { return home.currentEntry() && home.currentEntry()->id() == betaId; }));
    run(home.editorArea()->tabs().lastOpenedWritten());
    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
    {
        QFile f(QDir(AppPaths::appDataDir()).filePath(QStringLiteral("opening_note.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QDir::cleanPath(vault) + "\n" + betaId).toUtf8());
    }
    HomePage& again = start();
    finish(app->loadAppSettings());
    launch(again);
    typeOnUnlockScreen(again, QStringLiteral("pw"));
    ASSERT_TRUE(snackShows(again, QStringLiteral("“Beta” was not reopened: it did not finish opening last time.")));
    settle();
    EXPECT_EQ(again.currentEntry(), nullptr);
}

// Every file of the vault: its bytes and its inode (every write of the program replaces the
// file by a renamed copy, so a rewrite of the same bytes shows too).
static QMap<QString, QByteArray> vaultBytes(const QString& vault) {
    QMap<QString, QByteArray> out;
    QDirIterator it(vault, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        struct stat st {};
        if (!f.open(QIODevice::ReadOnly) || ::stat(QFile::encodeName(f.fileName()).constData(), &st) != 0) continue;
        out.insert(QDir(vault).relativeFilePath(f.fileName()), QByteArray::number(qulonglong(st.st_ino)) + ':' + f.readAll());
    }
    return out;
}

// Opening the vault again brings back the last session's tabs, and that is no edit: the
// autosave's flushes and the close after them leave every file of the vault as it was (notes,
// index, tag files, the last opened note), and the status line never tells of a save.
TEST_F(HomePageNoteActionsTest, RestoredTabsWriteNothing) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const QString vault = home.windowVault().session()->vaultPath();
    for (int row = 0; row < 2; ++row) finish(home.windowNotes().openNote(home.noteModel()->at(row).id));
    ASSERT_TRUE(waitUntil([&] { return app->settings().openedNotePaths.size() == 2; }));
    // The first opening's sticker library migration runs on by itself (its marker written, or
    // nothing where the library is off); on a busy machine it would otherwise land in the second
    // session and count as its write.
    ASSERT_TRUE(waitUntil([&] { return home.windowVault().stickers().migrationsEnded() >= 1; }, 120000));
    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
    const QMap<QString, QByteArray> before = vaultBytes(vault);
    ASSERT_GE(before.size(), 3);

    QStringList told;
    const int listener = SignalService::instance().addListener([&told](const SignalState& s) {
        if (s.type == SignalType::saving || s.type == SignalType::saved) told << s.message.value_or(QStringLiteral("(save)"));
    });
    HomePage& again = start();
    finish(app->loadAppSettings());
    launch(again);  // the vault used last opens through the unlock screen
    typeOnUnlockScreen(again, QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] {
        return again.editorArea()->tabs().tabs().size() == 2 && again.pane() && again.pane()->isLoaded();
    }, 20000));
    // Two ticks of the autosave, then the close that writes whatever is pending.
    for (int tick = 0; tick < 2; ++tick) {
        again.editorArea()->flushAllNow();
        QTest::qWait(400);
    }
    settle();
    run(again.windowVault().session()->close());
    SignalService::instance().removeListener(listener);

    const QMap<QString, QByteArray> after = vaultBytes(vault);
    QStringList changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key()) != it.value()) changed << it.key();
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key())) changed << it.key() + QStringLiteral(" (new)");
    EXPECT_EQ(changed, QStringList());
    EXPECT_EQ(told, QStringList());
}

// Ctrl+Tab and Ctrl+Shift+Tab go to the next and the previous tab from inside the rich editor
// too (it keeps Tab and Shift+Tab, not their Ctrl chords), as from the note list.
TEST_F(HomePageNoteActionsTest, CtrlTabAndCtrlShiftTabSwitchTabsFromTheEditor) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    for (const char* title : {"Beta", "Gamma"}) finish(home.windowNotes().openNote(listed(home, QString::fromLatin1(title))->id()));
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

// ---- The list ----

// A note renamed in the list while another is open keeps its new title once it is opened and
// edited: the rename reaches the note itself, not only its index record.
TEST_F(HomePageTest, ANoteRenamedInTheListKeepsItsTitleWhenItIsLaterEdited) {
    const QString vault = folder(QStringLiteral("Renames"));
    makeVault(vault, QStringLiteral("pw"));
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    finish(home.windowNotes().createNote());
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString first = home.pane()->note().id();
    finish(home.windowNotes().createNote());
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() != first; }));
    std::shared_ptr<NoteEntry> target;
    for (const auto& e : home.noteListPanel()->body()->shownNotes())
        if (e->id() == first) target = e;
    ASSERT_TRUE(target);
    finish(home.noteListPanel()->body()->submitInlineRename(target, QStringLiteral("Renamed elsewhere")));
    finish(home.windowNotes().openNote(first));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == first; }));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("edited")));
    EXPECT_TRUE(finish(home.pane()->flushAndWait(5000)));
    const IndexRecord record = *home.windowVault().session()->store().findRecord(first);
    EXPECT_EQ(record.title, QStringLiteral("Renamed elsewhere"));
}

// A rename in the list of the note open in a pane reaches that pane's title field and its tab
// at once, and the pane's next save keeps the new title.
TEST_F(HomePageNoteActionsTest, AListRenameOfTheOpenNoteShowsInItsPaneAndTab) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    ASSERT_TRUE(alpha);
    finish(home.windowNotes().openNote(alpha->id()));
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
    EXPECT_EQ(home.windowVault().session()->store().findRecord(alpha->id())->title, renamed);
}

TEST_F(HomePageNoteActionsTest, ARenameAnsweringLateLeavesTheTitleTheEditorHasSinceBeenGiven) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    ASSERT_TRUE(alpha);
    finish(home.windowNotes().openNote(alpha->id()));
    ASSERT_TRUE(waitUntil(
        [&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == alpha->id(); }, 10000));
    EditorPane* pane = home.pane();
    // The list's rename is on its way when the editor is given a later title.
    auto late = home.noteListPanel()->body()->submitInlineRename(alpha, QStringLiteral("Named in the list"));
    pane->setTitle(QStringLiteral("Named in the editor since"));
    finish(std::move(late));
    EXPECT_EQ(pane->titleField()->text(), QStringLiteral("Named in the editor since"));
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
        ASSERT_TRUE(waitUntil([&] { return home.windowVault().session()->store().findRecord(alpha.toString())->title == c.typed; }));
    }
    setLocale(QStringLiteral("en"));
}

// ---- Writing what is open ----

// Leaving the application writes the open note at once, with no timer to wait for.
TEST_F(HomePageTest, LeavingTheApplicationWritesTheOpenNote) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"));
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    finish(home.windowNotes().createNote());
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString id = home.noteModel()->at(0).id;
    NoteService& notes = home.windowVault().session()->noteService();
    auto written = [&] {
        const std::optional<json::Object> doc = run(home.windowVault().session()->notes().read({id, std::nullopt}));
        return doc && test::docLines(doc->at("doc").as_object()).contains(QStringLiteral("written on leaving"));
    };
    // The new note's first write ends first: a write still waiting for the note's queue writes
    // whatever is pending when it gets there, the typed text too.
    finish(home.pane()->flushSaveChainAsync());
    ASSERT_TRUE(waitUntil([&] { return !notes.isNoteBusy(id); }));
    {
        ScopedManualClock clock;  // no save debounce fires from here on (the 8 s autosave runs on)
        const int ticks = home.windowNotes().autosaveTicks();
        ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("written on leaving")));
        QTest::qWait(100);
        // A loaded machine can reach the real-clock autosave meanwhile; it writes the text too.
        const bool early = written();
        if (home.windowNotes().autosaveTicks() == ticks) {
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

namespace {

// The window as its notes see it, without a page: the real editor area, list engine and panel
// over the session the test sets and takes away; the lock and the snack bar as flags and texts.
class BareNotesHost final : public WindowNotes::Host {
public:
    explicit BareNotesHost(QWidget& page) : page_(page) {
        EditorArea::Inputs in;
        in.useWindows = false;
        area_ = new EditorArea(std::move(in), &page_);
        panel_ = new NoteListPanel(engine_, &page_);
    }
    // The list goes before the engine it draws.
    ~BareNotesHost() override {
        delete panel_;
        delete area_;
    }
    std::shared_ptr<VaultSession> vault;
    bool locked = false;
    QStringList snacks;
    std::shared_ptr<VaultSession> session() const override { return vault; }
    bool vaultLocked() const override { return locked; }
    EditorArea& editorArea() const override { return *area_; }
    explorer::NoteListEngine& listEngine() const override { return engine_; }
    NoteListPanel& noteListPanel() const override { return *panel_; }
    tabs::MetaSaveController& metaSave() const override { return meta_; }
    tabs::StyleHintsStore& styleHints() const override { return hints_; }
    void showSnack(const QString& text, int) override { snacks << text; }
    void showSnackWithAction(const QString& text, int, const QString&, std::function<void()>) override { snacks << text; }
    bool runNoteMoreAction(const QString&) override { return false; }
    QCoro::Task<void> importDocuments() override { co_return; }
    void rebuild() override {}

private:
    QWidget& page_;
    mutable explorer::NoteListEngine engine_;
    mutable tabs::MetaSaveController meta_{tabs::MetaSaveController::Host{}};
    mutable tabs::StyleHintsStore hints_;
    EditorArea* area_;
    NoteListPanel* panel_;
};

}  // namespace

// The owner needs no page: through a host of its own its first scan of a vault opens a note and
// later scans open none; a note trashed meanwhile leaves its tab; a new note is listed, known to
// the session's resolver by its title and written; with the vault locked or gone nothing is
// made, the lock said so.
TEST_F(HomePageTest, TheWindowsNotesAloneFollowTheSessionTheirHostGives) {
    const QString path = folder(QStringLiteral("Alone"));
    makeVault(path, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    test::TestVaultSession session(path, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
    app = std::make_unique<NotesApp>(settings);
    QWidget page;
    page.resize(1000, 700);
    page.show();
    BareNotesHost host(page);
    WindowNotes notes(*app, page, host);
    EditorArea& area = host.editorArea();
    const auto openIds = [&] {
        QStringList ids;
        for (const auto& e : area.tabs().tabs()) ids << e->id();
        return ids;
    };

    host.vault = session.shared();
    notes.attachList(session.shared());
    finish(notes.rescan());
    ASSERT_EQ(host.listEngine().notes().size(), 2u);
    const std::shared_ptr<NoteEntry> first = area.tabs().current();
    ASSERT_TRUE(first);
    EXPECT_EQ(openIds(), QStringList{first->id()});

    // Trashed outside the editor: the next scan closes its tab and opens nothing in its place.
    finish(area.flushAllAndWait(5000));
    finish(session->notes().trash(first->id()));
    finish(notes.rescan());
    EXPECT_EQ(host.listEngine().notes().size(), 1u);
    EXPECT_EQ(openIds(), QStringList());
    EXPECT_FALSE(area.tabs().current());

    const std::optional<QString> made = finish(notes.newNoteFlow());
    ASSERT_TRUE(made);
    EXPECT_EQ(openIds(), QStringList{*made});
    const std::optional<IndexRecord> record = session->store().findRecord(*made);
    ASSERT_TRUE(record);
    EXPECT_EQ(session->resolver().resolveToId(record->title), made);
    EXPECT_EQ(host.listEngine().notes().size(), 2u);
    const qsizetype records = session->store().records().size();

    host.locked = true;
    EXPECT_EQ(finish(notes.newNoteFlow()), std::nullopt);
    EXPECT_EQ(host.snacks, QStringList{QStringLiteral("Vault password required to Creating Note")});
    host.locked = false;
    host.vault.reset();
    EXPECT_EQ(finish(notes.newNoteFlow()), std::nullopt);
    finish(notes.openNote(first->id()));
    EXPECT_EQ(session->store().records().size(), records);
    EXPECT_EQ(host.snacks.size(), 1);
    EXPECT_EQ(openIds(), QStringList{*made});
    finish(area.closeAll(5000));
}

// A scan asked when the window's vault has closed (a tag write ending after the close) leaves
// the tabs as they are and reads nothing of the store that went with the session.
TEST_F(HomePageTest, AScanAskedAfterTheVaultClosedReadsNoStore) {
    const QString path = folder(QStringLiteral("Closing"));
    makeVault(path, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    test::TestVaultSession session(path, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
    app = std::make_unique<NotesApp>(settings);
    QWidget page;
    page.resize(1000, 700);
    page.show();
    BareNotesHost host(page);
    WindowNotes notes(*app, page, host);
    EditorArea& area = host.editorArea();
    host.vault = session.shared();
    notes.attachList(session.shared());
    finish(notes.rescan());
    ASSERT_EQ(area.tabs().tabs().size(), 1u);

    // Closed while a write ran whose end asks for the scan: the host still hands the session.
    finish(session->close());
    finish(notes.rescan());
    EXPECT_FALSE(session->isOpen());
    EXPECT_EQ(area.tabs().tabs().size(), 1u);
    finish(area.closeAll(5000));
}
