// The vector PDF writer, read back by independent readers: pdftotext for the text, pdfinfo for
// pages, size and information fields, pdftohtml -xml for the outline and the link targets.

#include <gtest/gtest.h>

#include <QFontDatabase>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QtEndian>

#include "config/s.h"
#include "export/pdf_post_pass.h"
#include "export/renderers/pdf_semantic_renderer.h"
#include "export/theme/export_theme.h"
#include "export/typography/pdf_fonts.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/wait_for.h"
#include "written_pdf.h"

using namespace skerrow;

namespace {

using test::runReader;

// The outline, the links and the pictures' places come from pdftohtml.
struct Written : test::WrittenPdf {
    using WrittenPdf::WrittenPdf;
    QString xml() const {
        return runReader(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-i"),
                                                       QStringLiteral("-stdout"), QStringLiteral("-q"), path});
    }
    struct Picture {
        int page = 0;  // 1-based
        QRectF box;    // points from the page's top-left
    };
    // Every picture drawn, with its place (pdftohtml at zoom 1 speaks points).
    std::vector<Picture> pictures() const {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-zoom"), QStringLiteral("1"),
                                              QStringLiteral("-q"), path, dir.file(QStringLiteral("pics"))});
        EXPECT_TRUE(p.waitForFinished(-1));
        QFile f(dir.file(QStringLiteral("pics.xml")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        std::vector<Picture> out;
        int page = 0;
        auto it = QRegularExpression(QStringLiteral("<page number=\"(\\d+)\"|<image top=\"([-\\d.]+)\" "
                                                    "left=\"([-\\d.]+)\" width=\"([\\d.]+)\" height=\"([\\d.]+)\""))
                      .globalMatch(xml);
        while (it.hasNext()) {
            const auto m = it.next();
            if (!m.captured(1).isEmpty()) {
                page = m.captured(1).toInt();
                continue;
            }
            out.push_back({page, QRectF(m.captured(3).toDouble(), m.captured(2).toDouble(), m.captured(4).toDouble(),
                                        m.captured(5).toDouble())});
        }
        return out;
    }
};

ExportBlock block(ExportBlockType type, const QString& text, const QString& id = {}) {
    ExportBlock b;
    b.id = id.isEmpty() ? text.left(8) : id;
    b.type = type;
    b.content.text = text;
    return b;
}

ExportBlock heading(int level, const QString& text) {
    ExportBlock b = block(ExportBlockType::heading, text);
    b.level = level;
    b.data.insert(QStringLiteral("level"), level);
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

ExportSpan linkSpan(int start, int end, const QString& url) {
    ExportSpan s;
    s.type = ExportSpanType::link;
    s.start = start;
    s.end = end;
    s.data = QVariantMap{{QStringLiteral("url"), url}};
    return s;
}

QByteArray png(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x20, 0x80, 0xe0));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

ExportBlock tableBlock(const QList<QStringList>& rows) {
    ExportBlock b = block(ExportBlockType::table, QString(), QStringLiteral("tbl"));
    QVariantList cells;
    for (const QStringList& row : rows) {
        QVariantList r;
        for (const QString& c : row) r.append(QVariantMap{{QStringLiteral("text"), c}});
        cells.append(QVariant(r));
    }
    b.data.insert(QStringLiteral("cells"), cells);
    b.data.insert(QStringLiteral("rows"), int(rows.size()));
    b.data.insert(QStringLiteral("cols"), int(rows.value(0).size()));
    return b;
}

// Page texts, one per page (pdftotext ends each with a form feed).
QStringList pageTexts(const QString& text) {
    QStringList pages = text.split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

QRectF wordBox(const Written& pdf, const QString& word) {
    const QString html =
        runReader(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf.path, QStringLiteral("-")});
    const auto m = QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                                                     "yMax=\"([\\d.]+)\">") +
                                      QRegularExpression::escape(word) + QStringLiteral("<"))
                       .match(html);
    EXPECT_TRUE(m.hasMatch()) << word.toStdString();
    return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
}

QByteArray render(const QList<ExportDocument>& docs, const ExportOptions& options = ExportOptions::defaults()) {
    return PdfSemanticRenderer::renderDocuments(docs, options, CancelToken());
}

}  // namespace

TEST(PdfSemanticRenderer, OneNoteWritesItsTextTitleAndFields) {
    const Written pdf(
        render({note(QStringLiteral("Weekly plan"),
                     {heading(1, QStringLiteral("Goals")),
                      block(ExportBlockType::paragraph, QStringLiteral("Ship the export on Friday.")),
                      block(ExportBlockType::paragraph, QStringLiteral("中文搜索可以找到这段文字，第3章 word0"))})}));
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Weekly plan"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Goals"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ship the export on Friday."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("中文搜索可以找到这段文字，第3章 word0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2024.03.05"))) << text.toStdString();
    EXPECT_EQ(pdf.pages(), 1);
    EXPECT_EQ(pdf.infoField(QStringLiteral("Title")), QStringLiteral("Weekly plan"));
    EXPECT_EQ(pdf.infoField(QStringLiteral("Author")), QStringLiteral("Skerrow Notes"));
    EXPECT_EQ(pdf.infoField(QStringLiteral("Creator")), QStringLiteral("Skerrow Notes Export"));
    EXPECT_TRUE(pdf.info().contains(QStringLiteral("595.28 x 841.89 pts (A4)")) ||
                pdf.info().contains(QStringLiteral("595 x 842 pts (A4)")))
        << pdf.info().toStdString();
}

// Emoji are drawn in the outline emoji face, not dropped, and read back as the emoji they are
// (the writer's own text maps name no glyph above U+FFFF); every face the file uses is embedded
// (pdffonts' "emb" column).
TEST(PdfSemanticRenderer, EmojiAreDrawnFoundAndEveryFontIsEmbedded) {
    const QString heading1 = QStringLiteral("Plans \U0001F680 ahead");
    const QString para = QStringLiteral("Launch day \U0001F389 is here 中文 \U0001F44D\U0001F4CC done");
    const QString cell = QStringLiteral("\U0001F525 hot");
    const Written pdf(render({note(QStringLiteral("Party \U0001F381"),
                                   {heading(1, heading1), block(ExportBlockType::paragraph, para),
                                    tableBlock({{QStringLiteral("Mood"), QStringLiteral("Note")}, {cell, QStringLiteral("ok")}})})}));
    const QStringList rows =
        runReader(QStringLiteral("pdffonts"), {pdf.path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty());
    bool emojiFace = false;
    for (const QString& row : rows) {
        // name type encoding emb sub uni object ID: emb is the fifth field from the end.
        const QStringList f = row.simplified().split(QLatin1Char(' '));
        ASSERT_GE(f.size(), 7) << row.toStdString();
        EXPECT_EQ(f[f.size() - 5], QStringLiteral("yes")) << row.toStdString();
        emojiFace = emojiFace || row.contains(QStringLiteral("Symbola")) || row.contains(QStringLiteral("NotoEmoji"));
    }
    const QStringList installed = QFontDatabase::families();
    if (!installed.contains(QStringLiteral("Symbola")) && !installed.contains(QStringLiteral("Noto Emoji")))
        GTEST_SKIP() << "no outline emoji face installed (fonts-symbola): the colour face draws nothing in a PDF";
    EXPECT_TRUE(emojiFace) << rows.join(QLatin1Char('\n')).toStdString();
    const QString text = pdf.text();
    // The title (bold), a heading, body text and a table cell: each emoji where it was written.
    for (const QString& want : {QStringLiteral("Party \U0001F381"), heading1, para, cell})
        EXPECT_TRUE(text.contains(want)) << want.toStdString() << " in\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0xFFFD))) << text.toStdString();
}

// Emoji the outline face lacks (U+1FAE0, U+1F979) come from the colour face, which the PDF device
// draws nothing for: they are pictures in their place, the words around stay text, the colour
// face is never embedded, and the device never drew its glyphs (having drawn one, it left page
// pictures of this process drawing that glyph blank).
TEST(PdfSemanticRenderer, EmojiOnlyTheColourFaceHasArePicturesBetweenTextWords) {
    const QString colourFace = QStringLiteral("Noto Color Emoji");
    if (!QFontDatabase::families().contains(colourFace)) GTEST_SKIP() << "no colour emoji face installed";
    const QString melting = QStringLiteral("\U0001FAE0"), holding = QStringLiteral("\U0001F979");
    ExportOptions options = ExportOptions::defaults();
    options.pdf.showHeaderOnFirstPage = true;  // the running header repeats the title
    const Written pdf(render({note(QStringLiteral("Faces ") + melting + QStringLiteral(" melt"),
                                   {heading(1, QStringLiteral("Heads ") + melting + QStringLiteral(" meltdown ") + holding +
                                                   QStringLiteral(" tears")),
                                    block(ExportBlockType::paragraph, QStringLiteral("Before ") + melting +
                                                                          QStringLiteral(" between ") + holding +
                                                                          QStringLiteral(" after")),
                                    tableBlock({{QStringLiteral("Mood"), QStringLiteral("Note")},
                                                {QStringLiteral("Cellstart ") + holding + QStringLiteral(" cellend"),
                                                 QStringLiteral("ok")}})})},
                             options));
    for (const QString& row : runReader(QStringLiteral("pdffonts"), {pdf.path}).split(QLatin1Char('\n')).mid(2))
        EXPECT_FALSE(row.contains(QStringLiteral("Color"), Qt::CaseInsensitive)) << row.toStdString();
    const QString text = pdf.text();
    for (const QString& word : {QStringLiteral("Heads"), QStringLiteral("meltdown"), QStringLiteral("tears"),
                                QStringLiteral("Before"), QStringLiteral("between"), QStringLiteral("after")})
        EXPECT_TRUE(text.contains(word)) << word.toStdString() << " in\n" << text.toStdString();
    const double scale = 3;  // pixels per point
    const QImage page = pdf.picture(1, int(72 * scale)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    // Strongly coloured pixels between two words of one line (the text itself is grey or black).
    // The nth occurrence of a word from the page's top (pdftotext's boxes, in points).
    const QString boxes =
        runReader(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf.path, QStringLiteral("-")});
    auto nthBox = [&](const QString& word, int nth) {
        std::vector<QRectF> found;
        auto it = QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                                                    "yMax=\"([\\d.]+)\">") +
                                     QRegularExpression::escape(word) + QStringLiteral("<"))
                      .globalMatch(boxes);
        while (it.hasNext()) {
            const auto m = it.next();
            found.emplace_back(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        }
        std::sort(found.begin(), found.end(), [](const QRectF& x, const QRectF& y) { return x.top() < y.top(); });
        EXPECT_GT(int(found.size()), nth) << word.toStdString();
        return int(found.size()) > nth ? found[size_t(nth)] : QRectF();
    };
    auto colouredBetween = [&](const QString& leftWord, const QString& rightWord, int nth) {
        const QRectF a = nthBox(leftWord, nth), b = nthBox(rightWord, nth);
        int coloured = 0;
        for (int y = int(std::min(a.top(), b.top()) * scale); y < int(std::max(a.bottom(), b.bottom()) * scale); ++y)
            for (int x = int(a.right() * scale) + 1; x < int(b.left() * scale); ++x) {
                const QColor c = page.pixelColor(x, y);
                const int hi = std::max({c.red(), c.green(), c.blue()}), lo = std::min({c.red(), c.green(), c.blue()});
                coloured += hi - lo > 80 ? 1 : 0;
            }
        return coloured;
    };
    const struct {
        const char* left;
        const char* right;
        int nth;  // the title is written twice: the running header above the title block
    } gaps[] = {{"Faces", "melt", 0},     {"Faces", "melt", 1},      {"Heads", "meltdown", 0},
                {"meltdown", "tears", 0}, {"Before", "between", 0}, {"between", "after", 0},
                {"Cellstart", "cellend", 0}};
    for (const auto& g : gaps)
        EXPECT_GT(colouredBetween(QString::fromLatin1(g.left), QString::fromLatin1(g.right), g.nth), 20)
            << g.left << " .. " << g.right << " #" << g.nth;
    // After the export, page pictures in the writer's own faces and sizes (its 720 dpi) still
    // draw these glyphs from the colour face.
    const ExportTheme theme = exportThemeFor(ExportOptions::defaults());
    const BlockStyleMap styles = BlockStyleMap::fromTheme(theme);
    const PdfFontSet fonts = PdfFontService::instance().fontsForTheme(theme);
    const struct {
        QStringList families;
        double points;
        bool bold;
    } faces[] = {{fonts.bodyFamilies, styles.body.fontSize, false}, {fonts.headingFamilies, styles.heading(1).fontSize, true}};
    for (const auto& f : faces)
        for (const QString& emoji : {melting, holding}) {
            const QFont face = PdfFontSet::face(f.families, f.points, f.bold);
            const int side = int(std::lround(3 * f.points * 10));
            QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
            picture.setDotsPerMeterX(int(std::lround(720 / 0.0254)));
            picture.setDotsPerMeterY(int(std::lround(720 / 0.0254)));
            picture.fill(Qt::transparent);
            {
                QPainter p(&picture);
                p.setFont(face);
                p.drawText(QRectF(picture.rect()), Qt::AlignCenter, emoji);
            }
            int inked = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) inked += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
            EXPECT_GT(inked, side) << "U+" << std::hex << emoji.toUcs4().front() << " at " << f.points << " pt";
        }
}

