#include "services/imports/document_import.h"

#include "config/s.h"
#include "core/paste/html_to_markdown.h"
#include "markdown/markdown_reader.h"
#include "models/document/document_body.h"
#include "models/document/draft_document.h"
#include "services/imports/pdf_reader_driver.h"
#include "services/notes/legacy_note_text.h"
#include "services/session/note_catalogue.h"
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

// A name that stays one plain file name.
QString safeImageName(QString name, int n) {
    name = QFileInfo(name).fileName();
    name.replace(QRegularExpression(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])")), QStringLiteral("_"));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("image_%1").arg(n);
    return name;
}

std::map<QString, QString> readRelationships(BoundedZip& zip, const QString& relsPath, qint64 maxBytes) {
    std::map<QString, QString> out;
    const std::optional<QByteArray> rels = zip.read(relsPath, maxBytes);
    if (!rels) return out;
    QXmlStreamReader xml(*rels);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship"))
            out[xml.attributes().value(QLatin1String("Id")).toString()] =
                xml.attributes().value(QLatin1String("Target")).toString();
    }
    return out;
}

// A relationship's target resolved against the part's folder ("word/" + "media/x.png"); nothing
// when it leaves the package.
std::optional<QString> resolvePart(const QString& folder, const QString& target) {
    QStringList parts = (target.startsWith(QLatin1Char('/')) ? target.mid(1) : folder + target).split(QLatin1Char('/'));
    QStringList out;
    for (const QString& p : parts) {
        if (p.isEmpty() || p == QLatin1String(".")) continue;
        if (p == QLatin1String("..")) {
            if (out.isEmpty()) return std::nullopt;
            out.removeLast();
        } else {
            out << p;
        }
    }
    return out.join(QLatin1Char('/'));
}

void checkMarkdownSize(const QString& md, const DocumentLimits& limits) {
    if (md.size() > limits.maxMarkdownChars)
        throw DocumentImportError(localized(QStringLiteral("Document text too large (over %1)"), QStringLiteral("文档文本过大（超过 %1）"))
                                      .arg(sizeText(limits.maxMarkdownChars)));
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
    const QString what = QStringLiteral("Word");
    try {
        BoundedZip zip(path, limits.zip);
        const std::optional<QByteArray> body = zip.read(QStringLiteral("word/document.xml"), limits.maxXmlPartBytes);
        if (!body) throw damaged(what);
        const std::map<QString, QString> rels =
            readRelationships(zip, QStringLiteral("word/_rels/document.xml.rels"), limits.maxXmlPartBytes);
        DocumentParseResult result;
        std::map<QString, QString> imageByRel;
        QXmlStreamReader xml(*body);
        QString para;
        QString prefix;
        int level = 0;
        bool listItem = false;
        auto endParagraph = [&] {
            const QString text = para.trimmed();
            if (!text.isEmpty()) {
                if (level > 0)
                    prefix = QString(level, QLatin1Char('#')) + QLatin1Char(' ');
                else if (listItem)
                    prefix = QStringLiteral("- ");
                result.markdown += prefix + text + QStringLiteral("\n\n");
            }
            para.clear();
            prefix.clear();
            level = 0;
            listItem = false;
        };
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::StartElement) {
                const QStringView n = xml.name();
                if (n == QLatin1String("p")) {
                    para.clear();
                } else if (n == QLatin1String("pStyle")) {
                    const QString v = xml.attributes().value(QLatin1String("w:val")).toString().toLower();
                    static const QRegularExpression heading(QStringLiteral("^(heading|title)(\\d?)$"));
                    const QRegularExpressionMatch m = heading.match(v);
                    if (m.hasMatch()) level = std::clamp(m.captured(2).isEmpty() ? 1 : m.captured(2).toInt(), 1, 6);
                } else if (n == QLatin1String("numPr")) {
                    listItem = true;
                } else if (n == QLatin1String("t")) {
                    para += xml.readElementText();
                } else if (n == QLatin1String("tab")) {
                    para += QLatin1Char(' ');
                } else if (n == QLatin1String("br") || n == QLatin1String("cr")) {
                    para += QLatin1Char(' ');
                } else if (n == QLatin1String("blip")) {
                    const QString rel = xml.attributes().value(QLatin1String("r:embed")).toString();
                    auto it = rels.find(rel);
                    if (it == rels.end()) continue;
                    if (!imageByRel.count(rel)) {
                        const std::optional<QString> part = resolvePart(QStringLiteral("word/"), it->second);
                        std::optional<QByteArray> bytes;
                        try {
                            if (part) bytes = zip.read(*part, limits.maxImageBytes);
                        } catch (const EntryTooLargeError& e) {
                            // The text is still worth having without the picture.
                            log::info(kTag, QStringLiteral("[Import] Image left out: ") + e.message());
                        }
                        if (!bytes) continue;
                        const QString name = safeImageName(*part, int(result.images.size()) + 1);
                        result.images.push_back({name, *bytes});
                        imageByRel[rel] = name;
                    }
                    para += QStringLiteral("![](att://") + imageByRel[rel] + QStringLiteral(")");
                }
            } else if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("p")) {
                endParagraph();
                checkMarkdownSize(result.markdown, limits);
            }
        }
        if (xml.hasError()) throw damaged(what);
        return result;
    } catch (const ArchiveError& e) {
        throw DocumentImportError(e.message());
    }
}

