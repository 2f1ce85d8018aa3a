#include "widgets/table/table_cell_painter.h"

#include "core/table/table_geometry.h"
#include "widgets/blocks/encrypted_image.h"
#include "widgets/table/table_edit_host.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace skerrow::rich {

namespace {

using namespace skerrow::table;

constexpr double kCheckSize = 18;
constexpr double kGap = 4;

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)) * c.alphaF());
    return c;
}

Qt::Alignment horizontal(CellAlign a) {
    switch (a) {
    case CellAlign::center: return Qt::AlignHCenter;
    case CellAlign::right: return Qt::AlignRight;
    case CellAlign::left: break;
    }
    return Qt::AlignLeft;
}

double startX(const QRectF& area, double width, CellAlign a) {
    switch (a) {
    case CellAlign::center: return area.left() + (area.width() - width) / 2;
    case CellAlign::right: return area.right() - width;
    case CellAlign::left: break;
    }
    return area.left();
}

QFont codeFont(const QFont& base) {
    QFont f = base;
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * 0.9))));
    return f;
}

QFont boldFont(const QFont& base) {
    QFont f = base;
    f.setWeight(QFont::Bold);
    return f;
}

QColor linkColor() { return QGuiApplication::palette().color(QPalette::Link); }

}  // namespace

void TableCellPainter::setEnvironment(NoteBlockEnvironmentPtr env, QString nodeId, ShowsImage shows) {
    env_ = std::move(env);
    nodeId_ = std::move(nodeId);
    shows_ = std::move(shows);
}

QRectF TableCellPainter::contentRect(const QRectF& box) {
    return box.adjusted(kCellPaddingX, kCellPaddingY, -kCellPaddingX, -kCellPaddingY);
}

double TableCellPainter::pictureTextBand(const QRectF& area, const QFont& font, bool checkBox, bool hasText) {
    const double line = QFontMetricsF(font).height();
    double band = 0;
    if (checkBox) band = std::max(kCheckSize, line);
    else if (hasText) band = std::max((area.height() - kGap) / 4, line);
    return std::clamp(band, 0.0, std::max(0.0, area.height()));
}

double TableCellPainter::pictureGap() { return kGap; }

void TableCellPainter::paint(QPainter& p, const QColor& ink, const TableCellPaint& cell) {
    const QRectF& box = cell.box;
    p.fillRect(box, cellBackground(ink, cell.marks));
    // Grid lines: right and bottom, none at the table's outer edge.
    if (!cell.lastCol) p.fillRect(QRectF(box.right() - 1, box.top(), 1, box.height()), withAlpha(ink, ink_alpha::gridLine));
    if (!cell.lastRow) {
        if (cell.marks.header) p.fillRect(QRectF(box.left(), box.bottom() - 1.5, box.width(), 1.5), withAlpha(ink, ink_alpha::headerLine));
        else p.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), withAlpha(ink, ink_alpha::gridLine));
    }
    if (cell.drawContent) {
        QRectF area = contentRect(box);
        const CheckBoxCell check = checkBoxOf(cell.shown);
        if (!cell.imageRef.isEmpty()) {
            // The picture over its text: three parts to one, or the room a check box row leaves.
            const double textH = pictureTextBand(area, cell.font, check.mark != CheckMark::none, !cell.shown.isEmpty());
            const double imageH = std::max(0.0, area.height() - (textH > 0 ? textH + kGap : 0));
            paintImage(p, cell.textColor, QRectF(area.left(), area.top(), area.width(), imageH), cell.imageRef);
            area.setTop(area.top() + imageH + (textH > 0 ? kGap : 0));
        }
        p.save();
        p.setClipRect(box.adjusted(1, 1, -1, -1), Qt::IntersectClip);
        if (check.mark != CheckMark::none) {
            paintCheckBox(p, cell, area, check);
        } else if (!cell.formula && cell.text && hasMathPlaceholder(*cell.text)) {
            paintRuns(p, cell, area, placeholderRuns(*cell.text), true);
        } else if (!cell.formula && hasInlineMarkers(cell.shown)) {
            paintRuns(p, cell, area, markerRuns(cell.shown), cell.shown.contains(u'$'));
        } else if (cell.formula) {
            QFont f = cell.font;
            f.setItalic(cell.evaluated);
            paintText(p, cell, area, cell.shown, f, true);
        } else if (!cell.shown.isEmpty()) {
            paintText(p, cell, area, cell.shown, cell.font, false);
        }
        p.restore();
    } else if (cell.marks.editing && !cell.imageRef.isEmpty()) {
        // The picture stays above the editor's field, which keeps the band its text has.
        const QRectF area = contentRect(box);
        const double field = pictureTextBand(area, cell.font, false, true);
        paintImage(p, cell.textColor, QRectF(area.left(), area.top(), area.width(), std::max(0.0, area.height() - field - kGap)),
                   cell.imageRef);
    }
    if (cell.marks.active || cell.marks.editing) {
        p.save();
        p.setPen(QPen(withAlpha(ink, ink_alpha::activeOutline), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        p.restore();
    }
}

const TableCellPainter::Layout& TableCellPainter::layoutFor(const TableCellPaint& cell, const QString& text,
                                                            const QFont& font, double width,
                                                            const QList<QTextLayout::FormatRange>& formats) {
    Layout& entry = layouts_[(quint64(quint32(cell.row)) << 32) | quint32(cell.col)];
    const QString key = font.key() + QString::number(int(cell.align));
    if (entry.layout && entry.text == text && entry.fontKey == key && entry.width == width) return entry;
    ++built_;
    // A text layout breaks lines at the line separator only; a cell's line feeds (merged cells
    // are joined by them) would run its lines together. Same length, so the formats still fit.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_shared<QTextLayout>(shown, font);
    QTextOption option(horizontal(cell.align));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setFormats(formats);
    const double lineH = QFontMetricsF(font).height() * 1.35;
    double y = 0, widest = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (lineH - line.height()) / 2));
        y += lineH;
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    entry = Layout{text, key, width, std::move(layout), QSizeF(widest, y)};
    return entry;
}

