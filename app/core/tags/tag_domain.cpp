#include "core/tags/tag_domain.h"

#include "core/tags/tag_icons.h"
#include "core/tags/tag_service_v2.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QSet>
#include <algorithm>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("TagDomainService");
const QString kKey = QStringLiteral("tag_domains");
const char* const kSourceNames[] = {"ai", "rule", "user"};

// Domain icon keys and the glyphs they draw (the font holds the outlined forms).
const std::vector<std::pair<const char*, const char*>>& iconTable() {
    static const std::vector<std::pair<const char*, const char*>> table = {
        {"code", "code"}, {"work", "work"}, {"school", "school"}, {"science", "science"}, {"brush", "brush"},
        {"book", "menu_book"}, {"fitness", "fitness_center"}, {"health", "favorite"},
        {"money", "account_balance_wallet"}, {"travel", "flight"}, {"people", "group"}, {"home", "home"},
        {"music", "music_note"}, {"photo", "camera_alt"}, {"food", "restaurant"}, {"sports", "sports"},
        {"build", "build"}, {"settings", "settings"}, {"star", "star"}, {"flag", "flag"}, {"folder", "folder"},
        {"cloud", "cloud"}, {"device", "devices"}, {"analytics", "analytics"}, {"psychology", "psychology"},
        {"language", "public"}, {"inventory", "inventory_2"}, {"article", "article"}, {"chat", "chat"},
        {"movie", "movie"}, {"gaming", "sports_esports"}, {"shopping", "shopping_bag"},
        {"calendar", "calendar_today"}, {"task", "task_alt"}, {"bug", "bug_report"}, {"lightbulb", "lightbulb"},
        {"label", "label"},
    };
    return table;
}

QColor argb(quint32 v) { return QColor::fromRgba(QRgb(v)); }

}  // namespace

const QList<ColorPair>& domainPalette() {
    static const QList<ColorPair> palette = {
        {argb(0xFF2563EB), argb(0xFF60A5FA)}, {argb(0xFF7C3AED), argb(0xFFA78BFA)}, {argb(0xFFDB2777), argb(0xFFF472B6)},
        {argb(0xFF059669), argb(0xFF34D399)}, {argb(0xFFD97706), argb(0xFFFBBF24)}, {argb(0xFF0D9488), argb(0xFF2DD4BF)},
        {argb(0xFFDC2626), argb(0xFFEF4444)}, {argb(0xFF4F46E5), argb(0xFF818CF8)}, {argb(0xFF0284C7), argb(0xFF38BDF8)},
        {argb(0xFFCA8A04), argb(0xFFFDE047)}, {argb(0xFF9333EA), argb(0xFFC084FC)}, {argb(0xFF16A34A), argb(0xFF4ADE80)},
        {argb(0xFFE11D48), argb(0xFFFB7185)}, {argb(0xFF0891B2), argb(0xFF22D3EE)}, {argb(0xFFEA580C), argb(0xFFFB923C)},
    };
    return palette;
}

QStringList domainIconNames() {
    QStringList out;
    for (const auto& [key, glyph] : iconTable()) out.push_back(QLatin1String(key));
    return out;
}

char32_t TagDomain::resolveIcon() const {
    if (iconName)
        for (const auto& [key, glyph] : iconTable())
            if (*iconName == QLatin1String(key)) return materialGlyph(QString::fromLatin1(glyph)).value_or(0);
    return materialGlyph(u"label").value_or(0);
}

QColor TagDomain::resolveColor(Brightness brightness) const {
    const std::optional<quint32> stored = brightness == Brightness::light ? colorLight : colorDark;
    if (stored) return argb(*stored);
    quint32 h = 2166136261u;  // FNV-1a: the same id picks the same pair in every run
    for (const QChar c : id) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    const ColorPair& pair = domainPalette()[int(h % 15)];
    return brightness == Brightness::light ? pair.light : pair.dark;
}

