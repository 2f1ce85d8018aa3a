#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"

#include "config/s.h"
#include "core/tags/tag_domain.h"
#include "core/tags/tag_service_v2.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "services/explorer/list_query.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/selection_model.h"
#include "services/explorer/tag_tree_builder.h"
#include "services/process/signal_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "ui/sidebar/views/tag_facet_view.h"
#include "ui/sidebar/views/tag_tree_view.h"
#include "ui/sidebar/views/tag_usage_view.h"
#include "ui/sidebar/views/tag_views_body.h"
#include "ui/tag_center/dialogs/tag_style_editor.h"
#include "ui/tag_center/widgets/tag_context_menu.h"
#include "ui/tag_center/widgets/tag_membership_dialog.h"
#include "ui/tag_ui_helpers/tag_menu_helper.h"
#include "vault_session_support.h"
#include "widgets/dialogs/dialog_service.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::sidebar;
using explorer::Entry;
using explorer::TagSubView;
using test::TestVault;

namespace {

const qint64 kNow = QDateTime(QDate(2026, 12, 18), QTime(10, 0)).toMSecsSinceEpoch();
qint64 daysAgo(int d) { return kNow - qint64(d) * 86400000; }

struct Fixture {
    ScopedManualClock clock{kNow};
    test::TempDir settingsDir;
    TestVault vault;
    explorer::NoteListEngine engine;
    std::unique_ptr<NoteListPanel> outer;
    NoteListBody* body = nullptr;
    QStringList created;  // tags of notes made from a menu

    explicit Fixture(bool withNotes = true) {
        AppPaths::setAppDataDirOverride(settingsDir.path());
        if (withNotes) {
            vault.add({.title = "Plan", .tags = {"Work", "Plans"}, .pinned = true, .updatedMs = daysAgo(1)});
            vault.add({.title = "Gym", .tags = {"health"}, .updatedMs = daysAgo(2)});
            vault.add({.title = "Desk", .tags = {"WORK"}, .updatedMs = daysAgo(3)});
            vault.add({.title = "Trip", .tags = {"travel"}, .updatedMs = daysAgo(4)});
        }
        engine.attach(vault.sessionShared());
        test::run(engine.scan());
        outer = std::make_unique<NoteListPanel>(engine);
        body = outer->body();
        NoteListBody::Hooks hooks;
        hooks.openNote = [](QString) -> QCoro::Task<void> { co_return; };
        hooks.currentNote = [] { return NoteId(); };
        hooks.newNoteWithTags = [this](QStringList tags) -> QCoro::Task<void> {
            created = tags;
            co_return;
        };
        body->setHooks(hooks);
        outer->resize(520, 800);
        outer->show();
    }
    ~Fixture() {
        outer.reset();
        engine.detach();
        vault.close();
        AppPaths::setAppDataDirOverride({});
    }
    void showSubView(TagSubView view) {
        engine.switchToDimension(explorer::NavDimension::tags);
        engine.switchTagSubView(view);
        outer->refresh();
        test::drain(20);
    }
    TagServiceV2& tags() { return vault.session().tags(); }
    QSet<QString> filter() { return engine.query().filters().tagFilter; }
    QStringList resultTitles() {
        QStringList out;
        for (const ListItem& it : body->tagViews()->resultsModel()->items()) out << it.note->meta.title;
        return out;
    }
    template <class W>
    W* find(QWidget* root, const QString& name) {
        for (W* w : root->findChildren<W*>(name))
            if (w->isVisibleTo(root)) return w;
        return nullptr;
    }
    void click(QAbstractButton* b) {
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
        test::drain(20);
    }
};

QCoro::Task<TagFacetView::Classification> answer(TagFacetView::Classification c) { co_return c; }

// Answers the tag menu's questions from a script.
class ScriptedDialogs final : public skerrow::test::QuietDialogs {
public:
    QStringList texts;       // the next answers of askText, in order; none left: cancelled
    QStringList asked;       // the titles asked
    bool confirmAnswer = true;
    QCoro::Task<std::optional<QString>> askText(QWidget*, TextRequest r) override {
        asked << r.title;
        if (texts.isEmpty()) co_return std::nullopt;
        co_return texts.takeFirst();
    }
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        asked << q.title;
        co_return confirmAnswer;
    }
};

QCoro::Task<std::optional<QString>> askName(QWidget* host, std::optional<QString> parent) {
    DialogService::TextRequest r;
    r.title = parent ? QStringLiteral("Add Included Tag") : QStringLiteral("Add Top-level Tag");
    co_return co_await DialogService::instance().askText(host, r);
}
QCoro::Task<std::optional<QString>> askRename(QWidget* host, QString) {
    DialogService::TextRequest r;
    r.title = QStringLiteral("Rename Tag");
    co_return co_await DialogService::instance().askText(host, r);
}
QCoro::Task<std::optional<qint64>> askSort(QWidget* host, std::optional<qint64>) {
    DialogService::TextRequest r;
    r.title = QStringLiteral("Set Sort Order");
    const std::optional<QString> text = co_await DialogService::instance().askText(host, r);
    if (!text) co_return std::nullopt;
    co_return parseSortOrderAnswer(*text, true);
}
QCoro::Task<bool> askDelete(QWidget* host, QString) {
    DialogService::Question q;
    q.title = QStringLiteral("Confirm Delete");
    co_return co_await DialogService::instance().confirm(host, q);
}

