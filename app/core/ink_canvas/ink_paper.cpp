#include "core/ink_canvas/ink_paper.h"

#include "core/ink_canvas/ink_line_styles.h"
#include "l10n/app_localizations.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace skerrow {
namespace {

constexpr QRgb kCream = 0xFFFFFBF2u;
constexpr QRgb kKraft = 0xFFFAE7CFu;

struct PaperRow {
    const char* id;
    const char* english;
    const char* chinese;
};

constexpr PaperRow kPapers[] = {
    {"blank", "Blank", "空白"},  {"line", "Lined", "横线"},    {"grid", "Grid", "方格"},
    {"dotgrid", "Dot Grid", "点阵"}, {"cornell", "Cornell", "康奈尔"}, {"todo", "Todo List", "清单"},
    {"cream", "Cream", "奶油纸"}, {"kraft", "Kraft", "牛皮纸"},
};

enum class GridType { full, dots };

QColor lineColorOf(const QString& hex) {
    return hex.isEmpty() ? QColor(0, 0, 0, int(std::lround(0.1 * 255))) : paperColorFromHex(hex);
}

// The first row below the top for an offset that scrolls rows upwards.
double firstRow(double spacing, double offset) {
    double m = std::fmod(offset, spacing);
    if (m < 0) m += spacing;
    return spacing - m;
}

// The first multiple of spacing past first (counted from start) at or after from.
double firstFrom(double start, double spacing, double from) {
    return from <= start ? start : start + std::ceil((from - start) / spacing) * spacing;
}

// A dot grid under a plain scale: one row of dots is drawn into a strip image (one per quarter
// pixel of vertical phase) and the strip is copied onto every row, on whole device pixels. A dot
// costs a copy instead of a path fill: thousands of dots show at a fitted view of a big drawing.
// False when the painter turns or shears (the caller draws each dot).
bool paintDotRows(QPainter& p, const QColor& line, double spacing, double xStart, double xEnd, double yStart,
                  double yEnd) {
    const QTransform d = p.deviceTransform();
    if (d.type() > QTransform::TxScale || !(d.m11() > 0) || d.m11() != d.m22() || !p.device()) return false;
    const double s = d.m11();
    const double r = 1.0 * s;  // the dot's radius in device pixels
    if (xStart >= xEnd || yStart >= yEnd) return true;
    const int columns = int(std::floor((xEnd - xStart) / spacing - 1e-9)) + 1;
    const int rows = int(std::floor((yEnd - yStart) / spacing - 1e-9)) + 1;
    if (columns <= 0 || rows <= 0) return true;
    const double firstX = d.map(QPointF(xStart, 0)).x();
    const double lastX = firstX + (columns - 1) * spacing * s;
    const int left = int(std::floor(firstX - r - 1));
    const int width = int(std::ceil(lastX + r + 1)) - left;
    const int height = int(std::ceil(2 * r + 3));
    // Wider than a huge screen: a damaged transform or zoom; the plain way copes.
    if (width <= 0 || width > 32768 || height > 512) return false;
    constexpr int kPhases = 4;
    std::array<QImage, kPhases> strips;
    auto strip = [&](int phase) -> const QImage& {
        QImage& img = strips[std::size_t(phase)];
        if (!img.isNull()) return img;
        img = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter sp(&img);
        sp.setRenderHint(QPainter::Antialiasing, true);
        sp.setPen(Qt::NoPen);
        sp.setBrush(line);
        const double cy = r + 1 + double(phase) / kPhases;
        for (int i = 0; i < columns; ++i) sp.drawEllipse(QPointF(firstX + i * spacing * s - left, cy), r, r);
        return img;
    };
    // Device pixels from here on, whatever lies between the world and the device.
    const QTransform deviceToWorld = d.inverted() * p.worldTransform();
    p.save();
    p.setWorldTransform(deviceToWorld);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int j = 0; j < rows; ++j) {
        const double y = yStart + j * spacing;
        if (y < 0) continue;
        const double top = d.map(QPointF(0, y)).y() - r - 1;
        double whole = std::floor(top);
        int phase = int(std::lround((top - whole) * kPhases));
        if (phase == kPhases) {
            phase = 0;
            whole += 1;
        }
        p.drawImage(QPointF(left, whole), strip(phase));
    }
    p.restore();
    return true;
}

// Only what falls inside area (canvas units) is drawn: a big drawing's paper costs what shows.
void paintGrid(QPainter& p, QSizeF size, const QRectF& area, const QColor& paper, const QColor& line,
               const QString& lineStyle, GridType type, double spacing, double offset) {
    p.fillRect(area, paper);
    if (spacing <= 0) return;
    const double y0 = firstRow(spacing, offset);
    const double xStart = firstFrom(spacing, spacing, area.left() - 1);
    const double yStart = firstFrom(y0, spacing, area.top() - 1);
    const double xEnd = std::min(size.width(), area.right() + 1), yEnd = std::min(size.height(), area.bottom() + 1);
    if (type == GridType::dots) {
        if (paintDotRows(p, line, spacing, xStart, std::min(xEnd, size.width()), yStart, std::min(yEnd, size.height())))
            return;
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(line);
        for (double x = xStart; x < xEnd && x < size.width(); x += spacing)
            for (double y = yStart; y < yEnd && y < size.height(); y += spacing)
                if (y >= 0) p.drawEllipse(QPointF(x, y), 1.0, 1.0);
        p.restore();
        return;
    }
    for (double x = xStart; x <= xEnd; x += spacing)
        drawLineByStyle(p, {x, 0}, {x, size.height()}, line, lineStyle, 1);
    for (double y = yStart; y <= yEnd; y += spacing)
        if (y >= 0) drawLineByStyle(p, {0, y}, {size.width(), y}, line, lineStyle, 1);
}

