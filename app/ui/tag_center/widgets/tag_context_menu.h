#pragma once

// The context menu of one tag of the tag graph and what its entries do, for every place that
// shows tag-graph rows: a header (the tag's dense chip and its first manual parent), Create Note,
// Add Included Tag, Edit Style, Manage Tags..., Set Membership, Rename, View Inference Details
// (only with inferred parent links), Set Sort Order, Copy Tag Name, Select and Delete notes
// under the tag, Delete. The graph's own changes (child, memberships, rename, sort order,
// delete) are carried out here with their dialogs and messages; the rest go to the caller.
// Also the empty area's menu with Add Top-level Tag. The hints "F2" and "Del" are text only:
// the menu binds no keys (the views' own keys do).

#include "utils/app_api.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QMenu;
class QWidget;

namespace skerrow {

class TagServiceV2;
class VaultSession;

enum class TagContextAction {
    createNote, addChild, editStyle, manageTags, setParent, rename, filterNotes, viewInferenceDetails,
    setSortOrder, copyName, selectNotes, deleteNotes, deleteTag
};

struct TagContextResult {
    TagContextAction action;
    QString tagId;
};

struct TagContextMenuOptions {
    bool showFilterNotes = false;
    bool showCreateNote = false;
    bool showManageTags = true;
};

// The menu for the tag, its actions carrying their TagContextAction in data(); null when the
// tag has no node. Not shown.
SKERROW_APP_API QMenu* buildTagContextMenu(QWidget* parent, const TagServiceV2& service, const QString& tagId,
                                           const TagContextMenuOptions& options);
// Shows it at the position and completes with the choice, or nothing (also once the vault has
// closed: nothing is shown).
SKERROW_APP_API QCoro::Task<std::optional<TagContextResult>> showTagContextMenu(QWidget* context,
                                                                                std::weak_ptr<VaultSession> session,
                                                                                QPoint globalPos, QString tagId,
                                                                                TagContextMenuOptions options);

// The questions the actions ask, replaceable (tests script them). Each returns nothing when
// cancelled or dismissed.
struct TagMenuAsks {
    // A new tag's name (trimmed, never empty), under the parent when one is given.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, std::optional<QString> parentId)> addName;
    // A new name other than the tag id.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString tagId)> rename;
    // A sort order; kClearSortOrder asks to clear it.
    std::function<QCoro::Task<std::optional<qint64>>(QWidget*, std::optional<qint64> current)> sortOrder;
    std::function<QCoro::Task<bool>(QWidget*, QString tagId)> confirmDelete;
    // The memberships in their new order.
    std::function<QCoro::Task<std::optional<QStringList>>(QWidget*, const TagServiceV2&, QString tagId)> memberships;
};
inline constexpr qint64 kClearSortOrder = -1;
// The asks in force; the dialogs unless a test replaced them.
SKERROW_APP_API TagMenuAsks& tagMenuAsks();
SKERROW_APP_API TagMenuAsks defaultTagMenuAsks();

// What the sort-order field answers: an optionally signed integer; empty (after trimming when
// trimmed is set) clears; anything else is no answer.
SKERROW_APP_API std::optional<qint64> parseSortOrderAnswer(const QString& text, bool trimmed);
// The header's parent line: "← " and the first parent, " +n" for n further ones; empty without.
SKERROW_APP_API QString tagMenuParentLine(const QStringList& parents);

struct TagContextCallbacks {
    std::function<void(QString tagId)> editStyle;
    std::function<void(QString tagId)> filterNotes;
    std::function<void()> refresh;  // after the graph changed here
    std::function<void(QString parentId, QString name)> onChildAdded;
    std::function<void(QString name)> onCreateNote;
    std::function<void(QString name)> onDeleteNotes;
    std::function<void(QString tagId)> onManageTags;
    std::function<void(QString name)> onSelectNotes;
    // Where the caller shows its own messages (the tag centre, which lies over the window's
    // status line): every message goes there instead of the signal service while the context
    // widget lives.
    std::function<void(QString text, bool error)> showMessage;
};

// Carries out the choice on the session's tags. Failures are told through the callbacks'
// showMessage or else the signal service, never raised; a vault that has closed is told as
// "Vault not unlocked".
SKERROW_APP_API QCoro::Task<void> handleTagContextResult(QWidget* context, std::weak_ptr<VaultSession> session,
                                                         TagContextResult result, TagContextCallbacks callbacks);

// The empty area's menu: Add Top-level Tag; onAdded after a root tag was made.
SKERROW_APP_API QCoro::Task<void> showEmptyAreaContextMenu(QWidget* context, std::weak_ptr<VaultSession> session,
                                                           std::function<void()> onAdded, QPoint globalPos);
// What its entry does (also reachable without the menu).
SKERROW_APP_API QCoro::Task<bool> addRootTag(QWidget* context, std::weak_ptr<VaultSession> session);

}  // namespace skerrow
