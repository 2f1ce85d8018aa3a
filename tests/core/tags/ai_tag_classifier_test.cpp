#include "core/tags/ai_tag_classifier.h"
#include "core/tags/tag_service_v2.h"

#include "qstring_printer.h"
#include "tag_service_test_access.h"
#include "utils/owned_coroutine.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }
QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* n : list) out << s(n);
    return out;
}
json::Object counts(const char* jsonText) { return json::parseObject(s(jsonText)); }

struct Expected {
    QString label;
    QStringList tags;
};

void expectDomains(const QList<TagDomain>& got, const QList<Expected>& want, const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].label, want[i].label) << name << " #" << i;
        EXPECT_EQ(got[i].tagIds, want[i].tags) << name << " #" << i;
        EXPECT_EQ(got[i].sortOrder, i) << name;
    }
}

}  // namespace

TEST(AiTagClassifierRules, CoOccurrenceGroupsAsTheRulesSay) {
    QStringList sixteen;
    for (int i = 0; i < 8; ++i) sixteen << QStringLiteral("work%1").arg(i) << QStringLiteral("study%1").arg(i);
    QString chain;  // every neighbour pair linked: one group of sixteen
    for (int i = 0; i + 1 < sixteen.size(); ++i)
        chain += QStringLiteral("%1\"%2::%3\":2").arg(i ? "," : "", sixteen[i], sixteen[i + 1]);
    QStringList plain;
    QString plainChain;
    for (int i = 0; i < 16; ++i) plain << QStringLiteral("t%1").arg(i);
    for (int i = 0; i + 1 < 16; ++i) plainChain += QStringLiteral("%1\"%2::%3\":5").arg(i ? "," : "", plain[i], plain[i + 1]);
    QStringList workOnes, studyOnes;
    for (const QString& t : sixteen) (t.startsWith(QLatin1String("work")) ? workOnes : studyOnes) << t;

    const struct {
        const char* name;
        QStringList tags;
        json::Object co;
        json::Object used;
        QList<Expected> want;
    } cases[] = {
        {"a rare pair is not linked, its tag joins the only cluster", names({"red", "green", "blue"}),
         counts(R"({"green::red":3,"blue::green":1})"), counts(R"({"red":1,"green":5,"blue":2})"),
         {{"green", names({"red", "green", "blue"})}}},
        {"a pair of 2 links, one of 1 does not", names({"a", "b", "c", "d"}), counts(R"({"a::b":2,"c::d":2,"b::c":1})"),
         counts(R"({"b":3,"d":4})"), {{"b", names({"a", "b"})}, {"d", names({"c", "d"})}}},
        {"five that never co-occur: one domain named after the most used", names({"p", "q", "r", "s", "t"}), {},
         counts(R"({"r":9})"), {{"r", names({"p", "q", "r", "s", "t"})}}},
        {"a single joins the cluster it co-occurs with most", names({"a", "b", "c", "d", "x"}),
         counts(R"({"a::b":4,"c::d":4,"x::c":1,"d::x":1,"x::a":1})"), {},
         {{"a", names({"a", "b"})}, {"c", names({"c", "d", "x"})}}},
        {"sixteen linked split by category", sixteen, json::parseObject(QStringLiteral("{") + chain + "}"), {},
         {{"work0", workOnes}, {"study0", studyOnes}}},
        {"sixteen of no category stay whole", plain, json::parseObject(QStringLiteral("{") + plainChain + "}"), {},
         {{"t0", plain}}},
    };
    for (const auto& c : cases) {
        const QList<TagDomain> got = AiTagClassifier::classifyWithRules(c.tags, c.co, c.used);
        expectDomains(got, c.want, c.name);
        for (const TagDomain& d : got) {
            EXPECT_EQ(d.source, DomainSource::rule) << c.name;
            EXPECT_DOUBLE_EQ(d.confidence, 0.6) << c.name;
            EXPECT_EQ(d.id, QStringLiteral("rule_%1_%2").arg(d.sortOrder).arg(AiTagClassifier::labelHash(d.label)));
        }
    }
}

