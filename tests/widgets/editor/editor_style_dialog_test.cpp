// The editor style dialog: what each scope sends and when, the compound controls, its colour
// rules and painters (without a display), its panel's controls named in both languages, and
// the colour pickers over the catalogues.

#include "widgets/editor/editor_style_dialog.h"
#include "config/s.h"
#include "services/tabs/kind_styles.h"

#include "models/color_catalogues.h"
#include "utils/color_utils.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/editor/editor_color_pickers.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace skerrow;

namespace {

struct Sent {
    QList<EditorStylePick> picks;
    QList<NoteStyleOverride> notes;
    QList<std::optional<NoteStyleOverride>> kinds;
};

EditorStyleModel::Inputs inputs(Sent& sent, StyleScope scope = StyleScope::global) {
    EditorStyleModel::Inputs in;
    in.opening.fontSize = 16;
    in.opening.lineHeight = 1.5;
    in.opening.fontColorHex = QStringLiteral("#333333");
    in.opening.paperColorHex = QStringLiteral("#FFFFFF");
    in.opening.paperStyle = QStringLiteral("blank");
    in.opening.lineColorHex = QStringLiteral("#E0E0E0");
    in.opening.lineStyle = QStringLiteral("solid");
    in.initialScope = scope;
    in.kind = NoteKind::task;
    in.suggestedKindStyle = tabs::recommendedKindStyle(NoteKind::task);
    in.onPick = [&sent](const EditorStylePick& p) { sent.picks << p; };
    in.onNoteStyle = [&sent](const NoteStyleOverride& o) { sent.notes << o; };
    in.onKindTheme = [&sent](const std::optional<NoteStyleOverride>& o) { sent.kinds << o; };
    return in;
}

}  // namespace

TEST(EditorStyleModel, TheGlobalScopeSendsAtOnceButTheFontColourWaitsForApply) {
    ScopedLocalization language(QStringLiteral("en"));
    Sent sent;
    EditorStyleModel m(inputs(sent));
    m.setFontSize(20);
    ASSERT_EQ(sent.picks.size(), 1);
    EXPECT_EQ(sent.picks[0].fontSize, 20);
    m.setFontColor(QStringLiteral("#112233"));
    EXPECT_EQ(sent.picks.size(), 1);
    EXPECT_FALSE(m.apply());  // the dialog stays open
    ASSERT_EQ(sent.picks.size(), 2);
    EXPECT_EQ(sent.picks[1].fontColorHex, QStringLiteral("#112233"));
    EXPECT_FALSE(sent.picks[1].fontFamily);  // the system font
    EXPECT_TRUE(sent.notes.isEmpty());
    EXPECT_TRUE(sent.kinds.isEmpty());
}

TEST(EditorStyleModel, TheNoteScopeSendsOnlyOnApplyOverItsBaseline) {
    ScopedLocalization language(QStringLiteral("en"));
    struct Case {
        const char* name;
        std::optional<NoteStyleOverride> noteOverride;
        std::function<void(EditorStyleModel&)> edit;
        NoteStyleOverride expected;
    };
    NoteStyleOverride sepia;
    sepia.paperColorHex = QStringLiteral("#F4ECD8");
    NoteStyleOverride green;
    green.paperColorHex = QStringLiteral("#C7EDCC");
    NoteStyleOverride sepiaBigger = sepia;
    sepiaBigger.fontSize = 22;
    NoteStyleOverride capped;
    capped.fontSize = 80;
    const Case cases[] = {
        {"new paper colour", std::nullopt, [](EditorStyleModel& m) { m.setPaperColor(QStringLiteral("#C7EDCC")); },
         green},
        {"size over an own paper", sepia, [](EditorStyleModel& m) { m.setFontSize(22); }, sepiaBigger},
        {"cleared, then edited", sepia,
         [](EditorStyleModel& m) {
             m.clearNoteStyle();
             m.setFontSize(30);
         },
         NoteStyleOverride()},
        {"unchanged", std::nullopt, [](EditorStyleModel&) {}, NoteStyleOverride()},
    };
    for (const Case& c : cases) {
        Sent sent;
        EditorStyleModel::Inputs in = inputs(sent, StyleScope::note);
        in.noteOverride = c.noteOverride;
        EditorStyleModel m(std::move(in));
        c.edit(m);
        EXPECT_TRUE(sent.notes.isEmpty()) << c.name;
        EXPECT_TRUE(m.apply()) << c.name;
        ASSERT_EQ(sent.notes.size(), 1) << c.name;
        EXPECT_EQ(sent.notes[0], c.expected) << c.name;
        EXPECT_TRUE(sent.picks.isEmpty()) << c.name;  // the global settings stay
    }

    // A size of 90 opens at 80, and 80 differs from 90.
    Sent sent;
    EditorStyleModel::Inputs in = inputs(sent, StyleScope::note);
    in.opening.fontSize = 90;
    EditorStyleModel m(std::move(in));
    EXPECT_EQ(m.controls().fontSize, 80);
    m.apply();
    ASSERT_EQ(sent.notes.size(), 1);
    EXPECT_EQ(sent.notes[0], capped);
}

