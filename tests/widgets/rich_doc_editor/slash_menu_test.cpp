// The slash menu: its trigger, the item filter in both languages, the keys, placement,
// and what picking an item does to the paragraph and which action it runs.

#include "config/s.h"
#include "qstring_printer.h"
#include "rich_editor_rig.h"
#include "widgets/insert_menu_items.h"
#include "widgets/insert_menu_overlay_list.h"
#include "widgets/rich_doc_editor/slash_menu.h"

#include <gtest/gtest.h>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

using namespace skerrow;
using namespace skerrow::rich;
using skerrow::testing::RichEditorRig;
namespace k = skerrow::kit;

namespace {

QStringList ids(const std::vector<InsertMenuItem>& items) {
    QStringList out;
    for (const auto& i : items) out << QString::fromLatin1(i.id);
    return out;
}

QStringList rowLabels(InsertMenuOverlayList* list) {
    QStringList out;
    for (QPushButton* b : list->rows()) out << b->accessibleName();
    return out;
}

// A rig whose insert actions record the ids they ran.
struct SlashRig : RichEditorRig {
    explicit SlashRig(const QString& md)
        : RichEditorRig(md, [this](RichDocEditorConfig& c) {
              // These items record their id; the others have no action.
              for (const QString id : {"table", "hr", "link", "attach", "quote"})
                  EXPECT_TRUE(c.insertMenuActions.set(id, [this, id] { ran << id; }));
          }) {}
    SlashMenu& menu() { return editor->slashMenu(); }
    QStringList ran;
};

}  // namespace

TEST(SlashMenu, FilterByLabelOrIdInEachLanguage) {
    struct Case {
        const char* lang;
        const char* query;
        QStringList expected;
    };
    const QStringList all = ids(std::vector<InsertMenuItem>(kInsertMenuItems.begin(), kInsertMenuItems.end()));
    const Case cases[] = {
        {"en", "", all},
        {"en", "  ", all},
        {"en", "ta", {"hr", "table", "attach"}},  // "Horizontal Rule" by its label
        {"zh", "ta", {"table", "attach"}},         // only the ids hold "ta" in Chinese
        {"en", "HR", {"hr"}},
        {"en", "code", {"codeInline", "fenceCode"}},
        {"zh", "代码", {"codeInline", "fenceCode"}},
        {"en", "zzz", {}},
    };
    for (const Case& c : cases) {
        ScopedLocalization l(QString::fromLatin1(c.lang));
        EXPECT_EQ(ids(filterInsertMenuItems(QString::fromUtf8(c.query))), c.expected) << c.lang << " " << c.query;
    }
    InsertMenuActions actions;
    actions.fold = [] {};
    EXPECT_TRUE(bool(actions.forId("fold")));
    EXPECT_FALSE(bool(actions.forId("Fold")));  // exact comparison
    EXPECT_FALSE(bool(actions.forId("table")));  // no action given
    EXPECT_FALSE(bool(actions.forId("nope")));
    EXPECT_FALSE(actions.set("nope", [] {}));
    EXPECT_TRUE(actions.set("inkCanvas", [] {}));
    EXPECT_TRUE(bool(actions.inkCanvas));
}

TEST(SlashMenu, TriggerIsASlashAndWordBeforeTheCaret) {
    struct Case {
        const char* text;
        int caret;
        std::optional<QString> query;
    };
    const Case cases[] = {
        {"/", 1, QString()},          {"/ta", 3, QStringLiteral("ta")}, {"/ta more", 3, QStringLiteral("ta")},
        {"x/ta", 4, std::nullopt},    {"/ta ", 4, std::nullopt},        {"/表", 2, std::nullopt},
        {"/a_1", 4, QStringLiteral("a_1")}, {"", 0, std::nullopt},      {"/x", 99, QStringLiteral("x")},
    };
    for (const Case& c : cases) EXPECT_EQ(slashQueryBefore(QString::fromUtf8(c.text), c.caret), c.query) << c.text;
}

