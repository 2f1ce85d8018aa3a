// The Word writer's package: its state and run order, the fixed parts, styles, numbering,
// section properties, relationships, content types and the builders the block writers share;
// then image blocks, formulas rendered before the body, the note header presets with their
// cover picture and meta line, and the decorations' anchors.

#include "export/renderers/docx_renderer.h"

#include <QLoggingCategory>
#include <QTimeZone>
#include <cmath>

#include "export/renderers/package_renderer.h"

namespace skerrow {

namespace {

const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kWNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

QString relType(const char* name) { return kRelNs + u'/' + QLatin1String(name); }

QString num(qint64 v) { return QString::number(v); }

qint64 twips(double points) { return std::lround(points * 20.0); }
qint64 mmTwips(double mm) { return std::lround(mm * 72.0 / 25.4 * 20.0); }

QString dataText(const ExportBlock& b, const char* key) {
    const QVariant v = b.data.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QString noHash(const QString& color) {
    QString c = color;
    if (c.startsWith(u'#')) c.remove(0, 1);
    return c;
}

// UTC with milliseconds, the microseconds only when they are not zero (Qt keeps none).
QString w3cdtf(const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

}  // namespace

DocxRenderer::DocxRenderer(DocxServices services) : services_(std::move(services)) {
    if (!services_.renderMath)
        services_.renderMath = [](QString latex, bool display) {
            return typography::mathImageRenderer().renderLatex(
                std::move(latex), QColor(Qt::white), QColor(0x33, 0x33, 0x33), display ? 16 : 14,
                display ? typography::MathStyle::display : typography::MathStyle::text);
        };
}

QString DocxRenderer::suggestFileName(const ExportDocument& doc) const {
    return sanitizeKeepingSpaces(doc.metadata.title, doc.noteId) + QStringLiteral(".docx");
}

QString DocxRenderer::esc(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                out += text[i];
                out += text[++i];
            }
            continue;  // a lone high surrogate
        }
        if (QChar::isLowSurrogate(c)) continue;
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF) continue;
        switch (c) {
            case u'&':
                out += QLatin1String("&amp;");
                break;
            case u'<':
                out += QLatin1String("&lt;");
                break;
            case u'>':
                out += QLatin1String("&gt;");
                break;
            case u'"':
                out += QLatin1String("&quot;");
                break;
            case u'\'':
                out += QLatin1String("&apos;");
                break;
            default:
                out += QChar(c);
        }
    }
    return out;
}

QString DocxRenderer::mimeToExt(const QString& mime) {
    if (mime == QLatin1String("image/jpeg")) return QStringLiteral("jpeg");
    if (mime == QLatin1String("image/gif")) return QStringLiteral("gif");
    if (mime == QLatin1String("image/webp")) return QStringLiteral("webp");
    if (mime == QLatin1String("image/svg+xml")) return QStringLiteral("svg");
    return QStringLiteral("png");
}

bool DocxRenderer::isSafeLinkTarget(const QString& url) {
    const QString u = url.trimmed().toLower();
    return u.startsWith(QLatin1String("http://")) || u.startsWith(QLatin1String("https://")) ||
           u.startsWith(QLatin1String("mailto:"));
}

std::optional<QString> DocxRenderer::justification(const QString& align) {
    const QString a = align.trimmed().toLower();
    for (const char* ok : {"left", "center", "right", "both", "start", "end"})
        if (a == QLatin1String(ok)) return a;
    return std::nullopt;
}

int DocxRenderer::contentWidthPx(const WordExportOptions& word) {
    const QSizeF paper = word.paperSize.size();
    const double pageWidth = word.orientation == PrintOrientation::portrait ? paper.width() : paper.height();
    const PageMargins m = word.effectiveMargins();
    return int(std::lround((pageWidth - (m.left + m.right) * 72.0 / 25.4) * 96.0 / 72.0));
}

void DocxRenderer::reset() {
    relCounter_ = 4;
    rels_.clear();
    media_.clear();
    extensions_.clear();
    mediaCounter_ = 0;
    drawingCounter_ = 0;
    mathCache_.clear();
    diagrams_.clear();
    decorations_.clear();
}

QString DocxRenderer::nextRId() {
    return QStringLiteral("rId") + QString::number(++relCounter_);
}

QString DocxRenderer::addMedia(const QString& prefix, const QString& ext, const QByteArray& bytes) {
    const QString name = prefix + QString::number(mediaCounter_++) + u'.' + ext;
    media_.emplace_back(name, bytes);
    extensions_.insert(ext);
    const QString id = nextRId();
    rels_.append(Rel{id, relType("image"), QStringLiteral("media/") + name, false});
    return id;
}

