// The rich editor's keys, driven by real key events on the view (the key handler and
// the action chain together): shortcuts, zoom, smart Enter, atomic deletion, list and
// task keys, and the keys left to an embedded block.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/note_header_footer.h"
#include "qstring_printer.h"
#include "rich_editor_rig.h"
#include "settle.h"
#include "widgets/rich_doc_editor/editor_keys.h"
#include "widgets/rich_doc_editor/find_replace.h"

#include <QClipboard>
#include <QMimeData>
#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using skerrow::testing::RichEditorRig;
namespace k = skerrow::kit;

namespace {

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

std::optional<k::DocumentSelection> selection(RichEditorRig& rig) { return rig.editor->composer().selection(); }

int caretOffset(RichEditorRig& rig) { return selection(rig)->extent.offset(); }

}  // namespace

TEST(EditorKeys, ShortcutsReachTheirCommands) {
    using Check = std::function<bool(RichEditorRig&)>;
    auto kind = [](k::NodeKind want) { return [want](RichEditorRig& r) { return r.block(1)->kind() == want; }; };
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        Check check;
    };
    const Case cases[] = {
        {"quote", Qt::Key_ParenLeft, kCtrl | Qt::ShiftModifier,
         [](RichEditorRig& r) { return r.block(1)->blockType() == k::blocktype::blockquote; }},
        {"bullets", Qt::Key_Asterisk, kCtrl | Qt::ShiftModifier, kind(k::NodeKind::listItem)},
        {"numbers", Qt::Key_Ampersand, kCtrl | Qt::ShiftModifier,
         [](RichEditorRig& r) {
             const auto item = std::dynamic_pointer_cast<const k::ListItemNode>(r.block(1));
             return item && item->listType() == k::ListType::ordered;
         }},
        {"task", Qt::Key_T, kCtrl, kind(k::NodeKind::task)},
        {"code block", Qt::Key_AsciiTilde, kCtrl | Qt::ShiftModifier,
         [](RichEditorRig& r) { return qvBlockTypeOf(*r.block(1)) == "code_block"; }},
        {"heading 3", Qt::Key_3, kCtrl | Qt::AltModifier,
         [](RichEditorRig& r) { return RichDocEditor::headingLevelOf(*r.block(1)) == 3; }},
        {"body text", Qt::Key_0, kCtrl | Qt::AltModifier,
         [](RichEditorRig& r) { return !RichDocEditor::headingLevelOf(*r.block(2)) && r.text(2) == "head"; }},
        {"move up", Qt::Key_Up, Qt::AltModifier, [](RichEditorRig& r) { return r.text(0) == "text"; }},
        {"move down", Qt::Key_Down, Qt::AltModifier, [](RichEditorRig& r) { return r.text(2) == "text"; }},
    };
    for (const Case& c : cases) {
        RichEditorRig rig("first\n\ntext\n\n## head\n");
        rig.caretAt(QByteArray(c.name) == "body text" ? 2 : 1, 2);
        rig.key(c.key, c.mods);
        EXPECT_TRUE(c.check(rig)) << c.name;
    }
    // Alignment goes to the selection toolbar's command when there is one.
    RichEditorRig rig("text\n");
    QString aligned;
    rig.editor->keys().hooks().setBlockAlign = [&](const QString& a) { aligned = a; };
    rig.key(Qt::Key_E, kCtrl);
    EXPECT_EQ(aligned, "center");
    EXPECT_EQ(rig.text(0), "text");
}

