#include "core/sticker/user_sticker_image.h"

#include "core/decoration/decoration_materializer.h"
#include "core/decoration/visuals/polaroid_card.h"
#include "core/sticker/material_library_service.h"
#include "utils/encoding.h"
#include "utils/worker.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>

namespace skerrow {

namespace {

QImage decodePng(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

bool validHashName(const QString& sha) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    return re.match(sha).hasMatch();
}

bool onUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

UserStickerPicture missingPicture(const QString& sha256) {
    UserStickerPicture p;
    p.state = sha256.isEmpty() ? UserStickerLoadState::permanentlyMissing : UserStickerLoadState::waitingForSync;
    return p;
}

QCoro::Task<QList<UserStickerNeed>> noneLoaded(QList<UserStickerNeed> needs) { co_return needs; }

// Puts a vault copy back into this machine's library; the outcome does not matter here.
QCoro::Task<void> backfillLibrary(MaterialLibraryService& library, QByteArray bytes) {
    auto adding = library.addPng(std::move(bytes));
    co_await std::move(adding);
}

}  // namespace

UserStickerImages& UserStickerImages::instance() {
    static UserStickerImages* images = [] {
        auto* made = new UserStickerImages(MaterialLibraryService::instance());
        // A painter on a worker may be the first to ask: the object still belongs to the UI thread.
        if (const QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
            made->moveToThread(app->thread());
        made->installIntoVisuals();
        return made;
    }();
    return *images;
}

UserStickerImages::UserStickerImages(MaterialLibraryService& library, UserStickerVault vault,
                                     std::shared_ptr<UserStickerShelf> shelf)
    : library_(library), vault_(std::move(vault)), shelf_(shelf ? std::move(shelf) : std::make_shared<UserStickerShelf>()) {}

namespace {
// Every painter of the program finds the pictures, before any pane has bound a vault.
const bool kInstalled = [] {
    DecorationResources r;
    r.userSticker = [](const QString& id, const QString& sha, const QString& noteId) {
        return UserStickerImages::instance().picture(id, sha, noteId);
    };
    installDecorationResources(r);
    installUserStickerPreloader([](QList<UserStickerNeed> needs) {
        return UserStickerImages::instance().preloadForExport(std::move(needs));
    });
    return true;
}();
}  // namespace

UserStickerLookup UserStickerImages::lookup() {
    QPointer<UserStickerImages> self(this);
    return [self](const QString& id, const QString& sha, const QString& noteId) {
        return self ? self->picture(id, sha, noteId) : userStickerPicture({}, id, sha, noteId);
    };
}

UserStickerPreloader UserStickerImages::preloader() {
    QPointer<UserStickerImages> self(this);
    return [self](QList<UserStickerNeed> needs) {
        return self ? self->preloadForExport(std::move(needs)) : noneLoaded(std::move(needs));
    };
}

void UserStickerImages::clear() {
    pictures_.clear();
    pending_.clear();
    {
        QWriteLocker lock(&shelf_->lock);
        shelf_->pictures.clear();
    }
    ++generation_;
}

namespace {

QCoro::Task<std::optional<QString>> libraryHash(MaterialLibraryService* library, QString resourceId) {
    auto starting = library->init();
    co_await std::move(starting);
    auto asking = library->sha256ForResourceId(std::move(resourceId));
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QByteArray>> libraryBytes(MaterialLibraryService* library, QString resourceId) {
    auto starting = library->init();
    co_await std::move(starting);
    auto reading = library->readBytes(std::move(resourceId));
    co_return co_await std::move(reading);
}

}  // namespace

QCoro::Task<Decoration> UserStickerImages::withVaultCopy(Decoration decoration) {
    if (!DecorationMaterializer::needsMaterializing(decoration) || !vault_.writeDecorationBlob) co_return decoration;
    MaterializerSources sources;
    MaterialLibraryService* library = &library_;
    sources.sha256ForResourceId = [library](QString id) { return libraryHash(library, std::move(id)); };
    sources.readBytes = [library](QString id) { return libraryBytes(library, std::move(id)); };
    sources.writeDecorationBlob = vault_.writeDecorationBlob;
    auto copying = DecorationMaterializer::materializeInsertedUserStickers({decoration}, true, std::move(sources));
    const MaterializeResult result = co_await std::move(copying);
    co_return result.decorations.value(0, decoration);
}

QString UserStickerImages::keyOf(const QString& resourceId, const QString& sha256, const QString& noteId) {
    return resourceId + QLatin1Char('\n') + sha256 + QLatin1Char('\n') + noteId;
}

void UserStickerImages::installIntoVisuals() {
    DecorationResources r;
    QPointer<UserStickerImages> self(this);
    r.userSticker = [self](const QString& id, const QString& sha, const QString& noteId) {
        return self ? self->picture(id, sha, noteId) : UserStickerPicture{};
    };
    installDecorationResources(r);
    installUserStickerPreloader(preloader());
}

std::optional<UserStickerPicture> UserStickerImages::shelved(const QString& resourceId, const QString& sha256) const {
    QReadLocker lock(&shelf_->lock);
    const auto it = shelf_->pictures.constFind(keyOf(resourceId, sha256, {}));
    if (it == shelf_->pictures.constEnd()) return std::nullopt;
    return *it;
}

void UserStickerImages::shelve(const QString& resourceId, const QString& sha256, const UserStickerPicture& picture) {
    QWriteLocker lock(&shelf_->lock);
    shelf_->pictures.insert(keyOf(resourceId, sha256, {}), picture);
}

UserStickerPicture UserStickerImages::picture(const QString& resourceId, const QString& sha256, const QString& noteId) {
    if (!onUiThread()) {
        // A worker reads the shelf alone; the rest of this object is the UI thread's.
        std::optional<UserStickerPicture> got = shelved(resourceId, sha256);
        return got ? *got : missingPicture(sha256);
    }
    const QString key = keyOf(resourceId, sha256, noteId);
    if (const auto it = pictures_.constFind(key); it != pictures_.constEnd()) return *it;
    if (noteId.isEmpty())
        if (std::optional<UserStickerPicture> got = shelved(resourceId, sha256)) return *got;
    if (!pending_.contains(key)) {
        pending_.insert(key, generation_);
        (void)loadInto(key, resourceId, sha256, noteId, generation_);
    }
    return {};
}

QCoro::Task<void> UserStickerImages::loadInto(QString key, QString resourceId, QString sha256, QString noteId,
                                             quint64 generation) {
    QPointer<UserStickerImages> self(this);
    UserStickerPicture got = co_await load(resourceId, sha256, noteId);
    // A clear() meanwhile (another vault) makes this answer stale.
    if (!self || generation != generation_ || !pending_.contains(key)) co_return;
    pending_.remove(key);
    if (got.state == UserStickerLoadState::loaded) shelve(resourceId, sha256, got);
    pictures_.insert(key, got);
    emit changed(resourceId);
}

QCoro::Task<UserStickerPicture> UserStickerImages::load(QString resourceId, QString sha256, QString noteId) {
    // A vault's pictures go with its session, which may end while a load waits on the library.
    QPointer<UserStickerImages> self(this);
    MaterialLibraryService& library = library_;
    UserStickerPicture out;
    if (!noteId.isEmpty()) {
        // Without a vault the lock cannot be asked: the machine's library still answers (it is not
        // the vault's), the vault copy is skipped, and the load ends like any other miss.
        const std::optional<bool> locked = vault_.noteLocked ? vault_.noteLocked(noteId) : std::nullopt;
        if (locked && *locked) {
            out.state = UserStickerLoadState::npLocked;
            co_return out;
        }
    }
    std::optional<QByteArray> bytes;
    {
        auto starting = library.init();
        co_await std::move(starting);
        auto reading = library.readBytes(resourceId);
        bytes = co_await std::move(reading);
    }
    if (!self) co_return out;
    bool fromVault = false;
    if (!bytes && sha256.size() == 64 && !noteId.isEmpty() && vault_.readDecorationBlob) {
        std::optional<QByteArray> blob;
        try {
            blob = vault_.readDecorationBlob(sha256);
        } catch (const std::exception&) {
            blob.reset();
        }
        // A blob is named by the hash of its bytes; one that does not hash to its name is not used.
        if (blob && validHashName(sha256) && sha256Hex(*blob) == sha256) {
            bytes = blob;
            fromVault = true;
        }
    }
    if (!bytes) {
        out.state = sha256.isEmpty() ? UserStickerLoadState::permanentlyMissing : UserStickerLoadState::waitingForSync;
        co_return out;
    }
    auto decoding = runInWorker([b = *bytes] { return decodePng(b); });
    out.image = co_await std::move(decoding);
    out.state = UserStickerLoadState::loaded;
    if (!out.image.isNull())
        rememberPolaroidAspect(resourceId, out.image.height() ? double(out.image.width()) / out.image.height() : 1.0);
    if (fromVault) {
        // Put back into this machine's library; the outcome does not matter here.
        (void)backfillLibrary(library, *bytes);
    }
    co_return out;
}

QCoro::Task<QList<UserStickerNeed>> UserStickerImages::preloadForExport(QList<UserStickerNeed> needs) {
    QPointer<UserStickerImages> self(this);
    QList<UserStickerNeed> missing;
    for (const UserStickerNeed& need : needs) {
        if (!self) break;
        if (std::optional<UserStickerPicture> got = shelved(need.resourceId, need.sha256);
            got && got->state == UserStickerLoadState::loaded)
            continue;
        const quint64 generation = generation_;
        UserStickerPicture got = co_await load(need.resourceId, need.sha256, need.noteId);
        // A clear() meanwhile (another vault opened): this picture may no longer be wanted.
        if (!self || generation != generation_) {
            missing.append(need);
            continue;
        }
        if (got.state == UserStickerLoadState::loaded && !got.image.isNull())
            shelve(need.resourceId, need.sha256, got);
        else
            missing.append(need);
    }
    co_return missing;
}

}  // namespace skerrow
