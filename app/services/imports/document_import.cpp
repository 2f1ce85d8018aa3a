#include "services/imports/document_import.h"

#include "config/s.h"
#include "core/paste/html_to_markdown.h"
#include "markdown/markdown_reader.h"
#include "models/document/document_body.h"
#include "models/document/draft_document.h"
#include "services/imports/pdf_reader_driver.h"
#include "services/notes/legacy_note_text.h"
#include "services/session/note_catalogue.h"
#include "services/notes/note_api_operations.h"
#include "services/store/enc_store.h"
#include "models/primary_note_document.h"
#include "core/tags/tag_service_v2.h"
#include "services/session/vault_session.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>

namespace skerrow::imports {

namespace {

const QString kTag = QStringLiteral("Import");

DocumentImportError damaged(const QString& what) {
    return DocumentImportError(localized(QStringLiteral("%1 is damaged or cannot be read"), QStringLiteral("%1 已损坏或无法读取"))
                                   .arg(what));
}

QByteArray readBounded(const QString& path, qint64 max) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DocumentImportError(localized(QStringLiteral("Cannot read the file"), QStringLiteral("无法读取文件")));
    if (f.size() > max)
        throw DocumentImportError(localized(QStringLiteral("File too large (over %1)"), QStringLiteral("文件过大（超过 %1）"))
                                      .arg(sizeText(max)));
    QByteArray bytes = f.read(max + 1);
    if (bytes.size() > max)
        throw DocumentImportError(localized(QStringLiteral("File too large (over %1)"), QStringLiteral("文件过大（超过 %1）"))
                                      .arg(sizeText(max)));
    return bytes;
}

void checkFileSize(const QString& path, qint64 max) {
    if (QFileInfo(path).size() > max)
        throw DocumentImportError(localized(QStringLiteral("File too large (over %1)"), QStringLiteral("文件过大（超过 %1）"))
                                      .arg(sizeText(max)));
}

// The package's parts through the bounded reader: an XML part beyond its bound fails the file,
// a picture beyond its bound is left out (the text is still worth having).
class BoundedParts final : public PackageParts {
public:
    BoundedParts(BoundedZip& zip, const DocumentLimits& limits) : zip_(zip), limits_(limits) {}
    QStringList fileNames() const override {
        QStringList names;
        for (const ZipEntryInfo& e : zip_.entries())
            if (!e.isDir) names << e.name;
        return names;
    }
    std::optional<QByteArray> read(const QString& name) override {
        const bool xml = name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"));
        try {
            return zip_.read(name, xml ? limits_.maxXmlPartBytes : limits_.maxImageBytes);
        } catch (const EntryTooLargeError& e) {
            if (xml) throw;
            log::info(kTag, QStringLiteral("[Import] Image left out: ") + e.message());
            return std::nullopt;
        }
    }

private:
    BoundedZip& zip_;
    const DocumentLimits& limits_;
};

DocumentImportError tooLarge(const DocumentLimits& limits) {
    return DocumentImportError(localized(QStringLiteral("Document text too large (over %1)"), QStringLiteral("文档文本过大（超过 %1）"))
                                   .arg(sizeText(limits.maxMarkdownChars)));
}

void checkMarkdownSize(const QString& md, const DocumentLimits& limits) {
    if (md.size() > limits.maxMarkdownChars) throw tooLarge(limits);
}

DocumentImportError refused(const DocumentRefused& e, const DocumentLimits& limits) {
    if (e.reason() == DocumentRefused::Reason::tooLarge) return tooLarge(limits);
    return DocumentImportError(localized(QStringLiteral("The document is nested too deeply (deeper than the limit of %1)"),
                                         QStringLiteral("文档嵌套过深（超过 %1 层）"))
                                   .arg(kMaxXmlDepth));
}

}  // namespace

QStringList supportedImportExtensions() {
    return {QStringLiteral("txt"),  QStringLiteral("md"),  QStringLiteral("html"),
            QStringLiteral("htm"),  QStringLiteral("docx"), QStringLiteral("doc"),
            QStringLiteral("pdf"),  QStringLiteral("pptx"), QStringLiteral("ppt")};
}

