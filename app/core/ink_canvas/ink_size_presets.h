#pragma once

// The drawing's size presets (paper, tablet and phone, drawing), their orientation rules and
// the size picker's choices, and the stroke width presets with the width picker's rules: the
// pickers' widgets only show these and hand back what they return.

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

namespace skerrow {

struct InkCanvasSizePreset {
    QString id;
    double width = 0;
    double height = 0;
    bool isPaper() const;
    // "A4", "Phone" / "手机", ...; an unknown id reads as itself.
    QString label() const;
};

enum class InkSizeGroup { paper, mobile, drawing };

const QList<InkCanvasSizePreset>& inkPaperPresets();
const QList<InkCanvasSizePreset>& inkMobilePresets();
const QList<InkCanvasSizePreset>& inkDrawingPresets();

// The first preset (paper, then tablet and phone, then drawing) of exactly this size, either
// way round.
std::optional<InkCanvasSizePreset> findMatchingPreset(double width, double height);

// The size a preset's tile shows and commits in the orientation. Paper and mobile presets are
// laid landscape or portrait; a drawing preset is turned only when its shape disagrees with the
// orientation, and a square never.
QSizeF inkOrientedPresetSize(const InkCanvasSizePreset& preset, InkSizeGroup group, bool landscape);

// Rounded to a whole number, halves away from zero, without decimals (1240.6 -> "1241").
QString inkSizeText(double value);
// "2000 × 1500".
QString inkSizeTileText(QSizeF size);

// The size picker without its widgets: the orientation starts from the canvas's shape (a square
// is portrait); each call that closes the picker returns the committed size.
class InkSizePicker {
public:
    InkSizePicker(double width, double height);

    bool landscape() const { return landscape_; }
    QString widthText() const { return widthText_; }
    QString heightText() const { return heightText_; }
    void setWidthText(QString t) { widthText_ = std::move(t); }
    void setHeightText(QString t) { heightText_ = std::move(t); }

    // Whether the tile of this preset is the canvas's current size.
    bool isSelected(const InkCanvasSizePreset& preset, InkSizeGroup group) const;
    QSizeF choose(const InkCanvasSizePreset& preset, InkSizeGroup group) const;
    // A size when the canvas matches a preset (it is committed turned), else only the flag changes.
    std::optional<QSizeF> toggleOrientation(bool landscape);
    // Both fields read as numbers, clamped to 200..10000; an unreadable field commits nothing.
    std::optional<QSizeF> commitCustom() const;

    static constexpr double kMinSide = 200;
    static constexpr double kMaxSide = 10000;

private:
    double width_;
    double height_;
    bool landscape_;
    QString widthText_;
    QString heightText_;
};

struct InkWidthPreset {
    QString key;
    double width = 0;
    QString label() const;  // an unknown key reads as itself
};

const QList<InkWidthPreset>& inkWidthPresets();

// The width picker without its widgets: the width stays within 0.5..20.
class InkWidthPicker {
public:
    explicit InkWidthPicker(double width);

    double width() const { return width_; }
    QString text() const { return text_; }
    // From the slider or a preset: the field's text follows.
    void apply(double width);
    // From the field: the text stays as typed; text that is no number changes nothing.
    bool applyFromText(const QString& text);
    bool isSelected(const InkWidthPreset& preset) const;

    static constexpr double kMin = 0.5;
    static constexpr double kMax = 20;
    // Two decimals below 10, one from 10 on (2.5 -> "2.50", 10 -> "10.0").
    static QString format(double width);

private:
    double width_;
    QString text_;
};

}  // namespace skerrow
