// The AI suggestion panel in a rich editor, against the stand-in's OpenAI-compatible route
// through the real provider: the keyboard path (focus in on opening, Tab round the panel's
// controls, Enter on the focused button, Escape, focus back to the text, no stray key into the
// text), streamed pieces appended in a panel of steady size, and failures read as short
// localized texts with the masked detail, not applicable until retried.

#include "widgets/ai/ai_suggestion_panel.h"

#include "../rich_doc_editor/editor_rig.h"
#include "ai_standin.h"
#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/ai/pipeline/ai_job_scheduler.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "qstring_printer.h"
#include "settle.h"
#include "ui/editor_pane/editor_ai_services.h"
#include "widgets/rich_doc_editor/ai_writing.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;
using skerrow::test::AiStandIn;
namespace k = skerrow::kit;

namespace {

const QString kKey = QStringLiteral("sk-panelkey0123456789");

// The real OpenAI-compatible client against this test's stand-in, for the test's length.
struct ProviderScope {
    explicit ProviderScope(const AiStandIn& standin) {
        AiService::instance().setChatProvider(
            OpenAiCompatibleProvider::create({standin.v1(), kKey, QStringLiteral("m"), 0.7, 2048, false}));
    }
    ~ProviderScope() { AiService::instance().setChatProvider(nullptr); }
};

std::function<void(RichDocEditorConfig&)> aiOn() {
    return [](RichDocEditorConfig& c) {
        c.ai.service = serviceEditorAi();
        c.aiEnabled = true;
        c.noteId = QStringLiteral("n1");
        c.noteTitle = QStringLiteral("Harbour");
    };
}

QByteArray sse(const QString& piece) {
    const QJsonObject event{
        {"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject{{"content", piece}}}}}}};
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

// A streamed answer of these pieces, each chunk after its delay in seconds (a long one holds
// the rest back until the test is over: it waits on what came, never on the time).
QJsonObject streamed(const QList<std::pair<QString, double>>& pieces, bool done = true) {
    QJsonArray chunks;
    for (const auto& [text, delay] : pieces)
        chunks.append(QJsonObject{{"text", QString::fromUtf8(sse(text))}, {"delay", delay}});
    if (done) chunks.append(QJsonObject{{"text", "data: [DONE]\n\n"}});
    return QJsonObject{
        {"status", 200}, {"headers", QJsonObject{{"Content-Type", "text/event-stream"}}}, {"chunks", chunks}};
}

bool waitFor(const std::function<bool()>& done) { return skerrow::test::settle(done, 60000); }

// The state line's text, laid out as the label lays it out, fits the label: nothing is clipped.
void expectStateFits(AiSuggestionPanel* p, const char* what) {
    const auto* label = p->findChild<QLabel*>(QStringLiteral("ai_suggestion_state"));
    ASSERT_TRUE(label);
    const QRect room = label->contentsRect();
    const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect need = label->fontMetrics().boundingRect(QRect(QPoint(), room.size()), flags, label->text());
    EXPECT_LE(need.width(), room.width()) << what << ": " << label->text().toStdString();
    EXPECT_LE(need.height(), room.height()) << what << ": " << label->text().toStdString();
}

struct PanelRig {
    explicit PanelRig(const QString& markdown = QStringLiteral("The boats rested.\n\nNext")) : r(markdown, aiOn()) {}

    AiSuggestionPanel* launch() {
        const k::NodePtr first = r.node(0);
        r.editor->composer().setSelection(
            k::DocumentSelection{k::DocumentPosition::text(first->id(), 0),
                                 k::DocumentPosition::text(first->id(), first->text()->length())});
        r.editor->aiWriting().launch(AiWritingAction::rewrite);
        return panel();
    }
    AiSuggestionPanel* panel() {
        AiSuggestionController* c = r.editor->aiWriting().suggestion();
        return c ? c->panel() : nullptr;
    }
    bool open() { return r.editor->aiWriting().suggestionOpen(); }
    QWidget* focused() { return r.editor->window()->focusWidget(); }
    // A key as the user presses it: to whatever holds the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* to = focused();
        ASSERT_TRUE(to);
        QTest::keyClick(to, key, m);
    }
    // Tab until the widget holds the focus; false when it never does within the panel's round.
    bool tabTo(QWidget* target) {
        for (int i = 0; i < 12 && focused() != target; ++i) press(Qt::Key_Tab);
        return focused() == target;
    }
    bool done(AiSuggestionPanel* p) {
        return waitFor([&] { return !open() || p->status() != QLatin1String("streaming"); });
    }

    AiStandIn standin;
    ProviderScope provider{standin};
    Rig r;
};

}  // namespace

TEST(AiSuggestionPanelKeys, TabGoesRoundThePanelsControlsOnlyWithTheirNames) {
    PanelRig t;
    t.standin.queue(streamed({{"Calm ", 0}, {"boats.", 0}}));
    AiSuggestionPanel* p = t.launch();
    ASSERT_TRUE(p);
    ASSERT_TRUE(t.done(p));
    // The focus came in with the panel: on the answer, which a screen reader reads first.
    EXPECT_EQ(t.focused(), p->answerView());
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(p);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), p->title());
    const QList<QWidget*> chain = p->focusChain();
    const QList<QWidget*> expected{
        p->answerView(),  p->followUpField(), p->findChild<QPushButton*>("ai_follow_up_send"),
        p->applyButton(), p->rejectButton(),  p->retryButton(),
        p->editButton(),  p->copyButton(),    p->closeButton()};
    EXPECT_EQ(chain, expected);
    QStringList names;
    for (int i = 0; i < chain.size(); ++i) {
        t.press(Qt::Key_Tab);
        QWidget* now = t.focused();
        ASSERT_TRUE(now && p->isAncestorOf(now)) << "Tab " << i + 1 << " left the panel";
        EXPECT_EQ(now, chain[(i + 1) % chain.size()]) << "Tab " << i + 1;
        names << now->accessibleName();
    }
    EXPECT_EQ(names, (QStringList{"Follow-up question", "Ask", "Apply", "Reject", "Retry", "Edit", "Copy", "Close",
                                  "AI answer"}));
    // Shift+Tab from the answer is one step to the title bar's Close.
    t.press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(t.focused(), p->closeButton());
    // Keys the panel has no use for stay in it: nothing reaches the text under it.
    t.press(Qt::Key_X);
    t.press(Qt::Key_Delete);
    t.press(Qt::Key_Up);
    EXPECT_TRUE(t.open());
    EXPECT_EQ(t.r.texts(), (QStringList{"The boats rested.", "Next"}));
}

