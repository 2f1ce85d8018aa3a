// AI writing actions in the rich editor against the AI stand-in: write-back cases
// as a table (in place, at the caret, across blocks keeping the unselected head and tail,
// kinds kept, header and footer untouched, one undo step, the draft at once), the launch
// refusals that send nothing, the panel's apply, the cancel of an earlier job by a new
// launch, and the translation target.

#include "widgets/rich_doc_editor/ai_writing.h"

#include "ai_service_scope.h"
#include "settle.h"
#include "config/s.h"
#include "core/editor/blocks/note_header_footer.h"
#include "editor_rig.h"
#include "qstring_printer.h"
#include "ui/editor_pane/editor_ai_services.h"
#include "widgets/ai/ai_suggestion_panel.h"
#include "widgets/rich_doc_editor/editor_toast.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;
using skerrow::test::AiServiceScope;
using skerrow::test::AiStandIn;
namespace k = skerrow::kit;

namespace {

std::function<void(RichDocEditorConfig&)> aiOn(bool password = false, bool ai = true, bool headerFooter = false) {
    return [=](RichDocEditorConfig& c) {
        c.ai.service = serviceEditorAi();
        c.aiEnabled = ai;
        c.hasNotePassword = password;
        c.noteId = QStringLiteral("n1");
        c.noteTitle = QStringLiteral("Trip");
        if (headerFooter) {
            c.headerNode = NoteHeaderNode::create({.noteId = "n1", .title = "Trip"});
            c.footerNode = NoteFooterNode::create({}, "n1", {});
        }
    };
}

k::DocumentSelection range(Rig& r, int b0, int o0, int b1, int o1) {
    return {k::DocumentPosition::text(r.node(b0)->id(), o0), k::DocumentPosition::text(r.node(b1)->id(), o1)};
}

struct WriteCase {
    const char* name;
    int b0, o0, b1, o1;  // the selection
    const char* answer;
    QStringList after;
    int caretBlock, caretOffset;
};

}  // namespace

TEST(AiWriteBack, AnswersReplaceTheSelectionOrGoInAtTheCaret) {
    const WriteCase cases[] = {
        {"part of one block, one paragraph", 0, 6, 0, 10, "BETA", {"alpha BETA", "gamma delta", "epsilon"}, 0, 10},
        {"backwards selection", 0, 10, 0, 6, "BETA", {"alpha BETA", "gamma delta", "epsilon"}, 0, 10},
        {"part of one block, three paragraphs", 1, 2, 1, 5, "A\n\nB\n\nC", {"alpha beta", "gaA", "B", "C delta", "epsilon"}, 3, 1},
        {"middle of one block to the middle of another", 0, 6, 1, 5, "X", {"alpha X delta", "epsilon"}, 0, 7},
        {"across blocks, two paragraphs", 0, 6, 1, 5, "X\n\nY", {"alpha X", "Y delta", "epsilon"}, 1, 1},
        {"across three blocks from the start", 0, 0, 2, 3, "Z", {"Zilon"}, 0, 1},
        {"caret at a block's end", 0, 10, 0, 10, "New one", {"alpha beta", "New one", "gamma delta", "epsilon"}, 1, 7},
        {"caret inside a block", 1, 5, 1, 5, "ZZ", {"alpha beta", "gammaZZ delta", "epsilon"}, 1, 7},
        {"Markdown answer", 2, 0, 2, 7, "# Head\n\n- item", {"alpha beta", "gamma delta", "Head", "item"}, 3, 4},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r("alpha beta\n\ngamma delta\n\nepsilon", aiOn());
        const QString firstId = r.node(c.b0 < c.b1 ? c.b0 : c.b1)->id();
        const int drafts = int(r.drafts.size());
        int changes = 0;
        const auto listener = r.editor->document().addListener([&](const k::DocumentChangeLog&) { ++changes; });
        r.editor->aiWriting().applyWriteback(QString::fromUtf8(c.answer), range(r, c.b0, c.o0, c.b1, c.o1));
        r.editor->document().removeListener(listener);
        r.editor->flushAfterFrame();
        EXPECT_EQ(r.texts(), c.after);
        // Through the kit document: its listeners hear the write-back as one change.
        EXPECT_EQ(changes, 1);
        const auto sel = r.selection();
        ASSERT_TRUE(sel);
        EXPECT_EQ(sel->extent.nodeId, r.node(c.caretBlock)->id());
        EXPECT_EQ(sel->extent.offset(), c.caretOffset);
        // The draft goes out at once with the new text.
        ASSERT_GT(int(r.drafts.size()), drafts);
        EXPECT_EQ(r.reasons.back(), "ai_writeback");
        EXPECT_TRUE(r.drafts.back().contains(r.texts()[c.caretBlock].left(1)));
        if (QString::fromUtf8(c.name).startsWith("part of one block, one")) {
            EXPECT_EQ(r.node(0)->id(), firstId);
        }
        // One undo gives the document back.
        r.editor->undo();
        r.editor->flushAfterFrame();
        EXPECT_EQ(r.texts(), (QStringList{"alpha beta", "gamma delta", "epsilon"}));
    }
}

