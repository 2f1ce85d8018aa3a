#include "ui/editor_pane/editor_pane.h"

#include "core/history/note_history_service.h"
#include "models/primary_note_document.h"
#include "pane_fixture.h"
#include "pane_text.h"
#include "quiet_dialogs.h"
#include "services/notes/file_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "settle.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/password_form.h"
#include "widgets/rich_doc_editor/link_opening.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

// Handing the pane another note: the old note's typing is on disk before the new note shows,
// and a late draft of the old editor changes neither note.
TEST_F(EditorPaneTest, SwitchingWritesTheOldNoteBeforeTheNewOneShows) {
    auto a = noteWith(QStringLiteral("A"), {"alpha"});
    auto b = noteWith(QStringLiteral("B"), {"beta"});
    auto pane = paneFor(a);
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" typed")));
    const quint64 oldGeneration = pane->loadGeneration();
    QStringList onDiskWhenShown;
    QObject::connect(pane.get(), &EditorPane::loaded, [&] { onDiskWhenShown = textsOf(onDisk(a->id())); });
    run(pane->setNote(b));
    EXPECT_EQ(onDiskWhenShown, QStringList{"alpha typed"});
    EXPECT_EQ(pane->note().id(), b->id());
    ASSERT_NE(pane->richEditor(), nullptr);
    EXPECT_EQ(pane->text().trimmed(), "beta");

    pane->saveChain().intake(draftOf({"stale"}), oldGeneration, a);
    EXPECT_FALSE(notes().hasPendingPrimaryJson(a->id()));
    EXPECT_FALSE(notes().hasPendingPrimaryJson(b->id()));
    EXPECT_EQ(textsOf(onDisk(a->id())), QStringList{"alpha typed"});
    EXPECT_EQ(textsOf(onDisk(b->id())), QStringList{"beta"});
}

// The first document: the stored one always wins; a stored draft only when it was made from the
// body the note has now (a stale one stays on disk); else the body. A note with its own password
// that is not unlocked reads nothing stored.
TEST_F(EditorPaneTest, TheFirstDocumentIsChosenByWhatIsStoredAndWhetherTheDraftIsCurrent) {
    auto looseNote = [&](const QString& name, const QString& body) {
        return std::make_shared<NoteEntry>(tmp_.file("loose/" + name + ".md"),
                                           NoteMeta(name, false, NoteKind::note, 0, {}), body);
    };
    auto storeDraft = [&](const std::shared_ptr<NoteEntry>& note, const QStringList& lines, bool encrypt) {
        // The draft writer's debounce runs on the test's clock: advanced until the save is done.
        bool done = false;
        auto wait = [](QCoro::Task<void> save, bool* flag) -> QCoro::Task<void> {
            co_await save;
            *flag = true;
        };
        auto waiting = wait(notes().saveDraftPayloadJson(note, json::write(draftMapForDoc(docMap(lines), 1)), encrypt), &done);
        ASSERT_TRUE(advanceUntil(*clock_, [&] { return done; }, 100, 20000));
    };
    PaneLoader loader;
    auto choose = [&](std::shared_ptr<NoteEntry> note) { return run(loader.run(note, PaneVault(paneSession()), [] { return true; })); };

    auto stored = noteWith(QStringLiteral("Stored"), {"from the document"});
    storeDraft(stored, {"newer draft"}, true);
    std::optional<PaneLoadChoice> c = choose(stored);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->source, PaneLoadChoice::Source::primary);
    ASSERT_TRUE(c->primaryDoc);
    EXPECT_EQ(docLines(*c->primaryDoc), QStringList{"from the document"});
    EXPECT_FALSE(c->emitInitialDraft);

    auto current = looseNote(QStringLiteral("current"), QStringLiteral("body"));
    storeDraft(current, {"draft text"}, false);
    c = choose(current);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->source, PaneLoadChoice::Source::draft);
    ASSERT_TRUE(c->draftJson);
    EXPECT_TRUE(c->draftJson->contains(QStringLiteral("draft text")));

    auto stale = looseNote(QStringLiteral("stale"), QStringLiteral("old body"));
    storeDraft(stale, {"made from the old body"}, false);
    stale->setBody(QStringLiteral("changed by sync"));
    c = choose(stale);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->source, PaneLoadChoice::Source::body);
    EXPECT_TRUE(c->staleDraftKept);
    EXPECT_EQ(c->baseMarkdown, "changed by sync");
    EXPECT_TRUE(QFile::exists(NoteDrafts::draftFileForNote(*stale)));

    c = choose(looseNote(QStringLiteral("fresh"), QStringLiteral("only a body")));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->source, PaneLoadChoice::Source::body);
    EXPECT_FALSE(c->staleDraftKept);

    auto locked = noteWith(QStringLiteral("Locked"), {"secret"});
    run(repo_->setNotePassword(locked->id(), QStringLiteral("np"), std::nullopt));
    locked->meta.hasNp = true;
    c = choose(locked);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->locked);
    EXPECT_FALSE(c->primaryDoc);
    EXPECT_FALSE(c->draftJson);
}

