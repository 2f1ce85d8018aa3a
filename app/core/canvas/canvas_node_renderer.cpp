#include "core/canvas/canvas_node_renderer.h"

#include "config/s.h"
#include "core/canvas/canvas_colors.h"
#include "core/canvas/node_card_painter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPolygonF>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

const QColor kGroupDefault = QColor::fromRgba(0xFF90A4AE);
const QColor kStripeDefault = QColor::fromRgba(0xFF5B9BD5);

QFont cardFont(const CanvasContext& ctx, double size, int weight = 400) {
    QFont f = ctx.fontFamily ? QFont(*ctx.fontFamily) : QFont();
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// One line of text at a size, elided to width, vertically centred in rect.
void paintLine(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
               Qt::Alignment align = Qt::AlignLeft) {
    if (rect.width() <= 0) return;
    const QFontMetricsF fm(font);
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, int(align | Qt::AlignVCenter), fm.elidedText(text, Qt::ElideRight, rect.width()));
    p.restore();
}

// A progress ring of the given size centred on a point.
void paintProgress(QPainter& p, const QPointF& centre, double size, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(centre.x() - size / 2 + 1, centre.y() - size / 2 + 1, size - 2, size - 2);
    p.drawArc(ring, 90 * 16, -270 * 16);
    p.restore();
}

bool isLoading(const CanvasContext& ctx, const std::optional<QString>& id) {
    return id && !id->isEmpty() && ctx.isResourceLoading && ctx.isResourceLoading(*id);
}

