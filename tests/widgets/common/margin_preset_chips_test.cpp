#include "config/s.h"
#include "qstring_printer.h"
#include "widgets/common/margin_preset_chips.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

struct Owner {
    PageMargins margins;
    bool linked = true;
    std::vector<PageMargins> reports;
    std::unique_ptr<MarginPresetChips> chips;

    MarginPresetChips& make(PageMargins m, bool allowCustom, std::optional<PageMargins> reference = {},
                            bool withLinkCallback = true) {
        margins = m;
        MarginPresetChips::Config c;
        c.margins = m;
        c.allowCustom = allowCustom;
        c.linked = linked;
        c.reference = reference;
        c.onChanged = [this](const PageMargins& next) {
            reports.push_back(next);
            margins = next;
            chips->setMargins(next);  // the owner rebuilds with the new value
        };
        if (withLinkCallback)
            c.onLinkedChanged = [this](bool l) {
                linked = l;
                chips->setLinked(l);
            };
        chips = std::make_unique<MarginPresetChips>(c);
        chips->show();
        return *chips;
    }
};

void wheel(QWidget* target, int dy, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, dy), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

}  // namespace

TEST(MarginPresets, Matching) {
    using M = MarginPresetChips;
    EXPECT_EQ(M::matchPreset(PageMargins::uniform(25.4)), PrintMargin::standard);
    EXPECT_EQ(M::matchPreset(PageMargins::uniform(25.43)), PrintMargin::standard);
    EXPECT_EQ(M::matchPreset(PageMargins::uniform(25.46)), std::nullopt);
    EXPECT_EQ(M::matchPreset({25.4, 25.4, 25.4, 25.46}), std::nullopt);
    EXPECT_EQ(M::matchPreset(PageMargins::uniform(0)), PrintMargin::none);
    EXPECT_EQ(M::matchPresetMm(12.7), PrintMargin::narrow);
    EXPECT_EQ(M::matchPresetMm(38.1), PrintMargin::wide);
    EXPECT_TRUE(M::marginsApproxEqual({1, 2, 3, 4}, {1.04, 2, 3, 4}));
    EXPECT_FALSE(M::marginsApproxEqual({1, 2, 3, 4}, {1.05, 2, 3, 4}));
    EXPECT_EQ(M::sidesText({20, 15, 20, 15}), "20.0/15.0/20.0/15.0 mm");
}