TEST(AiSuggestionPanelKeys, EnterOnTheFocusedButtonOrEscapeActsAndTheFocusGoesBackToTheText) {
    struct Case {
        const char* what;
        std::function<QWidget*(AiSuggestionPanel*)> target;  // nothing: Escape where the focus lands
        QStringList after;
    };
    const Case cases[] = {
        {"Enter on Apply", [](AiSuggestionPanel* p) { return p->applyButton(); }, {"Calm boats.", "Next"}},
        {"Enter on Reject", [](AiSuggestionPanel* p) { return p->rejectButton(); }, {"The boats rested.", "Next"}},
        {"Escape in the answer", {}, {"The boats rested.", "Next"}},
        {"Escape in the follow-up field",
         [](AiSuggestionPanel* p) { return p->followUpField(); },
         {"The boats rested.", "Next"}},
    };
    for (const Case& c : cases) {
        PanelRig t;
        t.standin.queue(streamed({{"Calm ", 0}, {"boats.", 0}}));
        AiSuggestionPanel* p = t.launch();
        ASSERT_TRUE(p) << c.what;
        ASSERT_TRUE(t.done(p)) << c.what;
        QWidget* target = c.target ? c.target(p) : nullptr;
        if (target) {
            ASSERT_TRUE(t.tabTo(target)) << c.what;
        }
        const bool button = qobject_cast<QPushButton*>(target) != nullptr;
        t.press(button ? Qt::Key_Return : Qt::Key_Escape);
        EXPECT_FALSE(t.open()) << c.what;
        EXPECT_EQ(t.r.texts(), c.after) << c.what;
        EXPECT_EQ(t.focused(), &t.r.view()) << c.what << ": the focus did not go back to the text";
    }
}

