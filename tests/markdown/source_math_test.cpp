// Formulas in Markdown source at an offset: the delimiters, escapes and blank formulas.

#include "markdown/source_math.h"

#include <QStringList>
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
        // Prose between two formulas, or two prices, is no formula.
        {"$a$ and $b$", "nd", std::nullopt, false},
        {"$a$ and $b$", "b$", QStringLiteral("b"), false},
        {"$$a$$ text $$b$$", "ext", std::nullopt, false},
        {"$$a$$ text $$b$$", "b$$", QStringLiteral("b"), true},
        {"costs $5 and $6 today", "and", std::nullopt, false},
        {"costs $5 and $6 today", "5 and", std::nullopt, false},
        // Delimiters in code spans and fences are not delimiters.
        {"`$x` and $y$", "x`", std::nullopt, false},
        {"`$x` and $y$", "y$", QStringLiteral("y"), false},
        {"``a ` $b`` $c$", "b``", std::nullopt, false},
        {"```\n$x$\n```\n", "x$", std::nullopt, false},
        {"~~~\n$x\n~~~\nand $y$", "and", std::nullopt, false},
        {"~~~\n$x\n~~~\nand $y$", "y$", QStringLiteral("y"), false},
        // A formula stays in its paragraph.
        {"$$a\n\nb$$", "b$$", std::nullopt, false},
        {"\\$ not $x$", "x$", QStringLiteral("x"), false},
        {"a \\(b\\) and \\(c\\)", "nd", std::nullopt, false},
        {"$ a $", "a", std::nullopt, false},  // blank after the opening "$"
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
    // The formula ends with its closing delimiter: an offset past it (clamped) is outside.
    EXPECT_FALSE(findMathInSource(QStringLiteral("$a$"), 99));
    EXPECT_TRUE(findMathInSource(QStringLiteral("$a$"), 2));
    EXPECT_TRUE(findMathInSource(QStringLiteral("$a$"), -5));  // clamped to the start
}

TEST(SourceMath, ScanPairsLeftToRightAndSkipsCodeAndEscapes) {
    const QString text = QStringLiteral("\\$1 `$a$` $b$ $$c$$ \\(d\\)");
    const std::vector<InlineSpan> spans = scanInlineSpans(text);
    QStringList seen;
    for (const InlineSpan& s : spans) {
        const QString kind = s.kind == InlineSpanKind::Math ? (s.display ? QStringLiteral("D") : QStringLiteral("M"))
                             : s.kind == InlineSpanKind::Code ? QStringLiteral("C")
                                                              : QStringLiteral("E");
        seen << kind + QLatin1Char(':') + text.mid(s.contentStart, s.contentEnd - s.contentStart);
        EXPECT_LE(s.start, s.contentStart);
        EXPECT_LE(s.contentEnd, s.end);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("E:$"), QStringLiteral("C:$a$"), QStringLiteral("M:b"), QStringLiteral("D:c"),
                                 QStringLiteral("M:d")}));
    for (size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].end, spans[i].start);
    // A delimiter without a partner is text; the scan goes on after it.
    EXPECT_TRUE(scanInlineSpans(QStringLiteral("$$ open")).empty());
    EXPECT_EQ(scanInlineSpans(QStringLiteral("`` x $y$")).size(), 1u);
}
