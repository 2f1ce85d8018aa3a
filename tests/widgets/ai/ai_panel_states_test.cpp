// The suggestion panel's states on the manual clock, fed streams directly and driven by keys:
// waiting under the shimmer, streaming, a failure with and without text, Edit and Apply Edit in
// the content view and over the latest answer of a conversation, Copy, Retry, the language
// chips, follow-ups and their bubbles, the sources of its own request, the fade and the drag.

#include "widgets/ai/ai_suggestion_panel.h"

#include "core/ai/rag/rag_service.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/ai/ai_panel_actions.h"
#include "widgets/ai/ai_panel_content.h"
#include "widgets/ai/ai_panel_conversation.h"
#include "widgets/ai/ai_panel_sources.h"
#include "widgets/ai/ai_panel_title_bar.h"
#include "widgets/editor_kit/layers.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace skerrow;

namespace {

struct Calls {
    int apply = 0, reject = 0, retry = 0;
    QStringList applied;  // texts handed to onApplyText
    std::vector<AiTranslateLanguage> languages;
    QStringList questions;
    std::vector<std::vector<AiConversationTurn>> histories;
};

// A panel in a shown host of 700 x 500, as the editor opens it, on the test's clock.
struct PanelHost {
    explicit PanelHost(AiWritingAction action = AiWritingAction::rewrite, bool followUps = true,
                       std::optional<AiTranslateLanguage> language = std::nullopt, QColor paper = Qt::white) {
        host.resize(700, 500);
        host.show();
        QApplication::setActiveWindow(&host);
        target = new QWidget(&host);
        target->setFocusPolicy(Qt::StrongFocus);
        target->setGeometry(0, 0, 700, 500);
        target->show();
        target->setFocus();
        AiSuggestionCallbacks cb;
        cb.onApply = [this] { ++calls.apply; };
        cb.onApplyText = [this](const QString& t) { calls.applied << t; };
        cb.onReject = [this] { ++calls.reject; };
        cb.onRetry = [this] { ++calls.retry; };
        if (action == AiWritingAction::translate)
            cb.onTranslateLanguageChanged = [this](AiTranslateLanguage l) { calls.languages.push_back(l); };
        if (followUps)
            cb.onFollowUp = [this](const QString& q, const std::vector<AiConversationTurn>& h) {
                calls.questions << q;
                calls.histories.push_back(h);
            };
        controller = showAiSuggestionPanel(action, host.mapToGlobal(QPoint(100, 60)), Qt::black, std::move(cb), overlay,
                                           paper, stream, language);
        panel = controller->panel();
        panelAlive = panel;
        panel->takeFocus(target);
    }
    ~PanelHost() {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QWidget* focused() { return QApplication::focusWidget(); }
    void press(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* to = focused();
        ASSERT_TRUE(to);
        QTest::keyClick(to, key, m);
    }
    bool tabTo(QWidget* w) {
        for (int i = 0; i < 20 && focused() != w; ++i) press(Qt::Key_Tab);
        return focused() == w;
    }
    // Tab to the button and press Enter on it.
    void pressButton(QPushButton* b) {
        ASSERT_TRUE(tabTo(b)) << b->objectName().toStdString();
        press(Qt::Key_Return);
    }
    bool gone() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !controller->panel() || !panelAlive;
    }
    // A finished first answer in the panel.
    void answer(const QString& text) {
        stream->push(text);
        stream->finish();
    }

    ScopedLocalization l10n{QStringLiteral("en")};
    ScopedManualClock clock;
    QWidget host;
    kit::OverlayHost overlay{&host};
    QWidget* target = nullptr;
    Calls calls;
    std::shared_ptr<AiTextStream> stream = std::make_shared<AiTextStream>();
    std::shared_ptr<AiSuggestionController> controller;
    AiSuggestionPanel* panel = nullptr;
    QPointer<AiSuggestionPanel> panelAlive;
};

bool shown(QWidget* w) { return w && w->isVisibleTo(w->window()); }

}  // namespace

