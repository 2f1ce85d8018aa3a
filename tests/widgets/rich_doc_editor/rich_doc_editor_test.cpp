// The rich editor as a widget: loading, typing with real key events, typed
// shortcuts, program edits that keep formatting, snapshot undo, outside Markdown
// under the editing guard, and the snapshot history's rules on a manual clock.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "models/document/draft_document.h"
#include "utils/json.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"
#include "editor_rig.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;
namespace k = skerrow::kit;


TEST(RichDocEditor, OpensMarkdownTypesAndEmitsDrafts) {
    Rig rig("# Title\n\nHello world\n");
    ASSERT_EQ(rig.texts(), QStringList({"Title", "Hello world"}));
    EXPECT_EQ(RichDocEditor::headingLevelOf(*rig.editor->bodyNodes()[0]), 1);
    EXPECT_FALSE(rig.controller.canUndo());  // one "init" snapshot, clean draft
    rig.caretAt(1, 5);
    rig.type(",");
    rig.type(" dear");
    EXPECT_EQ(rig.texts()[1], "Hello, dear world");
    rig.settle();
    ASSERT_FALSE(rig.drafts.empty());
    EXPECT_TRUE(rig.drafts.back().contains("Hello, dear world"));
    EXPECT_TRUE(rig.editor->exportMarkdown().contains("Hello, dear world"));
    EXPECT_TRUE(rig.controller.canUndo());
    // The kit's own history stays empty: one undo history.
    EXPECT_FALSE(rig.editor->kitEditor().history().canUndo());
}

TEST(RichDocEditor, DollarAmountsStayText) {
    Rig rig("costs $5 and $6\n");
    EXPECT_EQ(rig.texts(), QStringList({"costs $5 and $6"}));
    EXPECT_EQ(rig.editor->exportMarkdown(), "costs $5 and $6\n");
}

TEST(RichDocEditor, TypedShortcutsConvertBlocks) {
    struct Case {
        const char* typed;
        const char* blockType;
        const char* text;
        const char* markdown;
    };
    const Case cases[] = {{"# ", "header1", "body", "# body"},
                          {"### ", "header3", "body", "### body"},
                          {"> ", "blockquote", "body", "> body"},
                          {"####### ", "paragraph", "####### body", ""},
                          {"#x ", "paragraph", "#x body", ""},
                          {"\uFF03\uFF03 ", "header2", "body", "## body"},
                          {"  # ", "header1", "body", "# body"},
                          {">> ", "blockquote", "body", "> body"},
                          {"x> ", "paragraph", "x> body", ""}};
    for (const Case& c : cases) {
        Rig rig("body\n");
        rig.caretAt(0, 0);
        // Each character as the key event an input method or keyboard would send.
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            QKeyEvent press(QEvent::KeyPress, ch.unicode() < 128 ? int(ch.toUpper().unicode()) : int(Qt::Key_unknown),
                            Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&rig.view(), &press);
        }
        const auto node = rig.editor->bodyNodes()[0];
        EXPECT_EQ(node->text()->text().left(node->text()->text().size() - 0), QString::fromUtf8(c.text)) << c.typed;
        const auto level = RichDocEditor::headingLevelOf(*node);
        const QString type = level ? QStringLiteral("header%1").arg(*level)
                             : node->blockType().isEmpty() ? QStringLiteral("paragraph") : node->blockType();
        EXPECT_EQ(type, QString::fromUtf8(c.blockType)) << c.typed;
        EXPECT_TRUE(rig.editor->exportMarkdown().startsWith(QString::fromUtf8(c.markdown))) << c.typed;
    }
    // Enter at a heading's end: body text follows; in its middle, the text after the caret
    // becomes body text.
    {
        Rig rig("## Head\n");
        rig.caretAt(0, 2);
        rig.key(Qt::Key_Return);
        rig.key(Qt::Key_End);
        rig.key(Qt::Key_Return);
        rig.type("body");
        EXPECT_EQ(rig.editor->exportMarkdown(), "## He\nad\nbody\n");
    }
    // "---" and Enter: a rule, the caret in a new paragraph after it.
    Rig rig("one\n");
    rig.caretAt(0, 3);
    rig.key(Qt::Key_Return);
    rig.type("---");
    rig.key(Qt::Key_Return);
    rig.type("two");
    EXPECT_EQ(rig.texts(), QStringList({"one", QString(7, QChar(0x2015)), "two"}));
    EXPECT_TRUE(RuleMeta::marks(*rig.editor->bodyNodes()[1]));
    EXPECT_TRUE(rig.editor->exportMarkdown().contains("***")) << rig.editor->exportMarkdown().toStdString();
}

