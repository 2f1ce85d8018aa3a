// The note actions in the real window: the note menu's actions, the notes' editor windows and
// their messages, the kind picker and the kind's style, what a pane changes of its note's
// metadata, paper hints, attachment links, appending, dropped files, and the moving and copying
// of notes into another vault.

#include "home_page_fixture.h"

#include "main/note_actions.h"
#include "main/window_vault.h"
#include "services/reminders/reminder_services.h"
#include "widgets/dialogs/export_panel_dialog.h"
#include "ui/windows/editor_window.h"
#include "widgets/toolbox/tabs/properties_tab.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

TEST_F(HomePageNoteActionsTest, DuplicateOpensACopyWithTheAttachmentsAndSaysSo) {
    HomePage& home = openWith({QStringLiteral("Plan"), QStringLiteral("Other")});
    const std::shared_ptr<NoteEntry> plan = listed(home, QStringLiteral("Plan"));
    ASSERT_TRUE(plan);
    finish(home.windowVault().session()->store().saveAttachment(QByteArray("pic"), plan->id(), QStringLiteral("p.png")));
    ASSERT_TRUE(menu(home).onDuplicateNote);
    finish(menu(home).onDuplicateNote(plan));
    ASSERT_TRUE(home.currentEntry());
    EXPECT_EQ(home.currentEntry()->title(), QStringLiteral("Plan - Copy"));
    EXPECT_NE(home.currentEntry()->id(), plan->id());
    EXPECT_EQ(home.noteModel()->rowCount(), 3);
    EXPECT_EQ(finish(home.windowVault().session()->store().readAttachment(home.currentEntry()->id(), QStringLiteral("p.png"))), QByteArray("pic"));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Note duplicated")));
    finish(home.windowVault().session()->store().flushResourceRegistry());
}

// After a switch that did not happen (the menu's note went to the trash from elsewhere
// meanwhile, so the editor stays on its note), the trash and the created date leave the note
// that stayed current alone; after a real switch they act on the chosen note.
TEST_F(HomePageNoteActionsTest, TrashAndCreatedDateActOnlyOnTheNoteTheyWereOpenedOn) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}, false);
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    const std::shared_ptr<NoteEntry> gamma = listed(home, QStringLiteral("Gamma"));
    ASSERT_TRUE(alpha && beta && gamma);
    finish(home.windowNotes().openNote(alpha->id()));
    ASSERT_EQ(home.currentEntry()->title(), QStringLiteral("Alpha"));

    finish(home.windowVault().session()->notes().trash(gamma->id()));
    dialogs.confirms = {true};
    dialogs.dates = {QDate(2001, 2, 3)};
    finish(menu(home).onSetCreatedAt(gamma));
    EXPECT_TRUE(dialogs.dateRequests.isEmpty());
    finish(menu(home).onDeleteNote(gamma));  // no file left: asked as an orphan, not switched to
    EXPECT_EQ(home.currentEntry()->id(), alpha->id());
    EXPECT_FALSE(home.windowVault().session()->store().findRecord(alpha->id())->trashed);
    EXPECT_FALSE(home.windowVault().session()->store().findRecord(beta->id())->trashed);
    dialogs.questions.clear();
    dialogs.confirms = {true};

    // The created date of the chosen note moves to the picked day, its time of day kept.
    const QTime timeOfDay = QDateTime::fromMSecsSinceEpoch(home.windowVault().session()->store().findRecord(beta->id())->created).time();
    finish(menu(home).onSetCreatedAt(beta));
    ASSERT_EQ(dialogs.dateRequests.size(), 1);
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(home.windowVault().session()->store().findRecord(beta->id())->created);
    EXPECT_EQ(created.date(), QDate(2001, 2, 3));
    EXPECT_EQ(created.time(), timeOfDay);
    EXPECT_EQ(home.currentEntry()->meta.createdMs, created.toMSecsSinceEpoch());

    // "Move to Trash" on Beta: switched to, asked, trashed, and another note shown.
    finish(menu(home).onDeleteNote(listed(home, QStringLiteral("Beta"))));
    EXPECT_EQ(dialogs.questions.count(QStringLiteral("Move to Trash")), 1);
    EXPECT_TRUE(home.windowVault().session()->store().findRecord(beta->id())->trashed);
    ASSERT_TRUE(home.currentEntry());
    EXPECT_NE(home.currentEntry()->id(), beta->id());
    EXPECT_EQ(home.noteModel()->rowCount(), 1);
    EXPECT_TRUE(snackShows(home, QStringLiteral("Moved to trash")));
}

TEST_F(HomePageNoteActionsTest, AnEntryWithoutItsFileIsAskedAboutAndTrashedWithoutASwitch) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Gone")});
    const std::shared_ptr<NoteEntry> gone = listed(home, QStringLiteral("Gone"));
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    finish(home.windowNotes().openNote(alpha->id()));
    const QDir notes(QDir(home.windowVault().session()->vaultPath()).filePath(QStringLiteral("notes")));
    for (const QString& f : notes.entryList({gone->id() + QStringLiteral(".*")}, QDir::Files)) ASSERT_TRUE(QFile::remove(notes.filePath(f)));
    dialogs.confirms = {false, true};
    finish(menu(home).onDeleteNote(gone));
    EXPECT_FALSE(home.windowVault().session()->store().findRecord(gone->id())->trashed);
    finish(menu(home).onDeleteNote(gone));
    EXPECT_EQ(dialogs.questions.count(QStringLiteral("Move to Trash")), 2);
    // Alpha is open: the question names the note it is about.
    EXPECT_EQ(dialogs.questionTexts.value(1), QStringLiteral("Move \"Gone\" to the trash?"));
    const std::optional<IndexRecord> r = home.windowVault().session()->store().findRecord(gone->id());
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
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    MainWindowCalls calls([&home] { return home.windowVault().session(); });
    calls.install();
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    finish(home.windowNotes().openNote(alpha->id()));
    finish(home.windowNotes().openNote(beta->id()));
    tabs::TabsController& tabs = home.editorArea()->tabs();
    ASSERT_EQ(tabs.tabs().size(), 2);
    const std::shared_ptr<NoteEntry> open = home.currentEntry();
    ASSERT_EQ(open->id(), beta->id());
    open->setPinned(true);  // not yet saved
    finish(home.noteActions().popoutTab(tabs.activeIndex()));
    EXPECT_TRUE(home.windowVault().session()->store().findRecord(beta->id())->pinned);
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
    finish(home.noteActions().mergeAllWindows());
    EXPECT_TRUE(waitUntil([&] { return WindowHost::instance().subWindowIds().isEmpty(); }));
    QStringList titles;
    for (const auto& t : tabs.tabs()) titles << t->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Merged 2 notes")));
    finish(home.noteActions().mergeAllWindows());
    EXPECT_TRUE(snackShows(home, QStringLiteral("No other windows")));
    WindowHost::instance().resetForTesting();
}

