#pragma once

// Turns the open vault's legacy notes ("<id>.md.enc") into primary documents through the
// session's note door, for real or as a dry run, and records every run as a report in
// "<vault>/.migration". The legacy file is never changed or deleted. One run at a time: a
// second one while one runs is refused. The notes are decrypted, converted and sealed on
// workers, a batch at a time, and written in list order.

#include "core/migration/migration_report.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class VaultSession;

// {"root": ["_raw_md"], "blocks": {"_raw_md": {"id", "type": "raw", "content": {"raw_kind":
// "markdown", "raw"}, "attrs": {}}}} of a legacy note's text without its front matter.
json::Object legacyBodyDocument(const QString& legacyText);
// Lower-case hex SHA-256 of that object's compact text.
QString legacyDocumentHash(const json::Object& body);

class NoteMigration {
public:
    // Before each note: its position from 1, the count, its id and title.
    using Progress = std::function<void(int position, int total, const QString& noteId, const QString& title)>;
    // The note password entered in this session, or none.
    using NotePasswords = std::function<std::optional<QString>(const QString& noteId)>;

    // Made by the vault's session; its runs are that vault's (one at a time there).
    NoteMigration() = default;
    NoteMigration(const NoteMigration&) = delete;
    NoteMigration& operator=(const NoteMigration&) = delete;

    bool running() const { return running_; }
    // Asks the running migrateAll to stop before its next note: the notes written stay written,
    // the rest are reported as not migrated. A run also stops when the vault locks or closes.
    void cancel() { cancelled_ = running_; }
    // StateError "Migration already in progress" while a run goes on. The report is saved
    // before it is returned; a report that cannot be written raises after the flag is cleared.
    QCoro::Task<MigrationReport> migrateAll(std::shared_ptr<VaultSession> session, bool dryRun, Progress progress = {},
                                            NotePasswords passwords = {});
    QCoro::Task<NoteMigrationResult> migrateNote(std::shared_ptr<VaultSession> session, QString noteId, bool dryRun,
                                                 std::optional<QString> notePassword);

private:
    bool running_ = false;
    bool cancelled_ = false;
};

}  // namespace skerrow
