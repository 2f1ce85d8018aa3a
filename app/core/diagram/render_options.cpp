#include "core/diagram/render_options.h"

#include "core/editor/blocks/diagram_kind.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace skerrow::diagram {

namespace {

std::optional<double> finiteNumber(const json::Object& o, const char* key) {
    const auto* v = o.if_contains(key);
    if (!v) return std::nullopt;
    const std::optional<double> n = json::numberValue(*v);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

QString textOf(const json::Object& o, const char* key) {
    const auto* v = o.if_contains(key);
    return v && v->is_string() ? json::toQString(v->get_string()) : QString();
}

}  // namespace

std::optional<qint64> wholeNumber(const json::Object& options, const char* key) {
    const std::optional<double> n = finiteNumber(options, key);
    if (!n) return std::nullopt;
    // Beyond what any control stores: held at a bound rather than cast out of range.
    return qint64(std::clamp(std::trunc(*n), -1e15, 1e15));
}

json::Object buildRenderOptions(const rich::DiagramMeta& meta, const QString& paperHex, const QString& inkHex,
                                const QString& defaultTheme) {
    const json::Object stored = meta.options.value_or(json::Object());
    QString theme = textOf(stored, "theme");
    if (theme.isEmpty()) theme = defaultTheme.isEmpty() ? QStringLiteral("modern") : defaultTheme;
    json::Object o;
    o["paperColor"] = paperHex.isEmpty() ? json::Value(nullptr) : json::Value(json::str(paperHex));
    o["inkColor"] = inkHex.isEmpty() ? json::Value(nullptr) : json::Value(json::str(inkHex));
    o["theme"] = json::str(theme);
    if (meta.renderWidth) o["renderWidth"] = std::int64_t(*meta.renderWidth);
    if (theme == QLatin1String("custom")) {
        const QString accent = textOf(stored, "accentColor");
        if (!accent.isEmpty()) o["accentColor"] = json::str(accent);
        for (const LayoutRange& range : kLayoutRanges)
            if (const auto n = wholeNumber(stored, range.key)) o[range.key] = std::int64_t(*n);
    }
    return o;
}

QColor parseHexColor(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char('#'));
    if (digits.size() == 3) {
        QString wide;
        for (QChar c : digits) wide += QString(2, c);
        digits = wide;
    }
    if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
    bool ok = false;
    const qulonglong value = digits.isEmpty() || digits.size() > 8 ? 0 : digits.toULongLong(&ok, 16);
    const quint32 argb = ok ? quint32(value) : 0xFFFFFFFFu;
    return QColor::fromRgba(argb);
}

DiagramRenderSettings DiagramRenderSettings::read(const std::optional<json::Object>& options) {
    DiagramRenderSettings s;
    const json::Object o = options.value_or(json::Object());
    const QString theme = textOf(o, "theme");
    if (!theme.isEmpty()) s.themeId = theme;
    const QString paper = textOf(o, "paperColor");
    const QString ink = textOf(o, "inkColor");
    s.paperText = paper.isEmpty() ? QStringLiteral("#ffffff") : paper;
    s.paper = parseHexColor(s.paperText);
    s.ink = parseHexColor(ink.isEmpty() ? QStringLiteral("#1a1a1a") : ink);
    const QString accent = textOf(o, "accentColor");
    if (!accent.isEmpty()) s.accent = parseHexColor(accent);
    if (const auto w = wholeNumber(o, "renderWidth"); w && *w > 0)
        s.renderWidth = int(std::clamp<qint64>(*w, kMinRenderWidth, kMaxRenderWidth));
    std::optional<int>* layoutSlots[] = {&s.fontSize, &s.nodeSpacing, &s.rankSpacing, &s.padding};
    for (std::size_t i = 0; i < std::size(kLayoutRanges); ++i)
        if (const auto n = wholeNumber(o, kLayoutRanges[i].key))
            *layoutSlots[i] = int(std::clamp<qint64>(*n, kLayoutRanges[i].min, kLayoutRanges[i].max));
    if (const auto scale = finiteNumber(o, "scale"); scale && *scale > 0) s.scale = std::clamp(*scale, 1.0, 4.0);
    return s;
}

namespace {

json::Object& section(json::Object& sub, const char* kind) {
    json::Value& v = sub[kind];
    if (!v.is_object()) v = json::Object();
    return v.as_object();
}

}  // namespace

void applyLayout(json::Object& themeVariables, json::Object& sub, const DiagramRenderSettings& s) {
    if (s.fontSize) {
        themeVariables["fontSize"] = json::str(QString::number(*s.fontSize) + QStringLiteral("px"));
        section(sub, "gantt")["fontSize"] = *s.fontSize;
        section(sub, "er")["fontSize"] = *s.fontSize;
    }
    if (s.nodeSpacing) {
        section(sub, "flowchart")["nodeSpacing"] = *s.nodeSpacing;
        section(sub, "sequence")["actorMargin"] = *s.nodeSpacing;
    }
    if (s.rankSpacing) {
        section(sub, "flowchart")["rankSpacing"] = *s.rankSpacing;
        section(sub, "sequence")["messageMargin"] = *s.rankSpacing;
    }
    if (s.padding) {
        for (const char* kind : {"flowchart", "class", "state", "mindmap", "block"}) section(sub, kind)["padding"] = *s.padding;
        section(sub, "er")["entityPadding"] = *s.padding;
        section(sub, "gantt")["topPadding"] = *s.padding + 20;
    }
}

void applyLayout(MermaidRenderConfig& config, const DiagramRenderSettings& s) {
    applyLayout(config.themeVariables, config.subConfig, s);
}

MermaidRenderConfig DiagramRenderSettings::config() const {
    const DiagramTheme* theme = getDiagramThemeById(themeId);
    MermaidRenderConfig c = theme ? theme->buildConfig(paper, ink, accent)
                                  : getDiagramThemeById(QStringLiteral("modern"))->buildConfig(paper, ink);
    applyLayout(c, *this);
    return c;
}

QString diagramKindOf(const QString& code) {
    for (QStringView raw : QStringView(code).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed().toString().toLower();
        if (line.isEmpty() || line.startsWith(QLatin1String("%%")) || line.startsWith(QLatin1String("---"))) continue;
        static const std::pair<const char*, const char*> kinds[] = {
            {"graph ", "flowchart"},        {"flowchart", "flowchart"},      {"sequencediagram", "sequence"},
            {"classdiagram", "class"},      {"statediagram", "state"},       {"erdiagram", "er"},
            {"gantt", "gantt"},             {"pie", "pie"},                  {"mindmap", "mindmap"},
            {"gitgraph", "gitgraph"},       {"timeline", "timeline"},        {"journey", "journey"},
            {"quadrantchart", "quadrant"},  {"xychart", "xychart"},          {"block-beta", "block"},
            {"sankey", "sankey"},           {"requirementdiagram", "requirement"}, {"c4context", "c4"},
            {"c4container", "c4"},          {"c4component", "c4"},           {"c4dynamic", "c4"},
            {"c4deployment", "c4"},         {"zenuml", "zenuml"},            {"packet", "packet"},
            {"architecture", "architecture"},
        };
        for (const auto& [prefix, kind] : kinds)
            if (line.startsWith(QLatin1String(prefix))) return QString::fromLatin1(kind);
        return {};
    }
    return {};
}

bool isSankeySource(const QString& code) {
    qsizetype i = 0;
    while (i < code.size() && code.at(i).isSpace()) ++i;
    return code.mid(i, 6).compare(QLatin1String("sankey"), Qt::CaseInsensitive) == 0;
}

}  // namespace skerrow::diagram