namespace {

// Each character as the key event a keyboard or input method sends, with a frame after it as in
// the running editor.
void typeKeys(Rig& rig, const QString& keys) {
    for (const QChar ch : keys) {
        QKeyEvent press(QEvent::KeyPress, ch.unicode() < 128 ? int(ch.toUpper().unicode()) : int(Qt::Key_unknown),
                        Qt::NoModifier, QString(ch));
        QApplication::sendEvent(&rig.view(), &press);
        rig.editor->flushAfterFrame();
    }
}

QString kindOf(const k::Node& n) {
    if (n.kind() == k::NodeKind::listItem)
        return static_cast<const k::ListItemNode&>(n).listType() == k::ListType::ordered ? "ordered" : "bullet";
    if (n.kind() == k::NodeKind::task) return static_cast<const k::TaskNode&>(n).isCompleted() ? "done task" : "task";
    if (RuleMeta::marks(n)) return "rule";
    if (const auto level = RichDocEditor::headingLevelOf(n)) return QStringLiteral("heading %1").arg(*level);
    if (n.blockType() == k::blocktype::blockquote) return "quote";
    return "paragraph";
}

}  // namespace

// List, task and rule shortcuts typed at a paragraph's start, and what stays text; undo right
// after a conversion gives the typed text back as a paragraph.
TEST(RichDocEditor, TypedListTaskAndRuleShortcuts) {
    const QString rule(7, QChar(0x2015));
    struct Case {
        const char* start;  // the paragraph's text; the caret at its start
        const char* typed;
        const char* kind;
        const char* text;
        const char* markdown;  // how the note starts in Markdown
        const char* undone = "paragraph";  // the kind one undo gives back
        const char* undoneText = nullptr;  // its text, when not what was typed before the start
    };
    const Case cases[] = {
        {"body", "- ", "bullet", "body", "- body"},
        {"body", "* ", "bullet", "body", "- body"},
        {"body", "1. ", "ordered", "body", "1. body"},
        {"body", "3. ", "ordered", "body", "3. body"},
        {"body", "[ ] ", "task", "body", "- [ ] body"},
        {"body", "[x] ", "done task", "body", "- [x] body"},
        {"body", "- [ ] ", "task", "body", "- [ ] body", "bullet", "[ ] body"},  // two steps: "- " made a bullet
        {"body", "## ", "heading 2", "body", "## body"},
        {"body", "> ", "quote", "body", "> body"},
        {"", "---", "rule", "", "***"},
        {"", "***", "rule", "", "***"},
        {"", "  ___", "rule", "", "***"},
        // Text prefixes that Enter continues, and near misses, stay text.
        {"body", "2) ", "paragraph", "2) body", "2) body"},
        {"body", "\u2022 ", "paragraph", "\u2022 body", "- body"},
        {"body", "-x ", "paragraph", "-x body", "-x body"},
        {"body", "1.x ", "paragraph", "1.x body", "1.x body"},
        {"body", "0. ", "paragraph", "0. body", "0. body"},
        {"", "--", "paragraph", "--", "--"},
        {"body", "---", "paragraph", "---body", "---body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Rig rig(QString::fromUtf8(c.start) + "\n");
        rig.caretAt(0, 0);
        typeKeys(rig, QString::fromUtf8(c.typed));
        const k::NodePtr node = rig.node(0);
        EXPECT_EQ(kindOf(*node), QString::fromUtf8(c.kind));
        if (kindOf(*node) == "rule") {
            EXPECT_EQ(node->text()->text(), rule);
            // The caret waits in the paragraph after the rule.
            ASSERT_EQ(rig.editor->bodyNodes().size(), 2u);
            EXPECT_EQ(rig.selection()->extent.nodeId, rig.node(1)->id());
            EXPECT_EQ(rig.reasons.back(), "hr_shortcut");
        } else {
            EXPECT_EQ(node->text()->text(), QString::fromUtf8(c.text));
            // The caret stays before the text, where it was typed.
            const int caret = QString::fromUtf8(c.kind) == "paragraph" ? int(QString::fromUtf8(c.typed).size()) : 0;
            EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(node->id(), caret));
        }
        EXPECT_TRUE(rig.editor->exportMarkdown().startsWith(QString::fromUtf8(c.markdown))) << rig.editor->exportMarkdown().toStdString();
        if (QString::fromUtf8(c.kind) == "paragraph") continue;
        // A list item's indent is stored as a level.
        const json::Object draft = json::parseObject(rig.editor->currentDraft()->text);
        const auto& block = draft.at("doc").at("blocks").at(node->id().toStdString()).get_object();
        if (block.contains("attrs") && block.at("attrs").get_object().contains("indent")) {
            EXPECT_EQ(json::integerValue(block.at("attrs").at("indent")), std::optional<std::int64_t>(0));
        }
        rig.key(Qt::Key_Z, Qt::ControlModifier);
        rig.editor->flushAfterFrame();  // a restored rule line stays text
        EXPECT_EQ(rig.texts().front(), c.undoneText ? QString::fromUtf8(c.undoneText) : QString::fromUtf8(c.typed) + QString::fromUtf8(c.start));
        EXPECT_EQ(kindOf(*rig.node(0)), QString::fromUtf8(c.undone));
    }
    // "2) item" and Enter: the next line starts "3) ", and "2) item" stays a paragraph's text
    // when stored, written as Markdown and read back from either.
    Rig rig("\n");
    rig.caretAt(0, 0);
    typeKeys(rig, "2) item");
    rig.key(Qt::Key_Return);
    rig.editor->flushAfterFrame();
    typeKeys(rig, "next");
    ASSERT_EQ(rig.editor->bodyNodes().size(), 2u);
    EXPECT_EQ(rig.texts().front(), "2) item");
    EXPECT_EQ(QString(rig.texts().back()).remove(QChar(0x200B)), "3) next");
    EXPECT_EQ(kindOf(*rig.node(0)), "paragraph");
    EXPECT_EQ(kindOf(*rig.node(1)), "paragraph");
    const json::Object draft = json::parseObject(rig.editor->currentDraft()->text);
    const auto& block = draft.at("doc").at("blocks").at(rig.node(0)->id().toStdString()).get_object();
    EXPECT_EQ(doc::blockType(block), "paragraph");
    EXPECT_EQ(json::toQString(block.at("content").at("text").get_string()), "2) item");
    const QString markdown = rig.editor->exportMarkdown();
    EXPECT_TRUE(markdown.startsWith("2) item\n")) << markdown.toStdString();
    Rig again(markdown);
    EXPECT_EQ(kindOf(*again.node(0)), "paragraph");
    EXPECT_EQ(again.texts().front(), "2) item");
}

