#pragma once

// The floating toolbar over a selected range: format painter, clear formatting, AI
// writing, font size, bold, italic, highlight, text colour and link, and (expanded)
// underline, strikethrough, copy, cut, paste and alignment. It floats in the editor above
// its view and the block-drag strip; its buttons never take the focus, so the selection stays. Updates
// follow the selection's rectangle at most once per 100 ms; a button's own edit
// swallows the report it causes, and the toolbar redraws in place 30 ms later.

#include "utils/app_api.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/format_calls.h"

#include <QFrame>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <optional>

namespace skerrow::kit {
class DocumentEditorView;
}

namespace skerrow::rich {

class RichDocEditor;
class FormattingTools;
class SelectionToolbar;

struct ToolbarPlacement {
    QPoint topLeft;
    int maxWidth = 0;
    bool compact = false;
    int assumedHeight = 48;
};

// Where the toolbar goes in a view of size view for a selection rectangle r.
SKERROW_APP_API ToolbarPlacement placeToolbar(QSize view, const QRectF& r, bool expanded);

// The sizes the font-size menu offers, in px.
SKERROW_APP_API const std::vector<int>& toolbarFontSizes();
// A custom size typed in the dialog: a number from 8 to 96, else nothing.
SKERROW_APP_API std::optional<double> parseCustomFontSize(const QString& text);
// The label of a palette colour name in the current language; other texts unchanged.
SKERROW_APP_API QString colorLabelFor(const QString& name);

// The toolbar's widget: rebuilt from the toolbar's state on every rebuild.
class SKERROW_APP_API SelectionToolbarWidget : public QFrame {
    Q_OBJECT
public:
    SelectionToolbarWidget(SelectionToolbar& owner, QColor background, QColor ink);
    void rebuild();

protected:
    // A language change builds the buttons again in the new language.
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SelectionToolbar& owner_;
    QColor background_;
    QColor ink_;
};

class SKERROW_APP_API SelectionToolbar : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kThrottleMs = 100;
    static constexpr qint64 kSkipWindowMs = 30;
    static constexpr qint64 kRangeReportDelayMs = 150;
    static constexpr qint64 kDoubleTapMs = 400;

    SelectionToolbar(RichDocEditor& editor, FormattingTools& tools);
    ~SelectionToolbar() override;

    // A new view (a document build): the old entry went with the old view.
    void attach(kit::DocumentEditorView& view);

    // The selection changed: the rectangle is reported at once for a caret, 150 ms after
    // the last change for a range.
    void onSelectionChanged();
    void computeAndReportSelectionRect();
    // Shows, moves or hides the toolbar for a rectangle in the view's coordinates.
    void update(std::optional<QRectF> rect);
    void remove(bool force = false);
    // Redraws the shown toolbar from the current state (the painter armed or not, the formats).
    void refresh();
    void setSkipNext();

    bool isShown() const;
    SelectionToolbarWidget* widget() const { return widget_; }
    std::optional<QRectF> rect() const { return rect_; }
    int rebuildCount() const { return rebuilds_; }

    // Keeps the toolbar away: a secondary click (500 ms) and an open find panel.
    void setSuppressedForContextMenu(bool on) { suppressForContextMenu_ = on; }
    static constexpr qint64 kContextMenuQuietMs = 500;
    // A secondary click (the context menu): the toolbar goes and stays away for 500 ms.
    void holdOffForContextMenu();
    void setFindPanelOpen(bool open);

    // State the buttons read and change.
    bool expanded() const { return expanded_; }
    const QString& submenu() const { return submenu_; }
    const QStringList& recentHighlightColors() const;
    const QStringList& recentTextColors() const;
    const std::optional<QString>& lastHighlightHex() const { return lastHighlightHex_; }
    const std::optional<QString>& lastTextColorHex() const { return lastTextColorHex_; }
    bool fontSizeMenuOpen() const { return fontSizeMenuOpen_; }

    // The buttons' actions (also reached by tests and the demo's commands).
    void tapPainter();
    void tapClear();
    void tapBold();
    void tapItalic();
    void tapUnderline();
    void tapStrike();
    void tapLink();
    void tapCopy();
    void tapCut();
    void tapPaste();
    void tapSelectAll();
    void tapPastePlain();
    void toggleSubmenu(const QString& name);
    void toggleExpanded();
    void applyHighlight(const std::optional<QString>& hex);
    void applyTextColor(const std::optional<QString>& hex);
    void applyFontSize(double px);
    void setAlign(const QString& align);
    void runAi(const QString& action);
    void openFontSizeMenu(QWidget* anchor);

    // What the buttons show.
    ActiveFlags activeFlags();
    ActiveStyles activeStyles();
    std::optional<QString> activeAlign();
    double shownFontSize();
    bool aiAvailable() const;
    bool painterArmed() const;
    bool painterLocked() const;
    RichDocEditor& editor() { return editor_; }
    // The view the placement is computed in.
    QSize viewSize() const;

signals:
    // "shown", "moved" or "hidden".
    void toolbarChanged(const QString& what);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves the toolbar to its place over the selection (view coordinates mapped into the editor).
    void place();
    void rebuildEntry();
    void showCustomFontSize();

    RichDocEditor& editor_;
    FormattingTools& tools_;
    QPointer<kit::DocumentEditorView> view_;
    QPointer<SelectionToolbarWidget> widget_;
    std::optional<QRectF> rect_;
    qint64 lastUpdateAt_ = 0;
    bool skipNext_ = false;
    Timer skipTimer_;
    Timer reportTimer_;
    Timer contextMenuTimer_;
    bool fontSizeMenuOpen_ = false;
    bool expanded_ = false;
    QString submenu_;
    std::optional<QString> lastHighlightHex_;
    std::optional<QString> lastTextColorHex_;
    std::optional<qint64> painterTapAt_;
    bool suppressForContextMenu_ = false;
    bool findPanelOpen_ = false;
    int rebuilds_ = 0;
};

}  // namespace skerrow::rich