TEST(SlashMenu, Placement) {
    struct Case {
        int count;
        double left, top, bottom;
        QSize overlay;
        SlashMenuPlacement expected;
    };
    const Case cases[] = {
        // 14 items: h = 340 + 2; room below.
        {14, 100, 50, 70, {800, 600}, {100, 78, 342, false}},
        // Short room below, room above: above the caret.
        {14, 100, 500, 520, {800, 600}, {100, 500 - 342 - 8, 342, true}},
        // Short on both sides: the roomier side (above, 300 px), the list cut to 300 - 8 - 10.
        {14, 100, 300, 320, {800, 600}, {100, 10, 282, true}},
        {14, 100, 10, 30, {800, 200}, {100, 38, 152, false}},
        // Even a tiny window gets a list of one row, kept inside it.
        {14, 100, 20, 40, {800, 60}, {100, 10, 50, false}},
        // A caret scrolled out of sight: the menu stays inside the window.
        {14, 100, -50, -30, {800, 600}, {100, 10, 342, false}},
        {3, 100, 700, 720, {800, 600}, {100, 600 - 122 - 10, 122, true}},
        // One item is 48 px high at least; the left edge is kept inside the window.
        {1, 700, 50, 70, {800, 600}, {800 - 248 - 10, 78, 50, false}},
        {0, -40, 50, 70, {800, 600}, {10, 78, 50, false}},
    };
    for (const Case& c : cases) {
        const SlashMenuPlacement p = placeSlashMenu(c.count, c.left, c.top, c.bottom, c.overlay);
        EXPECT_EQ(std::tie(p.left, p.top, p.height, p.above),
                  std::tie(c.expected.left, c.expected.top, c.expected.height, c.expected.above))
            << c.count << " at " << c.top;
    }
}

// The menu belongs to the window: by the editor's lower edge it reaches below the editor
// instead of being cut off at it.
TEST(SlashMenu, ShownInTheWindowNotCutAtTheEditorsEdge) {
    SlashRig rig("one\n\ntwo\n\nthree\n\nfour\n\nfive\n\nsix\n\nseven\n\neight\n");
    QWidget window;
    window.resize(900, 900);
    rig.editor->setParent(&window);
    rig.editor->setGeometry(0, 0, 700, 240);
    window.show();
    rig.settle();
    // The last paragraph whose line the editor shows in full.
    int last = -1;
    for (int i = 0; i < int(rig.editor->bodyNodes().size()); ++i) {
        const QRectF caret = rig.view().documentLayout().caretRect(k::DocumentPosition::text(rig.id(i), 0));
        const QPoint bottom =
            rig.view().viewport()->mapTo(rig.editor.get(), rig.view().documentToViewport(caret.bottomLeft()).toPoint());
        if (bottom.y() < rig.editor->height() - 4) last = i;
    }
    ASSERT_GE(last, 0);
    rig.caretAt(last, 0);
    rig.type("/");
    ASSERT_TRUE(rig.menu().isShown());
    InsertMenuOverlayList* list = rig.menu().list();
    EXPECT_EQ(list->parentWidget(), &window);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(window.rect().contains(list->geometry())) << list->geometry().y() << "+" << list->geometry().height();
    EXPECT_GT(list->geometry().bottom(), rig.editor->geometry().bottom());  // more than the editor could hold
    EXPECT_EQ(list->height(), rig.menu().placement().height);
    // A scroll moves the caret: the menu follows it.
    QScrollBar* bar = rig.view().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int before = list->y();
    bar->setValue(bar->value() > 0 ? bar->value() - 10 : bar->value() + 10);
    EXPECT_NE(list->y(), before);
    EXPECT_EQ(list->pos(), QPoint(rig.menu().placement().left, rig.menu().placement().top));
    // An arrow key keeps the placed height; hiding the editor takes the menu along.
    rig.key(Qt::Key_Down);
    EXPECT_EQ(list->height(), rig.menu().placement().height);
    rig.editor->hide();
    EXPECT_FALSE(rig.menu().isShown());
    rig.editor->setParent(nullptr);
}