// Keys typed into the real editor at a typist's steady pace: a draft when the typing starts, one
// every maximum delay (400 ms, on the tick) while it goes on and one at the pause, never one per key; keys slower than the pause
// each get their own. Also for text an input method commits, which comes without key presses.
TEST(RichDocEditor, SteadyTypingSendsDraftsAtItsStartEveryMaximumDelayAndAtThePause) {
    struct Case {
        int keys;
        std::vector<qint64> gaps;  // between two keys, used in turn
        std::size_t drafts;
        bool inputMethod = false;
    };
    const Case cases[] = {
        {12, {150, 165, 180}, 5},
        {40, {150, 165, 180}, 15},  // about 6.4 s
        {12, {150, 165, 180}, 5, true},
        {4, {500}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys << " keys" << (c.inputMethod ? " from an input method" : ""));
        Rig rig("Hello\n");
        rig.caretAt(0, 5);
        rig.settle(10'000);  // long after the opening drafts
        rig.drafts.clear();
        for (int i = 0; i < c.keys; ++i) {
            if (i > 0) rig.settle(c.gaps[std::size_t(i - 1) % c.gaps.size()]);
            if (c.inputMethod) {
                QInputMethodEvent commit;
                commit.setCommitString(QStringLiteral("字"));
                QApplication::sendEvent(&rig.view(), &commit);
            } else {
                rig.key(Qt::Key_A);
            }
        }
        rig.settle(5000);
        EXPECT_EQ(rig.drafts.size(), c.drafts);
        ASSERT_FALSE(rig.drafts.empty());
        // The pause sends the last key.
        EXPECT_EQ(json::write(json::parseObject(rig.drafts.back()).at("doc")),
                  json::write(json::parseObject(rig.editor->currentDraft()->text).at("doc")));
    }
}

TEST(RichDocEditor, TypingIntoACaretParagraphReplacesIt) {
    Rig rig("a\n");
    const QString id = rig.editor->bodyNodes()[0]->id();
    rig.editor->setParagraphText(id, QString(QChar(0x200B)), false);
    rig.caretAt(0, 1);
    rig.type("x");
    EXPECT_EQ(rig.texts(), QStringList({"x"}));
    EXPECT_FALSE(rig.editor->currentDraft()->text.contains(QChar(0x200B)));
    // The same for text an input method commits.
    rig.editor->setParagraphText(id, QString(QChar(0x200B)), false);
    rig.caretAt(0, 1);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("字"));
    QApplication::sendEvent(&rig.view(), &commit);
    EXPECT_EQ(rig.texts(), QStringList({"字"}));
}