// Only the opening value is clamped to 12..80; a later change keeps its exact value, so the
// slider's 10 and 11 (and fractions) are sent and stored as they are.
TEST(EditorStyleModel, OnlyTheOpeningFontSizeIsClampedAndChangesKeepTheirExactValue) {
    ScopedLocalization language(QStringLiteral("en"));
    for (auto [opened, shown] : {std::pair{90.0, 80.0}, std::pair{8.0, 12.0}, std::pair{16.0, 16.0}}) {
        Sent sent;
        EditorStyleModel::Inputs in = inputs(sent);
        in.opening.fontSize = opened;
        EditorStyleModel m(in);
        EXPECT_EQ(m.controls().fontSize, shown) << opened;
    }
    Sent sent;
    EditorStyleModel global(inputs(sent));
    for (double size : {10.0, 11.0, 15.6, 48.0}) {
        global.setFontSize(size);
        ASSERT_FALSE(sent.picks.isEmpty());
        EXPECT_EQ(sent.picks.back().fontSize, size);
    }
    Sent noteSent;
    EditorStyleModel note(inputs(noteSent, StyleScope::note));
    note.setFontSize(11);
    note.apply();
    ASSERT_EQ(noteSent.notes.size(), 1);
    EXPECT_EQ(noteSent.notes[0].fontSize, 11.0);
}

TEST(EditorStyleModel, TheKindScopeRestoresTheSuggestedStyleOrClearsIt) {
    ScopedLocalization language(QStringLiteral("en"));
    Sent sent;
    EditorStyleModel defaults(inputs(sent, StyleScope::kind));
    defaults.restoreKindDefaults();
    EXPECT_TRUE(defaults.apply());
    ASSERT_EQ(sent.kinds.size(), 1);
    ASSERT_TRUE(sent.kinds[0]);
    EXPECT_EQ(sent.kinds[0]->fontColorHex, QStringLiteral("#3D2800"));
    EXPECT_EQ(sent.kinds[0]->paperColorHex, QStringLiteral("#FFF8F0"));
    EXPECT_EQ(sent.kinds[0]->paperStyle, QStringLiteral("line"));

    EditorStyleModel cleared(inputs(sent, StyleScope::kind));
    cleared.clearKindStyle();
    cleared.apply();
    ASSERT_EQ(sent.kinds.size(), 2);
    EXPECT_FALSE(sent.kinds[1]);
}

TEST(EditorStyleModel, PresetsPatternsAndScopeSwitches) {
    ScopedLocalization language(QStringLiteral("en"));
    Sent sent;
    EditorStyleModel m(inputs(sent, StyleScope::note));
    m.choosePreset(1);  // Writing: ruled paper, text lines not underlined
    EXPECT_EQ(m.controls().paperStyle, QStringLiteral("line"));
    EXPECT_EQ(m.controls().paperColorHex, QStringLiteral("#FAF8F1"));
    EXPECT_EQ(m.controls().fontSize, 18);
    EXPECT_FALSE(m.controls().lined);
    m.setLineStyle(QStringLiteral("wavy"));
    m.choosePaperPattern(QStringLiteral("line"));
    EXPECT_TRUE(m.controls().lined);
    EXPECT_EQ(m.controls().lineStyle, QStringLiteral("solid"));
    m.choosePaperPattern(QStringLiteral("grid"));
    EXPECT_FALSE(m.controls().lined);
    // Back to all notes: the controls return to the opening values and nothing is sent.
    m.setScope(StyleScope::global);
    EXPECT_EQ(m.controls().paperStyle, QStringLiteral("blank"));
    EXPECT_EQ(m.controls().fontSize, 16);
    EXPECT_TRUE(sent.picks.isEmpty());
    EXPECT_TRUE(sent.notes.isEmpty());
}