TEST(AiPanelStates, WaitingShowsTheShimmerThenPiecesStreamAndTheFinishedAnswerIsReady) {
    PanelHost t;
    AiSuggestionPanel* p = t.panel;
    // Waiting: the bars under their shimmer, the spinner, nothing to act on but Reject.
    EXPECT_TRUE(p->content()->isWaiting());
    EXPECT_TRUE(p->titleBar()->isBusy());
    // The keyboard is on the answer while the bars show, not left on the text under the panel.
    EXPECT_EQ(t.focused(), p->answerView());
    const int phase = p->content()->bars()->phase();
    t.clock->advance(200);
    EXPECT_NE(p->content()->bars()->phase(), phase) << "the shimmer does not move on the clock";
    EXPECT_FALSE(p->applyButton()->isEnabled());
    EXPECT_FALSE(p->retryButton()->isEnabled());
    EXPECT_TRUE(p->rejectButton()->isEnabled());
    EXPECT_FALSE(shown(p->editButton()));
    EXPECT_FALSE(shown(p->copyButton()));
    EXPECT_FALSE(shown(p->followUpField()));

    t.stream->push(QStringLiteral("Calm "));
    EXPECT_FALSE(p->content()->isWaiting());
    t.stream->push(QStringLiteral("boats."));
    EXPECT_EQ(p->answerText(), "Calm boats.");
    EXPECT_EQ(p->piecesShown(), 2);
    EXPECT_EQ(p->status(), "streaming");
    EXPECT_FALSE(p->applyButton()->isEnabled());
    EXPECT_FALSE(shown(p->editButton()));

    t.stream->finish();
    EXPECT_EQ(p->status(), "done");
    EXPECT_FALSE(p->titleBar()->isBusy());
    EXPECT_TRUE(p->applyButton()->isEnabled());
    EXPECT_TRUE(p->retryButton()->isEnabled());
    EXPECT_TRUE(shown(p->editButton()));
    EXPECT_TRUE(shown(p->copyButton()));
    EXPECT_TRUE(shown(p->followUpField())) << "a finished answer offers follow-ups";
    EXPECT_EQ(p->title(), "Rewrite");
    // Apply hands over the streamed answer and closes the panel, the focus back on the text.
    t.pressButton(p->applyButton());
    EXPECT_EQ(t.calls.apply, 1);
    EXPECT_TRUE(t.calls.applied.isEmpty());
    EXPECT_TRUE(t.gone());
    EXPECT_EQ(t.focused(), t.target);
}

TEST(AiPanelStates, AnAnswerThatEndsEmptyLeavesOnlyRetryAndReject) {
    PanelHost t;
    t.stream->finish();
    AiSuggestionPanel* p = t.panel;
    EXPECT_FALSE(p->content()->isWaiting());
    EXPECT_FALSE(p->applyButton()->isEnabled());
    EXPECT_TRUE(p->retryButton()->isEnabled());
    EXPECT_FALSE(shown(p->editButton()));
    EXPECT_FALSE(shown(p->copyButton()));
    EXPECT_FALSE(shown(p->followUpField()));
    EXPECT_EQ(p->stateText(), "No answer came. Retry, or reject.");
}

TEST(AiPanelStates, AFailureWithOrWithoutTextShowsTheErrorAndCannotBeApplied) {
    for (const QString& partial : {QString(), QStringLiteral("Half an ")}) {
        PanelHost t;
        AiSuggestionPanel* p = t.panel;
        if (!partial.isEmpty()) t.stream->push(partial);
        t.stream->fail(AiProviderException(QStringLiteral("boom"), 500));
        const std::string what = partial.isEmpty() ? "before any text" : "after some text";
        EXPECT_TRUE(p->status().startsWith(QLatin1String("failed: "))) << what;
        EXPECT_TRUE(p->stateText().startsWith(QLatin1String("The AI service had a problem of its own (status 500).")))
            << what;
        EXPECT_TRUE(p->stateText().contains(QLatin1String("boom"))) << what;
        EXPECT_FALSE(p->content()->isWaiting()) << what << ": the bars stay after the failure";
        EXPECT_EQ(p->answerText(), partial) << what;
        EXPECT_FALSE(p->titleBar()->isBusy()) << what;
        EXPECT_FALSE(p->applyButton()->isEnabled()) << what;
        EXPECT_TRUE(p->retryButton()->isEnabled()) << what;
        EXPECT_FALSE(shown(p->editButton())) << what;
        EXPECT_FALSE(shown(p->followUpField())) << what;
        p->apply();
        EXPECT_EQ(t.calls.apply, 0) << what;
        EXPECT_FALSE(t.gone()) << what;
        // Retry asks again; the new stream clears the failure and waits again.
        t.pressButton(p->retryButton());
        EXPECT_EQ(t.calls.retry, 1) << what;
        auto again = std::make_shared<AiTextStream>();
        t.controller->updateStream(again);
        EXPECT_EQ(p->status(), "streaming") << what;
        EXPECT_EQ(p->stateText(), "Writing...") << what;
        EXPECT_TRUE(p->content()->isWaiting()) << what;
        again->push(QStringLiteral("Whole."));
        again->finish();
        EXPECT_TRUE(p->applyButton()->isEnabled()) << what;
        EXPECT_EQ(p->answerText(), "Whole.") << what;
    }
}