QCoro::Task<DocxRenderer::Parts> DocxRenderer::renderParts(ExportDocument doc, ExportContext ctx) {
    reset();
    co_await preRenderMath(doc);
    co_await preRenderDiagrams(doc);
    prepareDecorations(doc, ctx.options());
    const ExportOptions options = ctx.options();
    auto build = [this, doc = std::move(doc), options] { return buildParts(doc, options); };
    Parts parts = co_await onWorker(std::move(build));
    co_return parts;
}

QCoro::Task<QByteArray> DocxRenderer::renderToBytes(ExportDocument doc, ExportContext ctx) {
    Parts parts = co_await renderParts(std::move(doc), std::move(ctx));
    auto zip = [entries = std::move(parts.entries)] {
        QList<ZipEntry> list;
        for (const auto& [name, bytes] : entries) list.append({name, bytes, nullptr});
        return writeZipArchive(list);
    };
    QByteArray bytes = co_await onWorker(std::move(zip));
    co_return bytes;
}

QCoro::Task<ExportArtifact> DocxRenderer::renderDocument(ExportDocument doc, ExportContext ctx) {
    ExportArtifact artifact{doc.metadata.title, std::nullopt, std::nullopt, suggestFileName(doc)};
    Parts parts = co_await renderParts(std::move(doc), std::move(ctx));
    artifact.file = ExportRunFile::create();
    auto zip = [entries = std::move(parts.entries), path = artifact.file->path()] {
        QList<ZipEntry> list;
        for (const auto& [name, bytes] : entries) list.append({name, bytes, nullptr});
        writeZipArchiveInto(path, list);
        return true;
    };
    co_await onWorker(std::move(zip));
    co_return artifact;
}

DocxRenderer::Parts DocxRenderer::buildParts(const ExportDocument& doc, const ExportOptions& options) {
    const QString document = buildDocumentXml(doc, options);
    Parts p;
    auto add = [&p](const char* name, const QString& xml) { p.entries.emplace_back(QLatin1String(name), xml.toUtf8()); };
    add("[Content_Types].xml", buildContentTypes());
    add("_rels/.rels", kDecl + QStringLiteral(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
        "<Relationship Id=\"rId1\" Type=\"%1\" Target=\"word/document.xml\"/>\n"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>\n"
        "<Relationship Id=\"rId3\" Type=\"%2\" Target=\"docProps/app.xml\"/>\n"
        "</Relationships>").arg(relType("officeDocument"), relType("extended-properties")));
    add("word/document.xml", document);
    add("word/styles.xml", buildStylesXml(options));
    add("word/numbering.xml", buildNumberingXml());
    add("word/settings.xml", buildSettingsXml(options));
    add("word/webSettings.xml", kDecl + QStringLiteral("<w:webSettings xmlns:w=\"%1\" xmlns:r=\"%2\">\n"
                                                       "<w:optimizeForBrowser/>\n<w:relyOnVML/>\n<w:allowPNG/>\n"
                                                       "</w:webSettings>").arg(kWNs, kRelNs));
    add("word/_rels/document.xml.rels", buildDocumentRels());
    add("docProps/core.xml", buildCoreProps(doc.metadata));
    add("docProps/app.xml",
        kDecl + QStringLiteral("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                               "extended-properties\">\n<Application>Skerrow Notes</Application>\n"
                               "<AppVersion>0.3.0</AppVersion>\n</Properties>"));
    for (const auto& [name, bytes] : media_) p.entries.emplace_back(QStringLiteral("word/media/") + name, bytes);
    return p;
}

