#include "services/store/index_record.h"

#include "services/store/crypto_core.h"
#include "utils/errors.h"
#include "utils/string_pool.h"
#include "utils/json_quote.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace skerrow {

namespace {

TypeError typeError(std::string_view key, const char* expected) {
    return TypeError(QStringLiteral("Index record member \"%1\" must be %2")
                         .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QLatin1String(expected)));
}

// The text form of a list element as older writers stored it (numbers as decimal text).
QString textOf(const json::Value& v) {
    switch (v.kind()) {
    case boost::json::kind::string:
        return json::toQString(v.get_string());
    case boost::json::kind::int64:
        return QString::number(v.get_int64());
    case boost::json::kind::uint64:
        return QString::number(v.get_uint64());
    case boost::json::kind::double_: {
        const double d = v.get_double();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d)) + QStringLiteral(".0");
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, d);
        return QString::fromLatin1(buf, qsizetype(res.ptr - buf));
    }
    case boost::json::kind::bool_:
        return v.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case boost::json::kind::null:
        return QStringLiteral("null");
    default:
        return json::write(v);
    }
}

QStringList textList(const json::Object& o, std::string_view key) {
    const json::Array* a = json::optArray(o, key);
    QStringList out;
    if (!a) return out;
    out.reserve(qsizetype(a->size()));
    for (const auto& e : *a) out.push_back(textOf(e));
    return out;
}

// A kind the program writes as one string for every record of it, not a copy in each.
QString sharedKindName(QString kind) {
    static const QString names[] = {QStringLiteral("note"),    QStringLiteral("task"),
                                    QStringLiteral("project"), QStringLiteral("meeting"),
                                    QStringLiteral("reference"), QStringLiteral("journal")};
    for (const QString& name : names)
        if (kind == name) return name;
    return kind;
}

qint64 requiredNumber(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || !it->value().is_number()) throw typeError(key, "a number");
    return json::getIntTruncating(o, key);
}

QString requiredText(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || !it->value().is_string()) throw typeError(key, "a string");
    return json::toQString(it->value().get_string());
}

}  // namespace

void SharedJsonObject::assign(const json::Object& object) {
    members_ = 0;
    if (object.empty()) {
        text_.clear();
        return;
    }
    text_ = json::writeUtf8(object);
    if (object.contains("mk")) members_ |= kHasMk;
    if (object.contains("np")) members_ |= kHasNp;
    if (QByteArray packed = packMk(object, text_); !packed.isEmpty()) {
        text_ = std::move(packed);
        members_ |= kPacked;
    }
}

namespace {

constexpr std::string_view kMkParts[] = {"ct", "nonce", "mac"};

// The text of a lone "mk" wrap from its three Base64 texts, as the JSON writer gives it.
QByteArray mkText(const QByteArray (&parts)[3]) {
    QByteArray out;
    out.reserve(40 + parts[0].size() + parts[1].size() + parts[2].size());
    out += R"({"mk":{)";
    for (int i = 0; i < 3; ++i) {
        if (i) out += ',';
        out += '"';
        out += QByteArrayView(kMkParts[i].data(), qsizetype(kMkParts[i].size()));
        out += R"(":")";
        out += parts[i];
        out += '"';
    }
    out += "}}";
    return out;
}

}  // namespace

QByteArray SharedJsonObject::packMk(const json::Object& object, const QByteArray& text) {
    if (object.size() != 1) return {};
    const json::Value* mk = object.if_contains("mk");
    if (!mk || !mk->is_object() || mk->get_object().size() != 3) return {};
    QByteArray base64[3];
    QByteArray bytes[3];
    auto it = mk->get_object().begin();
    for (int i = 0; i < 3; ++i, ++it) {
        if (it->key() != kMkParts[i] || !it->value().is_string()) return {};
        const auto& s = it->value().get_string();
        base64[i] = QByteArray(s.data(), qsizetype(s.size()));
        auto decoded = QByteArray::fromBase64Encoding(base64[i], QByteArray::AbortOnBase64DecodingErrors);
        // Only a text the bytes give back exactly (standard alphabet, padded).
        if (!decoded || decoded.decoded.size() > 255 || decoded.decoded.toBase64() != base64[i]) return {};
        bytes[i] = std::move(decoded.decoded);
    }
    if (mkText(base64) != text) return {};
    QByteArray out;
    out.reserve(3 + bytes[0].size() + bytes[1].size() + bytes[2].size());
    for (const QByteArray& b : bytes) out += char(quint8(b.size()));
    for (const QByteArray& b : bytes) out += b;
    return out;
}

