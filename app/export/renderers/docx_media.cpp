// The Word writer's pictures: image blocks, formulas rendered before the body, the note header
// presets with their cover picture and meta line, and the decorations' anchors.

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "export/renderers/docx_renderer.h"

namespace skerrow {

namespace {

constexpr int kMaxSvgSide = 4000;

std::optional<QByteArray> encodePng(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return png;
}

QImage drawSvg(const QByteArray& bytes) {
    QSvgRenderer svg(bytes);
    if (!svg.isValid()) return {};
    QSizeF size = svg.defaultSize();
    if (size.isEmpty()) size = svg.viewBoxF().size();
    if (size.isEmpty()) return {};
    const double scale = std::min({1.0, kMaxSvgSide / size.width(), kMaxSvgSide / size.height()});
    const QSize px(std::max(1, int(std::lround(size.width() * scale))), std::max(1, int(std::lround(size.height() * scale))));
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(px)));
    p.end();
    return image;
}

QString dataText(const ExportBlock& b, const char* key) {
    const QVariant v = b.data.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

}  // namespace

std::optional<ResolvedResource> docxReadyImage(const ResolvedResource& r) {
    const QString& mime = r.mimeType;
    if (mime == QLatin1String("image/png") || mime == QLatin1String("image/jpeg") || mime == QLatin1String("image/gif"))
        return r;
    QImage image;
    if (mime == QLatin1String("image/svg+xml")) {
        image = drawSvg(r.bytes);
    } else {
        image = QImage::fromData(r.bytes);
    }
    const std::optional<QByteArray> png = encodePng(image);
    if (!png) return std::nullopt;
    ResolvedResource out = r;
    out.bytes = *png;
    out.mimeType = QStringLiteral("image/png");
    out.width = image.width();
    out.height = image.height();
    return out;
}

std::optional<QByteArray> cropImageToCover(const ResolvedResource& r, int width, int height) {
    if (!r.width || !r.height || *r.width <= 0 || *r.height <= 0 || width <= 0 || height <= 0) return std::nullopt;
    const double w = *r.width, h = *r.height;
    const double a = double(width) / double(height);
    qint64 cw, ch, left, top;
    if (w / h > a) {
        cw = std::lround(h * a);
        ch = qint64(h);
        left = qint64((w - double(cw)) / 2);
        top = 0;
    } else {
        cw = qint64(w);
        ch = std::lround(w / a);
        left = 0;
        top = qint64((h - double(ch)) / 2);
    }
    const QImage source = r.mimeType == QLatin1String("image/svg+xml") ? drawSvg(r.bytes) : QImage::fromData(r.bytes);
    if (source.isNull()) return std::nullopt;
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, width, height), source, QRectF(left, top, cw, ch));
    p.end();
    return encodePng(target);
}

QCoro::Task<void> DocxRenderer::preRenderMath(const ExportDocument& doc) {
    QStringList sources;
    QSet<QString> display;
    for (const ExportBlock& b : doc.blocks) {
        if (b.type == ExportBlockType::mathBlock) {
            const QString latex = b.latex().value_or(b.content.text);
            if (!latex.isEmpty()) {
                if (!sources.contains(latex)) sources << latex;
                display.insert(latex);
            }
        }
        for (const ExportSpan& s : b.content.spans) {
            if (s.type != ExportSpanType::mathInline) continue;
            const std::optional<QString> latex = s.latex();
            if (latex && !latex->isEmpty() && !sources.contains(*latex)) sources << *latex;
        }
    }
    if (!services_.renderMath) co_return;
    for (const QString& latex : sources) {
        std::optional<typography::MathImageResult> image = co_await services_.renderMath(latex, display.contains(latex));
        if (!image || image->pngBytes.isEmpty()) continue;
        const QString rel = addMedia(QStringLiteral("math_"), QStringLiteral("png"), image->pngBytes);
        mathCache_.insert(latex, MathResult{rel, std::lround(image->width * 9525), std::lround(image->height * 9525)});
    }
}

void DocxRenderer::prepareDecorations(const ExportDocument& doc, const ExportOptions& options) {
    if (doc.decorations.isEmpty()) return;
    const QList<DocxDecoration> list =
        prepareDocxDecorations(doc.decorations, options.decorationFontScale.value_or(1.0), services_.decorationPictures);
    for (const DocxDecoration& d : list) {
        const QString rel = addMedia(QStringLiteral("decoration_"), QStringLiteral("png"), d.png);
        decorations_.append(DecorationEntry{d, rel, ++drawingCounter_});
    }
}

