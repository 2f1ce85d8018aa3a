#pragma once

// The vault's side of the derived index: the callbacks that bind the derived
// service to the open vault's store, the note loader (its conversions into index
// documents are core/document/doc_conversions), and the upkeep when a vault is opened (the
// vault session runs it).

#include "core/derived/derived_service.h"
#include "utils/json.h"

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class EncryptedRepo;
class VaultSession;

class VaultDerivedIndex {
public:
    enum class Upkeep {
        loaded,     // the stored index holds exactly the notes to index
        refreshed,  // notes changed since it was saved were derived again
        rebuilding, // a rebuild was started (no stored index or an empty one, a damaged one, or one of other notes)
    };

    // Callbacks bound to the session's store. Once the store is no longer the one its file
    // service holds (the session closed, or another store was put in) they refuse with
    // "FileService not initialized" (reader, writer) or give nothing (loaders), so one vault's
    // index is never read from or written into another. They hold the session weakly.
    static DerivedService::Callbacks callbacksFor(VaultSession& session, std::shared_ptr<EncryptedRepo> repo);

    // Binds the session's derived service to the store (the previous vault's index, timers and
    // pending work are dropped) and brings the loaded index up to date. A rebuild is awaited
    // only when waitForRebuild is set; the application lets it run.
    static QCoro::Task<Upkeep> initDerivedServices(VaultSession& session, std::shared_ptr<EncryptedRepo> repo,
                                                   bool waitForRebuild = false);

    // The note's index document, or nothing when it must not be indexed (unknown, trashed,
    // locked by a note password, or unreadable) or the session no longer holds the store.
    // Never fails.
    static QCoro::Task<std::optional<json::Object>> loadIndexDocument(std::weak_ptr<VaultSession> session,
                                                                      std::shared_ptr<EncryptedRepo> repo,
                                                                      QString noteId);

    // The index document of a primary document just written, or nothing when the note must not
    // be indexed (unknown, trashed, locked by a note password). Links and tags are named by the
    // session's resolver and tag service. Never fails.
    static std::optional<json::Object> indexDocumentOf(VaultSession& session, EncryptedRepo& repo, const QString& noteId,
                                                       const json::Object& primaryDocument);
};

}  // namespace skerrow