TEST(AiWriteBack, KindsHeaderAndFooterAndBlankAnswers) {
    Rig r("- item one\n- item two\n\nplain", aiOn(false, true, true));
    const k::NodePtr item = r.node(0);
    ASSERT_EQ(item->kind(), k::NodeKind::listItem);
    r.editor->aiWriting().applyWriteback("first", range(r, 0, 5, 0, 9));
    EXPECT_EQ(r.node(0)->kind(), k::NodeKind::listItem);
    EXPECT_EQ(r.node(0)->id(), item->id());
    EXPECT_EQ(r.node(0)->text()->text(), "item first");

    // A selection from the header to the footer replaces the body only.
    const k::Document& d = r.editor->document();
    const k::DocumentSelection all{k::DocumentPosition::block(kNoteHeaderNodeId, k::BlockEdge::upstream),
                                   k::DocumentPosition::block(kNoteFooterNodeId, k::BlockEdge::downstream)};
    r.editor->aiWriting().applyWriteback("Only this", all);
    EXPECT_EQ(d.nodeAt(0)->id(), kNoteHeaderNodeId);
    EXPECT_EQ(d.nodeAt(d.nodeCount() - 1)->id(), kNoteFooterNodeId);
    EXPECT_EQ(r.texts(), QStringList{"Only this"});

    // A blank answer changes nothing and takes no undo step.
    const bool couldUndo = r.controller.canUndo();
    const int drafts = int(r.drafts.size());
    r.editor->aiWriting().applyWriteback("  \n ", range(r, 0, 0, 0, 4));
    EXPECT_EQ(r.texts(), QStringList{"Only this"});
    EXPECT_EQ(int(r.drafts.size()), drafts);
    EXPECT_EQ(r.controller.canUndo(), couldUndo);
}

TEST(AiWriteBack, WithoutASelectionTheAnswerIsAppended) {
    Rig r("one\n\ntwo", aiOn());
    r.editor->composer().clearSelection();
    r.editor->aiWriting().applyWriteback("three", std::nullopt);
    EXPECT_EQ(r.texts().mid(0, 3), (QStringList{"one", "two", "three"}));
}

