#include "export/converters/text_runs.h"

#include <QRegularExpression>

namespace skerrow::exporting {

namespace {

struct KindRow {
    const char* stored;
    ExportSpanType type;
    const char* dataKey;  // nullptr: a plain style
};

const KindRow kKinds[] = {
    {"bold", ExportSpanType::bold, nullptr},
    {"italic", ExportSpanType::italic, nullptr},
    {"underline", ExportSpanType::underline, nullptr},
    {"strike", ExportSpanType::strikethrough, nullptr},
    {"strikethrough", ExportSpanType::strikethrough, nullptr},
    {"code", ExportSpanType::code, nullptr},
    {"superscript", ExportSpanType::superscript, nullptr},
    {"subscript", ExportSpanType::subscript, nullptr},
    {"link", ExportSpanType::link, "url"},
    {"wiki", ExportSpanType::wikilink, "target"},
    {"wikilink", ExportSpanType::wikilink, "target"},
    {"math_inline", ExportSpanType::mathInline, "latex"},
    {"math_inline_new", ExportSpanType::mathInline, "latex"},
    {"highlight", ExportSpanType::highlight, "color"},
    {"text_color", ExportSpanType::textColor, "color"},
    {"font_size", ExportSpanType::fontSize, "scale"},
};

QVariant jsonToVariant(const json::Value& v) {
    if (v.is_string()) return json::toQString(v.get_string());
    if (v.is_bool()) return v.get_bool();
    if (const auto i = json::integerValue(v); i && !v.is_double()) return qlonglong(*i);
    if (v.is_double()) return v.get_double();
    return {};
}

const QRegularExpression& markerTest() {
    static const QRegularExpression re(QStringLiteral(R"(\*\*|__|\*(?!\*)|_(?!_)|~~|`|\[.+?\]\(.+?\)|\[\[.+?\]\])"));
    return re;
}

const QRegularExpression& linkPattern() {
    static const QRegularExpression re(QStringLiteral(R"(\[(.+?)\]\((.+?)\))"));
    return re;
}

}  // namespace

std::optional<ExportSpan> convertSpan(const doc::FormatSpan& span) {
    if (span.end < span.start) return std::nullopt;
    for (const KindRow& row : kKinds) {
        if (span.kind != QLatin1String(row.stored)) continue;
        ExportSpan out{row.type, span.start, span.end, std::nullopt};
        if (row.dataKey) {
            const auto it = span.data.find(row.dataKey);
            out.data = QVariantMap{
                {QLatin1String(row.dataKey), it == span.data.end() ? QVariant() : jsonToVariant(it->value())}};
        }
        return out;
    }
    return std::nullopt;
}

QList<ExportSpan> clampSpans(const QList<ExportSpan>& spans, qsizetype textLength) {
    QList<ExportSpan> out;
    const int last = int(qMin<qsizetype>(textLength, std::numeric_limits<int>::max())) - 1;
    for (ExportSpan s : spans) {
        s.start = qMax(s.start, 0);
        s.end = qMin(s.end, last);
        if (s.start <= s.end) out.append(s);
    }
    return out;
}

QList<ExportSpan> convertSpans(const std::vector<doc::FormatSpan>& spans, qsizetype textLength) {
    QList<ExportSpan> out;
    for (const doc::FormatSpan& s : spans)
        if (std::optional<ExportSpan> e = convertSpan(s)) out.append(*e);
    return clampSpans(out, textLength);
}

std::optional<ExportTextRun> parseInlineMarkdown(const QString& t) {
    if (!markerTest().match(t).hasMatch()) return std::nullopt;
    const qsizetype n = t.size();
    QString o;
    QList<ExportSpan> spans;
    const auto record = [&](qsizetype before, ExportSpanType type, std::optional<QVariantMap> data = {}) {
        spans.append(ExportSpan{type, int(before), int(o.size()) - 1, std::move(data)});
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = t[i];
        const bool hasNext = i + 1 < n;
        const qsizetype before = o.size();
        if (hasNext && (c == u'*' || c == u'_') && t[i + 1] == c) {
            const QString pair(2, c);
            const qsizetype e = t.indexOf(pair, i + 2);
            if (e > i + 2) {
                o += t.mid(i + 2, e - i - 2);
                record(before, ExportSpanType::bold);
                i = e + 2;
                continue;
            }
        }
        if (hasNext && c == u'~' && t[i + 1] == u'~') {
            const qsizetype b = t.indexOf(QLatin1String("~~"), i + 2);
            if (b > i + 2) {
                o += t.mid(i + 2, b - i - 2);
                record(before, ExportSpanType::strikethrough);
                i = b + 2;
                continue;
            }
        }
        if (c == u'`') {
            const qsizetype e = t.indexOf(u'`', i + 1);
            if (e > i + 1) {
                o += t.mid(i + 1, e - i - 1);
                record(before, ExportSpanType::code);
                i = e + 1;
                continue;
            }
        }
        if (c == u'[') {
            const QRegularExpressionMatch m = linkPattern().match(t, i, QRegularExpression::NormalMatch,
                                                                  QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                o += m.captured(1);
                record(before, ExportSpanType::link, QVariantMap{{QStringLiteral("url"), m.captured(2)}});
                i = m.capturedEnd(0);
                continue;
            }
            if (hasNext && t[i + 1] == u'[') {
                const qsizetype j = t.indexOf(QLatin1String("]]"), i + 2);
                if (j > i + 2) {
                    const QString target = t.mid(i + 2, j - i - 2);
                    o += target;
                    record(before, ExportSpanType::wikilink, QVariantMap{{QStringLiteral("target"), target}});
                    i = j + 2;
                    continue;
                }
            }
        }
        if ((c == u'*' || c == u'_') && (!hasNext || t[i + 1] != c)) {
            const qsizetype m = t.indexOf(c, i + 1);
            if (m > i + 1 && (m + 1 >= n || t[m + 1] != c)) {
                o += t.mid(i + 1, m - i - 1);
                record(before, ExportSpanType::italic);
                i = m + 1;
                continue;
            }
        }
        o += c;
        ++i;
    }
    if (spans.isEmpty()) return std::nullopt;
    return ExportTextRun{o, spans};
}

std::optional<ExportTextRun> stripRawLinkSyntax(const ExportTextRun& run) {
    const QString& text = run.text;
    std::vector<bool> removed(size_t(text.size()), false);
    bool any = false;
    auto it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype s = m.capturedStart(0);
        const qsizetype labelLength = m.capturedLength(1);
        const bool covered = std::any_of(run.spans.begin(), run.spans.end(), [&](const ExportSpan& sp) {
            return sp.type == ExportSpanType::link && sp.start <= s + 1 && sp.end >= s + labelLength;
        });
        if (!covered) continue;
        any = true;
        removed[size_t(s)] = true;
        for (qsizetype k = s + labelLength + 1; k < m.capturedEnd(0); ++k) removed[size_t(k)] = true;
    }
    if (!any) return std::nullopt;
    QString shortened;
    std::vector<int> newPos(removed.size(), -1);
    for (size_t k = 0; k < removed.size(); ++k) {
        if (removed[k]) continue;
        newPos[k] = int(shortened.size());
        shortened += text[qsizetype(k)];
    }
    const auto kept = [&](int p) { return p >= 0 && size_t(p) < newPos.size() && newPos[size_t(p)] >= 0; };
    const auto forward = [&](int p) -> std::optional<int> {
        for (int k = qMax(p, 0); size_t(k) < newPos.size(); ++k)
            if (newPos[size_t(k)] >= 0) return newPos[size_t(k)];
        return std::nullopt;
    };
    const auto backward = [&](int p) -> std::optional<int> {
        for (int k = qMin<int>(p, int(newPos.size()) - 1); k >= 0; --k)
            if (newPos[size_t(k)] >= 0) return newPos[size_t(k)];
        return std::nullopt;
    };
    QList<ExportSpan> moved;
    for (ExportSpan sp : run.spans) {
        const std::optional<int> start = kept(sp.start) ? newPos[size_t(sp.start)] : forward(sp.start + 1);
        const std::optional<int> end = kept(sp.end) ? newPos[size_t(sp.end)] : backward(sp.end - 1);
        if (!start || !end || *end < *start) continue;
        sp.start = *start;
        sp.end = *end;
        moved.append(sp);
    }
    return ExportTextRun{shortened, moved};
}

ExportTextRun parseTextRun(const doc::FormatText& stored) {
    ExportTextRun run{stored.text, convertSpans(stored.spans, stored.text.size())};
    if (run.spans.isEmpty() && !run.text.isEmpty()) {
        if (std::optional<ExportTextRun> parsed = parseInlineMarkdown(run.text)) return *parsed;
        return run;
    }
    if (!run.spans.isEmpty() && run.text.contains(QLatin1String("](")))
        if (std::optional<ExportTextRun> stripped = stripRawLinkSyntax(run)) return *stripped;
    return run;
}

}  // namespace skerrow::exporting
