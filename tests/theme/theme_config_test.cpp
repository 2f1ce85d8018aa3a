#include "theme/theme_config.h"
#include "utils/color_utils.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QToolButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using namespace skerrow;

namespace {
quint32 argbOf(const QColor& c) { return c.rgba(); }
QColor argb(quint32 v) { return QColor::fromRgba(v); }
}  // namespace

TEST(QVTheme, LightThemeFixedRolesFromTheDefaultSeed) {
    const AppTheme t = QVTheme::getLightTheme(QVTheme::defaultSeed());
    const ColorScheme& s = t.scheme;
    EXPECT_FALSE(s.dark);
    EXPECT_EQ(argbOf(s.surface), 0xFFFAF9F6u);
    // 8 % of the seed over 0xFF191C1C: round(0.08 x 0x5B + 0.92 x 0x19) and so on.
    EXPECT_EQ(argbOf(s.onSurface), 0xFF1E2320u);
    EXPECT_EQ(t.textColor, s.onSurface);
    EXPECT_EQ(argbOf(s.surfaceContainerLowest), 0xFFFFFFFFu);
    EXPECT_EQ(argbOf(s.surfaceContainerLow), 0xFFF2F0EBu);
    EXPECT_EQ(argbOf(s.surfaceContainer), 0xFFEBE9E4u);
    EXPECT_EQ(argbOf(s.outline), 0x6679747Eu);
    EXPECT_EQ(argbOf(s.outlineVariant), 0x66C4C7C5u);
    EXPECT_EQ(argbOf(s.error), 0xFFBA1A1Au);
    EXPECT_EQ(argbOf(s.primaryFixed), 0xFF5B7553u);
    EXPECT_EQ(argbOf(s.onPrimaryFixed), 0xF2FFFFFFu);
}

TEST(QVTheme, DarkThemeFixedRolesDoNotFollowTheSeed) {
    for (quint32 seed : {0xFF5B7553u, 0xFFE91E63u, 0xFF2196F3u}) {
        const ColorScheme s = QVTheme::getDarkTheme(argb(seed)).scheme;
        EXPECT_TRUE(s.dark);
        EXPECT_EQ(argbOf(s.surface), 0xFF141414u);
        EXPECT_EQ(argbOf(s.onSurface), 0xFFE3E3E3u);
        EXPECT_EQ(argbOf(s.surfaceContainerLowest), 0xFF0F0F0Fu);
        EXPECT_EQ(argbOf(s.surfaceContainerLow), 0xFF1D1D1Du);
        EXPECT_EQ(argbOf(s.surfaceContainer), 0xFF252525u);
        EXPECT_EQ(argbOf(s.outline), 0x4D938F99u);
        EXPECT_EQ(argbOf(s.outlineVariant), 0x4D49454Fu);
        EXPECT_EQ(argbOf(s.error), 0xFFFFB4ABu);
        EXPECT_EQ(argbOf(s.primaryFixed), seed);
    }
    // The generated roles follow the seed: a red seed gives a reddish primary, a blue one a bluish one.
    const QColor red = QVTheme::getDarkTheme(argb(0xFFE91E63)).scheme.primary;
    const QColor blue = QVTheme::getDarkTheme(argb(0xFF2196F3)).scheme.primary;
    EXPECT_GT(red.red(), red.blue());
    EXPECT_GT(blue.blue(), blue.red());
}

TEST(QVTheme, GeneratedRolesKeepTheirContrast) {
    for (quint32 seed : {0xFF5B7553u, 0xFFE91E63u, 0xFFFFEB3Bu, 0xFF000000u, 0xFFFFFFFFu}) {
        for (bool dark : {false, true}) {
            const ColorScheme s = ColorScheme::fromSeed(argb(seed), dark);
            EXPECT_GE(contrastRatio(s.primary, s.onPrimary), 3.0) << std::hex << seed << dark;
            EXPECT_GE(contrastRatio(s.primaryContainer, s.onPrimaryContainer), 4.5) << std::hex << seed << dark;
            EXPECT_GE(contrastRatio(s.surface, s.onSurface), 7.0) << std::hex << seed << dark;
        }
    }
}

