#include "services/session/knowledge_service.h"

#include "core/derived/derived_index.h"

#include "qstring_printer.h"
#include "services/explorer/note_list_engine.h"
#include "services/notes/file_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/completion.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

QSet<QString> keys(std::initializer_list<const char*> list) {
    QSet<QString> out;
    for (const char* k : list) out.insert(QString::fromUtf8(k));
    return out;
}

json::Object document(const QString& blocksJson) {
    return json::parseObject(QStringLiteral(R"({"doc":{"blocks":%1}})").arg(blocksJson));
}

// The note's own first document with these blocks.
void writeBlocks(EncryptedRepo& store, const QString& id, const QString& blocksJson) {
    json::Object doc = *run(store.readPrimaryJson(id));
    doc["doc"].as_object()["blocks"] = json::parse(blocksJson);
    run(store.writePrimaryJson(id, doc));
}

QCoro::Task<std::optional<json::Object>> none() { co_return std::nullopt; }

}  // namespace

TEST(KnowledgeServiceTest, LegacyTextLinks) {
    const struct {
        const char* text;
        QSet<QString> expected;
    } cases[] = {
        {"see [[ Alpha | the first ]] and [[beta]]", keys({"alpha", "beta"})},
        {"[[ ]] and [[|x]]", {}},
        {"[[broken\nlink]]", {}},
        {"[[a]b]]", {}},
        {"[[Note#Part]] [[Target|Alias]] [[ Target ]]", keys({"note#part", "target"})},
        {"[[Ünïcode]]", keys({"ünïcode"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnowledgeService::extractOutgoingLinks(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(KnowledgeServiceTest, DocumentSpansAndBoardCards) {
    const json::Object doc = document(QStringLiteral(R"([
        "not a block",
        {"type":"paragraph"},
        {"type":"paragraph","content":{"spans":[
            {"kind":"wikilink","data":{"target":"Spaced "}},
            {"type":"wiki","data":{"target":"ByType"}},
            {"kind":"link","type":"wiki","data":{"target":"NotMe"}},
            {"kind":"wiki","data":{"target":""}},
            7]}},
        {"type":"canvas","content":{"spans":[],"canvas_data":{"nodes":[
            {"id":"x","type":"note_ref","target_title":"Hidden"}]}}},
        {"type":"canvas","content":{"canvas_data":{"nodes":[
            {"id":"a","type":"note_ref","target_title":"Card"},
            {"id":"b","type":"note_ref","target_title":""},
            {"id":"c","type":"text","target_title":"Text"}],
          "edges":[{"id":"e1","from":"a","to":"b"},{"id":"e2","from":"a","to":"c"}]}}}
    ])"));
    EXPECT_EQ(KnowledgeService::extractOutgoingLinksFromPrimaryJson(doc), keys({"spaced", "bytype", "card", ""}));
    EXPECT_TRUE(KnowledgeService::extractOutgoingLinksFromPrimaryJson(json::Object()).isEmpty());
    EXPECT_THROW(KnowledgeService::extractOutgoingLinksFromPrimaryJson(
                     document(R"([{"content":{"spans":[{"kind":"wiki","data":"Beta"}]}}])")),
                 TypeError);
    EXPECT_THROW(KnowledgeService::extractOutgoingLinksFromPrimaryJson(json::parseObject(R"({"doc":{"blocks":7}})")),
                 TypeError);
    // The stored form: blocks in a map by id, in root order.
    EXPECT_EQ(
        KnowledgeService::extractOutgoingLinksFromPrimaryJson(json::parseObject(R"({"doc":{"root":["b1","b2"],"blocks":{
        "b1":{"id":"b1","type":"paragraph","content":{"text":"x","spans":[{"kind":"wiki","start":0,"end":1,"data":{"target":"Alpha"}}]}},
        "b2":{"id":"b2","type":"paragraph","content":{"text":"y","spans":[]}}}}})")),
        keys({"alpha"}));
}

TEST(KnowledgeServiceTest, RebuildReadsTheVaultsNotes) {
    TestVault vault;
    EncryptedRepo& store = vault.store();
    const IndexRecord legacy = run(store.create("note", {}, "Legacy", "see [[ Alpha | first ]] and [[Gamma]]"));
    const IndexRecord rich = run(store.create("note", {}, "Rich"));
    writeBlocks(store, rich.id, R"([{"type":"paragraph","content":{"spans":[
        {"kind":"wiki","data":{"target":"Alpha"}}]}}])");
    // One bad span costs the note its document links; it has no legacy text to fall back on.
    const IndexRecord damaged = run(store.create("note", {}, "Damaged"));
    writeBlocks(store, damaged.id, R"([{"content":{"spans":[{"kind":"wiki","data":{"target":3}}]}}])");
    const IndexRecord locked = run(store.create("note", {}, "Locked", "[[Alpha]]"));
    run(store.setNotePassword(locked.id, "np", std::nullopt));
    vault.session().files().clearSessionCache(locked.id);

    KnowledgeService& knowledge = vault.session().knowledge();
    int told = 0;
    const int listener = knowledge.addListener([&] { ++told; });
    auto sources = [&] {
        const std::weak_ptr<VaultSession> weak = vault.sessionShared();
        KnowledgeService::Sources s;
        s.notes = {{legacy.id, "Legacy"}, {rich.id, "Rich"}, {damaged.id, "Damaged"}, {locked.id, "Locked"}};
        s.readPrimaryJson = [weak](QString id, std::optional<QString> pw) -> QCoro::Task<std::optional<json::Object>> {
            co_return co_await weak.lock()->storeShared()->readPrimaryJson(id, pw);
        };
        s.readPlain = [weak](QString id, std::optional<QString> pw) -> QCoro::Task<QString> {
            co_return co_await weak.lock()->storeShared()->readPlain(id, pw);
        };
        s.hasNotePassword = [weak](const QString& id) { return weak.lock()->store().hasNotePassword(id); };
        s.cachedNotePassword = [weak](const QString& id) { return weak.lock()->files().getCachedNpPassword(id); };
        return s;
    };
    run(knowledge.rebuildIndex(sources()));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(knowledge.getBacklinksFor("  ALPHA "), (QSet<QString>{legacy.id, rich.id}));
    EXPECT_EQ(knowledge.getBacklinksFor("gamma"), QSet<QString>{legacy.id});
    EXPECT_TRUE(knowledge.getBacklinksFor("nobody").isEmpty());

    // The note's password entered: its links count at the next rebuild.
    vault.session().files().cacheNpPassword(locked.id, "np");
    run(knowledge.rebuildIndex(sources()));
    EXPECT_EQ(knowledge.getBacklinksFor("alpha"), (QSet<QString>{legacy.id, rich.id, locked.id}));

    // The vault's own sources read the notes sealed, decrypted and walked on workers (a note
    // with its own password goes the readers' way): the same index.
    KnowledgeService::Sources viaWorkers = explorer::vaultLinkSources(
        vault.sessionShared(),
        {{legacy.id, "Legacy", 0}, {rich.id, "Rich", 0}, {damaged.id, "Damaged", 0}, {locked.id, "Locked", 0}});
    viaWorkers.knownLinks = nullptr;
    ASSERT_TRUE(viaWorkers.sealedPrimary && viaWorkers.sealedLegacy);
    QStringList sealedReads;
    viaWorkers.sealedPrimary = [&sealedReads, inner = viaWorkers.sealedPrimary](QString id) {
        sealedReads << id;
        return inner(std::move(id));
    };
    const auto separate = std::make_shared<KnowledgeService>();
    run(separate->rebuildIndex(std::move(viaWorkers)));
    EXPECT_EQ(sealedReads, (QStringList{legacy.id, rich.id, damaged.id}));
    const auto asMap = [](const KnowledgeService& k) {
        QMap<QString, QSet<QString>> out;
        for (const auto& [key, notes] : k.allBacklinks()) out.insert(key, notes);
        return out;
    };
    EXPECT_EQ(asMap(*separate), asMap(knowledge));
    EXPECT_FALSE(asMap(knowledge).isEmpty());

    knowledge.notifyTitleChanged();
    EXPECT_EQ(told, 3);
    knowledge.removeListener(listener);
}

