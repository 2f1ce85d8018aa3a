#include "services/session/knowledge_service.h"

#include "qstring_printer.h"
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
    EXPECT_EQ(KnowledgeService::extractOutgoingLinksFromPrimaryJson(doc), keys({"spaced ", "bytype", "card", ""}));
    EXPECT_TRUE(KnowledgeService::extractOutgoingLinksFromPrimaryJson(json::Object()).isEmpty());
    EXPECT_THROW(KnowledgeService::extractOutgoingLinksFromPrimaryJson(
                     document(R"([{"content":{"spans":[{"kind":"wiki","data":"Beta"}]}}])")),
                 TypeError);
    EXPECT_THROW(KnowledgeService::extractOutgoingLinksFromPrimaryJson(json::parseObject(R"({"doc":{"blocks":7}})")),
                 TypeError);
    // The stored form: blocks in a map by id, in root order.
    EXPECT_EQ(KnowledgeService::extractOutgoingLinksFromPrimaryJson(json::parseObject(R"({"doc":{"root":["b1","b2"],"blocks":{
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
    EXPECT_EQ(knowledge.titleOf(rich.id), "Rich");

    // The note's password entered: its links count at the next rebuild.
    vault.session().files().cacheNpPassword(locked.id, "np");
    run(knowledge.rebuildIndex(sources()));
    EXPECT_EQ(knowledge.getBacklinksFor("alpha"), (QSet<QString>{legacy.id, rich.id, locked.id}));

    knowledge.updateTitleCache(rich.id, "Renamed");
    EXPECT_EQ(knowledge.titleOf(rich.id), "Renamed");
    EXPECT_EQ(told, 3);
    knowledge.removeListener(listener);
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
