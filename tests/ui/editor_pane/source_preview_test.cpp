// The Markdown preview's formulas: drawn typeset, and drawn again once the typesetter answers a
// formula the preview drew before it was typeset.

#include "ui/editor_pane/source_preview.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "config/s.h"
#include "core/math/math_render_service.h"
#include "markdown/preview_html.h"
#include "utils/wait_for.h"

namespace skerrow {
namespace {

// The first formula the preview shows: its address in the text, its source and style.
struct Shown {
    QString url;
    QString latex;
    bool display = false;
};
Shown firstFormula(const MarkdownPreview& preview) {
    static const QRegularExpression src(QStringLiteral("src=\"(formula:[^\"]+)\""));
    Shown s;
    const auto m = src.match(preview.renderedHtml());
    if (m.hasMatch() && markdown::parseFormulaImageUrl(m.captured(1), &s.latex, &s.display)) s.url = m.captured(1);
    return s;
}

TEST(SourcePreviewTest, AFormulaDrawnBeforeItWasTypesetIsDrawnAgainTypeset) {
    S::load(QLocale(QStringLiteral("en")));
    MarkdownPreview preview;
    preview.resize(600, 400);
    markdown::PreviewStyle style;
    style.fontSize = 20;
    preview.show(QStringLiteral("Text $\\frac{p}{q} + \\sqrt{7}$ here\n"), style, {});
    const Shown f = firstFormula(preview);
    ASSERT_FALSE(f.url.isEmpty()) << preview.renderedHtml().toStdString();
    // Laid out around the estimate of the formula, before its answer.
    const double before = preview.document()->idealWidth();
    const MathTypesetPtr t = waitForTask(MathRenderService::shared().render(f.latex, f.display));
    ASSERT_TRUE(t->ok()) << t->error().toStdString();
    QApplication::processEvents();
    const QImage picture = preview.document()->resource(QTextDocument::ImageResource, QUrl(f.url)).value<QImage>();
    const QSizeF typeset = t->size(style.fontSize * (f.display ? 1.15 : 1.08));
    EXPECT_EQ(picture.size(), QSize(qCeil(typeset.width()), qCeil(typeset.height())));
    // The text is laid out again around the typeset picture (narrower than the estimate here).
    const double after = preview.document()->idealWidth();
    EXPECT_NEAR(before - after, (0.45 * f.latex.size() * style.fontSize * (f.display ? 1.15 : 1.08)) - qCeil(typeset.width()), 2.0)
        << before << " -> " << after;
}

TEST(SourcePreviewTest, ADetailsHeaderLinkTogglesItsBlockAndAChangedSourceClosesThemAll) {
    S::load(QLocale(QStringLiteral("en")));
    MarkdownPreview preview;
    preview.resize(600, 200);
    markdown::PreviewStyle style;
    QString source;
    for (int i = 0; i < 40; ++i) source += QStringLiteral("Line %1\n\n").arg(i);
    source += QStringLiteral("<details>\n<summary>More</summary>\nhidden words\n</details>\n");
    preview.show(source, style, {});
    EXPECT_FALSE(preview.renderedHtml().contains(QStringLiteral("hidden words")));
    preview.verticalScrollBar()->setValue(preview.verticalScrollBar()->maximum());
    const int scroll = preview.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);

    emit preview.anchorClicked(QUrl(QStringLiteral("details:0")));
    EXPECT_TRUE(preview.renderedHtml().contains(QStringLiteral("hidden words")));
    EXPECT_EQ(preview.expandedDetails(), QSet<int>{0});
    EXPECT_EQ(preview.verticalScrollBar()->value(), scroll);  // the toggle keeps the place
    // The same source again (a style change) keeps it open; a changed source closes it.
    style.fontSize = 18;
    preview.show(source, style, {});
    EXPECT_TRUE(preview.renderedHtml().contains(QStringLiteral("hidden words")));
    preview.show(source + QStringLiteral("x"), style, {});
    EXPECT_FALSE(preview.renderedHtml().contains(QStringLiteral("hidden words")));
    EXPECT_TRUE(preview.expandedDetails().isEmpty());
    // Toggled again: closed. A malformed index does nothing.
    emit preview.anchorClicked(QUrl(QStringLiteral("details:0")));
    emit preview.anchorClicked(QUrl(QStringLiteral("details:0")));
    emit preview.anchorClicked(QUrl(QStringLiteral("details:x")));
    EXPECT_FALSE(preview.renderedHtml().contains(QStringLiteral("hidden words")));
}

}  // namespace
}  // namespace skerrow
