#include "core/ai/knowledge/organizer_state.h"
#include "core/ai/ai_service.h"

#include "ai_service_scope.h"
#include "ai_standin.h"
#include "organizer_answers.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style.h"
#include "open_note_edit.h"
#include "qstring_printer.h"
#include "models/primary_note_document.h"
#include "services/notes/note_service.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::knowledge;
using skerrow::test::AiServiceScope;
using skerrow::test::AiStandIn;
using skerrow::test::run;
using skerrow::test::TestVault;
using namespace skerrow::test::organizer_answers;

namespace {

const QString kText = QStringLiteral("A long enough body about the harbour budget and the plan.");

struct Fixture {
    ScopedManualClock clock;
    TestVault vault;
    std::shared_ptr<SessionKnowledgeVault> view = std::make_shared<SessionKnowledgeVault>(vault.sessionShared());
    QStringList ids;
    int applied = 0;
    std::shared_ptr<KnowledgeApplyTransaction> late;

    std::optional<KnowledgeNote> note(const QString& id) const {
        for (const KnowledgeNote& n : view->notes())
            if (n.id == id) return n;
        return std::nullopt;
    }
    // The notes in the order they were made (the index has its own order).
    std::vector<KnowledgeNote> notes() const {
        std::vector<KnowledgeNote> out;
        for (const QString& id : ids)
            if (std::optional<KnowledgeNote> n = note(id)) out.push_back(*n);
        return out;
    }
    std::unique_ptr<OrganizerState> state() {
        OrganizerHost host{notes(), [this](const QString& id) { return note(id); }, [this] { ++applied; },
                           [this](std::shared_ptr<KnowledgeApplyTransaction> tx) { late = std::move(tx); }};
        return std::make_unique<OrganizerState>(AiService::instance(), view, std::move(host));
    }
    // The note's tags as its record lists them (names).
    QStringList tagsOf(const QString& id) const { return vault.store().findRecord(id)->tags; }
    QStringList liveTagNames() const {
        QStringList out;
        for (const KnowledgeTag& t : view->liveTags()) out << t.name;
        return out;
    }
};

QStringList fieldsOf(const KnowledgeApplyTransaction& tx) {
    QStringList out;
    for (const ChangeRecord& c : tx.changes()) out << changeFieldName(c.field);
    return out;
}

// The part of the state the screens and bars are drawn from.
struct Snap {
    ViewMode view = ViewMode::overview;
    bool scanning = false;
    bool report = false;
    bool result = false;
    bool maintenanceBar = false;
    bool bottomBar = false;
    bool operator==(const Snap&) const = default;
};
Snap snap(const OrganizerState& s) {
    return {s.viewMode(), s.scanning(), bool(s.report()), bool(s.applyResult()), s.showsMaintenanceBar(), s.showsBottomBar()};
}
void PrintTo(const Snap& s, std::ostream* os) {
    *os << "{view " << int(s.view) << (s.scanning ? ", scanning" : "") << (s.report ? ", report" : "")
        << (s.result ? ", result" : "") << (s.maintenanceBar ? ", maintenance bar" : "") << (s.bottomBar ? ", bottom bar" : "") << "}";
}

// The dialogs' answers, as coroutines that take what they record by value.
QCoro::Task<bool> confirmAs(int count, bool yes, std::optional<int>* askedWith, const OrganizerState* s, bool* applyingSeen) {
    *askedWith = count;
    if (applyingSeen) *applyingSeen = s->applying();
    co_return yes;
}
QCoro::Task<std::optional<QSet<QString>>> pickPreselected(std::vector<DuplicateGroup> groups, QSet<QString> pre,
                                                          std::vector<DuplicateGroup>* shown, QSet<QString>* seen) {
    *shown = std::move(groups);
    *seen = pre;
    co_return pre;
}

}  // namespace

