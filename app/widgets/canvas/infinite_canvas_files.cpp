// The board's file commands: a picture or a JSON Canvas file out, a JSON Canvas file in.

#include "widgets/canvas/infinite_canvas_files.h"

#include "config/s.h"
#include "core/canvas/board_file_export.h"
#include "core/decoration/visuals/decoration_resources.h"
#include "widgets/canvas/infinite_canvas_decorations.h"
#include "models/json_canvas_adapter.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"
#include "widgets/canvas/infinite_canvas_widget.h"
#include "widgets/ink_canvas/ink_sticker_pictures.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <chrono>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>

namespace skerrow {

namespace {

// Larger files are refused before they are read whole: a board file is far smaller.
constexpr qint64 kMaxImportBytes = 64LL * 1024 * 1024;
// A card's file named by an imported board is stored only up to this size.
constexpr qint64 kMaxCardFileBytes = 256LL * 1024 * 1024;

QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Whether a library sticker's picture is still loading for the board's note; each ask starts
// the load of one not asked for yet.
bool stickerPicturesLoading(const InfiniteCanvasWidget& widget, const CanvasData& board, const QString& noteId) {
    const UserStickerLookup stickers = boardStickerPictures(widget);
    if (!stickers && !decorationResources().userSticker) return false;
    bool loading = false;
    for (const Decoration& d : board.decorations)
        if (d.kind == DecorationKind::sticker && d.resourceId.startsWith(QLatin1String("user-")) &&
            userStickerPicture(stickers, d.resourceId, d.extraText("sha256"), noteId).state == UserStickerLoadState::loading)
            loading = true;
    return loading;
}

// Marks the board busy with a picker for as long as it lives (and the board lives).
struct CommandScope {
    QPointer<InfiniteCanvasWidget> board;
    std::function<void(bool)> set;
    ~CommandScope() {
        if (board) set(false);
    }
};

QCoro::Task<void> runExportPicture(QPointer<InfiniteCanvasWidget> board, QString noteId, std::function<void(bool)> busy,
                                   std::function<void(const QString&)> say) {
    CommandScope scope{board, busy};
    if (!board || !board->questions()) co_return;
    const std::shared_ptr<BlockQuestions> questions = board->questions();
    busy(true);
    QStringList extensions;  // not a braced list inside a coroutine frame
    extensions << QStringLiteral("png") << QStringLiteral("jpg") << QStringLiteral("jpeg");
    std::optional<QString> chosen;
    try {
        chosen = co_await questions->pickSaveFileIn(
            board->window(), localizedOrEnglish(QStringLiteral("Export as Image"), QString::fromUtf8("导出为图片")),
            QStringLiteral("canvas.png"), extensions, chooserFolder(ChooserFolder::boardExport));
    } catch (...) {
        if (board) say(boardImageExportFailedMessage());
        co_return;
    }
    if (!board || !chosen || chosen->isEmpty()) co_return;
    rememberChooserFolder(ChooserFolder::boardExport, *chosen);
    const PictureTarget target = pictureTargetForPath(*chosen);
    // Library stickers go out as the board shows them, once loaded (from this machine's library
    // or the note's vault copy): one still loading would be painted as its placeholder. A load
    // that does not end within 10 s leaves its placeholder.
    for (int round = 0; round < 200 && board && board->data() && stickerPicturesLoading(*board, *board->data(), noteId); ++round)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    if (!board || !board->data()) co_return;
    const QByteArray bytes = target.jpeg ? board->exportToJpeg() : board->exportToPng(2);
    if (bytes.isEmpty()) {
        say(boardImageExportFailedMessage());
        co_return;
    }
    if (auto failure = writeBoardFile(target.path, bytes)) {
        say(boardWriteFailedMessage(target.path, *failure));
        co_return;
    }
    say(boardImageExportedMessage());
}

// The card files a JSON Canvas file refers to are written beside it, in "<stem>_files"; a
// card whose file cannot be read keeps its "att://" reference (and the user is told).
QCoro::Task<void> runExportJson(QPointer<InfiniteCanvasWidget> board, CanvasData snapshot,
                                std::function<QCoro::Task<std::optional<QByteArray>>(QString)> load,
                                std::function<void(bool)> busy, std::function<void(const QString&)> say) {
    CommandScope scope{board, busy};
    if (!board || !board->questions()) co_return;
    const std::shared_ptr<BlockQuestions> questions = board->questions();
    busy(true);
    QStringList extensions;
    extensions << QStringLiteral("canvas") << QStringLiteral("json");
    std::optional<QString> chosen;
    try {
        chosen = co_await questions->pickSaveFileIn(
            board->window(), localizedOrEnglish(QStringLiteral("Export JSON Canvas"), QString::fromUtf8("导出 JSON Canvas")),
            QStringLiteral("canvas.canvas"), extensions, chooserFolder(ChooserFolder::boardExport));
    } catch (const std::exception& e) {
        if (board) say(boardWriteFailedMessage(QString(), errorText(e)));
        co_return;
    }
    if (!board || !chosen || chosen->isEmpty()) co_return;
    rememberChooserFolder(ChooserFolder::boardExport, *chosen);
    const QString target = *chosen;
    QHash<QString, QString> written;  // resource id -> path beside the file
    int leftOut = 0;
    QSet<QString> seen;
    for (const CanvasNode& n : snapshot.nodes) {
        if (n.type != u"image" || !n.resourceId || n.resourceId->isEmpty() || seen.contains(*n.resourceId)) continue;
        seen.insert(*n.resourceId);
        const std::optional<QString> relative = boardFileRelativePath(target, *n.resourceId);
        std::optional<QByteArray> bytes;
        if (relative && load) {
            try {
                auto loading = load(*n.resourceId);
                bytes = co_await std::move(loading);
            } catch (const std::exception& e) {
                log::info(QStringLiteral("Canvas"),
                          QStringLiteral("a card's file was not read for the export: ") + errorText(e));
            }
        }
        if (!relative || !bytes) {
            ++leftOut;
            continue;
        }
        const QString path = QFileInfo(target).dir().filePath(*relative);
        if (!QDir().mkpath(QFileInfo(path).path()) || writeBoardFile(path, *bytes)) {
            ++leftOut;
            continue;
        }
        written.insert(*n.resourceId, *relative);
    }
    if (!board) co_return;
    const auto fileOf = [&written](const CanvasNode& n) -> std::optional<QString> {
        if (!n.resourceId || !written.contains(*n.resourceId)) return std::nullopt;
        return written.value(*n.resourceId);
    };
    const QByteArray text = json::writeIndentedUtf8(json::Value(JsonCanvasAdapter::toJsonCanvas(snapshot, fileOf)), 2);
    if (auto failure = writeBoardFile(target, text)) {
        say(boardWriteFailedMessage(target, *failure));
        co_return;
    }
    say(boardJsonExportedMessage());
    if (leftOut > 0) say(boardFilesLeftOutMessage(leftOut));
}

QCoro::Task<void> runImportJson(QPointer<InfiniteCanvasWidget> board, std::function<void(bool)> busy,
                                std::function<void(const QString&)> say) {
    CommandScope scope{board, busy};
    if (!board || !board->questions()) co_return;
    const std::shared_ptr<BlockQuestions> questions = board->questions();
    busy(true);
    QStringList extensions;
    extensions << QStringLiteral("canvas") << QStringLiteral("json");
    QStringList files;
    try {
        files = co_await questions->pickFilesIn(
            board->window(), localizedOrEnglish(QStringLiteral("Import JSON Canvas"), QString::fromUtf8("导入 JSON Canvas")),
            extensions, false, chooserFolder(ChooserFolder::imports));
    } catch (const std::exception& e) {
        if (board) say(boardImportUnreadableMessage(errorText(e)));
        co_return;
    }
    if (!board || files.isEmpty() || files.first().isEmpty()) co_return;
    rememberChooserFolder(ChooserFolder::imports, files.first());
    const QString source = files.first();
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        const QFileInfo info(source);
        if (info.size() > kMaxImportBytes)
            throw FormatError(localizedOrEnglish(QStringLiteral("the file is too large"), QString::fromUtf8("文件过大")));
        bytes = fileio::readAll(source);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        say(boardImportUnreadableMessage(failureText(failure)));
        co_return;
    }
    auto storing = board->storeImportedFiles(bytes, QFileInfo(source).absolutePath());
    const QHash<QString, QString> stored = co_await std::move(storing);
    if (!board) co_return;
    try {
        board->importJsonCanvasBytes(bytes, stored);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && board) say(boardImportUnreadableMessage(failureText(failure)));
}

}  // namespace