QString DocxRenderer::buildContentTypes() const {
    QString x = kDecl + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n");
    const auto def = [&x](const char* ext, const char* type) {
        x += QStringLiteral("<Default Extension=\"%1\" ContentType=\"%2\"/>\n").arg(QLatin1String(ext), QLatin1String(type));
    };
    def("rels", "application/vnd.openxmlformats-package.relationships+xml");
    def("xml", "application/xml");
    if (extensions_.contains(QStringLiteral("png"))) def("png", "image/png");
    if (extensions_.contains(QStringLiteral("jpg")) || extensions_.contains(QStringLiteral("jpeg")))
        def("jpeg", "image/jpeg");
    if (extensions_.contains(QStringLiteral("gif"))) def("gif", "image/gif");
    if (extensions_.contains(QStringLiteral("webp"))) def("webp", "image/webp");
    if (extensions_.contains(QStringLiteral("svg"))) def("svg", "image/svg+xml");
    const auto over = [&x](const char* part, const char* type) {
        x += QStringLiteral("<Override PartName=\"%1\" ContentType=\"%2\"/>\n").arg(QLatin1String(part), QLatin1String(type));
    };
    over("/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    over("/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
    over("/word/numbering.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml");
    over("/word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml");
    over("/word/webSettings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.webSettings+xml");
    over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    over("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    return x + QStringLiteral("</Types>");
}

QString DocxRenderer::buildDocumentRels() const {
    QString x = kDecl + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n");
    const auto rel = [&x](const QString& id, const QString& type, const QString& target, bool external) {
        x += QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"%4/>\n")
                 .arg(id, type, esc(target), external ? QStringLiteral(" TargetMode=\"External\"") : QString());
    };
    rel(QStringLiteral("rId1"), relType("styles"), QStringLiteral("styles.xml"), false);
    rel(QStringLiteral("rId2"), relType("numbering"), QStringLiteral("numbering.xml"), false);
    rel(QStringLiteral("rId3"), relType("settings"), QStringLiteral("settings.xml"), false);
    rel(QStringLiteral("rId4"), relType("webSettings"), QStringLiteral("webSettings.xml"), false);
    for (const Rel& r : rels_) rel(r.id, r.type, r.target, r.external);
    return x + QStringLiteral("</Relationships>");
}

QString DocxRenderer::buildCoreProps(const ExportMetadata& m) const {
    QStringList tags;
    for (const QString& t : m.tags) tags << esc(t);
    return kDecl +
           QStringLiteral(
               "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
               "<dc:title>%1</dc:title>\n<dc:subject>%2</dc:subject>\n<dc:creator>Skerrow Notes</dc:creator>\n"
               "<dcterms:created xsi:type=\"dcterms:W3CDTF\">%3</dcterms:created>\n"
               "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">%4</dcterms:modified>\n</cp:coreProperties>")
               .arg(esc(m.title), tags.join(QStringLiteral(", ")), w3cdtf(m.created), w3cdtf(m.updated));
}

QString DocxRenderer::buildSettingsXml(const ExportOptions& o) const {
    QString x = kDecl + QStringLiteral(
        "<w:settings xmlns:w=\"%1\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns:r=\"%2\" "
        "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
        "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
        "xmlns:sl=\"http://schemas.openxmlformats.org/schemaLibrary/2006/main\">\n"
        "<w:view w:val=\"print\"/>\n<w:zoom w:percent=\"100\"/>\n").arg(kWNs, kRelNs);
    if (o.colorMode == ExportColorMode::asEditor && o.paperColorHex) x += QStringLiteral("<w:displayBackgroundShape/>\n");
    x += QStringLiteral("<w:defaultTabStop w:val=\"720\"/>\n<w:characterSpacingControl w:val=\"doNotCompress\"/>\n<w:compat>\n");
    const auto compat = [&x](const char* name, const char* val) {
        x += QStringLiteral("<w:compatSetting w:name=\"%1\" w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"%2\"/>\n")
                 .arg(QLatin1String(name), QLatin1String(val));
    };
    compat("compatibilityMode", "15");
    compat("overrideTableStyleFontSizeAndJustification", "1");
    compat("enableOpenTypeFeatures", "1");
    compat("doNotFlipMirrorIndents", "1");
    return x + QStringLiteral("</w:compat>\n</w:settings>");
}

QString DocxRenderer::buildStylesXml(const ExportOptions& o) const {
    QString x = kDecl + QStringLiteral("<w:styles xmlns:w=\"%1\">\n<w:docDefaults>\n<w:rPrDefault>\n<w:rPr>\n").arg(kWNs);
    if (o.editorFontFamily && !o.editorFontFamily->isEmpty()) {
        const QString f = esc(*o.editorFontFamily);
        x += QStringLiteral("<w:rFonts w:ascii=\"%1\" w:eastAsia=\"%1\" w:hAnsi=\"%1\" w:cs=\"%1\"/>\n").arg(f);
    } else {
        x += QStringLiteral("<w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"Microsoft YaHei\" w:hAnsi=\"Calibri\" w:cs=\"Calibri\"/>\n");
    }
    const qint64 size = o.editorFontSize ? std::lround(*o.editorFontSize * 1.5) : 22;
    x += QStringLiteral("<w:sz w:val=\"%1\"/>\n<w:szCs w:val=\"%1\"/>\n").arg(size);
    if (o.colorMode == ExportColorMode::asEditor && o.inkColorHex)
        x += QStringLiteral("<w:color w:val=\"%1\"/>\n").arg(esc(noHash(*o.inkColorHex)));
    x += QStringLiteral("<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/>\n</w:rPr>\n</w:rPrDefault>\n");
    const qint64 line = o.editorLineHeight ? std::lround(*o.editorLineHeight * 240) : 276;
    x += QStringLiteral("<w:pPrDefault>\n<w:pPr>\n<w:spacing w:after=\"120\" w:line=\"%1\" w:lineRule=\"auto\"/>\n"
                        "</w:pPr>\n</w:pPrDefault>\n</w:docDefaults>\n").arg(line);
    x += QStringLiteral("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">\n<w:name w:val=\"Normal\"/>\n"
                        "<w:qFormat/>\n</w:style>\n");
    struct H {
        int before, after, size;
        bool italic;
    };
    const H heads[] = {{360, 120, 40, false}, {320, 80, 34, false}, {280, 80, 28, false},
                       {240, 80, 24, false},  {200, 80, 22, false}, {200, 80, 22, true}};
    for (int i = 0; i < 6; ++i) {
        x += QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"Heading%1\">\n<w:name w:val=\"heading %1\"/>\n"
                            "<w:basedOn w:val=\"Normal\"/>\n<w:next w:val=\"Normal\"/>\n<w:qFormat/>\n"
                            "<w:pPr>\n<w:keepNext/>\n<w:keepLines/>\n<w:spacing w:before=\"%2\" w:after=\"%3\"/>\n"
                            "<w:outlineLvl w:val=\"%4\"/>\n</w:pPr>\n<w:rPr>\n<w:b/>\n%5<w:sz w:val=\"%6\"/>\n"
                            "<w:szCs w:val=\"%6\"/>\n</w:rPr>\n</w:style>\n")
                 .arg(i + 1)
                 .arg(heads[i].before)
                 .arg(heads[i].after)
                 .arg(i)
                 .arg(heads[i].italic ? QStringLiteral("<w:i/>\n") : QString())
                 .arg(heads[i].size);
    }
    x += QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"Title\">\n<w:name w:val=\"Title\"/>\n<w:basedOn w:val=\"Normal\"/>\n"
        "<w:qFormat/>\n<w:pPr>\n<w:spacing w:after=\"60\"/>\n</w:pPr>\n<w:rPr>\n<w:b/>\n<w:sz w:val=\"44\"/>\n"
        "<w:szCs w:val=\"44\"/>\n</w:rPr>\n</w:style>\n"
        "<w:style w:type=\"paragraph\" w:styleId=\"Code\">\n<w:name w:val=\"Code\"/>\n<w:basedOn w:val=\"Normal\"/>\n"
        "<w:pPr>\n<w:spacing w:before=\"120\" w:after=\"120\" w:line=\"280\" w:lineRule=\"exact\"/>\n"
        "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F5F5F5\"/>\n</w:pPr>\n<w:rPr>\n"
        "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\" w:cs=\"Consolas\"/>\n<w:sz w:val=\"18\"/>\n"
        "<w:szCs w:val=\"18\"/>\n</w:rPr>\n</w:style>\n"
        "<w:style w:type=\"paragraph\" w:styleId=\"Quote\">\n<w:name w:val=\"Quote\"/>\n<w:basedOn w:val=\"Normal\"/>\n"
        "<w:pPr>\n<w:ind w:left=\"360\"/>\n</w:pPr>\n<w:rPr>\n<w:color w:val=\"555555\"/>\n</w:rPr>\n</w:style>\n"
        "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\">\n<w:name w:val=\"List Paragraph\"/>\n"
        "<w:basedOn w:val=\"Normal\"/>\n<w:qFormat/>\n<w:pPr>\n<w:ind w:left=\"720\"/>\n</w:pPr>\n</w:style>\n"
        "<w:style w:type=\"character\" w:styleId=\"Hyperlink\">\n<w:name w:val=\"Hyperlink\"/>\n<w:rPr>\n"
        "<w:color w:val=\"0563C1\"/>\n<w:u w:val=\"single\"/>\n</w:rPr>\n</w:style>\n");
    return x + QStringLiteral("</w:styles>");
}

