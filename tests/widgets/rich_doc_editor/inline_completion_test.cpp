// The inline completion on a manual clock against the loopback stand-in: the 1.5 s idle
// timer, the context sent, ghost text shown once more than three characters came (or at
// the end), Tab accepting on one line as one undo step, the keys, scroll and 8 s that
// remove it and cancel the request, and the notes and settings for which nothing is asked.

#include "widgets/rich_doc_editor/inline_completion.h"

#include "ai_stub_server.h"
#include "core/ai/loopback_ai_provider.h"
#include "editor_rig.h"
#include "qstring_printer.h"
#include "ui/editor_pane/editor_ai_services.h"
#include "widgets/rich_doc_editor/ai_writing.h"

#include <QScrollBar>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;
using skerrow::test::AiStubServer;

namespace {

struct ProviderScope {
    explicit ProviderScope(const QString& url) { AiService::instance().setChatProvider(LoopbackAiProvider::create(QUrl(url))); }
    ~ProviderScope() { AiService::instance().setChatProvider(nullptr); }
};

std::function<void(RichDocEditorConfig&)> ghostOn(bool enabled = true, bool password = false) {
    return [=](RichDocEditorConfig& c) {
        c.ai.service = serviceEditorAi();
        c.aiEnabled = true;
        c.ai.ghostText = enabled;
        c.hasNotePassword = password;
        c.noteId = QStringLiteral("n1");
        c.noteTitle = QStringLiteral("Log");
    };
}

struct Held {
    AiStubServer server;
    ProviderScope scope{server.url()};
    Held() { server.setScript({{}, true, {}, 200, true}); }
};

// Types at the end of the first block and lets 1.5 s pass.
void typeAndPause(Rig& r, int block, const QString& text) {
    r.caretAt(block, r.node(block)->text()->length());
    r.type(text);
    r.clock->advance(InlineCompletion::kIdleMs);
}

}  // namespace

TEST(InlineCompletion, APauseAtTheEndAsksAndTabAcceptsOnOneLine) {
    Held h;
    Rig r("zero\n\none\n\ntwo\n\nthree\n\nfour\n\nToday I wen", ghostOn());
    InlineCompletion& ic = r.editor->inlineCompletion();
    typeAndPause(r, 5, "t");
    ASSERT_TRUE(h.server.waitForRequests(1));
    EXPECT_EQ(h.server.received[0].kind(), "ghost_text");
    // The caret's paragraph up to the caret and four before it.
    EXPECT_TRUE(h.server.received[0].prompt().endsWith("one\ntwo\nthree\nfour\nToday I went"));
    EXPECT_FALSE(h.server.received[0].prompt().contains("zero"));
    h.server.send(0, "Hel");
    skerrow::test::drain(30);
    EXPECT_FALSE(ic.ghost().isShown());  // three characters are not enough
    h.server.send(0, " to the\nmarket");
    ASSERT_TRUE(skerrow::test::settle([&] { return ic.ghost().isShown(); }, 5000));
    EXPECT_EQ(ic.ghost().text(), "Hel to the\nmarket");
    EXPECT_EQ(AiGhostTextController::shownLine(ic.ghost().text()), "Hel to the");
    h.server.send(0, ".");
    h.server.finish(0);
    ASSERT_TRUE(skerrow::test::settle([&] { return ic.ghost().text().endsWith("."); }, 5000));
    r.key(Qt::Key_Tab);
    EXPECT_FALSE(ic.ghost().isShown());
    EXPECT_EQ(r.texts().back(), "Today I wentHel to the market.");
    EXPECT_EQ(r.reasons.back(), "ghost_text_accept");
    EXPECT_EQ(r.selection()->extent.offset(), r.texts().back().size());
    r.editor->undo();
    EXPECT_EQ(r.texts().back(), "Today I went");
}

TEST(InlineCompletion, AShortAnswerShowsAtItsEndAndShiftTabAccepts) {
    Held h;
    Rig r("Hello", ghostOn());
    InlineCompletion& ic = r.editor->inlineCompletion();
    typeAndPause(r, 0, "!");
    ASSERT_TRUE(h.server.waitForRequests(1));
    h.server.send(0, "ok");
    h.server.finish(0);
    ASSERT_TRUE(skerrow::test::settle([&] { return ic.ghost().isShown(); }, 5000));
    EXPECT_EQ(ic.ghost().text(), "ok");
    r.key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(r.texts(), QStringList{"Hello!ok"});
}