// Black or white, whichever reads better over the colour: a mid grey or pink takes black
// (white would read at 2 to 4:1 there).
TEST(QVTheme, ContrastOnTakesTheInkThatReadsBetter) {
    EXPECT_EQ(argbOf(QVTheme::contrastOn(argb(0xFFFFFFFF))), 0xDD000000u);
    EXPECT_EQ(argbOf(QVTheme::contrastOn(argb(0xFF000000))), 0xF2FFFFFFu);
    EXPECT_EQ(argbOf(QVTheme::contrastOn(argb(0xFF5B7553))), 0xF2FFFFFFu);
    EXPECT_EQ(argbOf(QVTheme::contrastOn(argb(0xFFA9A9A9))), 0xDD000000u);  // luminance 0.397
    EXPECT_EQ(argbOf(QVTheme::contrastOn(argb(0xFF808080))), 0xDD000000u);  // 0.216: 4.8 against 3.8
    EXPECT_EQ(argbOf(QVTheme::contrastOn(argb(0xFF707070))), 0xF2FFFFFFu);  // 0.162: 4.7 against 3.9
    EXPECT_EQ(argbOf(QVTheme::contrastOn(argb(0xFFE91E63))), 0xFF000000u);  // 4.47 at 0.87: opaque
    EXPECT_EQ(argbOf(QVTheme::getLightTheme(argb(0xFFFFFFFF)).scheme.onPrimaryFixed), 0xDD000000u);
}

TEST(NoteThemeData, ControlsOnPaperTakeTheInk) {
    const AppTheme base = QVTheme::getLightTheme(QVTheme::defaultSeed());
    const QColor ink = argb(0xFF2A3420), paper = argb(0xFFEFF3E8);
    const AppTheme t = NoteThemeData::generate(base, QStringLiteral("Serif"), ink, paper);
    EXPECT_EQ(t.scheme.onSurface, ink);
    EXPECT_EQ(t.scheme.primary, ink);
    EXPECT_EQ(t.scheme.secondary, ink);
    EXPECT_EQ(t.scheme.onPrimary, paper);
    EXPECT_EQ(t.scheme.onSurfaceVariant.alpha(), 179);
    EXPECT_EQ(t.scheme.surface.alpha(), 0);
    EXPECT_EQ(t.fontFamilies, QStringList{QStringLiteral("Serif")});
    EXPECT_EQ(NoteThemeData::generate(base, QString(), ink, paper).fontFamilies, base.fontFamilies);
    EXPECT_EQ(t.palette().color(QPalette::Text), ink);
    EXPECT_TRUE(t.styleSheet().contains(QStringLiteral("QToolTip")));
}

namespace {

bool hasHan(const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

// The faces that draw the text in the font.
QStringList facesOf(const QString& text, const QStringList& families) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(14);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName();
    return faces;
}

}  // namespace

