#pragma once

// Adding one node to a board: text cards, groups, note cards, image and file
// cards, web link cards. The board component calls these after its dialogs and
// pickers have answered, then repaints and reports the change once.

#include "models/canvas_data.h"

#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QUrl>

namespace skerrow {

// The parts of the board component's state that creation reads and changes.
struct BoardEditState {
    QSet<QString> selectedIds;
    std::optional<QString> editingNodeId;
    std::optional<QSizeF> lastResizeSize;     // the size the last node resize ended with
    std::optional<QString> lastAppliedColor;  // from the colour picker or a style preset
    bool readOnly = false;
};

class BoardNodeCreation {
public:
    // Below the node limit: creation may proceed.
    static bool hasRoom(const CanvasData& board) { return board.nodes.size() < kCanvasNodeLimit; }

    // Each returns the new node's id, or nothing when the board is full. The node
    // is centred at centre and becomes the only selected node.
    static std::optional<QString> createTextNode(CanvasData& board, BoardEditState& state, const QPointF& centre);
    static std::optional<QString> createGroupNode(CanvasData& board, BoardEditState& state, const QPointF& centre);
    // A note card; without a picked note it has neither target nor title ("Untitled").
    static std::optional<QString> createNoteRefNode(CanvasData& board, BoardEditState& state, const QPointF& centre,
                                                    const std::optional<QString>& noteId,
                                                    const std::optional<QString>& noteTitle);
    // A note dropped at a board point; ignored on a read-only board.
    static std::optional<QString> createNoteRefFromDrop(CanvasData& board, BoardEditState& state, const QPointF& boardPoint,
                                                        const QString& noteId, const QString& noteTitle);
    // An image or file card for an attachment stored from path.
    static std::optional<QString> createFileNode(CanvasData& board, BoardEditState& state, const QPointF& centre,
                                                 const QString& resourceId, const QString& pickedPath);
    // The address typed into the URL dialog made absolute ("https://" in front
    // unless it starts with "http://" or "https://"); nothing when it has no host.
    static std::optional<QUrl> webAddressFromInput(const QString& typed);
    static std::optional<QString> createWebEmbedNode(CanvasData& board, BoardEditState& state, const QPointF& centre,
                                                     const QUrl& url);

    static QString guessMimeFromPath(const QString& path);

private:
    static QString append(CanvasData& board, BoardEditState& state, CanvasNode node, const QPointF& centre);
};

}  // namespace skerrow
