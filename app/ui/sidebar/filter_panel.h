#pragma once

// The explorer's filter sub-view: cards of option chips for the time range, the note type,
// the task status and priority (while a task filter is in force) and the advanced options,
// with the count of filters in force and Clear. Each chip sets one field of the list query at
// once; the list below follows. Chips are checkable buttons, so their state is exposed.

#include "services/explorer/filter_pipeline.h"
#include "ui/sidebar/clock_tween.h"
#include "utils/app_api.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace skerrow::explorer {
class ListQuery;
}

namespace skerrow::sidebar {

class AllTagsSheet;

class SKERROW_APP_API FilterPanel : public QWidget {
    Q_OBJECT
public:
    explicit FilterPanel(explorer::ListQuery& query, QWidget* parent = nullptr);
    ~FilterPanel() override;

    // The date pickers (the window's dialog service); nothing: cancelled.
    std::function<QCoro::Task<std::optional<QDate>>(QDate initial)> pickDay;
    std::function<QCoro::Task<std::optional<std::pair<QDate, QDate>>>(QDate first, QDate last)> pickRange;
    // The vault's tag names (sorted ignoring case) and the notes carrying each, for the tag card.
    std::function<QStringList()> allTags;
    std::function<QHash<QString, int>()> tagFreq;

    // Rebuilds the cards from the query's filters.
    void refresh();
    void retranslate() { refresh(); }
    // The chip with that id ("allDates", "kind_task", "status_pending", "pinnedOnly", ...).
    QToolButton* chip(const QString& id) const;
    QToolButton* clearButton() const;
    QToolButton* closeButton() const { return close_; }
    QLabel* countLabel() const;
    // The cards scroll within 45 % of the height the panel has, kept between 280 and 420; the
    // panel is as tall as its cards up to that. When a card comes or goes the height moves
    // there over kResizeMs (at once while the desktop's UI effects are off or it is hidden).
    void setAvailableHeight(int height);
    int scrollHeightLimit() const { return limit_; }
    int scrollHeight() const { return shownHeight_; }
    bool resizing() const { return heightTween_.running(); }
    static constexpr qint64 kResizeMs = 200;
    bool compact() const { return compact_; }  // under 320 wide: smaller chips

    QCoro::Task<void> chooseDay();
    QCoro::Task<void> chooseRange();
    // The sheet of the tags beyond the card's six; its result replaces the tag selection.
    QCoro::Task<void> openAllTagsSheet();
    AllTagsSheet* openSheet() const;

signals:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void edit(const std::function<void(explorer::ListFilters&)>& change);
    // The cards' height at the scroll area's width, within the limit.
    int wantedHeight() const;
    void fitHeight(bool animate);

    explorer::ListQuery& query_;
    int listener_ = 0;
    QLabel* title_;
    QToolButton* close_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    bool compact_ = false;
    int limit_ = 420;
    int shownHeight_ = 0;
    QStringList cards_;  // the ids of the cards shown, to tell when one comes or goes
    ClockTween heightTween_;
    QPointer<AllTagsSheet> sheet_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::sidebar
