#include "core/validation/v2_schema_validator.h"

#include <QRegularExpression>
#include <array>
#include <charconv>
#include <span>
#include <string_view>

namespace skerrow {

namespace {

using json::Array;
using json::Object;
using json::Value;
using Set = std::span<const std::string_view>;

constexpr auto kStatuses = std::to_array<std::string_view>({"active", "hidden", "archived", "deleted"});
constexpr auto kKinds = std::to_array<std::string_view>({"note", "task", "project", "meeting", "reference", "journal", "diary", "idea", "other"});
constexpr auto kDensities = std::to_array<std::string_view>({"unlimited", "normal", "minimal"});
constexpr auto kDecorationKinds = std::to_array<std::string_view>({"sticker", "tape", "stamp", "sticky_note"});
constexpr auto kAnchorRels = std::to_array<std::string_view>({"before", "after", "overlay", "free"});
constexpr auto kBlockTypes = std::to_array<std::string_view>({"paragraph", "heading",    "blockquote", "code_block",    "math_block", "list_item", "todo_item",
                          "asset",     "hr",         "image",      "table",         "collapsible", "raw",       "diagram",
                          "ref_block", "image_caption", "embed",  "canvas",        "ink_canvas"});
constexpr auto kTextTypes = std::to_array<std::string_view>({"paragraph", "heading", "blockquote", "code_block", "math_block",
                         "list_item", "todo_item", "asset",    "image_caption"});
constexpr auto kSpanKinds = std::to_array<std::string_view>({"bold",   "italic",     "underline",       "strike", "code", "superscript", "subscript",
                         "math_inline", "math_inline_new", "link", "wiki",   "highlight", "text_color", "font_size"});
constexpr auto kCachePolicies = std::to_array<std::string_view>({"memory", "session", "none"});
constexpr auto kResourceKinds = std::to_array<std::string_view>({"image", "file", "audio", "video", "web"});
constexpr auto kRefModes = std::to_array<std::string_view>({"reference", "embed"});
constexpr auto kTagKinds = std::to_array<std::string_view>({"static", "dynamic"});
constexpr auto kTagSources = std::to_array<std::string_view>({"user", "ai"});
constexpr auto kFilters = std::to_array<std::string_view>({"none", "mono", "sepia", "fade", "cool", "warm", "vivid", "punch", "invert"});

constexpr auto kRenders = std::to_array<std::string_view>({"stamp", "tape", "sticker", "polaroid"});
constexpr auto kTapePatterns = std::to_array<std::string_view>({"solid", "stripe"});
constexpr auto kStampShapes =
    std::to_array<std::string_view>({"circle", "oval", "rounded_rect", "hexagon", "shield", "starburst", "none"});
constexpr auto kStampFonts = std::to_array<std::string_view>({"condensed", "serif", "mono"});
constexpr auto kStampTextPositions = std::to_array<std::string_view>({"center", "arc"});

struct ExtrasEnum {
    std::string_view key;
    Set allowed;
    const char* code;
};
constexpr std::array<ExtrasEnum, 7> kExtrasEnums{{
    {"render", kRenders, "INVALID_DECORATION_EXTRAS_RENDER"},
    {"tape_pattern", kTapePatterns, "INVALID_DECORATION_EXTRAS_TAPE_PATTERN"},
    {"stamp_shape", kStampShapes, "INVALID_DECORATION_EXTRAS_STAMP_SHAPE"},
    {"stamp_font", kStampFonts, "INVALID_DECORATION_EXTRAS_STAMP_FONT"},
    {"stamp_text_pos", kStampTextPositions, "INVALID_DECORATION_EXTRAS_STAMP_TEXT_POS"},
    {"polaroid_filter", kFilters, "INVALID_DECORATION_EXTRAS_POLAROID_FILTER"},
    {"photo_filter", kFilters, "INVALID_DECORATION_EXTRAS_PHOTO_FILTER"},
}};

QString text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A present member: the key exists and is not null.
const Value* present(const Object& o, std::string_view key) {
    const Value* v = o.if_contains(key);
    return v && !v->is_null() ? v : nullptr;
}

bool isString(const Value* v) { return v && v->is_string(); }
bool isObject(const Value* v) { return v && v->is_object(); }
bool isArray(const Value* v) { return v && v->is_array(); }

bool inSet(const Value* v, Set allowed) {
    if (!isString(v)) return false;
    const std::string_view s = v->get_string();
    for (std::string_view a : allowed)
        if (a == s) return true;
    return false;
}

bool nonEmptyString(const Value* v) { return isString(v) && !v->get_string().empty(); }

QString setText(Set allowed) {
    QString out = QStringLiteral("{");
    bool first = true;
    for (std::string_view a : allowed) {
        if (!first) out += QStringLiteral(", ");
        out += text(a);
        first = false;
    }
    return out + QLatin1Char('}');
}

// A string verbatim, an absent value as null, a number in its usual decimal form.
QString valueText(const Value* v) {
    if (!v || v->is_null()) return QStringLiteral("null");
    if (v->is_string()) return text(v->get_string());
    if (v->is_int64()) return QString::number(v->get_int64());
    if (v->is_uint64()) return QString::number(v->get_uint64());
    if (v->is_double()) {
        char buffer[64];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v->get_double());
        return QString::fromLatin1(buffer, qsizetype(r.ptr - buffer));
    }
    if (v->is_bool()) return v->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(boost::json::serialize(*v));
}

bool isValidUuid(std::string_view s) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return s.size() == 36 && pattern.match(text(s)).hasMatch();
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isHexColor(std::string_view s) {
    if (!s.empty() && s.front() == '#') s.remove_prefix(1);
    if (s.size() != 6 && s.size() != 8) return false;
    for (char c : s)
        if (!isHexDigit(c)) return false;
    return true;
}

bool isSha256Key(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// U+2061..U+2066, U+E000 and U+E001, found in the UTF-8 bytes (the parser gives valid UTF-8).
bool containsSentinels(std::string_view s) {
    for (size_t i = 0; i + 2 < s.size(); ++i) {
        const auto a = static_cast<unsigned char>(s[i]);
        const auto b = static_cast<unsigned char>(s[i + 1]);
        const auto c = static_cast<unsigned char>(s[i + 2]);
        if (a == 0xE2 && b == 0x81 && c >= 0xA1 && c <= 0xA6) return true;
        if (a == 0xEE && b == 0x80 && (c == 0x80 || c == 0x81)) return true;
    }
    return false;
}

// The length in UTF-16 code units of UTF-8 text.
qint64 utf16Length(std::string_view s) {
    qint64 n = 0;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c & 0xC0) != 0x80) ++n;
        if (c >= 0xF0) ++n;
    }
    return n;
}