TEST(AiSuggestionPanelKeys, EnterOnRetryAsksAgainAndTheNewAnswerIsApplied) {
    PanelRig t;
    t.standin.queue(streamed({{"First.", 0}}));
    AiSuggestionPanel* p = t.launch();
    ASSERT_TRUE(t.done(p));
    t.standin.queue(streamed({{"Second.", 0}}));
    ASSERT_TRUE(t.tabTo(p->retryButton()));
    t.press(Qt::Key_Return);
    ASSERT_TRUE(
        waitFor([&] { return p->answerText() == QLatin1String("Second.") && p->status() == QLatin1String("done"); }));
    EXPECT_EQ(t.standin.requests().size(), 2);
    EXPECT_TRUE(p->isAncestorOf(t.focused())) << "the focus left the panel on Retry";
    ASSERT_TRUE(t.tabTo(p->applyButton()));
    t.press(Qt::Key_Enter);
    EXPECT_EQ(t.r.texts(), (QStringList{"Second.", "Next"}));
}

TEST(AiSuggestionPanelStream, PiecesShowAsTheyComeInAPanelThatKeepsItsSize) {
    PanelRig t;
    // The last piece waits far longer than the test: what shows before it is what streamed.
    t.standin.queue(streamed({{"The harbour ", 0}, {"was calm.", 0}, {" Later", 600}}, false));
    AiSuggestionPanel* p = t.launch();
    ASSERT_TRUE(p);
    const QSize size = p->size();
    const QRect answer = p->answerView()->geometry(), apply = p->applyButton()->geometry();
    ASSERT_TRUE(waitFor([&] { return p->answerText() == QLatin1String("The harbour was calm."); }));
    EXPECT_EQ(p->status(), "streaming");
    EXPECT_EQ(p->stateText(), "Writing...");
    EXPECT_EQ(p->size(), size);
    EXPECT_EQ(p->answerView()->geometry(), answer);
    EXPECT_EQ(p->applyButton()->geometry(), apply);
    p->reject();
}

TEST(AiSuggestionPanelStream, AReaderWhoScrolledUpStaysWhereTheyAreWhilePiecesCome) {
    AiSuggestionPanel panel(AiWritingAction::rewrite, Qt::black, Qt::white, {}, std::nullopt);
    panel.show();
    auto stream = std::make_shared<AiTextStream>();
    panel.setStream(stream, false);
    for (int i = 0; i < 40; ++i) stream->push(QStringLiteral("Line %1 of the answer.\n").arg(i));
    QCoreApplication::processEvents();
    QScrollBar* bar = panel.answerView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Nobody scrolled: the view follows the end.
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    stream->push(QStringLiteral("More words."));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "a piece moved the reader away from where they read";
    EXPECT_TRUE(panel.answerText().startsWith(QLatin1String("Line 0 of the answer.\nLine 1")));
    EXPECT_TRUE(panel.answerText().endsWith(QLatin1String("Line 39 of the answer.\nMore words.")));
    stream->finish();
    EXPECT_EQ(panel.status(), "done");
}

