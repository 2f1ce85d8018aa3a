// The raster PDF writer: the page geometry from the PDF options, whole PDFs read back by pdfinfo,
// pdftotext and pdftoppm, its pages against print preview's for the same note (count and
// pictures), and the decorations' pages and places.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "export/converters/export_to_editor_nodes.h"
#include "export/models/export_run_file.h"
#include "export/print/print_output.h"
#include "export/print/print_pagination.h"
#include "export/print_settings.h"
#include "export/renderers/offscreen_decoration_layer.h"
#include "export/renderers/pdf_visual_renderer.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "ui/editor_pane/pane_print.h"
#include "utils/json.h"
#include "utils/wait_for.h"
#include "written_pdf.h"

using namespace skerrow;

namespace {

using Written = test::WrittenPdf;
using test::runReader;

ExportBlock block(ExportBlockType type, const QString& text, const QString& id) {
    ExportBlock b;
    b.id = id;
    b.type = type;
    b.content.text = text;
    return b;
}

ExportDocument note(const QString& title, QList<ExportBlock> blocks) {
    ExportDocument d;
    d.noteId = QStringLiteral("n-") + title.left(4);
    d.metadata.title = title;
    d.metadata.updated = QDateTime(QDate(2024, 3, 5), QTime(14, 7));
    d.blocks = std::move(blocks);
    return d;
}

// n paragraphs of a few lines each, enough for several pages when n is large.
QList<ExportBlock> paragraphs(int n) {
    QList<ExportBlock> out;
    for (int i = 0; i < n; ++i)
        out << block(ExportBlockType::paragraph,
                     QStringLiteral("Paragraph %1 says what the note is about, at some length so that it wraps.").arg(i),
                     QStringLiteral("p%1").arg(i));
    return out;
}

bool hasPageNumber(const QString& text, int page, int count) {
    return text.contains(QRegularExpression(QStringLiteral("\\b%1\\s*/\\s*%2\\b").arg(page).arg(count)));
}

QByteArray render(const QList<ExportDocument>& docs, const ExportOptions& options = ExportOptions::defaults()) {
    PdfVisualRenderer renderer;
    const auto prepared = waitForTask(renderer.prepare(docs, options));
    return PdfVisualRenderer::renderPrepared(prepared, options, CancelToken());
}

ExportOptions withPdf(const std::function<void(PdfExportOptions&)>& change) {
    ExportOptions o = ExportOptions::defaults();
    change(o.pdf);
    return o;
}

QVariantMap decoration(const QString& id, const QString& rel, std::optional<QString> blockId, double dx, double dy,
                       std::optional<QPointF> docPos = std::nullopt) {
    QVariantMap anchor{{QStringLiteral("rel"), rel}, {QStringLiteral("dx"), dx}, {QStringLiteral("dy"), dy}};
    anchor.insert(QStringLiteral("block_id"), blockId ? QVariant(*blockId) : QVariant());
    QVariantMap m{{QStringLiteral("id"), id},
                  {QStringLiteral("kind"), QStringLiteral("sticky_note")},
                  {QStringLiteral("resource_id"), QStringLiteral("yellow")},
                  {QStringLiteral("anchor"), anchor},
                  {QStringLiteral("transform"), QVariantMap{{QStringLiteral("scale"), 1.0}}}};
    if (docPos)
        m.insert(QStringLiteral("_export_doc_pos"), QVariantMap{{QStringLiteral("x"), docPos->x()}, {QStringLiteral("y"), docPos->y()}});
    return m;
}

}  // namespace

// ---- Geometry ----

TEST(PdfVisualGeometry, BodyIsPrintsContentBoxFromPaperMarginsAndOrientation) {
    struct Case {
        const char* name;
        std::function<void(PdfExportOptions&)> change;
    };
    const std::vector<Case> cases = {
        {"A4 20 mm", [](PdfExportOptions& p) { p.customMargins = PageMargins::uniform(20); }},
        {"letter landscape", [](PdfExportOptions& p) {
             p.paperSize = PaperSize::letter;
             p.orientation = PrintOrientation::landscape;
         }},
        {"defaults", [](PdfExportOptions&) {}},
    };
    for (const Case& c : cases) {
        const PdfExportOptions pdf = withPdf(c.change).pdf;
        const PrintSettings print(pdf.paperSize, pdf.orientation, pdf.margin, pdf.customMargins);
        const auto g = raster::pageGeometryOf(pdf);
        EXPECT_EQ(g.picture, print.contentSize()) << c.name;
        EXPECT_EQ(g.pageSize, print.pageSize()) << c.name;
        EXPECT_NEAR(g.pageSize.width() - g.margins.left() - g.margins.right(), g.picture.width(), 0.01) << c.name;
    }
    const auto a4 = raster::pageGeometryOf(withPdf([](PdfExportOptions& p) { p.customMargins = PageMargins::uniform(20); }).pdf);
    EXPECT_NEAR(a4.picture.width(), 481.6, 0.2);
    EXPECT_NEAR(a4.picture.height(), 728.6, 0.2);
    EXPECT_NEAR(a4.margins.left(), 56.69, 0.01);
    const auto none = raster::pageGeometryOf(withPdf([](PdfExportOptions& p) { p.customMargins = PageMargins{145, 10, 145, 10}; }).pdf);
    EXPECT_TRUE(none.picture.isEmpty());
}