QImage InfiniteCanvasFiles::renderPicture(double pixelRatio) const {
    if (!w_.data_) return {};
    CanvasContext context;
    context.fontFamily = w_.config_.fontFamily;
    context.fontSize = w_.config_.fontSize;
    context.paperColor = w_.paperColor();
    w_.resources().attach(context);
    const QSizeF viewSize = w_.size().isEmpty() ? QSizeF(800, 600) : QSizeF(w_.size());
    static const DecorationPictureSource stickers = inkStickerPictures();
    return renderBoardPicture(*w_.data_, context, viewSize, pixelRatio, stickers, w_.config_.noteId, boardStickerPictures(w_));
}

QByteArray InfiniteCanvasFiles::exportToPng(double pixelRatio) const { return encodeBoardPng(renderPicture(pixelRatio)); }

QByteArray InfiniteCanvasFiles::exportToJpeg() const { return encodeBoardJpeg(renderPicture(2)); }

QCoro::Task<QHash<QString, QString>> InfiniteCanvasFiles::storeImportedFiles(QByteArray bytes, QString folder) {
    const QPointer<InfiniteCanvasWidget> self(&w_);
    QHash<QString, QString> stored;
    const QStringList paths = JsonCanvasAdapter::filePaths(bytes);
    for (const QString& relative : paths) {
        if (!self || !w_.config_.storeAttachment || stored.size() >= kCanvasNodeLimit) break;
        const std::optional<QString> inside = boardFileInsideFolder(folder, relative);
        if (!inside || QFileInfo(*inside).size() > kMaxCardFileBytes) continue;
        const auto store = w_.config_.storeAttachment;
        std::optional<QString> id;
        try {
            auto storing = store(*inside);
            id = co_await std::move(storing);
        } catch (const std::exception& e) {
            log::info(QStringLiteral("Canvas"),
                      QStringLiteral("an imported card's file was not stored: ") + errorText(e));
        }
        if (id && !id->isEmpty()) stored.insert(relative, *id);
    }
    co_return stored;
}

