#include "core/tags/tag_style_presets.h"

#include "config/s.h"

#include "utils/clock.h"

#include <array>

namespace skerrow {

namespace {

struct KeywordGroup {
    std::vector<const char*> keywords;  // UTF-8
    SemanticColor color;
    const char* icon;
};

const std::vector<KeywordGroup>& keywordGroups() {
    static const std::vector<KeywordGroup> groups = {
        {{"urgent", "critical", "asap", "紧急", "重要"}, SemanticColor::danger, "alert"},
        {{"done", "complete", "finished", "完成", "已完成"}, SemanticColor::success, "check"},
        {{"todo", "pending", "later", "待办", "稍后"}, SemanticColor::warning, "clock"},
        {{"star", "favorite", "starred", "收藏", "星标"}, SemanticColor::warning, "star"},
        {{"work", "job", "office", "business", "工作", "职场"}, SemanticColor::work, "briefcase"},
        {{"personal", "private", "life", "个人", "生活"}, SemanticColor::personal, "person"},
        {{"study", "learn", "course", "book", "学习", "读书", "课程"}, SemanticColor::learning, "book"},
        {{"code", "dev", "programming", "tech", "代码", "开发", "技术"}, SemanticColor::info, "code"},
        {{"health", "fitness", "workout", "gym", "健康", "运动", "健身"}, SemanticColor::health, "fitness"},
        {{"money", "finance", "budget", "invest", "理财", "投资", "财务"}, SemanticColor::finance, "money"},
        {{"travel", "trip", "vacation", "旅行", "出行", "旅游"}, SemanticColor::travel, "travel"},
        {{"idea", "creative", "design", "art", "创意", "设计", "想法"}, SemanticColor::creative, "lightbulb"},
        {{"meeting", "call", "team", "people", "会议", "团队", "协作"}, SemanticColor::social, "people"},
    };
    return groups;
}

const std::array<SemanticColor, 8> kHashColors = {SemanticColor::info,     SemanticColor::success,
                                                  SemanticColor::warning,  SemanticColor::personal,
                                                  SemanticColor::creative, SemanticColor::learning,
                                                  SemanticColor::health,   SemanticColor::finance};

TagStylePreset preset(const char* id, const char* name, std::optional<SemanticColor> color, PillVariant variant,
                      const TagIcon& icon, std::optional<double> glow = std::nullopt,
                      std::optional<GradientSpec> gradient = std::nullopt) {
    TagStyle s;
    s.semantic = color;
    s.variant = variant;
    s.icon = icon;
    s.glowIntensity = glow;
    s.gradient = std::move(gradient);
    return {QString::fromLatin1(id), QString::fromUtf8(name), s, true};
}

GradientSpec two(const char* a, const char* b) {
    return GradientSpec::linear({QString::fromLatin1(a), QString::fromLatin1(b)});
}

TagIcon material(const char* name) { return TagIcon::material(QString::fromLatin1(name)); }
TagIcon emoji(const char* text) { return TagIcon::emoji(QString::fromUtf8(text)); }

}  // namespace

TagStyle SmartPresets::suggestForName(const QString& name) {
    const QString lower = name.toLower();
    for (const auto& g : keywordGroups())
        for (const char* k : g.keywords)
            if (lower.contains(QString::fromUtf8(k)))
                return TagStyle::semanticStyle(g.color, TagIcon::material(QString::fromLatin1(g.icon)));
    return styleFromHash(name);
}

TagStyle SmartPresets::styleFromHash(const QString& name) {
    // FNV-1a over the UTF-16 code units: the same name gives the same colour in every run.
    quint32 h = 2166136261u;
    for (const QChar c : name) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return TagStyle::semanticStyle(kHashColors[h % kHashColors.size()]);
}

json::Object TagStylePreset::toJson() const {
    json::Object o;
    o["id"] = json::str(id);
    o["name"] = json::str(name);
    o["style"] = style.toJson();
    o["is_built_in"] = isBuiltIn;
    return o;
}

const QList<TagStylePreset>& BuiltInPresets::all() {
    using S = SemanticColor;
    using V = PillVariant;
    static const QList<TagStylePreset> presets = {
        preset("work", "工作 / Work", S::work, V::filled, material("work")),
        preset("personal", "个人 / Personal", S::personal, V::soft, material("person")),
        preset("important", "重要 / Important", S::danger, V::filled, material("star"), 0.3),
        preset("archive", "归档 / Archive", S::neutral, V::ghost, material("archive")),
        preset("project", "项目 / Project", S::creative, V::outlined, material("folder")),
        preset("idea", "灵感 / Idea", S::warning, V::soft, material("lightbulb"), 0.2),
        preset("urgent", "紧急 / Urgent", S::danger, V::filled, material("warning"), 0.4),
        preset("completed", "已完成 / Completed", S::success, V::soft, material("check")),
        preset("reading", "阅读 / Reading", S::learning, V::soft, material("book")),
        preset("meeting", "会议 / Meeting", S::work, V::glass, material("event")),
        preset("code", "代码 / Code", S::info, V::outlined, material("code")),
        preset("in_progress", "进行中 / In Progress", S::warning, V::filled, material("progress")),
        preset("ocean", "海洋 / Ocean", std::nullopt, V::gradient, material("explore"), std::nullopt,
               two("#06B6D4", "#3B82F6")),
        preset("sunset", "日落 / Sunset", std::nullopt, V::gradient, material("sun"), std::nullopt,
               two("#F59E0B", "#EF4444")),
        preset("forest", "森林 / Forest", std::nullopt, V::gradient, material("leaf"), std::nullopt,
               two("#10B981", "#059669")),
        preset("aurora", "极光 / Aurora", std::nullopt, V::gradient, material("bolt"), std::nullopt,
               two("#8B5CF6", "#EC4899")),
        preset("journal", "日记 / Journal", S::warning, V::soft, emoji("📝")),
        preset("favorite", "收藏 / Favorite", S::creative, V::filled, emoji("\u2764\uFE0F"), 0.2),
        preset("travel", "旅行 / Travel", S::travel, V::soft, emoji("\u2708\uFE0F")),
        preset("inspiration", "灵感板 / Inspiration", std::nullopt, V::gradient, emoji("💡"), 0.15,
               two("#1E3A8A", "#7C3AED")),
    };
    return presets;
}

QString presetDisplayName(const QString& name) {
    const QString separator = QStringLiteral(" / ");
    const qsizetype at = name.indexOf(separator);
    if (at < 0) return name;
    return localized(name.mid(at + separator.size()), name.left(at));
}

TagStylePresetManager& TagStylePresetManager::instance() {
    static TagStylePresetManager manager;
    return manager;
}

TagStylePreset TagStylePresetManager::createPresetFromStyle(const QString& name, const TagStyle& style) {
    // Two presets made within one millisecond must not share an id.
    const qint64 ms = std::max(Clock::current().nowMs(), lastIdMs_ + 1);
    lastIdMs_ = ms;
    return {QStringLiteral("custom_") + QString::number(ms), name, style, false};
}

QCoro::Task<void> TagStylePresetManager::addPreset(TagStylePreset preset) {
    presets_.push_back(std::move(preset));
    // Presets live for the process; there is no store to wait for.
    co_return;
}

}  // namespace skerrow
