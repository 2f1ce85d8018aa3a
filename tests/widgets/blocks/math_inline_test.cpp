// The two forms of an inline formula and the drawing of the placeholder form.

#include "core/editor/blocks/text_style_attributions.h"
#include "qstring_printer.h"
#include "widgets/blocks/math_inline.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
namespace k = skerrow::kit;

TEST(MathInline, ValueTypes) {
    const QvMathInlineAttribution a{QStringLiteral("x^2")}, same{QStringLiteral("x^2")}, blank{QStringLiteral("x^2 ")};
    EXPECT_EQ(a, same);
    EXPECT_EQ(a.hash(), same.hash());
    EXPECT_FALSE(a == blank);  // a trailing blank makes another formula
    EXPECT_NE(a.hash(), blank.hash());
    EXPECT_EQ(a.toString(), "QvMathInlineAttribution(x^2)");
    EXPECT_EQ(QvMathInlineAttribution::id(), "qv_math_inline");
    const InlineMathPlaceholder p{QStringLiteral("x^2")};
    EXPECT_EQ(p.toString(), "InlineMathPlaceholder(x^2)");
    EXPECT_EQ(p.toPlaceholder(), (k::Placeholder{QStringLiteral("math"), QStringLiteral("x^2")}));
    EXPECT_EQ(InlineMathPlaceholder::from(p.toPlaceholder()), p);
    EXPECT_FALSE(InlineMathPlaceholder::from(k::Placeholder{QStringLiteral("image"), QStringLiteral("x^2")}));
    // The attribution's formula is its whole marked run.
    k::AttributedText t(QStringLiteral("ab x^2 cd"));
    t.addAttribution(QvMathInlineAttribution::attribution(), 3, 5);
    EXPECT_EQ(QvMathInlineAttribution::at(t, 4), a);
    EXPECT_EQ(QvMathInlineAttribution::at(t, 3), a);
    EXPECT_FALSE(QvMathInlineAttribution::at(t, 6));
    EXPECT_FALSE(QvMathInlineAttribution::at(t, 99));
}

TEST(MathInline, ShownSourcesAsATable) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"$x$", QStringLiteral("x")},      {"  $x$  ", QStringLiteral("x")}, {"$$x$$", QStringLiteral("x")},
        {"$$", std::nullopt},              {"", std::nullopt},               {"   ", std::nullopt},
        {"$$ab", QStringLiteral("$$ab")},  {"$", QStringLiteral("$")},       {"$ y $", QStringLiteral(" y ")},
        {"a+b", QStringLiteral("a+b")},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(inlineMathShown(QString::fromUtf8(in)), out) << in;
}

