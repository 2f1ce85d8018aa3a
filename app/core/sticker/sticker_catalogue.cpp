#include "core/sticker/sticker_catalogue.h"

#include "config/s.h"
#include "core/decoration/visuals/decoration_resources.h"

#include <QHash>

namespace skerrow {

namespace {

json::Object params(std::initializer_list<std::pair<const char*, json::Value>> entries) {
    json::Object o;
    for (const auto& [k, v] : entries) o[k] = v;
    return o;
}

json::Value text(const char* t) { return json::Value(t); }

StickerPack pack(const char* id, const char* en, const char* zh, const char* icon, QList<StickerSpec> items) {
    StickerPack p;
    p.id = QString::fromLatin1(id);
    p.nameEn = QString::fromUtf8(en);
    p.nameZh = QString::fromUtf8(zh);
    p.label = [en = p.nameEn, zh = p.nameZh] { return localized(en, zh); };
    p.icon = QString::fromLatin1(icon);
    for (StickerSpec& s : items) s.packId = p.id;
    p.items = std::move(items);
    return p;
}

StickerSpec spec(const char* id, const char* icon, StickerCategory category, std::optional<json::Object> p = std::nullopt) {
    return {QString::fromLatin1(id), icon ? std::optional<QString>(QString::fromLatin1(icon)) : std::nullopt, category,
            std::move(p), std::nullopt};
}

QString stickyPaper(const QString& id) {
    if (id == QLatin1String("sticky-note-pink")) return QStringLiteral("#F8BBD0");
    if (id == QLatin1String("sticky-note-green")) return QStringLiteral("#C5E1A5");
    if (id == QLatin1String("sticky-note-blue")) return QStringLiteral("#90CAF9");
    return QStringLiteral("#FFEB3B");
}

struct Named {
    const char* en;
    const char* zh;
};

const QHash<QString, Named>& specNames() {
    static const QHash<QString, Named> names = {
        {QStringLiteral("sticker-heart"), {"Heart", "爱心"}},
        {QStringLiteral("sticker-star"), {"Star", "星星"}},
        {QStringLiteral("sticker-thumb-up"), {"Thumbs up", "点赞"}},
        {QStringLiteral("sticker-lightbulb"), {"Idea", "灵感"}},
        {QStringLiteral("sticker-bookmark"), {"Bookmark", "书签"}},
        {QStringLiteral("sticker-fire"), {"Fire", "火热"}},
        {QStringLiteral("sticker-celebration"), {"Celebration", "庆祝"}},
        {QStringLiteral("sticker-trophy"), {"Trophy", "奖杯"}},
        {QStringLiteral("sticker-sparkle"), {"Sparkle", "闪光"}},
        {QStringLiteral("sticker-flag"), {"Flag", "旗帜"}},
        {QStringLiteral("sticker-check"), {"Check", "对勾"}},
        {QStringLiteral("sticker-cross"), {"Cross", "叉号"}},
        {QStringLiteral("stamp-done"), {"Done stamp", "完成印章"}},
        {QStringLiteral("stamp-urgent"), {"Urgent stamp", "紧急印章"}},
        {QStringLiteral("stamp-info"), {"Info stamp", "信息印章"}},
        {QStringLiteral("stamp-warning"), {"Warning stamp", "警告印章"}},
        {QStringLiteral("stamp-label"), {"Tag stamp", "标签印章"}},
        {QStringLiteral("stamp-new"), {"New stamp", "新品印章"}},
        {QStringLiteral("stamp-verified"), {"Verified stamp", "认证印章"}},
        {QStringLiteral("stamp-pending"), {"Pending stamp", "待定印章"}},
        {QStringLiteral("stamp-paid"), {"Paid stamp", "已付印章"}},
        {QStringLiteral("stamp-locked"), {"Locked stamp", "锁定印章"}},
        {QStringLiteral("tape-yellow-solid"), {"Yellow tape", "黄色胶带"}},
        {QStringLiteral("tape-pink-solid"), {"Pink tape", "粉色胶带"}},
        {QStringLiteral("tape-green-solid"), {"Green tape", "绿色胶带"}},
        {QStringLiteral("tape-blue-solid"), {"Blue tape", "蓝色胶带"}},
        {QStringLiteral("tape-yellow-stripe"), {"Yellow striped tape", "黄色条纹胶带"}},
        {QStringLiteral("tape-pink-stripe"), {"Pink striped tape", "粉色条纹胶带"}},
        {QStringLiteral("tape-green-stripe"), {"Green striped tape", "绿色条纹胶带"}},
        {QStringLiteral("tape-blue-stripe"), {"Blue striped tape", "蓝色条纹胶带"}},
        {QStringLiteral("sticky-note-yellow"), {"Yellow sticky note", "黄色便签"}},
        {QStringLiteral("sticky-note-pink"), {"Pink sticky note", "粉色便签"}},
        {QStringLiteral("sticky-note-green"), {"Green sticky note", "绿色便签"}},
        {QStringLiteral("sticky-note-blue"), {"Blue sticky note", "蓝色便签"}},
    };
    return names;
}

QList<StickerSpec> stickyNoteSpecs() {
    return {spec("sticky-note-yellow", "sticky_note_2_outlined", StickerCategory::stickyNote),
            spec("sticky-note-pink", "sticky_note_2_outlined", StickerCategory::stickyNote),
            spec("sticky-note-green", "sticky_note_2_outlined", StickerCategory::stickyNote),
            spec("sticky-note-blue", "sticky_note_2_outlined", StickerCategory::stickyNote)};
}

const QList<StickerPack>& registryPacks() {
    static const QList<StickerPack> packs = [] {
        QList<StickerPack> all = buildBuiltInPacks();
        all << buildMaterialLibraryPack();
        return all;
    }();
    return packs;
}

}  // namespace

QList<StickerPack> buildBuiltInPacks() {
    auto tint = [](const char* c) { return params({{"tint_color", text(c)}}); };
    auto stamp = [](const char* c, const char* shape) {
        return params({{"render", text("stamp")}, {"stamp_border", true}, {"tint_color", text(c)}, {"stamp_shape", text(shape)}});
    };
    const StickerCategory b = StickerCategory::basic, m = StickerCategory::mood;
    QList<StickerPack> out;
    out << pack("builtin.stickers", "Stickers", "贴纸", "emoji_emotions_outlined",
                {spec("sticker-heart", "favorite", m, tint("#E53935")), spec("sticker-star", "star", b, tint("#FFB300")),
                 spec("sticker-thumb-up", "thumb_up", m, tint("#1E88E5")),
                 spec("sticker-lightbulb", "lightbulb", b, tint("#FBC02D")),
                 spec("sticker-bookmark", "bookmark", b, tint("#D32F2F")),
                 spec("sticker-fire", "local_fire_department", m, tint("#FB8C00")),
                 spec("sticker-celebration", "celebration", m, tint("#8E24AA")),
                 spec("sticker-trophy", "emoji_events", m, tint("#F9A825")),
                 spec("sticker-sparkle", "auto_awesome", b, tint("#7B1FA2")), spec("sticker-flag", "flag", b, tint("#C62828")),
                 spec("sticker-check", "check_circle", b, tint("#43A047")),
                 spec("sticker-cross", "cancel", b, tint("#E53935"))});
    out << pack("builtin.stamps", "Stamps", "印章", "verified_outlined",
                {spec("stamp-done", "done", b, stamp("#2E7D32", "rounded_rect")),
                 spec("stamp-urgent", "priority_high", b, stamp("#C62828", "starburst")),
                 spec("stamp-info", "info", b, stamp("#1565C0", "circle")),
                 spec("stamp-warning", "warning", b, stamp("#EF6C00", "hexagon")),
                 spec("stamp-label", "label", b, stamp("#6A1B9A", "rounded_rect")),
                 spec("stamp-new", "new_releases", b, stamp("#D81B60", "starburst")),
                 spec("stamp-verified", "verified", b, stamp("#0277BD", "shield")),
                 spec("stamp-pending", "schedule", b, stamp("#616161", "oval")),
                 spec("stamp-paid", "payments", b, stamp("#388E3C", "oval")),
                 spec("stamp-locked", "lock", b, stamp("#424242", "shield"))});
    QList<StickerSpec> tapes;
    const char* colours[][2] = {{"yellow", "#FFE082"}, {"pink", "#F8BBD0"}, {"green", "#C5E1A5"}, {"blue", "#90CAF9"}};
    for (const char* pattern : {"solid", "stripe"})
        for (const auto& c : colours) {
            StickerSpec s;
            s.id = QStringLiteral("tape-%1-%2").arg(QLatin1String(c[0]), QLatin1String(pattern));
            s.params = params({{"render", text("tape")}, {"tape_color", text(c[1])}, {"tape_pattern", text(pattern)}});
            tapes << s;
        }
    out << pack("builtin.tape", "Tape", "胶带", "horizontal_rule", tapes);
    out << pack("builtin.stickyNotes", "Sticky Notes", "便签", "sticky_note_2_outlined", stickyNoteSpecs());
    return out;
}

StickerPack buildMaterialLibraryPack(const QList<StickerSpec>& items) {
    StickerPack p = pack("user.library", "Material Library", "素材库", "collections_bookmark_outlined", items);
    return p;
}

const QList<StickerSpec>& placeholderStickers() {
    static const QList<StickerSpec> all = [] {
        const StickerCategory b = StickerCategory::basic, m = StickerCategory::mood, s = StickerCategory::season;
        QList<StickerSpec> out = {spec("placeholder-arrow-right", "arrow_right_alt", b),
                                  spec("placeholder-check", "check_circle", b),
                                  spec("placeholder-star", "star", b),
                                  spec("placeholder-bookmark", "bookmark", b),
                                  spec("placeholder-heart", "favorite", m),
                                  spec("placeholder-smile", "sentiment_satisfied_alt", m),
                                  spec("placeholder-fire", "local_fire_department", m),
                                  spec("placeholder-coffee", "local_cafe", m),
                                  spec("placeholder-flower", "local_florist", s),
                                  spec("placeholder-sun", "wb_sunny", s),
                                  spec("placeholder-leaf", "eco", s),
                                  spec("placeholder-snow", "ac_unit", s)};
        out << stickyNoteSpecs();
        return out;
    }();
    return all;
}

QList<StickerPack> StickerPackRegistry::allPacks() { return registryPacks(); }

const StickerPack* StickerPackRegistry::byId(const QString& id) {
    for (const StickerPack& p : registryPacks())
        if (p.id == id) return &p;
    return nullptr;
}

std::optional<StickerSpec> StickerPackRegistry::findSpecByResourceId(const QString& resourceId) {
    for (const StickerPack& p : registryPacks())
        for (const StickerSpec& s : p.items)
            if (s.id == resourceId) return s;
    return std::nullopt;
}

std::optional<QString> iconForResourceId(const QString& resourceId) {
    if (const std::optional<StickerSpec> s = StickerPackRegistry::findSpecByResourceId(resourceId)) return s->icon;
    for (const StickerSpec& s : placeholderStickers())
        if (s.id == resourceId) return s.icon;
    return std::nullopt;
}

std::optional<char32_t> stickerGlyphCodePoint(const QString& iconName) {
    // Code points of the icon font (scripts/make_icon_font.py prints them); an "_outlined"
    // name is the same glyph, the font being the outlined instance.
    static const QHash<QString, char32_t> codes = {
        {QStringLiteral("favorite"), 0xE87D}, {QStringLiteral("star"), 0xE838},
        {QStringLiteral("thumb_up"), 0xE817}, {QStringLiteral("lightbulb"), 0xE0F0},
        {QStringLiteral("bookmark"), 0xE866}, {QStringLiteral("local_fire_department"), 0xEA05},
        {QStringLiteral("celebration"), 0xEA65}, {QStringLiteral("emoji_events"), 0xE71A},
        {QStringLiteral("auto_awesome"), 0xE65F}, {QStringLiteral("flag"), 0xE153},
        {QStringLiteral("check_circle"), 0xE86C}, {QStringLiteral("cancel"), 0xE5C9},
        {QStringLiteral("done"), 0xE876}, {QStringLiteral("priority_high"), 0xE645},
        {QStringLiteral("info"), 0xE88E}, {QStringLiteral("warning"), 0xE002},
        {QStringLiteral("label"), 0xE892}, {QStringLiteral("new_releases"), 0xE031},
        {QStringLiteral("verified"), 0xE031}, {QStringLiteral("schedule"), 0xE192},
        {QStringLiteral("payments"), 0xEF63}, {QStringLiteral("lock"), 0xE88D},
        {QStringLiteral("horizontal_rule"), 0xF108}, {QStringLiteral("sticky_note_2"), 0xF1FC},
        {QStringLiteral("emoji_emotions"), 0xE24E}, {QStringLiteral("collections_bookmark"), 0xE431},
        {QStringLiteral("arrow_right_alt"), 0xE941}, {QStringLiteral("sentiment_satisfied_alt"), 0xE0ED},
        {QStringLiteral("local_cafe"), 0xE541}, {QStringLiteral("local_florist"), 0xE545},
        {QStringLiteral("wb_sunny"), 0xE430}, {QStringLiteral("eco"), 0xEA35},
        {QStringLiteral("ac_unit"), 0xEB3B}, {QStringLiteral("cloud_download"), 0xE2C0},
        {QStringLiteral("cloud_off"), 0xE2C1}, {QStringLiteral("push_pin"), 0xF10D},
    };
    QString name = iconName;
    if (name.endsWith(QLatin1String("_outlined"))) name.chop(9);
    const auto it = codes.constFind(name);
    if (it == codes.constEnd()) return std::nullopt;
    return *it;
}

QString stickerIconFontFamily() { return QStringLiteral("Skerrow Tag Icons"); }

std::optional<json::Object> defaultExtrasOfSpec(const StickerSpec& spec, bool withPackId) {
    json::Object extras = spec.params.value_or(json::Object());
    if (withPackId && spec.packId) extras["pack_id"] = json::str(*spec.packId);
    if (spec.id.startsWith(QLatin1String("sticky-note-"))) {
        extras["bg_color"] = json::str(stickyPaper(spec.id));
        extras["text_color"] = "#212121";
        extras["text"] = "";
    }
    if (extras.empty()) return std::nullopt;
    return extras;
}

namespace {
Decoration fromSpec(const StickerSpec& spec, bool withPackId) {
    Decoration d;
    d.kind = spec.id.startsWith(QLatin1String("sticky-note-")) ? DecorationKind::stickyNote : DecorationKind::sticker;
    d.resourceId = spec.id;
    d.anchor = DecorationAnchor{std::nullopt, AnchorRelation::free, 0, 0};
    d.extras = defaultExtrasOfSpec(spec, withPackId);
    return d;
}
}  // namespace

Decoration buildDecorationFromSpec(const StickerSpec& spec) { return fromSpec(spec, true); }

Decoration previewDecoration(const StickerSpec& spec) {
    Decoration d = fromSpec(spec, false);
    d.id = QStringLiteral("preview-") + spec.id;
    return d;
}

QString stickerSpecName(const StickerSpec& spec) {
    const auto it = specNames().constFind(spec.id);
    if (it != specNames().constEnd()) return localized(QString::fromUtf8(it->en), QString::fromUtf8(it->zh));
    return spec.id;
}

std::optional<QString> catalogueIdOfLegacySticker(const QString& resourceId) {
    static const QHash<QString, QString> legacy = {
        {QStringLiteral("star"), QStringLiteral("sticker-star")},
        {QStringLiteral("heart"), QStringLiteral("sticker-heart")},
        {QStringLiteral("check"), QStringLiteral("sticker-check")},
        {QStringLiteral("flag"), QStringLiteral("sticker-flag")},
        {QStringLiteral("idea"), QStringLiteral("sticker-lightbulb")},
        {QStringLiteral("pin"), QStringLiteral("sticker-bookmark")},
        {QStringLiteral("tape"), QStringLiteral("tape-blue-solid")},
    };
    const auto it = legacy.constFind(resourceId);
    if (it == legacy.constEnd()) return std::nullopt;
    return *it;
}

Decoration decorationForDrawing(const Decoration& d) {
    const std::optional<QString> id = catalogueIdOfLegacySticker(d.resourceId);
    if (!id) return d;
    const std::optional<StickerSpec> s = StickerPackRegistry::findSpecByResourceId(*id);
    if (!s) return d;
    Decoration out = d;
    out.resourceId = *id;
    json::Object extras = s->params.value_or(json::Object());
    if (d.extras)
        for (const auto& entry : *d.extras) extras[entry.key()] = entry.value();
    if (!extras.empty()) out.extras = extras;
    return out;
}

void installStickerCatalogueIntoVisuals() {
    DecorationResources r;
    r.iconForResourceId = [](const QString& resourceId) -> std::optional<DecorationGlyph> {
        const std::optional<QString> name = iconForResourceId(resourceId);
        if (!name) return std::nullopt;
        const std::optional<char32_t> code = stickerGlyphCodePoint(*name);
        if (!code) return std::nullopt;
        return DecorationGlyph{*code, stickerIconFontFamily()};
    };
    r.forDrawing = [](const Decoration& d) { return decorationForDrawing(d); };
    installDecorationResources(r);
}

namespace {
// Installed when the program loads, so every painter of every host finds the glyphs.
const bool kInstalled = (installStickerCatalogueIntoVisuals(), true);
}  // namespace

}  // namespace skerrow