QByteArray SharedJsonObject::text() const {
    if (!(members_ & kPacked)) return text_;
    const auto* lengths = reinterpret_cast<const quint8*>(text_.constData());
    QByteArray base64[3];
    qsizetype at = 3;
    for (int i = 0; i < 3; ++i) {
        base64[i] = text_.mid(at, lengths[i]).toBase64();
        at += lengths[i];
    }
    return mkText(base64);
}

void SharedJsonObject::appendText(std::string& out) const {
    if (!(members_ & kPacked)) {
        out.append(text_.constData(), std::size_t(text_.size()));
        return;
    }
    // mkText's writing, straight into the save's text: a save writes every record's wraps.
    const auto* lengths = reinterpret_cast<const quint8*>(text_.constData());
    std::size_t size = 16;
    for (int i = 0; i < 3; ++i) size += 6 + kMkParts[i].size() + std::size_t(crypto::base64Size(lengths[i]));
    const std::size_t start = out.size();
    out.resize(start + size);
    char* at = out.data() + start;
    const auto put = [&at](std::string_view piece) {
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    };
    put(R"({"mk":{)");
    const char* bytes = text_.constData() + 3;
    for (int i = 0; i < 3; ++i) {
        if (i) put(",");
        put("\"");
        put(kMkParts[i]);
        put(R"(":")");
        at = crypto::writeBase64(at, bytes, lengths[i]);
        bytes += lengths[i];
        put("\"");
    }
    put("}}");
    out.resize(std::size_t(at - out.data()));
}

namespace {

namespace bj = boost::json;

// The parser's events built into a tree as the whole-text parse builds it, but each fraction
// read from its own digits: the general parse may miss a fraction's nearest double by one
// step, and the text written from the tree then differed from the text kept.
class ExactNumbers {
public:
    static constexpr std::size_t max_object_size = bj::object::max_size();
    static constexpr std::size_t max_array_size = bj::array::max_size();
    static constexpr std::size_t max_key_size = bj::string::max_size();
    static constexpr std::size_t max_string_size = bj::string::max_size();

    bj::value_stack st;

    bool on_document_begin(bj::error_code&) { return true; }
    bool on_document_end(bj::error_code&) { return true; }
    bool on_object_begin(bj::error_code&) { return true; }
    bool on_object_end(std::size_t n, bj::error_code&) {
        st.push_object(n);
        return true;
    }
    bool on_array_begin(bj::error_code&) { return true; }
    bool on_array_end(std::size_t n, bj::error_code&) {
        st.push_array(n);
        return true;
    }
    bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
        st.push_chars(s);
        return true;
    }
    bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
        st.push_key(s);
        return true;
    }
    bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
        st.push_chars(s);
        return true;
    }
    bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
        st.push_string(s);
        return true;
    }
    bool on_number_part(bj::string_view s, bj::error_code&) {
        number_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) {
        number_.clear();
        st.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code&) {
        number_.clear();
        st.push_uint64(u);
        return true;
    }
    bool on_double(double d, bj::string_view s, bj::error_code&) {
        st.push_double(fractionFromDigits(number_, std::string_view(s.data(), s.size()), d));
        return true;
    }
    bool on_bool(bool b, bj::error_code&) {
        st.push_bool(b);
        return true;
    }
    bool on_null(bj::error_code&) {
        st.push_null();
        return true;
    }
    bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
    bool on_comment(bj::string_view, bj::error_code&) { return true; }

private:
    std::string number_;
};

}  // namespace

json::Object SharedJsonObject::get() const {
    if (text_.isEmpty()) return {};
    const QByteArray whole = text();  // the members' text, also when held as bytes
    // The text is this class's own compact writing of an object: what is written from the
    // tree read here is that text again, number for number.
    bj::basic_parser<ExactNumbers> parser(bj::parse_options{});
    parser.handler().st.reset();
    bj::error_code ec;
    const std::size_t used = parser.write_some(false, whole.constData(), std::size_t(whole.size()), ec);
    if (ec || used < std::size_t(whole.size()))
        throw FormatError(QStringLiteral("Invalid JSON: %1").arg(QString::fromStdString(ec.message())));
    bj::value v = parser.handler().st.release();
    return std::move(v.as_object());
}

