#pragma once

// The card at the top of the library view: how many listed notes were updated today, in the
// last seven days and are pinned, each a focus filter at one tap; the quick chips (Today,
// This Month, Pinned, More...), the summary of the active filters with Clear and Expand, and
// chips of the three notes updated last. Collapsed it is one line of counts. It keeps no
// state: the page gives what it shows and hears every tap.

#include "services/explorer/filter_pipeline.h"
#include "utils/app_api.h"

#include <QWidget>
#include <functional>

class QToolButton;
class QVBoxLayout;

namespace skerrow::sidebar {

class CardHeightBox;

class SKERROW_APP_API FocusStack : public QWidget {
    Q_OBJECT
public:
    struct State {
        int todayCount = 0;
        int recentCount = 0;
        int pinnedCount = 0;
        explorer::FocusFilter activeFilter = explorer::FocusFilter::none;
        bool quickFilterExpanded = true;
        int activeFilterCount = 0;
        explorer::EntryList previewNotes;
        bool collapsed = true;
    };
    struct Actions {
        std::function<void(explorer::FocusFilter)> onFilterChanged;
        std::function<void()> onToggleQuickFilter;
        std::function<void()> onToggleCollapsed;
        std::function<void()> onClearFilters;
        std::function<void()> onOpenFilterPanel;
        std::function<void()> onQuickToday;
        std::function<void()> onQuickThisMonth;
        std::function<void()> onQuickMore;
        std::function<void(explorer::Entry)> onOpenNote;
    };
    // The full card's height changes move over this time, eased out.
    static constexpr qint64 kResizeMs = 250;
    explicit FocusStack(Actions actions, QWidget* parent = nullptr);

    // Built afresh from the state; nothing shows while the three counts are 0.
    void setState(State state);
    const State& state() const { return state_; }
    void retranslate() { setState(state_); }
    bool empty() const { return state_.todayCount == 0 && state_.recentCount == 0 && state_.pinnedCount == 0; }

    // The controls by name: "pill_today", "pill_recent7", "pill_pinned", "quickToggle",
    // "collapse", "expand", "clearFilters", "openFilters", "chip_today", "chip_month",
    // "chip_pinned", "chip_more", "preview_<n>"; null when not shown.
    QToolButton* control(const QString& name) const;
    // The frame whose height follows the card's.
    CardHeightBox* cardBox() const { return box_; }

private:
    void build();
    void fillCard();

    Actions actions_;
    State state_;
    QWidget* content_ = nullptr;
    CardHeightBox* box_ = nullptr;
    bool shownFull_ = false;
};

}  // namespace skerrow::sidebar
