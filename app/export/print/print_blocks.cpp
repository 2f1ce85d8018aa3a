// The renderer's blocks that are not plain text: tasks, pictures, tables, attachment chips, ink
// canvases, diagrams and block formulas.

#include "export/print/print_document_renderer.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/table_node.h"
#include "export/print/print_text.h"

#include "config/s.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace skerrow::print {

namespace {

std::shared_ptr<PrintBlock> newBlock(const kit::Node& node) {
    auto b = std::make_shared<PrintBlock>();
    b->id = node.id();
    return b;
}

std::optional<double> numberOf(const QVariant& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    const int type = v.typeId();
    if (type == QMetaType::QString || type == QMetaType::Bool) return std::nullopt;
    return d;
}

QVariantList listOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QVariantList) return v.toList();
    if (v.canConvert<QVariantList>() && v.typeId() != QMetaType::QString) return v.toList();
    return {};
}

QVariantMap mapOf(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap ? v.toMap() : v.toMap(); }

Qt::Alignment alignOf(const QVariant& v) {
    const QString t = v.toString();
    if (t == QLatin1String("center")) return Qt::AlignHCenter;
    if (t == QLatin1String("right")) return Qt::AlignRight;
    return Qt::AlignLeft;
}

void drawCheck(QPainter& p, const QRectF& r, const QColor& c) {
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.18, r.top() + r.height() * 0.52);
    path.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.76);
    path.lineTo(r.left() + r.width() * 0.84, r.top() + r.height() * 0.28);
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

}  // namespace

QString attachmentSizeText(qint64 bytes) {
    if (bytes >= 1073741824) return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
    if (bytes >= 1048576) return QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
    if (bytes >= 1024) return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" B");
}

AttachmentIcon attachmentIconFor(const QString& displayName) {
    const QString n = displayName.toLower();
    auto ends = [&](std::initializer_list<const char*> list) {
        return std::any_of(list.begin(), list.end(), [&](const char* e) { return n.endsWith(QLatin1String(e)); });
    };
    if (ends({".pdf"})) return AttachmentIcon::pdf;
    if (ends({".zip", ".7z", ".rar"})) return AttachmentIcon::archive;
    if (ends({".mp3", ".wav", ".m4a"})) return AttachmentIcon::audio;
    if (ends({".mp4", ".mov", ".mkv"})) return AttachmentIcon::film;
    return AttachmentIcon::paperClip;
}

double printedImageWidth(std::optional<double> storedWidth, double naturalWidth, double contentWidth) {
    if (storedWidth && *storedWidth >= 1) return std::clamp(std::trunc(*storedWidth), 50.0, std::max(50.0, contentWidth));
    return std::min(naturalWidth, 0.9 * contentWidth);
}

std::optional<QString> imageResourceId(const QString& url) {
    if (url.startsWith(QLatin1String("qv://asset/"))) return url.mid(11);
    for (const char* prefix : {"att://", "attachment://"})
        if (url.startsWith(QLatin1String(prefix)))
            return QUrl::fromPercentEncoding(url.mid(int(qstrlen(prefix))).toUtf8());
    return std::nullopt;
}

QSizeF inkCanvasSize(const kit::Node& node) {
    const QVariant attrs = node.metadataValue(rich::key::inkCanvasAttrs);
    double w = 2000, h = 1500;
    if (attrs.isValid()) {
        const json::Object o = rich::InkCanvasMeta::read(node).attrs;
        if (const auto* v = o.if_contains("width"); v && v->is_number()) w = v->to_number<double>();
        if (const auto* v = o.if_contains("height"); v && v->is_number()) h = v->to_number<double>();
    }
    return {w, h};
}

PrintBlockPtr PrintDocumentRenderer::buildTask(const kit::TaskNode& node, double width) const {
    TextStyle style{bodyFont(), ink(), baseLineHeight()};
    auto text = std::make_shared<PrintText>(node.attributedText(), style, std::max(1.0, width - 28), 0, inputs_.formulas);
    const double line = baseSize() * baseLineHeight();
    auto b = newBlock(node);
    b->height = std::max(text->height(), line) + 4;
    b->box = QRectF(0, 0, width, b->height - 4);
    for (double bottom : text->lineBottoms()) b->breaks.push_back(bottom);
    const bool done = node.isCompleted();
    const QColor fill = inkAt(0.9), border = inkAt(done ? 0.9 : 0.55);
    const double lum = 0.2126 * ink().redF() + 0.7152 * ink().greenF() + 0.0722 * ink().blueF();
    const QColor mark = lum > 0.55 ? Qt::black : Qt::white;
    const double firstLine = text->firstLineHeight();
    b->painter = [=](QPainter& p) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(28 - 6 - 14, (firstLine - 14) / 2, 14, 14);
        p.setPen(QPen(border, 1.5));
        p.setBrush(done ? QBrush(fill) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        if (done) drawCheck(p, box.adjusted(2, 2, -2, -2), mark);
        p.restore();
        text->draw(p, QPointF(28, 0));
    };
    return b;
}