std::optional<qint64> integer(const Value* v) {
    if (!v) return std::nullopt;
    return json::integerValue(*v);
}

std::optional<double> number(const Value* v) {
    if (!v) return std::nullopt;
    return json::numberValue(*v);
}

class Findings {
public:
    explicit Findings(std::vector<ValidationError>& out) : out_(out) {}
    void error(const char* code, const QString& path, const QString& message) {
        out_.push_back({QLatin1String(code), path, message, ValidationSeverity::error});
    }
    void warning(const char* code, const QString& path, const QString& message) {
        out_.push_back({QLatin1String(code), path, message, ValidationSeverity::warning});
    }

private:
    std::vector<ValidationError>& out_;
};

QString member(const QString& base, std::string_view key) { return base + QLatin1Char('.') + text(key); }
QString index(const QString& base, size_t i) { return base + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'); }

void validateHeader(const Object& doc, Findings& f) {
    const Value* format = present(doc, "format");
    if (!isString(format) || format->get_string() != "qvnote.primary")
        f.error("INVALID_FORMAT", QStringLiteral("format"),
                QStringLiteral("format must be \"qvnote.primary\", got: ") + valueText(format));
    const Value* version = present(doc, "schema_version");
    const std::optional<double> v = number(version);
    if (!v || *v != 2.0)
        f.error("INVALID_SCHEMA_VERSION", QStringLiteral("schema_version"),
                QStringLiteral("schema_version must be 2, got: ") + valueText(version));
    const Value* id = present(doc, "note_id");
    if (!isString(id) || !isValidUuid(id->get_string()))
        f.error("INVALID_NOTE_ID", QStringLiteral("note_id"),
                QStringLiteral("note_id must be a valid UUID, got: ") + valueText(id));
}

void validateStyleOverride(const Value& value, const QString& base, Findings& f) {
    if (!value.is_object()) {
        f.error("INVALID_STYLE_OVERRIDE_TYPE", base, QStringLiteral("style_override must be an object"));
        return;
    }
    const Object& o = value.get_object();
    if (const Value* v = present(o, "show_decorations"); v && !v->is_bool())
        f.error("INVALID_SHOW_DECORATIONS_TYPE", member(base, "show_decorations"),
                QStringLiteral("show_decorations must be a boolean"));
    if (const Value* v = present(o, "decoration_density"); v && !inSet(v, kDensities))
        f.error("INVALID_DECORATION_DENSITY", member(base, "decoration_density"),
                QStringLiteral("decoration_density must be one of ") + setText(kDensities) + QStringLiteral(", got: ") +
                    valueText(v));
    if (const Value* v = present(o, "favorite_pack_ids")) {
        if (!v->is_array()) {
            f.error("INVALID_FAVORITE_PACK_IDS_TYPE", member(base, "favorite_pack_ids"),
                    QStringLiteral("favorite_pack_ids must be an array"));
            return;
        }
        const Array& ids = v->get_array();
        for (size_t i = 0; i < ids.size(); ++i) {
            if (!ids[i].is_string() || text(ids[i].get_string()).trimmed().isEmpty())
                f.error("INVALID_FAVORITE_PACK_ID_ENTRY", index(member(base, "favorite_pack_ids"), i),
                        QStringLiteral("favorite_pack_ids entries must be non-empty strings"));
        }
    }
}

void validateDecorationExtras(const Value& value, const QString& base, Findings& f) {
    if (!value.is_object()) {
        f.error("INVALID_DECORATION_EXTRAS_TYPE", base, QStringLiteral("extras must be an object"));
        return;
    }
    const Object& o = value.get_object();
    for (std::string_view key : {"text", "pack_id", "bg_color", "text_color", "tint_color", "tape_color"}) {
        const Value* v = present(o, key);
        if (!v) continue;
        const QString path = member(base, key);
        if (!v->is_string()) {
            f.error("INVALID_DECORATION_EXTRAS_STRING", path, text(key) + QStringLiteral(" must be a string"));
        } else if (key != "text" && key != "pack_id" && !isHexColor(v->get_string())) {
            f.warning("INVALID_DECORATION_EXTRAS_HEX", path,
                      text(key) + QStringLiteral(" should be a hex color (#RRGGBB or #AARRGGBB)"));
        }
    }
    if (const Value* v = present(o, "sha256")) {
        if (!v->is_string())
            f.warning("INVALID_DECORATION_EXTRAS_SHA256_TYPE", member(base, "sha256"),
                      QStringLiteral("sha256 must be a string"));
        else if (!isSha256Key(v->get_string()))
            f.warning("INVALID_DECORATION_EXTRAS_SHA256_FORMAT", member(base, "sha256"),
                      QStringLiteral("sha256 must be 64-char lowercase hex; backfill will repair"));
    }
    for (const ExtrasEnum& e : kExtrasEnums) {
        if (e.key == "stamp_shape") {
            if (const Value* v = present(o, "stamp_border"); v && !v->is_bool())
                f.error("INVALID_DECORATION_EXTRAS_STAMP_BORDER", member(base, "stamp_border"),
                        QStringLiteral("stamp_border must be a boolean"));
        }
        const Value* v = present(o, e.key);
        if (v && !inSet(v, e.allowed))
            f.error(e.code, member(base, e.key),
                    text(e.key) + QStringLiteral(" must be one of ") + setText(e.allowed) + QStringLiteral(", got: ") +
                        valueText(v));
    }
}

void validateDecorations(const Value& value, const QString& base, Findings& f) {
    if (!value.is_array()) {
        f.error("INVALID_DECORATIONS_TYPE", base, QStringLiteral("decorations must be an array"));
        return;
    }
    const Array& list = value.get_array();
    for (size_t i = 0; i < list.size(); ++i) {
        const QString path = index(base, i);
        if (!list[i].is_object()) {
            f.error("INVALID_DECORATION_TYPE", path, QStringLiteral("decoration must be an object"));
            continue;
        }
        const Object& d = list[i].get_object();
        if (!nonEmptyString(present(d, "id")))
            f.error("INVALID_DECORATION_ID", member(path, "id"), QStringLiteral("id must be a non-empty string"));
        if (const Value* kind = present(d, "kind"); !inSet(kind, kDecorationKinds))
            f.error("INVALID_DECORATION_KIND", member(path, "kind"),
                    QStringLiteral("kind must be one of ") + setText(kDecorationKinds) + QStringLiteral(", got: ") +
                        valueText(kind));
        if (!nonEmptyString(present(d, "resource_id")))
            f.error("INVALID_DECORATION_RESOURCE_ID", member(path, "resource_id"),
                    QStringLiteral("resource_id must be a non-empty string"));
        const Value* anchor = present(d, "anchor");
        if (isObject(anchor)) {
            const Value* rel = present(anchor->get_object(), "rel");
            if (!inSet(rel, kAnchorRels))
                f.error("INVALID_ANCHOR_REL", member(path, "anchor.rel"),
                        QStringLiteral("anchor.rel must be one of ") + setText(kAnchorRels) + QStringLiteral(", got: ") +
                            valueText(rel));
        } else if (anchor) {
            f.error("INVALID_ANCHOR_TYPE", member(path, "anchor"), QStringLiteral("anchor must be an object"));
        }
        const Value* transform = present(d, "transform");
        if (isObject(transform)) {
            const Object& t = transform->get_object();
            if (const Value* scale = present(t, "scale")) {
                const std::optional<double> n = number(scale);
                if (!n || *n < 0.1 || *n > 5.0)
                    f.error("INVALID_TRANSFORM_SCALE", member(path, "transform.scale"),
                            QStringLiteral("transform.scale must be a number in [0.1, 5.0]"));
            }
            if (const Value* opacity = present(t, "opacity")) {
                const std::optional<double> n = number(opacity);
                if (!n || *n < 0.0 || *n > 1.0)
                    f.error("INVALID_TRANSFORM_OPACITY", member(path, "transform.opacity"),
                            QStringLiteral("transform.opacity must be a number in [0.0, 1.0]"));
            }
        } else if (transform) {
            f.error("INVALID_TRANSFORM_TYPE", member(path, "transform"), QStringLiteral("transform must be an object"));
        }
        if (const Value* extras = present(d, "extras")) validateDecorationExtras(*extras, member(path, "extras"), f);
    }
}

void validateMeta(const Value& value, Findings& f) {
    const QString base = QStringLiteral("meta");
    if (!value.is_object()) {
        f.error("INVALID_META_TYPE", base, QStringLiteral("meta must be an object"));
        return;
    }
    const Object& m = value.get_object();
    if (const Value* title = present(m, "title"); title && !title->is_string())
        f.error("INVALID_TITLE_TYPE", QStringLiteral("meta.title"), QStringLiteral("title must be a string"));
    const std::optional<qint64> created = integer(present(m, "created_at"));
    const std::optional<qint64> updated = integer(present(m, "updated_at"));
    if (!created || *created < 1)
        f.error("INVALID_CREATED_AT", QStringLiteral("meta.created_at"),
                QStringLiteral("created_at must be a positive integer timestamp"));
    if (!updated || *updated < 1)
        f.error("INVALID_UPDATED_AT", QStringLiteral("meta.updated_at"),
                QStringLiteral("updated_at must be a positive integer timestamp"));
    if (created && updated && *updated < *created)
        f.warning("UPDATED_BEFORE_CREATED", QStringLiteral("meta.updated_at"),
                  QStringLiteral("updated_at must be >= created_at"));
    if (const Value* status = present(m, "status"); status && !inSet(status, kStatuses))
        f.error("INVALID_STATUS", QStringLiteral("meta.status"),
                QStringLiteral("status must be one of ") + setText(kStatuses) + QStringLiteral(", got: ") +
                    valueText(status));
    if (const Value* pinned = present(m, "pinned"); pinned && !pinned->is_bool())
        f.error("INVALID_PINNED_TYPE", QStringLiteral("meta.pinned"), QStringLiteral("pinned must be a boolean"));
    if (const Value* kind = present(m, "kind"); kind && !inSet(kind, kKinds))
        f.error("INVALID_KIND", QStringLiteral("meta.kind"),
                QStringLiteral("kind must be one of ") + setText(kKinds) + QStringLiteral(", got: ") + valueText(kind));
    if (const Value* decorations = present(m, "decorations"))
        validateDecorations(*decorations, QStringLiteral("meta.decorations"), f);
    if (const Value* style = present(m, "style_override"))
        validateStyleOverride(*style, QStringLiteral("meta.style_override"), f);
}

// Paths inside a block are built only for a finding: a large valid document makes none.
QString blockPath(std::string_view key) { return QStringLiteral("doc.blocks.") + text(key); }
QString contentPath(std::string_view key) { return blockPath(key) + QStringLiteral(".content"); }
QString spanPath(std::string_view key, size_t i) { return index(contentPath(key) + QStringLiteral(".spans"), i); }

void validateSpan(const Value& value, std::string_view key, size_t i, qint64 length, Findings& f) {
    if (!value.is_object()) {
        f.error("INVALID_SPAN_TYPE", spanPath(key, i), QStringLiteral("span must be an object"));
        return;
    }
    const Object& s = value.get_object();
    if (const Value* kind = present(s, "kind"); !inSet(kind, kSpanKinds))
        f.error("INVALID_SPAN_KIND", member(spanPath(key, i), "kind"),
                QStringLiteral("span kind must be one of ") + setText(kSpanKinds) + QStringLiteral(", got: ") +
                    valueText(kind));
    const std::optional<qint64> start = integer(present(s, "start"));
    const std::optional<qint64> end = integer(present(s, "end"));
    const bool startOk = start && *start >= 0;
    const bool endOk = end && *end >= 0;
    if (!startOk)
        f.error("INVALID_SPAN_START", member(spanPath(key, i), "start"),
                QStringLiteral("span start must be a non-negative integer"));
    if (!endOk)
        f.error("INVALID_SPAN_END", member(spanPath(key, i), "end"),
                QStringLiteral("span end must be a non-negative integer"));
    if (start && end && *end < *start)
        f.error("SPAN_START_AFTER_END", spanPath(key, i), QStringLiteral("span start must be <= end"));
    if (end && *end > length)
        f.error("SPAN_BEYOND_TEXT", member(spanPath(key, i), "end"), QStringLiteral("span end exceeds text length"));
}

void validateTextContent(const Object& content, std::string_view key, Findings& f) {
    const Value* textValue = present(content, "text");
    if (textValue && !textValue->is_string())
        f.error("INVALID_TEXT_TYPE", member(contentPath(key), "text"), QStringLiteral("text must be a string"));
    if (isString(textValue) && containsSentinels(textValue->get_string()))
        f.error("SENTINEL_IN_TEXT", member(contentPath(key), "text"),
                QStringLiteral("text contains forbidden sentinel characters"));
    const Value* spans = present(content, "spans");
    if (!spans) return;
    if (!spans->is_array()) {
        f.error("INVALID_SPANS_TYPE", member(contentPath(key), "spans"), QStringLiteral("spans must be an array"));
        return;
    }
    const qint64 length = isString(textValue) ? utf16Length(textValue->get_string()) : 0;
    const Array& list = spans->get_array();
    for (size_t i = 0; i < list.size(); ++i) validateSpan(list[i], key, i, length, f);
}

void validateBlock(const Value& value, std::string_view key, Findings& f) {
    if (!value.is_object()) {
        f.error("INVALID_BLOCK_TYPE", blockPath(key), QStringLiteral("block must be an object"));
        return;
    }
    const Object& b = value.get_object();
    const Value* id = present(b, "id");
    if (!isString(id) || id->get_string() != key)
        f.error("BLOCK_ID_MISMATCH", member(blockPath(key), "id"),
                QStringLiteral("block id must match key, expected: ") + text(key) + QStringLiteral(", got: ") +
                    valueText(id));
    const Value* type = present(b, "type");
    if (!inSet(type, kBlockTypes))
        f.error("INVALID_BLOCK_TYPE_VALUE", member(blockPath(key), "type"),
                QStringLiteral("block type must be one of ") + setText(kBlockTypes) + QStringLiteral(", got: ") +
                    valueText(type));
    const Value* content = present(b, "content");
    if (!isObject(content)) {
        f.error("INVALID_CONTENT_TYPE", contentPath(key), QStringLiteral("content must be an object"));
    } else if (inSet(type, kTextTypes)) {
        validateTextContent(content->get_object(), key, f);
    }
}

void validateDoc(const Value& value, Findings& f) {
    if (!value.is_object()) {
        f.error("INVALID_DOC_TYPE", QStringLiteral("doc"), QStringLiteral("doc must be an object"));
        return;
    }
    const Object& d = value.get_object();
    const Value* payload = present(d, "payload_kind");
    if (!isString(payload) || payload->get_string() != "blocks_v2_primary")
        f.error("INVALID_PAYLOAD_KIND", QStringLiteral("doc.payload_kind"),
                QStringLiteral("payload_kind must be \"blocks_v2_primary\""));
    const Value* root = present(d, "root");
    const Value* blocks = present(d, "blocks");
    if (!isArray(root)) f.error("INVALID_ROOT_TYPE", QStringLiteral("doc.root"), QStringLiteral("root must be an array"));
    if (!isObject(blocks))
        f.error("INVALID_BLOCKS_TYPE", QStringLiteral("doc.blocks"), QStringLiteral("blocks must be an object"));
    if (!isArray(root) || !isObject(blocks)) return;
    const Array& ids = root->get_array();
    const Object& map = blocks->get_object();
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!ids[i].is_string())
            f.error("INVALID_ROOT_ID_TYPE", index(QStringLiteral("doc.root"), i), QStringLiteral("root ID must be a string"));
        else if (!map.contains(ids[i].get_string()))
            f.error("ROOT_ID_NOT_IN_BLOCKS", index(QStringLiteral("doc.root"), i),
                    QStringLiteral("root ID \"") + text(ids[i].get_string()) + QStringLiteral("\" not found in blocks"));
    }
    for (const auto& entry : map) validateBlock(entry.value(), entry.key(), f);
}

