#include "theme/theme_config.h"

#include "theme/app_style.h"

#include "utils/color_utils.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace skerrow {

namespace {

// Tones of a hue and chroma in CIE L*C*h: the tone is L*, the chroma is reduced
// until the colour fits sRGB.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

struct Lch {
    double l = 0, c = 0, h = 0;
};

constexpr double kXn = 0.95047, kYn = 1.0, kZn = 1.08883;

Lch toLch(const QColor& color) {
    const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / kXn;
    const double y = (0.2126 * r + 0.7152 * g + 0.0722 * b) / kYn;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / kZn;
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    const double L = 116 * f(y) - 16, A = 500 * (f(x) - f(y)), B = 200 * (f(y) - f(z));
    double h = std::atan2(B, A) * 180 / M_PI;
    if (h < 0) h += 360;
    return {L, std::hypot(A, B), h};
}

// The sRGB colour of an L*C*h triple, or nothing when it lies outside sRGB.
std::optional<QColor> fromLch(double L, double C, double h) {
    const double a = C * std::cos(h * M_PI / 180), bb = C * std::sin(h * M_PI / 180);
    const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - bb / 200;
    const auto inv = [](double t) { return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) * 27 / 24389; };
    const double x = inv(fx) * kXn, y = inv(fy) * kYn, z = inv(fz) * kZn;
    const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double b = 0.0557 * x - 0.2040 * y + 1.0570 * z;
    constexpr double eps = 1e-4;
    if (r < -eps || g < -eps || b < -eps || r > 1 + eps || g > 1 + eps || b > 1 + eps) return std::nullopt;
    const auto to8 = [](double v) { return int(std::lround(std::clamp(fromLinear(std::clamp(v, 0.0, 1.0)), 0.0, 1.0) * 255)); };
    return QColor(to8(r), to8(g), to8(b));
}

struct TonalPalette {
    double hue = 0, chroma = 0;
    QColor tone(double t) const {
        if (t >= 100) return QColor(255, 255, 255);
        if (t <= 0) return QColor(0, 0, 0);
        if (auto c = fromLch(t, chroma, hue)) return *c;
        double lo = 0, hi = chroma;  // the largest chroma that fits
        for (int i = 0; i < 20; ++i) {
            const double mid = (lo + hi) / 2;
            (fromLch(t, mid, hue) ? lo : hi) = mid;
        }
        return fromLch(t, lo, hue).value_or(QColor(0, 0, 0));
    }
};