// ---- Whole PDFs ----

TEST(PdfVisualRenderer, PagesHeaderAndFooterReadBack) {
    const Written pdf(render({note(QStringLiteral("Quarterly Plan"), paragraphs(90))}));
    const int pages = pdf.pages();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(pdf.pageSize(), QStringLiteral("595x842"));
    // The body is a picture: page 1 carries no header (off on the first page), only the footer.
    const QString first = pdf.pageText(1);
    EXPECT_FALSE(first.contains(QStringLiteral("Quarterly Plan")));
    EXPECT_FALSE(first.contains(QStringLiteral("Paragraph 1 ")));
    EXPECT_TRUE(hasPageNumber(first, 1, pages)) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Skerrow Notes")));
    const QString second = pdf.pageText(2);
    EXPECT_TRUE(second.contains(QStringLiteral("Quarterly Plan"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("2024-03-05")));
    EXPECT_TRUE(hasPageNumber(second, 2, pages));
}

TEST(PdfVisualRenderer, HeaderOptionsAndChineseTitle) {
    const Written pdf(render({note(QStringLiteral("季度计划"), paragraphs(3))}, withPdf([](PdfExportOptions& p) {
                                 p.showHeaderOnFirstPage = true;
                                 p.showMetadata = false;
                             })));
    ASSERT_EQ(pdf.pages(), 1);
    const QString text = pdf.pageText(1);
    EXPECT_TRUE(text.contains(QStringLiteral("季度计划"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("2024-03-05")));
    const Written hidden(render({note(QStringLiteral("Hidden head"), paragraphs(3))}, withPdf([](PdfExportOptions& p) {
                                    p.showHeader = false;
                                    p.showHeaderOnFirstPage = true;
                                })));
    EXPECT_FALSE(hidden.pageText(1).contains(QStringLiteral("Hidden head")));
}

TEST(PdfVisualRenderer, BatchStartsEachNoteOnANewPageNumberedFromOne) {
    const Written pdf(render({note(QStringLiteral("First"), paragraphs(2)), note(QStringLiteral("Second"), paragraphs(2))}));
    ASSERT_EQ(pdf.pages(), 2);
    EXPECT_TRUE(hasPageNumber(pdf.pageText(1), 1, 1));
    EXPECT_TRUE(hasPageNumber(pdf.pageText(2), 1, 1));
    PdfVisualRenderer renderer;
    test::TempDir dir;
    ExportContextBuilder b;
    b.noteIds = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    b.format = ExportFormat::pdf;
    b.vaultPath = dir.path();
    b.vaultName = QStringLiteral("Vault");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    const auto artifact = waitForTask(renderer.renderBatch(
        {note(QStringLiteral("A"), {}), note(QStringLiteral("B"), {}), note(QStringLiteral("C"), {})}, b.build()));
    ASSERT_TRUE(artifact && artifact->file);
    EXPECT_EQ(artifact->title, QStringLiteral("3 Notes"));
    EXPECT_EQ(Written(artifact->content()).pages(), 3);
}

TEST(PdfVisualRenderer, LandscapeAndLetterPaper) {
    const Written pdf(render({note(QStringLiteral("Wide"), paragraphs(2))}, withPdf([](PdfExportOptions& p) {
                                 p.paperSize = PaperSize::letter;
                                 p.orientation = PrintOrientation::landscape;
                             })));
    EXPECT_EQ(pdf.pageSize(), QStringLiteral("792x612"));
}

TEST(PdfVisualRenderer, ABodyThatCannotBeDrawnFailsTheNoteWithTheReason) {
    const auto options = withPdf([](PdfExportOptions& p) { p.customMargins = PageMargins{145, 10, 145, 10}; });
    try {
        render({note(QStringLiteral("Squeezed"), paragraphs(2))}, options);
        FAIL() << "a page without room was written";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("margins"))) << e.what();
    }
}

TEST(PdfVisualRenderer, CancelledBeforeTheFirstNoteWritesNothing) {
    PdfVisualRenderer renderer;
    const auto prepared = waitForTask(renderer.prepare({note(QStringLiteral("X"), paragraphs(2))}, ExportOptions::defaults()));
    CancelToken token;
    token.cancel();
    EXPECT_THROW(PdfVisualRenderer::renderPrepared(prepared, ExportOptions::defaults(), token), CancelledException);
}

