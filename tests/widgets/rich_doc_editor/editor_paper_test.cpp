// The paper behind the rich editor: rules on lined pages sit under the body text's
// baselines; grid paper and unlined pages get none; the rule colour falls back as
// documented; the line metrics are measured once per font; a line a formula makes taller grows
// by whole rows; the rules pause under a table.

#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
namespace k = skerrow::kit;

namespace {

std::unique_ptr<RichDocEditor> openEditor(const QString& markdown, std::function<void(RichDocEditorConfig&)> tweak) {
    RichDocEditorConfig c;
    c.initialMarkdown = markdown;
    c.lined = true;
    c.paperColorHex = QStringLiteral("#fbf8ef");
    c.lineColor = QStringLiteral("#9fb6d8");
    if (tweak) tweak(c);
    auto editor = std::make_unique<RichDocEditor>(c);
    editor->resize(700, 600);
    editor->show();
    QApplication::processEvents();
    editor->flushAfterFrame();
    return editor;
}

// Distance from a document y to the nearest rule, given the rules as painted at scroll 0.
double offRule(const LinedBgPainter& rules, double y) {
    const double first = rules.baseline + rules.topPadding + rules.extraOffset - rules.scrollOffset;
    double m = std::fmod(y - first, rules.lineHeight);
    if (m < 0) m += rules.lineHeight;
    return std::min(m, rules.lineHeight - m);
}

}  // namespace

TEST(EditorPaper, RulesSitUnderEveryBodyLine) {
    ScopedManualClock clock;
    const QString long_ = QString(QStringLiteral("word ")).repeated(80);
    for (const QString& md : {QStringLiteral("Plain first\n\nsecond paragraph\n\n- item\n- item two\n"),
                              QStringLiteral("# Heading first\n\n") + long_ + QStringLiteral("\n\n## Two\n\nafter\n"),
                              QStringLiteral("> a quote\n\n### small heading\n\nbody ") + long_ + QStringLiteral("\n")}) {
        auto editor = openEditor(md, {});
        const EditorPaper paper = editor->currentPaper();
        ASSERT_TRUE(paper.rules) << md.toStdString();
        const LinedBgPainter& rules = *paper.rules;
        EXPECT_GT(rules.lineHeight, 16);
        auto& layout = editor->view().documentLayout();
        int checked = 0;
        for (const k::NodePtr& n : editor->bodyNodes()) {
            if (!n->hasText() || RichDocEditor::headingLevelOf(*n)) continue;
            // Every line of the block: the caret at each line's start.
            const auto* component = layout.componentOf(n->id());
            ASSERT_NE(component, nullptr);
            const auto* text = component->textLayout();
            ASSERT_NE(text, nullptr);
            for (int offset = 0; offset <= n->text()->length(); offset = text->lineEnd(offset) + 1) {
                const QRectF caret = layout.caretRect(k::DocumentPosition::text(n->id(), offset));
                const QFontMetricsF fm(QFont(QStringLiteral("DejaVu Sans")));
                // The caret covers the glyph box: ascent above the baseline.
                const double baseline = caret.top() + caret.height() * fm.ascent() / (fm.ascent() + fm.descent());
                EXPECT_LT(offRule(rules, baseline + 1.5), 1.0) << md.toStdString() << " block " << n->text()->text().left(12).toStdString() << " offset " << offset;
                ++checked;
                if (text->lineEnd(offset) >= n->text()->length()) break;
            }
        }
        EXPECT_GE(checked, 3) << md.toStdString();
    }
}

TEST(EditorPaper, WhichPagesGetRulesAndInWhatColour) {
    EditorPaperInputs in;
    in.lined = true;
    in.ink = QColor(Qt::white);
    in.metrics = {30, 22};
    in.firstLineTop = 20;
    in.scrollOffset = 100;
    struct Case {
        bool lined;
        const char* style;
        const char* colour;
        bool rules;
        QColor expected;
    };
    QColor tint(Qt::white);
    tint.setAlphaF(0.18);
    const Case cases[] = {
        {true, "line", "#336699", true, QColor(0x33, 0x66, 0x99)},
        {true, "grid", "#336699", false, {}},
        {false, "line", "#336699", false, {}},
        {true, "blank", "", true, tint},         // empty: a tint of the ink
        {true, "blank", "nonsense", true, QColor(Qt::black)},  // unreadable: black
    };
    for (const Case& c : cases) {
        in.lined = c.lined;
        in.paperStyle = QString::fromUtf8(c.style);
        in.lineColorHex = QString::fromUtf8(c.colour);
        const EditorPaper paper = editorPaper(in);
        EXPECT_EQ(paper.rules.has_value(), c.rules) << c.style << c.colour;
        EXPECT_FALSE(paper.paper.showRows);  // the page's rules follow the text, not the paper's rows
        EXPECT_EQ(paper.paper.rowOffset, 100);
        if (!paper.rules) continue;
        EXPECT_EQ(paper.rules->lineColor, c.expected) << c.colour;
        EXPECT_EQ(paper.rules->lineHeight, 30);
        EXPECT_EQ(paper.rules->baseline + paper.rules->topPadding + paper.rules->extraOffset, 22 + 20 + 1.5);
    }
}