void validateSecurity(const Value& value, Findings& f) {
    if (!value.is_object()) {
        f.error("INVALID_SECURITY_TYPE", QStringLiteral("security"), QStringLiteral("security must be an object"));
        return;
    }
    const Value* lock = present(value.get_object(), "secondary_lock");
    if (!isObject(lock)) return;
    const Object& l = lock->get_object();
    if (const Value* v = present(l, "required"); v && !v->is_bool())
        f.error("INVALID_LOCK_REQUIRED", QStringLiteral("security.secondary_lock.required"),
                QStringLiteral("required must be a boolean"));
    if (const Value* v = present(l, "title_visible"); v && !v->is_bool())
        f.error("INVALID_TITLE_VISIBLE", QStringLiteral("security.secondary_lock.title_visible"),
                QStringLiteral("title_visible must be a boolean"));
    if (const Value* v = present(l, "cache_policy"); v && !inSet(v, kCachePolicies))
        f.error("INVALID_CACHE_POLICY", QStringLiteral("security.secondary_lock.cache_policy"),
                QStringLiteral("cache_policy must be one of ") + setText(kCachePolicies));
}

void validateResources(const Value& value, Findings& f) {
    if (!value.is_object()) {
        f.error("INVALID_RESOURCES_TYPE", QStringLiteral("resources"), QStringLiteral("resources must be an object"));
        return;
    }
    const Value* items = present(value.get_object(), "items");
    if (!isObject(items)) return;
    for (const auto& entry : items->get_object()) {
        if (!entry.value().is_object()) continue;
        const Value* kind = present(entry.value().get_object(), "kind");
        if (kind && !inSet(kind, kResourceKinds))
            f.error("INVALID_RESOURCE_KIND", member(member(QStringLiteral("resources.items"), entry.key()), "kind"),
                    QStringLiteral("resource kind must be one of ") + setText(kResourceKinds));
    }
}