TEST(AiTagClassifierRules, IconsAndHashesAreStable) {
    EXPECT_EQ(AiTagClassifier::inferIcon(names({"misc", "Python tips"})), "code");
    EXPECT_EQ(AiTagClassifier::inferIcon(names({"健身计划"})), "fitness");
    EXPECT_EQ(AiTagClassifier::inferIcon(names({"zzz"})), "label");
    // FNV-1a, 32 bits, over UTF-8: fixed values, never negative, the same on every run.
    EXPECT_EQ(AiTagClassifier::labelHash(QString()), 2166136261u);
    EXPECT_EQ(AiTagClassifier::labelHash(s("a")), 0xE40C292Cu);
    EXPECT_EQ(AiTagClassifier::labelHash(s("foobar")), 0xBF9CF968u);
}

TEST(AiTagClassifierReply, RepliesAreReadAsTheyCome) {
    const QStringList known = names({"python", "rust", "gym", "running", "diet", "travel"});
    const json::Object co = counts(R"({"diet::gym":3,"running::travel":1})");
    QString sixteen = QStringLiteral("[");
    QStringList many;
    for (int i = 0; i < 16; ++i) many << QStringLiteral("tag%1").arg(i);
    for (int i = 0; i < 16; ++i)
        sixteen += QStringLiteral("%1{\"label\":\"D%2\",\"tags\":[\"tag%2\"]}").arg(i ? "," : "").arg(i);
    sixteen += "]";
    const struct {
        const char* name;
        QString reply;
        QStringList known;
        QList<Expected> want;
    } cases[] = {
        {"fenced, with prose around",
         s("Here you go:\n```json\n[{\"label\":\"编程\",\"labelEn\":\"Coding\",\"tags\":[\"Python\",\"rust\"]},"
           "{\"label\":\"Health\",\"tags\":[\"gym\",\"running\",\"diet\",\"travel\"]}]\n```\nThanks"),
         known, {{s("编程"), names({"python", "rust"})}, {"Health", names({"gym", "running", "diet", "travel"})}}},
        {"a tag named twice stays in the first domain",
         s(R"([{"label":"A","tags":["python","gym"]},{"label":"B","tags":["gym","rust","running","diet","travel"]}])"), known,
         {{"A", names({"python", "gym"})}, {"B", names({"rust", "running", "diet", "travel"})}}},
        {"unknown and blank tags match nothing; an unmatched domain takes no index",
         s(R"([{"label":"Ghost","tags":["  ","nothing-like-it"]},{"label":"Code","tags":[" ","python","rust"]},)"
           R"({"label":"Body","tags":["gym"]}])"),
         known, {{"Code", names({"python", "rust", "running", "travel"})}, {"Body", names({"gym", "diet"})}}},
        {"left-out tags go where they co-occur, else to the largest",
         s(R"([{"label":"Code","tags":["python","rust","running"]},{"label":"Body","tags":["gym"]}])"), known,
         {{"Code", names({"python", "rust", "running", "travel"})}, {"Body", names({"gym", "diet"})}}},
        {"labels cleaned; empty takes the English, else the first tag",
         s(R"([{"label":"<b>Code</b>  ","tags":["python"]},{"label":"<i></i>","labelEn":"Fitness","tags":["gym"]},)"
           R"({"name":"","tags":["diet"]}])"),
         names({"python", "gym", "diet"}), {{"Code", names({"python"})}, {"Fitness", names({"gym"})}, {"diet", names({"diet"})}}},
        {"a label that is no text: nothing", s(R"([{"label":7,"tags":["python"]}])"), known, {}},
        {"tags that are no list of texts: nothing", s(R"([{"label":"A","tags":["python",3]}])"), known, {}},
        {"tags that are no list: nothing", s(R"([{"label":"A","tags":"python"}])"), known, {}},
        {"not a list: nothing", s(R"({"label":"A","tags":["python"]})"), known, {}},
        {"not JSON: nothing", s("I cannot help with that."), known, {}},
        {"no known tag named: nothing", s(R"([{"label":"A","tags":["zebra"]}])"), known, {}},
    };
    for (const auto& c : cases) expectDomains(AiTagClassifier::parseAiResponse(c.reply, c.known, co), c.want, c.name);

    const QList<TagDomain> got = AiTagClassifier::parseAiResponse(sixteen, many, {});
    ASSERT_EQ(got.size(), 16);
    EXPECT_EQ(got[15].colorLight, got[0].colorLight) << "the 16th domain takes palette entry 0 again";
    EXPECT_EQ(got[15].colorLight, 0xFF2563EBu);
    EXPECT_EQ(got[1].colorDark, 0xFFA78BFAu);
    EXPECT_EQ(got[0].source, DomainSource::ai);
    EXPECT_DOUBLE_EQ(got[0].confidence, 0.85);
    EXPECT_EQ(got[3].id, QStringLiteral("domain_3_%1").arg(AiTagClassifier::labelHash("D3")));
}