QCoro::Task<void> markDone(QCoro::Task<void> task, bool& done) {
    co_await std::move(task);
    done = true;
}

// Runs a menu action on the fixture's manual clock: its dialogs wait 150 ms first.
void runOnClock(ManualClock& clock, QCoro::Task<void>&& task) {
    bool done = false;
    QCoro::Task<void> wrapped = markDone(std::move(task), done);
    ASSERT_TRUE(test::advanceUntil(clock, [&done] { return done; }));
}

// The tag menu's questions go to the scripted dialogs.
struct InstalledDialogs {
    ScriptedDialogs dialogs;
    TagMenuAsks saved = tagMenuAsks();
    InstalledDialogs() {
        DialogService::install(&dialogs);
        tagMenuAsks().addName = askName;
        tagMenuAsks().rename = askRename;
        tagMenuAsks().sortOrder = askSort;
        tagMenuAsks().confirmDelete = askDelete;
    }
    ~InstalledDialogs() {
        tagMenuAsks() = saved;
        DialogService::install(nullptr);
    }
};

}  // namespace

TEST(TagViewsTest, TheCategoryViewGroupsByFamilyAndItsChipsDriveTheFilterResults) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    test::run(f.tags().setStyle("health", TagStyle::semanticStyle(SemanticColor::health)));
    test::run(f.tags().setStyle("Work", TagStyle::semanticStyle(SemanticColor::work)));
    test::run(f.tags().setStyle("WORK", TagStyle::semanticStyle(SemanticColor::work)));
    f.showSubView(TagSubView::facet);
    ASSERT_EQ(f.body->body(), Body::tagFacet);
    TagViewsBody* views = f.body->tagViews();
    EXPECT_FALSE(views->showsNoTags());
    // The pinned note heads the column; no filter, no results header.
    EXPECT_TRUE(views->pinnedList()->isVisibleTo(views));
    EXPECT_FALSE(views->resultsHeader()->isVisibleTo(views));
    QPushButton* work = f.find<QPushButton>(views, "facetGroup_work");
    ASSERT_TRUE(work);
    EXPECT_TRUE(work->accessibleName().startsWith("Work, ")) << work->accessibleName().toStdString();
    ASSERT_TRUE(f.find<QPushButton>(views, "facetGroup_health"));
    f.click(f.find<QToolButton>(views, "tagChip_Work"));
    EXPECT_EQ(f.filter(), QSet<QString>{"Work"});
    EXPECT_EQ(f.tags().getTagUsageCount("Work"), 1);  // selecting records a use
    // Any selected tag, case ignored, newest first.
    EXPECT_EQ(f.resultTitles(), (QStringList{"Plan", "Desk"}));
    EXPECT_EQ(views->resultsCount()->text(), "2 notes");
    QToolButton* chip = f.find<QToolButton>(views, "tagChip_Work");
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isChecked());
    EXPECT_TRUE(f.find<QPushButton>(views, "facetGroup_work")->accessibleName().contains("has selected tags"));
    f.click(f.find<QToolButton>(views, "tagChip_travel"));
    EXPECT_EQ(f.resultTitles(), (QStringList{"Plan", "Desk", "Trip"}));
    f.click(f.find<QToolButton>(views, "tagChip_Work"));  // deselecting records nothing
    EXPECT_EQ(f.tags().getTagUsageCount("Work"), 1);
    // A selection no listed note carries still shows the header, with nothing under it.
    explorer::ListFilters filters = f.engine.query().filters();
    filters.tagFilter = {"nowhere"};
    f.engine.query().setFilters(filters);
    test::drain(20);
    EXPECT_TRUE(views->resultsHeader()->isVisibleTo(views));
    EXPECT_EQ(views->resultsCount()->text(), "0 notes");
    EXPECT_TRUE(views->noMatchLabel()->isVisibleTo(views));
    f.click(views->clearButton());
    EXPECT_TRUE(f.filter().isEmpty());
    EXPECT_FALSE(views->resultsHeader()->isVisibleTo(views));
    // A folded group keeps its header and hides its chips.
    f.click(f.find<QPushButton>(views, "facetGroup_work"));
    EXPECT_FALSE(f.find<QToolButton>(views, "tagChip_Work"));
    EXPECT_FALSE(f.find<QPushButton>(views, "facetGroup_work")->isChecked());
}

TEST(TagViewsTest, StoredDomainsGroupTheListedTagsAndTheRestIsUncategorized) {
    Fixture f;
    ScopedLocalization zh{QStringLiteral("zh")};  // after the vault, which holds English while it lives
    TagDomain job{.id = "job", .label = "职业", .labelEn = "Job", .tagIds = {"Work", "WORK", "absent"}, .sortOrder = 1};
    TagDomain idle{.id = "idle", .label = "空", .tagIds = {"absent"}, .sortOrder = 2};
    test::run(f.tags().domains().setDomains({job, idle}));
    f.showSubView(TagSubView::facet);
    TagViewsBody* views = f.body->tagViews();
    ASSERT_TRUE(f.find<QPushButton>(views, "facetGroup_job"));
    EXPECT_FALSE(f.find<QPushButton>(views, "facetGroup_idle"));  // none of its tags is listed
    QPushButton* rest = f.find<QPushButton>(views, "facetGroup_uncategorized");
    ASSERT_TRUE(rest);
    EXPECT_TRUE(rest->accessibleName().startsWith("未分类")) << rest->accessibleName().toStdString();
    // With domains the button offers a new run: the session's classifier (by rule without AI).
    QToolButton* classify = views->facetView()->classifyButton();
    ASSERT_TRUE(classify);
    EXPECT_EQ(classify->accessibleName(), "重新分类");
    EXPECT_TRUE(classify->isEnabled());
}