// Such an emoji's picture takes the size its span gives the text: at twice the size, far taller
// (the colour face's pictures do not scale exactly with the size).
TEST(PdfSemanticRenderer, AColourEmojiPictureTakesItsSpansSize) {
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"))) GTEST_SKIP() << "no colour emoji face installed";
    ExportBlock para = block(ExportBlockType::paragraph, QStringLiteral("Small \U0001FAE0 big \U0001FAE0 end"));
    para.content.spans = {ExportSpan{ExportSpanType::fontSize, 13, 14, QVariantMap{{QStringLiteral("scale"), 2.0}}}};
    const Written pdf(render({note(QStringLiteral("Sizes"), {para})}));
    const double scale = 3;
    const QImage page = pdf.picture(1, int(72 * scale)).convertToFormat(QImage::Format_RGB32);
    // The height of the strongly coloured pixels between two words, the line's height around them.
    auto colouredHeight = [&](const QString& leftWord, const QString& rightWord) {
        const QRectF a = wordBox(pdf, leftWord), b = wordBox(pdf, rightWord);
        int top = page.height(), bottom = -1;
        for (int y = int((a.top() - a.height()) * scale); y < int((a.bottom() + a.height()) * scale); ++y)
            for (int x = int(a.right() * scale) + 1; x < int(b.left() * scale); ++x) {
                const QColor c = page.pixelColor(x, y);
                if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        return bottom - top + 1;
    };
    const int small = colouredHeight(QStringLiteral("Small"), QStringLiteral("big"));
    const int big = colouredHeight(QStringLiteral("big"), QStringLiteral("end"));
    ASSERT_GT(small, 10);
    EXPECT_GT(double(big) / small, 1.6) << small << " and " << big << " pixels";
}

// Such an emoji's picture holds 4 pixels a point whatever the device's resolution (pdfimages
// reads each picture's pixels per inch: 288).
TEST(PdfSemanticRenderer, AColourEmojiPictureHoldsFourPixelsAPoint) {
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        GTEST_SKIP() << "no colour emoji face installed";
    const Written pdf(
        render({note(QStringLiteral("Dense"), {block(ExportBlockType::paragraph, QStringLiteral("A \U0001FAE0 b"))})}));
    QList<double> ppi;
    for (const QString& row :
         runReader(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf.path}).split(QLatin1Char('\n')).mid(2)) {
        const QStringList cells = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (cells.size() >= 14 && cells[2] == QLatin1String("image")) ppi << cells[12].toDouble();
    }
    ASSERT_FALSE(ppi.isEmpty());
    for (double p : ppi) EXPECT_NEAR(p, 288, 30);
}