// The theme's families as the machine has them: a missing one is left out (each text looked
// for it again), and an English interface reads Latin text in a Latin face while Han text keeps
// the wanted Han face (the desktop's own fallback would pick another face, a Japanese one here).
TEST(InstalledFontFamilies, MissingOnesGoAndEnglishReadsLatinInALatinFace) {
    QString han, latin;
    for (const QString& f : QFontDatabase::families()) {
        if (han.isEmpty() && hasHan(f) && f.contains(QLatin1String("SC"))) han = f;
        if (latin.isEmpty() && !hasHan(f) && QFontDatabase::writingSystems(f).contains(QFontDatabase::Latin)) latin = f;
    }
    if (han.isEmpty() || latin.isEmpty()) GTEST_SKIP() << "needs a Simplified Chinese face and a Latin one";
    const QString missing = QStringLiteral("Skerrow Missing Face");
    struct Case {
        QStringList wanted;
        bool hanFirst;
        QStringList expected;  // empty: a desktop Latin face, then the Han one
    };
    const std::vector<Case> cases{
        {{missing, han}, true, {han}},
        {{missing, latin, han}, true, {latin, han}},
        {{han, latin}, true, {han, latin}},
        {{missing, han, latin}, false, {latin, han}},
        {{missing, han}, false, {}},
        {{missing}, false, {missing}},  // nothing installed: the toolkit's own fallback
        {{missing}, true, {missing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted.join(QLatin1Char(',')).toStdString() + (c.hanFirst ? " han first" : " latin first"));
        const QStringList got = installedFontFamilies(c.wanted, c.hanFirst);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(got, c.expected);
            continue;
        }
        ASSERT_EQ(got.size(), 2);
        EXPECT_FALSE(hasHan(got[0])) << got[0].toStdString();
        EXPECT_TRUE(QFontDatabase::hasFamily(got[0])) << got[0].toStdString();
        EXPECT_EQ(got[1], han);
    }
    // Each script in the English order: Latin text in the Latin face, Han text in the wanted
    // Han face; in the Chinese order both in the Han face.
    const QString latinText = QStringLiteral("Saved"), hanText = QString::fromUtf8("\u5df2\u4fdd\u5b58");
    const QStringList english = installedFontFamilies({missing, han}, false);
    EXPECT_EQ(facesOf(latinText, english), QStringList{english[0]});
    EXPECT_EQ(facesOf(hanText, english), QStringList{han});
    const QStringList chinese = installedFontFamilies({missing, han}, true);
    EXPECT_EQ(facesOf(latinText, chinese), QStringList{han});
    EXPECT_EQ(facesOf(hanText, chinese), QStringList{han});
}

namespace {

// The text drawn in the family at the weight, as pixels.
QImage drawnAt(const QString& family, int weight) {
    QFont font(family);
    font.setPixelSize(14);
    font.setWeight(QFont::Weight(weight));
    QImage image(360, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Create a vault to get started 0123"));
    return image;
}

}  // namespace

// The weight given for another draws the very same pixels: the same face, emboldened or not alike.
TEST(InstalledWeight, DrawsWhatTheWantedWeightDraws) {
    QStringList families;
    for (const QString& f : QFontDatabase::families()) {
        if (!QFontDatabase::writingSystems(f).contains(QFontDatabase::Latin)) continue;
        QSet<int> weights;
        for (const QString& style : QFontDatabase::styles(f))
            if (!QFontDatabase::italic(f, style)) weights.insert(QFontDatabase::weight(f, style));
        if (weights.size() >= 2) families << f;
        if (families.size() == 4) break;
    }
    if (families.isEmpty()) GTEST_SKIP() << "needs a Latin family of two weights or more";
    int moved = 0;
    for (const QString& family : families) {
        for (const int wanted : {100, 300, 400, 500, 600, 700, 800, 900}) {
            SCOPED_TRACE(family.toStdString() + " " + std::to_string(wanted));
            const int given = installedWeight(QFont(family), wanted);
            if (given != wanted) ++moved;
            EXPECT_EQ(drawnAt(family, given), drawnAt(family, wanted)) << given;
        }
    }
    EXPECT_GT(moved, 0) << "no family here has a weight between its faces' weights";
    // A family that is not installed, or the first one of a list that is not, asks for what it wanted.
    EXPECT_EQ(installedWeight(QFont(QStringLiteral("Skerrow Missing Face")), 600), 600);
    QFont listed;
    listed.setFamilies({QStringLiteral("Skerrow Missing Face"), families.first()});
    EXPECT_EQ(installedWeight(listed, 600), installedWeight(QFont(families.first()), 600));
}

TEST(QVTheme, AppliesToTheApplication) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    const AppTheme dark = QVTheme::getDarkTheme(QVTheme::defaultSeed());
    dark.applyTo(*app);
    EXPECT_EQ(argbOf(QApplication::palette().color(QPalette::Window)), 0xFF141414u);
    EXPECT_EQ(argbOf(QApplication::palette().color(QPalette::WindowText)), 0xFFE3E3E3u);
    EXPECT_FALSE(app->styleSheet().isEmpty());
    // Disabled controls stay on the dark surfaces, their text dimmed.
    const QPalette p = dark.palette();
    for (const auto role : {QPalette::Light, QPalette::Window, QPalette::Base, QPalette::Button})
        EXPECT_EQ(p.color(QPalette::Disabled, role), p.color(QPalette::Active, role)) << int(role);
    EXPECT_LT(p.color(QPalette::Disabled, QPalette::Text).alpha(), 128);
}