TEST(AiPanelStates, EditShowsTheFieldAndApplyEditHandsOverWhatWasTyped) {
    PanelHost t;
    AiSuggestionPanel* p = t.panel;
    t.answer(QStringLiteral("Calm boats."));
    EXPECT_TRUE(p->answerView()->isReadOnly()) << "the answer is read, not edited, until Edit";
    t.pressButton(p->editButton());
    ASSERT_TRUE(p->isEditing());
    EXPECT_FALSE(p->answerView()->isReadOnly());
    EXPECT_EQ(t.focused(), p->answerView()) << "Edit puts the keyboard in the field";
    EXPECT_EQ(p->editButton()->accessibleName(), "Apply Edit");
    EXPECT_FALSE(shown(p->copyButton()));
    EXPECT_FALSE(shown(p->followUpField()));
    QTest::keyClicks(p->answerView(), QStringLiteral(" Gulls."));
    EXPECT_EQ(p->answerText(), "Calm boats. Gulls.");
    t.pressButton(p->editButton());
    EXPECT_EQ(t.calls.applied, QStringList{"Calm boats. Gulls."});
    EXPECT_EQ(t.calls.apply, 0);
    EXPECT_TRUE(t.gone());
}

TEST(AiPanelStates, CopyPutsTheLatestAnswerOnTheClipboard) {
    PanelHost t;
    AiSuggestionPanel* p = t.panel;
    t.answer(QStringLiteral("First answer."));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    t.pressButton(p->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "First answer.");
    // After a follow-up, Copy takes that answer, not the first.
    p->followUpField()->setText(QStringLiteral("Shorter?"));
    QTest::keyClick(p->followUpField(), Qt::Key_Return);
    auto answer = std::make_shared<AiTextStream>();
    t.controller->updateFollowUpStream(answer);
    answer->push(QStringLiteral("Short."));
    answer->finish();
    t.pressButton(p->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Short.");
    EXPECT_FALSE(t.gone()) << "Copy closed the panel";
}

TEST(AiPanelStates, AFollowUpByEnterBecomesAConversationOfBubbles) {
    PanelHost t;
    AiSuggestionPanel* p = t.panel;
    t.answer(QStringLiteral("Calm boats."));
    ASSERT_TRUE(t.tabTo(p->followUpField()));
    // Only spaces: nothing is asked.
    QTest::keyClicks(p->followUpField(), QStringLiteral("   "));
    t.press(Qt::Key_Return);
    EXPECT_TRUE(t.calls.questions.isEmpty());
    EXPECT_FALSE(p->inConversation());
    p->followUpField()->clear();
    QTest::keyClicks(p->followUpField(), QStringLiteral(" Make it shorter "));
    t.press(Qt::Key_Return);
    ASSERT_EQ(t.calls.questions, QStringList{"Make it shorter"});
    ASSERT_EQ(t.calls.histories.size(), 1u);
    // The history starts with the first answer; the question goes beside it.
    ASSERT_EQ(t.calls.histories[0].size(), 1u);
    EXPECT_FALSE(t.calls.histories[0][0].fromUser);
    EXPECT_EQ(t.calls.histories[0][0].text, "Calm boats.");
    EXPECT_TRUE(p->inConversation());
    EXPECT_EQ(p->title(), "AI Conversation");
    EXPECT_EQ(p->accessibleName(), "AI Conversation");
    EXPECT_TRUE(shown(p->conversationView()));
    EXPECT_TRUE(p->followUpField()->text().isEmpty());
    // Awaiting the answer: nothing to apply, retry or send.
    EXPECT_EQ(p->status(), "streaming");
    EXPECT_FALSE(p->applyButton()->isEnabled());
    EXPECT_FALSE(p->retryButton()->isEnabled());
    EXPECT_FALSE(p->findChild<QPushButton*>("ai_follow_up_send")->isEnabled());
    EXPECT_EQ(p->conversationView()->bubbleTexts(), (QStringList{"Calm boats.", "Make it shorter"}));

    auto answer = std::make_shared<AiTextStream>();
    t.controller->updateFollowUpStream(answer);
    answer->push(QStringLiteral("Calm."));
    EXPECT_EQ(p->conversationView()->bubbleTexts(), (QStringList{"Calm boats.", "Make it shorter", "Calm."}));
    answer->finish();
    EXPECT_EQ(p->conversationView()->bubbleTexts(), (QStringList{"Calm boats.", "Make it shorter", "Calm."}));
    EXPECT_EQ(p->result(), "Calm.");
    EXPECT_TRUE(p->applyButton()->isEnabled());
    // Bubbles read as their text; the user's and the AI's told apart.
    const auto users = p->conversationView()->findChildren<QLabel*>("ai_bubble_user");
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0]->accessibleName(), "Make it shorter");
    EXPECT_EQ(users[0]->accessibleDescription(), "You");

    // A second question carries the whole conversation before it.
    p->followUpField()->setText(QStringLiteral("Again"));
    p->askFollowUp();
    ASSERT_EQ(t.calls.histories.size(), 2u);
    ASSERT_EQ(t.calls.histories[1].size(), 3u);
    EXPECT_EQ(t.calls.histories[1][2].text, "Calm.");
    // A failed answer shows under the bubbles; Apply stays off.
    auto failing = std::make_shared<AiTextStream>();
    t.controller->updateFollowUpStream(failing);
    failing->fail(AiProviderException(QStringLiteral("late"), 503));
    const auto* error = p->conversationView()->findChild<QLabel*>("ai_conversation_error");
    ASSERT_TRUE(error && error->isVisibleTo(p));
    EXPECT_TRUE(
        error->accessibleName().startsWith(QLatin1String("The AI service had a problem of its own (status 503).")));
    EXPECT_FALSE(p->applyButton()->isEnabled());
}

