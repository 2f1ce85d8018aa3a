// The small text button's tint (a plain one bare at rest, a primary one always tinted, both
// easing to the hovered tint on the clock) and the chip cache's invalidate.

#include "utils/clock.h"
#include "widgets/small_text_button.h"
#include "widgets/tag_chip_cached.h"

#include <QApplication>
#include <QEnterEvent>
#include <gtest/gtest.h>

using namespace skerrow;

TEST(SmallTextButton, TintsByKindAndEasesOnHover) {
    EXPECT_EQ(SmallTextButton::tintFor(false, false), 0.0);
    EXPECT_EQ(SmallTextButton::tintFor(false, true), 0.06);
    EXPECT_EQ(SmallTextButton::tintFor(true, false), 0.10);
    EXPECT_EQ(SmallTextButton::tintFor(true, true), 0.18);
    ScopedManualClock clock;
    SmallTextButton plain(QStringLiteral("Don't show again"), Qt::black, false);
    SmallTextButton primary(QStringLiteral("Accept all"), Qt::blue, true);
    plain.show();
    EXPECT_EQ(plain.tintOpacity(), 0.0);
    EXPECT_EQ(primary.tintOpacity(), 0.10);
    EXPECT_EQ(primary.font().weight(), QFont::DemiBold);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&plain, &enter);
    EXPECT_TRUE(plain.hovered());
    clock->advance(64);
    EXPECT_GT(plain.tintOpacity(), 0.0);
    EXPECT_LT(plain.tintOpacity(), 0.06);
    clock->advance(80);
    EXPECT_DOUBLE_EQ(plain.tintOpacity(), 0.06);
    EXPECT_EQ(clock->pendingTimers(), 0);  // settled: no frame timer left
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&plain, &leave);
    clock->advance(200);
    EXPECT_DOUBLE_EQ(plain.tintOpacity(), 0.0);
}

TEST(TagChipCache, InvalidateDropsOnlyThatEntry) {
    TagChipCache::clear();
    TagChipCache::invalidate(QStringLiteral("none"));  // nothing to drop
    EXPECT_EQ(TagChipCache::size(), 0);
    TagChipCache::put(QStringLiteral("a"), {});
    TagChipCache::put(QStringLiteral("b"), {});
    TagChipCache::invalidate(QStringLiteral("a"));
    EXPECT_FALSE(TagChipCache::get(QStringLiteral("a")));
    EXPECT_TRUE(TagChipCache::get(QStringLiteral("b")));
    TagChipCache::clear();
}