namespace {

// A translucent text is seen blended over its background.
QColor seenOver(const QColor& text, const QColor& background) {
    const double a = text.alphaF();
    const auto mix = [a](int t, int b) { return int(std::lround(t * a + b * (1 - a))); };
    return QColor(mix(text.red(), background.red()), mix(text.green(), background.green()),
                  mix(text.blue(), background.blue()));
}

double seenContrast(const QColor& text, const QColor& background) {
    return contrastRatio(seenOver(text, background), background);
}

struct TextPair {
    const char* name;
    QColor text, background;
};

// Every text the theme draws on its own surfaces: the palette's text roles on their
// backgrounds, the scheme's on-colours on theirs, and the style sheet's tooltip, snack bar,
// selected row and text button.
std::vector<TextPair> textPairs(const AppTheme& t) {
    const ColorScheme& s = t.scheme;
    std::vector<TextPair> out;
    const QPalette p = t.palette();
    using R = QPalette::ColorRole;
    const std::pair<R, R> roles[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},
        {QPalette::PlaceholderText, QPalette::Base},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::Link, QPalette::Base},
        {QPalette::Link, QPalette::Window},
        {QPalette::BrightText, QPalette::Window},
        {QPalette::ButtonText, QPalette::Window},
        {QPalette::PlaceholderText, QPalette::Window},
    };
    static const char* const roleNames[] = {
        "WindowText", "Button",      "Light",         "Midlight", "Dark",        "Mid",         "Text",
        "BrightText", "ButtonText",  "Base",          "Window",   "Shadow",      "Highlight",   "HighlightedText",
        "Link",       "LinkVisited", "AlternateBase", "NoRole",   "ToolTipBase", "ToolTipText", "PlaceholderText",
        "Accent"};
    static std::vector<std::string> names;  // the pairs' names outlive the call
    names.reserve(256);
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        for (const auto& [text, background] : roles) {
            names.push_back(std::string(group == QPalette::Active ? "active " : "inactive ") + roleNames[text] +
                            " on " + roleNames[background]);
            out.push_back({names.back().c_str(), p.color(group, text), p.color(group, background)});
        }
    const std::tuple<const char*, QColor, QColor> scheme[] = {
        {"onPrimary on primary", s.onPrimary, s.primary},
        {"onPrimaryContainer on primaryContainer", s.onPrimaryContainer, s.primaryContainer},
        {"onSecondary on secondary", s.onSecondary, s.secondary},
        {"onSecondaryContainer on secondaryContainer", s.onSecondaryContainer, s.secondaryContainer},
        {"onTertiary on tertiary", s.onTertiary, s.tertiary},
        {"onTertiaryContainer on tertiaryContainer", s.onTertiaryContainer, s.tertiaryContainer},
        {"onError on error", s.onError, s.error},
        {"onErrorContainer on errorContainer", s.onErrorContainer, s.errorContainer},
        {"onSurface on surface", s.onSurface, s.surface},
        {"onSurface on surfaceContainerLowest", s.onSurface, s.surfaceContainerLowest},
        {"onSurface on surfaceContainerLow", s.onSurface, s.surfaceContainerLow},
        {"onSurface on surfaceContainer", s.onSurface, s.surfaceContainer},
        {"onSurface on surfaceContainerHigh", s.onSurface, s.surfaceContainerHigh},
        {"onSurface on surfaceContainerHighest", s.onSurface, s.surfaceContainerHighest},
        {"onSurfaceVariant on surface", s.onSurfaceVariant, s.surface},
        {"onSurfaceVariant on surfaceContainerHighest", s.onSurfaceVariant, s.surfaceContainerHighest},
        {"onInverseSurface on inverseSurface (tooltip)", s.onInverseSurface, s.inverseSurface},
        {"inversePrimary on inverseSurface", s.inversePrimary, s.inverseSurface},
        {"onPrimaryFixed on primaryFixed", s.onPrimaryFixed, s.primaryFixed},
        {"primary on surface (text button)", s.primary, s.surface},
        {"error on surface", s.error, s.surface},
        {"text on surfaceContainerHighest (snack bar)", t.textColor, s.surfaceContainerHighest},
        {"primary on its 10 % over base (selected row)", s.primary,
         seenOver(withOpacity(s.primary, 0.1), s.surfaceContainerLowest)},
    };
    for (const auto& [name, text, background] : scheme) out.push_back({name, text, background});
    return out;
}

}  // namespace

