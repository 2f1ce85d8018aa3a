// The Markdown preview's formulas: drawn typeset, and drawn again once the typesetter answers a
// formula the preview drew before it was typeset.

#include "ui/editor_pane/source_preview.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "config/s.h"
#include "core/math/math_render_service.h"
#include "markdown/preview_html.h"
#include "utils/wait_for.h"
#include "widgets/image_lightbox.h"

namespace skerrow {
namespace {

// The first formula the preview shows: its address in the text, its source and style.
struct Shown {
    QString url;
    QString latex;
    bool display = false;
};
Shown firstFormula(const MarkdownPreview& preview) {
    static const QRegularExpression src(QStringLiteral("src=\"(formula:[^\"]+)\""));
    Shown s;
    const auto m = src.match(preview.renderedHtml());
    if (m.hasMatch() && markdown::parseFormulaImageUrl(m.captured(1), &s.latex, &s.display)) s.url = m.captured(1);
    return s;
}

TEST(SourcePreviewTest, AFormulaDrawnBeforeItWasTypesetIsDrawnAgainTypeset) {
    S::load(QLocale(QStringLiteral("en")));
    MarkdownPreview preview;
    preview.resize(600, 400);
    markdown::PreviewStyle style;
    style.fontSize = 20;
    preview.show(QStringLiteral("Text $\\frac{p}{q} + \\sqrt{7}$ here\n"), style, {});
    const Shown f = firstFormula(preview);
    ASSERT_FALSE(f.url.isEmpty()) << preview.renderedHtml().toStdString();
    // Laid out around the estimate of the formula, before its answer.
    const double before = preview.document()->idealWidth();
    const MathTypesetPtr t = waitForTask(MathRenderService::shared().render(f.latex, f.display));
    ASSERT_TRUE(t->ok()) << t->error().toStdString();
    QApplication::processEvents();
    const QImage picture = preview.document()->resource(QTextDocument::ImageResource, QUrl(f.url)).value<QImage>();
    const QSizeF typeset = t->size(style.fontSize * (f.display ? 1.15 : 1.08));
    EXPECT_EQ(picture.size(), QSize(qCeil(typeset.width()), qCeil(typeset.height())));
    // The text is laid out again around the typeset picture (narrower than the estimate here).
    const double after = preview.document()->idealWidth();
    EXPECT_NEAR(before - after, (0.45 * f.latex.size() * style.fontSize * (f.display ? 1.15 : 1.08)) - qCeil(typeset.width()), 2.0)
        << before << " -> " << after;
}

TEST(SourcePreviewTest, ADetailsHeaderLinkTogglesItsBlockAndAChangedSourceClosesThemAll) {
    S::load(QLocale(QStringLiteral("en")));
    MarkdownPreview preview;
    preview.resize(600, 200);
    markdown::PreviewStyle style;
    QString source;
    for (int i = 0; i < 40; ++i) source += QStringLiteral("Line %1\n\n").arg(i);
    source += QStringLiteral("<details>\n<summary>More</summary>\nhidden words\n</details>\n");
    preview.show(source, style, {});
    EXPECT_FALSE(preview.renderedHtml().contains(QStringLiteral("hidden words")));
    preview.verticalScrollBar()->setValue(preview.verticalScrollBar()->maximum());
    const int scroll = preview.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);

    emit preview.anchorClicked(QUrl(QStringLiteral("details:0")));
    EXPECT_TRUE(preview.renderedHtml().contains(QStringLiteral("hidden words")));
    EXPECT_EQ(preview.expandedDetails(), QSet<int>{0});
    EXPECT_EQ(preview.verticalScrollBar()->value(), scroll);  // the toggle keeps the place
    // The same source again (a style change) keeps it open; a changed source closes it.
    style.fontSize = 18;
    preview.show(source, style, {});
    EXPECT_TRUE(preview.renderedHtml().contains(QStringLiteral("hidden words")));
    preview.show(source + QStringLiteral("x"), style, {});
    EXPECT_FALSE(preview.renderedHtml().contains(QStringLiteral("hidden words")));
    EXPECT_TRUE(preview.expandedDetails().isEmpty());
    // Toggled again: closed. A malformed index does nothing.
    emit preview.anchorClicked(QUrl(QStringLiteral("details:0")));
    emit preview.anchorClicked(QUrl(QStringLiteral("details:0")));
    emit preview.anchorClicked(QUrl(QStringLiteral("details:x")));
    EXPECT_FALSE(preview.renderedHtml().contains(QStringLiteral("hidden words")));
}

}  // namespace