// A glyph is named only from a face whose outline it has: given only faces without emoji, the
// emoji glyph stays unnamed rather than taking a wrong name.
TEST(PdfSemanticRenderer, UnnamedGlyphsAreNamedOnlyFromTheFaceThatDrawsThem) {
    if (!QFontDatabase::families().contains(QStringLiteral("Symbola"))) GTEST_SKIP() << "fonts-symbola not installed";
    const Written pdf(render({note(QStringLiteral("Glyphs"), {block(ExportBlockType::paragraph, QStringLiteral("x \U0001F389 y"))})}));
    QFile f(pdf.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The Symbola subset's program, inflated (Qt writes it deflated, its object right after the descriptor).
    const qsizetype descriptor = bytes.indexOf("+Symbola");
    ASSERT_GE(descriptor, 0);
    const QRegularExpressionMatch ref =
        QRegularExpression(QStringLiteral("/FontFile2 (\\d+) 0 R")).match(QString::fromLatin1(bytes.mid(descriptor, 600)));
    ASSERT_TRUE(ref.hasMatch());
    const qsizetype obj = bytes.indexOf("\n" + ref.captured(1).toLatin1() + " 0 obj");
    ASSERT_GE(obj, 0);
    qsizetype start = bytes.indexOf("stream", obj) + 6;
    while (bytes[start] == '\r' || bytes[start] == '\n') ++start;
    const QByteArray deflated = bytes.mid(start, bytes.indexOf("endstream", start) - start);
    QByteArray sized(4, '\0');
    qToBigEndian<quint32>(quint32(deflated.size() * 16), sized.data());
    const QByteArray program = qUncompress(sized + deflated);
    ASSERT_FALSE(program.isEmpty());
    const QByteArray onlyNotdef = "1 beginbfrange\n<0000> <0000> <0000>\nendbfrange\nendcmap\n";
    const QHash<uint, char32_t> named = nameUnnamedGlyphs(onlyNotdef, program, {QStringLiteral("Symbola")});
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named.begin().value(), char32_t(0x1F389));
    EXPECT_TRUE(nameUnnamedGlyphs(onlyNotdef, program, {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")}).isEmpty());
    // Glyphs the map names already are left alone.
    EXPECT_TRUE(nameUnnamedGlyphs("1 beginbfrange\n<0000> <0001> [<0000> <0041>]\nendbfrange\nendcmap\n", program,
                                  {QStringLiteral("Symbola")})
                    .isEmpty());
    const QByteArray added = addGlyphNames(onlyNotdef, named);
    EXPECT_TRUE(added.contains("1 beginbfchar\n<0001> <D83CDF89>\nendbfchar\nendcmap")) << added.toStdString();
}

// Page 1 of a note of every common block, drawn by pdftoppm, against the picture reviewed when
// it was made (tests/fixtures/export/vector_all_blocks.png): the ink per cell of 6 x 6 pixels
// agrees within a tolerance, so a block moved, lost, recoloured or restyled shows. With
// SKERROW_UPDATE_REFERENCE set the picture is written anew (and must be looked at).
TEST(PdfSemanticRenderer, AllBlocksPageMatchesItsReviewedPicture) {
    ExportBlock linked = block(ExportBlockType::paragraph, QStringLiteral("A paragraph with bold words and a link to read."));
    linked.content.spans = {ExportSpan{ExportSpanType::bold, 17, 21, std::nullopt}, linkSpan(34, 37, QStringLiteral("https://example.com"))};
    ExportBlock code = block(ExportBlockType::codeBlock, QStringLiteral("def greet(name):\n    return 'hi ' + name  # say it"));
    code.data.insert(QStringLiteral("language"), QStringLiteral("python"));
    ExportBlock done = block(ExportBlockType::todoItem, QStringLiteral("A ticked task"));
    done.data.insert(QStringLiteral("checked"), true);
    ExportBlock image = block(ExportBlockType::image, QString(), QStringLiteral("img"));
    image.data.insert(QStringLiteral("resourceId"), QStringLiteral("pic"));
    image.data.insert(QStringLiteral("alt"), QStringLiteral("A blue picture"));
    image.data.insert(QStringLiteral("width"), 160);
    ExportDocument doc = note(QStringLiteral("All blocks 全部块"),
                              {heading(1, QStringLiteral("Heading one 标题")), linked,
                               block(ExportBlockType::paragraph, QStringLiteral("中文段落：搜索可以找到这些文字。")),
                               block(ExportBlockType::listItem, QStringLiteral("A bullet item")), done,
                               block(ExportBlockType::todoItem, QStringLiteral("An open task")),
                               block(ExportBlockType::blockquote, QStringLiteral("A quoted sentence.")), code,
                               tableBlock({{QStringLiteral("Name"), QStringLiteral("Qty")}, {QStringLiteral("Apples"), QStringLiteral("7")},
                                           {QStringLiteral("Pears"), QStringLiteral("3")}}),
                               block(ExportBlockType::hr, QString()), image});
    doc.resources.insert(ResolvedResource::make(QStringLiteral("pic"), png(160, 100), QStringLiteral("image/png"), 160, 100));
    const Written pdf(render({doc}));
    const QImage page = pdf.picture(1, 30).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    const QString reference = QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/export/vector_all_blocks.png");
    if (qEnvironmentVariableIsSet("SKERROW_UPDATE_REFERENCE")) {
        ASSERT_TRUE(page.save(reference));
        GTEST_SKIP() << "reference written: " << reference.toStdString();
    }
    const QImage reviewed = QImage(reference).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reviewed.isNull()) << reference.toStdString();
    ASSERT_EQ(page.size(), reviewed.size());
    constexpr int cell = 6;
    double worst = 0, sum = 0;
    int cells = 0;
    for (int y0 = 0; y0 + cell <= page.height(); y0 += cell)
        for (int x0 = 0; x0 + cell <= page.width(); x0 += cell) {
            double d = 0;
            for (int y = y0; y < y0 + cell; ++y)
                for (int x = x0; x < x0 + cell; ++x) {
                    const QColor a = page.pixelColor(x, y), b = reviewed.pixelColor(x, y);
                    d += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
                }
            d /= 3.0 * cell * cell;
            worst = std::max(worst, d);
            sum += d;
            ++cells;
        }
    EXPECT_LT(sum / cells, 2.0);
    EXPECT_LT(worst, 40.0);
}

TEST(PdfSemanticRenderer, EveryBlockKindLeavesItsTextAsText) {
    auto with = [](ExportBlock b, const QString& key, const QVariant& v) {
        b.data.insert(key, v);
        return b;
    };
    ExportBlock ordered = with(block(ExportBlockType::listItem, QStringLiteral("Ordered second")),
                               QStringLiteral("listType"), QStringLiteral("ordered"));
    ordered.listNumber = 2;
    ExportBlock collapsible = block(ExportBlockType::collapsible, QStringLiteral("Hidden body text"));
    collapsible.data.insert(QStringLiteral("title"),
                            QVariantMap{{QStringLiteral("text"), QStringLiteral("Fold title")}});
    struct Case {
        ExportBlock block;
        QString expected;  // found in the page text, in this form
    };
    const QList<Case> cases = {
        {block(ExportBlockType::paragraph, QStringLiteral("Plain paragraph")), QStringLiteral("Plain paragraph")},
        {heading(2, QStringLiteral("Second level")), QStringLiteral("Second level")},
        {block(ExportBlockType::codeBlock, QStringLiteral("int main() {\n    return 0;\n}")),
         QStringLiteral("return 0;")},
        {with(block(ExportBlockType::mathBlock, QString()), QStringLiteral("latex"), QStringLiteral("E = mc^2")),
         QStringLiteral("E = mc^2")},
        {block(ExportBlockType::blockquote, QStringLiteral("Quoted words")), QStringLiteral("Quoted words")},
        {block(ExportBlockType::listItem, QStringLiteral("Bullet item")), QStringLiteral("Bullet item")},
        {ordered, QStringLiteral("2. Ordered second")},
        {with(block(ExportBlockType::todoItem, QStringLiteral("Done task")), QStringLiteral("checked"), true),
         QStringLiteral("Done task")},
        {tableBlock({{QStringLiteral("Name"), QStringLiteral("Qty")}, {QStringLiteral("Apples"), QStringLiteral("7")}}),
         QStringLiteral("Apples")},
        {collapsible, QStringLiteral("Fold title")},
        {collapsible, QStringLiteral("Hidden body text")},
        {block(ExportBlockType::embed, QStringLiteral("![[Other note]]")), QStringLiteral("![[Other note]]")},
        {with(block(ExportBlockType::diagram, QString()), QStringLiteral("code"), QStringLiteral("graph TD; A-->B")),
         QStringLiteral("graph TD; A-->B")},
        {block(ExportBlockType::raw, QStringLiteral("Raw markdown kept")), QStringLiteral("Raw markdown kept")},
        // A picture whose bytes are missing names itself instead of vanishing.
        {with(block(ExportBlockType::image, QString(), QStringLiteral("img")), QStringLiteral("resourceId"),
              QStringLiteral("gone.png")),
         QStringLiteral("[gone.png]")},
    };
    QList<ExportBlock> blocks;
    for (const Case& c : cases) blocks.append(c.block);
    blocks.append(block(ExportBlockType::hr, QString(), QStringLiteral("hr")));
    blocks.append(block(ExportBlockType::paragraph, QStringLiteral("After the rule")));
    const Written pdf(render({note(QStringLiteral("Kinds"), blocks)}));
    const QString text = pdf.text().simplified();
    for (const Case& c : cases)
        EXPECT_TRUE(text.contains(c.expected)) << valueName(c.block.type).toStdString() << ": " << text.toStdString();
    // In the notes' order.
    EXPECT_LT(text.indexOf(QStringLiteral("Plain paragraph")), text.indexOf(QStringLiteral("Quoted words")));
    EXPECT_LT(text.indexOf(QStringLiteral("Quoted words")), text.indexOf(QStringLiteral("After the rule")));
}

// The post-pass's update is a sound file to an independent reader: poppler reads the pages,
// the outline, links and the repaired text maps without a syntax error or warning (it reports
// a broken cross-reference section or object on its error stream and repairs it silently).
TEST(PdfSemanticRenderer, TheUpdatedFileReadsWithoutAnyComplaint) {
    ExportBlock linked = block(ExportBlockType::paragraph, QStringLiteral("See the guide now"));
    linked.content.spans.append(linkSpan(8, 12, QStringLiteral("https://example.com/guide")));
    QList<ExportBlock> blocks{heading(1, QStringLiteral("Alpha 文字")), linked, heading(2, QStringLiteral("Beta"))};
    for (int i = 0; i < 80; ++i) blocks << block(ExportBlockType::paragraph, QStringLiteral("中文段落 paragraph %1").arg(i));
    const Written pdf(render({note(QStringLiteral("Sound file"), blocks), note(QStringLiteral("Second"), {heading(1, QStringLiteral("Gamma"))})}));
    ASSERT_GE(pdf.pages(), 3);
    const std::vector<std::pair<QString, QStringList>> readers = {
        {QStringLiteral("pdfinfo"), {pdf.path}},
        {QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf.path, QStringLiteral("-")}},
        {QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-i"), QStringLiteral("-stdout"), QStringLiteral("-q"), pdf.path}},
        {QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-png"), pdf.path, pdf.dir.file(QStringLiteral("s"))}},
    };
    for (const auto& [program, args] : readers) {
        QProcess p;
        p.start(program, args);
        ASSERT_TRUE(p.waitForFinished(-1)) << program.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString();
        const QString complaints = QString::fromUtf8(p.readAllStandardError()).trimmed();
        EXPECT_TRUE(complaints.isEmpty()) << program.toStdString() << ": " << complaints.toStdString();
    }
}

TEST(PdfSemanticRenderer, HeadingsBecomeNestedOutlineEntries) {
    const Written pdf(
        render({note(QStringLiteral("Outline"),
                     {heading(1, QStringLiteral("Alpha")), block(ExportBlockType::paragraph, QStringLiteral("a")),
                      heading(2, QStringLiteral("Alpha one")), heading(3, QStringLiteral("Alpha one deep")),
                      heading(2, QStringLiteral("Alpha two")), heading(1, QStringLiteral("Beta 中文")),
                      block(ExportBlockType::paragraph, QStringLiteral("b"))})}));
    const QString xml = pdf.xml();
    // pdftohtml writes <outline> with nested <outline> for children.
    const qsizetype start = xml.indexOf(QStringLiteral("<outline>"));
    ASSERT_GE(start, 0) << xml.toStdString();
    QString outline = xml.mid(start);
    outline = outline.left(outline.lastIndexOf(QStringLiteral("</outline>")) + 10);
    outline.remove(QRegularExpression(QStringLiteral("\\s*page=\"\\d+\"")));
    outline.remove(QRegularExpression(QStringLiteral("\\s+")));
    EXPECT_EQ(outline,
              QStringLiteral("<outline><item>Alpha</item><outline><item>Alphaone</item><outline><item>"
                             "Alphaonedeep</item></outline><item>Alphatwo</item></outline><item>Beta中文</item>"
                             "</outline>"))
        << outline.toStdString();
    EXPECT_EQ(pdf.info().contains(QStringLiteral("Syntax Error")), false);
}

TEST(PdfSemanticRenderer, OnlyWebAndMailLinksBecomeAnnotations) {
    ExportBlock p = block(ExportBlockType::paragraph, QStringLiteral("web mail script file share"));
    p.content.spans = {linkSpan(0, 2, QStringLiteral("https://example.com/a?b=1")),
                       linkSpan(4, 7, QStringLiteral("mailto:someone@example.com")),
                       linkSpan(9, 14, QStringLiteral("javascript:alert(1)")),
                       linkSpan(16, 19, QStringLiteral("file:///etc/passwd")),
                       linkSpan(21, 25, QStringLiteral("\\\\server\\share"))};
    const Written pdf(render({note(QStringLiteral("Links"), {p})}));
    const QString xml = pdf.xml();
    QStringList hrefs;
    auto it = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).globalMatch(xml);
    while (it.hasNext()) hrefs << it.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    hrefs.removeDuplicates();
    EXPECT_EQ(hrefs,
              (QStringList{QStringLiteral("https://example.com/a?b=1"), QStringLiteral("mailto:someone@example.com")}))
        << xml.toStdString();
    // The unsafe ones stay as their words.
    EXPECT_TRUE(pdf.text().simplified().contains(QStringLiteral("web mail script file share")));
}

TEST(PdfSemanticRenderer, UnsafeSchemesAreNotLinks) {
    const struct {
        const char* url;
        bool safe;
    } cases[] = {{"https://example.com", true},
                 {"HTTP://EXAMPLE.COM/x", true},
                 {"mailto:a@b.c", true},
                 {"javascript:alert(1)", false},
                 {"file:///etc/passwd", false},
                 {"\\\\host\\share", false},
                 {"http://", false},
                 {"", false},
                 {"data:text/html,<b>x</b>", false},
                 {"qv://note/1", false}};
    for (const auto& c : cases) EXPECT_EQ(isSafeLinkUrl(QString::fromLatin1(c.url)), c.safe) << c.url;
}

TEST(PdfSemanticRenderer, ChineseIdeographsSharingARadicalGlyphAreFound) {
    // Every ideograph that the CJK face draws with the glyph of a radical or compatibility code
    // point: the text map must name the ideograph, or a search for it finds nothing.
    QFont face(QStringLiteral("Noto Sans CJK SC"));
    const QRawFont raw = QRawFont::fromFont(face);
    ASSERT_TRUE(raw.isValid());
    QString shared;
    for (char32_t c = 0x2E80; c <= 0xFAFF; ++c) {
        if (c == 0x2FE0) c = 0xF900;
        const QString one = QString::fromUcs4(&c, 1);
        const QString ideograph = one.normalized(QString::NormalizationForm_KC);
        if (ideograph == one || ideograph.size() != 1) continue;
        const QList<quint32> a = raw.glyphIndexesForString(one), b = raw.glyphIndexesForString(ideograph);
        if (!a.isEmpty() && !b.isEmpty() && a[0] != 0 && a[0] == b[0] && !shared.contains(ideograph))
            shared += ideograph;
    }
    ASSERT_GT(shared.size(), 20) << "the face shares no glyphs: the fixture tests nothing";
    const Written pdf(
        render({note(QStringLiteral("中文"), {block(ExportBlockType::paragraph, shared),
                                              block(ExportBlockType::paragraph, QStringLiteral("中文笔记"))})}));
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(QStringLiteral("中文笔记"))) << text.toStdString();
    QString missing;
    for (QChar c : shared)
        if (!text.contains(c)) missing += c;
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " of " << shared.size()
                                   << " not found: " << missing.toStdString();
}

TEST(PdfSemanticRenderer, TextMapRepairRewritesRadicalsOnly) {
    const QByteArray cmap =
        "2 beginbfchar\n<0001> <2F42>\n<0002> <0041>\nendbfchar\n"
        "1 beginbfrange\n<0010> <0012> <2F00>\nendbfrange\n";
    bool changed = false;
    const QByteArray fixed = repairToUnicodeMap(cmap, &changed);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(fixed.contains("<0001> <6587>")) << fixed.toStdString();  // 文
    EXPECT_TRUE(fixed.contains("<0002> <0041>"));
    // U+2F00..2F02 are 一 丨 丶: the range written out.
    EXPECT_TRUE(fixed.contains("<0010> <0012> [<4E00><4E28><4E36>]")) << fixed.toStdString();
    // Ligatures give their letters back; a radical without a decomposition takes the face's
    // ideograph when one is named.
    const QByteArray lig = "2 beginbfchar\n<0005> <FB01>\n<0006> <2E90>\nendbfchar\n";
    const QByteArray ligFixed = repairToUnicodeMap(lig, &changed, {{char32_t(0x2E90), char32_t(0x5C22)}});
    EXPECT_TRUE(ligFixed.contains("<0005> <00660069>")) << ligFixed.toStdString();
    EXPECT_TRUE(ligFixed.contains("<0006> <5C22>")) << ligFixed.toStdString();
    const QByteArray clean = "1 beginbfchar\n<0001> <6587>\nendbfchar\n";
    EXPECT_EQ(repairToUnicodeMap(clean, &changed), clean);
    EXPECT_FALSE(changed);
}

TEST(PdfSemanticRenderer, NothingTooBigEndsTheRun) {
    ExportDocument d = note(QStringLiteral("Big things"), {});
    ExportBlock img = block(ExportBlockType::image, QString(), QStringLiteral("tall"));
    img.data.insert(QStringLiteral("resourceId"), QStringLiteral("tall.png"));
    d.resources.insert(
        ResolvedResource::make(QStringLiteral("tall.png"), png(200, 3000), QStringLiteral("image/png"), 200, 3000));
    d.blocks.append(img);
    d.blocks.append(block(ExportBlockType::paragraph, QStringLiteral("After the picture")));
    QStringList words;
    for (int i = 0; i < 1500; ++i) words << QStringLiteral("word%1").arg(i);
    d.blocks.append(tableBlock(
        {{QStringLiteral("Head A"), QStringLiteral("Head B")}, {words.join(u' '), QStringLiteral("short")}}));
    d.blocks.append(block(ExportBlockType::codeBlock, QStringList(300, QStringLiteral("line of code")).join(u'\n')));
    const Written pdf(render({d}));
    const QString text = pdf.text();
    // The 3,000-pixel picture is fitted into 0.7 of the content box's height, its aspect kept,
    // on the first page with the paragraph after it.
    const QStringList pages = pageTexts(text);
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("After the picture"))) << pages[0].toStdString();
    const auto pics = pdf.pictures();
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_EQ(pics[0].page, 1);
    EXPECT_NEAR(pics[0].box.height(), 0.7 * (841.89 - 68 - 68), 0.6);
    EXPECT_NEAR(pics[0].box.width() / pics[0].box.height(), 200.0 / 3000.0, 0.002);
    EXPECT_LT(pics[0].box.bottom(), 841.89 - 68);
    // The tall row's text is all there, split between pages.
    const QString flat = text.simplified();
    for (int i : {0, 700, 1499}) EXPECT_TRUE(flat.contains(QStringLiteral("word%1").arg(i))) << i;
    EXPECT_EQ(flat.count(QStringLiteral("line of code")), 300);
    EXPECT_GT(pdf.pages(), 4);
}

