#include "core/ai/ai_writing_service.h"

#include "ai_stub_server.h"
#include "core/ai/loopback_ai_provider.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::AiStubServer;

namespace {

// The requests the service announced: (job id, name, text length).
struct Sent {
    explicit Sent(AiWritingService& s) {
        QObject::connect(&s, &AiWritingService::requestSent, &guard,
                         [this](const QString& id, const QString& name, int length) { rows.push_back({id, name, length}); });
    }
    struct Row {
        QString id, name;
        int length;
    };
    int count() const { return int(rows.size()); }
    QObject guard;
    std::vector<Row> rows;
};

struct ProviderScope {
    explicit ProviderScope(const QString& url) { AiService::instance().setChatProvider(LoopbackAiProvider::create(QUrl(url))); }
    ~ProviderScope() { AiService::instance().setChatProvider(nullptr); }
};

QString message(const std::function<void()>& f) {
    try {
        f();
    } catch (const AiProviderException& e) {
        return e.message();
    }
    return {};
}

}  // namespace

TEST(AiWritingService, WithoutAProviderNothingIsAskedAndTheCallerHearsWhy) {
    AiService::instance().setChatProvider(nullptr);
    AiWritingService& s = AiWritingService::instance();
    Sent sent(s);
    EXPECT_EQ(message([&] { s.requestCompletion("text", "n1", "T"); }), "AI provider is not configured");
    EXPECT_EQ(message([&] { s.request(AiWritingAction::rewrite, "n1", "T", "text"); }), "AI provider is not configured");
    EXPECT_EQ(message([&] { s.requestWithHistory(AiWritingAction::rewrite, "q", {}); }), "AI provider is not configured");
    EXPECT_EQ(sent.count(), 0);
}

TEST(AiWritingService, EmptyInputIsRefusedBeforeAnyRequest) {
    AiStubServer server;
    ProviderScope scope(server.url());
    AiWritingService& s = AiWritingService::instance();
    EXPECT_EQ(message([&] { s.requestCompletion(" \n ", "n1", "T"); }), "No context for completion");
    EXPECT_EQ(message([&] { s.request(AiWritingAction::summarize, "n1", "T", "  "); }), "No text selected");
    // Continue writing may start from nothing.
    EXPECT_TRUE(message([&] { s.request(AiWritingAction::continueWriting, "n1", "T", ""); }).isEmpty());
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.count(), 1);
}

TEST(AiWritingService, TheCompletionPromptKeepsTheLast2000CharactersAndTheTitle) {
    AiStubServer server;
    server.setScript({{"ok"}});
    ProviderScope scope(server.url());
    const QString context = QString(2500, u'a') + QStringLiteral("END");
    AiWritingHandle h = AiWritingService::instance().requestCompletion(context, "n1", QStringLiteral("Plan \"A\" <b>"));
    EXPECT_FALSE(h.jobId.isEmpty());
    ASSERT_TRUE(server.waitForRequests(1));
    const auto& r = server.received[0];
    EXPECT_EQ(r.kind(), "ghost_text");
    EXPECT_TRUE(r.system().startsWith("You are an intelligent text completion engine."));
    const QString expected = QStringLiteral("<note_context title=\"Plan &quot;A&quot; &lt;b&gt;\"/>\n\nComplete the following text:\n\n") +
                             context.right(2000);
    EXPECT_EQ(r.prompt(), expected);
    EXPECT_DOUBLE_EQ(r.body.value("temperature").toDouble(), 0.4);
    EXPECT_EQ(r.body.value("max_tokens").toInt(), 60);

    AiWritingService::instance().requestCompletion(QStringLiteral("今天的天气很好，我们去"), "n1", QString());
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_TRUE(server.received[1].system().startsWith(QStringLiteral("你是一个智能文本补全引擎")));
    EXPECT_TRUE(server.received[1].prompt().startsWith("Complete the following text:"));
}

TEST(AiWritingService, ActionRequestsCutTheTextAndNameTheTarget) {
    AiStubServer server;
    ProviderScope scope(server.url());
    AiWritingService& s = AiWritingService::instance();
    Sent sent(s);
    s.request(AiWritingAction::translate, "n1", "T", QString(9000, u'x') + "TAIL", {{}, AiTranslateLanguage::french});
    ASSERT_TRUE(server.waitForRequests(1));
    const QString prompt = server.received[0].prompt();
    EXPECT_EQ(server.received[0].kind(), "translate");
    EXPECT_TRUE(prompt.contains("into French"));
    EXPECT_FALSE(prompt.contains("TAIL"));
    EXPECT_TRUE(prompt.contains(QString(8000, u'x')));
    EXPECT_FALSE(prompt.contains(QString(8001, u'x')));
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.rows[0].name, "translate");
    EXPECT_EQ(sent.rows[0].length, 8000);

    s.request(AiWritingAction::custom, "n1", "T", "some text", {QStringLiteral("Make it rhyme")});
    s.requestWithHistory(AiWritingAction::rewrite, "Shorter?", {{true, "some text"}, {false, "an answer"}});
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_TRUE(server.received[1].prompt().contains("Make it rhyme"));
    EXPECT_EQ(server.received[2].kind(), "rewrite_followup");
    EXPECT_TRUE(server.received[2].prompt().contains("Assistant: an answer"));
    EXPECT_TRUE(server.received[2].prompt().endsWith("User: Shorter?"));
}

TEST(AiWritingService, CancelSilencesTheJobAndForgetsIt) {
    AiStubServer server;
    server.setScript({{}, true, {}, 200, true});
    ProviderScope scope(server.url());
    AiWritingService& s = AiWritingService::instance();
    AiWritingHandle h = s.request(AiWritingAction::rewrite, "n1", "T", "text");
    QStringList pieces;
    QObject::connect(h.stream.get(), &AiTextStream::piece, [&](const QString& p) { pieces << p; });
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(s.runningJobs(), 1);
    s.cancel(h.jobId);
    EXPECT_EQ(s.runningJobs(), 0);
    EXPECT_TRUE(h.stream->isCancelled());
    EXPECT_TRUE(server.droppedByClient(0));
    server.send(0, "late");
    test::drain(30);
    EXPECT_TRUE(pieces.isEmpty());
    s.cancel(QStringLiteral("no such job"));  // ignored
}

TEST(AiWritingService, LanguagesByCode) {
    const std::pair<const char*, std::optional<AiTranslateLanguage>> cases[] = {
        {"zh", AiTranslateLanguage::chinese}, {"en", AiTranslateLanguage::english}, {"ja", AiTranslateLanguage::japanese},
        {"ko", AiTranslateLanguage::korean},  {"fr", AiTranslateLanguage::french},  {" ES ", AiTranslateLanguage::spanish},
        {"", std::nullopt},                   {"de", std::nullopt},
    };
    for (const auto& [code, language] : cases) EXPECT_EQ(AiWritingService::langFromCode(QString::fromLatin1(code)), language) << code;
    for (AiTranslateLanguage l : aiTranslateLanguages())
        EXPECT_EQ(AiWritingService::langFromCode(aiTranslateLanguageCode(l)), l);
}