// Only the opening font size is clamped; the line height opens as it is and a change keeps the
// slider's exact value (0.8 and 2.4 included), as the slider's range promises.
TEST(EditorStyleModel, TheLineHeightKeepsTheSlidersExactValue) {
    ScopedLocalization language(QStringLiteral("en"));
    Sent sent;
    EditorStyleModel::Inputs in = inputs(sent);
    in.opening.lineHeight = 0.9;
    EditorStyleModel m(in);
    EXPECT_EQ(m.controls().lineHeight, 0.9);
    for (double v : {0.8, 1.05, 2.4}) {
        m.setLineHeight(v);
        EXPECT_EQ(sent.picks.back().lineHeight, v);
    }
    const qsizetype before = sent.picks.size();
    m.setLineHeight(std::nan(""));  // no value: the control keeps its own
    EXPECT_EQ(m.controls().lineHeight, 2.4);
    EXPECT_EQ(sent.picks.size(), before + 1);
}

TEST(EditorStyleColors, DarkBelowLuminanceHalfWithItsForegroundAndAccent) {
    const QColor primary(0x21, 0x96, 0xF3);
    struct Case {
        const char* paper;
        bool dark;
    };
    for (const Case& c : {Case{"#1E1E1E", true}, Case{"#FFFFFF", false}, Case{"#FAF8F1", false}, Case{"#3A3A3A", true},
                          Case{"", true}, Case{"nonsense", true}}) {
        const EditorStyleColors k = editorStyleColors(QString::fromLatin1(c.paper), primary);
        EXPECT_EQ(k.dark, c.dark) << c.paper;
        EXPECT_EQ(k.foreground.rgb(), c.dark ? QColor(Qt::white).rgb() : QColor(Qt::black).rgb()) << c.paper;
        EXPECT_NEAR(k.foreground.alphaF(), c.dark ? 0.90 : 0.87, 0.01) << c.paper;
        EXPECT_EQ(k.accent, c.dark ? QColor(0x82, 0xB1, 0xFF) : primary) << c.paper;
    }
    // Exactly 0.5 is light: the grey whose luminance is 0.5 takes the black foreground.
    QColor half;
    for (int v = 0; v < 256; ++v)
        if (relativeLuminance(QColor(v, v, v)) >= 0.5) {
            half = QColor(v, v, v);
            break;
        }
    EXPECT_FALSE(editorStyleColors(half.name(), primary).dark);
}

namespace {

// The painted pixels of one pattern on a transparent w x h image.
QImage paintedPattern(const QString& key, int w = 120, int h = 84) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintMiniPaper(p, QSizeF(w, h), key, QColor(Qt::black));
    p.end();
    return img;
}

bool inked(const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)) > 40; }

int inkedCount(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

}  // namespace