TEST(PdfSemanticRenderer, TableHeaderRepeatsOnEveryPageItSpans) {
    QList<QStringList> rows{{QStringLiteral("Column Head"), QStringLiteral("Value")}};
    for (int i = 0; i < 120; ++i) rows.append({QStringLiteral("row %1").arg(i), QString::number(i * i)});
    const Written pdf(render({note(QStringLiteral("Table"), {tableBlock(rows)})}));
    const QStringList pages = pageTexts(pdf.text());
    ASSERT_GE(pages.size(), 2);
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i].count(QStringLiteral("Column Head")), 1) << "page " << i + 1;
    EXPECT_TRUE(pages.back().contains(QStringLiteral("row 119")));
}

TEST(PdfSemanticRenderer, AHeadingStaysWithTheBlockAfterIt) {
    // Push the heading down a line at a time across the page end: it never ends a page alone.
    for (int before = 30; before < 60; ++before) {
        QList<ExportBlock> blocks;
        for (int i = 0; i < before; ++i)
            blocks.append(block(ExportBlockType::paragraph, QStringLiteral("filler %1").arg(i)));
        blocks.append(heading(2, QStringLiteral("Kept heading")));
        blocks.append(block(ExportBlockType::paragraph, QStringLiteral("Body after heading")));
        const QStringList pages = pageTexts(Written(render({note(QStringLiteral("Keep"), blocks)})).text());
        int headingPage = -1, bodyPage = -1;
        for (int p = 0; p < pages.size(); ++p) {
            if (pages[p].contains(QStringLiteral("Kept heading"))) headingPage = p;
            if (pages[p].contains(QStringLiteral("Body after heading"))) bodyPage = p;
        }
        ASSERT_GE(headingPage, 0);
        EXPECT_EQ(headingPage, bodyPage) << before << " paragraphs before";
    }
}

TEST(PdfSemanticRenderer, NotesOfOneFileStartOnFreshPagesWithTheirOwnHeader) {
    auto filled = [](const QString& title, int paragraphs) {
        QList<ExportBlock> blocks;
        for (int i = 0; i < paragraphs; ++i)
            blocks.append(block(ExportBlockType::paragraph, title + QStringLiteral(" paragraph %1").arg(i)));
        return note(title, blocks);
    };
    const ExportDocument a = filled(QStringLiteral("Alpha"), 1), b = filled(QStringLiteral("Bravo"), 60),
                         c = filled(QStringLiteral("Charlie"), 1);
    const Written one(render({b}));
    const int bPages = one.pages();
    ASSERT_GE(bPages, 2);
    const Written pdf(render({a, b, c}));
    EXPECT_EQ(pdf.pages(), 1 + bPages + 1);
    EXPECT_EQ(pdf.infoField(QStringLiteral("Title")), QStringLiteral("Exported Notes"));
    const QStringList pages = pageTexts(pdf.text());
    ASSERT_EQ(pages.size(), 2 + bPages);
    // Page 1: no running header, so the title once; Bravo's first page: its header and its title.
    EXPECT_EQ(pages[0].count(QStringLiteral("Alpha")), 2);  // the title and "Alpha paragraph 0"
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Bravo paragraph 0")));
    EXPECT_FALSE(pages[1].contains(QStringLiteral("Alpha")));
    EXPECT_TRUE(pages.back().contains(QStringLiteral("Charlie paragraph 0")));
    // Page numbers count through the whole file.
    EXPECT_TRUE(pages.back().contains(QString::number(2 + bPages)));
}

TEST(PdfSemanticRenderer, CancelStopsALongNoteBetweenPages) {
    QList<ExportBlock> blocks;
    for (int i = 0; i < 3000; ++i) blocks.append(block(ExportBlockType::paragraph, QStringLiteral("line %1").arg(i)));
    CancelToken token;
    int seen = 0;
    EXPECT_THROW(
        PdfSemanticRenderer::renderDocuments({note(QStringLiteral("Long"), blocks)}, ExportOptions::defaults(), token,
                                             [&](int pages) {
                                                 seen = pages;
                                                 if (pages == 50) token.cancel();
                                             }),
        CancelledException);
    EXPECT_EQ(seen, 50);
}

TEST(PdfSemanticRenderer, PageSetupFollowsTheOptions) {
    ExportOptions o = ExportOptions::defaults();
    PdfExportOptions pdf = o.pdf;
    pdf.paperSize = PaperSize::letter;
    pdf.orientation = PrintOrientation::landscape;
    o = o.copyWith({.pdf = pdf});
    const Written written(
        render({note(QStringLiteral("Wide"), {block(ExportBlockType::paragraph, QStringLiteral("x"))})}, o));
    EXPECT_TRUE(written.info().contains(QStringLiteral("792 x 612 pts"))) << written.info().toStdString();
}

TEST(PdfSemanticRenderer, AsEditorColoursPaintThePaperUnderEverything) {
    ExportOptions o = ExportOptions::defaults().copyWith({.colorMode = ExportColorMode::asEditor,
                                                          .paperColorHex = QStringLiteral("#202020"),
                                                          .inkColorHex = QStringLiteral("#e0e0e0")});
    const Written pdf(
        render({note(QStringLiteral("深色笔记 Dark"),
                     {heading(1, QStringLiteral("标题 Heading")),
                      block(ExportBlockType::paragraph, QStringLiteral("正文在深色纸上 body on dark paper"))})},
               o));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("正文在深色纸上 body on dark paper")));
    const QImage page = pdf.picture(1, 20);
    ASSERT_FALSE(page.isNull());
    // The margins too: the corner is paper, not white.
    EXPECT_EQ(QColor(page.pixel(1, 1)), QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(QColor(page.pixel(page.width() - 2, page.height() - 2)), QColor(0x20, 0x20, 0x20));
    // Without the mode the page stays white.
    const Written plain(render({note(QStringLiteral("Light"), {})}));
    EXPECT_EQ(QColor(plain.picture(1, 20).pixel(1, 1)), QColor(Qt::white));
}

TEST(PdfSemanticRenderer, TableCellsKeepTheirAlignment) {
    ExportBlock t = tableBlock({{QStringLiteral("Lefty"), QStringLiteral("Middle"), QStringLiteral("Righty")},
                                {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}});
    QVariantList rows = t.data.value(QStringLiteral("cells")).toList();
    QVariantList head = rows[0].toList();
    const char* aligns[] = {"left", "center", "right"};
    for (int c = 0; c < 3; ++c) {
        QVariantMap m = head[c].toMap();
        m.insert(QStringLiteral("align"), QString::fromLatin1(aligns[c]));
        head[c] = m;
    }
    rows[0] = head;
    t.data.insert(QStringLiteral("cells"), rows);
    t.data.insert(QStringLiteral("columnWidths"), QVariantList{1, 1, 1});
    const Written pdf(render({note(QStringLiteral("Aligned"), {t})}));
    // Word boxes from pdftotext: each word's left and right edge in points.
    const QString html =
        runReader(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf.path, QStringLiteral("-")});
    auto box = [&html](const QString& word) {
        const auto m =
            QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\"[^>]*>") + word +
                               QStringLiteral("<"))
                .match(html);
        EXPECT_TRUE(m.hasMatch()) << word.toStdString();
        return std::pair<double, double>{m.captured(1).toDouble(), m.captured(2).toDouble()};
    };
    // A4 with standard margins: content from 74 to 533.28, three columns of 153.09.
    const double left = 74, col = (595.28 - 74 - 62) / 3, pad = 8;
    const auto [l0, l1] = box(QStringLiteral("Lefty"));
    const auto [m0, m1] = box(QStringLiteral("Middle"));
    const auto [r0, r1] = box(QStringLiteral("Righty"));
    EXPECT_NEAR(l0, left + pad, 1.5);
    EXPECT_NEAR((m0 + m1) / 2, left + col * 1.5, 1.5);
    EXPECT_NEAR(r1, left + col * 3 - pad, 1.5);
    (void)l1;
    (void)r0;
}

namespace {

// A4 with the standard margins: the content box.
constexpr double kLeft = 74, kTop = 68, kContentW = 595.28 - 74 - 62, kContentH = 841.89 - 68 - 68;

ExportSpan mathSpan(int start, int end, const QString& latex) {
    ExportSpan s;
    s.type = ExportSpanType::mathInline;
    s.start = start;
    s.end = end;
    s.data = QVariantMap{{QStringLiteral("latex"), latex}};
    return s;
}

ExportBlock withData(ExportBlock b, const QString& key, const QVariant& v) {
    b.data.insert(key, v);
    return b;
}


// On dark paper the colours left unnamed (the title, tag chips' text, bullets) take the ink and
// the fixed light fills (code, table header) the theme's own, so the ink's text reads on them;
// on white paper they stay black on the fixed fills.
TEST(PdfSemanticRenderer, OnDarkPaperTheTitleBulletsCodeAndTableHeaderRead) {
    ExportOptions dark = ExportOptions::defaults().copyWith({.colorMode = ExportColorMode::asEditor,
                                                             .paperColorHex = QStringLiteral("#202020")});
    ExportOptions light = ExportOptions::defaults();
    // The running header on page 1 too: its title is the note's title a second time.
    for (ExportOptions* o : {&dark, &light}) {
        o->pdf.showHeader = true;
        o->pdf.showHeaderOnFirstPage = true;
    }
    ExportDocument doc = note(QStringLiteral("Nightfall"), {block(ExportBlockType::listItem, QStringLiteral("Bulleted")),
                                                            block(ExportBlockType::codeBlock, QStringLiteral("plaincode")),
                                                            tableBlock({{QStringLiteral("Headcell"), QStringLiteral("B")},
                                                                        {QStringLiteral("1"), QStringLiteral("2")}})});
    doc.metadata.tags = {QStringLiteral("evening")};
    const int dpi = 144;
    // Light and dark pixels in a box given in points.
    auto tones = [dpi](const QImage& page, const QRectF& box) {
        std::pair<int, int> lightDark{0, 0};
        for (int y = int(box.top() * dpi / 72); y < int(box.bottom() * dpi / 72); ++y)
            for (int x = int(box.left() * dpi / 72); x < int(box.right() * dpi / 72); ++x) {
                const int g = qGray(page.pixel(x, y));
                if (g > 160) ++lightDark.first;
                if (g < 80) ++lightDark.second;
            }
        return lightDark;
    };
    struct Case {
        const char* name;
        ExportOptions options;
        bool inkIsLight;
    };
    for (const Case& c : {Case{"dark paper", dark, true}, Case{"white paper", light, false}}) {
        const Written pdf(render({doc}, c.options));
        const QImage page = pdf.picture(1, dpi);
        ASSERT_FALSE(page.isNull()) << c.name;
        // Every "Nightfall": the running header's and the title block's.
        const QString bbox =
            runReader(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf.path, QStringLiteral("-")});
        std::vector<QRectF> titles;
        auto it = QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">Nightfall<"))
                      .globalMatch(bbox);
        while (it.hasNext()) {
            const auto m = it.next();
            titles.emplace_back(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        }
        ASSERT_EQ(titles.size(), 2u) << c.name;
        const QRectF word = wordBox(pdf, QStringLiteral("Bulleted"));
        const QRectF chip = wordBox(pdf, QStringLiteral("evening"));
        const QRectF bullet(word.left() - 16, word.top(), 15, word.height());
        const QRectF code = wordBox(pdf, QStringLiteral("plaincode"));
        const QRectF header = wordBox(pdf, QStringLiteral("Headcell"));
        for (const auto& [what, box] : {std::pair{"header title", titles[0]}, std::pair{"title", titles[1]},
                                        std::pair{"bullet", bullet}, std::pair{"chip", chip},
                                        std::pair{"code", code}, std::pair{"table header", header}}) {
            const auto [light, darkPixels] = tones(page, box);
            // The strokes are the minority tone inside their box.
            if (c.inkIsLight) {
                EXPECT_GT(light, 4) << c.name << " " << what;
                EXPECT_GT(darkPixels, light) << c.name << " " << what;
            } else {
                EXPECT_GT(darkPixels, 4) << c.name << " " << what;
            }
        }
    }
}

