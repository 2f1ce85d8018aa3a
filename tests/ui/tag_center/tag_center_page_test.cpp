#include "ui/tag_center/tag_center_page.h"
#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "services/process/signal_service.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "theme/theme_config.h"
#include "utils/color_utils.h"
#include "ui/tag_center/widgets/tag_context_menu.h"
#include "ui/tag_center/views/tag_view_delegate.h"
#include "ui/tag_center/views/tag_views.h"
#include "ui/tag_center/widgets/tag_membership_dialog.h"
#include "ui/tag_center/widgets/tag_name_dialog.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <string_view>

using namespace skerrow;
using namespace skerrow::tag_centre;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class TagCenterPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.bindLoadedGraph({TagNode::make(s("area"), s("area")), TagNode::make(s("proj"), s("proj"), {s("area")}),
                                 TagNode::make(s("ui"), s("ui"), {s("home"), s("proj")}), TagNode::make(s("home"), s("home")),
                                 TagNode::make(s("red"), s("red"))});
        open(1000);
    }
    void open(int width) {
        delete window;
        window = new QWidget;
        window->resize(width, 700);
        page = new TagCenterPage(service, {}, [this]() -> std::optional<QList<TaggedNote>> { return notes; }, window);
        page->setGeometry(window->rect());
        page->onClose = [this] { closed = true; };
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        page->refreshAll();
    }
    void TearDown() override { delete window; }
    // A name dialog opened by the page, once it shows.
    TagNameDialog* nameDialog() {
        TagNameDialog* d = nullptr;
        for (int i = 0; i < 50 && !d; ++i) {
            QTest::qWait(10);
            d = page->findChild<TagNameDialog*>();
            if (d && !d->isVisible()) d = nullptr;
        }
        return d;
    }

    ScopedLocalization loc{s("en")};
    TagServiceV2 service;
    QList<TaggedNote> notes{{s("n1"), {s("proj")}}, {s("n2"), {s("proj"), s("ui")}}};
    QWidget* window = nullptr;
    QPointer<TagCenterPage> page;
    bool closed = false;
    bool live(const char* id) const {
        const std::optional<TagNode> t = service.getTag(s(id));
        return t && t->isLive();
    }
};

}  // namespace

TEST_F(TagCenterPageTest, NarrowWindowsHideTheSidebarAndShowTheViewMenu) {
    for (const auto& [width, narrow] : {std::pair{599, true}, std::pair{600, false}, std::pair{1000, false}}) {
        open(width);
        EXPECT_EQ(page->narrow(), narrow) << width;
        EXPECT_EQ(page->sidebar()->isVisible(), !narrow) << width;
        EXPECT_EQ(page->viewMenuButton()->isVisible(), narrow) << width;
        EXPECT_EQ(page->searchField()->placeholderText().endsWith(s("  (Ctrl+F)")), !narrow) << width;
    }
}

TEST_F(TagCenterPageTest, StatisticsAndNoteCounts) {
    EXPECT_EQ(page->stats().tagCount, 5);
    EXPECT_EQ(page->stats().orphanCount, 1);  // red
    // The sidebar says each count before its noun, singular for one, in either language.
    const auto shown = [&] {
        QStringList texts;
        for (const QLabel* l : page->findChildren<QLabel*>()) texts << l->text();
        return texts;
    };
    EXPECT_TRUE(shown().contains(s("5 tags"))) << shown().join(u'|').toStdString();
    EXPECT_TRUE(shown().contains(s("1 orphan"))) << shown().join(u'|').toStdString();
    EXPECT_EQ(page->noteCounts().value(s("proj")), 2);
    EXPECT_EQ(page->noteCounts().value(s("ui")), 1);
}

