// The quick tag popover: the canonical index and the create row, toggles that clear the search,
// Enter that creates or takes the typed tag (a binned tag of that id comes back, never replaced),
// Done as the only way the selection leaves (Escape, Cancel, a click outside and the tag centre
// button apply nothing, created tags stay), suggestions from a scripted request (a late answer
// after the close is dropped), the chips (collapse, remove, reorder) and the parent picker
// (candidates, first-parent ticks, cycle refusal). One card per window.

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "utils/completion.h"
#include "widgets/tag_quick_popover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

void settleUi() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList shown(const TagQuickPopover& p) {
    QStringList out;
    for (QAbstractButton* b : p.rows()) out << b->accessibleName() + (b->isChecked() ? QStringLiteral("*") : QString());
    return out;
}

TagNode tag(const QString& id, const QStringList& parents = {}) { return TagNode::make(id, id, parents); }

struct Rig {
    explicit Rig(const QList<TagNode>& nodes, QSize size = {1000, 700}) {
        service.bindLoadedGraph(nodes);
        window.resize(size);
        anchor = new QWidget(&window);
        anchor->setGeometry(100, 40, 80, 24);
        anchor->setFocusPolicy(Qt::StrongFocus);
        window.show();
        anchor->setFocus();
        settleUi();
    }
    TagQuickPopover::Inputs inputs(const QStringList& current = {}) {
        TagQuickPopover::Inputs in;
        in.current = current;
        in.noteId = QStringLiteral("n1");
        in.paperColorHex = QStringLiteral("#FFFDF5");
        in.tags = [this] { return &service; };
        in.apply = [this](const QStringList& t) { applied << t; };
        return in;
    }
    TagQuickPopover* open(TagQuickPopover::Inputs in) {
        TagQuickPopover* p = TagQuickPopover::show(anchor, &window, std::move(in));
        settleUi();
        return p;
    }
    TagServiceV2 service;
    QWidget window;
    QWidget* anchor = nullptr;
    QList<QStringList> applied;
};

}  // namespace

TEST(TagQuickPopover, CandidatesCreateRowAndToggles) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig({tag("work"), tag("Work"), tag("home"), tag("travel")});
    TagQuickPopover* p = rig.open(rig.inputs({"#work", " ", "travel"}));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->selected(), (QStringList{"work", "travel"}));
    EXPECT_EQ(shown(*p), (QStringList{"work*", "home", "travel*"}));  // "Work" loses to the first
    // The card is as tall as its content: no part squeezed, every row shown whole.
    for (QAbstractButton* r : p->rows()) EXPECT_GE(r->height(), r->sizeHint().height());
    EXPECT_GE(p->searchField()->height(), p->searchField()->sizeHint().height());
    EXPECT_GE(p->doneButton()->height(), p->doneButton()->sizeHint().height());
    EXPECT_TRUE(p->searchField()->hasFocus());
    // "#Work " is the query "#Work": no id contains it, so the create row shows; taking it selects work.
    QTest::keyClicks(p->searchField(), "#Work ");
    settleUi();
    ASSERT_TRUE(p->createRow());
    EXPECT_EQ(p->createRow()->text(), QStringLiteral("+  Create \"#Work\""));
    EXPECT_TRUE(shown(*p).isEmpty());
    p->searchField()->setText(QStringLiteral("HOME"));
    settleUi();
    EXPECT_FALSE(p->createRow());  // equal apart from case
    EXPECT_EQ(shown(*p), QStringList{"home"});
    p->rows()[0]->click();
    settleUi();
    EXPECT_EQ(p->selected(), (QStringList{"work", "travel", "home"}));
    EXPECT_TRUE(p->searchField()->text().isEmpty());
    // Enter with an empty field does nothing; with text it creates or takes that text.
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    settleUi();
    EXPECT_EQ(p->selected().size(), 3);
    QTest::keyClicks(p->searchField(), "#Wo");
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    settleUi();
    EXPECT_EQ(p->selected(), (QStringList{"work", "travel", "home", "Wo"}));
    EXPECT_TRUE(rig.service.graph().node(QStringLiteral("Wo")));
    EXPECT_TRUE(rig.applied.isEmpty());  // nothing leaves before Done
    p->doneButton()->click();
    settleUi();
    ASSERT_EQ(rig.applied.size(), 1);
    EXPECT_EQ(rig.applied.front(), (QStringList{"work", "travel", "home", "Wo"}));
    EXPECT_FALSE(TagQuickPopover::current(&rig.window));
    EXPECT_TRUE(rig.anchor->hasFocus());  // the keyboard goes back where it was
}