TEST(PdfVisualRenderer, TheBodyPictureShowsTheTextAndDecorations) {
    ExportDocument plain = note(QStringLiteral("Deco"), paragraphs(2));
    ExportDocument decorated = plain;
    // A sticky note after the second paragraph, well right of the text's first words.
    decorated.decorations = {decoration(QStringLiteral("d1"), QStringLiteral("after"), QStringLiteral("p1"), 420, 20)};
    const QImage a = Written(render({plain})).picture(1, 50);
    const QImage b = Written(render({decorated})).picture(1, 50);
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());
    // The body is not blank (the title and paragraphs are drawn), and the decorated page differs.
    int dark = 0, differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (qGray(a.pixel(x, y)) < 128) ++dark;
            if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
        }
    EXPECT_GT(dark, 100);
    EXPECT_GT(differing, 100);
}

// ---- Decorations per page ----

TEST(PdfVisualDecorations, DocPositionsSkipBadEntriesAndKeepTheLast) {
    QVariantMap noPos = decoration(QStringLiteral("a"), QStringLiteral("free"), std::nullopt, 0, 0);
    QVariantMap textX = decoration(QStringLiteral("b"), QStringLiteral("free"), std::nullopt, 0, 0);
    textX.insert(QStringLiteral("_export_doc_pos"), QVariantMap{{QStringLiteral("x"), QStringLiteral("1")}, {QStringLiteral("y"), 2}});
    const auto positions = raster::extractDocPositions(
        {noPos, textX, decoration(QStringLiteral("c"), QStringLiteral("free"), std::nullopt, 0, 0, QPointF(1, 2)),
         decoration(QStringLiteral("c"), QStringLiteral("free"), std::nullopt, 0, 0, QPointF(5, 6))});
    EXPECT_EQ(positions.size(), 1);
    EXPECT_EQ(positions.value(QStringLiteral("c")), QPointF(5, 6));
}

TEST(PdfVisualDecorations, ChosenPerPage) {
    QVariantMap broken{{QStringLiteral("id"), QStringLiteral("bad")}, {QStringLiteral("kind"), QStringLiteral("rocket")}};
    const QList<QVariantMap> raw = {
        broken,
        decoration(QStringLiteral("pos"), QStringLiteral("after"), QStringLiteral("elsewhere"), 0, 0, QPointF(10, 2100)),
        decoration(QStringLiteral("here"), QStringLiteral("before"), QStringLiteral("p3"), 0, 12),
        decoration(QStringLiteral("there"), QStringLiteral("after"), QStringLiteral("p9"), 0, 900),
        decoration(QStringLiteral("none"), QStringLiteral("after"), std::nullopt, 0, 0),
        decoration(QStringLiteral("free"), QStringLiteral("free"), std::nullopt, 5, 1500),
    };
    const auto positions = raster::extractDocPositions(raw);
    auto ids = [](const QList<Decoration>& ds) {
        QStringList out;
        for (const Decoration& d : ds) out << d.id;
        return out;
    };
    // With editor pages: (2100 + 40) / 1100 gives page 1 for the recorded one.
    EXPECT_EQ(ids(raster::selectDecorationsForPage(raw, positions, {QStringLiteral("p3")}, 1, 40, 1100, 1000)),
              (QStringList{QStringLiteral("pos"), QStringLiteral("here"), QStringLiteral("free")}));
    EXPECT_EQ(ids(raster::selectDecorationsForPage(raw, positions, {QStringLiteral("p3")}, 0, 40, 1100, 1000)),
              QStringList{QStringLiteral("here")});
    // Without editor pages the recorded one goes by its anchor (a block on no page here).
    EXPECT_EQ(ids(raster::selectDecorationsForPage(raw, positions, {QStringLiteral("p9")}, 1, 40, 0, 1000)),
              (QStringList{QStringLiteral("there"), QStringLiteral("free")}));
}