// The window's keys pass through the editor untouched, so that they reach the window: the
// editor matches its own keys with their exact modifiers.
TEST(EditorKeys, TheWindowsKeysGoOnToTheWindow) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } cases[] = {
        {"quit", Qt::Key_Q, kCtrl},
        {"Ctrl+Shift+Q", Qt::Key_Q, kCtrl | Qt::ShiftModifier},
        {"version history", Qt::Key_H, kCtrl | Qt::ShiftModifier},
        {"duplicate", Qt::Key_D, kCtrl | Qt::ShiftModifier},
        {"export", Qt::Key_E, kCtrl | Qt::ShiftModifier},
        {"quick reminder", Qt::Key_R, kCtrl | Qt::ShiftModifier},
        {"Ctrl+Alt+=", Qt::Key_Equal, kCtrl | Qt::AltModifier},
    };
    for (const auto& c : cases) {
        RichEditorRig rig("first\n\ntext\n");
        QString aligned;
        rig.editor->keys().hooks().setBlockAlign = [&](const QString& a) { aligned = a; };
        rig.caretAt(1, 2);
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        QApplication::sendEvent(&rig.view(), &press);
        EXPECT_FALSE(press.isAccepted()) << c.name;
        EXPECT_NE(rig.block(1)->blockType(), k::blocktype::blockquote) << c.name;
        EXPECT_TRUE(aligned.isEmpty()) << c.name;
        EXPECT_FALSE(rig.editor->find().isOpen()) << c.name;
        EXPECT_EQ(rig.text(1), "text") << c.name;
    }
}

TEST(EditorKeys, InlineCodeAndZoom) {
    std::vector<double> sizes;
    RichEditorRig rig("some text\n", [&](RichDocEditorConfig& c) {
        c.fontSize = 127;
        c.onFontSizeChanged = [&](double s) { sizes.push_back(s); };
    });
    rig.select(0, 0, 0, 4);
    rig.key(Qt::Key_QuoteLeft, kCtrl);
    EXPECT_TRUE(rig.has(0, 0, k::Attribution::named(k::attr::inlineCode)));
    rig.key(Qt::Key_Equal, kCtrl);
    rig.key(Qt::Key_Plus, kCtrl | Qt::KeypadModifier);  // at 128 already: nothing
    EXPECT_EQ(sizes, std::vector<double>({128}));
    rig.key(Qt::Key_Minus, kCtrl);
    rig.key(Qt::Key_Minus, kCtrl);
    rig.key(Qt::Key_0, kCtrl);  // reset to the configured size
    EXPECT_EQ(sizes, std::vector<double>({128, 127, 126, 127}));
    EXPECT_EQ(rig.editor->runtimeFontSize(), 127);
    EXPECT_EQ(rig.text(0), "some text");
}

TEST(EditorKeys, EnterInStructuredBlocks) {
    {  // A code block takes a line break; the caret lands after it.
        RichEditorRig rig("```\nab\n```\n\nafter\n");
        ASSERT_EQ(qvBlockTypeOf(*rig.block(0)), "code_block");
        rig.caretAt(0, 1);
        rig.key(Qt::Key_Return);
        EXPECT_EQ(rig.text(0), "a\nb");
        EXPECT_EQ(rig.editor->bodyNodes().size(), 2u);
        EXPECT_EQ(selection(rig)->extent.nodeId, rig.id(0));
        EXPECT_EQ(caretOffset(rig), 2);
    }
    {  // An empty heading becomes body text; an empty quote line ends the quote.
        RichEditorRig rig("## \u200b\n\n> \u200b\n");
        rig.caretAt(0, 0);
        rig.key(Qt::Key_Return);
        EXPECT_FALSE(RichDocEditor::headingLevelOf(*rig.block(0)));
        rig.caretAt(1, 0);
        ASSERT_EQ(rig.block(1)->blockType(), k::blocktype::blockquote);
        rig.key(Qt::Key_Return);
        EXPECT_NE(rig.block(1)->blockType(), k::blocktype::blockquote);
        EXPECT_EQ(rig.editor->bodyNodes().size(), 2u);
    }
    {  // A quote splits into two quote lines.
        RichEditorRig rig("> one two\n");
        rig.caretAt(0, 3);
        rig.key(Qt::Key_Return);
        EXPECT_EQ(rig.texts(), QStringList({"one", " two"}));
        EXPECT_EQ(rig.block(1)->blockType(), k::blocktype::blockquote);
        EXPECT_EQ(selection(rig)->extent, k::DocumentPosition::text(rig.id(1), 0));
    }
    {  // Ctrl+Enter ticks a task; Enter at its end starts a new open task.
        RichEditorRig rig("- [ ] task\n");
        rig.caretAt(0, 4);
        rig.key(Qt::Key_Return, kCtrl);
        EXPECT_TRUE(std::static_pointer_cast<const k::TaskNode>(rig.block(0))->isCompleted());
        rig.key(Qt::Key_Return);
        ASSERT_EQ(rig.editor->bodyNodes().size(), 2u);
        EXPECT_EQ(rig.block(1)->kind(), k::NodeKind::task);
        EXPECT_FALSE(std::static_pointer_cast<const k::TaskNode>(rig.block(1))->isCompleted());
    }
}