TEST(AiLaunch, NothingLeavesForANoteWithItsOwnPasswordOrWithAiOffOrWithoutTheHostsAi) {
    AiStandIn server;
    server.keep(AiStandIn::pieces({"never"}));
    AiServiceScope scope(server);
    const auto noHostAi = [](RichDocEditorConfig& c) {
        aiOn()(c);
        c.ai.service = nullptr;
    };
    const std::pair<bool, std::function<void(RichDocEditorConfig&)>> cases[] = {
        {true, aiOn(true, true)}, {false, aiOn(false, false)}, {false, noHostAi}};
    for (const auto& [password, config] : cases) {
        // With its own password (AI on), AI off, or no AI handed in by the host.
        Rig r("secret text here", config);
        r.caretAt(0, 6);
        for (AiWritingAction a : {AiWritingAction::continueWriting, AiWritingAction::rewrite, AiWritingAction::translate,
                                  AiWritingAction::summarize, AiWritingAction::explain})
            r.editor->aiWriting().launch(a);
        r.editor->aiWriting().instructionPrompt = [] { return std::optional<QString>("do it"); };
        r.editor->aiWriting().showCustomInstructionDialog();
        r.editor->aiWriting().showTranslateLanguageDialog();
        r.controller.launchAiWriting(AiWritingAction::rewrite);
        EXPECT_FALSE(r.editor->aiWriting().suggestionOpen());
        if (password) {
            EXPECT_EQ(EditorToast::current(r.editor.get()), "Encrypted note content cannot be sent to AI");
        }
    }
    skerrow::test::drain(30);
    EXPECT_EQ(server.count(), 0);
}

TEST(AiLaunch, WithoutAProviderTheFailureIsShown) {
    AiService::instance().setChatProvider(nullptr);
    Rig r("some text", aiOn());
    r.caretAt(0, 4);
    r.editor->aiWriting().launch(AiWritingAction::rewrite);
    EXPECT_FALSE(r.editor->aiWriting().suggestionOpen());
    EXPECT_EQ(EditorToast::current(r.editor.get()), "AI is not set up. Choose a provider in Settings → AI Assistant.");
    {
        const ScopedLocalization zh{QStringLiteral("zh")};
        r.editor->aiWriting().launch(AiWritingAction::rewrite);
        EXPECT_EQ(EditorToast::current(r.editor.get()), QStringLiteral("AI 尚未配置，请在“设置 → AI 助手”中选择服务商。"));
    }
}

TEST(AiLaunch, TheStreamedAnswerIsAppliedFromThePanel) {
    AiStandIn server;
    server.keep(AiStandIn::pieces({"Much ", "better."}));
    AiServiceScope scope(server);
    Rig r("This is bad.\n\nNext", aiOn());
    r.editor->composer().setSelection(range(r, 0, 0, 0, 12));
    r.editor->aiWriting().launch(AiWritingAction::rewrite);
    ASSERT_TRUE(r.editor->aiWriting().suggestionOpen());
    AiSuggestionPanel* panel = r.editor->aiWriting().suggestion()->panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(skerrow::test::settle([&] { return panel->status() == "done"; }, 5000));
    EXPECT_EQ(panel->answerText(), "Much better.");
    const QString prompt = server.requests()[0].userPrompt();
    EXPECT_EQ(prompt, AiWritingService::buildActionRequest(AiWritingAction::rewrite, "Trip", "This is bad.", {}).userPrompt);
    EXPECT_TRUE(prompt.contains("This is bad."));
    EXPECT_TRUE(prompt.contains("title=\"Trip\""));
    panel->applyButton()->click();
    EXPECT_EQ(r.texts(), (QStringList{"Much better.", "Next"}));
    EXPECT_FALSE(r.editor->aiWriting().suggestionOpen());
}

TEST(AiLaunch, AnEditedAnswerIsAppliedAsEdited) {
    AiStandIn server;
    server.keep(AiStandIn::pieces({"Draft answer"}));
    AiServiceScope scope(server);
    Rig r("Old words", aiOn());
    r.editor->composer().setSelection(range(r, 0, 0, 0, 9));
    r.editor->aiWriting().launch(AiWritingAction::summarize);
    AiSuggestionPanel* panel = r.editor->aiWriting().suggestion()->panel();
    ASSERT_TRUE(skerrow::test::settle([&] { return panel->status() == "done"; }, 5000));
    panel->answerView()->setPlainText("My own words");
    panel->applyButton()->click();
    EXPECT_EQ(r.texts(), QStringList{"My own words"});
}

