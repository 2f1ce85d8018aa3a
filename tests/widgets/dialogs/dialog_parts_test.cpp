#include "widgets/dialogs/dialog_parts.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

using namespace skerrow;

namespace {

struct Rendered {
    QImage image;  // the button's area only
    QColor page;
};

// The filled button on a page of the given colour, drawn as the user sees it.
Rendered renderFilled(const QColor& page, bool enabled) {
    QWidget host;
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, page);
    host.setPalette(pal);
    host.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(10, 10, 10, 10);
    QPushButton* b = dialog_parts::button(QStringLiteral("Enable Access"), true, &host);
    b->setEnabled(enabled);
    layout->addWidget(b);
    host.resize(220, 60);
    host.ensurePolished();
    layout->activate();
    const QImage all = host.grab().toImage();
    const qreal dpr = all.devicePixelRatio();
    const QRect inside = QRect(b->geometry().topLeft() * dpr, b->geometry().size() * dpr).adjusted(4, 4, -4, -4);
    return {all.copy(inside), page};
}

int maxSaturation(const QImage& image) {
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) most = std::max(most, image.pixelColor(x, y).hsvSaturation());
    return most;
}

int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

class DialogPartsFilledButton : public ::testing::TestWithParam<const char*> {};

// A disabled filled button must not look pressable: no brand tint anywhere (fill or text), yet
// still a visible shape on the page, in the light and the dark theme alike.
TEST_P(DialogPartsFilledButton, DisabledLooksGreyedOutOnTheTheme) {
    const QColor page(QString::fromLatin1(GetParam()));
    const Rendered on = renderFilled(page, true);
    const Rendered off = renderFilled(page, false);
    ASSERT_FALSE(off.image.isNull());
    EXPECT_GT(maxSaturation(on.image), 50) << "the enabled button carries the brand colour";
    EXPECT_LT(maxSaturation(off.image), 20) << "the disabled button keeps a brand tint";
    const QColor fill = off.image.pixelColor(1, off.image.height() / 2);
    EXPECT_GT(distance(fill, page), 20) << "the disabled button vanishes into the page: " << fill.name().toStdString();
    EXPECT_GT(distance(fill, on.image.pixelColor(1, on.image.height() / 2)), 60);
}

INSTANTIATE_TEST_SUITE_P(Themes, DialogPartsFilledButton, ::testing::Values("#ffffff", "#1e1f22"));

}  // namespace
