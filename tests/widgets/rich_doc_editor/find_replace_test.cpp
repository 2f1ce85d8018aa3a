// Find and replace in the rich editor: the search options, matches in text, table cells
// and collapsible blocks, stepping, replacing one and all, the panel and its keys.

#include "config/s.h"
#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/table_node.h"
#include "qstring_printer.h"
#include "rich_editor_rig.h"
#include "widgets/rich_doc_editor/find_replace.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/selection_toolbar.h"
#include "widgets/toolbar/find_replace_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using skerrow::testing::RichEditorRig;
namespace k = skerrow::kit;

namespace {

std::vector<std::pair<int, int>> spans(std::initializer_list<std::pair<int, int>> l) { return l; }

void insertBlock(RichEditorRig& rig, k::NodePtr node) {
    rig.editor->kitEditor().execute(k::InsertNodeRequest{int(rig.doc().nodeCount()), std::move(node)});
}

}  // namespace

TEST(FindReplace, Options) {
    struct Case {
        const char* text;
        const char* query;
        bool caseSensitive, wholeWord, regex;
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {"Cat cat", "cat", false, false, false, spans({{0, 3}, {4, 7}})},
        {"Cat cat", "cat", true, false, false, spans({{4, 7}})},
        {"cat-1 concat cat_1", "cat", false, true, false, spans({{0, 3}})},
        {"猫cat猫", "cat", false, true, false, spans({{1, 4}})},  // next to Chinese every occurrence counts
        {"a.b axb", ".", false, false, false, spans({{1, 2}})},     // literal: a dot is a dot
        {"a1 b22", "\\d+", false, false, true, spans({{1, 2}, {4, 6}})},
        {"ab", "x*", false, false, true, spans({{0, 0}, {1, 1}, {2, 2}})},  // zero-length matches move on
        {"one\ntwo", "^t", false, false, true, spans({{4, 5}})},              // "^" at a line break
    };
    for (const Case& c : cases)
        EXPECT_EQ(findInText(QString::fromUtf8(c.text), QString::fromUtf8(c.query), c.caseSensitive, c.wholeWord,
                             c.regex, FindReplace::kMaxMatches),
                  c.expected)
            << c.text << " / " << c.query;
    QString error;
    EXPECT_TRUE(findInText("abc", "(", false, false, true, 10, &error).empty());
    EXPECT_TRUE(error.startsWith("Regex error: ")) << error.toStdString();
    EXPECT_EQ(findInText(QString(20000, 'a'), "a*?", false, false, true, FindReplace::kMaxMatches).size(),
              std::size_t(FindReplace::kMaxMatches));
}

TEST(FindReplace, MatchesAcrossBlocksInDocumentOrder) {
    RichEditorRig rig("alpha beta\n\n- beta item\n\n- [ ] beta task\n");
    insertBlock(rig, QVTableNode::create(QStringLiteral("t1"), {{k::AttributedText("beta"), k::AttributedText("x")},
                                                                {k::AttributedText("y beta"), k::AttributedText("beta")}}));
    insertBlock(rig, QVCollapsibleBlockNode::create(QStringLiteral("f1"), k::AttributedText("beta title"),
                                                    k::AttributedText("hidden beta"), false));
    FindReplace& f = rig.editor->find();
    EXPECT_EQ(rig.controller.findAll(QStringLiteral("beta")), 8);
    const std::vector<FindMatch>& m = f.matches();
    EXPECT_EQ(m[3].where, FindMatch::Where::tableCell);
    EXPECT_EQ(std::make_pair(m[4].row, m[4].col), std::make_pair(1, 0));
    EXPECT_EQ(std::make_pair(m[5].row, m[5].col), std::make_pair(1, 1));
    EXPECT_EQ(m[6].where, FindMatch::Where::collapsibleTitle);
    EXPECT_EQ(m[7].where, FindMatch::Where::collapsibleContent);  // a folded block is searched too
    // The first match is selected; next from the last wraps to the first, previous back.
    EXPECT_EQ(rig.editor->composer().selection()->extent, k::DocumentPosition::text(rig.id(0), 10));
    EXPECT_EQ(f.counterText(), "1/8");
    EXPECT_EQ(rig.controller.findPrev(), 7);
    EXPECT_EQ(rig.controller.findNext(), 0);
    // A match in a table selects the whole table.
    for (int i = 0; i < 3; ++i) rig.controller.findNext();
    EXPECT_EQ(rig.editor->composer().selection()->base, rig.doc().beginningOf(rig.doc().nodeById("t1")));
}