double lineWidth(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

QColor cardFill(const CanvasNode& node, const CanvasContext& ctx) {
    return parseCanvasHex(node.color).value_or(paperCardBackground(ctx.paperColor));
}

class TextNodeRenderer final : public CanvasNodeRenderer {
public:
    QSizeF defaultSize() const override { return {140, 44}; }
    void paint(QPainter& p, const CanvasNode& node, const QRectF& rect, const CanvasContext& ctx) const override {
        const QColor fill = cardFill(node, ctx);
        const QColor ink = textColorFor(fill);
        const bool collapsed = node.collapsed;
        const ShapedCard card(node, rect, fill, ctx.isHovered(node.id), ctx.isSelected(node.id),
                              collapsed ? QMarginsF(6, 4, 6, 4) : QMarginsF(8, 6, 8, 6));
        card.paintBackground(p);
        p.save();
        p.setClipPath(card.clipPath(), Qt::IntersectClip);
        const QRectF box = card.contentRect();
        if (collapsed) {
            double x = box.left();
            paintCardIcon(p, CardIcon::expand, QPointF(x, box.center().y() - 7), 14, withOpacity(ink, 0.4));
            x += 14 + 6;
            if (node.emojiBadge) {
                const QFont ef = cardFont(ctx, 13);
                paintLine(p, QRectF(x, box.top(), lineWidth(*node.emojiBadge, ef) + 1, box.height()), *node.emojiBadge, ef, ink);
                x += lineWidth(*node.emojiBadge, ef) + 4;
            }
            const QString first = node.text.value_or(QString()).section(QLatin1Char('\n'), 0, 0);
            paintLine(p, QRectF(x, box.top(), box.right() - x, box.height()), first, cardFont(ctx, ctx.fontSize - 1, 500), ink);
        } else {
            QString text = node.text.value_or(QString());
            QColor color = ink;
            if (text.isEmpty()) {
                text = QStringLiteral(" ");
                color = withOpacity(ink, 0.35);
            }
            if (node.emojiBadge) text = *node.emojiBadge + QLatin1Char(' ') + text;
            QRectF textBox = box;
            // A text cut at reading says so on its last line, in the muted ink.
            if (const QString note = cardTextCutNote(node); !note.isEmpty()) {
                const double noteSize = std::max(6.0, std::min(11.0, box.height() / 4));
                const QRectF noteBox(box.left(), box.bottom() - noteSize * 1.4, box.width(), noteSize * 1.4);
                paintLine(p, noteBox, QString::fromUtf8("\u2702 ") + note, cardFont(ctx, noteSize, 500),
                          withOpacity(ink, 0.6));
                textBox.setBottom(noteBox.top());
            }
            const QFont font = cardFont(ctx, ctx.fontSize);
            const FittedText fit = fitText(text, font, ctx.fontSize, textBox.size(), 1.45);
            paintWrappedText(p, textBox, text, font, fit.size, 1.45, fit.maxLines, color);
        }
        p.restore();
        card.paintForeground(p);
    }
};

class NoteRefNodeRenderer final : public CanvasNodeRenderer {
public:
    QSizeF defaultSize() const override { return {220, 140}; }
    QSizeF minSize() const override { return {100, 40}; }
    void paint(QPainter& p, const CanvasNode& node, const QRectF& rect, const CanvasContext& ctx) const override {
        const bool selected = ctx.isSelected(node.id), hovered = ctx.isHovered(node.id);
        const bool expanded = ctx.expandedNoteRefIds.contains(node.id);
        const QString title = noteCardTitle(node);
        const QColor fill = cardFill(node, ctx);
        const QColor ink = textColorFor(fill), muted = withOpacity(ink, 0.55);
        QColor stripe = kStripeDefault;
        if (const auto own = parseCanvasHex(node.color)) {
            float h, s, l, a;
            own->getHslF(&h, &s, &l, &a);
            stripe = QColor::fromHslF(h < 0 ? 0 : h, s, isDarkColor(*own) ? 0.7f : 0.35f, a);
        }
        std::optional<QString> preview;
        if (expanded && node.targetNoteId && ctx.notePreview) preview = ctx.notePreview(*node.targetNoteId);
        const ShapedCard card(node, rect, fill, hovered, selected, QMarginsF());
        card.paintBackground(p);
        p.save();
        p.setClipPath(card.clipPath(), Qt::IntersectClip);
        if (node.collapsed) {
            p.fillRect(QRectF(rect.left(), rect.top(), 4, rect.height()), withOpacity(stripe, 0.6));
            double x = rect.left() + 4 + 8;
            paintCardIcon(p, CardIcon::document, QPointF(x, rect.center().y() - 7), 14, muted);
            x += 14 + 6;
            if (node.emojiBadge) {
                const QFont ef = cardFont(ctx, 12);
                paintLine(p, QRectF(x, rect.top(), lineWidth(*node.emojiBadge, ef) + 1, rect.height()), *node.emojiBadge, ef, ink);
                x += lineWidth(*node.emojiBadge, ef) + 4;
            }
            paintLine(p, QRectF(x, rect.top() + 6, rect.right() - 8 - x, rect.height() - 12), title, cardFont(ctx, 12, 600), ink);
        } else {
            p.fillRect(QRectF(rect.left(), rect.top(), 4, rect.height()),
                       selected ? canvasAccentFor(fill) : withOpacity(stripe, 0.6));
            const double h = rect.height();
            const NoteCardLayout lay = noteCardLayout(h, expanded, preview && !preview->isEmpty());
            const QRectF content(rect.left() + 4 + 10, rect.top() + lay.verticalPadding, rect.width() - 4 - 20,
                                 h - 2 * lay.verticalPadding);
            const QFont tf = cardFont(ctx, lay.titleSize, 600);
            const double lineH = lay.titleSize * lay.titleLineHeight;
            double x = content.left();
            const QRectF row(content.left(), content.top(), content.width(), std::min(content.height(), std::max(lineH, 16.0)));
            if (lay.showIcon) {
                paintCardIcon(p, expanded ? CardIcon::chevronDown : CardIcon::document, QPointF(x, row.center().y() - 8), 16, muted);
                x += 16 + 6;
            }
            if (node.emojiBadge) {
                paintLine(p, QRectF(x, row.top(), lineWidth(*node.emojiBadge, tf) + 1, row.height()), *node.emojiBadge, tf, ink);
                x += lineWidth(*node.emojiBadge, tf) + 4;
            }
            paintLine(p, QRectF(x, row.top(), content.right() - x, row.height()), title, tf, ink);
            double y = row.bottom();
            if (lay.showPreview || lay.showHint) {
                p.fillRect(QRectF(content.left(), y + 7 - 0.25, content.width(), 0.5), subtleInk(fill));
                y += 14;
                const QRectF rest(content.left(), y, content.width(), content.bottom() - y);
                if (lay.showPreview)
                    paintWrappedText(p, rest, *preview, cardFont(ctx, 12), 12, 1.5, std::max(1, int(rest.height() / 18)), muted,
                                     Qt::AlignLeft | Qt::AlignTop);
                else {
                    QFont hint = cardFont(ctx, 11);
                    hint.setItalic(true);
                    paintWrappedText(p, rest, localizedOrEnglish(QStringLiteral("Double-click to open note"), QString::fromUtf8("双击跳转笔记")),
                                     hint, 11, 1.2, 2, muted, Qt::AlignLeft | Qt::AlignTop);
                }
            }
        }
        p.restore();
        card.paintForeground(p);
    }
};

class GroupNodeRenderer final : public CanvasNodeRenderer {
public:
    QSizeF defaultSize() const override { return {400, 300}; }
    QSizeF minSize() const override { return {120, 80}; }
    void paint(QPainter& p, const CanvasNode& node, const QRectF& rect, const CanvasContext& ctx) const override {
        const bool selected = ctx.isSelected(node.id), drop = ctx.isDropTarget(node.id);
        const QColor g = parseCanvasHex(node.color).value_or(kGroupDefault);
        const QString caption = node.label.value_or(QString());
        const QColor blended = QColor::fromRgbF(ctx.paperColor.redF() * 0.88f + g.redF() * 0.12f,
                                                ctx.paperColor.greenF() * 0.88f + g.greenF() * 0.12f,
                                                ctx.paperColor.blueF() * 0.88f + g.blueF() * 0.12f);
        const QColor captionColor = textColorFor(blended);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(rect, 14, 14);
        QColor border = withOpacity(g, 0.35);
        double borderWidth = 1;
        if (drop) {
            fillBlurredPath(p, frame.translated(0, 0), withOpacity(kStripeDefault, 0.28), 7);
            border = kStripeDefault;
            borderWidth = 2;
        } else if (selected) {
            fillBlurredPath(p, frame, withOpacity(kStripeDefault, 0.15), 5);
            border = kStripeDefault;
            borderWidth = 1.5;
        }
        // Translucent: edges and the paper show through the frame.
        p.fillPath(frame, withOpacity(g, 0.12));
        p.strokePath(frame, QPen(border, borderWidth));
        if (!caption.isEmpty() || node.emojiBadge) {
            const QFont cf = cardFont(ctx, 12, 600);
            QString text = node.emojiBadge.value_or(QString());
            if (!caption.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + caption;
            const double w = std::min(lineWidth(text, cf) + 16, rect.width() - 16);
            const QRectF chip(rect.left() + 8, rect.top() + 8, std::max(0.0, w), 22);
            QPainterPath chipPath;
            chipPath.addRoundedRect(chip, 11, 11);
            p.fillPath(chipPath, withOpacity(g, 0.18));
            paintLine(p, chip.adjusted(8, 0, -8, 0), text, cf, captionColor);
        }
        if (node.isFrame && rect.width() >= 60) {
            // A presentation frame: a play mark in the top right corner.
            const QRectF mark(rect.right() - 30, rect.top() + 8, 22, 22);
            QPainterPath markPath;
            markPath.addRoundedRect(mark, 11, 11);
            p.fillPath(markPath, withOpacity(g, 0.18));
            QPolygonF play;
            play << QPointF(mark.left() + 8.5, mark.top() + 6) << QPointF(mark.left() + 16, mark.center().y())
                 << QPointF(mark.left() + 8.5, mark.bottom() - 6);
            p.setPen(Qt::NoPen);
            p.setBrush(captionColor);
            p.drawPolygon(play);
        }
        p.restore();
    }
};

class ImageNodeRenderer final : public CanvasNodeRenderer {
public:
    QSizeF defaultSize() const override { return {240, 180}; }
    QSizeF minSize() const override { return {80, 40}; }
    void paint(QPainter& p, const CanvasNode& node, const QRectF& rect, const CanvasContext& ctx) const override {
        const QColor fill = cardFill(node, ctx);
        const QColor ink = textColorFor(fill);
        // The stored file's name; a card whose file never arrived (an import) keeps its name as the label.
        const QString name = node.resourceId && !node.resourceId->isEmpty() ? *node.resourceId
                             : node.label && !node.label->isEmpty()         ? *node.label
                                                                            : QStringLiteral("file");
        if (node.collapsed) {
            const ShapedCard card(node, rect, fill, ctx.isHovered(node.id), ctx.isSelected(node.id), QMarginsF(10, 6, 10, 6));
            card.paintBackground(p);
            const QRectF box = card.contentRect();
            paintCardIcon(p, fileIcon(node), QPointF(box.left(), box.center().y() - 7), 14, withOpacity(ink, 0.4));
            double x = box.left() + 20;
            if (node.emojiBadge) {
                const QFont ef = cardFont(ctx, 13);
                paintLine(p, QRectF(x, box.top(), lineWidth(*node.emojiBadge, ef) + 1, box.height()), *node.emojiBadge, ef, ink);
                x += lineWidth(*node.emojiBadge, ef) + 4;
            }
            paintLine(p, QRectF(x, box.top(), box.right() - x, box.height()), name, cardFont(ctx, ctx.fontSize - 1, 500), ink);
            card.paintForeground(p);
            return;
        }
        const ShapedCard card(node, rect, fill, ctx.isHovered(node.id), ctx.isSelected(node.id));
        card.paintBackground(p);
        p.save();
        p.setClipPath(card.clipPath(), Qt::IntersectClip);
        const QRectF box = card.contentRect();
        p.setClipRect(box, Qt::IntersectClip);
        if (isImageNode(node))
            paintImage(p, node, box, ctx, ink);
        else
            paintFileCard(p, node, box, ctx, ink, name);
        p.restore();
        card.paintForeground(p);
        if (node.emojiBadge) {
            const QFont ef = cardFont(ctx, 14);
            const QRectF badge(rect.left() + 6, rect.top() + 6, lineWidth(*node.emojiBadge, ef) + 4, 18);
            QPainterPath bp;
            bp.addRoundedRect(badge, 4, 4);
            p.fillPath(bp, withOpacity(fill, 0.85));
            paintLine(p, badge, *node.emojiBadge, ef, ink, Qt::AlignCenter);
        }
    }

    // The name's extension in capitals ("FILE" without one): a long MIME subtype says less.
    static QString fileTypeOf(const QString& name) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        return dot > 0 && name.size() - dot <= 6 ? name.mid(dot + 1).toUpper() : QStringLiteral("FILE");
    }

    static CardIcon fileIcon(const CanvasNode& node) {
        const QString m = node.mime.value_or(QString());
        if (m.startsWith(QLatin1String("image/"))) return CardIcon::picture;
        if (m.contains(QLatin1String("pdf"))) return CardIcon::pdf;
        if (m.contains(QLatin1String("word")) || m.contains(QLatin1String("document"))) return CardIcon::document;
        if (m.contains(QLatin1String("presentation")) || m.contains(QLatin1String("powerpoint"))) return CardIcon::slides;
        if (m.contains(QLatin1String("sheet")) || m.contains(QLatin1String("excel"))) return CardIcon::table;
        if (m.contains(QLatin1String("text"))) return CardIcon::article;
        return CardIcon::file;
    }

private:
    static void paintImage(QPainter& p, const CanvasNode& node, const QRectF& box, const CanvasContext& ctx, const QColor& ink) {
        QString error;
        QImage image;
        if (isLoading(ctx, node.resourceId)) {
            paintProgress(p, box.center(), 24, withOpacity(ink, 0.3));
            return;
        }
        if (!node.resourceId || node.resourceId->isEmpty()) {
            error = node.label && !node.label->isEmpty()
                        ? localizedOrEnglish(QStringLiteral("Picture not found: "), QString::fromUtf8("找不到图片：")) +
                              *node.label
                        : localizedOrEnglish(QStringLiteral("No picture"), QString::fromUtf8("没有图片"));
        } else if (ctx.picture) {
            // Decoded once, off the UI thread, by the board's resource cache.
            if (const std::optional<QImage> shown = ctx.picture(*node.resourceId)) image = *shown;
            if (isLoading(ctx, node.resourceId)) {
                paintProgress(p, box.center(), 24, withOpacity(ink, 0.3));
                return;
            }
            if (image.isNull())
                error =
                    ctx.isResourceMissing && ctx.isResourceMissing(*node.resourceId)
                        ? localizedOrEnglish(QStringLiteral("Picture not found: "), QString::fromUtf8("找不到图片：")) +
                              *node.resourceId
                        : localizedOrEnglish(QStringLiteral("Failed to load image"), QString::fromUtf8("图片加载失败"));
        } else {
            const std::optional<QByteArray> bytes = ctx.loadResource ? ctx.loadResource(*node.resourceId) : std::nullopt;
            if (bytes && !bytes->isEmpty()) image.loadFromData(*bytes);
            if (image.isNull()) error = localizedOrEnglish(QStringLiteral("Failed to load image"), QString::fromUtf8("图片加载失败"));
        }
        if (!image.isNull()) {
            // Cover: scale to fill the box, cropping the overflow.
            const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, image);
            return;
        }
        const double h = box.height(), w = box.width();
        const double icon = h < 40 ? 14 : h < 70 ? 20 : 28;
        const bool showText = h >= 50 && w >= 70;
        const double total = icon + (showText ? 4 + 30 : 0);
        const double top = box.center().y() - total / 2;
        paintCardIcon(p, CardIcon::brokenImage, QPointF(box.center().x() - icon / 2, top), icon, withOpacity(ink, 0.25));
        if (showText)
            paintWrappedText(p, QRectF(box.left() + 6, top + icon + 4, w - 12, 30), error, cardFont(ctx, 11), 11, 1.3, 2,
                             withOpacity(ink, 0.35), Qt::AlignHCenter | Qt::AlignTop);
    }

    static void paintFileCard(QPainter& p, const CanvasNode& node, const QRectF& outer, const CanvasContext& ctx,
                              const QColor& ink, const QString& name) {
        const double pad = outer.height() < 50 ? 4 : 12;
        const QRectF box = outer.adjusted(pad, pad, -pad, -pad);
        const double h = outer.height(), w = outer.width();
        const double icon = h < 50 ? 16 : h < 90 ? 22 : 36;
        const bool showName = h >= 60 && w >= 80;
        const int nameLines = h >= 90 ? 2 : 1;
        const bool showType = h >= 110 && w >= 100 && node.mime && !node.mime->isEmpty();
        const double nameSize = ctx.fontSize - 1;
        const double nameH = showName ? 6 + nameLines * nameSize * 1.3 : 0;
        const double typeH = showType ? 2 + 13 : 0;
        double y = box.center().y() - (icon + nameH + typeH) / 2;
        paintCardIcon(p, fileIcon(node), QPointF(box.center().x() - icon / 2, y), icon, withOpacity(ink, 0.5));
        y += icon;
        if (showName) {
            paintWrappedText(p, QRectF(box.left(), y + 6, box.width(), nameLines * nameSize * 1.3), name,
                             cardFont(ctx, nameSize, 500), nameSize, 1.3, nameLines, withOpacity(ink, 0.7), Qt::AlignHCenter | Qt::AlignTop);
            y += nameH;
        }
        if (showType) {
            QString type = node.mime->section(QLatin1Char('/'), -1).toUpper();
            if (type.size() > 12) type = fileTypeOf(name);
            const std::optional<qint64> size =
                node.resourceId && ctx.resourceSize ? ctx.resourceSize(*node.resourceId) : std::nullopt;
            if (size)
                type +=
                    QStringLiteral(" · ") + QLocale().formattedDataSize(*size, 1, QLocale::DataSizeTraditionalFormat);
            else if (!node.resourceId || node.resourceId->isEmpty() ||
                     (ctx.isResourceMissing && ctx.isResourceMissing(*node.resourceId)))
                type = localizedOrEnglish(QStringLiteral("File not found"), QString::fromUtf8("找不到文件"));
            QFont tf = cardFont(ctx, 10);
            tf.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            paintLine(p, QRectF(box.left(), y + 2, box.width(), 13), type, tf, withOpacity(ink, 0.35), Qt::AlignHCenter);
        }
    }
};

