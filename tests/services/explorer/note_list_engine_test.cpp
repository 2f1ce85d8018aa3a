#include "services/explorer/note_list_engine.h"

#include "core/derived/derived_service.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "models/primary_note_document.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/explorer/reference_preview.h"
#include "services/notes/file_service.h"
#include "services/session/knowledge_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/reminders/reminder_store.h"
#include "services/session/vault_derived_index.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

QStringList titles(const EntryList& list) {
    QStringList out;
    for (const Entry& e : list) out << e->meta.title;
    return out;
}

Entry entry(const QString& id, bool hasNp = false, bool hidden = false) {
    NoteMetaOptions o;
    o.hasNp = hasNp;
    o.hidden = hidden;
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + id + QStringLiteral(".md.enc"),
                                       NoteMeta(id, false, NoteKind::note, 1, {}, o), kMaskedBody, std::nullopt, true);
}

class NoteListEngineTest : public ::testing::Test {
protected:
    NoteListEngineTest() {
        AppPaths::setAppDataDirOverride(settingsDir.path());
        a = vault.add({.title = "Alpha", .updatedMs = 3000});
        b = vault.add({.title = "Beta", .updatedMs = 2000});
        c = vault.add({.title = "Gamma", .updatedMs = 1000});
    }
    ~NoteListEngineTest() override { AppPaths::setAppDataDirOverride({}); }
    QString path(const QString& id) const { return vault.path() + "/notes/" + id + ".md.enc"; }
    json::Object pinFile() const {
        return json::parseUtf8(test::readFile(QDir(vault.path()).filePath("pin_order.json"))).as_object();
    }

    test::TempDir settingsDir;
    TestVault vault;
    QString a, b, c;
};

}  // namespace

TEST(RestoreTargetTest, PicksTheNoteAScanOpens) {
    const EntryList notes = {entry("first"), entry("locked", true), entry("hidden", false, true), entry("plain")};
    struct Case {
        std::optional<NoteId> current;
        std::optional<QString> lastOpened;
        QString expected;  // empty: nothing is opened
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "first"},
        {std::nullopt, QStringLiteral("plain"), "plain"},
        {std::nullopt, QStringLiteral("locked"), "first"},  // a note password: the first note instead
        {std::nullopt, QStringLiteral("hidden"), "first"},
        {std::nullopt, QStringLiteral("gone"), "first"},
        {NoteId(QStringLiteral("plain")), QStringLiteral("first"), ""},  // the shown note stays
        {NoteId(QStringLiteral("deleted")), QStringLiteral("plain"), "first"},
    };
    for (const Case& k : cases) {
        const Entry got = restoreTarget(notes, k.current, k.lastOpened);
        EXPECT_EQ(got ? got->id() : QString(), k.expected) << (k.current ? k.current->toString() : "-").toStdString() << " "
                                                           << k.lastOpened.value_or("-").toStdString();
    }
    EXPECT_EQ(restoreTarget({}, std::nullopt, QStringLiteral("x")), nullptr);
}