TEST(InlineCompletion, OtherKeysScrollAndTimeRemoveIt) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> act;
        QString textAfter;
    };
    const Case cases[] = {
        {"Ctrl+Tab", [](Rig& r) { r.key(Qt::Key_Tab, Qt::ControlModifier); }, "Hi"},
        {"a letter", [](Rig& r) { r.type("x"); }, "Hix"},
        {"8 s", [](Rig& r) { r.clock->advance(InlineCompletion::kShowMs); }, "Hi"},
        {"a scroll", [](Rig& r) {
             QScrollBar* bar = r.view().verticalScrollBar();
             bar->setRange(0, 500);
             bar->setValue(bar->value() + 40);
         }, "Hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AiStubServer server;
        server.setScript({{"there friend"}});
        ProviderScope scope(server.url());
        Rig r(QStringLiteral("Hi\n\n") + QString(60, u'x').split("").join("\n\n"), ghostOn());
        InlineCompletion& ic = r.editor->inlineCompletion();
        r.caretAt(0, 2);
        r.editor->inlineCompletion().resetTimer();  // as a key-down does
        r.clock->advance(InlineCompletion::kIdleMs);
        ASSERT_TRUE(skerrow::test::settle([&] { return ic.ghost().isShown(); }, 5000));
        r.clock->advance(InlineCompletion::kShowMs - 100);
        EXPECT_TRUE(ic.ghost().isShown());
        c.act(r);
        EXPECT_FALSE(ic.ghost().isShown());
        EXPECT_EQ(r.texts().front(), c.textAfter);
    }
}

TEST(InlineCompletion, AKeyWhileStreamingCancelsTheRequest) {
    Held h;
    Rig r("Some text", ghostOn());
    InlineCompletion& ic = r.editor->inlineCompletion();
    typeAndPause(r, 0, ".");
    ASSERT_TRUE(h.server.waitForRequests(1));
    h.server.send(0, "ab");
    r.type(" ");
    EXPECT_TRUE(h.server.droppedByClient(0));
    h.server.send(0, "cdefgh");
    h.server.finish(0);
    skerrow::test::drain(40);
    EXPECT_FALSE(ic.ghost().isShown());
    EXPECT_TRUE(ic.requestId().isEmpty());
}

TEST(InlineCompletion, NothingIsAskedWhereNoSuggestionBelongs) {
    struct Case {
        const char* what;
        const char* markdown;
        std::function<void(RichDocEditorConfig&)> config;
        int block, offset;
        bool configured = true;
        bool asks = false;
    };
    const Case cases[] = {
        {"mid paragraph", "alpha beta", ghostOn(), 0, 3},
        {"trailing spaces after the caret", "alpha   ", ghostOn(), 0, 5, true, true},
        {"list item", "- item", ghostOn(), 0, 4},
        {"task", "- [ ] task", ghostOn(), 0, 4},
        {"own password", "alpha", ghostOn(true, true), 0, 5},
        {"inline completion off", "alpha", ghostOn(false), 0, 5},
        {"no provider", "alpha", ghostOn(), 0, 5, false},
        {"no AI handed in by the host", "alpha",
         [](RichDocEditorConfig& c) {
             ghostOn()(c);
             c.ai.service = nullptr;
         },
         0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AiStubServer server;
        server.setScript({{"answer"}});
        std::optional<ProviderScope> scope;
        if (c.configured) scope.emplace(server.url());
        else AiService::instance().setChatProvider(nullptr);
        Rig r(QString::fromUtf8(c.markdown), c.config);
        r.caretAt(c.block, c.offset);
        r.editor->inlineCompletion().resetTimer();  // as a key-down does
        r.clock->advance(InlineCompletion::kIdleMs);
        skerrow::test::drain(30);
        EXPECT_EQ(server.count(), c.asks ? 1 : 0);
    }
}

TEST(InlineCompletion, NoCompletionWhileAWritingSuggestionIsOpen) {
    Held h;
    Rig r("Write here", ghostOn());
    r.editor->composer().setSelection(kit::DocumentSelection{kit::DocumentPosition::text(r.node(0)->id(), 0),
                                                             kit::DocumentPosition::text(r.node(0)->id(), 5)});
    r.editor->aiWriting().launch(AiWritingAction::rewrite);
    ASSERT_TRUE(h.server.waitForRequests(1));
    ASSERT_TRUE(r.editor->aiWriting().suggestionOpen());
    r.caretAt(0, 10);
    r.editor->inlineCompletion().resetTimer();
    r.clock->advance(InlineCompletion::kIdleMs);
    skerrow::test::drain(30);
    EXPECT_EQ(h.server.count(), 1);
}