TEST(EditorPaper, PaintsThePaperColourAndRules) {
    ScopedManualClock clock;
    auto editor = openEditor(QStringLiteral("text\n"), [](RichDocEditorConfig& c) { c.lineColor = QStringLiteral("#ff0000"); });
    const QImage shot = editor->grab().toImage();
    // Somewhere down the empty page a rule is drawn in the rule colour, and the paper elsewhere.
    int red = 0, paper = 0;
    for (int y = 200; y < 500; ++y) {
        const QColor c = shot.pixelColor(600, y);
        if (c.red() > 200 && c.green() < 80) ++red;
        if (c == QColor(0xfb, 0xf8, 0xef)) ++paper;
    }
    EXPECT_GE(red, 5);
    EXPECT_GT(paper, 200);
}

TEST(EditorPaper, LineMetricsAreMeasuredOncePerFont) {
    BodyLineMetricsCache cache;
    const BodyLineMetrics a = cache.measure(QStringLiteral("DejaVu Sans"), 16, 1.5);
    const BodyLineMetrics b = cache.measure(QStringLiteral("DejaVu Sans"), 16, 1.5);
    EXPECT_EQ(cache.measurements(), 1);
    EXPECT_EQ(a.height, b.height);
    EXPECT_GT(a.baseline, 0);
    EXPECT_LT(a.baseline, a.height);
    const BodyLineMetrics c = cache.measure(QStringLiteral("DejaVu Sans"), 20, 1.5);
    EXPECT_EQ(cache.measurements(), 2);
    EXPECT_GT(c.height, a.height);
}

// A paragraph whose first line holds inline formulas (as drawn before they are typeset, a
// little deeper than the text): the line stays one row, the block is whole rows, and the plain
// lines after it and the next paragraph stay on the rules. Taller formulas: the kit's test.
TEST(EditorPaper, ALineWithAFormulaTakesWholeRowsAndTheLinesAfterItStayOnTheRules) {
    ScopedManualClock clock;
    const QString long_ = QString(QStringLiteral("word ")).repeated(60);
    for (const QString& formula : {QStringLiteral("$\\frac{a^2}{b_1}$"), QStringLiteral("$x_1$ and $\\sum_{i=1}^{n} x_i$")}) {
        SCOPED_TRACE(formula.toStdString());
        auto editor = openEditor(QStringLiteral("first\n\n") + formula + QStringLiteral(" ") + long_ + QStringLiteral("\n\nafter it\n"), {});
        const EditorPaper paper = editor->currentPaper();
        ASSERT_TRUE(paper.rules);
        const LinedBgPainter& rules = *paper.rules;
        auto& layout = editor->view().documentLayout();
        const std::vector<k::NodePtr> body = editor->bodyNodes();
        ASSERT_EQ(body.size(), 3u);
        const k::NodePtr& mixed = body[1];
        const auto* text = layout.componentOf(mixed->id())->textLayout();
        ASSERT_NE(text, nullptr);
        ASSERT_GE(text->lineCount(), 3);
        const QRectF block = layout.blockRect(mixed->id());
        const double rows = block.height() / rules.lineHeight;
        // Whole rows, one a line.
        EXPECT_NEAR(rows, std::round(rows), 0.01) << block.height() << " / " << rules.lineHeight;
        EXPECT_EQ(std::round(rows), text->lineCount());
        const QFontMetricsF fm(QFont(QStringLiteral("DejaVu Sans")));
        const auto baselineOf = [&](const k::NodePtr& n, int offset) {
            const QRectF caret = layout.caretRect(k::DocumentPosition::text(n->id(), offset));
            return caret.top() + caret.height() * fm.ascent() / (fm.ascent() + fm.descent());
        };
        // The plain lines after the formula's line, and the paragraph after.
        int checked = 0;
        for (int offset = text->lineEnd(0) + 1; offset < mixed->text()->length(); offset = text->lineEnd(offset) + 1) {
            EXPECT_LT(offRule(rules, baselineOf(mixed, offset) + 1.5), 1.0) << "offset " << offset;
            ++checked;
        }
        EXPECT_GE(checked, 2);
        EXPECT_LT(offRule(rules, baselineOf(body[2], 0) + 1.5), 1.0);
    }
}