TEST(MiniPaperPainter, EachPatternKeyDrawsItsOwnLines) {
    const int w = 120, h = 84;
    EXPECT_EQ(inkedCount(paintedPattern("blank")), 0);
    EXPECT_EQ(inkedCount(paintedPattern("fancy")), 0);  // any other key: nothing

    const QImage line = paintedPattern("line");
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(inked(line, 60, k * h / 4)) << k;
    EXPECT_FALSE(inked(line, 60, h / 8));
    EXPECT_FALSE(inked(line, w / 4, h / 8));  // no vertical lines

    const QImage grid = paintedPattern("grid");
    // Both directions step by the width's quarter (30): rows at 30 and 60, not at h/4 = 21.
    EXPECT_TRUE(inked(grid, 30, 10));
    EXPECT_TRUE(inked(grid, 90, 75));
    EXPECT_TRUE(inked(grid, 10, 30));
    EXPECT_TRUE(inked(grid, 10, 60));
    EXPECT_FALSE(inked(grid, 10, 21));

    const QImage dots = paintedPattern("dotgrid");
    EXPECT_TRUE(inked(dots, 15, 15));
    EXPECT_TRUE(inked(dots, 45, 75));
    EXPECT_FALSE(inked(dots, 30, 30));

    const QImage cornell = paintedPattern("cornell");
    EXPECT_TRUE(inked(cornell, 30, 70));                                            // the margin at 0.25 w
    EXPECT_GT(qAlpha(cornell.pixel(100, 16)) + qAlpha(cornell.pixel(100, 17)), 0);  // the cue line at 0.2 h, half wide
    EXPECT_FALSE(inked(cornell, 100, 60));

    const QImage todo = paintedPattern("todo");
    const int margin = qAlpha(todo.pixel(8, 50));
    EXPECT_GT(margin, 0);
    EXPECT_LT(margin, 200);                // the margin at 50 %
    EXPECT_FALSE(inked(todo, 10, h / 4));  // lines start at 13
    EXPECT_TRUE(inked(todo, 20, h / 4));
    EXPECT_TRUE(inked(todo, 119, 3 * h / 4));
}