// Every screen change, as (state before, event, first change seen, state after). The states
// before are reached through real scans and applies against the stand-in.
TEST(OrganizerStateTest, Transitions) {
    enum class Start { fresh, report, taxonomy, result };
    using Event = std::function<void(OrganizerState&)>;
    const Event scan = [](OrganizerState& s) { run(s.startScan()); };
    const Event openTaxonomy = [](OrganizerState& s) { s.openScreen(ViewMode::taxonomyReview); };
    const Event openTitles = [](OrganizerState& s) { s.openScreen(ViewMode::titleDrillDown); };
    const Event back = [](OrganizerState& s) { s.back(); };
    const Event apply = [](OrganizerState& s) { run(s.applyAll()); };
    const Event rescan = [](OrganizerState& s) { run(s.rescanRemaining()); };
    const Event closeThenScan = [](OrganizerState& s) {
        s.close();
        run(s.startScan());
    };
    const Snap intro{ViewMode::overview, false, false, false, true, false};
    const Snap reviewing{ViewMode::overview, false, true, false, true, true};
    const Snap scanningView{ViewMode::overview, true, false, false, false, false};
    const Snap taxonomyScreen{ViewMode::taxonomyReview, false, true, false, false, false};
    const Snap resultScreen{ViewMode::applyResult, false, false, true, false, false};
    struct Row {
        const char* name;
        Start start;
        Snap before;
        Event event;
        std::optional<Snap> during;  // the first change the event makes, when it differs from after
        Snap after;
    };
    const std::vector<Row> rows = {
        {"a card before any scan does nothing", Start::fresh, intro, openTitles, std::nullopt, intro},
        {"start scan: scanning view, then the report", Start::fresh, intro, scan, scanningView, reviewing},
        {"refresh list drops the report while it scans", Start::report, reviewing, scan, scanningView, reviewing},
        {"a card opens its screen", Start::report, reviewing, openTaxonomy, std::nullopt, taxonomyScreen},
        {"back returns to the overview", Start::taxonomy, taxonomyScreen, back, std::nullopt, reviewing},
        {"a card is only reached from the overview", Start::taxonomy, taxonomyScreen, openTitles, std::nullopt, taxonomyScreen},
        {"apply: the result, the report gone", Start::report, reviewing, apply,
         Snap{ViewMode::overview, false, true, false, true, true}, resultScreen},
        {"back from the result: the intro", Start::result, resultScreen, back, std::nullopt,
         Snap{ViewMode::overview, false, false, true, true, false}},
        {"rescan of the remaining notes", Start::result, resultScreen, rescan,
         Snap{ViewMode::overview, true, false, false, false, false}, reviewing},
        {"nothing starts once closed", Start::report, reviewing, closeThenScan, std::nullopt, reviewing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AiStandIn ai;
        AiServiceScope scope(ai);
        // Note 1 ends with two tags, note 2 with one: it stays incomplete for the rescan.
        ai.keep(says(R"([{"name":"Work","notes":[1,2]},{"name":"Budget","parent":"Work","notes":[1]},{"name":"Home","notes":[]},{"name":"Travel","notes":[]}])", kTaxonomy));
        ai.keep(fails(500, kTitles));
        ai.keep(fails(500, kLinks));
        Fixture f;
        f.ids << f.vault.add({.title = "Harbour budget", .body = kText}) << f.vault.add({.title = "Trip plans", .body = kText + " Trips."});
        std::unique_ptr<OrganizerState> s = f.state();
        s->setScanMode(ScanMode::fullRebuild);
        if (row.start != Start::fresh) run(s->startScan());
        if (row.start == Start::taxonomy) s->openScreen(ViewMode::taxonomyReview);
        if (row.start == Start::result) run(s->applyAll());
        ASSERT_EQ(snap(*s), row.before);

        std::optional<Snap> first;
        QObject::connect(s.get(), &OrganizerState::changed, [&] {
            if (!first) first = snap(*s);
        });
        row.event(*s);
        if (row.during) {
            EXPECT_EQ(first, row.during);
        }
        EXPECT_EQ(snap(*s), row.after);
    }
}

// A fresh report is reviewed by rejecting: every suggestion accepted, pending ones included;
// progress moves the tip on at the third step; the scan options reach the engine.
TEST(OrganizerStateTest, AScanAcceptsEverythingAndFollowsProgress) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    ai.queue(says(R"([{"name":"Work","notes":[1]},{"name":"Home","notes":[2]},{"name":"Travel","notes":[2]}])", kTaxonomy));
    ai.queue(says(R"([{"index":1,"title":"Harbour budget plan"},{"index":2,"title":"Harbour trip"}])", kTitles));
    ai.queue(says(R"([{"source":2,"target":1}])", kLinks));
    Fixture f;
    f.ids << f.vault.add({.title = "Untitled", .body = kText}) << f.vault.add({.title = "Harbour notes", .body = kText + " Trips."});
    std::unique_ptr<OrganizerState> s = f.state();
    s->setScanMode(ScanMode::fullRebuild);
    s->setGranularity(TagGranularity::detailed);
    s->setAllTitles(true);
    std::vector<std::pair<int, int>> progress;
    std::vector<int> tips;
    QObject::connect(s.get(), &OrganizerState::changed, [&] {
        if (!s->scanning()) return;
        if (progress.empty() || progress.back() != std::pair{s->scanDone(), s->scanTotal()}) {
            progress.emplace_back(s->scanDone(), s->scanTotal());
            tips.push_back(s->tipIndex());
        }
    });
    run(s->startScan());

    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(tips, (std::vector<int>{0, 0, 0, 0, 1}));
    const QList<AiStandIn::Request> sent = ai.requests();
    ASSERT_GE(sent.size(), 2);
    EXPECT_TRUE((sent[0].userPrompt() + sent[0].systemPrompt()).contains("5-8 top-level tags"));  // detailed
    EXPECT_TRUE(sent[1].userPrompt().contains("Harbour notes"));  // all titles, not only weak ones

    ASSERT_TRUE(s->report());
    const KnowledgeReport& r = *s->report();
    ASSERT_EQ(r.titleSuggestions.size(), 2u);
    ASSERT_EQ(r.wikiLinkSuggestions.size(), 1u);
    for (const auto& t : r.titleSuggestions) EXPECT_EQ(t.status, SuggestionStatus::accepted);
    EXPECT_EQ(r.wikiLinkSuggestions[0].status, SuggestionStatus::accepted);
    EXPECT_EQ(countAllAccepted(r), 3 + 2 + 1);
    EXPECT_EQ(countAllProposals(r), 6);
    EXPECT_TRUE(s->canApply());
}

