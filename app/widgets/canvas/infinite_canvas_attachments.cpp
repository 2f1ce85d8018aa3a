// Picture and file cards: a picked file stored in the note's attachments, the bytes behind
// the cards loaded (pictures decoded off the UI thread) and a file card opened through the host.

#include "widgets/canvas/infinite_canvas_attachments.h"

#include "config/s.h"
#include "core/canvas/board_node_creation.h"
#include "core/canvas/canvas_node_renderer.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/blocks/encrypted_image.h"
#include "widgets/canvas/infinite_canvas_widget.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTimer>

namespace skerrow {

namespace {

// A picture on a card is shown at most this many pixels on its longer side.
constexpr int kCardPictureSide = 1600;

QCoro::Task<std::optional<QByteArray>> loadThrough(std::function<QCoro::Task<std::optional<QByteArray>>(QString)> hook,
                                                   QString resourceId) {
    if (!hook) co_return std::nullopt;
    auto loading = hook(std::move(resourceId));
    co_return co_await std::move(loading);
}

QString unreadableFileMessage(const QString& path) {
    return localizedOrEnglish(QStringLiteral("The file could not be read: %1"), QString::fromUtf8("无法读取文件：%1"))
        .arg(QFileInfo(path).fileName());
}

QString notStoredMessage(const QString& path) {
    return localizedOrEnglish(QStringLiteral("The file could not be stored in the vault: %1"),
                              QString::fromUtf8("无法将文件存入笔记库：%1"))
        .arg(QFileInfo(path).fileName());
}

// A picture's type by its bytes when the name does not tell (a picture named without its extension).
QString pictureMime(const QString& path) {
    const QString byName = BoardNodeCreation::guessMimeFromPath(path);
    if (byName.startsWith(QLatin1String("image/"))) return byName;
    const QByteArray format = QImageReader::imageFormat(path);
    return format.isEmpty() ? QStringLiteral("image/") + QFileInfo(path).suffix().toLower()
                            : QStringLiteral("image/") + QString::fromLatin1(format);
}

QCoro::Task<void> pickAndAdd(QPointer<InfiniteCanvasWidget> board, CanvasAddNodeKind kind, QPointF at) {
    if (!board || !board->questions()) co_return;
    const std::shared_ptr<BlockQuestions> questions = board->questions();
    board->setDialogOpen(true);
    std::optional<QStringList> picked;
    try {
        auto picking = questions->pickFiles(board->window(), kind == CanvasAddNodeKind::image, false);
        picked = co_await std::move(picking);
    } catch (const std::exception& e) {
        log::info(QStringLiteral("Canvas"), QStringLiteral("no file picker: ") + errorText(e));
    }
    if (!board) co_return;
    board->setDialogOpen(false);
    if (board->isVisible()) board->requestKeyboardFocus();
    if (!picked || picked->isEmpty() || picked->first().isEmpty()) co_return;  // cancelled: nothing changes
    auto adding = board->addAttachmentCard(kind, picked->first(), at);
    co_await std::move(adding);
}

}  // namespace

InfiniteCanvasAttachments::InfiniteCanvasAttachments(InfiniteCanvasWidget& board) : w_(board) {}

InfiniteCanvasAttachments::~InfiniteCanvasAttachments() = default;

void InfiniteCanvasAttachments::resetCache() {
    const QPointer<InfiniteCanvasWidget> self(&w_);
    resources_ = std::make_unique<CanvasResourceCache>(
        [self](QString id) { return loadThrough(self ? self->config_.loadResourceBytes : nullptr, std::move(id)); },
        [self] {
            if (self) self->update();
        },
        [](const QByteArray& bytes) { return rich::decodePictureForShowing(bytes, kCardPictureSide).image; });
}

void InfiniteCanvasAttachments::pick(CanvasAddNodeKind kind, QPointF canvasPoint) {
    if (!w_.data_ || w_.config_.readOnly || !w_.config_.storeAttachment) return;
    if (!BoardNodeCreation::hasRoom(*w_.data_)) return;
    auto t = pickAndAdd(QPointer<InfiniteCanvasWidget>(&w_), kind, canvasPoint);
    Q_UNUSED(t);
}

QCoro::Task<std::optional<QString>> InfiniteCanvasAttachments::addCard(CanvasAddNodeKind kind, QString path,
                                                                       std::optional<QPointF> centre) {
    const QPointer<InfiniteCanvasWidget> self(&w_);
    if (!w_.data_ || w_.config_.readOnly || !w_.config_.storeAttachment || !BoardNodeCreation::hasRoom(*w_.data_))
        co_return std::nullopt;
    if (kind != CanvasAddNodeKind::image && kind != CanvasAddNodeKind::file) co_return std::nullopt;
    const QPointF at = centre.value_or(w_.viewportCenterInCanvas());
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        w_.say(unreadableFileMessage(path));
        co_return std::nullopt;
    }
    const auto store = w_.config_.storeAttachment;
    std::optional<QString> stored;
    try {
        auto storing = store(path);
        stored = co_await std::move(storing);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Canvas"), QStringLiteral("storing a card's file failed: ") + errorText(e));
        stored.reset();
    }
    if (!self) co_return std::nullopt;
    if (!stored || stored->isEmpty()) {
        w_.say(notStoredMessage(path));
        co_return std::nullopt;
    }
    // The board may have been replaced, filled or locked while the file was stored.
    if (!w_.data_ || w_.config_.readOnly || !BoardNodeCreation::hasRoom(*w_.data_)) co_return std::nullopt;
    w_.commitTextEdit();
    BoardEditState state;
    state.lastResizeSize = w_.lastNodeSize_;
    state.lastAppliedColor = w_.lastNodeColor_;
    const std::optional<QString> id = BoardNodeCreation::createFileNode(*w_.data_, state, at, *stored, path);
    if (!id) co_return std::nullopt;
    CanvasNode* node = w_.data_->nodeById(*id);
    if (node && kind == CanvasAddNodeKind::image) node->mime = pictureMime(path);
    resources_->forget(*stored);  // a file stored again under the same name
    w_.selectNewNode(id);
    co_return id;
}

bool InfiniteCanvasAttachments::openCard(const QString& id) {
    const CanvasNode* n = w_.data_ ? w_.data_->nodeById(id) : nullptr;
    if (!n || n->type != u"image" || isImageNode(*n) || !n->resourceId || n->resourceId->isEmpty()) return false;
    if (!w_.config_.onOpenAttachment) return false;
    const auto open = w_.config_.onOpenAttachment;
    const QString resource = *n->resourceId;
    const QString mime = n->mime.value_or(QString());
    // After the key or click that asked, which the opening may outlast.
    QTimer::singleShot(0, &w_, [open, resource, mime] { open(resource, mime); });
    return true;
}

}  // namespace skerrow