TEST(FindReplace, ReplaceKeepsFormattingAndKinds) {
    RichEditorRig rig("- **bold** item one\n\n- [ ] *task* one\n");
    FindReplace& f = rig.editor->find();
    rig.controller.findAll(QStringLiteral("one"));
    f.replaceCurrent(QStringLiteral("1"));
    EXPECT_EQ(rig.text(0), "bold item 1");
    EXPECT_EQ(rig.block(0)->kind(), k::NodeKind::listItem);
    EXPECT_TRUE(rig.has(0, 0, k::Attribution::named(k::attr::bold)));
    // The selection moved on to the match that followed.
    EXPECT_EQ(f.counterText(), "1/1");
    EXPECT_EQ(rig.editor->composer().selection()->base.nodeId, rig.id(1));
    f.replaceCurrent(QStringLiteral("a much longer text"));
    EXPECT_EQ(rig.text(1), "task a much longer text");
    EXPECT_EQ(rig.block(1)->kind(), k::NodeKind::task);
    EXPECT_TRUE(rig.has(1, 0, k::Attribution::named(k::attr::italics)));
    EXPECT_EQ(f.counterText(), "0/0");
    rig.controller.undo();
    EXPECT_EQ(rig.text(1), "task one");
}

TEST(FindReplace, ReplaceAllInTablesAndFoldsOneNodeEach) {
    RichEditorRig rig("cat and cat\n");
    insertBlock(rig, QVTableNode::create(QStringLiteral("t1"), {{k::AttributedText("cat"), k::AttributedText("a cat")},
                                                                {k::AttributedText("dog"), k::AttributedText("cat")}}));
    insertBlock(rig, QVCollapsibleBlockNode::create(QStringLiteral("f1"), k::AttributedText("cat"),
                                                    k::AttributedText("one cat"), true));
    int changes = 0;
    rig.doc().addListener([&](const k::DocumentChangeLog&) { ++changes; });
    FindReplace& f = rig.editor->find();
    f.open(true, QStringLiteral("cat"));
    f.replaceAll(QStringLiteral("cat"), QStringLiteral("cats"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rig.text(0), "cats and cats");
    const auto* table = dynamic_cast<const QVTableNode*>(rig.doc().nodeById("t1").get());
    EXPECT_EQ(table->cellAt(0, 1).text(), "a cats");
    EXPECT_EQ(table->cellAt(1, 1).text(), "cats");
    const auto* fold = dynamic_cast<const QVCollapsibleBlockNode*>(rig.doc().nodeById("f1").get());
    EXPECT_EQ(fold->titleText().text(), "cats");
    EXPECT_EQ(fold->contentText().text(), "one cats");
    EXPECT_TRUE(f.matches().empty());
    // The replacement holds the query: the panel's search afterwards finds what is left.
    EXPECT_EQ(f.findAll(QStringLiteral("cat")), 7);
}

TEST(FindReplace, PanelKeysAndErrors) {
    RichEditorRig rig("Find me, find me\n");
    rig.select(0, 0, 0, 4);
    rig.key(Qt::Key_F, Qt::ControlModifier);
    FindReplace& f = rig.editor->find();
    ASSERT_TRUE(f.isOpen());
    FindReplacePanel* panel = f.panel();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(panel->queryField()->text(), "Find");  // the selection became the query
    EXPECT_EQ(panel->counter()->text(), "1/2");
    EXPECT_FALSE(panel->replaceField()->isVisible());
    QTest::keyClick(panel->queryField(), Qt::Key_F3);
    EXPECT_EQ(panel->counter()->text(), "2/2");
    QTest::keyClick(panel->queryField(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(panel->counter()->text(), "1/2");
    QTest::keyClick(panel->queryField(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(panel->replaceField()->isVisible());
    // A bad pattern shows the error and no match; the next search clears it.
    panel->button("regex")->click();
    panel->queryField()->clear();
    QTest::keyClicks(panel->queryField(), "(");
    EXPECT_EQ(panel->counter()->text(), "1/2");  // regular expressions wait 150 ms
    rig.settle(FindReplace::kRegexDebounceMs);
    EXPECT_EQ(panel->counter()->text(), "0/0");
    EXPECT_TRUE(panel->errorLabel()->text().startsWith("Regex error: "));
    QTest::keyClicks(panel->queryField(), "m)e");
    rig.settle(FindReplace::kRegexDebounceMs);
    EXPECT_EQ(panel->counter()->text(), "1/2");
    EXPECT_TRUE(panel->errorLabel()->text().isEmpty());
    QTest::keyClick(panel->queryField(), Qt::Key_Escape);
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(panel->isVisible());
    // Reopening keeps the query.
    rig.caretAt(0, 0);
    rig.key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(panel->queryField()->text(), "(m)e");
    EXPECT_EQ(f.matches().size(), 2u);
}

TEST(FindReplace, NoSelectionToolbarWhileThePanelIsOpen) {
    RichEditorRig rig("alpha beta alpha\n");
    SelectionToolbar& toolbar = rig.editor->formattingTools().toolbar();
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) rig.settle(SelectionToolbar::kRangeReportDelayMs);
    };
    rig.select(0, 6, 0, 10);
    settle();
    ASSERT_TRUE(toolbar.isShown());  // a range selection shows it
    EXPECT_EQ(rig.controller.findAll(QStringLiteral("alpha")), 2);
    settle();
    EXPECT_FALSE(toolbar.isShown());  // the selected match does not bring it back
    rig.controller.findNext();
    settle();
    EXPECT_FALSE(toolbar.isShown());
    rig.editor->find().dismiss();
    rig.select(0, 6, 0, 10);
    settle();
    EXPECT_TRUE(toolbar.isShown());
}

TEST(FindReplace, ThePanelStaysInsideTheEditorAtEveryWidth) {
    RichEditorRig rig("text\n");
    rig.editor->find().open(true);
    FindReplacePanel* panel = rig.editor->find().panel();
    // width of the editor -> the panel's width (24 px in from the right where 420 px fit)
    const std::pair<int, int> cases[] = {{1000, 620}, {600, 552}, {468, 420}, {400, 384}, {300, 284}};
    for (const auto& [editorWidth, panelWidth] : cases) {
        SCOPED_TRACE(editorWidth);
        rig.editor->resize(editorWidth, 600);
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->width(), panelWidth);
        EXPECT_GE(panel->x(), 8);
        EXPECT_LE(panel->x() + panel->width(), editorWidth - 8);
    }
}

TEST(FindReplace, ControlsHaveNamesInBothLanguages) {
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l(QString::fromLatin1(lang));
        RichEditorRig rig("text\n");
        rig.editor->find().open(true);
        FindReplacePanel* panel = rig.editor->find().panel();
        for (QToolButton* b : panel->findChildren<QToolButton*>()) EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
        for (QLineEdit* e : panel->findChildren<QLineEdit*>()) EXPECT_FALSE(e->accessibleName().isEmpty());
        EXPECT_EQ(panel->button("next")->accessibleName(), QString::fromUtf8(lang == QByteArray("zh") ? "下一步" : "Next"));
    }
}
