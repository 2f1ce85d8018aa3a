// The Markdown preview's formulas: drawn typeset, and drawn again once the typesetter answers a
// formula the preview drew before it was typeset.

#include "ui/editor_pane/source_preview.h"

#include <QApplication>
#include <QRegularExpression>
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
    auto picture = [&] { return preview.document()->resource(QTextDocument::ImageResource, QUrl(f.url)).value<QImage>(); };
    const QImage first = picture();
    ASSERT_FALSE(first.isNull());
    const MathTypesetPtr t = waitForTask(MathRenderService::shared().render(f.latex, f.display));
    ASSERT_TRUE(t->ok()) << t->error().toStdString();
    QApplication::processEvents();
    const QImage again = picture();
    const QSizeF typeset = t->size(style.fontSize * (f.display ? 1.15 : 1.08));
    EXPECT_EQ(again.size(), QSize(qCeil(typeset.width()), qCeil(typeset.height())));
    EXPECT_NE(again.size(), first.size());
}

}  // namespace
}  // namespace skerrow