// Fault: in the conversation view Edit showed no field, yet Apply Edit handed over the answer
// unchanged. The field stands over the latest answer; what is applied is what was typed there.
TEST(AiPanelStates, EditInAConversationShowsTheFieldOverTheLatestAnswer) {
    PanelHost t;
    AiSuggestionPanel* p = t.panel;
    t.answer(QStringLiteral("First answer."));
    p->followUpField()->setText(QStringLiteral("Shorter?"));
    p->askFollowUp();
    auto answer = std::make_shared<AiTextStream>();
    t.controller->updateFollowUpStream(answer);
    answer->push(QStringLiteral("Short."));
    answer->finish();
    ASSERT_TRUE(p->inConversation());
    t.pressButton(p->editButton());
    ASSERT_TRUE(p->isEditing());
    EXPECT_TRUE(shown(p->answerView())) << "Edit in the conversation shows no field";
    EXPECT_FALSE(shown(p->conversationView()));
    EXPECT_EQ(p->answerText(), "Short.") << "the field does not hold the latest answer";
    EXPECT_EQ(t.focused(), p->answerView());
    QTest::keyClicks(p->answerView(), QStringLiteral(" Mine."));
    t.pressButton(p->editButton());
    EXPECT_EQ(t.calls.applied, QStringList{"Short. Mine."});
    EXPECT_TRUE(t.gone());
}

