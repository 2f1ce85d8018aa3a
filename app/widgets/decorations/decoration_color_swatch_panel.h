#pragma once

// The colour panel of a selected decoration: a clear swatch and 24 colours, with a Background /
// Text switch for a sticky note. A pick reports "#RRGGBB" (empty to clear) for the active
// purpose; the swatch under the pointer or the keyboard is reported as a preview (none when
// it leaves), which a host may show without storing.

#include "core/decoration/decoration.h"
#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QToolButton;

namespace skerrow {

class ColorSwatch;

struct DecorationColorPickResult {
    QString hex;  // "#RRGGBB", or empty to clear the colour
    DecorationColorPurpose purpose = DecorationColorPurpose::stickerTint;
};

class SKERROW_APP_API DecorationColorSwatchPanel : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        QString paperColorHex;
        std::function<void(DecorationColorPickResult)> onPick;
        QString tintColorHex;
        DecorationColorPurpose colorPurpose = DecorationColorPurpose::stickerTint;
        QString bgColorHex, textColorHex;
        // The swatch being tried, none when nothing is; optional.
        std::function<void(std::optional<DecorationColorPickResult>)> onPreview;
    };
    static constexpr int kWidth = 240;
    static const std::array<quint32, 24>& swatchColors();

    explicit DecorationColorSwatchPanel(Inputs inputs, QWidget* parent = nullptr);

    DecorationColorPurpose activePurpose() const { return purpose_; }
    void setActivePurpose(DecorationColorPurpose purpose);
    // The colour the marks follow for the active purpose (a sticky note's falls back to its tint).
    QString currentColor() const;
    // Clear first, then the 24 colours.
    const QList<ColorSwatch*>& swatches() const { return swatches_; }
    QToolButton* purposeButton(DecorationColorPurpose purpose) const;
    static bool isStickyPurpose(DecorationColorPurpose p) { return p != DecorationColorPurpose::stickerTint; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mark();
    void preview(int index);
    void pick(int index);

    Inputs in_;
    QColor ink_;
    DecorationColorPurpose purpose_;
    QList<ColorSwatch*> swatches_;
    QToolButton* bgButton_ = nullptr;
    QToolButton* textButton_ = nullptr;
    int previewed_ = -1;
};

}  // namespace skerrow