TEST(TagViewsTest, AClassificationRunsOnceAtATimeAndStoresOnlyWhatTheReviewAccepts) {
    ScopedLocalization en{QStringLiteral("en")};
    TagFacetView view;
    QList<TagDomain> stored;
    QStringList messages;
    QObject::connect(&view, &TagFacetView::message, &view, [&](const QString& m) { messages << m; });
    int calls = 0;
    std::optional<TagFacetView::Classification> next;
    std::function<void()> beforeAnswer;
    QStringList reviewedUncategorized;
    std::optional<QList<TagDomain>> reviewAnswer;
    TagFacetView::Hooks hooks;
    hooks.domains = [&] { return stored; };
    hooks.classify = [&]() -> QCoro::Task<TagFacetView::Classification> {
        ++calls;
        if (beforeAnswer) beforeAnswer();
        if (!next) throw std::runtime_error("provider unreachable");
        return answer(*next);
    };
    hooks.review = [&](QList<TagDomain>, QString source, QStringList uncategorized)
        -> QCoro::Task<std::optional<QList<TagDomain>>> {
        EXPECT_EQ(source, "Rule");
        reviewedUncategorized = uncategorized;
        co_return reviewAnswer;
    };
    hooks.store = [&](QList<TagDomain> d) -> QCoro::Task<void> {
        stored = d;
        co_return;
    };
    view.setHooks(hooks);
    OrderedMap<qint64> counts;
    counts.insert("a", 1);
    counts.insert("b", 2);
    view.setInput(counts, {}, Brightness::light);
    ASSERT_TRUE(view.classifyButton());
    EXPECT_EQ(view.classifyButton()->accessibleName(), "Smart Classify");

    // The classifier's own message is shown as it comes.
    next = TagFacetView::Classification{{}, false, QStringLiteral("Not enough tags (need ≥3)")};
    // A second tap while the first run waits starts nothing.
    beforeAnswer = [&] {
        EXPECT_TRUE(view.classifying());
        EXPECT_FALSE(view.classifyButton()->isEnabled());
        EXPECT_EQ(view.classifyButton()->accessibleName(), "Classifying...");
        auto again = view.runClassification();
        Q_UNUSED(again);
    };
    test::run(view.runClassification());
    beforeAnswer = {};
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(messages, QStringList{"Not enough tags (need ≥3)"});
    EXPECT_FALSE(view.classifying());
    // An empty proposal without a message fails; an exception says why.
    next = TagFacetView::Classification{};
    test::run(view.runClassification());
    next.reset();
    test::run(view.runClassification());
    EXPECT_EQ(messages.mid(1), (QStringList{"Classification failed", "Classification failed: provider unreachable"}));
    // A cancelled review stores nothing; an accepted one replaces the domains.
    const TagDomain d{.id = "d", .label = "D", .tagIds = {"a"}};
    next = TagFacetView::Classification{{d}, false, std::nullopt};
    test::run(view.runClassification());
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_EQ(reviewedUncategorized, QStringList{"b"});
    reviewAnswer = QList<TagDomain>{d};
    test::run(view.runClassification());
    EXPECT_EQ(stored, QList<TagDomain>{d});
    EXPECT_EQ(view.classifyButton()->accessibleName(), "Reclassify");
    EXPECT_EQ(calls, 5);
}

TEST(TagViewsTest, TheFrequentViewMovesTheOneExpandedTagAndPreviewsItsNewestNotes) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    for (int i = 0; i < 6; ++i) f.vault.add({.title = QStringLiteral("w%1").arg(i), .tags = {"work"}, .updatedMs = daysAgo(10 + i)});
    test::run(f.engine.scan());
    f.showSubView(TagSubView::usage);
    ASSERT_EQ(f.body->body(), Body::tagUsage);
    TagViewsBody* views = f.body->tagViews();
    // Nothing recorded: every listed tag is a suggestion.
    ASSERT_TRUE(f.find<QPushButton>(views, "usageSection_suggested"));
    EXPECT_FALSE(f.find<QPushButton>(views, "usageSection_recent"));
    f.click(f.find<QToolButton>(views, "usageChip_suggested_health"));
    EXPECT_EQ(f.filter(), QSet<QString>{"health"});
    EXPECT_EQ(f.tags().getTagUsageCount("health"), 2);  // the filter's toggle and the view each record one
    EXPECT_EQ(views->usageView()->expandedTag(), "health");
    // The tag is now in Recent and Frequently Used, with a panel under each.
    ASSERT_TRUE(f.find<QToolButton>(views, "usageChip_recent_health"));
    int panels = 0;
    for (QWidget* w : views->findChildren<QWidget*>("notePreview_health")) panels += w->isVisibleTo(views);
    EXPECT_EQ(panels, 2);
    // Moving the expansion moves the filter entry; a tag selected elsewhere stays.
    explorer::ListFilters filters = f.engine.query().filters();
    filters.tagFilter.insert("travel");
    f.engine.query().setFilters(filters);
    test::drain(20);
    f.click(f.find<QToolButton>(views, "usageChip_suggested_work"));
    EXPECT_EQ(f.filter(), (QSet<QString>{"travel", "work"}));
    // Eight notes carry work (Plan's Work and Desk's WORK count, case ignored): five rows and the line.
    QWidget* panel = f.find<QWidget>(views, "notePreview_work");
    ASSERT_TRUE(panel);
    int rows = 0;
    for (QPushButton* b : panel->findChildren<QPushButton*>()) rows += b->isVisibleTo(panel);
    EXPECT_EQ(rows, 5);
    QLabel* all = panel->findChild<QLabel*>("seeAll");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->text(), "See all 8 notes →");
    EXPECT_EQ(panel->findChildren<QPushButton*>().first()->accessibleName(), "Plan, 1d");
    // Tapping the expanded chip collapses it and takes it out of the filter.
    f.click(f.find<QToolButton>(views, "usageChip_recent_work"));
    EXPECT_EQ(f.filter(), QSet<QString>{"travel"});
    EXPECT_FALSE(views->usageView()->expandedTag());
}

