// The tag assistant and its bubble on the manual clock, with a scripted recommendation
// provider for the tag service and the real AI provider on the AI stand-in for the guard.

#include "core/tags/tag_names.h"
#include "core/tags/rule_provider.h"
#include "core/tags/tag_service_v2.h"
#include "pane_extras_support.h"
#include "ai_service_scope.h"
#include "settle.h"
#include "ui/editor_pane/pane_smart_tags.h"
#include "widgets/ai/ai_suggestion_panel.h"
#include "widgets/smart_tag_bubble.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <memory>

namespace skerrow::test {
namespace {

class ScriptedProvider final : public TagRecommendationProvider {
public:
    explicit ScriptedProvider(QString source) : source_(std::move(source)) {}
    QString providerId() const override { return source_; }
    QCoro::Task<QList<TagRecommendation>> suggest(QString content, QStringList, QString) override {
        ++calls;
        contents << content;
        QList<TagRecommendation> out;
        for (const QString& id : ids) {
            TagRecommendation r;
            r.tagId = id;
            r.confidence = 0.9;
            r.source = source_;
            out << r;
        }
        co_return out;
    }
    int calls = 0;
    QStringList contents;
    QStringList ids;

private:
    QString source_;
};

class SmartTagsTest : public PaneExtrasTest {
protected:
    void SetUp() override {
        PaneExtrasTest::SetUp();
        provider = std::make_shared<ScriptedProvider>(QStringLiteral("rule"));
        (*session_)->tags().setRecommendationProviders({provider});
    }
    void TearDown() override {
        // No check may still be on a worker when the vault closes.
        EXPECT_TRUE(settle([] { return PaneSmartTags::inFlight() == 0; }));
        PaneExtrasTest::TearDown();
    }
    static QString longBody() { return QStringLiteral("Meeting notes about the quarterly budget review today."); }
    std::shared_ptr<ScriptedProvider> provider;
};

TEST_F(SmartTagsTest, TheAssistantAsksAfterEightSecondsShowsThreeAndHidesAfterFifteen) {
    provider->ids = {"budget", "meeting", "finance", "review", "q3"};
    auto pane = extrasPane(plainNote(longBody(), QStringLiteral("Untagged")), sourceMode());
    drain(3);
    clock_->advance(7900);
    drain(3);
    EXPECT_EQ(provider->calls, 0);
    clock_->advance(200);
    ASSERT_TRUE(settle([&] { return pane->smartTags().visible(); }));
    EXPECT_EQ(provider->calls, 1);
    ASSERT_NE(pane->tagBubble(), nullptr);
    EXPECT_EQ(pane->tagBubble()->recommendations().size(), 3);
    EXPECT_TRUE(pane->tagBubble()->isVisible());
    EXPECT_EQ(pane->tagBubble()->accessibleName(), QStringLiteral("Tags found for you"));
    EXPECT_EQ(pane->tagBubble()->sourceBadges(), QStringList{QStringLiteral("Rule")});
    clock_->advance(PaneSmartTags::kAutoDismissMs);
    drain(3);
    EXPECT_FALSE(pane->smartTags().visible());
    EXPECT_FALSE(pane->smartTags().dismissed());
    EXPECT_EQ(pane->tagBubble(), nullptr);

    // Typing asks again 3 s after the last keystroke.
    pane->sourceEdit()->moveCursor(QTextCursor::End);
    pane->sourceEdit()->insertPlainText(QStringLiteral(" more"));
    clock_->advance(2000);
    pane->sourceEdit()->insertPlainText(QStringLiteral(" text"));
    clock_->advance(2500);
    drain(3);
    EXPECT_EQ(provider->calls, 1);
    clock_->advance(600);
    ASSERT_TRUE(settle([&] { return provider->calls == 2; }));
}

// Fault: a note shown with AI on was sent to the tag suggester twice, by the background run at
// 5 s and again by the assistant's check at 8 s. The check takes the background's answer for
// the same text; a changed text is asked about again.
TEST_F(SmartTagsTest, TheAssistantTakesTheBackgroundAnswerForTheSameText) {
    AiStandIn server;
    AiService::instance().setChatProvider(test::standInProvider(server));
    provider->ids = {"budget", "meeting"};
    auto pane = extrasPane(plainNote(longBody(), QStringLiteral("Untagged")), sourceMode());
    drain(3);
    clock_->advance(PaneSmartTags::kBackgroundDelayMs + 100);
    ASSERT_TRUE(settle([&] { return provider->calls == 1 && PaneSmartTags::inFlight() == 0; }));
    clock_->advance(PaneSmartTags::kFirstCheckMs - PaneSmartTags::kBackgroundDelayMs);
    ASSERT_TRUE(settle([&] { return pane->smartTags().visible(); }));
    EXPECT_EQ(provider->calls, 1);
    EXPECT_EQ(pane->tagBubble()->recommendations().size(), 2);

    clock_->advance(PaneSmartTags::kAutoDismissMs);
    drain(3);
    pane->sourceEdit()->moveCursor(QTextCursor::End);
    pane->sourceEdit()->insertPlainText(QStringLiteral(" and the hiring plan"));
    clock_->advance(PaneSmartTags::kRetriggerMs + 100);
    ASSERT_TRUE(settle([&] { return provider->calls == 2; }));
    EXPECT_TRUE(provider->contents.last().contains(QStringLiteral("hiring plan")));
    EXPECT_EQ(server.count(), 0);  // the scripted provider stands in for the AI one here
    AiService::instance().setChatProvider(nullptr);
}

// The AI suggestion panel holds the keyboard while it is open: the bubble, drawn above the note,
// steps aside so as not to cover its buttons, and comes back when the panel gives the keyboard back.
TEST_F(SmartTagsTest, TheBubbleStepsAsideWhileTheAiPanelIsOpen) {
    provider->ids = {"budget", "meeting", "finance"};
    auto pane = extrasPane(plainNote(longBody(), QStringLiteral("Untagged")), sourceMode());
    pane->show();
    QApplication::setActiveWindow(pane->window());
    drain(3);
    clock_->advance(8100);
    ASSERT_TRUE(settle([&] { return pane->tagBubble() && pane->tagBubble()->isVisible(); }));

    auto* panel = new AiSuggestionPanel(AiWritingAction::rewrite, Qt::black, Qt::white, {}, std::nullopt);
    panel->setParent(pane.get());
    panel->show();
    panel->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(settle([&] { return pane->tagBubble() == nullptr; }));
    EXPECT_TRUE(pane->smartTags().visible()) << "the suggestions stay; only the bubble steps aside";

    panel->hide();
    pane->sourceEdit()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(settle([&] { return pane->tagBubble() && pane->tagBubble()->isVisible(); }));
    EXPECT_EQ(pane->tagBubble()->recommendations().size(), 3);
    delete panel;
}

TEST_F(SmartTagsTest, ShortNotesAndTaggedNotesAreNotAsked) {
    provider->ids = {"x"};
    auto shortNote = plainNote(QString(29, QLatin1Char('a')), QStringLiteral("Four"));
    auto pane = extrasPane(shortNote, sourceMode());
    run(pane->smartTags().checkAndShowTagAssistant());
    EXPECT_EQ(provider->calls, 0);
    auto tagged = plainNote(longBody(), QStringLiteral("Tagged"));
    tagged->setTags({QStringLiteral("work")}, (*session_)->tagNames());
    auto pane2 = extrasPane(tagged, sourceMode());
    clock_->advance(9000);
    run(pane2->smartTags().checkAndShowTagAssistant());
    EXPECT_EQ(provider->calls, 0);
    EXPECT_FALSE(pane2->smartTags().firstCheckActive());
}

// A chip's action waits for its 200 ms exit; a second tap replaces the first.
TEST_F(SmartTagsTest, ChipsAcceptAndRejectAfterTheirExit) {
    provider->ids = {"budget", "meeting"};
    auto note = plainNote(longBody(), QStringLiteral("Chips"));
    auto pane = extrasPane(note, sourceMode());
    run(pane->smartTags().checkAndShowTagAssistant());
    SmartTagBubble* bubble = pane->tagBubble();
    ASSERT_NE(bubble, nullptr);
    QPushButton* accept = bubble->acceptButton(QStringLiteral("budget"));
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->accessibleName(), QStringLiteral("Accept tag budget"));
    QTest::mouseClick(accept, Qt::LeftButton);
    clock_->advance(150);
    EXPECT_TRUE(note->tags((*session_)->tagNames()).isEmpty());
    clock_->advance(60);
    EXPECT_EQ(note->tags((*session_)->tagNames()), QStringList{"budget"});
    EXPECT_TRUE((*session_)->tags().getTag(QStringLiteral("budget")));
    EXPECT_EQ(extras.tagChanges, 1);
    EXPECT_TRUE(pane->smartTags().autoDismissActive());
    ASSERT_EQ(pane->smartTags().recommendations().size(), 1);