TEST(RichDocEditor, ProgramTextReplacementKeepsSpans) {
    Rig rig("**bold** middle *it*\n");
    const auto node = rig.editor->bodyNodes()[0];
    ASSERT_EQ(node->text()->text(), "bold middle it");
    rig.editor->setParagraphText(node->id(), "bold centre it");
    const auto after = rig.editor->document().nodeById(node->id());
    EXPECT_EQ(after->text()->text(), "bold centre it");
    EXPECT_EQ(rig.editor->exportMarkdown(), "**bold** centre *it*\n");
    EXPECT_THROW(rig.editor->setParagraphText("missing", "x"), ArgumentError);
}

TEST(RichDocEditor, MultiLinePasteKeepsTheTailAfterTheLastLine) {
    Rig rig("headTAIL\n");
    rig.caretAt(0, 4);
    rig.editor->insertTextAtCaret("one\ntwo\nthree");
    EXPECT_EQ(rig.texts(), QStringList({"headone", "two", "threeTAIL"}));
}

TEST(RichDocEditor, SnapshotUndoAndRedo) {
    Rig rig("first\n");
    rig.caretAt(0, 5);
    rig.type(" line");
    rig.settle(3000);  // the typing snapshot after the pause
    rig.key(Qt::Key_Return);
    rig.type("second");
    rig.settle(3000);
    ASSERT_EQ(rig.texts(), QStringList({"first line", "second"}));
    rig.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.texts(), QStringList({"first line"}));
    EXPECT_TRUE(rig.controller.canRedo());
    rig.settle(600);
    EXPECT_TRUE(rig.controller.undo());
    EXPECT_EQ(rig.texts(), QStringList({"first"}));
    rig.settle(600);
    EXPECT_TRUE(rig.controller.redo());
    EXPECT_EQ(rig.texts(), QStringList({"first line"}));
    rig.settle(600);
    rig.key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(rig.texts(), QStringList({"first line", "second"}));
    EXPECT_FALSE(rig.controller.canRedo());
    // Drafts follow the restores.
    rig.settle(1000);
    EXPECT_TRUE(rig.drafts.back().contains("second"));
}

