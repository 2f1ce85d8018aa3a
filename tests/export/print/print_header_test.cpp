// The print header by the note's header style: the meta line, the parts each style shows, and no
// header for an empty title.

#include "export/print/print_header.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace skerrow::print {
namespace {

TEST(PrintHeaderTest, MetaLineJoinsTagsAndDate) {
    EXPECT_EQ(printMetaLine({QStringLiteral("a"), QStringLiteral("b")}, QDate(2024, 3, 7)), QStringLiteral("a, b  |  2024-03-07"));
    EXPECT_EQ(printMetaLine({}, QDate(2024, 3, 7)), QStringLiteral("2024-03-07"));
    EXPECT_EQ(printMetaLine({QStringLiteral("a")}, QDate()), QStringLiteral("a"));
    EXPECT_EQ(printMetaLine({}, QDate()), QString());
}

TEST(PrintHeaderTest, StylesShowTheirPartsAndAnEmptyTitleHasNone) {
    const PrintDocumentRenderer renderer({});
    PrintHeaderInfo info;
    info.title = QStringLiteral("Harbour");
    info.subtitle = QStringLiteral("Tides and boats");
    info.authorLine = QStringLiteral("A. Keeper");
    info.abstractText = QStringLiteral("What the log keeps over a year of tides.");
    info.tags = {QStringLiteral("sea")};
    info.updated = QDate(2024, 3, 7);
    auto heightOf = [&](const QString& preset) {
        PrintHeaderInfo i = info;
        i.presetId = preset;
        const PrintBlockPtr b = buildPrintHeader(i, renderer, 400);
        return b ? b->height : -1.0;
    };
    const double minimal = heightOf(QStringLiteral("minimal"));
    EXPECT_GT(minimal, 0);
    // The default adds the meta line and a rule; the academic style subtitle, author and abstract.
    EXPECT_GT(heightOf(QStringLiteral("defaultStyle")), minimal + 8);
    EXPECT_GT(heightOf(QStringLiteral("academic")), heightOf(QStringLiteral("classic")) + 40);
    // An unknown style is the default one.
    EXPECT_EQ(heightOf(QStringLiteral("no-such-style")), heightOf(QStringLiteral("defaultStyle")));
    // A cover band takes its room even before its picture is there.
    PrintHeaderInfo covered = info;
    covered.presetId = QStringLiteral("magazine");
    const double without = buildPrintHeader(covered, renderer, 400)->height;
    covered.hasCover = true;
    EXPECT_NEAR(buildPrintHeader(covered, renderer, 400)->height, without + 212, 0.01);
    info.title = QStringLiteral("  ");
    EXPECT_EQ(buildPrintHeader(info, renderer, 400), nullptr);
}

TEST(PrintHeaderTest, CoverPictureCoversItsBand) {
    const PrintDocumentRenderer renderer({});
    PrintHeaderInfo info;
    info.title = QStringLiteral("Harbour");
    info.presetId = QStringLiteral("newspaper");
    info.hasCover = true;
    info.cover = QImage(100, 100, QImage::Format_RGB32);
    info.cover.fill(Qt::red);
    const PrintBlockPtr b = buildPrintHeader(info, renderer, 300);
    QImage page(300, int(b->height) + 1, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    b->painter(p);
    p.end();
    // Cropped to the full width: red at both edges of the 160-high band.
    EXPECT_EQ(page.pixelColor(2, 80), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(297, 80), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(150, 165), QColor(Qt::white));
}

}  // namespace
}  // namespace skerrow::print
