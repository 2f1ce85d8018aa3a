#include "core/ai/knowledge/knowledge_applicator.h"

#include "core/tags/tag_service_v2.h"
#include "open_note_edit.h"
#include "models/primary_note_document.h"
#include "qstring_printer.h"
#include "services/notes/note_service.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <atomic>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::knowledge;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

SuggestionFields accepted(double confidence = 0.8) { return {QString(), confidence, SuggestionStatus::accepted}; }

struct Fixture {
    ScopedManualClock clock;
    TestVault vault;
    std::shared_ptr<SessionKnowledgeVault> view = std::make_shared<SessionKnowledgeVault>(vault.sessionShared());
    KnowledgeApplicator applicator{view};

    json::Object doc(const QString& id) const {
        notes::ReadRequest request{id, std::nullopt};
        return *run(vault.session().notes().read(std::move(request)));
    }
    // The document as JSON text, its update time aside.
    QString docText(const QString& id) const {
        json::Object d = doc(id);
        if (json::Value* meta = d.if_contains("meta"); meta && meta->is_object()) meta->get_object().erase("updated_at");
        return json::write(d);
    }
    IndexRecord record(const QString& id) const { return *vault.store().findRecord(id); }
    // The note door writes a document in its own form (the tag map's defaults spelled out):
    // a note made by the test is put in that form once before it is compared.
    void normalise(const QString& id) const {
        notes::WriteDocumentRequest request{id, doc(id)};
        run(vault.session().notes().writeDocument(std::move(request)));
    }
    // The blocks' texts and the spans of each, in the body's order.
    json::Array blocks(const QString& id) const {
        json::Object d = doc(id);
        json::Array out;
        const json::Object& body = *json::optObject(d, "doc");
        const json::Array& root = *json::optArray(body, "root");
        const json::Object* map = json::optObject(body, "blocks");
        for (const json::Value& r : root) out.push_back(map->at(r.get_string()));
        return out;
    }
    // A directory where the note file's temporary copy goes: its next write fails.
    QString blockerOf(const QString& id) const { return QDir(vault.path()).filePath("notes/" + id + ".json.enc.tmp"); }
};

const json::Object* contentOf(const json::Value& block) { return json::optObject(block.get_object(), "content"); }

}  // namespace

// Tags, a created tag, a title with its heading, a wiki link beside a code span and a tag style,
// applied as one run and undone: every document, record and tag is as it was.
TEST(KnowledgeApplicatorTest, ApplyThenUndoRestoresTheVaultExactly) {
    Fixture f;
    const QString a = f.vault.add({.title = "Untitled", .body = "# Untitled\n\nThe `Budget Plan` is code here.\n\nSee the Budget Plan for Q3.", .tags = {"work"}});
    const QString b = f.vault.add({.title = "Budget Plan", .body = "Numbers for the year."});
    f.normalise(a);
    f.normalise(b);
    const QString docA = f.docText(a), docB = f.docText(b);
    const json::Object styleBefore = f.view->style("work");

    KnowledgeReport report;
    report.tagSuggestions.emplace_back(TagSuggestionType::addTag, a, "plan", std::nullopt, accepted());
    report.tagSuggestions.emplace_back(TagSuggestionType::createTag, b, "finance", std::nullopt, accepted(0.6));
    report.tagSuggestions.emplace_back(TagSuggestionType::addTag, b, "skipped", std::nullopt,
                                       SuggestionFields{QString(), 0.8, SuggestionStatus::rejected});
    report.titleSuggestions.emplace_back(a, "Untitled", "Q3 budget", TitleIssueType::defaultTitle, accepted());
    report.wikiLinkSuggestions.emplace_back(a, b, "Budget Plan", QStringLiteral("Budget Plan"), accepted(0.75));
    report.tagStyleSuggestions.emplace_back("work", "work", "project", accepted(0.6));
    KnowledgeApplyTransaction tx;
    run(f.applicator.applyReport(report, tx));

    ASSERT_EQ(tx.error(), std::nullopt);
    EXPECT_TRUE(tx.canUndo());
    QStringList fields;
    for (const ChangeRecord& c : tx.changes()) fields << changeFieldName(c.field);
    // The note changes land together in one batched write after the tag they need was made:
    // a note's records in the order made, the notes in the order first changed.
    EXPECT_EQ(fields, (QStringList{"tagCreate", "noteTags", "noteTitle", "noteWikilink", "noteTags", "tagStyle"}));
    EXPECT_EQ(f.record(a).title, "Q3 budget");
    EXPECT_EQ(f.record(a).tags, (QStringList{"work", "plan"}));  // names, as lists show them
    EXPECT_EQ(f.record(b).tags, QStringList{"finance"});
    const json::Array blocks = f.blocks(a);
    EXPECT_EQ(json::getString(*contentOf(blocks[0]), "text"), "Q3 budget");  // the leading heading
    // The first block holds the name only inside its code span: the link goes to the next one.
    const json::Array* codeSpans = json::optArray(*contentOf(blocks[1]), "spans");
    for (const json::Value& s : codeSpans ? *codeSpans : json::Array()) EXPECT_NE(json::getString(s.get_object(), "kind"), "wiki");
    const json::Array& spans = *json::optArray(*contentOf(blocks[2]), "spans");
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(json::write(spans[0]), R"({"kind":"wiki","start":8,"end":18,"data":{"target":"Budget Plan"}})");
    EXPECT_EQ(json::getString(f.view->style("work"), "semantic"), "success");

    const UndoReport undone = run(f.applicator.undoTransaction(tx));
    EXPECT_EQ(undone.undone, 6);
    EXPECT_EQ(undone.changedSince + undone.failed, 0);
    EXPECT_EQ(f.docText(a), docA);
    EXPECT_EQ(f.docText(b), docB);
    EXPECT_EQ(f.record(a).title, "Untitled");
    EXPECT_EQ(f.record(a).tags, QStringList{"work"});
    EXPECT_TRUE(f.record(b).tags.isEmpty());
    EXPECT_FALSE(f.view->tag("finance")->live);
    EXPECT_EQ(json::write(f.view->style("work")), json::write(styleBefore));
    EXPECT_FALSE(tx.canUndo());
    log::Capture lines;
    EXPECT_TRUE(run(f.applicator.undoTransaction(tx)).refused);
    EXPECT_TRUE(lines.contains("[KnowledgeApplicator] Cannot undo: timer expired or not applied"));
}

