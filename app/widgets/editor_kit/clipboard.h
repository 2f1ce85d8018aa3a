#pragma once

// Reading and writing the clipboard's formats: plain text, HTML, images (PNG,
// JPEG, GIF, WebP, BMP) and file lists. Reading is defensive: what the
// clipboard holds comes from any program.

#include <QImage>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <memory>

#include "core/editor/model/document.h"
#include "core/editor/model/fragment.h"

namespace skerrow::kit {

struct ClipboardContent {
    QString plainText;
    QString html;
    QImage image;
    QByteArray imageBytes;  // the encoded image as offered
    QString imageFormat;    // "png", "jpeg", "gif", "webp", "bmp"
    QList<QUrl> files;      // local files only
    // The kit's own content (kFragmentMimeType): blocks and formatting as they were.
    std::vector<NodePtr> fragment;

    bool isEmpty() const {
        return plainText.isEmpty() && html.isEmpty() && image.isNull() && files.isEmpty() && fragment.empty();
    }
};

// Image bytes decoded with an allocation limit and a pixel cap; null when they do not decode
// within them. format: the reader's format name, or empty to tell by the bytes.
QImage decodeImageBytes(const QByteArray& bytes, const QByteArray& format = {});

class ClipboardReader {
public:
    static constexpr qsizetype maxTextBytes = 32 * 1024 * 1024;
    static constexpr qsizetype maxImageBytes = 64 * 1024 * 1024;
    static ClipboardContent read(const QMimeData* mime);
    // Plain text of an HTML fragment (when the clipboard has no plain text).
    static QString htmlToPlainText(const QString& html);
};

class ClipboardWriter {
public:
    static std::unique_ptr<QMimeData> write(const ClipboardContent& content);
};

// The selected content as plain text (blocks one per line), HTML and a fragment.
ClipboardContent selectionToClipboard(const Document& document, const DocumentSelection& selection);

}  // namespace skerrow::kit