// A scan that raises: the empty report, the error banner for 4 s on the clock, the earlier
// report not restored. Here the vault closes under the scan.
TEST(OrganizerStateTest, AScanThatFailsShowsItsErrorForFourSeconds) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    Fixture f;
    f.ids << f.vault.add({.title = "Harbour budget", .body = kText}) << f.vault.add({.title = "Trip plans", .body = kText});
    std::unique_ptr<OrganizerState> s = f.state();
    s->setScanMode(ScanMode::fullRebuild);
    bool closed = false;
    QObject::connect(s.get(), &OrganizerState::changed, [&] {
        if (s->scanning() && s->scanDone() == 2 && !closed) {
            closed = true;
            f.vault.close();
        }
    });
    log::Capture lines;
    run(s->startScan());

    ASSERT_TRUE(closed);
    EXPECT_FALSE(s->scanning());
    ASSERT_TRUE(s->report());
    EXPECT_EQ(s->report()->totalSuggestions(), 0);
    EXPECT_FALSE(s->report()->taxonomy);
    ASSERT_TRUE(s->statusMessage());
    EXPECT_EQ(*s->statusMessage(), "Scan failed: No vault is open");
    EXPECT_TRUE(s->statusIsError());
    EXPECT_TRUE(lines.contains("[KnowledgeOrganizer] Scan failed: No vault is open"));

    f.clock->advance(OrganizerState::kStatusMs - 1);
    EXPECT_TRUE(s->statusMessage());
    f.clock->advance(1);
    EXPECT_FALSE(s->statusMessage());
}

// A newer banner is not cleared by the older one's timer; the cross clears at once.
TEST(OrganizerStateTest, ANewerStatusOutlivesTheOlderTimer) {
    Fixture f;
    std::unique_ptr<OrganizerState> s = f.state();
    s->showStatus("first");
    f.clock->advance(3'000);
    s->showStatus("second");
    f.clock->advance(3'000);
    EXPECT_EQ(s->statusMessage(), QStringLiteral("second"));
    f.clock->advance(1'000);
    EXPECT_FALSE(s->statusMessage());
    s->showStatus("third", true);
    s->clearStatus();
    EXPECT_FALSE(s->statusMessage());
}

// Closing during a scan cancels it: no further AI request goes out and nothing changes after.
TEST(OrganizerStateTest, ClosingCancelsTheScan) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    ai.keep(says(R"([{"name":"Work","notes":[1]}])", kTaxonomy));
    ai.keep(says("[]", kTitles));
    ai.keep(says("[]", kLinks));
    Fixture f;
    f.ids << f.vault.add({.title = "Untitled", .body = kText}) << f.vault.add({.title = "Untitled 2", .body = kText});
    std::unique_ptr<OrganizerState> s = f.state();
    s->setScanMode(ScanMode::fullRebuild);
    QObject::connect(s.get(), &OrganizerState::changed, [&] {
        if (s->scanning() && s->scanDone() == 1) {
            EXPECT_EQ(s->close(), nullptr);
        }
    });
    run(s->startScan());
    EXPECT_EQ(ai.count(kRoute), 1);  // the taxonomy only: titles and links never asked
    EXPECT_TRUE(s->closed());
    EXPECT_TRUE(s->scanning());  // left as it was when the window closed
    EXPECT_FALSE(s->report());
}

// The whole run on a real vault: phases in order (tags, tree, titles, wiki links, styles), the
// tree parents first, a name applied once, a child of a rejected node left without parent, the
// counts by kind, the skipped count, the notes still incomplete, and the undo that is offered.
TEST(OrganizerStateTest, ApplyAllRunsThePhasesInOrderAndCountsThem) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    ai.queue(says(R"([{"name":"Child","parent":"Root","notes":[1]},{"name":"Root","notes":[2]},)"
                  R"({"name":"Orphan","parent":"Gone","notes":[2]},{"name":"Gone","notes":[3]},{"name":"Third","notes":[1]}])",
                  kTaxonomy));
    ai.queue(says(R"([{"index":1,"title":"Harbour budget plan"}])", kTitles));
    ai.queue(says(R"([{"source":2,"target":1}])", kLinks));
    Fixture f;
    const QString n1 = f.vault.add({.title = "Untitled", .body = kText});
    const QString n2 = f.vault.add({.title = "Harbour notes", .body = "The Untitled note holds the numbers of the harbour."});
    const QString n3 = f.vault.add({.title = "Project log", .body = kText, .tags = {"project"}});
    f.ids << n1 << n2 << n3;
    TagStyle plain;
    plain.variant = PillVariant::soft;
    run(f.vault.session().tags().setStyle("project", plain));  // no colour of its own: a style is proposed
    std::unique_ptr<OrganizerState> s = f.state();
    s->setScanMode(ScanMode::fullRebuild);
    run(s->startScan());
    ASSERT_TRUE(s->report() && s->report()->taxonomy);
    KnowledgeReport& r = *s->mutableReport();
    ASSERT_EQ(r.taxonomy->nodes.size(), 5u);
    ASSERT_EQ(r.taxonomy->nodes[0].parent, QStringLiteral("Root"));
    ASSERT_EQ(r.tagStyleSuggestions.size(), 1u);  // "project"
    ASSERT_EQ(r.wikiLinkSuggestions.size(), 1u);
    r.taxonomy->nodes[3].accepted = false;  // "Gone"
    // A second node of the same name: only the first of them is applied.
    ASSERT_FALSE(s->renameTaxonomyNode(4, "Root"));

    run(s->applyAll());

    ASSERT_TRUE(s->applyResult());
    const ApplyResult& res = *s->applyResult();
    EXPECT_FALSE(res.error);
    ASSERT_TRUE(s->lastTransaction());
    EXPECT_EQ(fieldsOf(*s->lastTransaction()),
              (QStringList{"tagCreate", "noteTags",               // Root on note 2
                           "tagCreate", "tagParent", "noteTags",  // Child under Root on note 1
                           "tagCreate", "noteTags",               // Orphan, no parent, on note 2
                           "noteTitle", "noteWikilink", "tagStyle"}));
    EXPECT_EQ(res.totalChanges, 10);
    EXPECT_EQ(res.tagChanges, 7);
    EXPECT_EQ(res.titleChanges, 1);
    EXPECT_EQ(res.wikiLinkChanges, 1);
    EXPECT_EQ(res.tagStyleChanges, 1);
    EXPECT_EQ(res.skipped, 1);
    EXPECT_FALSE(res.incremental);
    // Note 1 has one tag, note 3 still one: both incomplete; note 2 has two and a good title.
    EXPECT_EQ(res.remainingNoteIds, (QStringList{n1, n3}));
    EXPECT_EQ(s->incompleteCount(), 2);
    EXPECT_EQ(f.applied, 1);
    EXPECT_EQ(f.tagsOf(n1), QStringList{"Child"});  // the renamed second "Root" tagged nothing
    EXPECT_EQ(f.tagsOf(n2), (QStringList{"Root", "Orphan"}));
    EXPECT_EQ(f.view->tag("Child")->parents, QStringList{"Root"});
    EXPECT_TRUE(f.view->tag("Orphan")->parents.isEmpty());
    EXPECT_FALSE(f.view->tag("Gone"));
    EXPECT_EQ(f.view->storedTitle(n1), QStringLiteral("Harbour budget plan"));

    // The undo the result screen offers, and the hand-over when the window closes.
    EXPECT_TRUE(s->canUndoLastApply());
    const std::optional<UndoReport> undo = run(s->undoLastApply());
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->undone, 10);
    EXPECT_EQ(f.view->storedTitle(n1), QStringLiteral("Untitled"));
    EXPECT_TRUE(f.tagsOf(n1).isEmpty());
    EXPECT_EQ(f.liveTagNames(), QStringList{"project"});
    EXPECT_FALSE(s->canUndoLastApply());
    EXPECT_EQ(s->close(), nullptr);
}