// A target written with blanks around it ("Alpha ") is found by the title it names, as the
// lookups trim: in a wiki span, on a board's note card and in legacy text alike.
TEST(KnowledgeServiceTest, ATargetWithSurroundingBlanksIsFoundByItsTitle) {
    TestVault vault;
    EncryptedRepo& store = vault.store();
    const IndexRecord span = run(store.create("note", {}, "Span"));
    writeBlocks(store, span.id, R"([{"type":"paragraph","content":{"text":"Alpha","spans":[
        {"kind":"wikilink","start":0,"end":5,"data":{"target":"Alpha "}}]}}])");
    const IndexRecord card = run(store.create("note", {}, "Card"));
    writeBlocks(store, card.id, R"([{"type":"canvas","content":{"canvas_data":{"nodes":[
        {"id":"a","type":"note_ref","target_title":" Alpha"}]}}}])");
    const IndexRecord legacy = run(store.create("note", {}, "Legacy", "see [[ Alpha ]]"));
    KnowledgeService knowledge;
    KnowledgeService::Sources s;
    s.notes = {{span.id, "Span"}, {card.id, "Card"}, {legacy.id, "Legacy"}};
    const std::shared_ptr<EncryptedRepo> repo = vault.session().storeShared();
    s.readPrimaryJson = [repo](QString id, std::optional<QString> pw) { return repo->readPrimaryJson(id, pw); };
    s.readPlain = [repo](QString id, std::optional<QString> pw) { return repo->readPlain(id, pw); };
    run(knowledge.rebuildIndex(std::move(s)));
    EXPECT_EQ(knowledge.getBacklinksFor("Alpha"), (QSet<QString>{span.id, card.id, legacy.id}));
    EXPECT_EQ(knowledge.getBacklinksFor(" alpha  "), (QSet<QString>{span.id, card.id, legacy.id}));
    EXPECT_FALSE(knowledge.allBacklinks().contains(QStringLiteral("alpha ")));
}