TEST(TagQuickPopover, AnEmptyVaultShowsNoResultsOrOnlyTheCreateRow) {
    ScopedLocalization lang(QStringLiteral("zh"));
    Rig rig({});
    TagQuickPopover* p = rig.open(rig.inputs());
    QList<QLabel*> labels = p->card()->findChildren<QLabel*>();
    bool none = false;
    for (QLabel* l : labels) none |= l->isVisible() && l->text() == QStringLiteral("无匹配结果");
    EXPECT_TRUE(none);
    QTest::keyClicks(p->searchField(), "x");
    settleUi();
    ASSERT_TRUE(p->createRow());
    EXPECT_EQ(p->createRow()->text(), QStringLiteral("+  创建 \"x\""));
    EXPECT_EQ(p->doneButton()->text(), QStringLiteral("完成"));
    EXPECT_EQ(p->cancelButton()->text(), QStringLiteral("取消"));
}

TEST(TagQuickPopover, EveryOtherWayOutAppliesNothingAndKeepsCreatedTags) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig({tag("a")});
    int centre = 0;
    const std::function<void(TagQuickPopover*)> ways[] = {
        [](TagQuickPopover* p) { QTest::keyClick(p->searchField(), Qt::Key_Escape); },
        [](TagQuickPopover* p) { p->cancelButton()->click(); },
        [](TagQuickPopover* p) { QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(p->width() - 5, p->height() - 5)); },
        [](TagQuickPopover* p) { p->tagCentreButton()->click(); },
    };
    int n = 0;
    for (const auto& way : ways) {
        auto in = rig.inputs({"a"});
        in.openTagCentre = [&centre] { ++centre; };
        TagQuickPopover* p = rig.open(in);
        ASSERT_TRUE(p);
        const QString made = QStringLiteral("made%1").arg(n++);
        QTest::keyClicks(p->searchField(), made);
        QTest::keyClick(p->searchField(), Qt::Key_Return);
        settleUi();
        QPointer<TagQuickPopover> alive(p);
        way(p);
        settleUi();
        EXPECT_FALSE(alive) << n;
        EXPECT_TRUE(rig.service.graph().node(made)) << n;  // the created tag stays
    }
    EXPECT_TRUE(rig.applied.isEmpty());
    EXPECT_EQ(centre, 1);
}

TEST(TagQuickPopover, DoneWithoutChangesHandsBackTheCanonicalTags) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig({tag("a")});
    TagQuickPopover* p = rig.open(rig.inputs({"#a", "##b "}));
    p->doneButton()->click();
    ASSERT_EQ(rig.applied.size(), 1);
    EXPECT_EQ(rig.applied.front(), (QStringList{"a", "b"}));
}

TEST(TagQuickPopover, OneCardPerWindowAndNoneWithoutAnAnchorBox) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig({tag("a")});
    QPointer<TagQuickPopover> first = rig.open(rig.inputs());
    TagQuickPopover* second = rig.open(rig.inputs({"a"}));
    settleUi();
    EXPECT_FALSE(first);
    EXPECT_EQ(TagQuickPopover::current(&rig.window), second);
    rig.anchor->hide();
    EXPECT_FALSE(TagQuickPopover::show(rig.anchor, &rig.window, rig.inputs()));
    settleUi();
    EXPECT_FALSE(TagQuickPopover::current(&rig.window));  // the open one went first
    EXPECT_TRUE(rig.applied.isEmpty());
}

