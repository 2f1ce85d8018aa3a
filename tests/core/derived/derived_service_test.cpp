#include "core/derived/derived_service.h"
#include "derived_test_docs.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/completion.h"

#include <QHash>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <memory>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// An in-memory vault behind the four callbacks: documents by id, the stored blob, and counts.
struct MemoryVault {
    QStringList ids;
    QHash<QString, json::Object> docs;
    std::optional<QByteArray> blob;
    int blobWrites = 0;
    QStringList loads;
    std::optional<Completion<void>> gate;  // while set, loads wait for it

    void put(const QString& id, const DocSpec& spec) {
        if (!ids.contains(id)) ids << id;
        docs.insert(id, indexDoc(spec));
    }
};

QCoro::Task<std::optional<json::Object>> loadDoc(std::shared_ptr<MemoryVault> v, QString id) {
    v->loads << id;
    if (v->gate) {
        Completion<void> gate = *v->gate;
        co_await gate;
    }
    auto it = v->docs.constFind(id);
    if (it == v->docs.constEnd()) co_return std::nullopt;
    co_return *it;
}
QCoro::Task<QStringList> listIds(std::shared_ptr<MemoryVault> v) {
    const QStringList ids = v->ids;  // a member named in co_return is moved from by this compiler
    co_return ids;
}
QCoro::Task<std::optional<QByteArray>> readBlob(std::shared_ptr<MemoryVault> v, QString) {
    const std::optional<QByteArray> blob = v->blob;
    co_return blob;
}
QCoro::Task<void> writeBlob(std::shared_ptr<MemoryVault> v, QString, QByteArray text) {
    v->blob = text;
    ++v->blobWrites;
    co_return;
}

DerivedService::Callbacks callbacksOf(const std::shared_ptr<MemoryVault>& v) {
    DerivedService::Callbacks c;
    c.blobReader = [v](QString key) { return readBlob(v, key); };
    c.blobWriter = [v](QString key, QByteArray text) { return writeBlob(v, key, text); };
    c.noteIdsLoader = [v] { return listIds(v); };
    c.noteLoader = [v](QString id) { return loadDoc(v, id); };
    return c;
}

class DerivedServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        derived().reset();
        connection_ = QObject::connect(&derived().updates(), &DerivedIndexEvents::updates,
                                       [this](const DerivedIndexEvent& e) { events_.push_back(e); });
    }
    void TearDown() override {
        QObject::disconnect(connection_);
        derived().reset();
    }
    DerivedService& derived() { return derived_; }
    void init() { run(derived().init(callbacksOf(vault_))); }
    QStringList searchIds(const QString& q) {
        QStringList out;
        for (const SearchResult& r : derived().searchNotes(q)) out << r.noteId;
        return out;
    }
    std::vector<DerivedIndexEventType> eventTypes() {
        drain(5);
        std::vector<DerivedIndexEventType> out;
        for (const DerivedIndexEvent& e : events_) out.push_back(e.type);
        return out;
    }

    ScopedManualClock clock_{1'700'000'000'000};
    std::shared_ptr<MemoryVault> vault_ = std::make_shared<MemoryVault>();
    DerivedService derived_;  // after the clock: it goes first
    std::vector<DerivedIndexEvent> events_;
    QMetaObject::Connection connection_;
};

}  // namespace

