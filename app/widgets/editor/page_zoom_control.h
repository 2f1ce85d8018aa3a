#pragma once

// The page zoom readout at the end of the rich page's status row: the zoom as a percentage;
// a click opens a popover with a slider from 25 % to 400 % and a reset link. The zoom is the
// pane's; the control only shows it and asks for changes.

#include "utils/app_api.h"

#include <QPointer>
#include <QToolButton>
#include <functional>

#include <QFrame>
class QLabel;
class QSlider;

namespace skerrow {

class ScaleValue;

class SKERROW_APP_API PageZoomControl : public QToolButton {
    Q_OBJECT
public:
    struct Inputs {
        ScaleValue* zoom = nullptr;
        std::function<void(double)> onZoomChanged;
        QString paperColorHex;
        double minZoom = 0.25;
        double maxZoom = 4.0;
        bool disablePopover = false;  // a window under 360
        bool dense = false;           // a window under 600
    };
    static constexpr int kSliderDivisions = 38;
    static constexpr int kPopoverWidth = 220;

    explicit PageZoomControl(Inputs inputs, QWidget* parent = nullptr);
    ~PageZoomControl() override;
    void setCompact(bool disablePopover, bool dense);
    void setPaperColorHex(const QString& hex);

    QString readout() const;
    bool popoverOpen() const { return popover_ && popover_->isVisible(); }
    void togglePopover();
    void hidePopover();
    // The popover's parts (tests, screenshots).
    QSlider* slider() const { return slider_; }
    QToolButton* resetLink() const { return reset_; }
    QFrame* popover() const { return popover_; }
    // A slider position in percent, as the slider's stops give it.
    static double sliderStopPercent(int stop);

protected:
    // A language change retranslates the texts in place.
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void showPopover();
    // The popover goes with its parts (built again on the next opening).
    void dropPopover();
    void handleZoom(double factor);

    Inputs inputs_;
    QPointer<QFrame> popover_;
    QLabel* popoverPercent_ = nullptr;
    QSlider* slider_ = nullptr;
    QToolButton* reset_ = nullptr;
    bool syncing_ = false;
};

}  // namespace skerrow
