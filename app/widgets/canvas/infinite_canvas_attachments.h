#pragma once

// Picture and file cards: a picked file stored in the note's attachments through the host and
// added as a card, the bytes behind the cards loaded on demand (pictures decoded off the UI
// thread) into the board's resource cache, and a file card opened through the host. The board
// holds the cards; this holds the cache and the host's attachment hooks' use.

#include "core/canvas/canvas_menu_specs.h"
#include "core/canvas/canvas_resource_cache.h"
#include "models/canvas_data.h"
#include "utils/app_api.h"

#include <QPointF>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class InfiniteCanvasWidget;

class SKERROW_APP_API InfiniteCanvasAttachments {
public:
    explicit InfiniteCanvasAttachments(InfiniteCanvasWidget& board);
    ~InfiniteCanvasAttachments();
    InfiniteCanvasAttachments(const InfiniteCanvasAttachments&) = delete;
    InfiniteCanvasAttachments& operator=(const InfiniteCanvasAttachments&) = delete;

    CanvasResourceCache& resources() const { return *resources_; }
    // A new cache over the host's loader (the cards load again).
    void resetCache();
    // The picker for a picture or any file, then addCard.
    void pick(CanvasAddNodeKind kind, QPointF canvasPoint);
    QCoro::Task<std::optional<QString>> addCard(CanvasAddNodeKind kind, QString path, std::optional<QPointF> centre);
    bool openCard(const QString& id);

private:
    InfiniteCanvasWidget& w_;
    std::unique_ptr<CanvasResourceCache> resources_;
};

}  // namespace skerrow
