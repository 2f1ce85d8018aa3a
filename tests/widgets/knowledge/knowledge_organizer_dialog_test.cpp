#include "widgets/knowledge/organizer/knowledge_organizer_dialog.h"

#include "ai_service_scope.h"
#include "ai_standin.h"
#include "qstring_printer.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <QToolButton>

#include "gtest_qtry.h"

using namespace skerrow;
using namespace skerrow::knowledge;
using skerrow::test::AiServiceScope;
using skerrow::test::AiStandIn;
using skerrow::test::TestVault;

namespace {

const QString kRoute = QStringLiteral("/chat/completions");
const QString kText = QStringLiteral("A long enough body about the harbour budget and the plan.");

QJsonObject says(const QString& text, const QString& when) { return AiStandIn::on(AiStandIn::pieces({text}), kRoute, when); }

struct Fixture {
    AiStandIn ai;
    AiServiceScope scope{ai};
    ScopedManualClock clock;
    TestVault vault;
    std::shared_ptr<SessionKnowledgeVault> view = std::make_shared<SessionKnowledgeVault>(vault.sessionShared());
    QStringList ids;
    int applied = 0;

    std::unique_ptr<KnowledgeOrganizerDialog> dialog() {
        std::vector<KnowledgeNote> notes;
        for (const QString& id : ids)
            for (const KnowledgeNote& n : view->notes())
                if (n.id == id) notes.push_back(n);
        OrganizerHost host{notes, [this](const QString& id) -> std::optional<KnowledgeNote> {
                               for (const KnowledgeNote& n : view->notes())
                                   if (n.id == id) return n;
                               return std::nullopt;
                           },
                           [this] { ++applied; }, {}};
        auto d = std::make_unique<KnowledgeOrganizerDialog>(view, std::move(host));
        d->resize(700, 600);
        d->show();
        return d;
    }
    QString title(const QString& id) const { return vault.store().findRecord(id)->title; }
    QStringList tags(const QString& id) const { return vault.store().findRecord(id)->tags; }
};

QPushButton* cardNamed(KnowledgeOrganizerDialog& d, const QString& start) {
    for (QPushButton* c : d.cards())
        if (c->accessibleName().startsWith(start)) return c;
    return nullptr;
}

}  // namespace

// The whole review by keyboard: a full rebuild scanned, one title of two rejected with Space in
// its drill-down, a tree node renamed with F2, Apply; the stored vault has the accepted title and
// the renamed tag only; Undo on the result screen puts it back; Escape closes with nothing to hand
// over.
TEST(KnowledgeOrganizerDialogTest, ReviewApplyAndUndoByKeyboard) {
    Fixture f;
    f.ai.keep(says(R"([{"name":"Work","notes":[1,2]},{"name":"Budget","parent":"Work","notes":[1]}])", "tag classification assistant"));
    f.ai.keep(says(R"([{"index":1,"title":"Harbour budget plan"},{"index":2,"title":"Trip planning"}])", "note title organizer"));
    f.ai.keep(says("[]", "Find note relationships"));
    const QString a = f.vault.add({.title = "Untitled", .body = kText});
    const QString b = f.vault.add({.title = "Untitled 2", .body = kText + " Trips."});
    f.ids << a << b;
    std::unique_ptr<KnowledgeOrganizerDialog> d = f.dialog();

    // Full rebuild shows its two option chips; the scan button starts the scan.
    EXPECT_TRUE(d->granularityButton()->isHidden());
    d->state().setScanMode(ScanMode::fullRebuild);
    EXPECT_FALSE(d->granularityButton()->isHidden());
    EXPECT_FALSE(d->titleModeButton()->isHidden());
    d->scanButton()->setFocus();
    QTest::keyClick(d->scanButton(), Qt::Key_Space);
    QTRY_VERIFY(!d->state().scanning() && d->state().report());
    EXPECT_TRUE(d->scanButton()->accessibleName() == QStringLiteral("Refresh List"));

    // Titles: Enter opens the card; Space rejects the current (first) row.
    QPushButton* titles = cardNamed(*d, QStringLiteral("2 titles to change"));
    ASSERT_NE(titles, nullptr);
    titles->setFocus();
    QTest::keyClick(titles, Qt::Key_Return);
    ASSERT_EQ(d->state().viewMode(), ViewMode::titleDrillDown);
    ASSERT_EQ(d->reviewList()->count(), 2);
    d->reviewList()->setFocus();
    d->reviewList()->setCurrentRow(1);
    QTest::keyClick(d->reviewList(), Qt::Key_Space);
    EXPECT_EQ(d->state().report()->titleSuggestions[1].status, SuggestionStatus::rejected);
    EXPECT_EQ(d->state().report()->titleSuggestions[0].status, SuggestionStatus::accepted);
    EXPECT_TRUE(d->reviewList()->item(1)->data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("rejected")));
    EXPECT_FALSE(d->selectedLabel()->isVisible());  // the bottom bar belongs to the overview
    d->backButton()->click();

    // The tree: F2 renames "Budget"; a name of its ancestor is refused with a message.
    QPushButton* tagsCard = cardNamed(*d, QStringLiteral("Tags"));
    ASSERT_NE(tagsCard, nullptr);
    tagsCard->setFocus();
    QTest::keyClick(tagsCard, Qt::Key_Return);
    ASSERT_EQ(d->state().viewMode(), ViewMode::taxonomyReview);
    QTreeWidget* tree = d->tagTree();
    QTreeWidgetItem* budget = tree->topLevelItem(0)->child(0);
    ASSERT_NE(budget, nullptr);
    EXPECT_EQ(budget->text(0), QStringLiteral("Budget"));
    EXPECT_TRUE(budget->data(0, Qt::AccessibleTextRole).toString().contains(QStringLiteral("level 2")));
    budget->setText(0, QStringLiteral("Work"));  // as an editor's commit would
    ASSERT_TRUE(d->state().statusMessage());
    EXPECT_FALSE(d->statusLabel()->isHidden());
    EXPECT_EQ(d->state().report()->taxonomy->nodes[1].name, QStringLiteral("Budget"));
    QTRY_COMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Budget"));  // drawn again
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QTest::keyClick(tree, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Finance"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(d->state().report()->taxonomy->nodes[1].name, QStringLiteral("Finance"));
    d->backButton()->click();

    // Apply from the bottom bar: the result, with Undo.
    ASSERT_TRUE(d->applyButton()->isVisible());
    EXPECT_TRUE(d->applyButton()->text().startsWith(QStringLiteral("Apply (")));
    d->applyButton()->setFocus();
    QTest::keyClick(d->applyButton(), Qt::Key_Space);
    QTRY_VERIFY(d->state().viewMode() == ViewMode::applyResult && !d->state().applying());
    EXPECT_EQ(f.applied, 1);
    EXPECT_EQ(f.title(a), QStringLiteral("Harbour budget plan"));
    EXPECT_EQ(f.title(b), QStringLiteral("Untitled 2"));  // rejected
    EXPECT_EQ(f.tags(a), (QStringList{"Work", "Finance"}));
    ASSERT_FALSE(d->undoButton()->isHidden());

    d->undoButton()->setFocus();
    QTest::keyClick(d->undoButton(), Qt::Key_Space);
    QTRY_VERIFY(!d->state().canUndoLastApply() && d->undoButton()->isHidden());
    EXPECT_EQ(f.title(a), QStringLiteral("Untitled"));
    EXPECT_TRUE(f.tags(a).isEmpty());

    std::optional<std::shared_ptr<KnowledgeApplyTransaction>> handed;
    QObject::connect(d.get(), &KnowledgeOrganizerDialog::closed, [&](std::shared_ptr<KnowledgeApplyTransaction> tx) { handed = tx; });
    QTest::keyClick(d.get(), Qt::Key_Escape);
    ASSERT_TRUE(handed.has_value());
    EXPECT_EQ(*handed, nullptr);
    EXPECT_TRUE(d->state().closed());
}