// The preview's document loads formulas and the note's pictures only: a web address (a
// listener on the loopback gets no request), a file on disk and inline data give nothing.
TEST(SourcePreviewTest, TheDocumentRefusesTheWebFilesAndInlineData) {
    S::load(QLocale(QStringLiteral("en")));
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pic.png"));
    QImage(8, 8, QImage::Format_RGB32).save(file);
    PreviewDocument doc;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(f.readAll().toBase64());
    const QStringList refused{QStringLiteral("http://127.0.0.1:%1/pic.png").arg(listener.serverPort()),
                              QStringLiteral("https://127.0.0.1:%1/pic.png").arg(listener.serverPort()),
                              QUrl::fromLocalFile(file).toString(), file, data};
    for (const QString& url : refused) {
        EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(url)).isValid()) << url.left(60).toStdString();
        // Through the HTML too: the picture is a placeholder, not loaded.
        MarkdownPreview preview;
        preview.show(QStringLiteral("![p](%1)").arg(url), markdown::PreviewStyle{}, {});
        EXPECT_FALSE(preview.renderedHtml().contains(QStringLiteral("<img"))) << url.left(60).toStdString();
    }
    QTest::qWait(100);
    EXPECT_FALSE(listener.hasPendingConnections());
    // Asked for the note's picture, it is looked up (and asked for when unknown).
    QStringList asked;
    doc.missing = [&](const QString& id) { asked << id; };
    EXPECT_TRUE(doc.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("att://r1"))).isValid());
    EXPECT_EQ(asked, QStringList{QStringLiteral("r1")});
}

