#include "core/canvas/canvas_node_renderer.h"

#include "config/s.h"
#include "core/canvas/node_card_painter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QImage>
#include <QPainter>

using namespace skerrow;

TEST(CanvasNodeRendererTest, Registry) {
    auto& registry = CanvasNodeRendererRegistry::instance();
    const CanvasNodeRenderer& fallback = registry.get("never-registered");
    registerBuiltInCanvasRenderers();
    const CanvasNodeRenderer* text = &registry.get("text");
    EXPECT_NE(text, &fallback);
    registerBuiltInCanvasRenderers();
    EXPECT_EQ(&registry.get("text"), text);
    const std::vector<std::tuple<QString, QSizeF, QSizeF>> sizes = {
        {"text", {140, 44}, {60, 40}},      {"note_ref", {220, 140}, {100, 40}}, {"group", {400, 300}, {120, 80}},
        {"image", {240, 180}, {80, 40}},    {"web_embed", {300, 180}, {180, 90}}, {"sticker", {200, 120}, {60, 40}},
    };
    for (const auto& [type, def, min] : sizes) {
        EXPECT_EQ(registry.get(type).defaultSize(), def) << type.toStdString();
        EXPECT_EQ(registry.get(type).minSize(), min) << type.toStdString();
    }
}

TEST(CanvasNodeRendererTest, NoteCardLayout) {
    struct Case {
        double h;
        bool expanded, preview;
        double padding, size;
        bool icon, showPreview, hint;
    };
    const std::vector<Case> cases = {
        {30, false, false, 4, 13, true, false, false},  {19, false, false, 0, 13, false, false, false},
        {17, false, false, 0, 11, false, false, false}, {60, true, false, 10, 13, true, false, true},
        {59, true, false, 10, 13, true, false, false},  {70, true, true, 10, 13, true, true, false},
        {69, true, true, 10, 13, true, false, false},
    };
    for (const auto& c : cases) {
        const NoteCardLayout l = noteCardLayout(c.h, c.expanded, c.preview);
        EXPECT_EQ(l.verticalPadding, c.padding) << c.h;
        EXPECT_EQ(l.titleSize, c.size) << c.h;
        EXPECT_EQ(l.showIcon, c.icon) << c.h;
        EXPECT_EQ(l.showPreview, c.showPreview) << c.h;
        EXPECT_EQ(l.showHint, c.hint) << c.h;
    }
    CanvasNode untitled;
    {
        ScopedLocalization en("en_US");
        EXPECT_EQ(noteCardTitle(untitled), "Untitled");
    }
    ScopedLocalization zh("zh_CN");
    EXPECT_EQ(noteCardTitle(untitled), QString::fromUtf8("未命名"));
}

TEST(CanvasNodeRendererTest, WebCardLayoutAndTexts) {
    const WebCardLayout full = webCardLayout(300, 180, 13, true, true);
    EXPECT_FALSE(full.compact);
    EXPECT_EQ(full.thumbnailHeight, 90);
    EXPECT_TRUE(full.footer);
    EXPECT_EQ(full.titleLines, 2);
    EXPECT_TRUE(full.description);
    EXPECT_TRUE(webCardLayout(300, 47, 13, false, false).compact);
    EXPECT_TRUE(webCardLayout(109, 180, 13, false, false).compact);
    EXPECT_EQ(webCardLayout(300, 400, 13, true, false).thumbnailHeight, 160);

    ScopedLocalization en("en_US");
    CanvasNode web;
    EXPECT_EQ(webCardTitle(web), QString::fromUtf8("Loading preview…"));
    web.url = "https://example.org:8080/a";
    EXPECT_EQ(webCardTitle(web), "https://example.org:8080/a");
    EXPECT_EQ(webCardSite(web), "example.org");
    web.embedTitle = "  ";
    EXPECT_EQ(webCardTitle(web), "https://example.org:8080/a");
}

TEST(CanvasNodeRendererTest, OpenableWebAddresses) {
    const std::vector<std::pair<std::optional<QString>, bool>> cases = {
        {"https://example.org/a", true}, {"http://example.org", true}, {"file:///etc/passwd", false},
        {"/home/me/notes.txt", false},   {"javascript:alert(1)", false}, {"", false}, {std::nullopt, false},
        {"https://exa mple.org", false},
    };
    for (const auto& [url, openable] : cases) {
        CanvasNode n;
        n.url = url;
        EXPECT_EQ(webCardOpenableUrl(n).has_value(), openable) << url.value_or("none").toStdString();
    }
}

TEST(CanvasNodeRendererTest, ImageOrFileCard) {
    CanvasNode n;
    EXPECT_TRUE(isImageNode(n));
    n.mime = "";
    EXPECT_TRUE(isImageNode(n));
    n.mime = "image/png";
    EXPECT_TRUE(isImageNode(n));
    n.mime = "application/pdf";
    EXPECT_FALSE(isImageNode(n));
}

TEST(CanvasNodeRendererTest, TextFitsByShrinking) {
    QFont font("DejaVu Sans");
    const FittedText roomy = fitText("Hello", font, 13, QSizeF(200, 100), 1.45);
    EXPECT_EQ(roomy.size, 13);
    const QString longText = QString("word ").repeated(200);
    const FittedText tight = fitText(longText, font, 13, QSizeF(100, 40), 1.45);
    EXPECT_EQ(tight.size, 6);  // nothing fits: the smallest size, as many lines as fit
    EXPECT_EQ(tight.maxLines, 4);
    const FittedText middle = fitText(QString("word ").repeated(12), font, 13, QSizeF(120, 60), 1.45);
    EXPECT_GT(middle.size, 6);
    EXPECT_LT(middle.size, 13);
}

