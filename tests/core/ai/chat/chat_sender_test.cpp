// Sending and streaming against the OpenAI-compatible stand-in: answers split at every byte,
// the 50 ms notification batch on a manual clock, Stop, a second question, and failures.

#include "core/ai/ai_service.h"
#include "core/ai/chat/ai_chat_controller.h"

#include "ai_service_scope.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

QByteArray sse(const QString& piece) {
    const QJsonObject chunk{{"choices", QJsonArray{QJsonObject{{"delta", QJsonObject{{"content", piece}}}}}}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

QJsonObject everyByte(const QByteArray& body) {
    QList<QByteArray> chunks;
    for (qsizetype i = 0; i < body.size(); ++i) chunks << body.mid(i, 1);
    return AiStandIn::chunked(200, chunks, QJsonObject{{"Content-Type", "text/event-stream"}});
}

struct Counter {
    explicit Counter(AiChatController& chat) { QObject::connect(&chat, &AiChatController::changed, &guard, [this] { ++n; }); }
    QObject guard;
    int n = 0;
};

class ChatSending : public ::testing::Test {
protected:
    ChatSending() : scope(standIn) {
        chat.hooks.getNoteTitle = [this] { return title; };
        chat.hooks.getNoteContent = [this] { return body; };
    }
    const ChatMessage& last() const { return chat.messages().back(); }
    bool answered() { return AiStandIn::waitFor([&] { return !chat.isStreaming(); }); }

    ScopedLocalization locale{QStringLiteral("en")};
    AiStandIn standIn;
    AiServiceScope scope;
    QString title = QStringLiteral("Harbour");
    QString body = QStringLiteral("Boats rest in the harbour.");
    AiChatController chat{AiService::instance()};
};

}  // namespace

// The note's one picture, or the read's failure, as a coroutine of its own.
static QCoro::Task<QStringList> oneImage(bool fail) {
    if (fail) throw std::runtime_error("unreadable image");
    co_return QStringList{QStringLiteral("data:image/png;base64,iVBORw0KGgo=")};
}

TEST_F(ChatSending, AnAnswerSplitAtEveryByteArrivesWhole) {
    standIn.queue(everyByte(sse(QStringLiteral("Calm ")) + sse(QStringLiteral("水面 ")) + sse(QStringLiteral("today.")) +
                            "data: [DONE]\n\n"));
    chat.toggleChip(ContextChipType::currentNote);
    run(chat.sendMessage(QStringLiteral("  How is the sea?")));
    ASSERT_EQ(chat.messages().size(), 2);
    const ChatMessage& question = chat.messages()[0];
    EXPECT_EQ(question.content, QStringLiteral("  How is the sea?"));  // as typed
    EXPECT_EQ(question.id, QStringLiteral("chat_0"));
    ASSERT_EQ(question.contextChips.size(), 1);
    EXPECT_EQ(question.contextChips[0].content, QStringLiteral("Title: Harbour\n\nBoats rest in the harbour."));
    ASSERT_TRUE(answered());
    EXPECT_EQ(last().id, QStringLiteral("chat_1"));
    EXPECT_EQ(last().role, ChatMessageRole::assistant);
    EXPECT_EQ(last().content, QStringLiteral("Calm 水面 today."));
    EXPECT_FALSE(last().isStreaming);
    EXPECT_FALSE(last().hasError);
    const AiStandIn::Request sent = standIn.requests().front();
    EXPECT_EQ(sent.userPrompt(), QStringLiteral("  How is the sea?"));
    EXPECT_TRUE(sent.systemPrompt().contains(QStringLiteral("--- Current Note ---\nTitle: Harbour\n\nBoats rest")));
}

TEST_F(ChatSending, NotificationsAreBatchedOnTheClock) {
    ScopedManualClock clock;
    standIn.queue(AiStandIn::live());
    run(chat.sendMessage(QStringLiteral("hi")));
    ASSERT_TRUE(standIn.waitForRequests(1));
    Counter heard(chat);
    standIn.send(0, QStringLiteral("a"));
    standIn.send(0, QStringLiteral("b"));
    ASSERT_TRUE(AiStandIn::waitFor([&] { return last().content == QLatin1String("ab"); }));
    EXPECT_EQ(heard.n, 0);
    clock->advance(50);
    EXPECT_EQ(heard.n, 1);
    clock->advance(500);
    EXPECT_EQ(heard.n, 1);  // nothing new, nothing told
    standIn.send(0, QStringLiteral("c"));
    ASSERT_TRUE(AiStandIn::waitFor([&] { return last().content == QLatin1String("abc"); }));
    clock->advance(49);
    EXPECT_EQ(heard.n, 1);
    clock->advance(1);
    EXPECT_EQ(heard.n, 2);
    // The end is told at once.
    standIn.finish(0);
    ASSERT_TRUE(answered());
    EXPECT_EQ(heard.n, 3);
    clock->advance(100);
    EXPECT_EQ(heard.n, 3);
}

TEST_F(ChatSending, StopKeepsWhatCameAndDropsTheRequest) {
    standIn.queue(AiStandIn::live());
    run(chat.sendMessage(QStringLiteral("tell me")));
    ASSERT_TRUE(standIn.waitForRequests(1));
    standIn.send(0, QStringLiteral("The first half"));
    ASSERT_TRUE(AiStandIn::waitFor([&] { return last().content == QLatin1String("The first half"); }));
    EXPECT_TRUE(chat.isStreaming());
    Counter heard(chat);
    chat.stopStreaming();
    EXPECT_EQ(heard.n, 1);
    EXPECT_FALSE(chat.isStreaming());
    EXPECT_FALSE(last().isStreaming);
    EXPECT_FALSE(last().hasError);
    EXPECT_EQ(last().content, QStringLiteral("The first half"));
    EXPECT_TRUE(standIn.droppedByClient(0));
}

TEST_F(ChatSending, ASecondQuestionEndsTheFirstAnswer) {
    standIn.queue(AiStandIn::live());
    run(chat.sendMessage(QStringLiteral("one")));
    ASSERT_TRUE(standIn.waitForRequests(1));
    standIn.send(0, QStringLiteral("partial"));
    ASSERT_TRUE(AiStandIn::waitFor([&] { return last().content == QLatin1String("partial"); }));
    // Blank text is ignored and leaves the answer running.
    run(chat.sendMessage(QStringLiteral("   ")));
    EXPECT_EQ(chat.messages().size(), 2);
    EXPECT_TRUE(chat.isStreaming());
    standIn.queue(AiStandIn::pieces({QStringLiteral("second "), QStringLiteral("answer")}));
    run(chat.sendMessage(QStringLiteral("two")));
    ASSERT_TRUE(answered());
    ASSERT_EQ(chat.messages().size(), 4);
    EXPECT_EQ(chat.messages()[1].content, QStringLiteral("partial"));
    EXPECT_FALSE(chat.messages()[1].isStreaming);
    EXPECT_FALSE(chat.messages()[1].hasError);
    EXPECT_EQ(chat.messages()[3].content, QStringLiteral("second answer"));
    EXPECT_TRUE(standIn.droppedByClient(0));
    // The second request carried the first exchange as history.
    const QJsonArray messages = standIn.requests()[1].json().value("messages").toArray();
    QStringList contents;
    for (const QJsonValue& m : messages) contents << m.toObject().value("content").toString();
    EXPECT_TRUE(contents.contains(QStringLiteral("one")));
    EXPECT_TRUE(contents.contains(QStringLiteral("partial")));
}

TEST_F(ChatSending, FailuresAsTheUserSeesThem) {
    // Midway: the connection drops after some text; the text stays, the error is shown.
    standIn.queue(QJsonObject{{"status", 200},
                              {"headers", QJsonObject{{"Content-Type", "text/event-stream"}}},
                              {"chunks", QJsonArray{QJsonObject{{"text", QString::fromUtf8(sse(QStringLiteral("Half an ")))}}}},
                              {"disconnect", true}});
    run(chat.sendMessage(QStringLiteral("q1")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(last().content, QStringLiteral("Half an "));
    EXPECT_TRUE(last().hasError);
    ASSERT_TRUE(last().errorMessage.has_value());
    EXPECT_FALSE(last().errorMessage->isEmpty());
    EXPECT_FALSE(last().isStreaming);

    // Refused: the provider's text masked (a key, a query string) before it is shown.
    standIn.queue(AiStandIn::answer(401, R"({"error":{"message":"bad key sk-leakedkey123456789 at https://h/x?token=hush"}})"));
    run(chat.sendMessage(QStringLiteral("q2")));
    ASSERT_TRUE(answered());
    ASSERT_TRUE(last().hasError);
    const QString shown = last().errorMessage.value_or(QString());
    EXPECT_FALSE(shown.contains(QLatin1String("leakedkey123456789")));
    EXPECT_FALSE(shown.contains(QLatin1String("hush")));
    EXPECT_EQ(chat.messages()[2].content, QStringLiteral("q2"));  // the question stays

    // No provider: the not-available text, in the user's language, and no question listed.
    AiService::instance().setChatProvider(nullptr);
    const qsizetype before = chat.messages().size();
    run(chat.sendMessage(QStringLiteral("q3")));
    ASSERT_EQ(chat.messages().size(), before + 1);
    EXPECT_EQ(last().errorMessage, QStringLiteral("AI service not available. Please configure in Settings."));
    EXPECT_EQ(last().role, ChatMessageRole::assistant);
    ScopedLocalization zh(QStringLiteral("zh"));
    run(chat.sendMessage(QStringLiteral("q4")));
    EXPECT_EQ(last().errorMessage, QStringLiteral("AI 服务不可用，请在设置中配置。"));
}

TEST_F(ChatSending, ImagesGoWithTheNoteAndAFailedReadSendsNone) {
    int reads = 0;
    bool fail = false;
    chat.hooks.getImageDataUrls = [&] {
        ++reads;
        return oneImage(fail);
    };
    // A vision model, so that the images the chat hands over are sent.
    AiService::instance().setChatProvider(OpenAiCompatibleProvider::create({standIn.v1(), {}, QStringLiteral("gpt-4o")}));
    // Without the note chip no image is read.
    standIn.keep(AiStandIn::pieces({QStringLiteral("ok")}));
    run(chat.sendMessage(QStringLiteral("plain")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(reads, 0);
    chat.toggleChip(ContextChipType::currentNote);
    run(chat.sendMessage(QStringLiteral("with the note")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(standIn.requests()[1].body.contains("data:image/png;base64,iVBORw0KGgo="));
    fail = true;
    run(chat.sendMessage(QStringLiteral("again")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(standIn.requests()[2].body.contains("data:image"));
    EXPECT_EQ(last().content, QStringLiteral("ok"));
}

TEST_F(ChatSending, TheNoteIsCutToTheLimitAndTheHistoryToItsWindow) {
    body = QString(20000, QLatin1Char('n'));
    chat.toggleChip(ContextChipType::currentNote);
    chat.addChip({ContextChipType::selection, QStringLiteral("Selected Text"), QString(9000, QLatin1Char('s'))});
    for (int i = 0; i < 30; ++i)
        chat.addMessage(ChatMessage(QStringLiteral("m%1").arg(i), {}, i % 2 ? ChatMessageRole::assistant : ChatMessageRole::user));
    chat.addMessage(ChatMessage(QStringLiteral("notice"), QStringLiteral("sys_switch_1"), ChatMessageRole::system));
    standIn.queue(AiStandIn::pieces({QStringLiteral("ok")}));
    run(chat.sendMessage(QStringLiteral("question")));
    ASSERT_TRUE(answered());
    const AiStandIn::Request sent = standIn.requests().front();
    const QString system = sent.systemPrompt();
    // "Title: Harbour\n\n" (16 characters) counts inside the cut.
    EXPECT_TRUE(system.contains(QString(8000 - 16, QLatin1Char('n'))));
    EXPECT_FALSE(system.contains(QString(8000 - 15, QLatin1Char('n'))));
    EXPECT_TRUE(system.contains(QString(9000, QLatin1Char('s'))));
    const QJsonArray messages = sent.json().value("messages").toArray();
    // the system prompt, 18 of the last twenty (not the notice, not the question), the question
    EXPECT_EQ(messages.size(), 1 + 18 + 1);
    for (const QJsonValue& m : messages) EXPECT_NE(m.toObject().value("content").toString(), QStringLiteral("notice"));
}
