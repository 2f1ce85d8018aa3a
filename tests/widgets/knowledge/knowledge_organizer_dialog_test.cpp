#include "widgets/knowledge/organizer/knowledge_organizer_dialog.h"
#include "core/ai/ai_service.h"

#include "widgets/knowledge/organizer/clean_tags_dialog.h"
#include "widgets/knowledge/organizer/note_tag_cards.h"
#include "widgets/knowledge/organizer/organizer_fades.h"

#include "ai_service_scope.h"
#include "ai_standin.h"
#include "organizer_answers.h"
#include "qstring_printer.h"
#include "services/session/knowledge_vault_session.h"
#include "core/tags/tag_service_v2.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "theme/theme_config.h"
#include "utils/clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsEffect>
#include <QScrollBar>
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
using skerrow::test::run;
using skerrow::test::TestVault;
using namespace skerrow::test::organizer_answers;

namespace {

const QString kText = QStringLiteral("A long enough body about the harbour budget and the plan.");

// The screens as the program draws them: the application's style and style sheet.
struct AppLook {
    AppLook() { QVTheme::getLightTheme(QVTheme::defaultSeed()).applyTo(*qApp); }
};

struct Fixture {
    AppLook look;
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
        auto d = std::make_unique<KnowledgeOrganizerDialog>(AiService::instance(), view, std::move(host));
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
        KnowledgeOrganizerDialog* d = showKnowledgeOrganizer(&window, AiService::instance(), f.view, host, {});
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
        EXPECT_EQ(showKnowledgeOrganizer(&window, AiService::instance(), f.view, host, {}), d);
        // Escape from the page's back control too closes it.
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_TRUE(d->state().closed());
    }
}

namespace {

KnowledgeReport tagReport(const std::vector<std::tuple<TagSuggestionType, QString, QString>>& rows) {
    KnowledgeReport r;
    r.isIncremental = true;
    for (const auto& [type, note, name] : rows) r.tagSuggestions.emplace_back(type, note, name, std::nullopt, SuggestionFields{.reason = "fits", .confidence = 0.8});
    return r;
}

QStringList chipNames(NoteTagCards& cards) {
    QStringList out;
    for (QAbstractButton* c : cards.chips()) out << c->accessibleName();
    return out;
}

}  // namespace

