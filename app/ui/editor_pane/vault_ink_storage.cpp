#include "ui/editor_pane/vault_ink_storage.h"

#include "config/settings_service.h"
#include "core/ink_canvas/ink_color_model.h"
#include "services/notes/ink_stroke_store.h"
#include "services/session/vault_session.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

namespace skerrow {

namespace {

Q_LOGGING_CATEGORY(lcInkStorage, "skerrow.ink.storage")

// The application's recent colours, read once: a child of the application object, so every
// window's drawings share one list.
class RecentColorsHolder : public QObject {
public:
    explicit RecentColorsHolder(QObject* parent) : QObject(parent), colors(SettingsService::instance()) {
        setObjectName(QStringLiteral("inkRecentColors"));
    }
    InkRecentColors colors;
};

InkRecentColors& appRecentColors() {
    QObject* app = QCoreApplication::instance();
    RecentColorsHolder* holder = nullptr;
    if (app)
        for (QObject* o : app->children())
            if (auto* h = dynamic_cast<RecentColorsHolder*>(o)) holder = h;
    if (!holder) holder = new RecentColorsHolder(app);
    return holder->colors;
}

class VaultInkStorage final : public InkCanvasStorage {
public:
    explicit VaultInkStorage(std::weak_ptr<VaultSession> session) : session_(std::move(session)) {}

    QString schedule(const QString& noteId, const std::optional<QString>& blobId, const QList<InkStroke>& strokes,
                     const QList<InkEntity>& entities) override {
        const std::shared_ptr<VaultSession> s = session_.lock();
        if (!s) {
            // The vault closed under the drawing: the change stays on screen only.
            qCWarning(lcInkStorage) << "drawing not saved: the vault is closed";
            return blobId.value_or(QString());
        }
        return s->ink().schedule(noteId, blobId, strokes, entities);
    }

    void load(const QString& noteId, const QString& blobId, std::function<void(InkLoadOutcome)> done) override {
        run(session_, noteId, blobId, std::move(done));
    }

    void flush(const QString& noteId, const QString& blobId) override { flushOver(session_, noteId, blobId); }

    InkRecentColors* recentColors() override { return &appRecentColors(); }

private:
    static QCoro::Task<void> run(std::weak_ptr<VaultSession> weak, QString noteId, QString blobId,
                                 std::function<void(InkLoadOutcome)> done) {
        const std::shared_ptr<VaultSession> s = weak.lock();
        if (!s) {
            done(InkLoadOutcome{.error = QStringLiteral("the vault is closed")});
            co_return;
        }
        InkStrokeStore* store = &s->ink();
        const InkLoadResult result = co_await store->load(noteId, blobId);
        InkLoadOutcome out;
        if (const auto* loaded = std::get_if<InkLoadResultLoaded>(&result)) {
            out.phase = InkLoadPhase::ready;
            out.strokes = loaded->strokes;
            out.entities = loaded->entities;
        } else if (std::holds_alternative<InkLoadResultLocked>(result)) {
            out.phase = InkLoadPhase::locked;
        } else {
            out.phase = InkLoadPhase::error;
            out.error = std::get<InkLoadResultError>(result).error;
        }
        done(std::move(out));
    }

    static QCoro::Task<void> flushOver(std::weak_ptr<VaultSession> weak, QString noteId, QString blobId) {
        const std::shared_ptr<VaultSession> s = weak.lock();
        if (!s) co_return;
        if (!co_await s->ink().flush(noteId, blobId))
            qCWarning(lcInkStorage) << "a drawing's save is still waiting after a flush";
    }

    std::weak_ptr<VaultSession> session_;
};

}  // namespace

std::shared_ptr<InkCanvasStorage> vaultInkStorage(std::weak_ptr<VaultSession> session) {
    return std::make_shared<VaultInkStorage>(std::move(session));
}

}  // namespace skerrow