QColor blendOver(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    const auto mix = [a](int t, int b) { return int(std::lround(t * a + b * (1 - a))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

QColor argb(quint32 v) { return QColor::fromRgba(v); }

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

ColorScheme ColorScheme::fromSeed(const QColor& seed, bool dark) {
    const Lch s = toLch(seed);
    const TonalPalette p{s.h, std::max(48.0, s.c)}, sec{s.h, 16}, ter{std::fmod(s.h + 60, 360), 24}, n{s.h, 4},
        nv{s.h, 8};
    const TonalPalette err{25, 84};
    ColorScheme c;
    c.dark = dark;
    // Light tone, dark tone.
    const auto t = [dark](const TonalPalette& pal, double light, double darkTone) {
        return pal.tone(dark ? darkTone : light);
    };
    c.primary = t(p, 40, 80);
    c.onPrimary = t(p, 100, 20);
    c.primaryContainer = t(p, 90, 30);
    c.onPrimaryContainer = t(p, 10, 90);
    c.secondary = t(sec, 40, 80);
    c.onSecondary = t(sec, 100, 20);
    c.secondaryContainer = t(sec, 90, 30);
    c.onSecondaryContainer = t(sec, 10, 90);
    c.tertiary = t(ter, 40, 80);
    c.onTertiary = t(ter, 100, 20);
    c.tertiaryContainer = t(ter, 90, 30);
    c.onTertiaryContainer = t(ter, 10, 90);
    c.error = t(err, 40, 80);
    c.onError = t(err, 100, 20);
    c.errorContainer = t(err, 90, 30);
    c.onErrorContainer = t(err, 10, 90);
    c.surface = t(n, 98, 6);
    c.onSurface = t(n, 10, 90);
    c.onSurfaceVariant = t(nv, 30, 80);
    c.surfaceContainerLowest = t(n, 100, 4);
    c.surfaceContainerLow = t(n, 96, 10);
    c.surfaceContainer = t(n, 94, 12);
    c.surfaceContainerHigh = t(n, 92, 17);
    c.surfaceContainerHighest = t(n, 90, 22);
    c.inverseSurface = t(n, 20, 90);
    c.onInverseSurface = t(n, 95, 20);
    c.inversePrimary = t(p, 80, 40);
    c.outline = t(nv, 50, 60);
    c.outlineVariant = t(nv, 80, 30);
    c.primaryFixed = p.tone(90);
    c.onPrimaryFixed = p.tone(10);
    return c;
}

QColor QVTheme::defaultSeed() { return argb(0xFF5B7553); }

QColor QVTheme::contrastOn(const QColor& color) {
    // Whichever of the two reads better as seen over the colour: a luminance cut of 0.4 would
    // put white on mid colours (a pink, a sky blue) where it reads at 3:1 and black at 5:1.
    // Opaque where the translucent one still falls short of 4.5:1.
    const QColor black = argb(0xDD000000), white = argb(0xF2FFFFFF);
    const double onBlack = contrastRatio(blendOver(black, color), color);
    const double onWhite = contrastRatio(blendOver(white, color), color);
    QColor ink = onBlack >= onWhite ? black : white;
    if (std::max(onBlack, onWhite) < 4.5) ink.setAlpha(255);
    return ink;
}

AppTheme QVTheme::getLightTheme(const QColor& seed) {
    ColorScheme s = ColorScheme::fromSeed(seed, false);
    s.surface = argb(0xFFFAF9F6);
    s.onSurface = blendOver(withOpacity(seed, 0.08), argb(0xFF191C1C));
    s.surfaceContainerLowest = argb(0xFFFFFFFF);
    s.surfaceContainerLow = argb(0xFFF2F0EB);
    s.surfaceContainer = argb(0xFFEBE9E4);
    s.outline = withOpacity(argb(0xFF79747E), 0.4);
    s.outlineVariant = withOpacity(argb(0xFFC4C7C5), 0.4);
    s.error = argb(0xFFBA1A1A);
    s.primaryFixed = seed;
    s.onPrimaryFixed = contrastOn(seed);
    return buildTheme(s, s.onSurface);
}

AppTheme QVTheme::getDarkTheme(const QColor& seed) {
    ColorScheme s = ColorScheme::fromSeed(seed, true);
    s.surface = argb(0xFF141414);
    s.onSurface = argb(0xFFE3E3E3);
    s.surfaceContainerLowest = argb(0xFF0F0F0F);
    s.surfaceContainerLow = argb(0xFF1D1D1D);
    s.surfaceContainer = argb(0xFF252525);
    s.outline = withOpacity(argb(0xFF938F99), 0.3);
    s.outlineVariant = withOpacity(argb(0xFF49454F), 0.3);
    s.error = argb(0xFFFFB4AB);
    s.primaryFixed = seed;
    s.onPrimaryFixed = contrastOn(seed);
    return buildTheme(s, argb(0xFFE3E3E3));
}

AppTheme QVTheme::buildTheme(const ColorScheme& scheme, const QColor& textColor) {
    AppTheme t;
    t.scheme = scheme;
    t.textColor = textColor;
    // The design's family first; the CJK and Latin faces of the desktop after it.
    t.fontFamilies = {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")};
    return t;
}

AppTheme NoteThemeData::generate(const AppTheme& base, const QString& fontFamily, const QColor& ink,
                                 const QColor& paper) {
    AppTheme t = base;
    t.onPaper = true;
    t.paper = paper;
    t.textColor = ink;
    t.scheme.surface = Qt::transparent;
    t.scheme.onSurface = ink;
    t.scheme.primary = ink;
    t.scheme.secondary = ink;
    t.scheme.onPrimary = paper;
    t.scheme.onSurfaceVariant = withOpacity(ink, 0.7);
    if (!fontFamily.isEmpty()) t.fontFamilies = {fontFamily};
    return t;
}

QPalette AppTheme::palette() const {
    const ColorScheme& s = scheme;
    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, onPaper ? QColor(Qt::transparent) : s.surface);
        p.setColor(group, QPalette::WindowText, textColor);
        p.setColor(group, QPalette::Base, onPaper ? paper : s.surfaceContainerLowest);
        p.setColor(group, QPalette::AlternateBase, s.surfaceContainerLow);
        p.setColor(group, QPalette::Text, textColor);
        // A hint is text too: at 0.7 it still reads (4.5:1) on the fields of both themes.
        p.setColor(group, QPalette::PlaceholderText, withOpacity(textColor, 0.7));
        p.setColor(group, QPalette::Button, s.surfaceContainer);
        p.setColor(group, QPalette::ButtonText, textColor);
        p.setColor(group, QPalette::BrightText, s.error);
        p.setColor(group, QPalette::Highlight, onPaper ? withOpacity(textColor, 0.3) : s.primary);
        p.setColor(group, QPalette::HighlightedText, onPaper ? textColor : s.onPrimary);
        p.setColor(group, QPalette::Link, s.primary);
        p.setColor(group, QPalette::ToolTipBase, onPaper ? paper : s.surfaceContainerHighest);
        p.setColor(group, QPalette::ToolTipText, textColor);
        p.setColor(group, QPalette::Light, s.surfaceContainerLowest);
        p.setColor(group, QPalette::Midlight, s.surfaceContainerHigh);
        p.setColor(group, QPalette::Mid, s.outlineVariant);
        p.setColor(group, QPalette::Dark, s.outline);
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 60));
    }
    // Disabled controls keep the theme's surfaces: the toolkit's light defaults would etch a
    // bright copy under every disabled text of a dark theme.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        if (r != QPalette::NoRole) p.setColor(QPalette::Disabled, r, p.color(QPalette::Active, r));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, withOpacity(textColor, 0.38));
    p.setColor(QPalette::Disabled, QPalette::Text, withOpacity(textColor, 0.38));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, withOpacity(textColor, 0.38));
    return p;
}