PdfDiagramPicture diagramResult(int pw, int ph, std::optional<double> w, std::optional<double> h) {
    return PdfDiagramPicture{png(pw, ph), w, h};
}

}  // namespace

TEST(PdfSemanticRenderer, FormulasAreDrawnAsTheirPicturesInBlocksAndInText) {
    ExportBlock para = block(ExportBlockType::paragraph, QStringLiteral("Energy x^2 follows here"), QStringLiteral("p"));
    para.content.spans = {mathSpan(7, 9, QStringLiteral(" x^2 "))};
    const ExportDocument doc = note(
        QStringLiteral("Maths"),
        {withData(block(ExportBlockType::mathBlock, QString(), QStringLiteral("m")), QStringLiteral("latex"),
                  QStringLiteral("  \\frac{a}{b} + c  ")),
         para});
    // The real typesetter, on this (the UI) thread, as the writer's run does before its worker.
    const PdfPictures pictures = waitForTask(PdfSemanticRenderer::preparePictures({doc}, ExportOptions::defaults()));
    ASSERT_TRUE(pictures.formulas.contains(QStringLiteral("block:\\frac{a}{b} + c")));
    ASSERT_TRUE(pictures.formulas.contains(QStringLiteral("inline:x^2")));
    const typography::MathImageResult& blockPic = pictures.formulas[QStringLiteral("block:\\frac{a}{b} + c")];
    const typography::MathImageResult& inlinePic = pictures.formulas[QStringLiteral("inline:x^2")];

    const Written pdf(PdfSemanticRenderer::renderDocuments({doc}, ExportOptions::defaults(), CancelToken(), {}, pictures));
    const QString text = pdf.text().simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Energy"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("follows here"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("LaTeX:"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("$x^2$"))) << text.toStdString();
    const auto pics = pdf.pictures();
    ASSERT_EQ(pics.size(), 2u);
    // The block formula at its own size, centred across the content box.
    const QRectF b = pics[0].box;
    EXPECT_NEAR(b.width(), blockPic.width, 0.6);
    EXPECT_NEAR(b.height(), blockPic.height, 0.6);
    EXPECT_NEAR(b.center().x(), kLeft + kContentW / 2, 1.0);
    // The inline one 1.2 times the body size high, its aspect kept, between the words around it.
    const QRectF i = pics[1].box;
    EXPECT_NEAR(i.height(), 1.2 * 11, 0.6);
    EXPECT_NEAR(i.width(), inlinePic.width * (13.2 / inlinePic.height), 0.6);
    const QRectF before = wordBox(pdf, QStringLiteral("Energy")), after = wordBox(pdf, QStringLiteral("follows"));
    EXPECT_GT(i.left(), before.right());
    EXPECT_LT(i.right(), after.left());
    // The room kept for it is the picture and 1 on each side: no wider than that and the blanks.
    EXPECT_LT(after.left() - i.right(), 8);
    EXPECT_LT(i.left() - before.right(), 8);
    EXPECT_LT(std::abs(i.center().y() - before.center().y()), 4);
}

TEST(PdfSemanticRenderer, FormulasWithoutAUsablePictureShowTheirSource) {
    ExportBlock para = block(ExportBlockType::paragraph, QStringLiteral("Area r^2 here"), QStringLiteral("p"));
    para.content.spans = {mathSpan(5, 7, QStringLiteral("r^2"))};
    const ExportDocument doc = note(QStringLiteral("Sources"),
                                    {withData(block(ExportBlockType::mathBlock, QString(), QStringLiteral("m")),
                                              QStringLiteral("latex"), QStringLiteral("E = mc^2")),
                                     para});
    PdfPictures broken;
    broken.formulas.insert(QStringLiteral("block:E = mc^2"), {QByteArray("not a png"), 40, 20});
    broken.formulas.insert(QStringLiteral("inline:r^2"), {QByteArray("not a png"), 20, 10});
    for (const PdfPictures& pictures : {PdfPictures{}, broken}) {
        const Written pdf(
            PdfSemanticRenderer::renderDocuments({doc}, ExportOptions::defaults(), CancelToken(), {}, pictures));
        const QString text = pdf.text().simplified();
        EXPECT_TRUE(text.contains(QStringLiteral("LaTeX: E = mc^2"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Area $r^2$ here"))) << text.toStdString();
        EXPECT_TRUE(pdf.pictures().empty());
    }
}

TEST(PdfSemanticRenderer, DiagramPicturesAreFittedToTheContentBox) {
    auto diagramBlock = [](const QString& id, const QString& code) {
        return withData(block(ExportBlockType::diagram, QString(), id), QStringLiteral("code"), code);
    };
    PdfPictures pictures;
    pictures.diagrams.insert(QStringLiteral("graph A"), diagramResult(1000, 500, 1000, 500));
    pictures.diagrams.insert(QStringLiteral("graph B"), diagramResult(50, 50, 50, 50));
    pictures.diagrams.insert(QStringLiteral("graph C"), diagramResult(400, 4000, 400, 4000));
    pictures.diagrams.insert(QStringLiteral("graph E"), diagramResult(300, 150, std::nullopt, std::nullopt));
    pictures.diagrams.insert(QStringLiteral("graph D"), PdfDiagramPicture{});
    const ExportDocument doc =
        note(QStringLiteral("Diagrams"),
             {diagramBlock(QStringLiteral("a"), QStringLiteral("  graph A \n")), diagramBlock(QStringLiteral("b"), QStringLiteral("graph B")),
              diagramBlock(QStringLiteral("c"), QStringLiteral("graph C")), diagramBlock(QStringLiteral("d"), QStringLiteral("graph D")),
              diagramBlock(QStringLiteral("e"), QStringLiteral("graph E"))});
    const Written pdf(PdfSemanticRenderer::renderDocuments({doc}, ExportOptions::defaults(), CancelToken(), {}, pictures));
    const auto pics = pdf.pictures();
    ASSERT_EQ(pics.size(), 4u);
    const struct {
        double w, h;
    } expected[] = {
        {0.95 * kContentW, 0.95 * kContentW / 2},  // wider than the box: 0.95 of it
        {80, 80},                                  // narrower than 80: widened to 80
        {0.7 * kContentH / 10, 0.7 * kContentH},   // taller than 0.7 of the box: limited there
        {0.9 * kContentW, 0.9 * kContentW / 2},    // no size recorded: 0.9 of the box
    };
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(pics[k].box.width(), expected[k].w, 1.0) << k;
        EXPECT_NEAR(pics[k].box.height(), expected[k].h, 1.0) << k;
        EXPECT_NEAR(pics[k].box.center().x(), kLeft + kContentW / 2, 1.0) << k;
    }
    // A result without a raster picture is drawn as its source.
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("graph D")));
    EXPECT_FALSE(pdf.text().contains(QStringLiteral("graph A")));
}

TEST(PdfSemanticRenderer, PictureRequestsAreOnePerDistinctText) {
    ExportBlock p1 = block(ExportBlockType::paragraph, QStringLiteral("a b c"), QStringLiteral("p1"));
    p1.content.spans = {mathSpan(0, 0, QStringLiteral("x")), mathSpan(2, 2, QStringLiteral(" x ")),
                        mathSpan(4, 4, QStringLiteral("   "))};
    ExportBlock math = withData(block(ExportBlockType::mathBlock, QStringLiteral("x")), QStringLiteral("latex"),
                                QStringLiteral("x"));
    ExportBlock t = tableBlock({{QStringLiteral("h")}, {QStringLiteral("y")}});
    QVariantList rows = t.data.value(QStringLiteral("cells")).toList();
    QVariantList row1 = rows[1].toList();
    QVariantMap cell = row1[0].toMap();
    cell.insert(QStringLiteral("spans"), QVariantList{spanToMap(mathSpan(0, 0, QStringLiteral("y")))});
    row1[0] = cell;
    rows[1] = row1;
    t.data.insert(QStringLiteral("cells"), rows);
    auto diagramBlock = [](const QString& code, const QString& language) {
        ExportBlock b = block(ExportBlockType::diagram, QString());
        b.data.insert(QStringLiteral("code"), code);
        if (!language.isEmpty()) b.data.insert(QStringLiteral("language"), language);
        return b;
    };
    const PdfPictureRequests r = collectPictureRequests(
        {note(QStringLiteral("one"), {p1, math, diagramBlock(QStringLiteral("graph A"), QString())}),
         note(QStringLiteral("two"), {t, diagramBlock(QStringLiteral(" graph A "), QStringLiteral("flowchart")),
                                      diagramBlock(QStringLiteral("graph B"), QString()),
                                      diagramBlock(QStringLiteral("  "), QString())})});
    EXPECT_EQ(r.blockFormulas, QStringList{QStringLiteral("x")});
    EXPECT_EQ(r.inlineFormulas, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    // The same source keeps its first place and takes the later language.
    ASSERT_EQ(r.diagrams.size(), 2);
    EXPECT_EQ(r.diagrams[0], qMakePair(QStringLiteral("graph A"), QStringLiteral("flowchart")));
    EXPECT_EQ(r.diagrams[1], qMakePair(QStringLiteral("graph B"), QStringLiteral("mermaid")));
}

TEST(PdfSemanticRenderer, CodeIsColouredByClassWhenItsLanguageIsKnown) {
    const QString code = QStringLiteral("def shout(word):\n    return 'loud'  # say it\n\nprint(shout(1))");
    // Pixels of the keyword blue, the comment green and the string red at 300 dpi.
    auto colours = [](const QImage& img) {
        int blue = 0, green = 0, red = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                blue += c.blue() > 180 && c.red() < 90 && c.green() < 90;
                green += c.green() > 90 && c.red() < 70 && c.blue() < 70;
                red += c.red() > 120 && c.green() < 60 && c.blue() < 60;
            }
        return std::array<int, 3>{blue, green, red};
    };
    const struct {
        const char* language;
        bool coloured;
    } cases[] = {{"python", true}, {"  PY ", true}, {"   ", true}, {"", false}, {"cobol", false}};
    for (const auto& c : cases) {
        ExportBlock b = block(ExportBlockType::codeBlock, code, QStringLiteral("c"));
        if (*c.language) b.data.insert(QStringLiteral("language"), QString::fromLatin1(c.language));
        const Written pdf(render({note(QStringLiteral("Code"), {b})}));
        EXPECT_TRUE(pdf.text().simplified().contains(QStringLiteral("return 'loud' # say it"))) << c.language;
        const auto [blue, green, red] = colours(pdf.picture(1, 150));
        if (c.coloured) {
            EXPECT_GT(blue, 20) << c.language;
            EXPECT_GT(green, 20) << c.language;
            EXPECT_GT(red, 20) << c.language;
        } else {
            EXPECT_EQ(blue + green + red, 0) << c.language;
        }
    }
}