// Fault: a title the user edited was applied and also counted skipped, and a link the run found
// no text for counted nowhere, so the list's count and the result's disagreed. An edited one
// counts as applied; one taken that had nothing to write is counted "not applied".
TEST(OrganizerStateTest, TheResultCountsAgreeWithTheList) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    ai.queue(says("[]", kTaxonomy));
    ai.queue(says(R"([{"index":1,"title":"Harbour budget plan"}])", kTitles));
    ai.queue(says(R"([{"source":2,"target":1}])", kLinks));
    Fixture f;
    const QString n1 = f.vault.add({.title = "Untitled", .body = kText});
    const QString n2 = f.vault.add({.title = "Gull notes", .body = "Gulls over the pier at dawn, and the boats rest."});
    f.ids << n1 << n2;
    std::unique_ptr<OrganizerState> s = f.state();
    s->setScanMode(ScanMode::fullRebuild);
    run(s->startScan());
    ASSERT_TRUE(s->report());
    KnowledgeReport& r = *s->mutableReport();
    ASSERT_EQ(r.titleSuggestions.size(), 1u);
    ASSERT_EQ(r.wikiLinkSuggestions.size(), 1u);
    r.titleSuggestions[0].suggestedTitle = QStringLiteral("My harbour sums");
    r.titleSuggestions[0].status = SuggestionStatus::modified;
    run(s->applyAll());
    ASSERT_TRUE(s->applyResult());
    const ApplyResult& res = *s->applyResult();
    EXPECT_EQ(res.titleChanges, 1);
    EXPECT_EQ(f.view->storedTitle(n1), QStringLiteral("My harbour sums"));
    EXPECT_EQ(res.skipped, 0);
    EXPECT_EQ(res.wikiLinkChanges, 0);
    EXPECT_EQ(res.notApplied, 1);  // "Untitled" stands nowhere in the gulls' note
    EXPECT_EQ(res.totalChanges + res.skipped + res.notApplied, 2);
}

// Nothing accepted: an empty transaction, not offered for undo; everything counted skipped.
TEST(OrganizerStateTest, ApplyWithNothingAcceptedChangesNothing) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    ai.queue(says(R"([{"name":"Work","notes":[1]},{"name":"Home","notes":[1]},{"name":"Travel","notes":[1]}])", kTaxonomy));
    ai.queue(says(R"([{"index":1,"title":"Harbour budget plan"}])", kTitles));
    Fixture f;
    f.ids << f.vault.add({.title = "Untitled", .body = kText});
    std::unique_ptr<OrganizerState> s = f.state();
    s->setScanMode(ScanMode::fullRebuild);
    run(s->startScan());
    KnowledgeReport& r = *s->mutableReport();
    for (TaxonomyNode& n : r.taxonomy->nodes) n.accepted = false;
    for (TitleSuggestion& t : r.titleSuggestions) t.status = SuggestionStatus::rejected;
    EXPECT_FALSE(s->canApply());
    run(s->applyAll());
    ASSERT_TRUE(s->applyResult());
    EXPECT_EQ(s->applyResult()->totalChanges, 0);
    EXPECT_EQ(s->applyResult()->skipped, 4);
    EXPECT_FALSE(s->lastTransaction());
    EXPECT_EQ(f.view->storedTitle(f.ids[0]), QStringLiteral("Untitled"));
}

