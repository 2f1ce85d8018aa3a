#pragma once

// The diagnostic package: one ZIP archive a user can send to support, holding the
// application and system facts, the open vault's counts, the index, migration and
// sync state, the recent errors and the vault's storage log. Every text line it
// ships passes through the diagnostic log's redaction; it holds no note content,
// no titles and no paths (the vault path only as a salted hash).

#include "core/migration/migration_service.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class DiagnosticService {
public:
    static DiagnosticService& instance();

    // The archive's bytes for the vault at root. A failure of one collector is
    // reported inside its own entry; only the archive encoding itself can fail.
    QCoro::Task<QByteArray> buildPackageBytes(QString vaultRoot);
    // "diagnostic_<time stamp with ':' and '.' replaced by '-'>.zip".
    static QString defaultPackageFileName();

    json::Object collectSystemInfo() const;
    QCoro::Task<json::Object> collectVaultMeta(QString vaultRoot) const;
    json::Object collectIndexStatus() const;
    QCoro::Task<json::Object> collectMigrationInfo() const;
    // The sync state of the vault at vaultPath.
    json::Object collectSyncStatus(const QString& vaultPath) const;

    // The state of the derived index, given by that service once it runs; until then
    // the index counts as not initialised.
    using IndexStatusProvider = std::function<json::Object()>;
    void setIndexStatusProvider(IndexStatusProvider provider) { indexStatus_ = std::move(provider); }
    // The number of notes not in the trash of the open vault (StateError when none is open),
    // given by the layer owning the vault's store; until then no vault counts as open.
    using NoteCountProvider = std::function<QCoro::Task<qint64>()>;
    void setNoteCountProvider(NoteCountProvider provider) { noteCount_ = std::move(provider); }
    // The open vault's migration status (its session installs it); StateError without a vault.
    using MigrationStatusProvider = std::function<QCoro::Task<MigrationStatus>()>;
    void setMigrationStatusProvider(MigrationStatusProvider provider) { migrationStatus_ = std::move(provider); }

    // A stable hash of the vault path under this installation's own random salt, in
    // lower-case hexadecimal: support can tell vaults apart, nobody can test a guess.
    static QString vaultPathHash(const QString& vaultRoot);
    // Two-space indented JSON text, members in order.
    static QByteArray prettyJson(const json::Value& value);
    // Redacts every line of a text.
    static QByteArray redactLines(const QByteArray& utf8);

private:
    DiagnosticService() = default;
    IndexStatusProvider indexStatus_;
    NoteCountProvider noteCount_;
    MigrationStatusProvider migrationStatus_;
};

}  // namespace skerrow