TEST(PdfSemanticRenderer, TextIsDividedOverTheRowsOfAMergedCell) {
    ExportTextRun run{QString(100, QLatin1Char('a')), {}};
    ExportSpan bold;
    bold.type = ExportSpanType::bold;
    bold.start = 35;
    bold.end = 45;
    run.spans = {bold};
    // Width 60 at size 10: 10 characters a line, 10 lines, 4 lines a piece.
    const QList<ExportTextRun> three = splitExportTextRun(run, 3, 60, 10);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0].text.size(), 40);
    EXPECT_EQ(three[1].text.size(), 40);
    EXPECT_EQ(three[2].text.size(), 20);
    ASSERT_EQ(three[0].spans.size(), 1);
    EXPECT_EQ(std::pair(three[0].spans[0].start, three[0].spans[0].end), std::pair(35, 39));
    ASSERT_EQ(three[1].spans.size(), 1);
    EXPECT_EQ(std::pair(three[1].spans[0].start, three[1].spans[0].end), std::pair(0, 5));
    EXPECT_TRUE(three[2].spans.isEmpty());
    // More rows than lines: the later pieces are empty.
    const QList<ExportTextRun> five = splitExportTextRun(run, 5, 300, 10);
    ASSERT_EQ(five.size(), 5);
    EXPECT_EQ(five[0].text.size(), 50);
    EXPECT_EQ(five[1].text.size(), 50);
    EXPECT_TRUE(five[2].text.isEmpty() && five[4].text.isEmpty());
    EXPECT_EQ(splitExportTextRun(run, 1, 60, 10), QList<ExportTextRun>{run});
    EXPECT_EQ(splitExportTextRun(ExportTextRun{}, 3, 60, 10).size(), 1);
}

TEST(PdfSemanticRenderer, MergedRegionTextIsNeverClipped) {
    QStringList words;
    for (int i = 0; i < 400; ++i) words << QStringLiteral("w%1").arg(i);
    ExportBlock t = tableBlock({{QStringLiteral("Topic"), QStringLiteral("Note")},
                                {words.join(u' '), QStringLiteral("first")},
                                {QString(), QStringLiteral("second")},
                                {QString(), QStringLiteral("third")},
                                {QStringLiteral("after"), QStringLiteral("tail")}});
    t.data.insert(QStringLiteral("mergedCells"),
                  QVariantList{QVariantMap{{QStringLiteral("startRow"), 1}, {QStringLiteral("startCol"), 0},
                                           {QStringLiteral("endRow"), 3}, {QStringLiteral("endCol"), 0}},
                               QString(QStringLiteral("not a map"))});
    const Written pdf(render({note(QStringLiteral("Merged"), {t})}));
    const QString text = pdf.text().simplified();
    // Every word of the long text is drawn once: the estimate's rows grow to hold their share.
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("\\bw%1\\b").arg(i))), 1) << i;
    for (const char* w : {"Topic", "first", "second", "third", "after", "tail"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(w))) << w;
    // The text reads on from row to row in order.
    EXPECT_LT(text.indexOf(QStringLiteral("w0 ")), text.indexOf(QStringLiteral("w399")));
}

TEST(PdfSemanticRenderer, AMergedTableDoesNotRepeatItsHeader) {
    QList<QStringList> rows{{QStringLiteral("Merged Head"), QStringLiteral("Value")}};
    for (int i = 0; i < 120; ++i) rows.append({QStringLiteral("row %1").arg(i), QString::number(i)});
    ExportBlock t = tableBlock(rows);
    // A region across row 0: one header cell two columns wide.
    t.data.insert(QStringLiteral("mergedCells"),
                  QVariantList{QVariantMap{{QStringLiteral("startRow"), 0}, {QStringLiteral("startCol"), 0},
                                           {QStringLiteral("endRow"), 0}, {QStringLiteral("endCol"), 7}}});
    const Written pdf(render({note(QStringLiteral("Long merged"), {t})}));
    const QStringList pages = pageTexts(pdf.text());
    ASSERT_GE(pages.size(), 2);
    EXPECT_EQ(pdf.text().count(QStringLiteral("Merged Head")), 1);
    EXPECT_FALSE(pdf.text().contains(QStringLiteral("Value")));  // covered by the region
    EXPECT_TRUE(pages.back().contains(QStringLiteral("row 119")));
}

TEST(PdfSemanticRenderer, TableColumnsFollowTheNotesWidthsAndCellsHoldPictures) {
    ExportDocument d = note(QStringLiteral("Widths"), {});
    ExportBlock t = tableBlock({{QStringLiteral("Aa"), QStringLiteral("Bb"), QStringLiteral("Cc")},
                                {QStringLiteral("x"), QStringLiteral("Pictured"), QStringLiteral("z")}});
    t.data.insert(QStringLiteral("columnWidths"), QVariantList{1, 1, 2});
    QVariantList rows = t.data.value(QStringLiteral("cells")).toList();
    QVariantList row1 = rows[1].toList();
    QVariantMap cell = row1[1].toMap();
    cell.insert(QStringLiteral("resource_id"), QStringLiteral("pic.png"));
    row1[1] = cell;
    rows[1] = row1;
    t.data.insert(QStringLiteral("cells"), rows);
    d.blocks = {t};
    d.resources.insert(
        ResolvedResource::make(QStringLiteral("pic.png"), png(20, 40), QStringLiteral("image/png"), 20, 40));
    const Written pdf(render({d}));
    EXPECT_NEAR(wordBox(pdf, QStringLiteral("Aa")).left(), kLeft + 8, 1.5);
    EXPECT_NEAR(wordBox(pdf, QStringLiteral("Bb")).left(), kLeft + kContentW / 4 + 8, 1.5);
    EXPECT_NEAR(wordBox(pdf, QStringLiteral("Cc")).left(), kLeft + kContentW / 2 + 8, 1.5);
    const auto pics = pdf.pictures();
    ASSERT_EQ(pics.size(), 1u);
    // Six times the body size high, centred in its cell, above the cell's text.
    EXPECT_NEAR(pics[0].box.height(), 66, 0.6);
    EXPECT_NEAR(pics[0].box.width(), 33, 0.6);
    EXPECT_NEAR(pics[0].box.center().x(), kLeft + kContentW * 3 / 8, 1.0);
    EXPECT_LT(pics[0].box.bottom(), wordBox(pdf, QStringLiteral("Pictured")).top());
}

TEST(PdfSemanticRenderer, ImagesFollowTheirWidthAlignmentAndCaptions) {
    ExportDocument d = note(QStringLiteral("Pictures"), {});
    d.resources.insert(
        ResolvedResource::make(QStringLiteral("w.png"), png(400, 200), QStringLiteral("image/png"), 400, 200));
    auto image = [](const QString& id, const QVariant& width, const QString& align, const QString& alt) {
        ExportBlock b = block(ExportBlockType::image, QString(), id);
        b.data.insert(QStringLiteral("resourceId"), QStringLiteral("w.png"));
        if (width.isValid()) b.data.insert(QStringLiteral("width"), width);
        if (!align.isEmpty()) b.data.insert(QStringLiteral("align"), align);
        if (!alt.isEmpty()) b.data.insert(QStringLiteral("alt"), alt);
        return b;
    };
    d.blocks = {image(QStringLiteral("i1"), 20, QStringLiteral("left"), QStringLiteral("Tiny one")),
                image(QStringLiteral("i2"), QStringLiteral("wide"), QString(), QString()),
                image(QStringLiteral("i3"), 300, QStringLiteral("right"), QStringLiteral("Third one"))};
    const Written pdf(render({d}));
    const auto pics = pdf.pictures();
    ASSERT_EQ(pics.size(), 3u);
    EXPECT_NEAR(pics[0].box.width(), 50, 0.6);  // at least 50
    EXPECT_NEAR(pics[0].box.left(), kLeft, 0.6);
    EXPECT_NEAR(pics[1].box.width(), 0.6 * kContentW, 0.6);  // not a number: 0.6 of the box
    EXPECT_NEAR(pics[1].box.center().x(), kLeft + kContentW / 2, 0.6);
    EXPECT_NEAR(pics[2].box.width(), 300, 0.6);
    EXPECT_NEAR(pics[2].box.right(), kLeft + kContentW, 0.6);
    // The uncaptioned picture still counts.
    const QString text = pdf.text().simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("图 1: Tiny one"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("图 3: Third one"))) << text.toStdString();
}