// The pin reaches the list, the open editor's entry, the note's index record and document, and
// "pin_order.json"; a pin taken away and given again goes to the end of the pinned group.
TEST_F(NoteListEngineTest, TogglingPinsStoresAndOrdersThem) {
    NoteListEngine engine;
    const Entry openCopy = entry("copy");
    auto openGamma = std::make_shared<NoteEntry>(path(c), NoteMeta("Gamma", false, NoteKind::note, 1, {}), QString());
    engine.attach(vault.sessionShared(), {.openEntry = [&](const QString& id) { return id == c ? openGamma : nullptr; }});
    int told = 0;
    engine.addListener([&] { ++told; });
    run(engine.scan());
    EXPECT_EQ(titles(engine.notes()), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_GT(told, 0);

    EXPECT_EQ(run(engine.togglePin(NoteId(c))), true);
    EXPECT_TRUE(openGamma->meta.pinned);
    EXPECT_EQ(run(engine.togglePin(NoteId(b))), true);
    EXPECT_EQ(titles(engine.notes()), (QStringList{"Gamma", "Beta", "Alpha"}));
    EXPECT_TRUE(vault.store().findRecord(c)->pinned);
    EXPECT_EQ(pinFile().at(path(c).toStdString()).as_int64(), 0);
    EXPECT_EQ(pinFile().at(path(b).toStdString()).as_int64(), 1);

    EXPECT_EQ(run(engine.togglePin(NoteId(c))), false);
    EXPECT_FALSE(openGamma->meta.pinned);
    EXPECT_FALSE(vault.store().findRecord(c)->pinned);
    EXPECT_FALSE(pinFile().contains(path(c).toStdString()));
    EXPECT_EQ(run(engine.togglePin(NoteId(c))), true);
    EXPECT_EQ(pinFile().at(path(c).toStdString()).as_int64(), 2);
    EXPECT_EQ(titles(engine.notes()), (QStringList{"Beta", "Gamma", "Alpha"}));

    // A new scan reads the flags back from the index and the order from the pin numbers.
    run(engine.scan());
    EXPECT_EQ(titles(engine.notes()), (QStringList{"Beta", "Gamma", "Alpha"}));
    const std::optional<json::Object> doc = run(vault.session().notes().read({b, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(noteMetaFromPrimaryDocument(*doc).pinned);

    EXPECT_EQ(run(engine.togglePin(NoteId(QStringLiteral("nothing")))), std::nullopt);
}

// A note open only through the session's open notes (a note window, no tab of the page) gets
// the pin too, so that its holder's next save keeps the flag.
TEST_F(NoteListEngineTest, APinReachesTheSessionsOpenNoteWithoutAHook) {
    NoteListEngine engine;
    engine.attach(vault.sessionShared());
    run(engine.scan());
    const NoteId id(c);
    auto window = std::make_shared<NoteEntry>(id, vault.path(), NoteMeta("Gamma", false, NoteKind::note, 1, {}), QString());
    OpenNotes::Hold hold = vault.session().openNotes().hold(id, [window] { return window; });
    ASSERT_EQ(engine.openEntry(id), window);
    EXPECT_EQ(run(engine.togglePin(id)), true);
    EXPECT_TRUE(window->meta.pinned);
    EXPECT_TRUE(vault.store().findRecord(c)->pinned);
    EXPECT_EQ(run(engine.togglePin(id)), false);
    EXPECT_FALSE(window->meta.pinned);
    hold.release();
    engine.detach();
}

TEST_F(NoteListEngineTest, AttachingInstallsTheTagRewritesAndDetachingEmptiesTheList) {
    NoteListEngine engine;
    const QString tagged = vault.add({.title = "Tagged", .tags = {"old"}});
    engine.attach(vault.sessionShared());
    run(engine.scan());
    EXPECT_EQ(engine.catalog()->allTags(), QStringList{"old"});
    TagServiceV2& tags = vault.session().tags();
    ASSERT_TRUE(tags.onRenameTagInNotes);
    EXPECT_EQ(run(tags.onRenameTagInNotes("old", "new")).renamed, 1);
    EXPECT_EQ(vault.store().findRecord(tagged)->tags, QStringList{"new"});

    engine.query().setSearchText(QStringLiteral("  ALP "));
    EXPECT_EQ(titles(engine.shown(QDateTime::currentDateTime())), QStringList{"Alpha"});
    engine.detach();
    EXPECT_TRUE(engine.notes().empty());
    EXPECT_TRUE(engine.shown(QDateTime::currentDateTime()).empty());
    run(engine.scan());  // nothing to list without a vault
    EXPECT_TRUE(engine.notes().empty());
    EXPECT_EQ(engine.query().searchText(), QStringLiteral("  ALP "));  // the query outlives the vault
}

// Switching writes "navPrefs" at once; switching to where the list already is writes nothing.
TEST_F(NoteListEngineTest, NavigationChangesAreSavedAndRestored) {
    const QString settingsFile = settingsDir.file("app_settings.json");
    {
        NoteListEngine engine;
        engine.loadNavPrefs(AppSettings(), "2024-05-10");
        EXPECT_EQ(engine.nav().listMode, ListMode::titles);
        EXPECT_FALSE(engine.switchToListMode(ListMode::titles));
        EXPECT_FALSE(QFile::exists(settingsFile));
        EXPECT_TRUE(engine.switchToListMode(ListMode::dateTree));
        ASSERT_TRUE(test::settle([&] { return QFile::exists(settingsFile); }));
        EXPECT_TRUE(engine.switchToDimension(NavDimension::time));
        EXPECT_EQ(engine.nav().listMode, ListMode::calendar);
        EXPECT_TRUE(engine.switchToDimension(NavDimension::all));
        EXPECT_EQ(engine.nav().listMode, ListMode::dateTree);
        test::drain();
    }
    NoteListEngine restored;
    restored.loadNavPrefs(AppSettings(), "2024-05-10");
    EXPECT_EQ(restored.nav().dimension, NavDimension::all);
    EXPECT_EQ(restored.nav().listMode, ListMode::dateTree);
}

// The editors' reference preview over a real vault: the note's document text from the
// heading on, its tags in front; a note password without a cached password gives the lock text.
TEST_F(NoteListEngineTest, ReferencePreviewReadsTheVaultsNotes) {
    vault.add({.title = "Trip", .body = "intro line\n\n## Packing\n\nboots and maps", .tags = {"travel"}});
    const QString diary = vault.add({.title = "Diary", .body = "private words", .notePassword = QStringLiteral("np")});
    NoteListEngine engine;
    EXPECT_EQ(run(engine.previewReference("Trip")), std::nullopt);  // no vault yet
    engine.attach(vault.sessionShared());
    run(engine.scan());
    const std::optional<QString> whole = run(engine.previewReference("trip"));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->startsWith("`#travel`\n\nintro line")) << whole->toStdString();
    const std::optional<QString> packing = run(engine.previewReference("Trip#packing"));
    ASSERT_TRUE(packing);
    EXPECT_FALSE(packing->contains("intro line"));
    EXPECT_TRUE(packing->contains("boots and maps"));
    vault.session().files().clearSessionCache(diary);
    EXPECT_EQ(run(engine.previewReference("Diary")), ReferencePreview::lockedText());
    vault.session().files().cacheNpPassword(diary, QStringLiteral("np"));
    EXPECT_EQ(run(engine.previewReference("Diary")), QStringLiteral("private words"));
    EXPECT_EQ(run(engine.previewReference("Nobody")), std::nullopt);
}

TEST_F(NoteListEngineTest, AScanBindsTheRemindersAndRebuildsTheLinkIndex) {
    const IndexRecord linking = run(vault.store().create("note", {}, "Linking", "see [[Alpha]]"));
    QDir().mkpath(vault.path() + "/reminders");
    StandaloneReminder r;
    r.id = "r1";
    r.startAtMs = 5;
    QFile f(vault.path() + "/reminders/r1.json.enc");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(vault.store().encryptWithMk(json::write(r.toJson())).toUtf8());
    f.close();

    NoteListEngine engine;
    engine.attach(vault.sessionShared());
    log::Capture lines;
    run(engine.scan());
    EXPECT_TRUE(vault.session().reminders().isReady());
    EXPECT_TRUE(vault.session().reminders().encrypted());
    EXPECT_EQ(vault.session().reminders().count(), 1);
    EXPECT_TRUE(lines.contains("[Scan] ReminderStore lazy-init: 1 reminders"));
    ASSERT_TRUE(test::settle([&] { return !vault.session().knowledge().rebuilding(); }));
    EXPECT_EQ(vault.session().knowledge().getBacklinksFor("alpha"), QSet<QString>{linking.id});

    // A ready store of this vault is left as it is by later scans.
    run(vault.session().reminders().remove("r1"));
    log::Capture later;
    run(engine.scan());
    EXPECT_FALSE(later.contains("lazy-init"));
}

TEST_F(NoteListEngineTest, ADiscoveredTopicTagsEveryListedNoteInTheIndex) {
    const QString tagged = vault.add({.title = "Tagged", .tags = {"travel"}, .updatedMs = 4000});
    NoteListEngine engine;
    NoteListEngine::Hooks hooks;
    Entry open;
    hooks.openEntry = [&](const QString& id) { return open && open->id() == id ? open : nullptr; };
    engine.attach(vault.sessionShared(), hooks);
    run(engine.scan());
    open = engine.find(b);
    EXPECT_EQ(run(engine.applyDiscoveredTopic(" travel ", {a, b, tagged, "no-such-note"})), 2);
    // The other notes' tags reached the index, not only the open one: the rescan keeps them all.
    EXPECT_EQ(vault.store().findRecord(a)->tags, QStringList{"travel"});
    EXPECT_EQ(vault.store().findRecord(b)->tags, QStringList{"travel"});
    EXPECT_EQ(vault.store().findRecord(tagged)->tags, QStringList{"travel"});
    EXPECT_EQ(vault.store().findRecord(a)->updated, 3000);  // updated times kept
    EXPECT_EQ(entryTags(*engine.find(a), engine.tagNames()), QStringList{"travel"});
    EXPECT_EQ(entryTags(*open, engine.tagNames()), QStringList{"travel"});
    EXPECT_EQ(engine.catalog()->tagFreq().value("travel"), 3);
    EXPECT_EQ(run(engine.applyDiscoveredTopic("travel", {a})), 0);
}

// An open editor's change reaches the listed entry at once; a pin numbers the note at the end
// of the pinned group and sorts the list, a pin of a numbered note keeps its number, and an
// unpin forgets the number and writes the order even when the note had none.
TEST_F(NoteListEngineTest, AnEditorsFlagsTagsAndKindReachTheListedEntryAndThePinOrder) {
    NoteListEngine engine;
    engine.attach(vault.sessionShared());
    run(engine.scan());
    int told = 0;
    engine.addListener([&] { ++told; });
    // Open in an editor: the note's one entry in the session's open notes.
    std::vector<OpenNotes::Hold> holds;
    const auto opened = [&](const QString& id) {
        auto e = std::make_shared<NoteEntry>(path(id), NoteMeta(engine.find(id)->meta.title, false, NoteKind::note, 1, {}), QString());
        e->meta.tagsV2 = engine.find(id)->meta.tagsV2;
        holds.push_back(vault.session().openNotes().hold(NoteId(id), [e] { return e; }));
        return e;
    };
    const QString pinFilePath = QDir(vault.path()).filePath("pin_order.json");

    const Entry gamma = opened(c);
    gamma->meta.pinned = true;
    gamma->meta.hidden = true;
    gamma->meta.kind = NoteKind::meeting;
    gamma->meta.hasNp = true;
    gamma->setTags({"Work"}, vault.session().tagNames());
    EXPECT_TRUE(run(engine.followEditor(NoteId(c), true)));
    const Entry listed = engine.find(c);
    EXPECT_NE(listed, gamma);
    EXPECT_TRUE(listed->meta.pinned && listed->meta.hidden && listed->meta.hasNp);
    EXPECT_EQ(listed->meta.kind, NoteKind::meeting);
    EXPECT_EQ(listed->tags(engine.tagNames()), QStringList{"Work"});
    EXPECT_EQ(titles(engine.notes()).first(), "Gamma");
    EXPECT_EQ(pinFile().at(path(c).toStdString()).as_int64(), 0);
    EXPECT_GT(told, 0);

    const Entry beta = opened(b);
    beta->meta.pinned = true;
    run(engine.followEditor(NoteId(b), true));
    EXPECT_EQ(pinFile().at(path(b).toStdString()).as_int64(), 1);
    run(engine.followEditor(NoteId(b), true));  // already numbered: kept
    EXPECT_EQ(pinFile().at(path(b).toStdString()).as_int64(), 1);
    EXPECT_EQ(titles(engine.notes()), (QStringList{"Gamma", "Beta", "Alpha"}));

    beta->meta.pinned = false;
    run(engine.followEditor(NoteId(b), true));
    EXPECT_FALSE(pinFile().contains(path(b).toStdString()));
    EXPECT_EQ(titles(engine.notes()), (QStringList{"Gamma", "Alpha", "Beta"}));
    ASSERT_TRUE(QFile::remove(pinFilePath));
    const Entry alpha = opened(a);  // never pinned
    run(engine.followEditor(NoteId(a), true));
    EXPECT_TRUE(QFile::exists(pinFilePath));
    EXPECT_TRUE(pinFile().contains(path(c).toStdString()));

    // A note not open, or open but not listed, is not followed.
    holds.clear();
    EXPECT_FALSE(run(engine.followEditor(NoteId(c), false)));
    const Entry stranger = std::make_shared<NoteEntry>(path("nothing"), NoteMeta("x", false, NoteKind::note, 1, {}), QString());
    holds.push_back(vault.session().openNotes().hold(NoteId(QStringLiteral("nothing")), [stranger] { return stranger; }));
    EXPECT_FALSE(run(engine.followEditor(NoteId(QStringLiteral("nothing")), false)));
}

// A record whose note file is gone leaves the list at the next scan and, told through the note
// door, the search index too: the vault's search no longer offers a note that cannot open.
TEST_F(NoteListEngineTest, ANoteWhoseFileIsGoneLeavesTheListAndTheSearchAtTheNextScan) {
    const QString ghost = vault.add({.title = "Ghost", .body = "haunting words"});
    run(VaultDerivedIndex::initDerivedServices(vault.session(), vault.storeShared(), true));
    const NoteCatalogue& notes = vault.session().notes();
    const std::vector<SearchResult> before = notes.search({QStringLiteral("haunting")});
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(before.front().noteId, ghost);
    ASSERT_TRUE(QFile::remove(vault.path() + "/notes/" + ghost + ".json.enc"));
    NoteListEngine engine;
    engine.attach(vault.sessionShared());
    run(engine.scan());
    EXPECT_EQ(titles(engine.notes()), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_FALSE(vault.store().findRecord(ghost));
    EXPECT_TRUE(notes.search({QStringLiteral("haunting")}).empty());
    EXPECT_TRUE(notes.search({QStringLiteral("Ghost")}).empty());
}

// The derived index's updates redraw the list only while a search is typed: without one its
// hits are read by nothing.
TEST_F(NoteListEngineTest, ADerivedIndexUpdateRedrawsTheListOnlyWhileASearchIsTyped) {
    NoteListEngine engine;
    engine.attach(vault.sessionShared());
    run(engine.scan());
    int told = 0;
    engine.addListener([&] { ++told; });
    DerivedIndexEvents& events = vault.session().derived().updates();
    emit events.updates(DerivedIndexEvent::noteUpdated(a));
    EXPECT_EQ(told, 0);
    engine.query().setSearchText(QStringLiteral("alp"));
    told = 0;
    emit events.updates(DerivedIndexEvent::noteUpdated(a));
    EXPECT_EQ(told, 1);
}

// Opened for the application, the derived index loads only when asked (after the list's first
// paint): until then a search finds by title as while it loads, and once it is in, the same
// search also finds by body without being typed again.
TEST_F(NoteListEngineTest, TheDerivedIndexLoadsOnlyWhenAskedAndASearchTypedMeanwhileFillsInOnceReady) {
    const QString harbour = vault.add({.title = "Delta", .body = "a quiet harbour"});
    const QString folder = vault.path();
    vault.close();
    { test::TestVaultSession indexed(folder, test::kTestVaultPassword, VaultSession::DerivedIndexStart::awaited); }

    test::TestVaultSession session(folder, test::kTestVaultPassword, VaultSession::DerivedIndexStart::afterList);
    NoteListEngine engine;
    engine.attach(session.shared());
    run(engine.scan());
    ASSERT_EQ(engine.notes().size(), 4u);
    test::settle([] { return false; }, 300);  // nothing begins it by itself this soon
    EXPECT_TRUE(session->derivedIndexWaiting());
    EXPECT_FALSE(session->derived().isInitialized());
    EXPECT_FALSE(session->derivedIndexStarted().isDone());

    engine.query().setSearchText(QStringLiteral("harbour"));
    EXPECT_TRUE(engine.filtered().empty());
    engine.query().setSearchText(QStringLiteral("Delta"));
    EXPECT_EQ(titles(engine.filtered()), QStringList{"Delta"});
    engine.query().setSearchText(QStringLiteral("harbour"));

    // The search bar's "Indexing" follows the load: from none of the vault's notes read to its end.
    std::vector<std::optional<std::pair<int, int>>> shown;
    engine.addIndexingListener([&] { shown.push_back(engine.indexing()); });
    session->beginDerivedIndex();
    session->beginDerivedIndex();  // once only
    EXPECT_FALSE(session->derivedIndexWaiting());
    ASSERT_TRUE(test::settle([&] { return session->derivedIndexStarted().isDone(); }));
    ASSERT_TRUE(session->derived().isInitialized());
    ASSERT_EQ(engine.filtered().size(), 1u);
    EXPECT_EQ(engine.filtered().front()->noteId(), NoteId(harbour));
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front(), (std::optional<std::pair<int, int>>(std::pair<int, int>(0, 4))));
    EXPECT_EQ(shown.back(), std::nullopt);
    EXPECT_EQ(engine.indexing(), std::nullopt);
    engine.detach();
}

// Closed before the list painted, the session does not wait for a load that never began.
TEST_F(NoteListEngineTest, ASessionClosedBeforeItsDerivedIndexBeganClosesWithoutIt) {
    const QString folder = vault.path();
    vault.close();
    test::TestVaultSession session(folder, test::kTestVaultPassword, VaultSession::DerivedIndexStart::afterList);
    EXPECT_TRUE(session->derivedIndexWaiting());
    VaultSession::CloseLimits limits;
    limits.restMs = 2000;
    const VaultSession::CloseReport report = session.close(limits);
    EXPECT_FALSE(report.unfinished.contains(QStringLiteral("derived")));
    EXPECT_FALSE(session->derivedIndexWaiting());
    session->beginDerivedIndex();  // closed: begins nothing
    EXPECT_FALSE(session->isOpen());
}

// After links were rewritten the link index is read again from the listed notes.
TEST_F(NoteListEngineTest, TheLinkIndexIsRebuiltOnRequest) {
    NoteListEngine engine;
    run(engine.rebuildLinkIndex());  // detached: nothing
    engine.attach(vault.sessionShared());
    run(engine.scan());
    ASSERT_TRUE(test::settle([&] { return !vault.session().knowledge().rebuilding(); }));
    EXPECT_TRUE(vault.session().knowledge().getBacklinksFor("beta").isEmpty());
    notes::EditRequest edit;
    edit.noteId = a;
    edit.markdown = QStringLiteral("see [[Beta]]");
    run(vault.session().notes().append(std::move(edit)));
    run(engine.rebuildLinkIndex());
    EXPECT_EQ(vault.session().knowledge().getBacklinksFor("beta"), QSet<QString>{a});
}

// The link index is the session's: it goes when its vault closes, and the next vault's starts
// empty and holds that vault's links alone.
TEST_F(NoteListEngineTest, EachVaultSessionHasItsOwnLinkIndex) {
    const QString linker = vault.add({.title = "Linker", .body = "see [[Alpha]]"});
    std::weak_ptr<KnowledgeService> firstIndex;
    {
        NoteListEngine engine;
        engine.attach(vault.sessionShared());
        run(engine.scan());
        ASSERT_TRUE(test::settle([&] { return !vault.session().knowledge().rebuilding(); }));
        ASSERT_EQ(vault.session().knowledge().getBacklinksFor("alpha"), QSet<QString>{linker});
        firstIndex = vault.session().knowledge().weak_from_this();
        engine.detach();
    }
    vault.close();
    EXPECT_TRUE(test::settle([&] { return firstIndex.expired(); }));

    TestVault second;
    const QString other = second.add({.title = "Other", .body = "see [[Beta]]"});
    EXPECT_TRUE(second.session().knowledge().getBacklinksFor("alpha").isEmpty());
    NoteListEngine engine;
    engine.attach(second.sessionShared());
    run(engine.scan());
    ASSERT_TRUE(test::settle([&] { return !second.session().knowledge().rebuilding(); }));
    EXPECT_EQ(second.session().knowledge().getBacklinksFor("beta"), QSet<QString>{other});
    EXPECT_TRUE(second.session().knowledge().getBacklinksFor("alpha").isEmpty());
}

// A pin or unpin whose write fails leaves every view of the note as it was: the list's flag
// and order, the open editor's entry, the index record and "pin_order.json".
TEST_F(NoteListEngineTest, APinToggleWhoseWriteFailsLeavesTheOldState) {
    NoteListEngine engine;
    auto openGamma = std::make_shared<NoteEntry>(path(c), NoteMeta("Gamma", false, NoteKind::note, 1, {}), QString());
    engine.attach(vault.sessionShared(), {.openEntry = [&](const QString& id) { return id == c ? openGamma : nullptr; }});
    run(engine.scan());
    // What the list was last told to show of the note.
    std::optional<bool> shown;
    engine.addListener([&] {
        if (const Entry e = engine.find(c)) shown = e->meta.pinned;
    });
    const auto failWritesOf = [](const QString& id) {
        fileio::setWriteStepHook([id](fileio::WriteStep step, const QString& file) {
            if (step == fileio::WriteStep::syncFile && file.contains(id)) throw IoError(QStringLiteral("disk full"));
        });
    };
    const auto inPinOrder = [&] {
        return QFile::exists(QDir(vault.path()).filePath("pin_order.json")) && pinFile().contains(path(c).toStdString());
    };
    for (const bool wasPinned : {false, true}) {
        SCOPED_TRACE(wasPinned ? "unpinning" : "pinning");
        if (wasPinned) {
            ASSERT_EQ(run(engine.togglePin(NoteId(c))), true);
        }
        const QStringList order = titles(engine.notes());
        ASSERT_EQ(inPinOrder(), wasPinned);
        failWritesOf(c);
        shown.reset();
        EXPECT_ANY_THROW(run(engine.togglePin(NoteId(c))));
        fileio::setWriteStepHook({});
        test::drain(50);  // the pin order's own restoring write
        EXPECT_EQ(titles(engine.notes()), order);
        EXPECT_EQ(shown, std::optional<bool>(wasPinned));
        EXPECT_EQ(engine.find(c)->meta.pinned, wasPinned);
        EXPECT_EQ(openGamma->meta.pinned, wasPinned);
        EXPECT_EQ(vault.store().findRecord(c)->pinned, wasPinned);
        EXPECT_EQ(inPinOrder(), wasPinned);
        // A new scan, from what is stored, shows the same.
        run(engine.scan());
        EXPECT_EQ(titles(engine.notes()), order);
    }
}

namespace {

QHash<QString, QSet<QString>> linkIndexOf(const KnowledgeService& knowledge) {
    QHash<QString, QSet<QString>> out;
    for (const auto& [key, notes] : knowledge.allBacklinks()) out.insert(key, notes);
    return out;
}

// The link index after a scan of the vault in a session opened with that derived index start.
QHash<QString, QSet<QString>> scannedLinks(const QString& folder, VaultSession::DerivedIndexStart derived) {
    test::TestVaultSession session(folder, test::kTestVaultPassword, derived);
    NoteListEngine engine;
    engine.attach(session.shared());
    run(engine.scan());
    KnowledgeService& knowledge = session->knowledge();
    EXPECT_TRUE(test::settle([&] { return !knowledge.rebuilding() && !knowledge.allBacklinks().isEmpty(); }));
    QHash<QString, QSet<QString>> links = linkIndexOf(knowledge);
    engine.detach();
    return links;
}

}  // namespace

// With a current derived index the link index reads only the note changed since it was stored:
// every other note's file is damaged here, and their links still come out as reading every
// intact note gave them.
TEST_F(NoteListEngineTest, TheLinkIndexComesFromACurrentDerivedIndexReadingOnlyNotesChangedSince) {
    const QString linker = vault.add({.title = "Linker", .body = "see [[Alpha]] and [[Nowhere]]"});
    const QString back = vault.add({.title = "Back", .body = "[[Linker]] and [[beta]]"});
    const QString changed = vault.add({.title = "Changed", .body = "[[Alpha]]"});
    vault.add({.title = "Locked", .body = "[[Gamma]]", .notePassword = "np"});
    const QString folder = vault.path();
    vault.close();
    // The derived index is built and stored; then a note changes while it is not kept.
    { test::TestVaultSession indexed(folder, test::kTestVaultPassword, VaultSession::DerivedIndexStart::awaited); }
    {
        test::TestVaultSession plain(folder, test::kTestVaultPassword, VaultSession::DerivedIndexStart::off);
        notes::EditRequest edit;
        edit.noteId = changed;
        edit.markdown = QStringLiteral(" and [[Back]]");
        run(plain->notes().append(std::move(edit)));
        EncryptedRepo::MutatorList later;
        later.emplace_back(changed, [](IndexRecord& r) { r.updated += 60000; });
        run(plain->store().batchUpdateMeta(std::move(later), true));
    }
    const QHash<QString, QSet<QString>> everyNoteRead = scannedLinks(folder, VaultSession::DerivedIndexStart::off);
    ASSERT_EQ(everyNoteRead.value("back"), (QSet<QString>{changed}));
    ASSERT_EQ(everyNoteRead.value("alpha"), (QSet<QString>{linker, changed}));
    ASSERT_EQ(everyNoteRead.value("nowhere"), QSet<QString>{linker});
    ASSERT_EQ(everyNoteRead.value("beta"), QSet<QString>{back});

    QStringList damaged;
    for (const QString& name : QDir(folder + "/notes").entryList(QDir::Files)) {
        if (name.startsWith(changed)) continue;
        QFile file(folder + "/notes/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a note");
        damaged << name;
    }
    ASSERT_GE(damaged.size(), 4);
    EXPECT_EQ(scannedLinks(folder, VaultSession::DerivedIndexStart::background), everyNoteRead);
}
