#include "core/tags/tag_style_presets.h"
#include "core/tags/tag_style_registry.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/wait_for.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace skerrow;

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }
TagStyle inheriting(bool inherit) {
    TagStyle st = TagStyle::semanticStyle(SemanticColor::finance);
    st.dynamic = DynamicStyle{std::nullopt, std::nullopt, HierarchyStyle{inherit, std::nullopt, false}};
    return st;
}
}  // namespace

TEST(TagStyleRegistry, OwnStyleThenInheritingParentThenTheNameGuess) {
    TagStyleRegistry r;
    const TagStyle own = TagStyle::semanticStyle(SemanticColor::social);
    r.registerStyle(s("child"), own);
    r.registerStyle(s("parent"), inheriting(true));
    r.registerStyle(s("plain"), TagStyle::semanticStyle(SemanticColor::danger));
    r.registerStyle(s("closed"), inheriting(false));
    EXPECT_EQ(r.getStyle(s("child"), s("parent"), s("child")), own);
    EXPECT_EQ(r.getStyle(s("other"), s("parent"), s("other")), inheriting(true));
    EXPECT_EQ(r.getStyle(s("x"), s("plain"), s("Work stuff")), SmartPresets::suggestForName(s("Work stuff")));
    EXPECT_EQ(r.getStyle(s("x"), s("closed"), s("Work stuff")), SmartPresets::suggestForName(s("Work stuff")));
    // No name: the id is the name.
    EXPECT_EQ(r.getStyle(s("urgent-id"), std::nullopt, std::nullopt).semantic, SemanticColor::danger);
    r.remove(s("child"));
    r.remove(s("unknown"));
    EXPECT_EQ(r.size(), 3);
}

TEST(TagStyleRegistry, DocumentAndLegacyFile) {
    EXPECT_EQ(json::write(TagStyleRegistry().toJson()), QStringLiteral("{}"));
    const TagStyleRegistry r = TagStyleRegistry::fromJson(
        json::parseObject(QStringLiteral(R"({"b":{"semantic":"work"},"skip":5,"a":{}})")));
    EXPECT_EQ(json::write(r.toJson()), QStringLiteral(R"({"b":{"semantic":"work","variant":"soft"},"a":{"variant":"soft"}})"));
    EXPECT_THROW(TagStyleRegistry::fromJson(json::parseObject(QStringLiteral(R"({"a":{"priority":"x"}})"))), TypeError);

    const TagStyleRegistry legacy = TagStyleRegistry::fromLegacyTagStyles(json::parseObject(
        QStringLiteral(R"({"a":{},"b":{"color":"#123456","filled":false},"c":3,"d":"x","e":{"filled":true}})")));
    EXPECT_EQ(json::write(legacy.toJson()),
              QStringLiteral(R"({"a":{"color_hex":"#9E9E9E","variant":"filled"},"b":{"color_hex":"#123456","variant":"outlined"},)"
                             R"("e":{"color_hex":"#9E9E9E","variant":"filled"}})"));
}

TEST(SmartPresets, KeywordGroupsInOrderThenTheHash) {
    struct Case {
        const char* name;
        SemanticColor color;
        const char* icon;
    };
    const Case cases[] = {
        {"Urgent work", SemanticColor::danger, "alert"}, {"homework", SemanticColor::work, "briefcase"},
        {"undone", SemanticColor::success, "check"},     {"heart", SemanticColor::creative, "lightbulb"},
        {"Team", SemanticColor::social, "people"},       {"紧急任务", SemanticColor::danger, "alert"},
        {"读书笔记", SemanticColor::learning, "book"},   {"Todo", SemanticColor::warning, "clock"},
        {"STAR", SemanticColor::warning, "star"},
    };
    for (const auto& c : cases) {
        const TagStyle st = SmartPresets::suggestForName(s(c.name));
        EXPECT_EQ(st.semantic, c.color) << c.name;
        EXPECT_EQ(st.icon, TagIcon::material(s(c.icon))) << c.name;
        EXPECT_EQ(st.variant, PillVariant::soft);
    }
    const TagStyle h = SmartPresets::suggestForName(s("zzqx"));
    EXPECT_EQ(h, SmartPresets::suggestForName(s("zzqx")));
    EXPECT_EQ(h.icon.type, TagIconType::none);
    const QSet<SemanticColor> hashColors{SemanticColor::info,     SemanticColor::success, SemanticColor::warning,
                                         SemanticColor::personal, SemanticColor::creative, SemanticColor::learning,
                                         SemanticColor::health,   SemanticColor::finance};
    EXPECT_TRUE(hashColors.contains(*h.semantic));
}

TEST(BuiltInPresets, TwentyInOrderWithTheirIconsAndGradients) {
    const auto& all = BuiltInPresets::all();
    ASSERT_EQ(all.size(), 20);
    EXPECT_EQ(all[0].id, s("work"));
    EXPECT_EQ(all[19].id, s("inspiration"));
    for (const auto& p : all) {
        EXPECT_TRUE(p.isBuiltIn);
        if (p.style.icon.type == TagIconType::material) {
            EXPECT_TRUE(p.style.icon.iconData()) << p.id.toStdString();
        }
    }
    EXPECT_EQ(json::write(all[17].toJson()),
              QStringLiteral(R"({"id":"favorite","name":"收藏 / Favorite","style":{"semantic":"creative","variant":"filled",)"
                             R"("icon":{"type":"emoji","value":"❤️"},"glow_intensity":0.2},"is_built_in":true})"));
    EXPECT_EQ(all[12].style.gradient, GradientSpec::linear({s("#06B6D4"), s("#3B82F6")}));
}

TEST(TagStylePresetManager, IdsNeverRepeatWithinAMillisecond) {
    ScopedManualClock clock(1000);
    auto& m = TagStylePresetManager::instance();
    m.resetForTesting();
    const auto a = m.createPresetFromStyle(s("A"), TagStyle());
    const auto b = m.createPresetFromStyle(s("B"), TagStyle());
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.id.startsWith(s("custom_")));
    EXPECT_FALSE(a.isBuiltIn);
    EXPECT_TRUE(m.presets().isEmpty());
    waitForTask(m.addPreset(a));
    EXPECT_EQ(m.presets().size(), 1);
}