bool isSupportedImportFile(const QString& path) {
    return supportedImportExtensions().contains(QFileInfo(path).suffix().toLower());
}

DocumentParseResult parseDocx(const QString& path, const DocumentLimits& limits) {
    checkFileSize(path, limits.maxFileBytes);
    try {
        BoundedZip zip(path, limits.zip);
        BoundedParts parts(zip, limits);
        std::optional<DocumentParseResult> result = parseDocxToMarkdown(parts, limits.maxMarkdownChars);
        if (!result) throw damaged(QStringLiteral("Word"));
        checkMarkdownSize(result->markdown, limits);
        return std::move(*result);
    } catch (const ArchiveError& e) {
        throw DocumentImportError(e.message());
    } catch (const DocumentRefused& e) {
        throw refused(e, limits);
    }
}

DocumentParseResult parsePptx(const QString& path, const DocumentLimits& limits) {
    checkFileSize(path, limits.maxFileBytes);
    const QString what = QStringLiteral("PowerPoint");
    try {
        BoundedZip zip(path, limits.zip);
        BoundedParts parts(zip, limits);
        const QStringList names = parts.fileNames();
        const bool slides = std::any_of(names.begin(), names.end(), [](const QString& n) {
            return n.startsWith(QLatin1String("ppt/slides/slide")) && n.endsWith(QLatin1String(".xml"));
        });
        if (!slides && !zip.contains(QStringLiteral("ppt/presentation.xml"))) throw damaged(what);
        std::optional<DocumentParseResult> result = parsePptxToMarkdown(parts, limits.maxMarkdownChars);
        if (!result) throw damaged(what);
        checkMarkdownSize(result->markdown, limits);
        return std::move(*result);
    } catch (const ArchiveError& e) {
        throw DocumentImportError(e.message());
    } catch (const DocumentRefused& e) {
        throw refused(e, limits);
    }
}

DocumentParseResult parsePdf(const QString& path, const DocumentLimits& limits) {
    checkFileSize(path, limits.maxFileBytes);
    const PdfTextReader read = pdfTextReader();
    struct Pages {
        QStringList pages;
        qint64 chars = 0;
        qint64 maxChars = 0;
        bool tooLarge = false;
        bool failed = false;
    } pages{{}, 0, limits.maxMarkdownChars};
    const PdfPageSink sink = [](void* context, const char16_t* text, std::size_t length) -> int {
        auto* p = static_cast<Pages*>(context);
        try {
            p->pages << QStringView(text, qsizetype(length)).toString();
            p->chars += qint64(length) + 2;
        } catch (...) {  // never through the module's frames
            p->failed = true;
            return 1;
        }
        if (p->chars <= p->maxChars) return 0;
        p->tooLarge = true;
        return 1;
    };
    switch (read(path.toUtf8().constData(), limits.maxPdfPages, sink, &pages)) {
    case kPdfRead: break;
    case kPdfLocked:
        throw DocumentImportError(localized(QStringLiteral("The PDF is password-protected"), QStringLiteral("PDF 受密码保护")));
    case kPdfTooManyPages:
        throw DocumentImportError(localized(QStringLiteral("PDF has too many pages (over %1)"), QStringLiteral("PDF 页数过多（超过 %1）"))
                                      .arg(limits.maxPdfPages));
    case kPdfStopped:
        if (pages.tooLarge)
            throw DocumentImportError(localized(QStringLiteral("Document text too large"), QStringLiteral("文档文本过大")));
        if (pages.failed) throw std::bad_alloc();
        throw damaged(QStringLiteral("PDF"));
    default: throw damaged(QStringLiteral("PDF"));
    }
    return {cleanPdfText(pages.pages), {}};
}