TEST(TagQuickPopover, CreatingABinnedTagRestoresItInsteadOfReplacingIt) {
    ScopedLocalization lang(QStringLiteral("en"));
    TagNode binned = tag("old", {"parent"});
    binned.deletedAt = 1000;
    binned.description = QStringLiteral("kept");
    Rig rig({tag("parent"), binned});
    TagQuickPopover* p = rig.open(rig.inputs());
    EXPECT_EQ(p->allTags(), QStringList{"parent"});  // live tags only
    QTest::keyClicks(p->searchField(), "old");
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    settleUi();
    ASSERT_TRUE(settle([&] { return p->selected().contains("old"); }));
    const TagNode* n = rig.service.graph().node(QStringLiteral("old"));
    ASSERT_TRUE(n);
    EXPECT_TRUE(n->isLive());
    EXPECT_EQ(n->parents, QStringList{"parent"});
    EXPECT_EQ(n->description, QStringLiteral("kept"));
}

TEST(TagQuickPopover, SuggestionsComeOnceAndALateAnswerIsDropped) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig({tag("work"), tag("home")});
    int asked = 0;
    Completion<QList<TagRecommendation>> answer;
    auto in = rig.inputs({"home"});
    in.recommend = [&]() -> QCoro::Task<QList<TagRecommendation>> {
        ++asked;
        co_return co_await answer;
    };
    TagQuickPopover* p = rig.open(in);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(p->suggestionsLoading());
    const auto rec = [](const char* id, const char* source, std::optional<QString> name = std::nullopt) {
        TagRecommendation r;
        r.tagId = QString::fromUtf8(id);
        r.source = QString::fromUtf8(source);
        r.suggestedName = name;
        r.reasons = {QStringLiteral("why ") + r.tagId};
        return r;
    };
    answer.complete({rec("home", "rule"), rec("work", "ai"), rec("fresh", "ai", QStringLiteral("fresh")), rec("s1", "rule"),
                     rec("s2", "rule"), rec("s3", "rule"), rec("s4", "rule")});
    settleUi();
    EXPECT_FALSE(p->suggestionsLoading());
    ASSERT_EQ(p->suggestions().size(), 5);  // the note's own tag left out, at most 5
    auto chips = p->suggestionChips();
    ASSERT_EQ(chips.size(), 4u);  // four chips and "+1"
    EXPECT_EQ(chips[0]->text(), QStringLiteral("+ work  ·  AI"));
    EXPECT_EQ(chips[0]->toolTip(), QStringLiteral("why work"));
    EXPECT_EQ(chips[1]->text(), QStringLiteral("+ fresh  ·  New tag  ·  AI"));
    EXPECT_EQ(chips[2]->text(), QStringLiteral("+ s1  ·  RULE"));
    // Selecting work in the list takes it out of the section; accepting fresh creates it.
    p->searchField()->setText(QStringLiteral("work"));
    settleUi();
    p->rows()[0]->click();
    settleUi();
    EXPECT_EQ(p->suggestionChips()[0]->text(), QStringLiteral("+ fresh  ·  New tag  ·  AI"));
    p->suggestionChips()[0]->click();
    ASSERT_TRUE(settle([&] { return p->selected().contains("fresh"); }));
    EXPECT_TRUE(rig.service.graph().node(QStringLiteral("fresh")));
    EXPECT_EQ(rig.service.tagStyles().contains(QStringLiteral("fresh")), true);
    for (const TagRecommendation& r : p->suggestions()) {
        EXPECT_NE(r.tagId, QStringLiteral("fresh"));
    }
    p->doneButton()->click();
    EXPECT_EQ(rig.applied.back(), (QStringList{"home", "work", "fresh"}));

    // A card closed before the answer: the answer changes nothing.
    Completion<QList<TagRecommendation>> late;
    auto in2 = rig.inputs();
    in2.recommend = [&]() -> QCoro::Task<QList<TagRecommendation>> { co_return co_await late; };
    QPointer<TagQuickPopover> q = rig.open(in2);
    q->cancelButton()->click();
    settleUi();
    late.complete({rec("late", "ai")});
    settleUi();
    EXPECT_FALSE(q);
    EXPECT_FALSE(rig.service.graph().node(QStringLiteral("late")));
}