TEST(PdfVisualDecorations, PlacedOnThePagePicture) {
    const QList<QVariantMap> raw = {
        decoration(QStringLiteral("pos"), QStringLiteral("free"), std::nullopt, 0, 0, QPointF(30, 2100)),
        decoration(QStringLiteral("after"), QStringLiteral("after"), QStringLiteral("b"), 7, 12),
        decoration(QStringLiteral("before"), QStringLiteral("before"), QStringLiteral("b"), 0, 12),
        decoration(QStringLiteral("free"), QStringLiteral("free"), std::nullopt, 4, 2500),
    };
    QList<Decoration> chosen;
    for (const QVariantMap& m : raw) {
        const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(m)).toJson();
        chosen << Decoration::fromJson(json::parseUtf8(text).as_object());
    }
    const QHash<QString, QRectF> rects{{QStringLiteral("b"), QRectF(QPointF(10, 300), QPointF(200, 360))}};
    const raster::PageDecorationGeometry g{20, 40, 1100, QPointF(56.7, 56.7)};
    QHash<QString, QPointF> placed;
    for (const auto& p : raster::placeDecorationsOnPage(chosen, raster::extractDocPositions(raw), rects, 1, 1000, g))
        placed.insert(p.decoration.id, p.position);
    EXPECT_EQ(placed.size(), 3);
    EXPECT_NEAR(placed.value(QStringLiteral("pos")).y(), 2140 - 1100 - 56.7 * 4 / 3, 1e-9);
    EXPECT_NEAR(placed.value(QStringLiteral("pos")).x(), 30 + 20 - 56.7 * 4 / 3, 1e-9);
    EXPECT_EQ(placed.value(QStringLiteral("after")), QPointF(17, 372));
    EXPECT_EQ(placed.value(QStringLiteral("before")), QPointF(10, 288));
    // Page 1 of pictures 1000 high holds no free offset of 2500; page 2 holds it at 500.
    EXPECT_FALSE(placed.contains(QStringLiteral("free")));
    const auto page2 = raster::placeDecorationsOnPage({chosen[3]}, {}, {}, 2, 1000, g);
    ASSERT_EQ(page2.size(), 1u);
    EXPECT_EQ(page2[0].position, QPointF(4, 500));
}