// Bus messages of a note's window: an update of an open note offers a reload in the language
// shown (nothing for the main window's own messages or a note not open), the tab's title follows
// the window's write, the reload shows what the window wrote, and "open_note" brings the note
// back into a tab and closes the window.
TEST_F(HomePageNoteActionsTest, WindowMessagesOfferAReloadAndHandTheNoteBack) {
    installSubWindowFactory();
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    MainWindowCalls calls([&home] { return home.windowVault().session(); });
    calls.install();
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    finish(home.windowNotes().openNote(alpha->id()));
    finish(home.windowNotes().openNote(beta->id()));
    tabs::TabsController& tabs = home.editorArea()->tabs();
    ASSERT_EQ(tabs.tabs().size(), 2);

    // A window writes Beta with a new title, as its save does.
    notes::ReadRequest read{beta->id(), std::nullopt};
    json::Object doc = *finish(home.windowVault().session()->notes().read(std::move(read)));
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
    home.noteActions().onWindowMessage(WindowMessage(QStringLiteral("note_updated"), about, WindowHost::kMainWindow));
    json::Object other;
    other["note_id"] = "not-open";
    home.noteActions().onWindowMessage(WindowMessage(QStringLiteral("note_updated"), other, 7));
    settle();
    EXPECT_FALSE(home.snackBar()->text() == prompt || home.snackBar()->queuedTexts().contains(prompt));

    home.noteActions().onWindowMessage(WindowMessage(QStringLiteral("note_updated"), about, 7));
    ASSERT_TRUE(waitUntil([&] { return home.snackBar()->text() == prompt; }));
    QPushButton* reload = home.snackBar()->actionButton();
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload->accessibleName(), QStringLiteral("Reload"));
    reload->click();
    EXPECT_TRUE(waitUntil([&] { return home.currentEntry()->title() == QStringLiteral("Beta v2"); }));
    EXPECT_EQ(tabs.tabs().at(tabs.indexOf(beta->noteId()))->title(), QStringLiteral("Beta v2"));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Note reloaded")));

    setLocale(QStringLiteral("zh"));
    home.noteActions().onWindowMessage(WindowMessage(QStringLiteral("note_updated"), about, 7));
    EXPECT_TRUE(waitUntil([&] { return home.snackBar()->text() == QStringLiteral("笔记 \"Beta v2\" 已被其他窗口修改"); }));
    ASSERT_TRUE(home.snackBar()->actionButton());
    EXPECT_EQ(home.snackBar()->actionButton()->accessibleName(), QStringLiteral("刷新"));
    setLocale(QStringLiteral("en"));

    // Alpha goes into a window of its own and comes back when that window asks.
    finish(home.noteActions().popoutTab(tabs.indexOf(alpha->noteId())));
    const QList<WindowHost::WindowId> windows = WindowHost::instance().subWindowIds();
    ASSERT_EQ(windows.size(), 1);
    ASSERT_EQ(tabs.indexOf(alpha->noteId()), -1);
    json::Object back;
    back["note_id"] = json::str(alpha->id());
    back["note_path"] = json::str(QString());
    home.noteActions().onWindowMessage(WindowMessage(QStringLiteral("open_note"), back, windows.front()));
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
// Fault: a note window's writes and its chat's notes never reached the main list. Another
// window's "note_updated", with its note's id or with none (notes its chat wrote), reads the
// vault again for the list.
TEST_F(HomePageTest, AnotherWindowsAnnouncedWritesReachTheList) {
    HomePage* home = startWithOneNote(QStringLiteral("Announced"));
    ASSERT_NE(home, nullptr);
    const std::shared_ptr<VaultSession> session = home->windowVault().session();
    ASSERT_TRUE(session);
    const int before = home->noteModel()->rowCount();
    const QString made = run(session->notes().create({QStringLiteral("Tide tables"), QStringLiteral("High water."), {}, {}})).noteId;
    settle();
    ASSERT_EQ(home->noteModel()->rowCount(), before) << "the list followed by itself: the announcement proves nothing";
    home->noteActions().onWindowMessage(WindowMessage(QStringLiteral("note_updated"), {}, 7));
    ASSERT_TRUE(waitUntil([&] { return home->noteModel()->rowCount() == before + 1; }));

    // The main window's own announcement changes nothing.
    run(session->notes().trash(made));
    settle();
    home->noteActions().onWindowMessage(WindowMessage(QStringLiteral("note_updated"), {}, WindowHost::kMainWindow));
    settle();
    EXPECT_EQ(home->noteModel()->rowCount(), before + 1);
    json::Object about;
    about["note_id"] = json::str(made);
    home->noteActions().onWindowMessage(WindowMessage(QStringLiteral("note_updated"), about, 7));
    EXPECT_TRUE(waitUntil([&] { return home->noteModel()->rowCount() == before; }));
}

TEST_F(HomePageNoteActionsTest, NotePasswordFromTheMenuActsOnTheNoteItWasOpenedOn) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}, false);
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    const std::shared_ptr<NoteEntry> gamma = listed(home, QStringLiteral("Gamma"));
    finish(home.windowNotes().openNote(alpha->id()));
    EncryptedRepo& store = home.windowVault().session()->store();

    finish(home.windowVault().session()->notes().trash(gamma->id()));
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

// Exporting a multi-selection opens the export panel for both notes; Markdown asks for a
// folder, the progress dialog writes each note there, and the menu's task ends with the panel.
TEST_F(HomePageNoteActionsTest, ABatchExportOpensThePanelAndWritesTheChosenFormat) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const QString out = folder(QStringLiteral("exported"));
    dialogs.picked = out;
    ASSERT_TRUE(menu(home).onBatchExport);
    QCoro::Task<void> exporting =
        menu(home).onBatchExport({listed(home, QStringLiteral("Alpha")), listed(home, QStringLiteral("Beta"))});
    ExportPanelDialog* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = home.window()->findChild<ExportPanelDialog*>()) != nullptr; }, 10000));
    EXPECT_EQ(panel->controls().summary->text(), QStringLiteral("2 notes selected"));
    panel->controls().chips[3]->click();  // Markdown
    panel->controls().exportButton->click();
    ExportProgressDialog* progress = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        progress = home.window()->findChild<ExportProgressDialog*>();
        return progress && progress->phase() == ExportProgressDialog::Phase::completed;
    }));
    progress->doneButton()->click();
    finish(std::move(exporting));
    QStringList files = QDir(out).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("Alpha.md"), QStringLiteral("Beta.md")}));
    QFile alpha(QDir(out).filePath(QStringLiteral("Alpha.md")));
    ASSERT_TRUE(alpha.open(QIODevice::ReadOnly));
    EXPECT_TRUE(alpha.readAll().contains("body of Alpha"));
    settle();
}