// A table on lined paper: no rule is drawn inside it, the rules go on above and below it, and
// the paragraph after it stands on a rule.
TEST(EditorPaper, RulesPauseUnderATableAndGoOnInStepBelowIt) {
    ScopedManualClock clock;
    auto editor = openEditor(QStringLiteral("before\n\n| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |\n\nafter the table\n"),
                             [](RichDocEditorConfig& c) { c.lineColor = QStringLiteral("#ff0000"); });
    const EditorPaper paper = editor->currentPaper();
    ASSERT_TRUE(paper.rules);
    auto& layout = editor->view().documentLayout();
    const std::vector<k::NodePtr> body = editor->bodyNodes();
    ASSERT_EQ(body.size(), 3u);
    ASSERT_FALSE(body[1]->hasText());  // the table
    const QRectF table = editor->view().documentRectToViewport(layout.blockRect(body[1]->id()));
    ASSERT_GT(table.height(), 3 * paper.rules->lineHeight);
    ASSERT_EQ(paper.pauses.size(), 1u);
    EXPECT_FALSE(paper.pausesPending);  // everything in view is built: no further paint asked
    EXPECT_NEAR(paper.pauses[0].first, table.top(), 0.5);
    EXPECT_NEAR(paper.pauses[0].second, table.bottom(), 0.5);
    // The paragraph after the table starts on whole rows.
    const QFontMetricsF fm(QFont(QStringLiteral("DejaVu Sans")));
    const QRectF caret = layout.caretRect(k::DocumentPosition::text(body[2]->id(), 0));
    EXPECT_LT(offRule(*paper.rules, caret.top() + caret.height() * fm.ascent() / (fm.ascent() + fm.descent()) + 1.5), 1.0);
    // On screen: red rules above and below the table, none inside it.
    const QImage shot = editor->grab().toImage();
    const QPoint viewTop = editor->view().viewport()->mapTo(editor.get(), QPoint(0, 0));
    const auto redRows = [&](int from, int to) {
        int rows = 0;
        for (int y = std::max(0, from); y < std::min(shot.height(), to); ++y) {
            bool red = false;
            for (int x = 0; x < shot.width() && !red; x += 3) {
                const QColor c = shot.pixelColor(x, y);
                red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
            rows += red;
        }
        return rows;
    };
    const int top = viewTop.y() + int(std::ceil(table.top()));
    const int bottom = viewTop.y() + int(std::floor(table.bottom()));
    EXPECT_EQ(redRows(top, bottom), 0);
    EXPECT_GE(redRows(viewTop.y(), top), 1);
    EXPECT_GE(redRows(bottom, bottom + 4 * int(paper.rules->lineHeight)), 2);
}

// The rules painted with pauses: the same rows as without, none inside a pause.
TEST(EditorPaper, PausedRulesKeepTheirRowsOutsideThePauses) {
    LinedBgPainter rules;
    rules.lineHeight = 24;
    rules.baseline = 17;
    rules.topPadding = 10;
    rules.scrollOffset = 5;
    rules.lineColor = QColor(Qt::black);
    const auto painted = [&](const std::vector<RuleSpan>& pauses) {
        QImage img(40, 300, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        paintRules(p, rules, QSizeF(img.size()), pauses);
        p.end();
        std::vector<int> rows;
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(20, y)) < 128) rows.push_back(y);
        return rows;
    };
    const std::vector<int> whole = painted({});
    ASSERT_GE(whole.size(), 10u);
    const std::vector<int> paused = painted({{100.4, 170.2}, {250, 240}, {60, 80}, {70, 90}});
    std::vector<int> expected;
    for (int y : whole)
        if (!((y >= 100 && y < 171) || (y >= 60 && y < 90))) expected.push_back(y);
    EXPECT_EQ(paused, expected);
    EXPECT_LT(paused.size(), whole.size());
}