// Tags per note: one card per note in the order of its first proposal, its current tags by name
// (one renamed since it was put on the note, listed by its new name, still shows), existing-tag
// chips before new ones; Space rejects an accepted chip and accepts it again (never back to not
// selected); Deselect All makes every chip not selected; a note nobody knows shows its id's start.
TEST(KnowledgeOrganizerDialogTest, TagsPerNoteCards) {
    Fixture f;
    const QString a = f.vault.add({.title = "Harbour plan", .body = kText, .tags = {"work"}});
    const QString b = f.vault.add({.title = "Trip", .body = kText});
    f.ids << a << b;
    run(f.vault.session().tags().renameTag("work", "job"));
    std::unique_ptr<KnowledgeOrganizerDialog> d = f.dialog();
    d->state().reviewReport(tagReport({{TagSuggestionType::createTag, a, "harbour"},
                                       {TagSuggestionType::addTag, b, "travel"},
                                       {TagSuggestionType::addTag, a, "plan"},
                                       {TagSuggestionType::createTag, "zzzzzzzz-0000-gone", "lost"}}));
    QPushButton* card = cardNamed(*d, QStringLiteral("Tag Assignment"));
    ASSERT_NE(card, nullptr);
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    ASSERT_EQ(d->state().viewMode(), ViewMode::tagDrillDown);
    NoteTagCards& cards = *d->noteCards();
    ASSERT_TRUE(cards.isVisible());
    EXPECT_FALSE(d->reviewList()->isVisible());
    EXPECT_EQ(cards.noteCount(), 3);
    EXPECT_EQ(cards.currentTags(a), QStringList{"job"});
    EXPECT_TRUE(cards.currentTags(b).isEmpty());
    EXPECT_EQ(chipNames(cards), (QStringList{"plan, accepted", "harbour, new, accepted", "travel, accepted", "lost, new, accepted"}));
    QStringList titles;
    for (QFrame* c : cards.findChildren<QFrame*>(QStringLiteral("organizerNoteCard"))) titles << c->accessibleName();
    EXPECT_EQ(titles, (QStringList{"Harbour plan", "Trip", "zzzzzzzz"}));

    // The keyboard starts on the first chip; Space rejects it, then accepts it again.
    QAbstractButton* first = cards.chips().front();
    ASSERT_EQ(d->focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(d->state().report()->tagSuggestions[2].status, SuggestionStatus::rejected);
    EXPECT_EQ(first->accessibleName(), QStringLiteral("plan, rejected"));
    EXPECT_TRUE(first->font().strikeOut());
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(d->state().report()->tagSuggestions[2].status, SuggestionStatus::accepted);
    EXPECT_FALSE(first->font().strikeOut());

    // Tab reaches the next chip; rejecting it lowers the header's count.
    QTest::keyClick(first, Qt::Key_Tab);
    QWidget* second = d->focusWidget();
    ASSERT_EQ(second, cards.chips()[1]);
    QTest::keyClick(second, Qt::Key_Space);
    QLabel* counts = nullptr;
    for (QLabel* l : d->findChildren<QLabel*>())
        if (l->isVisible() && l->text().startsWith(QStringLiteral("Tag Assignment ("))) counts = l;
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->text(), QStringLiteral("Tag Assignment (3/4)"));

    // Select All accepts everything; then Deselect All (no "All selected" line here) clears all.
    QPushButton* selectAll = d->findChild<QPushButton*>(QStringLiteral("organizerSelectAll"));
    ASSERT_EQ(selectAll->text(), QStringLiteral("Select All"));
    selectAll->click();
    EXPECT_EQ(counts->text(), QStringLiteral("Tag Assignment (4/4)"));
    ASSERT_EQ(selectAll->text(), QStringLiteral("Deselect All"));
    selectAll->click();
    EXPECT_EQ(counts->text(), QStringLiteral("Tag Assignment (0/4)"));
    for (const knowledge::TagSuggestion& s : d->state().report()->tagSuggestions) {
        EXPECT_EQ(s.status, SuggestionStatus::pending);
    }
    EXPECT_TRUE(cards.chips().front()->text().startsWith(QStringLiteral("+ ")));
}

// Many notes: the first batch of cards is built at once, the rest as the list scrolls down.
TEST(KnowledgeOrganizerDialogTest, NoteCardsBuiltAsTheyScroll) {
    Fixture f;
    f.ids << f.vault.add({.title = "One", .body = kText});
    std::unique_ptr<KnowledgeOrganizerDialog> d = f.dialog();
    std::vector<std::tuple<TagSuggestionType, QString, QString>> rows;
    for (int i = 0; i < 3 * NoteTagCards::kBatch; ++i) rows.emplace_back(TagSuggestionType::createTag, QStringLiteral("note-%1").arg(i), "t");
    d->state().reviewReport(tagReport(rows));
    d->state().openScreen(ViewMode::tagDrillDown);
    NoteTagCards& cards = *d->noteCards();
    EXPECT_EQ(cards.noteCount(), 3 * NoteTagCards::kBatch);
    EXPECT_EQ(cards.builtCards(), NoteTagCards::kBatch);
    QTRY_VERIFY(cards.verticalScrollBar()->maximum() > 0);
    cards.verticalScrollBar()->setValue(cards.verticalScrollBar()->maximum());
    EXPECT_EQ(cards.builtCards(), 2 * NoteTagCards::kBatch);
}

