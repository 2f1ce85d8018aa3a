#pragma once

// The context menu of one tag of the tag graph and what its entries do, for every place that
// shows tag-graph rows: a disabled header (the tag and its first manual parent), Create Note,
// Add Included Tag, Edit Style, Manage Tags..., Set Membership, Rename, View Inference Details
// (only with inferred parent links), Set Sort Order, Copy Tag Name, Select and Delete notes
// under the tag, Delete. The graph's own changes (child, memberships, rename, sort order,
// delete) are carried out here with their dialogs and messages; the rest go to the caller.
// Also the empty area's menu with Add Top-level Tag.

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

struct TagContextCallbacks {
    std::function<void(QString tagId)> editStyle;
    std::function<void(QString tagId)> filterNotes;
    std::function<void()> refresh;  // after the graph changed here
    std::function<void(QString parentId, QString name)> onChildAdded;
    std::function<void(QString name)> onCreateNote;
    std::function<void(QString name)> onDeleteNotes;
    std::function<void(QString tagId)> onManageTags;
    std::function<void(QString name)> onSelectNotes;
};

// Carries out the choice on the session's tags. Failures are told through the signal service,
// never raised; a vault that has closed is told as "Vault not unlocked".
SKERROW_APP_API QCoro::Task<void> handleTagContextResult(QWidget* context, std::weak_ptr<VaultSession> session,
                                                         TagContextResult result, TagContextCallbacks callbacks);

// The empty area's menu: Add Top-level Tag; onAdded after a root tag was made.
SKERROW_APP_API QCoro::Task<void> showEmptyAreaContextMenu(QWidget* context, std::weak_ptr<VaultSession> session,
                                                           std::function<void()> onAdded, QPoint globalPos);
// What its entry does (also reachable without the menu).
SKERROW_APP_API QCoro::Task<bool> addRootTag(QWidget* context, std::weak_ptr<VaultSession> session);

}  // namespace skerrow
