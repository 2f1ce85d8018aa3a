#include "core/tags/tag_style_presets.h"
#include "test_support.h"
#include "widgets/flow_layout.h"
#include "widgets/qvtag_chip.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

QVTagChip::Options withStyle(const TagStyle& style, const char* label = "Tag") {
    QVTagChip::Options o;
    o.label = s(label);
    o.style = style;
    return o;
}

TagStyle timeRules(std::optional<SemanticColor> urgent, std::optional<SemanticColor> overdue, bool pulse,
                   std::optional<qint64> hours = std::nullopt) {
    TagStyle st = TagStyle::semanticStyle(SemanticColor::info);
    st.dynamic = DynamicStyle{TimeBasedStyle{hours, urgent, overdue, pulse}, std::nullopt, std::nullopt};
    return st;
}

// Where pictures for a person go, when asked for.
QString shotDir() { return qEnvironmentVariable("SKERROW_SCREENSHOT_DIR"); }

}  // namespace

TEST(QVTagChip, IconFontLoads) { EXPECT_FALSE(tagIconFontFamily().isEmpty()); }

TEST(QVTagChip, DefaultAndFilledWithoutStyle) {
    QVTagChip::Options o;
    o.label = s("plain");
    QVTagChip chip(o);
    chip.setBrightness(Brightness::light);
    const auto soft = chip.look();
    EXPECT_EQ(soft.variant, PillVariant::soft);
    EXPECT_EQ(soft.primary.rgba(), 0xFF4B5563u);
    chip.setBrightness(Brightness::dark);
    EXPECT_EQ(chip.look().primary.rgba(), 0xFF9CA3AFu);
    o.filled = true;
    chip.setOptions(o);
    chip.setBrightness(Brightness::light);
    EXPECT_EQ(chip.look().variant, PillVariant::filled);
    EXPECT_EQ(chip.look().content, QColor(Qt::white));
}

TEST(QVTagChip, FilledInkFollowsLuminance) {
    for (const auto& [hex, ink] : {std::pair{"#FBBF24", Qt::black}, std::pair{"#2563EB", Qt::white}}) {
        TagStyle st;
        st.colorHex = s(hex);
        st.variant = PillVariant::filled;
        QVTagChip chip(withStyle(st));
        chip.setBrightness(Brightness::light);
        EXPECT_EQ(chip.look().content, QColor(ink)) << hex;
    }
}

TEST(QVTagChip, CountBadgeAndIconTakeTheLeadingPlace) {
    QVTagChip::Options o;
    o.label = s("n");
    for (const auto& [count, text] : {std::pair{7, "7"}, std::pair{99, "99"}, std::pair{100, "99+"}}) {
        o.count = count;
        QVTagChip chip(o);
        EXPECT_EQ(chip.look().leadingText, s(text));
    }
    o.style = TagStyle::semanticStyle(SemanticColor::work, TagIcon::material(s("work")));
    EXPECT_TRUE(QVTagChip(o).look().leadingText.isEmpty());
}

TEST(QVTagChip, DeadlinesCountWholeHours) {
    const QDateTime now = QDateTime::currentDateTime();
    QVTagChip::Options o;
    auto resolved = [&](const TagStyle& st, qint64 minutesAway) {
        o.deadline = now.addSecs(minutesAway * 60);
        return QVTagChip::resolveDynamicStyle(st, Brightness::light, o, now);
    };
    const TagStyle urgent = timeRules(SemanticColor::danger, std::nullopt, false);
    EXPECT_EQ(resolved(urgent, 23 * 60 + 59).style.semantic, SemanticColor::danger);
    EXPECT_EQ(resolved(urgent, 24 * 60 + 59).style.semantic, SemanticColor::danger);  // 24 whole hours
    EXPECT_EQ(resolved(urgent, 25 * 60).style.semantic, SemanticColor::info);
    // Overdue with only an urgent colour: the colour stays, the pulse still runs.
    EXPECT_EQ(resolved(urgent, -1).style.semantic, SemanticColor::info);
    EXPECT_TRUE(resolved(timeRules(SemanticColor::danger, std::nullopt, true), -1).pulse);
    EXPECT_EQ(resolved(timeRules(std::nullopt, SemanticColor::warning, false), -1).style.semantic, SemanticColor::warning);
    o.deadline.reset();
    EXPECT_FALSE(QVTagChip::resolveDynamicStyle(timeRules(SemanticColor::danger, std::nullopt, true), Brightness::light,
                                                o, now)
                     .pulse);
}