void TableCellPainter::paintText(QPainter& p, const TableCellPaint& cell, const QRectF& area, const QString& text,
                                 const QFont& font, bool oneLine) {
    p.setPen(cell.textColor);
    if (oneLine) {
        // One line, scaled down to fit the cell (never up).
        p.setFont(font);
        const QFontMetricsF fm(font);
        const double w = fm.horizontalAdvance(text);
        const double scale = w > area.width() && w > 0 ? area.width() / w : 1.0;
        const double x = startX(area, w * scale, cell.align);
        p.save();
        p.translate(x, area.center().y());
        p.scale(scale, scale);
        p.drawText(QPointF(0, (fm.ascent() - fm.descent()) / 2), text);
        p.restore();
        return;
    }
    const Layout& l = layoutFor(cell, text, font, std::max(1.0, area.width()), {});
    const double top = l.size.height() >= area.height() ? area.top() : area.center().y() - l.size.height() / 2;
    l.layout->draw(&p, QPointF(area.left(), top));
}

QSizeF TableCellPainter::runSize(const InlineRun& run, const QFont& font) const {
    switch (run.kind) {
    case InlineRun::Kind::math:
        if (env_ && env_->math.size) return env_->math.size(run.text, false, font.pixelSize());
        return {QFontMetricsF(font).horizontalAdvance(u'$' + run.text + u'$'), QFontMetricsF(font).height()};
    case InlineRun::Kind::code: return {QFontMetricsF(codeFont(font)).horizontalAdvance(run.text) + 4, QFontMetricsF(font).height()};
    case InlineRun::Kind::bold: return {QFontMetricsF(boldFont(font)).horizontalAdvance(run.text), QFontMetricsF(font).height()};
    case InlineRun::Kind::plain:
    case InlineRun::Kind::link: break;
    }
    return {QFontMetricsF(font).horizontalAdvance(run.text), QFontMetricsF(font).height()};
}

void TableCellPainter::paintRuns(QPainter& p, const TableCellPaint& cell, const QRectF& area,
                                 const std::vector<InlineRun>& runs, bool oneLine) {
    if (!oneLine) {
        // No formula among the runs: one wrapping layout with the runs as its formats.
        QString shown;
        QList<QTextLayout::FormatRange> formats;
        for (const InlineRun& run : runs) {
            QTextLayout::FormatRange range;
            range.start = int(shown.size());
            range.length = int(run.text.size());
            switch (run.kind) {
            case InlineRun::Kind::code:
                range.format.setFont(codeFont(cell.font));
                range.format.setBackground(withAlpha(cell.textColor, 0.08));
                break;
            case InlineRun::Kind::bold: range.format.setFontWeight(QFont::Bold); break;
            case InlineRun::Kind::link:
                range.format.setForeground(linkColor());
                range.format.setFontUnderline(true);
                break;
            case InlineRun::Kind::plain:
            case InlineRun::Kind::math: break;
            }
            shown += run.text;
            if (run.kind != InlineRun::Kind::plain) formats.append(range);
        }
        p.setPen(cell.textColor);
        const Layout& l = layoutFor(cell, shown, cell.font, std::max(1.0, area.width()), formats);
        const double top = l.size.height() >= area.height() ? area.top() : area.center().y() - l.size.height() / 2;
        l.layout->draw(&p, QPointF(area.left(), top));
        return;
    }
    // With a formula: one line, scaled down to fit.
    double total = 0, tallest = QFontMetricsF(cell.font).height();
    std::vector<QSizeF> sizes;
    for (const InlineRun& run : runs) {
        sizes.push_back(runSize(run, cell.font));
        total += sizes.back().width();
        tallest = std::max(tallest, sizes.back().height());
    }
    const double scale = std::min({1.0, total > 0 ? area.width() / total : 1.0, tallest > 0 ? area.height() / tallest : 1.0});
    p.save();
    p.translate(startX(area, total * scale, cell.align), area.center().y());
    p.scale(scale, scale);
    double x = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const InlineRun& run = runs[i];
        const QSizeF size = sizes[i];
        QFont f = cell.font;
        QColor color = cell.textColor;
        QString text = run.text;
        switch (run.kind) {
        case InlineRun::Kind::math:
            if (env_ && env_->math.paint) {
                env_->math.paint(p, QPointF(x, -size.height() / 2), run.text, false, cell.font.pixelSize(), cell.textColor);
                x += size.width();
                continue;
            }
            text = u'$' + run.text + u'$';
            break;
        case InlineRun::Kind::code:
            f = codeFont(cell.font);
            p.fillRect(QRectF(x, -size.height() / 2, size.width(), size.height()), withAlpha(cell.textColor, 0.08));
            x += 2;
            break;
        case InlineRun::Kind::bold: f = boldFont(cell.font); break;
        case InlineRun::Kind::link:
            color = linkColor();
            f.setUnderline(true);
            break;
        case InlineRun::Kind::plain: break;
        }
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(color);
        p.drawText(QPointF(x, (fm.ascent() - fm.descent()) / 2), text);
        x += run.kind == InlineRun::Kind::code ? size.width() - 2 : size.width();
    }
    p.restore();
}