// The duplicate clean-up's dialog: a tick per tag under its group's key, all but each group's
// first ticked and struck through, each with its number of notes (a tag renamed since it was put
// on a note counts by its new name); Delete names the ticked count and is off at 0. Through the
// maintenance bar, the ticked tags only are deleted.
TEST(KnowledgeOrganizerDialogTest, CleanTagsDialogTicksPerTag) {
    Fixture f;
    const QString a = f.vault.add({.title = "Plan", .body = kText, .tags = {"Work", "plan"}});
    const QString b = f.vault.add({.title = "Trip", .body = kText, .tags = {"work", "Road-Trip"}});
    const QString c = f.vault.add({.title = "Road", .body = kText, .tags = {"road trip"}});
    f.ids << a << b << c;
    run(f.vault.session().tags().renameTag("road trip", "road_trip"));
    const std::vector<DuplicateGroup> groups = findDuplicateGroups(f.view->liveTags());
    {
        CleanTagsDialog dialog(groups, duplicatePreselection(groups), *f.view, f.view->notes());
        dialog.show();
        struct Row {
            QString id, label;
            bool ticked;
            int notes;
        };
        const std::vector<Row> want{{"Work", "Work", false, 1}, {"work", "work", true, 1}, {"Road-Trip", "Road-Trip", false, 1},
                                    {"road trip", "road_trip", true, 1}};
        const QList<QCheckBox*> boxes = dialog.checkBoxes();
        ASSERT_EQ(boxes.size(), qsizetype(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(want[i].id.toStdString());
            EXPECT_EQ(boxes[qsizetype(i)]->property("tagId").toString(), want[i].id);
            EXPECT_EQ(boxes[qsizetype(i)]->text(), want[i].label);
            EXPECT_EQ(boxes[qsizetype(i)]->isChecked(), want[i].ticked);
            EXPECT_EQ(boxes[qsizetype(i)]->font().strikeOut(), want[i].ticked);
            EXPECT_EQ(dialog.noteCount(want[i].id), want[i].notes);
            EXPECT_EQ(boxes[qsizetype(i)]->accessibleDescription(),
                      want[i].notes == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(want[i].notes));
        }
        QStringList keys;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("「"))) keys << l->text();
        EXPECT_EQ(keys, (QStringList{"「work」", "「roadtrip」"}));
        EXPECT_EQ(dialog.deleteButton()->text(), QStringLiteral("Delete (2)"));
        boxes[1]->setFocus();
        QTest::keyClick(boxes[1], Qt::Key_Space);
        EXPECT_FALSE(boxes[1]->font().strikeOut());
        boxes[3]->click();
        EXPECT_EQ(dialog.deleteButton()->text(), QStringLiteral("Delete (0)"));
        EXPECT_FALSE(dialog.deleteButton()->isEnabled());
        EXPECT_TRUE(dialog.selected().isEmpty());
    }

    std::unique_ptr<KnowledgeOrganizerDialog> d = f.dialog();
    d->cleanDuplicatesButton()->click();
    CleanTagsDialog* shown = nullptr;
    QTRY_VERIFY((shown = d->findChild<CleanTagsDialog*>()) && shown->isVisible());
    shown->checkBoxes()[1]->click();  // keep "work" too
    EXPECT_EQ(shown->deleteButton()->text(), QStringLiteral("Delete (1)"));
    shown->deleteButton()->click();
    QTRY_VERIFY(d->state().statusMessage() == QStringLiteral("Cleaned 1 duplicate tags"));
    EXPECT_EQ(f.tags(b), (QStringList{"work", "Road-Trip"}));
    EXPECT_TRUE(f.tags(c).isEmpty());
    EXPECT_FALSE(f.view->tag("road trip"));

    // Cancel deletes nothing.
    d->cleanDuplicatesButton()->click();
    QTRY_VERIFY((shown = d->findChild<CleanTagsDialog*>()) && shown->isVisible());
    QTest::keyClick(shown, Qt::Key_Escape);
    QTRY_VERIFY(!d->findChild<CleanTagsDialog*>());
    EXPECT_EQ(f.tags(b), (QStringList{"work", "Road-Trip"}));
}