    // Accept, then reject within 200 ms: only the rejection runs.
    QTest::mouseClick(bubble->acceptButton(QStringLiteral("meeting")), Qt::LeftButton);
    clock_->advance(100);
    QTest::mouseClick(bubble->rejectButton(QStringLiteral("meeting")), Qt::LeftButton);
    clock_->advance(250);
    drain(3);
    EXPECT_EQ(note->tags((*session_)->tagNames()), QStringList{"budget"});
    EXPECT_FALSE(pane->smartTags().visible());
    EXPECT_FALSE(pane->smartTags().autoDismissActive());
    const QList<TagSuggestion> all = (*session_)->tags().suggestionStore().all(note->id());
    int rejected = 0;
    for (const TagSuggestion& s : all) rejected += s.state == TagSuggestionState::rejected && s.tagId == QLatin1String("meeting");
    EXPECT_EQ(rejected, 1);
}

TEST_F(SmartTagsTest, AcceptAllSkipsTagsTheNoteHasAndDismissKeepsTheBubbleAway) {
    provider->ids = {"alpha", "beta"};
    auto note = plainNote(longBody(), QStringLiteral("All"));
    auto pane = extrasPane(note, sourceMode());
    run(pane->smartTags().checkAndShowTagAssistant());
    ASSERT_TRUE(pane->smartTags().visible());
    note->setTags({QStringLiteral("alpha")}, (*session_)->tagNames());
    QPushButton* all = pane->tagBubble()->findChild<QPushButton*>(QStringLiteral("tagBubbleAcceptAll"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->accessibleName(), QStringLiteral("Accept all"));
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(note->tags((*session_)->tagNames()), (QStringList{"alpha", "beta"}));
    EXPECT_FALSE(pane->smartTags().visible());

    auto other = plainNote(longBody(), QStringLiteral("Dismissed"));
    auto pane2 = extrasPane(other, sourceMode());
    run(pane2->smartTags().checkAndShowTagAssistant());
    QTest::mouseClick(pane2->tagBubble()->findChild<QPushButton*>(QStringLiteral("tagBubbleClose")), Qt::LeftButton);
    EXPECT_TRUE(pane2->smartTags().dismissed());
    const int calls = provider->calls;
    pane2->sourceEdit()->insertPlainText(QStringLiteral(" still typing"));
    clock_->advance(10000);
    run(pane2->smartTags().checkAndShowTagAssistant());
    EXPECT_EQ(provider->calls, calls);

    // Don't show again: the setting goes off for the owner and the hint is shown.
    auto third = plainNote(longBody(), QStringLiteral("Never"));
    auto pane3 = extrasPane(third, sourceMode());
    run(pane3->smartTags().checkAndShowTagAssistant());
    QTest::mouseClick(pane3->tagBubble()->findChild<QPushButton*>(QStringLiteral("tagBubbleNever")), Qt::LeftButton);
    ASSERT_TRUE(extras.settings);
    EXPECT_FALSE(extras.settings->tagAssistantEnabled);
    EXPECT_EQ(extras.snacks.last(), QStringLiteral("Tag suggestions disabled. Re-enable in Settings → AI Assistant."));
}

// Holds every thread of the pool until opened, so that work handed to a worker cannot end
// before the test has done what it does meanwhile.
class PoolGate {
public:
    PoolGate() : threads_(QThreadPool::globalInstance()->maxThreadCount()), state_(std::make_shared<State>()) {
        for (int i = 0; i < threads_; ++i)
            QThreadPool::globalInstance()->start([state = state_] {
                state->started.release();
                state->gate.acquire();
            });
        state_->started.acquire(threads_);
    }
    ~PoolGate() { open(); }
    void open() {
        if (open_) return;
        open_ = true;
        state_->gate.release(threads_);
    }

private:
    // Shared with the held tasks: a task woken by open() may still be inside acquire() when the
    // gate goes, and one left waiting on a semaphore whose memory was reused hung the program
    // at its end, waiting for the pool.
    struct State {
        QSemaphore started;
        QSemaphore gate;
    };
    const int threads_;
    std::shared_ptr<State> state_;
    bool open_ = false;
};

// Typing in the rich editor leaves its Markdown to be written: the next check writes it on a
// worker from a snapshot of the document.
void typeInRichEditor(EditorPane& pane, const QString& text) {
    pane.controller().requestFocus();
    ASSERT_TRUE(pane.controller().insertPlainText(text));
    ASSERT_TRUE(pane.richEditor());
    ASSERT_FALSE(pane.richEditor()->markdownSnapshot().text);
}

// The check 8 s after the note shows: the rules' scoring (and the note's Markdown, when the
// editor has not written it yet) is done on workers; the check returns to the event loop at
// once and the proposals come when the workers are done.
TEST_F(SmartTagsTest, TheEightSecondCheckRunsOnWorkersAndShowsWhatTheyFound) {
    (*session_)->tags().setRecommendationProviders({std::make_shared<RuleBasedProvider>((*session_)->tags()), provider});
    auto note = plainNote(QStringLiteral("# Plan\n\nThe meeting is about the budget and the **quarterly** numbers.\n"),
                          QStringLiteral("Rich"));
    auto pane = extrasPane(note, richMode());
    drain(3);
    clock_->advance(PaneSmartTags::kFirstCheckMs - 100);
    drain(3);
    EXPECT_FALSE(pane->smartTags().checking());
    EXPECT_EQ(provider->calls, 0);
    clock_->advance(100);
    ASSERT_TRUE(settle([&] { return pane->smartTags().visible(); }));
    EXPECT_EQ(provider->calls, 1);
    EXPECT_FALSE(pane->smartTags().checking());
    QStringList ids;
    for (const TagRecommendation& r : pane->smartTags().recommendations()) ids << r.tagId;
    EXPECT_EQ(ids, (QStringList{"Work", "Finance"}));

    // Just typed: the Markdown is written from the document's snapshot on a worker.
    typeInRichEditor(*pane, QStringLiteral(" Python code too."));
    PoolGate gate;
    auto check = pane->smartTags().checkAndShowTagAssistant();
    // Back on the event loop before the text is written: nothing asked yet.
    EXPECT_TRUE(pane->smartTags().checking());
    EXPECT_EQ(provider->calls, 1);
    gate.open();
    run(std::move(check));
    ASSERT_EQ(provider->contents.size(), 2);
    EXPECT_EQ(provider->contents[1], pane->text());
    EXPECT_TRUE(provider->contents[1].contains(QStringLiteral("**quarterly**")));
    EXPECT_TRUE(provider->contents[1].contains(QStringLiteral("Python code too.")));
    ids.clear();
    for (const TagRecommendation& r : pane->smartTags().recommendations()) ids << r.tagId;
    EXPECT_EQ(ids, (QStringList{"Tech", "Development", "Work"}));
}

// An answer that comes back after its note was switched, its pane closed, the note tagged, the
// assistant dismissed or a newer check begun shows nothing.
TEST_F(SmartTagsTest, AnAnswerThatComesTooLateIsDropped) {
    (*session_)->tags().setRecommendationProviders({});  // the rules, scored on a worker
    const QString body = QStringLiteral("Meeting notes about the quarterly budget review and the project deadline.");
    enum class Meanwhile { switched, closed, tagged, dismissed };
    for (const Meanwhile meanwhile : {Meanwhile::switched, Meanwhile::closed, Meanwhile::tagged, Meanwhile::dismissed}) {
        SCOPED_TRACE(int(meanwhile));
        auto note = plainNote(body, QStringLiteral("Late %1").arg(int(meanwhile)));
        auto pane = extrasPane(note, richMode());
        PoolGate gate;
        auto check = pane->smartTags().checkAndShowTagAssistant();
        ASSERT_TRUE(pane->smartTags().checking());
        switch (meanwhile) {
        case Meanwhile::switched: {
            auto switching = pane->setNote(plainNote(QStringLiteral("Another untagged note, long enough to ask about."),
                                                     QStringLiteral("Other")));
            gate.open();
            run(std::move(switching));
            break;
        }
        case Meanwhile::closed: pane.reset(); break;
        case Meanwhile::tagged: note->setTags({QStringLiteral("work")}, (*session_)->tagNames()); break;
        case Meanwhile::dismissed: pane->smartTags().dismiss(); break;
        }
        gate.open();
        run(std::move(check));
        ASSERT_TRUE(settle([] { return PaneSmartTags::inFlight() == 0; }));
        if (!pane) continue;
        EXPECT_FALSE(pane->smartTags().checking());
        EXPECT_FALSE(pane->smartTags().visible());
        EXPECT_TRUE(pane->smartTags().recommendations().isEmpty());
        EXPECT_EQ(pane->tagBubble(), nullptr);
    }

    // Of two checks under way, only the newer one's answer shows, whichever comes back first.
    auto pane = extrasPane(plainNote(body, QStringLiteral("Twice")), sourceMode());
    PoolGate gate;
    auto older = pane->smartTags().checkAndShowTagAssistant();
    pane->sourceEdit()->setPlainText(QStringLiteral("The Python code has a database bug to fix."));
    auto newer = pane->smartTags().checkAndShowTagAssistant();
    gate.open();
    run(std::move(older));
    run(std::move(newer));
    ASSERT_TRUE(settle([] { return PaneSmartTags::inFlight() == 0; }));
    QStringList ids;
    for (const TagRecommendation& r : pane->smartTags().recommendations()) ids << r.tagId;
    EXPECT_EQ(ids, (QStringList{"Tech", "Development", "Debug"}));
}

// Fault: with no vault open the assistant asked the idle tag service, which answered with
// proposals and took the chosen tags into nowhere. Now a vault that closes under the bubble
// tags nothing and says why, and a check with no vault open asks no provider at all.
TEST_F(SmartTagsTest, WithNoVaultOpenNothingIsProposedAndAChosenChipSaysTheVaultIsNotUnlocked) {
    provider->ids = {"budget", "meeting"};
    auto note = plainNote(longBody(), QStringLiteral("Loose"));
    auto pane = extrasPane(note, sourceMode());
    run(pane->smartTags().checkAndShowTagAssistant());
    ASSERT_NE(pane->tagBubble(), nullptr);
    QPushButton* accept = pane->tagBubble()->acceptButton(QStringLiteral("budget"));
    ASSERT_NE(accept, nullptr);
    closeSession();
    extras.statuses.clear();
    QTest::mouseClick(accept, Qt::LeftButton);
    clock_->advance(250);
    drain(3);
    EXPECT_TRUE(note->tags(ServiceTagNames()).isEmpty());
    EXPECT_EQ(extras.tagChanges, 0);
    EXPECT_EQ(extras.statuses, QStringList{QStringLiteral("error:Vault not unlocked")});
    EXPECT_FALSE(pane->smartTags().visible());

    // With no vault open no provider is asked, not even the closed vault's.
    const int callsBefore = provider->calls;
    run(pane->smartTags().checkAndShowTagAssistant());
    run(pane->smartTags().runAiBackgroundRecommendations());
    EXPECT_EQ(provider->calls, callsBefore);
    EXPECT_FALSE(pane->smartTags().visible());
    EXPECT_TRUE(pane->smartTags().recommendations().isEmpty());
}

// Fault: content of a note with its own password reached AI services through the tag
// assistant and the background recommendations. With the real AI provider behind the AI
// stand-in, the locked note sends nothing while an open note does.
TEST_F(SmartTagsTest, ANoteWithItsOwnPasswordNeverReachesTheAiTagProvider) {
    AiStandIn server;
    server.keep(AiStandIn::pieces({QStringLiteral("{\"tags\":[]}")}));
    AiService::instance().setChatProvider(test::standInProvider(server));
    (*session_)->tags().setRecommendationProviders({});  // the defaults: rule, then AI
    auto secret = noteWith(QStringLiteral("Secret plans"), {"The launch code is swordfish and more words here."});
    // Its own password is the store's: the pane reads the flag from the record.
    run(repo_->setNotePassword(secret->id(), QStringLiteral("np"), std::nullopt));
    secret->meta.hasNp = true;
    auto pane = extrasPane(secret, richMode());
    clock_->advance(9000);
    run(pane->smartTags().runAiBackgroundRecommendations());
    run(pane->smartTags().checkAndShowTagAssistant());
    drain(20);
    EXPECT_EQ(server.count(), 0);

    // A note given its password while its text is written on a worker sends nothing either.
    auto late = noteWith(QStringLiteral("Late plans"), {"The vault combination is tulip and more words here."});
    auto pane3 = extrasPane(late, richMode());
    typeInRichEditor(*pane3, QStringLiteral(" More secret words."));
    PoolGate gate;
    auto check = pane3->smartTags().checkAndShowTagAssistant();
    auto background = pane3->smartTags().runAiBackgroundRecommendations();
    ASSERT_TRUE(pane3->smartTags().checking());
    late->meta.hasNp = true;
    gate.open();
    run(std::move(check));
    run(std::move(background));
    ASSERT_TRUE(settle([] { return PaneSmartTags::inFlight() == 0; }));
    drain(20);
    EXPECT_EQ(server.count(), 0);

    auto open = noteWith(QStringLiteral("Open plans"), {"The garden plan has tomatoes and beans and more words."});
    auto pane2 = extrasPane(open, richMode());
    run(pane2->smartTags().runAiBackgroundRecommendations());
    ASSERT_TRUE(server.waitForRequests(1));
    for (const AiStandIn::Request& r : server.requests()) {
        EXPECT_FALSE(r.userPrompt().contains(QStringLiteral("swordfish")));
        EXPECT_FALSE(r.userPrompt().contains(QStringLiteral("Secret plans")));
        EXPECT_FALSE(r.userPrompt().contains(QStringLiteral("tulip")));
        EXPECT_FALSE(r.userPrompt().contains(QStringLiteral("Late plans")));
    }
    AiService::instance().setChatProvider(nullptr);
}

// The proposals of a few notes as the scoring on the UI thread gave them before the check moved
// to workers: the three the pane shows (its text written on a worker) and the rule provider's
// whole list for the same text. One note per kind of match: keywords, structure, the vault's
// tags by name and alias (recently used, common), Chinese, word boundaries.
struct ProposalCase {
    const char* title;
    const char* body;
    bool rich;
    QStringList shown;
    QStringList all;
};

QStringList describe(const QList<TagRecommendation>& recs) {
    QStringList out;
    for (const TagRecommendation& r : recs)
        out << QStringLiteral("%1 %2 %3").arg(r.tagId, QString::number(r.confidence, 'f', 2), r.evidenceText());
    return out;
}

void bindFixtureTags() {
    TagServiceV2& tags = VaultSession::require().tags();
    TagNode harbour = TagNode::make(QStringLiteral("Harbour"), QStringLiteral("harbour"));
    harbour.lastUsedAt = Clock::current().nowMs() - 86'400'000;
    TagNode kube = TagNode::make(QStringLiteral("Kubernetes"), QStringLiteral("kube"));
    kube.aliases = {QStringLiteral("k8s")};
    TagNode tide = TagNode::make(QStringLiteral("Tide"), QStringLiteral("tide"));
    tide.aliases = {QStringLiteral("tides")};
    tags.bindLoadedGraph({harbour, kube, tide, TagNode::make(QStringLiteral("C++"), QStringLiteral("cpp")),
                          TagNode::make(QStringLiteral("Budget"), QStringLiteral("budget")),
                          TagNode::make(QStringLiteral("预算表"), QStringLiteral("ysb")),
                          TagNode::make(QStringLiteral("Gull"), QStringLiteral("gull"))});
    // Twelve notes counted: "tide" on seven of them is common and proposed less surely.
    NoteTagSets sets;
    for (int i = 0; i < 12; ++i)
        sets.push_back({QStringLiteral("n%1").arg(i), i < 5 ? QStringList{"budget"} : QStringList{"tide"}});
    tags.inferHierarchyFromNotes(sets);
}

TEST_F(SmartTagsTest, TheProposalsAreThoseTheUiThreadGave) {
    (*session_)->tags().setRecommendationProviders({});
    bindFixtureTags();
    const ProposalCase cases[] = {
        {"Sprint review",
         "Meeting with the client about the API deadline.\n\n- [ ] fix the database bug\n- [x] write report\n\n"
         "```python\nprint(1)\n```\n\nSee [[Design doc]] and https://example.org. Attendees: Ana, Bo. $$E=mc^2$$ and "
         "$x$.\n\n## Summary\n\nUrgent: the budget is tight.\n",
         false,
         {"Tech 0.95 {keywords: [python, api, database, bug, fix]}",
          "Work 0.95 {keywords: [meeting, deadline, client, review, report]}",
          "Development 0.80 {keywords: [python, api, database]}"},
         {"Tech 0.95 {keywords: [python, api, database, bug, fix]}",
          "Work 0.95 {keywords: [meeting, deadline, client, review, report]}",
          "Development 0.80 {keywords: [python, api, database]}",
          "Debug 0.70 {keywords: [bug, fix]}",
          "Important 0.70 {keywords: [deadline, urgent]}",
          "Math 0.65 {structure_patterns: [\\$\\$.+?\\$\\$, \\$[^$]+\\$], match_count: 3}",
          "Finance 0.60 {keywords: [budget]}",
          "Urgent 0.60 {keywords: [urgent]}",
          "Tasks 0.60 {structure_patterns: [\\- \\[[ x]\\]], match_count: 2}",
          "Reference 0.60 {structure_patterns: [\\[\\[.+?\\]\\], https?://], match_count: 2}",
          "Python 0.55 {structure_patterns: [```(?:py|python)], match_count: 1}",
          "Done 0.55 {structure_patterns: [- \\[x\\]], match_count: 1}",
          "Meeting 0.55 {structure_patterns: [(?:participants|attendees|与会者|参会人|出席)], match_count: 1}",
          "Web 0.55 {structure_patterns: [https?://], match_count: 1}",
          "Learning 0.55 {structure_patterns: [\\$\\$.+?\\$\\$], match_count: 1}",
          "Summary 0.55 {structure_patterns: [^#{1,2}\\s+(?:summary|总结|conclusion|结论)], match_count: 1}",
          "budget 0.45 {library_match: Budget, tag_id: budget}"}},
        {"Harbour trip",
         "We sailed past the lantern at the HARBOUR; the tides were high.\n\nThe k8s cluster runs C++ code and "
         "Kubernetes jobs.\n\n- [ ] book the ferry\n- [ ] call the harbour master\n\n# Todo\n\nRead the tide book.\n",
         true,
         {"harbour 0.70 {library_match: Harbour, tag_id: harbour}",
          "Reading 0.70 {keywords: [book, read]}",
          "kube 0.65 {library_match: Kubernetes, tag_id: kube}"},
         {"harbour 0.70 {library_match: Harbour, tag_id: harbour}",
          "Reading 0.70 {keywords: [book, read]}",
          "kube 0.65 {library_match: Kubernetes, tag_id: kube}",
          "Tasks 0.65 {structure_patterns: [\\- \\[[ x]\\], ^#{1,2}\\s+(?:todo|待办|tasks|任务)], match_count: 3}",
          "Tech 0.60 {keywords: [code]}",
          "Work 0.60 {keywords: [todo]}",
          "Learning 0.60 {keywords: [book]}",
          "tide 0.45 {library_match: Tide, tag_id: tide}"}},
        {"项目会议纪要",
         "今天的会议讨论了项目预算表和学习计划。\n\n与会者：张三。待办事项：写报告。重要！紧急！\n",
         false,
         // A note written in Chinese is offered the fixed tables' tags by their Chinese names.
         {"工作 0.80 {keywords: [会议, 项目, 报告]}",
          "重要 0.70 {keywords: [重要, 紧急]}",
          "ysb 0.65 {library_match: 预算表, tag_id: ysb}"},
         {"工作 0.80 {keywords: [会议, 项目, 报告]}",
          "重要 0.70 {keywords: [重要, 紧急]}",
          "ysb 0.65 {library_match: 预算表, tag_id: ysb}",
          "学习 0.60 {keywords: [学习]}",
          "理财 0.60 {keywords: [预算]}",
          "紧急 0.60 {keywords: [紧急]}",
          "会议 0.60 {structure_patterns: [(?:participants|attendees|与会者|参会人|出席), (?:action items|待办事项)], match_count: 2}",
          "任务 0.55 {structure_patterns: [(?:action items|待办事项)], match_count: 1}"}},
        {"Boundaries",
         "api_key and api2 and 3api are no words; sql's is; C++ and c++x; re-view, to-do, TODO: fix_it, ſql.\n\n"
         "Error: Bug #12 in the Python code, see http://x.y and [[a]] [[b]] [[c]].\n",
         false,
         {"Tech 0.95 {keywords: [python, sql, code, bug, error]}",
          "Development 0.70 {keywords: [python, sql]}",
          "Debug 0.70 {keywords: [bug, error]}"},
         {"Tech 0.95 {keywords: [python, sql, code, bug, error]}",
          "Development 0.70 {keywords: [python, sql]}",
          "Debug 0.70 {keywords: [bug, error]}",
          "Reference 0.70 {structure_patterns: [\\[\\[.+?\\]\\], https?://], match_count: 4}",
          "cpp 0.65 {library_match: C++, tag_id: cpp}",
          "Work 0.60 {keywords: [todo]}",
          "Web 0.55 {structure_patterns: [https?://], match_count: 1}"}},
        {"Ledger",
         "Gull and tide and lantern and stone, harbour salt and rope by the window.\n\n## Section 2\n\nThe morning "
         "ledger, ink on paper, island quiet north.\n\n1. One item\n2. Two items\n\n| A | B |\n| --- | --- |\n| 1 | "
         "2 |\n",
         true,
         {"harbour 0.70 {library_match: Harbour, tag_id: harbour}",
          "gull 0.65 {library_match: Gull, tag_id: gull}",
          "tide 0.45 {library_match: Tide, tag_id: tide}"},
         {"harbour 0.70 {library_match: Harbour, tag_id: harbour}",
          "gull 0.65 {library_match: Gull, tag_id: gull}",
          "tide 0.45 {library_match: Tide, tag_id: tide}"}},
    };
    for (const ProposalCase& c : cases) {
        SCOPED_TRACE(c.title);
        auto note = plainNote(QString::fromUtf8(c.body), QString::fromUtf8(c.title));
        auto pane = extrasPane(note, c.rich ? richMode() : sourceMode());
        run(pane->smartTags().checkAndShowTagAssistant());
        EXPECT_EQ(describe(pane->smartTags().recommendations()), c.shown);
        RuleBasedProvider rules((*session_)->tags());
        EXPECT_EQ(describe(rules.suggestNow(pane->text(), {}, note->title())), c.all);
    }
}
}  // namespace
}  // namespace skerrow::test