TEST_F(TagCenterPageTest, KeysTypedIntoTheSearchFieldDoNotActOnTheSelectedTag) {
    page->selectTag(s("red"));
    page->searchField()->setFocus();
    QTest::keyClicks(page->searchField(), s("re"));
    for (Qt::Key k : {Qt::Key_F2, Qt::Key_Return, Qt::Key_Delete}) QTest::keyClick(page->searchField(), k);
    QTest::qWait(50);
    EXPECT_EQ(page->findChild<TagNameDialog*>(), nullptr);
    EXPECT_EQ(page->selectedTagId(), s("red"));
    EXPECT_TRUE(live("red"));
    EXPECT_EQ(page->searchField()->text(), s("re"));  // Delete at the end removed nothing
    // Escape clears the search first, then the selection, then closes.
    QTest::keyClick(page->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_EQ(page->selectedTagId(), s("red"));
    QTest::keyClick(page->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(page->selectedTagId());
    EXPECT_FALSE(closed);
    QTest::keyClick(page->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(closed);
}

TEST_F(TagCenterPageTest, CtrlFFocusesTheSearchAndF2OnARowRenames) {
    auto* tree = qobject_cast<TagTreeView*>(page->view());
    ASSERT_TRUE(tree);
    tree->tree()->setFocus();
    QTest::keyClick(tree->tree(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(page->searchField()->hasFocus());
    tree->tree()->setFocus();
    page->selectTag(s("proj"));
    QTest::keyClick(tree->tree(), Qt::Key_F2);
    TagNameDialog* d = nameDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->field()->text(), s("proj"));
    d->field()->setText(s(" project "));
    QTest::keyClick(d->field(), Qt::Key_Return);
    for (int i = 0; i < 100 && live("proj"); ++i) QTest::qWait(10);
    ASSERT_TRUE(live("project"));
    EXPECT_FALSE(live("proj"));
    EXPECT_EQ(service.getTag(s("project"))->parents, QStringList{s("area")});
    EXPECT_EQ(service.getTag(s("ui"))->parents, (QStringList{s("project"), s("home")}));
    EXPECT_EQ(page->selectedTagId(), s("project"));
    EXPECT_EQ(page->messageLabel()->text(), s("Rename: proj → project"));
}

TEST_F(TagCenterPageTest, RenameOntoALiveTagIsRefused) {
    page->selectTag(s("proj"));
    auto t = page->renameSelectedTag();
    TagNameDialog* d = nameDialog();
    ASSERT_TRUE(d);
    d->field()->setText(s("home"));
    QTest::keyClick(d->field(), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(live("proj"));
    EXPECT_EQ(page->messageLabel()->text(), s("Tag \"home\" already exists"));
}

TEST_F(TagCenterPageTest, TheMultiSelectBarStaysAcrossViews) {
    page->setViewMode(TagViewMode::card);
    auto* cards = qobject_cast<TagCardView*>(page->view());
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->cardIds(), (QStringList{s("area"), s("home"), s("proj"), s("red"), s("ui")}));
    QListView* grid = cards->grid();
    auto ctrlClick = [&](const QString& id) {
        const int row = int(cards->cardIds().indexOf(id)) + 1;  // after the New Tag cell
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          grid->visualRect(grid->model()->index(row, 0)).center());
    };
    ctrlClick(s("red"));
    ctrlClick(s("home"));
    EXPECT_EQ(page->multiSelected(), (QStringList{s("red"), s("home")}));
    page->setViewMode(TagViewMode::tree);
    EXPECT_TRUE(page->multiSelectBar()->isVisible());
    EXPECT_TRUE(page->multiSelectBar()->findChild<QLabel*>()->text().contains(s("2 selected")));
    page->setViewMode(TagViewMode::card);
    cards = qobject_cast<TagCardView*>(page->view());
    grid = cards->grid();
    ctrlClick(s("red"));
    EXPECT_EQ(page->multiSelected(), QStringList{s("home")});
}

TEST_F(TagCenterPageTest, CardRenameSubmitsOnEnterAndCancelsOnEscape) {
    page->setViewMode(TagViewMode::card);
    auto* cards = qobject_cast<TagCardView*>(page->view());
    ASSERT_TRUE(cards);
    cards->startRename(s("red"));
    auto* field = cards->grid()->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setText(s("crimson"));
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::qWait(30);
    EXPECT_FALSE(cards->renaming());
    EXPECT_TRUE(live("red"));
    EXPECT_FALSE(live("crimson"));

    cards->startRename(s("red"));
    field = nullptr;
    for (QLineEdit* f : cards->grid()->viewport()->findChildren<QLineEdit*>())
        if (f->isVisible()) field = f;
    ASSERT_TRUE(field);
    field->setText(s(" beta "));
    QTest::keyClick(field, Qt::Key_Return);
    for (int i = 0; i < 100 && !live("beta"); ++i) QTest::qWait(10);
    EXPECT_TRUE(live("beta"));
    EXPECT_FALSE(live("red"));
    EXPECT_FALSE(cards->renaming());
}

TEST_F(TagCenterPageTest, ListAndCloudFilterBySearch) {
    page->setViewMode(TagViewMode::list);
    auto* list = qobject_cast<TagListView*>(page->view());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rowIds(), (QStringList{s("area"), s("home"), s("proj"), s("red"), s("ui")}));
    list->sortBy(TagSortOption::children, false);
    EXPECT_EQ(list->rowIds().first(), s("area"));  // area and proj have one child each; area first by name
    QTest::keyClicks(page->searchField(), s("R"));
    EXPECT_EQ(list->rowIds(), (QStringList{s("area"), s("proj"), s("red")}));
    page->setViewMode(TagViewMode::cloud);
    auto* cloud = qobject_cast<TagCloudView*>(page->view());
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->entries().size(), 3);
    QTest::keyClicks(page->searchField(), s("zzz"));
    EXPECT_TRUE(cloud->emptyLabel()->isVisible());
    EXPECT_EQ(cloud->emptyLabel()->text(), s("No matching results"));
}

TEST_F(TagCenterPageTest, FilterNotesClosesWithTheTag) {
    page->view()->inputs().onFilterNotes(s("proj"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(page->result(), s("proj"));
}

TEST_F(TagCenterPageTest, ReviewConfirmsAndRejectsInferredLinks) {
    NoteTagSets sets;
    for (int i = 0; i < 40; ++i)
        sets.push_back({QString::number(i), i < 8 ? QStringList{s("red"), s("home")} : i < 16 ? QStringList{s("home")}
                                                                                          : QStringList{s("area")}});
    service.inferHierarchyFromNotes(sets);
    ASSERT_EQ(service.graph().getEffectiveParent(s("red")), s("home"));
    page->refreshAll();
    auto* tree = qobject_cast<TagTreeView*>(page->view());
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->reviewButton()->isVisible());
    QTest::mouseClick(tree->reviewButton(), Qt::LeftButton);
    EXPECT_TRUE(tree->reviewMode());
    page->selectTag(s("red"));
    ASSERT_TRUE(tree->currentInferredLink());
    EXPECT_TRUE(tree->confirmButton()->isEnabled());
    run(tree->confirmCurrent());
    EXPECT_EQ(service.getTag(s("red"))->parents, QStringList{s("home")});
    EXPECT_TRUE(tree->reviewMode());  // review stays on after the last link
    page->selectTag(s("red"));
    EXPECT_FALSE(tree->currentInferredLink());  // now a manual link
}

TEST_F(TagCenterPageTest, TheStripClampsTheOffsetAndADoubleClickRecentres) {
    auto* page2 = new TagCenterPage(service, {}, {});
    TagCentreShell shell(page2);
    shell.windowSize = [] { return QSize(1000, 500); };
    shell.resize(800, 400);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    QTest::mousePress(shell.strip(), Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(shell.strip(), QPoint(900, 10));
    QTest::mouseMove(shell.strip(), QPoint(1700, 300));
    QTest::mouseRelease(shell.strip(), Qt::LeftButton, {}, QPoint(1700, 300));
    EXPECT_EQ(shell.offset(), QPoint(400, 200));
    QTest::mouseDClick(shell.strip(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(shell.offset(), QPoint(0, 0));
}

// The AI tool shows only with notes and a way to write them; with every note tagged it says so
// and opens nothing.
TEST_F(TagCenterPageTest, TheAiToolNeedsNotesAndSaysWhenAllAreTagged) {
    auto* tool = page->findChild<QPushButton*>(s("toolAiRecommend"));
    ASSERT_TRUE(tool);
    EXPECT_FALSE(tool->isVisibleTo(page));
    page->setNoteWriter([](QList<NoteTagChange>) -> QCoro::Task<void> { co_return; });
    page->setAiNotes([] { return QList<AiTagNote>{{s("n1"), s("One"), s("body"), {s("proj")}, false}}; });
    EXPECT_TRUE(tool->isVisibleTo(page));
    run(page->showAiRecommendations());
    EXPECT_EQ(page->messageLabel()->text(), s("All notes already have tags"));
    EXPECT_FALSE(page->findChild<BatchAiTagRecommendDialog*>());
}

// The bar's Belongs to sets the memberships of every selected tag, empties the selection and
// says what it did.
TEST_F(TagCenterPageTest, TheBarSetsTheMembershipsOfEverySelectedTag) {
    page->toggleSelection(s("red"), true);
    page->toggleSelection(s("proj"), true);
    auto* belongs = page->multiSelectBar()->findChild<QPushButton*>(s("batchSetParent"));
    ASSERT_TRUE(belongs);
    belongs->click();
    TagMembershipDialog* d = nullptr;
    for (int i = 0; i < 50 && !d; ++i) {
        QTest::qWait(10);
        d = page->findChild<TagMembershipDialog*>();
    }
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->batch());
    EXPECT_FALSE(d->listedIds().contains(s("red")));
    EXPECT_FALSE(d->listedIds().contains(s("proj")));
    ASSERT_TRUE(d->setTicked(s("home"), true));
    d->applyButton()->click();
    for (int i = 0; i < 50 && !page->multiSelected().isEmpty(); ++i) QTest::qWait(10);
    EXPECT_TRUE(page->multiSelected().isEmpty());
    EXPECT_EQ(service.getTag(s("red"))->parents, QStringList{s("home")});
    EXPECT_EQ(service.getTag(s("proj"))->parents, QStringList{s("home")});
    EXPECT_EQ(page->messageLabel()->text(), s("Updated memberships for \"red\" (1)"));
}

// The list's ticks: Space on the current row and a tick's box both add to the page's
// multi-selection (its bar shows), and a second Space takes the tag out again.
TEST_F(TagCenterPageTest, TheListTicksRowsIntoTheMultiSelection) {
    page->setViewMode(TagViewMode::list);
    auto* list = qobject_cast<TagListView*>(page->view());
    ASSERT_TRUE(list);
    page->selectTag(s("red"));
    list->table()->setFocus();
    QTest::keyClick(list->table(), Qt::Key_Space);
    EXPECT_EQ(page->multiSelected(), QStringList{s("red")});
    EXPECT_TRUE(page->multiSelectBar()->isVisible());
    list = qobject_cast<TagListView*>(page->view());
    auto* model = qobject_cast<QStandardItemModel*>(list->table()->model());
    ASSERT_TRUE(model);
    const int row = int(list->rowIds().indexOf(s("home")));
    EXPECT_EQ(model->item(int(list->rowIds().indexOf(s("red"))), TagListView::kTickColumn)->checkState(), Qt::Checked);
    model->item(row, TagListView::kTickColumn)->setCheckState(Qt::Checked);
    QTest::qWait(20);
    EXPECT_EQ(page->multiSelected(), (QStringList{s("red"), s("home")}));
    page->selectTag(s("red"));
    QTest::keyClick(list->table(), Qt::Key_Space);
    EXPECT_EQ(page->multiSelected(), QStringList{s("home")});
}

TEST_F(TagCenterPageTest, TheParentsDialogOpensAParentAndSetsThePrimaryOneInReview) {
    auto* tree = qobject_cast<TagTreeView*>(page->view());
    ASSERT_TRUE(tree);
    page->selectTag(s("ui"));
    ASSERT_TRUE(tree->membershipsButton()->isVisible());
    // The dialog's buttons, by accessible name, once it shows.
    auto dialogButtons = [this] {
        QList<QPushButton*> out;
        for (int i = 0; i < 50 && out.isEmpty(); ++i) {
            QTest::qWait(10);
            for (QDialog* d : page->findChildren<QDialog*>(s("tagParentsDialog")))
                if (d->isVisible()) out = d->findChildren<QPushButton*>();
        }
        return out;
    };
    auto named = [](const QList<QPushButton*>& bs, const QString& name) -> QPushButton* {
        for (QPushButton* b : bs)
            if (b->accessibleName() == name) return b;
        return nullptr;
    };
    QTest::mouseClick(tree->membershipsButton(), Qt::LeftButton);
    QList<QPushButton*> bs = dialogButtons();
    ASSERT_TRUE(named(bs, s("home, Primary")));
    EXPECT_FALSE(named(bs, s("Set as Primary: proj")));  // only in review mode
    ASSERT_TRUE(named(bs, s("proj")));
    named(bs, s("proj"))->click();
    for (int i = 0; i < 50 && page->selectedTagId() != s("proj"); ++i) QTest::qWait(10);
    EXPECT_EQ(page->selectedTagId(), s("proj"));
    EXPECT_EQ(service.getTag(s("ui"))->parents, (QStringList{s("home"), s("proj")}));  // opening changes nothing

    tree->setReviewMode(true);
    page->selectTag(s("ui"));
    QTest::mouseClick(tree->membershipsButton(), Qt::LeftButton);
    bs = dialogButtons();
    ASSERT_TRUE(named(bs, s("Set as Primary: proj")));
    named(bs, s("Set as Primary: proj"))->click();
    for (int i = 0; i < 100 && service.getTag(s("ui"))->parents.first() != s("proj"); ++i) QTest::qWait(10);
    EXPECT_EQ(service.getTag(s("ui"))->parents, (QStringList{s("proj"), s("home")}));
    // The tree, rebuilt once the save ended, shows ui under proj.
    auto parentRow = [&] {
        page->selectTag(s("ui"));
        return tree->tree()->currentIndex().parent().data(kTagIdRole).toString();
    };
    for (int i = 0; i < 100 && parentRow() != s("proj"); ++i) QTest::qWait(10);
    EXPECT_EQ(tree->tree()->currentIndex().parent().data(kTagIdRole).toString(), s("proj"));
    // Found by the search, the row speaks its badge whole.
    QTest::keyClicks(page->searchField(), s("ui"));
    const QModelIndex found = tree->tree()->model()->index(0, 1);
    EXPECT_EQ(found.data(Qt::AccessibleTextRole).toString(), s("ui, (+1)"));
}

TEST_F(TagCenterPageTest, ACardRenameEndedByClickingAwayCommitsOnce) {
    page->setViewMode(TagViewMode::card);
    auto* cards = qobject_cast<TagCardView*>(page->view());
    ASSERT_TRUE(cards);
    window->activateWindow();
    cards->startRename(s("red"));
    QLineEdit* field = nullptr;
    for (int i = 0; i < 50 && !(field && field->hasFocus()); ++i) {
        QTest::qWait(10);
        for (QLineEdit* f : cards->grid()->viewport()->findChildren<QLineEdit*>())
            if (f->isVisible()) field = f;
    }
    ASSERT_TRUE(field && field->hasFocus());
    field->setText(s("scarlet"));
    QTest::mouseClick(page->searchField(), Qt::LeftButton);  // the click takes the focus
    for (int i = 0; i < 100 && !live("scarlet"); ++i) QTest::qWait(10);
    EXPECT_TRUE(live("scarlet"));
    EXPECT_FALSE(live("red"));
    EXPECT_FALSE(cards->renaming());
    EXPECT_TRUE(page->searchField()->hasFocus());
}

TEST_F(TagCenterPageTest, ACardPreviewsItsStylesIconGlowAndGradient) {
    TagStyle styled = service.getStyle(s("red"));
    styled.icon = TagIcon::emoji(s("🔥"));
    styled.glowIntensity = 0.5;
    styled.gradient = GradientSpec::linear({s("#ff0000"), s("#0000ff")});
    run(service.setStyle(s("red"), styled));
    page->setViewMode(TagViewMode::card);
    auto* cards = qobject_cast<TagCardView*>(page->view());
    ASSERT_TRUE(cards);
    auto card = [&](const QString& id) {
        const QAbstractItemModel* m = cards->grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data(kTagIdRole).toString() == id) return m->index(r, 0);
        return QModelIndex();
    };
    const QModelIndex red = card(s("red"));
    ASSERT_TRUE(red.isValid());
    EXPECT_FALSE(red.data(kCardIconRole).toString().isEmpty());  // an emoji gives the label glyph
    EXPECT_TRUE(red.data(kCardGlowRole).toBool());
    const QBrush gradient = red.data(kCardGradientRole).value<QBrush>();
    ASSERT_TRUE(gradient.gradient());
    EXPECT_EQ(gradient.gradient()->stops().first().second, QColor(s("#ff0000")));
    // A plain style previews its colour only.
    const QModelIndex area = card(s("area"));
    EXPECT_TRUE(area.data(kCardIconRole).toString().isEmpty());
    EXPECT_FALSE(area.data(kCardGlowRole).toBool());
    EXPECT_FALSE(area.data(kCardGradientRole).isValid());
    cards->grid()->viewport()->repaint();  // the painted preview runs through every branch
}

TEST_F(TagCenterPageTest, RejectingAnInferredLinkMovesTheTagOffItsParent) {
    NoteTagSets sets;
    for (int i = 0; i < 40; ++i)
        sets.push_back({QString::number(i), i < 8 ? QStringList{s("red"), s("home")} : i < 16 ? QStringList{s("home")}
                                                                                          : QStringList{s("area")}});
    service.inferHierarchyFromNotes(sets);
    ASSERT_EQ(service.graph().getEffectiveParent(s("red")), s("home"));
    page->refreshAll();
    auto* tree = qobject_cast<TagTreeView*>(page->view());
    ASSERT_TRUE(tree);
    tree->setReviewMode(true);
    page->selectTag(s("red"));
    ASSERT_TRUE(tree->currentInferredLink());
    EXPECT_TRUE(tree->rejectButton()->isEnabled());
    run(tree->rejectCurrent());
    EXPECT_NE(service.graph().getEffectiveParent(s("red")), s("home"));
    EXPECT_TRUE(service.getTag(s("red"))->parents.isEmpty());  // a rejection makes no manual link
    page->selectTag(s("red"));
    EXPECT_FALSE(tree->currentInferredLink());
    EXPECT_TRUE(tree->reviewMode());
}

// Fault: a row menu's refusal, "Tag "Plans" already exists", went to the main window's status
// line behind the centre, dimmed, and the centre's own message line was no alert, so no screen
// reader spoke it. The row menu's messages show in the centre's line, which is an alert named
// by the text and raised with each message; the status line stays as it was.
TEST(TagCenterPageMenuTest, ARowMenusRefusalShowsInTheCentreAndIsAnnounced) {
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        test::TestVault vault;
        ScopedLocalization loc{s(language)};
        TagServiceV2& service = vault.session().tags();
        test::run(service.createTag(s("Work"), s("Work")));
        test::run(service.createTag(s("Plans"), s("Plans")));
        struct RestoredAsks {
            TagMenuAsks saved = tagMenuAsks();
            ~RestoredAsks() { tagMenuAsks() = saved; }
        } restored;
        tagMenuAsks().addName = [](QWidget*, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
            co_return s(" Plans ");
        };
        QWidget window;
        window.resize(1000, 700);
        auto* page = new TagCenterPage(service, vault.sessionShared(), {}, &window);
        page->setGeometry(window.rect());
        page->setViewMode(TagViewMode::list);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        page->refreshAll();
        QStringList announced;
        QObject::connect(page, &TagCenterPage::announced, page, [&](const QString& text) {
            announced << text;
            EXPECT_TRUE(page->messageLabel()->isVisible());
        });
        SignalService::instance().resetForTesting();

        page->view()->openMenu(s("Work"), window.mapToGlobal(QPoint(40, 40)));
        QMenu* menu = nullptr;
        ASSERT_TRUE(test::settle([&] {
            for (QMenu* m : window.findChildren<QMenu*>())
                if (m->isVisible()) menu = m;
            return menu != nullptr;
        }, 60000));
        QAction* add = menu->findChild<QAction*>(s("tagMenuAddChild"));
        ASSERT_TRUE(add);
        add->trigger();
        menu->close();
        ASSERT_TRUE(test::settle([&] { return !announced.isEmpty(); }, 60000));

        const QString exists = std::string_view(language) == "en" ? s("Tag \"Plans\" already exists") : s("标签 \"Plans\" 已存在");
        EXPECT_EQ(announced, QStringList{exists});
        EXPECT_EQ(page->messageLabel()->text(), exists);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(page->messageLabel());
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::AlertMessage);
        EXPECT_EQ(a->text(QAccessible::Name), exists);
        EXPECT_EQ(SignalService::instance().current().message, std::nullopt);
        EXPECT_TRUE(service.getTag(s("Plans"))->parents.isEmpty());  // nothing changed
    }
}

// The orphan count was drawn in a fixed red, or with none in the border colour, neither of
// which read on the dark window.
TEST_F(TagCenterPageTest, TheOrphanCountReadsInBothThemes) {
    const QPalette before = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    for (const bool dark : {false, true}) {
        const AppTheme theme = dark ? QVTheme::getDarkTheme(QVTheme::defaultSeed()) : QVTheme::getLightTheme(QVTheme::defaultSeed());
        theme.applyTo(*qApp);
        for (const bool orphans : {true, false}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (orphans ? " with an orphan" : " without"));
            if (!orphans) service.bindLoadedGraph({TagNode::make(s("area"), s("area")), TagNode::make(s("proj"), s("proj"), {s("area")})});
            open(1000);
            const QString want = orphans ? s("1 orphan") : s("0 orphans");
            QLabel* label = nullptr;
            for (QLabel* l : page->findChildren<QLabel*>())
                if (l->text() == want) label = l;
            ASSERT_NE(label, nullptr) << want.toStdString();
            const QImage drawn = label->grab().toImage();
            const QColor back = drawn.pixelColor(drawn.width() - 1, drawn.height() / 2);
            double best = 1;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) best = std::max(best, contrastRatio(drawn.pixelColor(x, y), back));
            EXPECT_GE(best, 4.5) << want.toStdString() << " reads at " << best << ":1";
        }
        SetUp();
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(before);
}
