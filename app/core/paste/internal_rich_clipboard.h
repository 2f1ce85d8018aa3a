#pragma once

// The editor's own last copy, kept in the process beside the system clipboard, which only
// gets plain text: the copied blocks as nodes and the bytes of the attachments they show.
// A paste whose plain text is still that copy's text gets the blocks back with their kinds
// and formats, re-linked under new ids, and in another note with its attachments imported
// there. All windows run in one process, so one holder serves them all.

#include "core/editor/model/nodes.h"
#include "core/paste/image_downloader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::paste {

struct RichCopy {
    QString text;          // exactly what the copy put on the system clipboard
    QString sourceNoteId;  // the note it was copied in
    QHash<QString, QByteArray> resources;  // address as the block holds it -> bytes (non-empty)
    std::vector<kit::NodePtr> nodes;       // the selected blocks, the end blocks cut to the selection
};

class InternalRichClipboard {
public:
    static InternalRichClipboard& instance();

    // A copy begins its capture; only the newest capture to finish is kept.
    quint64 beginCapture() { return ++captures_; }
    // Keeps the copy when no newer capture began since `capture`; false when it was dropped.
    bool store(quint64 capture, RichCopy copy);
    void clear() { copy_.reset(); }

    // The clipboard text, trimmed, is the stored copy's text, trimmed.
    bool matches(const QString& text) const;
    // The stored bytes when the text matches and there are any.
    std::optional<QHash<QString, QByteArray>> resourceBytes(const QString& text) const;
    // The stored blocks when the text matches and there are any. Nodes are immutable, so the
    // holder never changes through a paste and the same copy pastes any number of times.
    std::optional<std::vector<kit::NodePtr>> nodes(const QString& text) const;
    QString sourceNoteId() const { return copy_ ? copy_->sourceNoteId : QString(); }

private:
    std::optional<RichCopy> copy_;
    quint64 captures_ = 0;
};

// The resource addresses a node shows: an image's URL (and its "resource_id"), an
// attachment card's "resource_id", a table's cell images.
QStringList resourceAddressesOf(const kit::Node& node);

// The nodes for one more paste: each with a new id from newId, an image caption's
// "_captionFor" following its image when that was copied too, and every address found in
// newAddresses replaced by its new address.
std::vector<kit::NodePtr> relinkedForPaste(const std::vector<kit::NodePtr>& nodes, const std::function<QString()>& newId,
                                           const QHash<QString, QString>& newAddresses);

// The name re-imported bytes take: the decoded text after "att://" or "attachment://", else
// "attachment".
QString reimportName(const QString& address);

// A file name made from clipboard text: its last path component without control characters
// or characters file systems refuse, at most 120 characters; "attachment" when nothing is left.
QString sanitizedFileName(const QString& name);

// Stages the bytes privately under the sanitised name, hands the file to import and deletes
// it (and its folder) on every path; the new address, or nothing (logged).
QCoro::Task<std::optional<QString>> importCachedResourceBytes(QByteArray bytes, QString displayName,
                                                              PasteImageDownloader::ImportFile import);

}  // namespace skerrow::paste
