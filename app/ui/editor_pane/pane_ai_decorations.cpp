#include "ui/editor_pane/pane_ai_decorations.h"

#include "core/ai/ai_service.h"
#include "core/ai/decoration/decoration_suggester.h"
#include "core/ai/decoration/image_sticker_generator.h"
#include "core/decoration/decoration_materializer.h"
#include "models/note_model.h"
#include "core/sticker/material_library_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "ui/editor_pane/pane_decorations.h"

#include "utils/errors.h"

namespace skerrow {

namespace {

// The readable library stickers that lack their vault copy get it and its hash; every other
// element, unreadable ones included, stays as stored.
QCoro::Task<json::Array> materialized(json::Array list, std::weak_ptr<EncryptedRepo> repo) {
    QList<Decoration> lacking;
    for (const json::Value& v : list) {
        if (!v.is_object()) continue;
        try {
            const Decoration d = Decoration::fromJson(v.as_object());
            if (DecorationMaterializer::needsMaterializing(d)) lacking.append(d);
        } catch (const std::exception&) {
        }
    }
    if (lacking.isEmpty()) co_return list;
    auto running = DecorationMaterializer::materializeInsertedUserStickers(lacking, true, libraryMaterializerSources(repo));
    const MaterializeResult result = co_await std::move(running);
    if (!result.changed) co_return list;
    for (const Decoration& d : result.decorations) {
        if (DecorationMaterializer::needsMaterializing(d)) continue;
        for (json::Value& v : list) {
            if (!v.is_object()) continue;
            try {
                if (Decoration::fromJson(v.as_object()).id == d.id) {
                    v = d.toJson();
                    break;
                }
            } catch (const std::exception&) {
            }
        }
    }
    co_return list;
}

// The list with the library stickers' vault copies.
QCoro::Task<json::Array> withCopies(json::Array list, std::weak_ptr<VaultSession> session) {
    const std::shared_ptr<VaultSession> s = session.lock();
    if (!s || !s->isOpen()) throw AppError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    json::Array written = co_await materialized(std::move(list), s->storeShared());
    co_return written;
}

QCoro::Task<json::Array> suggested(QString text, int count, QString kind, QString title, bool mayUseAi) {
    DecorationSuggester suggester(AiService::instance());
    auto asking = suggester.suggest(std::move(text), count, std::nullopt, migrateKind(kind), std::move(title), mayUseAi);
    const QList<DecorationSuggestion> found = co_await std::move(asking);
    json::Array out;
    for (const DecorationSuggestion& s : found) out.push_back(s.toJson());
    co_return out;
}

QCoro::Task<ActionStickerBatch> generated(int count, QString prompt) {
    MaterialLibraryService& library = MaterialLibraryService::instance();
    auto starting = library.init();
    const bool ready = co_await std::move(starting);
    if (!ready) co_return ActionStickerBatch{0, count, QStringLiteral("library_unavailable")};
    auto generator = std::make_shared<ImageStickerGenerator>(AiService::instance(), library);
    auto running = generator->generate(count, std::move(prompt));
    const ImageStickerResult r = co_await std::move(running);
    co_return ActionStickerBatch{r.successCount, r.requestedCount, r.error};
}

}  // namespace

void fillDecorationServices(ActionServices& services, std::weak_ptr<VaultSession> session) {
    // The library stickers among the decorations written get their vault copy first.
    services.withStickerCopies = [session](json::Array list) { return withCopies(std::move(list), session); };
    services.suggestDecorations = [](QString text, int count, QString kind, QString title, bool mayUseAi) {
        return suggested(std::move(text), count, std::move(kind), std::move(title), mayUseAi);
    };
    services.generateStickers = [](int count, QString prompt) { return generated(count, std::move(prompt)); };
}

}  // namespace skerrow
