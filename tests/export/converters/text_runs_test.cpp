// Text runs of the export: stored styles, clamping, inline Markdown and raw link stripping.

#include "export/converters/text_runs.h"

#include <gtest/gtest.h>

namespace skerrow::exporting {
namespace {

doc::FormatSpan stored(const char* kind, int start, int end, json::Object data = {}) {
    return doc::FormatSpan{QLatin1String(kind), start, end, std::move(data)};
}

ExportSpan span(ExportSpanType type, int start, int end, std::optional<QVariantMap> data = {}) {
    return {type, start, end, std::move(data)};
}

TEST(TextRunsTest, StoredKindsMapToExportSpans) {
    struct Case {
        const char* kind;
        std::optional<ExportSpanType> type;
        const char* key;
    };
    const Case cases[] = {
        {"bold", ExportSpanType::bold, nullptr},
        {"strike", ExportSpanType::strikethrough, nullptr},
        {"strikethrough", ExportSpanType::strikethrough, nullptr},
        {"code", ExportSpanType::code, nullptr},
        {"link", ExportSpanType::link, "url"},
        {"wiki", ExportSpanType::wikilink, "target"},
        {"math_inline_new", ExportSpanType::mathInline, "latex"},
        {"highlight", ExportSpanType::highlight, "color"},
        {"text_color", ExportSpanType::textColor, "color"},
        {"font_size", ExportSpanType::fontSize, "scale"},
        {"sparkle", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        const auto s = convertSpan(stored(c.kind, 1, 2));
        ASSERT_EQ(s.has_value(), c.type.has_value()) << c.kind;
        if (!s) continue;
        EXPECT_EQ(s->type, *c.type);
        EXPECT_EQ(s->start, 1);
        EXPECT_EQ(s->end, 2);
        if (c.key) {
            ASSERT_TRUE(s->data) << c.kind;
            EXPECT_TRUE(s->data->contains(QLatin1String(c.key)));  // kept without a value
            EXPECT_FALSE(s->data->value(QLatin1String(c.key)).isValid());
        } else {
            EXPECT_FALSE(s->data);
        }
    }
    const auto link = convertSpan(stored("link", 0, 3, json::Object{{"url", "https://x.org"}}));
    EXPECT_EQ(link->url(), QStringLiteral("https://x.org"));
    const auto scale = convertSpan(stored("font_size", 0, 3, json::Object{{"scale", 1.5}}));
    EXPECT_EQ(scale->fontScale(), 1.5);
    EXPECT_FALSE(convertSpan(stored("bold", 3, 2)));  // end before start
}

TEST(TextRunsTest, SpansAreClampedToTheirTextAndEmptyOnesDropped) {
    const std::vector<doc::FormatSpan> spans{stored("bold", 2, 40), stored("italic", -3, 1), stored("code", 9, 12),
                                             stored("underline", 4, 4)};
    EXPECT_EQ(convertSpans(spans, 5),
              (QList<ExportSpan>{span(ExportSpanType::bold, 2, 4), span(ExportSpanType::italic, 0, 1),
                                 span(ExportSpanType::underline, 4, 4)}));
    EXPECT_TRUE(convertSpans(spans, 0).isEmpty());
    // Through a whole run: an empty text keeps no span.
    EXPECT_TRUE(parseTextRun({QString(), {stored("bold", 0, 3)}}).spans.isEmpty());
}

TEST(TextRunsTest, InlineMarkdownCases) {
    struct Case {
        QString in;
        QString text;
        QList<ExportSpan> spans;
    };
    const QVariantMap url{{QStringLiteral("url"), QStringLiteral("https://a.b")}};
    const QVariantMap target{{QStringLiteral("target"), QStringLiteral("Other note")}};
    const Case cases[] = {
        {QStringLiteral("**big** and *small*"),
         QStringLiteral("big and small"),
         {span(ExportSpanType::bold, 0, 2), span(ExportSpanType::italic, 8, 12)}},
        {QStringLiteral("snake_case_name"), QStringLiteral("snakecasename"), {span(ExportSpanType::italic, 5, 8)}},
        {QStringLiteral("see [site](https://a.b)!"),
         QStringLiteral("see site!"),
         {span(ExportSpanType::link, 4, 7, url)}},
        {QStringLiteral("[[Other note]]"),
         QStringLiteral("Other note"),
         {span(ExportSpanType::wikilink, 0, 9, target)}},
        {QStringLiteral("`a*b*c`"), QStringLiteral("a*b*c"), {span(ExportSpanType::code, 0, 4)}},
        {QStringLiteral("~~gone~~"), QStringLiteral("gone"), {span(ExportSpanType::strikethrough, 0, 3)}},
        {QStringLiteral("😀 **x**"), QStringLiteral("😀 x"), {span(ExportSpanType::bold, 3, 3)}},
    };
    for (const Case& c : cases) {
        const auto run = parseInlineMarkdown(c.in);
        ASSERT_TRUE(run) << c.in.toStdString();
        EXPECT_EQ(run->text, c.text) << c.in.toStdString();
        EXPECT_EQ(run->spans, c.spans) << c.in.toStdString();
    }
    for (const char* unchanged : {"2 * 3", "****", "plain words", "[a](b"})
        EXPECT_FALSE(parseInlineMarkdown(QString::fromUtf8(unchanged))) << unchanged;
    // A run whose stored spans were all dropped is parsed as Markdown.
    EXPECT_EQ(parseTextRun({QStringLiteral("**b**"), {stored("sparkle", 0, 1)}}).spans,
              QList<ExportSpan>{span(ExportSpanType::bold, 0, 0)});
    EXPECT_EQ(parseTextRun({QStringLiteral("2 * 3"), {}}), (ExportTextRun{QStringLiteral("2 * 3"), {}}));
}

TEST(TextRunsTest, RawLinkSyntaxAroundALinkedLabelIsRemovedAndSpansMove) {
    // "go [here](https://x.y) now": link span on the label, bold over the whole raw link,
    // italic inside the address, code on "now".
    const QString text = QStringLiteral("go [here](https://x.y) now");
    const QVariantMap url{{QStringLiteral("url"), QStringLiteral("https://x.y")}};
    const ExportTextRun run{text,
                            {span(ExportSpanType::link, 4, 7, url), span(ExportSpanType::bold, 3, 21),
                             span(ExportSpanType::italic, 12, 15), span(ExportSpanType::code, 23, 25)}};
    const auto stripped = stripRawLinkSyntax(run);
    ASSERT_TRUE(stripped);
    EXPECT_EQ(stripped->text, QStringLiteral("go here now"));
    EXPECT_EQ(stripped->spans,
              (QList<ExportSpan>{span(ExportSpanType::link, 3, 6, url), span(ExportSpanType::bold, 3, 6),
                                 span(ExportSpanType::code, 8, 10)}));
    // A label no link span covers stays as written.
    EXPECT_FALSE(stripRawLinkSyntax({text, {span(ExportSpanType::bold, 0, 1)}}));
}

}  // namespace
}  // namespace skerrow::exporting