void InfiniteCanvasFiles::importJsonCanvasBytes(const QByteArray& bytes, const QHash<QString, QString>& storedFiles) {
    if (!w_.data_) throw StateError(QStringLiteral("The board is gone"));
    if (w_.config_.readOnly) throw StateError(QStringLiteral("The board is read-only"));
    w_.commitTextEdit();
    const int before = int(w_.data_->nodes.size());
    // Worked out on a copy: a file that fails at any step leaves the board as it was.
    CanvasData copy = *w_.data_;
    int missing = 0;
    const auto resolve = [&storedFiles, &missing](const QString& path) -> std::optional<QString> {
        if (storedFiles.contains(path)) return storedFiles.value(path);
        ++missing;
        return std::nullopt;
    };
    const JsonCanvasAdapter::ImportSummary summary = JsonCanvasAdapter::importInto(copy, bytes, std::nullopt, resolve);
    QStringList added;
    for (int i = before; i < copy.nodes.size(); ++i) added << copy.nodes[i].id;
    w_.data_->nodes = std::move(copy.nodes);
    w_.data_->edges = std::move(copy.edges);
    w_.selectedNodeIds_ = added;
    w_.selectedEdgeIds_.clear();
    w_.editingNodeId_.reset();
    w_.finish({true, true});
    if (w_.config_.onMessage) w_.config_.onMessage(boardImportedMessage(summary.nodesAdded, summary.edgesAdded, summary.nodesLeftOut));
    if (w_.config_.onMessage && summary.textsCut > 0)
        w_.config_.onMessage(boardTextsCutMessage(summary.textsCut, summary.longestCutText));
    if (w_.config_.onMessage && missing > 0) w_.config_.onMessage(boardFilesLeftOutMessage(missing));
}

InfiniteCanvasFiles::Hooks InfiniteCanvasFiles::hooks() {
    Hooks hooks;
    QPointer<InfiniteCanvasWidget> self(&w_);
    hooks.busy = [self](bool on) {
        if (self) self->files_.running_ = on;
    };
    hooks.say = w_.config_.onMessage;
    if (!hooks.say) hooks.say = [](const QString&) {};
    return hooks;
}

void InfiniteCanvasFiles::exportPicture() {
    if (!w_.data_ || running_) return;
    const Hooks hooks = this->hooks();
    if (w_.data_->nodes.isEmpty()) {
        hooks.say(boardExportEmptyMessage());
        return;
    }
    auto task = runExportPicture(&w_, w_.config_.noteId, hooks.busy, hooks.say);
    Q_UNUSED(task);
}

void InfiniteCanvasFiles::exportJsonCanvas() {
    if (!w_.data_ || running_) return;
    w_.commitTextEdit();
    const Hooks hooks = this->hooks();
    auto task = runExportJson(&w_, *w_.data_, w_.config_.loadResourceBytes, hooks.busy, hooks.say);
    Q_UNUSED(task);
}

void InfiniteCanvasFiles::importJsonCanvas() {
    if (!w_.data_ || w_.config_.readOnly || running_) return;
    w_.commitTextEdit();
    const Hooks hooks = this->hooks();
    auto task = runImportJson(&w_, hooks.busy, hooks.say);
    Q_UNUSED(task);
}

}  // namespace skerrow
