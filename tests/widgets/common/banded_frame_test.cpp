// A frame whose style-sheet box is painted band by band draws the same pixels as the toolkit's
// one fill, at heights that cross a band's edge and ones that do not; its children still paint
// over it.

#include "widgets/common/banded_frame.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <string>

using namespace skerrow;

namespace {

// A card's box on its ground: the light screen's and the dark one's.
struct Look {
    QColor ground, background, border;
    QString sheet() const {
        return QStringLiteral("QFrame#card { background: %1; border: 1px solid %2; border-radius: 12px; }"
                              " QLabel { color: #202020; }")
            .arg(background.name(QColor::HexArgb), border.name(QColor::HexArgb));
    }
};
const Look kLooks[] = {{QColor(0xFA, 0xF9, 0xF5), QColor::fromRgba(0x125b7553), QColor::fromRgba(0x405b7553)},
                       {QColor(0x14, 0x14, 0x14), QColor::fromRgba(0x245b7553), QColor::fromRgba(0x405b7553)}};

// A card of the size on the look's ground, with a line of text, rendered to an image.
QImage render(QFrame* card, QWidget& host, QSize size, const Look& look) {
    host.setStyleSheet(look.sheet());
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, look.ground);
    host.setPalette(pal);
    auto* col = new QVBoxLayout(&host);
    col->setContentsMargins(10, 10, 10, 10);
    card->setObjectName(QStringLiteral("card"));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(8, 12, 8, 12);
    inner->addWidget(new QLabel(QStringLiteral("Secure"), card));
    col->addWidget(card);
    host.resize(size + QSize(20, 20));
    host.ensurePolished();
    host.layout()->activate();
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    host.render(&image);
    return image;
}

// Pixels that differ by more than `levels` in a channel.
int differing(const QImage& a, const QImage& b, int levels = 0) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > levels || std::abs(qGreen(p) - qGreen(q)) > levels ||
                std::abs(qBlue(p) - qBlue(q)) > levels || std::abs(qAlpha(p) - qAlpha(q)) > levels)
                ++count;
        }
    return count;
}

}  // namespace

// Band by band the card draws what the toolkit's one fill of its style-sheet box draws; told its
// box (the rows between the corners filled without the style), the same within a level.
TEST(BandedFrame, PaintsTheSamePixelsAsOneFill) {
    for (const Look& look : kLooks)
        for (const QSize size : {QSize(300, 150), QSize(180, 96), QSize(120, BandedFrame::kBandRows * 4 + 7), QSize(90, 20)}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) + " on " +
                         look.ground.name().toStdString());
            QWidget plainHost, bandedHost, boxedHost;
            const QImage plain = render(new QFrame(&plainHost), plainHost, size, look);
            const QImage banded = render(new BandedFrame(&bandedHost), bandedHost, size, look);
            auto* boxed = new BandedFrame(&boxedHost);
            boxed->setBox({look.background, look.border, 12});
            const QImage filled = render(boxed, boxedHost, size, look);
            ASSERT_EQ(plain.size(), banded.size());
            ASSERT_EQ(plain.size(), filled.size());
            EXPECT_EQ(differing(plain, banded), 0);
            EXPECT_EQ(differing(plain, filled, 1), 0) << "told its box";
            // The box is there at all: the tint differs from the ground inside the card.
            EXPECT_NE(filled.pixel(size.width() / 2 + 10, size.height() - 4), filled.pixel(2, 2));
        }
}
