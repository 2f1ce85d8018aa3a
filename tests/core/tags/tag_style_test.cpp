#include "core/tags/tag_style.h"
#include "utils/errors.h"

#include <QLinearGradient>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {
TagStyle read(const char* text) { return TagStyle::fromJson(json::parseObject(QString::fromUtf8(text))); }
QString roundTrip(const char* text) { return json::write(read(text).toJson()); }
QRgb rgba(const QColor& c) { return c.rgba(); }
}  // namespace

TEST(TagStyle, EmptyObjectReadsAsDefaultsAndWritesOnlyTheVariant) {
    const TagStyle s = read("{}");
    EXPECT_EQ(s, TagStyle());
    EXPECT_EQ(json::write(s.toJson()), QStringLiteral(R"({"variant":"soft"})"));
}

TEST(TagStyle, JsonTableOfCases) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {R"({"semantic":"nope"})", R"({"semantic":"neutral","variant":"soft"})"},
        {R"({"semantic":"Danger"})", R"({"semantic":"neutral","variant":"soft"})"},
        {R"({"variant":"sparkly","shape":"blob"})", R"({"variant":"soft"})"},
        {R"({"shape":"capsule"})", R"({"variant":"soft","shape":"capsule"})"},
        {R"({"dynamic":{}})", R"({"variant":"soft"})"},
        {R"({"dynamic":{"hierarchy_based":{}}})",
         R"({"variant":"soft","dynamic":{"hierarchy_based":{"inherit_from_parent":true,"show_depth_indicator":false}}})"},
        {R"({"dynamic":{"time_based":{"urgent_color":"Red"},"state_based":{"archived_opacity":0.5}}})",
         R"({"variant":"soft","dynamic":{"time_based":{"urgent_color":"neutral","pulse_when_urgent":false},)"
         R"("state_based":{"completed_strikethrough":false,"archived_opacity":0.5}}})"},
        {R"({"priority":0})", R"({"variant":"soft"})"},
        {R"({"priority":3})", R"({"variant":"soft","priority":3})"},
        {R"({"gradient":{}})", R"({"variant":"soft","gradient":{"colors":["#808080","#606060"],"angle":135.0,"type":"linear"}})"},
        {R"({"glow_intensity":1})", R"({"variant":"soft","glow_intensity":1.0})"},
        {R"({"icon":{"type":"material","value":"no_such_icon"}})",
         R"({"variant":"soft","icon":{"type":"material","value":"no_such_icon"}})"},
        {R"({"icon":{"type":"lucide","value":"x","color":"#fff"}})",
         R"({"variant":"soft","icon":{"type":"lucide","value":"x","color":"#fff"}})"},
        {R"({"icon":{"type":"weird"}})", R"({"variant":"soft"})"},
        {R"({"accessibility_label":"a","font_weight":700,"color_hex":"#abc","bg_hex":"1","text_hex":"2"})",
         R"({"color_hex":"#abc","bg_hex":"1","text_hex":"2","variant":"soft","font_weight":700,"accessibility_label":"a"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip(c.in), QString::fromUtf8(c.out)) << c.in;

    for (const char* bad : {R"({"priority":"3"})", R"({"icon":"star"})", R"({"glow_intensity":"x"})",
                            R"({"dynamic":{"state_based":{"completed_strikethrough":1}}})", R"({"variant":3})"}) {
        EXPECT_THROW(read(bad), TypeError) << bad;
    }
}

TEST(TagStyle, PrimaryColourAndHexReading) {
    TagStyle s;
    s.semantic = SemanticColor::danger;
    EXPECT_EQ(rgba(s.getPrimaryColor(Brightness::light)), 0xFFDC2626u);
    EXPECT_EQ(rgba(s.getPrimaryColor(Brightness::dark)), 0xFFEF4444u);
    s.colorHex = QStringLiteral("#ZZZZZZ");
    EXPECT_EQ(rgba(s.getPrimaryColor(Brightness::light)), 0xFF9E9E9Eu);
    s.colorHex = QString();
    EXPECT_EQ(rgba(s.getPrimaryColor(Brightness::light)), 0xFF9E9E9Eu);
    EXPECT_EQ(rgba(TagStyle().getPrimaryColor(Brightness::light)), 0xFF4B5563u);
    EXPECT_EQ(rgba(TagStyle().getPrimaryColor(Brightness::dark)), 0xFF9CA3AFu);

    for (const char* same : {"#3b82f6", "3B82F6", "#FF3B82F6"})
        EXPECT_EQ(TagColorUtils::hexToColor(QString::fromLatin1(same))->rgba(), 0xFF3B82F6u) << same;
    EXPECT_EQ(TagColorUtils::hexToColor(QStringLiteral("#80FF0000"))->rgba(), 0x80FF0000u);
    EXPECT_FALSE(TagColorUtils::hexToColor(QStringLiteral("#F00")));
    EXPECT_EQ(parseHex(QStringLiteral("#F00")).rgba(), 0x00000F00u);  // the lenient reader the chip uses
}

TEST(TagStyle, ProColorsFollowLightness) {
    const QColor blue = *TagColorUtils::hexToColor(QStringLiteral("#3B82F6"));
    const auto light = TagColorUtils::getProColors(blue, false);
    EXPECT_EQ(light.text.rgba(), blue.rgba());
    EXPECT_NEAR(light.bg.alphaF(), 0.08, 0.01);
    EXPECT_NEAR(light.border.alphaF(), 0.4, 0.01);
    const QColor pale = *TagColorUtils::hexToColor(QStringLiteral("#93C5FD"));
    EXPECT_NEAR(TagColorUtils::getProColors(pale, false).text.lightnessF(), 0.35, 0.01);
    const auto dark = TagColorUtils::getProColors(blue, true);
    EXPECT_NEAR(dark.text.lightnessF(), 0.85, 0.01);
    EXPECT_NEAR(dark.border.lightnessF(), 0.5, 0.01);
    EXPECT_NEAR(dark.bg.alphaF(), 0.1, 0.01);
}

TEST(TagStyle, IconsAndGradients) {
    EXPECT_EQ(TagIcon::availableIcons().size(), 146);
    EXPECT_EQ(TagIcon::availableIcons().front(), QStringLiteral("work"));
    EXPECT_EQ(TagIcon::availableIcons().back(), QStringLiteral("sad"));
    for (const QString& name : TagIcon::availableIcons())
        EXPECT_TRUE(TagIcon::material(name).iconData()) << name.toStdString();
    EXPECT_EQ(TagIcon::material(QStringLiteral("compass")).iconData(), TagIcon::material(QStringLiteral("explore")).iconData());
    EXPECT_NE(TagIcon::material(QStringLiteral("briefcase")).iconData(), TagIcon::material(QStringLiteral("work")).iconData());
    EXPECT_FALSE(TagIcon::material(QStringLiteral("nope")).iconData());
    EXPECT_FALSE(TagIcon::emoji(QStringLiteral("x")).iconData());

    const QRectF box(0, 0, 100, 20);
    const QGradient g = GradientSpec::linear({QStringLiteral("#FF0000"), QStringLiteral("bad")}, 0).toGradient(box);
    ASSERT_EQ(g.type(), QGradient::LinearGradient);
    const auto& lin = static_cast<const QLinearGradient&>(g);
    EXPECT_NEAR(lin.start().x(), 0, 1e-3);
    EXPECT_NEAR(lin.finalStop().x(), 100, 1e-3);
    EXPECT_EQ(g.stops().back().second.rgba(), 0xFF9E9E9Eu);
    const auto& diag = GradientSpec::linear({QStringLiteral("#000000"), QStringLiteral("#FFFFFF")}).toGradient(box);
    const auto& d = static_cast<const QLinearGradient&>(diag);
    EXPECT_GT(d.start().x(), d.finalStop().x());  // 135°: from the top right towards the bottom left
    EXPECT_LT(d.start().y(), d.finalStop().y());
    GradientSpec radial;
    radial.type = GradientType::radial;
    radial.colors = {QStringLiteral("#000000")};
    EXPECT_EQ(radial.toGradient(box).type(), QGradient::RadialGradient);
}

TEST(TagStyle, CopyWithKeepsWhatIsNotGiven) {
    TagStyle s = TagStyle::semanticStyle(SemanticColor::work, TagIcon::material(QStringLiteral("work")));
    s.fontScale = 1.2;
    const TagStyle c = s.copyWith({.variant = PillVariant::glass});
    EXPECT_EQ(c.variant, PillVariant::glass);
    EXPECT_EQ(c.fontScale, 1.2);
    EXPECT_EQ(c.icon, s.icon);
    EXPECT_EQ(enumText(PillVariant::soft), QStringLiteral("PillVariant.soft"));
    EXPECT_EQ(json::write(semanticPalette(SemanticColor::travel).toJson()),
              QStringLiteral(R"({"light":"#F59E0B","dark":"#FCD34D"})"));
}
