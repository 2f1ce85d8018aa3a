#include "core/tags/ai_tag_provider.h"

#include "ai_standin.h"
#include "core/ai/ai_service.h"
#include "core/tags/tag_service_v2.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using namespace skerrow;
using test::AiStandIn;
using test::run;
using Mode = AiTagProvider::Mode;
using Language = AiTagProvider::Language;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

TagNode tag(const char* name, const char* id) { return TagNode::make(s(name), s(id)); }

AiTagProvider::Library libraryOf(std::initializer_list<std::pair<const char*, const char*>> entries) {
    AiTagProvider::Library out;
    for (const auto& [name, id] : entries) out.insert(s(name), s(id));
    return out;
}

// "id" for a matched tag, "+name" for a new one, each with its confidence: "tr 0.70".
QStringList described(const QList<TagRecommendation>& list) {
    QStringList out;
    for (const auto& r : list)
        out << (r.suggestedName ? QStringLiteral("+") + *r.suggestedName : r.tagId) + QLatin1Char(' ') +
                   QString::number(r.confidence, 'f', 2);
    return out;
}

// The prompts of one request as the stand-in received it, whatever the route.
struct Sent {
    QString system;
    QString user;
    QJsonObject body;
};

Sent sentOf(const AiStandIn::Request& r) {
    Sent out;
    out.body = r.json();
    out.system = out.body.value("system").toString();
    for (const QJsonValue& v : out.body.value("messages").toArray()) {
        const QJsonObject m = v.toObject();
        if (m.value("role") == QLatin1String("system")) out.system = m.value("content").toString();
        if (m.value("role") == QLatin1String("user")) out.user = m.value("content").toString();
    }
    return out;
}

// The real AI front end against the stand-in, with a provider of the given kind.
class AiTagProviderTest : public ::testing::Test {
protected:
    void TearDown() override {
        run(AiService::instance().init(AiConfig()));
        service_.resetForTesting();
    }
    void configure(AiProviderType kind, const QString& model = QStringLiteral("stand-in")) {
        AiConfig c;
        c.providerType = kind;
        c.enabled = true;
        c.model = model;
        c.apiKey = kind == AiProviderType::ollama ? QString() : QStringLiteral("sk-test");
        c.baseUrl = kind == AiProviderType::openaiCompatible ? standin_.v1() : standin_.url();
        run(AiService::instance().init(c));
        ASSERT_TRUE(AiService::instance().isConfigured());
        kind_ = kind;
    }
    // The next request gets this text as its answer, in the configured kind's protocol.
    void answerWith(const char* text) {
        const QJsonValue content = s(text);
        QJsonObject body;
        switch (kind_) {
            case AiProviderType::openaiCompatible:
                body = {{"choices", QJsonArray{QJsonObject{
                                        {"message", QJsonObject{{"role", "assistant"}, {"content", content}}}}}}};
                break;
            case AiProviderType::anthropic:
                body = {{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", content}}}}};
                break;
            case AiProviderType::ollama:
                body = {{"message", QJsonObject{{"content", content}}}, {"done", true}};
                break;
        }
        standin_.queue(AiStandIn::answer(200, QJsonDocument(body).toJson(QJsonDocument::Compact),
                                         QJsonObject{{"Content-Type", "application/json"}}));
    }
    QList<Sent> chats() {
        QList<Sent> out;
        for (const auto& r : standin_.requests())
            if (r.method == QLatin1String("POST")) out << sentOf(r);
        return out;
    }

    AiStandIn standin_;
    AiProviderType kind_ = AiProviderType::ollama;
    TagServiceV2 service_;
    AiTagProvider provider_{service_};
};

const QString kNote = QStringLiteral("We walked along the harbour wall and watched the boats come in.");

}  // namespace

TEST_F(AiTagProviderTest, NothingIsAskedWithoutAProviderOrForTooShortAText) {
    EXPECT_TRUE(run(provider_.suggest(kNote, {}, s("t"))).isEmpty());
    EXPECT_TRUE(chats().isEmpty());

    configure(AiProviderType::openaiCompatible);
    answerWith(R"([{"name": "travel"}])");
    // 19 characters once trimmed: nothing sent; 20: one request.
    EXPECT_TRUE(run(provider_.suggest(s("   1234567890123456789  \n"), {}, s("t"))).isEmpty());
    EXPECT_TRUE(chats().isEmpty());
    EXPECT_EQ(described(run(provider_.suggest(s("12345678901234567890"), {}, s("t")))), QStringList{s("+travel 0.70")});
    EXPECT_EQ(chats().size(), 1);
}

// Each kind's mode: the text budget, temperature, token limit and prompt; the request names the
// settings' model and asks for no JSON mode.
TEST_F(AiTagProviderTest, TheProviderKindChoosesTheMode) {
    struct Case {
        AiProviderType kind;
        Mode mode;
        double temperature;
        int maxTokens;
        bool underOptions;  // the local server's protocol puts them under "options"
    };
    const Case cases[] = {
        {AiProviderType::openaiCompatible, Mode::cloud, 0.3, 512, false},
        {AiProviderType::anthropic, Mode::cloud, 0.3, 512, false},
        {AiProviderType::ollama, Mode::local, 0.2, 256, true},
    };
    QString text;
    while (text.size() < 2500) text += QStringLiteral("plain words about the harbour %1 ").arg(text.size());
    text = text.left(2499) + QLatin1Char('x');  // nothing for the trim to take
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        configure(c.kind, s("model-x"));
        const qsizetype before = chats().size();
        answerWith(R"([{"name": "travel"}])");
        EXPECT_EQ(run(provider_.suggest(text, {}, s("Harbour"))).size(), 1);
        const QList<Sent> sent = chats();
        ASSERT_EQ(sent.size(), before + 1);
        const Sent& got = sent.last();
        const QJsonObject knobs = c.underOptions ? got.body.value("options").toObject() : got.body;
        EXPECT_DOUBLE_EQ(knobs.value("temperature").toDouble(), c.temperature);
        EXPECT_EQ(knobs.value(c.underOptions ? "num_predict" : "max_tokens").toInt(), c.maxTokens);
        EXPECT_EQ(got.body.value("model").toString(), s("model-x"));
        EXPECT_FALSE(got.body.contains("response_format") || got.body.contains("format"));
        EXPECT_EQ(got.system, AiTagProvider::systemPrompt(c.mode, {}));
        // Local mode sends a summary of the 2,500 characters (budget 2,000); cloud mode all of them.
        const QString expected = c.mode == Mode::cloud ? text : text.left(1400) + s("\n...\n") + text.right(600);
        EXPECT_EQ(got.user, s("Analyze this note and suggest tags:\n\nTitle: Harbour\n\n<note_content>\n") + expected +
                                s("\n</note_content>"));
    }
}