TEST(AiSuggestionPanelFailure, AFailureReadsAsAShortLocalizedTextAndCannotBeApplied) {
    struct Case {
        const char* what;
        QJsonObject answer;
        QString en;  // the summary's start, English
        QString zh;
        QString partial;
    };
    const QByteArray keyBody = R"({"error":{"message":"bad key sk-leakedpanelkey0123456789"}})";
    QJsonObject cut = streamed({{"Half an ", 0}}, false);
    cut.insert("disconnect", true);
    const Case cases[] = {
        {"401", AiStandIn::answer(401, keyBody), "The AI service did not accept the API key (status 401).",
         "AI 服务不接受该 API 密钥（状态 401）。", ""},
        {"404", AiStandIn::answer(404, R"({"error":{"message":"no model"}})"),
         "The AI service or its model was not found (status 404).", "找不到 AI 服务或其模型（状态 404）。", ""},
        {"429", AiStandIn::answer(429, "{}"), "The AI service is busy or its usage limit was reached (status 429).",
         "AI 服务繁忙或已达到用量上限（状态 429）。", ""},
        {"500", AiStandIn::answer(500, R"({"error":{"message":"boom )" + QByteArray(300, 'x') + R"("}})"),
         "The AI service had a problem of its own (status 500).", "AI 服务自身出现问题（状态 500）。", ""},
        {"400", AiStandIn::answer(400, "{}"), "The AI service refused the request (status 400).",
         "AI 服务拒绝了该请求（状态 400）。", ""},
        {"cut mid-answer", cut, "The AI service could not be reached or stopped answering.",
         "无法连接 AI 服务，或其中途停止了回答。", "Half an "},
    };
    for (const char* locale : {"en_US", "zh_CN"}) {
        ScopedLocalization l{QString::fromLatin1(locale)};
        const bool zh = QByteArray(locale).startsWith("zh");
        for (const Case& c : cases) {
            PanelRig t;
            // A busy or failing service is asked twice more, after 500 and 1000 ms, before the failure shows.
            const int status = c.answer.value("status").toInt();
            const bool retried = status == 429 || status >= 500;
            for (int i = 0; i < (retried ? 3 : 1); ++i) t.standin.queue(c.answer);
            AiSuggestionPanel* p = t.launch();
            ASSERT_TRUE(p) << c.what;
            const QSize size = p->size();
            const QRect answer = p->answerView()->geometry();
            for (int retry = 1; retried && retry <= 2; ++retry) {
                ASSERT_TRUE(waitFor([] { return AiJobScheduler::instance().pausingCount() == 1; })) << c.what;
                t.r.clock->advance(500 * retry);
            }
            ASSERT_TRUE(waitFor([&] { return p->status().startsWith(QLatin1String("failed: ")); })) << c.what;
            QCoreApplication::processEvents();
            EXPECT_EQ(p->size(), size) << c.what;
            EXPECT_EQ(p->answerView()->geometry(), answer) << c.what;
            expectStateFits(p, c.what);
            const QString shown = p->stateText();
            EXPECT_TRUE(shown.startsWith(zh ? c.zh : c.en)) << c.what << " " << locale << ": " << shown.toStdString();
            EXPECT_FALSE(shown.contains(QLatin1String("sk-leaked"))) << c.what;
            EXPECT_FALSE(p->status().contains(QLatin1String("sk-leaked"))) << c.what;
            if (QByteArray(c.what) == "401") {
                EXPECT_TRUE(shown.contains(QLatin1String("<api-key>"))) << shown.toStdString();
            }
            EXPECT_EQ(p->answerText(), c.partial) << c.what;
            EXPECT_FALSE(p->applyButton()->isEnabled()) << c.what;
            EXPECT_TRUE(p->retryButton()->isEnabled()) << c.what;
            EXPECT_TRUE(p->answerView()->isReadOnly()) << c.what;
            // Apply by any way leaves the note as it was, and the panel open for a retry.
            p->apply();
            EXPECT_TRUE(t.open()) << c.what;
            EXPECT_EQ(t.r.texts(), (QStringList{"The boats rested.", "Next"})) << c.what;
        }
    }
}