bool SharedJsonObject::contains(std::string_view key) const {
    if (key == "mk") return members_ & kHasMk;
    if (key == "np") return members_ & kHasNp;
    return !text_.isEmpty() && get().contains(key);
}

std::optional<json::Object> SharedJsonObject::object(std::string_view key) const {
    if (!contains(key)) return std::nullopt;
    json::Object whole = get();
    auto it = whole.find(key);
    if (it == whole.end() || !it->value().is_object()) return std::nullopt;
    return std::move(it->value().get_object());
}

void SharedJsonObject::set(std::string_view key, const json::Value& value) {
    json::Object whole = get();
    whole[key] = value;
    assign(whole);
}

void SharedJsonObject::emplace(std::string_view key, const json::Value& value) {
    json::Object whole = get();
    whole.emplace(key, value);
    assign(whole);
}

void SharedJsonObject::erase(std::string_view key) {
    if (!contains(key)) return;
    json::Object whole = get();
    whole.erase(key);
    assign(whole);
}

bool SharedJsonObject::operator==(const SharedJsonObject& other) const {
    // The same members in another order are the same object.
    return (text_ == other.text_ && members_ == other.members_) ||
           ((members_ & ~kPacked) == (other.members_ & ~kPacked) && get() == other.get());
}

const IndexRecordExtras& IndexRecord::extras() const {
    static const IndexRecordExtras none;
    return extras_ ? *extras_ : none;
}

bool IndexRecord::operator==(const IndexRecord& o) const {
    return id == o.id && kind == o.kind && title == o.title && aliases == o.aliases && tags == o.tags &&
           pinned == o.pinned && hidden == o.hidden && hasNp == o.hasNp && created == o.created &&
           updated == o.updated && wraps == o.wraps && trashed == o.trashed && extras() == o.extras();
}

namespace {

// The members of a record in their stored order, handed to a sink that either
// builds a JSON object or writes compact text, so that both forms agree.
template <typename Sink>
void emitRecord(const IndexRecord& r, Sink& out) {
    out.text("id", r.id);
    out.text("kind", r.kind);
    out.text("title", r.title);
    if (!r.aliases.isEmpty()) out.texts("aliases", r.aliases);
    out.texts("tags", r.tags);
    out.boolean("pinned", r.pinned);
    out.boolean("hidden", r.hidden);
    out.boolean("has_np", r.hasWrap("np") ? true : r.hasNp);
    const IndexRecordExtras& x = r.extras();
    if (x.npHint && !x.npHint->isEmpty()) out.text("np_hint", *x.npHint);
    out.integer("created", r.created);
    out.integer("updated", r.updated);
    out.object("wraps", r.wraps);
    out.boolean("trashed", r.trashed);
    auto optInt = [&](std::string_view key, const std::optional<qint64>& v) {
        if (v) out.integer(key, *v);
    };
    auto optText = [&](std::string_view key, const std::optional<QString>& v) {
        if (v) out.text(key, *v);
    };
    optInt("due_date", x.dueDateMs);
    optInt("reminder_minutes", x.reminderMinutesBefore);
    optInt("remind_at", x.remindAtMs);
    optInt("remind_fired", x.remindFiredMs);
    optText("recurring_pattern", x.recurringPattern);
    optInt("recurring_end", x.recurringEndMs);
    optText("recurring_days", x.recurringDays);
    optText("task_status", x.taskStatus);
    optText("task_priority", x.taskPriority);
    optInt("title_updated", x.titleUpdatedMs);
}

struct ObjectSink {
    json::Object& o;
    void text(std::string_view k, const QString& v) { o.emplace(k, json::str(v)); }
    void texts(std::string_view k, const QStringList& v) { o.emplace(k, json::strArray(v)); }
    void boolean(std::string_view k, bool v) { o.emplace(k, v); }
    void integer(std::string_view k, qint64 v) { o.emplace(k, std::int64_t(v)); }
    void object(std::string_view k, const SharedJsonObject& v) { o.emplace(k, v.get()); }
};

void appendQuoted(std::string& out, const QString& text) {
    // Most ids, kinds, tags and titles are plain ASCII that needs no escaping: written as they
    // stand, without a UTF-8 copy first.
    const std::size_t start = out.size();
    out.resize(start + std::size_t(text.size()) + 2);
    char* at = out.data() + start;
    *at++ = '"';
    bool plain = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x80 || u == u'"' || u == u'\\') {
            plain = false;
            break;
        }
        *at++ = char(u);
    }
    if (plain) {
        *at = '"';
        return;
    }
    out.resize(start);
    const QByteArray utf8 = text.toUtf8();
    json::appendQuoted(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

struct TextSink {
    std::string& out;
    bool first = true;
    // The keys are this file's own plain names: nothing in them needs escaping.
    void key(std::string_view k) {
        out.push_back(first ? '{' : ',');
        first = false;
        out.push_back('"');
        out.append(k);
        out.append("\":");
    }
    void text(std::string_view k, const QString& v) {
        key(k);
        appendQuoted(out, v);
    }
    void texts(std::string_view k, const QStringList& v) {
        key(k);
        out.push_back('[');
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (i) out.push_back(',');
            appendQuoted(out, v[i]);
        }
        out.push_back(']');
    }
    void boolean(std::string_view k, bool v) {
        key(k);
        out += v ? "true" : "false";
    }
    void integer(std::string_view k, qint64 v) {
        key(k);
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        out.append(digits, std::size_t(end - digits));
    }
    void object(std::string_view k, const SharedJsonObject& v) {
        key(k);
        if (v.empty()) {
            out.append("{}");
            return;
        }
        v.appendText(out);
    }
};

}  // namespace