void paintCornell(QPainter& p, QSizeF size, const QColor& paper, const QColor& line, double spacing) {
    p.fillRect(QRectF(QPointF(0, 0), size), paper);
    const QString solid = QStringLiteral("solid");
    const double cue = 0.25 * size.width();
    drawLineByStyle(p, {cue, 0}, {cue, size.height()}, line, solid, 1.5);
    const int n = spacing > 0 ? int(std::floor(size.height() / spacing)) : 0;
    if (n >= 5) {
        drawLineByStyle(p, {0, 2 * spacing}, {size.width(), 2 * spacing}, line, solid, 1.6);
        drawLineByStyle(p, {0, (n - 2) * spacing}, {size.width(), (n - 2) * spacing}, line, solid, 1.6);
    }
}

void paintTodo(QPainter& p, QSizeF size, const QColor& paper, QColor line) {
    p.fillRect(QRectF(QPointF(0, 0), size), paper);
    line.setAlphaF(0.3f);
    drawLineByStyle(p, {24, 0}, {24, size.height()}, line, QStringLiteral("solid"), 1);
}

void paintRows(QPainter& p, QSizeF size, const QRectF& area, const QColor& line, const QString& lineStyle,
               double spacing, double offset) {
    if (spacing <= 0) return;
    const double yEnd = std::min(size.height(), area.bottom() + 1);
    for (double y = firstFrom(firstRow(spacing, offset), spacing, area.top() - 1); y <= yEnd; y += spacing)
        if (y >= 0) drawLineByStyle(p, {0, y}, {size.width(), y}, line, lineStyle, 1);
}

bool hasRows(const QString& style) {
    return style == QLatin1String("line") || style == QLatin1String("cornell") || style == QLatin1String("todo");
}

// The paper itself, without rows; the paper colour already resolved for tinted papers.
void paintPaper(QPainter& p, QSizeF size, const QRectF& area, const QString& style, const QColor& paper,
                const QColor& line, const QString& lineStyle, double spacing, double offset) {
    if (style == QLatin1String("grid"))
        paintGrid(p, size, area, paper, line, lineStyle, GridType::full, spacing, offset);
    else if (style == QLatin1String("dotgrid"))
        paintGrid(p, size, area, paper, line, lineStyle, GridType::dots, spacing, offset);
    else if (style == QLatin1String("cornell"))
        paintCornell(p, size, paper, line, spacing);
    else if (style == QLatin1String("todo"))
        paintTodo(p, size, paper, line);
    else
        p.fillRect(area, paper);
}

QColor tintedPaper(const QString& style, const QColor& paper) {
    if (style == QLatin1String("kraft")) return QColor::fromRgba(kKraft);
    if (style == QLatin1String("cream")) return QColor::fromRgba(kCream);
    return paper;
}

}  // namespace

QList<QPair<QString, QString>> getPaperLabels(const AppLocalizations& l10n) {
    QList<QPair<QString, QString>> labels;
    for (const auto& row : kPapers)
        labels.append({QString::fromLatin1(row.id), QString::fromUtf8(l10n.isZh() ? row.chinese : row.english)});
    return labels;
}

QColor paperColorFromHex(const QString& text) {
    QString s = text;
    s.remove(QLatin1Char('#'));
    if (s.isEmpty()) return QColor(0, 0, 0, 0);
    bool ok = false;
    const uint v = s.toUInt(&ok, 16);
    if (!ok || (s.size() != 6 && s.size() != 8)) return QColor(Qt::white);
    return s.size() == 6 ? QColor::fromRgb(QRgb(0xFF000000u | v)) : QColor::fromRgba(QRgb(v));
}

void PaperBackground::paint(QPainter& painter, QSizeF size) const {
    const QColor paper = tintedPaper(paperStyle, paperColorFromHex(paperColorHex));
    const QColor line = lineColorOf(lineColorHex);
    const double spacing = std::max(20.0, lineHeight);
    const QRectF whole(QPointF(0, 0), size);
    paintPaper(painter, size, whole, paperStyle, paper, line, lineStyle, spacing, rowOffset);
    if (showRows && hasRows(paperStyle)) paintRows(painter, size, whole, line, lineStyle, spacing, rowOffset);
}

void paintInkCanvasPaper(QPainter& painter, QSizeF size, const QString& lineColorHex, const QString& lineStyle,
                         const QColor& paperColor, const QString& paperStyle, double lineHeight,
                         std::optional<QRectF> visible) {
    const QColor paper = tintedPaper(paperStyle, paperColor);
    const QColor line = lineColorOf(lineColorHex);
    const double spacing = std::max(20.0, lineHeight);
    const QRectF whole(QPointF(0, 0), size);
    const QRectF area = visible ? visible->intersected(whole) : whole;
    if (area.isEmpty()) return;
    paintPaper(painter, size, area, paperStyle, paper, line, lineStyle, spacing, 0);
    if (hasRows(paperStyle)) paintRows(painter, size, area, line, lineStyle, spacing, 0);
}

void LinedBgPainter::paint(QPainter& painter, QSizeF size) const {
    if (lineHeight <= 0) return;
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    const double r = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    double y = baseline + topPadding + extraOffset - scrollOffset;
    if (y < 0) y += std::floor(-y / lineHeight) * lineHeight;
    const double half = (std::lround(r) % 2 == 1) ? 0.5 : 0.0;
    for (; y < size.height(); y += lineHeight) {
        if (y < 0) continue;
        const double snapped = (double(std::lround(y * r)) + half) / r;
        drawLineByStyle(painter, {0, snapped}, {size.width(), snapped}, lineColor, lineStyle, 1);
    }
    painter.restore();
}

}  // namespace skerrow
