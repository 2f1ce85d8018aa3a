#include "ui/sidebar/views/tag_facet_view.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "test_vault.h"
#include "vault_session_support.h"
#include "core/tags/tag_service_v2.h"
#include "utils/completion.h"
#include "utils/owned_coroutine.h"

#include <QToolButton>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::sidebar;
using test::run;

namespace {

TagDomain domain(const char* label, QStringList tags) {
    TagDomain d;
    d.id = QString::fromUtf8(label);
    d.label = d.id;
    d.tagIds = std::move(tags);
    return d;
}

}  // namespace

// What the view does with a proposal: a dropped one is neither reviewed nor stored; one that
// carries its vault's store is stored there, never through the store of the vault shown now.
TEST(TagFacetView, AProposalIsReviewedAndStoredOnlyForTheVaultItWasMadeFor) {
    const struct {
        const char* name;
        bool dropped;
        bool ownStore;
        QString source;  // the review's badge, empty when there is no review
        QStringList storedInto;
    } cases[] = {
        {"dropped", true, false, {}, {}},
        {"bound to its vault", false, true, "AI", {"its vault"}},
        {"no binding: the hooks' store", false, false, "AI", {"shown vault"}},
    };
    ScopedLocalization en{QStringLiteral("en")};
    for (const auto& c : cases) {
        TagFacetView view;
        QString reviewedAs;
        QStringList storedInto;
        QStringList uncategorized;
        TagFacetView::Hooks hooks;
        hooks.classify = ownedCoroutine([&c, &storedInto]() -> QCoro::Task<TagFacetView::Classification> {
            TagFacetView::Classification r;
            r.dropped = c.dropped;
            r.fromAi = true;
            if (!c.dropped) r.domains = {domain("Work", {"work", "plans"})};
            if (c.ownStore)
                r.store = ownedCoroutine([&storedInto](QList<TagDomain>) -> QCoro::Task<void> {
                    storedInto << "its vault";
                    co_return;
                });
            co_return r;
        });
        hooks.review = ownedCoroutine([&reviewedAs, &uncategorized](QList<TagDomain> proposed, QString source,
                                                     QStringList left) -> QCoro::Task<std::optional<QList<TagDomain>>> {
            reviewedAs = source;
            uncategorized = left;
            co_return proposed;
        });
        hooks.store = ownedCoroutine([&storedInto](QList<TagDomain>) -> QCoro::Task<void> {
            storedInto << "shown vault";
            co_return;
        });
        OrderedMap<qint64> counts;
        counts.insert("work", 2);
        counts.insert("plans", 1);
        counts.insert("cooking", 4);
        // Shown before the hooks come, as the note list builds it: the button follows them.
        view.setInput(counts, {}, Brightness::light);
        EXPECT_FALSE(view.classifyButton()->isEnabled()) << c.name;
        view.setHooks(hooks);
        EXPECT_TRUE(view.classifyButton()->isEnabled()) << c.name;
        run(view.runClassification());
        EXPECT_EQ(reviewedAs, c.source) << c.name;
        EXPECT_EQ(storedInto, c.storedInto) << c.name;
        if (!c.dropped) {
            EXPECT_EQ(uncategorized, QStringList{"cooking"}) << c.name;
        }
        EXPECT_FALSE(view.classifying()) << c.name;
    }
}

// The classify hook over a real session: an answer that comes once its vault is closed and
// another one open is dropped; a proposal accepted after its vault closed is stored nowhere,
// never into the vault open by then.
TEST(TagFacetView, TheClassifierAnswersOnlyForTheVaultItAskedAbout) {
    ScopedLocalization en{QStringLiteral("en")};
    test::TempDir dirA, dirB;
    std::shared_ptr<VaultSession> shown;
    auto classify = TagFacetView::classifierOver([&shown] { return shown; });
    auto withTags = [](VaultSession& s) {
        for (const char* t : {"work", "plans", "cooking"}) run(s.tags().createTag(QString::fromUtf8(t), QString::fromUtf8(t)));
    };
    auto answerAfter = [](Completion<void> gate) {
        TagFacetView::setClassifierAi(ownedCoroutine([gate](ClassifierPrompt) -> QCoro::Task<std::optional<QString>> {
            co_await gate;
            co_return QStringLiteral(R"([{"label":"All","tags":["work","plans","cooking"]}])");
        }));
    };

    // Vault A closes and B opens while the AI answers about A: dropped.
    auto a = std::make_unique<test::TestVaultSession>(dirA.path(), QStringLiteral("pw one"));
    withTags(**a);
    shown = a->shared();
    Completion<void> gate;
    answerAfter(gate);
    QCoro::Task<TagFacetView::Classification> late = classify();
    a->close();
    a.reset();
    auto b = std::make_unique<test::TestVaultSession>(dirB.path(), QStringLiteral("pw two"));
    shown = b->shared();
    gate.complete();
    const TagFacetView::Classification dropped = run(std::move(late));
    EXPECT_TRUE(dropped.dropped);
    EXPECT_TRUE(dropped.domains.isEmpty());
    EXPECT_TRUE((*b)->tags().domains().domains().isEmpty());

    // B's proposal, accepted once A is open again: stored nowhere.
    withTags(**b);
    Completion<void> second;
    answerAfter(second);
    QCoro::Task<TagFacetView::Classification> asking = classify();
    second.complete();
    const TagFacetView::Classification kept = run(std::move(asking));
    ASSERT_FALSE(kept.dropped);
    ASSERT_TRUE(kept.fromAi);
    ASSERT_TRUE(kept.store);
    b->close();
    b.reset();
    a = std::make_unique<test::TestVaultSession>(dirA.path(), QStringLiteral("pw one"));
    shown = a->shared();
    EXPECT_THROW(run(kept.store(kept.domains)), StateError);
    EXPECT_TRUE((*a)->tags().domains().domains().isEmpty());
    TagFacetView::setClassifierAi({});
}