// Closing the vault empties its index at once; a rebuild still reading then lands nothing, and
// one asked for meanwhile never runs: no note of the closed vault shows afterwards.
TEST(KnowledgeServiceTest, AStoppedIndexDropsItsLateRebuilds) {
    auto knowledge = std::make_shared<KnowledgeService>();
    Completion<void> gate;
    QStringList read;
    auto sources = [&](const QString& id, bool gated) {
        KnowledgeService::Sources s;
        s.notes = {{id, id}};
        s.readPrimaryJson = [](QString, std::optional<QString>) { return none(); };
        s.readPlain = [&read, gate, gated](QString noteId, std::optional<QString>) -> QCoro::Task<QString> {
            read << noteId;
            if (gated) {
                Completion<void> g = gate;
                co_await g;
            }
            co_return QStringLiteral("[[Alpha]]");
        };
        return s;
    };
    run(knowledge->rebuildIndex(sources("old", false)));
    ASSERT_EQ(knowledge->getBacklinksFor("alpha"), QSet<QString>{"old"});
    int told = 0;
    knowledge->addListener([&] { ++told; });
    auto late = knowledge->rebuildIndex(sources("late", true));
    auto queued = knowledge->rebuildIndex(sources("queued", false));
    knowledge->stop();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(knowledge->getBacklinksFor("alpha").isEmpty());
    gate.complete();
    run(std::move(queued));
    run(std::move(late));
    EXPECT_EQ(read, (QStringList{"old", "late"}));
    EXPECT_TRUE(knowledge->getBacklinksFor("alpha").isEmpty());
    EXPECT_EQ(told, 1);
    run(knowledge->rebuildIndex(sources("after", false)));
    run(knowledge->updateNotes(sources("after", false), {"after"}));
    EXPECT_EQ(knowledge->allBacklinks().size(), 0);
    EXPECT_FALSE(knowledge->rebuilding());
}

TEST(KnowledgeServiceTest, RebuildsAskedForMeanwhileRunOnceWithTheNewest) {
    KnowledgeService knowledge;
    Completion<void> gate;
    QStringList read;
    auto sources = [&](const QString& id, const QString& text, bool gated) {
        KnowledgeService::Sources s;
        s.notes = {{id, id}};
        s.readPrimaryJson = [](QString, std::optional<QString>) { return none(); };
        s.readPlain = [&read, gate, text, gated](QString noteId, std::optional<QString>) -> QCoro::Task<QString> {
            read << noteId;
            if (gated) {
                Completion<void> g = gate;
                co_await g;
            }
            co_return text;
        };
        return s;
    };
    auto first = knowledge.rebuildIndex(sources("n1", "[[one]]", true));
    auto second = knowledge.rebuildIndex(sources("n2", "[[two]]", false));
    auto third = knowledge.rebuildIndex(sources("n3", "[[three]]", false));
    EXPECT_TRUE(knowledge.rebuilding());
    gate.complete();
    run(std::move(third));
    run(std::move(second));
    run(std::move(first));
    EXPECT_FALSE(knowledge.rebuilding());
    EXPECT_EQ(read, (QStringList{"n1", "n3"}));  // the second was overtaken before it ran
    EXPECT_EQ(knowledge.getBacklinksFor("three"), QSet<QString>{"n3"});
    EXPECT_TRUE(knowledge.getBacklinksFor("one").isEmpty());
}

