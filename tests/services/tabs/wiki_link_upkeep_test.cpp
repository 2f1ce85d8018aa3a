#include "services/tabs/wiki_link_upkeep.h"

#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/session/knowledge_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/note_history_hooks.h"
#include "services/session/vault_session.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/errors.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

std::shared_ptr<NoteEntry> entry(bool encrypted, const QString& text = {}) {
    NoteMetaOptions o;
    o.enc = encrypted;
    return std::make_shared<NoteEntry>(QStringLiteral("x.md"), NoteMeta(QStringLiteral("t"), false, NoteKind::note, 0, {}, o),
                                       text);
}

json::Object span(const QString& target) {
    json::Object data;
    data["target"] = json::str(target);
    json::Object s;
    s["kind"] = "wiki";
    s["start"] = 0;
    s["end"] = 4;
    s["data"] = std::move(data);
    return s;
}

// A document of one paragraph whose spans link the targets.
json::Object docLinking(const QStringList& targets) {
    json::Array spans;
    for (const QString& t : targets) spans.emplace_back(span(t));
    json::Object content;
    content["text"] = "link";
    content["spans"] = std::move(spans);
    json::Object block;
    block["id"] = "b1";
    block["type"] = "paragraph";
    block["content"] = std::move(content);
    json::Object blocks;
    blocks["b1"] = std::move(block);
    json::Object doc;
    doc["root"] = json::Array{"b1"};
    doc["blocks"] = std::move(blocks);
    json::Object document;
    document["meta"] = json::Object();
    document["doc"] = std::move(doc);
    return document;
}

QStringList targetsOf(const json::Object& document) {
    QStringList out;
    const json::Object& block = document.at("doc").as_object().at("blocks").as_object().at("b1").as_object();
    for (const json::Value& s : block.at("content").as_object().at("spans").as_array())
        out << json::getString(s.as_object().at("data").as_object(), "target");
    return out;
}

}  // namespace

TEST(WikiLinkUpkeep, PlainLinksKeepTheirBlockAndShownPartsAndLongerTitlesStay) {
    struct Case {
        const char* text;
        const char* old;
        const char* now;
        const char* want;
    };
    const Case cases[] = {
        {"see [[w#b1|shown]] and [[wider]]", "W", "W B", "see [[W B#b1|shown]] and [[wider]]"},
        {"[[W]] [[w]] [[W|x]]", "W", "New", "[[New]] [[New]] [[New|x]]"},
        {"[[a (b)+?]] [[a (b)]]", "a (b)+?", "Plain", "[[Plain]] [[a (b)]]"},  // matched literally
        {"no links here", "W", "New", "no links here"},
        {"[[W]]", "", "New", "[[W]]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tabs::rewritePlainWikiLinks(QString::fromUtf8(c.text), QString::fromUtf8(c.old), QString::fromUtf8(c.now)),
                  QString::fromUtf8(c.want))
            << c.text;
}

TEST(WikiLinkUpkeep, DocumentTargetsFollowTheNewTitleKeepingTheirBlockPart) {
    json::Object doc = docLinking({"W#blk", "w", "Wider", "W B"});
    EXPECT_TRUE(tabs::rewriteDocumentWikiTargets(doc, "W", "W B"));
    EXPECT_EQ(targetsOf(doc), (QStringList{"W B#blk", "W B", "Wider", "W B"}));
    json::Object none = docLinking({"Other"});
    EXPECT_FALSE(tabs::rewriteDocumentWikiTargets(none, "W", "W B"));
    json::Object broken = docLinking({"W"});
    broken["doc"].as_object()["blocks"].as_object()["b2"] = 3;
    EXPECT_THROW(tabs::rewriteDocumentWikiTargets(broken, "W", "X"), std::exception);
}

class WikiLinkUpkeepVault : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(tmp.file("appdata")); }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }
    std::optional<json::Object> read(const QString& id) {
        notes::ReadRequest r{id, std::nullopt};
        return run(vault.session().notes().read(std::move(r)));
    }
    TempDir tmp;
    TestVault vault;
};

// The linking notes' stored documents are rewritten and counted; a note not in memory is
// skipped (its document stays), and the others still go on.
TEST_F(WikiLinkUpkeepVault, LinkingDocumentsAreRewrittenAndCounted) {
    const QString a = vault.add({.title = "A"});
    const QString b = vault.add({.title = "B"});
    const QString c = vault.add({.title = "C"});
    for (const QString& id : {a, b, c}) {
        json::Object doc = *read(id);
        doc["doc"] = docLinking({"Old#blk", "Unrelated"}).at("doc");
        notes::WriteDocumentRequest w{id, std::move(doc)};
        run(vault.session().notes().writeDocument(std::move(w)));
    }
    auto entryOf = [&](const QString& id) -> std::shared_ptr<NoteEntry> {
        if (id == c) return nullptr;  // not in memory
        return entry(true);
    };
    const int count = run(tabs::updateWikiLinks(vault.sessionShared(), {a, b, c}, "Old", "New", entryOf));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(targetsOf(*read(a)), (QStringList{"New#blk", "Unrelated"}));
    EXPECT_EQ(targetsOf(*read(b)), (QStringList{"New#blk", "Unrelated"}));
    EXPECT_EQ(targetsOf(*read(c)), (QStringList{"Old#blk", "Unrelated"}));
    // Renaming to the same or an empty title does nothing.
    EXPECT_EQ(run(tabs::updateWikiLinks(vault.sessionShared(), {a}, "New", "New", entryOf)), 0);
    EXPECT_EQ(run(tabs::updateWikiLinks(vault.sessionShared(), {a}, "New", "", entryOf)), 0);
}