QString DocxRenderer::buildNumberingXml() const {
    QString x = kDecl + QStringLiteral("<w:numbering xmlns:w=\"%1\">\n").arg(kWNs);
    const QString bullets[] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"), QStringLiteral("\u25AA")};
    const char* formats[] = {"decimal", "lowerLetter", "lowerRoman"};
    for (int abs = 0; abs < 2; ++abs) {
        x += QStringLiteral("<w:abstractNum w:abstractNumId=\"%1\">\n<w:multiLevelType w:val=\"hybridMultilevel\"/>\n").arg(abs);
        for (int lvl = 0; lvl < 9; ++lvl) {
            const QString fmt = abs == 0 ? QStringLiteral("bullet") : QLatin1String(formats[lvl % 3]);
            const QString text = abs == 0 ? bullets[lvl % 3] : u'%' + QString::number(lvl + 1) + u'.';
            // Concatenated: the ordered levels' texts hold percent signs of their own.
            x += QStringLiteral("<w:lvl w:ilvl=\"") + QString::number(lvl) +
                 QStringLiteral("\">\n<w:start w:val=\"1\"/>\n<w:numFmt w:val=\"") + fmt +
                 QStringLiteral("\"/>\n<w:lvlText w:val=\"") + text +
                 QStringLiteral("\"/>\n<w:lvlJc w:val=\"left\"/>\n<w:pPr>\n<w:ind w:left=\"") +
                 QString::number(720 + 360 * lvl) + QStringLiteral("\" w:hanging=\"360\"/>\n</w:pPr>\n</w:lvl>\n");
        }
        x += QStringLiteral("</w:abstractNum>\n");
    }
    x += QStringLiteral("<w:num w:numId=\"1\">\n<w:abstractNumId w:val=\"0\"/>\n</w:num>\n"
                        "<w:num w:numId=\"2\">\n<w:abstractNumId w:val=\"1\"/>\n</w:num>\n");
    return x + QStringLiteral("</w:numbering>");
}