TEST(TagViewsTest, InsightTextsInBothLanguages) {
    const TagInsight untagged{TagInsightType::untaggedNotes, json::Object{{"count", 3}}};
    const TagInsight dormant{TagInsightType::dormantTag, json::Object{{"tag", "old"}, {"noteCount", 4}}};
    const TagInsight overlap{TagInsightType::overlappingTags, json::Object{{"tag1", "a"}, {"tag2", "b"}, {"similarity", 86}}};
    {
        ScopedLocalization en{QStringLiteral("en")};
        EXPECT_EQ(TagUsageView::insightText(untagged), "3 notes have no tags");
        EXPECT_EQ(TagUsageView::insightText(dormant), "\"old\" has 4 notes but hasn't been used recently");
        EXPECT_EQ(TagUsageView::insightText(overlap), "\"a\" and \"b\" overlap by 86%");
    }
    ScopedLocalization zh{QStringLiteral("zh")};
    EXPECT_EQ(TagUsageView::insightText(dormant), "「old」有 4 篇笔记，但近期未使用");
    EXPECT_EQ(TagUsageView::insightText(overlap), "「a」与「b」笔记重叠 86%");
}

TEST(TagViewsTest, WithoutCountedTagsTheAreaOnlySaysSo) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f(false);
    f.vault.add({.title = "dated", .tags = {"Today"}, .pinned = true});
    test::run(f.engine.scan());
    for (TagSubView view : {TagSubView::facet, TagSubView::usage}) {
        f.showSubView(view);
        EXPECT_TRUE(f.body->tagViews()->showsNoTags());
        EXPECT_EQ(f.body->tagViews()->noTagsLabel()->text(), "No tags yet");
    }
}

TEST(TagViewsTest, SubViewTabsSwitchTheTagsDimensionAndTheSortButtonStandsOnlyBesideSortedLists) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    f.engine.switchToListMode(explorer::ListMode::titles);
    f.outer->refresh();
    EXPECT_TRUE(f.outer->sortButton()->isVisibleTo(f.outer.get()));
    EXPECT_FALSE(f.outer->tagSubViewButton(TagSubView::facet));
    f.engine.switchToDimension(explorer::NavDimension::tags);
    test::drain(20);
    EXPECT_FALSE(f.outer->sortButton()->isVisibleTo(f.outer.get()));
    QToolButton* category = f.outer->tagSubViewButton(TagSubView::facet);
    ASSERT_TRUE(category);
    EXPECT_EQ(category->accessibleName(), "Category");
    EXPECT_TRUE(f.outer->tagSubViewButton(TagSubView::hierarchy)->isChecked());
    f.click(category);
    EXPECT_EQ(f.engine.nav().tagSubView, TagSubView::facet);
    EXPECT_EQ(f.body->body(), Body::tagFacet);
    f.click(category);  // the current tab again changes nothing and stays checked
    EXPECT_TRUE(f.outer->tagSubViewButton(TagSubView::facet)->isChecked());
    EXPECT_TRUE(category->text().contains("Category"));
    // Narrower than 480: glyphs only, the label stays the tooltip.
    f.outer->resize(400, 800);
    test::drain(20);
    EXPECT_FALSE(f.outer->tagSubViewButton(TagSubView::facet)->text().contains("Category"));
    EXPECT_EQ(f.outer->tagSubViewButton(TagSubView::facet)->toolTip(), "Category");
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        f.outer->retranslate();
        EXPECT_EQ(f.outer->tagSubViewButton(TagSubView::usage)->accessibleName(), "常用");
    }
}

