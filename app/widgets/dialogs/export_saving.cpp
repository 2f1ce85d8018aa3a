#include "widgets/dialogs/export_saving.h"

#include "export/renderers/package_renderer.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("Export");

QByteArray artifactBytes(const ExportArtifact& a) { return a.content(); }

// An artifact at path: one carried in a file of the run is moved there on a worker (a copy in
// chunks across file systems), others are written atomically.
QCoro::Task<void> placeArtifact(const ExportArtifact& a, const QString& path) {
    if (!a.file) {
        QCoro::Task<void> writing = fileio::writeAtomic(path, artifactBytes(a));
        co_await std::move(writing);
        co_return;
    }
    QCoro::Task<bool> moving = ExportRenderer::onWorker([file = a.file, path] {
        file->moveTo(path);
        return true;
    });
    co_await std::move(moving);
}

QString lowerKey(const QString& name) { return name.toCaseFolded(); }

// Names taken within the run, compared as a case-insensitive file system would.
struct TakenNames {
    QSet<QString> folded;
    QString claim(const QString& wanted, const QString& folder) {
        const QString name = uniqueExportName(wanted, folded, folder);
        folded.insert(lowerKey(name));
        return name;
    }
};

void makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) throw IoError(QStringLiteral("Cannot create the folder ") + QDir::toNativeSeparators(path));
}

struct AssetImage {
    QString name;
    QByteArray bytes;
};

// Every image of the result in note order, one entry per distinct name and content.
QList<AssetImage> assetImages(const ExportResult& result) {
    QList<AssetImage> images;
    for (const auto& [noteId, resources] : result.resources) {
        Q_UNUSED(noteId);
        for (const ResolvedResource& r : resources.items()) {
            if (!r.isImage()) continue;
            AssetImage image{safeExportSegment(r.suggestedFileName(), QStringLiteral("image")), r.bytes};
            bool same = false;
            for (const AssetImage& seen : images)
                if (seen.name == image.name && seen.bytes == image.bytes) same = true;
            if (!same) images.append(std::move(image));
        }
    }
    return images;
}

QCoro::Task<QStringList> writeArtifactsInto(const QList<ExportArtifact>& artifacts, const QString& folder,
                                            TakenNames& taken) {
    QStringList written;
    for (const ExportArtifact& a : artifacts) {
        const QString name = taken.claim(safeExportSegment(a.fileName, QStringLiteral("export")), folder);
        const QString path = QDir(folder).filePath(name);
        QCoro::Task<void> writing = placeArtifact(a, path);
        co_await std::move(writing);
        written.append(path);
    }
    co_return written;
}

// The files an artifact refers to beside it (an HTML page's "assets/"), each path held inside
// the folder; one that cannot be written is logged and the rest go on.
QCoro::Task<QStringList> writeArtifactAssets(const QList<ExportArtifact>& artifacts, const QString& folder) {
    QStringList written;
    const QString root = QDir(folder).absolutePath();
    for (const ExportArtifact& a : artifacts) {
        for (const ExportAsset& asset : a.assets) {
            QStringList segments;
            for (const QString& part : asset.path.split(u'/', Qt::SkipEmptyParts))
                segments << safeExportSegment(part, QStringLiteral("file"));
            if (segments.isEmpty()) continue;
            const QString path = QDir(root).filePath(segments.join(u'/'));
            try {
                makeFolder(QFileInfo(path).absolutePath());
                QCoro::Task<void> writing = fileio::writeAtomic(path, asset.bytes);
                co_await std::move(writing);
                written.append(path);
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("[Export] file not saved: ") + asset.path, e);
            }
        }
    }
    co_return written;
}

QCoro::Task<QStringList> writeAssets(const ExportResult& result, const QString& folder) {
    QStringList written;
    const QString assets = QDir(folder).filePath(QStringLiteral("assets"));
    TakenNames taken;
    for (const AssetImage& image : assetImages(result)) {
        const QString existing = QDir(assets).filePath(image.name);
        // The same picture from an earlier export into this folder: the links find it already.
        if (QFile f(existing); f.open(QIODevice::ReadOnly) && f.readAll() == image.bytes) {
            taken.folded.insert(lowerKey(image.name));
            continue;
        }
        try {
            makeFolder(assets);
            const QString path = QDir(assets).filePath(taken.claim(image.name, assets));
            QCoro::Task<void> writing = fileio::writeAtomic(path, image.bytes);
            co_await std::move(writing);
            written.append(path);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("[Export] image not saved: ") + image.name, e);  // one picture
        }
    }
    co_return written;
}

}  // namespace