// Ctrl+Shift+E from inside the editor opens the export panel for the note shown, its title the
// proposed name; Cancel closes it and nothing is written.
TEST_F(HomePageNoteActionsTest, CtrlShiftEOpensTheExportPanelForTheOpenNote) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const QString shown = home.currentEntry()->meta.title;
    home.pane()->focusEditor();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == home.pane()->editorWidget(); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ExportPanelDialog* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = home.window()->findChild<ExportPanelDialog*>()) != nullptr; }, 10000));
    EXPECT_EQ(panel->state().inputs().noteIds, QStringList{home.currentEntry()->id()});
    EXPECT_EQ(panel->state().proposedFileName().left(shown.size() + 4), shown + QStringLiteral(".pdf"));
    EXPECT_EQ(panel->controls().summary->text(), QStringLiteral("1 note selected"));
    panel->controls().cancel->click();
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible() || !home.window()->findChild<ExportPanelDialog*>(); }, 5000));
    settle();
}

// Ctrl+Shift+K offers the six kinds in both languages with the current one checked; a pick
// is saved into the index record and the document (a task gains a to-do skeleton), and
// picking the kind the note has changes nothing.
TEST_F(HomePageNoteActionsTest, TheKindPickerSetsAndSavesTheCurrentNotesKind) {
    HomePage& home = openWith({QStringLiteral("Alpha")});
    const std::shared_ptr<NoteEntry> alpha = home.currentEntry();
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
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
    ASSERT_TRUE(home.noteActions().showKindPicker());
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
        return finish(home.windowVault().session()->notes().read(std::move(read))).value_or(json::Object());
    };
    const auto todoCount = [](const json::Object& doc) {
        return int(json::write(doc).count(QStringLiteral("\"type\":\"todo_item\"")));
    };
    int todos = 0;
    ASSERT_TRUE(waitUntil([&] {
        const json::Object doc = storedDoc();
        const json::Object* meta = json::optObject(doc, "meta");
        todos = todoCount(doc);
        const std::optional<IndexRecord> record = home.windowVault().session()->store().findRecord(id);
        return meta && json::optString(*meta, "kind") == std::optional<QString>(QStringLiteral("task")) && todos > 0 &&
               record && record->kind == QLatin1String("task");
    }));

    // The same kind again: no second skeleton, nothing else.
    ASSERT_TRUE(home.noteActions().showKindPicker());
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
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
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
        const json::Object doc = finish(home.windowVault().session()->notes().read(std::move(read))).value_or(json::Object());
        const json::Object* meta = json::optObject(doc, "meta");
        return meta ? *meta : json::Object();
    };
    const auto recordKind = [&] {
        const std::optional<IndexRecord> r = home.windowVault().session()->store().findRecord(id);
        return r ? r->kind : QString();
    };

    dialogs.confirms = {false};
    pane->meta().handleKindChanged(NoteKind::meeting);
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.size() == 1; }));
    EXPECT_EQ(dialogs.questions.value(0), QStringLiteral("Apply Kind Style"));
    EXPECT_EQ(dialogs.questionTexts.value(0), QStringLiteral("Switch page style to recommended style for \"Meeting\"?"));
    EXPECT_TRUE(waitUntil([&] { return recordKind() == QLatin1String("meeting"); }));
    EXPECT_EQ(note->meta.kind, NoteKind::meeting);
    ASSERT_TRUE(note->meta.styleOverride);
    EXPECT_EQ(note->meta.styleOverride->fontFamily, std::optional<QString>(QStringLiteral("Serif")));

    dialogs.confirms = {true};
    pane->meta().handleKindChanged(NoteKind::task);
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.size() == 2; }));
    EXPECT_EQ(dialogs.questionTexts.value(1), QStringLiteral("Switch page style to recommended style for \"Task\"?"));
    ASSERT_TRUE(waitUntil([&] {
        return note->meta.styleOverride && note->meta.styleOverride->paperColorHex == std::optional<QString>(QStringLiteral("#FFF8F0"));
    }));
    EXPECT_FALSE(note->meta.styleOverride->fontFamily);
    EXPECT_EQ(note->meta.styleOverride->toCanonicalString(), tabs::recommendedKindStyle(NoteKind::task).toCanonicalString());
    EXPECT_TRUE(waitUntil([&] {
        const json::Object meta = storedMeta();
        const json::Object* style = json::optObject(meta, "style_override");
        return style && json::optString(*style, "paper_color") == std::optional<QString>(QStringLiteral("#FFF8F0")) &&
               !style->contains("font_family") && json::optString(meta, "kind") == std::optional<QString>(QStringLiteral("task"));
    }));
    EXPECT_TRUE(waitUntil([&] { return recordKind() == QLatin1String("task"); }));
    finish(home.styleHints().flush());
    EXPECT_EQ(home.styleHints().hints().value(id), QStringLiteral("#FFF8F0"));
    const QString hintsFile = QDir(home.windowVault().session()->vaultPath()).filePath(tabs::StyleHintsStore::fileName());
    EXPECT_EQ(json::parseUtf8(test::readFile(hintsFile)).as_object().at(id.toStdString()).as_string(), "#FFF8F0");

    // The hint lost: opening the note again in an editor brings it back from the document.
    home.styleHints().save(id, std::nullopt);
    const std::shared_ptr<NoteEntry> other =
        listed(home, note->title() == QLatin1String("Beta") ? QStringLiteral("Alpha") : QStringLiteral("Beta"));
    ASSERT_TRUE(other);
    finish(home.windowNotes().openNote(other->id()));
    ASSERT_TRUE(waitUntil([&] { return home.pane()->note().id() == other->id() && home.pane()->isLoaded(); }));
    finish(home.windowNotes().openNote(id));
    EXPECT_TRUE(waitUntil([&] { return home.styleHints().hints().value(id) == QStringLiteral("#FFF8F0"); }));

    setLocale(QStringLiteral("zh"));
    dialogs.confirms = {false};
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == id; }));
    home.pane()->meta().handleKindChanged(NoteKind::journal);
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.size() == 3; }));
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
    ASSERT_TRUE(finish(home.windowVault().openVault(hinted)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 1; }));
    const auto rowHints = [&] { return home.noteListPanel()->body()->rowContext().styleHints; };
    ASSERT_TRUE(waitUntil([&] { return rowHints().value(QStringLiteral("some-note")) == QStringLiteral("#FFF8F0"); }));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.windowVault().openVault(folder(QStringLiteral("Actions")))));
    EXPECT_TRUE(home.styleHints().hints().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return rowHints().isEmpty(); }));
    settle();
}