void validateRefs(const Value& value, Findings& f) {
    if (!value.is_object()) {
        f.error("INVALID_REFS_TYPE", QStringLiteral("refs"), QStringLiteral("refs must be an object"));
        return;
    }
    const Value* declared = present(value.get_object(), "declared");
    if (!isObject(declared)) return;
    for (const auto& entry : declared->get_object()) {
        if (!entry.value().is_object()) continue;
        const Object& r = entry.value().get_object();
        const QString path = member(QStringLiteral("refs.declared"), entry.key());
        const Value* refId = present(r, "ref_id");
        if (!isString(refId) || refId->get_string() != entry.key())
            f.error("REF_ID_MISMATCH", member(path, "ref_id"), QStringLiteral("ref_id must match key"));
        if (const Value* target = present(r, "target"); isObject(target)) {
            const Value* noteId = present(target->get_object(), "note_id");
            if (!isString(noteId) || !isValidUuid(noteId->get_string()))
                f.error("INVALID_TARGET_NOTE_ID", member(path, "target.note_id"),
                        QStringLiteral("target note_id must be a valid UUID"));
        }
        if (const Value* mode = present(r, "mode"); mode && !inSet(mode, kRefModes))
            f.error("INVALID_REF_MODE", member(path, "mode"), QStringLiteral("mode must be one of ") + setText(kRefModes));
    }
}