// A link whose target the same run renames points at the new title (the old one names no
// note any more); the source keeps its text, and undo takes both back.
TEST(KnowledgeApplicatorTest, ALinkToANoteRenamedInTheSameRunTargetsItsNewTitle) {
    Fixture f;
    const QString a = f.vault.add({.title = "Harbour walk", .body = "Written up on 2024-05-01 after the walk."});
    const QString b = f.vault.add({.title = "2024-05-01", .body = "Boats came in."});
    f.normalise(a);
    f.normalise(b);
    const QString docA = f.docText(a);
    KnowledgeReport report;
    report.titleSuggestions.emplace_back(b, "2024-05-01", "Boats at the harbour", TitleIssueType::dateOnly, accepted());
    report.wikiLinkSuggestions.emplace_back(a, b, "2024-05-01", QStringLiteral("2024-05-01"), accepted(0.75));
    KnowledgeApplyTransaction tx;
    run(f.applicator.applyReport(report, tx));
    ASSERT_EQ(tx.error(), std::nullopt);
    EXPECT_EQ(f.record(b).title, "Boats at the harbour");
    const json::Array blocks = f.blocks(a);
    EXPECT_EQ(json::getString(*contentOf(blocks[0]), "text"), "Written up on 2024-05-01 after the walk.");
    const json::Array* spans = json::optArray(*contentOf(blocks[0]), "spans");
    ASSERT_TRUE(spans && spans->size() == 1u);
    EXPECT_EQ(json::write((*spans)[0]), R"({"kind":"wiki","start":14,"end":23,"data":{"target":"Boats at the harbour"}})");
    const ChangeRecord& link = tx.changes().back();
    EXPECT_EQ(changeFieldName(link.field), "noteWikilink");
    EXPECT_EQ(json::getString(link.newValue, "targetNoteTitle"), "Boats at the harbour");
    EXPECT_EQ(json::getString(link.newValue, "anchor"), "2024-05-01");

    const UndoReport undone = run(f.applicator.undoTransaction(tx));
    EXPECT_EQ(undone.undone, 2);
    EXPECT_EQ(f.docText(a), docA);
    EXPECT_EQ(f.record(b).title, "2024-05-01");
}