// The panel's place: centred, moved by the offset, which is clamped so that the whole header
// stays inside the window (so the panel can always be dragged back).
TEST(KnowledgeOrganizerDialogTest, PanelOffsetClampedToKeepTheHeaderInside) {
    struct Case {
        QSize area;
        QPoint offset;
        QRect rect;
        QPoint kept;
    };
    const std::vector<Case> cases{
        {{1000, 800}, {0, 0}, {150, 80, 700, 640}, {0, 0}},
        {{1000, 800}, {30, -20}, {180, 60, 700, 640}, {30, -20}},
        {{1000, 800}, {400, 0}, {300, 80, 700, 640}, {150, 0}},       // the right edge
        {{1000, 800}, {-900, 0}, {0, 80, 700, 640}, {-150, 0}},       // the left edge
        {{1000, 800}, {0, -500}, {150, 0, 700, 640}, {0, -80}},       // the top edge
        {{1000, 800}, {0, 900}, {150, 752, 700, 640}, {0, 672}},      // down to the header's height
        {{1000, 1000}, {0, 0}, {150, 160, 700, 680}, {0, 0}},
        {{1000, 400}, {0, 0}, {150, 16, 700, 368}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.width() << "x" << c.area.height() << " by " << c.offset.x() << "," << c.offset.y());
        QPoint offset = c.offset;
        EXPECT_EQ(organizerPanelRect(c.area, offset, 48), c.rect);
        EXPECT_EQ(offset, c.kept);
    }
}

// Dragging the header moves the panel by the pointer's movement, twice adding up; the page
// form does not drag; the keyboard still works after a drag.
TEST(KnowledgeOrganizerDialogTest, HeaderDragsThePanel) {
    Fixture f;
    f.ids << f.vault.add({.title = "Harbour budget", .body = kText});
    QWidget window;
    window.resize(1000, 800);
    window.show();
    KnowledgeOrganizerDialog* d = showKnowledgeOrganizer(&window, AiService::instance(), f.view, OrganizerHost{f.view->notes(), {}, {}, {}}, {});
    QTRY_VERIFY(d->isVisible());
    const QPoint start = d->pos();
    const QPoint grip(300, d->headerBottom() / 2);
    QTest::mousePress(d, Qt::LeftButton, {}, grip);
    QTest::mouseMove(d, grip + QPoint(30, -20));
    EXPECT_EQ(d->pos(), start + QPoint(30, -20));
    QTest::mouseMove(d, grip + QPoint(40, -20));  // the panel moved under the pointer: +40 from here
    QTest::mouseRelease(d, Qt::LeftButton, {}, grip + QPoint(40, -20));
    EXPECT_EQ(d->pos(), start + QPoint(70, -40));
    // A press below the header does not drag.
    const QPoint body(300, d->height() / 2);
    QTest::mousePress(d, Qt::LeftButton, {}, body);
    QTest::mouseMove(d, body + QPoint(50, 50));
    QTest::mouseRelease(d, Qt::LeftButton, {}, body + QPoint(50, 50));
    EXPECT_EQ(d->pos(), start + QPoint(70, -40));

    d->scanButton()->setFocus();
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_TRUE(d->state().closed());

    window.resize(590, 700);
    KnowledgeOrganizerDialog* page = showKnowledgeOrganizer(&window, AiService::instance(), f.view, OrganizerHost{f.view->notes(), {}, {}, {}}, {});
    QTRY_VERIFY(page->isVisible() && page->isPageForm());
    QTest::mousePress(page, Qt::LeftButton, {}, grip);
    QTest::mouseMove(page, grip + QPoint(30, 30));
    QTest::mouseRelease(page, Qt::LeftButton, {}, grip + QPoint(30, 30));
    EXPECT_EQ(page->pos(), QPoint(0, 0));
}

