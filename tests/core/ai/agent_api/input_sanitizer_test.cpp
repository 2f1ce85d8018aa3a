#include "core/ai/agent_api/input_sanitizer.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(InputSanitizer, ShortTextsAreCutThenStrippedThenTrimmed) {
    EXPECT_EQ(InputSanitizer::sanitizeTitle(QStringLiteral("  <b>Plan</b> for <i>May</i> ")), "Plan for May");
    EXPECT_EQ(InputSanitizer::sanitizeTitle(QStringLiteral("<b></b>")), "");
    EXPECT_EQ(InputSanitizer::sanitizeTitle(QStringLiteral("a <> b")), "a <> b");
    EXPECT_EQ(InputSanitizer::sanitizeTagName(QString(150, QLatin1Char('t'))), QString(100, QLatin1Char('t')));
    EXPECT_EQ(InputSanitizer::sanitizeSubtitle(QString(300, QLatin1Char('s'))).size(), 200);
    // Cutting comes first: a tag that straddles the limit is no longer a tag.
    const QString title = QString(498, QLatin1Char('x')) + QStringLiteral("<b>y");
    EXPECT_EQ(InputSanitizer::sanitizeTitle(title), QString(498, QLatin1Char('x')) + "<b");
    // A cut never splits a surrogate pair.
    const QString emoji = QString(99, QLatin1Char('e')) + QStringLiteral("😀");
    EXPECT_EQ(InputSanitizer::sanitizeTagName(emoji), QString(99, QLatin1Char('e')));
}

TEST(InputSanitizer, MarkdownLosesScriptsAndEventHandlers) {
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"a<script>x()</script>b", "ab"},
        {"a<SCRIPT type=\"t\">x</Script>b", "ab"},
        {"a<style>p{}</style>b", "ab"},
        {"a<script src=x>b", "ab"},             // unclosed: the opening tag goes
        {"a<style>b", "a<style>b"},             // an unclosed style stays, as text
        {"a<scripts>b", "a<scripts>b"},         // another name
        {"<img src=x onerror=alert(1)>", "<img src=x >"},
        {"<img onerror='a' src=x>", "<img  src=x>"},
        {"<a href=\"#\" ONCLICK=\"x\" onmouseover=y>t</a>", "<a href=\"#\"  >t</a>"},
        {"<img alt=\">\" onerror=x>", "<img alt=\">\" >"},
        {"on=1 and onclick='x' outside tags", "on=1 and onclick='x' outside tags"},
        {"<form action=x><input></form>", ""},
        {"2 < 3 and 4 > 1", "2 < 3 and 4 > 1"},
        // A removal never joins what it leaves into what it removes.
        {"<scr<script>ipt>alert(1)</scr<script>ipt>", "<scr ipt>alert(1)</scr ipt>"},
        {"<<script>script>x", "< script>x"},
        {"<ifr<b></b><script>x</script>ame>", "<ifr<b></b>ame>"},
        {"<style>x</sty<script>le>", "<style>x</sty le>"},
        {"<scr<iframe>a</iframe>ipt src=x>", "<scr ipt src=x>"},
    };
    for (const Case& c : cases) {
        const QString once = InputSanitizer::sanitizeMarkdown(c.in).text;
        EXPECT_EQ(once, c.out) << c.in.toStdString();
        EXPECT_EQ(InputSanitizer::sanitizeMarkdown(once).text, once) << c.in.toStdString();
    }
}

TEST(InputSanitizer, CodeIsKeptAsWrittenAndOnlyTheRestIsCleaned) {
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"```html\n<script>alert(1)</script>\n<img src=x onerror=go()>\n```", "```html\n<script>alert(1)</script>\n<img src=x onerror=go()>\n```"},
        {"~~~\n<style>p{}</style>\n~~~\n<style>p{}</style>after", "~~~\n<style>p{}</style>\n~~~\nafter"},
        {"    <iframe src=x></iframe>\n\ntext", "    <iframe src=x></iframe>\n\ntext"},  // indented code
        {"> ```\n> <script>x()</script>\n> ```", "> ```\n> <script>x()</script>\n> ```"},
        {"`<img onerror=x>` and <img onerror=x>", "`<img onerror=x>` and <img >"},
        {"``a ` <script>x</script>`` <script>y</script>", "``a ` <script>x</script>`` "},
        // Escaped backticks open no code.
        {"\\`<script>x</script>\\`", "\\`\\`"},
        // A script that starts before code and ends after it loses its opening; the code stays.
        {"x <script>a `</script>` b", "x a `</script>` b"},
        // At the start of a line it is HTML to the parser, backticks and all, and goes whole.
        {"<script>a `</script>` b", "` b"},
        {"<svg onload=alert(1)><circle/></svg>", "<svg ><circle/></svg>"},
        {"<math><mi xlink:href=x onclick=y>z</mi></math>", "<math><mi xlink:href=x >z</mi></math>"},
        {"<img/onerror=alert(1) src=x>", "<img/ src=x>"},
    };
    for (const Case& c : cases) EXPECT_EQ(InputSanitizer::sanitizeMarkdown(c.in).text, c.out) << c.in.toStdString();
}

TEST(InputSanitizer, MarkdownIsCappedAndHostileInputStaysLinear) {
    const QString big(InputSanitizer::maxContentLength + 10, QLatin1Char('a'));
    const SanitizedMarkdown s = InputSanitizer::sanitizeMarkdown(big);
    EXPECT_TRUE(s.truncated);
    EXPECT_EQ(s.text.size(), InputSanitizer::maxContentLength);

    // Many openings without a closing tag: a quadratic scan would run into the test's time limit.
    QString hostile;
    for (int i = 0; i < 200'000; ++i) hostile += QStringLiteral("<script <iframe <a x='");
    const SanitizedMarkdown h = InputSanitizer::sanitizeMarkdown(hostile);
    EXPECT_FALSE(h.truncated);
    EXPECT_EQ(h.text.size(), hostile.size());
}

// Taking an element out can move code (here a fence that a quote left open had hidden): the
// text that was code and is not any more is cleaned too, so that a second cleaning finds
// nothing left to take.
TEST(InputSanitizer, RemovalsThatMoveCodeAreCleanedAgain) {
    const QString in = QString::fromUtf8(QByteArray("o5ac<a onc~k=\"mou \n```\x01\x00><form act></td", 39));
    const SanitizedMarkdown once = InputSanitizer::sanitizeMarkdown(in);
    EXPECT_EQ(InputSanitizer::sanitizeMarkdown(once.text).text, once.text);
    // The handler and the form are gone; what the fence shows stays.
    EXPECT_EQ(once.text, QString::fromUtf8(QByteArray("o5ac<a ```\x01\x00></td", 17)));
}
