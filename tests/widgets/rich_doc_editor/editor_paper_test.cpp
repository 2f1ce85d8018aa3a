// The paper behind the rich editor: rules on lined pages sit under the body text's
// baselines; grid paper and unlined pages get none; the rule colour falls back as
// documented; the line metrics are measured once per font.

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