PrintBlockPtr PrintDocumentRenderer::buildImage(const kit::ImageNode& node, double width) const {
    const QString url = node.imageUrl();
    QImage image;
    if (!url.isEmpty()) {
        image = inputs_.images.value(url);
        if (image.isNull())
            if (const std::optional<QString> id = imageResourceId(url)) image = inputs_.images.value(*id);
        if (image.isNull()) {
            const QString rid = rich::ImageMeta::read(node).resourceId;
            if (!rid.isEmpty()) image = inputs_.images.value(rid);
        }
    }
    const QString caption = node.altText();
    QFont captionFont = bodyFont(0.9 * baseSize());
    auto b = newBlock(node);
    if (image.isNull()) {
        // The placeholder: an icon and the caption (or "[Image]") in a framed box.
        const QString label = caption.isEmpty() ? QStringLiteral("[Image]") : caption;
        const QFontMetricsF fm(bodyFont());
        const double textW = std::min(fm.horizontalAdvance(label), std::max(10.0, width - 32 - 28));
        const double boxW = std::min(width, 32 + 20 + 8 + textW);
        const double boxH = 32 + std::max(20.0, fm.height());
        b->height = boxH + 16;
        b->box = QRectF(0, 8, boxW, boxH);
        const QColor fill = inkAt(0.05), border = inkAt(0.15), icon = inkAt(0.4), textInk = inkAt(0.6);
        const QFont font = bodyFont();
        b->painter = [=](QPainter& p) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(0.5, 8.5, boxW - 1, boxH - 1), 8, 8);
            const QRectF iconBox(16, 8 + (boxH - 20) / 2, 20, 16);
            p.setPen(QPen(icon, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(iconBox, 2, 2);
            p.drawLine(QPointF(iconBox.left() + 3, iconBox.bottom() - 3), QPointF(iconBox.center().x(), iconBox.center().y()));
            p.drawLine(QPointF(iconBox.center().x(), iconBox.center().y()), QPointF(iconBox.right() - 3, iconBox.bottom() - 3));
            p.setFont(font);
            p.setPen(textInk);
            drawPrintedLine(p, QRectF(44, 8, textW, boxH), Qt::AlignVCenter | Qt::AlignLeft,
                            QFontMetricsF(font).elidedText(label, Qt::ElideRight, textW));
            p.restore();
        };
        return b;
    }
    std::optional<double> stored;
    const QVariant w = node.metadataValue(rich::key::width);
    if (const auto n = numberOf(w)) stored = *n;
    else if (w.typeId() == QMetaType::QString) {
        bool ok = false;
        const int parsed = w.toString().toInt(&ok);
        if (ok) stored = parsed;
    }
    double pw = printedImageWidth(stored, image.width() / std::max(1.0, image.devicePixelRatio()), width);
    double ph = pw * image.height() / std::max(1, image.width());
    // A picture taller than a page is scaled to fit one.
    const double captionH = caption.isEmpty() ? 0 : 6 + PrintText(caption, TextStyle{captionFont, ink()}, width).height();
    if (inputs_.maxPictureHeight > 0 && ph + captionH + 16 > inputs_.maxPictureHeight) {
        const double room = std::max(20.0, inputs_.maxPictureHeight - captionH - 16);
        pw = pw * room / ph;
        ph = room;
    }
    std::shared_ptr<PrintText> captionText;
    double colW = pw;
    if (!caption.isEmpty()) {
        const TextStyle captionStyle{captionFont, inkAt(0.8), baseLineHeight(), Qt::AlignHCenter};
        colW = std::max(pw, std::min(width, PrintText(caption, captionStyle, width).naturalWidth()));
        captionText = std::make_shared<PrintText>(caption, captionStyle, colW);
    }
    const QString align = node.metadataValue(rich::key::align).toString();
    const double px = align == QLatin1String("left") ? 0 : align == QLatin1String("right") ? colW - pw : (colW - pw) / 2;
    const double h = ph + (captionText ? 6 + captionText->height() : 0);
    b->height = h + 16;
    b->box = QRectF(0, 8, colW, h);
    b->painter = [=](QPainter& p) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        const QRectF target(px, 8, pw, ph);
        clip.addRoundedRect(target, 8, 8);
        p.setClipPath(clip, Qt::IntersectClip);
        p.drawImage(target, image);
        p.restore();
        if (captionText) captionText->draw(p, QPointF(0, 8 + ph + 6));
    };
    return b;
}