// A click on a shown picture opens it in the viewer, which turns by quarter turns both ways,
// zooms within 0.1..5 and closes on Escape; the rich editor's image block uses the same viewer.
TEST(SourcePreviewTest, AClickOnAPictureOpensTheViewerWhichRotatesZoomsAndCloses) {
    S::load(QLocale(QStringLiteral("en")));
    QWidget window;
    window.resize(800, 600);
    auto* preview = new MarkdownPreview(&window);
    preview->resize(800, 600);
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    preview->setLoadAttachment([bytes](QString id) -> QCoro::Task<std::optional<QByteArray>> {
        if (id == QLatin1String("r1")) co_return bytes;
        co_return std::nullopt;
    });
    window.show();
    preview->show(QStringLiteral("![photo;300;align=center](att://r1)\n"), markdown::PreviewStyle{}, {});
    QWidget* opened = nullptr;
    QObject::connect(preview, &MarkdownPreview::pictureOpened, [&](const QString& id, QWidget* viewer) {
        EXPECT_EQ(id, QStringLiteral("r1"));
        opened = viewer;
    });
    // Before the picture came, a click has nothing to show: the pane is told of the link.
    QStringList passed;
    QObject::connect(preview, &MarkdownPreview::attachmentActivated, [&](const QString& url) { passed << url; });
    emit preview->anchorClicked(QUrl(QStringLiteral("att://r2")));
    EXPECT_EQ(passed, QStringList{QStringLiteral("att://r2")});
    for (int i = 0; i < 50 && !preview->toHtml().contains(QStringLiteral("att://r1")); ++i) QTest::qWait(10);
    QTest::qWait(50);
    {
        // The picture (300 wide, so 150 high) and its caption stand in a row at their own
        // height, not stretched by the text's line height.
        QTextBlock row = preview->document()->begin();
        while (row.isValid() && !row.text().contains(QChar::ObjectReplacementCharacter)) row = row.next();
        ASSERT_TRUE(row.isValid());
        EXPECT_EQ(row.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        const double tall = preview->document()->documentLayout()->blockBoundingRect(row).height();
        EXPECT_GT(tall, 150);
        EXPECT_LT(tall, 150 + 40);
    }
    emit preview->anchorClicked(QUrl(QStringLiteral("att://r1")));
    ASSERT_NE(opened, nullptr);
    auto* box = qobject_cast<ImageLightbox*>(opened);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(box->geometry(), window.rect());
    EXPECT_EQ(box->rotateLeftButton()->accessibleName(), QStringLiteral("Rotate Left"));
    EXPECT_EQ(box->rotateRightButton()->accessibleName(), QStringLiteral("Rotate Right"));
    {
        // Black at 95 % over the window, the pill white at 20 % with round ends, 40 above the bottom.
        const QRect pill = box->pill()->geometry();
        EXPECT_EQ(pill.bottom() + 1, box->height() - 40);
        EXPECT_NEAR(pill.x() + pill.width() / 2.0, box->width() / 2.0, 1.0);
        const QImage shot = box->grab().toImage();
        const auto grey = [&](QPoint at) { return qGray(shot.pixel(at)); };
        const int under = grey(QPoint(5, 5));
        EXPECT_LE(under, 14);
        EXPECT_NEAR(grey(QPoint(pill.center().x(), pill.top() + 2)), under + 0.2 * (255 - under), 4);
        EXPECT_EQ(grey(pill.topLeft() + QPoint(1, 1)), under) << "a round end leaves the corner dark";
        EXPECT_EQ(grey(pill.bottomRight() - QPoint(1, 1)), under);
    }
    const QRectF upright = box->imageRect();
    EXPECT_DOUBLE_EQ(upright.width(), 400);
    box->rotateRightButton()->click();
    EXPECT_EQ(box->quarterTurns(), 1);
    EXPECT_DOUBLE_EQ(box->imageRect().width(), 200);  // on its side
    EXPECT_DOUBLE_EQ(box->imageRect().height(), 400);
    box->rotateLeftButton()->click();
    box->rotateLeftButton()->click();
    EXPECT_EQ(box->quarterTurns(), 3);
    for (int i = 0; i < 40; ++i) {
        QWheelEvent e(QPointF(400, 300), box->mapToGlobal(QPointF(400, 300)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &e);
    }
    EXPECT_DOUBLE_EQ(box->scale(), ImageLightbox::kMaxScale);
    // A drag pans and leaves it open; Escape closes it.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(box, QPoint(450, 320));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(450, 320));
    EXPECT_EQ(box->pan(), QPointF(50, 20));
    QPointer<ImageLightbox> alive = box;
    EXPECT_TRUE(box->isVisible());
    QTest::keyClick(box, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!alive || !alive->isVisible());
}
}  // namespace skerrow

namespace skerrow {
namespace {

int grey(const QImage& image, QPointF at) { return qGray(image.pixel(at.toPoint())); }

}  // namespace

// Code boxes are drawn by the preview itself: a fill of the ink at 4 % and a frame of it at 15 %
// with corners of radius 8, one box per code block however many lines it has.
TEST(SourcePreviewTest, CodeBoxesAreFilledFramedAndRoundedOnePerBlock) {
    S::load(QLocale(QStringLiteral("en")));
    MarkdownPreview preview;
    preview.resize(600, 700);
    QPalette white = preview.palette();
    white.setColor(QPalette::Base, Qt::white);
    preview.setPalette(white);
    markdown::PreviewStyle style;
    style.ink = Qt::black;
    preview.show(QStringLiteral("Before\n\n```\nline one\nline two\nline three\n```\n\nBetween\n\n```\nsecond\n```\n\nAfter\n"), style, {});
    const QList<QRectF> boxes = preview.codeBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_GT(boxes[0].height() - 24, 2.5 * (boxes[1].height() - 24));  // three lines against one
    EXPECT_LT(boxes[0].bottom(), boxes[1].top());
    // The full width of the text, both boxes alike.
    EXPECT_NEAR(boxes[0].width(), preview.viewport()->width() - 2 * preview.document()->documentMargin(), 1.0);
    EXPECT_DOUBLE_EQ(boxes[0].left(), boxes[1].left());

    const QImage shot = preview.viewport()->grab().toImage();
    for (const QRectF& box : boxes) {
        const double midY = box.center().y();
        EXPECT_EQ(grey(shot, {box.left() - 3, midY}), 255) << "outside the box";
        EXPECT_NEAR(grey(shot, {box.left() + 4, box.top() + 4}), 245, 3) << "the fill, 4 %";
        EXPECT_NEAR(grey(shot, {box.left(), midY}), 208, 8) << "the frame's side, 15 % over the fill";
        EXPECT_NEAR(grey(shot, {box.center().x(), box.top()}), 208, 8) << "the frame's top";
        EXPECT_EQ(grey(shot, {box.left() + 1, box.top() + 1}), 255) << "a rounded corner leaves the paper";
        EXPECT_EQ(grey(shot, {box.right() - 1, box.bottom() - 1}), 255) << "a rounded corner leaves the paper";
    }
    // Text between the boxes lies on plain paper.
    EXPECT_EQ(grey(shot, {boxes[0].right() - 4, (boxes[0].bottom() + boxes[1].top()) / 2}), 255);
}

}  // namespace skerrow