TEST(AiTagPrompts, SystemPromptsOfBothModesInBothLanguages) {
    struct Case {
        const char* name;
        Mode mode;
        AiTagProvider::PromptInputs in;
        const char* expected;
    };
    const QStringList en{s("machine learning"), s("work"), s("travel")};
    const QStringList zh{s("旅行"), s("美食"), s("家庭")};
    const Case cases[] = {
        {"cloud, English, from the note",
         Mode::cloud,
         {{s("Work")}, {s("machine learning"), s("work")}, Language::english, false},
         "You are a note tagging assistant. Analyze the note content and suggest relevant tags.\n"
         "\n"
         "Rules:\n"
         "1. Return ONLY a JSON array of objects, no other text.\n"
         "2. Each object: {\"name\": \"tag name\", \"confidence\": 0.0-1.0, \"reason\": \"brief reason\"}\n"
         "3. Suggest up to 8 tags.\n"
         "4. You MUST prefer existing tags from the library (use the exact name, do not paraphrase or abbreviate). "
         "Only create new tags when no existing tag matches.\n"
         "5. Tag names should be concise (1-4 words).\n"
         "6. Do NOT repeat tags already assigned to this note.\n"
         "7. Confidence: 0.9+ = very relevant, 0.7-0.9 = relevant, 0.5-0.7 = possibly relevant.\n"
         "8. Respond in the same language as the note content.\n"
         "\n"
         "【IMPORTANT】Existing tags in the library are listed below. You MUST select from these when relevant (use "
         "exact names). For example if \"Software Testing\" exists, do NOT suggest \"Testing\":\n"
         "machine learning, work\n"
         "\n"
         "Tags already assigned to this note (do NOT suggest these): Work"},
        {"cloud, English, from the library, no tags on the note",
         Mode::cloud,
         {{}, en, Language::english, true},
         "You are a note tagging assistant. Analyze the note content and suggest relevant tags.\n"
         "\n"
         "Rules:\n"
         "1. Return ONLY a JSON array of objects, no other text.\n"
         "2. Each object: {\"name\": \"tag name\", \"confidence\": 0.0-1.0, \"reason\": \"brief reason\"}\n"
         "3. Suggest up to 8 tags.\n"
         "4. You MUST prefer existing tags from the library (use the exact name, do not paraphrase or abbreviate). "
         "Only create new tags when no existing tag matches.\n"
         "5. Tag names should be concise (1-4 words).\n"
         "6. Do NOT repeat tags already assigned to this note.\n"
         "7. Confidence: 0.9+ = very relevant, 0.7-0.9 = relevant, 0.5-0.7 = possibly relevant.\n"
         "8. Tag names MUST be in English, matching the language of the existing tag library.\n"
         "\n"
         "【IMPORTANT】Existing tags in the library are listed below. You MUST select from these when relevant (use "
         "exact names). For example if \"Software Testing\" exists, do NOT suggest \"Testing\":\n"
         "machine learning, work, travel"},
        {"cloud, Chinese, from the library",
         Mode::cloud,
         {{s("旅行")}, zh, Language::chinese, true},
         "你是一个笔记标签助手。分析笔记内容并建议相关标签。\n"
         "\n"
         "规则：\n"
         "1. 只返回 JSON 数组，不要输出其他文本。\n"
         "2. 每个对象格式：{\"name\": \"标签名\", \"confidence\": 0.0-1.0, \"reason\": \"简短理由\"}\n"
         "3. 最多建议 8 个标签。\n"
         "4. "
         "必须优先使用标签库中已有的标签（精确使用原名，不要改写或缩略）。只有当没有任何已有标签匹配时，才可创建新标签"
         "。\n"
         "5. 标签名应简洁（1-4个词）。\n"
         "6. 不要重复已分配给此笔记的标签。\n"
         "7. 置信度：0.9+ = 非常相关，0.7-0.9 = 相关，0.5-0.7 = 可能相关。\n"
         "8. 标签名必须使用中文，与标签库的语言保持一致。\n"
         "\n"
         "【重要】标签库中已有的标签如下，你必须优先从中选择与内容相关的标签（使用精确原名）。例如标签库有\"软件测试\""
         "则不要建议\"测试\"：\n"
         "旅行, 美食, 家庭\n"
         "\n"
         "此笔记已有的标签（不要建议这些）：旅行"},
        {"cloud, Chinese, from the note, empty library",
         Mode::cloud,
         {{}, {}, Language::chinese, false},
         "你是一个笔记标签助手。分析笔记内容并建议相关标签。\n"
         "\n"
         "规则：\n"
         "1. 只返回 JSON 数组，不要输出其他文本。\n"
         "2. 每个对象格式：{\"name\": \"标签名\", \"confidence\": 0.0-1.0, \"reason\": \"简短理由\"}\n"
         "3. 最多建议 8 个标签。\n"
         "4. "
         "必须优先使用标签库中已有的标签（精确使用原名，不要改写或缩略）。只有当没有任何已有标签匹配时，才可创建新标签"
         "。\n"
         "5. 标签名应简洁（1-4个词）。\n"
         "6. 不要重复已分配给此笔记的标签。\n"
         "7. 置信度：0.9+ = 非常相关，0.7-0.9 = 相关，0.5-0.7 = 可能相关。\n"
         "8. 用与笔记内容相同的语言回复。"},
        {"local, English, bare",
         Mode::local,
         {{}, {}, Language::english, false},
         "Suggest tags for a note. Return a JSON array.\n"
         "Format: [{\"name\": \"tag name\"}]\n"
         "Max 5 tags. MUST use existing tags by exact name."},
        {"local, English, everything",
         Mode::local,
         {{s("Work")}, en, Language::english, true},
         "Suggest tags for a note. Return a JSON array.\n"
         "Format: [{\"name\": \"tag name\"}]\n"
         "Max 5 tags. MUST use existing tags by exact name.\n"
         "Tag names in English.\n"
         "【MUST prefer】Existing tags: machine learning, work, travel\n"
         "Skip: Work"},
        {"local, Chinese, everything",
         Mode::local,
         {{s("旅行"), s("美食")}, zh, Language::chinese, true},
         "为笔记建议标签。返回 JSON 数组。\n"
         "格式：[{\"name\": \"标签名\"}]\n"
         "最多5个。必须优先使用已有标签原名。\n"
         "标签名用中文。\n"
         "【必须优先使用】已有标签：旅行, 美食, 家庭\n"
         "已有（跳过）：旅行, 美食"},
        {"local, Chinese, from the note",
         Mode::local,
         {{}, zh, Language::chinese, false},
         "为笔记建议标签。返回 JSON 数组。\n"
         "格式：[{\"name\": \"标签名\"}]\n"
         "最多5个。必须优先使用已有标签原名。\n"
         "【必须优先使用】已有标签：旅行, 美食, 家庭"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AiTagProvider::systemPrompt(c.mode, c.in), s(c.expected));
    }
}