TEST(AiLaunch, ANewLaunchCancelsTheEarlierJobSoItsLateAnswerIsWrittenNowhere) {
    AiStandIn server;
    server.keep(AiStandIn::live());
    AiServiceScope scope(server);
    Rig r("First part\n\nSecond part", aiOn());
    r.editor->composer().setSelection(range(r, 0, 0, 0, 10));
    r.editor->aiWriting().launch(AiWritingAction::rewrite);
    ASSERT_TRUE(server.waitForRequests(1));
    server.send(0, "EARLY ");
    ASSERT_TRUE(skerrow::test::settle([&] { return r.editor->aiWriting().streamBuffer() == "EARLY "; }, 5000));

    r.editor->composer().setSelection(range(r, 1, 0, 1, 11));
    r.editor->aiWriting().launch(AiWritingAction::explain);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_TRUE(server.droppedByClient(0));
    server.send(0, "LATE");
    server.finish(0);
    server.send(1, "Explained");
    server.finish(1);
    AiSuggestionPanel* panel = r.editor->aiWriting().suggestion()->panel();
    ASSERT_TRUE(skerrow::test::settle([&] { return panel->status() == "done"; }, 5000));
    EXPECT_EQ(r.editor->aiWriting().streamBuffer(), "Explained");
    panel->applyButton()->click();
    EXPECT_EQ(r.texts(), (QStringList{"First part", "Explained"}));
    for (const QString& t : r.texts()) EXPECT_FALSE(t.contains("LATE") || t.contains("EARLY"));
}

TEST(AiLaunch, RejectAndEscapeCancelTheJob) {
    AiStandIn server;
    server.keep(AiStandIn::live());
    AiServiceScope scope(server);
    Rig r("Text to go", aiOn());
    r.editor->composer().setSelection(range(r, 0, 0, 0, 4));
    r.editor->aiWriting().launch(AiWritingAction::rewrite);
    ASSERT_TRUE(server.waitForRequests(1));
    r.editor->aiWriting().suggestion()->panel()->rejectButton()->click();
    EXPECT_FALSE(r.editor->aiWriting().suggestionOpen());
    EXPECT_TRUE(server.droppedByClient(0));

    r.editor->composer().setSelection(range(r, 0, 0, 0, 4));
    r.editor->aiWriting().launch(AiWritingAction::rewrite);
    ASSERT_TRUE(server.waitForRequests(2));
    // The panel took the focus; Escape in the text (clicked back into) closes it as well.
    r.view().setFocus();
    r.key(Qt::Key_Escape);
    EXPECT_FALSE(r.editor->aiWriting().suggestionOpen());
    EXPECT_TRUE(server.droppedByClient(1));
    EXPECT_EQ(r.texts(), QStringList{"Text to go"});
}

TEST(AiLaunch, ContinueWritingGoesToTheSelectionsLaterEnd) {
    AiStandIn server;
    server.keep(AiStandIn::pieces({" and more"}));
    AiServiceScope scope(server);
    Rig r("alpha beta", aiOn());
    // Made backwards: the later end is still offset 5.
    r.editor->composer().setSelection(range(r, 0, 5, 0, 0));
    r.editor->aiWriting().launch(AiWritingAction::continueWriting);
    AiSuggestionPanel* panel = r.editor->aiWriting().suggestion()->panel();
    ASSERT_TRUE(skerrow::test::settle([&] { return panel->status() == "done"; }, 5000));
    panel->apply();
    EXPECT_EQ(r.texts(), QStringList{"alphaand more beta"});
}

