#pragma once

// The tab strip above the editor panes: one tab per open note in strip order, the new-tab
// button after the last tab and the more button at the right end. It holds only hover and
// drag state; every action leaves through its signals, and the page's tab model decides.

#include "utils/app_api.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

#include <QMenu>
class QScrollArea;
class QToolButton;

namespace skerrow {

// Where the tab menu (240 wide, placed as if 220 high) opens for a press at pointer, kept 8
// from the window's edges.
SKERROW_APP_API QPoint tabMenuTopLeft(QPoint pointer, QSize window);

// One tab's look: title, active, unsaved metadata.
struct TabView {
    QString title;
    bool active = false;
    bool dirty = false;
};

class NoteTab;

class SKERROW_APP_API TabStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr int kLeadGap = 15;
    static constexpr int kNewTabWidth = 30;
    static constexpr int kLongPressMs = 400;
    static constexpr int kPopoutDistance = 60;

    explicit TabStrip(QWidget* parent = nullptr);
    ~TabStrip() override;

    void setTabs(const QList<TabView>& tabs);
    int count() const { return int(tabs_.size()); }
    NoteTab* tab(int index) const;
    double tabWidth() const;
    // The more menu's state: a vault is open, a note is current.
    void setMoreState(bool hasVault, bool hasCurrentNote);
    // Which more-menu entries have an action here; the others are shown greyed.
    void setActionAvailable(std::function<bool(const QString& id)> available) { available_ = std::move(available); }
    void setColors(const QColor& paper, const QColor& surface);
    QColor paperColor() const { return paper_; }
    QColor surfaceColor() const { return surface_; }
    QToolButton* newTabButton() const { return newTab_; }
    QToolButton* moreButton() const { return more_; }
    // The more menu as it would open now (entries by id in "objectName").
    QMenu* openMoreMenu();
    QMenu* moreMenu() const { return moreMenu_; }
    void retranslate();
    // Scrolls so that the active tab is fully visible.
    void ensureActiveVisible();

signals:
    // A click on an inactive tab (also a long press that moved nothing).
    void tabPressed(int index);
    void tabCloseRequested(int index);
    // A secondary press: the pointer in the window's coordinates.
    void tabMenuRequested(int index, QPoint windowPos);
    void newTabRequested();
    void newTabMenuRequested();
    void moreSelected(const QString& id);
    // A dragged tab dropped on the tab at to (to = count: after the last).
    void reorderRequested(int from, int to);
    // A dragged tab released well above or below the strip.
    void popoutRequested(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class NoteTab;
    void layoutTabs();
    void startDrag(NoteTab* tab, QPoint grabOffset);
    void moveDrag(QPoint globalPos);
    // True when the drop asked for a reorder or a pop-out.
    bool endDrag(QPoint globalPos);
    int dropTargetAt(QPoint rowPos) const;
    double tabAreaWidth() const;

    QList<TabView> tabs_;
    QList<NoteTab*> tabWidgets_;
    QScrollArea* scroll_;
    QWidget* row_;
    QToolButton* newTab_;
    QToolButton* more_;
    QPointer<QMenu> moreMenu_;
    QWidget* dropMark_;
    QPointer<QWidget> dragCard_;
    int dragFrom_ = -1;
    QPoint dragGrab_;
    std::function<bool(const QString&)> available_;
    bool hasVault_ = false;
    bool hasCurrentNote_ = false;
    QColor paper_ = QColor(0xFF, 0xFF, 0xFF);
    QColor surface_ = QColor(0xF3, 0xF3, 0xF0);
};

// One tab: its title, the close button while active or hovered, the unsaved mark otherwise.
class SKERROW_APP_API NoteTab : public QWidget {
    Q_OBJECT
public:
    NoteTab(TabStrip& strip, int index);
    void setView(const TabView& view, double width);
    int index() const { return index_; }
    const TabView& view() const { return view_; }
    bool narrow() const;
    bool hovered() const { return hovered_; }
    QToolButton* closeButton() const { return close_; }
    // Whether the unsaved mark is drawn now.
    bool showsUnsavedMark() const;
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The active tab is the strip's one Tab stop (Ctrl+Tab moves between tabs): the Menu key
    // and Shift+F10 open its menu below it.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateTrailing();
    void describe();

    TabStrip& strip_;
    int index_;
    TabView view_;
    bool hovered_ = false;
    bool dragging_ = false;
    bool switchOnRelease_ = false;
    QPoint pressPos_;
    QToolButton* close_;
    class QTimer* longPress_;
};

}  // namespace skerrow