TEST(EditorKeys, SmartListEnter) {
    struct Case {
        const char* text;
        int caret;
        std::vector<const char*> after;
        int caretBlock;
        int caretOffset;
    };
    const Case cases[] = {
        {"2) some text", 12, {"2) some text", "3) "}, 1, 3},     // the number goes on
        {"9) nine", 7, {"9) nine", "10) "}, 1, 4},               // ... past a digit
        {"  2)\titem", 9, {"  2)\titem", "  3) "}, 1, 5},        // any space after ")", the indent kept
        {"3) split here", 8, {"3) split", "4)  here"}, 1, 3},    // the rest of the line follows
        {"2) ", 3, {""}, 0, 0},                                  // an empty numbered item ends the list
        {"99999999999999999999) x", 23, {"99999999999999999999) x", "1) "}, 1, 3},  // too long to count
        {"2)item", 6, {"2)item", ""}, 1, 0},                     // no space: plain text
        {"x 2) item", 9, {"x 2) item", ""}, 1, 0},               // not at the line's start
        {"• one", 5, {"• one", "• "}, 1, 2},                     // a bullet goes on
        {"• ", 2, {""}, 0, 0},                                   // an empty item ends the list
        {"first\n• ", 8, {"first\n"}, 0, 6},                    // ... on a later line too
        {"☐ todo", 6, {"☐ todo", "☐ "}, 1, 2},
        {"☑ done", 4, {"☑ do", "☑ ne"}, 1, 2},                  // a ticked box stays ticked
        {"• one\nlast line", 5, {"• one", "• \nlast line"}, 1, 2},  // the lines after follow
        {"intro\n• a\n• b\nend", 9, {"intro\n• a", "• \n• b\nend"}, 1, 2},
    };
    for (const Case& c : cases) {
        RichEditorRig rig("x\n");
        rig.editor->setParagraphText(rig.id(0), QString::fromUtf8(c.text));
        rig.caretAt(0, c.caret);
        rig.key(Qt::Key_Return);
        QStringList expected;
        for (const char* t : c.after) expected << QString::fromUtf8(t);
        EXPECT_EQ(rig.texts(), expected) << c.text;
        EXPECT_EQ(selection(rig)->extent, k::DocumentPosition::text(rig.id(c.caretBlock), c.caretOffset)) << c.text;
    }
}

TEST(EditorKeys, AtomicDeletionSelectsBlocksWithContentFirst) {
    {  // Backspace after a code block: selected by the first press, gone after the second.
        RichEditorRig rig("```\ncode\n```\n\nafter\n");
        rig.caretAt(1, 0);
        rig.key(Qt::Key_Backspace);
        ASSERT_EQ(rig.editor->bodyNodes().size(), 2u);
        EXPECT_EQ(selection(rig)->base, k::DocumentPosition::text(rig.id(0), 0));
        EXPECT_EQ(selection(rig)->extent, k::DocumentPosition::text(rig.id(0), 4));
        rig.key(Qt::Key_Backspace);
        EXPECT_EQ(rig.texts(), QStringList({"after"}));
    }
    {  // A rule goes at once, from either side.
        RichEditorRig rig("one\n\n---\n\ntwo\n");
        ASSERT_EQ(rig.editor->bodyNodes().size(), 3u);
        rig.caretAt(2, 0);
        rig.key(Qt::Key_Backspace);
        EXPECT_EQ(rig.texts(), QStringList({"one", "two"}));
    }
    {  // Delete at the end of a paragraph before a formula block.
        RichEditorRig rig("one\n\n$$\nx^2\n$$\n\ntwo\n");
        ASSERT_EQ(qvBlockTypeOf(*rig.block(1)), "math_block");
        rig.caretAt(0, 3);
        rig.key(Qt::Key_Delete);
        EXPECT_EQ(rig.editor->bodyNodes().size(), 3u);
        rig.key(Qt::Key_Delete);
        EXPECT_EQ(rig.texts(), QStringList({"one", "two"}));
    }
}