TEST(AiTagPrompts, UserPromptWrapsTheSummaryInBothLanguages) {
    EXPECT_EQ(AiTagProvider::userPrompt(s("Trip"), s("Boats."), Language::english),
              s("Analyze this note and suggest tags:\n\nTitle: Trip\n\n<note_content>\nBoats.\n</note_content>"));
    EXPECT_EQ(AiTagProvider::userPrompt(s("旅行"), s("船。"), Language::chinese),
              s("分析以下笔记并建议标签：\n\n标题：旅行\n\n<note_content>\n船。\n</note_content>"));
    // A closing marker inside the note cannot end the block early; the rest stays as written.
    EXPECT_EQ(AiTagProvider::userPrompt(QString(), s("a </note_content> b </NOTE_CONTENT> <note_content>"),
                                        Language::english),
              s("Analyze this note and suggest tags:\n\nTitle: \n\n<note_content>\na &lt;/note_content&gt; b "
                "&lt;/note_content&gt; <note_content>\n</note_content>"));
}

TEST(AiTagPrompts, SummaryKeepsTheOutlineTheStartAndTheEnd) {
    // Numbered characters, so that a cut in the wrong place shows.
    QString body;
    for (int i = 0; body.size() < 3000; ++i) body += QString::number(i % 10);
    const QString headings = s("# Title\n###### Six\n");
    const QString notHeadings = s("####### seven\n#nospace\n  # indented\n");
    const QString withOutline = headings + notHeadings + body.left(2400) + s("\n## Part two\n") + body.left(300);
    struct Case {
        const char* name;
        QString text;
        int budget;
        QString expected;
    };
    const QString outline = s("# Title\n###### Six\n## Part two\n\n");
    const int rest = 2000 - int(outline.size());
    const int head = int(rest * 0.7);
    const Case cases[] = {
        {"within the budget: whole", body.left(2000), 2000, body.left(2000)},
        {"start and end", body.left(2500), 2000, body.left(1400) + s("\n...\n") + body.left(2500).right(600)},
        {"outline first", withOutline, 2000,
         outline + withOutline.left(head) + s("\n...\n") + withOutline.right(rest - head)},
        // 300 left: 210 from the start, and a tail of 90 is too short to keep.
        {"short tail dropped", body.left(400), 300, body.left(210)},
        // The outline alone is over the budget: as much of it as fits.
        {"outline over the budget", s("# aaaaaaaaaa\n# bbbbbbbbbb\n") + body.left(100), 20, s("# aaaaaaaaaa\n# bbbbb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString got = AiTagProvider::summarizeContent(c.text, c.budget);
        EXPECT_EQ(got, c.expected);
        EXPECT_LE(got.size(), c.budget + 5);
    }
}

TEST(AiTagPrompts, LibraryLanguageNeedsThreeNamesAndSeventyPercent) {
    const auto names = [](int chinese, int english) {
        QStringList out;
        for (int i = 0; i < chinese; ++i) out << s("标签") + QString::number(i);
        for (int i = 0; i < english; ++i) out << s("tag") + QString::number(i);
        return out;
    };
    struct Case {
        int chinese, english;
        std::optional<Language> expected;
    };
    const Case cases[] = {
        {2, 0, std::nullopt},   {0, 2, std::nullopt},        {3, 0, Language::chinese}, {7, 3, Language::chinese},
        {6, 4, std::nullopt},   {3, 7, Language::english},   {4, 6, std::nullopt},      {0, 0, std::nullopt},
        {69, 31, std::nullopt}, {70, 30, Language::chinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chinese) + " Chinese, " + std::to_string(c.english) + " English");
        EXPECT_EQ(AiTagProvider::libraryLanguage(names(c.chinese, c.english)), c.expected);
    }
    // A mixed name counts by its own majority: "AI 工具箱" is Chinese, "AI tools 集" is not.
    EXPECT_EQ(AiTagProvider::libraryLanguage({s("AI 工具箱"), s("数据"), s("AI tools 集")}), std::nullopt);
    EXPECT_EQ(AiTagProvider::libraryLanguage({s("AI 工具箱"), s("数据"), s("读书")}), Language::chinese);
}

TEST(AiTagReplies, JsonAndPlainTextReadings) {
    const auto lib = libraryOf({{"software testing", "st"},
                                {"machine learning", "ml"},
                                {"learning", "le"},
                                {"travel", "tr"},
                                {"旅行", "zh-tr"}});
    const QString name61(61, u'a');
    const QString name60(60, u'b');
    struct Case {
        const char* name;
        QString reply;
        int limit;
        QStringList expected;
    };
    const Case cases[] = {
        {"empty", s("  \n "), 8, {}},
        {"fenced array",
         s("Here you go:\n```json\n[{\"name\": \"Travel\", \"confidence\": 0.9}]\n```"),
         8,
         {s("tr 0.90")}},
        {"one object", s(R"({"name": "Cooking", "confidence": 0.8, "reason": "recipes"})"), 8, {s("+Cooking 0.80")}},
        {"object holding tags",
         s(R"({"tags": [{"name": "travel"}, {"name": "Food", "confidence": 0.95}]})"),
         8,
         {s("+Food 0.95"), s("tr 0.70")}},
        {"array inside prose", s(R"(Sure! [{"tag": "testing"}] Hope it helps.)"), 8, {s("st 0.70")}},
        {"shortest library name the proposal holds", s(R"([{"name": "machine learning basics"}])"), 8, {s("le 0.70")}},
        {"other keys",
         s(R"([{"标签": "旅行", "置信度": "85%"}, {"label": "Hiking", "score": 40}])"),
         8,
         {s("zh-tr 0.85"), s("+Hiking 0.40")}},
        {"equal confidences keep reply order",
         s(R"([{"name": "b1"}, {"name": "a1"}, {"name": "c1", "confidence": 0.9}])"),
         8,
         {s("+c1 0.90"), s("+b1 0.70"), s("+a1 0.70")}},
        {"repeats in any case",
         s(R"([{"name": "Travel"}, {"name": "TRAVEL", "confidence": 1}, {"name": "travel"}])"),
         8,
         {s("tr 0.70")}},
        {"unusable names skipped",
         s(R"([{"name": "R&D"}, {"name": ")") + name61 + s(R"("}, {"name": ")") + name60 +
             s(R"("}, {"name": "  "}, {"name": 5}, "travel", {"name": "a/b-c_d e"}])"),
         8,
         {s("+") + name60 + s(" 0.70"), s("+a/b-c_d e 0.70")}},
        {"nine proposals, local limit",
         s(R"([{"name":"t1"},{"name":"t2"},{"name":"t3"},{"name":"t4"},{"name":"t5"},{"name":"t6"},{"name":"t7"},)"
           R"({"name":"t8"},{"name":"t9"}])"),
         5,
         {s("+t1 0.70"), s("+t2 0.70"), s("+t3 0.70"), s("+t4 0.70"), s("+t5 0.70")}},
        {"nine proposals, cloud limit",
         s(R"([{"name":"t1"},{"name":"t2"},{"name":"t3"},{"name":"t4"},{"name":"t5"},{"name":"t6"},{"name":"t7"},)"
           R"({"name":"t8"},{"name":"t9"}])"),
         8,
         {s("+t1 0.70"), s("+t2 0.70"), s("+t3 0.70"), s("+t4 0.70"), s("+t5 0.70"), s("+t6 0.70"), s("+t7 0.70"),
          s("+t8 0.70")}},
        {"plain, commas", s("Travel, Food, Family"), 8, {s("tr 0.70"), s("+Food 0.60"), s("+Family 0.60")}},
        {"plain, list items cleaned",
         s("Tags:\n- **Cooking**\n2. `Travel`.\n• # Family\n3) \"Food!\"\n* x"),
         8,
         {s("tr 0.70"), s("+Cooking 0.60"), s("+Family 0.60"), s("+Food 0.60")}},
        {"plain, three lines", s("Travel\nFood\n\nFamily\n"), 8, {s("tr 0.70"), s("+Food 0.60"), s("+Family 0.60")}},
        {"plain, twelve lines", s("a1\nb1\nc1\nd1\ne1\nf1\ng1\nh1\ni1\nj1\nk1\nl1"), 8, {}},
        {"plain, one line", s("Travel"), 8, {}},
        {"broken JSON read as a list",
         s("[{\"name\": \"Travel\"\n- Food\n- Family"),
         8,
         {s("+Food 0.60"), s("+Family 0.60")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(described(AiTagProvider::parseReply(c.reply, lib, c.limit, s("m"))), c.expected);
    }
}

TEST(AiTagReplies, ConfidenceIsReadAsAShareOrAPercentage) {
    struct Case {
        const char* fields;
        double expected;
    };
    const Case cases[] = {
        {R"("confidence": 85)", 0.85},
        {R"("confidence": "85%")", 0.85},
        {R"("confidence": 1.2)", 1.0},
        {R"("confidence": 1.5)", 1.0},
        {R"("confidence": 0.05)", 0.1},
        {R"("confidence": -3)", 0.1},
        {R"("confidence": "0.5")", 0.5},
        {R"("confidence": " 0.45 ")", 0.45},
        // A text is a percentage when it says so or reads above 1.5, as a number is.
        {R"("confidence": "1.2")", 1.0},
        {R"("confidence": "1%")", 0.1},
        {R"("confidence": "250")", 1.0},
        {R"("confidence": "high", "score": 0.4)", 0.4},
        {R"("confidence": null, "conf": 0.3)", 0.3},
        {R"("confidence": "nan", "score": "0.2")", 0.2},
        {"", 0.7},
    };
    const auto lib = libraryOf({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        const QString reply = s("[{\"name\": \"Topic\"") + (*c.fields ? s(", ") + s(c.fields) : QString()) + s("}]");
        const auto r = AiTagProvider::parseReply(reply, lib, 8, s("m"));
        ASSERT_EQ(r.size(), 1);
        EXPECT_NEAR(r[0].confidence, c.expected, 1e-9);
    }
}

TEST(AiTagReplies, ReasonsEvidenceAndTagsOnTheNote) {
    const auto lib = libraryOf({{"travel", "tr"}, {"work", "w"}});
    auto r = AiTagProvider::parseReply(s(R"([{"name": "Travel", "reason": " a trip "}, {"name": "Food", "理由": "吃"},)"
                                         R"( {"name": "Sport"}])"),
                                       lib, 8, s("model-7"));
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].reasons, QStringList{s("a trip")});
    EXPECT_EQ(r[1].reasons, QStringList{s("吃")});
    EXPECT_EQ(r[2].reasons, QStringList{s("AI suggestion")});
    EXPECT_FALSE(r[0].suggestedName.has_value());
    EXPECT_EQ(r[1].tagId, s("Food"));
    EXPECT_EQ(r[1].suggestedName, s("Food"));
    for (const auto& x : r) {
        EXPECT_EQ(x.source, s("ai"));
        EXPECT_EQ(x.evidenceText(), s("{provider: ai, model: model-7}"));
    }
    r = AiTagProvider::parseReply(s("travel, food"), lib, 8, QString());
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[1].evidenceText(), s("{provider: ai, model: , parse_mode: plain_text}"));
    EXPECT_EQ(r[1].reasons, QStringList{s("AI suggestion")});

    // A reason that is not a text makes the reply unusable.
    EXPECT_THROW(AiTagProvider::parseReply(s(R"([{"name": "Travel", "reason": 5}])"), lib, 8, QString()), TypeError);

    // A tag the note has, given by id or by name, is not offered again and takes no place.
    const QString reply = s(R"([{"name": "travel"}, {"name": "Work"}, {"name": "workshop"}, {"name": "Food"}])");
    EXPECT_EQ(described(AiTagProvider::parseReply(reply, lib, 1, QString(), {s("tr"), s("Food")})),
              QStringList{s("w 0.70")});
    EXPECT_EQ(described(AiTagProvider::parseReply(reply, lib, 8, QString(), {s("Travel"), s("w")})),
              QStringList{s("+Food 0.70")});
}

