#pragma once

// A light tooltip: one line of text under its child after the pointer has rested
// on it for a delay, gone as soon as the pointer leaves. No keyboard trigger, no
// animation; it never takes pointer events from what lies beneath.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QPointer>
#include <QWidget>

#include <QLabel>

namespace skerrow {

class SKERROW_APP_API HoverTooltip : public QWidget {
    Q_OBJECT
public:
    HoverTooltip(QString text, QWidget* child, int delayMs = 600, QWidget* parent = nullptr);
    ~HoverTooltip() override;

    void setText(const QString& text) { text_ = text; }
    // Where the bubble goes: centred under the child, or beside its right edge (a side rail).
    enum class Side { below, right };
    void setSide(Side side) { side_ = side; }
    // The label shown now, or nullptr.
    QLabel* shown() const { return label_; }
    bool isWaiting() const { return timer_.isActive(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleShow();
    void showTip();
    void hideTip();

    QString text_;
    QWidget* child_;
    int delayMs_;
    Side side_ = Side::below;
    Timer timer_;
    QPointer<QLabel> label_;
};

}  // namespace skerrow