// WCAG AA for body text: 4.5:1 for every text on its surface, in both themes and for seeds
// from dark to light.
TEST(QVTheme, EveryTextRoleReadsOnItsBackgroundInBothThemes) {
    for (quint32 seed : {0xFF5B7553u, 0xFFE91E63u, 0xFFFFEB3Bu, 0xFF2196F3u, 0xFF000000u, 0xFFFFFFFFu}) {
        for (bool dark : {false, true}) {
            const AppTheme t = dark ? QVTheme::getDarkTheme(argb(seed)) : QVTheme::getLightTheme(argb(seed));
            for (const TextPair& pair : textPairs(t)) {
                ASSERT_EQ(pair.background.alpha(), 255) << pair.name;
                EXPECT_GE(seenContrast(pair.text, pair.background), 4.5)
                    << (dark ? "dark " : "light ") << std::hex << seed << ": " << pair.name << " "
                    << qPrintable(pair.text.name(QColor::HexArgb)) << " on " << qPrintable(pair.background.name());
            }
        }
    }
}

// The palette's tooltip colours and the style sheet's are one: a tooltip drawn from either
// (a widget's own style sheet can leave the palette's in force) reads the same.
TEST(QVTheme, TooltipPaletteMatchesTheStyleSheet) {
    for (bool dark : {false, true}) {
        const AppTheme t =
            dark ? QVTheme::getDarkTheme(QVTheme::defaultSeed()) : QVTheme::getLightTheme(QVTheme::defaultSeed());
        const QPalette p = t.palette();
        const QString sheet = t.styleSheet();
        const auto css = [](const QColor& c) {
            return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
        };
        EXPECT_TRUE(sheet.contains(QStringLiteral("QToolTip{background:") + css(p.color(QPalette::ToolTipBase)) +
                                   QStringLiteral(";color:") + css(p.color(QPalette::ToolTipText))))
            << (dark ? "dark" : "light");
    }
}