class WebEmbedNodeRenderer final : public CanvasNodeRenderer {
public:
    QSizeF defaultSize() const override { return {300, 180}; }
    QSizeF minSize() const override { return {180, 90}; }
    void paint(QPainter& p, const CanvasNode& node, const QRectF& rect, const CanvasContext& ctx) const override {
        const QColor fill = cardFill(node, ctx);
        const QColor ink = textColorFor(fill);
        const QString title = webCardTitle(node);
        const double f = ctx.fontSize;
        if (node.collapsed) {
            const ShapedCard card(node, rect, fill, ctx.isHovered(node.id), ctx.isSelected(node.id), QMarginsF(10, 6, 10, 6));
            card.paintBackground(p);
            const QRectF box = card.contentRect();
            paintCardIcon(p, CardIcon::link, QPointF(box.left(), box.center().y() - 7), 14, withOpacity(ink, 0.45));
            paintLine(p, box.adjusted(20, 0, 0, 0), title, cardFont(ctx, f - 1, 500), ink);
            card.paintForeground(p);
            return;
        }
        const ShapedCard card(node, rect, fill, ctx.isHovered(node.id), ctx.isSelected(node.id), QMarginsF());
        card.paintBackground(p);
        p.save();
        p.setClipPath(card.clipPath(), Qt::IntersectClip);
        const QString description = node.embedDescription.value_or(QString()).trimmed();
        QImage thumb;
        if (node.embedThumbnailResourceId && !node.embedThumbnailResourceId->isEmpty() && ctx.loadResource)
            if (const auto bytes = ctx.loadResource(*node.embedThumbnailResourceId)) thumb.loadFromData(*bytes);
        const bool thumbLoading = isLoading(ctx, node.embedThumbnailResourceId);
        const WebCardLayout lay =
            webCardLayout(rect.width(), rect.height(), f, !thumb.isNull() || thumbLoading, !description.isEmpty());
        if (lay.compact) {
            const QRectF row = rect.adjusted(8, 4, -8, -4);
            paintCardIcon(p, CardIcon::link, QPointF(row.left(), row.center().y() - 6), 12, withOpacity(ink, 0.5));
            paintLine(p, row.adjusted(18, 0, 0, 0), title, cardFont(ctx, f - 1, 500), ink);
        } else {
            if (lay.thumbnailHeight > 0) {
                const QRectF band(rect.left(), rect.top(), rect.width(), lay.thumbnailHeight);
                p.fillRect(band, withOpacity(ink, 0.06));
                if (thumb.isNull()) paintProgress(p, band.center(), 18, withOpacity(ink, 0.3));
                p.save();
                p.setClipRect(band, Qt::IntersectClip);
                const QSizeF scaled = QSizeF(thumb.size()).scaled(band.size(), Qt::KeepAspectRatioByExpanding);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(band.center().x() - scaled.width() / 2, band.center().y() - scaled.height() / 2,
                                   scaled.width(), scaled.height()), thumb);
                p.restore();
            }
            const QRectF text = QRectF(rect.left(), rect.top() + lay.thumbnailHeight, rect.width(),
                                       rect.height() - lay.thumbnailHeight).adjusted(10, 6, -10, -6);
            const double titleH = lay.titleLines * 1.25 * f;
            paintWrappedText(p, QRectF(text.left(), text.top(), text.width(), titleH), title, cardFont(ctx, f, 600), f, 1.25,
                             lay.titleLines, ink, Qt::AlignLeft | Qt::AlignTop);
            const double footerH = lay.footer ? 22 : 0;
            if (lay.description) {
                const QRectF d(text.left(), text.top() + titleH + 4, text.width(), text.height() - titleH - 4 - footerH);
                const int lines = std::clamp(int(d.height() / (1.3 * (f - 2))), 1, 4);
                paintWrappedText(p, d, description, cardFont(ctx, f - 2), f - 2, 1.3, lines, withOpacity(ink, 0.7),
                                 Qt::AlignLeft | Qt::AlignTop);
            }
            if (lay.footer) {
                const QRectF row(text.left(), text.bottom() - footerH, text.width(), footerH);
                paintCardIcon(p, CardIcon::link, QPointF(row.left(), row.center().y() - 5.5), 11, withOpacity(ink, 0.45));
                paintLine(p, QRectF(row.left() + 15, row.top(), row.width() - 15 - 22, row.height()), webCardSite(node),
                          cardFont(ctx, f - 3), withOpacity(ink, 0.55));
                paintCardIcon(p, CardIcon::openExternal, QPointF(row.right() - 16, row.center().y() - 6), 12, withOpacity(ink, 0.55));
            }
        }
        p.restore();
        card.paintForeground(p);
    }
};

