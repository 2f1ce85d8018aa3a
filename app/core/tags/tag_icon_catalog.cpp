#include "core/tags/tag_icon_catalog.h"

#include "config/s.h"

namespace skerrow {

namespace {
QStringList words(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); }
IconCategory category(const char* key, const char* en, const char* zh, const char* names) {
    IconCategory c;
    c.key = QString::fromLatin1(key);
    if (en) c.labelEn = QString::fromUtf8(en);
    if (zh) c.labelZh = QString::fromUtf8(zh);
    c.names = words(names);
    return c;
}
}  // namespace

const QList<IconCategory>& iconCatalog() {
    static const QList<IconCategory> catalog = {
        category("common", "Common", "常用", "star heart flag bookmark check lightbulb folder label pin diamond"),
        category("work", "Work", "工作",
                 "work briefcase task calendar clock alarm target event clipboard todo done progress timer"),
        category("status", "Status", "状态", "alert warning info priority verified new trending hot"),
        category("category", "Category", "分类", "home tag archive inbox list grid category dashboard"),
        category("creative", "Creative", "创意", "palette brush camera music movie design photo draw edit color"),
        category("learning", "Learning", "学习",
                 "book school science code brain idea library article notebook language research"),
        category("health", "Health", "健康", "health fitness meditation food sleep spa run water pet"),
        category("finance", "Finance", "财务", "money wallet bank chart savings receipt shopping gift"),
        category("social", "Social", "社交", "people person group chat email call share celebration cake"),
        category("travel", "Travel", "旅行", "travel car map location explore hotel beach mountain world"),
        category("tech", "Tech", "技术", "computer phone cloud link api bug terminal database security settings"),
        category("nature", nullptr, nullptr, "sun moon flower tree leaf fire bolt"),
        category("objects", nullptr, nullptr, "key lock trophy rocket magic puzzle game tools bulb"),
    };
    return catalog;
}

const QStringList& quickEmojis() {
    static const QStringList list = QString::fromUtf8(
                                        "🏷️ ⭐ ❤️ 🔥 💡 📌 🎯 ✅ 📚 💻 🎨 🎵 📝 🔔 ⚡ 🌟 ✈️ 🏠 💰 🎮 📷 🧪 🌿 ☕ 🎓 💎 🚀 🔒 🎂 🐾 🧘 🌈")
                                        .split(QLatin1Char(' '));
    return list;
}

QString iconCategoryLabel(const IconCategory& c) {
    if (!c.labelEn || !c.labelZh) return c.key;
    return localized(*c.labelEn, *c.labelZh);
}

QList<TagIcon> filterIcons(const QString& query, const QString& category) {
    QList<TagIcon> out;
    if (category != QLatin1String("emoji")) {
        for (const auto& c : iconCatalog()) {
            if (category != QLatin1String("all") && c.key != category) continue;
            for (const QString& name : c.names)
                if (query.isEmpty() || name.contains(query)) out.push_back(TagIcon::material(name));
        }
    }
    if ((category == QLatin1String("all") || category == QLatin1String("emoji")) && query.isEmpty())
        for (const QString& e : quickEmojis()) out.push_back(TagIcon::emoji(e));
    return out;
}

}  // namespace skerrow