TEST(AiPanelStates, RetryInAConversationStartsOverAndWaits) {
    PanelHost t;
    AiSuggestionPanel* p = t.panel;
    t.answer(QStringLiteral("First."));
    p->followUpField()->setText(QStringLiteral("More?"));
    p->askFollowUp();
    auto answer = std::make_shared<AiTextStream>();
    t.controller->updateFollowUpStream(answer);
    answer->push(QStringLiteral("More."));
    answer->finish();
    ASSERT_TRUE(p->inConversation());
    t.pressButton(p->retryButton());
    EXPECT_EQ(t.calls.retry, 1);
    auto again = std::make_shared<AiTextStream>();
    t.controller->updateStream(again);
    EXPECT_FALSE(p->inConversation());
    EXPECT_TRUE(p->conversation().empty());
    EXPECT_TRUE(p->content()->isWaiting());
    EXPECT_EQ(p->title(), "Rewrite");
    // Pieces of the abandoned follow-up answer reach nothing.
    answer->push(QStringLiteral(" stray"));
    again->push(QStringLiteral("Second."));
    again->finish();
    EXPECT_EQ(p->answerText(), "Second.");
}

TEST(AiPanelStates, ALanguageChipSwitchesTheTranslationAndTheCurrentOneOnlyCloses) {
    PanelHost t(AiWritingAction::translate, true, AiTranslateLanguage::english);
    AiSuggestionPanel* p = t.panel;
    AiPanelTitleBar* bar = p->titleBar();
    ASSERT_TRUE(bar->languageChip());
    EXPECT_EQ(bar->languageChip()->text(), "English ▾");
    EXPECT_EQ(p->title(), "Translate");
    ASSERT_EQ(bar->languageChips().size(), 6u);
    QStringList natives;
    for (QPushButton* c : bar->languageChips()) natives << c->text();
    EXPECT_EQ(natives, (QStringList{"中文", "English", "日本語", "한국어", "Français", "Español"}));
    t.answer(QStringLiteral("Hello."));
    // By keyboard: Enter on the chip opens the row, with the keyboard on the current language.
    t.pressButton(bar->languageChip());
    ASSERT_TRUE(bar->pickerOpen());
    EXPECT_EQ(bar->languageChip()->text(), "English ▴");
    EXPECT_EQ(t.focused(), bar->languageChips()[1]);
    EXPECT_TRUE(bar->languageChips()[1]->isChecked());
    // The current language: the row closes, nothing is asked.
    t.press(Qt::Key_Return);
    EXPECT_FALSE(bar->pickerOpen());
    EXPECT_TRUE(t.calls.languages.empty());
    // French: taken and announced; the panel stays open for the new translation.
    t.pressButton(bar->languageChip());
    t.pressButton(bar->languageChips()[4]);
    ASSERT_EQ(t.calls.languages.size(), 1u);
    EXPECT_EQ(t.calls.languages[0], AiTranslateLanguage::french);
    EXPECT_EQ(bar->languageChip()->text(), "Français ▾");
    EXPECT_EQ(bar->language(), AiTranslateLanguage::french);
    EXPECT_FALSE(t.gone());
    // Escape with the row open closes the row, not the panel.
    t.pressButton(bar->languageChip());
    t.press(Qt::Key_Escape);
    EXPECT_FALSE(bar->pickerOpen());
    EXPECT_FALSE(t.gone());
    EXPECT_EQ(t.calls.reject, 0);
}