TEST(MmFieldTest, Parsing) {
    struct Case {
        const char* text;
        std::optional<double> want;
    };
    const Case cases[] = {{"12,5", 12.5}, {" 7 ", 7.0}, {"80", 50.0}, {"-3", 0.0}, {"abc", std::nullopt},
                          {"", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(MmField::parseMm(QString::fromLatin1(c.text)), c.want) << c.text;
}

TEST(MmFieldTest, TypingEnterAndWheel) {
    ScopedLocalization en(QStringLiteral("en"));
    MmField f(QStringLiteral("Top"), 10.0);
    f.show();
    std::vector<double> got;
    QObject::connect(&f, &MmField::changed, [&got](double v) { got.push_back(v); });
    f.edit()->setFocus();
    f.edit()->selectAll();
    QTest::keyClicks(f.edit(), "12,5");
    EXPECT_EQ(got.back(), 12.5);
    EXPECT_EQ(f.edit()->text(), "12,5");  // left as typed
    f.edit()->selectAll();
    QTest::keyClicks(f.edit(), "abc");
    const size_t before = got.size();
    QTest::keyClick(f.edit(), Qt::Key_Return);
    EXPECT_EQ(got.size(), before);
    EXPECT_EQ(f.edit()->text(), "12.5");  // back to the last value

    MmField g(QStringLiteral("Left"), 49.0);
    std::vector<double> wheelGot;
    QObject::connect(&g, &MmField::changed, [&wheelGot](double v) { wheelGot.push_back(v); });
    wheel(g.edit(), 120);
    EXPECT_EQ(wheelGot, std::vector<double>{50.0});
    wheel(g.edit(), 120);
    EXPECT_EQ(wheelGot.size(), 1u);  // at the top already
    MmField h(QStringLiteral("Right"), 3.0);
    std::vector<double> shiftGot;
    QObject::connect(&h, &MmField::changed, [&shiftGot](double v) { shiftGot.push_back(v); });
    wheel(h.edit(), -120, Qt::ShiftModifier);
    EXPECT_EQ(shiftGot, std::vector<double>{0.0});
    EXPECT_EQ(h.edit()->text(), "0.0");
}

TEST(MarginChipsTest, CustomAndPresets) {
    ScopedLocalization en(QStringLiteral("en"));
    Owner o;
    MarginPresetChips& chips = o.make({20, 15, 20, 15}, true);
    EXPECT_TRUE(chips.customSelected());
    EXPECT_TRUE(chips.editorShown());
    chips.findChild<QPushButton*>("preset_1")->click();  // Narrow
    ASSERT_EQ(o.reports.size(), 1u);
    EXPECT_EQ(o.reports.back(), PageMargins::uniform(12.7));
    EXPECT_EQ(chips.selectedPreset(), PrintMargin::narrow);
    EXPECT_FALSE(chips.editorShown());

    Owner p;
    MarginPresetChips& standard = p.make(PageMargins::uniform(25.4), true);
    EXPECT_EQ(standard.selectedPreset(), PrintMargin::standard);
    standard.findChild<QPushButton*>("preset_custom")->click();
    EXPECT_EQ(p.reports.back(), PageMargins::uniform(25.4));
    EXPECT_EQ(standard.selectedPreset(), std::nullopt);
    EXPECT_TRUE(standard.customSelected());
    EXPECT_TRUE(standard.editorShown());
    EXPECT_FALSE(standard.findChild<QPushButton*>("preset_2")->isChecked());
}

TEST(MarginChipsTest, HintsWithoutCustom) {
    ScopedLocalization en(QStringLiteral("en"));
    Owner o;
    MarginPresetChips& chips = o.make({20, 15, 20, 15}, false);
    EXPECT_EQ(chips.selectedPreset(), std::nullopt);
    EXPECT_EQ(chips.offPresetText(), "Custom: 20.0/15.0/20.0/15.0 mm");
    EXPECT_TRUE(chips.diffText().isEmpty());

    Owner r;
    MarginPresetChips& withRef = r.make({20, 15, 20, 15}, false, PageMargins::uniform(25.4));
    EXPECT_TRUE(withRef.offPresetText().isEmpty());
    EXPECT_EQ(withRef.diffText(), "Editor uses Standard");
    withRef.findChild<QPushButton*>("resetLink")->click();
    EXPECT_EQ(r.reports.back(), PageMargins::uniform(25.4));
    EXPECT_TRUE(withRef.diffText().isEmpty());

    Owner s;
    MarginPresetChips& odd = s.make(PageMargins::uniform(10), false, PageMargins{20, 15, 20, 15});
    EXPECT_EQ(odd.diffText(), "Editor uses 20.0/15.0/20.0/15.0 mm");
}

TEST(MarginChipsTest, LinkedSides) {
    ScopedLocalization en(QStringLiteral("en"));
    Owner o;
    o.linked = true;
    MarginPresetChips& chips = o.make({20, 15, 20, 15}, true);
    MmField* left = chips.field("left");
    left->edit()->setFocus();
    left->edit()->selectAll();
    QTest::keyClicks(left->edit(), "10");
    EXPECT_EQ(o.reports.back(), PageMargins::uniform(10));

    Owner u;
    u.linked = false;
    MarginPresetChips& unlinked = u.make({10, 20, 10, 20}, true);
    unlinked.field("top")->edit()->setFocus();
    unlinked.field("top")->edit()->selectAll();
    QTest::keyClicks(unlinked.field("top")->edit(), "5");
    EXPECT_EQ(u.reports.back(), (PageMargins{5, 20, 10, 20}));
    u.reports.clear();
    unlinked.setMargins({10, 20, 10, 20});
    unlinked.findChild<QToolButton*>("linkButton")->click();
    EXPECT_TRUE(u.linked);
    ASSERT_FALSE(u.reports.empty());
    EXPECT_EQ(u.reports.back(), PageMargins::uniform(15));

    Owner n;
    MarginPresetChips& noCallback = n.make({10, 20, 10, 20}, true, std::nullopt, false);
    EXPECT_FALSE(noCallback.findChild<QToolButton*>("linkButton")->isEnabled());
}

// A focused chip shows focus on its own edge only: the picture differs from the unfocused one
// (the focus is seen), and no pixel inside the edge changes (no box drawn around the label),
// for a checked and an unchecked chip, in both languages.
TEST(MarginChipsTest, FocusShowsOnTheChipsEdgeNotAroundItsLabel) {
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l{QString::fromLatin1(lang)};
        Owner o;
        MarginPresetChips& chips = o.make(PageMargins::uniform(printMarginMm(PrintMargin::narrow)), true);
        chips.resize(400, 200);
        QApplication::setActiveWindow(&chips);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&chips));
        // As after a Tab: the style draws focus marks only once the keyboard moved the focus.
        chips.setAttribute(Qt::WA_KeyboardFocusChange);
        for (PrintMargin p : {PrintMargin::narrow, PrintMargin::wide}) {
            SCOPED_TRACE(std::string(lang) + " " + printMarginLabel(p).toStdString());
            auto* chip = chips.findChild<QPushButton*>(QStringLiteral("preset_%1").arg(int(p)));
            ASSERT_TRUE(chip);
            EXPECT_EQ(chip->isChecked(), p == PrintMargin::narrow);
            chips.setFocus();
            const QImage plain = chip->grab().toImage();
            chip->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(chip->hasFocus());
            const QImage focused = chip->grab().toImage();
            ASSERT_EQ(plain.size(), focused.size());
            // The 2 px edge, and the corners where it bends round the 6 px radius.
            const int edge = int(std::ceil(2 * chip->devicePixelRatioF()));
            const int corner = int(std::ceil(7 * chip->devicePixelRatioF()));
            int onEdge = 0, inside = 0;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x) {
                    if (plain.pixel(x, y) == focused.pixel(x, y)) continue;
                    const bool nearX = x < corner || x >= plain.width() - corner;
                    const bool nearY = y < corner || y >= plain.height() - corner;
                    const bool ring = x < edge || y < edge || x >= plain.width() - edge ||
                                      y >= plain.height() - edge || (nearX && nearY);
                    ++(ring ? onEdge : inside);
                }
            EXPECT_GT(onEdge, 0);
            EXPECT_EQ(inside, 0);
        }
    }
}