TEST(SlashMenu, ShowsFiltersAndMarksRowsWhileTyping) {
    ScopedLocalization l(QStringLiteral("en"));
    SlashRig rig("first\n\nsecond\n");
    rig.caretAt(1, 0);
    rig.type("/");
    ASSERT_TRUE(rig.menu().isShown());
    EXPECT_EQ(rig.menu().list()->rows().size(), 14);
    EXPECT_EQ(rig.menu().list()->dividerCount(), 3);
    rig.type("ta");
    EXPECT_EQ(rowLabels(rig.menu().list()), QStringList({"Horizontal Rule", "Table", "Attachment"}));
    EXPECT_EQ(rig.menu().list()->dividerCount(), 0);
    // Arrows wrap both ways.
    rig.key(Qt::Key_Up);
    EXPECT_EQ(rig.menu().index(), 2);
    rig.key(Qt::Key_Down);
    EXPECT_EQ(rig.menu().index(), 0);
    rig.key(Qt::Key_Down);
    EXPECT_EQ(rig.menu().index(), 1);
    EXPECT_EQ(rig.text(1), "/tasecond");  // the arrows moved no caret
    // A longer query keeps the mark while it fits, else starts over.
    rig.type("b");
    EXPECT_EQ(rig.menu().itemIds(), QStringList({"table"}));
    EXPECT_EQ(rig.menu().index(), 0);
    rig.key(Qt::Key_Backspace);
    rig.key(Qt::Key_Down);
    rig.key(Qt::Key_Backspace);  // "/t": more items, the mark stays
    EXPECT_EQ(rig.menu().index(), 1);
    // The caret moving to another paragraph's "/" starts at the first row.
    rig.editor->kitEditor().execute(k::InsertTextRequest{k::DocumentPosition::text(rig.id(0), 0), QStringLiteral("/")});
    rig.caretAt(0, 1);
    EXPECT_TRUE(rig.menu().isShown());
    EXPECT_EQ(rig.menu().index(), 0);
    rig.caretAt(0, 2);  // text before the caret is "/f": still a word
    EXPECT_TRUE(rig.menu().isShown());
    rig.caretAt(1, 0);
    EXPECT_FALSE(rig.menu().isShown());
}

TEST(SlashMenu, NoMenuOutsidePlainParagraphStarts) {
    const struct {
        const char* md;
        int block;
    } cases[] = {{"- item\n", 0}, {"- [ ] task\n", 0}, {"```\ncode\n```\n\nafter\n", 0}};
    for (const auto& c : cases) {
        SlashRig rig(QString::fromUtf8(c.md));
        rig.caretAt(c.block, 0);
        rig.type("/");
        EXPECT_FALSE(rig.menu().isShown()) << c.md;
    }
    SlashRig rig("ab\n");
    rig.caretAt(0, 2);
    rig.type("/");
    EXPECT_FALSE(rig.menu().isShown());  // text before the slash
}

TEST(SlashMenu, KeysThatClose) {
    {  // Space closes and is typed.
        SlashRig rig("x\n");
        rig.caretAt(0, 0);
        rig.type("/ta");
        rig.key(Qt::Key_Space);
        EXPECT_FALSE(rig.menu().isShown());
        EXPECT_TRUE(rig.text(0).startsWith("/ta "));
    }
    {  // Escape closes and leaves the text.
        SlashRig rig("x\n");
        rig.caretAt(0, 0);
        rig.type("/ta");
        rig.key(Qt::Key_Escape);
        EXPECT_FALSE(rig.menu().isShown());
        EXPECT_EQ(rig.text(0), "/tax");
    }
    {  // The right-click menu closes it.
        SlashRig rig("x\n");
        rig.caretAt(0, 0);
        rig.type("/ta");
        ASSERT_TRUE(rig.menu().isShown());
        QWidget* viewport = rig.view().viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 10), viewport->mapToGlobal(QPoint(20, 10)));
        QApplication::sendEvent(viewport, &event);
        EXPECT_FALSE(rig.menu().isShown());
        EXPECT_EQ(rig.text(0), "/tax");
    }
    {  // No match: the note shows; Enter closes, keeps the text and starts no new line.
        ScopedLocalization l(QStringLiteral("zh"));
        SlashRig rig("\n");
        rig.caretAt(0, 0);
        rig.type("/zzz");
        ASSERT_TRUE(rig.menu().isShown());
        ASSERT_NE(rig.menu().list()->emptyNote(), nullptr);
        EXPECT_EQ(rig.menu().list()->emptyNote()->text(), QString::fromUtf8("没有匹配的块"));
        const auto before = rig.editor->bodyNodes().size();
        rig.key(Qt::Key_Return);
        rig.settle();
        EXPECT_FALSE(rig.menu().isShown());
        EXPECT_EQ(rig.text(0), "/zzz");
        EXPECT_EQ(rig.editor->bodyNodes().size(), before);
        EXPECT_TRUE(rig.ran.isEmpty());
    }
}