TEST(TagViewsTest, NavigatingToATagOpensItsAncestorsAloneAndBringsTheHierarchyIntoView) {
    Fixture f;
    test::run(f.tags().createTag("Root", "Root"));
    test::run(f.tags().createTag("Mid", "Mid", {"Root"}));
    test::run(f.tags().createTag("Leaf", "Leaf", {"Mid"}));
    f.engine.switchToDimension(explorer::NavDimension::time);
    f.engine.switchToListMode(explorer::ListMode::calendar);
    explorer::ListFilters filters = f.engine.query().filters();
    filters.tagFilter = {"Work"};
    f.engine.query().setFilters(filters);
    f.engine.nav().expanded["taggraph:Other"] = true;
    f.engine.nav().expanded["tagtree:Work"] = true;
    f.engine.switchTagSubView(TagSubView::usage);
    f.engine.navigateToTagInHierarchy("Leaf");
    const explorer::NavState& nav = f.engine.nav();
    EXPECT_EQ(nav.dimension, explorer::NavDimension::tags);
    EXPECT_EQ(nav.activity, explorer::ActivityItem::tags);
    EXPECT_EQ(nav.tagSubView, TagSubView::hierarchy);
    EXPECT_EQ(nav.listMode, explorer::ListMode::tagTree);
    EXPECT_TRUE(f.filter().isEmpty());
    std::map<QString, bool> tagKeys;
    for (const auto& [key, open] : nav.expanded)
        if (key.startsWith("tag") && open) tagKeys[key] = open;  // nodes the tree met since are added closed
    const std::map<QString, bool> expected = {
        {"taggraph:Leaf", true}, {"taggraph:Mid", true}, {"taggraph:Root", true}, {"tagtree:Work", true}};
    EXPECT_EQ(tagKeys, expected);
    test::drain(20);
    EXPECT_EQ(f.body->body(), Body::tagTree);
}

TEST(TagMenuHelperTest, ThePathMenuRunsItsEntriesAfterClosingAndTheRenameTrims) {
    ScopedLocalization en{QStringLiteral("en")};
    QWidget host;
    host.show();
    QStringList newNote;
    QStringList renames;
    int styles = 0;
    const auto open = [&] {
        return TagMenuHelper::showContextMenu(
            &host, host.mapToGlobal(QPoint(5, 5)), {"Work", "Plans"}, [&](QStringList p) { newNote = p; },
            [&](QString key, QString name) { renames << key + "=" + name; }, [&] { ++styles; }, "Plans");
    };
    EXPECT_EQ(TagMenuHelper::fullPathKey({"a"}), "a");
    EXPECT_EQ(TagMenuHelper::fullPathKey({"a", "b"}), QStringLiteral("a\u0001b"));
    QMenu* menu = open();
    QAction* header = menu->findChild<QAction*>("tagPathMenuHeader");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), "Plans");
    EXPECT_FALSE(header->isEnabled());
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts, (QStringList{"Plans", "-", "New Note", "-", "Rename", "Edit Style"}));
    menu->findChild<QAction*>("tagPathNewNote")->trigger();
    EXPECT_TRUE(newNote.isEmpty());  // not inside the menu's handler
    test::drain(20);
    EXPECT_EQ(newNote, (QStringList{"Work", "Plans"}));
    menu->close();

    const auto rename = [&](const QString& text, bool enter) {
        QMenu* m = open();
        m->findChild<QAction*>("tagPathRename")->trigger();
        m->close();
        test::drain(20);
        QDialog* dialog = host.findChild<QDialog*>("renameTagDialog");
        EXPECT_TRUE(dialog);
        if (!dialog) return;
        EXPECT_EQ(dialog->windowTitle(), "Rename Tag");
        auto* field = dialog->findChild<QLineEdit*>("renameField");
        EXPECT_EQ(field->text(), "Plans");
        field->setText(text);
        if (enter)
            QTest::keyClick(field, Qt::Key_Return);
        else
            dialog->findChild<QPushButton*>("renameConfirm")->click();
        test::drain(20);
    };
    rename("  Goals ", false);
    rename("   ", true);  // blank: closes without renaming
    rename("Plans", true);  // the unchanged name still reaches the action
    EXPECT_EQ(renames, (QStringList{QStringLiteral("Work\u0001Plans=Goals"), QStringLiteral("Work\u0001Plans=Plans")}));
    QMenu* m = open();
    m->findChild<QAction*>("tagPathEditStyle")->trigger();
    m->close();
    test::drain(20);
    EXPECT_EQ(styles, 1);
}

TEST(TagViewsTest, ThePathRowMenuMakesNotesWithTheWholePathAndRenamesItInEveryNote) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    const QString deep = f.vault.add({.title = "Deep", .tags = {"Work", "Plans", "Q1"}, .hidden = true});
    test::run(f.engine.scan());
    f.engine.switchToListMode(explorer::ListMode::tagTree);
    f.outer->refresh();
    const QString key = QStringLiteral("tagtree:") + explorer::pathKey({"Work", "Plans", "Q1"});
    f.body->showTagRowMenu(f.body->mapToGlobal(QPoint(10, 10)), key);
    QMenu* menu = f.body->findChild<QMenu*>("tagPathMenu");
    ASSERT_TRUE(menu);
    menu->findChild<QAction*>("tagPathNewNote")->trigger();
    menu->close();
    test::drain(20);
    EXPECT_EQ(f.created, (QStringList{"Work", "Plans", "Q1"}));

    f.body->showTagRowMenu(f.body->mapToGlobal(QPoint(10, 10)), QStringLiteral("tagtree:") + explorer::pathKey({"Work", "Plans"}));
    menu = nullptr;
    for (QMenu* m : f.body->findChildren<QMenu*>("tagPathMenu"))
        if (m->isVisible()) menu = m;
    ASSERT_TRUE(menu);
    menu->findChild<QAction*>("tagPathRename")->trigger();
    menu->close();
    test::drain(20);
    QDialog* dialog = f.body->findChild<QDialog*>("renameTagDialog");
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>("renameField")->setText("Goals");
    dialog->findChild<QPushButton*>("renameConfirm")->click();
    // Until the list has been read again, which ends the rename.
    test::settle([&] {
        const Entry e = f.engine.find(deep);
        return e && explorer::entryTags(*e, f.engine.tagNames()).value(1) == "Goals";
    });
    test::drain(50);
    EXPECT_EQ(f.vault.store().findRecord(deep)->tags, (QStringList{"Work", "Goals", "Q1"}));  // hidden notes too
}