TEST(EditorKeys, RawLinksAreDeletedWhole) {
    RichEditorRig rig("x\n");
    rig.editor->setParagraphText(rig.id(0), QStringLiteral("see [text](http://a.example) end"));
    rig.caretAt(0, 28);  // just after the ")"
    rig.key(Qt::Key_Backspace);
    EXPECT_EQ(selection(rig)->base.offset(), 4);
    EXPECT_EQ(selection(rig)->extent.offset(), 28);
    rig.key(Qt::Key_Backspace);
    EXPECT_EQ(rig.text(0), "see  end");
}

TEST(EditorKeys, ArrowsStepOverRawLinkBracketsWhole) {
    // "a [[Note|shown]] b [text](http://x.y) c"
    //  0123456789...
    const QString text = QStringLiteral("a [[Note|shown]] b [text](http://x.y) c");
    const int wikiOpen = 2, wikiClose = int(text.indexOf("]]")), webOpen = int(text.indexOf("[text")),
              mid = int(text.indexOf("](")), close = int(text.indexOf(')'));
    struct Case {
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int to;
    };
    const std::vector<Case> cases = {
        {wikiOpen, Qt::Key_Right, Qt::NoModifier, wikiOpen + 2},          // before "[[": past both
        {wikiOpen + 1, Qt::Key_Right, Qt::NoModifier, wikiOpen + 2},      // between them: one step
        {wikiClose, Qt::Key_Right, Qt::NoModifier, wikiClose + 2},        // before "]]"
        {wikiClose + 2, Qt::Key_Left, Qt::NoModifier, wikiClose},         // after "]]": before both
        {wikiOpen + 2, Qt::Key_Left, Qt::NoModifier, wikiOpen},           // after "[["
        {mid, Qt::Key_Right, Qt::NoModifier, close + 1},                  // on "](": past the ")"
        {close + 1, Qt::Key_Left, Qt::NoModifier, mid + 1},               // after ")": just after "]"
        {webOpen, Qt::Key_Right, Qt::NoModifier, webOpen + 1},
        {wikiOpen, Qt::Key_Right, Qt::ShiftModifier, wikiOpen + 2},       // Shift: still a caret
        {wikiOpen + 4, Qt::Key_Right, Qt::NoModifier, wikiOpen + 5},      // inside the target: plain
        {0, Qt::Key_Right, Qt::NoModifier, 1},
    };
    for (const Case& c : cases) {
        RichEditorRig rig("x\n");
        rig.editor->setParagraphText(rig.id(0), text);
        rig.caretAt(0, c.from);
        rig.key(c.key, c.mods);
        ASSERT_TRUE(selection(rig)) << c.from;
        EXPECT_TRUE(selection(rig)->isCollapsed()) << c.from;
        EXPECT_EQ(selection(rig)->extent.offset(), c.to) << c.from << " " << int(c.key);
        EXPECT_EQ(rig.text(0), text);
    }
    // In a list item the brackets are ordinary characters.
    RichEditorRig list("- [[Note]]\n");
    list.caretAt(0, 0);
    list.key(Qt::Key_Right);
    EXPECT_EQ(selection(list)->extent.offset(), 1);
}