// Closing by Escape while the result can still be undone hands the transaction over; the intro
// before any scan shows the maintenance bar and no bottom bar.
TEST(KnowledgeOrganizerDialogTest, ClosingHandsAnUndoableApplyOver) {
    Fixture f;
    f.ai.keep(says(R"([{"name":"Work","notes":[1]}])", "tag classification assistant"));
    f.ai.keep(says("[]", "note title organizer"));
    f.ai.keep(says("[]", "Find note relationships"));
    f.ids << f.vault.add({.title = "Harbour budget", .body = kText});
    std::unique_ptr<KnowledgeOrganizerDialog> d = f.dialog();
    EXPECT_TRUE(d->cleanDuplicatesButton()->isVisible());
    EXPECT_FALSE(d->applyButton()->isVisible());
    d->state().setScanMode(ScanMode::fullRebuild);
    d->scanButton()->click();
    QTRY_VERIFY(d->state().report());
    d->applyButton()->click();
    QTRY_VERIFY(d->state().viewMode() == ViewMode::applyResult);
    ASSERT_TRUE(d->state().canUndoLastApply());

    std::shared_ptr<KnowledgeApplyTransaction> handed;
    QObject::connect(d.get(), &KnowledgeOrganizerDialog::closed, [&](std::shared_ptr<KnowledgeApplyTransaction> tx) { handed = tx; });
    QTest::keyClick(d.get(), Qt::Key_Escape);
    ASSERT_NE(handed, nullptr);
    EXPECT_TRUE(handed->canUndo());
}

// The shell: a window 600 wide or more gets the 700-wide panel with a close cross, one narrower
// the page over the whole window with a back control; a second opening in the same window
// focuses the organizer already open.
TEST(KnowledgeOrganizerDialogTest, PanelFromSixHundredPixelsPageBelow) {
    Fixture f;
    f.ids << f.vault.add({.title = "Harbour budget", .body = kText});
    struct Case {
        int width;
        bool page;
    };
    for (const Case c : {Case{599, true}, Case{600, false}, Case{1000, false}}) {
        SCOPED_TRACE(c.width);
        QWidget window;
        window.resize(c.width, 700);
        window.show();
        OrganizerHost host{f.view->notes(), {}, {}, {}};
        KnowledgeOrganizerDialog* d = showKnowledgeOrganizer(&window, f.view, host, {});
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->isPageForm(), c.page);
        QTRY_VERIFY(d->isVisible());
        if (c.page) {
            EXPECT_EQ(d->size(), window.size());
            EXPECT_TRUE(d->backButton()->isVisible());
        } else {
            EXPECT_EQ(d->width(), std::min(700, c.width - 32));
            EXPECT_EQ(d->height(), 560);  // 80 % of 700
            EXPECT_FALSE(d->backButton()->isVisible());  // the overview has no back
        }
        EXPECT_EQ(showKnowledgeOrganizer(&window, f.view, host, {}), d);
        // Escape from the page's back control too closes it.
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_TRUE(d->state().closed());
    }
}
