#pragma once

// The narrow tab at the rich page's right edge: its upper zone opens and closes the toolbox
// drawer, its lower zone (when AI is usable for the note) the AI assistant. Until its
// introduction was recorded it pulses three times, only while seen, then records it.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace skerrow {

class ToolboxController;

struct SKERROW_APP_API EdgeHandleColors {
    bool dark = false;
    QColor stripIdle, stripHovered, stripOpen, zoneHighlight, icon, dot, separator, aiAccent;
    // Dark paper (luminance below 0.5) takes white, light paper black, at the handle's opacities.
    static EdgeHandleColors forPaper(const QColor& paper);
};

class SKERROW_APP_API EditorEdgeHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kPulseMs = 1500;
    static constexpr int kPulses = 3;

    struct Inputs {
        ToolboxController* controller = nullptr;
        QString paperColorHex;
        // The introduction ran to its end (after the controller was told): save the setting.
        std::function<void()> introDone;
        bool showAi = false;
        bool aiAccent = false;
        // The AI zone's rectangle in global coordinates.
        std::function<void(const QRect&)> aiTap;
    };

    explicit EditorEdgeHandle(Inputs inputs, QWidget* parent = nullptr);

    void setPaperColorHex(const QString& hex);
    void setAi(bool show, bool accent);
    bool aiShown() const { return in_.showAi; }

    QAbstractButton* toolboxZone() const { return toolboxZone_; }
    QAbstractButton* aiZone() const { return aiZone_; }
    EdgeHandleColors colors() const;
    // The strip's fill as it is drawn now (idle, hovered or open).
    QColor stripColor() const;
    bool hovered() const { return hovered_; }
    int pulsesDone() const { return pulses_; }
    bool pulsing() const { return pulse_.isActive(); }
    // The opacity the handle is drawn at: the pulse's value while one runs, else 1.
    double drawnOpacity() const;
    // The pulse's value at a share of its time: 0.3 up to 0.9 and back, eased in and out.
    static double pulseValue(double t);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onController();
    void retranslate();
    void relayout();
    void maybePulse();
    void stopPulse();
    bool seen() const;

    Inputs in_;
    QPointer<ToolboxController> controller_;
    QAbstractButton* toolboxZone_ = nullptr;
    QAbstractButton* aiZone_ = nullptr;
    bool hovered_ = false;
    bool toolboxHovered_ = false;
    bool aiHovered_ = false;
    int pulses_ = 0;
    qint64 pulseStartMs_ = 0;
    double pulseNow_ = 1.0;
    Timer pulse_;
    QPointer<QWidget> watchedWindow_;
};

}  // namespace skerrow