TEST(EditorKeys, BackspaceTakesRawLinkSyntaxWholeButAddressWordsOneByOne) {
    const QString text = QStringLiteral("a [[Note]] b [text](http://x.y) c");
    struct Case {
        int caret;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::optional<std::pair<int, int>> selected;  // none: one character went
    };
    const int wikiEnd = int(text.indexOf("]]")) + 2, web = int(text.indexOf("[text")), close = int(text.indexOf(')')) + 1;
    const std::vector<Case> cases = {
        {wikiEnd, Qt::Key_Backspace, Qt::NoModifier, std::pair{2, wikiEnd}},
        {2, Qt::Key_Delete, Qt::NoModifier, std::pair{2, wikiEnd}},
        {close, Qt::Key_Backspace, Qt::NoModifier, std::pair{web, close}},
        {close, Qt::Key_Backspace, Qt::ControlModifier, std::pair{web, close}},  // any modifier
        {web + 3, Qt::Key_Backspace, Qt::NoModifier, std::nullopt},             // inside "text"
        {web + 1, Qt::Key_Delete, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        RichEditorRig rig("x\n");
        rig.editor->setParagraphText(rig.id(0), text);
        rig.caretAt(0, c.caret);
        rig.key(c.key, c.mods);
        if (c.selected) {
            EXPECT_EQ(rig.text(0), text) << c.caret;
            EXPECT_EQ(std::min(selection(rig)->base.offset(), selection(rig)->extent.offset()), c.selected->first) << c.caret;
            EXPECT_EQ(std::max(selection(rig)->base.offset(), selection(rig)->extent.offset()), c.selected->second) << c.caret;
        } else {
            EXPECT_EQ(rig.text(0).size(), text.size() - 1) << c.caret;
            EXPECT_TRUE(rig.text(0).contains("](http://x.y)")) << c.caret;
        }
    }
}

TEST(EditorKeys, TaskAndListIndentation) {
    RichEditorRig rig("- [ ] task\n\n- item\n\nplain\n");
    rig.caretAt(0, 1);
    rig.key(Qt::Key_Backtab, Qt::ShiftModifier);  // indent 0 stays 0
    EXPECT_EQ(rig.block(0)->indent(), 0);
    rig.key(Qt::Key_Tab);
    EXPECT_EQ(rig.block(0)->indent(), 1);
    rig.editor->kitEditor().execute(k::ReplaceNodeRequest{k::withIndent(rig.block(0), EditorKeys::kMaxTaskIndent)});
    rig.caretAt(0, 1);
    rig.key(Qt::Key_Tab);
    EXPECT_EQ(rig.block(0)->indent(), EditorKeys::kMaxTaskIndent);
    // Backspace at the start of an item outdents it, then makes it a paragraph.
    rig.caretAt(1, 0);
    rig.key(Qt::Key_Tab);
    rig.key(Qt::Key_Home);
    rig.key(Qt::Key_Backspace);
    EXPECT_EQ(rig.block(1)->kind(), k::NodeKind::listItem);
    EXPECT_EQ(rig.block(1)->indent(), 0);
    rig.key(Qt::Key_Backspace);
    EXPECT_EQ(rig.block(1)->kind(), k::NodeKind::paragraph);
    EXPECT_EQ(rig.text(1), "item");
    // Tab in a paragraph types four spaces.
    rig.caretAt(2, 0);
    rig.key(Qt::Key_Tab);
    EXPECT_EQ(rig.text(2), "    plain");
}

TEST(EditorKeys, UndoRedoSelectAllAndTheEmbeddedKeyboard) {
    int decorationUndos = 0;
    RichEditorRig rig("one\n", [&](RichDocEditorConfig& c) {
        c.onDecorationUndo = [&] { return ++decorationUndos == 1; };
        c.headerNode = NoteHeaderNode::create({.noteId = QStringLiteral("n"), .title = QStringLiteral("Title")});
    });
    rig.caretAt(0, 3);
    rig.type(" two");
    rig.settle(2000);
    rig.key(Qt::Key_Z, kCtrl);  // the decoration layer takes the first undo
    EXPECT_EQ(rig.text(0), "one two");
    EXPECT_EQ(decorationUndos, 1);
    rig.key(Qt::Key_Z, kCtrl);
    EXPECT_EQ(rig.text(0), "one");
    rig.key(Qt::Key_Y, kCtrl);
    EXPECT_EQ(rig.text(0), "one two");
    rig.key(Qt::Key_A, kCtrl);
    const auto sel = selection(rig);
    EXPECT_EQ(sel->base, k::DocumentPosition::text(rig.id(0), 0));  // the header is left out
    EXPECT_EQ(sel->extent, k::DocumentPosition::text(rig.id(0), 7));
    // While an embedded block has the keyboard, undo and select-all are its own.
    rig.editor->keys().setSuppressEditorCaret(true);
    rig.caretAt(0, 1);
    rig.key(Qt::Key_Z, kCtrl);
    rig.key(Qt::Key_A, kCtrl);
    EXPECT_EQ(rig.text(0), "one two");
    EXPECT_TRUE(selection(rig)->isCollapsed());
}

TEST(EditorKeys, EscapeClosesTheToolbarBeforeThePainter) {
    RichEditorRig rig("text\n");
    bool toolbar = true, painter = true;
    rig.editor->keys().hooks().dismissSelectionToolbar = [&] { return std::exchange(toolbar, false); };
    rig.editor->keys().hooks().disarmFormatPainter = [&] { return std::exchange(painter, false); };
    rig.key(Qt::Key_Escape);
    EXPECT_FALSE(toolbar);
    EXPECT_TRUE(painter);
    rig.key(Qt::Key_Escape);
    EXPECT_FALSE(painter);
}

TEST(EditorKeys, PlainPasteAndCopyKeys) {
    RichEditorRig rig("**bold** start\n");
    rig.select(0, 0, 0, 4);
    rig.key(Qt::Key_C, kCtrl);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "bold");
    rig.caretAt(0, 10);
    rig.key(Qt::Key_V, kCtrl | Qt::ShiftModifier);
    EXPECT_EQ(rig.text(0), "bold startbold");
    EXPECT_FALSE(rig.has(0, 11, k::Attribution::named(k::attr::bold)));
    EXPECT_FALSE(rig.editor->keys().ctrlVPasteBusy());
}