namespace {
// Answers the note password dialog with the typed passwords in turn, each through its validator.
class PasswordDialogs final : public skerrow::test::QuietDialogs {
public:
    std::deque<QString> typed;
    QStringList answers;  // "" for accepted
    std::optional<Unlock> asked;
    QCoro::Task<UnlockAnswer> askPassword(QWidget*, Unlock request) override {
        asked = request;
        while (!typed.empty()) {
            const QString t = typed.front();
            typed.pop_front();
            const std::optional<QString> error = co_await request.validator(t);
            answers << error.value_or(QString());
            if (!error) co_return UnlockAnswer{t, false};
        }
        co_return UnlockAnswer{};
    }
};
}  // namespace

class LockedNotePaneTest : public EditorPaneTest {
protected:
    // A note with its own password ("np", hinted) that was not entered in this session.
    std::shared_ptr<NoteEntry> lockedNote() {
        auto note = noteWith(QStringLiteral("Locked"), {"secret line"});
        run(repo_->setNotePassword(note->id(), QStringLiteral("np"), QStringLiteral("the hint")));
        note->meta.hasNp = true;
        VaultSession::require().files().clearSessionCache(note->id());
        return note;
    }
    // Types into the prompt's field and presses Enter; waits until the try is answered.
    void submit(PasswordForm& form, const QString& text) {
        form.field()->clear();
        QTest::keyClicks(form.field(), text);
        QTest::keyClick(form.field(), Qt::Key_Return);
        ASSERT_TRUE(settle([&] { return !form.busy(); }));
    }
    bool opened(EditorPane& pane) {
        return advanceUntilWithin(*clock_, [&] { return !pane.isLocked() && pane.richEditor(); });
    }
};

// A locked note shows its password form in place of the content: named field with the
// keyboard, the hint, a clear error for an empty or wrong password (the note stays locked and
// nothing is cached), and the right password opens the content, which saves as before.
TEST_F(LockedNotePaneTest, ThePanesPasswordFieldOpensTheNoteOnlyWithItsPassword) {
    auto note = lockedNote();
    auto pane = paneFor(note);
    ASSERT_TRUE(pane->isLocked());
    EXPECT_EQ(pane->richEditor(), nullptr);
    PasswordForm* form = pane->passwordPrompt();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->field()->accessibleName(), QStringLiteral("Note Password"));
    EXPECT_TRUE(form->hintLabel()->isVisible());
    EXPECT_TRUE(form->hintLabel()->text().contains(QStringLiteral("the hint")));
    QApplication::setActiveWindow(pane.get());
    pane->focusEditor();
    EXPECT_EQ(QApplication::focusWidget(), form->field());

    const struct {
        QString typed;
        QString error;
    } wrong[] = {
        {QString(), QStringLiteral("Please enter the note password")},
        {QStringLiteral("not it"), QStringLiteral("Incorrect note password. Please try again.")},
    };
    for (const auto& c : wrong) {
        submit(*form, c.typed);
        EXPECT_EQ(form->errorText(), c.error) << c.typed.toStdString();
        EXPECT_TRUE(pane->isLocked());
        EXPECT_EQ(pane->richEditor(), nullptr);
        EXPECT_FALSE(VaultSession::require().files().getCachedNpPassword(note->id()));
    }

    submit(*form, QStringLiteral("np"));
    EXPECT_TRUE(form->errorText().isEmpty());
    ASSERT_TRUE(opened(*pane));
    EXPECT_EQ(pane->text().trimmed(), QStringLiteral("secret line"));
    EXPECT_EQ(VaultSession::require().files().getCachedNpPassword(note->id()), std::optional<QString>(QStringLiteral("np")));
    quiet(*pane);
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" typed")));
    run(pane->flushSaveChainAsync());
    EXPECT_EQ(textsOf(onDisk(note->id(), QStringLiteral("np"))), QStringList{"secret line typed"});
    EXPECT_TRUE(repo_->hasNotePassword(note->id()));
}