TEST(TagQuickPopover, ChipsCollapseRemoveAndReorder) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig({tag("a"), tag("b"), tag("c"), tag("d")});
    TagQuickPopover* p = rig.open(rig.inputs({"a", "b", "c"}));
    EXPECT_EQ(p->chips().size(), 3u);
    EXPECT_FALSE(p->card()->findChild<QAbstractButton*>(QStringLiteral("tagQuickMoreChips")));
    p->toggle(QStringLiteral("d"));
    settleUi();
    EXPECT_EQ(p->chips().size(), 2u);
    auto* more = p->card()->findChild<QAbstractButton*>(QStringLiteral("tagQuickMoreChips"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->text(), QStringLiteral("+2"));
    more->click();
    settleUi();
    EXPECT_EQ(p->chips().size(), 4u);
    EXPECT_TRUE(p->card()->findChild<QAbstractButton*>(QStringLiteral("tagQuickFoldChips")));
    p->reorder(0, 2);
    EXPECT_EQ(p->selected(), (QStringList{"b", "a", "c", "d"}));
    p->reorder(1, 1);
    EXPECT_EQ(p->selected(), (QStringList{"b", "a", "c", "d"}));
    settleUi();
    auto* remove = p->chips()[0]->findChild<QToolButton*>(QStringLiteral("tagQuickRemove"));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Remove b"));
    remove->click();
    settleUi();
    EXPECT_EQ(p->selected(), (QStringList{"a", "c", "d"}));
}

TEST(TagQuickPopover, TheParentPickerTicksFirstParentsAndRefusesCycles) {
    ScopedLocalization lang(QStringLiteral("en"));
    // t has three parents; kid sits under t; one parent gives no superscript.
    Rig rig({tag("p1"), tag("p2"), tag("p3"), tag("t", {"p1", "p2", "p3"}), tag("kid", {"t"}), tag("free"), tag("one", {"p1"})});
    TagQuickPopover* p = rig.open(rig.inputs({"t", "one"}));
    auto* sup = p->chips()[0]->findChild<QToolButton*>(QStringLiteral("tagQuickParents"));
    ASSERT_TRUE(sup);
    EXPECT_EQ(sup->text(), QStringLiteral("⁺2"));
    EXPECT_EQ(sup->toolTip(), QStringLiteral("Parents: p1, p2, p3"));
    EXPECT_FALSE(p->chips()[1]->findChild<QToolButton*>(QStringLiteral("tagQuickParents")));
    sup->click();
    settleUi();
    auto* picker = rig.window.findChild<TagParentPicker*>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->candidates(), (QStringList{"free", "one", "p1", "p2", "p3"}));  // not t, not kid
    EXPECT_EQ(picker->selectedParents(), (QStringList{"p1", "p2", "p3"}));
    picker->toggleParent(QStringLiteral("free"));
    EXPECT_EQ(rig.service.graph().node(QStringLiteral("t"))->parents, (QStringList{"free", "p1", "p2", "p3"}));
    picker->toggleParent(QStringLiteral("p2"));
    EXPECT_EQ(rig.service.graph().node(QStringLiteral("t"))->parents, (QStringList{"free", "p1", "p3"}));
    // A link made elsewhere while the picker is open: the candidate now closes a cycle.
    ASSERT_FALSE(rig.service.graph().wouldCreateCycle(QStringLiteral("one"), QStringLiteral("t")).hasCycle);
    run(rig.service.addParent(QStringLiteral("one"), QStringLiteral("t")));
    picker->toggleParent(QStringLiteral("one"));
    EXPECT_EQ(picker->message(), QStringLiteral("Cannot add: would create a cycle"));
    EXPECT_EQ(rig.service.graph().node(QStringLiteral("t"))->parents, (QStringList{"free", "p1", "p3"}));
    // The ticks are the vault's at once: Cancel undoes none of them.
    QTest::keyClick(picker, Qt::Key_Escape);
    settleUi();
    p->cancelButton()->click();
    settleUi();
    EXPECT_EQ(rig.service.graph().node(QStringLiteral("t"))->parents, (QStringList{"free", "p1", "p3"}));
}