TEST(TagViewsTest, EveryControlOfTheViewsHasANameInBothLanguages) {
    for (const char* language : {"en", "zh"}) {
        Fixture f;
        ScopedLocalization lang{QString::fromLatin1(language)};
        f.tags().recordTagUsage("Work");
        for (TagSubView view : {TagSubView::facet, TagSubView::usage}) {
            f.showSubView(view);
            f.body->retranslate();
            test::drain(20);
            int walked = 0;
            for (QAbstractButton* b : f.body->tagViews()->findChildren<QAbstractButton*>()) {
                if (!b->isVisibleTo(f.body->tagViews())) continue;
                ++walked;
                EXPECT_FALSE(b->accessibleName().trimmed().isEmpty()) << language << " " << b->objectName().toStdString();
            }
            EXPECT_GT(walked, 3) << language;
        }
    }
}

TEST(TagViewsTest, TheTagGraphMenuListsItsEntriesAndTheUntaggedRowHasNone) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    test::run(f.tags().createTag("Work", "Work"));
    test::run(f.tags().createTag("Plans", "Plans", {"Work"}));
    QWidget host;
    EXPECT_EQ(buildTagContextMenu(&host, f.tags(), "(Untagged)", {}), nullptr);
    QMenu* menu = buildTagContextMenu(&host, f.tags(), "Plans", {.showCreateNote = true});
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts, (QStringList{"Plans  ← Work", "-", "Create Note", "Add Included Tag", "Edit Style", "Manage Tags...",
                                  "Set Membership", "Rename\tF2", "Set Sort Order", "-", "Copy Tag Name",
                                  "Select notes under this tag", "-", "Delete notes under this tag", "Delete\tDel"}));
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    // The hints are text: the menu binds no keys.
    for (QAction* a : menu->actions()) EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
    EXPECT_FALSE(menu->findChild<QAction*>("tagMenuInference"));  // no inferred parent links
}

TEST(TagViewsTest, TheTagGraphMenuChangesTheGraphThroughItsDialogs) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    InstalledDialogs scripted;
    ScriptedDialogs& d = scripted.dialogs;
    test::run(f.tags().createTag("Work", "Work"));
    int refreshed = 0;
    QStringList childAdded;
    TagContextCallbacks cb;
    cb.refresh = [&] { ++refreshed; };
    cb.onChildAdded = [&](QString parent, QString name) { childAdded << parent + ">" + name; };
    QWidget host;
    const auto act = [&](TagContextAction a, const QString& id) {
        runOnClock(*f.clock, handleTagContextResult(&host, f.vault.sessionShared(), {a, id}, cb));
    };
    d.texts = {"Milestones"};
    act(TagContextAction::addChild, "Work");
    ASSERT_TRUE(f.tags().getTag("Milestones"));
    EXPECT_EQ(f.tags().getTag("Milestones")->parents, QStringList{"Work"});
    EXPECT_EQ(childAdded, QStringList{"Work>Milestones"});
    d.texts = {"Plans"};  // a name a live tag has (the notes carry it) is refused
    act(TagContextAction::addChild, "Work");
    EXPECT_EQ(childAdded.size(), 1);
    // A rename re-keys the tag: Goals takes Milestones' parent, Milestones goes to the bin.
    d.texts = {" Goals "};
    act(TagContextAction::rename, "Milestones");
    ASSERT_TRUE(f.tags().getTag("Goals"));
    EXPECT_EQ(f.tags().getTag("Goals")->parents, QStringList{"Work"});
    EXPECT_FALSE(f.tags().getTag("Milestones")->isLive());
    d.texts = {"Work"};  // onto a live tag: refused
    act(TagContextAction::rename, "Goals");
    EXPECT_TRUE(f.tags().getTag("Goals")->isLive());
    d.texts = {"Milestones"};  // onto a binned tag: refused, the binned one kept
    act(TagContextAction::rename, "Goals");
    EXPECT_TRUE(f.tags().getTag("Goals")->isLive());
    EXPECT_FALSE(f.tags().getTag("Milestones")->isLive());
    d.texts = {"250"};
    act(TagContextAction::setSortOrder, "Goals");
    EXPECT_EQ(f.tags().getTag("Goals")->sortOrder, 250);
    d.texts = {"many"};  // not a number: nothing stored
    act(TagContextAction::setSortOrder, "Goals");
    EXPECT_EQ(f.tags().getTag("Goals")->sortOrder, 250);
    d.texts = {""};
    act(TagContextAction::setSortOrder, "Goals");
    EXPECT_EQ(f.tags().getTag("Goals")->sortOrder, std::nullopt);
    d.confirmAnswer = false;
    act(TagContextAction::deleteTag, "Goals");
    EXPECT_TRUE(f.tags().getTag("Goals")->isLive());
    d.confirmAnswer = true;
    act(TagContextAction::deleteTag, "Goals");
    EXPECT_FALSE(f.tags().getTag("Goals") && f.tags().getTag("Goals")->isLive());
    EXPECT_EQ(refreshed, 5);  // the refused renames refresh nothing
    // The empty area's entry makes a root tag, once.
    d.texts = {"Inbox"};
    EXPECT_TRUE(test::run(addRootTag(&host, f.vault.sessionShared())));
    EXPECT_TRUE(f.tags().getTag("Inbox")->parents.isEmpty());
    d.texts = {"Inbox"};
    EXPECT_FALSE(test::run(addRootTag(&host, f.vault.sessionShared())));
}

