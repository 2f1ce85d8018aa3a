#pragma once

// The row under the search field that chooses how the current dimension is listed: one tab
// per list mode the dimension allows, or in the tags dimension one tab per tag view. Under
// 480 px the tabs show their glyph alone, the label staying as the tooltip. Choosing the date
// tree starts every day group closed. It holds no state: the engine's navigation draws it.

#include "services/explorer/note_list_engine.h"
#include "utils/app_api.h"

#include <QWidget>
#include <map>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace skerrow::sidebar {

class SKERROW_APP_API DimensionTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactWidth = 480;

    explicit DimensionTabs(explorer::NoteListEngine& engine, QWidget* parent = nullptr);

    // Follows the engine's dimension, mode and tag view.
    void refresh();
    // The tabs go compact while the row they stand in (the parent's width) is under 480.
    bool compact() const;

    QToolButton* modeButton(explorer::ListMode mode) const;
    QToolButton* tagSubViewButton(explorer::TagSubView view) const;

private:
    void rebuildTabs();
    void styleTab(QToolButton* button, const QString& glyph, const QString& label, bool selected);
    void chooseMode(explorer::ListMode mode);

    explorer::NoteListEngine& engine_;
    QScrollArea* scroll_;
    QHBoxLayout* row_;
    std::map<explorer::ListMode, QToolButton*> modeButtons_;
    std::map<explorer::TagSubView, QToolButton*> subViewButtons_;
    std::optional<explorer::NavDimension> tabsFor_;
};

// The glyph a list mode's tab shows.
SKERROW_APP_API QString listModeGlyph(explorer::ListMode mode);

}  // namespace skerrow::sidebar