DocumentParseResult parseHtml(const QByteArray& html) {
    paste::HtmlConversion conv;
    try {
        conv = paste::convertHtml(html);
    } catch (const std::exception& e) {
        throw DocumentImportError(errorText(e));
    }
    DocumentParseResult result;
    std::vector<paste::ImageOutcome> outcomes;
    static const QRegularExpression dataUri(QStringLiteral("^data:image/([a-zA-Z0-9.+-]+);base64,(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    for (const paste::PastedImage& img : conv.images) {
        paste::ImageOutcome o;
        const QRegularExpressionMatch m = dataUri.match(img.source);
        if (m.hasMatch()) {
            const QByteArray bytes = QByteArray::fromBase64(m.captured(2).toLatin1());
            QString ext = m.captured(1).toLower();
            if (ext == QLatin1String("jpeg")) ext = QStringLiteral("jpg");
            if (ext == QLatin1String("svg+xml")) ext = QStringLiteral("svg");
            const QString name = QStringLiteral("imported_img_%1.%2").arg(result.images.size() + 1).arg(ext);
            result.images.push_back({name, bytes});
            o.resourceAddress = QStringLiteral("att://") + name;
        } else {
            o.keep = true;
        }
        outcomes.push_back(o);
    }
    const std::vector<std::vector<markdown::MergeRegion>> merges = conv.merges;
    result.markdown = paste::conversionMarkdown(std::move(conv), outcomes);
    // The writer spells stored images in their exported form; the note keeps "att://".
    for (const ExtractedImage& img : result.images)
        result.markdown.replace(QStringLiteral("(qv://asset/") + img.name + QLatin1Char(')'),
                                QStringLiteral("(att://") + img.name + QLatin1Char(')'));
    // Read back as a paste of the same HTML is.
    doc::NodeIdSource ids;
    result.blocks = paste::readPastedMarkdown(result.markdown, merges, ids);
    return result;
}

namespace {

DocumentParseResult parseByExtension(const QString& path, const DocumentLimits& limits) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("txt") || ext == QLatin1String("md"))
        return {QString::fromUtf8(readBounded(path, limits.maxTextBytes)), {}};
    if (ext == QLatin1String("html") || ext == QLatin1String("htm")) return parseHtml(readBounded(path, limits.maxTextBytes));
    if (ext == QLatin1String("docx")) return parseDocx(path, limits);
    if (ext == QLatin1String("pptx")) return parsePptx(path, limits);
    if (ext == QLatin1String("pdf")) return parsePdf(path, limits);
    return {};
}

}  // namespace

DocumentParseResult parseDocumentFile(const QString& path, const DocumentLimits& limits) {
    DocumentParseResult result = parseByExtension(path, limits);
    // Whatever the format, the note's text stays within the cap.
    checkMarkdownSize(result.markdown, limits);
    return result;
}

namespace {

// A front matter value without the quotes YAML allows around it, and with their escapes read
// (the export writes "C:\\new" for a backslash): "''" in single quotes, "\\", "\"", "\n",
// "\t", "\r", "\0", "\xNN" and "\uNNNN" in double ones.
QString unquoted(QString value) {
    value = value.trimmed();
    if (value.size() < 2 || (value.front() != QLatin1Char('"') && value.front() != QLatin1Char('\'')) || value.back() != value.front())
        return value;
    const QString inner = value.mid(1, value.size() - 2);
    if (value.front() == QLatin1Char('\'')) return QString(inner).replace(QStringLiteral("''"), QStringLiteral("'")).trimmed();
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] != QLatin1Char('\\') || i + 1 >= inner.size()) {
            out += inner[i];
            continue;
        }
        const QChar e = inner[++i];
        const int digits = e == u'x' ? 2 : e == u'u' ? 4 : 0;
        bool ok = false;
        const uint code = digits > 0 ? inner.mid(i + 1, digits).toUInt(&ok, 16) : 0;
        if (digits > 0 && ok && i + digits < inner.size()) {
            out += QChar(char16_t(code));
            i += digits;
        } else if (e == u'n') {
            out += QLatin1Char('\n');
        } else if (e == u't') {
            out += QLatin1Char('\t');
        } else if (e == u'r') {
            out += QLatin1Char('\r');
        } else if (e == u'0') {
            out += QChar(0);
        } else {
            out += e;  // "\\", "\"" and the rest stand for themselves
        }
    }
    return out.trimmed();
}

// "[a, "b"]" as its items; nothing for another form.
QStringList listValue(const QString& value) {
    const QString v = value.trimmed();
    if (!v.startsWith(QLatin1Char('[')) || !v.endsWith(QLatin1Char(']'))) return {};
    QStringList out;
    for (const QString& item : v.mid(1, v.size() - 2).split(QLatin1Char(',')))
        if (const QString clean = unquoted(item); !clean.isEmpty()) out << clean;
    return out;
}

}  // namespace