QString DocxRenderer::renderSectPr(const WordExportOptions& word) const {
    const QSizeF paper = word.paperSize.size();
    const bool portrait = word.orientation == PrintOrientation::portrait;
    const double w = portrait ? paper.width() : paper.height();
    const double h = portrait ? paper.height() : paper.width();
    const PageMargins m = word.effectiveMargins();
    return QStringLiteral("<w:sectPr>\n<w:pgSz w:w=\"%1\" w:h=\"%2\"%3/>\n"
                          "<w:pgMar w:top=\"%4\" w:right=\"%5\" w:bottom=\"%6\" w:left=\"%7\" w:header=\"720\" "
                          "w:footer=\"720\" w:gutter=\"0\"/>\n<w:cols w:space=\"720\"/>\n<w:docGrid w:linePitch=\"360\"/>\n"
                          "</w:sectPr>\n")
        .arg(num(twips(w)), num(twips(h)),
             word.orientation == PrintOrientation::landscape ? QStringLiteral(" w:orient=\"landscape\"") : QString(),
             num(mmTwips(m.top)), num(mmTwips(m.right)), num(mmTwips(m.bottom)), num(mmTwips(m.left)));
}

QString DocxRenderer::buildDocumentXml(const ExportDocument& doc, const ExportOptions& options) {
    QString x = kDecl;
    x += QStringLiteral(
        "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns:r=\"%1\" "
        "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
        "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
        "xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:w10=\"urn:schemas-microsoft-com:office:word\" xmlns:w=\"%2\" "
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
        "xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\" "
        "xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\" "
        "xmlns:wpi=\"http://schemas.microsoft.com/office/word/2010/wordprocessingInk\" "
        "xmlns:wne=\"http://schemas.microsoft.com/office/word/2006/wordml\" "
        "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" mc:Ignorable=\"w14 w15 wp14\">\n")
             .arg(kRelNs, kWNs);
    if (options.colorMode == ExportColorMode::asEditor && options.paperColorHex)
        x += QStringLiteral("<w:background w:color=\"%1\"/>\n").arg(esc(noHash(*options.paperColorHex)));
    x += QStringLiteral("<w:body>\n");
    renderDecorationAnchors(x);
    renderHeader(x, doc, options.word);
    renderBlocks(x, doc, options);
    x += renderSectPr(options.word);
    x += QStringLiteral("</w:body>\n</w:document>");
    return x;
}

void DocxRenderer::writeParagraph(QString& out, const QString& text, int size) const {
    writeParagraph(out, text, size, ParaStyle{});
}

void DocxRenderer::writeParagraph(QString& out, const QString& text, int size, const ParaStyle& s) const {
    out += QStringLiteral("<w:p>\n<w:pPr>\n");
    if (s.style) out += QStringLiteral("<w:pStyle w:val=\"%1\"/>\n").arg(*s.style);
    if (s.alignment) out += QStringLiteral("<w:jc w:val=\"%1\"/>\n").arg(*s.alignment);
    if (s.spaceBefore || s.spaceAfter) {
        out += QStringLiteral("<w:spacing");
        if (s.spaceBefore) out += QStringLiteral(" w:before=\"%1\"").arg(*s.spaceBefore);
        if (s.spaceAfter) out += QStringLiteral(" w:after=\"%1\"").arg(*s.spaceAfter);
        out += QStringLiteral("/>\n");
    }
    out += QStringLiteral("</w:pPr>\n<w:r>\n<w:rPr>\n");
    if (s.fontFamily) out += QStringLiteral("<w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\"/>\n").arg(*s.fontFamily);
    out += QStringLiteral("<w:sz w:val=\"%1\"/>\n<w:szCs w:val=\"%1\"/>\n").arg(size);
    if (s.color) out += QStringLiteral("<w:color w:val=\"%1\"/>\n").arg(*s.color);
    if (s.italic) out += QStringLiteral("<w:i/>\n");
    if (s.caps) out += QStringLiteral("<w:caps/>\n");
    out += QStringLiteral("</w:rPr>\n<w:t xml:space=\"preserve\">") + text + QStringLiteral("</w:t>\n</w:r>\n</w:p>\n");
}

