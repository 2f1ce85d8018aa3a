#pragma once

// The frame of a sidebar card whose height changes move rather than jump: it shows one
// content widget at the content's own height for the frame's width, top aligned and clipped,
// and when that height changes it moves there over a fixed time on a curve on the clock
// facility. Hidden, or with Qt's general UI effects off (the desktop's reduced motion), it
// takes the new height at once; so does a content put in without motion.

#include "ui/sidebar/clock_tween.h"
#include "utils/app_api.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace skerrow::sidebar {

class SKERROW_APP_API CardHeightBox : public QWidget {
    Q_OBJECT
public:
    CardHeightBox(qint64 durationMs, std::function<double(double)> curve, QWidget* parent = nullptr);

    // The content shown (made a child); animate: from the height shown now to the new one.
    void setContent(QWidget* content, bool animate);
    QWidget* content() const { return content_; }
    int shownHeight() const { return shown_; }
    // The height the content asks for at this width.
    int wantedHeight() const;
    bool running() const { return tween_.running(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void settle(bool animate);
    void apply(double height);
    void placeContent();

    QPointer<QWidget> content_;
    ClockTween tween_;
    int shown_ = 0;
    int target_ = -1;
};

}  // namespace skerrow::sidebar