// "Unlock Note" on a locked note asks for its password (with the hint, each try checked) and
// opens the note; it never removes the password. Cancelled, the note stays locked.
TEST_F(LockedNotePaneTest, UnlockNoteAsksForThePasswordAndOpensTheNote) {
    PasswordDialogs dialogs;
    DialogService::install(&dialogs);
    auto note = lockedNote();
    auto pane = paneFor(note);
    ASSERT_TRUE(pane->isLocked());

    run(pane->toggleNoteLock());
    ASSERT_TRUE(dialogs.asked);
    EXPECT_EQ(dialogs.asked->title, QStringLiteral("Unlock Note"));
    EXPECT_EQ(dialogs.asked->fieldLabel, QStringLiteral("Note Password"));
    EXPECT_EQ(dialogs.asked->hint, std::optional<QString>(QStringLiteral("the hint")));
    EXPECT_TRUE(pane->isLocked());

    dialogs.typed = {QStringLiteral("wrong"), QStringLiteral("np")};
    run(pane->toggleNoteLock());
    EXPECT_EQ(dialogs.answers, (QStringList{QStringLiteral("Incorrect note password. Please try again."), QString()}));
    ASSERT_TRUE(opened(*pane));
    EXPECT_EQ(pane->text().trimmed(), QStringLiteral("secret line"));
    EXPECT_TRUE(repo_->hasNotePassword(note->id()));
    EXPECT_TRUE(note->meta.hasNp);
    DialogService::install(nullptr);
}

// A cached password that no longer opens the note (changed elsewhere) is dropped and the note
// stays locked: it never opens as an empty editor whose first draft would replace it.
TEST_F(LockedNotePaneTest, AStaleCachedPasswordLeavesTheNoteLockedAndUntouched) {
    auto note = lockedNote();
    VaultSession::require().files().cacheNpPassword(note->id(), QStringLiteral("an old one"));
    auto pane = paneFor(note);
    EXPECT_TRUE(pane->isLocked());
    EXPECT_NE(pane->passwordPrompt(), nullptr);
    EXPECT_FALSE(VaultSession::require().files().getCachedNpPassword(note->id()));
    advanceUntil(*clock_, [] { return false; }, 200, 3000);
    run(notes().flushPrimaryJson(note->id()));
    EXPECT_EQ(textsOf(onDisk(note->id(), QStringLiteral("np"))), QStringList{"secret line"});
}

// The stored document's metadata: present keys only, zoom clamped, a drop cap never switched off.
TEST(PanePrimaryMeta, CopiesPresentKeysClampsTheZoomAndKeepsADropCap) {
    NoteMeta meta(QStringLiteral("T"), false, NoteKind::note, 0, {});
    meta.dropCapEnabled = true;
    meta.subtitle = QStringLiteral("kept");
    applyPrimaryMeta(meta, json::parseObject(QStringLiteral(R"({"page_zoom":9,"drop_cap_enabled":false,"title_align":"center"})")));
    EXPECT_EQ(meta.pageZoom, 4.0);
    EXPECT_TRUE(meta.dropCapEnabled);
    EXPECT_EQ(meta.subtitle, QStringLiteral("kept"));
    EXPECT_EQ(meta.titleAlign, QStringLiteral("center"));
    applyPrimaryMeta(meta, json::Object());
    EXPECT_EQ(meta.pageZoom, 1.0);
}

// A controller whose editor is gone drops commands and answers empty values.
TEST_F(EditorPaneTest, TheControllerNeverReachesAnEditorThatIsGone) {
    auto note = noteWith(QStringLiteral("Gone"), {"x"});
    auto pane = paneFor(note);
    QPointer<rich::WysController> controller = &pane->controller();
    ASSERT_TRUE(controller->isAttached());
    delete pane->richEditor();
    EXPECT_FALSE(controller->isAttached());
    EXPECT_FALSE(controller->bold());
    EXPECT_FALSE(controller->flushDraftNow());
    EXPECT_EQ(controller->exportMarkdownNow(true), QString());
    EXPECT_FALSE(controller->getCurrentDraftJson());
}