// A phase that fails ends the run there: the later phases do not run, the result holds the
// error with counts 0 and no remaining notes, the incomplete count stays, and what landed
// before the failure can still be undone. The tag service refuses a parent that closes a
// cycle with tags already in the vault.
TEST(OrganizerStateTest, ApplyThatFailsKeepsWhatLandedUndoable) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    ai.queue(says(R"([{"name":"Work","notes":[1]},{"name":"A","parent":"B","notes":[1]},{"name":"Home","notes":[]},{"name":"Travel","notes":[]}])", kTaxonomy));
    ai.queue(says(R"([{"index":1,"title":"Harbour budget plan"}])", kTitles));
    Fixture f;
    f.ids << f.vault.add({.title = "Untitled", .body = kText});
    run(f.vault.session().tags().createTag("A", "A"));
    run(f.vault.session().tags().createTag("B", "B", {"A"}));
    std::unique_ptr<OrganizerState> s = f.state();
    const int incompleteBefore = s->incompleteCount();
    s->setScanMode(ScanMode::fullRebuild);
    run(s->startScan());
    ASSERT_TRUE(s->report() && s->report()->taxonomy);
    log::Capture lines;
    run(s->applyAll());

    ASSERT_TRUE(s->applyResult());
    const ApplyResult& res = *s->applyResult();
    ASSERT_TRUE(res.error);
    EXPECT_EQ(*res.error, "Cycle detected: A → B → A");
    EXPECT_EQ(res.totalChanges, 0);
    EXPECT_EQ(res.skipped, 0);
    EXPECT_TRUE(res.remainingNoteIds.isEmpty());
    EXPECT_EQ(s->viewMode(), ViewMode::applyResult);
    EXPECT_FALSE(s->report());
    EXPECT_EQ(s->incompleteCount(), incompleteBefore);
    EXPECT_TRUE(lines.contains("[KnowledgeOrganizer] Apply failed: "));
    EXPECT_EQ(f.view->storedTitle(f.ids[0]), QStringLiteral("Untitled"));  // titles never ran
    EXPECT_EQ(f.tagsOf(f.ids[0]), QStringList{"Work"});                 // landed before the failure
    EXPECT_EQ(f.applied, 1);

    ASSERT_TRUE(s->canUndoLastApply());
    EXPECT_EQ(fieldsOf(*s->lastTransaction()), (QStringList{"tagCreate", "noteTags"}));
    run(s->undoLastApply());
    EXPECT_TRUE(f.tagsOf(f.ids[0]).isEmpty());
    EXPECT_FALSE(f.liveTagNames().contains("Work"));
    // Rescan after a failed run: no remaining notes recorded, so nothing starts.
    run(s->rescanRemaining());
    EXPECT_FALSE(s->scanning());
}

