#include "models/note_style_override.h"

#include "utils/errors.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace skerrow {

namespace {

QString keyName(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

const json::Value* member(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) return nullptr;
    return &it->value();
}

// Strict keys: a text or null, anything else fails the read.
std::optional<QString> strictText(const json::Object& o, std::string_view key) {
    const json::Value* v = member(o, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw TypeError(QStringLiteral("Style member \"%1\" must be a string").arg(keyName(key)));
    return json::toQString(v->get_string());
}

std::optional<double> clampedNumber(const json::Object& o, std::string_view key, double lo, double hi) {
    const json::Value* v = member(o, key);
    if (!v) return std::nullopt;
    const auto d = json::numberValue(*v);
    if (!d) throw TypeError(QStringLiteral("Style member \"%1\" must be a number").arg(keyName(key)));
    return std::clamp(*d, lo, hi);
}

// Lenient keys: a value of another type leaves the field unset.
std::optional<QString> lenientText(const json::Object& o, std::string_view key) {
    const json::Value* v = member(o, key);
    if (!v || !v->is_string()) return std::nullopt;
    return json::toQString(v->get_string());
}

std::optional<bool> lenientBool(const json::Object& o, std::string_view key) {
    const json::Value* v = member(o, key);
    if (!v || !v->is_bool()) return std::nullopt;
    return v->get_bool();
}

std::optional<QString> colour(const json::Object& o, std::string_view key) {
    // Anchored at both ends: "$" alone would let a trailing newline through.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
    auto text = strictText(o, key);
    if (text && !hex.match(*text).hasMatch()) return std::nullopt;
    return text;
}

std::optional<QString> oneOf(const json::Object& o, std::string_view key, std::initializer_list<const char*> allowed) {
    auto text = strictText(o, key);
    if (!text) return std::nullopt;
    for (const char* a : allowed)
        if (*text == QLatin1String(a)) return text;
    return std::nullopt;
}

std::optional<QStringList> packIds(const json::Object& o) {
    const json::Value* v = member(o, "favorite_pack_ids");
    if (!v || !v->is_array()) return std::nullopt;
    QStringList ids;
    for (const auto& item : v->get_array()) {
        if (!item.is_string()) continue;
        const QString id = json::toQString(item.get_string());
        if (!id.trimmed().isEmpty()) ids.push_back(id);
    }
    if (ids.isEmpty()) return std::nullopt;
    return ids;
}

template <typename T>
void clearIf(std::optional<T>& field, bool flag) {
    if (flag) field.reset();
}

// Visits the 24 fields in declaration order with their JSON keys.
template <typename Override, typename F>
void forEachField(Override& s, F&& f) {
    f("font_family", s.fontFamily);
    f("font_size", s.fontSize);
    f("line_height", s.lineHeight);
    f("font_color", s.fontColorHex);
    f("paper_color", s.paperColorHex);
    f("paper_style", s.paperStyle);
    f("lined", s.lined);
    f("line_color", s.lineColorHex);
    f("line_style", s.lineStyle);
    f("ligature", s.ligature);
    f("text_align", s.textAlign);
    f("first_line_indent", s.firstLineIndent);
    f("show_decorations", s.showDecorations);
    f("decoration_density", s.decorationDensity);
    f("favorite_pack_ids", s.favoritePackIds);
    f("page_size_mode", s.pageSizeMode);
    f("page_paper_preset", s.pagePaperPreset);
    f("page_orientation", s.pageOrientation);
    f("page_margin_top_mm", s.pageMarginTopMm);
    f("page_margin_right_mm", s.pageMarginRightMm);
    f("page_margin_bottom_mm", s.pageMarginBottomMm);
    f("page_margin_left_mm", s.pageMarginLeftMm);
    f("page_width_mm", s.pageWidthMm);
    f("page_height_mm", s.pageHeightMm);
}

// Visits the fields of two overrides pairwise, in declaration order.
template <typename F>
void forEachFieldPair(NoteStyleOverride& out, const NoteStyleOverride& a, const NoteStyleOverride& b, F&& f) {
    f(out.fontFamily, a.fontFamily, b.fontFamily);
    f(out.fontSize, a.fontSize, b.fontSize);
    f(out.lineHeight, a.lineHeight, b.lineHeight);
    f(out.fontColorHex, a.fontColorHex, b.fontColorHex);
    f(out.paperColorHex, a.paperColorHex, b.paperColorHex);
    f(out.paperStyle, a.paperStyle, b.paperStyle);
    f(out.lined, a.lined, b.lined);
    f(out.lineColorHex, a.lineColorHex, b.lineColorHex);
    f(out.lineStyle, a.lineStyle, b.lineStyle);
    f(out.ligature, a.ligature, b.ligature);
    f(out.textAlign, a.textAlign, b.textAlign);
    f(out.firstLineIndent, a.firstLineIndent, b.firstLineIndent);
    f(out.showDecorations, a.showDecorations, b.showDecorations);
    f(out.decorationDensity, a.decorationDensity, b.decorationDensity);
    f(out.favoritePackIds, a.favoritePackIds, b.favoritePackIds);
    f(out.pageSizeMode, a.pageSizeMode, b.pageSizeMode);
    f(out.pagePaperPreset, a.pagePaperPreset, b.pagePaperPreset);
    f(out.pageOrientation, a.pageOrientation, b.pageOrientation);
    f(out.pageMarginTopMm, a.pageMarginTopMm, b.pageMarginTopMm);
    f(out.pageMarginRightMm, a.pageMarginRightMm, b.pageMarginRightMm);
    f(out.pageMarginBottomMm, a.pageMarginBottomMm, b.pageMarginBottomMm);
    f(out.pageMarginLeftMm, a.pageMarginLeftMm, b.pageMarginLeftMm);
    f(out.pageWidthMm, a.pageWidthMm, b.pageWidthMm);
    f(out.pageHeightMm, a.pageHeightMm, b.pageHeightMm);
}

bool differs(const QString& a, const QString& b) { return a != b; }
bool differs(bool a, bool b) { return a != b; }
// 0.01 apart or more; the small slack keeps 16.01 over 16.0 (0.00999... in binary) a change.
bool differs(double a, double b) { return !(std::fabs(a - b) < 0.01 - 1e-9); }
bool differs(const QStringList& a, const QStringList& b) { return a != b; }

}  // namespace

QString canonicalNumber(double value) {
    if (!std::isfinite(value)) return QString::number(value);
    char buf[64];
    // Fixed notation keeps small margins readable ("0.00001" rather than "1e-05").
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

std::optional<NoteStyleOverride> NoteStyleOverride::fromJson(const json::Object* json) {
    if (!json || json->empty()) return std::nullopt;
    const json::Object& o = *json;
    NoteStyleOverride s;
    s.fontFamily = strictText(o, "font_family");
    s.fontSize = clampedNumber(o, "font_size", 8, 72);
    s.lineHeight = clampedNumber(o, "line_height", 1.0, 3.0);
    s.fontColorHex = colour(o, "font_color");
    s.paperColorHex = colour(o, "paper_color");
    s.paperStyle = lenientText(o, "paper_style");
    s.lined = lenientBool(o, "lined");
    s.lineColorHex = colour(o, "line_color");
    s.lineStyle = lenientText(o, "line_style");
    s.ligature = lenientBool(o, "ligature");
    s.textAlign = lenientText(o, "text_align");
    s.firstLineIndent = lenientBool(o, "first_line_indent");
    s.showDecorations = lenientBool(o, "show_decorations");
    s.decorationDensity = oneOf(o, "decoration_density", {"unlimited", "normal", "minimal"});
    s.favoritePackIds = packIds(o);
    s.pageSizeMode = oneOf(o, "page_size_mode", {"adaptive", "fixed"});
    s.pagePaperPreset = oneOf(o, "page_paper_preset", {"A4", "Letter", "Legal", "A5", "Custom"});
    s.pageOrientation = oneOf(o, "page_orientation", {"portrait", "landscape"});
    s.pageMarginTopMm = clampedNumber(o, "page_margin_top_mm", 0, 100);
    s.pageMarginRightMm = clampedNumber(o, "page_margin_right_mm", 0, 100);
    s.pageMarginBottomMm = clampedNumber(o, "page_margin_bottom_mm", 0, 100);
    s.pageMarginLeftMm = clampedNumber(o, "page_margin_left_mm", 0, 100);
    s.pageWidthMm = clampedNumber(o, "page_width_mm", 10, 2000);
    s.pageHeightMm = clampedNumber(o, "page_height_mm", 10, 2000);
    return s;
}

json::Object NoteStyleOverride::toJson() const {
    json::Object o;
    forEachField(*this, [&o](const char* key, const auto& field) {
        if (!field) return;
        using T = std::decay_t<decltype(*field)>;
        if constexpr (std::is_same_v<T, QString>)
            o[key] = json::str(*field);
        else if constexpr (std::is_same_v<T, QStringList>) {
            if (!field->isEmpty()) o[key] = json::strArray(*field);
        } else
            o[key] = *field;
    });
    return o;
}

bool NoteStyleOverride::isEmpty() const {
    bool empty = true;
    forEachField(*this, [&empty](const char*, const auto& field) {
        if (!field) return;
        using T = std::decay_t<decltype(*field)>;
        if constexpr (std::is_same_v<T, QStringList>) {
            if (!field->isEmpty()) empty = false;
        } else {
            empty = false;
        }
    });
    return empty;
}

QString NoteStyleOverride::toCanonicalString() const {
    QStringList parts;
    forEachField(*this, [&parts](const char*, const auto& field) {
        using T = std::decay_t<decltype(*field)>;
        if (!field) {
            parts.push_back(QString());
        } else if constexpr (std::is_same_v<T, QString>) {
            parts.push_back(*field);
        } else if constexpr (std::is_same_v<T, bool>) {
            parts.push_back(*field ? QStringLiteral("true") : QStringLiteral("false"));
        } else if constexpr (std::is_same_v<T, double>) {
            parts.push_back(canonicalNumber(*field));
        } else {
            parts.push_back(field->join(QLatin1Char(',')));
        }
    });
    return parts.join(QLatin1Char('|'));
}

NoteStyleOverride NoteStyleOverride::copyWith(const NoteStyleOverrideClear& c) const {
    NoteStyleOverride s = *this;
    clearIf(s.fontFamily, c.fontFamily);
    clearIf(s.fontSize, c.fontSize);
    clearIf(s.lineHeight, c.lineHeight);
    clearIf(s.fontColorHex, c.fontColorHex);
    clearIf(s.paperColorHex, c.paperColorHex);
    clearIf(s.paperStyle, c.paperStyle);
    clearIf(s.lined, c.lined);
    clearIf(s.lineColorHex, c.lineColorHex);
    clearIf(s.lineStyle, c.lineStyle);
    clearIf(s.ligature, c.ligature);
    clearIf(s.textAlign, c.textAlign);
    clearIf(s.firstLineIndent, c.firstLineIndent);
    return s;
}

std::optional<NoteStyleOverride> NoteStyleOverride::diff(const NoteStyleOverride& chosen,
                                                         const NoteStyleOverride& base) {
    NoteStyleOverride out;
    forEachFieldPair(out, chosen, base, [](auto& result, const auto& now, const auto& was) {
        if (!now) return;
        if (!was || differs(*now, *was)) result = now;
    });
    if (out.isEmpty()) return std::nullopt;
    return out;
}

}  // namespace skerrow
