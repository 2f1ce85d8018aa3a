// The tag assistant and its bubble on the manual clock, with a scripted recommendation
// provider for the tag service and the real AI provider over a loopback server for the guard.

#include "core/ai/loopback_ai_provider.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "pane_extras_support.h"
#include "ai_stub_server.h"
#include "ui/editor_pane/pane_smart_tags.h"
#include "widgets/smart_tag_bubble.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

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
        TagServiceV2::instance().setRecommendationProviders({provider});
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

TEST_F(SmartTagsTest, ShortNotesAndTaggedNotesAreNotAsked) {
    provider->ids = {"x"};
    auto shortNote = plainNote(QString(29, QLatin1Char('a')), QStringLiteral("Four"));
    auto pane = extrasPane(shortNote, sourceMode());
    run(pane->smartTags().checkAndShowTagAssistant());
    EXPECT_EQ(provider->calls, 0);
    auto tagged = plainNote(longBody(), QStringLiteral("Tagged"));
    tagged->setTags({QStringLiteral("work")}, tagServiceNames());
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
    EXPECT_TRUE(note->tags(tagServiceNames()).isEmpty());
    clock_->advance(60);
    EXPECT_EQ(note->tags(tagServiceNames()), QStringList{"budget"});
    EXPECT_TRUE(TagServiceV2::instance().getTag(QStringLiteral("budget")));
    EXPECT_EQ(extras.tagChanges, 1);
    EXPECT_TRUE(pane->smartTags().autoDismissActive());
    ASSERT_EQ(pane->smartTags().recommendations().size(), 1);

    // Accept, then reject within 200 ms: only the rejection runs.
    QTest::mouseClick(bubble->acceptButton(QStringLiteral("meeting")), Qt::LeftButton);
    clock_->advance(100);
    QTest::mouseClick(bubble->rejectButton(QStringLiteral("meeting")), Qt::LeftButton);
    clock_->advance(250);
    drain(3);
    EXPECT_EQ(note->tags(tagServiceNames()), QStringList{"budget"});
    EXPECT_FALSE(pane->smartTags().visible());
    EXPECT_FALSE(pane->smartTags().autoDismissActive());
    const QList<TagSuggestion> all = TagServiceV2::instance().suggestionStore().all(note->id());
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
    note->setTags({QStringLiteral("alpha")}, tagServiceNames());
    QPushButton* all = pane->tagBubble()->findChild<QPushButton*>(QStringLiteral("tagBubbleAcceptAll"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->accessibleName(), QStringLiteral("Accept all"));
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(note->tags(tagServiceNames()), (QStringList{"alpha", "beta"}));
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

// Fault: content of a note with its own password reached AI services through the tag
// assistant and the background recommendations. With the real AI provider behind a loopback
// server, the locked note sends nothing while an open note does.
TEST_F(SmartTagsTest, ANoteWithItsOwnPasswordNeverReachesTheAiTagProvider) {
    AiStubServer server;
    server.setScript({{QStringLiteral("{\"tags\":[]}")}});
    AiService::instance().setChatProvider(LoopbackAiProvider::create(QUrl(server.url())));
    TagServiceV2::instance().setRecommendationProviders({});  // the defaults: rule, then AI
    auto secret = noteWith(QStringLiteral("Secret plans"), {"The launch code is swordfish and more words here."});
    secret->meta.hasNp = true;
    auto pane = extrasPane(secret, richMode());
    clock_->advance(9000);
    run(pane->smartTags().runAiBackgroundRecommendations());
    run(pane->smartTags().checkAndShowTagAssistant());
    drain(20);
    EXPECT_EQ(server.count(), 0);

    auto open = noteWith(QStringLiteral("Open plans"), {"The garden plan has tomatoes and beans and more words."});
    auto pane2 = extrasPane(open, richMode());
    run(pane2->smartTags().runAiBackgroundRecommendations());
    ASSERT_TRUE(server.waitForRequests(1));
    for (const auto& r : server.received) {
        EXPECT_FALSE(r.prompt().contains(QStringLiteral("swordfish")));
        EXPECT_FALSE(r.prompt().contains(QStringLiteral("Secret plans")));
    }
    AiService::instance().setChatProvider(nullptr);
}

}  // namespace
}  // namespace skerrow::test
