#pragma once

// The one-row formatting toolbar above an open note, in both editing modes: undo and redo,
// the format painter, clear formatting (rich mode), the AI menu, the heading menu, bold,
// italic, underline, strikethrough, the list menu, symbols and formula, the insert menu and
// the more menu. It keeps no state of its own: the pane sets what it shows and each control
// calls one of the pane's callbacks. Buttons take no keyboard focus, so a press leaves the
// caret and the selection in the editor. When the row does not fit it scrolls sideways
// (dragged, or by the mouse wheel), and an overflow button at its end lists the controls that
// lie outside the view, so each is one press away.

#include "utils/app_api.h"
#include "widgets/insert_menu_items.h"

#include <QColor>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace skerrow {

// The formats at the caret, as the toolbar marks them.
struct ToolbarFormatting {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    std::optional<int> headingLevel;  // 0 body text
    bool operator==(const ToolbarFormatting&) const = default;
};

class SKERROW_APP_API MiniMdToolbar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> undo, redo, formatPainter, clearFormatting, symbols;
        std::function<void(const QString& word)> format;  // "bold", "italic", "underline", "strike", list words
        std::function<void(int level)> heading;
        std::function<void(const QString& id)> aiMenu;    // the AI popover's entries
        // Given: the ✦ button opens the host's AI popover under the button instead of the menu above.
        std::function<void(QWidget* button)> aiPopover;
        InsertMenuActions inserts;
        // "find", "history", "outline", "template", "style", "source_mode", "rich_mode", "preview", "hide_toolbar"
        std::function<void(const QString& value)> more;
        // The mode button: true asks for Markdown source, false for the rich editor.
        std::function<void(bool source)> sourceMode;
    };
    struct State {
        bool richMode = true;
        bool canUndo = false;
        bool canRedo = false;
        bool brushArmed = false;
        bool brushLocked = false;
        bool symbolPanelOpen = false;
        bool aiShown = false;
        bool aiHighlighted = false;
        ToolbarFormatting formatting;
        bool operator==(const State&) const = default;
    };
    static constexpr int kTouchBelow = 600;
    static constexpr int kTouchHeight = 48;
    static constexpr int kDeskHeight = 44;

    explicit MiniMdToolbar(Callbacks callbacks, QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return state_; }
    void setUndoState(bool canUndo, bool canRedo);
    void setFormatting(const ToolbarFormatting& formatting);
    // The ink of the icons, from the page's colours.
    void setInk(const QColor& ink, const QColor& primary);
    // The window's width picks the touch or the desk size.
    void setViewWidth(int width);
    bool touchSize() const { return touch_; }
    // Outside the wide layout the row fades out at both ends over the paper (the first 2 % and
    // the last 12 % of its width), hinting that it scrolls.
    void setScrollHint(bool on, const QColor& paper);
    bool scrollHint() const { return hint_; }
    // The two fades (left, right), shown while the hint is on.
    QWidget* fade(bool right) const { return right ? fadeRight_ : fadeLeft_; }

    // The controls by their name (tests): "undo", "redo", "formatPainter", "clearFormatting",
    // "ai", "heading", "bold", "italic", "underline", "strike", "list", "symbols", "insert", "more",
    // "markdownMode".
    QToolButton* button(const QString& name) const;
    QMenu* headingMenu() const { return headingMenu_; }
    QMenu* listMenu() const { return listMenu_; }
    QMenu* insertMenu() const { return insertMenu_; }
    QMenu* moreMenu() const { return moreMenu_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The overflow button at the row's end, shown while some control lies outside the view.
    QToolButton* overflowButton() const { return overflow_; }
    // The names of the controls not wholly in the row's view (the overflow menu's entries).
    QStringList hiddenControls() const;
    // The more menu's entries for the current mode, in order ("" for a divider).
    QStringList moreEntries() const;
    // Rebuilds the texts in the current language (a language change does it by itself).
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* addButton(const QString& name, const QString& glyph);
    void applyState();
    void applySize();
    void rebuildHeadingMenu();
    void rebuildMoreMenu();
    void paintButton(QToolButton* b, bool active, bool enabled, std::optional<QColor> color = std::nullopt);
    void placeFades();
    void updateOverflow();
    void openOverflow();

    Callbacks callbacks_;
    State state_;
    bool touch_ = false;
    QColor ink_ = QColor(0x55, 0x55, 0x55);
    QColor primary_ = QColor(0x20, 0x60, 0xe0);
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    std::vector<std::pair<QString, QToolButton*>> buttons_;
    QWidget* aiGap_ = nullptr;
    QMenu* headingMenu_;
    QMenu* listMenu_;
    QMenu* insertMenu_;
    QMenu* moreMenu_;
    QMenu* aiMenu_;
    QPoint dragStart_;
    int dragScroll_ = 0;
    bool dragging_ = false;
    bool hint_ = false;
    QColor paper_ = Qt::white;
    QWidget* fadeLeft_ = nullptr;
    QWidget* fadeRight_ = nullptr;
    QToolButton* overflow_ = nullptr;
};

}  // namespace skerrow