class UnknownNodeRenderer final : public CanvasNodeRenderer {
public:
    void paint(QPainter& p, const CanvasNode&, const QRectF& rect, const CanvasContext& ctx) const override {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(box, QColor(0xEE, 0xEE, 0xEE));
        p.strokePath(box, QPen(QColor(0xBD, 0xBD, 0xBD), 1));
        paintLine(p, rect, QStringLiteral("Unsupported node type"), cardFont(ctx, 12), QColor(0x75, 0x75, 0x75), Qt::AlignCenter);
        p.restore();
    }
};

}  // namespace

CanvasNodeRendererRegistry::CanvasNodeRendererRegistry() : fallback_(std::make_shared<UnknownNodeRenderer>()) {}

CanvasNodeRendererRegistry& CanvasNodeRendererRegistry::instance() {
    static CanvasNodeRendererRegistry registry;
    return registry;
}

const CanvasNodeRenderer& CanvasNodeRendererRegistry::get(const QString& type) const {
    auto it = renderers_.constFind(type);
    return it != renderers_.constEnd() ? **it : *fallback_;
}

void CanvasNodeRendererRegistry::registerRenderer(const QString& type, std::shared_ptr<const CanvasNodeRenderer> renderer) {
    renderers_.insert(type, std::move(renderer));
}

