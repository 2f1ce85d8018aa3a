// The leaf drawn ahead (on a worker, before the first frame) paints as the leaf drawn in place.

#include "widgets/help/welcome_dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace skerrow;

namespace {

QImage shot(FernLeafIcon& leaf) {
    QImage image(leaf.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFA, 0xF9, 0xF5));
    leaf.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int largestDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

}  // namespace

TEST(FernLeafIcon, ALeafDrawnAheadOnAnotherThreadPaintsAsOneDrawnInPlace) {
    const QColor ink(0x5B, 0x75, 0x53);
    FernLeafIcon inPlace(72, ink);
    const QImage before = shot(inPlace);

    std::unique_ptr<QThread> worker(QThread::create([&] { FernLeafIcon::prepare({72}, ink, 1.0); }));
    worker->start();
    ASSERT_TRUE(worker->wait());

    ASSERT_FALSE(FernLeafIcon::prepared(72, ink, 1.0).isNull());
    EXPECT_TRUE(FernLeafIcon::prepared(72, ink, 2.0).isNull());
    EXPECT_TRUE(FernLeafIcon::prepared(96, ink, 1.0).isNull());
    FernLeafIcon ahead(72, ink);
    const QImage after = shot(ahead);
    ASSERT_EQ(before.size(), after.size());
    // Blending the leaf whole rather than shape by shape rounds a channel by one at most.
    EXPECT_LE(largestDifference(before, after), 1);
    // The leaf is drawn at all: its centre is its ink, not the ground.
    EXPECT_NE(after.pixel(30, 40), QColor(0xFA, 0xF9, 0xF5).rgb());
    // Another colour is not taken from the kept leaf.
    EXPECT_TRUE(FernLeafIcon::prepared(72, QColor(0x20, 0x40, 0x80), 1.0).isNull());
    FernLeafIcon other(72, QColor(0x20, 0x40, 0x80));
    EXPECT_GT(largestDifference(shot(other), after), 16);
}
