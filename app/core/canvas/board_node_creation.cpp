#include "core/canvas/board_node_creation.h"

#include "core/canvas/canvas_node_renderer.h"

namespace skerrow {

namespace {
QSizeF defaultSizeOf(const QString& type) {
    registerBuiltInCanvasRenderers();
    return CanvasNodeRendererRegistry::instance().get(type).defaultSize();
}
}  // namespace

QString BoardNodeCreation::append(CanvasData& board, BoardEditState& state, CanvasNode node, const QPointF& centre) {
    BoardIdAllocator ids(board);
    node.id = ids.nextNodeId();
    node.zIndex = 0;
    node.collapsed = false;
    node.isFrame = false;
    node.x = centre.x() - node.width / 2;
    node.y = centre.y() - node.height / 2;
    board.nodes.push_back(node);
    state.selectedIds = {node.id};
    return node.id;
}

std::optional<QString> BoardNodeCreation::createTextNode(CanvasData& board, BoardEditState& state, const QPointF& centre) {
    if (!hasRoom(board)) return std::nullopt;
    CanvasNode n;
    n.type = QStringLiteral("text");
    const QSizeF size = state.lastResizeSize.value_or(defaultSizeOf(n.type));
    n.width = size.width();
    n.height = size.height();
    n.text = QString();
    n.color = state.lastAppliedColor;
    const QString id = append(board, state, n, centre);
    state.editingNodeId = id;  // typed into at once
    return id;
}

std::optional<QString> BoardNodeCreation::createGroupNode(CanvasData& board, BoardEditState& state, const QPointF& centre) {
    if (!hasRoom(board)) return std::nullopt;
    CanvasNode n;
    n.type = QStringLiteral("group");
    const QSizeF size = defaultSizeOf(n.type);
    n.width = size.width();
    n.height = size.height();
    n.label = QString();
    const QString id = append(board, state, n, centre);
    state.editingNodeId.reset();
    return id;
}

std::optional<QString> BoardNodeCreation::createNoteRefNode(CanvasData& board, BoardEditState& state, const QPointF& centre,
                                                            const std::optional<QString>& noteId,
                                                            const std::optional<QString>& noteTitle) {
    if (!hasRoom(board)) return std::nullopt;
    CanvasNode n;
    n.type = QStringLiteral("note_ref");
    const QSizeF size = defaultSizeOf(n.type);
    n.width = size.width();
    n.height = size.height();
    n.targetNoteId = noteId;
    n.targetTitle = noteTitle;
    const QString id = append(board, state, n, centre);
    state.editingNodeId.reset();
    return id;
}

std::optional<QString> BoardNodeCreation::createNoteRefFromDrop(CanvasData& board, BoardEditState& state,
                                                                const QPointF& boardPoint, const QString& noteId,
                                                                const QString& noteTitle) {
    if (state.readOnly) return std::nullopt;
    return createNoteRefNode(board, state, boardPoint, noteId, noteTitle);
}

std::optional<QString> BoardNodeCreation::createFileNode(CanvasData& board, BoardEditState& state, const QPointF& centre,
                                                         const QString& resourceId, const QString& pickedPath) {
    if (!hasRoom(board)) return std::nullopt;
    CanvasNode n;
    n.type = QStringLiteral("image");
    const QSizeF size = defaultSizeOf(n.type);
    n.width = size.width();
    n.height = size.height();
    n.resourceId = resourceId;
    n.mime = guessMimeFromPath(pickedPath);
    const QString id = append(board, state, n, centre);
    state.editingNodeId.reset();
    return id;
}

std::optional<QUrl> BoardNodeCreation::webAddressFromInput(const QString& typed) {
    QString text = typed.trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
        text = QStringLiteral("https://") + text;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
}

std::optional<QString> BoardNodeCreation::createWebEmbedNode(CanvasData& board, BoardEditState& state,
                                                             const QPointF& centre, const QUrl& url) {
    if (!hasRoom(board)) return std::nullopt;
    CanvasNode n;
    n.type = QStringLiteral("web_embed");
    n.width = 300;
    n.height = 180;
    n.url = url.toString();
    n.embedTitle = url.host();
    n.embedSiteName = url.host();
    return append(board, state, n, centre);  // the edited node stays as it was
}

QString BoardNodeCreation::guessMimeFromPath(const QString& path) {
    const QString p = path.toLower();
    struct Entry {
        const char* ending;
        const char* mime;
    };
    static const Entry table[] = {
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".bmp", "image/bmp"},
        {".pdf", "application/pdf"},
        {".doc", "application/msword"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".ppt", "application/vnd.ms-powerpoint"},
        {".pptx", "application/vnd.ms-powerpoint"},
        {".xls", "application/vnd.ms-excel"},
        {".xlsx", "application/vnd.ms-excel"},
        {".txt", "text/plain"},
        {".md", "text/markdown"},
    };
    for (const Entry& e : table)
        if (p.endsWith(QLatin1String(e.ending))) return QString::fromLatin1(e.mime);
    return QStringLiteral("application/octet-stream");
}

}  // namespace skerrow
