#pragma once

// Exports of one note without a dialog ("headless"), into the user's Downloads folder, through
// the export service: Markdown, Word and the vector PDF. HTML has no writer yet; asking for it
// fails with a message saying so.

#include "utils/app_api.h"

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "export/export_context.h"
#include "export/service/export_service.h"

namespace skerrow {
class VaultSession;
}

namespace skerrow::tabs {

enum class HeadlessFormat { pdf, doc, html, markdownFolder };

// "pdf"; "docx", "word", "doc"; "html"; "markdown", "md" (any case); anything else is pdf.
SKERROW_APP_API HeadlessFormat headlessFormat(const QString& name);
// ".pdf", ".docx", ".html", ".md".
SKERROW_APP_API QString headlessExtension(HeadlessFormat format);
// The title with < > : " / \ | ? * and control characters as "_", trimmed; the note id when
// nothing usable is left ("", ".", "..").
SKERROW_APP_API QString exportBaseName(const QString& title, const QString& noteId);
// base + extension in the folder, or "base (1)", "base (2)", ... when that name is taken.
SKERROW_APP_API QString freeExportPath(const QString& folder, const QString& base, const QString& extension);
// The user's Downloads folder (the platform's, else $HOME/Downloads), created when missing.
SKERROW_APP_API QString downloadsFolder();

// The note's text as Markdown: its primary document's blocks, else its stored Markdown; a note
// with its own password is read with the one given (else the one cached this session). The
// trash is read as well.
SKERROW_APP_API QCoro::Task<QString> noteMarkdown(std::shared_ptr<VaultSession> session, QString noteId,
                                                  std::optional<QString> notePassword = std::nullopt);

// The export loaders over the session's note door, attachments and index records. They never
// prompt: a note locked by its own password fails with the door's "Note password required"
// unless its password is cached this session.
SKERROW_APP_API ExportContextBuilder exportContextFor(std::shared_ptr<VaultSession> session, QStringList noteIds,
                                                      ExportFormat format);
// Table formulas and ink pictures for the converter, from the engines that own them.
SKERROW_APP_API exporting::ConverterHooks exportConverterHooks();
// A service with the converter hooks and the writers built so far: the vector PDF, Markdown
// (folder and ZIP), the notes package and Word (diagrams from the diagram service).
SKERROW_APP_API ExportService makeExportService();
SKERROW_APP_API ExportFormat exportFormatOf(HeadlessFormat format);

// Writes the note in the format into the folder under a free name; the path written. A note
// locked by its own password fails with the note door's message, without a prompt.
SKERROW_APP_API QCoro::Task<QString> headlessExportNote(std::shared_ptr<VaultSession> session, QString noteId,
                                                        QString formatName, QString folder);

}  // namespace skerrow::tabs