MarkdownNote readMarkdownNote(const QString& markdown, bool frontMatter) {
    MarkdownNote out;
    QString body = markdown;
    if (frontMatter) {
        // The keys the note's own front matter uses; title and tags are the import's.
        const FrontMatterSplit split = LegacyNoteText::splitFrontMatter(markdown);
        if (split.frontMatter) {
            body = split.body;
            static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
            for (const QString& line : split.frontMatter->split(breaks)) {
                const qsizetype colon = line.indexOf(QLatin1Char(':'));
                if (colon <= 0) continue;
                const QString key = line.left(colon).trimmed().toLower();
                const QString value = unquoted(line.mid(colon + 1));
                if (value.isEmpty()) continue;
                if (key == QLatin1String("subtitle"))
                    out.subtitle = value;
                else if (key == QLatin1String("author_line"))
                    out.authorLine = value;
                else if (key == QLatin1String("abstract_text"))
                    out.abstractText = value;
                else if (key == QLatin1String("aliases"))
                    out.aliases = listValue(value);
            }
        }
    }
    doc::NodeIdSource ids;
    out.body = documentBody(markdown::readMarkdown(body, ids, out.tableCuts).objects());
    return out;
}

json::Object documentBody(std::vector<json::Object> blocks) {
    std::vector<json::Object> kept;
    kept.reserve(blocks.size());
    QSet<QString> taken;
    for (json::Object& block : blocks) {
        const QString id = doc::blockId(block);
        if (id.isEmpty() || taken.contains(id)) continue;
        taken.insert(id);
        kept.push_back(std::move(block));
    }
    json::Object body = doc::bodyOf(std::move(kept));
    // As the editor's own documents say: inline formulas are spans, a "$" in a text is a dollar.
    body[doc::kInlineMathMember] = doc::kInlineMathSpans;
    return body;
}

QString importedNoteTitle(const QString& path, qint64 nowMs) {
    const QString base = QFileInfo(path).completeBaseName().trimmed();
    if (!base.isEmpty()) return base;
    return QDateTime::fromMSecsSinceEpoch(nowMs).toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QLatin1Char(' ') +
           localized(QStringLiteral("(Imported)"), QStringLiteral("(导入)"));
}

int DocumentImportReport::succeeded() const {
    return int(std::count_if(files.begin(), files.end(), [](const auto& f) { return f.kind == DocumentImportOutcome::Kind::created; }));
}
int DocumentImportReport::failed() const {
    return int(std::count_if(files.begin(), files.end(), [](const auto& f) { return f.kind == DocumentImportOutcome::Kind::failed; }));
}
QStringList DocumentImportReport::createdIds() const {
    QStringList ids;
    for (const auto& f : files)
        if (f.kind == DocumentImportOutcome::Kind::created) ids << f.noteId;
    return ids;
}

