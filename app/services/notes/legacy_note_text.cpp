#include "services/notes/legacy_note_text.h"

#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QHash>
#include <QRegularExpression>
#include <QtEndian>
#include <cmath>

namespace skerrow {

namespace {

// Values never carry a line break into the text: one would end the front matter or start a key.
QString oneLine(const QString& value) {
    QString out = value;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

bool truthy(const QString& value) { return value.toLower() == QLatin1String("true"); }

std::optional<qint64> parseInteger(const QString& value) {
    bool ok = false;
    const qint64 v = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A bracketed JSON list, its elements as trimmed non-empty texts; nothing when it does not decode.
std::optional<QStringList> jsonList(const QString& value) {
    if (!value.startsWith(QLatin1Char('[')) || !value.endsWith(QLatin1Char(']'))) return std::nullopt;
    try {
        const json::Value parsed = json::parse(value);
        if (!parsed.is_array()) return std::nullopt;
        QStringList out;
        for (const auto& element : parsed.get_array()) {
            const QString text = (element.is_string() ? json::toQString(element.get_string()) : json::write(element)).trimmed();
            if (!text.isEmpty()) out.push_back(text);
        }
        return out;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

QStringList splitTagList(const QString& value) {
    if (auto list = jsonList(value)) return *list;
    QString plain = value;
    plain.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    static const QRegularExpression separators(QStringLiteral("[,\u3001]"));
    QStringList out;
    for (const QString& piece : plain.split(separators)) {
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out.push_back(t);
    }
    return out;
}

void line(QString& out, const char* key, const QString& value) {
    out += QLatin1String(key);
    out += QStringLiteral(": ");
    out += oneLine(value);
    out += QLatin1Char('\n');
}

void lineIfSet(QString& out, const char* key, const std::optional<QString>& value) {
    if (value && !value->isEmpty()) line(out, key, *value);
}

// Length-prefixed fields, so that no two different field lists give the same bytes.
class FingerprintBuilder {
public:
    void add(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        bytes_ += QByteArray::number(utf8.size()) + ':' + utf8 + ';';
    }
    void add(const std::optional<QString>& text) {
        if (text)
            add(*text);
        else
            bytes_ += "-;";
    }
    void add(bool flag) { bytes_ += flag ? "T;" : "F;"; }
    void add(std::optional<qint64> value) {
        if (value)
            bytes_ += QByteArray::number(*value) + ';';
        else
            bytes_ += "-;";
    }
    void add(double value) { bytes_ += QByteArray::number(value, 'g', 17) + ';'; }
    quint64 value() const { return qFromBigEndian<quint64>(sha256(bytes_).constData()); }

private:
    QByteArray bytes_;
};

}  // namespace

FrontMatterSplit LegacyNoteText::splitFrontMatter(const QString& text) { return docconv::splitFrontMatter(text); }

NoteTags LegacyNoteText::migrateFromV1Tags(const QStringList& tags, qint64 createdMs, TagServiceV2* service) {
    NoteTags out;
    for (const QString& text : tags) {
        const QString id = service && service->isLoaded() ? service->resolveOrCreateTagId(text) : text;
        if (out.hasTag(id)) {
            log::info(QStringLiteral("Migration"), QStringLiteral("Skip duplicate tag: ") + text);
            continue;
        }
        TagAssignment a;
        a.tagId = id;
        a.kind = TagKind::static_;
        a.source = TagSource::import_;
        a.visibility = TagVisibility::public_;
        a.confidence = 1.0;
        a.confirmed = true;
        a.createdAt = createdMs;
        a.evidence = QStringLiteral("Migrated from v1 tags");
        out.assignments.push_back(a);
    }
    return out;
}

std::unique_ptr<NoteEntry> LegacyNoteText::parse(const QString& file, const QString& text, TagServiceV2* tags) {
    const FrontMatterSplit split = splitFrontMatter(text);
    QHash<QString, QString> values;
    if (split.frontMatter) {
        static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
        for (const QString& raw : split.frontMatter->split(breaks)) {
            const qsizetype colon = raw.indexOf(QLatin1Char(':'));
            if (colon <= 0) continue;
            values.insert(raw.left(colon).trimmed().toLower(), raw.mid(colon + 1).trimmed());
        }
    }
    auto value = [&values](std::initializer_list<const char*> keys) -> std::optional<QString> {
        for (const char* key : keys) {
            auto it = values.constFind(QLatin1String(key));
            if (it != values.constEnd()) return *it;
        }
        return std::nullopt;
    };
    auto flag = [&](std::initializer_list<const char*> keys) {
        const auto v = value(keys);
        return v && truthy(*v);
    };
    auto text_ = [&](const char* key) { return value({key}); };

    NoteMetaOptions o;
    if (auto v = value({"aliases"}); v && v->startsWith(QLatin1Char('[')) && v->endsWith(QLatin1Char(']')))
        o.aliases = jsonList(*v).value_or(QStringList());
    QStringList legacyTags;
    // "~tags" is an older spelling of the same key.
    if (auto v = value({"tags", "~tags"})) legacyTags = splitTagList(*v);
    if (auto v = value({"tags_v2"}); v && v->startsWith(QLatin1Char('{'))) {
        try {
            o.tagsV2 = NoteTags::fromJson(json::parseObject(*v));
        } catch (const AppError& e) {
            log::info(QStringLiteral("Tags"), QStringLiteral("Failed to parse tags_v2: ") + e.message());
        }
    }
    o.hidden = flag({"hidden"});
    o.hasNp = flag({"has_np", "hasnp"});
    o.enc = flag({"enc"});
    o.alg = text_("alg").value_or(QString());
    o.salt = text_("salt").value_or(QString());
    o.nonce = text_("nonce").value_or(QString());
    o.mac = text_("mac").value_or(QString());
    std::optional<qint64> created;
    if (auto v = value({"created", "createdms"})) created = parseInteger(*v);
    if (auto v = value({"updated", "updatedms"})) o.updatedMs = parseInteger(*v);
    o.headerPresetId = text_("header_preset_id");
    o.subtitle = text_("subtitle");
    o.authorLine = text_("author_line");
    o.abstractText = text_("abstract_text");
    o.coverImageId = text_("cover_image_id");
    o.customPresetId = text_("custom_preset_id");
    o.titleAlign = text_("title_align");
    o.dropCapEnabled = flag({"drop_cap_enabled"});
    if (auto v = value({"page_zoom"})) {
        bool ok = false;
        const double zoom = v->toDouble(&ok);
        if (ok && std::isfinite(zoom)) o.pageZoom = std::clamp(zoom, 0.25, 4.0);
    }
    if (auto v = value({"style_override"}); v && v->startsWith(QLatin1Char('{'))) {
        try {
            const json::Object obj = json::parseObject(*v);
            o.styleOverride = NoteStyleOverride::fromJson(obj);
        } catch (const AppError& e) {
            log::info(QStringLiteral("NoteService"), QStringLiteral("style_override ignored: ") + e.message());
        }
    }
    if (!o.tagsV2 && !legacyTags.isEmpty()) {
        o.tagsV2 = migrateFromV1Tags(legacyTags, o.updatedMs.value_or(Clock::current().nowMs()), tags);
        log::info(QStringLiteral("Tags"), QStringLiteral("Migrated %1 v1 tags to v2").arg(legacyTags.size()));
    }
    const QString title = value({"title"}).value_or(QStringLiteral("Untitled"));
    const bool pinned = flag({"pinned"});
    const NoteKind kind = migrateKind(value({"kind"}).value_or(QStringLiteral("note")).toLower());
    NoteMeta meta(title, pinned, kind, created, legacyTags, std::move(o));
    return std::make_unique<NoteEntry>(file, std::move(meta), split.body);
}

QString LegacyNoteText::serialize(const NoteMeta& meta, const QString& body, const TagNames& names) {
    return serializeNamed(meta, meta.tags(names), body);
}

QString LegacyNoteText::serializeNamed(const NoteMeta& meta, const QStringList& tags, const QString& body) {
    QString out = QStringLiteral("---\n");
    line(out, "title", meta.title);
    if (!meta.aliases.isEmpty()) line(out, "aliases", json::write(json::strArray(meta.aliases)));
    if (meta.tagsV2 && !meta.tagsV2->assignments.isEmpty()) line(out, "tags_v2", json::write(meta.tagsV2->toJson()));
    if (!tags.isEmpty()) line(out, "tags", json::write(json::strArray(tags)));
    if (meta.pinned) line(out, "pinned", QStringLiteral("true"));
    if (meta.hidden) line(out, "hidden", QStringLiteral("true"));
    if (meta.hasNp) line(out, "has_np", QStringLiteral("true"));
    line(out, "kind", noteKindName(meta.kind));
    if (meta.createdMs) line(out, "created", QString::number(*meta.createdMs));
    if (meta.updatedMs) line(out, "updated", QString::number(*meta.updatedMs));
    if (meta.enc) {
        line(out, "enc", QStringLiteral("true"));
        if (!meta.alg.isEmpty()) line(out, "alg", meta.alg);
        if (!meta.salt.isEmpty()) line(out, "salt", meta.salt);
        if (!meta.nonce.isEmpty()) line(out, "nonce", meta.nonce);
        if (!meta.mac.isEmpty()) line(out, "mac", meta.mac);
    }
    if (meta.headerPresetId) line(out, "header_preset_id", *meta.headerPresetId);
    lineIfSet(out, "subtitle", meta.subtitle);
    lineIfSet(out, "author_line", meta.authorLine);
    lineIfSet(out, "abstract_text", meta.abstractText);
    lineIfSet(out, "cover_image_id", meta.coverImageId);
    lineIfSet(out, "custom_preset_id", meta.customPresetId);
    lineIfSet(out, "title_align", meta.titleAlign);
    if (meta.dropCapEnabled) line(out, "drop_cap_enabled", QStringLiteral("true"));
    if (meta.pageZoom != 1.0 && std::isfinite(meta.pageZoom)) line(out, "page_zoom", canonicalNumber(meta.pageZoom));
    if (meta.styleOverride && !meta.styleOverride->isEmpty())
        line(out, "style_override", json::write(meta.styleOverride->toJson()));
    out += QStringLiteral("---\n\n");
    out += body;
    return out;
}

quint64 LegacyNoteText::fingerprint(const NoteEntry& entry, const TagNames& names) {
    const NoteMeta& m = entry.meta;
    FingerprintBuilder f;
    f.add(m.title);
    f.add(m.tags(names).join(QLatin1Char('|')));
    if (!entry.isVaultNote()) f.add(entry.text);
    f.add(m.pinned);
    f.add(m.hidden);
    f.add(m.enc);
    f.add(noteKindName(m.kind));
    f.add(m.hasNp);
    f.add(m.coverImageId);
    f.add(m.subtitle);
    f.add(m.authorLine);
    f.add(m.abstractText);
    f.add(m.titleAlign);
    f.add(m.headerPresetId);
    f.add(m.customPresetId);
    f.add(m.dropCapEnabled);
    f.add(m.pageZoom);
    f.add(m.dueDateMs);
    f.add(m.taskStatus);
    f.add(m.taskPriority);
    f.add(m.remindAtMs);
    f.add(m.styleOverride ? std::optional<QString>(m.styleOverride->toCanonicalString()) : std::nullopt);
    return f.value();
}

}  // namespace skerrow
