// The inline completion on a manual clock against the AI stand-in: the 1.5 s idle
// timer, the context sent, ghost text shown once more than three characters came (or at
// the end), Tab accepting on one line as one undo step, the keys, scroll and 8 s that
// remove it and cancel the request, and the notes and settings for which nothing is asked.

#include "widgets/rich_doc_editor/inline_completion.h"

#include "ai_service_scope.h"
#include "settle.h"
#include "core/ai/writing/ai_writing_service.h"
#include "editor_rig.h"
#include "qstring_printer.h"
#include "ui/editor_pane/editor_ai_services.h"
#include "widgets/rich_doc_editor/ai_writing.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;
using skerrow::test::AiServiceScope;
using skerrow::test::AiStandIn;

namespace {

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
    AiStandIn server;
    AiServiceScope scope{server};
    Held() { server.keep(AiStandIn::live()); }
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
    EXPECT_EQ(h.server.requests()[0].systemPrompt(), AiWritingService::buildCompletionRequest("Today", {}).systemPrompt);
    // The caret's paragraph up to the caret and four before it.
    EXPECT_TRUE(h.server.requests()[0].userPrompt().endsWith("one\ntwo\nthree\nfour\nToday I went"));
    EXPECT_FALSE(h.server.requests()[0].userPrompt().contains("zero"));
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
        AiStandIn server;
        server.keep(AiStandIn::pieces({"there friend"}));
        AiServiceScope scope(server);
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
        AiStandIn server;
        server.keep(AiStandIn::pieces({"answer"}));
        std::optional<AiServiceScope> scope;
        if (c.configured) scope.emplace(server);
        else AiService::instance().setChatProvider(nullptr);
        Rig r(QString::fromUtf8(c.markdown), c.config);
        r.caretAt(c.block, c.offset);
        r.editor->inlineCompletion().resetTimer();  // as a key-down does
        r.clock->advance(InlineCompletion::kIdleMs);
        skerrow::test::drain(30);
        if (c.asks) {
            EXPECT_TRUE(server.waitForRequests(1));
        }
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

// Fault: a completion asked for one note kept streaming and could be taken by Tab after the
// editor's note changed, got its own password or lost AI. Such a change removes the ghost text
// and stops its job (the stand-in sees the request dropped); a change of look keeps it.
TEST(InlineCompletion, AConfigurationThatMayNoLongerHaveItRemovesItAndStopsItsJob) {
    struct Case {
        const char* what;
        std::function<void(RichDocEditorConfig&)> change;
        bool kept = false;
    };
    const Case cases[] = {
        {"own password", [](RichDocEditorConfig& c) { c.hasNotePassword = true; }},
        {"AI off for the note", [](RichDocEditorConfig& c) { c.mayReachAi = [] { return false; }; }},
        {"ghost text off", [](RichDocEditorConfig& c) { c.ai.ghostText = false; }},
        {"no AI", [](RichDocEditorConfig& c) { c.ai.service = nullptr; }},
        {"another note", [](RichDocEditorConfig& c) { c.noteId = QStringLiteral("n2"); }},
        {"another look", [](RichDocEditorConfig& c) { c.lineHeight += 0.2; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool shownFirst : {false, true}) {
            Held h;
            Rig r("Dear diary", ghostOn());
            InlineCompletion& ic = r.editor->inlineCompletion();
            typeAndPause(r, 0, ",");
            ASSERT_TRUE(h.server.waitForRequests(1));
            if (shownFirst) {
                h.server.send(0, " today I");
                ASSERT_TRUE(skerrow::test::settle([&] { return ic.ghost().isShown(); }, 5000));
            }
            RichDocEditorConfig next = r.editor->configuration();
            c.change(next);
            r.editor->setConfiguration(next);
            EXPECT_EQ(ic.ghost().isShown(), c.kept && shownFirst);
            if (c.kept)
                EXPECT_FALSE(ic.requestId().isEmpty());  // still running
            else
                EXPECT_TRUE(h.server.droppedByClient(0));
            h.server.send(0, " walked far");
            skerrow::test::drain(30);
            EXPECT_EQ(ic.ghost().isShown(), c.kept);
            r.key(Qt::Key_Tab);
            // Taken by Tab only where it was kept; elsewhere Tab is the editor's own.
            if (c.kept)
                EXPECT_EQ(r.texts().front(), QStringLiteral("Dear diary,") + (shownFirst ? " today I walked far" : " walked far"));
            else
                EXPECT_FALSE(r.texts().front().contains("walked")) << r.texts().front().toStdString();
        }
    }
}

// The editor going (its tab closed, its window shut) takes the ghost text and its job with it.
TEST(InlineCompletion, TheEditorGoingStopsItsJob) {
    Held h;
    auto r = std::make_unique<Rig>("Closing soon", ghostOn());
    typeAndPause(*r, 0, ".");
    ASSERT_TRUE(h.server.waitForRequests(1));
    h.server.send(0, " Then more");
    ASSERT_TRUE(skerrow::test::settle([&] { return r->editor->inlineCompletion().ghost().isShown(); }, 5000));
    QPointer<QLabel> label = r->editor->inlineCompletion().ghost().label();
    ASSERT_TRUE(label);
    r.reset();
    EXPECT_TRUE(h.server.droppedByClient(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(label.isNull());
}

// The stream repaints the ghost line alone: the editor is painted again only under it.
TEST(InlineCompletion, StreamingRepaintsOnlyTheGhostLine) {
    Held h;
    Rig r("Counting", ghostOn());
    InlineCompletion& ic = r.editor->inlineCompletion();
    typeAndPause(r, 0, " up");
    ASSERT_TRUE(h.server.waitForRequests(1));
    h.server.send(0, " one");
    ASSERT_TRUE(skerrow::test::settle([&] { return ic.ghost().isShown(); }, 5000));
    skerrow::test::drain(10);
    struct Paints : QObject {
        QList<QRect> rects;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(e)->rect();
            return false;
        }
    } paints;
    QWidget* viewport = r.view().viewport();
    viewport->installEventFilter(&paints);
    const int repaints = ic.ghost().repaints();
    // One piece at a time: pieces arriving together on a busy machine are one repaint.
    for (const char* piece : {" two", " three", " four"}) {
        h.server.send(0, piece);
        ASSERT_TRUE(skerrow::test::settle([&] { return ic.ghost().text().endsWith(QString::fromLatin1(piece)); }, 5000));
    }
    skerrow::test::drain(10);
    viewport->removeEventFilter(&paints);
    EXPECT_EQ(ic.ghost().repaints(), repaints + 3);
    const QRect line = ic.ghost().label()->geometry().united(r.view().caretRectInViewport().toAlignedRect()).adjusted(-2, -2, 2, 2);
    for (const QRect& painted : paints.rects) EXPECT_TRUE(line.contains(painted)) << painted.width() << "x" << painted.height();
}

// Hidden (another tab shown, the pane in source mode), the editor drops its ghost text and its job.
TEST(InlineCompletion, HidingTheEditorStopsItsJob) {
    Held h;
    Rig r("Hidden soon", ghostOn());
    InlineCompletion& ic = r.editor->inlineCompletion();
    typeAndPause(r, 0, ".");
    ASSERT_TRUE(h.server.waitForRequests(1));
    h.server.send(0, " More words");
    ASSERT_TRUE(skerrow::test::settle([&] { return ic.ghost().isShown(); }, 5000));
    r.editor->hide();
    EXPECT_FALSE(ic.ghost().isShown());
    EXPECT_TRUE(h.server.droppedByClient(0));
    EXPECT_TRUE(ic.requestId().isEmpty());
}