TEST(PdfVisualRenderer, ResolvedPicturesAreDrawnIntoThePage) {
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    ExportBlock image = block(ExportBlockType::image, QString(), QStringLiteral("img"));
    image.data.insert(QStringLiteral("resourceId"), QStringLiteral("pic 1"));
    image.data.insert(QStringLiteral("url"), QStringLiteral("att://pic%201"));
    ExportDocument with = note(QStringLiteral("Pictures"), {image});
    with.resources.insert(ResolvedResource::make(QStringLiteral("pic 1"), png, QStringLiteral("image/png"), 120, 80));
    const ExportDocument without = note(QStringLiteral("Pictures"), {image});
    auto reds = [](const QImage& page) {
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                n += c.red() > 180 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(reds(Written(render({with})).picture(1, 50)), 200);
    EXPECT_EQ(reds(Written(render({without})).picture(1, 50)), 0);
}

// ---- Beside print preview ----

namespace {

ExportDocument longNote() {
    QList<ExportBlock> blocks;
    ExportBlock h = block(ExportBlockType::heading, QStringLiteral("Opening words"), QStringLiteral("h1"));
    h.data.insert(QStringLiteral("level"), 1);
    blocks << h << paragraphs(45);
    ExportBlock table = block(ExportBlockType::table, QString(), QStringLiteral("t1"));
    QVariantList rows;
    const auto cell = [](const QString& t) { return QVariantMap{{QStringLiteral("text"), t}}; };
    for (int r = 0; r < 40; ++r) rows << QVariant(QVariantList{cell(QStringLiteral("row %1").arg(r)), cell(QString::number(r * r))});
    table.data.insert(QStringLiteral("cells"), rows);
    table.data.insert(QStringLiteral("rows"), 40);
    table.data.insert(QStringLiteral("cols"), 2);
    blocks << table;
    ExportBlock h2 = block(ExportBlockType::heading, QStringLiteral("Closing words"), QStringLiteral("h2"));
    h2.data.insert(QStringLiteral("level"), 2);
    blocks << h2 << paragraphs(20);
    return note(QStringLiteral("Beside the preview"), blocks);
}

// The page's content box in pixels at dpi, a pixel in from each side so its edges' anti-aliasing
// stays out.
QRect bodyBoxAt(const raster::PageGeometry& g, int dpi) {
    const double k = dpi / 72.0;
    return QRect(int(g.margins.left() * k) + 1, int(g.margins.top() * k) + 1, int(g.content.width() * k) - 2,
                 int(g.content.height() * k) - 2);
}

// Mean difference (0..255) of the ink in cells of 6 x 6 pixels over the body box of two page
// pictures: lines in the same places agree, whatever the two renderings' anti-aliasing.
double bodyDifference(const QImage& a, const QImage& b, const QRect& body) {
    constexpr int cell = 6;
    double sum = 0;
    int cells = 0;
    for (int y0 = body.top(); y0 + cell <= body.bottom(); y0 += cell)
        for (int x0 = body.left(); x0 + cell <= body.right(); x0 += cell) {
            double inkA = 0, inkB = 0;
            for (int y = y0; y < y0 + cell; ++y)
                for (int x = x0; x < x0 + cell; ++x) {
                    inkA += qGray(a.pixel(x, y));
                    inkB += qGray(b.pixel(x, y));
                }
            sum += std::abs(inkA - inkB) / (cell * cell);
            ++cells;
        }
    return cells ? sum / cells : 0;
}

}  // namespace

TEST(PdfVisualRenderer, PagesAreThePrintPreviewsPagesOfTheSameNote) {
    struct Case {
        const char* name;
        std::function<void(PdfExportOptions&)> change;
    };
    const std::vector<Case> cases = {
        {"A4 default margins", [](PdfExportOptions&) {}},
        {"letter landscape 10 mm", [](PdfExportOptions& p) {
             p.paperSize = PaperSize::letter;
             p.orientation = PrintOrientation::landscape;
             p.customMargins = PageMargins::uniform(10);
         }},
    };
    const ExportDocument doc = longNote();
    for (const Case& c : cases) {
        const ExportOptions options = withPdf(c.change);
        PdfVisualRenderer renderer;
        const auto prepared = waitForTask(renderer.prepare({doc}, options));
        const Written raster(PdfVisualRenderer::renderPrepared(prepared, options, CancelToken()));
        // Print preview's pagination of the same nodes on the same paper.
        const PrintSettings settings(options.pdf.paperSize, options.pdf.orientation, options.pdf.margin,
                                     options.pdf.customMargins);
        PrintContent content;
        content.title = doc.metadata.title;
        content.rich = true;
        // The editor's nodes: the title is the header's, not a paragraph.
        for (const kit::NodePtr& n : prepared.front().nodes)
            if (n->id() != exporting::kExportTitleNodeId) content.nodes.push_back(n);
        content.inputs = prepared.front().inputs;
        content.header.title = doc.metadata.title;
        content.header.updated = doc.metadata.updated.date();
        const print::PrintPagination preview = paginatePrintContent(content, settings);
        ASSERT_GE(preview.pageCount(), 3) << c.name;
        EXPECT_EQ(raster.pages(), preview.pageCount()) << c.name;
        // The page pictures agree with print's own PDF of those pages inside the body box.
        const Written printed(print::printPdfBytes(preview, settings, doc.metadata.title));
        constexpr int dpi = 40;
        const QRect body = bodyBoxAt(raster::pageGeometryOf(options.pdf), dpi);
        const QImage rasterFirst = raster.picture(1, dpi), printFirst = printed.picture(1, dpi);
        const QImage printSecond = printed.picture(2, dpi);
        ASSERT_FALSE(rasterFirst.isNull());
        ASSERT_EQ(rasterFirst.size(), printFirst.size()) << c.name;
        const double same = bodyDifference(rasterFirst, printFirst, body);
        const double other = bodyDifference(rasterFirst, printSecond, body);
        EXPECT_LT(same, 5.0) << c.name;
        // The tolerance tells pages apart: the next page is far off.
        EXPECT_GT(other, 2 * same) << c.name << ": " << same << " vs " << other;
        const QImage rasterLast = raster.picture(preview.pageCount(), dpi);
        EXPECT_LT(bodyDifference(rasterLast, printed.picture(preview.pageCount(), dpi), body), 5.0) << c.name;
    }
}

TEST(PdfVisualRenderer, DecorationsSitWhereThePrintedPagePutsThem) {
    ExportDocument doc = longNote();
    // Sticky notes beside the text: after a paragraph of page 1, before and over ones of page 2.
    doc.decorations = {decoration(QStringLiteral("d1"), QStringLiteral("after"), QStringLiteral("p2"), 300, 10),
                       decoration(QStringLiteral("d2"), QStringLiteral("before"), QStringLiteral("p30"), 280, 4),
                       decoration(QStringLiteral("d3"), QStringLiteral("overlay"), QStringLiteral("p34"), 120, 0)};
    const ExportOptions options = ExportOptions::defaults();
    PdfVisualRenderer renderer;
    const auto prepared = waitForTask(renderer.prepare({doc}, options));
    const Written raster(PdfVisualRenderer::renderPrepared(prepared, options, CancelToken()));
    const PrintSettings settings(options.pdf.paperSize, options.pdf.orientation, options.pdf.margin, options.pdf.customMargins);
    PrintContent content;
    content.rich = true;
    for (const kit::NodePtr& n : prepared.front().nodes)
        if (n->id() != exporting::kExportTitleNodeId) content.nodes.push_back(n);
    content.inputs = prepared.front().inputs;
    content.header.title = doc.metadata.title;
    content.header.updated = doc.metadata.updated.date();
    const Written plain(print::printPdfBytes(paginatePrintContent(content, settings), settings, doc.metadata.title));
    for (const QVariantMap& m : doc.decorations)
        content.decorations << Decoration::fromJson(
            json::parseUtf8(QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact)).as_object());
    const print::PrintPagination preview = paginatePrintContent(content, settings);
    const Written decorated(print::printPdfBytes(preview, settings, doc.metadata.title));
    ASSERT_EQ(raster.pages(), preview.pageCount());
    constexpr int dpi = 40;
    const QRect body = bodyBoxAt(raster::pageGeometryOf(options.pdf), dpi);
    int decoratedPages = 0;
    for (int page = 1; page <= preview.pageCount(); ++page) {
        SCOPED_TRACE(page);
        const QImage withStickers = decorated.picture(page, dpi), bare = plain.picture(page, dpi);
        if (bodyDifference(withStickers, bare, body) == 0) continue;  // no sticker printed here
        ++decoratedPages;
        const QImage r = raster.picture(page, dpi);
        const double same = bodyDifference(r, withStickers, body);
        const double without = bodyDifference(r, bare, body);
        // The raster page matches the printed page with its stickers better than one without.
        EXPECT_LT(same, without) << same << " vs " << without;
        EXPECT_LT(same, 5.0);
    }
    EXPECT_GE(decoratedPages, 2);
}