TEST(AiLaunch, TranslationTargets) {
    AiStandIn server;
    server.keep(AiStandIn::pieces({"ok"}));
    AiServiceScope scope(server);
    AiWritingService::instance().setRememberedLanguage(std::nullopt);
    const QLocale before;
    struct Case {
        const char* locale;
        const char* target;
    };
    for (const Case c : {Case{"zh_CN", "English"}, Case{"ja_JP", "English"}, Case{"ko_KR", "English"}, Case{"fr_FR", "Chinese"},
                         Case{"en_US", "Chinese"}}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        Rig r("Bonjour tout le monde", aiOn());
        r.editor->composer().setSelection(range(r, 0, 0, 0, 7));
        const int n = server.count();
        r.editor->aiWriting().showTranslateLanguageDialog();
        ASSERT_TRUE(server.waitForRequests(n + 1));
        EXPECT_TRUE(server.requests().back().userPrompt().contains(QStringLiteral("Translate the following text to %1 (").arg(QString::fromLatin1(c.target)))) << c.locale;
    }
    QLocale::setDefault(before);

    // Picking French in the panel asks again in French, and later translations in any editor follow.
    {
        Rig r("Hello there", aiOn());
        r.editor->composer().setSelection(range(r, 0, 0, 0, 5));
        const int launched = server.count();
        r.editor->aiWriting().showTranslateLanguageDialog();
        // The launch's own request first, so that the next one counted is the one in French.
        ASSERT_TRUE(server.waitForRequests(launched + 1));
        QComboBox* box = r.editor->aiWriting().suggestion()->panel()->languageBox();
        ASSERT_TRUE(box);
        const int n = server.count();
        const int fr = box->findData("fr");
        box->setCurrentIndex(fr);
        emit box->activated(fr);
        ASSERT_TRUE(server.waitForRequests(n + 1));
        EXPECT_TRUE(server.requests().back().userPrompt().contains(QStringLiteral("Translate the following text to French (Français):")));
    }
    Rig other("Another note", aiOn());
    other.editor->composer().setSelection(range(other, 0, 0, 0, 7));
    const int n = server.count();
    other.controller.showAiTranslateDialog();
    ASSERT_TRUE(server.waitForRequests(n + 1));
    EXPECT_TRUE(server.requests().back().userPrompt().contains(QStringLiteral("Translate the following text to French (Français):")));
    AiWritingService::instance().setRememberedLanguage(std::nullopt);
}

TEST(AiLaunch, CustomInstructionsBlankOrGiven) {
    AiStandIn server;
    server.keep(AiStandIn::pieces({"ok"}));
    AiServiceScope scope(server);
    Rig r("Some words", aiOn());
    r.editor->composer().setSelection(range(r, 0, 0, 0, 4));
    r.editor->aiWriting().instructionPrompt = [] { return std::optional<QString>("   "); };
    r.editor->aiWriting().showCustomInstructionDialog();
    r.editor->aiWriting().instructionPrompt = [] { return std::optional<QString>(); };
    r.editor->aiWriting().showCustomInstructionDialog();
    EXPECT_FALSE(r.editor->aiWriting().suggestionOpen());
    r.editor->aiWriting().instructionPrompt = [] { return std::optional<QString>(" Make it rhyme "); };
    r.editor->aiWriting().showCustomInstructionDialog();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.count(), 1);
    EXPECT_TRUE(server.requests()[0].userPrompt().contains("<user_instruction>\n Make it rhyme \n</user_instruction>"));
    EXPECT_TRUE(server.requests()[0].userPrompt().contains("Some"));
    EXPECT_FALSE(server.requests()[0].userPrompt().contains("words"));
}

TEST(AiLaunch, TheNoteReloadedFromOutsideClosesTheSuggestionAndCancelsItsJob) {
    AiStandIn server;
    server.keep(AiStandIn::live());
    AiServiceScope scope(server);
    Rig r("Words here", aiOn());
    r.editor->composer().setSelection(range(r, 0, 0, 0, 5));
    r.editor->aiWriting().launch(AiWritingAction::rewrite);
    ASSERT_TRUE(server.waitForRequests(1));
    // The note changed elsewhere reaches the editor while it has no focus (no edit held back).
    QLineEdit other;
    other.show();
    other.setFocus();
    QApplication::processEvents();
    RichDocEditorConfig next = r.editor->configuration();
    next.initialMarkdown = QStringLiteral("Changed elsewhere");
    r.editor->setConfiguration(next);
    r.settle(200);
    EXPECT_FALSE(r.editor->aiWriting().suggestionOpen());
    EXPECT_TRUE(server.droppedByClient(0));
    EXPECT_EQ(r.texts(), QStringList{"Changed elsewhere"});
}
