#pragma once

// A compact text button with hover feedback: a plain one is bare until hovered (6 % tint), a
// primary one always tinted (10 %, 18 % hovered) with a semibold label. Corner radius 6, label
// size 11 in the button's colour; the tint eases over 120 ms on the clock facility.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QColor>
#include <QPushButton>

namespace skerrow {

class SKERROW_APP_API SmallTextButton : public QPushButton {
    Q_OBJECT
public:
    SmallTextButton(const QString& label, QColor color, bool primary, QWidget* parent = nullptr);

    bool isPrimary() const { return primary_; }
    bool hovered() const { return hovered_; }
    // The background tint's opacity now, and the one it eases to.
    double tintOpacity() const { return tint_; }
    double targetOpacity() const;
    static double tintFor(bool primary, bool hovered);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovered(bool hovered);
    void step();

    QColor color_;
    bool primary_;
    bool hovered_ = false;
    double tint_ = 0;
    double from_ = 0;
    qint64 startMs_ = 0;
    Timer frames_;
};

}  // namespace skerrow