json::Object TagDomain::toJson() const {
    json::Object o;
    o["id"] = json::str(id);
    o["label"] = json::str(label);
    o["labelEn"] = json::str(labelEn);
    o["iconName"] = iconName ? json::Value(json::str(*iconName)) : json::Value(nullptr);
    o["colorLight"] = colorLight ? json::Value(std::int64_t(*colorLight)) : json::Value(nullptr);
    o["colorDark"] = colorDark ? json::Value(std::int64_t(*colorDark)) : json::Value(nullptr);
    o["tagIds"] = json::strArray(tagIds);
    o["source"] = kSourceNames[int(source)];
    o["confidence"] = confidence;
    o["sortOrder"] = std::int64_t(sortOrder);
    return o;
}

TagDomain TagDomain::fromJson(const json::Object& o) {
    TagDomain d;
    d.id = json::stringOr(o, "id", QString());
    d.label = json::stringOr(o, "label", QString());
    d.labelEn = json::stringOr(o, "labelEn", QString());
    d.iconName = json::optString(o, "iconName");
    if (auto v = json::optInt(o, "colorLight")) d.colorLight = quint32(*v);
    if (auto v = json::optInt(o, "colorDark")) d.colorDark = quint32(*v);
    if (const json::Array* a = json::optArray(o, "tagIds")) d.tagIds = json::toStringList(*a, "tagIds");
    const auto source = json::optString(o, "source");
    for (int i = 0; i < 3; ++i)
        if (source == QLatin1String(kSourceNames[i])) d.source = DomainSource(i);
    d.confidence = json::optDouble(o, "confidence").value_or(0.8);
    d.sortOrder = json::optIntTruncating(o, "sortOrder").value_or(999);
    return d;
}

TagDomainService::TagDomainService() : events_(std::make_unique<TagDomainEvents>()) {}

QCoro::Task<void> TagDomainService::loadForVault(std::shared_ptr<TagVaultFiles> files, std::weak_ptr<TagServiceV2*> tags) {
    files_ = std::move(files);
    tags_ = std::move(tags);
    domains_.clear();
    load();
    co_return;
}

void TagDomainService::load() {
    if (!files_) return;
    try {
        const auto bytes = files_->read(kKey);
        if (!bytes) return;
        const json::Object doc = json::asObject(json::parseUtf8(*bytes), "tag_domains");
        if (json::optIntTruncating(doc, "version").value_or(1) <= 0) return;
        QList<TagDomain> read;
        if (const json::Array* list = json::optArray(doc, "domains"))
            for (const auto& v : *list)
                if (v.is_object()) read.push_back(TagDomain::fromJson(v.get_object()));
        domains_ = read;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Load error: %1").arg(errorText(e)));
        files_->markDamaged(kKey, kTag);
    }
}

QCoro::Task<void> TagDomainService::save() {
    const std::shared_ptr<TagVaultFiles> files = files_;
    if (!files) co_return;
    try {
        json::Object doc;
        doc["version"] = 1;
        json::Array list;
        for (const auto& d : domains_) list.emplace_back(d.toJson());
        doc["domains"] = std::move(list);
        doc["lastClassifiedAt"] =
            json::str(Clock::current().now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
        co_await files->write(kKey, json::writeUtf8(doc), kTag);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Save error: %1").arg(errorText(e)));
        const std::shared_ptr<TagServiceV2*> tags = tags_.lock();
        if (!tags || !*tags) throw;
        throw (*tags)->saveFailed(kKey, e);
    }
}

QList<TagDomain> TagDomainService::domains() {
    std::stable_sort(domains_.begin(), domains_.end(),
                     [](const TagDomain& a, const TagDomain& b) { return a.sortOrder < b.sortOrder; });
    return domains_;
}

QStringList TagDomainService::uncategorizedTags(const QStringList& tagIds) const {
    QSet<QString> inDomain;
    for (const auto& d : domains_)
        for (const QString& t : d.tagIds) inDomain.insert(t);
    QStringList out;
    QSet<QString> seen;
    for (const QString& t : tagIds)
        if (!inDomain.contains(t) && !seen.contains(t)) {
            seen.insert(t);
            out.push_back(t);
        }
    return out;
}

QCoro::Task<void> TagDomainService::setDomains(QList<TagDomain> domains) {
    domains_ = std::move(domains);
    co_await save();
    events_->postChanged();
}

void TagDomainService::resetForTesting() {
    domains_.clear();
    files_.reset();
    tags_.reset();
}

}  // namespace skerrow