// "This Note" in the style dialog: the note's paper becomes its hint (in memory and in
// "style_hints.json") and the list row's colour at once, with no reload; Clear Note Style removes
// the hint. A settings change reaches the open page at once too.
TEST_F(HomePageNoteActionsTest, TheStyleDialogsNotePaperIsTheHintAndTheRowColourAtOnce) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    settle();
    EditorPane* pane = home.pane();
    const QString id = pane->note().id();
    const std::shared_ptr<NoteEntry> row = listed(home, pane->note().title());
    ASSERT_TRUE(row);
    const QString hintsFile = QDir(home.windowVault().session()->vaultPath()).filePath(tabs::StyleHintsStore::fileName());
    const auto apply = [&](const std::function<void(EditorStyleModel&)>& set) {
        auto t = pane->openNoteStyleDialog();
        EditorStyleDialog* dialog = nullptr;
        const auto showing = [&] {
            dialog = nullptr;
            for (EditorStyleDialog* d : pane->window()->findChildren<EditorStyleDialog*>())
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        };
        ASSERT_TRUE(waitUntil(showing));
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

// An attachment link in the open note's editor opens through the page: a private copy handed to
// the system's opener; a failure to open is told in the snack bar.
TEST_F(HomePageNoteActionsTest, TheEditorsAttachmentLinksOpenThroughThePage) {
    HomePage& home = openWith({QStringLiteral("Files")});
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->richEditor(); }));
    const QString id = home.pane()->note().id();
    finish(home.windowVault().session()->store().saveAttachment(QByteArray("sheet"), id, QStringLiteral("plan sheet.csv")));
    QList<QUrl> opened;
    home.noteActions().setAttachmentOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const auto open = home.pane()->richEditor()->configuration().onOpenAttachment;
    ASSERT_TRUE(open);
    finish(open(QStringLiteral("att://plan%20sheet.csv"), QString(), QVariant()));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened.front().toLocalFile()).fileName(), QStringLiteral("plan sheet.csv"));
    EXPECT_EQ(test::readFile(opened.front().toLocalFile()), QByteArray("sheet"));
    home.noteActions().setAttachmentOpener([](const QUrl&) { return false; });
    finish(open(QStringLiteral("att://plan%20sheet.csv"), QString(), QVariant()));
    EXPECT_TRUE(waitUntil([&] { return home.snackBar()->text().startsWith(QStringLiteral("Open failed: ")); }))
        << home.snackBar()->text().toStdString();
    home.windowVault().session()->tempFiles().cleanupAll();
    home.noteActions().setAttachmentOpener(openUrlInSystem);
    finish(home.windowVault().session()->store().flushResourceRegistry());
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
        const std::optional<json::Object> doc = finish(home.windowVault().session()->notes().read(std::move(read)));
        return doc ? json::write(*doc) : QString();
    };
    // Picks the row of that title (typed into the search field) once the picker shows.
    const auto pickByTitle = [&](const QString& query) {
        EXPECT_TRUE(waitUntil([&] { return picker() != nullptr; }));
        QFrame* panel = picker();
        if (!panel) return;
        auto* search = panel->findChild<QLineEdit*>(QStringLiteral("notePickerSearch"));
        auto* list = panel->findChild<QListWidget*>(QStringLiteral("notePickerList"));
        search->clear();
        QTest::keyClicks(search, query);
        ASSERT_EQ(list->count(), 1) << query.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    };

    auto appending = home.noteActions().appendContentToNote(QStringLiteral("Appended **words**"));
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr; }));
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
    auto toShown = home.noteActions().appendContentToNote(QStringLiteral("Tail line from the chat"));
    pickByTitle(shown->title());
    finish(std::move(toShown));
    EXPECT_TRUE(waitUntil([&] { return pane->text().contains(QStringLiteral("Tail line from the chat")); }))
        << pane->text().toStdString();
    EXPECT_TRUE(documentOf(shown->id()).contains(QStringLiteral("Tail line from the chat")));

    // A note whose document is gone: the failure is told and nothing is written.
    const std::shared_ptr<NoteEntry> gone = others[1];
    ASSERT_TRUE(QFile::remove(QDir(home.windowVault().session()->vaultPath()).filePath(QStringLiteral("notes/") + gone->id() + QStringLiteral(".json.enc"))));
    auto failing = home.noteActions().appendContentToNote(QStringLiteral("Lost words"));
    pickByTitle(gone->title());
    finish(std::move(failing));
    EXPECT_TRUE(waitUntil([&] { return home.snackBar()->text().startsWith(QStringLiteral("Append failed: ")); }))
        << home.snackBar()->text().toStdString();

    // Chinese: the picker's own names; Cancel appends nothing.
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("zh")}));
    settle();
    const QString before = documentOf(other->id());
    auto cancelled = home.noteActions().appendContentToNote(QStringLiteral("Never written"));
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr; }));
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
                                       open.currentEntry()->title() == QStringLiteral("Trip plan"); }));
    const std::optional<IndexRecord> r = open.windowVault().session()->store().findRecord(open.currentEntry()->id());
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
    ScopedManualClock& clock = manualClock();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.windowVault().openVault(source)));
    // The opening's own registry and settings writes end first, so that none replaces this one.
    ASSERT_TRUE(waitUntil([&] { return run(VaultRegistry(settings).listRecent()).contains(QDir::cleanPath(source)); }));
    settle();
    run(VaultRegistry(settings).addRecent(target));
    settle();
    ASSERT_TRUE(run(VaultRegistry(settings).listRecent()).contains(QDir::cleanPath(target)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 3; }));
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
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
    finish(home.windowNotes().openNote(secretId));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == secretId; }));
    ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral("typed just now")));
    const std::shared_ptr<NoteEntry> secret = home.currentEntry();

    // Cancelling the picker changes nothing and says nothing.
    const QString snackBefore = home.snackBar()->text();
    dialogs.pickerRows = {std::nullopt};
    finish(home.noteActions().moveOrCopyToVault(secret, VaultTransferMode::move));
    ASSERT_EQ(dialogs.pickerLabels.size(), 1);
    EXPECT_EQ(dialogs.pickerLabels[0], QStringList{QStringLiteral("Target")});
    EXPECT_EQ(home.snackBar()->text(), snackBefore);
    EXPECT_EQ(home.snackBar()->queued(), 0);
    EXPECT_TRUE(tabIds().contains(secretId));

    // The pending edit cannot be written (the notes folder became a link): the move stops.
    const QString notesDir = source + QStringLiteral("/notes");
    ASSERT_TRUE(QDir().rename(notesDir, source + QStringLiteral("/notes.real")));
    ASSERT_TRUE(QFile::link(source + QStringLiteral("/notes.real"), notesDir));
    dialogs.pickerRows = {0};
    dialogs.typedPasswords = {QStringLiteral("target pw")};
    finish(home.noteActions().moveOrCopyToVault(secret, VaultTransferMode::move));
    EXPECT_TRUE(home.snackBar()->text().startsWith(QStringLiteral("Transfer failed: "))) << home.snackBar()->text().toStdString();
    EXPECT_TRUE(tabIds().contains(secretId));
    EXPECT_EQ(targetTitles(), QStringList{QStringLiteral("Already there")});
    ASSERT_TRUE(QFile::remove(notesDir));
    ASSERT_TRUE(QDir().rename(source + QStringLiteral("/notes.real"), notesDir));

    // The target's password is checked in the picker; then the move.
    dialogs.pickerRows = {0};
    dialogs.typedPasswords = {QStringLiteral("wrong"), QStringLiteral("target pw")};
    const int answers = int(dialogs.validatorAnswers.size());
    finish(home.noteActions().moveOrCopyToVault(secret, VaultTransferMode::move));
    EXPECT_EQ(dialogs.validatorAnswers.mid(answers), (QStringList{QStringLiteral("Wrong vault password"), QString()}));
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
    finish(home.windowNotes().openNote(plainId));
    ASSERT_TRUE(waitUntil([&] { return home.currentEntry() && home.currentEntry()->id() == plainId; }));
    dialogs.pickerRows = {0};
    dialogs.typedPasswords = {QStringLiteral("target pw")};
    finish(home.noteActions().moveOrCopyToVault(home.currentEntry(), VaultTransferMode::copy));
    EXPECT_EQ(lastSnack(), QStringLiteral("Note copied to Target"));
    EXPECT_TRUE(tabIds().contains(plainId));
    EXPECT_EQ(home.noteModel()->rowCount(), 2);
    EXPECT_EQ(targetTitles(), (QStringList{QStringLiteral("Already there"), QStringLiteral("Plain"), QStringLiteral("Secret")}));

    // A note whose own password was not typed is refused before any picker shows.
    const int pickers = int(dialogs.pickerLabels.size());
    finish(home.windowNotes().openNote(lockedId));
    ASSERT_TRUE(waitUntil([&] { return home.currentEntry() && home.currentEntry()->id() == lockedId; }));
    finish(home.noteActions().moveOrCopyToVault(home.currentEntry(), VaultTransferMode::move));
    EXPECT_EQ(dialogs.pickerLabels.size(), pickers);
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
    ScopedManualClock& clock = manualClock();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.windowVault().openVault(source)));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return run(VaultRegistry(settings).listRecent()).contains(QDir::cleanPath(source)); }));
    settle();
    std::vector<std::shared_ptr<NoteEntry>> entries;
    for (const QString& id : ids) {
        finish(home.windowNotes().openNote(id));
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

    // A folder with a key file and nothing encrypted would take any password: it is refused
    // before a password is asked, and nothing is written into it.
    const QString bare = folder(QStringLiteral("Bare"));
    QDir().mkpath(bare);
    ASSERT_TRUE(QFile::copy(target + QStringLiteral("/mk.json"), bare + QStringLiteral("/mk.json")));
    const int asked = int(dialogs.validatorAnswers.size());
    dialogs.pickerRows = {-1};
    dialogs.picked = bare;
    dialogs.typedPasswords = {QStringLiteral("anything")};
    finish(home.noteActions().batchMoveOrCopyToVault(entries, VaultTransferMode::move));
    EXPECT_EQ(dialogs.pickerRefusals,
              QStringList{QStringLiteral(
                  "This vault has nothing yet to check its password against. Open it once, then try again.")});
    EXPECT_EQ(int(dialogs.validatorAnswers.size()), asked);
    EXPECT_EQ(QDir(bare).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("mk.json")});
    EXPECT_EQ(home.noteModel()->rowCount(), 3);
    dialogs.typedPasswords.clear();

    // Only the locked note, to a browsed-for folder: nothing done, the folder not remembered.
    dialogs.pickerRows = {-1};  // no other recent vault: browsed
    dialogs.picked = target;
    dialogs.typedPasswords = {QStringLiteral("target pw")};
    finish(home.noteActions().batchMoveOrCopyToVault({entries[2]}, VaultTransferMode::move));
    EXPECT_EQ(lastSnack(), QStringLiteral("0 succeeded, 1 failed"));
    EXPECT_FALSE(recents().contains(QDir::cleanPath(target)));

    dialogs.pickerRows = {-1};
    dialogs.typedPasswords = {QStringLiteral("target pw")};
    finish(home.noteActions().batchMoveOrCopyToVault(entries, VaultTransferMode::move));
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

