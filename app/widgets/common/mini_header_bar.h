#pragma once

// The compact note header shown over a note scrolled past its header: a faint up
// arrow at rest, and on hover a pill with the arrow, the note's title and the
// lock and pin markers. A click anywhere on it scrolls back to the top; the lock
// unlocks and the pin unpins (and do nothing else).

#include "utils/app_api.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace skerrow {

class SKERROW_APP_API MiniHeaderBar : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString title;
        bool pinned = false;
        bool hasNotePassword = false;
        std::function<void()> onScrollToTop;
        std::function<void()> onUnpin;
        std::function<void()> onUnlock;
        QColor ink;
        QColor background;
    };

    static constexpr int kHeight = 36;
    static constexpr int kMaxWidth = 300;
    static constexpr int kAnimationMs = 150;

    explicit MiniHeaderBar(Inputs inputs, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);

    // The title, or "Untitled Note" / "未命名笔记" when it is empty.
    QString shownTitle() const;
    // "Click to scroll to top" / "点击回到顶部", ": " and the shown title.
    QString accessibilityLabel() const;
    // Dark when the background's relative luminance is below 0.5.
    bool isDark() const;
    bool isHovered() const { return hovered_; }
    // Opacity targets of the two layers and the lift of the bar while hovered.
    double hintOpacity() const;
    double pillOpacity() const;
    int hoverLift() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // A language change retranslates the texts in place.
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void setHovered(bool hovered);
    void place();

    Inputs inputs_;
    bool hovered_ = false;
    bool pressed_ = false;
    QWidget* content_;
    QWidget* hint_;
    QWidget* pill_;
    QWidget* arrow_;
    QWidget* titleLabel_;
    QWidget* lock_;
    QWidget* pin_;
    QGraphicsOpacityEffect* hintEffect_;
    QGraphicsOpacityEffect* pillEffect_;
    QPropertyAnimation* hintFade_;
    QPropertyAnimation* pillFade_;
    QPropertyAnimation* lift_;
};

}  // namespace skerrow