// A rename that would put a node above or below itself is refused with a message; the others
// rename the node and re-point its children.
TEST(OrganizerStateTest, RenamingATreeNode) {
    // A > B > C, D, E > F
    const auto tree = [] {
        TaxonomyProposal p;
        const auto node = [](QString name, std::optional<QString> parent) {
            TaxonomyNode n;
            n.name = std::move(name);
            n.parent = std::move(parent);
            return n;
        };
        p.nodes = {node("A", std::nullopt), node("B", "A"), node("C", "B"), node("D", std::nullopt),
                   node("E", std::nullopt), node("F", "E")};
        return p;
    };
    struct Row {
        const char* name;
        size_t node;
        QString to;
        bool refused;
        QStringList namesAfter;
        QStringList parentsAfter;  // "-" for none
    };
    const std::vector<Row> rows = {
        {"to its grandparent", 2, "A", true, {"A", "B", "C", "D", "E", "F"}, {"-", "A", "B", "-", "-", "E"}},
        {"to its parent", 1, "A", true, {"A", "B", "C", "D", "E", "F"}, {"-", "A", "B", "-", "-", "E"}},
        {"to its grandchild", 0, "C", true, {"A", "B", "C", "D", "E", "F"}, {"-", "A", "B", "-", "-", "E"}},
        {"to its child, with blanks", 4, " F ", true, {"A", "B", "C", "D", "E", "F"}, {"-", "A", "B", "-", "-", "E"}},
        {"to a name in another branch", 2, "D", false, {"A", "B", "D", "D", "E", "F"}, {"-", "A", "B", "-", "-", "E"}},
        {"a parent: its children follow", 1, "Bee", false, {"A", "Bee", "C", "D", "E", "F"}, {"-", "A", "Bee", "-", "-", "E"}},
        {"empty does nothing", 1, "  ", false, {"A", "B", "C", "D", "E", "F"}, {"-", "A", "B", "-", "-", "E"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AiStandIn ai;
        AiServiceScope scope(ai);
        ai.keep(says(R"([{"name":"Work","notes":[1]},{"name":"Home","notes":[1]},{"name":"Travel","notes":[1]}])", kTaxonomy));
        Fixture f;
        f.ids << f.vault.add({.title = "Untitled", .body = kText});
        std::unique_ptr<OrganizerState> s = f.state();
        s->setScanMode(ScanMode::fullRebuild);
        run(s->startScan());
        ASSERT_TRUE(s->report() && s->report()->taxonomy);
        s->mutableReport()->taxonomy = tree();
        const std::optional<QString> refusal = s->renameTaxonomyNode(row.node, row.to);
        EXPECT_EQ(refusal.has_value(), row.refused);
        if (refusal) {
            EXPECT_TRUE(refusal->contains(row.to.trimmed())) << refusal->toStdString();
        }
        QStringList names, parents;
        for (const TaxonomyNode& n : s->report()->taxonomy->nodes) {
            names << n.name;
            parents << n.parent.value_or("-");
        }
        EXPECT_EQ(names, row.namesAfter);
        EXPECT_EQ(parents, row.parentsAfter);
    }
}

// A tree that contains itself (as the AI can send it) is refused before anything lands.
TEST(OrganizerStateTest, ATreeWithACycleIsRefusedBeforeAnyChange) {
    TaxonomyProposal p;
    for (auto [name, parent] : std::vector<std::pair<QString, QString>>{{"Keep", ""}, {"A", "B"}, {"B", "A"}}) {
        TaxonomyNode n;
        n.name = name;
        if (!parent.isEmpty()) n.parent = parent;
        p.nodes.push_back(n);
    }
    EXPECT_EQ(taxonomyCycle(p), QStringLiteral("B → A → B"));
    p.nodes[2].accepted = false;
    EXPECT_FALSE(taxonomyCycle(p));
    p.nodes[2].accepted = true;
    p.nodes[2].parent = "B";  // its own parent
    EXPECT_TRUE(taxonomyCycle(p));

    AiStandIn ai;
    AiServiceScope scope(ai);
    ai.queue(says(R"([{"name":"Keep","notes":[1]},{"name":"A","parent":"B","notes":[1]},{"name":"B","parent":"A","notes":[1]},{"name":"C","notes":[1]}])", kTaxonomy));
    Fixture f;
    f.ids << f.vault.add({.title = "Untitled", .body = kText});
    std::unique_ptr<OrganizerState> s = f.state();
    s->setScanMode(ScanMode::fullRebuild);
    run(s->startScan());
    ASSERT_TRUE(s->report() && s->report()->taxonomy);
    ASSERT_EQ(s->report()->taxonomy->nodes.size(), 4u);
    run(s->applyAll());
    ASSERT_TRUE(s->applyResult() && s->applyResult()->error);
    EXPECT_TRUE(s->applyResult()->error->contains("B → A → B")) << s->applyResult()->error->toStdString();
    EXPECT_TRUE(f.liveTagNames().isEmpty());
    EXPECT_TRUE(f.tagsOf(f.ids[0]).isEmpty());
    EXPECT_FALSE(s->lastTransaction());
}

// While an apply runs, the maintenance actions and a second apply do nothing.
TEST(OrganizerStateTest, TheApplyingGuard) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    ai.queue(says(R"([{"name":"Work","notes":[1]},{"name":"Home","notes":[1]},{"name":"Travel","notes":[1]}])", kTaxonomy));
    Fixture f;
    f.ids << f.vault.add({.title = "Untitled", .body = kText, .tags = {"old"}});
    std::unique_ptr<OrganizerState> s = f.state();
    s->setScanMode(ScanMode::fullRebuild);
    run(s->startScan());
    ASSERT_TRUE(s->canApply());

    QCoro::Task<void> running = s->applyAll();
    ASSERT_TRUE(s->applying());
    EXPECT_FALSE(s->canApply());
    std::optional<int> asked;
    std::vector<DuplicateGroup> shown;
    QSet<QString> seen;
    run(s->confirmDeleteAllTags([&](int n) { return confirmAs(n, true, &asked, s.get(), nullptr); }));
    run(s->cleanupDuplicateTags([&](std::vector<DuplicateGroup> g, QSet<QString> pre) {
        asked = 0;
        return pickPreselected(std::move(g), std::move(pre), &shown, &seen);
    }));
    run(s->applyAll());  // a second run
    EXPECT_FALSE(asked);
    run(std::move(running));
    EXPECT_FALSE(s->applying());
    ASSERT_TRUE(s->applyResult());
    EXPECT_EQ(s->applyResult()->tagChanges, 6);  // three tags made and put on the note, once
    EXPECT_TRUE(f.liveTagNames().contains("old"));
}

// Delete All Tags: every note emptied (a note without tags not rewritten), every tag gone for
// good, the banner and the host told; with no tags it asks nothing.
TEST(OrganizerStateTest, DeleteAllTags) {
    Fixture f;
    const QString a = f.vault.add({.title = "Plan", .body = kText, .tags = {"work", "plan"}});
    const QString b = f.vault.add({.title = "Bare", .body = kText});
    f.ids << a << b;
    run(f.vault.session().tags().renameTag("work", "job"));
    const qint64 bareUpdated = f.vault.store().findRecord(b)->updated;
    std::unique_ptr<OrganizerState> s = f.state();
    std::optional<int> askedWith;
    bool applyingWhileAsked = true;
    auto yes = [&](int n) { return confirmAs(n, true, &askedWith, s.get(), &applyingWhileAsked); };
    run(s->confirmDeleteAllTags(yes));

    EXPECT_EQ(askedWith, 2);
    EXPECT_FALSE(applyingWhileAsked);
    EXPECT_TRUE(f.tagsOf(a).isEmpty());
    EXPECT_TRUE(f.vault.store().findRecord(a)->tags.isEmpty());
    EXPECT_EQ(f.vault.store().findRecord(b)->updated, bareUpdated);
    EXPECT_TRUE(f.liveTagNames().isEmpty());
    EXPECT_FALSE(f.view->tag("work"));  // not left in the recycle bin
    EXPECT_TRUE(s->notes()[0].tags.isEmpty());
    EXPECT_EQ(s->statusMessage(), QStringLiteral("Deleted 2 tags"));
    EXPECT_FALSE(s->statusIsError());
    EXPECT_EQ(f.applied, 1);
    EXPECT_FALSE(s->applying());

    askedWith.reset();
    run(s->confirmDeleteAllTags(yes));
    EXPECT_FALSE(askedWith);
    EXPECT_EQ(s->statusMessage(), QStringLiteral("No tags to delete"));
    EXPECT_EQ(f.applied, 1);
}

// A declined confirmation changes nothing.
TEST(OrganizerStateTest, DeleteAllTagsDeclined) {
    Fixture f;
    f.ids << f.vault.add({.title = "Plan", .body = kText, .tags = {"work"}});
    std::unique_ptr<OrganizerState> s = f.state();
    run(s->confirmDeleteAllTags([](int) -> QCoro::Task<bool> { co_return false; }));
    EXPECT_EQ(f.liveTagNames(), QStringList{"work"});
    EXPECT_EQ(f.tagsOf(f.ids[0]), QStringList{"work"});
    EXPECT_EQ(f.applied, 0);
}

// Clean Duplicate Tags: the groups and the preselection handed to the dialog, the ticked tags
// taken off the notes (a renamed one listed by its name too) and deleted, the kept one left.
TEST(OrganizerStateTest, CleanDuplicateTags) {
    Fixture f;
    const QString a = f.vault.add({.title = "Plan", .body = kText, .tags = {"Work", "plan"}});
    const QString b = f.vault.add({.title = "Trip", .body = kText, .tags = {"work", "Road-Trip"}});
    const QString c = f.vault.add({.title = "Road", .body = kText, .tags = {"road trip"}});
    f.ids << a << b << c;
    std::unique_ptr<OrganizerState> s = f.state();
    std::vector<DuplicateGroup> shown;
    QSet<QString> preselected;
    auto pick = [&](std::vector<DuplicateGroup> groups, QSet<QString> pre) {
        return pickPreselected(std::move(groups), std::move(pre), &shown, &preselected);
    };
    // Renamed after it was put on the note: the note lists it by its new name.
    run(f.vault.session().tags().renameTag("road trip", "road_trip"));
    run(s->cleanupDuplicateTags(pick));

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].key, "work");
    EXPECT_EQ(shown[0].tagIds, (QStringList{"Work", "work"}));
    EXPECT_EQ(shown[1].key, "roadtrip");
    EXPECT_EQ(shown[1].tagIds, (QStringList{"Road-Trip", "road trip"}));
    EXPECT_EQ(preselected, (QSet<QString>{"work", "road trip"}));
    EXPECT_EQ(f.tagsOf(a), (QStringList{"Work", "plan"}));
    EXPECT_EQ(f.tagsOf(b), QStringList{"Road-Trip"});
    EXPECT_TRUE(f.tagsOf(c).isEmpty());  // not merged: its only tag went
    EXPECT_EQ(f.liveTagNames(), (QStringList{"Work", "plan", "Road-Trip"}));
    EXPECT_EQ(s->statusMessage(), QStringLiteral("Cleaned 2 duplicate tags"));
    EXPECT_EQ(f.applied, 1);

    run(s->cleanupDuplicateTags(pick));
    EXPECT_EQ(s->statusMessage(), QStringLiteral("No duplicate tags found"));
}

