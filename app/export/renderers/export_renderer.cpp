#include "export/renderers/export_renderer.h"

namespace skerrow {

namespace {

bool isForbidden(char16_t c) {
    switch (c) {
        case u'<':
        case u'>':
        case u':':
        case u'"':
        case u'/':
        case u'\\':
        case u'|':
        case u'?':
        case u'*':
            return true;
        default:
            return c < 0x20 || (c >= 0x7F && c <= 0x9F);  // control characters, CR and LF among them
    }
}

// White space as ECMAScript regular expressions know it.
bool isSpace(char16_t c) {
    return c == u'\t' || c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r' || c == u' ' || c == 0xA0 || c == 0xFEFF ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

QString trimmed(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && isSpace(s[a].unicode())) ++a;
    while (b > a && isSpace(s[b - 1].unicode())) --b;
    return s.mid(a, b - a);
}

QString finish(QString s, const QString& fallback) {
    s = trimmed(s);
    if (s.startsWith(u'.')) s[0] = u'_';
    if (s.size() > ExportRenderer::kMaxBaseLength) {
        qsizetype cut = ExportRenderer::kMaxBaseLength;
        if (s[cut - 1].isHighSurrogate()) --cut;
        s = trimmed(s.left(cut));
    }
    return s.isEmpty() ? fallback : s;
}

QString replaceForbidden(const QString& title) {
    QString s = title;
    for (QChar& c : s)
        if (isForbidden(c.unicode())) c = u'_';
    return s;
}

}  // namespace

QString ExportRenderer::sanitizeFileName(const QString& title, const QString& fallback) {
    const QString replaced = replaceForbidden(title);
    QString folded;
    folded.reserve(replaced.size());
    bool inSpace = false;
    for (QChar c : replaced) {
        if (isSpace(c.unicode())) {
            if (!inSpace) folded += u' ';
            inSpace = true;
        } else {
            folded += c;
            inSpace = false;
        }
    }
    return finish(folded, fallback);
}

QString ExportRenderer::sanitizeKeepingSpaces(const QString& title, const QString& fallback) {
    return finish(replaceForbidden(title), fallback);
}

QString ExportRenderer::timestamp(const QDateTime& at) {
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

QByteArray ExportArtifact::content() const {
    if (file) return file->readAll();
    if (bytes) return *bytes;
    if (text) return text->toUtf8();
    return {};
}

QCoro::Task<std::optional<ExportArtifact>> ExportRenderer::renderBatch(QList<ExportDocument>, ExportContext) {
    co_return std::nullopt;
}

QString ExportRenderer::suggestFileName(const ExportDocument& doc) const {
    return sanitizeFileName(doc.metadata.title, doc.noteId) + exportFormatExtension(format());
}

QString ExportRenderer::suggestBatchFileName(const QList<ExportDocument>& docs, const ExportContext& ctx) const {
    return sanitizeFileName(ctx.vaultName(), QStringLiteral("notes")) + u'_' + QString::number(docs.size()) +
           QStringLiteral("notes_") + timestamp() + QStringLiteral(".pdf");
}

QCoro::Task<ExportArtifact> BinaryExportRenderer::renderDocument(ExportDocument doc, ExportContext ctx) {
    QByteArray bytes = co_await renderToBytes(doc, ctx);
    co_return ExportArtifact{doc.metadata.title, std::move(bytes), std::nullopt, suggestFileName(doc)};
}

QCoro::Task<ExportArtifact> TextExportRenderer::renderDocument(ExportDocument doc, ExportContext ctx) {
    QString text = co_await renderToString(doc, ctx);
    co_return ExportArtifact{doc.metadata.title, std::nullopt, std::move(text), ExportRenderer::suggestFileName(doc)};
}

}  // namespace skerrow
