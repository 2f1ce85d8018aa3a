#include "export/typography/pdf_fonts.h"

#include <QFontDatabase>
#include <QRawFont>

namespace skerrow {

namespace {

QString firstInstalled(const QStringList& candidates, const QStringList& installed) {
    for (const QString& c : candidates)
        if (installed.contains(c, Qt::CaseInsensitive)) return c;
    return {};
}

QStringList withFallbacks(const QString& first, const QStringList& fallbacks) {
    QStringList out{first};
    for (const QString& f : fallbacks)
        if (f.compare(first, Qt::CaseInsensitive) != 0) out << f;
    return out;
}

}  // namespace

const QStringList& PdfFontService::cjkFamilies() {
    static const QStringList f{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                               QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Zen Hei")};
    return f;
}

const QStringList& PdfFontService::latinFamilies() {
    static const QStringList f{QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
    return f;
}

const QStringList& PdfFontService::emojiFamilies() {
    // The colour emoji face draws nothing in Qt's PDF output: an outline face only.
    static const QStringList f{QStringLiteral("Symbola"), QStringLiteral("Noto Emoji")};
    return f;
}

QFont PdfFontSet::face(const QStringList& families, double pointSize, bool bold, bool italic) {
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setKerning(true);
    // Outlines, not hinted bitmaps: the PDF is resolution independent.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

PdfFontSet PdfFontService::buildFontSet(const QString& body, const QString& heading, const QString& mono,
                                        const QStringList& installed) {
    PdfFontSet set;
    const QString latin = firstInstalled(latinFamilies(), installed);
    const QString cjk = firstInstalled(cjkFamilies(), installed);
    const QString emoji = firstInstalled(emojiFamilies(), installed);
    for (const QString& f : {latin, cjk, emoji})
        if (!f.isEmpty()) set.fallbacks << f;
    // The stand-by: the Latin face, the CJK one behind it for Chinese. Not the CJK face first: it
    // shapes digits after Latin letters into glyphs its text map cannot name, and a search for
    // "word0" found "word".
    const QString standBy = !latin.isEmpty() ? latin : !cjk.isEmpty() ? cjk : QStringLiteral("sans-serif");
    auto pick = [&](const QString& family) {
        return withFallbacks(firstInstalled({family}, installed).isEmpty() ? standBy : family, set.fallbacks);
    };
    set.bodyFamilies = pick(body);
    set.headingFamilies = pick(heading);
    const QString monoChosen = firstInstalled(
        {mono, QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"), QStringLiteral("Liberation Mono")},
        installed);
    set.codeFamilies = withFallbacks(monoChosen.isEmpty() ? standBy : monoChosen, set.fallbacks);
    return set;
}

PdfFontService& PdfFontService::instance() {
    static PdfFontService service;
    return service;
}

PdfFontSet PdfFontService::fontsForTheme(const ExportTheme& theme) {
    QMutexLocker lock(&mutex_);
    auto it = byTheme_.constFind(theme.id);
    if (it != byTheme_.constEnd()) return *it;
    const PdfFontSet set =
        buildFontSet(theme.bodyFontFamily, theme.headingFontFamily, theme.monoFontFamily, QFontDatabase::families());
    byTheme_.insert(theme.id, set);
    return set;
}

QHash<char32_t, char32_t> PdfFontService::ideographEquivalents() {
    QMutexLocker lock(&mutex_);
    if (equivalents_) return *equivalents_;
    equivalents_.emplace();
    const QString family = firstInstalled(cjkFamilies(), QFontDatabase::families());
    if (family.isEmpty()) return *equivalents_;
    const QRawFont raw = QRawFont::fromFont(QFont(family));
    if (!raw.isValid()) return *equivalents_;
    auto glyphOf = [&raw](char32_t c) {
        const QList<quint32> g = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        return g.isEmpty() ? 0u : g.front();
    };
    QHash<quint32, char32_t> ideographOfGlyph;
    for (auto [from, to] : {std::pair<char32_t, char32_t>{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}})
        for (char32_t c = from; c <= to; ++c)
            if (const quint32 g = glyphOf(c); g != 0 && !ideographOfGlyph.contains(g)) ideographOfGlyph.insert(g, c);
    for (auto [from, to] : {std::pair<char32_t, char32_t>{0x2E80, 0x2FDF}, {0xF900, 0xFAFF}, {0x2F800, 0x2FA1F}})
        for (char32_t c = from; c <= to; ++c)
            if (const quint32 g = glyphOf(c); g != 0)
                if (const auto it = ideographOfGlyph.constFind(g); it != ideographOfGlyph.constEnd())
                    equivalents_->insert(c, *it);
    return *equivalents_;
}

}  // namespace skerrow