TEST(MiniPaperPainter, ThePreviewColourStaysVisibleOnItsOwnPaper) {
    const QColor fg = withOpacity(Qt::black, 0.87);
    EditorStylePick c;
    c.paperColorHex = QStringLiteral("#FAF8F1");
    c.lineColorHex = QStringLiteral("#D4CCBA");
    EXPECT_EQ(miniPaperColor(c, fg), QColor(0xD4, 0xCC, 0xBA));
    c.lineColorHex = QStringLiteral("#faf8f1");  // the paper colour
    EXPECT_EQ(miniPaperColor(c, fg).rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(miniPaperColor(c, fg).alphaF(), 0.20, 0.01);
}

TEST(LinePreviewPainter, DrawsEveryStyleThroughTheMiddleAndUnknownIdsSolid) {
    const QStringList ids = editorLineStyleIds();
    ASSERT_EQ(ids.size(), 19);
    EXPECT_EQ(ids.front(), "none");
    EXPECT_EQ(ids.back(), "sketch");
    EXPECT_EQ(lineStyleDropdownValue("fancy"), "solid");
    EXPECT_EQ(lineStyleDropdownValue("wavy"), "wavy");
    for (const QString& id : QStringList{"solid", "fancy"}) {
        QImage img(50, 10, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paintLinePreview(p, QRectF(0, 0, 50, 10), id, Qt::black);
        p.end();
        EXPECT_GT(qAlpha(img.pixel(25, 5)), 0) << id.toStdString();
        EXPECT_EQ(qAlpha(img.pixel(25, 0)), 0) << id.toStdString();
    }
}

TEST(EditorStyleDialogTexts, ValueTextsPresetsAndScopeHints) {
    ScopedLocalization language(QStringLiteral("en"));
    EXPECT_EQ(fontSizeValueText(15.6), "16");
    EXPECT_EQ(fontSizeValueText(60), "60");
    EXPECT_EQ(lineHeightValueText(1.62), "1.6");
    EditorStylePick c;
    c.paperStyle = "line";
    c.paperColorHex = "#faf8f1";
    const QList<EditorThemePreset> all = EditorStyleModel::presets();
    EXPECT_TRUE(presetSelected(all[1], c));  // Writing, colour compared case-blind
    EXPECT_FALSE(presetSelected(all[0], c));
    EXPECT_EQ(scopeHint(StyleScope::kind).color, QColor(0xF5, 0x9E, 0x0B));
    EXPECT_EQ(scopeHint(StyleScope::note).text, "This note only, overrides defaults");
    const QStringList fonts = editorFontList();
    EXPECT_EQ(fonts.size(), 62);
    EXPECT_EQ(fonts.front(), "System Default");
    EXPECT_EQ(fonts.back(), "Helvetica");
}

TEST(EditorStyleDialog, TheBlankPatternHidesTheLinedSectionAndSlidersShowClampedValues) {
    ScopedLocalization language(QStringLiteral("en"));
    Sent sent;
    EditorStyleModel::Inputs in = inputs(sent, StyleScope::note);
    in.opening.fontSize = 60;
    in.opening.lineHeight = 1.62;
    in.opening.lineStyle = QStringLiteral("fancy");
    in.opening.paperStyle = QStringLiteral("line");
    EditorStyleDialog d(in);
    d.resize(420, 720);
    d.show();
    EXPECT_TRUE(d.linedSection()->isVisible());
    EXPECT_EQ(d.lineStyleBox()->currentData().toString(), "solid");  // the stored text is kept
    EXPECT_EQ(d.model().controls().lineStyle, "fancy");
    EXPECT_EQ(d.fontSizeSlider()->value(), d.fontSizeSlider()->maximum());
    EXPECT_EQ(d.fontSizeValue()->text(), "60");
    EXPECT_EQ(d.lineHeightValue()->text(), "1.6");
    d.patternTiles()[0]->click();  // blank
    EXPECT_FALSE(d.linedSection()->isVisible());
    EXPECT_FALSE(d.model().controls().lined);
    d.patternTiles()[4]->click();  // cornell
    EXPECT_TRUE(d.linedSection()->isVisible());
    EXPECT_TRUE(d.model().controls().lined);
    // The slider sets the exact value: 10.3 and 0.8.
    d.fontSizeSlider()->setValue(103);
    EXPECT_DOUBLE_EQ(d.model().controls().fontSize, 10.3);
    EXPECT_EQ(d.fontSizeValue()->text(), "10");
    d.lineHeightSlider()->setValue(80);
    EXPECT_DOUBLE_EQ(d.model().controls().lineHeight, 0.8);
    EXPECT_TRUE(sent.picks.isEmpty());  // the note scope sends nothing before Apply
    QSignalSpy closes(&d, &EditorStyleDialog::closeRequested);
    d.applyButton()->click();
    EXPECT_EQ(closes.size(), 1);
    ASSERT_EQ(sent.notes.size(), 1);
    EXPECT_DOUBLE_EQ(*sent.notes[0].lineHeight, 0.8);
}

TEST(EditorStyleDialog, ScopesChangeTheBannerAndTheBottomBarAndAPresetRecoloursTheDialog) {
    ScopedLocalization language(QStringLiteral("en"));
    Sent sent;
    EditorStyleDialog d(inputs(sent, StyleScope::global), QColor(0x21, 0x96, 0xF3));
    d.resize(420, 720);
    d.show();
    EXPECT_EQ(d.banner()->accessibleName(), "Applies to all notes");
    EXPECT_FALSE(d.clearNoteButton()->isVisible());
    EXPECT_FALSE(d.clearKindButton()->isVisible());
    EXPECT_FALSE(d.restoreDefaultsButton()->isVisible());
    EXPECT_TRUE(d.cancelButton()->isVisible());
    d.scopeButton(1)->click();
    EXPECT_EQ(d.banner()->accessibleName(), "Applies to all notes of this type");
    EXPECT_TRUE(d.clearKindButton()->isVisible());
    EXPECT_TRUE(d.restoreDefaultsButton()->isVisible());
    d.scopeButton(2)->click();
    EXPECT_EQ(d.banner()->accessibleName(), "This note only, overrides defaults");
    EXPECT_TRUE(d.clearNoteButton()->isVisible());
    EXPECT_FALSE(d.clearKindButton()->isVisible());
    // Nocturne: the dialog turns dark at once.
    EXPECT_FALSE(d.colors().dark);
    d.presetCards()[3]->click();
    EXPECT_TRUE(d.colors().dark);
    EXPECT_EQ(d.colors().accent, QColor(0x82, 0xB1, 0xFF));
    EXPECT_EQ(d.paperColorButton()->text(), "Custom");  // #1E1E1E is in no paper group
    d.presetCards()[1]->click();
    EXPECT_FALSE(d.colors().dark);
    EXPECT_TRUE(sent.picks.isEmpty());
}

TEST(EditorStyleDialog, TheGlobalScopeSendsEachChangeAndCancelSendsNothingMore) {
    ScopedLocalization language(QStringLiteral("en"));
    Sent sent;
    EditorStyleDialog d(inputs(sent, StyleScope::global));
    d.show();
    d.fontSizeSlider()->setValue(200);
    ASSERT_EQ(sent.picks.size(), 1);
    EXPECT_EQ(sent.picks[0].fontSize, 20);
    d.linedSwitch()->click();
    EXPECT_EQ(sent.picks.size(), 2);
    EXPECT_TRUE(sent.picks[1].lined);
    QSignalSpy closes(&d, &EditorStyleDialog::closeRequested);
    d.applyButton()->click();  // the global scope stays open
    EXPECT_EQ(closes.size(), 0);
    EXPECT_EQ(sent.picks.size(), 3);
    d.cancelButton()->click();
    EXPECT_EQ(closes.size(), 1);
    EXPECT_EQ(sent.picks.size(), 3);
}

TEST(EditorStyleDialog, EveryControlIsNamedInBothLanguages) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        for (StyleScope scope : {StyleScope::global, StyleScope::kind, StyleScope::note}) {
            Sent sent;
            EditorStyleModel::Inputs in = inputs(sent, scope);
            in.opening.paperStyle = QStringLiteral("line");
            EditorStyleDialog d(in);
            d.resize(420, 720);
            d.show();
            EXPECT_EQ(d.accessibleName(), zh ? QStringLiteral("页面设置") : QStringLiteral("Page Settings"));
            int named = 0;
            for (QWidget* w : d.findChildren<QWidget*>()) {
                if (!w->isVisible() ||
                    !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QSlider*>(w)))
                    continue;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                ASSERT_TRUE(a);
                EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
                    << locale << " " << w->objectName().toStdString();
                ++named;
            }
            EXPECT_GE(named, 20) << locale;
        }
        Sent sent;
        EditorStyleDialog d(inputs(sent, StyleScope::note));
        EXPECT_EQ(d.scopeButton(2)->accessibleName(), zh ? QStringLiteral("仅本篇") : QStringLiteral("This Note Only"));
        EXPECT_TRUE(d.scopeButton(2)->isChecked());
        EXPECT_EQ(d.patternTiles()[3]->accessibleName(), zh ? QStringLiteral("点阵") : QStringLiteral("Dot"));
        EXPECT_EQ(d.presetCards()[1]->accessibleName(), zh ? QStringLiteral("书写") : QStringLiteral("Writing"));
    }
}