const CanvasNodeRendererRegistry& registerBuiltInCanvasRenderers() {
    auto& registry = CanvasNodeRendererRegistry::instance();
    if (registry.hasRenderer(QStringLiteral("text"))) return registry;
    registry.registerRenderer(QStringLiteral("text"), std::make_shared<TextNodeRenderer>());
    registry.registerRenderer(QStringLiteral("note_ref"), std::make_shared<NoteRefNodeRenderer>());
    registry.registerRenderer(QStringLiteral("group"), std::make_shared<GroupNodeRenderer>());
    registry.registerRenderer(QStringLiteral("image"), std::make_shared<ImageNodeRenderer>());
    registry.registerRenderer(QStringLiteral("web_embed"), std::make_shared<WebEmbedNodeRenderer>());
    return registry;
}

NoteCardLayout noteCardLayout(double h, bool expanded, bool hasPreviewText) {
    NoteCardLayout l;
    l.verticalPadding = h >= 50 ? 10 : h >= 28 ? 4 : 0;
    l.titleSize = h >= 18 ? 13 : 11;
    l.titleLineHeight = h >= 18 ? 1.2 : 1.0;
    l.showIcon = h >= 20;
    l.showPreview = expanded && hasPreviewText && h >= 70;
    l.showHint = expanded && !hasPreviewText && h >= 60;
    return l;
}

