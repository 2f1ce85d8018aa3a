#pragma once

// Attachment bytes of the cards on a board, loaded in the background through
// the host's loader: each resource is absent, loading, loaded or failed. The
// painters read the bytes at hand; a finished load asks the board to repaint.
// A failed load is tried again at the next request, not at the next repaint.
// With a decoder, pictures are decoded off the UI thread once, and the bytes
// of large attachments are not kept (their size is).

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct CanvasContext;

class CanvasResourceCache {
public:
    using Loader = std::function<QCoro::Task<std::optional<QByteArray>>(QString resourceId)>;
    // Decodes picture bytes for showing (a null image for other bytes); runs on a worker thread.
    using Decoder = std::function<QImage(const QByteArray& bytes)>;
    enum class State { absent, loading, loaded, failed };
    // Bytes kept at hand up to this size (web card thumbnails read them).
    static constexpr qint64 kKeptBytes = 2LL * 1024 * 1024;

    CanvasResourceCache(Loader loader, std::function<void()> onChanged, Decoder decoder = {});
    ~CanvasResourceCache();
    CanvasResourceCache(const CanvasResourceCache&) = delete;
    CanvasResourceCache& operator=(const CanvasResourceCache&) = delete;

    void request(const QString& resourceId);
    State state(const QString& resourceId) const;
    std::optional<QByteArray> bytes(const QString& resourceId) const;
    // The decoded picture (null when the bytes are not one); none unless loaded with a decoder.
    std::optional<QImage> picture(const QString& resourceId) const;
    std::optional<qint64> size(const QString& resourceId) const;
    // Drops what is known of a resource (its next request loads it again).
    void forget(const QString& resourceId) { entries_.remove(resourceId); }

    // Points the context's resource callbacks at this cache (requesting what is missing).
    void attach(CanvasContext& context);

private:
    QCoro::Task<void> load(QString resourceId);

    struct Entry {
        State state = State::absent;
        QByteArray bytes;
        bool bytesKept = false;
        qint64 size = 0;
        std::optional<QImage> picture;
    };
    Loader loader_;
    std::function<void()> onChanged_;
    Decoder decoder_;
    QHash<QString, Entry> entries_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