void DocxRenderer::writeBoxParagraph(QString& out, const QString& text, const QString& border, const QString& fill,
                                     bool bold, const std::optional<QString>& textColor) const {
    out += QStringLiteral(
               "<w:p>\n<w:pPr>\n<w:pBdr>\n<w:top w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"%1\"/>\n"
               "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"8\" w:color=\"%1\"/>\n"
               "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"%1\"/>\n"
               "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"8\" w:color=\"%1\"/>\n</w:pBdr>\n"
               "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"%2\"/>\n<w:ind w:left=\"180\" w:right=\"180\"/>\n"
               "</w:pPr>\n<w:r>\n<w:rPr>\n")
               .arg(border, fill);
    if (bold) out += QStringLiteral("<w:b/>\n");
    if (textColor) out += QStringLiteral("<w:color w:val=\"%1\"/>\n").arg(*textColor);
    out += QStringLiteral("<w:sz w:val=\"20\"/>\n<w:szCs w:val=\"20\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\">") + text +
           QStringLiteral("</w:t>\n</w:r>\n</w:p>\n");
}

void DocxRenderer::writeHr(QString& out, const QString& color, int spaceAfter, int spaceBefore, int sz) const {
    out += QStringLiteral("<w:p>\n<w:pPr>\n<w:pBdr>\n<w:bottom w:val=\"single\" w:sz=\"%1\" w:space=\"1\" w:color=\"%2\"/>\n"
                          "</w:pBdr>\n<w:spacing w:before=\"%3\" w:after=\"%4\"/>\n</w:pPr>\n</w:p>\n")
               .arg(sz)
               .arg(color)
               .arg(spaceBefore)
               .arg(spaceAfter);
}

QString DocxRenderer::drawingXml(const QString& relId, qint64 cx, qint64 cy, const QString& description) {
    const int n = ++drawingCounter_;
    return QStringLiteral(
               "<w:r>\n<w:drawing>\n<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">\n"
               "<wp:extent cx=\"%1\" cy=\"%2\"/>\n<wp:docPr id=\"%3\" name=\"Image %3\" descr=\"%4\"/>\n"
               "<a:graphic>\n<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">\n"
               "<pic:pic>\n<pic:nvPicPr>\n<pic:cNvPr id=\"%3\" name=\"Image %3\"/>\n<pic:cNvPicPr/>\n</pic:nvPicPr>\n"
               "<pic:blipFill>\n<a:blip r:embed=\"%5\"/>\n<a:stretch>\n<a:fillRect/>\n</a:stretch>\n</pic:blipFill>\n"
               "<pic:spPr>\n<a:xfrm>\n<a:off x=\"0\" y=\"0\"/>\n<a:ext cx=\"%1\" cy=\"%2\"/>\n</a:xfrm>\n"
               "<a:prstGeom prst=\"rect\">\n<a:avLst/>\n</a:prstGeom>\n</pic:spPr>\n</pic:pic>\n</a:graphicData>\n"
               "</a:graphic>\n</wp:inline>\n</w:drawing>\n</w:r>\n")
        .arg(num(cx), num(cy), QString::number(n), esc(description), relId);
}

QString DocxRenderer::embedImage(const ResolvedResource& r) {
    return addMedia(QStringLiteral("image_"), mimeToExt(r.mimeType), r.bytes);
}

// Pictures, formulas, the note header and the decorations' anchors.

QCoro::Task<void> DocxRenderer::preRenderMath(const ExportDocument& doc) {
    QStringList sources;
    QSet<QString> display;
    for (const ExportBlock& b : doc.blocks) {
        if (b.type == ExportBlockType::mathBlock) {
            const QString latex = b.latex().value_or(b.content.text);
            if (!latex.isEmpty()) {
                if (!sources.contains(latex)) sources << latex;
                display.insert(latex);
            }
        }
        for (const ExportSpan& s : b.content.spans) {
            if (s.type != ExportSpanType::mathInline) continue;
            const std::optional<QString> latex = s.latex();
            if (latex && !latex->isEmpty() && !sources.contains(*latex)) sources << *latex;
        }
    }
    if (!services_.renderMath) co_return;
    for (const QString& latex : sources) {
        std::optional<typography::MathImageResult> image = co_await services_.renderMath(latex, display.contains(latex));
        if (!image || image->pngBytes.isEmpty()) continue;
        const QString rel = addMedia(QStringLiteral("math_"), QStringLiteral("png"), image->pngBytes);
        mathCache_.insert(latex, MathResult{rel, std::lround(image->width * 9525), std::lround(image->height * 9525)});
    }
}

