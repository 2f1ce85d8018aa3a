#include "theme/theme_config.h"
#include "utils/color_utils.h"

#include <QApplication>
#include <gtest/gtest.h>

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

TEST(QVTheme, ContrastOnSwitchesAboveLuminance04) {
    EXPECT_EQ(argbOf(QVTheme::contrastOn(argb(0xFFFFFFFF))), 0xDD000000u);
    EXPECT_EQ(argbOf(QVTheme::contrastOn(argb(0xFF5B7553))), 0xF2FFFFFFu);
    EXPECT_EQ(argbOf(QVTheme::contrastOn(argb(0xFFAAAAAA))), 0xDD000000u);  // 0.402
    EXPECT_EQ(argbOf(QVTheme::contrastOn(argb(0xFFA9A9A9))), 0xF2FFFFFFu);  // 0.397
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