TEST(RichDocEditor, OutsideMarkdownWaitsForTheGuard) {
    // Unfocused and quiet: applied at once, and undoable.
    {
        Rig rig("old\n");
        rig.editor->view().clearFocus();
        QLineEdit other;
        other.show();
        other.setFocus();
        QApplication::processEvents();
        auto c = rig.editor->configuration();
        c.initialMarkdown = "new\n";
        rig.editor->setConfiguration(c);
        EXPECT_EQ(rig.texts(), QStringList({"new"}));
        rig.settle(600);
        EXPECT_TRUE(rig.editor->undo());
        EXPECT_EQ(rig.texts(), QStringList({"old"}));
    }
    // While the user types: held, then applied when focus leaves with no edit after it.
    {
        Rig rig("old\n");
        auto c = rig.editor->configuration();
        c.initialMarkdown = "outside\n";
        rig.editor->setConfiguration(c);
        EXPECT_EQ(rig.texts(), QStringList({"old"}));
        EXPECT_TRUE(rig.editor->hasHeldOutsideMarkdown());
        QLineEdit other;
        other.show();
        other.setFocus();
        QApplication::processEvents();
        EXPECT_EQ(rig.texts(), QStringList({"outside"}));
    }
    // Local typing after it: the local text wins.
    {
        Rig rig("old\n");
        auto c = rig.editor->configuration();
        c.initialMarkdown = "outside\n";
        rig.editor->setConfiguration(c);
        rig.clock->advance(10);
        rig.caretAt(0, 3);
        rig.type("er");
        QLineEdit other;
        other.show();
        other.setFocus();
        QApplication::processEvents();
        EXPECT_EQ(rig.texts(), QStringList({"older"}));
        EXPECT_FALSE(rig.editor->hasHeldOutsideMarkdown());
    }
}

TEST(RichDocEditor, OwnEchoesAndTableEditsAreNoOutsideChange) {
    const auto unfocused = [](Rig& rig, QLineEdit& other) {
        rig.editor->view().clearFocus();
        other.show();
        other.setFocus();
        QApplication::processEvents();
    };
    const auto push = [](Rig& rig, const QString& md) {
        auto c = rig.editor->configuration();
        c.initialMarkdown = md;
        rig.editor->setConfiguration(c);
    };
    // This editor's own Markdown coming back within 180 s: accepted, no reload; after that, compared as any text.
    struct Case {
        qint64 after;
        bool reloaded;
    };
    for (const Case c : {Case{179'000, false}, Case{181'000, true}}) {
        Rig rig("mine\n");
        QLineEdit other;
        unfocused(rig, other);
        rig.editor->rememberOutsideEcho("theirs\r\n\n");
        rig.clock->advance(c.after);
        push(rig, "theirs\n");
        EXPECT_EQ(rig.texts(), QStringList({c.reloaded ? "theirs" : "mine"})) << c.after;
        EXPECT_EQ(rig.editor->lastExportedMarkdown(), "theirs\n");  // accepted or loaded, it is the known text now
    }
    // A table edit less than 45 s ago: the table on screen wins.
    for (const Case c : {Case{44'000, false}, Case{46'000, true}}) {
        Rig rig("mine\n");
        QLineEdit other;
        unfocused(rig, other);
        rig.editor->noteTableMutation();
        rig.clock->advance(c.after);
        push(rig, "theirs\n");
        EXPECT_EQ(rig.texts(), QStringList({c.reloaded ? "theirs" : "mine"})) << c.after;
    }
}

