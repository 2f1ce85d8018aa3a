#pragma once

// The board's file commands: a picture (PNG, or JPEG by the chosen name) or a JSON Canvas file
// out, a JSON Canvas file in (its card files stored as attachments first), each with its picker
// and its messages. One command runs at a time; the board holds the cards, this holds the
// command running now.

#include "utils/app_api.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class InfiniteCanvasWidget;

class SKERROW_APP_API InfiniteCanvasFiles {
public:
    explicit InfiniteCanvasFiles(InfiniteCanvasWidget& board) : w_(board) {}
    InfiniteCanvasFiles(const InfiniteCanvasFiles&) = delete;
    InfiniteCanvasFiles& operator=(const InfiniteCanvasFiles&) = delete;

    void exportPicture();
    void exportJsonCanvas();
    void importJsonCanvas();
    bool running() const { return running_; }
    // The whole board as a picture the size of the board's view at the pixel ratio, rendered
    // off-screen; null for a board without nodes.
    QImage renderPicture(double pixelRatio) const;
    QByteArray exportToPng(double pixelRatio) const;
    QByteArray exportToJpeg() const;
    // A JSON Canvas file's nodes and edges appended as one change (see InfiniteCanvasWidget).
    void importJsonCanvasBytes(const QByteArray& bytes, const QHash<QString, QString>& storedFiles);
    QCoro::Task<QHash<QString, QString>> storeImportedFiles(QByteArray bytes, QString folder);

private:
    // A command's running flag (safe once the board went) and its messages (silent when the
    // host takes none).
    struct Hooks {
        std::function<void(bool)> busy;
        std::function<void(const QString&)> say;
    };
    Hooks hooks();

    InfiniteCanvasWidget& w_;
    bool running_ = false;
};

}  // namespace skerrow
