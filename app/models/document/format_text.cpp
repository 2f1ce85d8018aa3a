#include "models/document/format_text.h"

#include <QRegularExpression>
#include <algorithm>

namespace skerrow::doc {

bool isStyleSentinel(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x2061 && u <= 0x2066) || u == 0xE000 || u == 0xE001;
}

QString FormatSpan::dataText(std::string_view key) const {
    const auto it = data.find(key);
    return it != data.end() && it->value().is_string() ? json::toQString(it->value().get_string()) : QString();
}

namespace {

boost::json::string utf8In(const QString& text, const boost::json::storage_ptr& storage) { return json::str(text, storage); }

}  // namespace

json::Object spanToJson(const FormatSpan& s, const boost::json::storage_ptr& storage) {
    json::Object o(storage);
    const bool withData = !s.data.empty();
    o.reserve(withData ? 4 : 3);
    o.emplace("kind", utf8In(s.kind, storage));
    if (withData && s.dataFirst) o.emplace("data", s.data);
    o.emplace("start", s.start);
    o.emplace("end", s.end);
    if (withData && !s.dataFirst) o.emplace("data", s.data);
    return o;
}

json::Array spansToJson(const std::vector<FormatSpan>& spans, const boost::json::storage_ptr& storage) {
    json::Array out(storage);
    out.reserve(spans.size());
    for (const FormatSpan& s : spans) out.emplace_back(spanToJson(s, storage));
    return out;
}

json::Object textToJson(const FormatText& t, const boost::json::storage_ptr& storage) {
    json::Object o(storage);
    o.reserve(2);
    o.emplace("text", utf8In(t.text, storage));
    o.emplace("spans", spansToJson(t.spans, storage));
    return o;
}

std::vector<FormatSpan> spansFromJson(const json::Value* list) {
    std::vector<FormatSpan> out;
    if (!list || !list->is_array()) return out;
    for (const json::Value& v : list->get_array()) {
        if (!v.is_object()) continue;
        const json::Object& o = v.get_object();
        const auto kind = o.find("kind");
        if (kind == o.end() || !kind->value().is_string()) continue;
        const auto start = o.find("start");
        const auto end = o.find("end");
        if (start == o.end() || end == o.end()) continue;
        const auto s = json::integerValue(start->value());
        const auto e = json::integerValue(end->value());
        if (!s || !e) continue;
        FormatSpan span;
        span.kind = json::toQString(kind->value().get_string());
        span.start = int(std::clamp<std::int64_t>(*s, -1'000'000'000, 1'000'000'000));
        span.end = int(std::clamp<std::int64_t>(*e, -1'000'000'000, 1'000'000'000));
        if (const auto d = o.find("data"); d != o.end() && d->value().is_object()) span.data = d->value().get_object();
        // Keep the writer's key order of what was read.
        span.dataFirst = true;
        for (const auto& m : o) {
            if (m.key() == "data") break;
            if (m.key() == "start") {
                span.dataFirst = false;
                break;
            }
        }
        out.push_back(std::move(span));
    }
    return out;
}

FormatText textFromJson(const json::Object* content) {
    FormatText t;
    if (!content) return t;
    if (const auto it = content->find("text"); it != content->end() && it->value().is_string())
        t.text = json::toQString(it->value().get_string());
    if (const auto it = content->find("spans"); it != content->end()) t.spans = spansFromJson(&it->value());
    return t;
}

namespace {

int rankIn(const QString& kind, std::initializer_list<const QString*> order) {
    int i = 0;
    for (const QString* k : order) {
        if (*k == kind) return i;
        ++i;
    }
    return i;
}

}  // namespace

int visibleKindRank(const QString& kind) {
    return rankIn(kind, {&span::bold, &span::italic, &span::underline, &span::strike, &span::superscript,
                         &span::subscript, &span::code, &span::mathInline, &span::mathInlineNew, &span::link,
                         &span::wiki, &span::highlight, &span::textColor, &span::fontSize});
}

int cleanedKindRank(const QString& kind) {
    return rankIn(kind, {&span::bold, &span::italic, &span::underline, &span::strike, &span::code,
                         &span::superscript, &span::subscript, &span::mathInline, &span::mathInlineNew,
                         &span::link, &span::wiki, &span::highlight, &span::textColor, &span::fontSize});
}