// ---- Emoji ----

namespace {

// Pixels whose channels stand far apart: the colour emoji face's, as text and rules are grey.
struct Coloured {
    int count = 0;
    int top = -1, bottom = -1;
};
Coloured colouredPixels(const QImage& page) {
    Coloured c;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor p = page.pixelColor(x, y);
            if (std::max({p.red(), p.green(), p.blue()}) - std::min({p.red(), p.green(), p.blue()}) < 80) continue;
            ++c.count;
            if (c.top < 0) c.top = y;
            c.bottom = y;
        }
    return c;
}

ExportBlock tableOf(const QString& cellText) {
    ExportBlock table = block(ExportBlockType::table, QString(), QStringLiteral("t1"));
    const auto cell = [](const QString& t) { return QVariantMap{{QStringLiteral("text"), t}}; };
    table.data.insert(QStringLiteral("cells"), QVariantList{QVariant(QVariantList{cell(QStringLiteral("Mood")), cell(cellText)}),
                                                            QVariant(QVariantList{cell(QStringLiteral("Day")), cell(QStringLiteral("Friday"))})});
    table.data.insert(QStringLiteral("rows"), 2);
    table.data.insert(QStringLiteral("cols"), 2);
    return table;
}

// A note with an emoji in the title, the body or a table cell (or none), the other places in words.
ExportDocument emojiNote(bool title, bool body, bool cell) {
    QList<ExportBlock> blocks{block(ExportBlockType::paragraph,
                                    body ? QStringLiteral("Launch day \U0001F389 is here") : QStringLiteral("Launch day is here"),
                                    QStringLiteral("p1"))};
    // Inline code (a background), an underline and, after the emoji, a struck-through word.
    if (body)
        blocks[0].content.spans = {ExportSpan{ExportSpanType::code, 0, 6, std::nullopt}, ExportSpan{ExportSpanType::underline, 7, 10, std::nullopt},
                                   ExportSpan{ExportSpanType::strikethrough, 17, 21, std::nullopt}};
    for (int i = 0; i < 8; ++i)
        blocks << block(ExportBlockType::paragraph, QStringLiteral("Plain words between the body and the table."),
                        QStringLiteral("f%1").arg(i));
    blocks << tableOf(cell ? QStringLiteral("\U0001F525 hot") : QStringLiteral("hot"));
    return note(title ? QStringLiteral("Party \U0001F381") : QStringLiteral("Party"), blocks);
}

bool colourEmojiFaceInstalled() { return QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")); }

}  // namespace

// The page pictures draw emoji with the colour face, where each was written: the title above
// the body above the table cell, and a note without emoji has no colour at all.
TEST(PdfVisualRenderer, EmojiAreDrawnInColourInTheTitleBodyAndTableCell) {
    if (!colourEmojiFaceInstalled()) GTEST_SKIP() << "fonts-noto-color-emoji not installed";
    EXPECT_EQ(colouredPixels(Written(render({emojiNote(false, false, false)})).picture(1, 100)).count, 0);
    const Coloured title = colouredPixels(Written(render({emojiNote(true, false, false)})).picture(1, 100));
    const Coloured body = colouredPixels(Written(render({emojiNote(false, true, false)})).picture(1, 100));
    const Coloured cell = colouredPixels(Written(render({emojiNote(false, false, true)})).picture(1, 100));
    // An emoji of 14 to 28 pixels at 100 dpi is some hundreds of coloured pixels.
    for (const Coloured& c : {title, body, cell}) EXPECT_GT(c.count, 60);
    EXPECT_LT(title.bottom, body.top);
    EXPECT_LT(body.bottom, cell.top);
    // Each emoji is one glyph's height: the three are drawn once each, not smeared down the page.
    for (const Coloured& c : {title, body, cell}) EXPECT_LT(c.bottom - c.top, 45);
}

