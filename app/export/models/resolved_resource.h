#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "export/models/export_run_file.h"

namespace skerrow {

// An image or attachment resolved for display or export: its bytes, media type, pixel size
// (images whose header could be read) and the name writers store it under.
struct ResolvedResource {
    QByteArray bytes;
    QString id;
    QString mimeType = QStringLiteral("application/octet-stream");
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> fileName;  // given name; suggestedFileName() derives one without it
    // Where the bytes are when a run keeps them out of memory (bytes is empty then).
    std::shared_ptr<ExportRunFile> file;

    static ResolvedResource make(QString id, QByteArray bytes, QString mimeType, std::optional<int> width = {},
                                 std::optional<int> height = {}, std::optional<QString> fileName = {});

    // The same resource with its bytes moved into a file of the run; IoError when it cannot be written.
    ResolvedResource keptInFile() const;
    // The bytes, read from the run's file when they are kept there.
    QByteArray data() const { return file ? file->readAll() : bytes; }
    qint64 byteCount() const { return file ? file->size() : bytes.size(); }

    // The given name; else the id when it holds a dot; else the id and the type's extension.
    QString suggestedFileName() const;
    bool isImage() const { return mimeType.startsWith(QLatin1String("image/")); }
    double sizeKb() const { return double(byteCount()) / 1024.0; }
    double sizeMb() const { return double(byteCount()) / 1048576.0; }
    // "512 B", "1.5 KB", "1.00 MB".
    QString formattedSize() const;
    QString base64() const { return QString::fromLatin1(data().toBase64()); }
    QString dataUri() const { return QLatin1String("data:") + mimeType + QLatin1String(";base64,") + base64(); }
    QString toString() const;

    // ".png" for "image/png", ... (exact match); empty for a type without one.
    static QString mimeTypeToExtension(const QString& mimeType);
    // The extension with its dot, compared in lower case; "application/octet-stream" otherwise.
    static QString extensionToMimeType(const QString& extension);
    // From the name's last dot on; "application/octet-stream" for a name without one.
    static QString guessMimeType(const QString& name);
};

}  // namespace skerrow