// A stored note emits no draft when it opens, so the first draft may already carry typing:
// it counts as a change (the owner hears of it, the history is due a snapshot).
TEST_F(EditorPaneTest, TheFirstDraftAfterOpeningCountsAsAChange) {
    auto note = noteWith(QStringLiteral("First"), {"alpha"});
    EditorPane::Inputs in;
    in.session = paneSession();
    in.host = &host;
    EditorPane pane(note, in);
    pane.resize(800, 600);
    pane.show();
    run(pane.load());
    int changes = 0;
    QObject::connect(&pane, &EditorPane::changed, [&] { ++changes; });
    ASSERT_TRUE(typeIntoPane(pane, QStringLiteral(" typed")));
    pane.richEditor()->flushAfterFrame();
    pane.controller().flushDraftNow();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(pane.history().isDirty());
    // A draft of the document as opened is none.
    auto clean = noteWith(QStringLiteral("Clean"), {"beta"});
    EditorPane untouched(clean, in);
    run(untouched.load());
    QObject::connect(&untouched, &EditorPane::changed, [&] { ++changes; });
    untouched.controller().forceEmitDraft();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(untouched.history().isDirty());
}

namespace {
// Answers the window's questions from a list (no once it runs out); other dialogs are not asked here.
class AnsweringDialogs final : public skerrow::test::QuietDialogs {
public:
    std::deque<bool> answers;
    QStringList texts;
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        texts << q.text;
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty()) answers.pop_front();
        co_return yes;
    }
};
}  // namespace

// A local file linked from a note opens only after the window asked, naming the path.
TEST_F(EditorPaneTest, ALocalFileLinkOpensOnlyAfterTheQuestion) {
    AnsweringDialogs dialogs;
    DialogService::install(&dialogs);
    auto pane = paneFor(noteWith(QStringLiteral("Links"), {"x"}));
    QStringList opened;
    LinkLaunchHooks hooks = rich::editorLinkHooks(*pane->richEditor());
    hooks.opener = [&](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    dialogs.answers = {false, true};
    EXPECT_EQ(run(safeLaunchUrl(QStringLiteral("file:///tmp/report.pdf"), hooks)), LinkLaunchResult::declined);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(run(safeLaunchUrl(QStringLiteral("file:///tmp/report.pdf"), hooks)), LinkLaunchResult::opened);
    EXPECT_EQ(opened, QStringList{"file:///tmp/report.pdf"});
    ASSERT_EQ(dialogs.texts.size(), 2);
    EXPECT_TRUE(dialogs.texts.front().contains(QStringLiteral("/tmp/report.pdf")));
    DialogService::install(nullptr);
}

// Metadata the list keeps in the index (hidden, aliases) survives the pane's saves, also when
// the pane's entry was built without it (a note window reads only the document's front matter).
TEST_F(EditorPaneTest, IndexOnlyMetadataSurvivesEditingAndSaving) {
    auto listed = noteWith(QStringLiteral("Kept"), {"alpha"});
    notes::SetMetadataRequest r;
    r.noteId = listed->id();
    r.hidden = true;
    r.aliases = QStringList{QStringLiteral("Other name")};
    run((*session_)->notes().setMetadata(std::move(r)));
    auto entry = std::make_shared<NoteEntry>(listed->noteId(), listed->vaultDir(), NoteMeta(QStringLiteral("Kept"), false, NoteKind::note, 0, {}), QString());
    {
        auto pane = paneFor(entry);
        ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" edited")));
        run(pane->flushSaveChainAsync());
    }
    const std::optional<IndexRecord> record = repo_->findRecord(listed->id());
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->hidden);
    EXPECT_EQ(record->aliases, QStringList{"Other name"});
    EXPECT_EQ(textsOf(onDisk(listed->id())), QStringList{"alpha edited"});
    const NoteMeta stored = noteMetaFromPrimaryDocument(onDisk(listed->id()));
    EXPECT_TRUE(stored.hidden);
    EXPECT_EQ(stored.aliases, QStringList{"Other name"});
}
