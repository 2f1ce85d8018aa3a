// The pane's quick tag popover: Done for a note the pane no longer shows changes nothing (a
// note switch while the card is open), Done for the shown note sets its tags; the card's one
// recommendation request asks the vault's providers for a plain note and only the local rules
// for a note with its own password.

#include "core/tags/tag_service_v2.h"
#include "services/session/note_catalogue.h"
#include "pane_extras_support.h"
#include "widgets/tag_quick_popover.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace skerrow::test {
namespace {

class CountingProvider final : public TagRecommendationProvider {
public:
    QString providerId() const override { return QStringLiteral("ai"); }
    QCoro::Task<QList<TagRecommendation>> suggest(QString content, QStringList, QString) override {
        ++calls;
        contents << content;
        TagRecommendation r;
        r.tagId = QStringLiteral("suggested");
        r.source = QStringLiteral("ai");
        r.confidence = 0.4;
        co_return QList<TagRecommendation>{r};
    }
    int calls = 0;
    QStringList contents;
};

class PaneTagPopoverTest : public PaneExtrasTest {
protected:
    void SetUp() override {
        PaneExtrasTest::SetUp();
        provider = std::make_shared<CountingProvider>();
        (*session_)->tags().setRecommendationProviders({provider});
    }
    TagQuickPopover* open(EditorPane& pane) {
        pane.handleEditTags(&pane);
        drain(5);
        return TagQuickPopover::current(pane.window());
    }
    std::shared_ptr<CountingProvider> provider;
};

}  // namespace

TEST_F(PaneTagPopoverTest, DoneAfterANoteSwitchChangesNeitherNote) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto first = noteWith(QStringLiteral("First"), {"first body"});
    auto second = noteWith(QStringLiteral("Second"), {"second body"});
    auto pane = extrasPane(first, sourceMode());
    TagQuickPopover* p = open(*pane);
    ASSERT_TRUE(p);
    QTest::keyClicks(p->searchField(), "moved");
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return p->selected().contains(QStringLiteral("moved")); }));
    run(pane->setNote(second));
    drain(5);
    ASSERT_TRUE(TagQuickPopover::current(pane->window()));
    p->doneButton()->click();
    drain(5);
    EXPECT_TRUE(second->meta.legacyTags().isEmpty());
    EXPECT_TRUE(first->meta.legacyTags().isEmpty());
    // For the note shown, Done sets its tags.
    TagQuickPopover* again = open(*pane);
    ASSERT_TRUE(again);
    QTest::keyClicks(again->searchField(), "kept");
    QTest::keyClick(again->searchField(), Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return again->selected().contains(QStringLiteral("kept")); }));
    again->doneButton()->click();
    ASSERT_TRUE(settle([&] { return second->meta.legacyTags() == QStringList{"kept"}; }));
    run(pane->flushSaveChainAsync());
}

TEST_F(PaneTagPopoverTest, ANoteWithItsOwnPasswordIsAskedOfTheRulesOnly) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto plain = noteWith(QStringLiteral("Open plans"), {"Budget review for the quarter and more words."});
    auto pane = extrasPane(plain, sourceMode());
    TagQuickPopover* p = open(*pane);
    ASSERT_TRUE(p);
    ASSERT_TRUE(settle([&] { return !p->suggestionsLoading(); }));
    EXPECT_EQ(provider->calls, 1);
    p->cancelButton()->click();
    drain(5);

    auto secret = noteWith(QStringLiteral("Secret plans"), {"The launch code is swordfish and more words here."});
    run(repo_->setNotePassword(secret->id(), QStringLiteral("np"), std::nullopt));
    secret->meta.hasNp = true;
    // Opened with its password, as the unlock dialog leaves it.
    (*session_)->notes().rememberNotePassword(secret->id(), QStringLiteral("np"));
    auto locked = extrasPane(secret, sourceMode());
    TagQuickPopover* q = open(*locked);
    ASSERT_TRUE(q);
    ASSERT_TRUE(settle([&] { return !q->suggestionsLoading(); }));
    EXPECT_EQ(provider->calls, 1);  // not asked again
    for (const QString& c : provider->contents) EXPECT_FALSE(c.contains(QStringLiteral("swordfish")));
    q->cancelButton()->click();
    drain(5);
}

}  // namespace skerrow::test
