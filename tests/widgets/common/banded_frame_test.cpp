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

using namespace skerrow;

namespace {

const QString kSheet = QStringLiteral(
    "QFrame#card { background: #125b7553; border: 1px solid #405b7553; border-radius: 12px; }"
    " QLabel { color: #202020; }");

// A card of the size on a light ground, with a line of text, rendered to an image.
QImage render(QFrame* card, QWidget& host, QSize size) {
    host.setStyleSheet(kSheet);
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, QColor(0xFA, 0xF9, 0xF5));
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

}  // namespace

TEST(BandedFrame, PaintsTheSamePixelsAsOneFill) {
    for (const QSize size : {QSize(300, 150), QSize(180, 96), QSize(120, BandedFrame::kBandRows * 4 + 7), QSize(90, 20)}) {
        QWidget plainHost, bandedHost;
        const QImage plain = render(new QFrame(&plainHost), plainHost, size);
        const QImage banded = render(new BandedFrame(&bandedHost), bandedHost, size);
        ASSERT_EQ(plain.size(), banded.size());
        int differing = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixel(x, y) != banded.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0) << size.width() << "x" << size.height();
        // The box is there at all: the tint differs from the ground inside the card.
        EXPECT_NE(banded.pixel(size.width() / 2 + 10, size.height() - 4), banded.pixel(2, 2));
    }
}