TEST(SlashMenu, PickingRemovesTheWordAndRunsTheActionAfterTheFrame) {
    struct Case {
        Qt::Key key;
        int downs;
        const char* expectedAction;
    };
    const Case cases[] = {{Qt::Key_Return, 1, "table"}, {Qt::Key_Tab, 2, "attach"}, {Qt::Key_Enter, 0, "hr"}};
    for (const Case& c : cases) {
        SlashRig rig("**bold** tail\n");
        rig.caretAt(0, 0);
        rig.type("/ta");
        for (int i = 0; i < c.downs; ++i) rig.key(Qt::Key_Down);
        const auto before = rig.editor->bodyNodes().size();
        rig.key(c.key);
        EXPECT_FALSE(rig.menu().isShown());
        EXPECT_TRUE(rig.ran.isEmpty());  // not before the frame
        rig.settle();
        EXPECT_EQ(rig.ran, QStringList({c.expectedAction}));
        // The "/ta" is gone, the rest keeps its formatting, the caret is at the start, no new line.
        EXPECT_EQ(rig.text(0), "bold tail");
        EXPECT_TRUE(rig.has(0, 0, k::Attribution::named("bold")));
        EXPECT_TRUE(rig.has(0, 3, k::Attribution::named("bold")));
        EXPECT_FALSE(rig.has(0, 4, k::Attribution::named("bold")));
        EXPECT_EQ(rig.editor->composer().selection()->extent, k::DocumentPosition::text(rig.id(0), 0));
        EXPECT_EQ(rig.editor->bodyNodes().size(), before);
    }
}

TEST(SlashMenu, EnterInAHeadingPicksTheItemInsteadOfSplitting) {
    SlashRig rig("# Title\n");
    rig.caretAt(0, 0);
    rig.type("/quo");
    ASSERT_TRUE(rig.menu().isShown());
    rig.key(Qt::Key_Return);
    rig.settle();
    EXPECT_EQ(rig.ran, QStringList({"quote"}));
    EXPECT_EQ(rig.texts().first(), "Title");
    EXPECT_TRUE(RichDocEditor::headingLevelOf(*rig.block(0)).has_value());
}

TEST(SlashMenu, ClickOnARowAndAnItemWithoutAction) {
    SlashRig rig("\n");
    rig.caretAt(0, 0);
    rig.type("/li");
    ASSERT_TRUE(rig.menu().isShown());
    rig.menu().list()->rows().first()->click();  // "Link"
    rig.settle();
    EXPECT_EQ(rig.ran, QStringList({"link"}));
    EXPECT_TRUE(rig.text(0).isEmpty());
    rig.type("/math");
    rig.key(Qt::Key_Return);  // no action given for math: only the word goes
    rig.settle();
    EXPECT_EQ(rig.ran, QStringList({"link"}));
    EXPECT_TRUE(rig.text(0).isEmpty());
    EXPECT_FALSE(rig.menu().isShown());
}

TEST(InsertMenu, ToolbarDropDownFollowsTheTable) {
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l(QString::fromLatin1(lang));
        InsertMenuActions actions;
        int folds = 0;
        actions.fold = [&folds] { ++folds; };
        QMenu menu;
        populateInsertMenu(menu, actions);
        QStringList labels;
        int separators = 0;
        for (QAction* a : menu.actions()) a->isSeparator() ? void(++separators) : void(labels << a->text());
        EXPECT_EQ(labels.size(), 14);
        EXPECT_EQ(separators, 3);  // the last group needs none after it
        EXPECT_EQ(labels.at(7), QString::fromUtf8(lang == QByteArray("zh") ? "折叠块" : "Collapsible Block"));
        QAction* fold = menu.findChild<QAction*>(QStringLiteral("fold"));
        ASSERT_NE(fold, nullptr);
        fold->trigger();
        EXPECT_EQ(folds, 1);
        EXPECT_FALSE(menu.findChild<QAction*>(QStringLiteral("table"))->isEnabled());
    }
}
