#pragma once

// Outside documents become notes of the open vault: text, Markdown, HTML (through the paste's
// converter), DOCX and PPTX (read from their XML), PDF (its text). Files are read and parsed on
// a worker within size bounds; a file that does not parse is counted as failed and creates no
// note. The import command and the drop of files on the window both call importDocuments.

#include "import/document_parsers.h"
#include "markdown/markdown_reader.h"
#include "services/imports/bounded_zip.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {
class VaultSession;
}

namespace skerrow::imports {

struct DocumentLimits {
    qint64 maxTextBytes = 64LL * 1024 * 1024;   // .txt, .md, .html
    qint64 maxFileBytes = 256LL * 1024 * 1024;  // .docx, .pptx, .pdf
    // DOCX and PPTX: every entry is inflated within its bound, never beyond it.
    ZipLimits zip{.maxArchiveBytes = 256LL * 1024 * 1024,
                  .maxEntries = 20000,
                  .maxUncompressedBytes = 512LL * 1024 * 1024,
                  .maxEntryBytes = 64LL * 1024 * 1024};
    qint64 maxXmlPartBytes = 64LL * 1024 * 1024;  // one XML part (the body, a slide, relationships)
    qint64 maxImageBytes = 64LL * 1024 * 1024;    // one embedded image
    int maxPdfPages = 5000;
    // The note's text, as a notes package caps it.
    qint64 maxMarkdownChars = 16LL * 1024 * 1024;
};

// The nine extensions the picker offers and the drop accepts.
QStringList supportedImportExtensions();
bool isSupportedImportFile(const QString& path);

// A file that cannot be imported; the message is the user's.
class DocumentImportError : public std::runtime_error {
public:
    explicit DocumentImportError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// The converters over files within the limits (any thread): the package read through the
// bounded ZIP reader, then the document parsers. They throw DocumentImportError for a damaged
// or refused file (a bomb, an entry leaving its bounds, a part too large).
DocumentParseResult parseDocx(const QString& path, const DocumentLimits& limits = {});
DocumentParseResult parsePptx(const QString& path, const DocumentLimits& limits = {});
DocumentParseResult parsePdf(const QString& path, const DocumentLimits& limits = {});
DocumentParseResult parseHtml(const QByteArray& html);
// One file read and converted by its extension; an empty markdown when the file holds nothing.
DocumentParseResult parseDocumentFile(const QString& path, const DocumentLimits& limits = {});

// A Markdown text as the editor reads it into a note: the blocks of the editor's Markdown reader
// ("<details>" a collapsible block, "![[x]]" an embed) and, when frontMatter is set, the header
// fields of a leading front matter, which is then no part of the body.
struct MarkdownNote {
    json::Object body;  // a note document's body
    markdown::TableCuts tableCuts;  // what the reader cut of the text's tables
    std::optional<QString> subtitle;
    std::optional<QString> authorLine;
    std::optional<QString> abstractText;
    QStringList aliases;
};
MarkdownNote readMarkdownNote(const QString& markdown, bool frontMatter);
// A note document's body of these blocks, in order (doc::bodyOf), and the inline formula member;
// a block without an id or with one taken before is left out.
json::Object documentBody(std::vector<json::Object> blocks);

// The imported note's title: the file's base name trimmed, else "<yyyy-MM-dd HH:mm> (Imported)".
QString importedNoteTitle(const QString& path, qint64 nowMs);

struct DocumentImportOutcome {
    QString path;
    enum class Kind { created, skipped, failed } kind = Kind::skipped;
    QString noteId;   // created
    QString message;  // failed, or skipped for holding no text: why
    QString notice;   // created: what the note left out of the file (a table cut), the user's words
};

struct DocumentImportReport {
    std::vector<DocumentImportOutcome> files;
    int succeeded() const;
    int failed() const;
    QStringList createdIds() const;
};

// Imports the files one after the other into the session's vault: parsed and read into blocks
// on a worker, each stored through the note catalogue as a new note with its document, tagged
// "Imported" / "导入", with its images as attachments. A missing or empty file is skipped (one
// without text says so in its message, a PDF of scanned pages among them); a
// ".doc"/".ppt" file, a damaged one or one beyond the bounds fails; a file imported without
// part of it (a table cut at the cell limit) says so in its outcome's notice. Progress is told
// after each file (done, total).
QCoro::Task<DocumentImportReport> importDocuments(std::shared_ptr<VaultSession> session, QStringList paths,
                                                  DocumentLimits limits = {},
                                                  std::function<void(int, int)> progress = {});

}  // namespace skerrow::imports