void validateTags(const Value& value, Findings& f) {
    if (!value.is_object()) {
        f.error("INVALID_TAGS_TYPE", QStringLiteral("tags"), QStringLiteral("tags must be an object"));
        return;
    }
    const Object& t = value.get_object();
    if (const Value* assignments = present(t, "assignments"); isArray(assignments)) {
        const Array& list = assignments->get_array();
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_object()) continue;
            const Object& a = list[i].get_object();
            const QString path = index(QStringLiteral("tags.assignments"), i);
            if (!nonEmptyString(present(a, "tag_id")))
                f.error("INVALID_TAG_ID", member(path, "tag_id"), QStringLiteral("tag_id must be a non-empty string"));
            if (const Value* kind = present(a, "kind"); kind && !inSet(kind, kTagKinds))
                f.error("INVALID_TAG_KIND", member(path, "kind"), QStringLiteral("kind must be one of ") + setText(kTagKinds));
            if (const Value* source = present(a, "source"); source && !inSet(source, kTagSources))
                f.error("INVALID_TAG_SOURCE", member(path, "source"),
                        QStringLiteral("source must be one of ") + setText(kTagSources));
            if (const Value* confidence = present(a, "confidence")) {
                const std::optional<double> n = number(confidence);
                if (!n || *n < 0.0 || *n > 1.0)
                    f.error("INVALID_CONFIDENCE", member(path, "confidence"),
                            QStringLiteral("confidence must be a number between 0 and 1"));
            }
            if (const Value* confirmed = present(a, "confirmed"); confirmed && !confirmed->is_bool())
                f.error("INVALID_CONFIRMED", member(path, "confirmed"), QStringLiteral("confirmed must be a boolean"));
        }
    }
    if (const Value* policy = present(t, "policy"); isObject(policy)) {
        const Object& p = policy->get_object();
        if (const Value* v = present(p, "dynamic_enabled"); v && !v->is_bool())
            f.error("INVALID_DYNAMIC_ENABLED", QStringLiteral("tags.policy.dynamic_enabled"),
                    QStringLiteral("dynamic_enabled must be a boolean"));
        if (const Value* v = present(p, "allow_multi_parent"); v && !v->is_bool())
            f.error("INVALID_MULTI_PARENT", QStringLiteral("tags.policy.allow_multi_parent"),
                    QStringLiteral("allow_multi_parent must be a boolean"));
    }
}

}  // namespace

