#include "export/models/resolved_resource.h"

#include <QHash>

namespace skerrow {

ResolvedResource ResolvedResource::make(QString id, QByteArray bytes, QString mimeType, std::optional<int> width,
                                        std::optional<int> height, std::optional<QString> fileName) {
    return {std::move(bytes), std::move(id), std::move(mimeType), width, height, std::move(fileName)};
}

ResolvedResource ResolvedResource::keptInFile() const {
    if (file) return *this;
    ResolvedResource r = *this;
    r.file = ExportRunFile::holding(bytes);
    r.bytes.clear();
    return r;
}

QString ResolvedResource::suggestedFileName() const {
    if (fileName) return *fileName;
    if (id.contains(u'.')) return id;
    return id + mimeTypeToExtension(mimeType);
}

QString ResolvedResource::formattedSize() const {
    const qint64 n = byteCount();
    if (n < 1024) return QString::number(n) + QLatin1String(" B");
    if (n >= 1048576) return QString::number(sizeMb(), 'f', 2) + QLatin1String(" MB");
    return QString::number(sizeKb(), 'f', 1) + QLatin1String(" KB");
}

QString ResolvedResource::toString() const {
    return QStringLiteral("ResolvedResource(id=%1, mime=%2, size=%3)").arg(id, mimeType, formattedSize());
}

QString ResolvedResource::mimeTypeToExtension(const QString& mimeType) {
    static const QHash<QString, QString> table = {
        {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},
        {QStringLiteral("image/gif"), QStringLiteral(".gif")},
        {QStringLiteral("image/webp"), QStringLiteral(".webp")},
        {QStringLiteral("image/svg+xml"), QStringLiteral(".svg")},
        {QStringLiteral("application/pdf"), QStringLiteral(".pdf")},
        {QStringLiteral("video/mp4"), QStringLiteral(".mp4")},
        {QStringLiteral("video/webm"), QStringLiteral(".webm")},
        {QStringLiteral("audio/mpeg"), QStringLiteral(".mp3")},
        {QStringLiteral("audio/wav"), QStringLiteral(".wav")},
        {QStringLiteral("application/zip"), QStringLiteral(".zip")},
        {QStringLiteral("text/plain"), QStringLiteral(".txt")},
        {QStringLiteral("text/html"), QStringLiteral(".html")},
        {QStringLiteral("application/json"), QStringLiteral(".json")},
    };
    return table.value(mimeType);
}

QString ResolvedResource::extensionToMimeType(const QString& extension) {
    static const QHash<QString, QString> table = {
        {QStringLiteral(".png"), QStringLiteral("image/png")},
        {QStringLiteral(".jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".gif"), QStringLiteral("image/gif")},
        {QStringLiteral(".webp"), QStringLiteral("image/webp")},
        {QStringLiteral(".svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral(".pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral(".mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral(".webm"), QStringLiteral("video/webm")},
        {QStringLiteral(".mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral(".wav"), QStringLiteral("audio/wav")},
        {QStringLiteral(".zip"), QStringLiteral("application/zip")},
        {QStringLiteral(".txt"), QStringLiteral("text/plain")},
        {QStringLiteral(".html"), QStringLiteral("text/html")},
        {QStringLiteral(".htm"), QStringLiteral("text/html")},
        {QStringLiteral(".json"), QStringLiteral("application/json")},
    };
    return table.value(extension.toLower(), QStringLiteral("application/octet-stream"));
}

QString ResolvedResource::guessMimeType(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return QStringLiteral("application/octet-stream");
    return extensionToMimeType(name.mid(dot));
}

}  // namespace skerrow