TEST(TagQuickPopover, PlacesTheCardBelowAboveOrAtTheBottomOfANarrowWindow) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig wide({tag("a")});
    TagQuickPopover* p = wide.open(wide.inputs());
    EXPECT_TRUE(p->placement().below);
    EXPECT_EQ(p->card()->geometry().top(), 70);
    EXPECT_EQ(p->card()->width(), 360);
    Rig narrow({tag("a")}, {420, 800});
    TagQuickPopover* n = narrow.open(narrow.inputs());
    EXPECT_TRUE(n->placement().narrow);
    EXPECT_EQ(n->card()->geometry().left(), 8);
    EXPECT_EQ(n->card()->geometry().bottom() + 1, 792);
    // The grip changes only the height in a narrow window.
    n->resizeBy(100, -500);
    EXPECT_EQ(n->card()->width(), 404);
}

TEST(TagQuickPopover, ALanguageChangeRetranslatesAndKeepsTheSearch) {
    std::optional<ScopedLocalization> lang(std::in_place, QStringLiteral("en"));
    Rig rig({tag("work")});
    auto in = rig.inputs();
    in.openTagCentre = [] {};
    TagQuickPopover* p = rig.open(in);
    p->searchField()->setText(QStringLiteral("trav"));
    settleUi();
    EXPECT_EQ(p->tagCentreButton()->accessibleName(), QStringLiteral("Tag Management Center"));
    lang.reset();
    lang.emplace(QStringLiteral("zh"));
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(p, &change);
    settleUi();
    EXPECT_EQ(p->searchField()->text(), QStringLiteral("trav"));
    EXPECT_EQ(p->searchField()->accessibleName(), QStringLiteral("搜索或输入以创建..."));
    EXPECT_EQ(p->tagCentreButton()->accessibleName(), QStringLiteral("标签管理中心"));
    EXPECT_EQ(p->doneButton()->text(), QStringLiteral("完成"));
    ASSERT_TRUE(p->createRow());
    EXPECT_EQ(p->createRow()->text(), QStringLiteral("+  创建 \"trav\""));
    // Every visible control has a name.
    for (QAbstractButton* b : p->findChildren<QAbstractButton*>())
        if (b->isVisible()) {
            EXPECT_FALSE(b->accessibleName().isEmpty());
        }
}

TEST(TagQuickPopover, AfterAToggleEveryRowShowsWhole) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig({tag("Work"), tag("Cooking"), tag("Plans", {"Work"}), tag("Q3", {"Plans", "Work"})}, {1166, 750});
    rig.anchor->setGeometry(500, 264, 16, 16);
    TagQuickPopover* p = rig.open(rig.inputs());
    QTest::keyClicks(p->searchField(), "walkfresh");
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    settleUi();
    QTest::keyClicks(p->searchField(), "q3");
    settleUi();
    p->rows()[0]->click();
    settleUi();
    ASSERT_EQ(p->rows().size(), 5u);
    const QRect viewport(p->card()->mapTo(p, QPoint(0, 0)), p->card()->size());
    for (QAbstractButton* r : p->rows()) {
        EXPECT_TRUE(r->isVisible()) << r->accessibleName().toStdString();
        EXPECT_GE(r->height(), r->sizeHint().height()) << r->accessibleName().toStdString();
        EXPECT_TRUE(viewport.contains(QRect(r->mapTo(p, QPoint(0, 0)), r->size()))) << r->accessibleName().toStdString();
    }
    EXPECT_TRUE(viewport.contains(QRect(p->doneButton()->mapTo(p, QPoint(0, 0)), p->doneButton()->size())));
}