TEST(KnowledgeApplicatorTest, AnExpiredTransactionUndoesNothing) {
    Fixture f;
    const QString a = f.vault.add({.title = "Plan", .tags = {"work"}});
    std::vector<knowledge::TagSuggestion> tags;
    tags.emplace_back(TagSuggestionType::addTag, a, "plan", std::nullopt, accepted());
    KnowledgeApplyTransaction tx;
    run(f.applicator.applyTagSuggestions(tags, tx));
    EXPECT_TRUE(run(f.applicator.undoTransaction(tx)).refused);  // never marked applied
    EXPECT_EQ(f.record(a).tags, (QStringList{"work", "plan"}));
    tx.markApplied();
    f.clock->advance(KnowledgeApplyTransaction::kUndoWindowMs);
    EXPECT_TRUE(run(f.applicator.undoTransaction(tx)).refused);
    EXPECT_EQ(f.record(a).tags, (QStringList{"work", "plan"}));
}

// A run's note changes are one batched write: each note file once, one index save, the read
// cache answering the new documents, and an open editor of a written note told to reload. The
// undo is one batched write again.
TEST(KnowledgeApplicatorTest, ARunWritesItsNotesInOneIndexSaveAndReloadsOpenEditors) {
    Fixture f;
    QStringList ids;
    for (int i = 0; i < 6; ++i) ids << f.vault.add({.title = QStringLiteral("Note %1").arg(i), .tags = {"x"}});
    for (const QString& id : ids) f.doc(id);  // in the read cache
    QStringList reloaded;
    auto view = std::make_shared<SessionKnowledgeVault>(f.vault.sessionShared(), [&](const QString& id) { reloaded << id; });
    KnowledgeApplicator applicator(view);
    const QString open = ids[2];
    auto entry = std::make_shared<NoteEntry>(NoteId(open), f.vault.path(), noteMetaFromPrimaryDocument(f.doc(open)), QString());
    OpenNotes::Hold hold = f.vault.session().openNotes().hold(NoteId(open), [&] { return entry; });

    auto indexSaves = std::make_shared<std::atomic<int>>(0);
    auto noteWrites = std::make_shared<std::atomic<int>>(0);
    fileio::setWriteStepHook([indexSaves, noteWrites](fileio::WriteStep step, const QString& path) {
        if (step != fileio::WriteStep::rename) return;
        if (path.endsWith(QStringLiteral("index.json.enc"))) ++*indexSaves;
        if (path.contains(QStringLiteral("/notes/")) && path.endsWith(QStringLiteral(".json.enc"))) ++*noteWrites;
    });
    std::vector<knowledge::TagSuggestion> tags;
    for (const QString& id : ids) tags.emplace_back(TagSuggestionType::addTag, id, "y", std::nullopt, accepted());
    KnowledgeApplyTransaction tx;
    run(applicator.applyTagSuggestions(tags, tx));
    tx.markApplied();
    const int savesOfApply = *indexSaves;
    const int notesOfApply = *noteWrites;

    EXPECT_EQ(savesOfApply, 1);
    EXPECT_EQ(notesOfApply, 6);
    EXPECT_EQ(tx.changes().size(), 6u);
    EXPECT_EQ(reloaded, QStringList{open});
    const QString y = f.vault.session().tags().findTagId("y").value_or(QString());
    for (const QString& id : ids) {
        EXPECT_EQ(f.record(id).tags, (QStringList{"x", "y"})) << id.toStdString();
        EXPECT_TRUE(json::write(f.doc(id)).contains(QStringLiteral("\"%1\"").arg(y))) << id.toStdString();
    }

    *indexSaves = 0;
    *noteWrites = 0;
    const UndoReport undone = run(applicator.undoTransaction(tx));
    fileio::setWriteStepHook({});
    EXPECT_EQ(undone.undone, 6);
    EXPECT_EQ(*indexSaves, 1);
    EXPECT_EQ(*noteWrites, 6);
    for (const QString& id : ids) EXPECT_EQ(f.record(id).tags, QStringList{"x"});
}