// Fault: once the vault had closed, the tag menu's entries, Add Top-level Tag and the style
// editor worked on the idle tag service: they asked their dialogs and made tags that went
// nowhere. Each now asks nothing and says "Vault not unlocked".
TEST(TagViewsTest, WithTheVaultClosedTheTagEntriesAskNothingAndSayTheVaultIsNotUnlocked) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    InstalledDialogs scripted;
    ScriptedDialogs& d = scripted.dialogs;
    test::run(f.tags().createTag("Work", "Work"));
    const std::weak_ptr<VaultSession> closed = f.vault.sessionShared();
    f.vault.close();
    int called = 0;
    TagContextCallbacks cb;
    cb.refresh = [&] { ++called; };
    cb.editStyle = [&](QString) { ++called; };
    cb.onCreateNote = [&](QString) { ++called; };
    QWidget host;
    const auto toldLocked = [] {
        const auto& now = SignalService::instance().current();
        return now.type == SignalType::error && now.message == QStringLiteral("Vault not unlocked");
    };
    for (const TagContextAction a :
         {TagContextAction::addChild, TagContextAction::rename, TagContextAction::setSortOrder,
          TagContextAction::setParent, TagContextAction::deleteTag, TagContextAction::createNote,
          TagContextAction::editStyle}) {
        SCOPED_TRACE(int(a));
        SignalService::instance().resetForTesting();
        d.texts = {"Milestones"};
        d.confirmAnswer = true;
        test::run(handleTagContextResult(&host, closed, {a, "Work"}, cb));
        EXPECT_TRUE(toldLocked());
    }
    SignalService::instance().resetForTesting();
    d.texts = {"Inbox"};
    EXPECT_FALSE(test::run(addRootTag(&host, closed)));
    EXPECT_TRUE(toldLocked());
    SignalService::instance().resetForTesting();
    EXPECT_EQ(test::run(TagStyleEditor::showModal(&host, closed, "Work")), std::nullopt);
    EXPECT_TRUE(toldLocked());
    EXPECT_TRUE(d.asked.isEmpty());
    EXPECT_EQ(called, 0);
    // Nothing of it reached the vault.
    test::TestVaultSession reopened(f.vault.path(), test::kTestVaultPassword, VaultSession::DerivedIndexStart::off);
    ASSERT_TRUE(reopened->tags().getTag("Work"));
    EXPECT_FALSE(reopened->tags().getTag("Milestones") || reopened->tags().getTag("Inbox"));
    for (const TagNode& t : reopened->tags().allTags()) EXPECT_TRUE(t.name != "Milestones" && t.name != "Inbox") << t.name.toStdString();
}

TEST(TagViewsTest, TheBodysTagMenuSelectsNotesIntoTheFlatListAndMakesNotesWithTheTag) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    test::run(f.tags().createTag("Work", "Work"));
    f.engine.switchToListMode(explorer::ListMode::tagTree);
    f.outer->refresh();
    const auto choose = [&](const char* entry) {
        auto shown = f.body->showTagGraphMenu(f.body->mapToGlobal(QPoint(20, 20)), "Work");
        test::drain(20);
        QMenu* menu = nullptr;
        for (QMenu* m : f.body->findChildren<QMenu*>("tagContextMenu"))
            if (m->isVisible()) menu = m;
        ASSERT_TRUE(menu);
        menu->findChild<QAction*>(QString::fromLatin1(entry))->trigger();
        menu->close();
        test::drain(40);
    };
    choose("tagMenuSelectNotes");
    EXPECT_TRUE(f.body->selection().isMultiSelectMode());
    EXPECT_EQ(f.body->selection().selectedIds().size(), 1);  // Plan carries Work; Desk's WORK is another name
    EXPECT_EQ(f.engine.nav().listMode, explorer::ListMode::flat);
    choose("tagMenuCreateNote");
    EXPECT_EQ(f.created, QStringList{"Work"});
}

TEST(TagMenuTest, TheHeaderSortFieldAndCallersFollowTheirRules) {
    EXPECT_EQ(tagMenuParentLine({}), QString());
    EXPECT_EQ(tagMenuParentLine({"Work"}), QStringLiteral("← Work"));
    EXPECT_EQ(tagMenuParentLine({"Work", "Home", "Life"}), QStringLiteral("← Work +2"));
    struct Sort {
        const char* text;
        bool trimmed;
        std::optional<qint64> answer;
    };
    for (const Sort& c : {Sort{"", true, kClearSortOrder}, Sort{"abc", true, std::nullopt}, Sort{"-1", true, kClearSortOrder},
                          Sort{" 7 ", true, 7}, Sort{"+12", true, 12}, Sort{"   ", true, kClearSortOrder},
                          Sort{"   ", false, std::nullopt}, Sort{" 7 ", false, 7}})
        EXPECT_EQ(parseSortOrderAnswer(QString::fromUtf8(c.text), c.trimmed), c.answer) << c.text << c.trimmed;
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    test::run(f.tags().createTag("Work", "Work"));
    QWidget host;
    // A tag centre view: Filter Notes by Tag, neither Create Note nor Manage Tags....
    std::unique_ptr<QMenu> menu(buildTagContextMenu(&host, f.tags(), "Work", {.showFilterNotes = true, .showManageTags = false}));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->findChild<QAction*>("tagMenuFilter"));
    EXPECT_FALSE(menu->findChild<QAction*>("tagMenuCreateNote"));
    EXPECT_FALSE(menu->findChild<QAction*>("tagMenuManage"));
    EXPECT_TRUE(menu->findChild<QAction*>("tagMenuDelete")->property("destructive").toBool());
    EXPECT_TRUE(menu->findChild<QWidget*>("tagMenuHeaderRow"));
}

