// The split view's live picture: a picture that fits the view's width is drawn at its natural
// size (never enlarged, never narrowed to the view's height), a wider one is narrowed to the
// width with its proportions kept.

#include "widgets/blocks/diagram/diagram_picture_view.h"

#include <gtest/gtest.h>

#include <QImage>

namespace skerrow::rich {
namespace {

TEST(DiagramPictureView, NaturalSizeNarrowedOnlyToTheWidth) {
    struct Case {
        const char* what;
        QSize view;
        QSizeF logical;  // the picture's size in logical pixels
        QSizeF drawn;
    };
    const Case cases[] = {
        {"small flowchart", QSize(400, 300), QSizeF(230, 60), QSizeF(230, 60)},
        {"taller than the view", QSize(400, 150), QSizeF(200, 320), QSizeF(200, 320)},
        {"wider than the view", QSize(400, 150), QSizeF(1000, 200), QSizeF(400, 80)},
    };
    for (const Case& c : cases) {
        DiagramPictureView view;
        view.resize(c.view);
        // The PNG holds two pixels a logical pixel, as renders at scale 2 do.
        QImage image((c.logical * 2).toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        view.setImage(image, c.logical, Qt::black);
        const QRectF r = view.imageRect();
        EXPECT_NEAR(r.width(), c.drawn.width(), 0.01) << c.what;
        EXPECT_NEAR(r.height(), c.drawn.height(), 0.01) << c.what;
        EXPECT_NEAR(r.center().x(), c.view.width() / 2.0, 0.01) << c.what << ": centred across";
        EXPECT_GE(r.top(), 0) << c.what << ": its top is showing";
    }
}

}  // namespace
}  // namespace skerrow::rich
