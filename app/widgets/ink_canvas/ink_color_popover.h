#pragma once

// The colour and width pickers of the drawing's rail, each in an InkPopover at the press: the
// colour picker (square, hue and alpha sliders, hex field, eyedropper, presets, recent colours)
// applies live and closes with an InkColorPickResult; the width picker (preview, slider, number
// field, presets) closes with the width.

#include "core/ink_canvas/ink_color_model.h"
#include "core/ink_canvas/ink_size_presets.h"
#include "utils/app_api.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QLineEdit;
class QLabel;
class QSlider;

namespace skerrow {

class InkPopover;
class FlowLayout;

class SKERROW_APP_API InkColorPickerSurface : public QWidget {
    Q_OBJECT
public:
    InkColorPickerSurface(const QColor& paper, quint32 initialArgb, InkRecentColors* recent, QWidget* parent = nullptr);

    const InkColorPicker& picker() const { return picker_; }
    QLineEdit* hexField() const { return hex_; }
    // Shows the recent colours as they are now (after they were read).
    void refreshRecent();

    // The square and sliders' edits (the live change comes when a drag ends).
    void applyHsv(InkHsv hsv);
    void applyAlpha(double alpha);
    void endDrag();

signals:
    // The colour while the user is still editing.
    void liveChange(quint32 argb);
    // A committed colour or the eyedropper.
    void finished(InkColorPickResult result);
    // The header's close: no result.
    void dismissed();

private:
    void refresh();
    void fillStrip(FlowLayout* strip, const QList<quint32>& colors);

    QColor paper_;
    QColor ink_;
    InkColorPicker picker_;
    InkRecentColors* recent_;
    QLineEdit* hex_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* square_ = nullptr;
    QWidget* hue_ = nullptr;
    QWidget* alpha_ = nullptr;
    FlowLayout* presets_ = nullptr;
    FlowLayout* recentStrip_ = nullptr;
    QLabel* recentCaption_ = nullptr;
    QWidget* recentBox_ = nullptr;
};

class SKERROW_APP_API InkWidthPickerSurface : public QWidget {
    Q_OBJECT
public:
    InkWidthPickerSurface(const QColor& paper, double width, quint32 strokeArgb, QWidget* parent = nullptr);

    const InkWidthPicker& picker() const { return picker_; }
    QLineEdit* field() const { return field_; }
    QSlider* slider() const { return slider_; }

signals:
    void finished(double width);
    void dismissed();

private:
    void refresh(bool fromText);

    QColor ink_;
    QColor stroke_;
    InkWidthPicker picker_;
    QWidget* preview_ = nullptr;
    QSlider* slider_ = nullptr;
    QLineEdit* field_ = nullptr;
    QList<QWidget*> chips_;
    bool syncing_ = false;
};

// Opens the colour popover at a global point. live runs for every applied colour; done runs
// once with the result, or none when the popover closed without one. A committed colour is
// remembered among the recent colours (none: none are shown or kept), which must outlive the
// popover. The popover is returned (tests drive it).
SKERROW_APP_API InkPopover* showInkColorPopover(QWidget* owner, QPoint globalPos, quint32 initialArgb,
                                                const QColor& paper, InkRecentColors* recent,
                                                std::function<void(quint32)> live,
                                                std::function<void(std::optional<InkColorPickResult>)> done);
// The width popover; done gets the width, or none.
SKERROW_APP_API InkPopover* showInkWidthPopover(QWidget* owner, QPoint globalPos, quint32 strokeArgb, const QColor& paper,
                                                double width, std::function<void(std::optional<double>)> done);

}  // namespace skerrow
