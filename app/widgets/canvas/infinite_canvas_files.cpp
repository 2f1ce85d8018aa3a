// The board's file commands: a picture or a JSON Canvas file out, a JSON Canvas file in.

#include "config/s.h"
#include "core/canvas/board_file_export.h"
#include "models/json_canvas_adapter.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "widgets/canvas/infinite_canvas_widget.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/ink_canvas/ink_sticker_pictures.h"

#include <QFileInfo>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace skerrow {

namespace {

// Larger files are refused before they are read whole: a board file is far smaller.
constexpr qint64 kMaxImportBytes = 64LL * 1024 * 1024;

QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Marks the board busy with a picker for as long as it lives (and the board lives).
struct CommandScope {
    QPointer<InfiniteCanvasWidget> board;
    std::function<void(bool)> set;
    ~CommandScope() {
        if (board) set(false);
    }
};

QCoro::Task<void> runExportPicture(QPointer<InfiniteCanvasWidget> board, std::function<void(bool)> busy,
                                   std::function<void(const QString&)> say) {
    CommandScope scope{board, busy};
    busy(true);
    QStringList extensions;  // not a braced list inside a coroutine frame
    extensions << QStringLiteral("png") << QStringLiteral("jpg") << QStringLiteral("jpeg");
    std::optional<QString> chosen;
    try {
        chosen = co_await DialogService::instance().pickSaveFile(
            board->window(), localizedOrEnglish(QStringLiteral("Export as Image"), QString::fromUtf8("导出为图片")),
            QStringLiteral("canvas.png"), extensions);
    } catch (...) {
        if (board) say(boardImageExportFailedMessage());
        co_return;
    }
    if (!board || !chosen || chosen->isEmpty()) co_return;
    const PictureTarget target = pictureTargetForPath(*chosen);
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

QCoro::Task<void> runExportJson(QPointer<InfiniteCanvasWidget> board, QByteArray text, std::function<void(bool)> busy,
                                std::function<void(const QString&)> say) {
    CommandScope scope{board, busy};
    busy(true);
    QStringList extensions;
    extensions << QStringLiteral("canvas") << QStringLiteral("json");
    std::optional<QString> chosen;
    try {
        chosen = co_await DialogService::instance().pickSaveFile(
            board->window(), localizedOrEnglish(QStringLiteral("Export JSON Canvas"), QString::fromUtf8("导出 JSON Canvas")),
            QStringLiteral("canvas.canvas"), extensions);
    } catch (const std::exception& e) {
        if (board) say(boardWriteFailedMessage(QString(), errorText(e)));
        co_return;
    }
    if (!board || !chosen || chosen->isEmpty()) co_return;
    if (auto failure = writeBoardFile(*chosen, text)) {
        say(boardWriteFailedMessage(*chosen, *failure));
        co_return;
    }
    say(boardJsonExportedMessage());
}

QCoro::Task<void> runImportJson(QPointer<InfiniteCanvasWidget> board, std::function<void(bool)> busy,
                                std::function<void(const QString&)> say) {
    CommandScope scope{board, busy};
    busy(true);
    QStringList extensions;
    extensions << QStringLiteral("canvas") << QStringLiteral("json");
    QStringList files;
    try {
        files = co_await DialogService::instance().pickFiles(
            board->window(), localizedOrEnglish(QStringLiteral("Import JSON Canvas"), QString::fromUtf8("导入 JSON Canvas")),
            extensions, false);
    } catch (const std::exception& e) {
        if (board) say(boardImportUnreadableMessage(errorText(e)));
        co_return;
    }
    if (!board || files.isEmpty() || files.first().isEmpty()) co_return;
    std::exception_ptr failure;
    try {
        const QFileInfo info(files.first());
        if (info.size() > kMaxImportBytes)
            throw FormatError(localizedOrEnglish(QStringLiteral("the file is too large"), QString::fromUtf8("文件过大")));
        board->importJsonCanvasBytes(fileio::readAll(files.first()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && board) say(boardImportUnreadableMessage(failureText(failure)));
}

}  // namespace

QImage InfiniteCanvasWidget::renderPicture(double pixelRatio) const {
    if (!data_) return {};
    CanvasContext context;
    context.fontFamily = config_.fontFamily;
    context.fontSize = config_.fontSize;
    context.paperColor = paperColor();
    const QSizeF viewSize = size().isEmpty() ? QSizeF(800, 600) : QSizeF(size());
    static const DecorationPictureSource stickers = inkStickerPictures();
    return renderBoardPicture(*data_, context, viewSize, pixelRatio, stickers);
}

QByteArray InfiniteCanvasWidget::exportToPng(double pixelRatio) const { return encodeBoardPng(renderPicture(pixelRatio)); }

QByteArray InfiniteCanvasWidget::exportToJpeg() const { return encodeBoardJpeg(renderPicture(2)); }

void InfiniteCanvasWidget::importJsonCanvasBytes(const QByteArray& bytes) {
    if (!data_) throw StateError(QStringLiteral("The board is gone"));
    if (config_.readOnly) throw StateError(QStringLiteral("The board is read-only"));
    commitTextEdit();
    const int before = int(data_->nodes.size());
    // Worked out on a copy: a file that fails at any step leaves the board as it was.
    CanvasData copy = *data_;
    const JsonCanvasAdapter::ImportSummary summary = JsonCanvasAdapter::importInto(copy, bytes);
    QStringList added;
    for (int i = before; i < copy.nodes.size(); ++i) added << copy.nodes[i].id;
    data_->nodes = std::move(copy.nodes);
    data_->edges = std::move(copy.edges);
    selectedNodeIds_ = added;
    selectedEdgeIds_.clear();
    editingNodeId_.reset();
    finish({true, true});
    if (config_.onMessage) config_.onMessage(boardImportedMessage(summary.nodesAdded, summary.edgesAdded, summary.nodesLeftOut));
}

InfiniteCanvasWidget::FileCommandHooks InfiniteCanvasWidget::fileCommandHooks() {
    FileCommandHooks hooks;
    QPointer<InfiniteCanvasWidget> self(this);
    hooks.busy = [self](bool on) {
        if (self) self->fileCommandRunning_ = on;
    };
    hooks.say = config_.onMessage;
    if (!hooks.say) hooks.say = [](const QString&) {};
    return hooks;
}

void InfiniteCanvasWidget::exportPicture() {
    if (!data_ || fileCommandRunning_) return;
    const FileCommandHooks hooks = fileCommandHooks();
    if (data_->nodes.isEmpty()) {
        hooks.say(boardExportEmptyMessage());
        return;
    }
    auto task = runExportPicture(this, hooks.busy, hooks.say);
    Q_UNUSED(task);
}

void InfiniteCanvasWidget::exportJsonCanvas() {
    if (!data_ || fileCommandRunning_) return;
    commitTextEdit();
    const FileCommandHooks hooks = fileCommandHooks();
    auto task = runExportJson(this, boardJsonCanvasText(*data_), hooks.busy, hooks.say);
    Q_UNUSED(task);
}

void InfiniteCanvasWidget::importJsonCanvas() {
    if (!data_ || config_.readOnly || fileCommandRunning_) return;
    commitTextEdit();
    const FileCommandHooks hooks = fileCommandHooks();
    auto task = runImportJson(this, hooks.busy, hooks.say);
    Q_UNUSED(task);
}

}  // namespace skerrow