// A tag renamed after it was assigned: the note's reference (its id) means the renamed tag, the
// record is written with names, and asking for the new name again changes nothing.
TEST(KnowledgeApplicatorTest, ARenamedTagIsFoundByItsIdAndListedByName) {
    Fixture f;
    const QString a = f.vault.add({.title = "Plan", .tags = {"work"}});
    run(f.vault.session().tags().renameTag("work", "job"));
    std::vector<knowledge::TagSuggestion> tags;
    tags.emplace_back(TagSuggestionType::addTag, a, "job", std::nullopt, accepted());
    tags.emplace_back(TagSuggestionType::addTag, a, "plan", std::nullopt, accepted());
    KnowledgeApplyTransaction tx;
    run(f.applicator.applyTagSuggestions(tags, tx));
    ASSERT_EQ(tx.changes().size(), 1u);  // "job" is the note's tag already
    EXPECT_EQ(f.record(a).tags, (QStringList{"job", "plan"}));
    EXPECT_EQ(json::toStringList(*json::optArray(tx.changes()[0].newValue, "tag_ids")), (QStringList{"work", "plan"}));
}

// What the user changed after the apply stays; the rest is undone and the rest counted.
TEST(KnowledgeApplicatorTest, UndoLeavesWhatChangedSince) {
    Fixture f;
    const QString a = f.vault.add({.title = "Untitled", .body = "Some text", .tags = {"work"}});
    KnowledgeReport report;
    report.tagSuggestions.emplace_back(TagSuggestionType::addTag, a, "plan", std::nullopt, accepted());
    report.titleSuggestions.emplace_back(a, "Untitled", "Budget", TitleIssueType::defaultTitle, accepted());
    KnowledgeApplyTransaction tx;
    run(f.applicator.applyReport(report, tx));
    notes::SetMetadataRequest rename;
    rename.noteId = a;
    rename.title = QStringLiteral("My own title");
    run(f.vault.session().notes().setMetadata(std::move(rename)));

    const UndoReport undone = run(f.applicator.undoTransaction(tx));
    EXPECT_EQ(undone.undone, 1);
    EXPECT_EQ(undone.changedSince, 1);
    EXPECT_EQ(f.record(a).title, "My own title");
    EXPECT_EQ(f.record(a).tags, QStringList{"work"});
}

// What the user did after the run wins over its undo: a note retagged since keeps the user's
// tags, and a tag the run created that the user renamed since is kept; what nobody touched is undone.
TEST(KnowledgeApplicatorTest, UndoLeavesTagsTheUserChangedSince) {
    Fixture f;
    const QString retagged = f.vault.add({.title = "Retagged", .body = "Some text", .tags = {"work"}});
    const QString untouched = f.vault.add({.title = "Untouched", .body = "Other text", .tags = {"work"}});
    KnowledgeReport report;
    report.tagSuggestions.emplace_back(TagSuggestionType::addTag, retagged, "plan", std::nullopt, accepted());
    report.tagSuggestions.emplace_back(TagSuggestionType::createTag, untouched, "Fresh", std::nullopt, accepted());
    report.tagSuggestions.emplace_back(TagSuggestionType::createTag, retagged, "Renamed", std::nullopt, accepted());
    KnowledgeApplyTransaction tx;
    run(f.applicator.applyReport(report, tx));
    ASSERT_TRUE(f.view->tag("Fresh"));
    ASSERT_TRUE(f.view->tag("Renamed"));

    notes::TagRequest retag;
    retag.noteId = retagged;
    retag.tagNames = {QStringLiteral("mine")};
    run(f.vault.session().notes().tag(std::move(retag)));
    run(f.vault.session().tags().renameTag(QStringLiteral("Renamed"), QStringLiteral("My name")));

    const UndoReport undone = run(f.applicator.undoTransaction(tx));
    EXPECT_EQ(f.record(retagged).tags, QStringList{"mine"});
    ASSERT_TRUE(f.view->tag("Renamed"));
    EXPECT_TRUE(f.view->tag("Renamed")->live);
    EXPECT_EQ(f.view->tag("Renamed")->name, "My name");
    // The untouched note and its created tag are undone.
    EXPECT_EQ(f.record(untouched).tags, QStringList{"work"});
    EXPECT_FALSE(f.view->tag("Fresh") && f.view->tag("Fresh")->live);
    EXPECT_GE(undone.changedSince, 2);
    EXPECT_GE(undone.undone, 2);
}

// A note without a list entry: the title before comes from its stored record, so undo puts
// that back instead of blanking it.
TEST(KnowledgeApplicatorTest, TheOldTitleIsTheStoredOne) {
    Fixture f;
    const QString a = f.vault.add({.title = "2024-05-01", .body = "Standup notes"});
    std::vector<TitleSuggestion> titles;
    titles.emplace_back(a, "", "Standup", TitleIssueType::dateOnly, accepted());  // the list gave none
    KnowledgeApplyTransaction tx;
    run(f.applicator.applyTitleSuggestions(titles, tx));
    tx.markApplied();
    ASSERT_EQ(tx.changes().size(), 1u);
    EXPECT_EQ(json::getString(tx.changes()[0].oldValue, "title"), "2024-05-01");
    run(f.applicator.undoTransaction(tx));
    EXPECT_EQ(f.record(a).title, "2024-05-01");
}