void DocxRenderer::prepareDecorations(const ExportDocument& doc, const ExportOptions& options) {
    if (doc.decorations.isEmpty()) return;
    const QList<DocxDecoration> list =
        prepareDocxDecorations(doc.decorations, options.decorationFontScale.value_or(1.0), services_.decorationPictures);
    for (const DocxDecoration& d : list) {
        const QString rel = addMedia(QStringLiteral("decoration_"), QStringLiteral("png"), d.png);
        decorations_.append(DecorationEntry{d, rel, ++drawingCounter_});
    }
}

void DocxRenderer::renderDecorationAnchors(QString& out) const {
    if (decorations_.isEmpty()) return;
    out += QStringLiteral("<w:p>\n<w:pPr>\n<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"0\" w:lineRule=\"auto\"/>\n</w:pPr>\n");
    for (const DecorationEntry& e : decorations_) {
        const DocxDecoration& d = e.decoration;
        out += QStringLiteral("<w:r>\n") +
               anchorDrawingXml(std::lround(d.width * 9525), std::lround(d.height * 9525), std::lround(d.x * 9525),
                                std::lround(d.y * 9525), e.drawingId, d.label, d.rotation, e.relId) +
               QStringLiteral("</w:r>\n");
    }
    out += QStringLiteral("</w:p>\n");
}

void DocxRenderer::renderImageBlock(QString& out, const ExportBlock& b, const ExportDocument& doc,
                                    const WordExportOptions& word) {
    const std::optional<QString> id = b.resourceId();
    if (!id) return;
    const ResolvedResource* found = doc.resources.find(*id);
    if (!found || !found->isImage()) return;
    const std::optional<ResolvedResource> r = docxReadyImage(*found);
    if (!r) return;  // a picture no reader could show is left out, as a missing one
    const int W = contentWidthPx(word);
    const int D = int(std::lround(0.9 * W));
    int width = D;
    if (const std::optional<int> asked = b.imageWidth()) width = std::clamp(*asked, 50, std::max(50, W));
    else if (r->width) width = std::min(*r->width, D);
    std::optional<int> height;
    if (r->width && r->height && *r->width >= 1) height = int(std::lround(double(width) * *r->height / *r->width));
    const QString align = justification(b.imageAlign().value_or(QString())).value_or(QStringLiteral("center"));
    writeImageParagraph(out, *r, width, align, height);
    const QString alt = dataText(b, "alt");
    if (!alt.isEmpty()) {
        ParaStyle s;
        s.color = QStringLiteral("666666");
        s.alignment = esc(align);
        writeParagraph(out, esc(alt), 18, s);
    }
}

void DocxRenderer::writeImageParagraph(QString& out, const ResolvedResource& r, int widthPx, const QString& alignment,
                                       std::optional<int> heightPx) {
    const QString rel = embedImage(r);
    int height = heightPx.value_or(r.height.value_or(300));
    if (r.width && r.height && *r.width > 0) height = int(std::lround(double(widthPx) * *r.height / *r.width));
    out += QStringLiteral("<w:p>\n<w:pPr>\n<w:jc w:val=\"") + esc(alignment) + QStringLiteral("\"/>\n</w:pPr>\n") +
           drawingXml(rel, qint64(widthPx) * 9525, qint64(height) * 9525, r.id) + QStringLiteral("</w:p>\n");
}

void DocxRenderer::renderMathBlock(QString& out, const ExportBlock& b) {
    const QString latex = b.latex().value_or(b.content.text);
    out += QStringLiteral("<w:p>\n<w:pPr>\n<w:jc w:val=\"center\"/>\n</w:pPr>\n");
    const auto it = mathCache_.constFind(latex);
    if (!latex.isEmpty() && it != mathCache_.constEnd())
        out += drawingXml(it->relId, it->cx, it->cy, QStringLiteral("Math: ") + latex);
    else
        out += QStringLiteral("<w:r>\n<w:rPr>\n<w:rFonts w:ascii=\"Cambria Math\" w:hAnsi=\"Cambria Math\"/>\n"
                              "<w:sz w:val=\"22\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\">") +
               esc(latex) + QStringLiteral("</w:t>\n</w:r>\n");
    out += QStringLiteral("</w:p>\n");
}

void DocxRenderer::writeMetaLine(QString& out, const ExportMetadata& m, bool centered) const {
    QStringList pieces;
    if (!m.tags.isEmpty()) {
        QStringList tags;
        for (const QString& t : m.tags) tags << esc(t);
        pieces << tags.join(QStringLiteral(", "));
    }
    const QDate d = m.updated.toLocalTime().date();
    pieces << QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QChar(u'0')).arg(d.day(), 2, 10, QChar(u'0'));
    ParaStyle s;
    s.color = QStringLiteral("666666");
    if (centered) s.alignment = QStringLiteral("center");
    writeParagraph(out, pieces.join(QStringLiteral("  |  ")), 18, s);
}