// Linking notes stored as Markdown with links: their documents' lower-cased link targets.
QSet<QString> linksOf(VaultSession& session, const QString& id) {
    notes::ReadRequest r{id, std::nullopt};
    const std::optional<json::Object> doc = run(session.notes().read(std::move(r)));
    return doc ? KnowledgeService::extractOutgoingLinksFromPrimaryJson(*doc) : QSet<QString>{QStringLiteral("unreadable")};
}

const QSet<QString> kOldLinks{QStringLiteral("old"), QStringLiteral("old#intro")};
const QSet<QString> kNewLinks{QStringLiteral("new"), QStringLiteral("new#intro")};

QString addLinking(TestVault& vault, int i) {
    return vault.add({.title = QStringLiteral("Linking %1").arg(i), .body = QStringLiteral("See [[Old]] and [[Old#intro|its intro]].\n")});
}

// More linking notes than are rewritten at once: every one is rewritten. A note whose open
// editor rewrote its links (its document holds the new title already) counts too, whether
// the link sources listed it or not.
TEST_F(WikiLinkUpkeepVault, EveryLinkingNoteIsRewrittenAndTheEditorsRewritesCount) {
    QStringList linking;
    for (int i = 0; i < 70; ++i) linking << addLinking(vault, i);
    const QString inEditor = vault.add({.title = "Open", .body = "See [[New]] and [[New#intro|its intro]].\n"});
    const QString inEditorUnlisted = vault.add({.title = "Open too", .body = "See [[New]].\n"});
    ASSERT_EQ(linksOf(vault.session(), linking.first()), kOldLinks);
    QSet<QString> ids(linking.begin(), linking.end());
    ids.insert(inEditor);
    const int count = run(tabs::updateWikiLinks(vault.sessionShared(), ids, "Old", "New",
                                                [](const QString&) { return entry(true); }, {inEditor, inEditorUnlisted}));
    EXPECT_EQ(count, 72);
    for (const QString& id : linking) EXPECT_EQ(linksOf(vault.session(), id), kNewLinks) << id.toStdString();
    EXPECT_EQ(linksOf(vault.session(), inEditor), kNewLinks);
    // Each rewrite's history checkpoint (they take turns) is taken, with the new links.
    run(awaitCheckpointsInFlight());
    for (const QString& id : linking) {
        const HistoryMeta history = run(noteHistory(vault.session()).getHistory(vault.store().rootPath(), id));
        ASSERT_EQ(history.snapshots.size(), 1) << id.toStdString();
        const json::Object snapshot = run(noteHistory(vault.session()).loadSnapshot(history.snapshots[0].filename, id, vault.store().rootPath()));
        EXPECT_EQ(KnowledgeService::extractOutgoingLinksFromPrimaryJson(snapshot), kNewLinks);
    }
}

// The vault closing while links are rewritten: no note starts after it, the notes already
// started end, and each note holds either its old links or its new ones, whole.
TEST_F(WikiLinkUpkeepVault, AVaultClosingMidwayLeavesEveryNoteWhole) {
    QStringList linking;
    for (int i = 0; i < 30; ++i) linking << addLinking(vault, i);
    std::optional<QCoro::Task<VaultSession::CloseReport>> closing;
    int asked = 0;
    int askedAtClose = -1;
    auto entryOf = [&](const QString&) {
        // The vault locks at the next turn of the event loop, as a lock from outside does.
        if (++asked == 10) QTimer::singleShot(0, [&] {
                askedAtClose = asked;
                closing.emplace(vault.session().close());
            });
        return entry(true);
    };
    const int count = run(tabs::updateWikiLinks(vault.sessionShared(), QSet<QString>(linking.begin(), linking.end()), "Old",
                                                "New", entryOf));
    ASSERT_TRUE(closing);
    run(std::move(*closing));
    TestVault reopened(vault.path());
    int rewritten = 0;
    for (const QString& id : linking) {
        const QSet<QString> links = linksOf(reopened.session(), id);
        EXPECT_TRUE(links == kOldLinks || links == kNewLinks) << id.toStdString();
        if (links == kNewLinks) ++rewritten;
    }
    // No note starts once the close has begun (a fast run may have started all of them before).
    ASSERT_GE(askedAtClose, 10);
    EXPECT_LE(rewritten, askedAtClose);
    // A note counts once its write has ended; one whose file landed while its index save met
    // the lock holds its new links uncounted.
    EXPECT_GT(count, 0);
    EXPECT_LE(count, rewritten);
}

// An unencrypted note's text counts as well, even when it has no stored document.
TEST(WikiLinkUpkeepPlain, APlainNotesTextIsRewrittenAndCounted) {
    TempDir tmp;
    AppPaths::setAppDataDirOverride(tmp.file("appdata"));
    {
        TestVault vault;
        const std::shared_ptr<NoteEntry> plain = entry(false, QStringLiteral("see [[old|it]]"));
        const int count = run(tabs::updateWikiLinks(vault.sessionShared(), {QStringLiteral("no-such-note")}, "Old", "New",
                                                    [&](const QString&) { return plain; }));
        EXPECT_EQ(count, 1);
        EXPECT_EQ(plain->text, QStringLiteral("see [[New|it]]"));
    }
    AppPaths::setAppDataDirOverride({});
}