// The third note's write fails: the run stops there, keeps the two that landed, marked applied
// with the error beside them, and they can be undone.
TEST(KnowledgeApplicatorTest, ARunThatFailsHalfWayKeepsWhatLanded) {
    Fixture f;
    QStringList ids;
    for (const char* t : {"One", "Two", "Three", "Four"}) ids << f.vault.add({.title = QString::fromLatin1(t), .tags = {"x"}});
    KnowledgeReport report;
    for (const QString& id : ids) report.tagSuggestions.emplace_back(TagSuggestionType::addTag, id, "y", std::nullopt, accepted());
    ASSERT_TRUE(QDir().mkpath(f.blockerOf(ids[2])));
    KnowledgeApplyTransaction tx;
    run(f.applicator.applyReport(report, tx));

    ASSERT_TRUE(tx.error().has_value());
    EXPECT_TRUE(tx.canUndo());
    ASSERT_EQ(tx.changes().size(), 2u);
    EXPECT_EQ(f.record(ids[1]).tags, (QStringList{"x", "y"}));
    EXPECT_EQ(f.record(ids[3]).tags, QStringList{"x"});  // never reached
    QDir(f.blockerOf(ids[2])).removeRecursively();
    EXPECT_EQ(run(f.applicator.undoTransaction(tx)).undone, 2);
    for (const QString& id : ids) EXPECT_EQ(f.record(id).tags, QStringList{"x"});
}

// An open note with an edit not yet written is saved first and the change made on top of it;
// one whose edit cannot be saved is skipped and listed, its edit kept for the editor's retry.
TEST(KnowledgeApplicatorTest, OpenNotesAreSavedFirstAndAnUnsavableOneIsSkipped) {
    Fixture f;
    const QString a = f.vault.add({.title = "Untitled", .body = "old text"});
    const QString b = f.vault.add({.title = "Untitled", .body = "old text"});
    VaultSession& session = f.vault.session();
    OpenNotes::Hold holdA = test::holdWithEdit(f.vault, a, "typed in A");
    OpenNotes::Hold holdB = test::holdWithEdit(f.vault, b, "typed in B");
    ASSERT_TRUE(session.openNotes().isDirty(NoteId(a)));
    ASSERT_TRUE(QDir().mkpath(f.blockerOf(b)));

    std::vector<TitleSuggestion> titles;
    titles.emplace_back(a, "Untitled", "Alpha", TitleIssueType::defaultTitle, accepted());
    titles.emplace_back(b, "Untitled", "Beta", TitleIssueType::defaultTitle, accepted());
    KnowledgeApplyTransaction tx;
    run(f.applicator.applyTitleSuggestions(titles, tx));

    EXPECT_EQ(f.record(a).title, "Alpha");
    EXPECT_TRUE(f.docText(a).contains("typed in A")) << f.docText(a).toStdString();  // the edit, then the title on it
    EXPECT_EQ(tx.skippedNoteIds(), QStringList{b});
    ASSERT_EQ(tx.changes().size(), 1u);
    EXPECT_EQ(f.record(b).title, "Untitled");
    EXPECT_TRUE(session.openNotes().isDirty(NoteId(b)));
    QDir(f.blockerOf(b)).removeRecursively();
    run(session.notes().flush(NoteId(b)));
    EXPECT_TRUE(f.docText(b).contains("typed in B"));
}