TEST(RichDocEditor, HeaderFollowsConfigurationAndNeverReachesTheDraft) {
    Rig rig("body\n", [](RichDocEditorConfig& c) {
        c.headerNode = NoteHeaderNode::create({.noteId = "n", .title = "My note"});
        c.footerNode = NoteFooterNode::create({}, "n", {});
    });
    ASSERT_EQ(rig.editor->document().nodeCount(), 3);
    EXPECT_EQ(rig.texts(), QStringList({"body"}));
    auto c = rig.editor->configuration();
    c.headerNode = NoteHeaderNode::create({.noteId = "n", .title = "Renamed"});
    rig.editor->setConfiguration(c);
    EXPECT_EQ(std::static_pointer_cast<const NoteHeaderNode>(rig.editor->document().nodeAt(0))->title(), "Renamed");
    const QString draft = rig.editor->currentDraft()->text;
    EXPECT_FALSE(draft.contains("Renamed"));
    EXPECT_TRUE(draft.contains("body"));
}

TEST(RichDocEditor, LargeDraftLoadsBehindAPlaceholder) {
    QString md;
    for (int i = 0; i < 250; ++i) md += QStringLiteral("para %1\n\n").arg(i);
    // Build a saved draft of the note through a first editor.
    QString draftJson;
    {
        Rig first(md);
        draftJson = first.editor->currentDraft()->text;
    }
    Rig rig(md, [&](RichDocEditorConfig& c) { c.initialDraftJson = draftJson; });
    EXPECT_TRUE(rig.editor->isAsyncLoading());
    EXPECT_EQ(rig.texts(), QStringList({"Loading document (250 blocks)..."}));
    rig.settle(60);
    EXPECT_FALSE(rig.editor->isAsyncLoading());
    EXPECT_EQ(int(rig.editor->bodyNodes().size()), 250);
}

TEST(RichDocEditor, BlockInsertsAndScrolls) {
    QString md = "# One\n\n";
    for (int i = 0; i < 80; ++i) md += QStringLiteral("line %1\n\n").arg(i);
    md += "# Two\n\n- [ ] task\n";
    Rig rig(md);
    ASSERT_EQ(rig.editor->bodyNodes().size(), 83u) << rig.texts().join("|").toStdString();
    EXPECT_TRUE(rig.controller.scrollToHeading(1));
    EXPECT_GT(rig.view().scrollTarget(), 100);
    EXPECT_TRUE(rig.controller.scrollToTask(0));
    EXPECT_FALSE(rig.controller.scrollToTask(1));
    EXPECT_FALSE(rig.controller.scrollToBlock("nope"));
    rig.caretAt(0, 3);
    ASSERT_TRUE(rig.controller.insertHorizontalRule());
    EXPECT_TRUE(RuleMeta::marks(*rig.editor->bodyNodes()[1]));
    rig.settle(600);
    EXPECT_TRUE(rig.controller.undo());
    EXPECT_FALSE(RuleMeta::marks(*rig.editor->bodyNodes()[1]));
}

// ---- the history on its own, over a kit document ------------------------------------------

namespace {

struct HistoryRig {
    k::Document doc{std::vector<k::NodePtr>{k::ParagraphNode::create("p", k::AttributedText("a"))}};
    DocumentSideTables side;
    std::vector<WysUndoState> published;
    SnapshotHistory history{[this] {
        SnapshotHistory::Host h;
        h.bodyNodes = [this]() -> const std::vector<k::NodePtr>& { return doc.nodes(); };
        h.sideTables = [this]() -> const DocumentSideTables& { return side; };
        h.restore = [this](const DocSnapshot& s) { doc.resetNodes(*s.nodes); };
        h.publish = [this](WysUndoState s) { published.push_back(s); };
        return h;
    }()};
    void set(const QString& text) { doc.replaceNode(k::ParagraphNode::create("p", k::AttributedText(text))); }
};

}  // namespace