QString severityText(ValidationSeverity severity) {
    return severity == ValidationSeverity::error ? QStringLiteral("ValidationSeverity.error")
                                                 : QStringLiteral("ValidationSeverity.warning");
}

QString ValidationError::toString() const {
    return QLatin1Char('[') + severityText(severity) + QStringLiteral("] ") + path + QStringLiteral(": ") + message +
           QStringLiteral(" (") + code + QLatin1Char(')');
}

bool ValidationResult::isValid() const {
    for (const ValidationError& e : errors)
        if (e.severity == ValidationSeverity::error) return false;
    return true;
}

std::vector<ValidationError> ValidationResult::errorsOnly() const {
    std::vector<ValidationError> out;
    for (const ValidationError& e : errors)
        if (e.severity == ValidationSeverity::error) out.push_back(e);
    return out;
}

QStringList ValidationResult::errorMessages() const {
    QStringList out;
    for (const ValidationError& e : errors)
        if (e.severity == ValidationSeverity::error) out << e.message;
    return out;
}

const V2SchemaValidator& V2SchemaValidator::instance() {
    static const V2SchemaValidator validator;
    return validator;
}

ValidationResult V2SchemaValidator::validate(const json::Object& document) const {
    ValidationResult result;
    Findings f(result.errors);
    validateHeader(document, f);
    if (const Value* meta = present(document, "meta"))
        validateMeta(*meta, f);
    else
        f.error("MISSING_META", QStringLiteral("meta"), QStringLiteral("meta section is required"));
    if (const Value* doc = present(document, "doc"))
        validateDoc(*doc, f);
    else
        f.error("MISSING_DOC", QStringLiteral("doc"), QStringLiteral("doc section is required"));
    if (const Value* v = present(document, "security")) validateSecurity(*v, f);
    if (const Value* v = present(document, "resources")) validateResources(*v, f);
    if (const Value* v = present(document, "refs")) validateRefs(*v, f);
    if (const Value* v = present(document, "tags")) validateTags(*v, f);
    return result;
}

}  // namespace skerrow
