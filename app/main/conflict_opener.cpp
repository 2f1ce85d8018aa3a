#include "main/conflict_opener.h"

#include "core/sync/conflict_store.h"
#include "core/sync/sync_controller.h"
#include "core/sync/vault_sync_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "ui/sync/conflict_manager_dialog.h"

#include <QFileInfo>

namespace skerrow {

std::shared_ptr<ConflictStore> conflictStoreFor(const VaultCentreHost::Page& page) {
    const std::shared_ptr<VaultSession> s = page.session();
    if (!s) return nullptr;
    const QString vault = s->vaultPath();
    auto* real = dynamic_cast<VaultSyncController*>(page.syncController());
    if (real && real->activeService()) {
        const std::shared_ptr<ConflictStore>& running = real->activeService()->conflicts();
        if (running && QFileInfo(running->vaultDir()).canonicalFilePath() == QFileInfo(vault).canonicalFilePath())
            return running;
    }
    return std::make_shared<ConflictStore>(vault);
}

QCoro::Task<void> openConflictManager(VaultCentreHost::Page& page) {
    VaultCentreHost::Page* const host = &page;
    std::shared_ptr<ConflictStore> store = conflictStoreFor(page);
    const std::shared_ptr<VaultSession> s = page.session();
    if (!store || !s) co_return;
    const std::weak_ptr<VaultSession> weak = s;
    auto titleFor = [weak](const QString& noteId) {
        const std::shared_ptr<VaultSession> open = weak.lock();
        const std::optional<IndexRecord> r = open && open->isOpen() ? open->store().findRecord(noteId) : std::nullopt;
        return r && !r->title.trimmed().isEmpty() ? r->title : noteId;
    };
    // The page outlives its dialogs.
    auto onResolved = [host] {
        if (SyncController* sync = host->syncController()) sync->refreshConflictPaths();
    };
    co_await ConflictManagerDialog::open(host->widget(), std::move(store), weak, std::move(onResolved),
                                         std::move(titleFor));
}

}  // namespace skerrow