TEST_F(DerivedServiceTest, UpdatesWaitForTheirDebounceAndSavesForTheirs) {
    vault_->put("a", {.title = "Alpha", .paragraphs = {"first"}});
    vault_->put("b", {.title = "Beta"});
    init();
    derived().updateNoteDebounced("a");
    clock_->advance(1000);
    derived().updateNoteDebounced("a");  // restarts a's wait
    derived().updateNoteDebounced("b");
    clock_->advance(1499);
    drain(5);
    EXPECT_TRUE(vault_->loads.isEmpty());
    clock_->advance(1);
    ASSERT_TRUE(settle([&] { return vault_->loads.size() == 2; }));
    EXPECT_EQ(vault_->loads, (QStringList{"a", "b"}));
    EXPECT_EQ(searchIds("first"), QStringList{"a"});

    // The save comes 3 s after the last update, and only then.
    clock_->advance(2999);
    drain(5);
    EXPECT_EQ(vault_->blobWrites, 0);
    EXPECT_TRUE(derived().savePending());
    clock_->advance(1);
    ASSERT_TRUE(settle([&] { return vault_->blobWrites == 1; }));
    const DerivedIndex stored = DerivedIndex::fromJson(json::parseUtf8(*vault_->blob).as_object());
    EXPECT_EQ(stored.search.keys(), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ((eventTypes()), (std::vector{DerivedIndexEventType::noteUpdated, DerivedIndexEventType::noteUpdated}));
}

TEST_F(DerivedServiceTest, ANoteTheLoaderDoesNotGiveIsRemovedAndSavedAtOnce) {
    vault_->put("a", {.title = "Alpha", .refs = refs({{"r", "b"}}), .tagIds = {"t"}});
    init();
    run(derived().updateNote("a"));
    EXPECT_EQ(derived().getInDegree("b"), 1);
    vault_->docs.remove("a");
    run(derived().updateNote("a"));
    EXPECT_EQ(vault_->blobWrites, 1);  // at once, not debounced
    EXPECT_TRUE(derived().index().backlinks.isEmpty());
    EXPECT_TRUE(derived().index().tags.isEmpty());
    EXPECT_EQ(derived().getSearchEntry("a"), nullptr);
    EXPECT_EQ((eventTypes()), (std::vector{DerivedIndexEventType::noteUpdated, DerivedIndexEventType::noteRemoved}));

    // Nothing changed since that save: the next one writes nothing.
    run(derived().removeNote("a"));
    EXPECT_EQ(vault_->blobWrites, 1);
}

TEST_F(DerivedServiceTest, MissingTitleAndUpdateTimeTakeTheirDefaults) {
    json::Object doc = indexDoc({.updatedAt = std::nullopt, .paragraphs = {"x"}});
    doc["meta"].as_object().erase("title");
    vault_->ids << "n";
    vault_->docs.insert("n", doc);
    init();
    run(derived().updateNote("n"));
    ASSERT_NE(derived().getSearchEntry("n"), nullptr);
    EXPECT_EQ(derived().getSearchEntry("n")->title(), QStringLiteral("Untitled"));
    EXPECT_EQ(derived().getSearchEntry("n")->updatedAt(), clock_->nowMs());
}

TEST_F(DerivedServiceTest, AFailedUpdateKeepsTheNotesEntriesWhole) {
    vault_->put("a", {.title = "Alpha", .paragraphs = {"kept"}, .refs = refs({{"r", "b"}})});
    init();
    run(derived().updateNote("a"));
    derived().cancelPendingTimers();
    json::Object bad = indexDoc({.title = "Changed", .refs = refs({{"r", "c"}})});
    bad["tags"] = json::Object{{"assignments", "not a list"}};
    vault_->docs.insert("a", bad);
    EXPECT_THROW(run(derived().updateNote("a")), TypeError);
    EXPECT_EQ(derived().getInDegree("b"), 1);
    EXPECT_EQ(derived().getInDegree("c"), 0);
    EXPECT_EQ(searchIds("kept"), QStringList{"a"});
    EXPECT_FALSE(derived().savePending());
}

TEST_F(DerivedServiceTest, StoredBlobsThatDoNotReadGiveAnEmptyIndex) {
    struct Case {
        const char* blob;
        int searchEntries;
        qint64 builtAt;
    } cases[] = {
        {R"({"backlinks":{"B":"x"},"search":{"a":{"title":"A"}}})", 0, -1},
        {R"({"version":1,"built_at":5,"search":{"a":{"title":"A"}})", 0, -1},  // cut short
        {"\xff\xfe not json", 0, -1},
        {R"([1,2])", 0, -1},
        {R"({"search":{"a":{"title":"A"}}})", 1, 0},  // no "built_at": 0
    };
    for (const Case& c : cases) {
        vault_->blob = QByteArray(c.blob);
        init();
        EXPECT_TRUE(derived().isInitialized()) << c.blob;
        EXPECT_EQ(derived().index().search.size(), c.searchEntries) << c.blob;
        EXPECT_EQ(derived().index().builtAt, c.builtAt < 0 ? clock_->nowMs() : c.builtAt) << c.blob;
    }
}

TEST_F(DerivedServiceTest, RebuildReportsProgressAndSkipsWhatItCannotIndex) {
    run(derived().rebuildAll());  // not initialised: nothing at all
    EXPECT_TRUE(eventTypes().empty());

    vault_->put("a", {.title = "Alpha", .refs = refs({{"r", "c"}})});
    vault_->ids << "gone";  // listed, but the loader gives nothing
    vault_->put("c", {.title = "Gamma"});
    json::Object broken = indexDoc({.title = "Broken"});
    broken["refs"] = json::Object{{"declared", json::Array()}};
    vault_->ids << "broken";
    vault_->docs.insert("broken", broken);
    init();
    std::vector<std::pair<int, int>> progress;
    QStringList loadsAtProgress;
    run(derived().rebuildAll([&](int reached, int listed) {
        progress.emplace_back(reached, listed);
        loadsAtProgress << QString::number(vault_->loads.size());
    }));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(loadsAtProgress, (QStringList{"0", "1", "2", "3"}));  // each before its note is loaded
    EXPECT_EQ(derived().index().search.keys(), (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(derived().getInDegree("c"), 1);
    EXPECT_EQ(vault_->blobWrites, 1);
    EXPECT_FALSE(derived().isRebuilding());
    drain(5);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0], DerivedIndexEvent::rebuildStarted);
    EXPECT_EQ(events_[1], DerivedIndexEvent::rebuildCompleted(4));
}

TEST_F(DerivedServiceTest, ANoteChangedDuringARebuildIsInTheRebuiltIndex) {
    vault_->put("a", {.title = "Alpha", .paragraphs = {"old"}});
    init();
    vault_->gate = Completion<void>();
    auto rebuild = derived().rebuildAll();
    ASSERT_TRUE(derived().isRebuilding());
    Completion<void> gate = *vault_->gate;
    vault_->gate.reset();
    vault_->put("a", {.title = "Alpha", .paragraphs = {"new"}});
    vault_->put("b", {.title = "Beta", .paragraphs = {"new"}});
    run(derived().updateNote("b"));  // completes while the rebuild waits for "a"
    gate.complete();
    run(std::move(rebuild));
    ASSERT_TRUE(settle([&] { return searchIds("new").size() == 2; }));
}

// The notes the stored blob holds; none when there is no blob.
std::optional<QStringList> storedNotes(const MemoryVault& v) {
    if (!v.blob) return std::nullopt;
    QStringList ids;
    for (const auto& [id, entry] : DerivedIndex::fromJson(json::parseUtf8(*v.blob).as_object()).search) ids << id;
    return ids;
}

TEST_F(DerivedServiceTest, NothingButTheWholeRebuiltIndexIsSavedWhileARebuildRuns) {
    vault_->put("a", {.title = "Alpha", .paragraphs = {"kept"}});
    init();
    run(derived().rebuildAll());
    ASSERT_EQ(storedNotes(*vault_), QStringList{"a"});
    vault_->put("b", {.title = "Beta", .paragraphs = {"kept"}});
    vault_->gate = Completion<void>();
    auto rebuild = derived().rebuildAll();
    ASSERT_TRUE(derived().isRebuilding());
    // A stored index with notes makes way for an empty one before any note is read.
    EXPECT_EQ(storedNotes(*vault_), QStringList());
    const int marked = vault_->blobWrites;
    Completion<void> gate = *vault_->gate;
    vault_->gate.reset();
    run(derived().updateNote("b"));  // its save is due in 3 s
    vault_->ids.removeAll("a");
    vault_->docs.remove("a");
    run(derived().removeNote("a"));  // would save at once
    clock_->advance(10'000);
    drain(10);
    EXPECT_EQ(vault_->blobWrites, marked);
    gate.complete();
    run(std::move(rebuild));
    ASSERT_TRUE(settle([&] { return !derived().isRebuilding() && derived().pendingUpdates() == 0; }));
    clock_->advance(10'000);
    drain(10);
    // The rebuilt index, then the notes changed meanwhile derived again on it.
    EXPECT_EQ(storedNotes(*vault_), QStringList{"b"});
}

TEST_F(DerivedServiceTest, ARebuildStoppedAtCloseWritesNothingAndIsAskedForAgain) {
    EXPECT_FALSE(derived().stopRebuilds());  // nothing runs: nothing to stop
    vault_->put("a", {.title = "Alpha"});
    vault_->put("b", {.title = "Beta"});
    init();
    run(derived().rebuildAll());
    ASSERT_EQ(storedNotes(*vault_), (QStringList{"a", "b"}));
    vault_->put("c", {.title = "Gamma"});
    vault_->gate = Completion<void>();
    auto rebuild = derived().rebuildAll();
    ASSERT_EQ(vault_->loads, (QStringList{"a", "b", "a"}));  // the second rebuild waits in its first load
    derived().updateNoteDebounced("c");
    const int marked = vault_->blobWrites;

    EXPECT_TRUE(derived().stopRebuilds());
    EXPECT_FALSE(derived().isRebuilding());
    auto flushing = derived().flushPending();
    vault_->gate->complete();
    vault_->gate.reset();
    run(std::move(flushing));
    run(std::move(rebuild));
    clock_->advance(10'000);
    drain(10);
    // The rebuild read no note after the stop and wrote nothing; neither did the update.
    EXPECT_EQ(vault_->loads, (QStringList{"a", "b", "a"}));
    EXPECT_EQ(vault_->blobWrites, marked);
    EXPECT_EQ(storedNotes(*vault_), QStringList());
    for (DerivedIndexEventType t : eventTypes()) EXPECT_NE(t, DerivedIndexEventType::rebuildFailed);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), DerivedIndexEvent::rebuildCompleted(2)), 1);

    // The next opening finds an empty index (which asks for a rebuild), and the rebuild saves all.
    init();
    EXPECT_TRUE(derived().index().search.isEmpty());
    run(derived().rebuildAll());
    EXPECT_EQ(storedNotes(*vault_), (QStringList{"a", "b", "c"}));
}

TEST_F(DerivedServiceTest, CancelledTimersSaveNothingButKeepTheUpdate) {
    vault_->put("a", {.title = "Alpha"});
    init();
    run(derived().updateNote("a"));
    derived().updateNoteDebounced("a");
    clock_->advance(2000);
    derived().cancelPendingTimers();
    clock_->advance(10'000);
    drain(5);
    EXPECT_EQ(vault_->blobWrites, 0);
    EXPECT_EQ(derived().pendingUpdates(), 0);
    EXPECT_NE(derived().getSearchEntry("a"), nullptr);
}

TEST_F(DerivedServiceTest, WorkOfThePreviousVaultNeverReachesTheNextOne) {
    auto first = vault_;
    first->put("old", {.title = "Old secret", .paragraphs = {"old text"}});
    init();
    run(derived().updateNote("old"));
    derived().updateNoteDebounced("old");  // a pending update and a pending save of the first vault
    first->gate = Completion<void>();
    auto waiting = derived().updateNote("old");  // waits inside the first vault's loader

    auto second = std::make_shared<MemoryVault>();
    second->put("new", {.title = "New", .paragraphs = {"new text"}});
    run(derived().init(callbacksOf(second)));
    first->gate->complete();
    run(std::move(waiting));
    clock_->advance(10'000);
    drain(20);

    EXPECT_TRUE(searchIds("old").isEmpty());
    EXPECT_EQ(derived().getSearchEntry("old"), nullptr);
    EXPECT_EQ(first->blobWrites, 0);
    EXPECT_EQ(second->blobWrites, 0);
    run(derived().rebuildAll());
    EXPECT_EQ(searchIds("text"), QStringList{"new"});
    ASSERT_TRUE(second->blob);
    EXPECT_FALSE(second->blob->contains("old"));
}

TEST_F(DerivedServiceTest, CanvasCardsAndEdgesAreLinksOfTheCanvasNote) {
    json::Object canvas = block("cv", "canvas", QString());
    canvas["content"].as_object()["canvas_data"] = json::parse(QStringLiteral(
        R"({"nodes":[{"id":"c1","type":"note_ref","target_note_id":"n1","target_title":"One"},
                     {"id":"c2","type":"note_ref","target_note_id":"n2","target_title":"Two"},
                     {"id":"c3","type":"text","text":"plain card"}],
            "edges":[{"id":"e1","from":"c1","to":"c2"},{"id":"e2","from":"c3","to":"c2"},
                     {"id":"e3","from":"c2","to":"c1","label":"back"}]})"));
    vault_->put("board", {.title = "Board", .extraBlocks = {canvas}});
    init();
    run(derived().updateNote("board"));
    const auto& toTwo = derived().getBacklinksTo("n2");
    ASSERT_EQ(toTwo.size(), 2u);
    EXPECT_EQ(toTwo[0], (BacklinkIndexEntry{"board", 1000, "n2", std::nullopt, "canvas_c2", QStringLiteral("Two")}));
    EXPECT_EQ(toTwo[1], (BacklinkIndexEntry{"board", 1000, "n2", std::nullopt, "canvas_edge_e1", QStringLiteral("One → Two")}));
    const auto& toOne = derived().getBacklinksTo("n1");
    ASSERT_EQ(toOne.size(), 2u);
    EXPECT_EQ(toOne[1].refId, QStringLiteral("canvas_edge_e3"));
    EXPECT_EQ(toOne[1].context, QStringLiteral("back"));
    EXPECT_EQ(derived().index().getOutDegree("board"), 4);

    // The links go with the canvas note's next update.
    vault_->put("board", {.title = "Board"});
    run(derived().updateNote("board"));
    EXPECT_TRUE(derived().getBacklinksTo("n2").empty());
    EXPECT_TRUE(derived().getOutgoingLinksFrom("board").empty());
}

TEST_F(DerivedServiceTest, GraphSlices) {
    vault_->put("A", {.title = "A", .refs = refs({{"r1", "B"}, {"r2", "B"}})});
    vault_->put("B", {.title = "B", .refs = refs({{"r", "E"}})});
    vault_->put("E", {.title = "E", .tagIds = {"t"}});
    init();
    run(derived().rebuildAll());

    GraphSlice slice = derived().getGraphSlice("B", 1);
    QStringList nodes;
    for (const GraphSliceNode& n : slice.nodes) nodes << n.noteId;
    EXPECT_EQ(nodes, (QStringList{"B", "A", "E"}));
    ASSERT_EQ(slice.edges.size(), 3u);
    EXPECT_EQ(slice.edges[0], (GraphSliceEdge{"A", "B", "r1", GraphSliceEdgeType::ref}));
    EXPECT_EQ(slice.edges[1], (GraphSliceEdge{"A", "B", "r2", GraphSliceEdgeType::ref}));
    EXPECT_EQ(slice.edges[2], (GraphSliceEdge{"B", "E", "r", GraphSliceEdgeType::ref}));
    EXPECT_EQ(slice.nodes[0], (GraphSliceNode{"B", "B", 2, 1, true, {}}));
    EXPECT_EQ(slice.nodes[2], (GraphSliceNode{"E", "E", 1, 0, false, {"t"}}));

    EXPECT_EQ(derived().getGraphSlice("B", 0).nodes.size(), 1u);
    const GraphSlice unknown = derived().getGraphSlice("nowhere", 3);
    ASSERT_EQ(unknown.nodes.size(), 1u);
    EXPECT_TRUE(unknown.nodes[0].isCenter);
}

// Fault: at a vault's first opening the notes were read before the vault's titles were known,
// and a wiki link kept the title it was written with as its target. The index records the note
// id: a target that is no note but names a note's title (case and outer spaces ignored) is that
// note; an id stays, and a title no note has stays as written.
TEST_F(DerivedServiceTest, LinkTargetsWrittenAsTitlesAreRecordedAsNoteIds) {
    vault_->put("n1", {.title = "Alpha", .refs = refs({{"r1", "beta "}, {"r2", "n3"}, {"r3", "Nowhere"}, {"r4", "GAMMA"}})});
    vault_->put("n2", {.title = "Beta"});
    vault_->put("n3", {.title = "Gamma"});
    vault_->put("n4", {.title = "gamma"});  // a later note takes a shared title
    init();
    run(derived().rebuildAll());
    auto targets = [&](const QString& id) {
        QStringList out;
        for (const BacklinkIndexEntry& e : derived().getOutgoingLinksFrom(id)) out << e.refId + "=" + e.targetNoteId;
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(targets("n1"), (QStringList{"r1=n2", "r2=n3", "r3=Nowhere", "r4=n4"}));
    EXPECT_EQ(derived().getInDegree("n2"), 1);
    EXPECT_EQ(derived().getInDegree("Beta"), 0);

    // A note updated alone resolves through the titles the index holds, its own included.
    vault_->put("n5", {.title = "Epsilon", .refs = refs({{"r", "alpha"}, {"s", "epsilon"}})});
    run(derived().updateNote("n5"));
    EXPECT_EQ(targets("n5"), (QStringList{"r=n1", "s=n5"}));
    EXPECT_EQ(derived().getInDegree("n1"), 1);
}

// An index stored before targets were resolved still names notes by their titles: the load
// files such links under the note's id, after the links already filed there; a title no note
// has stays, and the resolved index is saved.
TEST_F(DerivedServiceTest, AStoredIndexWithLinksKeptAsTitlesNamesTheNotesOnceLoaded) {
    vault_->put("n1", {.title = "Alpha", .refs = refs({{"r1", "n2"}, {"r3", "Nowhere"}})});
    vault_->put("n2", {.title = "Beta"});
    vault_->put("n3", {.title = "Gamma", .refs = refs({{"r2", "n2"}})});
    init();
    run(derived().rebuildAll());
    run(derived().flushPending());
    // As an older build stored it: n1's link to n2 filed under the title it was written with.
    json::Object stored = derived().index().toJson();
    json::Object& backlinks = stored["backlinks"].as_object();
    json::Array toBeta;
    json::Array keptForN2;
    for (const json::Value& v : backlinks["n2"].as_array()) {
        json::Object entry = v.as_object();
        if (entry["note_id"].as_string() == "n1") {
            entry["target_note_id"] = json::str(QStringLiteral(" beta"));
            toBeta.push_back(std::move(entry));
        } else {
            keptForN2.push_back(entry);
        }
    }
    ASSERT_EQ(toBeta.size(), 1u);
    backlinks["n2"] = std::move(keptForN2);
    backlinks[" beta"] = std::move(toBeta);
    vault_->blob = json::writeUtf8(stored);
    const int writes = vault_->blobWrites;

    init();
    QStringList intoN2;
    for (const BacklinkIndexEntry& e : derived().index().getBacklinksTo("n2")) intoN2 << e.noteId + ">" + e.targetNoteId;
    EXPECT_EQ(intoN2, (QStringList{"n3>n2", "n1>n2"}));
    EXPECT_FALSE(derived().index().backlinks.contains(" beta"));
    EXPECT_EQ(derived().getInDegree("n2"), 2);
    EXPECT_EQ(derived().getOutgoingLinksFrom("n1").size(), 2u);
    EXPECT_TRUE(derived().index().backlinks.contains("Nowhere"));
    EXPECT_TRUE(derived().savePending());
    run(derived().flushPending());
    EXPECT_GT(vault_->blobWrites, writes);
}

TEST_F(DerivedServiceTest, GraphSliceStopsAtTwoHundredNotes) {
    vault_->put("hub", {.title = "Hub"});
    for (int i = 0; i < 300; ++i)
        vault_->put(QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')), {.refs = refs({{"r", "hub"}})});
    init();
    run(derived().rebuildAll());
    const GraphSlice slice = derived().getGraphSlice("hub", 1);
    ASSERT_EQ(slice.nodes.size(), 200u);
    EXPECT_EQ(slice.nodes[0].noteId, QStringLiteral("hub"));
    EXPECT_EQ(slice.nodes[199].noteId, QStringLiteral("s198"));
    EXPECT_EQ(slice.edges.size(), 199u);
}

// Fault: a save waiting on its write when the vault's services went resumed into the freed
// service (and unlocked its freed save lock). It stops there instead.
TEST(DerivedServiceTeardown, ASaveWhoseWriteEndsAfterTheServiceWentStopsThere) {
    ScopedManualClock clock{1'700'000'000'000};
    auto vault = std::make_shared<MemoryVault>();
    vault->put("a", {.title = "Alpha", .paragraphs = {"first"}});
    auto writes = std::make_shared<int>(0);
    auto landed = std::make_shared<bool>(false);
    DerivedService::Callbacks c = callbacksOf(vault);
    c.blobWriter = [writes, landed](QString, QByteArray) -> QCoro::Task<void> {
        ++*writes;
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));  // the write lands after the service went
        *landed = true;
    };
    auto service = std::make_unique<DerivedService>();
    run(service->init(std::move(c)));
    service->updateNoteDebounced("a");
    clock->advance(1500);
    ASSERT_TRUE(settle([&] { return vault->loads.size() == 1; }));
    clock->advance(3000);
    ASSERT_TRUE(settle([&] { return *writes == 1; }));
    service.reset();
    // The write ends and the save resumes: the sanitizer build fails here on the old code.
    ASSERT_TRUE(settle([&] { return *landed; }));
    drain(5);
    EXPECT_EQ(*writes, 1);
}

// Fault: a removal (saved at once) and a load, both started by themselves with nothing waiting
// for them, resumed into the freed service when their write or read ended after the vault's
// services went. They stop there instead.
TEST(DerivedServiceTeardown, ARemovalOrALoadEndingAfterTheServiceWentStopsThere) {
    for (const bool duringLoad : {false, true}) {
        SCOPED_TRACE(duringLoad ? "a load" : "a removal's save");
        auto vault = std::make_shared<MemoryVault>();
        vault->put("a", {.title = "Alpha", .paragraphs = {"first"}});
        auto writing = std::make_shared<bool>(false);
        auto landed = std::make_shared<bool>(false);
        DerivedService::Callbacks c = callbacksOf(vault);
        c.blobWriter = [writing, landed](QString, QByteArray) -> QCoro::Task<void> {
            *writing = true;
            co_await QCoro::sleepFor(std::chrono::milliseconds(30));  // lands after the service went
            *landed = true;
        };
        auto service = std::make_unique<DerivedService>();
        run(service->init(std::move(c)));
        Completion<void> gate;
        if (duringLoad) vault->gate = gate;
        QCoro::Task<void> started = duringLoad ? service->updateNote("a") : service->removeNote("a");
        if (!duringLoad) {
            ASSERT_TRUE(settle([&] { return *writing; }));
        }
        service.reset();
        gate.complete();
        // The sanitizer build fails here on the old code.
        if (!duringLoad) {
            ASSERT_TRUE(settle([&] { return *landed; }));
        }
        ASSERT_TRUE(settle([&] { return started.isReady(); }));
        drain(5);
    }
}

// The stored index's load tells how far it is: first nothing read of the vault's notes, then
// (at the latest at its end) every note of the stored index read, and then that it ended.
TEST_F(DerivedServiceTest, TheStoredIndexsLoadReportsItsProgressAndItsEnd) {
    vault_->put("a", {.title = "Alpha"});
    vault_->put("b", {.title = "Beta"});
    vault_->put("c", {.title = "Gamma"});
    init();
    run(derived().rebuildAll());
    run(derived().flushPending());
    ASSERT_TRUE(vault_->blob.has_value());

    DerivedService again;
    DerivedService::Callbacks c = callbacksOf(vault_);
    // The vault lists a fourth note the stored index does not hold yet.
    c.sharedTexts = []() -> QCoro::Task<QStringList> { co_return QStringList{"a", "Alpha", "b", "Beta", "c", "Gamma", "d", "Delta"}; };
    std::vector<std::pair<int, int>> told;
    c.loadProgress = [&](int reached, int total) { told.emplace_back(reached, total); };
    run(again.init(std::move(c)));
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told.front(), (std::pair<int, int>(0, 4)));
    EXPECT_EQ(told.back(), (std::pair<int, int>(-1, -1)));
    for (std::size_t i = 1; i + 1 < told.size(); ++i) {
        EXPECT_LE(told[i - 1].first, told[i].first);
        EXPECT_EQ(told[i].second, 3);
    }
    EXPECT_EQ(again.index().search.size(), 3);

    // Without a stored index there is nothing to load and nothing to tell.
    DerivedService none;
    DerivedService::Callbacks empty = callbacksOf(std::make_shared<MemoryVault>());
    int calls = 0;
    empty.loadProgress = [&](int, int) { ++calls; };
    run(none.init(std::move(empty)));
    EXPECT_EQ(calls, 0);
}