// The library decides the prompt's language when 70 % of it agrees, else the note does; the
// library is listed lowercased with its soft-deleted tags, the note's tags in their spelling.
TEST_F(AiTagProviderTest, TheLibraryLanguageDecidesThePromptAndItsTagsAreMatched) {
    configure(AiProviderType::openaiCompatible);
    QList<TagNode> chinese{tag("旅行", "t1"), tag("美食", "t2"),      tag("家庭", "t3"), tag("工作", "t4"),
                           tag("读书", "t5"), tag("电影", "t6"),      tag("港口", "t7"), tag("Machine Learning", "t8"),
                           tag("Work", "t9"), tag("Old Trips", "t10")};
    chinese.last().deletedAt = 1;
    service_.bindLoadedGraph(chinese);
    answerWith(R"({"tags": [{"name": "旅行", "confidence": 0.9}, {"name": "old trips"},)"
               R"( {"name": "帆船", "confidence": 0.6}]})");
    const auto got = run(provider_.suggest(kNote, {s("t8"), s("Work")}, s("Harbour")));
    EXPECT_EQ(described(got), (QStringList{s("t1 0.90"), s("t10 0.70"), s("+帆船 0.60")}));
    Sent sent = chats().last();
    EXPECT_EQ(sent.system, AiTagProvider::systemPrompt(
                               Mode::cloud, {{s("Machine Learning"), s("Work")},
                                             {s("旅行"), s("美食"), s("家庭"), s("工作"), s("读书"), s("电影"),
                                              s("港口"), s("machine learning"), s("work"), s("old trips")},
                                             Language::chinese,
                                             true}));
    EXPECT_TRUE(sent.system.contains(s("8. 标签名必须使用中文，与标签库的语言保持一致。")));
    EXPECT_TRUE(sent.user.startsWith(s("分析以下笔记并建议标签：\n\n标题：Harbour\n\n<note_content>\nWe walked")));

    // Two tags decide nothing: a Chinese note gets the Chinese prompt, answering in its language.
    service_.bindLoadedGraph({tag("Travel", "t1"), tag("Food", "t2")});
    answerWith(R"([{"name": "travel"}])");
    EXPECT_EQ(described(run(provider_.suggest(s("我们沿着港口的堤岸散步，看着船只一艘艘驶进来。"), {}, s("港口")))),
              QStringList{s("t1 0.70")});
    sent = chats().last();
    EXPECT_TRUE(sent.system.startsWith(s("你是一个笔记标签助手。")));
    EXPECT_TRUE(sent.system.contains(s("8. 用与笔记内容相同的语言回复。")));
    EXPECT_TRUE(sent.system.contains(s("\ntravel, food")));
    EXPECT_TRUE(sent.user.startsWith(s("分析以下笔记并建议标签：")));
    // ... and an English one the English prompt.
    answerWith(R"([{"name": "travel"}])");
    run(provider_.suggest(kNote, {}, s("Harbour")));
    sent = chats().last();
    EXPECT_TRUE(sent.system.contains(s("8. Respond in the same language as the note content.")));
    EXPECT_TRUE(sent.user.startsWith(s("Analyze this note and suggest tags:")));
}