// Cancelled, or nothing ticked: nothing happens.
TEST(OrganizerStateTest, CleanDuplicateTagsCancelled) {
    Fixture f;
    f.ids << f.vault.add({.title = "Plan", .body = kText, .tags = {"Work", "work"}});
    std::unique_ptr<OrganizerState> s = f.state();
    run(s->cleanupDuplicateTags([](std::vector<DuplicateGroup>, QSet<QString>) -> QCoro::Task<std::optional<QSet<QString>>> {
        co_return std::nullopt;
    }));
    run(s->cleanupDuplicateTags([](std::vector<DuplicateGroup>, QSet<QString>) -> QCoro::Task<std::optional<QSet<QString>>> {
        co_return QSet<QString>{};
    }));
    EXPECT_EQ(f.liveTagNames().size(), 2);
    EXPECT_EQ(f.applied, 0);
    EXPECT_FALSE(s->statusMessage());
}

// Closing while an apply runs: the run goes to its end, and its transaction reaches the host
// with its undo window open.
TEST(OrganizerStateTest, AnApplyThatEndsAfterClosingHandsItsUndoToTheHost) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    ai.queue(says(R"([{"name":"Work","notes":[1]},{"name":"Home","notes":[1]},{"name":"Travel","notes":[1]}])", kTaxonomy));
    ai.queue(fails(500, kTitles));
    Fixture f;
    f.ids << f.vault.add({.title = "Untitled", .body = kText});
    std::unique_ptr<OrganizerState> s = f.state();
    s->setScanMode(ScanMode::fullRebuild);
    run(s->startScan());
    QCoro::Task<void> running = s->applyAll();
    ASSERT_TRUE(s->applying());
    EXPECT_EQ(s->close(), nullptr);  // nothing landed yet to hand over
    run(std::move(running));
    ASSERT_TRUE(f.late);
    EXPECT_EQ(fieldsOf(*f.late), (QStringList{"tagCreate", "noteTags", "tagCreate", "noteTags", "tagCreate", "noteTags"}));
    EXPECT_TRUE(f.late->canUndo());
    EXPECT_FALSE(s->applyResult());  // the closed window shows nothing more
    EXPECT_EQ(f.tagsOf(f.ids[0]), (QStringList{"Work", "Home", "Travel"}));
}