PrintBlockPtr PrintDocumentRenderer::buildTable(const kit::Node& node, double width) const {
    const auto& table = static_cast<const QVTableNode&>(node);
    auto b = newBlock(node);
    const int rows = table.rowCount(), cols = table.colCount();
    if (rows == 0 || cols == 0) {
        b->painter = [](QPainter&) {};
        return b;
    }
    // Column widths in the stored proportions (equal when none are stored).
    std::vector<double> widths(static_cast<std::size_t>(cols), 1.0);
    const QVariantList stored = listOf(node.metadataValue(QStringLiteral("columnWidths")));
    for (int c = 0; c < cols && c < stored.size(); ++c)
        if (const auto v = numberOf(stored[c]); v && *v > 0) widths[std::size_t(c)] = std::clamp(*v, 60.0, 2000.0) / 140.0;
    const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
    for (double& w : widths) w = w / total * width;
    const QVariantList colAligns = listOf(node.metadataValue(QStringLiteral("columnAligns")));
    const QVariantMap cellAligns = mapOf(node.metadataValue(QStringLiteral("cellAligns")));
    struct Cell {
        std::shared_ptr<PrintText> text;
        double x = 0, w = 0;
    };
    std::vector<std::vector<Cell>> grid(static_cast<std::size_t>(rows));
    std::vector<double> rowH(static_cast<std::size_t>(rows), 0);
    for (int r = 0; r < rows; ++r) {
        double x = 0;
        for (int c = 0; c < cols; ++c) {
            QFont f = bodyFont();
            if (r == 0) f.setWeight(QFont::DemiBold);
            QVariant a = c < colAligns.size() ? colAligns[c] : QVariant();
            const QString key = QStringLiteral("%1,%2").arg(r).arg(c);
            if (cellAligns.contains(key)) a = cellAligns.value(key);
            const double w = widths[std::size_t(c)];
            TextStyle style{f, ink(), 1.35, alignOf(a)};
            auto text = std::make_shared<PrintText>(table.cellAt(r, c), style, std::max(1.0, w - 20), 0, inputs_.formulas);
            rowH[std::size_t(r)] = std::max(rowH[std::size_t(r)], text->height() + 20);
            grid[std::size_t(r)].push_back({text, x, w});
            x += w;
        }
    }
    const double gridH = std::accumulate(rowH.begin(), rowH.end(), 0.0);
    b->height = gridH + 16;
    b->box = QRectF(0, 8, width, gridH);
    double y = 8;
    for (int r = 0; r < rows; ++r) {
        y += rowH[std::size_t(r)];
        if (r + 1 < rows) b->breaks.push_back(y);
    }
    const QColor line = inkAt(0.35), header = inkAt(0.08);
    b->painter = [=](QPainter& p) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        const QRectF frame(0.5, 8.5, width - 1, gridH - 1);
        clip.addRoundedRect(frame, 5, 5);
        p.save();
        p.setClipPath(clip, Qt::IntersectClip);
        p.fillRect(QRectF(0, 8, width, rowH[0]), header);
        double top = 8;
        for (int r = 0; r < rows; ++r) {
            for (const Cell& cell : grid[std::size_t(r)]) cell.text->draw(p, QPointF(cell.x + 10, top + 10));
            top += rowH[std::size_t(r)];
            if (r + 1 < rows) p.fillRect(QRectF(0, top - 0.5, width, 1), line);
        }
        double x = 0;
        for (int c = 0; c + 1 < cols; ++c) {
            x += grid[0][std::size_t(c)].w;
            p.fillRect(QRectF(x - 0.5, 8, 1, gridH), line);
        }
        p.restore();
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, 6, 6);
        p.restore();
    };
    return b;
}