void DocxRenderer::renderDecorationAnchors(QString& out) const {
    if (decorations_.isEmpty()) return;
    out += QStringLiteral("<w:p>\n<w:pPr>\n<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"0\" w:lineRule=\"auto\"/>\n</w:pPr>\n");
    for (const DecorationEntry& e : decorations_) {
        const DocxDecoration& d = e.decoration;
        out += QStringLiteral("<w:r>\n") +
               anchorDrawingXml(std::lround(d.width * 9525), std::lround(d.height * 9525), std::lround(d.x * 9525),
                                std::lround(d.y * 9525), e.drawingId, d.label, d.rotation, e.relId) +
               QStringLiteral("</w:r>\n");
    }
    out += QStringLiteral("</w:p>\n");
}

void DocxRenderer::renderImageBlock(QString& out, const ExportBlock& b, const ExportDocument& doc,
                                    const WordExportOptions& word) {
    const std::optional<QString> id = b.resourceId();
    if (!id) return;
    const ResolvedResource* found = doc.resources.find(*id);
    if (!found || !found->isImage()) return;
    const std::optional<ResolvedResource> r = docxReadyImage(*found);
    if (!r) return;  // a picture no reader could show is left out, as a missing one
    const int W = contentWidthPx(word);
    const int D = int(std::lround(0.9 * W));
    int width = D;
    if (const std::optional<int> asked = b.imageWidth()) width = std::clamp(*asked, 50, std::max(50, W));
    else if (r->width) width = std::min(*r->width, D);
    std::optional<int> height;
    if (r->width && r->height && *r->width >= 1) height = int(std::lround(double(width) * *r->height / *r->width));
    const QString align = justification(b.imageAlign().value_or(QString())).value_or(QStringLiteral("center"));
    writeImageParagraph(out, *r, width, align, height);
    const QString alt = dataText(b, "alt");
    if (!alt.isEmpty()) {
        ParaStyle s;
        s.color = QStringLiteral("666666");
        s.alignment = esc(align);
        writeParagraph(out, esc(alt), 18, s);
    }
}

void DocxRenderer::writeImageParagraph(QString& out, const ResolvedResource& r, int widthPx, const QString& alignment,
                                       std::optional<int> heightPx) {
    const QString rel = embedImage(r);
    int height = heightPx.value_or(r.height.value_or(300));
    if (r.width && r.height && *r.width > 0) height = int(std::lround(double(widthPx) * *r.height / *r.width));
    out += QStringLiteral("<w:p>\n<w:pPr>\n<w:jc w:val=\"") + esc(alignment) + QStringLiteral("\"/>\n</w:pPr>\n") +
           drawingXml(rel, qint64(widthPx) * 9525, qint64(height) * 9525, r.id) + QStringLiteral("</w:p>\n");
}

void DocxRenderer::renderMathBlock(QString& out, const ExportBlock& b) {
    const QString latex = b.latex().value_or(b.content.text);
    out += QStringLiteral("<w:p>\n<w:pPr>\n<w:jc w:val=\"center\"/>\n</w:pPr>\n");
    const auto it = mathCache_.constFind(latex);
    if (!latex.isEmpty() && it != mathCache_.constEnd())
        out += drawingXml(it->relId, it->cx, it->cy, QStringLiteral("Math: ") + latex);
    else
        out += QStringLiteral("<w:r>\n<w:rPr>\n<w:rFonts w:ascii=\"Cambria Math\" w:hAnsi=\"Cambria Math\"/>\n"
                              "<w:sz w:val=\"22\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\">") +
               esc(latex) + QStringLiteral("</w:t>\n</w:r>\n");
    out += QStringLiteral("</w:p>\n");
}

void DocxRenderer::writeMetaLine(QString& out, const ExportMetadata& m, bool centered) const {
    QStringList pieces;
    if (!m.tags.isEmpty()) {
        QStringList tags;
        for (const QString& t : m.tags) tags << esc(t);
        pieces << tags.join(QStringLiteral(", "));
    }
    const QDate d = m.updated.toLocalTime().date();
    pieces << QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QChar(u'0')).arg(d.day(), 2, 10, QChar(u'0'));
    ParaStyle s;
    s.color = QStringLiteral("666666");
    if (centered) s.alignment = QStringLiteral("center");
    writeParagraph(out, pieces.join(QStringLiteral("  |  ")), 18, s);
}