TEST(AiTagClassifierPrompt, LanguageFollowsTheShareOfCjkCodePoints) {
    const struct {
        QStringList tags;
        bool chinese;
    } cases[] = {
        {names({"工作", "学习", "ab"}), true},
        {names({"工作", "abcdefg"}), false},       // 2 of 9: below
        {names({"工作学", "abcdefg"}), false},     // 3 of 10: exactly 30 %, not more
        {names({"工作学习", "abcdefg"}), true},    // 4 of 11
        {names({"𠀀𠀀𠀀", "abcdef"}), false},       // outside both ranges, counted as code points
        {{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(AiTagClassifier::isCjkDominant(c.tags), c.chinese) << c.tags.join(",").toStdString();
}

TEST(AiTagClassifierPrompt, PromptsInBothLanguages) {
    const QString context = AiTagClassifier::coOccurrenceContext(
        names({"a", "b", "c"}), counts(R"({"a::b":2,"b::c":7,"a::zz":9,"x::y::z":4})"));
    EXPECT_EQ(context, s("b ↔ c (7)\na ↔ b (2)"));
    EXPECT_EQ(AiTagClassifier::userPrompt(names({"a", "b"}), context, false),
              s("Tags to classify (2 total):\na, b\n\nTag co-occurrence pairs (frequently appear together):\n"
                "b ↔ c (7)\na ↔ b (2)"));
    EXPECT_EQ(AiTagClassifier::userPrompt(names({"工作", "学习"}), QString(), true), s("需要分类的标签（共 2 个）：\n工作、学习"));
    const QString en = AiTagClassifier::systemPrompt(false);
    EXPECT_TRUE(en.startsWith(s("You are a knowledge management expert. Your task is to classify a user's tags into "
                                "natural domain clusters.\n\nRULES:\n1. Create 3-15 domains")));
    EXPECT_TRUE(en.contains(s("OUTPUT FORMAT (strict JSON array):\n[\n  {\"label\": \"中文名\", \"labelEn\": \"English Name\", "
                              "\"icon\": \"material_icon_name\", \"tags\": [\"tag1\",\"tag2\"]},\n  ...\n]\n\n")));
    EXPECT_TRUE(en.endsWith(s("Available icons: code, work, school, science, brush, book, fitness, health, money, travel, "
                              "people, home, music, photo, food, sports, build, settings, star, flag, folder, cloud, device, "
                              "analytics, psychology, language, inventory, article, chat, movie, gaming, shopping, calendar, "
                              "task, bug, lightbulb, label\n")));
    const QString zh = AiTagClassifier::systemPrompt(true);
    EXPECT_TRUE(zh.startsWith(s("你是知识管理专家。你的任务是将用户的标签分到自然的领域分组中。\n\n规则：\n")));
    EXPECT_TRUE(zh.contains(s("\"tags\": [\"标签1\",\"标签2\"]}")));
    EXPECT_TRUE(zh.contains(s("\n可用图标: code, work,")));
}

namespace {

// The classifier over a real tag service in a vault folder, with a scripted AI.
class AiTagClassifierRun : public test::TagServiceFixture {
protected:
    void tags(const QStringList& list, const NoteTagSets& notes = {}) {
        load();
        for (const QString& t : list) run(service().createTag(t, t));
        if (!notes.empty()) service().inferHierarchyFromNotes(notes);
    }
    std::optional<ClassifierPrompt> asked;
};

}  // namespace

TEST_F(AiTagClassifierRun, TooFewTagsAskNothing) {
    tags(names({"a", "b"}));
    bool called = false;
    AiTagClassifier c(service(), ownedCoroutine([&called](ClassifierPrompt) -> QCoro::Task<std::optional<QString>> {
        called = true;
        co_return std::nullopt;
    }));
    const ClassificationResult r = run(c.classify());
    EXPECT_FALSE(called);
    EXPECT_TRUE(r.domains.isEmpty());
    EXPECT_EQ(r.message, s("Not enough tags (need ≥3)"));
}

TEST_F(AiTagClassifierRun, TheAiGroupsElseTheRulesDo) {
    QStringList hundred;
    for (int i = 0; i < 100; ++i) hundred << QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0'));
    tags(hundred, {{"n1", names({"t000", "t001"})}, {"n2", names({"t000", "t001"})}});
    AiTagClassifier c(service(), ownedCoroutine([this](ClassifierPrompt p) -> QCoro::Task<std::optional<QString>> {
        asked = p;
        co_return s(R"([{"label":"Low","tags":["t000","t001"]},{"label":"High","tags":["t099","t090"]}])");
    }));
    const ClassificationResult r = run(c.classify());
    ASSERT_TRUE(asked);
    EXPECT_FALSE(asked->chinese);
    EXPECT_TRUE(asked->userPrompt.startsWith(s("Tags to classify (80 total):\nt000, t001,")));
    EXPECT_FALSE(asked->userPrompt.contains(s("t080")));
    EXPECT_TRUE(asked->userPrompt.contains(s("t000 ↔ t001 (2)")));
    EXPECT_DOUBLE_EQ(asked->temperature, 0.3);
    EXPECT_EQ(asked->maxTokens, 2000);
    EXPECT_EQ(r.source, ClassificationSource::ai);
    ASSERT_EQ(r.domains.size(), 2);
    EXPECT_EQ(r.domains[1].tagIds.mid(0, 2), names({"t099", "t090"})) << "tags past the prompt's 80 still match";
    EXPECT_EQ(r.domains[0].tagIds.size() + r.domains[1].tagIds.size(), 100) << "every tag placed";

    const struct {
        const char* name;
        ClassifierAi ai;
    } fallbacks[] = {
        {"no chat provider", [](ClassifierPrompt) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }},
        {"the provider fails",
         [](ClassifierPrompt) -> QCoro::Task<std::optional<QString>> {
             throw StateError(QStringLiteral("503"));
             co_return std::nullopt;
         }},
        {"an unreadable reply", [](ClassifierPrompt) -> QCoro::Task<std::optional<QString>> { co_return s("sorry"); }},
    };
    for (const auto& f : fallbacks) {
        AiTagClassifier fallback(service(), f.ai);
        const ClassificationResult rr = run(fallback.classify());
        EXPECT_EQ(rr.source, ClassificationSource::rule) << f.name;
        ASSERT_EQ(rr.domains.size(), 1) << f.name;
        EXPECT_EQ(rr.domains[0].tagIds.size(), 100) << f.name;
        EXPECT_FALSE(rr.dropped) << f.name;
    }
}

TEST_F(AiTagClassifierRun, AnAnswerAfterItsVaultClosedIsDropped) {
    tags(names({"工作", "学习", "运动"}));
    bool open = true;
    AiTagClassifier c(
        service(),
        ownedCoroutine([this, &open](ClassifierPrompt p) -> QCoro::Task<std::optional<QString>> {
            asked = p;
            open = false;  // the vault closes while the AI answers
            co_return s(R"([{"label":"全部","tags":["工作","学习","运动"]}])");
        }),
        [&open] { return open; });
    const ClassificationResult r = run(c.classify());
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->chinese);
    EXPECT_TRUE(asked->userPrompt.startsWith(s("需要分类的标签（共 3 个）：")));
    EXPECT_TRUE(r.dropped);
    EXPECT_TRUE(r.domains.isEmpty());
}
