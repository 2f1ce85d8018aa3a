#pragma once

// The board's right-click menu: entries for the empty board, an edge or a node,
// shown in a floating panel over the window with one level of submenus. It changes
// nothing itself: it ends with the action picked (or nothing), and only the group
// membership entries call back at once.

#include "core/canvas/canvas_menu_specs.h"
#include "models/canvas_data.h"
#include "utils/app_api.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace skerrow {

struct SKERROW_APP_API CanvasMenuEntry {
    std::optional<CanvasMenuAction> action;
    CanvasIcon icon = CanvasIcon::minus;
    QString label;
    QString shortcut;
    QString trailing;
    bool isDivider = false;
    bool hasSubmenu = false;
    QList<CanvasMenuEntry> submenu;
    std::function<void()> onTap;
    bool isDisabled = false;

    static CanvasMenuEntry item(CanvasMenuAction action, CanvasIcon icon, QString label, QString shortcut = {},
                                QString trailing = {});
    static CanvasMenuEntry separator();
    static CanvasMenuEntry sub(CanvasIcon icon, QString label, QList<CanvasMenuEntry> entries);
    static CanvasMenuEntry callback(CanvasIcon icon, QString label, std::function<void()> onTap);
    static CanvasMenuEntry disabled(QString label);
};

struct CanvasGroupChoice {
    QString id;
    QString label;
};

struct SKERROW_APP_API CanvasContextMenuInputs {
    bool aiAvailable = false;
    bool anySelectedInGroup = false;
    std::optional<QString> containingGroupLabel;
    const CanvasData* data = nullptr;
    std::function<QList<CanvasGroupChoice>()> eligibleGroups;
    bool hasClipboard = false;
    std::optional<QString> hitEdgeId;
    std::optional<CanvasNode> hitNode;
    QColor inkColor = Qt::black;
    std::function<void(const QString&)> onAddToGroup;
    std::function<void()> onRemoveFromGroup;
    QColor paperColor = Qt::white;
    QPoint position;  // global
    QStringList selectedNodeIds;
    bool snapToGrid = false;
    // Entries offered only where the board can carry them out: the note reference needs the
    // host's picker; image and file cards, import, export and AI arrive with their own commands.
    bool offerNoteRef = false;
    bool offerMediaNodes = false;
    bool offerFiles = false;
    // A group's frame flag switched, and the board's frames shown as slides (absent: not offered).
    std::function<void()> onToggleFrame;
    std::function<void()> onStartPresentation;
    // "Add decoration" among the background's add entries.
    bool offerDecorations = false;
};

// The entries for what was clicked, in the current language.
SKERROW_APP_API QList<CanvasMenuEntry> buildCanvasMenuEntries(const CanvasContextMenuInputs& in);
// 8 + 9 per separator + 36 per other entry.
SKERROW_APP_API double canvasMenuHeight(const QList<CanvasMenuEntry>& entries);
// Offset of entry index's top edge inside the main panel.
SKERROW_APP_API double canvasMenuEntryOffset(const QList<CanvasMenuEntry>& entries, int index);
// A panel's width: at least minWidth (240 for the main panel, 210 for a submenu), wider when
// an entry's icon, label, shortcut and mark need more (longer labels, another language).
SKERROW_APP_API int canvasMenuPanelWidth(const QList<CanvasMenuEntry>& entries, int minWidth);
// Positions in the overlay of the main panel and of a submenu beside it.
SKERROW_APP_API QPointF placeCanvasMenu(const QList<CanvasMenuEntry>& entries, QPointF click, QSizeF overlay);
SKERROW_APP_API QPointF placeCanvasSubmenu(const QList<CanvasMenuEntry>& submenu, QPointF mainTopLeft,
                                           double entryOffset, QSizeF overlay, double mainWidth = 240);

class SKERROW_APP_API CanvasContextMenu : public QWidget {
    Q_OBJECT
public:
    CanvasContextMenu(QList<CanvasMenuEntry> entries, QColor ink, QColor paper, QWidget* window);
    const QList<CanvasMenuEntry>& entries() const { return entries_; }
    QWidget* panel() const { return panel_; }
    QWidget* submenuPanel() const { return submenu_; }
    void openSubmenu(int index);
    void closeSubmenu();
    void closeAll(std::optional<CanvasMenuAction> result);
    // The row of an entry by its label (main panel first, then the open submenu).
    QWidget* entryWidget(const QString& label) const;

signals:
    void chosen(std::optional<CanvasMenuAction> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildPanel(const QList<CanvasMenuEntry>& entries, int width, bool sub);
    void pick(const CanvasMenuEntry& entry, int index, bool sub);

    QList<CanvasMenuEntry> entries_;
    QColor ink_, paper_;
    QWidget* panel_ = nullptr;
    QPointer<QWidget> submenu_;
    int submenuIndex_ = -1;
    bool closed_ = false;
};

// Shows the menu over anchor's window; done gets the action or nothing. Returns the menu (it
// deletes itself when closed), or nothing when there is no window (done then runs at once).
SKERROW_APP_API CanvasContextMenu* showCanvasContextMenu(QWidget* anchor, const CanvasContextMenuInputs& inputs,
                                                         std::function<void(std::optional<CanvasMenuAction>)> done);

}  // namespace skerrow