// Fault: the panel showed the sources of the writing service's latest request, whatever made
// the answer it shows. It shows only the sources named for its own request's stream.
TEST(AiPanelStates, SourcesAreThoseOfItsOwnRequest) {
    PanelHost t;
    AiSuggestionPanel* p = t.panel;
    AiPanelSources* bar = p->sourcesBar();
    EXPECT_FALSE(shown(bar));
    auto other = std::make_shared<AiTextStream>();
    t.controller->setSources(other, {QStringLiteral("Another request's note")});
    EXPECT_FALSE(shown(bar)) << "sources of a stream the panel does not show";
    t.controller->setSources(t.stream, {QStringLiteral("Harbour"), QStringLiteral("A title of twenty-one"),
                                        QStringLiteral("Twenty characters ok")});
    ASSERT_TRUE(shown(bar));
    EXPECT_EQ(bar->shownTitles(), (QStringList{"Harbour", "A title of twenty-on...", "Twenty characters ok"}));
    t.answer(QStringLiteral("Calm."));
    // A follow-up keeps them: the conversation is about that answer.
    p->followUpField()->setText(QStringLiteral("Why?"));
    p->askFollowUp();
    auto answer = std::make_shared<AiTextStream>();
    t.controller->updateFollowUpStream(answer);
    t.controller->setSources(answer, {QStringLiteral("Not a request of retrieval")});
    answer->push(QStringLiteral("Because."));
    answer->finish();
    EXPECT_EQ(bar->titles(), (QStringList{"Harbour", "A title of twenty-one", "Twenty characters ok"}));
    // A new request has only its own: none until it names them, never the earlier one's.
    auto again = std::make_shared<AiTextStream>();
    t.controller->updateStream(again);
    EXPECT_FALSE(shown(bar));
    t.controller->setSources(t.stream, {QStringLiteral("Harbour")});
    EXPECT_FALSE(shown(bar)) << "the earlier request's sources came back";
    t.controller->setSources(again, {QStringLiteral("Tides")});
    EXPECT_EQ(bar->titles(), QStringList{"Tides"});
}

// The handle's own list, filled inside the job before the first piece, shows once the answer
// begins; another request's handle is never read.
TEST(AiPanelStates, TheHandlesOwnSourcesShowWhenTheAnswerBegins) {
    PanelHost t;
    AiSuggestionPanel* p = t.panel;
    auto list = std::make_shared<std::vector<RagSource>>();
    auto otherList =
        std::make_shared<std::vector<RagSource>>(std::vector<RagSource>{{QStringLiteral("Elsewhere"), {}, 0.9}});
    t.controller->takeSourcesOf(AiWritingHandle{QStringLiteral("j0"), std::make_shared<AiTextStream>(), otherList});
    t.controller->takeSourcesOf(AiWritingHandle{QStringLiteral("j1"), t.stream, list});
    EXPECT_FALSE(shown(p->sourcesBar()));
    // Retrieval fills the list inside the job, then the answer begins.
    list->push_back({QStringLiteral("Harbour log"), QStringLiteral("gulls"), 0.8});
    list->push_back({QStringLiteral("Tide table"), QStringLiteral("tides"), 0.7});
    t.stream->push(QStringLiteral("Calm."));
    ASSERT_TRUE(shown(p->sourcesBar()));
    EXPECT_EQ(p->sourcesBar()->titles(), (QStringList{"Harbour log", "Tide table"}));
    const auto chips = p->sourcesBar()->findChildren<QLabel*>("ai_source_chip");
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->accessibleName(), "Harbour log");
}

TEST(AiPanelStates, AnExtractionPanelOffersNoFollowUpAndKeepsItsTitle) {
    PanelHost t(AiWritingAction::custom, false);
    AiSuggestionPanel* p = t.panel;
    EXPECT_EQ(p->title(), "Custom Instruction");
    p->setTitle(QStringLiteral("Key Points"));
    t.answer(QStringLiteral("- one"));
    EXPECT_EQ(p->title(), "Key Points");
    EXPECT_FALSE(shown(p->followUpField()));
    EXPECT_FALSE(p->sourcesBar()->isVisibleTo(p));
}

TEST(AiPanelStates, EscapeAndTheCloseButtonRejectAndTheFocusGoesBack) {
    for (bool byClose : {false, true}) {
        PanelHost t;
        t.answer(QStringLiteral("Calm."));
        if (byClose)
            t.pressButton(t.panel->closeButton());
        else
            t.press(Qt::Key_Escape);
        EXPECT_EQ(t.calls.reject, 1) << byClose;
        EXPECT_EQ(t.calls.apply, 0) << byClose;
        EXPECT_TRUE(t.gone()) << byClose;
        EXPECT_EQ(t.focused(), t.target) << byClose;
    }
}