TEST(PdfSemanticRenderer, DecorationsAreDrawnOverThePagesWhereTheyBelong) {
    auto sticky = [](const QString& id, const QVariantMap& anchor) {
        return QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("kind"), QStringLiteral("sticky_note")},
            {QStringLiteral("resource_id"), QString()},
            {QStringLiteral("anchor"), anchor},
            {QStringLiteral("transform"), QVariantMap{{QStringLiteral("scale"), 1.0},
                                                      {QStringLiteral("rotation"), 0.0},
                                                      {QStringLiteral("z_index"), 0},
                                                      {QStringLiteral("opacity"), 1.0}}},
            {QStringLiteral("locked"), false},
            {QStringLiteral("extras"), QVariantMap{{QStringLiteral("text"), QStringLiteral("hi")},
                                                   {QStringLiteral("bg_color"), QStringLiteral("#FFEB3B")}}}};
    };
    auto anchor = [](const QVariant& block, const QString& rel, double dx, double dy) {
        return QVariantMap{{QStringLiteral("block_id"), block},
                           {QStringLiteral("rel"), rel},
                           {QStringLiteral("dx"), dx},
                           {QStringLiteral("dy"), dy}};
    };
    QList<ExportBlock> blocks;
    for (int i = 0; i < 90; ++i)
        blocks.append(block(ExportBlockType::paragraph, QStringLiteral("para%1 words").arg(i), QStringLiteral("p%1").arg(i)));
    ExportDocument d = note(QStringLiteral("Decorated"), blocks);
    const Written plain(render({d}));
    ASSERT_GE(plain.pages(), 2);
    EXPECT_TRUE(plain.pictures().empty());
    QVariantMap placed = sticky(QStringLiteral("placed"), anchor(QStringLiteral("p3"), QStringLiteral("after"), 0, 0));
    placed.insert(QStringLiteral("_export_doc_pos"), QVariantMap{{QStringLiteral("x"), 100}, {QStringLiteral("y"), 400}});
    d.decorations = {sticky(QStringLiteral("after"), anchor(QStringLiteral("p3"), QStringLiteral("after"), 20, 10)),
                     sticky(QStringLiteral("gone"), anchor(QStringLiteral("nowhere"), QStringLiteral("after"), 0, 0)),
                     sticky(QStringLiteral("free"), anchor(QVariant(), QStringLiteral("free"), 40, 1000)), placed,
                     QVariantMap{{QStringLiteral("id"), QStringLiteral("broken")}}};
    const Written pdf(render({d}));
    EXPECT_EQ(pdf.pages(), plain.pages());
    EXPECT_EQ(pdf.text(), plain.text());  // drawn over the text, moving nothing
    auto pics = pdf.pictures();
    ASSERT_EQ(pics.size(), 3u);
    std::sort(pics.begin(), pics.end(), [](const auto& a, const auto& b) { return a.box.left() < b.box.left(); });
    // A sticky note is 120 px square: 90 points.
    for (const auto& p : pics) {
        EXPECT_NEAR(p.box.width(), 90, 0.6);
        EXPECT_NEAR(p.box.height(), 90, 0.6);
    }
    // Where the editor recorded it, its anchor aside: 75 px of the editor's top band left out.
    EXPECT_EQ(pics[0].page, 1);
    EXPECT_NEAR(pics[0].box.left(), 75, 0.6);
    EXPECT_NEAR(pics[0].box.top(), (400 - 75) * 0.75, 0.6);
    // After its block: dx and dy (px) from the block's left and bottom edges.
    pics.erase(pics.begin());
    EXPECT_EQ(pics[0].page, 1);
    const QRectF p3 = wordBox(pdf, QStringLiteral("para3"));
    EXPECT_NEAR(pics[0].box.left(), kLeft + 15, 0.6);
    EXPECT_NEAR(pics[0].box.top(), p3.bottom() + 7.5, 5);
    // Free, 1000 px (750 points) down: one content box (705.89) and 44 points into the second page.
    EXPECT_EQ(pics[1].page, 2);
    EXPECT_NEAR(pics[1].box.left(), kLeft + 30, 0.6);
    EXPECT_NEAR(pics[1].box.top(), kTop + 750 - kContentH, 0.6);

    // In a combined file the pages of a later note count from its own first page.
    ExportDocument later = note(QStringLiteral("Later"), {block(ExportBlockType::paragraph, QStringLiteral("x"), QStringLiteral("x"))});
    later.decorations = {sticky(QStringLiteral("first"), anchor(QVariant(), QStringLiteral("free"), 0, 100)),
                         sticky(QStringLiteral("second"), anchor(QVariant(), QStringLiteral("free"), 0, 1000))};
    const Written combined(render({d, later}));
    const int laterFirst = plain.pages() + 1;
    ASSERT_EQ(combined.pages(), laterFirst);  // the later note has one page: its second has nothing
    int onLater = 0;
    for (const auto& p : combined.pictures())
        if (p.page == laterFirst) {
            ++onLater;
            EXPECT_NEAR(p.box.top(), kTop + 75, 0.6);
        }
    EXPECT_EQ(onLater, 1);
}

TEST(PdfSemanticRenderer, TheWritersRunReportsPagesAndStopsOnCancelMidNote) {
    ExportContextBuilder b;
    b.noteIds = QStringList{QStringLiteral("long")};
    b.format = ExportFormat::pdf;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("Vault");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    const ExportContext ctx = b.build();
    QList<ExportBlock> blocks;
    for (int i = 0; i < 3000; ++i) blocks.append(block(ExportBlockType::paragraph, QStringLiteral("line %1").arg(i)));
    PdfSemanticRenderer writer;
    std::atomic_int seen = 0;
    writer.setPageProgress([&](int pages) {
        seen = pages;
        if (pages == 50) ctx.cancelToken().cancel();
    });
    EXPECT_THROW(waitForTask(writer.renderToBytes(note(QStringLiteral("Long"), blocks), ctx)), CancelledException);
    EXPECT_EQ(seen.load(), 50);
    // Without a cancel the same note is written whole, every page heard.
    const ExportContext again = b.build();
    std::atomic_int pages = 0;
    writer.setPageProgress([&](int n) { pages = n; });
    const Written pdf(waitForTask(writer.renderToBytes(note(QStringLiteral("Long"), blocks), again)));
    EXPECT_EQ(pdf.pages(), pages.load());
    EXPECT_GT(pages.load(), 50);
}

TEST(PdfSemanticRenderer, InvisibleCharactersAreNotDrawn) {
    ExportBlock p = block(ExportBlockType::paragraph, QString::fromUtf16(u"soft\u00ADhyphen zero\u200Bwidth \uFEFFjoin\u200Ded tail"),
                          QStringLiteral("p"));
    // A link over "tail", after the dropped characters: it still covers exactly that word.
    p.content.spans = {linkSpan(int(p.content.text.indexOf(QStringLiteral("tail"))),
                                int(p.content.text.indexOf(QStringLiteral("tail"))) + 3,
                                QStringLiteral("https://example.com/t"))};
    const Written pdf(render({note(QStringLiteral("Invisible"), {p})}));
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(QStringLiteral("softhyphen zerowidth joined tail"))) << text.toStdString();
    for (char16_t c : {u'\u00AD', u'\u200B', u'\u200D', u'\uFEFF'}) EXPECT_FALSE(text.contains(QChar(c)));
    EXPECT_TRUE(pdf.xml().contains(QStringLiteral("https://example.com/t")));
}

TEST(PdfSemanticRenderer, TitleBlocksFollowTheNotesPreset) {
    struct Case {
        const char* preset;  // nullptr: none set
        bool tags;
        bool showMetadata;
        bool cover;            // a picture under the cover id (else a PDF attachment there)
        QStringList inOrder;   // words in this order in the page text
        QStringList absent;
        const char* centredWord;  // a word centred across the content box, or nullptr
        int pictures;             // the cover and the accent bar
    };
    const QString date = QStringLiteral("2024.03.05");
    const QList<Case> cases = {
        {nullptr, true, true, false, {QStringLiteral("Title"), QStringLiteral("alpha"), QStringLiteral("beta"), date}, {}, nullptr, 0},
        {"defaultStyle", false, false, false, {QStringLiteral("Title")}, {date, QStringLiteral("Sub")}, nullptr, 0},
        {"Magazine", false, true, true, {QStringLiteral("Title"), date}, {QStringLiteral("Sub")}, nullptr, 0},
        {"minimal", true, true, false, {QStringLiteral("Title")}, {date, QStringLiteral("alpha")}, nullptr, 0},
        {"classic", true, true, false, {QStringLiteral("Title"), QStringLiteral("alpha"), date}, {}, "Title", 0},
        {"magazine", false, true, true, {QStringLiteral("Title"), QStringLiteral("Sub"), date}, {}, nullptr, 2},
        {"magazine", false, false, false, {QStringLiteral("Title"), QStringLiteral("Sub")}, {date}, nullptr, 1},
        {"newspaper", true, true, true, {QStringLiteral("Title"), QStringLiteral("Sub"), QStringLiteral("alpha"), date}, {}, "Sub", 1},
        {"academic", false, false, true,
         {QStringLiteral("Title"), QStringLiteral("Sub"), QStringLiteral("Ada Lovelace"), QStringLiteral("Abstract"),
          QStringLiteral("Short summary")},
         {date}, "Ada", 0},
    };
    for (const Case& c : cases) {
        ExportDocument d = note(QStringLiteral("Title"), {block(ExportBlockType::paragraph, QStringLiteral("Body text"))});
        if (c.preset) d.metadata.headerPresetId = QString::fromLatin1(c.preset);
        if (c.tags) d.metadata.tags = {QStringLiteral("alpha"), QStringLiteral("beta")};
        d.metadata.subtitle = QStringLiteral("Sub");
        d.metadata.authorLine = QStringLiteral("Ada Lovelace");
        d.metadata.abstractText = QStringLiteral("Short summary of the work.");
        d.metadata.coverImageId = QStringLiteral("cover");
        d.resources.insert(c.cover ? ResolvedResource::make(QStringLiteral("cover"), png(300, 300), QStringLiteral("image/png"), 300, 300)
                                   : ResolvedResource::make(QStringLiteral("cover"), QByteArray("%PDF-1.4"), QStringLiteral("application/pdf")));
        ExportOptions o = ExportOptions::defaults();
        PdfExportOptions pdfOptions = o.pdf;
        pdfOptions.showMetadata = c.showMetadata;
        o = o.copyWith({.pdf = pdfOptions});
        const Written pdf(render({d}, o));
        const QString label = QString::fromLatin1(c.preset ? c.preset : "none");
        const QString text = pdf.text().simplified();
        qsizetype at = 0;
        for (const QString& w : c.inOrder) {
            const qsizetype found = text.indexOf(w, at);
            EXPECT_GE(found, 0) << label.toStdString() << ": " << w.toStdString() << " in " << text.toStdString();
            if (found >= 0) at = found + w.size();
        }
        EXPECT_LT(text.indexOf(QStringLiteral("Title")), text.indexOf(QStringLiteral("Body text"))) << label.toStdString();
        for (const QString& w : c.absent) EXPECT_FALSE(text.contains(w)) << label.toStdString() << ": " << w.toStdString();
        if (c.centredWord) {
            EXPECT_NEAR(wordBox(pdf, QString::fromLatin1(c.centredWord)).center().x(), kLeft + kContentW / 2, 40)
                << label.toStdString();
        } else {
            EXPECT_NEAR(wordBox(pdf, QStringLiteral("Title")).left(), kLeft, 3) << label.toStdString();
        }
        // The date ends at the content box's right edge in the row presets.
        if (text.contains(date) && !c.centredWord) {
            EXPECT_NEAR(wordBox(pdf, date).right(), kLeft + kContentW, 3) << label.toStdString();
        }
        const auto pics = pdf.pictures();
        EXPECT_EQ(int(pics.size()), c.pictures) << label.toStdString();
        for (const auto& p : pics) {
            if (p.box.height() > 100) {  // the cover fills the content width
                EXPECT_NEAR(p.box.width(), kContentW, 0.6) << label.toStdString();
                EXPECT_NEAR(p.box.height(), label == QLatin1String("newspaper") ? 120 : 150, 0.6) << label.toStdString();
            } else {  // the accent bar, 60 by 3
                EXPECT_NEAR(p.box.width(), 60, 0.6) << label.toStdString();
                EXPECT_NEAR(p.box.height(), 3, 0.6) << label.toStdString();
            }
        }
    }
}

TEST(PdfSemanticRenderer, TheFirstBackgroundWinsAndOnlySixDigitColoursColour) {
    auto span = [](ExportSpanType type, int start, int end, const QString& colour = {}) {
        ExportSpan s;
        s.type = type;
        s.start = start;
        s.end = end;
        if (!colour.isEmpty()) s.data = QVariantMap{{QStringLiteral("color"), colour}};
        return s;
    };
    // "codefirst" is code then highlight, "markfirst" highlight then code; "greenish" is coloured
    // by six digits without "#", "plainish" names a three-digit colour and stays black.
    ExportBlock p = block(ExportBlockType::paragraph, QStringLiteral("codefirst markfirst greenish plainish"),
                          QStringLiteral("p"));
    p.content.spans = {span(ExportSpanType::code, 0, 8), span(ExportSpanType::highlight, 0, 8, QStringLiteral("#FF0000")),
                       span(ExportSpanType::highlight, 10, 18, QStringLiteral("#FF0000")),
                       span(ExportSpanType::code, 10, 18), span(ExportSpanType::textColor, 20, 27, QStringLiteral("00C000")),
                       span(ExportSpanType::textColor, 29, 36, QStringLiteral("#0C0"))};
    const Written pdf(render({note(QStringLiteral("Backgrounds"), {p})}));
    const int dpi = 150;
    const QImage page = pdf.picture(1, dpi);
    ASSERT_FALSE(page.isNull());
    auto count = [&](const QString& word, auto&& test) {
        const QRectF b = wordBox(pdf, word);
        int n = 0;
        for (int y = int(b.top() * dpi / 72); y < int(b.bottom() * dpi / 72); ++y)
            for (int x = int(b.left() * dpi / 72); x < int(b.right() * dpi / 72); ++x) n += test(page.pixelColor(x, y));
        return n;
    };
    const auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    const auto grey = [](const QColor& c) { return c == QColor(0xF0, 0xF0, 0xF0); };
    const auto green = [](const QColor& c) { return c.green() > 120 && c.red() < 80 && c.blue() < 80; };
    EXPECT_EQ(count(QStringLiteral("codefirst"), red), 0);
    EXPECT_GT(count(QStringLiteral("codefirst"), grey), 50);
    EXPECT_GT(count(QStringLiteral("markfirst"), red), 50);
    EXPECT_GT(count(QStringLiteral("greenish"), green), 10);
    EXPECT_EQ(count(QStringLiteral("plainish"), green), 0);
}

