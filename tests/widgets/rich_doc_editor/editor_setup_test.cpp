// The rich editor's set-up rules: the runtime font size, the footer's word count, and
// input-method text over a selected range.

#include "editor_rig.h"
#include "note_blocks_rig.h"
#include "qstring_printer.h"
#include "widgets/rich_doc_editor/word_count.h"

#include <QInputMethodEvent>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

TEST(EditorSetUp, RuntimeFontSizeIsClamped) {
    const std::pair<double, double> cases[] = {{1, 2}, {500, 128}, {16, 16}, {17.5, 17.5}};
    for (const auto& [given, runtime] : cases) {
        Rig rig("text\n", [given](RichDocEditorConfig& c) { c.fontSize = given; });
        EXPECT_EQ(rig.editor->runtimeFontSize(), runtime) << given;
    }
    // 16 and 16.0 are the same size: no new style.
    Rig rig("text\n");
    const int builds = rig.editor->buildCount();
    auto c = rig.editor->configuration();
    c.fontSize = 16.0;
    rig.editor->setConfiguration(c);
    EXPECT_EQ(rig.editor->buildCount(), builds);
    // A zoomed size survives a configuration that leaves the font size alone (new outside
    // text, say) and gives way to a new configured size.
    rig.editor->setRuntimeFontSize(20);
    c.initialMarkdown = "other\n";
    rig.editor->setConfiguration(c);
    EXPECT_EQ(rig.editor->runtimeFontSize(), 20);
    c.fontSize = 1;
    rig.editor->setConfiguration(c);
    EXPECT_EQ(rig.editor->runtimeFontSize(), 2);
}

TEST(EditorSetUp, WordCount) {
    const std::pair<const char*, int> cases[] = {
        {"", 0},
        {"one two  three", 3},
        {"\u200b", 0},                // a caret paragraph
        {"a\u200bb", 1},              // a mark inside a word does not split it
        {"你好世界", 4},              // each CJK character
        {"Hello 世界, ok", 5},         // the comma stands alone between spaces
        {"don't stop-now", 2},        // only white space separates
        {"x \ufffc y", 2},            // an inline formula's placeholder
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(countWords(QString::fromUtf8(text)), words) << text;
    // The footer hears of a change on the draft tick and of a new title after the next frame.
    std::vector<int> heard;
    Rig rig("one two\n\nthree\n", [&](RichDocEditorConfig& c) { c.onWordCountChanged = [&](int n) { heard.push_back(n); }; });
    rig.caretAt(1, 5);
    rig.type(" four");
    rig.settle(1000);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), 4);
    heard.clear();
    auto c = rig.editor->configuration();
    c.noteTitle = "Renamed";
    rig.editor->setConfiguration(c);
    rig.editor->flushAfterFrame();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), 4);
}

// The counter reuses the counts of nodes it met before: each change of the list, by value,
// by shape or by identity, still gives the count of a fresh counter.
TEST(EditorSetUp, WordCountAfterEditsInsertsMovesAndDeletes) {
    auto p = [](const char* id, const char* text) { return kit::ParagraphNode::create(id, kit::AttributedText(text)); };
    const kit::NodePtr a = p("a", "one two"), b = p("b", "three"), c = p("c", "four five six");
    const kit::NodePtr rule = kit::HorizontalRuleNode::create("r");
    const std::vector<std::vector<kit::NodePtr>> steps = {
        {a, b, c},
        {a, p("b", "three and more"), c},  // a new object under the same id, in place
        {a, rule, b, c},                   // a node without text in between
        {p("n", "new"), a, b, c},          // one in front shifts every place
        {c, b, a},                         // moved
        {a, c},                            // one gone
        {p("c", "x"), p("a", "y z")},      // new objects, moved as well
        {},
        {a, b},
    };
    DocumentWordCounter counter;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        DocumentWordCounter fresh;
        EXPECT_EQ(counter.count(steps[i]), fresh.count(steps[i])) << "step " << i;
    }
}