// A field's hint as the applied theme draws it (the tag centre's search, every field): the
// style sheet leaves text and hint to the palette, so the hint keeps its 4.5:1 on the field
// (a colour in the sheet would halve the hint's opacity).
TEST(QVTheme, AFieldsHintReadsOnItInBothThemes) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    for (bool dark : {false, true}) {
        const AppTheme t =
            dark ? QVTheme::getDarkTheme(QVTheme::defaultSeed()) : QVTheme::getLightTheme(QVTheme::defaultSeed());
        t.applyTo(*app);
        QWidget window;
        auto* field = new QLineEdit(&window);
        field->setPlaceholderText(QStringLiteral("Search tags"));
        window.show();
        field->ensurePolished();
        // The field's fill is the surface container at half opacity over the window.
        const QColor fill = seenOver(withOpacity(t.scheme.surfaceContainer, 0.5), t.scheme.surface);
        const QColor hint = field->palette().color(QPalette::PlaceholderText);
        EXPECT_GE(seenContrast(hint, fill), 4.5)
            << (dark ? "dark " : "light ") << qPrintable(hint.name(QColor::HexArgb));
        EXPECT_GE(seenContrast(field->palette().color(QPalette::Text), fill), 4.5) << (dark ? "dark" : "light");
    }
    app->setStyleSheet(QString());
    app->setPalette(QPalette());
}

// An unticked check box or radio button stands apart from the window it sits on in both themes:
// the base style's edge alone is a shade darker than the window, lost on a dark one.
TEST(QVTheme, UntickedIndicatorsShowInBothThemes) {
    const QPalette before = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    for (const bool dark : {false, true}) {
        const AppTheme theme = dark ? QVTheme::getDarkTheme(QVTheme::defaultSeed()) : QVTheme::getLightTheme(QVTheme::defaultSeed());
        theme.applyTo(*qApp);
        QCheckBox check(QStringLiteral("Sync Reminders"));
        QRadioButton radio(QStringLiteral("Keep both"));
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(&check), static_cast<QAbstractButton*>(&radio)}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + button->metaObject()->className());
            button->resize(button->sizeHint());
            QStyleOptionButton option;
            option.initFrom(button);
            const QStyle::SubElement indicator =
                button == &check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
            const QRect box = button->style()->subElementRect(indicator, &option, button);
            const QImage drawn = button->grab().toImage();
            const int window = theme.palette().color(QPalette::Window).lightness();
            int apart = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    apart = std::max(apart, std::abs(drawn.pixelColor(x, y).lightness() - window));
            EXPECT_GE(apart, 45) << "stands out by " << apart << " from " << window;
        }
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(before);
}

// An instant menu's arrow sat in the corner over the last letter ("Top 12", "Sort") at the
// button's own size.
TEST(QVTheme, InstantMenuArrowStandsClearOfTheText) {
    const QPalette before = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    for (const bool dark : {false, true}) {
        const AppTheme theme = dark ? QVTheme::getDarkTheme(QVTheme::defaultSeed()) : QVTheme::getLightTheme(QVTheme::defaultSeed());
        theme.applyTo(*qApp);
        for (const QString& text : {QStringLiteral("Top 12"), QStringLiteral("\u6392\u5e8f")}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + text.toStdString());
            QMenu menu;
            menu.addAction(QStringLiteral("All"));
            QToolButton withMenu, plain;
            for (QToolButton* b : {&withMenu, &plain}) {
                b->setText(text);
                b->setAutoRaise(true);
            }
            withMenu.setPopupMode(QToolButton::InstantPopup);
            withMenu.setMenu(&menu);
            withMenu.resize(withMenu.sizeHint());
            plain.resize(withMenu.size());
            const QImage a = withMenu.grab().toImage(), b = plain.grab().toImage();
            ASSERT_EQ(a.size(), b.size());
            const QColor back = b.pixelColor(1, b.height() / 2);
            int textRight = -1, arrowLeft = a.width();
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    if (std::abs(b.pixelColor(x, y).lightness() - back.lightness()) > 40) textRight = std::max(textRight, x);
                    if (std::abs(a.pixelColor(x, y).lightness() - b.pixelColor(x, y).lightness()) > 40) arrowLeft = std::min(arrowLeft, x);
                }
            ASSERT_GE(textRight, 0) << "no text drawn";
            ASSERT_LT(arrowLeft, a.width()) << "no arrow drawn";
            EXPECT_GT(arrowLeft, textRight) << "the arrow starts at " << arrowLeft << ", the text ends at " << textRight;
        }
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(before);
}
