#include "core/ink_canvas/ink_color_model.h"
#include "core/ink_canvas/ink_size_presets.h"

#include "config/settings_service.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/encoding.h"

#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

TEST(InkColorModel, HexTextsAndParses) {
    EXPECT_EQ(inkHexString(0xFFE53935u), QStringLiteral("#E53935"));
    EXPECT_EQ(inkHexString(0x80112233u), QStringLiteral("#80112233"));
    EXPECT_EQ(inkHexString(0x00000000u), QStringLiteral("#00000000"));
    const struct {
        const char* text;
        std::optional<quint32> argb;
    } cases[] = {
        {"#E53935", 0xFFE53935u}, {"e53935", 0xFFE53935u}, {"  #e53935 ", 0xFFE53935u}, {"80112233", 0x80112233u},
        {"#80112233", 0x80112233u}, {"#12345", std::nullopt}, {"1234567", std::nullopt}, {"##E53935", std::nullopt},
        {"", std::nullopt}, {"+12345", std::nullopt}, {"0x1234", std::nullopt}, {"GGGGGG", std::nullopt},
        {"#E5 935", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(inkParseHex(QString::fromUtf8(c.text)), c.argb) << c.text;
}

TEST(InkColorModel, HsvRoundTripsEveryPresetAndGrey) {
    for (quint32 argb : inkPresetColors()) EXPECT_EQ(inkArgbOf(inkHsvOf(argb), 1.0), argb) << std::hex << argb;
    EXPECT_EQ(inkPresetColors().size(), 24);
    EXPECT_EQ(inkHsvOf(0xFF808080u).saturation, 0.0);
    EXPECT_EQ(inkArgbOf({0, 1, 1}, 1), 0xFFFF0000u);
    EXPECT_EQ(inkArgbOf({360, 1, 1}, 1), 0xFFFF0000u);  // red at both ends of the hue slider
    EXPECT_EQ(inkArgbOf({120, 1, 1}, 0.5), 0x8000FF00u);
}

TEST(InkColorPicker, TypedHexStaysAsTypedUntilASliderMoves) {
    InkColorPicker p(0xFF111111u);
    EXPECT_EQ(p.hexText(), QStringLiteral("#111111"));
    EXPECT_TRUE(p.applyHex(QStringLiteral("e53935")));
    EXPECT_EQ(p.currentArgb(), 0xFFE53935u);
    EXPECT_EQ(p.hexText(), QStringLiteral("e53935"));
    EXPECT_FALSE(p.applyHex(QStringLiteral("e5393")));  // five digits change nothing
    EXPECT_EQ(p.currentArgb(), 0xFFE53935u);
    p.applyAlpha(0.5);
    EXPECT_EQ(p.hexText(), QStringLiteral("#80E53935"));
    EXPECT_FALSE(p.isSelected(0xFFE53935u));  // differs only in opacity
    p.applyAlpha(7);
    EXPECT_EQ(p.alpha(), 1.0);
    EXPECT_EQ(p.hexText(), QStringLiteral("#E53935"));
    EXPECT_TRUE(p.isSelected(0xFFE53935u));
    p.applyHsv({500, -1, 2});
    EXPECT_EQ(p.hsv(), (InkHsv{360, 0, 1}));
}

TEST(InkColorPicker, EnterOnAnInvalidTextCommitsTheShownColourAndSwatchesAreOpaque) {
    InkColorPicker p(0xFF3478F6u);
    p.applyAlpha(0.5);
    const quint32 shown = p.currentArgb();
    const InkColorPickResult r = p.submitHex(QStringLiteral("#12"));
    EXPECT_FALSE(r.eyedropper);
    EXPECT_EQ(r.argb, shown);
    EXPECT_EQ(InkColorPicker::pickSwatch(0xFF4CAF50u).argb, 0xFF4CAF50u);
    EXPECT_TRUE(InkColorPicker::requestEyedropper().eyedropper);
    EXPECT_FALSE(InkColorPicker::requestEyedropper().argb);
}

// A data folder and a credential-store service of the test's own, as the settings tests use.
class InkRecentColorsTest : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(dir.path()); }
    void TearDown() override {
        for (const QString& entry : {SettingsService::aiApiKeyEntry(), SettingsService::aiEmbeddingApiKeyEntry(),
                                     SettingsService::agentApiTokenEntry()})
            run(store.remove(entry));
        AppPaths::setAppDataDirOverride({});
    }
    test::TempDir dir;
    CredentialStore store{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    SettingsService settings{store};
};

TEST_F(InkRecentColorsTest, NewestFirstCappedAtTenAndReadBackByTheNextRun) {
    {
        InkRecentColors recent(settings);
        run(recent.hydrate());
        EXPECT_TRUE(recent.colors().isEmpty());
        for (quint32 i = 1; i <= 11; ++i) run(recent.remember(0xFF000000u | i));
        run(recent.remember(0xFF000005u));  // already there: moves to the front
        ASSERT_EQ(recent.colors().size(), 10);
        EXPECT_EQ(recent.colors().front(), 0xFF000005u);
        EXPECT_EQ(recent.colors()[1], 0xFF00000Bu);
        EXPECT_FALSE(recent.colors().contains(0xFF000001u));  // the eleventh dropped the oldest
        run(recent.rememberResult(InkColorPicker::requestEyedropper()));
        EXPECT_EQ(recent.colors().front(), 0xFF000005u);
    }
    SettingsService again{store};
    InkRecentColors next(again);
    run(next.hydrate());
    ASSERT_EQ(next.colors().size(), 10);
    EXPECT_EQ(next.colors().front(), 0xFF000005u);
    EXPECT_EQ(next.colors().back(), 0xFF000002u);
}

TEST_F(InkRecentColorsTest, AColourRememberedBeforeTheReadIsKept) {
    {
        InkRecentColors first(settings);
        run(first.remember(0xFF111111u));
    }
    InkRecentColors recent(settings);
    run(recent.remember(0xFF222222u));
    run(recent.hydrate());
    EXPECT_EQ(recent.colors(), (QList<quint32>{0xFF222222u}));
    EXPECT_TRUE(recent.hydrated());
}

TEST(InkSizePresets, FindMatchingPresetSearchesPaperFirstAndEitherWayRound) {
    EXPECT_EQ(findMatchingPreset(1754, 1240)->id, QStringLiteral("a4"));
    EXPECT_EQ(findMatchingPreset(1800, 3200)->id, QStringLiteral("wide"));
    EXPECT_EQ(findMatchingPreset(2000, 1500)->id, QStringLiteral("sketchpad"));
    EXPECT_FALSE(findMatchingPreset(1000, 700));
    EXPECT_TRUE(findMatchingPreset(874, 1240)->isPaper());
    EXPECT_FALSE(findMatchingPreset(414, 816)->isPaper());
    EXPECT_EQ(InkCanvasSizePreset{QStringLiteral("odd")}.label(), QStringLiteral("odd"));
}

QStringList tiles(const QList<InkCanvasSizePreset>& list, InkSizeGroup group, bool landscape) {
    QStringList out;
    for (const InkCanvasSizePreset& p : list) out << inkSizeTileText(inkOrientedPresetSize(p, group, landscape));
    return out;
}

TEST(InkSizePresets, TilesFollowTheOrientationAndTheFlipRule) {
    EXPECT_EQ(tiles(inkPaperPresets(), InkSizeGroup::paper, true),
              (QStringList{"1754 × 1240", "1650 × 1275", "2100 × 1275", "1240 × 874"}));
    EXPECT_EQ(tiles(inkDrawingPresets(), InkSizeGroup::drawing, true),
              (QStringList{"2048 × 2048", "3200 × 1800", "3200 × 1800", "2000 × 1500"}));
    EXPECT_EQ(tiles(inkDrawingPresets(), InkSizeGroup::drawing, false),
              (QStringList{"2048 × 2048", "1800 × 3200", "1800 × 3200", "1500 × 2000"}));
    EXPECT_EQ(inkOrientedPresetSize(inkMobilePresets().back(), InkSizeGroup::mobile, true), QSizeF(816, 414));
    EXPECT_EQ(inkSizeText(1240.6), QStringLiteral("1241"));
    EXPECT_EQ(inkSizeText(1240.5), QStringLiteral("1241"));
}

TEST(InkSizePicker, OrientationToggleCommitsAMatchedPresetTurned) {
    const struct {
        double w, h;
        bool startsLandscape;
        bool toLandscape;
        std::optional<QSizeF> committed;
    } cases[] = {
        {2000, 1500, true, false, QSizeF(1500, 2000)},  {1240, 1754, false, true, QSizeF(1754, 1240)},
        {1800, 3200, false, true, QSizeF(3200, 1800)},  {2048, 2048, false, true, QSizeF(2048, 2048)},
        {1000, 700, true, false, std::nullopt},         {2000, 1500, true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        InkSizePicker p(c.w, c.h);
        EXPECT_EQ(p.landscape(), c.startsLandscape) << c.w << "x" << c.h;
        EXPECT_EQ(p.toggleOrientation(c.toLandscape), c.committed) << c.w << "x" << c.h;
        EXPECT_EQ(p.landscape(), c.toLandscape);
    }
    InkSizePicker tall(1800, 3200);
    EXPECT_TRUE(tall.isSelected(inkDrawingPresets()[1], InkSizeGroup::drawing));
    EXPECT_TRUE(tall.isSelected(inkDrawingPresets()[2], InkSizeGroup::drawing));
    InkSizePicker sketch(2000, 1500);
    EXPECT_TRUE(sketch.isSelected(inkDrawingPresets()[3], InkSizeGroup::drawing));
    EXPECT_FALSE(sketch.isSelected(inkDrawingPresets()[0], InkSizeGroup::drawing));
}

TEST(InkSizePicker, CustomSizesAreClampedAndAnEmptyFieldCommitsNothing) {
    InkSizePicker p(1240.4, 1754);
    EXPECT_EQ(p.widthText(), QStringLiteral("1240"));
    p.setWidthText(QStringLiteral("50"));
    p.setHeightText(QStringLiteral(" 20000 "));
    EXPECT_EQ(p.commitCustom(), QSizeF(200, 10000));
    p.setHeightText(QString());
    EXPECT_FALSE(p.commitCustom());
}

TEST(InkWidthPicker, FormatsClampsAndKeepsTypedText) {
    for (const auto& [w, text] : {std::pair{9.5, "9.50"}, {2.5, "2.50"}, {10.0, "10.0"}, {14.0, "14.0"}, {0.8, "0.80"}})
        EXPECT_EQ(InkWidthPicker::format(w), QString::fromLatin1(text));
    EXPECT_EQ(InkWidthPicker(30).width(), 20.0);
    EXPECT_EQ(InkWidthPicker(0.1).text(), QStringLiteral("0.50"));
    InkWidthPicker p(2.5);
    EXPECT_TRUE(p.isSelected(inkWidthPresets()[2]));
    EXPECT_TRUE(p.applyFromText(QStringLiteral("5.5")));
    EXPECT_EQ(p.text(), QStringLiteral("5.5"));
    EXPECT_TRUE(p.isSelected(inkWidthPresets()[3]));
    for (const char* bad : {".", "1.2.3", "", "abc"}) EXPECT_FALSE(p.applyFromText(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(p.width(), 5.5);
    p.apply(25);
    EXPECT_EQ(p.text(), QStringLiteral("20.0"));
}

}  // namespace
