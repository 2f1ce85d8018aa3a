#include "core/sticker/material_library_service.h"

#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("MaterialLibrary");
const QString kProbeEntry = QStringLiteral("material_library_probe_v1");
}  // namespace

MaterialLibraryService& MaterialLibraryService::instance() {
    static MaterialLibraryService service(CredentialStore::instance());
    return service;
}

MaterialLibraryService::MaterialLibraryService(CredentialStore& credentials) : credentials_(credentials) {}

QString MaterialLibraryService::indexFile() const { return folder_ + QStringLiteral("/.index.json.enc"); }
QString MaterialLibraryService::blobFolder() const { return folder_ + QStringLiteral("/blobs"); }

QCoro::Task<bool> MaterialLibraryService::cipherAvailable() {
    try {
        co_await credentials_.write(kProbeEntry, QStringLiteral("ok"));
        const std::optional<QString> back = co_await credentials_.read(kProbeEntry);
        co_await credentials_.remove(kProbeEntry);
        if (back == QStringLiteral("ok")) co_return true;
        log::info(QStringLiteral("MaterialLibraryCipher"),
                  QStringLiteral("secure storage probe returned: %1 — disabled")
                      .arg(back ? QStringLiteral("unexpected") : QStringLiteral("null")));
    } catch (const CredentialStoreUnavailable& e) {
        log::info(QStringLiteral("MaterialLibraryCipher"), QStringLiteral("secure storage unavailable: ") + e.message());
    }
    co_return false;
}

QCoro::Task<bool> MaterialLibraryService::init() {
    if (result_) co_return bool(*result_);
    if (started_) co_return bool(enabled_);  // a call while the first is still running
    started_ = true;
    const bool available = co_await cipherAvailable();
    if (!available) {
        log::info(kTag, QStringLiteral("cipher unavailable — service disabled"));
        result_ = false;
        co_return false;
    }
    try {
        const QString folder = AppPaths::appDataDir() + QStringLiteral("/material_library");
        fileio::ensureDir(folder);
        fileio::ensureDir(folder + QStringLiteral("/blobs"));
        folder_ = folder;
        enabled_ = true;
        log::info(kTag, QStringLiteral("initialized at ") + folder);
    } catch (const AppError& e) {
        log::info(kTag, QStringLiteral("init failed: ") + e.message());
    }
    result_ = enabled_;
    co_return bool(enabled_);
}

}  // namespace skerrow
