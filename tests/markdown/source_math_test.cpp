// Formulas in Markdown source at an offset: the delimiters, escapes and blank formulas.

#include "markdown/source_math.h"

#include <gtest/gtest.h>

using namespace skerrow::markdown;

TEST(SourceMath, FindsTheFormulaAroundAnOffset) {
    struct Case {
        const char* text;
        const char* at;  // the offset is where this text starts (plus one)
        std::optional<QString> latex;
        bool display;
    };
    const Case cases[] = {
        {"Energy $E=mc^2$ here", "=mc", QStringLiteral("E=mc^2"), false},
        {"$$\\frac{a}{b}$$", "frac", QStringLiteral("\\frac{a}{b}"), true},
        {"a \\[ x^2 \\] b", "x^2", QStringLiteral("x^2"), true},
        {"a \\( y_1 \\) b", "y_1", QStringLiteral("y_1"), false},
        {"\\$5 and \\$6", "and", std::nullopt, false},
        {"$$   $$ and $x$", "  $$", std::nullopt, false},  // blank display: inline not tried
        {"plain $a$ text", "text", std::nullopt, false},
        {"no formula here", "formula", std::nullopt, false},
        {"$$\nx + y\n$$", "x +", QStringLiteral("x + y"), true},
        {"cost $5\nand $6 more", "and", std::nullopt, false},  // dollars on two lines
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const int offset = int(text.indexOf(QString::fromUtf8(c.at))) + 1;
        ASSERT_GT(offset, 0) << c.text;
        const std::optional<SourceMathHit> hit = findMathInSource(text, offset);
        ASSERT_EQ(hit.has_value(), c.latex.has_value()) << c.text;
        if (!hit) continue;
        EXPECT_EQ(hit->latex, *c.latex) << c.text;
        EXPECT_EQ(hit->display, c.display) << c.text;
        EXPECT_EQ(text.mid(hit->start, hit->end - hit->start).trimmed(), *c.latex) << c.text;
    }
    EXPECT_FALSE(findMathInSource(QString(), 0));
    // Right after a closing "$" that dollar opens a formula that never closes.
    EXPECT_FALSE(findMathInSource(QStringLiteral("$a$"), 99));
    EXPECT_TRUE(findMathInSource(QStringLiteral("$a$"), -5));  // clamped to the start
}