// The toolbox's pin ("Pinned") or visibility ("Hidden") button (rebuilt after every change).
QToolButton* toolboxToggle(EditorPane& pane, const QString& name) {
    pane.openToolboxProperties();  // its page is built when it first shows
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PropertiesTab* tab = pane.toolboxDrawer()->propertiesTab();
    if (!tab) return nullptr;
    return name == QLatin1String("Pinned") ? tab->pinButton() : tab->hiddenButton();
}

PropertiesTab* toolboxProperties(EditorPane& pane) {
    pane.openToolboxProperties();  // its page is built when it first shows
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return pane.toolboxDrawer()->propertiesTab();
}

}  // namespace

// What the pane changes of its note (the toolbox's pin, hidden, kind, lock; tags) shows in the
// list at once, before any scan: the row's marks, the pinned group and its order, the hidden
// filter; the index record has it after the save. A neighbour tab's pane changes its own note.
TEST_F(HomePageNoteActionsTest, ThePanesMetadataChangesReachTheListAtOnceAndTheIndexAfterTheSave) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    // The last row's note, so that its pin visibly moves it up.
    const QString id = home.noteModel()->at(home.noteModel()->rowCount() - 1).id;
    finish(home.windowNotes().openNote(id));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == id; }));
    EditorPane* pane = home.pane();
    const std::shared_ptr<NoteEntry> row = home.noteListEngine().find(id);
    ASSERT_TRUE(row);
    ASSERT_NE(row, pane->noteEntry());  // the list's entry and the tab's are two
    EncryptedRepo& store = home.windowVault().session()->store();
    const sidebar::RowContext& rows = home.noteListPanel()->body()->rowContext();
    const auto firstRow = [&] { return home.noteModel()->rowCount() > 0 ? home.noteModel()->at(0).id : QString(); };
    const auto listedIds = [&] {
        QStringList ids;
        for (int i = 0; i < home.noteModel()->rowCount(); ++i) ids << home.noteModel()->at(i).id;
        return ids;
    };
    const QString pinFile = QDir(home.windowVault().session()->vaultPath()).filePath(QStringLiteral("pin_order.json"));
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
    ASSERT_TRUE(waitUntil([&] { return pinOrder().contains(id.toUtf8()); })) << pinOrder().toStdString();
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(id)->pinned && !home.metaSave().saving(); }));

    // Hidden: gone from the list at once (hidden notes are filtered), back when shown again.
    ASSERT_TRUE((pin = toolboxToggle(*pane, QStringLiteral("Hidden"))));
    pin->click();
    EXPECT_TRUE(row->meta.hidden);
    EXPECT_FALSE(listedIds().contains(id));
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(id)->hidden && !home.metaSave().saving(); }));
    toolboxToggle(*pane, QStringLiteral("Hidden"))->click();
    EXPECT_TRUE(listedIds().contains(id));
    ASSERT_TRUE(waitUntil([&] { return !store.findRecord(id)->hidden && !home.metaSave().saving(); }));

    // Tags (what the tag popover applies) and the kind from the toolbox.
    pane->meta().applyTags({QStringLiteral("Work"), QStringLiteral("Ideas")});
    EXPECT_EQ(row->tags(home.windowVault().session()->tagNames()), (QStringList{QStringLiteral("Work"), QStringLiteral("Ideas")}));
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(id)->tags == QStringList({QStringLiteral("Work"), QStringLiteral("Ideas")}); }));
    PropertiesTab* properties = toolboxProperties(*pane);
    ASSERT_TRUE(properties && properties->kindButton());
    const QString noteIcon = sidebar::badgeLook(*row, rows).icon;
    properties->kindButton()->menu()->actions().at(3)->trigger();  // Meeting
    EXPECT_EQ(row->meta.kind, NoteKind::meeting);
    EXPECT_NE(sidebar::badgeLook(*row, rows).icon, noteIcon);
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(id)->kind == QLatin1String("meeting") && !home.metaSave().saving(); }));

    // Its own password: the row's lock mark at once.
    dialogs.newNotePasswords = {DialogService::NewPassword{QStringLiteral("npw"), std::nullopt}};
    finish(pane->toggleNoteLock());
    ASSERT_TRUE(store.hasNotePassword(id));
    EXPECT_TRUE(row->meta.hasNp);
    EXPECT_TRUE(sidebar::badgeLook(*row, rows).lockedMark);

    // Unpinned: the number goes from the order file, the flag from the index.
    toolboxToggle(*pane, QStringLiteral("Pinned"))->click();
    EXPECT_FALSE(row->meta.pinned);
    ASSERT_TRUE(waitUntil([&] { return !pinOrder().contains(id.toUtf8()); }));
    ASSERT_TRUE(waitUntil([&] { return !store.findRecord(id)->pinned && !home.metaSave().saving(); }));

    // A neighbour tab's pane, reporting while another note is current, changes its own note.
    const QString otherId = listedIds().at(listedIds().at(0) == id ? 1 : 0);
    finish(home.windowNotes().openNote(otherId));
    ASSERT_TRUE(waitUntil([&] { return home.currentEntry() && home.currentEntry()->id() == otherId && home.pane() != pane; }));
    ASSERT_TRUE(home.editorArea()->livePanes().contains(pane));
    pane->meta().handleToggleHidden();
    EXPECT_TRUE(row->meta.hidden);
    EXPECT_FALSE(home.noteListEngine().find(otherId)->meta.hidden);
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(id)->hidden; }));
    EXPECT_FALSE(store.findRecord(otherId)->hidden);

    for (EditorPane* p : home.editorArea()->livePanes()) EXPECT_TRUE(finish(p->flushAndWait(5000)));
    settle();
}