WebCardLayout webCardLayout(double w, double h, double f, bool hasThumbnail, bool hasDescription) {
    WebCardLayout l{};
    l.compact = h < 48 || w < 110;
    if (l.compact) return l;
    l.thumbnailHeight = hasThumbnail && h >= 130 && w >= 160 ? std::clamp(h / 2, 60.0, 160.0) : 0;
    const double r = h - l.thumbnailHeight - 12;
    l.footer = h >= 130 && r >= 20;
    const double footer = l.footer ? 22 : 0;
    l.titleLines = r - footer >= 36 ? 2 : 1;
    l.description = hasDescription && w >= 160 && r - 1.3 * f * l.titleLines - footer >= 20;
    return l;
}

QString noteCardTitle(const CanvasNode& node) {
    if (node.targetTitle) return *node.targetTitle;
    if (node.targetNoteId) return *node.targetNoteId;
    return localizedOrEnglish(QStringLiteral("Untitled"), QString::fromUtf8("未命名"));
}

QString webCardTitle(const CanvasNode& node) {
    if (node.embedTitle && !node.embedTitle->trimmed().isEmpty()) return *node.embedTitle;
    if (node.url && !node.url->isEmpty()) return *node.url;
    return localizedOrEnglish(QStringLiteral("Loading preview\u2026"), QString::fromUtf8("加载预览…"));
}

QString webCardSite(const CanvasNode& node) {
    if (node.embedSiteName && !node.embedSiteName->trimmed().isEmpty()) return *node.embedSiteName;
    if (!node.url) return QString();
    const QUrl url(*node.url);
    if (url.isValid() && !url.host().isEmpty()) return url.host();
    return *node.url;
}

std::optional<QUrl> webCardOpenableUrl(const CanvasNode& node) {
    if (!node.url || node.url->isEmpty()) return std::nullopt;
    const QUrl url(*node.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return std::nullopt;
    return url;
}

QString cardTextCutNote(const CanvasNode& node) {
    if (!node.textIsCut()) return {};
    const QLocale numbers(QLocale::English);
    return localizedOrEnglish(QStringLiteral("Cut: %1 of %2 characters"),
                              QString::fromUtf8("已截断：%2 个字符中的 %1 个"))
        .arg(numbers.toString(qlonglong(node.text->size())), numbers.toString(qlonglong(node.cutText->storedLength)));
}

bool isImageNode(const CanvasNode& node) {
    if (!node.mime || node.mime->isEmpty()) return true;
    return node.mime->startsWith(QLatin1String("image/"));
}

}  // namespace skerrow