// The header band is PDF text: a title's emoji there comes from an outline face (the colour face
// draws nothing on a PDF device), and every face is embedded.
TEST(PdfVisualRenderer, TheHeaderBandsEmojiAreTextInAnOutlineFace) {
    const ExportOptions options = withPdf([](PdfExportOptions& p) {
        p.showHeader = true;
        p.showHeaderOnFirstPage = true;
    });
    const Written pdf(render({emojiNote(true, true, true)}, options));
    EXPECT_TRUE(pdf.pageText(1).contains(QStringLiteral("Party \U0001F381"))) << pdf.pageText(1).toStdString();
    const QString fonts = runReader(QStringLiteral("pdffonts"), {pdf.path});
    EXPECT_FALSE(fonts.contains(QStringLiteral("ColorEmoji"))) << fonts.toStdString();
    if (QFontDatabase::families().contains(QStringLiteral("Symbola"))) {
        EXPECT_TRUE(fonts.contains(QStringLiteral("Symbola"))) << fonts.toStdString();
    }
}

// Printing an emoji first leaves the colour face drawing it on page pictures afterwards. A size
// and an emoji no other test draws, so the face meets them on the printer's device first
// (handed its glyphs, that device once left them blank on every later picture).
TEST(PdfVisualRenderer, PrintingFirstLeavesTheColourFaceDrawingOnPictures) {
    if (!colourEmojiFaceInstalled()) GTEST_SKIP() << "fonts-noto-color-emoji not installed";
    ExportOptions options = ExportOptions::defaults();
    options.editorFontSize = 23;
    const ExportDocument doc = note(QStringLiteral("Squid"), {block(ExportBlockType::paragraph, QStringLiteral("A squid \U0001F991 swims"), QStringLiteral("p1"))});
    PdfVisualRenderer renderer;
    const auto prepared = waitForTask(renderer.prepare({doc}, options));
    const PrintSettings settings(options.pdf.paperSize, options.pdf.orientation, options.pdf.margin, options.pdf.customMargins);
    PrintContent content;
    content.rich = true;
    for (const kit::NodePtr& n : prepared.front().nodes)
        if (n->id() != exporting::kExportTitleNodeId) content.nodes.push_back(n);
    content.inputs = prepared.front().inputs;
    content.header.title = doc.metadata.title;
    const Written printed(print::printPdfBytes(paginatePrintContent(content, settings), settings, doc.metadata.title));
    EXPECT_GT(colouredPixels(printed.picture(1, 100)).count, 40);
    EXPECT_GT(colouredPixels(Written(PdfVisualRenderer::renderPrepared(prepared, options, CancelToken())).picture(1, 100)).count, 40);
}

// An emoji only the colour face has (U+1FAE0, newer than the outline face) in the header band's
// title is drawn there as a picture: the band holds colour, and a title without it none.
TEST(PdfVisualRenderer, TheHeaderBandDrawsAnEmojiOnlyTheColourFaceHas) {
    if (!colourEmojiFaceInstalled()) GTEST_SKIP() << "fonts-noto-color-emoji not installed";
    const ExportOptions options = withPdf([](PdfExportOptions& p) {
        p.showHeader = true;
        p.showHeaderOnFirstPage = true;
    });
    const raster::PageGeometry g = raster::pageGeometryOf(options.pdf);
    const QRect band(0, 0, int(g.pageSize.width() * 100 / 72), int(g.margins.top() * 100 / 72));
    auto bandColour = [&](const QString& title) {
        ExportDocument doc = note(title, {block(ExportBlockType::paragraph, QStringLiteral("Words"), QStringLiteral("p1"))});
        return colouredPixels(Written(render({doc}, options)).picture(1, 100).copy(band)).count;
    };
    EXPECT_EQ(bandColour(QStringLiteral("Melting")), 0);
    EXPECT_GT(bandColour(QStringLiteral("Melting \U0001FAE0")), 10);
}