TEST(CanvasNodeRendererTest, CardShadowsAndBorders) {
    const QColor accent(10, 20, 30);
    EXPECT_EQ(cardShadows(accent, false, true).size(), 2);
    const auto hover = cardShadows(accent, true, false);
    const auto rest = cardShadows(accent, false, false);
    ASSERT_EQ(hover.size(), 1);
    EXPECT_GT(hover[0].blur, rest[0].blur);
    EXPECT_GT(hover[0].offset.y(), rest[0].offset.y());
    EXPECT_EQ(cardBorderInk(Qt::white, false, true).alpha(), 255);
    EXPECT_EQ(cardBorderInk(Qt::white, true, false).alpha(), 77);

    // A dashed circle is stroked along the ellipse, inside the rectangle's corners.
    CanvasNode circle;
    circle.shape = "circle";
    circle.borderStyle = "dashed";
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    ShapedCard card(circle, QRectF(10, 10, 100, 60), Qt::white, false, true);
    card.paintForeground(p);
    p.end();
    EXPECT_EQ(image.pixel(11, 11), QColor(Qt::white).rgba());
    int ink = 0;
    for (int x = 0; x < 120; ++x) ink += image.pixel(x, 10) != QColor(Qt::white).rgba();
    EXPECT_GT(ink, 0);
}

TEST(CanvasNodeRendererTest, APresentationFrameCarriesAMarkInItsTopRightCorner) {
    registerBuiltInCanvasRenderers();
    const CanvasNodeRenderer& group = CanvasNodeRendererRegistry::instance().get("group");
    CanvasNode n;
    n.id = "g";
    n.type = "group";
    n.width = 400;
    n.height = 300;
    CanvasContext ctx;
    auto paint = [&](bool frame) {
        n.isFrame = frame;
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        group.paint(p, n, QRectF(0, 0, 400, 300), ctx);
        p.end();
        return image;
    };
    const QImage plain = paint(false), frame = paint(true);
    EXPECT_NE(plain.copy(362, 8, 30, 30), frame.copy(362, 8, 30, 30));
    // Nothing else of the group changes.
    EXPECT_EQ(plain.copy(0, 40, 400, 260), frame.copy(0, 40, 400, 260));
}

namespace {

QImage paintCard(const CanvasNode& n, QSize size) {
    registerBuiltInCanvasRenderers();
    CanvasContext ctx;
    ctx.fontFamily = QStringLiteral("DejaVu Sans");
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    CanvasNodeRendererRegistry::instance().get(n.type).paint(p, n, QRectF(QPointF(0, 0), QSizeF(size)), ctx);
    p.end();
    return image;
}

bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) return true;
    return false;
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

// A card lays out only the part of its text that it can show: a text of millions of characters
// paints in memory of the card's size, still cut off with an ellipsis.
TEST(CanvasNodeRendererTest, ALongTextPaintsInMemoryOfWhatTheCardShows) {
    CanvasNode n;
    n.id = "t";
    n.text = QStringLiteral("lorem ipsum dolor sit amet ").repeated(150'000);  // 4 million characters
    const long before = peakKilobytes();
    const QImage whole = paintCard(n, QSize(200, 120));
    const long grown = peakKilobytes() - before;
    EXPECT_LT(grown, 48 * 1024) << "kilobytes";
    // What shows is what the beginning of the text shows.
    CanvasNode start = n;
    start.text = n.text->left(5000);
    EXPECT_TRUE(hasInk(whole));
    EXPECT_EQ(whole, paintCard(start, QSize(200, 120)));
}

// A card whose stored text was cut at reading says so on its last line and to assistive tools,
// in both languages, until its text is edited.
TEST(CanvasNodeRendererTest, ACardCutAtReadingSaysSo) {
    json::Object stored;
    stored["id"] = "c";
    stored["text"] = json::str(QString(kCanvasTextCap + 25, QLatin1Char('w')));
    const CanvasNode cut = CanvasNode::fromJson(stored);
    ASSERT_TRUE(cut.textIsCut());
    {
        ScopedLocalization en("en_US");
        EXPECT_EQ(cardTextCutNote(cut), QStringLiteral("Cut: 100,000 of 100,025 characters"));
    }
    {
        ScopedLocalization zh("zh_CN");
        EXPECT_EQ(cardTextCutNote(cut), QString::fromUtf8("已截断：100,025 个字符中的 100,000 个"));
    }
    CanvasNode edited = cut;
    edited.text = cut.text->left(20);
    EXPECT_EQ(cardTextCutNote(edited), QString());
    CanvasNode whole = cut;
    whole.cutText.reset();
    EXPECT_EQ(cardTextCutNote(whole), QString());
    // The mark takes the card's last line; a card shown whole has text there.
    const QImage marked = paintCard(cut, QSize(240, 140)), plain = paintCard(whole, QSize(240, 140));
    EXPECT_NE(marked.copy(0, 110, 240, 30), plain.copy(0, 110, 240, 30));
    EXPECT_TRUE(hasInk(marked.copy(0, 110, 240, 30)));
}