// AI answers are outside input: markup goes, names are cut, empty ones dropped; an anchor that
// is found only inside code, or nowhere, is rejected and nothing is written.
TEST(KnowledgeApplicatorTest, HostileProposalsAreCleanedOrRefused) {
    Fixture f;
    const QString a = f.vault.add({.title = "Untitled", .body = "Run `deploy now` daily", .tags = {"x"}});
    KnowledgeReport report;
    report.tagSuggestions.emplace_back(TagSuggestionType::createTag, a, "**[[finance]]**", std::nullopt, accepted());
    report.tagSuggestions.emplace_back(TagSuggestionType::createTag, a, QString(300, QLatin1Char('t')), std::nullopt, accepted());
    report.tagSuggestions.emplace_back(TagSuggestionType::addTag, a, "<b></b>", std::nullopt, accepted());
    report.titleSuggestions.emplace_back(a, "Untitled", "<script>x</script><b>Deploy</b> guide", TitleIssueType::defaultTitle, accepted());
    report.wikiLinkSuggestions.emplace_back(a, "other", "deploy now", QStringLiteral("deploy now"), accepted(0.75));
    report.wikiLinkSuggestions.emplace_back(a, "other", "Elsewhere", QStringLiteral("Elsewhere"), accepted(0.75));
    KnowledgeApplyTransaction tx;
    const QString before = json::write(f.blocks(a));
    run(f.applicator.applyReport(report, tx));

    EXPECT_EQ(f.record(a).title, "xDeploy guide");
    EXPECT_EQ(f.record(a).tags, (QStringList{"x", "finance", QString(100, QLatin1Char('t'))}));
    EXPECT_EQ(report.wikiLinkSuggestions[0].status, SuggestionStatus::rejected);
    EXPECT_EQ(report.wikiLinkSuggestions[1].status, SuggestionStatus::rejected);
    EXPECT_EQ(json::write(f.blocks(a)), before);
}

TEST(KnowledgeApplicatorTest, AnchorMatchingAndOverlaps) {
    using M = KnowledgeApplicator::Match;
    auto match = [](const char* text, const char* anchor) {
        const std::optional<M> m = KnowledgeApplicator::findAnchor(QString::fromUtf8(text), QString::fromUtf8(anchor));
        return m ? std::make_pair(int(m->start), int(m->length)) : std::make_pair(-1, -1);
    };
    EXPECT_EQ(match("see Budget Plan and Budget Plan", "Budget Plan"), std::make_pair(4, 11));  // the first
    EXPECT_EQ(match("see budget plan", "Budget Plan"), std::make_pair(4, 11));
    EXPECT_EQ(match("the Budget\nplan here", "budget  plan"), std::make_pair(4, 11));  // over the line break
    EXPECT_EQ(match("the Budget \t\n plan", "budget plan"), std::make_pair(4, 14));
    EXPECT_EQ(match("nothing", "Budget"), std::make_pair(-1, -1));
    const json::Array spans = json::parse(R"([{"kind":"bold","start":4,"end":9},{"kind":"code"}])").get_array();
    EXPECT_TRUE(KnowledgeApplicator::hasOverlappingSpan(spans, 9, 12));
    EXPECT_TRUE(KnowledgeApplicator::hasOverlappingSpan(spans, 0, 0));  // absent start and end read as 0
    EXPECT_FALSE(KnowledgeApplicator::hasOverlappingSpan(spans, 10, 12));
}

// Records of the taxonomy's kinds: an added parent goes again (one the tag had before stays),
// and a deleted tag comes back with its name and parents.
TEST(KnowledgeApplicatorTest, UndoOfTagParentsAndADeletedTag) {
    Fixture f;
    TagServiceV2& tags = f.vault.session().tags();
    run(tags.createTag("Tech", "tech"));
    run(tags.createTag("Science", "science"));
    run(tags.createTag("Frontend", "fe", {"science"}));
    run(tags.addParent("fe", "tech"));
    KnowledgeApplyTransaction tx;
    tx.addChange(ChangeRecord(ChangeField::tagParent, json::parseObject(R"({"parents":[]})"),
                              json::parseObject(R"({"parents":["tech"]})"), std::nullopt, QStringLiteral("fe")));
    tx.addChange(ChangeRecord(ChangeField::tagDelete, json::parseObject(R"({"name":"Backend","parents":["tech"]})"), {},
                              std::nullopt, QStringLiteral("be")));
    tx.addChange(ChangeRecord(ChangeField::tagParent, {}, json::parseObject(R"({"parents":["tech"]})")));  // no tag id
    tx.markApplied();
    const UndoReport undone = run(f.applicator.undoTransaction(tx));
    EXPECT_EQ(undone.undone, 2);
    EXPECT_EQ(f.view->tag("fe")->parents, QStringList{"science"});
    ASSERT_TRUE(f.view->tag("be"));
    EXPECT_EQ(f.view->tag("be")->name, "Backend");
    EXPECT_EQ(f.view->tag("be")->parents, QStringList{"tech"});
}