TEST(AiSuggestionPanelFailure, AHeadThatNeverComesTimesOutOnTheClockAndRetryMakesItApplicable) {
    PanelRig t;
    for (int i = 0; i < 3; ++i) t.standin.queue(QJsonObject{{"silent", true}});
    AiSuggestionPanel* p = t.launch();
    ASSERT_TRUE(p);
    const QSize size = p->size();
    // A time-out is tried twice more, after 500 and 1000 ms, before it shows.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(waitFor([&] { return t.standin.requests().size() == attempt; }));
        t.r.clock->advance(OpenAiCompatibleProvider::kHeadLimitMs);
        if (attempt == 3) break;
        ASSERT_TRUE(waitFor([] { return AiJobScheduler::instance().pausingCount() == 1; }));
        t.r.clock->advance(500 * attempt);
    }
    ASSERT_TRUE(waitFor([&] { return p->status().startsWith(QLatin1String("failed: ")); }));
    EXPECT_TRUE(p->stateText().startsWith(QLatin1String("The AI service did not answer in time.")))
        << p->stateText().toStdString();
    EXPECT_FALSE(p->applyButton()->isEnabled());
    EXPECT_EQ(p->size(), size);
    expectStateFits(p, "time-out");

    t.standin.queue(streamed({{"Calm.", 0}}));
    ASSERT_TRUE(t.tabTo(p->retryButton()));
    t.press(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return p->status() == QLatin1String("done"); }));
    EXPECT_TRUE(p->applyButton()->isEnabled());
    ASSERT_TRUE(t.tabTo(p->applyButton()));
    t.press(Qt::Key_Return);
    EXPECT_EQ(t.r.texts(), (QStringList{"Calm.", "Next"}));
}

TEST(AiFailureText, StatusAndTimeOutChooseTheWordsAndTheDetailFollowsMasked) {
    ScopedLocalization en{QStringLiteral("en_US")};
    const struct {
        std::optional<int> status;
        bool timedOut;
        const char* start;
    } cases[] = {
        {std::nullopt, true, "The AI service did not answer in time."},
        {504, true, "The AI service did not answer in time."},
        {std::nullopt, false, "The AI service could not be reached or stopped answering."},
        {401, false, "The AI service did not accept the API key (status 401)."},
        {403, false, "The AI service did not accept the API key (status 403)."},
        {404, false, "The AI service or its model was not found (status 404)."},
        {429, false, "The AI service is busy or its usage limit was reached (status 429)."},
        {502, false, "The AI service had a problem of its own (status 502)."},
        {422, false, "The AI service refused the request (status 422)."},
        {302, false, "The AI service refused the request (status 302)."},
    };
    for (const auto& c : cases) {
        const QString text =
            aiFailureText(c.status, c.timedOut, QStringLiteral("key sk-abc_DEF-0123456789xyz at https://me:pw@host/x"));
        EXPECT_TRUE(text.section(u'\n', 0, 0).startsWith(QString::fromUtf8(c.start))) << text.toStdString();
        const QString detail = text.section(u'\n', 1);
        EXPECT_TRUE(detail.contains(QLatin1String("<api-key>"))) << detail.toStdString();
        EXPECT_FALSE(detail.contains(QLatin1String("sk-abc")) || detail.contains(QLatin1String("me:pw")))
            << detail.toStdString();
    }
    EXPECT_EQ(aiFailureText(500, false, QString()),
              "The AI service had a problem of its own (status 500). Try again later.");
    // A long detail is cut, never inside a character; the panel's line keeps its height.
    const QString longDetail = QString(98, u'a') + QString::fromUtf8("😀") + QString(400, u'b');
    const QString cutText = aiFailureText(500, false, longDetail).section(u'\n', 1);
    EXPECT_LE(cutText.size(), 100);
    EXPECT_TRUE(cutText.endsWith(QChar(0x2026)));
    EXPECT_FALSE(cutText.at(cutText.size() - 2).isHighSurrogate());
}