// The kind menu of the page's header, by its real button and keys: the kind reaches the index
// through the window's own kind change, which offers the kind's style once; the current kind
// again does nothing.
TEST_F(HomePageNoteActionsTest, TheHeadersKindMenuSetsTheKindInTheIndexAndOffersTheKindsStyle) {
    HomePage& home = openWith({QStringLiteral("Alpha")});
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    EditorPane* pane = home.pane();
    const QString id = pane->note().id();
    const auto header = [&] { return pane->virtualBlocks().header() ? pane->virtualBlocks().header()->widget() : nullptr; };
    ASSERT_TRUE(waitUntil([&] { return header() && header()->kindButton()->isVisible(); }));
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
        const std::optional<IndexRecord> r = home.windowVault().session()->store().findRecord(id);
        return r ? r->kind : QString();
    };
    dialogs.confirms = {false};
    choose("project");
    ASSERT_TRUE(waitUntil([&] { return dialogs.questions.size() == 1; }));
    EXPECT_EQ(dialogs.questions.value(0), QStringLiteral("Apply Kind Style"));
    EXPECT_TRUE(waitUntil([&] { return recordKind() == QLatin1String("project"); }));
    EXPECT_EQ(pane->note().meta.kind, NoteKind::project);
    EXPECT_TRUE(waitUntil([&] { return header() && header()->kindButton()->toolTip() == QLatin1String("Project"); }));
    choose("project");
    settle();
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(recordKind(), QStringLiteral("project"));
}

// The menu's reminder: the dialog starts from the note's stored time and its whole repeat rule
// (it dropped the rule before, so a repeating reminder lost it when only its time changed);
// the answer is written into the index record and armed, a cleared one removes all of it, a
// cancelled one changes nothing; an untitled note is armed as "Untitled" in both languages.
// The write arms the vault's own timers: the menu arms none by hand.
TEST_F(HomePageNoteActionsTest, TheMenuReminderStartsFromTheStoredRepeatAndWritesItsAnswer) {
    HomePage& home = openWith({QStringLiteral("Plan"), QStringLiteral("Blank")});
    EncryptedRepo& store = home.windowVault().session()->store();
    ReminderScheduler& timers = home.windowVault().session()->reminderServices().noteTimers();
    const std::shared_ptr<NoteEntry> plan = listed(home, QStringLiteral("Plan"));
    ASSERT_TRUE(plan);
    const QString id = plan->id();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 stored = now + 86'400'000;
    const qint64 end = now + 40 * 86'400'000LL;
    EncryptedRepo::MutatorList seed;
    seed.emplace_back(id, [&](IndexRecord& r) {
        r.setRemindAtMs(stored);
        r.setRemindFiredMs(now - 1000);
        r.setRecurringPattern(QStringLiteral("custom"));
        r.setRecurringEndMs(end);
        r.setRecurringDays(QStringLiteral("1,5"));
    });
    finish(store.batchUpdateMeta(std::move(seed)));
    SystemNotificationScheduler& schedule = home.windowVault().session()->reminderServices().systemNotifications();
    schedule.cancelPending();

    // Cancelled: the dialog was asked with the stored rule, and nothing changed.
    finish(menu(home).onSetReminder(plan));
    ASSERT_EQ(dialogs.noteReminderRequests.size(), 1);
    const NoteReminderRequest& asked = dialogs.noteReminderRequests.front();
    EXPECT_EQ(asked.initialTime, std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(stored)));
    EXPECT_EQ(asked.initialRecurringPattern, std::optional<QString>(QStringLiteral("custom")));
    EXPECT_EQ(asked.initialRecurringEndMs, std::optional<qint64>(end));
    EXPECT_EQ(asked.initialRecurringDays, std::optional<QString>(QStringLiteral("1,5")));
    EXPECT_EQ(store.findRecord(id)->remindAtMs(), std::optional<qint64>(stored));
    EXPECT_FALSE(timers.scheduled(id));
    EXPECT_FALSE(schedule.rebuildPending());
    EXPECT_FALSE(schedule.lastReasons().contains(QStringLiteral("note_reminder")));

    // A new time with the rule as the dialog gives it back.
    const QDateTime later = QDateTime::fromMSecsSinceEpoch(now + 2 * 86'400'000LL);
    dialogs.noteReminders = {NoteReminderResult{later, false, QStringLiteral("weekly"), end, std::nullopt}};
    finish(menu(home).onSetReminder(plan));
    std::optional<IndexRecord> r = store.findRecord(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->remindAtMs(), std::optional<qint64>(later.toMSecsSinceEpoch()));
    EXPECT_FALSE(r->remindFiredMs());
    EXPECT_EQ(r->recurringPattern(), std::optional<QString>(QStringLiteral("weekly")));
    EXPECT_EQ(r->recurringEndMs(), std::optional<qint64>(end));
    EXPECT_FALSE(r->recurringDays());
    ASSERT_TRUE(timers.scheduled(id));
    EXPECT_EQ(timers.scheduled(id)->atMs, later.toMSecsSinceEpoch());
    EXPECT_EQ(timers.scheduled(id)->title, QStringLiteral("Plan"));
    // The write asked the system's schedule to follow (pending, or rebuilt already under load).
    EXPECT_TRUE(schedule.pendingReasons().contains(QStringLiteral("note_reminder")) ||
                schedule.lastReasons().contains(QStringLiteral("note_reminder")));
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
    EXPECT_FALSE(r->remindAtMs());
    EXPECT_FALSE(r->recurringPattern());
    EXPECT_FALSE(r->recurringEndMs());
    EXPECT_FALSE(timers.scheduled(id));

    // An untitled note's reminder is "Untitled" whatever the language.
    const std::shared_ptr<NoteEntry> untitled = listed(home, QStringLiteral("Blank"));
    ASSERT_TRUE(untitled);
    {
        EncryptedRepo::MutatorList untitle;
        untitle.emplace_back(untitled->id(), [](IndexRecord& r) { r.title.clear(); });
        finish(store.batchUpdateMeta(std::move(untitle)));
    }
    for (const char* locale : {"en", "zh"}) {
        setLocale(QString::fromLatin1(locale));
        // The entry as the list has it for a note whose title was emptied.
        auto blank = std::make_shared<NoteEntry>(untitled->noteId(), untitled->vaultDir(), untitled->meta, untitled->text);
        blank->meta.title.clear();
        dialogs.noteReminders = {NoteReminderResult{later, false, std::nullopt, std::nullopt, std::nullopt}};
        finish(menu(home).onSetReminder(blank));
        ASSERT_TRUE(timers.scheduled(untitled->id())) << locale;
        EXPECT_EQ(timers.scheduled(untitled->id())->title, QStringLiteral("Untitled")) << locale;
    }
    setLocale(QStringLiteral("en"));
    schedule.cancelPending();
    settle();
}