TEST(KnowledgeServiceTest, AnUpdateReadsOnlyTheNotesNamedAndARunningRebuildIsFollowedInstead) {
    KnowledgeService knowledge;
    QHash<QString, QString> texts{{"n1", "[[one]] [[shared]]"}, {"n2", "[[shared]]"}, {"n3", "[[three]]"}};
    QStringList read;
    Completion<void> gate;
    bool gated = false;
    auto sources = [&] {
        KnowledgeService::Sources s;
        s.notes = {{"n1", "N1"}, {"n2", "N2"}, {"n3", "N3"}};
        s.readPrimaryJson = [](QString, std::optional<QString>) { return none(); };
        s.readPlain = [&](QString noteId, std::optional<QString>) -> QCoro::Task<QString> {
            read << noteId;
            if (gated) {
                Completion<void> g = gate;
                co_await g;
            }
            co_return texts.value(noteId);
        };
        return s;
    };
    run(knowledge.rebuildIndex(sources()));
    texts["n1"] = "[[uno]]";
    texts["n3"] = "[[tres]]";  // changed, but not named below
    read.clear();
    int told = 0;
    const int listener = knowledge.addListener([&] { ++told; });
    run(knowledge.updateNotes(sources(), {"n1"}));
    EXPECT_EQ(read, QStringList{"n1"});
    EXPECT_EQ(told, 1);
    EXPECT_EQ(knowledge.getBacklinksFor("uno"), QSet<QString>{"n1"});
    EXPECT_TRUE(knowledge.getBacklinksFor("one").isEmpty());
    EXPECT_EQ(knowledge.getBacklinksFor("shared"), QSet<QString>{"n2"});
    EXPECT_EQ(knowledge.getBacklinksFor("three"), QSet<QString>{"n3"});
    EXPECT_TRUE(knowledge.getBacklinksFor("tres").isEmpty());

    // A rebuild that may have read a note before it changed is followed by another one.
    read.clear();
    gated = true;
    auto rebuilding = knowledge.rebuildIndex(sources());
    gated = false;
    texts["n2"] = "[[dos]]";
    auto updating = knowledge.updateNotes(sources(), {"n2"});
    gate.complete();
    run(std::move(updating));
    run(std::move(rebuilding));
    EXPECT_FALSE(knowledge.rebuilding());
    EXPECT_EQ(read, (QStringList{"n1", "n2", "n3", "n1", "n2", "n3"}));
    EXPECT_EQ(knowledge.getBacklinksFor("dos"), QSet<QString>{"n2"});
    EXPECT_EQ(knowledge.getBacklinksFor("tres"), QSet<QString>{"n3"});
    knowledge.removeListener(listener);
}

