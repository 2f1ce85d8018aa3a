#include "services/thumbnails/note_thumbnail_service.h"

#include "config/app_settings.h"
#include "config/settings_service.h"
#include "core/diagram/service/diagram_render_service.h"
#include "core/tags/tag_service_v2.h"
#include "models/note_style_resolver.h"
#include "services/notes/file_service.h"
#include "services/notes/ink_stroke_store.h"
#include "services/store/enc_store.h"
#include "services/store/vault_blobs.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <variant>

namespace skerrow {

using thumbnail::EffectiveStyle;
using thumbnail::ThumbnailGenerator;
using thumbnail::ThumbnailInk;
using thumbnail::ThumbnailSources;

namespace {

void logThumb(const QString& message) { log::info(QStringLiteral("Thumb"), message); }

QString textOf(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::toQString(it->value().get_string()) : QString();
}

const json::Object* objectAt(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

// An attachment's bytes, none when it does not resolve.
QCoro::Task<std::optional<QByteArray>> resolveBytes(FileService& files, QString noteId, QString rid) {
    std::optional<ResolvedResource> r;
    try {
        r = co_await files.resolveResource(noteId, rid);
    } catch (const std::exception&) {
    }
    if (!r) co_return std::nullopt;
    co_return QByteArray(r->bytes);
}

}  // namespace

ThumbnailRequest ThumbnailRequest::of(const NoteEntry& entry) {
    ThumbnailRequest r;
    r.noteId = entry.id();
    r.hasNp = entry.meta.hasNp;
    r.updatedMs = entry.meta.updatedMs.value_or(0);
    r.kind = entry.meta.kind;
    r.styleOverride = entry.meta.styleOverride;
    return r;
}

struct NoteThumbnailService::InFlight {
    Completion<std::optional<QByteArray>> result;
};

NoteThumbnailService::NoteThumbnailService(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.subscribe) return;
    noteChangedSub_ = parts_.subscribe([this](const NoteChange& change) {
        if (change.kind == NoteChangeKind::password || change.kind == NoteChangeKind::deleted ||
            change.kind == NoteChangeKind::purged)
            forget(change.noteId);
    });
}

NoteThumbnailService::~NoteThumbnailService() {
    *alive_ = false;
    if (parts_.unsubscribe && noteChangedSub_ >= 0) parts_.unsubscribe(noteChangedSub_);
}

void NoteThumbnailService::forget(const QString& noteId) {
    if (auto it = memory_.find(noteId); it != memory_.end()) {
        lru_.erase(it->lru);
        memory_.erase(it);
    }
    const QString key = blobKey(noteId);
    if (encstore::VaultBlobs::isUnsafeKey(key)) return;
    const QString path = QDir(parts_.store.rootPath()).filePath(key + QStringLiteral(".enc.json"));
    if (QFile::exists(path) && !QFile::remove(path)) logThumb(QStringLiteral("blob_remove_failed ") + noteId);
}

QCoro::Task<std::optional<QByteArray>> NoteThumbnailService::getThumbnail(ThumbnailRequest request) {
    const QString id = request.noteId;
    if (request.hasNp) {
        // A picture made before the note got its password must not outlive it.
        forget(id);
        co_return std::nullopt;
    }
    if (!parts_.store.isUnlocked()) throw StateError(QStringLiteral("Vault not unlocked"));
    const qint64 t = request.updatedMs;
    if (auto it = memory_.find(id); it != memory_.end() && it->updatedMs == t) {
        lru_.splice(lru_.end(), lru_, it->lru);
        logThumb(QStringLiteral("hit_mem id=") + id);
        QByteArray png = it->png;
        co_return png;
    }
    if (auto it = inFlight_.find(id); it != inFlight_.end()) {
        logThumb(QStringLiteral("hit_inflight id=") + id);
        const std::shared_ptr<InFlight> pending = *it;
        co_return co_await pending->result;
    }
    auto pending = std::make_shared<InFlight>();
    inFlight_.insert(id, pending);
    const std::weak_ptr<bool> alive = alive_;
    std::exception_ptr error;
    std::optional<QByteArray> result;
    try {
        result = co_await loadOrGenerate(std::move(request));
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive.expired()) inFlight_.remove(id);
    if (error) {
        pending->result.fail(error);
        std::rethrow_exception(error);
    }
    pending->result.complete(result);
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> NoteThumbnailService::loadOrGenerate(ThumbnailRequest request) {
    QElapsedTimer clock;
    clock.start();
    const QString id = request.noteId;
    const qint64 t = request.updatedMs;
    if (std::optional<QByteArray> disk = readDiskCache(id, t)) {
        writeMemCache(id, t, *disk);
        logThumb(QStringLiteral("hit_disk id=%1 took=%2ms").arg(id).arg(clock.elapsed()));
        co_return disk;
    }
    const std::weak_ptr<bool> alive = alive_;
    std::optional<QByteArray> png = co_await generate(request);
    if (alive.expired()) co_return png;
    if (!png) {
        logThumb(QStringLiteral("generate_failed id=%1 took=%2ms").arg(id).arg(clock.elapsed()));
        co_return std::nullopt;
    }
    writeMemCache(id, t, *png);
    co_await writeDiskCache(id, t, *png);
    logThumb(QStringLiteral("generated id=%1 bytes=%2 took=%3ms").arg(id).arg(png->size()).arg(clock.elapsed()));
    co_return png;
}

std::optional<QByteArray> NoteThumbnailService::readDiskCache(const QString& noteId, qint64 updatedMs) {
    ++diskReads_;
    try {
        const std::optional<QByteArray> bytes = parts_.store.readVaultBlob(blobKey(noteId));
        if (!bytes) return std::nullopt;
        const json::Value value = json::parseUtf8(*bytes);
        if (!value.is_object()) return std::nullopt;
        const json::Object& o = value.get_object();
        auto integer = [&](std::string_view key) -> qint64 {
            auto it = o.find(key);
            if (it == o.end()) return -1;
            const std::optional<double> v = json::numberValue(it->value());
            if (!v) throw FormatError(QStringLiteral("\"%1\" is not a number").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
            return qint64(*v);
        };
        if (integer("schema") != kSchema) return std::nullopt;
        if (integer("updated_ms") != updatedMs) return std::nullopt;
        const QString b64 = textOf(o, "png_b64");
        if (b64.isEmpty()) return std::nullopt;
        const auto decoded = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) throw FormatError(QStringLiteral("bad Base64"));
        return *decoded;
    } catch (const std::exception& e) {
        logThumb(QStringLiteral("disk_read_corrupt ") + noteId + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QCoro::Task<void> NoteThumbnailService::writeDiskCache(QString noteId, qint64 updatedMs, QByteArray png) {
    json::Object o;
    o["schema"] = kSchema;
    o["updated_ms"] = updatedMs;
    o["png_b64"] = json::str(QString::fromLatin1(png.toBase64()));
    try {
        co_await parts_.store.writeVaultBlob(blobKey(noteId), json::writeUtf8(o));
    } catch (const std::exception& e) {
        logThumb(QStringLiteral("disk_write_failed ") + noteId + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

void NoteThumbnailService::writeMemCache(const QString& noteId, qint64 updatedMs, const QByteArray& png) {
    if (auto it = memory_.find(noteId); it != memory_.end()) {
        lru_.erase(it->lru);
        memory_.erase(it);
    }
    lru_.push_back(noteId);
    memory_.insert(noteId, MemEntry{updatedMs, png, std::prev(lru_.end())});
    while (memory_.size() > kMemoryCapacity) {
        memory_.remove(lru_.front());
        lru_.pop_front();
    }
}

QCoro::Task<EffectiveStyle> NoteThumbnailService::effectiveStyle(ThumbnailRequest request) {
    EffectiveStyle out;
    try {
        const AppSettings settings = co_await SettingsService::instance().loadApp();
        std::optional<NoteStyleOverride> kindTheme;
        if (const auto it = settings.kindThemes.find(request.kind); it != settings.kindThemes.end())
            kindTheme = it->second;
        const ResolvedEditorStyle s = resolveNoteStyle(settings.globalNoteStyle(), kindTheme, request.styleOverride);
        out.fontFamily = s.fontFamily.isEmpty() ? std::nullopt : std::optional<QString>(s.fontFamily);
        out.lineHeight = s.lineHeight;
        out.fontColorHex = s.fontColorHex;
        out.paperColorHex = s.paperColorHex;
        out.paperStyle = s.paperStyle;
        out.lined = s.lined;
        out.lineColorHex = s.lineColorHex;
        out.lineStyle = s.lineStyle;
    } catch (const std::exception& e) {
        logThumb(QStringLiteral("settings load failed, using defaults: ") + QString::fromUtf8(e.what()));
        out = EffectiveStyle{};
    }
    co_return out;
}

QCoro::Task<std::optional<QByteArray>> NoteThumbnailService::generate(ThumbnailRequest request) {
    const std::weak_ptr<bool> alive = alive_;
    // Not caught: a vault that cannot be read reaches the caller.
    std::optional<json::Object> primary = co_await parts_.store.readPrimaryJson(request.noteId);
    if (alive.expired() || !primary) co_return std::nullopt;
    EffectiveStyle style = co_await effectiveStyle(request);
    if (alive.expired()) co_return std::nullopt;
    ThumbnailSources sources = co_await gather(request.noteId, std::move(*primary), std::move(style));
    if (alive.expired()) co_return std::nullopt;
    ++generations_;
    co_return co_await ThumbnailGenerator::render(std::move(sources));
}

QCoro::Task<ThumbnailSources> NoteThumbnailService::gather(QString noteId, json::Object primary, EffectiveStyle style) {
    // Each wait below may outlive the service, and with it the session's parts.
    const std::weak_ptr<bool> alive = alive_;
    ThumbnailSources out;
    out.style = std::move(style);
    const json::Object* doc = objectAt(primary, "doc");
    const json::Object* blocks = doc ? objectAt(*doc, "blocks") : nullptr;

    // Drawings, then cached diagram pictures (never a new rendering).
    if (blocks) {
        for (const auto& [key, value] : *blocks) {
            if (!value.is_object()) continue;
            const json::Object& block = value.get_object();
            const QString type = textOf(block, "type");
            const QString blockId = json::toQString(key);
            if (type == QLatin1String("ink_canvas")) {
                const json::Object* attrs = objectAt(block, "attrs");
                const QString blobId = attrs ? textOf(*attrs, "stroke_blob_id") : QString();
                if (blobId.isEmpty()) continue;
                try {
                    const InkLoadResult r = co_await parts_.ink.load(noteId, blobId);
                    if (alive.expired()) co_return out;
                    ThumbnailInk ink;
                    if (const auto* loaded = std::get_if<InkLoadResultLoaded>(&r)) {
                        ink.state = ThumbnailInk::State::loaded;
                        ink.strokes = loaded->strokes;
                        ink.entities = loaded->entities;
                    } else if (std::holds_alternative<InkLoadResultLocked>(r)) {
                        ink.state = ThumbnailInk::State::locked;
                    }
                    out.ink.insert(blockId, std::move(ink));
                } catch (const std::exception& e) {
                    logThumb(QStringLiteral("ink_canvas load failed blockId=") + blockId + QStringLiteral(": ") +
                             QString::fromUtf8(e.what()));
                }
            } else if (type == QLatin1String("diagram")) {
                const json::Object* content = objectAt(block, "content");
                if (!content) continue;
                const QString source = textOf(*content, "text");
                if (source.trimmed().isEmpty()) continue;
                // The language from the content, else (as the editor stores it) from the attrs.
                QString language = QStringLiteral("mermaid");
                const json::Object* attrs = objectAt(block, "attrs");
                const json::Object* holder = content->contains("language") ? content
                                             : attrs && attrs->contains("language") ? attrs
                                                                                    : nullptr;
                if (holder) {
                    const json::Value& l = holder->at("language");
                    // One block of a wrong kind is left out; the rest is still drawn.
                    if (!l.is_string()) continue;
                    language = json::toQString(l.get_string());
                }
                std::optional<json::Object> options;
                if (const json::Object* o = objectAt(*content, "options")) options = *o;
                const std::optional<diagram::DiagramRenderResult> cached =
                    diagram::DiagramRenderService::shared().peekCacheAny(source, language, options);
                if (cached && cached->png && !cached->png->isEmpty()) out.diagramPng.insert(blockId, *cached->png);
            }
        }
    }

    // Pictures of the first blocks and the cover.
    for (const QString& rid : ThumbnailGenerator::collectImageIds(primary)) {
        std::optional<QByteArray> bytes = co_await resolveBytes(parts_.files, noteId, rid);
        if (alive.expired()) co_return out;
        if (bytes) out.imageBytes.insert(rid, std::move(*bytes));
    }
    if (const std::optional<QString> cover = ThumbnailGenerator::coverId(primary)) {
        out.coverBytes = co_await resolveBytes(parts_.files, noteId, *cover);
        if (alive.expired()) co_return out;
        logThumb(QStringLiteral("cover load noteId=%1 rid=%2 bytes=%3")
                     .arg(noteId, *cover)
                     .arg(out.coverBytes ? out.coverBytes->size() : 0));
    } else {
        logThumb(QStringLiteral("no cover_image_id for noteId=") + noteId);
    }

    // Tags by name with their dot colours, read from the vault's tag service here.
    TagServiceV2& tags = parts_.tags;
    const QColor paper = ThumbnailGenerator::parseHex(out.style.paperColorHex);
    const bool dark = thumbnail::isDarkPaper(paper);
    const QStringList ids = ThumbnailGenerator::assignmentTagIds(primary);
    const QStringList texts = ThumbnailGenerator::extractTags(primary, [&tags](const QString& id) -> std::optional<QString> {
        if (const std::optional<TagNode> node = tags.getTag(id)) return node->name;
        return std::nullopt;
    });
    for (const QString& text : texts) {
        std::optional<QColor> styleColour;
        try {
            QString tagId = text;
            for (const QString& id : ids)
                if (const std::optional<TagNode> node = tags.getTag(id); node && node->name == text) tagId = id;
            if (!ids.contains(tagId))
                if (const std::optional<QString> found = tags.findTagId(text)) tagId = *found;
            styleColour = tags.getStyle(tagId).getPrimaryColor(dark ? Brightness::dark : Brightness::light);
        } catch (const std::exception&) {
        }
        out.tags.append({text, thumbnail::tagDotColor(text, styleColour, dark)});
    }
    out.primary = std::move(primary);
    co_return out;
}

}  // namespace skerrow
