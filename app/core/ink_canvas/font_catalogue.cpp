#include "core/ink_canvas/font_catalogue.h"

#include "config/s.h"

#include <algorithm>

namespace skerrow {

const QStringList& fontCatalogueFamilies() {
    static const QStringList families = {
        // monospace 0-11
        QStringLiteral("Cascadia Code"), QStringLiteral("Consolas"), QStringLiteral("JetBrains Mono"),
        QStringLiteral("Fira Code"), QStringLiteral("Source Code Pro"), QStringLiteral("MesloLGS NF"),
        QStringLiteral("SF Mono"), QStringLiteral("Ubuntu Mono"), QStringLiteral("DejaVu Sans Mono"),
        QStringLiteral("Monaco"), QStringLiteral("Menlo"), QStringLiteral("Courier New"),
        // cjk_sc 12-26
        QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun"),
        QStringLiteral("SimHei"), QStringLiteral("NSimSun"), QStringLiteral("FangSong"), QStringLiteral("KaiTi"),
        QStringLiteral("DengXian"), QStringLiteral("PingFang SC"), QStringLiteral("Hiragino Sans GB"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Sans CN"),
        QStringLiteral("Source Han Serif CN"), QStringLiteral("WenQuanYi Zen Hei"),
        // cjk_jp 27-36
        QStringLiteral("Yu Gothic UI"), QStringLiteral("Yu Gothic"), QStringLiteral("Meiryo UI"), QStringLiteral("Meiryo"),
        QStringLiteral("MS Gothic"), QStringLiteral("MS Mincho"), QStringLiteral("Noto Sans CJK JP"),
        QStringLiteral("Noto Serif CJK JP"), QStringLiteral("Source Han Sans JP"), QStringLiteral("Source Han Serif JP"),
        // cjk_kr 37-43
        QStringLiteral("Malgun Gothic"), QStringLiteral("Gulim"), QStringLiteral("Batang"),
        QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Serif CJK KR"), QStringLiteral("Source Han Sans KR"),
        QStringLiteral("Source Han Serif KR"),
        // western 44-60
        QStringLiteral("Segoe UI"), QStringLiteral("Segoe UI Variable"), QStringLiteral("Arial"), QStringLiteral("Tahoma"),
        QStringLiteral("Verdana"), QStringLiteral("Calibri"), QStringLiteral("Cambria"), QStringLiteral("Times New Roman"),
        QStringLiteral("Georgia"), QStringLiteral("Inter"), QStringLiteral("Roboto"), QStringLiteral("Open Sans"),
        QStringLiteral("Noto Sans"), QStringLiteral("Noto Serif"), QStringLiteral("SF Pro Text"),
        QStringLiteral("Helvetica Neue"), QStringLiteral("Helvetica"),
    };
    return families;
}

const QList<FontCatalogueGroup>& fontCatalogueGroups() {
    static const QList<FontCatalogueGroup> groups = {
        {QStringLiteral("monospace"), 0, 11}, {QStringLiteral("cjk_sc"), 12, 26}, {QStringLiteral("cjk_jp"), 27, 36},
        {QStringLiteral("cjk_kr"), 37, 43},   {QStringLiteral("western"), 44, 60},
    };
    return groups;
}

QString fontCatalogueGroupLabel(const QString& key) {
    if (key == QLatin1String("monospace")) return localizedOrEnglish(QStringLiteral("Monospace"), QStringLiteral("等宽字体"));
    if (key == QLatin1String("cjk_sc"))
        return localizedOrEnglish(QStringLiteral("Chinese (Simplified)"), QStringLiteral("中文（简体）"));
    if (key == QLatin1String("cjk_jp")) return localizedOrEnglish(QStringLiteral("Japanese"), QStringLiteral("日文"));
    if (key == QLatin1String("cjk_kr")) return localizedOrEnglish(QStringLiteral("Korean"), QStringLiteral("韩文"));
    if (key == QLatin1String("western")) return localizedOrEnglish(QStringLiteral("Western"), QStringLiteral("西文"));
    return key;
}

QString fontCatalogueDefaultLabel() { return localizedOrEnglish(QStringLiteral("System Default"), QStringLiteral("系统默认")); }

QList<FontCatalogueRow> fontCatalogueSearch(const QString& query, const std::optional<QString>& current) {
    const QString q = query.trimmed().toLower();
    const QString f = current.value_or(QString());
    const QStringList& families = fontCatalogueFamilies();
    QList<FontCatalogueRow> rows;
    const QString defaultLabel = fontCatalogueDefaultLabel();
    if (q.isEmpty() || defaultLabel.toLower().contains(q)) {
        rows.append({FontCatalogueRow::Kind::defaultEntry, defaultLabel, std::nullopt, f.isEmpty()});
        rows.append({FontCatalogueRow::Kind::divider, {}, std::nullopt, false});
    }
    for (const FontCatalogueGroup& g : fontCatalogueGroups()) {
        const int last = std::clamp(g.last, 0, int(families.size()) - 1);
        QList<FontCatalogueRow> found;
        for (int i = std::max(0, g.first); i <= last; ++i)
            if (q.isEmpty() || families[i].toLower().contains(q))
                found.append({FontCatalogueRow::Kind::family, families[i], families[i], f == families[i]});
        if (found.isEmpty()) continue;
        rows.append({FontCatalogueRow::Kind::header, fontCatalogueGroupLabel(g.key), std::nullopt, false});
        rows.append(found);
    }
    return rows;
}

}  // namespace skerrow