DocumentParseResult parsePptx(const QString& path, const DocumentLimits& limits) {
    checkFileSize(path, limits.maxFileBytes);
    const QString what = QStringLiteral("PowerPoint");
    try {
        BoundedZip zip(path, limits.zip);
        static const QRegularExpression slideName(QStringLiteral("^ppt/slides/slide(\\d+)\\.xml$"));
        std::map<int, QString> slides;
        for (const ZipEntryInfo& e : zip.entries()) {
            const QRegularExpressionMatch m = slideName.match(e.name);
            if (m.hasMatch()) slides[m.captured(1).toInt()] = e.name;
        }
        if (slides.empty() && !zip.contains(QStringLiteral("ppt/presentation.xml"))) throw damaged(what);
        DocumentParseResult result;
        for (const auto& [number, entry] : slides) {
            const std::optional<QByteArray> xmlBytes = zip.read(entry, limits.maxXmlPartBytes);
            if (!xmlBytes) continue;
            QXmlStreamReader xml(*xmlBytes);
            QStringList paras;
            QString para;
            while (!xml.atEnd()) {
                const QXmlStreamReader::TokenType t = xml.readNext();
                if (t == QXmlStreamReader::StartElement && xml.name() == QLatin1String("t"))
                    para += xml.readElementText();
                else if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("p")) {
                    if (!para.trimmed().isEmpty()) paras << para.trimmed();
                    para.clear();
                }
            }
            if (xml.hasError()) throw damaged(what);
            if (paras.isEmpty()) continue;
            result.markdown += QStringLiteral("## ") + localized(QStringLiteral("Slide %1"), QStringLiteral("幻灯片 %1")).arg(number) +
                               QStringLiteral("\n\n");
            for (const QString& p : std::as_const(paras)) result.markdown += p + QStringLiteral("\n\n");
            checkMarkdownSize(result.markdown, limits);
        }
        return result;
    } catch (const ArchiveError& e) {
        throw DocumentImportError(e.message());
    }
}

QString cleanPdfText(const QString& text) {
    QStringList out;
    static const QRegularExpression pageNumber(QStringLiteral("^\\s*(-\\s*)?\\d{1,4}(\\s*-)?\\s*$"));
    int blanks = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('\r'));
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
        if (pageNumber.match(line).hasMatch()) line.clear();
        if (line.isEmpty()) {
            if (++blanks > 1) continue;
        } else {
            blanks = 0;
        }
        out << line;
    }
    return out.join(QLatin1Char('\n')).trimmed();
}

DocumentParseResult parsePdf(const QString& path, const DocumentLimits& limits) {
    checkFileSize(path, limits.maxFileBytes);
    const PdfTextReader read = pdfTextReader();
    struct Pages {
        QString text;
        qint64 maxChars = 0;
        bool tooLarge = false;
        bool failed = false;
    } pages{{}, limits.maxMarkdownChars};
    const PdfPageSink sink = [](void* context, const char16_t* text, std::size_t length) -> int {
        auto* p = static_cast<Pages*>(context);
        try {
            p->text += QStringView(text, qsizetype(length));
            p->text += QStringLiteral("\n\n");
        } catch (...) {  // never through the module's frames
            p->failed = true;
            return 1;
        }
        if (p->text.size() <= p->maxChars) return 0;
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
    return {cleanPdfText(pages.text), {}};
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

// A front matter value without the quotes YAML allows around it.
QString unquoted(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2).trimmed();
    return value;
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

QCoro::Task<DocumentImportReport> importDocuments(std::shared_ptr<VaultSession> session, QStringList paths,
                                                  DocumentLimits limits, std::function<void(int, int)> progress) {
    DocumentImportReport report;
    int done = 0;
    for (const QString& path : std::as_const(paths)) {
        DocumentImportOutcome outcome;
        outcome.path = path;
        const QString ext = QFileInfo(path).suffix().toLower();
        if (!QFileInfo(path).isFile()) {
            outcome.kind = DocumentImportOutcome::Kind::skipped;
        } else if (ext == QLatin1String("doc") || ext == QLatin1String("ppt")) {
            outcome.kind = DocumentImportOutcome::Kind::failed;
            outcome.message = localized(
                QStringLiteral("Legacy .doc/.ppt format is not supported. Please save as .docx/.pptx in Office and try again."),
                QStringLiteral("不支持旧版 .doc/.ppt 格式，请先用 Office 另存为 .docx/.pptx 后重新导入"));
        } else {
            try {
                struct Read {
                    DocumentParseResult parsed;
                    MarkdownNote note;
                };
                const bool markdownFile = ext == QLatin1String("md");
                auto parse = [path, limits, markdownFile] {
                    Read r{parseDocumentFile(path, limits), {}};
                    if (r.parsed.markdown.trimmed().isEmpty()) return r;
                    if (r.parsed.blocks.empty())
                        r.note = readMarkdownNote(r.parsed.markdown, markdownFile);
                    else
                        r.note.body = documentBody(std::move(r.parsed.blocks));
                    return r;
                };
                Read read = co_await runInWorker(std::move(parse));
                if (read.parsed.markdown.trimmed().isEmpty()) {
                    outcome.kind = DocumentImportOutcome::Kind::skipped;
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
                    for (ExtractedImage& img : read.parsed.images)
                        request.attachments.emplace_back(std::move(img.name), std::move(img.bytes));
                    const notes::CreateResult created = co_await session->notes().importDocument(std::move(request));
                    outcome.kind = DocumentImportOutcome::Kind::created;
                    outcome.noteId = created.noteId;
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
        ++done;
        if (progress) progress(done, int(paths.size()));
    }
    co_return report;
}

}  // namespace skerrow::imports