// "Properties" opens the properties tab of the note's toolbox, after switching to it when
// another note is shown.
TEST_F(HomePageNoteActionsTest, PropertiesOpenTheToolboxOfTheNotesPaneOnItsPropertiesTab) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const std::shared_ptr<NoteEntry> alpha = listed(home, QStringLiteral("Alpha"));
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    finish(home.windowNotes().openNote(alpha->id()));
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

// "Edit Tags" shows the quick tag popover at the menu's position; a tag made there lands, on
// Done, in the note's index record, whose updated time stays, and in the list.
TEST_F(HomePageNoteActionsTest, EditTagsFromTheMenuWritesTheTagsAndKeepsTheUpdatedTime) {
    HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const std::shared_ptr<NoteEntry> beta = listed(home, QStringLiteral("Beta"));
    EncryptedRepo& store = home.windowVault().session()->store();
    const qint64 updated = store.findRecord(beta->id())->updated;
    const QPoint at = window->mapToGlobal(QPoint(300, 200));
    finish(menu(home).onEditTags(beta, at));
    TagQuickPopover* popover = TagQuickPopover::current(window->window());
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->card()->isVisible());
    EXPECT_LE((popover->card()->mapToGlobal(QPoint(0, 0)) - at).manhattanLength(), 16);
    popover->searchField()->setText(QStringLiteral("errands"));
    QTest::keyClick(popover->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return popover->selected().contains(QStringLiteral("errands")); }));
    popover->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return store.findRecord(beta->id())->tags.contains(QStringLiteral("errands")); }));
    EXPECT_EQ(store.findRecord(beta->id())->updated, updated);
    ASSERT_TRUE(waitUntil([&] {
        const std::shared_ptr<NoteEntry> n = listed(home, QStringLiteral("Beta"));
        return n && n->meta.tags(home.windowVault().session()->tagNames()).contains(QStringLiteral("errands"));
    }));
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
    finish(home.windowNotes().openNote(files->id()));
    EncryptedRepo& store = home.windowVault().session()->store();
    finish(store.saveAttachment(QByteArray("of files"), files->id(), QStringLiteral("a b.txt")));
    finish(store.saveAttachment(QByteArray("of other"), other->id(), QStringLiteral("a b.txt")));
    finish(WindowRegistry::instance().registerNote(other->id(), 7));
    QList<QUrl> opened;
    home.noteActions().setAttachmentOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    MainWindowCalls calls([&home] { return home.windowVault().session(); },
                          {.openLink = [&home](const QString& url, WindowHost::WindowId caller) {
        auto t = home.noteActions().openLinkForWindow(url, caller);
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
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); })) << c.caller;
        EXPECT_EQ(QFileInfo(opened.front().toLocalFile()).fileName(), QStringLiteral("a b.txt"));
        EXPECT_EQ(test::readFile(opened.front().toLocalFile()), c.content) << c.caller;
    }
    // An empty link does nothing; a wiki link opens its note.
    opened.clear();
    EXPECT_TRUE(ask(QString(), 7).is_null());
    EXPECT_TRUE(ask(QStringLiteral("Other"), 7).is_null());
    EXPECT_TRUE(waitUntil([&] { return home.currentEntry() && home.currentEntry()->id() == other->id(); }));
    EXPECT_TRUE(opened.isEmpty());
    WindowHost::instance().resetForTesting();
    home.windowVault().session()->tempFiles().cleanupAll();
    home.noteActions().setAttachmentOpener(openUrlInSystem);
    finish(store.flushResourceRegistry());
    settle();
}