TEST(SnapshotHistory, LimitsCooldownAndDuplicates) {
    ScopedManualClock clock;
    HistoryRig r;
    EXPECT_FALSE(r.history.undo());
    EXPECT_TRUE(r.published.empty());  // nothing to undo publishes nothing
    r.history.push("init");
    r.history.push("formatting");  // unchanged: one entry
    EXPECT_EQ(r.history.undoCount(), 1);
    r.history.push("enter", true);  // forced: a duplicate
    EXPECT_EQ(r.history.undoCount(), 2);
    for (int i = 0; i < 120; ++i) {
        r.set(QString::number(i));
        r.history.push("formatting");
    }
    EXPECT_EQ(r.history.undoCount(), SnapshotHistory::kUndoLimit);
    r.set("live");
    ASSERT_TRUE(r.history.undo());
    EXPECT_EQ(r.doc.nodeAt(0)->text()->text(), "119");
    EXPECT_EQ(r.history.phase(), UndoPhase::cooldown);
    EXPECT_EQ(r.history.redoCount(), 1);
    r.set("during cooldown");
    const int kept = r.history.undoCount();
    r.history.push("formatting");  // refused while cooling down (the redo ends all the same)
    EXPECT_EQ(r.history.undoCount(), kept);
    EXPECT_EQ(r.history.redoCount(), 0);
    r.history.push("enter", true);  // forced: taken
    EXPECT_EQ(r.history.undoStack().back().tag, "enter");
    clock->advance(SnapshotHistory::kCooldownMs);
    EXPECT_EQ(r.history.phase(), UndoPhase::idle);
    // Redo stack limit.
    for (int i = 0; i < 60; ++i) {
        r.set(QStringLiteral("r%1").arg(i));
        r.history.undo();
        clock->advance(SnapshotHistory::kCooldownMs);
    }
    EXPECT_LE(r.history.redoCount(), SnapshotHistory::kRedoLimit);
}

TEST(SnapshotHistory, TypingSnapshotsAreSpacedAndFollowUndo) {
    ScopedManualClock clock;
    HistoryRig r;
    r.history.push("init");
    int before = r.history.undoCount();
    for (int i = 0; i < 10; ++i) {  // a snapshot offered every 300 ms
        r.set(QStringLiteral("t%1").arg(i));
        r.history.noteEdit();
        r.history.maybeAutoSnapshotOnTyping();
        r.history.runPendingTypingSnapshot();
        clock->advance(300);
    }
    EXPECT_LE(r.history.undoCount() - before, 2);  // 3 s of typing: at most one per 2 s
    // A bold toggle keeps typing snapshots away for 1.5 s.
    clock->advance(3000);
    r.history.noteInlineToggle();
    r.set("after toggle");
    before = r.history.undoCount();
    r.history.maybeAutoSnapshotOnTyping();
    r.history.runPendingTypingSnapshot();
    EXPECT_EQ(r.history.undoCount(), before);
    // Undo, then type: a typing edit, and the redo stack is gone.
    r.history.push("formatting");
    r.set("x");
    ASSERT_TRUE(r.history.undo());
    EXPECT_EQ(r.history.redoCount(), 1);
    clock->advance(100);
    r.set("typed after undo");
    r.history.noteEdit();
    r.history.maybeAutoSnapshotOnTyping();
    r.history.runPendingTypingSnapshot();
    EXPECT_EQ(r.history.redoCount(), 0);
    EXPECT_EQ(r.history.undoStack().back().tag, "typingEdit");
}

TEST(SnapshotHistory, SnapshotsShareNodesNotCopies) {
    ScopedManualClock clock;
    HistoryRig r;
    std::vector<k::NodePtr> many;
    for (int i = 0; i < 2000; ++i) many.push_back(k::ParagraphNode::create(QStringLiteral("n%1").arg(i), k::AttributedText(QString(200, 'x'))));
    r.doc.resetNodes(many);
    r.history.push("init");
    r.doc.replaceNode(k::ParagraphNode::create("n5", k::AttributedText("changed")));
    r.history.push("formatting");
    const auto& s = r.history.undoStack();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ((*s[0].nodes)[6].get(), (*s[1].nodes)[6].get());  // the same node object
    EXPECT_NE((*s[0].blockHashes)[5], (*s[1].blockHashes)[5]);
    EXPECT_EQ((*s[0].blockHashes)[6], (*s[1].blockHashes)[6]);
}
