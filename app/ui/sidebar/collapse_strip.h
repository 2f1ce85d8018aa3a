#pragma once

// The strip along the left edge of the editor area in the wide layout: 24 px wide, with a
// button (20 x 44) in its middle that shows only while the mouse is over the strip (fading
// over 200 ms) and takes taps also while unseen. Its chevron points right while the sidebar
// is collapsed and left while it shows.

#include "utils/app_api.h"

#include <QWidget>
#include <functional>
#include <memory>

class QToolButton;

namespace skerrow::sidebar {

class ClockFade;

class SKERROW_APP_API SidebarCollapseStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 24;
    static constexpr qint64 kFadeMs = 200;

    explicit SidebarCollapseStrip(std::function<void()> onTap, QWidget* parent = nullptr);
    ~SidebarCollapseStrip() override;

    void setSidebarCollapsed(bool collapsed);
    void retranslate();
    bool hovered() const { return hovered_; }
    void setHovered(bool hovered);
    QToolButton* button() const { return button_; }
    double buttonOpacity() const;
    // Lays the strip over the left edge of its parent, full height.
    void fitToParent();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onTap_;
    QToolButton* button_ = nullptr;
    std::unique_ptr<ClockFade> fade_;
    bool collapsed_ = false;
    bool hovered_ = false;
};

}  // namespace skerrow::sidebar
