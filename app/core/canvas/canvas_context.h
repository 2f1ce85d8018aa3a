#pragma once

// What the board hands every node renderer for one repaint.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace skerrow {

struct CanvasContext {
    QSet<QString> selectedIds;
    std::optional<QString> editingNodeId;
    std::optional<QString> hoveredNodeId;  // absent while rendering for an image export
    std::optional<QString> dropTargetId;
    std::optional<QString> fontFamily;
    double fontSize = 13;
    QColor paperColor = Qt::white;
    std::function<void(const QString& nodeId, const QString& text)> onTextChanged;
    QSet<QString> expandedNoteRefIds;
    std::function<std::optional<QString>(const QString& noteId)> notePreview;  // may be empty
    // Attachment bytes already at hand (the board loads them ahead of painting).
    std::function<std::optional<QByteArray>(const QString& resourceId)> loadResource;
    // Whether a resource is still on its way (the cards show a progress ring meanwhile).
    std::function<bool(const QString& resourceId)> isResourceLoading;
    // A picture attachment decoded for showing, bounded in size (a null image: the bytes are
    // not a picture); none while it is not at hand.
    std::function<std::optional<QImage>(const QString& resourceId)> picture;
    // An attachment's size in bytes once it was read.
    std::function<std::optional<qint64>(const QString& resourceId)> resourceSize;
    // Whether an attachment could not be read (gone from the vault, or unreadable).
    std::function<bool(const QString& resourceId)> isResourceMissing;

    bool isSelected(const QString& id) const { return selectedIds.contains(id); }
    bool isEditing(const QString& id) const { return editingNodeId == id; }
    bool isHovered(const QString& id) const { return hoveredNodeId == id; }
    bool isDropTarget(const QString& id) const { return dropTargetId == id; }
};

}  // namespace skerrow