// ---- the colour pickers ------------------------------------------------------------------------

TEST(ColorPickers, TheGroupedPaperPickerFollowsTheCatalogue) {
    ScopedLocalization language(QStringLiteral("en"));
    const QList<ColorGroup> groups = paperColorPickerGroups();
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].title, QStringLiteral("📖 Classic Warm"));
    EXPECT_EQ(groups[0].rows.size(), 13);
    EXPECT_EQ(groups[1].rows.size(), 13);
    EXPECT_EQ(groups[2].rows.size(), 3);
    EXPECT_EQ(groups[3].rows.size(), 26);
    EXPECT_TRUE(groups[3].dark());
    EXPECT_FALSE(groups[0].dark());
    EXPECT_EQ(groups[1].rows.front().name, u"Pure White");

    EXPECT_EQ(paperColorDisplayName("#fdf6e3"), "Solarized Light");
    EXPECT_EQ(paperColorDisplayName("#123456"), "Custom");
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        EXPECT_EQ(paperColorDisplayName("#123456"), QStringLiteral("自定义"));
        EXPECT_EQ(paperColorPickerGroups()[3].title, QStringLiteral("🌙 深色模式"));
    }
    EXPECT_TRUE(swatchNeedsFaintBorder(QColor("#FFFFFF")));
    EXPECT_TRUE(swatchNeedsFaintBorder(QColor("#F5F5F5")));
    EXPECT_FALSE(swatchNeedsFaintBorder(QColor("#FAF3E0")));
    EXPECT_EQ(swatchCheckColor(QColor("#FFFFFF"), false), QColor(Qt::black));
    EXPECT_EQ(swatchCheckColor(QColor("#121212"), true), QColor(Qt::white));

    PaperColorPicker picker("#fdf6e3", withOpacity(Qt::black, 0.87));
    int selected = 0;
    for (CatalogueSwatch* s : picker.swatches()) {
        if (s->isSelected()) {
            ++selected;
            EXPECT_EQ(s->colorText(), "#FDF6E3");
        }
    }
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(picker.swatches().size(), 55);
    PaperColorPicker none("#123456", withOpacity(Qt::black, 0.87));
    for (CatalogueSwatch* s : none.swatches()) EXPECT_FALSE(s->isSelected());
    QSignalSpy chosen(&picker, &PaperColorPicker::chosen);
    QSignalSpy dismissed(&picker, &PaperColorPicker::dismissed);
    picker.closeButton()->click();
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_EQ(chosen.size(), 0);
}