namespace {

// A parsed file as the store takes it, built as the catalogue builds one imported document.
ImportedNote importedNoteOf(VaultSession& session, notes::ImportDocumentRequest request) {
    const QStringList tagIds = NoteApiOperations::tagIdsFor(session.tags(), request.tagNames);
    const qint64 now = Clock::current().nowMs();
    NoteMetaOptions options;
    options.updatedMs = now;
    options.aliases = request.aliases;
    const auto keep = [](std::optional<QString>& field, const std::optional<QString>& value) {
        if (value && !value->trimmed().isEmpty()) field = value->trimmed();
    };
    keep(options.subtitle, request.subtitle);
    keep(options.authorLine, request.authorLine);
    keep(options.abstractText, request.abstractText);
    const NoteEntry entry(QString(), NoteMeta(request.title, false, migrateKind(request.kind), now, tagIds, std::move(options)),
                          QString());
    ImportedNote note;
    note.meta.kind = request.kind;
    note.meta.title = request.title;
    note.meta.aliases = request.aliases;
    note.meta.tags = tagIds;
    note.meta.created = now;
    note.document = buildPrimaryDocument(QString(), entry, request.body, now);
    note.attachments = std::move(request.attachments);
    return note;
}

// Files parsed and waiting for the store, stored a batch at a time: one journal and one index
// save for many notes (a Markdown folder of hundreds of notes), within a bound on the bytes held.
struct PendingBatch {
    std::vector<ImportedNote> notes;
    std::vector<std::size_t> outcomes;  // the report's entry of each
    qint64 bytes = 0;
    static constexpr std::size_t kMaxNotes = 64;
    static constexpr qint64 kMaxBytes = 32LL * 1024 * 1024;
    bool full() const { return notes.size() >= kMaxNotes || bytes >= kMaxBytes; }
};

QCoro::Task<void> storeBatch(std::shared_ptr<VaultSession> session, PendingBatch* batch, DocumentImportReport* report) {
    if (batch->notes.empty()) co_return;
    std::vector<ImportedNote> notes = std::move(batch->notes);
    const std::vector<std::size_t> outcomes = std::move(batch->outcomes);
    *batch = PendingBatch();
    QString failure;
    std::optional<QStringList> ids;
    try {
        if (!session || !session->isOpen())
            throw StateError(ErrorCode::locked, localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
        QCoro::Task<std::optional<QStringList>> storing = session->notes().importPackage(std::move(notes));
        ids = co_await std::move(storing);
        if (!ids || ids->size() != qsizetype(outcomes.size())) failure = QStringLiteral("The imported notes were not stored");
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        DocumentImportOutcome& outcome = report->files[outcomes[i]];
        if (failure.isEmpty()) {
            outcome.kind = DocumentImportOutcome::Kind::created;
            outcome.noteId = ids->at(qsizetype(i));
        } else {
            outcome.kind = DocumentImportOutcome::Kind::failed;
            outcome.message = failure;
            log::info(kTag, QStringLiteral("Failed to import a file: ") + failure);
        }
    }
}

}  // namespace

namespace {

struct ParsedFile {
    DocumentParseResult parsed;
    MarkdownNote note;
};

// One file read and converted on a worker.
QCoro::Task<ParsedFile> parseOnWorker(QString path, DocumentLimits limits) {
    const bool markdownFile = QFileInfo(path).suffix().toLower() == QLatin1String("md");
    auto parse = [path, limits, markdownFile] {
        ParsedFile r{parseDocumentFile(path, limits), {}};
        if (r.parsed.markdown.trimmed().isEmpty()) return r;
        if (r.parsed.blocks.empty())
            r.note = readMarkdownNote(r.parsed.markdown, markdownFile);
        else
            r.note.body = documentBody(std::move(r.parsed.blocks));
        return r;
    };
    ParsedFile done = co_await runInWorker(std::move(parse));
    co_return done;
}

// Small files are read a few ahead, on several workers at once, while the earlier ones are
// built and stored; a large one is read alone when its turn comes, so only one is held.
constexpr int kParseAhead = 8;
constexpr qint64 kParseAheadMaxBytes = 1024 * 1024;

bool parsedAhead(const QString& path) {
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    return info.isFile() && info.size() <= kParseAheadMaxBytes && ext != QLatin1String("doc") && ext != QLatin1String("ppt");
}

using AheadParses = std::map<int, QCoro::Task<ParsedFile>>;

void startAhead(AheadParses& ahead, const QStringList& paths, int from, const DocumentLimits& limits) {
    for (int i = from; i < std::min(int(paths.size()), from + kParseAhead); ++i)
        if (!ahead.count(i) && parsedAhead(paths[i])) ahead.emplace(i, parseOnWorker(paths[i], limits));
}

QCoro::Task<ParsedFile> takeParse(AheadParses& ahead, int index, QString path, DocumentLimits limits) {
    auto it = ahead.find(index);
    if (it == ahead.end()) {
        QCoro::Task<ParsedFile> alone = parseOnWorker(std::move(path), std::move(limits));
        ParsedFile r = co_await std::move(alone);
        co_return r;
    }
    QCoro::Task<ParsedFile> started = std::move(it->second);
    ahead.erase(it);
    ParsedFile r = co_await std::move(started);
    co_return r;
}

}  // namespace

QCoro::Task<DocumentImportReport> importDocuments(std::shared_ptr<VaultSession> session, QStringList paths,
                                                  DocumentLimits limits, std::function<void(int, int)> progress) {
    DocumentImportReport report;
    report.files.reserve(std::size_t(paths.size()));
    PendingBatch batch;
    AheadParses ahead;
    int done = 0;
    for (int index = 0; index < int(paths.size()); ++index) {
        const QString path = paths[index];
        startAhead(ahead, paths, index, limits);
        DocumentImportOutcome outcome;
        outcome.path = path;
        const QString ext = QFileInfo(path).suffix().toLower();
        std::optional<ImportedNote> parsedNote;
        if (!QFileInfo(path).isFile()) {
            outcome.kind = DocumentImportOutcome::Kind::skipped;
        } else if (ext == QLatin1String("doc") || ext == QLatin1String("ppt")) {
            outcome.kind = DocumentImportOutcome::Kind::failed;
            outcome.message = localized(
                QStringLiteral("Legacy .doc/.ppt format is not supported. Please save as .docx/.pptx in Office and try again."),
                QStringLiteral("不支持旧版 .doc/.ppt 格式，请先用 Office 另存为 .docx/.pptx 后重新导入"));
        } else {
            try {
                QCoro::Task<ParsedFile> parsing = takeParse(ahead, index, path, limits);
                ParsedFile read = co_await std::move(parsing);
                if (read.parsed.markdown.trimmed().isEmpty()) {
                    outcome.kind = DocumentImportOutcome::Kind::skipped;
                    outcome.message = ext == QLatin1String("pdf")
                                          ? localized(QStringLiteral("The PDF holds no text (scanned pages or pictures only); no note was made"),
                                                      QStringLiteral("此 PDF 不含文字（仅有扫描页或图片），未创建笔记"))
                                          : localized(QStringLiteral("The file holds no text; no note was made"),
                                                      QStringLiteral("文件不含文字，未创建笔记"));
                } else {
                    // The vault may have closed while the file was read.
                    if (!session || !session->isOpen())
                        throw StateError(ErrorCode::locked, localized(QStringLiteral("No vault is open"),
                                                                      QStringLiteral("没有打开的笔记库")));
                    notes::ImportDocumentRequest request;
                    request.title = importedNoteTitle(path, Clock::current().nowMs());
                    request.tagNames = QStringList{localized(QStringLiteral("Imported"), QStringLiteral("导入"))};
                    request.body = std::move(read.note.body);
                    request.subtitle = std::move(read.note.subtitle);
                    request.authorLine = std::move(read.note.authorLine);
                    request.abstractText = std::move(read.note.abstractText);
                    request.aliases = std::move(read.note.aliases);
                    for (ExtractedImage& img : read.parsed.images) {
                        batch.bytes += img.bytes.size();
                        request.attachments.emplace_back(std::move(img.name), std::move(img.bytes));
                    }
                    batch.bytes += read.parsed.markdown.size() * 2;
                    parsedNote = importedNoteOf(*session, std::move(request));
                    outcome.notice = markdown::tableCutNotice(read.note.tableCuts);
                    if (!outcome.notice.isEmpty()) log::info(kTag, QStringLiteral("Imported with a cut: ") + outcome.notice);
                }
            } catch (const DocumentImportError& e) {
                outcome.kind = DocumentImportOutcome::Kind::failed;
                outcome.message = e.message();
            } catch (const std::exception& e) {
                outcome.kind = DocumentImportOutcome::Kind::failed;
                outcome.message = errorText(e);
            }
        }
        if (outcome.kind == DocumentImportOutcome::Kind::failed)
            log::info(kTag, QStringLiteral("Failed to import a file: ") + outcome.message);
        report.files.push_back(std::move(outcome));
        if (parsedNote) {
            batch.notes.push_back(std::move(*parsedNote));
            batch.outcomes.push_back(report.files.size() - 1);
        }
        if (batch.full()) {
            QCoro::Task<void> storing = storeBatch(session, &batch, &report);
            co_await std::move(storing);
        }
        ++done;
        if (progress) progress(done, int(paths.size()));
    }
    QCoro::Task<void> storing = storeBatch(session, &batch, &report);
    co_await std::move(storing);
    co_return report;
}

}  // namespace skerrow::imports