TEST(QVTagChip, OpacityDepthAndTypography) {
    TagStyle st = TagStyle::semanticStyle(SemanticColor::info);
    st.opacity = 0.8;
    st.dynamic = DynamicStyle{std::nullopt, StateBasedStyle{0.4, true, std::nullopt}, HierarchyStyle{true, 10.0, true}};
    QVTagChip::Options o = withStyle(st);
    o.isCompleted = true;
    QVTagChip chip(o);
    chip.setBrightness(Brightness::light);
    EXPECT_DOUBLE_EQ(*chip.look().opacity, 0.4);
    EXPECT_TRUE(chip.look().strikethrough);
    o.isCompleted = false;
    chip.setOptions(o);
    EXPECT_DOUBLE_EQ(*chip.look().opacity, 0.8);
    for (const auto& [opacity, expected] : {std::pair{1.5, -1.0}, std::pair{-0.2, 0.0}}) {
        TagStyle t = TagStyle::semanticStyle(SemanticColor::info);
        t.opacity = opacity;
        const auto l = QVTagChip(withStyle(t)).look();
        if (expected < 0)
            EXPECT_FALSE(l.opacity);
        else
            EXPECT_DOUBLE_EQ(*l.opacity, expected);
    }

    o.depth = 2;
    chip.setOptions(o);
    const double before = semanticPalette(SemanticColor::info).light.lightnessF();
    EXPECT_NEAR(chip.look().primary.lightnessF(), before - 0.2, 0.01);
    EXPECT_FALSE(chip.look().style.semantic);

    for (const auto& [weight, drawn] : {std::pair{450, 400}, std::pair{50, 100}, std::pair{1200, 900}}) {
        TagStyle t;
        t.fontWeight = weight;
        EXPECT_EQ(QVTagChip(withStyle(t)).look().fontWeight, drawn) << weight;
    }
    TagStyle glow;
    glow.glowIntensity = 0.5;
    const auto g = QVTagChip(withStyle(glow)).look();
    ASSERT_TRUE(g.glowColor);
    EXPECT_NEAR(g.glowColor->alphaF(), 0.25, 0.01);
    EXPECT_DOUBLE_EQ(g.glowSpread, 1);
    EXPECT_DOUBLE_EQ(g.glowBlur, 4);
    glow.glowIntensity = 0;
    EXPECT_FALSE(QVTagChip(withStyle(glow)).look().glowColor);
}

TEST(QVTagChip, TapsGoToOnTapElseToSelection) {
    QVTagChip::Options o;
    o.label = s("  spaced  ");
    o.selectable = true;
    QVTagChip chip(o);
    chip.resize(chip.sizeHint());
    chip.show();
    std::optional<bool> selected;
    int taps = 0;
    chip.onSelected = [&](bool v) { selected = v; };
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(selected, true);
    EXPECT_FALSE(chip.options().selected);  // the owner decides
    chip.onTap = [&] { ++taps; };
    selected.reset();
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(selected);
    // A trimmed label: the chip is no wider than one without the spaces.
    QVTagChip::Options trimmed = o;
    trimmed.label = s("spaced");
    EXPECT_EQ(QVTagChip(trimmed).sizeHint(), QVTagChip(o).sizeHint());
}

TEST(QVTagChip, GalleryPicture) {
    // Every variant and preset in both themes, for a person to look at.
    QWidget page;
    page.resize(900, 360);
    auto* col = new QVBoxLayout(&page);
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        auto* band = new QWidget;
        band->setAutoFillBackground(true);
        QPalette pal = band->palette();
        pal.setColor(QPalette::Window, b == Brightness::light ? QColor(Qt::white) : QColor(0x1E, 0x1E, 0x1E));
        band->setPalette(pal);
        auto* flow = new FlowLayout(band, 6);
        flow->setContentsMargins(8, 8, 8, 8);
        for (const auto& p : BuiltInPresets::all()) {
            auto* chip = QVTagChip::fromStyle(p.name.section(s(" / "), 1), p.style);
            chip->setBrightness(b);
            flow->addWidget(chip);
        }
        QVTagChip::Options counted;
        counted.label = s("Counted");
        counted.count = 120;
        counted.selectable = true;
        counted.selected = true;
        auto* c = new QVTagChip(counted);
        c->setBrightness(b);
        flow->addWidget(c);
        col->addWidget(band);
    }
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QImage picture = page.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    if (!shotDir().isEmpty()) picture.save(QDir(shotDir()).filePath(s("tag_chips.png")));
}

// Icons drawn ahead on a worker (the gate's, while the window is built) are the icons the UI
// thread draws itself: the same pixels at the same density, in the icon font.
TEST(TagIconTextIcon, IconsDrawnAheadOnAWorkerAreTheOnesDrawnHere) {
    const QString glyph = tagIconGlyph(QStringLiteral("rocket_launch"));
    ASSERT_FALSE(tagIconFontFamily().isEmpty());
    const QColor color(0x5B, 0x75, 0x53);
    const QImage here = tagIconTextIcon(glyph, color, 19).pixmap(QSize(19, 19), 2.0).toImage();
    ASSERT_FALSE(here.isNull());
    QThread* worker = QThread::create([&] { prepareTagIconTextIcons({{glyph, color, 19}, {glyph, Qt::white, 23}}); });
    worker->start();
    ASSERT_TRUE(worker->wait(30000));
    delete worker;
    const QPixmap ahead = tagIconTextIcon(glyph, color, 19).pixmap(QSize(19, 19), 2.0);
    EXPECT_EQ(ahead.devicePixelRatio(), 2.0);
    EXPECT_EQ(ahead.toImage().convertToFormat(here.format()), here);
    // Some of the glyph is drawn: not a blank square.
    int inked = 0;
    for (int y = 0; y < here.height(); ++y)
        for (int x = 0; x < here.width(); ++x) inked += qAlpha(here.pixel(x, y)) > 128;
    EXPECT_GT(inked, 20);
    const QImage white = tagIconTextIcon(glyph, Qt::white, 23).pixmap(QSize(23, 23), 2.0).toImage();
    EXPECT_EQ(white.size(), QSize(46, 46));
}