// Fault: Add Included Tag with a binned tag's id replaced its record (parents, aliases and
// description lost). It comes back with them, under the menu's tag.
TEST(TagMenuTest, AddingAnIncludedTagWithABinnedIdRestoresIt) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    InstalledDialogs scripted;
    test::run(f.tags().createTag("Work", "Work"));
    test::run(f.tags().createTag("Home", "Home"));
    test::run(f.tags().createTag("Old", "Old", {"Home"}));
    test::run(f.tags().updateTagDescription("Old", QStringLiteral("kept")));
    ASSERT_TRUE(test::run(f.tags().deleteTag("Old")));
    QWidget host;
    scripted.dialogs.texts = {"Old"};
    // An earlier test's error may still hold the signal state (errors outrank saves for a while).
    SignalService::instance().resetForTesting();
    runOnClock(*f.clock, handleTagContextResult(&host, f.vault.sessionShared(), {TagContextAction::addChild, "Work"}, {}));
    const std::optional<TagNode> old = f.tags().getTag("Old");
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->isLive());
    EXPECT_EQ(old->description, QStringLiteral("kept"));
    EXPECT_EQ(old->parents, (QStringList{"Work", "Home"}));
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Added \"Old\" to \"Work\""));
}

TEST(TagMenuTest, MembershipsApplyInTheAnswersOrderAndCountWhatWasStored) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    InstalledDialogs scripted;
    for (const char* t : {"Life", "Home", "Travel", "Trip"}) test::run(f.tags().createTag(t, t));
    test::run(f.tags().addParent("Trip", "Travel"));
    test::run(f.tags().addParent("Travel", "Life"));
    QWidget host;
    static QStringList answer;
    tagMenuAsks().memberships = [](QWidget*, const TagServiceV2&, QString) -> QCoro::Task<std::optional<QStringList>> {
        co_return answer;
    };
    answer = {"Life", "Home", "Trip"};  // Trip lies below Travel: refused, not counted
    SignalService::instance().resetForTesting();  // an earlier test's error may still hold the state
    runOnClock(*f.clock, handleTagContextResult(&host, f.vault.sessionShared(), {TagContextAction::setParent, "Travel"}, {}));
    EXPECT_EQ(f.tags().getTag("Travel")->parents, (QStringList{"Home", "Life"}));
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Updated memberships for \"Travel\" (2)"));
    // Home then Travel ticked on a tag under Life: Travel becomes the primary parent.
    test::run(f.tags().createTag("Cafe", "Cafe", {"Life"}));
    answer = {"Life", "Home", "Travel"};
    runOnClock(*f.clock, handleTagContextResult(&host, f.vault.sessionShared(), {TagContextAction::setParent, "Cafe"}, {}));
    EXPECT_EQ(f.tags().getTag("Cafe")->parents, (QStringList{"Travel", "Home", "Life"}));
    answer = {};
    runOnClock(*f.clock, handleTagContextResult(&host, f.vault.sessionShared(), {TagContextAction::setParent, "Cafe"}, {}));
    EXPECT_TRUE(f.tags().getTag("Cafe")->parents.isEmpty());
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Set \"Cafe\" as root tag"));
}

TEST(TagMenuTest, TheMembershipDialogLeavesOutWhatLiesBelowAndRefusesManualCycles) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    for (const char* t : {"Work", "Tasks", "Inbox", "Misc", "Life"}) test::run(f.tags().createTag(t, t));
    test::run(f.tags().addParent("Tasks", "Work"));
    test::run(f.tags().addParent("Misc", "Work"));
    test::run(f.tags().addParent("Misc", "Inbox"));  // Inbox primary, Work further
    test::run(f.tags().addParent("Work", "Life"));
    QWidget host;
    TagMembershipDialog dialog(f.tags(), "Work", &host);
    const QStringList listed = dialog.listedIds();
    EXPECT_FALSE(listed.contains("Work"));
    EXPECT_FALSE(listed.contains("Tasks"));
    EXPECT_TRUE(listed.contains("Misc"));
    EXPECT_EQ(dialog.selection(), QStringList{"Life"});
    SignalService::instance().resetForTesting();
    EXPECT_FALSE(dialog.setTicked("Misc", true));
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Cannot add: would create a cycle"));
    EXPECT_TRUE(dialog.setTicked("Inbox", true));
    EXPECT_EQ(dialog.selection(), (QStringList{"Life", "Inbox"}));
    EXPECT_TRUE(dialog.clearButton()->isVisibleTo(&dialog));
    QTest::mouseClick(dialog.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.selection().isEmpty());
    EXPECT_FALSE(dialog.clearButton()->isVisibleTo(&dialog));
}
