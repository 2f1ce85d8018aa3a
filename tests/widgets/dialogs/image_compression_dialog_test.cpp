#include "widgets/dialogs/image_compression_dialog.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "services/image_compression_service.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QCoro::Task<CompressionPreview> countedCompress(int* calls, QByteArray bytes, int quality) {
    if (calls) ++*calls;
    CompressionResult r = co_await ImageCompressionService::compress(std::move(bytes), quality);
    co_return CompressionPreview{std::move(r.bytes), r.size};
}

ImageCompressor realCompressor(int* calls = nullptr) {
    return [calls](QByteArray bytes, int quality) { return countedCompress(calls, std::move(bytes), quality); };
}

QByteArray png(QSize size, bool noisy) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(5);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, noisy ? qRgb(int(rng.bounded(256)), (x + y) % 256, 120) : qRgb(250, 250, 250));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

struct Opened {
    std::unique_ptr<ImageCompressionDialog> dialog;
    QByteArray input;
    std::optional<ImageCompressionDialogResult> result;
};

class ImageCompressionDialogTest : public ::testing::Test {
protected:
    ScopedLocalization english{QStringLiteral("en")};
};

TEST_F(ImageCompressionDialogTest, ThePreviewRunsFirstAndTheLatestQualityIsTaken) {
    const QByteArray input = png({900, 700}, true);
    int calls = 0;
    ImageCompressionDialog dialog(realCompressor(&calls), 80, "holiday.png", input);
    std::optional<ImageCompressionDialogResult> result;
    QObject::connect(&dialog, &ImageCompressionDialog::finished, [&](ImageCompressionDialogResult r) { result = r; });
    auto* compress = dialog.findChild<QPushButton*>("compressionCompress");
    ASSERT_TRUE(compress);
    // Busy at once: "..." and no Compress until the first preview ends.
    EXPECT_TRUE(dialog.compressing());
    EXPECT_EQ(dialog.compressedText(), "...");
    EXPECT_FALSE(compress->isEnabled());
    QSignalSpy ready(&dialog, &ImageCompressionDialog::previewReady);
    ASSERT_TRUE(ready.wait(60000));
    EXPECT_TRUE(compress->isEnabled());
    EXPECT_NE(dialog.compressedText(), "...");
    EXPECT_TRUE(dialog.savingText().startsWith("-")) << dialog.savingText().toStdString();

    // Two key presses move the slider by two steps; only the last position's preview counts.
    dialog.show();
    auto* slider = dialog.findChild<QSlider*>("compressionQuality");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(dialog.quality(), 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.compressing(); }, 60000));
    EXPECT_EQ(calls, 3);
    QTest::mouseClick(compress, Qt::LeftButton);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->compressed);
    EXPECT_EQ(result->quality, 60);
    EXPECT_FALSE(result->rememberChoice);
    EXPECT_LT(result->bytes.size(), input.size());
    EXPECT_EQ(result->bytes, ImageCompressionService::compressNow(input, 60).bytes);
}

TEST_F(ImageCompressionDialogTest, KeepOriginalWithRememberReturnsTheInputUncompressed) {
    const QByteArray input = png({900, 700}, true);
    ImageCompressionDialog dialog(realCompressor(), 80, "holiday.png", input);
    std::optional<ImageCompressionDialogResult> result;
    QObject::connect(&dialog, &ImageCompressionDialog::finished, [&](ImageCompressionDialogResult r) { result = r; });
    dialog.show();
    auto* remember = dialog.findChild<QCheckBox*>("compressionRemember");
    remember->setFocus();
    QTest::keyClick(remember, Qt::Key_Space);
    // Keep Original answers even while the preview still runs.
    QTest::mouseClick(dialog.findChild<QPushButton*>("compressionKeep"), Qt::LeftButton);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->compressed);
    EXPECT_TRUE(result->rememberChoice);
    EXPECT_EQ(result->bytes, input);
    EXPECT_EQ(result->quality, 80);
}

TEST_F(ImageCompressionDialogTest, APictureThatWouldNotShrinkShowsTheSameSizeAndMinusZero) {
    const QByteArray input = png({8, 8}, false);
    ImageCompressionDialog dialog(realCompressor(), 200, "tiny.png", input);  // a stored 200 shows as 100
    EXPECT_EQ(dialog.quality(), 100);
    QSignalSpy ready(&dialog, &ImageCompressionDialog::previewReady);
    ASSERT_TRUE(ready.wait(60000));
    EXPECT_EQ(dialog.compressedText(), formatCompressionSize(input.size()));
    EXPECT_EQ(dialog.savingText(), "-0%");
}

TEST(ImageCompressionTextsTest, SizesAndSavings) {
    EXPECT_EQ(formatCompressionSize(512), "512 B");
    EXPECT_EQ(formatCompressionSize(1536), "1.5 KB");
    EXPECT_EQ(formatCompressionSize(3145728), "3.00 MB");
    EXPECT_EQ(compressionSavingText(1000, 250), "75");
    EXPECT_EQ(compressionSavingText(0, 0), "0");
}

TEST(ImageCompressionTextsTest, ChineseTexts) {
    ScopedLocalization zh(QStringLiteral("zh"));
    ImageCompressionDialog dialog({}, 80, "a.png", QByteArray("x"));
    EXPECT_EQ(dialog.findChild<QPushButton*>("compressionKeep")->text(), "保持原图");
    EXPECT_EQ(dialog.findChild<QPushButton*>("compressionCompress")->text(), "压缩");
    EXPECT_EQ(dialog.findChild<QCheckBox*>("compressionRemember")->text(), "记住我的选择");
}

}  // namespace