// Duplicating the open note copies what was just typed into it, and moving the open note to
// the trash takes what was typed since with it: each writes the pane's last edits first.
TEST_F(HomePageNoteActionsTest, DuplicateAndTrashWriteTheOpenNotesLastEditsFirst) {
    // The editor's draft tick runs on the clock: held still, what is typed stays in the editor
    // until the action itself writes it, however slow the machine.
    manualClock();
    HomePage& home = openWith({QStringLiteral("Plan"), QStringLiteral("Other")});
    const std::shared_ptr<NoteEntry> plan = listed(home, QStringLiteral("Plan"));
    ASSERT_TRUE(plan);
    finish(home.windowNotes().openNote(plan->id()));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded() && home.pane()->note().id() == plan->id(); }));
    NoteService& notes = home.windowVault().session()->noteService();
    auto storedText = [&](const QString& id) {
        const std::optional<json::Object> doc = finish(home.windowVault().session()->notes().read({id, std::nullopt}));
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
    ASSERT_TRUE(home.windowVault().session()->store().findRecord(copy->id())->trashed);
    ASSERT_TRUE(waitUntil([&] { return !notes.isNoteBusy(copy->id()); }));
    EXPECT_TRUE(storedText(copy->id()).endsWith(QStringLiteral(" one two"))) << storedText(copy->id()).toStdString();
    // Nothing of it was written back among the live notes after it left.
    EXPECT_FALSE(QFile::exists(QDir(folder(QStringLiteral("Actions"))).filePath(QStringLiteral("notes/%1.json.enc").arg(copy->id()))));
    finish(home.windowVault().session()->store().flushResourceRegistry());
    // The page's timers stand on the held clock: they go before it does.
    settle();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

// Duplicating, from the main window, a note that is open in a window of its own copies what was
// just typed there: that window's editor had not handed it on yet, and the copy holds it.
TEST_F(HomePageNoteActionsTest, DuplicatingANoteOpenInItsOwnWindowCopiesWhatWaitsThere) {
    manualClock();  // the editors' draft ticks stand still
    installSubWindowFactory();
    HomePage& home = openWith({QStringLiteral("Plan"), QStringLiteral("Other")});
    MainWindowCalls calls([&home] { return home.windowVault().session(); });
    calls.install();
    const std::shared_ptr<NoteEntry> plan = listed(home, QStringLiteral("Plan"));
    ASSERT_TRUE(plan);
    finish(home.windowNotes().openNote(plan->id()));
    tabs::TabsController& tabs = home.editorArea()->tabs();
    finish(home.noteActions().popoutTab(tabs.indexOf(plan->noteId())));
    ASSERT_EQ(tabs.indexOf(plan->noteId()), -1);
    EditorWindow* noteWindow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<EditorWindow*>(w); e && e->pane() && e->pane()->isLoaded()) noteWindow = e;
        return noteWindow != nullptr;
    }));
    NoteService& notes = home.windowVault().session()->noteService();
    ASSERT_TRUE(waitUntil([&] { return !notes.isNoteBusy(plan->id()); }));
    ASSERT_TRUE(test::typeIntoPane(*noteWindow->pane(), QStringLiteral(" typed there")));
    noteWindow->pane()->richEditor()->flushAfterFrame();  // typed, no draft handed on yet
    ASSERT_FALSE(notes.hasPendingPrimaryJson(plan->id()));

    finish(menu(home).onDuplicateNote(plan));
    const std::shared_ptr<NoteEntry> copy = listed(home, QStringLiteral("Plan - Copy"));
    ASSERT_TRUE(copy);
    const std::optional<json::Object> doc = finish(home.windowVault().session()->notes().read({copy->id(), std::nullopt}));
    ASSERT_TRUE(doc);
    const QString text = test::docLines(doc->at("doc").as_object()).join(QLatin1Char('|'));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" typed there"))) << text.toStdString();
    EXPECT_TRUE(snackShows(home, QStringLiteral("Note duplicated")));
    finish(home.windowVault().session()->store().flushResourceRegistry());
    // The page's and the window's timers stand on the held clock: they go before it does.
    settle();
    WindowHost::instance().resetForTesting();
    window.reset();
    app.reset();
    if (VaultSession* s = VaultSession::current()) run(s->close());
}

// Single-tab mode: "Move to Trash" on a note locked by its own password asks that password
// before anything shows (a cancel leaves the open note as it was), then the trash question; a
// cancelled question shows the note open before again, and OK trashes the note.
TEST_F(HomePageNoteActionsTest, TrashingANotePasswordNoteAsksItsPasswordFirstAndACancelRestoresTheOpenNote) {
    HomePage& home = openWith({QStringLiteral("Open"), QStringLiteral("Secret")}, false);
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
    const QString openId = listed(home, QStringLiteral("Open"))->id();
    const QString secretId = listed(home, QStringLiteral("Secret"))->id();
    dialogs.newNotePasswords = {DialogService::NewPassword{QStringLiteral("np"), QStringLiteral("the hint")}};
    finish(menu(home).onSetNotePassword(listed(home, QStringLiteral("Secret"))));
    ASSERT_TRUE(session->store().hasNotePassword(secretId));
    auto relockAndShowOpen = [&] {
        finish(home.windowVault().lockAllNotes());
        ASSERT_FALSE(session->files().getCachedNpPassword(secretId));
        finish(home.windowNotes().openNote(openId));
        ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->note().id() == openId && home.pane()->isLoaded(); }));
        dialogs.questions.clear();
        dialogs.validatorAnswers.clear();
    };
    const auto paneShows = [&](const QString& id) {
        return waitUntil([&] { return home.pane() && home.pane()->note().id() == id && home.pane()->isLoaded(); });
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

namespace {

// The window as the note actions see it, without a page: a session the test sets and takes
// away, and the rescans counted. What these tests do not reach is refused loudly.
class BareHost final : public NoteActions::Host {
public:
    std::shared_ptr<VaultSession> vault;
    int rescans = 0;
    std::shared_ptr<VaultSession> session() const override { return vault; }
    std::optional<QString> vaultDir() const override { return vault ? std::optional(vault->vaultPath()) : std::nullopt; }
    bool ensureUnlockedOrSnack(const QString&) override { return vault != nullptr; }
    std::shared_ptr<NoteEntry> currentEntry() const override { return nullptr; }
    EditorPane* pane() const override { return nullptr; }
    EditorPane* paneOfNote(const NoteEntry&) const override { return nullptr; }
    int tabOfNote(const NoteEntry&) const override { return -1; }
    std::shared_ptr<NoteEntry> openEntry(const QString&) const override { return nullptr; }
    EditorArea& editorArea() const override { throw std::logic_error("no editor area here"); }
    explorer::NoteListEngine& listEngine() const override { throw std::logic_error("no list here"); }
    NoteListPanel* noteListPanel() const override { return nullptr; }
    tabs::MetaSaveController& metaSave() const override { throw std::logic_error("no metadata save here"); }
    tabs::StyleHintsStore& styleHints() const override { throw std::logic_error("no style hints here"); }
    SnackBar* snackBar() const override { return nullptr; }
    void showSnack(const QString& text, int) override { snacks << text; }
    QCoro::Task<void> rescan() override {
        ++rescans;
        co_return;
    }
    QCoro::Task<void> openNote(QString) override { co_return; }
    QCoro::Task<void> openLinkedNote(QString) override { co_return; }
    QCoro::Task<void> importDocuments() override { co_return; }
    void rebuild() override {}
    QStringList snacks;
};

}  // namespace

// The actions ask their host for the session at each call: once the window's vault is gone
// (closed, switched, locked away), a write goes nowhere rather than into the vault it had before.
TEST_F(HomePageTest, TheNoteActionsAskTheirHostForTheSessionAtEachCall) {
    const QString vault = folder(QStringLiteral("Bare"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    test::TestVaultSession session(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
    const QList<IndexRecord> records = session->store().records();
    ASSERT_EQ(records.size(), 1);
    const QString id = records.front().id;
    const qint64 updated = records.front().updated;
    app = std::make_unique<NotesApp>(settings);
    QWidget page;
    BareHost host;
    NoteActions actions(*app, page, host);

    host.vault = session.shared();
    run(actions.writeNoteTags(id, {QStringLiteral("Travel")}));
    EXPECT_EQ(session->store().findRecord(id)->tags, QStringList{QStringLiteral("Travel")});
    EXPECT_EQ(session->store().findRecord(id)->updated, updated);  // tags are no edit of the note
    EXPECT_EQ(host.rescans, 1);

    host.vault.reset();
    run(actions.writeNoteTags(id, {QStringLiteral("Work")}));
    EXPECT_EQ(session->store().findRecord(id)->tags, QStringList{QStringLiteral("Travel")});
    EXPECT_EQ(host.rescans, 1);
    EXPECT_TRUE(host.snacks.isEmpty());
}