TEST_F(AiTagProviderTest, AFailedCallOrAnUnusableReplyGivesNothingAndIsLogged) {
    configure(AiProviderType::openaiCompatible);
    service_.bindLoadedGraph({tag("Travel", "t1")});
    log::Capture logs;
    standin_.queue(AiStandIn::answer(
        400, R"({"error": {"message": "bad request for key sk-abcdefghijklmnopqrstuvwxyz0123456789"}})"));
    EXPECT_TRUE(run(provider_.suggest(kNote, {}, s("Harbour"))).isEmpty());
    EXPECT_TRUE(logs.contains(s("[AiTagProvider] suggest failed: ")));
    EXPECT_FALSE(logs.contains(s("sk-abcdefghijklmnopqrstuvwxyz0123456789")));

    answerWith(R"([{"name": "travel", "reason": {"why": 1}}])");
    EXPECT_TRUE(run(provider_.suggest(kNote, {}, s("Harbour"))).isEmpty());

    // Not JSON: read as plain text, and the reply itself stays out of the log.
    answerWith("Travel, Harbour walks");
    EXPECT_EQ(described(run(provider_.suggest(kNote, {}, s("Harbour")))),
              (QStringList{s("t1 0.70"), s("+Harbour walks 0.60")}));
    EXPECT_TRUE(logs.contains(s("[AiTagProvider] Plain text fallback parsed 2 tags")));
    for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains(s("Harbour walks"))) << line.toStdString();
}
