#pragma once

// Small pieces the decoration painters share: the page's ink colour, the lock frame, a
// stable string hash and seeded numbers (so a picture is the same in every run and export),
// and text at fractional sizes.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>

class QPainter;

namespace skerrow::visuals {

// Near-black on light paper, white at 0.95 on dark paper.
QColor inkColorForPaper(const QString& paperHex);

// FNV-1a over the UTF-8 bytes: the same on every run and machine.
std::uint32_t stableHash(const QString& text);

// A small seeded generator of uniform numbers in [0, 1).
class SeededRandom {
public:
    explicit SeededRandom(std::uint32_t seed) : state_(seed) {}
    double next();

private:
    std::uint32_t state_;
};

// The rounded border that marks a locked decoration: drawn pad outside content, in the colour
// as given (its alpha included), width not scaled.
void paintLockFrame(QPainter& p, const QRectF& content, double pad, double radius, const QColor& colour,
                    double width = 1.5);
// The dashed orange outline that marks a decoration placed over a canvas block (its export
// position may be off), on a box of that size from (0, 0); nothing when the box is too small.
void paintLegacyCanvasHint(QPainter& p, const QSizeF& size);
// The colour at that alpha.
QColor atAlpha(QColor colour, double alpha);

// Text and glyphs need a GUI application; a process without one (a command-line export)
// draws the shapes only.
bool canDrawText();

// Fonts are laid out at 16 times the size and drawn scaled down, so fractional sizes stay exact.
inline constexpr double kTextOversize = 16.0;
QFont oversizedFont(QFont font, double pixelSize);

}  // namespace skerrow::visuals