TEST(ColorPickers, ThePlainPickerOffersOneCatalogueAndReportsATap) {
    ScopedLocalization language(QStringLiteral("en"));
    SimpleColorPicker lines("#e0e0e0", withOpacity(Qt::black, 0.87), Qt::white, ColorCatalogue::line);
    EXPECT_EQ(lines.swatches().size(), 36);
    EXPECT_EQ(lines.accessibleName(), "Select Line Color");
    SimpleColorPicker fonts("#333333", withOpacity(Qt::black, 0.87), Qt::white, ColorCatalogue::font);
    EXPECT_EQ(fonts.swatches().size(), 31);
    EXPECT_EQ(fonts.accessibleName(), "Select Font Color");
    EXPECT_TRUE(fonts.swatches()[1]->isSelected());
    EXPECT_EQ(fonts.swatches()[1]->accessibleName(), "Charcoal");
    QSignalSpy chosen(&fonts, &SimpleColorPicker::chosen);
    fonts.show();
    QTest::mouseClick(fonts.swatches()[0], Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toString(), "#000000");
}

TEST(ColorPickers, ThePillOpensTheGroupedPickerAndAChoiceSetsThePaperOrNothingWhenClosed) {
    ScopedLocalization language(QStringLiteral("en"));
    QWidget host;
    host.resize(900, 800);
    host.show();
    Sent sent;
    EditorStyleDialog* d = nullptr;
    ModalOverlay* overlay = EditorStyleDialog::open(&host, inputs(sent, StyleScope::note));
    d = qobject_cast<EditorStyleDialog*>(overlay->panel());
    ASSERT_TRUE(d);
    // The top right of the window: 80 down, 20 in.
    EXPECT_EQ(d->geometry().top(), 80);
    EXPECT_EQ(d->geometry().right(), 900 - 20 - 1);
    EXPECT_EQ(d->paperColorButton()->text(), "Pure White");
    d->paperColorButton()->click();
    auto* picker = host.findChild<PaperColorPicker*>();
    ASSERT_TRUE(picker);
    picker->closeButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(d->model().controls().paperColorHex, "#FFFFFF");
    d->paperColorButton()->click();
    picker = nullptr;
    for (auto* p : host.findChildren<PaperColorPicker*>())
        if (p->isVisible()) picker = p;
    ASSERT_TRUE(picker);
    CatalogueSwatch* mung = nullptr;
    for (CatalogueSwatch* s : picker->swatches())
        if (s->colorText() == "#C7EDCC") mung = s;
    ASSERT_TRUE(mung);
    emit mung->picked(mung->colorText());
    EXPECT_EQ(d->model().controls().paperColorHex, "#C7EDCC");
    EXPECT_EQ(d->paperColorButton()->text(), "Mung Bean");
    QSignalSpy closed(overlay, &ModalOverlay::closed);
    d->applyButton()->click();
    EXPECT_EQ(closed.size(), 1);
    ASSERT_EQ(sent.notes.size(), 1);
    EXPECT_EQ(sent.notes[0].paperColorHex, "#C7EDCC");
}
