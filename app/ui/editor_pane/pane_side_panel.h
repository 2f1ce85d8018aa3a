#pragma once

// Where the pane shows its outline panel: in a window wider than 900 as a 280-wide column at
// the right of the page while the side-panel flag is set; in a narrower window as a drawer
// over the page's right edge, opened on demand and closed by a tap beside it, Escape, its close
// button or a heading tap. The panel is made afresh each time it appears, on the pane's tab.

#include "markdown/note_outline.h"
#include "utils/app_api.h"
#include "widgets/outline_panel.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace skerrow {

class SKERROW_APP_API PaneSidePanel : public QObject {
    Q_OBJECT
public:
    static constexpr int kDrawerWidth = 304;

    struct Host {
        std::function<std::shared_ptr<NoteEntry>()> note;
        // The file that holds the note, from its vault (a loose file is its own).
        std::function<QString(const NoteEntry&)> storedFile;
        // The characters of the body as the editor holds it; none while unknown.
        std::function<std::optional<qsizetype>()> bodyChars;
        std::function<std::vector<markdown::OutlineItem>()> headings;
        std::function<void(int offset)> jumpToHeading;
        // The notes linking here (one entry each) and the links they hold in all.
        std::function<std::pair<std::vector<BacklinkEntry>, int>()> backlinks;
        std::function<void(const BacklinkEntry&)> openBacklink;
        // A quick action of the info tab changed the note's metadata.
        std::function<void()> metaChanged;
        // The info tab's note-lock switch: the pane's note password prompt.
        std::function<void()> toggleLock;
    };

    // The column goes into the pane's body row; the drawer lies over the pane.
    PaneSidePanel(Host host, QWidget* pane);

    QWidget* column() const { return column_; }
    // From the pane's layout: whether the window is wide, the body's rectangle in the pane and
    // the paper colour.
    void relayout(bool wide, const QRect& body, const QString& paperColorHex);

    // The toolbar's Outline: the column's flag in a wide window, else the drawer.
    void toggle();
    // The source-mode header's backlinks: the panel's backlinks tab, marked shown.
    void openBacklinks();
    void openDrawer();
    void closeDrawer();

    bool sideColumnFlag() const { return visible_; }
    SideBarTab tab() const { return tab_; }
    bool drawerOpen() const { return drawerOpen_; }
    bool wide() const { return wide_; }
    // The panel on screen (column or drawer), or none.
    OutlinePanel* panel() const { return panel_.data(); }
    QWidget* drawer() const { return drawer_; }

    // The pane's outline changed, or its source caret moved.
    void headingsChanged();
    void caretMoved(int offset);
    int caretOffset() const { return offset_; }
    // The note's links or metadata changed.
    void refresh();
    // Another note is shown: a panel on screen is made again for it.
    void noteChanged();

private:
    void sync();
    OutlinePanel* makePanel(QWidget* parent);
    void dropPanel();

    Host host_;
    QWidget* pane_;
    QWidget* column_ = nullptr;
    QWidget* drawer_ = nullptr;   // the scrim over the body, holding the panel at its right
    QPointer<OutlinePanel> panel_;
    bool visible_ = false;  // the side column is shown (wide windows)
    SideBarTab tab_ = SideBarTab::outline;
    bool drawerOpen_ = false;
    bool wide_ = false;
    QRect body_;
    QString paper_;
    int offset_ = 0;
};

}  // namespace skerrow