// Printing paints the same pages on the printer's PDF device, which draws nothing for the colour
// face: its emoji are drawn as pictures in their place, and the face is not embedded.
TEST(PdfVisualRenderer, PrintedPagesDrawTheColourEmojiAsPictures) {
    if (!colourEmojiFaceInstalled()) GTEST_SKIP() << "fonts-noto-color-emoji not installed";
    const ExportOptions options = ExportOptions::defaults();
    const PrintSettings settings(options.pdf.paperSize, options.pdf.orientation, options.pdf.margin, options.pdf.customMargins);
    auto printed = [&](const ExportDocument& doc) {
        PdfVisualRenderer renderer;
        const auto prepared = waitForTask(renderer.prepare({doc}, options));
        PrintContent content;
        content.rich = true;
        for (const kit::NodePtr& n : prepared.front().nodes)
            if (n->id() != exporting::kExportTitleNodeId) content.nodes.push_back(n);
        content.inputs = prepared.front().inputs;
        content.header.title = doc.metadata.title;
        content.header.updated = doc.metadata.updated.date();
        return print::printPdfBytes(paginatePrintContent(content, settings), settings, doc.metadata.title);
    };
    const Written with(printed(emojiNote(true, true, true)));
    const Written without(printed(emojiNote(false, false, false)));
    const Coloured drawn = colouredPixels(with.picture(1, 100));
    EXPECT_GT(drawn.count, 3 * 60);
    EXPECT_EQ(colouredPixels(without.picture(1, 100)).count, 0);
    // The raster PDF's page of the same note has its emoji in the same rows, and the two bodies
    // agree (the code's background, the underline and the strike drawn on paper as on the picture).
    const Written rasterPdf(render({emojiNote(true, true, true)}));
    const Coloured raster = colouredPixels(rasterPdf.picture(1, 100));
    EXPECT_NEAR(drawn.top, raster.top, 3);
    EXPECT_NEAR(drawn.bottom, raster.bottom, 3);
    EXPECT_LT(bodyDifference(with.picture(1, 40), rasterPdf.picture(1, 40), bodyBoxAt(raster::pageGeometryOf(options.pdf), 40)), 3.0);
    // The body's first line up close, where its formats and its emoji are.
    const Coloured line = colouredPixels(Written(render({emojiNote(false, true, false)})).picture(1, 100));
    const QRect box = bodyBoxAt(raster::pageGeometryOf(options.pdf), 100);
    const QRect strip(box.left(), line.top - 10, box.width(), line.bottom - line.top + 20);
    const double lineDifference = bodyDifference(with.picture(1, 100), rasterPdf.picture(1, 100), strip);
    EXPECT_LT(lineDifference, 3.0);
    // The words beside the emoji are drawn too: the page has all the ink of the page without them.
    auto dark = [](const QImage& page) {
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) n += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
        return n;
    };
    EXPECT_GT(dark(with.picture(1, 100)), 0.97 * dark(without.picture(1, 100)));
    // The words beside the pictures stay text.
    const QString text = with.pageText(1);
    for (const QString& want : {QStringLiteral("Party"), QStringLiteral("Launch"), QStringLiteral("day"), QStringLiteral("is here"), QStringLiteral("hot")})
        EXPECT_TRUE(text.contains(want)) << want.toStdString() << " in\n" << text.toStdString();
}

namespace {

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

// A long note's raster PDF in bounded memory: its pages go to a file as they are drawn, one page
// picture at a time, each stored losslessly compressed. A 7.7 MB note of 30,000 paragraphs once
// took 5.2 GB and wrote 4.9 GB (the whole PDF held in memory, page pictures as JPEG). Told by
// sizes: the bytes a page takes in the file, and the artifact carrying a file, not bytes (the
// process's peak growth is printed: it depends on the allocator and the load beside it).
TEST(PdfVisualRenderer, ALongNotesPagesGoToAFileWithinBoundedMemory) {
    PdfVisualRenderer renderer;
    const ExportOptions options = ExportOptions::defaults();
    const auto prepared = [&](int paragraphCount) {
        return waitForTask(renderer.prepare({note(QStringLiteral("Long"), paragraphs(paragraphCount))}, options));
    };
    const auto small = prepared(60);
    const std::shared_ptr<ExportRunFile> warm = PdfVisualRenderer::renderPreparedToFile(small, options, CancelToken());
    const long before = peakResidentKb();
    const auto large = prepared(1200);
    const long prepareKb = peakResidentKb() - before;
    const std::shared_ptr<ExportRunFile> file = PdfVisualRenderer::renderPreparedToFile(large, options, CancelToken());
    const long growthKb = peakResidentKb() - before - prepareKb;
    const Written pdf(file->readAll());
    const int pages = pdf.pages();
    ASSERT_GE(pages, 90);
    const qint64 perPage = file->size() / pages;
    // At this size a 30,000-paragraph note (about 2,600 pages) stays under 1 GB, in a file.
    EXPECT_LT(perPage, 380 * 1024) << perPage;
    EXPECT_LT(perPage * 2600, qint64(1) << 30);
    std::printf("raster PDF: %d pages, %lld bytes a page, peak grew %ld KB\n", pages, (long long)perPage, growthKb);
    EXPECT_TRUE(hasPageNumber(pdf.pageText(pages), pages, pages));
    // The single note's artifact carries the file, not the bytes.
    test::TempDir dir;
    ExportContextBuilder b;
    b.noteIds = QStringList{QStringLiteral("n1")};
    b.format = ExportFormat::pdf;
    b.options = options;
    b.vaultPath = dir.path();
    b.vaultName = QStringLiteral("Vault");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    const ExportArtifact artifact = waitForTask(renderer.renderDocument(note(QStringLiteral("Short"), paragraphs(5)), b.build()));
    EXPECT_FALSE(artifact.bytes);
    ASSERT_TRUE(artifact.file);
    EXPECT_TRUE(artifact.content().startsWith("%PDF-"));
}