TEST(PdfSemanticRenderer, ADropCapGoesToTheFirstParagraphNotJoinedToAHeading) {
    ExportDocument d = note(QStringLiteral("Drop"), {heading(1, QStringLiteral("Opening")),
                                                     block(ExportBlockType::paragraph, QStringLiteral("Joined paragraph")),
                                                     block(ExportBlockType::paragraph, QStringLiteral("Q")),
                                                     block(ExportBlockType::paragraph, QStringLiteral("Wide letter starts here")),
                                                     block(ExportBlockType::paragraph, QStringLiteral("Later paragraph"))});
    const Written plain(render({d}));
    d.metadata.dropCapEnabled = true;
    const Written pdf(render({d}));
    // The big letter is over three times the body size; the rest sits beside it.
    const QRectF big = wordBox(pdf, QStringLiteral("W"));
    EXPECT_GT(big.height(), 2.5 * 11);
    const QRectF rest = wordBox(pdf, QStringLiteral("ide"));
    EXPECT_GT(rest.left(), big.right());
    EXPECT_LT(rest.height(), 20);
    // The others keep their look: the joined paragraph, the one-letter one and the later one.
    for (const char* w : {"Joined", "Later"})
        EXPECT_NEAR(wordBox(pdf, QString::fromLatin1(w)).height(), wordBox(plain, QString::fromLatin1(w)).height(), 0.5) << w;
    EXPECT_NEAR(wordBox(pdf, QStringLiteral("Q")).height(), wordBox(plain, QStringLiteral("Q")).height(), 0.5);
}

// A paragraph opening with an emoji or an accented letter takes the whole character as its
// drop cap, never half of it; a paragraph of one character has none.
TEST(PdfSemanticRenderer, ADropCapIsTheWholeFirstCharacter) {
    const struct {
        QString paragraph, initial, rest;
    } cases[] = {{QStringLiteral("\U0001F389 Party starts"), QStringLiteral("\U0001F389"), QStringLiteral("Party")},
                 {QStringLiteral("e\u0301tude begins"), QStringLiteral("e\u0301"), QStringLiteral("tude")}};
    for (const auto& c : cases) {
        ExportDocument d = note(QStringLiteral("Drop"), {block(ExportBlockType::paragraph, QStringLiteral("\U0001F389")),
                                                         block(ExportBlockType::paragraph, c.paragraph)});
        d.metadata.dropCapEnabled = true;
        const Written pdf(render({d}));
        const QString text = pdf.text();
        EXPECT_FALSE(text.contains(QChar(0xFFFD))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.rest)) << text.toStdString();
        // The tallest word is the initial, over twice the body size; the text beside it is body size.
        const QString boxes =
            runReader(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf.path, QStringLiteral("-")});
        auto it = QRegularExpression(QStringLiteral("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)<")).globalMatch(boxes);
        double tallest = 0;
        QString tallWord;
        while (it.hasNext()) {
            const auto m = it.next();
            if (const double h = m.captured(2).toDouble() - m.captured(1).toDouble(); h > tallest) {
                tallest = h;
                tallWord = m.captured(3);
            }
        }
        EXPECT_GT(tallest, 2.5 * 11) << c.rest.toStdString();
        if (!c.initial.front().isSurrogate() || QFontDatabase::families().contains(QStringLiteral("Symbola"))) {
            EXPECT_EQ(tallWord.normalized(QString::NormalizationForm_C), c.initial.normalized(QString::NormalizationForm_C));
        }
        const QRectF rest = wordBox(pdf, c.rest);
        EXPECT_LT(rest.height(), 20) << c.rest.toStdString();
    }
}

TEST(PdfSemanticRenderer, FoldsReferencesAndRawBlocksShowTheirParts) {
    ExportBlock untitled = block(ExportBlockType::collapsible, QStringLiteral("Folded body"), QStringLiteral("c1"));
    ExportBlock titled = block(ExportBlockType::collapsible, QString(), QStringLiteral("c2"));
    titled.data.insert(QStringLiteral("title"), QVariantMap{{QStringLiteral("text"), QStringLiteral("Own title")}});
    ExportBlock embed = withData(block(ExportBlockType::embed, QStringLiteral("![[Other note]]"), QStringLiteral("e")),
                                 QStringLiteral("target"), QStringLiteral("Other note"));
    ExportBlock ref = withData(block(ExportBlockType::refBlock, QStringLiteral("quoted words"), QStringLiteral("r")),
                               QStringLiteral("targetTitle"), QStringLiteral("Source page"));
    ExportBlock raw = withData(block(ExportBlockType::raw, QStringLiteral("ignored"), QStringLiteral("w")),
                               QStringLiteral("raw"), QStringLiteral("<kbd>raw</kbd>"));
    const Written pdf(render({note(QStringLiteral("Boxes"), {untitled, titled, embed, ref, raw})}));
    const QString text = pdf.text().simplified();
    for (const char* w : {"▼ Details Folded body", "▼ Own title", "Other note ![[Other note]]", "Source page quoted words",
                          "<kbd>raw</kbd>"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(w))) << w << " in " << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ignored")));
}

TEST(PdfSemanticRenderer, ATickedTaskIsStruckThroughAndFaded) {
    ExportBlock open = block(ExportBlockType::todoItem, QStringLiteral("Open task"), QStringLiteral("t1"));
    ExportBlock done = withData(block(ExportBlockType::todoItem, QStringLiteral("Done task"), QStringLiteral("t2")),
                                QStringLiteral("checked"), true);
    const Written pdf(render({note(QStringLiteral("Tasks"), {open, done})}));
    const int dpi = 150;
    const QImage page = pdf.picture(1, dpi);
    // The darkest ink over each item's words: near black for the open one, faded for the ticked
    // one (where the line crosses a letter the two half-strengths add up to three quarters).
    auto darkest = [&](const QString& word) {
        const QRectF b = wordBox(pdf, word);
        int low = 255;
        for (int y = int(b.top() * dpi / 72); y < int(b.bottom() * dpi / 72); ++y)
            for (int x = int(b.left() * dpi / 72); x < int(b.right() * dpi / 72); ++x)
                low = std::min(low, qGray(page.pixel(x, y)));
        return low;
    };
    EXPECT_LT(darkest(QStringLiteral("Open")), 60);
    EXPECT_GT(darkest(QStringLiteral("Done")), 70);
    // The line through the ticked words: a row of ink across the word's middle.
    const QRectF b = wordBox(pdf, QStringLiteral("Done"));
    int longest = 0;
    for (int y = int(b.top() * dpi / 72); y < int(b.bottom() * dpi / 72); ++y) {
        int run = 0, best = 0;
        for (int x = int(b.left() * dpi / 72); x < int(b.right() * dpi / 72); ++x) {
            run = qGray(page.pixel(x, y)) < 200 ? run + 1 : 0;
            best = std::max(best, run);
        }
        longest = std::max(longest, best);
    }
    EXPECT_GT(longest, int(b.width() * dpi / 72 * 0.8));
}

TEST(PdfSemanticRenderer, APictureThatDoesNotDecodeSaysSoInWords) {
    ExportDocument d = note(QStringLiteral("Broken picture"), {});
    ExportBlock img = withData(block(ExportBlockType::image, QString(), QStringLiteral("i")), QStringLiteral("resourceId"),
                               QStringLiteral("bad.png"));
    img.data.insert(QStringLiteral("alt"), QStringLiteral("Lost"));
    d.blocks = {img};
    d.resources.insert(ResolvedResource::make(QStringLiteral("bad.png"), QByteArray("not a picture"), QStringLiteral("image/png")));
    for (const auto& [locale, words] : {std::pair{"en", "Image unavailable"}, std::pair{"zh", "图片不可用"}}) {
        const ScopedLocalization scoped(QString::fromLatin1(locale));
        const Written pdf(render({d}));
        const QString text = pdf.text().simplified();
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << locale << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("图 1: Lost"))) << locale;  // it still counts
        const auto pics = pdf.pictures();
        ASSERT_EQ(pics.size(), 1u);
        EXPECT_NEAR(pics[0].box.width(), 200, 0.6);
        EXPECT_NEAR(pics[0].box.height(), 100, 0.6);
        const QRectF w = wordBox(pdf, QString::fromUtf8(words).section(u' ', 0, 0));
        EXPECT_TRUE(pics[0].box.contains(w.center())) << locale;
    }
}

TEST(PdfSemanticRenderer, ListMarkersAndCheckboxesAreDrawn) {
    auto item = [](const QString& text, int level) {
        ExportBlock b = block(ExportBlockType::listItem, text, text);
        b.level = level;
        return b;
    };
    ExportBlock done = withData(block(ExportBlockType::todoItem, QStringLiteral("Ticked"), QStringLiteral("t1")),
                                QStringLiteral("checked"), true);
    ExportBlock open = block(ExportBlockType::todoItem, QStringLiteral("Unticked"), QStringLiteral("t2"));
    const Written pdf(render({note(QStringLiteral("Markers"), {item(QStringLiteral("Disc"), 0), item(QStringLiteral("Ring"), 1),
                                                              item(QStringLiteral("Square"), 7), done, open})}));
    const int dpi = 200;
    const QImage page = pdf.picture(1, dpi);
    // The marker's room: from 16 points before the word to its start, the word's height.
    auto marker = [&](const QString& word) {
        const QRectF w = wordBox(pdf, word);
        int dark = 0, blue = 0, grey = 0;
        for (int y = int(w.top() * dpi / 72); y < int(w.bottom() * dpi / 72); ++y)
            for (int x = int((w.left() - 16) * dpi / 72); x < int((w.left() - 1) * dpi / 72); ++x) {
                const QColor c = page.pixelColor(x, y);
                dark += qGray(c.rgb()) < 80;
                blue += c.blue() > 180 && c.red() < 110 && c.green() > 110 && c.green() < 170;
                grey += c.red() > 130 && c.red() < 190 && std::abs(c.red() - c.blue()) < 8;
            }
        return std::array<int, 3>{dark, blue, grey};
    };
    const auto disc = marker(QStringLiteral("Disc")), ring = marker(QStringLiteral("Ring")),
               square = marker(QStringLiteral("Square"));
    EXPECT_GT(disc[0], 20);
    // The ring is only an outline: less ink than the disc of the same size; the square more.
    EXPECT_GT(ring[0], 3);
    EXPECT_LT(ring[0], disc[0]);
    EXPECT_GT(square[0], disc[0]);
    EXPECT_GT(marker(QStringLiteral("Ticked"))[1], 30);
    EXPECT_EQ(marker(QStringLiteral("Unticked"))[1], 0);
    EXPECT_GT(marker(QStringLiteral("Unticked"))[2], 10);
    // No bullet character stands in the text.
    EXPECT_FALSE(pdf.text().contains(QStringLiteral("•")));
}
