#pragma once

// The drawing's colour model: HSV and ARGB, the hex texts, the 24 preset colours, the colour
// picker's state without its widgets, and the recent colours the application owns.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class SettingsService;

struct InkHsv {
    double hue = 0;         // 0..360
    double saturation = 0;  // 0..1
    double value = 0;       // 0..1
    friend bool operator==(const InkHsv&, const InkHsv&) = default;
};

// Hue, saturation and value of the colour's RGB (its alpha aside).
InkHsv inkHsvOf(quint32 argb);
// Each channel its component × 255 to the nearest integer.
quint32 inkArgbOf(const InkHsv& hsv, double alpha);
// "#RRGGBB" when the opacity is 0.999 or more, else "#AARRGGBB"; upper case.
QString inkHexString(quint32 argb);
// Trimmed, one leading "#" dropped; six digits are opaque RRGGBB, eight AARRGGBB; else none.
std::optional<quint32> inkParseHex(const QString& text);

const QList<quint32>& inkPresetColors();

// What the colour popover closes with: the eyedropper asked for, or a colour.
struct InkColorPickResult {
    bool eyedropper = false;
    std::optional<quint32> argb;
};

// The colour picker's state. The hex text follows the square and sliders but stays as typed
// while the user types a valid colour.
class InkColorPicker {
public:
    explicit InkColorPicker(quint32 initial);

    InkHsv hsv() const { return hsv_; }
    double alpha() const { return alpha_; }
    QString hexText() const { return hex_; }
    quint32 currentArgb() const { return inkArgbOf(hsv_, alpha_); }

    void applyHsv(InkHsv hsv);  // each component clamped
    void applyAlpha(double alpha);
    // Every edit of the field: true when the text was a colour (the picker took it).
    bool applyHex(const QString& text);
    // Enter in the field: the typed colour when valid, else the one shown before.
    InkColorPickResult submitHex(const QString& text);
    // A swatch commits its own colour, whatever the alpha slider says.
    static InkColorPickResult pickSwatch(quint32 argb) { return {false, argb}; }
    static InkColorPickResult requestEyedropper() { return {true, std::nullopt}; }
    bool isSelected(quint32 swatch) const { return swatch == currentArgb(); }

private:
    InkHsv hsv_;
    double alpha_ = 1;
    QString hex_;
};

// The recent colours, newest first, at most ten, kept in the application settings
// ("inkCanvasRecentColors"). One object owned by the application: it reads the settings once,
// and only committed colours are remembered. Settings failures cost only the list on disk.
class InkRecentColors {
public:
    explicit InkRecentColors(SettingsService& settings);

    const QList<quint32>& colors() const { return colors_; }
    bool hydrated() const { return hydrated_; }
    // The first call reads the stored list (unless colours were remembered first); later ones return at once.
    QCoro::Task<void> hydrate();
    QCoro::Task<void> remember(quint32 argb);
    // What the popover's result commits: colours only, never the eyedropper.
    QCoro::Task<void> rememberResult(InkColorPickResult result);

    static constexpr int kCap = 10;

private:
    SettingsService& settings_;
    QList<quint32> colors_;
    bool hydrated_ = false;
    bool hydrating_ = false;
};

}  // namespace skerrow