TEST(EditorKeys, ImageCaptionKeys) {
    RichEditorRig rig("before\n");
    rig.caretAt(0, 6);
    rig.editor->insertImage(QStringLiteral("att://p.png"));
    rig.settle();
    int cap = -1;
    for (int i = 0; i < int(rig.editor->bodyNodes().size()); ++i)
        if (qvBlockTypeOf(*rig.block(i)) == "image_caption") cap = i;
    ASSERT_GT(cap, 0);
    const QString imageId = rig.id(cap - 1);
    const auto count = rig.editor->bodyNodes().size();
    // Tab in a caption does nothing (no indent, no spaces).
    rig.caretAt(cap, 0);
    rig.key(Qt::Key_Tab);
    EXPECT_EQ(rig.text(cap), "");
    // Backspace at the start of a caption with text does nothing.
    rig.type("Cap");
    rig.caretAt(cap, 0);
    rig.key(Qt::Key_Backspace);
    rig.settle();
    EXPECT_EQ(rig.text(cap), "Cap");
    EXPECT_EQ(rig.editor->bodyNodes().size(), count);
    // In an empty caption it removes the caption and puts the caret on the image.
    rig.editor->kitEditor().execute(k::ReplaceNodeRequest{k::withText(rig.block(cap), k::AttributedText())});
    rig.caretAt(cap, 0);
    rig.key(Qt::Key_Backspace);
    rig.settle();
    EXPECT_EQ(rig.editor->bodyNodes().size(), count - 1);
    EXPECT_EQ(rig.editor->composer().selection()->extent.nodeId, imageId);
}

TEST(EditorKeys, CtrlVInAQuoteOrCodePastesPlainTextOnly) {
    for (const char* md : {"> quoted\n", "```\nquoted\n```\n\nafter\n"}) {
        RichEditorRig rig(QString::fromUtf8(md));
        auto* mime = new QMimeData;
        mime->setHtml(QStringLiteral("<p><b>rich</b></p><p>two</p>"));
        mime->setText(QStringLiteral("plain"));
        QGuiApplication::clipboard()->setMimeData(mime);
        const auto count = rig.editor->bodyNodes().size();
        rig.caretAt(0, 6);
        rig.key(Qt::Key_V, kCtrl);
        ASSERT_TRUE(test::settle([&] { return rig.text(0) != "quoted"; })) << md;
        EXPECT_EQ(rig.text(0), "quotedplain") << md;
        EXPECT_EQ(rig.editor->bodyNodes().size(), count) << md;
        EXPECT_FALSE(rig.has(0, 7, k::Attribution::named(k::attr::bold))) << md;
        EXPECT_FALSE(rig.editor->keys().ctrlVPasteBusy());
    }
}
