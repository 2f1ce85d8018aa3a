#pragma once

// The floating toolbar over a selection in the Markdown source field: Copy, Cut, Paste, then
// Bold, Italic, Underline, Strikethrough and Link. It lives in the window, above the selection
// (below it near the top), and its buttons never take the focus. A button's own edit does not
// move or hide it; an open context menu hides it.

#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>

class QToolButton;

namespace skerrow {

struct SourceToolbarPlacement {
    QPoint topLeft;
    int maxWidth = 0;
};

// Width cap min(W - 20, 560) centred on the selection; 50 above it, else 50 below; 10 inside.
SKERROW_APP_API SourceToolbarPlacement placeSourceToolbar(QSize window, const QRect& selection);

class SKERROW_APP_API SourceSelectionToolbar : public QObject {
    Q_OBJECT
public:
    static constexpr int kAssumedHeight = 44;

    struct Actions {
        std::function<void()> copy, cut, paste, bold, italic, underline, strike, link;
    };
    SourceSelectionToolbar(QWidget* field, Actions actions);
    ~SourceSelectionToolbar() override;

    // The selection's rectangle in window coordinates, or none (a caret): shows, moves or hides.
    void update(std::optional<QRect> selection, bool canCopy, bool canCut, bool canPaste, const QColor& surface,
                const QColor& ink);
    void setMenuOpen(bool open);
    void remove();
    bool isShown() const { return panel_ && panel_->isVisible(); }
    QFrame* panel() const { return panel_; }
    // The button of an action ("copy", "cut", "paste", "bold", "italic", "underline", "strike", "link").
    QToolButton* button(const QString& id) const;

private:
    void build(const QColor& surface, const QColor& ink);
    void place();

    QPointer<QWidget> field_;
    Actions actions_;
    QPointer<QFrame> panel_;
    std::optional<QRect> rect_;
    bool skipNext_ = false;
    bool menuOpen_ = false;
    QColor surface_, ink_;
};

}  // namespace skerrow
