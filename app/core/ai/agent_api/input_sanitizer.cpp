#include "core/ai/agent_api/input_sanitizer.h"

#include "markdown/agent_dialect.h"
#include "utils/forward_finder.h"

#include <array>
#include <vector>

namespace skerrow {

namespace {

constexpr std::array<QLatin1String, 6> kDangerous = {QLatin1String("script"), QLatin1String("iframe"),
                                                     QLatin1String("object"), QLatin1String("embed"),
                                                     QLatin1String("form"),   QLatin1String("style")};

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isWordChar(QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_'; }
bool isHtmlSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Index into kDangerous of the element name at pos (whole word, any case), or -1.
int dangerousNameAt(const QString& text, qsizetype pos, int count) {
    for (int k = 0; k < count; ++k) {
        const QLatin1String name = kDangerous[size_t(k)];
        if (QStringView(text).mid(pos, name.size()).compare(name, Qt::CaseInsensitive) != 0) continue;
        const qsizetype after = pos + name.size();
        if (after < text.size() && isWordChar(text.at(after))) continue;
        return k;
    }
    return -1;
}

// Called where a removal joins the kept text to the rest: when the kept text ends in
// an unfinished tag name ("<scr", "</sty") that the rest would complete into a
// dangerous one ("ipt>", "le>"), a space goes between them, so that no removal
// builds what it removes.
void keepApart(QString& out, QStringView rest) {
    const qsizetype lt = out.lastIndexOf(QLatin1Char('<'));
    if (lt < 0 || out.size() - lt > 8) return;
    QStringView tail = QStringView(out).mid(lt + 1);
    if (tail.startsWith(QLatin1Char('/'))) tail = tail.mid(1);
    for (QChar c : tail)
        if (!isAsciiLetter(c)) return;
    const QString joined = tail.toString() + rest.left(8).toString();
    if (dangerousNameAt(joined, 0, int(kDangerous.size())) >= 0) out += QLatin1Char(' ');
}

// Whole dangerous elements with their content, up to the nearest closing tag of the same name.
QString removeDangerousElements(const QString& in) {
    ForwardFinder gt(in, QStringLiteral(">"), Qt::CaseInsensitive);
    std::vector<ForwardFinder> closers;
    for (const QLatin1String& name : kDangerous) closers.emplace_back(in, QStringLiteral("</") + name + QLatin1Char('>'), Qt::CaseInsensitive);
    QString out;
    qsizetype copied = 0;
    qsizetype i = 0;
    while ((i = in.indexOf(QLatin1Char('<'), i)) >= 0) {
        const int which = dangerousNameAt(in, i + 1, int(kDangerous.size()));
        if (which < 0) {
            ++i;
            continue;
        }
        const qsizetype end = gt.from(i + 1);
        if (end < 0) break;
        const qsizetype close = closers[size_t(which)].from(end + 1);
        if (close < 0) {
            ++i;
            continue;
        }
        out += QStringView(in).mid(copied, i - copied);
        copied = close + 3 + kDangerous[size_t(which)].size();
        i = copied;
        keepApart(out, QStringView(in).mid(copied));
    }
    if (copied == 0) return in;
    out += QStringView(in).mid(copied);
    return out;
}

// Opening or self-closing tags of the dangerous elements that had no closing tag (style excepted).
QString removeDangerousOpenings(const QString& in) {
    ForwardFinder gt(in, QStringLiteral(">"), Qt::CaseInsensitive);
    QString out;
    qsizetype copied = 0;
    qsizetype i = 0;
    while ((i = in.indexOf(QLatin1Char('<'), i)) >= 0) {
        if (dangerousNameAt(in, i + 1, 5) < 0) {
            ++i;
            continue;
        }
        const qsizetype end = gt.from(i + 1);
        if (end < 0) break;
        out += QStringView(in).mid(copied, i - copied);
        copied = end + 1;
        i = copied;
        keepApart(out, QStringView(in).mid(copied));
    }
    if (copied == 0) return in;
    out += QStringView(in).mid(copied);
    return out;
}

// Removes event-handler attributes. The text is read once, left to right, the way an HTML
// tokenizer reads it (tag name, attribute names, quoted and unquoted values), so an
// attribute is found whatever its quoting and wherever a ">" inside a quoted value sits.
QString removeEventAttributes(const QString& in) {
    std::vector<std::pair<qsizetype, qsizetype>> cuts;  // [start, end) of attributes to drop
    const qsizetype n = in.size();
    qsizetype i = 0;
    while (i < n) {
        if (in.at(i) != u'<' || i + 1 >= n || !isAsciiLetter(in.at(i + 1))) {
            ++i;
            continue;
        }
        i += 2;
        while (i < n && !isHtmlSpace(in.at(i)) && in.at(i) != u'/' && in.at(i) != u'>') ++i;  // tag name
        // Attributes until the tag ends (or the text does).
        while (i < n && in.at(i) != u'>') {
            if (isHtmlSpace(in.at(i)) || in.at(i) == u'/') {
                ++i;
                continue;
            }
            const qsizetype nameStart = i;
            ++i;  // the first character belongs to the name even when it is "="
            while (i < n && !isHtmlSpace(in.at(i)) && in.at(i) != u'/' && in.at(i) != u'>' && in.at(i) != u'=') ++i;
            const QStringView name = QStringView(in).mid(nameStart, i - nameStart);
            qsizetype j = i;
            while (j < n && isHtmlSpace(in.at(j))) ++j;
            if (j < n && in.at(j) == u'=') {
                ++j;
                while (j < n && isHtmlSpace(in.at(j))) ++j;
                if (j < n && (in.at(j) == u'"' || in.at(j) == u'\'')) {
                    const QChar quote = in.at(j);
                    const qsizetype close = in.indexOf(quote, j + 1);
                    j = close < 0 ? n : close + 1;
                } else {
                    while (j < n && !isHtmlSpace(in.at(j)) && in.at(j) != u'>') ++j;
                }
                i = j;
            }
            if (name.size() > 2 && name.startsWith(QLatin1String("on"), Qt::CaseInsensitive))
                cuts.emplace_back(nameStart, i);
        }
        if (i < n) ++i;  // the closing ">"
    }
    if (cuts.empty()) return in;
    QString out;
    out.reserve(in.size());
    qsizetype copied = 0;
    for (const auto& [start, end] : cuts) {
        out += QStringView(in).mid(copied, start - copied);
        copied = end;
    }
    out += QStringView(in).mid(copied);
    return out;
}

QString cleanShortText(const QString& text, qsizetype limit) {
    return InputSanitizer::stripTags(InputSanitizer::cut(text, limit)).trimmed();
}

}  // namespace

QString InputSanitizer::cut(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    qsizetype n = limit;
    if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

QString InputSanitizer::stripTags(const QString& text) {
    QString out;
    qsizetype copied = 0;
    qsizetype i = 0;
    while ((i = text.indexOf(QLatin1Char('<'), i)) >= 0) {
        const qsizetype end = text.indexOf(QLatin1Char('>'), i + 1);
        if (end < 0) break;
        if (end == i + 1) {  // "<>" is no tag
            i = end;
            continue;
        }
        // "[^>]+" also takes further "<", so the tag runs from this "<" to the next ">".
        out += QStringView(text).mid(copied, i - copied);
        copied = end + 1;
        i = copied;
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

namespace {

QString cleanHtml(QString text) {
    if (!text.contains(QLatin1Char('<'))) return text;
    text = removeDangerousElements(text);
    text = removeDangerousOpenings(text);
    // Dropping one attribute can make a duplicate of it count (browsers keep the first), so repeat.
    for (;;) {
        QString next = removeEventAttributes(text);
        if (next.size() == text.size()) break;
        text = std::move(next);
    }
    return text;
}

// One cleaning of the text between code; false when it removed nothing.
bool cleanOutsideCode(const QString& kept, SanitizedMarkdown& out) {
    if (!kept.contains(QLatin1Char('<'))) {
        out.text = kept;
        return false;
    }
    // Code is shown as written: only the text between code is cleaned, each stretch on its own,
    // so that no removal joins text across code.
    const std::vector<markdown::TextRange> code = markdown::markdownCodeRanges(kept);
    QString cleaned;
    cleaned.reserve(kept.size());
    qsizetype pos = 0;
    for (const markdown::TextRange& r : code) {
        cleaned += cleanHtml(kept.mid(pos, r.start - pos));
        cleaned += QStringView(kept).mid(r.start, r.end - r.start);
        pos = r.end;
    }
    cleaned += cleanHtml(kept.mid(pos));
    const bool removed = cleaned.size() != kept.size();  // the cleaning only ever removes
    out.code = removed ? std::nullopt : std::optional(code);
    out.text = std::move(cleaned);
    return removed;
}

// A removal can move code (a fence or backtick taken out with an element), so that text
// that was code is not any more: the cleaning is repeated until it removes nothing, up
// to this many times.
constexpr int kMaxCleanings = 8;

}  // namespace

SanitizedMarkdown InputSanitizer::sanitizeMarkdown(const QString& text) {
    SanitizedMarkdown out;
    out.truncated = text.size() > maxContentLength;
    QString kept = cut(text, maxContentLength);
    for (int pass = 0; pass < kMaxCleanings && cleanOutsideCode(kept, out); ++pass) kept = out.text;
    return out;
}

QString InputSanitizer::sanitizeTitle(const QString& text) { return cleanShortText(text, maxTitleLength); }
QString InputSanitizer::sanitizeSubtitle(const QString& text) { return cleanShortText(text, maxSubtitleLength); }
QString InputSanitizer::sanitizeTagName(const QString& text) { return cleanShortText(text, maxTagNameLength); }

}  // namespace skerrow
