#include "services/store/tag_file_merge.h"

#include "config/s.h"
#include "core/sync/tag_graph_merge.h"
#include "l10n/app_localizations.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <optional>

namespace skerrow {

namespace {

const AppLocalizations& l10n() { return S::currentOrEnglish(); }

const QString kGraphFile = QStringLiteral("tag_graph_v2.json");
const QString kStylesFile = QStringLiteral("tag_styles_v2.json");

QString lastSegment(const QString& path) { return path.section(u'/', -1); }

json::Object readObject(const QString& path) { return json::parseObject(QString::fromUtf8(fileio::readAll(path))); }

// The base copy, or none when it is missing, unreadable or not an object.
std::optional<json::Object> readBase(const QString& path) {
    try {
        const auto bytes = fileio::readIfExistsNoFollow(path);
        if (!bytes) return std::nullopt;
        return json::parseObject(QString::fromUtf8(*bytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void removeQuietly(const QString& path) {
    try {
        fileio::removeFile(path);
    } catch (const std::exception&) {
    }
}

}  // namespace

bool isMergeableTagFile(const QString& relativePath) {
    const QString name = lastSegment(relativePath);
    return name == kGraphFile || name == kStylesFile;
}

QCoro::Task<bool> tryTagFileMerge(TagFileMergeContext ctx, QString p, QString localFile) {
    const QString name = lastSegment(p);
    const QString syncDir = ctx.vaultDir + QStringLiteral("/.sync");
    const QString tmpDir = syncDir + QStringLiteral("/merge_tmp");
    const QString downloaded = tmpDir + u'/' + name;
    if (name != kGraphFile && name != kStylesFile) co_return false;

    try {
        fileio::ensureDirBelow(ctx.vaultDir, tmpDir);
        co_await ctx.client->downloadFile(ctx.vaultId, p, downloaded);
    } catch (const std::exception& e) {
        if (ctx.onError) ctx.onError(l10n().sync_log_tag_merge_download_failed(p, errorText(e)));
        removeQuietly(downloaded);
        co_return false;
    }

    bool ok = false;
    try {
        const json::Object local = readObject(localFile);
        const json::Object remote = readObject(downloaded);
        const std::optional<json::Object> base = readBase(syncDir + QStringLiteral("/base_tags/") + name);
        const json::Object* basePtr = base ? &*base : nullptr;

        QString merged;
        if (name == kGraphFile) {
            const TagGraphMergeResult r = tagGraphMerge(basePtr, local, remote);
            if (!r.ok()) throw AppError(ErrorCode::damaged, QStringLiteral("wrong type of %1").arg(r.typeError));
            merged = r.mergedJson;
            if (ctx.onLog) ctx.onLog(l10n().sync_log_tag_merge_done(p, r.added, r.autoResolved, r.lwwResolved));
        } else {
            merged = tagStylesMerge(basePtr, local, remote);
            if (ctx.onLog) ctx.onLog(l10n().sync_log_style_merge_done(p));
        }
        const QByteArray bytes = merged.toUtf8();
        // Atomic, and queued behind any write of the tag service to the same file.
        co_await fileio::writeAtomic(localFile, bytes, localFile + QStringLiteral(".merge.tmp"));
        co_await ctx.client->uploadFile(ctx.vaultId, p, localFile);
        const QString baseDir = syncDir + QStringLiteral("/base_tags");
        fileio::ensureDirBelow(ctx.vaultDir, baseDir);
        fileio::writeAtomicSync(baseDir + u'/' + name, bytes);
        ok = true;
    } catch (const std::exception& e) {
        if (ctx.onLog) ctx.onLog(l10n().sync_log_tag_merge_failed(p, errorText(e)));
    }
    removeQuietly(downloaded);
    co_return ok;
}

}  // namespace skerrow