TEST(AiPanelStates, ThePanelFadesInOverTwoHundredMillisecondsOnTheClock) {
    PanelHost t;
    AiSuggestionPanel* p = t.panel;
    EXPECT_EQ(p->opacity(), 0.0);
    EXPECT_TRUE(p->graphicsEffect());
    t.clock->advance(100);
    EXPECT_GT(p->opacity(), 0.5) << "ease-out: more than half way at half the time";
    EXPECT_LT(p->opacity(), 1.0);
    t.clock->advance(120);
    EXPECT_EQ(p->opacity(), 1.0);
    EXPECT_FALSE(p->graphicsEffect()) << "the effect stays and every piece repaints through it";
    EXPECT_EQ(p->width(), 380);
    EXPECT_LE(p->height(), 420);
}

TEST(AiPanelStates, TheTitleBarDragsThePanelAndTheEdgesHoldIt) {
    PanelHost t;
    AiSuggestionPanel* p = t.panel;
    const QPoint start = p->pos();
    QWidget* bar = p->titleBar();
    const QPoint grip(bar->width() / 2 - 40, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(30, 20)),
                     bar->mapToGlobal(QPointF(grip + QPoint(30, 20))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(30, 20));
    EXPECT_EQ(p->pos(), start + QPoint(30, 20));
    // Far past the right edge: held at it; back again, the overshoot is taken up first.
    p->dragBy(QPoint(2000, 0));
    EXPECT_EQ(p->x(), 700 - 380 - 8);
    p->dragBy(QPoint(-1000, 0));
    EXPECT_EQ(p->x(), 700 - 380 - 8) << "the overshoot was forgotten";
    t.overlay.rebuild();
    EXPECT_EQ(p->x(), 700 - 380 - 8) << "a rebuild lost the drag";
}

TEST(AiPanelPlacement, BelowTheAnchorElseAboveElseUnderTheTop) {
    const QSize panel(380, 420);
    const struct {
        const char* what;
        QSize host;
        QPoint anchor, drag, expected;
    } cases[] = {
        {"room below", {1000, 900}, {100, 50}, {}, {100, 58}},
        {"100 px from the right edge", {1000, 900}, {900, 50}, {}, {612, 58}},
        {"near the left edge", {1000, 900}, {2, 50}, {}, {8, 58}},
        {"too low: above", {1000, 900}, {100, 700}, {}, {100, 272}},
        {"neither: under the top", {1000, 500}, {100, 300}, {}, {100, 8}},
        {"dragged up past the top", {1000, 900}, {100, 50}, {0, -500}, {100, 8}},
        {"dragged down: 60 px stay", {1000, 900}, {100, 50}, {0, 2000}, {100, 900 - 8 - 60}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AiSuggestionPanel::placement(c.host, c.anchor, c.drag, panel), c.expected) << c.what;
}

TEST(AiPanelAccent, TheAccentFollowsThePapersLuminance) {
    EXPECT_EQ(AiSuggestionPanel::accentFor(Qt::white), QColor(0xFF6366F1));
    EXPECT_EQ(AiSuggestionPanel::accentFor(QColor(0xfd, 0xf6, 0xe3)), QColor(0xFF6366F1));
    EXPECT_EQ(AiSuggestionPanel::accentFor(QColor(0x1e, 0x1e, 0x1e)), QColor(0xFF818CF8));
    // Mid grey #777 has a luminance of 0.18: dark paper.
    EXPECT_EQ(AiSuggestionPanel::accentFor(QColor(0x77, 0x77, 0x77)), QColor(0xFF818CF8));
    PanelHost dark(AiWritingAction::rewrite, true, std::nullopt, QColor(0x1e, 0x1e, 0x1e));
    EXPECT_TRUE(dark.panel->applyButton()->styleSheet().contains(QLatin1String("#818cf8")));
}

TEST(AiPanelSourcesBar, TitlesOverTwentyCharactersAreCut) {
    EXPECT_EQ(AiPanelSources::shownTitle(QString(20, u'a')), QString(20, u'a'));
    EXPECT_EQ(AiPanelSources::shownTitle(QString(21, u'a')), QString(20, u'a') + "...");
    // Never inside a character.
    const QString emoji = QString(19, u'a') + QString::fromUtf8("😀") + QStringLiteral("b");
    EXPECT_EQ(AiPanelSources::shownTitle(emoji), QString(19, u'a') + "...");
}