QString AppTheme::styleSheet() const {
    const ColorScheme& s = scheme;
    const QColor onSurface = s.onSurface;
    QString q;
    // Cards: flat, rounded, a thin border.
    q += QStringLiteral("QFrame[card=\"true\"]{background:%1;border:1px solid %2;border-radius:12px;margin:6px 12px;}")
             .arg(css(s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface), css(s.outlineVariant));
    // Top bar title.
    q += QStringLiteral("QLabel[role=\"title\"]{color:%1;font-size:20px;font-weight:600;letter-spacing:-0.5px;}")
             .arg(css(textColor));
    // List rows.
    q += QStringLiteral("QListView::item,QTreeView::item{border-radius:8px;padding:4px 16px;color:%1;}"
                        "QListView::item:selected,QTreeView::item:selected{background:%2;color:%3;}")
             .arg(css(textColor), css(withOpacity(s.primary, 0.1)), css(s.primary));
    // Input fields: filled, no line until focused. Their text and hint colours come from the
    // palette (the same text colour): a colour here would override the palette of a field drawn
    // on a page or card in that page's ink, and would halve the hint's opacity below 4.5:1.
    if (onPaper) {
        q += QStringLiteral("QLineEdit,QTextEdit,QPlainTextEdit{background:transparent;border:none;"
                            "border-bottom:1px solid %1;selection-background-color:%3;}"
                            "QLineEdit:focus,QTextEdit:focus,QPlainTextEdit:focus{border-bottom:1px solid %2;}")
                 .arg(css(withOpacity(textColor, 0.2)), css(textColor), css(withOpacity(textColor, 0.3)));
    } else {
        q += QStringLiteral("QLineEdit,QTextEdit,QPlainTextEdit{background:%1;border:none;border-radius:10px;"
                            "padding:12px 16px;}"
                            "QLineEdit:focus,QTextEdit:focus,QPlainTextEdit:focus{border:1.5px solid %2;}")
                 .arg(css(withOpacity(s.surfaceContainer, 0.5)), css(s.primary));
    }
    // The text field of an editable combo box (the print preview's zoom) fills the box: the
    // fields' padding above would leave its text no height.
    q += QStringLiteral("QComboBox QLineEdit{padding:0;border:none;border-radius:0;background:transparent;}");
    // The note window's snack bar, by name, not by a property: an attribute in a selector is looked
    // up on every frame and every label's frame ancestors as each is styled (some 550 property
    // lookups on the first screen alone).
    q += QStringLiteral("QFrame#editorWindowSnack{background:%1;border:1px solid %2;border-radius:12px;margin:12px 16px;}"
                        "QFrame#editorWindowSnack QLabel{color:%3;font-size:14px;font-weight:400;}")
             .arg(css(s.surfaceContainerHighest), css(s.outlineVariant), css(textColor));
    // Scroll bars: thin, rounded, the thumb darker while hovered and dragged.
    q += QStringLiteral("QScrollBar:vertical{width:14px;margin:4px;background:transparent;}"
                        "QScrollBar:horizontal{height:14px;margin:4px;background:transparent;}"
                        "QScrollBar::handle{background:%1;border-radius:3px;}"
                        "QScrollBar::handle:vertical{min-height:48px;width:6px;}"
                        "QScrollBar::handle:horizontal{min-width:48px;height:6px;}"
                        "QScrollBar::handle:hover{background:%2;}QScrollBar::handle:pressed{background:%3;}"
                        "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;}"
                        "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
             .arg(css(withOpacity(onSurface, 0.15)), css(withOpacity(onSurface, 0.35)),
                  css(withOpacity(onSurface, 0.5)));
    // Tooltips.
    if (onPaper)
        q += QStringLiteral("QToolTip{background:%1;color:%2;border:1px solid %3;border-radius:6px;padding:6px 10px;"
                            "font-size:12px;font-weight:500;}")
                 .arg(css(paper), css(textColor), css(withOpacity(textColor, 0.15)));
    else
        // On the theme's raised surface in the palette's tooltip colours, so a tip reads the same
        // whichever it is drawn from, and a text colour a widget's own style sheet passes on to
        // its tip (chosen for this theme's surfaces) reads on it: an inverse tip would put such
        // dark text on near-black in the light theme.
        q += QStringLiteral("QToolTip{background:%1;color:%2;border:1px solid %3;border-radius:6px;padding:6px 10px;}")
                 .arg(css(s.surfaceContainerHighest), css(textColor), css(s.outline));
    // Text buttons.
    q += QStringLiteral("QPushButton[flat=\"true\"]{color:%1;}").arg(css(s.primary));
    return q;
}

namespace {

std::function<QString()>& desktopFontFaceSource() {
    static std::function<QString()> source;
    return source;
}

}  // namespace

void setDesktopFontFace(std::function<QString()> face) { desktopFontFaceSource() = std::move(face); }

QStringList installedFontFamilies(const QStringList& wanted, bool hanFirst) {
    // One list of the installed families: asking for each by name resolves it as an alias first.
    const QStringList families = QFontDatabase::families();
    QStringList han, latin;
    for (const QString& family : wanted) {
        if (!families.contains(family, Qt::CaseInsensitive)) continue;
        const bool hasHan = QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
        (hasHan ? han : latin) << family;
    }
    if (han.isEmpty() && latin.isEmpty()) return wanted;
    if (hanFirst) {
        QStringList installed;
        for (const QString& family : wanted)
            if (han.contains(family) || latin.contains(family)) installed << family;
        return installed;
    }
    if (latin.isEmpty()) {
        // The face the desktop's font resolves to (its family is often an alias, such as "Sans
        // Serif", that each text would look up again).
        const QString desktop = desktopFontFaceSource()
                                    ? desktopFontFaceSource()()
                                    : QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
        if (!desktop.isEmpty() && !han.contains(desktop) &&
            !QFontDatabase::writingSystems(desktop).contains(QFontDatabase::SimplifiedChinese))
            latin << desktop;
    }
    return latin + han;
}

int installedWeight(const QFont& font, int wanted) {
    // A family not installed has no styles (asking whether it is lists every family).
    for (const QString& family : font.families()) {
        const QStringList styles = QFontDatabase::styles(family);
        if (styles.isEmpty()) continue;
        int best = wanted, bestDistance = -1;
        bool tie = false;
        for (const QString& style : styles) {
            if (QFontDatabase::italic(family, style)) continue;
            const int weight = QFontDatabase::weight(family, style);
            if (weight <= 0) continue;
            const int distance = std::abs(weight - wanted);
            if (bestDistance < 0 || distance < bestDistance) {
                best = weight;
                bestDistance = distance;
                tie = false;
            } else if (distance == bestDistance && weight != best) {
                tie = true;
            }
        }
        return bestDistance < 0 || tie ? wanted : best;
    }
    return wanted;
}

void AppTheme::applyTo(QApplication& app, bool hanFirst) const {
    // Once, before the palette (a new style resets it). With a style sheet applied the
    // application's style is the sheet's, so the installed one is remembered.
    static QPointer<AppStyle> installed;
    if (!installed) {
        installed = new AppStyle;
        QApplication::setStyle(installed);
    }
    app.setPalette(palette());
    QFont font = app.font();
    font.setFamilies(installedFontFamilies(fontFamilies, hanFirst));
    app.setFont(font);
    app.setStyleSheet(styleSheet());
}

}  // namespace skerrow