ExportSaveForm exportSaveFormOf(const ExportResult& result, ExportFormat format, const ExportOptions& options) {
    if (result.artifacts.isEmpty()) return ExportSaveForm::none;
    if (options.compressAsZip) return ExportSaveForm::zip;
    if (format == ExportFormat::markdownFolder) return ExportSaveForm::folder;
    if (format == ExportFormat::markdownZip) return ExportSaveForm::zip;
    if (result.artifacts.size() == 1) return ExportSaveForm::singleFile;
    return ExportSaveForm::severalFiles;
}

QString safeExportSegment(const QString& name, const QString& fallback) {
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool refused = u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u':' || u == u'*' ||
                             u == u'?' || u == u'"' || u == u'<' || u == u'>' || u == u'|';
        out += refused ? QChar(u'_') : c;
    }
    out = out.trimmed();
    // Trailing dots vanish on some file systems and would merge names.
    while (out.endsWith(u'.') && out.count(u'.') != out.size()) out.chop(1);
    if (out.isEmpty() || out.count(u'.') == out.size()) return fallback;
    return out;
}

QString uniqueExportName(const QString& name, const QSet<QString>& taken, const QString& folder) {
    const auto free = [&](const QString& candidate) {
        if (taken.contains(lowerKey(candidate))) return false;
        return folder.isEmpty() || !QFileInfo::exists(QDir(folder).filePath(candidate));
    };
    if (free(name)) return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        if (free(candidate)) return candidate;
    }
}

QCoro::Task<ExportSaveOutcome> saveExportResult(ExportResult result, ExportFormat format, ExportOptions options,
                                                QString outputPath) {
    ExportSaveOutcome outcome;
    outcome.form = exportSaveFormOf(result, format, options);
    outcome.shownPath = outputPath;
    const bool copyImages = options.markdown.imageStrategy == ImageStrategy::copy;
    switch (outcome.form) {
        case ExportSaveForm::none:
            co_return outcome;
        case ExportSaveForm::singleFile: {
            makeFolder(QFileInfo(outputPath).absolutePath());
            QCoro::Task<void> writing = placeArtifact(result.artifacts.constFirst(), outputPath);
            co_await std::move(writing);
            outcome.writtenFiles = {outputPath};
            QCoro::Task<QStringList> beside = writeArtifactAssets(result.artifacts, QFileInfo(outputPath).absolutePath());
            outcome.writtenFiles += co_await std::move(beside);
            co_return outcome;
        }
        case ExportSaveForm::severalFiles:
        case ExportSaveForm::folder: {
            if (QFileInfo(outputPath).isFile())
                throw IoError(QStringLiteral("A file is in the way of the folder ") + QDir::toNativeSeparators(outputPath));
            makeFolder(outputPath);
            TakenNames taken;
            QCoro::Task<QStringList> writing = writeArtifactsInto(result.artifacts, outputPath, taken);
            outcome.writtenFiles = co_await std::move(writing);
            QCoro::Task<QStringList> beside = writeArtifactAssets(result.artifacts, outputPath);
            outcome.writtenFiles += co_await std::move(beside);
            if (outcome.form == ExportSaveForm::folder && copyImages) {
                QCoro::Task<QStringList> assets = writeAssets(result, outputPath);
                outcome.writtenFiles += co_await std::move(assets);
            }
            outcome.shownPath = result.artifacts.size() == 1 && !outcome.writtenFiles.isEmpty()
                                    ? outcome.writtenFiles.constFirst()
                                    : outputPath;
            co_return outcome;
        }
        case ExportSaveForm::zip: {
            QList<ZipEntry> entries;
            TakenNames taken;
            for (const ExportArtifact& a : result.artifacts)
                entries.append({taken.claim(safeExportSegment(a.fileName, QStringLiteral("export")), {}),
                                a.file ? QByteArray() : artifactBytes(a), a.file});
            for (const ExportArtifact& a : result.artifacts)
                for (const ExportAsset& asset : a.assets) {
                    QStringList segments;
                    for (const QString& part : asset.path.split(u'/', Qt::SkipEmptyParts))
                        segments << safeExportSegment(part, QStringLiteral("file"));
                    if (!segments.isEmpty()) entries.append({segments.join(u'/'), asset.bytes});
                }
            if (copyImages) {
                TakenNames assetNames;
                for (AssetImage& image : assetImages(result))
                    entries.append({QStringLiteral("assets/") + assetNames.claim(image.name, {}), std::move(image.bytes)});
            }
            makeFolder(QFileInfo(outputPath).absolutePath());
            QCoro::Task<std::shared_ptr<ExportRunFile>> zipping =
                ExportRenderer::onWorker([entries = std::move(entries)] { return writeZipArchiveFile(entries); });
            ExportArtifact archive;
            archive.file = co_await std::move(zipping);
            QCoro::Task<void> writing = placeArtifact(archive, outputPath);
            co_await std::move(writing);
            outcome.writtenFiles = {outputPath};
            co_return outcome;
        }
    }
    co_return outcome;
}

}  // namespace skerrow