void DocxRenderer::writeCoverImage(QString& out, const ExportDocument& doc, int width, int height) {
    const std::optional<QString>& id = doc.metadata.coverImageId;
    if (!id || id->isEmpty()) return;
    const ResolvedResource* r = doc.resources.find(*id);
    if (!r || !r->isImage()) return;
    if (const std::optional<QByteArray> cropped = cropImageToCover(*r, width, height)) {
        ResolvedResource c = ResolvedResource::make(r->id, *cropped, QStringLiteral("image/png"), width, height);
        writeImageParagraph(out, c, width, QStringLiteral("center"), height);
        return;
    }
    if (const std::optional<ResolvedResource> ready = docxReadyImage(*r)) writeImageParagraph(out, *ready, width);
}

void DocxRenderer::renderHeader(QString& out, const ExportDocument& doc, const WordExportOptions& word) {
    const ExportMetadata& m = doc.metadata;
    const QString preset = m.headerPresetId.value_or(QStringLiteral("defaultStyle"));
    const QString title = esc(m.title);
    const bool meta = word.showMetadata;
    const auto text = [](const std::optional<QString>& v) { return v.value_or(QString()); };
    ParaStyle t;
    t.style = QStringLiteral("Title");
    if (preset == QLatin1String("minimal")) {
        t.spaceAfter = 240;
        writeParagraph(out, title, 44, t);
    } else if (preset == QLatin1String("classic")) {
        t.alignment = QStringLiteral("center");
        writeParagraph(out, title, 44, t);
        if (meta) writeMetaLine(out, m, true);
    } else if (preset == QLatin1String("academic")) {
        t.alignment = QStringLiteral("center");
        writeParagraph(out, title, 36, t);
        ParaStyle c;
        c.alignment = QStringLiteral("center");
        if (!text(m.subtitle).isEmpty()) {
            ParaStyle s = c;
            s.color = QStringLiteral("444444");
            writeParagraph(out, esc(*m.subtitle), 26, s);
        }
        if (!text(m.authorLine).isEmpty()) writeParagraph(out, esc(*m.authorLine), 22, c);
        if (meta) writeMetaLine(out, m, true);
        if (!text(m.abstractText).isEmpty())
            out += QStringLiteral("<w:p>\n<w:pPr>\n<w:pBdr>\n<w:top w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"CCCCCC\"/>\n"
                                  "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"CCCCCC\"/>\n</w:pBdr>\n"
                                  "<w:ind w:left=\"720\" w:right=\"720\"/>\n<w:jc w:val=\"both\"/>\n<w:rPr>\n"
                                  "<w:sz w:val=\"20\"/>\n</w:rPr>\n</w:pPr>\n<w:r>\n<w:rPr>\n<w:b/>\n<w:sz w:val=\"20\"/>\n"
                                  "</w:rPr>\n<w:t xml:space=\"preserve\">Abstract  </w:t>\n</w:r>\n<w:r>\n<w:rPr>\n"
                                  "<w:sz w:val=\"20\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\">") +
                   esc(*m.abstractText) + QStringLiteral("</w:t>\n</w:r>\n</w:p>\n");
    } else if (preset == QLatin1String("newspaper")) {
        writeCoverImage(out, doc, contentWidthPx(word), 160);
        writeHr(out, QStringLiteral("333333"), 240, 240, 8);
        t.alignment = QStringLiteral("center");
        t.fontFamily = QStringLiteral("Georgia");
        t.caps = true;
        writeParagraph(out, title, 52, t);
        if (!text(m.subtitle).isEmpty()) {
            ParaStyle s;
            s.color = QStringLiteral("555555");
            s.alignment = QStringLiteral("center");
            s.italic = true;
            writeParagraph(out, esc(*m.subtitle), 24, s);
        }
        writeHr(out, QStringLiteral("333333"), 20, 240, 8);
        writeHr(out, QStringLiteral("333333"), 240, 0, 18);
        if (meta) writeMetaLine(out, m, true);
    } else if (preset == QLatin1String("magazine")) {
        writeCoverImage(out, doc, contentWidthPx(word), 200);
        t.spaceBefore = 240;
        writeParagraph(out, title, 56, t);
        if (!text(m.subtitle).isEmpty()) {
            ParaStyle s;
            s.color = QStringLiteral("555555");
            writeParagraph(out, esc(*m.subtitle), 28, s);
        }
        if (meta) writeMetaLine(out, m, false);
        writeHr(out, QStringLiteral("333333"), 240, 240, 12);
    } else {
        t.spaceAfter = meta ? 40 : 120;
        writeParagraph(out, title, 44, t);
        if (meta) writeMetaLine(out, m, false);
    }
}

}  // namespace skerrow