FormatText stripPrefix(const FormatText& t, int n) {
    if (n <= 0) return t;
    if (t.text.isEmpty()) return {};
    FormatText out;
    out.text = n >= t.text.size() ? QString() : t.text.mid(n);
    const int length = int(out.text.size());
    for (const FormatSpan& s : t.spans) {
        int start = s.start - n;
        int end = s.end - n;
        if (end < 0) continue;
        start = std::max(start, 0);
        if (length == 0 || start >= length) continue;
        end = std::clamp(end, 0, length - 1);
        if (end < start) continue;
        FormatSpan moved = s;
        moved.start = start;
        moved.end = end;
        out.spans.push_back(std::move(moved));
    }
    return out;
}

FormatText withoutStyleSentinels(const FormatText& t) {
    bool any = false;
    for (QChar c : t.text) {
        if (isStyleSentinel(c)) {
            any = true;
            break;
        }
    }
    if (!any) return t;
    const int n = int(t.text.size());
    std::vector<int> newPos(std::size_t(n), -1);
    FormatText out;
    out.text.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (isStyleSentinel(t.text[i])) continue;
        newPos[std::size_t(i)] = int(out.text.size());
        out.text += t.text[i];
    }
    for (const FormatSpan& s : t.spans) {
        if (n == 0) break;
        int a = std::clamp(s.start, 0, n - 1);
        int b = std::clamp(s.end, 0, n - 1);
        while (a < n && newPos[std::size_t(a)] < 0) ++a;
        while (b >= 0 && newPos[std::size_t(b)] < 0) --b;
        if (a >= n || b < 0 || b < a) continue;
        FormatSpan moved = s;
        moved.start = newPos[std::size_t(a)];
        moved.end = newPos[std::size_t(b)];
        out.spans.push_back(std::move(moved));
    }
    return out;
}

std::vector<FormatSpan> clampSpans(const std::vector<FormatSpan>& spans, int length) {
    std::vector<FormatSpan> out;
    if (length < 1) return out;
    out.reserve(spans.size());
    for (const FormatSpan& s : spans) {
        const int a = std::clamp(s.start, 0, length - 1);
        const int b = std::clamp(s.end, 0, length - 1);
        if (b < a) continue;
        FormatSpan c = s;
        c.start = a;
        c.end = b;
        out.push_back(std::move(c));
    }
    return out;
}

FormatText convertLegacyDollarMath(const FormatText& t) {
    if (!t.text.contains(QLatin1Char('$')) || t.text.contains(QLatin1String("$$"))) return t;
    for (const FormatSpan& s : t.spans)
        if (s.kind == span::mathInline) return t;
    static const QRegularExpression dollar(QStringLiteral(R"(\$([^\$]+?)\$)"));
    const int n = int(t.text.size());
    std::vector<bool> removed(std::size_t(n), false);
    std::vector<std::pair<int, int>> formulas;
    for (auto it = dollar.globalMatch(t.text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int open = int(m.capturedStart(0));
        const int close = int(m.capturedEnd(0)) - 1;
        removed[std::size_t(open)] = true;
        removed[std::size_t(close)] = true;
        formulas.emplace_back(open + 1, close - 1);
    }
    if (formulas.empty()) return t;
    std::vector<int> newPos(std::size_t(n), -1);
    FormatText out;
    for (int i = 0; i < n; ++i) {
        if (removed[std::size_t(i)]) continue;
        newPos[std::size_t(i)] = int(out.text.size());
        out.text += t.text[i];
    }
    const int length = int(out.text.size());
    for (const FormatSpan& s : t.spans) {
        if (s.start < 0 || s.end < 0 || s.start >= n || s.end >= n) continue;
        const int a = newPos[std::size_t(s.start)];
        const int b = newPos[std::size_t(s.end)];
        if (a < 0 || b < 0) continue;
        FormatSpan moved = s;
        moved.start = std::min(a, b);
        moved.end = std::max(a, b);
        out.spans.push_back(std::move(moved));
    }
    if (length > 0) {
        for (const auto& [a, b] : formulas) {
            FormatSpan f;
            f.kind = span::mathInline;
            f.start = newPos[std::size_t(a)];
            f.end = newPos[std::size_t(b)];
            out.spans.push_back(std::move(f));
        }
    }
    std::stable_sort(out.spans.begin(), out.spans.end(), [](const FormatSpan& x, const FormatSpan& y) {
        return x.start != y.start ? x.start < y.start : x.end < y.end;
    });
    return out;
}

}  // namespace skerrow::doc