// The fades run on the clock: a new screen comes in over 200 ms (each drill-down its own
// screen), a new scan tip over 400 ms; once over, the screen paints without an effect.
TEST(KnowledgeOrganizerDialogTest, ScreenAndTipFadesOnTheClock) {
    Fixture f;
    f.ids << f.vault.add({.title = "Harbour budget", .body = kText});
    std::unique_ptr<KnowledgeOrganizerDialog> d = f.dialog();
    KnowledgeReport r;
    r.titleSuggestions.emplace_back(f.ids[0], "Harbour budget", "Harbour budget plan", TitleIssueType::lowInfo,
                                    SuggestionFields{.reason = "clearer", .confidence = 0.7});
    r.tagStyleSuggestions.emplace_back("work", "work", "project", SuggestionFields{.reason = "a project", .confidence = 0.6});
    d->state().reviewReport(r);
    const ClockFadeIn& screen = d->fades().screen();
    f.clock->advance(OrganizerFades::kScreenMs);
    ASSERT_FALSE(screen.running());

    d->state().openScreen(ViewMode::titleDrillDown);
    EXPECT_EQ(screen.target(), d->currentScreen());
    EXPECT_TRUE(screen.running());
    EXPECT_DOUBLE_EQ(screen.opacity(), 0);
    f.clock->advance(100);
    EXPECT_GT(screen.opacity(), 0.3);
    EXPECT_LT(screen.opacity(), 0.7);
    f.clock->advance(120);
    EXPECT_FALSE(screen.running());
    EXPECT_DOUBLE_EQ(screen.opacity(), 1);
    EXPECT_EQ(d->currentScreen()->graphicsEffect(), nullptr);

    // Another drill-down on the same page is another screen; a status change is not.
    d->state().back();
    f.clock->advance(OrganizerFades::kScreenMs);
    d->state().openScreen(ViewMode::styleDrillDown);
    EXPECT_TRUE(screen.running());
    f.clock->advance(OrganizerFades::kScreenMs);
    d->state().showStatus(QStringLiteral("Saved"));
    EXPECT_FALSE(screen.running());

    // The tip: the first comes in with its screen, a new one fades in over 400 ms.
    QLabel tip;
    tip.show();
    OrganizerFades fades;
    fades.showTip(&tip, scanTip(0));
    EXPECT_FALSE(fades.tip().running());
    fades.showTip(&tip, scanTip(0));
    EXPECT_FALSE(fades.tip().running());
    fades.showTip(&tip, scanTip(1));
    EXPECT_EQ(tip.text(), scanTip(1));
    EXPECT_TRUE(fades.tip().running());
    f.clock->advance(200);
    EXPECT_GT(fades.tip().opacity(), 0.3);
    EXPECT_LT(fades.tip().opacity(), 0.7);
    f.clock->advance(220);
    EXPECT_FALSE(fades.tip().running());
    EXPECT_EQ(tip.graphicsEffect(), nullptr);
}

// Fault: an overview with nothing proposed said "Everything looks good!" also when the AI's
// answer could not be read, and one title read "1 titles to change". Each overview as a table.
TEST(KnowledgeOrganizerDialogTest, TheOverviewSaysWhatTheScanLearnt) {
    Fixture f;
    f.ids << f.vault.add({.title = "Untitled", .body = kText});
    std::unique_ptr<KnowledgeOrganizerDialog> d = f.dialog();
    struct Row {
        const char* locale;
        int unread;
        bool oneTitle;
        const char* shown;
    };
    for (const Row& row : {Row{"en", 0, false, "Everything looks good!"}, Row{"zh", 0, false, "一切都很好！"},
                           Row{"en", 1, false, "The AI's answer could not be read, so nothing could be checked. Try the scan again."},
                           Row{"zh", 2, false, "无法读取 AI 的回答，因此未能检查任何内容。请重新扫描。"},
                           Row{"en", 0, true, "1 title to change"}, Row{"zh", 0, true, "修改 1 个标题\n1 个默认标题"}}) {
        ScopedLocalization language(QString::fromLatin1(row.locale));
        KnowledgeReport r;
        r.scannedCount = 1;
        r.unreadAnswers = row.unread;
        if (row.oneTitle)
            r.titleSuggestions.emplace_back(f.ids[0], "Untitled", "Harbour budget", TitleIssueType::defaultTitle,
                                            SuggestionFields{.reason = "clearer", .confidence = 0.8});
        d->state().reviewReport(r);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList texts;
        for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
        for (QPushButton* c : d->cards()) texts << c->accessibleName() + QLatin1Char('\n') + c->accessibleDescription();
        const QString shown = QString::fromUtf8(row.shown);
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(shown); }))
            << row.shown << " in: " << texts.join(QStringLiteral(" | ")).toStdString();
        if (row.unread > 0) {
            EXPECT_FALSE(texts.contains(QStringLiteral("Everything looks good!")));
        }
    }
}
