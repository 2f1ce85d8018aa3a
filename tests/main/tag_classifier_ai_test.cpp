#include "main/tag_classifier_ai.h"

#include "ai_service_scope.h"
#include "core/tags/ai_tag_classifier.h"
#include "qstring_printer.h"
#include "../core/tags/tag_service_test_access.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::AiStandIn;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class TagClassifierOverTheAi : public test::TagServiceFixture {
protected:
    void SetUp() override {
        TagServiceFixture::SetUp();
        load();
        for (const char* t : {"python", "rust", "gym", "diet"}) run(service().createTag(s(t), s(t)));
    }
    int chatRequests() {
        int n = 0;
        for (const auto& r : standin.requests()) n += r.path.endsWith(QLatin1String("/chat/completions"));
        return n;
    }
    AiStandIn standin;
};

}  // namespace

TEST_F(TagClassifierOverTheAi, TheChatProviderIsAskedWithTheClassifierPrompts) {
    test::AiServiceScope scope(standin);
    standin.queue(AiStandIn::pieces({s("```json\n[{\"label\":\"编程\",\"labelEn\":\"Coding\",\"icon\":\"code\",\"tags\":[\"python\",\"rust\"]},"
                                       "{\"label\":\"Health\",\"tags\":[\"gym\"]}]\n```")}));
    AiTagClassifier classifier(service(), tagClassifierAi());
    const ClassificationResult r = run(classifier.classify());
    EXPECT_EQ(r.source, ClassificationSource::ai);
    ASSERT_EQ(r.domains.size(), 2);
    EXPECT_EQ(r.domains[0].label, s("编程"));
    EXPECT_EQ(r.domains[0].iconName, s("code"));
    EXPECT_EQ(r.domains[0].tagIds, (QStringList{"python", "rust", "diet"})) << "diet goes to the larger domain";
    EXPECT_EQ(r.domains[1].tagIds, (QStringList{"gym"}));
    ASSERT_EQ(chatRequests(), 1);
    const AiStandIn::Request sent = standin.requests().back();
    EXPECT_EQ(sent.systemPrompt(), AiTagClassifier::systemPrompt(false));
    EXPECT_EQ(sent.userPrompt(), s("Tags to classify (4 total):\npython, rust, gym, diet"));
    EXPECT_DOUBLE_EQ(sent.json().value("temperature").toDouble(), 0.3);
}

TEST_F(TagClassifierOverTheAi, AFailingOrMissingProviderFallsBackToTheRules) {
    {
        AiTagClassifier classifier(service(), tagClassifierAi());
        const ClassificationResult r = run(classifier.classify());
        EXPECT_EQ(r.source, ClassificationSource::rule) << "no provider";
        EXPECT_EQ(r.domains.size(), 1);
        EXPECT_EQ(chatRequests(), 0);
    }
    test::AiServiceScope scope(standin);
    standin.keep(AiStandIn::answer(503, R"({"error":{"message":"busy"}})"));
    AiTagClassifier classifier(service(), tagClassifierAi());
    const ClassificationResult r = run(classifier.classify());
    EXPECT_EQ(r.source, ClassificationSource::rule) << "a 503";
    ASSERT_EQ(r.domains.size(), 1);
    EXPECT_EQ(r.domains[0].tagIds.size(), 4);
    EXPECT_GE(chatRequests(), 1);
}