// The tree as drawn: depth by depth, and a name repeated on its own chain not entered again,
// so a rename that slipped through (or an AI answer) cannot make drawing descend forever.
TEST(OrganizerStateTest, TreeRowsNeverReenterTheirChain) {
    struct Row {
        const char* name;
        std::vector<std::pair<QString, QString>> nodes;  // name, parent ("" for none)
        QStringList rows;                                // "name@depth"
    };
    const std::vector<Row> rows = {
        {"roots then children", {{"A", ""}, {"B", "A"}, {"C", "B"}, {"D", ""}, {"E", "A"}}, {"A@0", "B@1", "C@2", "E@1", "D@0"}},
        {"a child named as its grandparent", {{"A", ""}, {"B", "A"}, {"A", "B"}}, {"A@0", "B@1"}},
        {"a child named as itself", {{"A", ""}, {"A", "A"}}, {"A@0"}},
        {"a cycle without a root is not drawn", {{"R", ""}, {"X", "Y"}, {"Y", "X"}}, {"R@0"}},
        {"an orphan is not drawn", {{"R", ""}, {"O", "Missing"}}, {"R@0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TaxonomyProposal p;
        for (const auto& [name, parent] : row.nodes) {
            TaxonomyNode n;
            n.name = name;
            if (!parent.isEmpty()) n.parent = parent;
            p.nodes.push_back(n);
        }
        QStringList got;
        for (const TaxonomyRow& r : taxonomyRows(p)) got << QStringLiteral("%1@%2").arg(p.nodes[r.node].name).arg(r.depth);
        EXPECT_EQ(got, row.rows);
    }
}

// The clean-ups write notes through the door rules: an open note's unsaved edit is saved first
// and the tags cleared on top of it; a note whose edit cannot be saved is left alone, listed,
// and named in the banner, its edit kept for the editor's retry.
TEST(OrganizerStateTest, CleanUpsSaveOpenNotesFirstAndSkipAnUnsavableOne) {
    Fixture f;
    const QString a = f.vault.add({.title = "Plan", .body = "old text", .tags = {"work"}});
    const QString b = f.vault.add({.title = "Trip", .body = "old text", .tags = {"work"}});
    f.ids << a << b;
    VaultSession& session = f.vault.session();
    const auto read = [&](const QString& id) {
        notes::ReadRequest request{id, std::nullopt};
        return *run(session.notes().read(std::move(request)));
    };
    OpenNotes::Hold holdA = test::holdWithEdit(f.vault, a, "typed in A");
    OpenNotes::Hold holdB = test::holdWithEdit(f.vault, b, "typed in B");
    ASSERT_TRUE(session.openNotes().isDirty(NoteId(a)));
    // A folder where b's temporary copy goes: its writes fail.
    const QString blocker = QDir(f.vault.path()).filePath("notes/" + b + ".json.enc.tmp");
    ASSERT_TRUE(QDir().mkpath(blocker));

    std::unique_ptr<OrganizerState> s = f.state();
    std::optional<int> asked;
    run(s->confirmDeleteAllTags([&](int n) { return confirmAs(n, true, &asked, s.get(), nullptr); }));

    EXPECT_EQ(s->maintenanceSkippedNoteIds(), QStringList{b});
    EXPECT_EQ(s->statusMessage(), QStringLiteral("Deleted 1 tags; 1 notes with unsaved edits left as they were"));
    EXPECT_TRUE(f.tagsOf(a).isEmpty());
    EXPECT_TRUE(json::write(read(a)).contains("typed in A"));
    EXPECT_TRUE(session.openNotes().isDirty(NoteId(b)));
    QDir(blocker).removeRecursively();
    run(session.notes().flush(NoteId(b)));
    EXPECT_TRUE(json::write(read(b)).contains("typed in B"));
}

// A report made elsewhere is reviewed as a fresh scan's: everything accepted, the overview with
// its bars; once closed nothing changes.
TEST(OrganizerStateTest, AReportMadeElsewhereIsReviewedAsAScansWouldBe) {
    Fixture f;
    f.ids << f.vault.add({.title = "Untitled", .body = kText});
    std::unique_ptr<OrganizerState> s = f.state();
    KnowledgeReport r;
    r.titleSuggestions.emplace_back(f.ids[0], "Untitled", "Harbour plan", TitleIssueType::defaultTitle,
                                    SuggestionFields{QString(), 0.7, SuggestionStatus::pending, std::nullopt});
    r.tagStyleSuggestions.emplace_back("work", "work", "project", SuggestionFields{QString(), 0.6, SuggestionStatus::rejected, std::nullopt});
    s->reviewReport(r);
    ASSERT_TRUE(s->report());
    EXPECT_TRUE(s->hasScanned());
    EXPECT_EQ(s->report()->titleSuggestions[0].status, SuggestionStatus::accepted);
    EXPECT_EQ(s->report()->tagStyleSuggestions[0].status, SuggestionStatus::accepted);
    EXPECT_TRUE(s->showsBottomBar());
    EXPECT_TRUE(s->canApply());
    s->close();
    s->reviewReport(KnowledgeReport());
    EXPECT_EQ(s->report()->titleSuggestions.size(), 1u);
}