// A large note's blocks are written for the drafts and its words counted in slices after it
// shows, each slice its own turn of the event loop. Typing meanwhile loses nothing: the draft
// timer waits for the last slice and then sends the edit, as does the first draft of a note
// that has no stored document yet; a flush does not wait.
TEST(EditorSetUp, ALargeDocumentIsTakenInSlicesAfterItShows) {
    const int n = 3 * RichDocEditor::kWarmUpSliceNodes + 17;
    std::vector<json::Object> blocks;
    for (int i = 0; i < n; ++i) blocks.push_back(block(QStringLiteral("b%1").arg(i), "paragraph", QStringLiteral("word %1 more").arg(i)));
    const auto draft = std::make_shared<const json::Object>(draftOf(blocks));
    enum class Way { tick, firstDraft, flush };
    for (const Way way : {Way::tick, Way::firstDraft, Way::flush}) {
        const bool flushAtOnce = way == Way::flush;
        std::vector<int> heard;
        Rig rig({}, [&](RichDocEditorConfig& c) {
            c.initialDraftMap = draft;
            c.forceInitialDraftEmit = way == Way::firstDraft;
            c.onWordCountChanged = [&](int words) { heard.push_back(words); };
        });
        rig.clock->advance(RichDocEditor::kAsyncPauseMs);  // the placeholder's pause
        ASSERT_EQ(int(rig.editor->bodyNodes().size()), n);
        ASSERT_TRUE(rig.editor->isWarmingUp());
        heard.clear();  // the placeholder's count
        bool sentWhileWarming = false;
        QObject::connect(rig.editor.get(), &RichDocEditor::draftEmitted, [&] { sentWhileWarming |= rig.editor->isWarmingUp(); });
        QCoreApplication::processEvents();
        EXPECT_TRUE(rig.editor->isWarmingUp());  // a turn takes a slice, not the whole document
        EXPECT_TRUE(heard.empty());               // the count waits for the last slice
        rig.caretAt(0, 11);
        rig.type(" extra");
        if (flushAtOnce) {
            ASSERT_TRUE(rig.editor->isWarmingUp());
            const std::size_t before = rig.drafts.size();
            EXPECT_TRUE(rig.controller.flushDraftNow());
            ASSERT_EQ(rig.drafts.size(), before + 1);
            EXPECT_TRUE(rig.drafts.back().contains("word 0 more extra"));
            continue;
        }
        if (way == Way::firstDraft) {
            // The first draft right after the last slice, with the clock standing still (no
            // tick ran): the document as it stands, the edit made meanwhile in it.
            for (int turns = 0; rig.editor->isWarmingUp() && turns < 100; ++turns) QCoreApplication::processEvents();
            rig.editor->flushAfterFrame();
            ASSERT_EQ(rig.drafts.size(), 1u);
            EXPECT_TRUE(rig.drafts.back().contains("word 0 more extra"));
        }
        for (int i = 0; i < 20 && (rig.drafts.empty() || !rig.drafts.back().contains("extra")); ++i) rig.settle(500);
        EXPECT_FALSE(rig.editor->isWarmingUp());
        EXPECT_FALSE(sentWhileWarming);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), 3 * n + 1);
        ASSERT_FALSE(rig.drafts.empty());
        const json::Object sent = json::parseObject(rig.drafts.back());
        EXPECT_EQ(sent.at("doc").at("root").as_array().size(), std::size_t(n));
        EXPECT_TRUE(rig.drafts.back().contains("word 0 more extra"));
    }
}

TEST(EditorSetUp, InputMethodTextReplacesASelectedRange) {
    Rig rig("hello world\n");
    const QString id = rig.node(0)->id();
    rig.editor->composer().setSelection(k::DocumentSelection{k::DocumentPosition::text(id, 0), k::DocumentPosition::text(id, 5)});
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(&rig.view(), &commit);
    EXPECT_EQ(rig.node(0)->text()->text(), "你好 world");
    // A collapsed caret: the text goes in at the caret.
    QInputMethodEvent more;
    more.setCommitString(QStringLiteral("!"));
    QApplication::sendEvent(&rig.view(), &more);
    EXPECT_EQ(rig.node(0)->text()->text(), "你好! world");
}

// A note that ends in a block whose Enter makes no new paragraph (code, a diagram, a rule)
// opens with an empty paragraph after it; one that ends in text opens as it is.
TEST(EditorSetUp, ANoteEndingInABlockOpensWithAParagraphAfterIt) {
    const struct {
        const char* md;
        std::size_t blocks;
        bool emptyLast;
    } cases[] = {
        {"```\nlet a\n```\n", 2, true}, {"```mermaid\ngraph TD\n```\n", 2, true},
        {"text\n\n---\n", 3, true},     {"text\n", 1, false},
        {"- item\n", 1, false},  // a list item takes the caret itself
    };
    for (const auto& c : cases) {
        Rig rig(QString::fromUtf8(c.md));
        const auto body = rig.editor->bodyNodes();
        ASSERT_EQ(body.size(), c.blocks) << c.md << rig.texts().join("|").toStdString();
        EXPECT_EQ(RichDocEditor::isPlainEmptyParagraph(*body.back()), c.emptyLast) << c.md;
    }
}

TEST(EditorSetUp, ACodeBlockAtTheNoteEndIsLeftByArrowOrClickBelowIt) {
    Rig rig("```\nlet a\nlet b\n```\n");
    ASSERT_TRUE(RichDocEditor::isCodeBlockNode(*rig.node(0)));
    ASSERT_EQ(rig.editor->bodyNodes().size(), 2u);
    rig.caretAt(0, 11);
    rig.key(Qt::Key_Down);
    ASSERT_TRUE(rig.selection());
    EXPECT_EQ(rig.selection()->extent.nodeId, rig.node(1)->id());
    rig.type("after");
    EXPECT_EQ(rig.texts(), QStringList({"let a\nlet b", "after"}));
    EXPECT_FALSE(RichDocEditor::isCodeBlockNode(*rig.node(1)));

    // A click in the empty page under the last block lands after the code, not in it.
    Rig click("```\nlet a\n```\n");
    ASSERT_EQ(click.editor->bodyNodes().size(), 2u);
    click.caretAt(0, 0);
    QWidget* viewport = click.view().viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(60, viewport->height() - 6));
    click.settle(0);
    ASSERT_TRUE(click.selection());
    EXPECT_EQ(click.selection()->extent.nodeId, click.node(1)->id());
}

TEST(EditorSetUp, MakingTheLastParagraphCodeLeavesAParagraphAfterIt) {
    Rig rig("intro\n\nlast\n");
    rig.caretAt(1, 2);
    rig.controller.fenceCode();
    ASSERT_TRUE(RichDocEditor::isCodeBlockNode(*rig.node(1)));
    ASSERT_EQ(rig.texts(), QStringList({"intro", "last", ""}));
    rig.key(Qt::Key_Down);
    rig.type("x");
    EXPECT_EQ(rig.texts(), QStringList({"intro", "last", "x"}));
}