json::Object IndexRecord::toJson() const {
    json::Object o;
    o.reserve(24);
    ObjectSink sink{o};
    emitRecord(*this, sink);
    return o;
}

void IndexRecord::appendJson(std::string& out) const {
    TextSink sink{out};
    emitRecord(*this, sink);
    out.push_back('}');
}

IndexRecord IndexRecord::fromJson(const json::Object& o, StringPool& tagNames) {
    IndexRecord r = fromJson(o);
    for (QString& tag : r.tags) tag = tagNames.intern(std::move(tag));
    return r;
}

IndexRecord IndexRecord::fromJson(const json::Object& o) {
    IndexRecord r;
    r.id = requiredText(o, "id");
    r.kind = sharedKindName(json::optString(o, "kind").value_or(QStringLiteral("note")));
    r.title = requiredText(o, "title");
    r.aliases = textList(o, "aliases");
    r.tags = textList(o, "tags");
    r.pinned = json::isTrue(o, "pinned");
    r.hidden = json::isTrue(o, "hidden");
    IndexRecordExtras x;
    x.npHint = json::optString(o, "np_hint");
    r.created = requiredNumber(o, "created");
    r.updated = requiredNumber(o, "updated");
    if (const json::Object* w = json::optObject(o, "wraps")) {
        for (const auto& m : *w)
            if (!m.value().is_object()) throw typeError(m.key(), "an object");
        r.wraps = *w;
    }
    r.hasNp = json::isTrue(o, "has_np") || r.hasWrap("np");
    r.trashed = json::isTrue(o, "trashed");
    x.dueDateMs = json::optIntTruncating(o, "due_date");
    x.reminderMinutesBefore = json::optIntTruncating(o, "reminder_minutes");
    x.remindAtMs = json::optIntTruncating(o, "remind_at");
    x.remindFiredMs = json::optIntTruncating(o, "remind_fired");
    x.recurringPattern = json::optString(o, "recurring_pattern");
    x.recurringEndMs = json::optIntTruncating(o, "recurring_end");
    x.recurringDays = json::optString(o, "recurring_days");
    x.taskStatus = json::optString(o, "task_status");
    x.taskPriority = json::optString(o, "task_priority");
    x.titleUpdatedMs = json::optIntTruncating(o, "title_updated");
    if (!x.empty()) r.extras_ = std::move(x);
    return r;
}

double fractionFromDigits(std::string& digits, std::string_view last, double parsed) {
    digits.append(last.data(), last.size());
    double exact = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), exact);
    if (std::isfinite(parsed) && ec == std::errc() && end == digits.data() + digits.size()) parsed = exact;
    digits.clear();
    if (std::isinf(parsed)) parsed = std::copysign(std::numeric_limits<double>::max(), parsed);
    return parsed;
}

}  // namespace skerrow
