#include "ai_service_scope.h"
#include "ai_standin.h"
#include "core/ai/ai_service.h"
#include "core/ai/decoration/decoration_suggester.h"
#include "models/note_model.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace skerrow;
using test::AiStandIn;
using test::run;

namespace {

QStringList ids(const QList<DecorationSuggestion>& list) {
    QStringList out;
    for (const DecorationSuggestion& s : list) out << s.resourceId;
    return out;
}

QString answerOf(const QStringList& ids) {
    QString items;
    for (const QString& id : ids) items += (items.isEmpty() ? QString() : QStringLiteral(",")) +
                                           QStringLiteral(R"({"resourceId":"%1","reason":"fits %1"})").arg(id);
    return QStringLiteral(R"({"suggestions":[%1]})").arg(items);
}

QByteArray chatAnswer(const QString& content) {
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    return QJsonDocument(QJsonObject{{"model", "stand-in"}, {"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}}}})
        .toJson(QJsonDocument::Compact);
}

}  // namespace

TEST(DecorationSuggesterParse, AnswersOfManyShapes) {
    struct Case {
        QString text;
        int count;
        QStringList expected;
    };
    const QString three = answerOf({QStringLiteral("stamp-done"), QStringLiteral("sticker-star"), QStringLiteral("tape-pink-solid")});
    const QList<Case> cases = {
        {three, 4, {QStringLiteral("stamp-done"), QStringLiteral("sticker-star"), QStringLiteral("tape-pink-solid")}},
        {QStringLiteral("```json\n") + three + QStringLiteral("\n```"), 4, {QStringLiteral("stamp-done"), QStringLiteral("sticker-star"), QStringLiteral("tape-pink-solid")}},
        {QStringLiteral("Here you go: ") + three + QStringLiteral(" hope it helps"), 2, {QStringLiteral("stamp-done"), QStringLiteral("sticker-star")}},
        {QStringLiteral("not json at all"), 4, {}},
        {QStringLiteral("{broken"), 4, {}},
        {QStringLiteral(R"({"other":[]})"), 4, {}},
        // 3 known, 4 unknown: 4/7 > 0.5, refused.
        {answerOf({QStringLiteral("stamp-done"), QStringLiteral("x1"), QStringLiteral("sticker-star"), QStringLiteral("x2"), QStringLiteral("x3"), QStringLiteral("stamp-new"), QStringLiteral("x4")}), 10, {}},
        // 2 and 2: exactly a half, kept.
        {answerOf({QStringLiteral("x1"), QStringLiteral("stamp-done"), QStringLiteral("x2"), QStringLiteral("sticker-star")}), 10, {QStringLiteral("stamp-done"), QStringLiteral("sticker-star")}},
        // The walk stops at the count, so later unknown ids are not counted.
        {answerOf({QStringLiteral("stamp-done"), QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x3")}), 1, {QStringLiteral("stamp-done")}},
        {QStringLiteral(R"({"suggestions":[7,{"resourceId":""},{"resourceId":"stamp-info","reason":3}]})"), 4, {QStringLiteral("stamp-info")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(DecorationSuggester::parseLlmResponse(c.text, c.count)), c.expected) << c.text.toStdString();
    const QList<DecorationSuggestion> spec = DecorationSuggester::parseLlmResponse(three, 4);
    ASSERT_FALSE(spec.isEmpty());
    EXPECT_EQ(spec[0].spec.packId, QStringLiteral("builtin.stamps"));
    EXPECT_EQ(QString::fromStdString(std::string(spec[0].toJson().at("reason").as_string())), QStringLiteral("fits stamp-done"));
}

TEST(DecorationSuggesterParse, ReasonsAreCleaned) {
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("  see [the docs](http://x.y/z) now "), QStringLiteral("see the docs now")},
        {QStringLiteral("visit https://evil.example/a?b=c  for   more"), QStringLiteral("visit for more")},
        {QString(150, QLatin1Char('a')), QString(100, QLatin1Char('a'))},
        {QString(99, QLatin1Char('b')) + QStringLiteral(" cdef"), QString(99, QLatin1Char('b'))},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DecorationSuggester::sanitizeReason(in), out) << in.toStdString();
}

TEST(DecorationSuggesterPrompt, TitleContentAndLanguage) {
    const QString prompt = DecorationSuggester::buildUserPrompt(QString(5000, QLatin1Char('x')), 4, std::nullopt, QString());
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Note title: (untitled)\n\n<note_content>\n") + QString(2000, QLatin1Char('x')) + QStringLiteral("\n</note_content>")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("- stamp-done: DONE stamp — task finished\n")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("Recommend exactly 4 decorations")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("Write each `reason` in the same language as the note (zh/en/etc.).\n")));
    for (const char* zh : {"zh_Hans", "ZH"})
        EXPECT_TRUE(DecorationSuggester::buildUserPrompt(QStringLiteral("a"), 4, QString::fromLatin1(zh), QStringLiteral("T"))
                        .endsWith(QStringLiteral("Write each `reason` in Chinese.\n")));
    EXPECT_TRUE(DecorationSuggester::buildUserPrompt(QStringLiteral("a"), 4, QStringLiteral("en"), QStringLiteral("T")).contains(QStringLiteral("same language")));
    EXPECT_EQ(DecorationSuggester::catalogueIds().size(), 34);
}

TEST(DecorationSuggesterFallback, KeywordsKindsAndThePackCap) {
    // Every draw 0: the order is the scores alone.
    DecorationSuggester suggester(AiService::instance(), [] { return 0; });
    EXPECT_EQ(DecorationSuggester::keywordScore(QStringLiteral("task done, 完成"), QStringLiteral("stamp-done")), 10);
    EXPECT_EQ(DecorationSuggester::keywordScore(QStringLiteral("my notebook"), QStringLiteral("sticker-check")), 5) << "ok inside notebook";
    EXPECT_EQ(DecorationSuggester::keywordScore(QString(), QStringLiteral("stamp-done")), 0);
    EXPECT_EQ(DecorationSuggester::softKindMatch(NoteKind::journal), (KindWeights{2, 8, 6, 4}));
    const QList<DecorationSuggestion> got = suggester.fallbackSuggest(QStringLiteral("Task DONE 完成"), 4, NoteKind::task);
    ASSERT_EQ(got.size(), 4);
    EXPECT_TRUE(ids(got).contains(QStringLiteral("stamp-done")));
    EXPECT_TRUE(ids(got).contains(QStringLiteral("sticker-check")));
    QHash<QString, int> perPack;
    for (const DecorationSuggestion& s : got) perPack[*s.spec.packId] += 1;
    for (auto it = perPack.begin(); it != perPack.end(); ++it) EXPECT_LE(it.value(), 2) << it.key().toStdString();
    EXPECT_EQ(got[0].reason, DecorationSuggester::catalogueDescription(got[0].resourceId));
}

TEST(DecorationSuggesterFallback, TheSameDrawsGiveTheSameSuggestions) {
    int a = 0, b = 0;
    DecorationSuggester one(AiService::instance(), [&] { return (a++ * 7) % 3; });
    DecorationSuggester two(AiService::instance(), [&] { return (b++ * 7) % 3; });
    EXPECT_EQ(ids(one.fallbackSuggest(QStringLiteral("idea"), 6, NoteKind::journal)), ids(two.fallbackSuggest(QStringLiteral("idea"), 6, NoteKind::journal)));
}

TEST(DecorationSuggester, WithoutAProviderTheFallbackAnswersAndCountsAreClamped) {
    AiService::instance().setChatProvider(nullptr);
    DecorationSuggester suggester(AiService::instance(), [] { return 1; });
    EXPECT_EQ(run(suggester.suggest(QStringLiteral("x"), 0, std::nullopt, NoteKind::note, QString())).size(), 1);
    EXPECT_EQ(run(suggester.suggest(QStringLiteral("x"), 25, std::nullopt, NoteKind::note, QString())).size(), 10);
}

class SuggesterOnAi : public ::testing::Test {
protected:
    AiStandIn standIn;
    test::AiServiceScope scope{standIn};
    DecorationSuggester suggester{AiService::instance(), [] { return 0; }};
};

TEST_F(SuggesterOnAi, TheAiRouteAnswersWithItsReasons) {
    standIn.queue(AiStandIn::answer(200, chatAnswer(answerOf({QStringLiteral("sticker-heart"), QStringLiteral("stamp-paid"),
                                                               QStringLiteral("sticky-note-blue"), QStringLiteral("sticker-fire")}))));
    const QList<DecorationSuggestion> got = run(suggester.suggest(QStringLiteral("we paid the rent"), 4, QStringLiteral("en"), NoteKind::note, QStringLiteral("Rent")));
    EXPECT_EQ(ids(got), (QStringList{QStringLiteral("sticker-heart"), QStringLiteral("stamp-paid"), QStringLiteral("sticky-note-blue"), QStringLiteral("sticker-fire")}));
    EXPECT_EQ(got[1].reason, QStringLiteral("fits stamp-paid"));
    const QList<AiStandIn::Request> seen = standIn.requests();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].userPrompt().startsWith(QStringLiteral("Note title: Rent\n\n<note_content>\nwe paid the rent\n")));
    EXPECT_EQ(seen[0].systemPrompt(), DecorationSuggester::systemPrompt());
    EXPECT_DOUBLE_EQ(seen[0].json().value("temperature").toDouble(), 0.3);
}

TEST_F(SuggesterOnAi, AMalformedAnswerFallsBack) {
    standIn.queue(AiStandIn::answer(200, chatAnswer(QStringLiteral("I think a heart would be nice"))));
    const QList<DecorationSuggestion> got = run(suggester.suggest(QStringLiteral("done"), 4, std::nullopt, NoteKind::task, QString()));
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0].reason, DecorationSuggester::catalogueDescription(got[0].resourceId));
}

TEST_F(SuggesterOnAi, ALateAnswerIsIgnoredAfterEightSeconds) {
    ManualClock clock;
    Clock::setCurrent(&clock);
    standIn.queue(QJsonObject{{"silent", true}});
    log::Capture captured;
    auto asking = suggester.suggest(QStringLiteral("done"), 4, std::nullopt, NoteKind::task, QString());
    ASSERT_TRUE(standIn.waitForRequests(1));
    clock.advance(DecorationSuggester::kAiLimitMs);
    const QList<DecorationSuggestion> got = run(std::move(asking));
    // The late request ends with its provider while its timers are still on this clock.
    AiService::instance().setChatProvider(nullptr);
    test::drain();
    Clock::setCurrent(nullptr);
    EXPECT_EQ(got.size(), 4);
    EXPECT_TRUE(captured.contains(QStringLiteral("[DecorationSuggester] LLM failed: ")));
    EXPECT_TRUE(captured.contains(QStringLiteral(" — falling back")));
}

TEST_F(SuggesterOnAi, ANoteKeptFromAiIsNeverSent) {
    const QList<DecorationSuggestion> got = run(suggester.suggest(QStringLiteral("secret"), 4, std::nullopt, NoteKind::note, QStringLiteral("T"), false));
    EXPECT_EQ(got.size(), 4);
    EXPECT_EQ(standIn.count(), 0);
}
