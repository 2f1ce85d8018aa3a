#pragma once

// The bar above the note list while multi-selection is on: the count and buttons to
// invert the selection, select every note and leave the mode, with a hint on the
// mouse modifiers that fades after 3 s each time the mode goes on.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;
class QGraphicsOpacityEffect;

namespace skerrow::sidebar {

class SKERROW_APP_API MultiSelectToolbar : public QWidget {
    Q_OBJECT
public:
    explicit MultiSelectToolbar(QWidget* parent = nullptr);
    ~MultiSelectToolbar() override;

    std::function<void()> onSelectAll;
    std::function<void()> onExit;
    std::function<void()> onInvertSelection;

    void setSelectedCount(int count);
    int selectedCount() const { return count_; }
    // Shown when the mode goes on: the hint strip comes back.
    void showForMode();
    void retranslate();
    bool hintShown() const;
    QLabel* countLabel() const { return countLabel_; }

    static constexpr qint64 kHintFadeMs = 3000;
    static constexpr qint64 kHintRemoveMs = 3600;

private:
    void cancelTimers();
    int count_ = 0;
    QLabel* checkIcon_;
    QLabel* countLabel_;
    QToolButton* invert_;
    QToolButton* selectAll_;
    QToolButton* exit_;
    QLabel* hint_;
    QGraphicsOpacityEffect* hintOpacity_;
    QGraphicsOpacityEffect* countOpacity_;
    Clock::TimerId fadeTimer_ = 0;
    Clock::TimerId removeTimer_ = 0;
};

}  // namespace skerrow::sidebar
