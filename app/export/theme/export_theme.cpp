#include "export/theme/export_theme.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "utils/color_utils.h"

namespace skerrow {

namespace {

QColor lerp(const QColor& a, const QColor& b, double t) {
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    QColor c;
    c.setRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())), float(mix(a.blueF(), b.blueF())),
              float(mix(a.alphaF(), b.alphaF())));
    return c;
}

ExportTheme makeProfessional() {
    ExportTheme t;
    t.id = QStringLiteral("professional");
    t.name = QStringLiteral("Professional");
    t.description = QStringLiteral("Balanced and versatile for general documents");
    t.headingFontFamily = QStringLiteral("Roboto");
    t.bodyFontFamily = QStringLiteral("Source Serif Pro");
    t.monoFontFamily = QStringLiteral("JetBrains Mono");
    auto c = [](const char* hex) { return QColor(QLatin1String(hex)); };
    t.colors = {c("#1a1a1a"), c("#4a4a4a"), c("#888888"), c("#000000"), c("#ffffff"), c("#f8f8f8"),
                c("#2563eb"), c("#2563eb"), c("#f5f5f5"), c("#e0e0e0"), c("#333333"), c("#f0f0f0"),
                c("#fafafa"), c("#dddddd"), c("#e0e0e0"), c("#cccccc"), c("#bdbdbd")};
    return t;
}

TextBlockStyle textStyle(double size, double lh, int weight, double before, double after) {
    TextBlockStyle s;
    s.fontSize = size;
    s.lineHeight = lh;
    s.fontWeight = weight;
    s.spaceBefore = before;
    s.spaceAfter = after;
    return s;
}

}  // namespace

double TypeScale::title() const { return base * std::pow(ratio, 7); }

const ExportTheme& ExportTheme::professional() {
    static const ExportTheme preset = makeProfessional();
    return preset;
}

QString exportHex(const QColor& c) {
    auto ch = [](double v) { return QStringLiteral("%1").arg(int(std::lround(v * 255)), 2, 16, QLatin1Char('0')); };
    return QLatin1Char('#') + ch(c.redF()) + ch(c.greenF()) + ch(c.blueF());
}

QString exportNumber(double v) {
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(v) && v == std::floor(v) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
    return s;
}

ExportTheme withEditorTypography(const ExportTheme& theme, const ExportOptions& options) {
    const auto& family = options.editorFontFamily;
    const auto& size = options.editorFontSize;
    const auto& lineHeight = options.editorLineHeight;
    if (!family && !size && !lineHeight) return theme;
    ExportTheme t = theme;
    const QString blank = QStringLiteral("_");
    t.id = theme.id + QStringLiteral("-editor:") + (family ? *family : blank) + QLatin1Char(':') +
           (size ? exportNumber(*size) : blank) + QLatin1Char(':') + (lineHeight ? exportNumber(*lineHeight) : blank);
    if (family) {
        t.headingFontFamily = *family;
        t.bodyFontFamily = *family;
    }
    if (size) t.typeScale = TypeScale{*size * 72.0 / 96.0, 1.25};
    if (lineHeight) t.baseLineHeight = *lineHeight;
    return t;
}

ExportColorScheme editorColorScheme(const QString& paperHex, const std::optional<QString>& inkHex) {
    const QColor paper = QVcolorFromHex(paperHex);
    const QColor ink = inkHex ? QVcolorFromHex(*inkHex) : QVgetHighContrastInkColor(paper);
    QColor accent = ink.toHsl();
    accent.setHslF(accent.hslHueF(), accent.hslSaturationF(), QVisLightColor(paper) ? 0.45f : 0.65f, accent.alphaF());
    accent = accent.toRgb();
    ExportColorScheme s;
    s.text = ink;
    s.textSecondary = lerp(ink, paper, 0.35);
    s.textMuted = lerp(ink, paper, 0.55);
    s.heading = ink;
    s.background = paper;
    s.surfaceAlt = lerp(paper, ink, 0.05);
    s.accent = accent;
    s.link = accent;
    s.codeBackground = lerp(paper, ink, 0.04);
    s.codeBorder = lerp(paper, ink, 0.12);
    s.codeText = ink;
    s.tableHeader = lerp(paper, ink, 0.06);
    s.tableAlt = lerp(paper, ink, 0.025);
    s.tableBorder = lerp(paper, ink, 0.15);
    s.border = lerp(paper, ink, 0.15);
    s.divider = lerp(paper, ink, 0.1);
    s.quoteBorder = accent;
    return s;
}

ExportTheme exportThemeFor(const ExportOptions& options) {
    ExportTheme t = ExportTheme::professional();
    if (options.colorMode == ExportColorMode::asEditor && options.paperColorHex)
        t.colors = editorColorScheme(*options.paperColorHex, options.inkColorHex);
    return withEditorTypography(t, options);
}

const TextBlockStyle& BlockStyleMap::heading(int level) const { return headings[std::clamp(level, 1, 6) - 1]; }

BlockStyleMap BlockStyleMap::fromTheme(const ExportTheme& theme, bool noteFirstLineIndent) {
    const double b = theme.typeScale.base;
    const double L = theme.baseLineHeight;
    BlockStyleMap m;
    m.body = textStyle(b, L, 400, 0, b);
    if (noteFirstLineIndent) m.body.firstLineIndent = 2 * b;
    m.headings[0] = textStyle(2 * b, L, 700, 1.636 * b, 0.909 * b);
    m.headings[1] = textStyle(1.5 * b, L, 700, 1.273 * b, 0.727 * b);
    m.headings[2] = textStyle(1.25 * b, L, 700, 0.909 * b, 0.545 * b);
    m.headings[3] = textStyle(1.125 * b, L, 700, 0.727 * b, 0.364 * b);
    m.headings[4] = textStyle(b, L, 700, 0.727 * b, 0.364 * b);
    m.headings[5] = m.headings[4];
    m.code.fontSize = 0.95 * b;
    m.code.fontFamily = QStringLiteral("JetBrains Mono");
    m.code.background = QColor(QStringLiteral("#fafafa"));
    m.code.borderColor = QColor(QStringLiteral("#e0e0e0"));
    m.quote.fontSize = b;
    m.quote.lineHeight = L;
    m.quote.borderColor = QColor(QStringLiteral("#bdbdbd"));
    m.table.headerBackground = QColor(QStringLiteral("#f5f5f5"));
    m.table.borderColor = theme.colors.tableBorder;
    m.table.stripeColor = theme.colors.tableAlt;
    m.image.captionColor = QColor(QStringLiteral("#757575"));
    m.image.captionPrefix = QStringLiteral("图");
    m.hr.color = theme.colors.divider;
    return m;
}

}  // namespace skerrow