// What a derived index can say of each note's links: the notes it holds as they are now, keyed as
// their text names the targets; the rest are left to be read.
TEST(KnowledgeServiceTest, LinksFromADerivedIndexCoverOnlyTheNotesItHoldsAsTheyAreNow) {
    BacklinkMap links;
    auto link = [](const char* from, const char* to) {
        return BacklinkIndexEntry{from, 5, to, std::nullopt, QStringLiteral("ref_%1").arg(from), std::nullopt};
    };
    links["alpha-id"] = {link("writer", "alpha-id"), link("stale", "alpha-id")};
    links["Nowhere Yet"] = {link("writer", "Nowhere Yet")};  // no note had that title
    links["gone-id"] = {link("writer", "gone-id")};
    links["writer"] = {link("bracketed", "writer")};
    SearchMap search;
    search.insert("writer", SearchIndexEntry(100, "Writer", "see Alpha"));
    search.insert("stale", SearchIndexEntry(100, "Stale", "Alpha"));
    search.insert("plain", SearchIndexEntry(100, "Plain", "no links"));
    search.insert("legacy", SearchIndexEntry(100, "Legacy", "see [[Alpha]]"));
    search.insert("bracketed", SearchIndexEntry(100, "Bracketed", "[[Writer]]"));
    const DerivedIndex index(std::move(links), {}, {}, std::move(search), 1);
    const std::vector<KnowledgeService::NoteStamp> notes = {
        {"writer", "Writer", 100}, {"stale", "Stale", 101},         {"plain", "Plain", 90},
        {"legacy", "Legacy", 100}, {"bracketed", "Bracketed", 100}, {"alpha-id", "Alpha Note", 1},
        {"locked", "Locked", 1},
    };
    const KnowledgeService::KnownLinks known = KnowledgeService::linksFromDerivedIndex(index, notes);
    const struct {
        const char* note;
        std::optional<QSet<QString>> keys;  // nothing: left to be read
    } cases[] = {
        {"writer", keys({"alpha note", "nowhere yet", "gone-id"})},
        {"plain", QSet<QString>()},
        {"bracketed", keys({"writer"})},
        {"stale", std::nullopt},     // changed after the index derived it
        {"legacy", std::nullopt},    // links in its text, none declared
        {"alpha-id", std::nullopt},  // not in the index
        {"locked", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto it = known.constFind(QString::fromUtf8(c.note));
        EXPECT_EQ(it == known.cend() ? std::nullopt : std::optional<QSet<QString>>(*it), c.keys) << c.note;
    }
    EXPECT_EQ(known.size(), 3);
}

// The progress the search bar shows: from the first read to the last, told a hundredth of the
// way at a time, and gone when the rebuild ends.
TEST(KnowledgeServiceTest, ARebuildShowsItsProgressWhileItReadsAndNotAfter) {
    auto knowledge = std::make_shared<KnowledgeService>();
    std::vector<Completion<void>> gates(3);
    std::vector<std::optional<KnowledgeService::Progress>> heard;
    knowledge->addProgressListener([&] { heard.push_back(knowledge->progress()); });
    KnowledgeService::Sources s;
    s.notes = {{"n1", "N1"}, {"n2", "N2"}, {"n3", "N3"}};
    s.readPrimaryJson = [](QString, std::optional<QString>) { return none(); };
    s.readPlain = [&gates](QString noteId, std::optional<QString>) -> QCoro::Task<QString> {
        Completion<void> gate = gates[std::size_t(noteId.mid(1).toInt() - 1)];
        co_await gate;
        co_return QStringLiteral("[[x]]");
    };
    auto rebuilding = knowledge->rebuildIndex(std::move(s));
    EXPECT_FALSE(knowledge->progress());  // nothing read yet
    gates[0].complete();
    ASSERT_EQ(knowledge->progress(), (KnowledgeService::Progress{1, 3}));
    gates[1].complete();
    EXPECT_EQ(knowledge->progress(), (KnowledgeService::Progress{2, 3}));
    gates[2].complete();
    run(std::move(rebuilding));
    EXPECT_FALSE(knowledge->progress());
    EXPECT_EQ(knowledge->getBacklinksFor("x"), (QSet<QString>{"n1", "n2", "n3"}));
    using P = KnowledgeService::Progress;
    EXPECT_EQ(heard, (std::vector<std::optional<P>>{P{1, 3}, P{2, 3}, P{3, 3}, std::nullopt}));

    // A rebuild whose notes the derived index holds reads none and shows nothing.
    heard.clear();
    KnowledgeService::Sources known;
    known.notes = {{"n1", "N1"}};
    known.knownLinks = []() -> QCoro::Task<std::optional<KnowledgeService::KnownLinks>> {
        co_return KnowledgeService::KnownLinks{{"n1", keys({"y"})}};
    };
    known.readPlain = [](QString, std::optional<QString>) -> QCoro::Task<QString> {
        ADD_FAILURE() << "a note was read";
        co_return QString();
    };
    run(knowledge->rebuildIndex(std::move(known)));
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(knowledge->getBacklinksFor("y"), QSet<QString>{"n1"});
    EXPECT_TRUE(knowledge->getBacklinksFor("x").isEmpty());
}