void DocxRenderer::writeCoverImage(QString& out, const ExportDocument& doc, int width, int height) {
    const std::optional<QString>& id = doc.metadata.coverImageId;
    if (!id || id->isEmpty()) return;
    const ResolvedResource* r = doc.resources.find(*id);
    if (!r || !r->isImage()) return;
    if (const std::optional<QByteArray> cropped = cropImageToCover(*r, width, height)) {
        ResolvedResource c = ResolvedResource::make(r->id, *cropped, QStringLiteral("image/png"), width, height);
        writeImageParagraph(out, c, width, QStringLiteral("center"), height);
        return;
    }
    if (const std::optional<ResolvedResource> ready = docxReadyImage(*r)) writeImageParagraph(out, *ready, width);
}

void DocxRenderer::renderHeader(QString& out, const ExportDocument& doc, const WordExportOptions& word) {
    const ExportMetadata& m = doc.metadata;
    const QString preset = m.headerPresetId.value_or(QStringLiteral("defaultStyle"));
    const QString title = esc(m.title);
    const bool meta = word.showMetadata;
    const auto text = [](const std::optional<QString>& v) { return v.value_or(QString()); };
    ParaStyle t;
    t.style = QStringLiteral("Title");
    if (preset == QLatin1String("minimal")) {
        t.spaceAfter = 240;
        writeParagraph(out, title, 44, t);
    } else if (preset == QLatin1String("classic")) {
        t.alignment = QStringLiteral("center");
        writeParagraph(out, title, 44, t);
        if (meta) writeMetaLine(out, m, true);
    } else if (preset == QLatin1String("academic")) {
        t.alignment = QStringLiteral("center");
        writeParagraph(out, title, 36, t);
        ParaStyle c;
        c.alignment = QStringLiteral("center");
        if (!text(m.subtitle).isEmpty()) {
            ParaStyle s = c;
            s.color = QStringLiteral("444444");
            writeParagraph(out, esc(*m.subtitle), 26, s);
        }
        if (!text(m.authorLine).isEmpty()) writeParagraph(out, esc(*m.authorLine), 22, c);
        if (meta) writeMetaLine(out, m, true);
        if (!text(m.abstractText).isEmpty())
            out += QStringLiteral("<w:p>\n<w:pPr>\n<w:pBdr>\n<w:top w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"CCCCCC\"/>\n"
                                  "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"CCCCCC\"/>\n</w:pBdr>\n"
                                  "<w:ind w:left=\"720\" w:right=\"720\"/>\n<w:jc w:val=\"both\"/>\n<w:rPr>\n"
                                  "<w:sz w:val=\"20\"/>\n</w:rPr>\n</w:pPr>\n<w:r>\n<w:rPr>\n<w:b/>\n<w:sz w:val=\"20\"/>\n"
                                  "</w:rPr>\n<w:t xml:space=\"preserve\">Abstract  </w:t>\n</w:r>\n<w:r>\n<w:rPr>\n"
                                  "<w:sz w:val=\"20\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\">") +
                   esc(*m.abstractText) + QStringLiteral("</w:t>\n</w:r>\n</w:p>\n");
    } else if (preset == QLatin1String("newspaper")) {
        writeCoverImage(out, doc, contentWidthPx(word), 160);
        writeHr(out, QStringLiteral("333333"), 240, 240, 8);
        t.alignment = QStringLiteral("center");
        t.fontFamily = QStringLiteral("Georgia");
        t.caps = true;
        writeParagraph(out, title, 52, t);
        if (!text(m.subtitle).isEmpty()) {
            ParaStyle s;
            s.color = QStringLiteral("555555");
            s.alignment = QStringLiteral("center");
            s.italic = true;
            writeParagraph(out, esc(*m.subtitle), 24, s);
        }
        writeHr(out, QStringLiteral("333333"), 20, 240, 8);
        writeHr(out, QStringLiteral("333333"), 240, 0, 18);
        if (meta) writeMetaLine(out, m, true);
    } else if (preset == QLatin1String("magazine")) {
        writeCoverImage(out, doc, contentWidthPx(word), 200);
        t.spaceBefore = 240;
        writeParagraph(out, title, 56, t);
        if (!text(m.subtitle).isEmpty()) {
            ParaStyle s;
            s.color = QStringLiteral("555555");
            writeParagraph(out, esc(*m.subtitle), 28, s);
        }
        if (meta) writeMetaLine(out, m, false);
        writeHr(out, QStringLiteral("333333"), 240, 240, 12);
    } else {
        t.spaceAfter = meta ? 40 : 120;
        writeParagraph(out, title, 44, t);
        if (meta) writeMetaLine(out, m, false);
    }
}

}  // namespace skerrow