PrintBlockPtr PrintDocumentRenderer::buildAsset(const kit::Node& node, double width) const {
    const QVariant dn = node.metadataValue(QStringLiteral("display_name"));
    const QString name = dn.typeId() == QMetaType::QString ? dn.toString() : (node.text() ? node.text()->text() : QString());
    std::optional<qint64> size;
    const QVariant sb = node.metadataValue(rich::key::sizeBytes);
    if (const auto n = numberOf(sb); n && *n >= 0 && std::trunc(*n) == *n) size = qint64(*n);
    const QFont font = bodyFont();
    const QFont small = bodyFont(12);
    const QFontMetricsF fm(font), sfm(small);
    const QString sizeText = size ? attachmentSizeText(*size) : QString();
    const double sizeW = size ? 8 + sfm.horizontalAdvance(sizeText) : 0;
    const double nameW = std::min(fm.horizontalAdvance(name), std::max(10.0, width - 20 - 18 - 8 - sizeW));
    const double chipW = std::min(width, 20 + 18 + 8 + nameW + sizeW);
    const double chipH = std::max(18.0, fm.height()) + 12;
    auto b = newBlock(node);
    b->height = chipH + 4;
    b->box = QRectF(0, 2, chipW, chipH);
    const QColor fill = inkAt(0.06), border = inkAt(0.16), iconInk = inkAt(0.72), textInk = ink();
    const AttachmentIcon icon = attachmentIconFor(name);
    b->painter = [=](QPainter& p) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0.5, 2.5, chipW - 1, chipH - 1), 12, 12);
        const QRectF ib(10, 2 + (chipH - 18) / 2, 18, 18);
        p.setPen(QPen(iconInk, 1.4));
        p.setBrush(Qt::NoBrush);
        switch (icon) {
            case AttachmentIcon::pdf:
            case AttachmentIcon::archive: p.drawRect(ib.adjusted(3, 1, -3, -1)); break;
            case AttachmentIcon::audio: p.drawEllipse(ib.adjusted(3, 8, -8, -1)); p.drawLine(ib.center() + QPointF(1, 5), ib.center() + QPointF(1, -8)); break;
            case AttachmentIcon::film: p.drawRoundedRect(ib.adjusted(1, 4, -1, -4), 2, 2); break;
            case AttachmentIcon::paperClip: p.drawRoundedRect(ib.adjusted(5, 1, -5, -1), 4, 4); break;
        }
        if (icon == AttachmentIcon::pdf) {
            QFont tiny = small;
            tiny.setPixelSize(6);
            p.setFont(tiny);
            p.drawText(ib, Qt::AlignCenter, QStringLiteral("PDF"));
        }
        p.setFont(font);
        p.setPen(textInk);
        drawPrintedLine(p, QRectF(36, 2, nameW, chipH), Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(name, Qt::ElideRight, nameW));
        if (!sizeText.isEmpty()) {
            p.setFont(small);
            p.setPen(iconInk);
            p.drawText(QRectF(36 + nameW + 8, 2, sizeW, chipH), Qt::AlignVCenter | Qt::AlignLeft, sizeText);
        }
        p.restore();
    };
    return b;
}

