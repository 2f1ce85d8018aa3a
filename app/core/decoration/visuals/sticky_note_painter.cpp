#include "core/decoration/visuals/sticky_note_painter.h"

#include "core/decoration/visuals/visual_common.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace skerrow {

void paintSoftShadow(QPainter& p, const QRectF& rect, double radius, QPointF offset, double blur, const QColor& colour) {
    if (blur <= 0) return;
    // A box blur of the shape at device resolution, drawn once.
    const QTransform device = p.deviceTransform();
    const double dpr = std::clamp(std::sqrt(std::abs(device.determinant())), 1.0, 8.0);
    const double margin = blur * 2;
    const QRectF area = rect.translated(offset).adjusted(-margin, -margin, margin, margin);
    const int step = std::max(1, int(std::lround(blur * dpr / 4)));
    QImage img(QSize(int(std::ceil(area.width() * dpr / step)) + 1, int(std::ceil(area.height() * dpr / step)) + 1),
               QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return;
    img.fill(Qt::transparent);
    {
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(dpr / step, dpr / step);
        ip.translate(-area.topLeft());
        ip.setPen(Qt::NoPen);
        ip.setBrush(colour);
        ip.drawRoundedRect(rect.translated(offset), radius, radius);
    }
    // Two passes of a small box blur on the reduced picture, then smooth scaling up.
    QImage blurred = img.scaled(std::max(1, img.width() / 2), std::max(1, img.height() / 2), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(area, blurred);
    p.restore();
}

void paintStickyNote(QPainter& p, const StickyNoteInputs& in) {
    const double a = in.scale;
    const QRectF sheet(0, 0, 120 * a, 120 * a);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintSoftShadow(p, sheet, 4 * a, QPointF(2 * a, 2 * a), 8 * a, QColor::fromRgbF(0, 0, 0, 0.15f));
    p.setPen(in.locked ? QPen(QColor::fromRgbF(0, 0, 0, 0.4f), 1.5) : QPen(Qt::NoPen));
    p.setBrush(in.background.value_or(QColor(0xFF, 0xEB, 0x3B)));
    p.drawRoundedRect(sheet.adjusted(0.75, 0.75, -0.75, -0.75), 4 * a, 4 * a);

    if (!visuals::canDrawText()) {
        p.restore();
        return;
    }
    const QString text = in.text.isEmpty() ? QStringLiteral("…") : in.text;
    const double O = visuals::kTextOversize;
    const QFont font = visuals::oversizedFont(QFont(), 14 * a);
    const double width = (120 - 24) * a * O;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double lineHeight = 14 * a * 1.4 * O;
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
    p.translate(12 * a, 12 * a);
    p.scale(1 / O, 1 / O);
    p.setPen(in.textColour.value_or(QColor(0x21, 0x21, 0x21)));
    layout.draw(&p, QPointF(0, 0));
    p.restore();
}

void paintStickyNoteTilePreview(QPainter& p, const QString& resourceId, const QColor& ink, const QSizeF& box) {
    QColor paper(0xFF, 0xEB, 0x3B);
    if (resourceId == QLatin1String("sticky-note-pink")) paper = QColor(0xF8, 0xBB, 0xD0);
    if (resourceId == QLatin1String("sticky-note-green")) paper = QColor(0xC5, 0xE1, 0xA5);
    if (resourceId == QLatin1String("sticky-note-blue")) paper = QColor(0x90, 0xCA, 0xF9);
    const QRectF face((box.width() - 36) / 2, (box.height() - 36) / 2, 36, 36);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintSoftShadow(p, face, 3, QPointF(1, 1), 3, QColor::fromRgbF(0, 0, 0, 0.1f));
    p.setPen(QPen(visuals::atAlpha(ink, 0.18), 1));
    p.setBrush(paper);
    p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.restore();
}

}  // namespace skerrow
