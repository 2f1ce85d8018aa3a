#pragma once

// The round button in the upper right corner of a block view that enters its
// full-screen view (or leaves it, inside that view). It places itself 12 pixels
// from the top and the right edge of its parent and follows the parent's size.

#include "utils/app_api.h"

#include <QAbstractButton>
#include <QColor>
#include <functional>

namespace skerrow {

class SKERROW_APP_API FullscreenToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Inputs {
        bool enter = true;  // inline view: the button enters full screen
        std::function<void()> onPressed;
        QColor background;
        QColor foreground;
    };

    static constexpr int kInset = 12;
    static constexpr int kIconSize = 24;
    static constexpr int kDiameter = 40;
    static constexpr double kBackgroundOpacity = 0.95;

    explicit FullscreenToggleButton(Inputs inputs, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    // "Enter fullscreen" / "进入全屏" or "Exit fullscreen" / "退出全屏".
    QString tooltipText() const;

    QSize sizeHint() const override { return QSize(kDiameter, kDiameter); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void placeInParent();

    Inputs inputs_;
};

}  // namespace skerrow