PrintBlockPtr PrintDocumentRenderer::buildInk(const kit::Node& node, double width) const {
    const QSizeF size = inkCanvasSize(node);
    const double aspect = size.width() > 0 ? size.height() / size.width() : 0.75;
    double w = width, h = width * aspect;
    if (inputs_.maxPictureHeight > 0 && h + 16 > inputs_.maxPictureHeight) {
        h = std::max(20.0, inputs_.maxPictureHeight - 16);
        w = aspect > 0 ? h / aspect : width;
    }
    auto b = newBlock(node);
    b->height = h + 16;
    b->box = QRectF(0, 8, w, h);
    const QImage image = inputs_.ink.value(node.id());
    const QColor border = inkAt(0.16);
    b->painter = [=](QPainter& p) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(0, 8, w, h);
        if (!image.isNull()) {
            const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
        } else {
            p.setPen(QPen(border, 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
        p.restore();
    };
    return b;
}

PrintBlockPtr PrintDocumentRenderer::buildDiagram(const kit::Node& node, double width) const {
    QString key = node.text() ? node.text()->text() : QString();
    key.remove(QChar(0x200B));
    key = key.trimmed();
    auto b = newBlock(node);
    const QColor boxFill(0xF5, 0xF5, 0xF5), boxBorder(0xE0, 0xE0, 0xE0);
    if (key.isEmpty()) {
        b->height = 72;
        b->box = QRectF(0, 6, width, 60);
        const QString label = localized(QStringLiteral("(empty diagram)"), QStringLiteral("(空图表)"));
        const QColor c = inkAt(0.4);
        const QFont f = bodyFont(10);
        b->painter = [=](QPainter& p) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(boxBorder, 1));
            p.setBrush(boxFill);
            p.drawRoundedRect(QRectF(0.5, 6.5, width - 1, 59), 4, 4);
            p.setFont(f);
            p.setPen(c);
            p.drawText(QRectF(0, 6, width, 60), Qt::AlignCenter, label);
            p.restore();
        };
        return b;
    }
    if (const auto it = inputs_.diagrams.constFind(key); it != inputs_.diagrams.constEnd() && !it->image.isNull()) {
        const double scale = it->renderScale > 0 ? it->renderScale : 1.0;
        const QSizeF natural(it->image.width() / scale, it->image.height() / scale);
        double pw = std::min(natural.width(), 0.9 * width);
        double ph = natural.height() * pw / std::max(1.0, natural.width());
        if (inputs_.maxPictureHeight > 0 && ph + 12 > inputs_.maxPictureHeight) {
            const double room = std::max(20.0, inputs_.maxPictureHeight - 12);
            pw = pw * room / ph;
            ph = room;
        }
        const QImage image = it->image;
        b->height = ph + 12;
        b->box = QRectF((width - pw) / 2, 6, pw, ph);
        b->painter = [=](QPainter& p) {
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF((width - pw) / 2, 6, pw, ph), image);
            p.restore();
        };
        return b;
    }
    // The source, when no picture was made.
    QFont mono = monoFont(10);
    auto code = std::make_shared<PrintText>(key, TextStyle{mono, ink(), 1.4}, std::max(1.0, width - 20));
    const QFont labelFont = bodyFont(8);
    const double labelH = QFontMetricsF(labelFont).height();
    const double boxW = std::min(width, std::max(code->naturalWidth(), QFontMetricsF(labelFont).horizontalAdvance(QStringLiteral("[mermaid diagram]"))) + 20);
    const double boxH = 20 + labelH + 4 + code->height();
    b->height = boxH + 12;
    b->box = QRectF(0, 6, boxW, boxH);
    for (double bottom : code->lineBottoms()) b->breaks.push_back(6 + 10 + labelH + 4 + bottom);
    const QColor labelInk = inkAt(0.5);
    b->painter = [=](QPainter& p) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(boxBorder, 1));
        p.setBrush(boxFill);
        p.drawRoundedRect(QRectF(0.5, 6.5, boxW - 1, boxH - 1), 4, 4);
        p.setFont(labelFont);
        p.setPen(labelInk);
        p.drawText(QRectF(10, 16, boxW - 20, labelH), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("[mermaid diagram]"));
        p.restore();
        code->draw(p, QPointF(10, 16 + labelH + 4));
    };
    return b;
}

PrintBlockPtr PrintDocumentRenderer::buildMathBlock(const kit::Node& node, double width) const {
    QString latex = node.text() ? node.text()->text() : QString();
    latex = latex.remove(QChar(0x200B)).trimmed();
    auto b = newBlock(node);
    const MathTypesetPtr t = inputs_.formulas.value(formulaKey(latex, true));
    const QColor c = ink();
    if (t && t->ok()) {
        QSizeF size = t->size(18);
        if (size.width() > width - 24) size *= (width - 24) / size.width();
        b->height = size.height() + 20 + 12;
        b->box = QRectF(0, 6, width, size.height() + 20);
        b->painter = [=](QPainter& p) { t->paint(p, QRectF((width - size.width()) / 2, 16, size.width(), size.height()), c); };
        return b;
    }
    // Not typeset (or not parsed): the source, centred, and the reason when there is one.
    QFont mono = monoFont(14);
    QString shown = latex;
    auto text = std::make_shared<PrintText>(shown, TextStyle{mono, inkAt(0.7), 1.4, Qt::AlignHCenter},
                                            std::max(1.0, width - 24));
    b->height = text->height() + 20 + 12;
    b->box = QRectF(0, 6, width, text->height() + 20);
    b->painter = [=](QPainter& p) { text->draw(p, QPointF(12, 16)); };
    return b;
}

}  // namespace skerrow::print
