#pragma once

// Files from outside turned into notes of the open vault. Text and Markdown come in as they
// are, HTML as Markdown; Word, PowerPoint and PDF files are named as accepted but wait for
// their converters, and each is refused with a message of its own, as the older .doc and .ppt
// formats are. Every file is outside input: it must be a regular file of at most
// kMaxImportBytes, and nothing it refers to (images, links) is fetched or read.

#include "utils/app_api.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class VaultSession;

namespace docimport {

inline constexpr qint64 kMaxImportBytes = 32 * 1024 * 1024;

// ".txt", ".md", ".html", ".htm", ".docx", ".doc", ".pdf", ".pptx", ".ppt", case ignored.
SKERROW_APP_API bool isSupportedImportFile(const QString& path);

// The Markdown of a file's bytes by its extension; none when this build cannot convert it.
// Throws ArgumentError with the user's message for the older Office formats.
SKERROW_APP_API std::optional<QString> toMarkdown(const QString& path, const QByteArray& bytes);

struct ImportReport {
    QStringList noteIds;    // the notes made, in the order of the files
    QStringList messages;   // one per file that was refused, for the user
};

// Imports the files in order: each that exists, is readable and gives text becomes a note
// titled with the file's base name and tagged "Imported" ("导入"); the others are skipped
// (logged, and told in the report when the user can act on it).
SKERROW_APP_API QCoro::Task<ImportReport> importFiles(std::shared_ptr<VaultSession> session, QStringList paths);

}  // namespace docimport
}  // namespace skerrow