QRectF TableCellPainter::checkBoxRect(const TableCellPaint& cell) const {
    const CheckBoxCell check = checkBoxOf(cell.shown);
    if (check.mark == CheckMark::none) return {};
    QRectF area = contentRect(cell.box);
    if (!cell.imageRef.isEmpty()) {
        const double rowH = std::max(kCheckSize, QFontMetricsF(cell.font).height());
        area.setTop(std::max(area.top(), area.bottom() - rowH));
    }
    QFont f = cell.font;
    const double labelW = check.label.isEmpty() ? 0 : kGap + QFontMetricsF(f).horizontalAdvance(check.label);
    const double w = std::min(area.width(), kCheckSize + labelW);
    const double x = startX(area, w, cell.align);
    return {x, area.center().y() - kCheckSize / 2, kCheckSize, kCheckSize};
}

void TableCellPainter::paintCheckBox(QPainter& p, const TableCellPaint& cell, const QRectF& area, const CheckBoxCell& check) {
    TableCellPaint at = cell;
    at.box = area.adjusted(-kCellPaddingX, -kCellPaddingY, kCellPaddingX, kCellPaddingY);
    at.imageRef.clear();
    const QRectF icon = checkBoxRect(at);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor mark = withAlpha(cell.textColor, 0.8);
    p.setPen(QPen(mark, 1.6));
    p.setBrush(Qt::NoBrush);
    const QRectF frame = icon.adjusted(2.5, 2.5, -2.5, -2.5);
    if (check.mark == CheckMark::ticked) {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawRoundedRect(frame, 2, 2);
        QPainterPath tick;
        tick.moveTo(frame.left() + frame.width() * 0.22, frame.center().y());
        tick.lineTo(frame.left() + frame.width() * 0.43, frame.bottom() - frame.height() * 0.25);
        tick.lineTo(frame.right() - frame.width() * 0.2, frame.top() + frame.height() * 0.28);
        QColor back = QColor::fromRgbF(1 - cell.textColor.redF(), 1 - cell.textColor.greenF(), 1 - cell.textColor.blueF());
        p.setPen(QPen(back, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.drawRoundedRect(frame, 2, 2);
    }
    p.restore();
    if (check.label.isEmpty()) return;
    QFont f = cell.font;
    f.setStrikeOut(check.mark == CheckMark::ticked);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(check.mark == CheckMark::ticked ? withAlpha(cell.textColor, 0.6) : cell.textColor);
    const double x = icon.right() + kGap;
    const QString label = fm.elidedText(check.label, Qt::ElideRight, std::max(0.0, area.right() - x));
    p.drawText(QPointF(x, icon.center().y() + (fm.ascent() - fm.descent()) / 2), label);
}

void TableCellPainter::paintImage(QPainter& p, const QColor& ink, const QRectF& area, const QString& ref) {
    const QString url = resolvableImageReference(ref);
    const ImageLoads::State* state = nullptr;
    if (env_ && env_->imageLoads) state = env_->imageLoads->request(url, nodeId_, *env_, [shows = shows_](const QString&, const QString& u) {
        return shows && shows(u);
    });
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (state && state->loading) {
        // Loading: a small ring.
        p.setPen(QPen(withAlpha(ink, 0.5), 1.5));
        p.drawArc(QRectF(area.center().x() - 8, area.center().y() - 8, 16, 16), 90 * 16, -270 * 16);
    } else if (state && !state->image.isNull()) {
        const QSizeF size = QSizeF(state->image.size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height());
        p.drawImage(target, state->image);
    } else {
        // Missing or unreadable: a broken picture, in grey.
        const QRectF icon(area.center().x() - 10, area.center().y() - 10, 20, 20);
        p.setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(icon.adjusted(1, 1, -1, -1), 2, 2);
        p.drawLine(QPointF(icon.left() + 4, icon.bottom() - 5), QPointF(icon.center().x(), icon.center().y()));
        p.drawLine(QPointF(icon.center().x(), icon.center().y()), QPointF(icon.right() - 4, icon.top() + 5));
    }
    p.restore();
}

}  // namespace skerrow::rich
