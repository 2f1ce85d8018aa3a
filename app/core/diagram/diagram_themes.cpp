#include "core/diagram/diagram_themes.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace skerrow::diagram {

namespace colors {

namespace {
int channel(float v) { return int(std::lround(double(v) * 255.0)) & 0xFF; }
}  // namespace

int r(const QColor& c) { return channel(c.redF()); }
int g(const QColor& c) { return channel(c.greenF()); }
int b(const QColor& c) { return channel(c.blueF()); }

QString hex(const QColor& c) {
    return QStringLiteral("#%1%2%3")
        .arg(r(c), 2, 16, QLatin1Char('0'))
        .arg(g(c), 2, 16, QLatin1Char('0'))
        .arg(b(c), 2, 16, QLatin1Char('0'));
}

QString shortestDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,").arg(r(c)).arg(g(c)).arg(b(c)) + shortestDecimal(alpha) + QLatin1Char(')');
}

bool isDark(const QColor& ink) { return (0.299 * r(ink) + 0.587 * g(ink) + 0.114 * b(ink)) / 255.0 > 0.5; }

Hsl rgbToHsl(const QColor& c) {
    const double rr = c.redF(), gg = c.greenF(), bb = c.blueF();
    const double mx = std::max({rr, gg, bb}), mn = std::min({rr, gg, bb});
    Hsl out;
    out.l = (mx + mn) / 2;
    if (mx == mn) return out;
    const double d = mx - mn;
    out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == rr)
        out.h = ((gg - bb) / d + (gg < bb ? 6 : 0)) / 6;
    else if (mx == gg)
        out.h = ((bb - rr) / d + 2) / 6;
    else
        out.h = ((rr - gg) / d + 4) / 6;
    return out;
}

QColor hslToColor(double h, double s, double l) {
    double rr = l, gg = l, bb = l;
    if (s != 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        const auto hue = [p, q](double t) {
            if (t < 0) t += 1;
            if (t > 1) t -= 1;
            if (t < 1.0 / 6) return p + (q - p) * 6 * t;
            if (t < 1.0 / 2) return q;
            if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
            return p;
        };
        rr = hue(h + 1.0 / 3);
        gg = hue(h);
        bb = hue(h - 1.0 / 3);
    }
    const auto to255 = [](double v) { return std::clamp(int(std::lround(v * 255)), 0, 255); };
    return QColor(to255(rr), to255(gg), to255(bb));
}

QColor surfaceTier(const QColor& base, const QColor& ink, int tier) {
    Hsl hsl = rgbToHsl(base);
    const bool dark = isDark(ink);
    const double n = tier;
    if (dark) {
        const double top = (1 - hsl.l) * 0.45;
        double step = std::clamp(n * 0.09, 0.0, std::max(0.0, top));
        if (hsl.l < 0.08 && tier >= 3) step = std::clamp(0.18, 0.0, std::max(0.0, top));
        hsl.l += step;
    } else {
        const double top = 0.35 * hsl.l;
        double step = std::clamp(n * 0.06, 0.0, std::max(0.0, top));
        if (hsl.l > 0.92 && tier >= 3) step = std::clamp(0.12, 0.0, std::max(0.0, top));
        hsl.l -= step;
    }
    hsl.l = std::clamp(hsl.l, 0.0, 1.0);
    const double k = dark ? 0.07 : 0.05;
    hsl.s = std::clamp(hsl.s * (1 - k * n), 0.0, 1.0);
    return hslToColor(hsl.h, hsl.s, hsl.l);
}

}  // namespace colors

using namespace colors;

json::Object DomPatch::toMap() const {
    json::Object o;
    o["s"] = json::str(s);
    o["a"] = a;
    if (t) o["t"] = json::str(*t);
    return o;
}

QString MermaidRenderConfig::themeVariable(const QString& name) const {
    const auto* v = themeVariables.if_contains(name.toStdString());
    return v && v->is_string() ? json::toQString(v->get_string()) : QString();
}

QString MermaidRenderConfig::background() const {
    if (effectiveBackground) return *effectiveBackground;
    const QString bg = themeVariable(QStringLiteral("background"));
    return bg.isEmpty() ? QStringLiteral("#ffffff") : bg;
}

json::Object MermaidRenderConfig::toObject() const {
    json::Object o;
    o["themeVariables"] = themeVariables;
    o["themeCSS"] = json::str(themeCSS);
    o["subConfig"] = subConfig;
    json::Array patches;
    for (const DomPatch& p : domPatches) patches.push_back(p.toMap());
    o["domPatches"] = std::move(patches);
    o["effectiveBackground"] = json::str(background());
    return o;
}

QString MermaidRenderConfig::toJson() const { return json::write(toObject()); }

namespace {

const QString kSys = QStringLiteral("system-ui, -apple-system, \"Segoe UI\", Roboto, \"Helvetica Neue\", Arial, sans-serif");
const QString kMono = QStringLiteral("\"JetBrains Mono\", Consolas, \"Courier New\", monospace");

// Every value a builder puts into the theme variables, by the names of the tables.
struct Values {
    QString background, primary, primaryText, primaryBorder, secondary, secondaryText, secondaryBorder, tertiary,
        tertiaryText, tertiaryBorder, line, text, mainBkg, nodeBorder, clusterBkg, clusterBorder, title, edgeLabelBg,
        nodeText, noteBkg, noteBorder, actorBkg, actorBorder, actorText, signal, labelBoxBkg, labelBoxBorder,
        activationBkg, activationBorder, fontFamily, fontSize;
    QStringList cScale;
    QString cScaleLabel, cScalePeer;
    QStringList git;
    QString gitInv, gitLabel, commitLabelBg, tagLabelBg, tagLabelBorder;
    QString pieStroke, pieSectionText, pieTitle;
    QString sectionBkg, altSectionBkg, taskBkg, taskBorder, taskText, activeTaskBkg, activeTaskBorder, doneTaskBkg,
        doneTaskBorder, critBkg, critBorder, grid, todayLine;
    QStringList journey;
};

void put(json::Object& vars, const QString& key, const QString& value) { vars[key.toStdString()] = json::str(value); }

const QString& cyclic(const QStringList& palette, int i) { return palette[i % palette.size()]; }

void addCScaleVars(json::Object& v, const QStringList& palette, const QString& label, const QString& peer) {
    for (int i = 0; i < 12; ++i) {
        put(v, QStringLiteral("cScale%1").arg(i), cyclic(palette, i));
        put(v, QStringLiteral("cScaleLabel%1").arg(i), label);
        put(v, QStringLiteral("cScalePeer%1").arg(i), peer);
    }
}

void addGitGraphVars(json::Object& v, const QStringList& palette, const QString& inverse, const QString& commitLabelBg,
                     const QString& label, const QString& tagBg, const QString& tagBorder, const QString& tagText) {
    for (int i = 0; i < 8; ++i) {
        put(v, QStringLiteral("git%1").arg(i), cyclic(palette, i));
        put(v, QStringLiteral("gitBranchLabel%1").arg(i), label);
        put(v, QStringLiteral("gitInv%1").arg(i), inverse);
    }
    put(v, QStringLiteral("commitLabelColor"), label);
    put(v, QStringLiteral("commitLabelBackground"), commitLabelBg);
    put(v, QStringLiteral("commitLabelFontSize"), QStringLiteral("11px"));
    put(v, QStringLiteral("tagLabelColor"), tagText);
    put(v, QStringLiteral("tagLabelBackground"), tagBg);
    put(v, QStringLiteral("tagLabelBorder"), tagBorder);
    put(v, QStringLiteral("tagLabelFontSize"), QStringLiteral("10px"));
}

void addPieVars(json::Object& v, const QString& legend, const QString& stroke, const QString& sectionText,
                const QString& title) {
    put(v, QStringLiteral("pieStrokeColor"), stroke);
    put(v, QStringLiteral("pieStrokeWidth"), QStringLiteral("1px"));
    put(v, QStringLiteral("pieOuterStrokeWidth"), QStringLiteral("1px"));
    put(v, QStringLiteral("pieOuterStrokeColor"), stroke);
    put(v, QStringLiteral("pieSectionTextColor"), sectionText);
    put(v, QStringLiteral("pieSectionTextSize"), QStringLiteral("12px"));
    put(v, QStringLiteral("pieTitleTextColor"), title);
    put(v, QStringLiteral("pieTitleTextSize"), QStringLiteral("16px"));
    put(v, QStringLiteral("pieLegendTextColor"), legend);
    put(v, QStringLiteral("pieLegendTextSize"), QStringLiteral("12px"));
}

void addGanttVars(json::Object& v, const Values& x) {
    put(v, QStringLiteral("sectionBkgColor"), x.sectionBkg);
    put(v, QStringLiteral("altSectionBkgColor"), x.altSectionBkg);
    put(v, QStringLiteral("sectionBkgColor2"), x.sectionBkg);
    put(v, QStringLiteral("taskBkgColor"), x.taskBkg);
    put(v, QStringLiteral("taskTextColor"), x.taskText);
    put(v, QStringLiteral("taskTextLightColor"), x.taskText);
    put(v, QStringLiteral("taskBorderColor"), x.taskBorder);
    put(v, QStringLiteral("taskTextOutsideColor"), x.taskText);
    put(v, QStringLiteral("activeTaskBkgColor"), x.activeTaskBkg);
    put(v, QStringLiteral("activeTaskBorderColor"), x.activeTaskBorder);
    put(v, QStringLiteral("doneTaskBkgColor"), x.doneTaskBkg);
    put(v, QStringLiteral("doneTaskBorderColor"), x.doneTaskBorder);
    put(v, QStringLiteral("critBkgColor"), x.critBkg);
    put(v, QStringLiteral("critBorderColor"), x.critBorder);
    put(v, QStringLiteral("gridColor"), x.grid);
    put(v, QStringLiteral("todayLineColor"), x.todayLine);
}

void addJourneyFillVars(json::Object& v, const QStringList& palette) {
    for (int i = 0; i < 8; ++i) put(v, QStringLiteral("fillType%1").arg(i), cyclic(palette, i));
}

json::Object variables(const Values& x) {
    json::Object v;
    const std::pair<const char*, const QString*> base[] = {
        {"background", &x.background},
        {"primaryColor", &x.primary},
        {"primaryTextColor", &x.primaryText},
        {"primaryBorderColor", &x.primaryBorder},
        {"secondaryColor", &x.secondary},
        {"secondaryTextColor", &x.secondaryText},
        {"secondaryBorderColor", &x.secondaryBorder},
        {"tertiaryColor", &x.tertiary},
        {"tertiaryTextColor", &x.tertiaryText},
        {"tertiaryBorderColor", &x.tertiaryBorder},
        {"lineColor", &x.line},
        {"textColor", &x.text},
        {"mainBkg", &x.mainBkg},
        {"nodeBorder", &x.nodeBorder},
        {"clusterBkg", &x.clusterBkg},
        {"clusterBorder", &x.clusterBorder},
        {"titleColor", &x.title},
        {"edgeLabelBackground", &x.edgeLabelBg},
        {"nodeTextColor", &x.nodeText},
        {"noteBkgColor", &x.noteBkg},
        {"noteBorderColor", &x.noteBorder},
        {"actorBkg", &x.actorBkg},
        {"actorBorder", &x.actorBorder},
        {"actorTextColor", &x.actorText},
        {"signalColor", &x.signal},
        {"labelBoxBkgColor", &x.labelBoxBkg},
        {"labelBoxBorderColor", &x.labelBoxBorder},
        {"activationBkgColor", &x.activationBkg},
        {"activationBorderColor", &x.activationBorder},
        {"fontFamily", &x.fontFamily},
        {"fontSize", &x.fontSize},
    };
    for (const auto& [key, value] : base) put(v, QString::fromLatin1(key), *value);
    addCScaleVars(v, x.cScale, x.cScaleLabel, x.cScalePeer);
    addGitGraphVars(v, x.git, x.gitInv, x.commitLabelBg, x.gitLabel, x.tagLabelBg, x.tagLabelBorder, x.gitLabel);
    addPieVars(v, x.pieTitle, x.pieStroke, x.pieSectionText, x.pieTitle);
    addGanttVars(v, x);
    addJourneyFillVars(v, x.journey);
    return v;
}

std::vector<DomPatch> roundedPatches(const QString& node, const QString& cluster, const QString& actor, const QString& note,
                                     const QString& state, const QString& entity,
                                     const std::optional<QString>& label = std::nullopt) {
    const auto radius = [](const QString& r) {
        json::Object a;
        a["rx"] = json::str(r);
        a["ry"] = json::str(r);
        return a;
    };
    std::vector<DomPatch> out;
    out.push_back({QStringLiteral(".node rect, .node circle, .node ellipse, .node polygon"), radius(node), std::nullopt});
    if (label) out.push_back({QStringLiteral(".label-container"), radius(*label), std::nullopt});
    out.push_back({QStringLiteral(".cluster rect"), radius(cluster), std::nullopt});
    out.push_back({QStringLiteral(".actor"), radius(actor), QStringLiteral("rect")});
    out.push_back({QStringLiteral(".note rect, .note polygon"), radius(note), std::nullopt});
    out.push_back({QStringLiteral(".statediagram-state rect"), radius(state), std::nullopt});
    out.push_back({QStringLiteral(".entityBox"), radius(entity), std::nullopt});
    return out;
}

const QString kNodeStroke1 = QStringLiteral(".node rect, .node circle, .node polygon, .node ellipse { stroke-width: 1 !important; }");
const QString kEdge15 = QStringLiteral(".edgePath .path, .flowchart-link { stroke-width: 1.5 !important; }");
const QString kCluster1 = QStringLiteral(".cluster rect { stroke-width: 1 !important; }");
const QString kActor1 = QStringLiteral(".actor { stroke-width: 1 !important; }");
const QString kNote1 = QStringLiteral(".note rect, .note polygon { stroke-width: 1 !important; }");
const QString kState1 = QStringLiteral(".statediagram-state rect { stroke-width: 1 !important; }");
const QString kEntity1 = QStringLiteral(".entityBox { stroke-width: 1 !important; }");

QString modernCss(bool dark) {
    return QStringList{kNodeStroke1,
                       kEdge15,
                       kCluster1,
                       QStringLiteral(".node rect, .node circle, .node polygon, .node ellipse, .actor, .note rect { filter: drop-shadow(") +
                           (dark ? QStringLiteral("0 2px 8px rgba(0,0,0,0.18)") : QStringLiteral("0 2px 6px rgba(0,0,0,0.08)")) +
                           QStringLiteral("); }"),
                       QStringLiteral(".messageText { font-size: 13px; }"),
                       kActor1,
                       kNote1,
                       kState1,
                       kEntity1}
        .join(QLatin1Char('\n'));
}

QString pastelCss(bool dark) {
    return QStringList{QStringLiteral(".node rect, .node circle, .node polygon, .node ellipse { stroke-width: 1.5 !important; }"),
                       kEdge15,
                       kCluster1,
                       QStringLiteral(".node rect, .node circle, .node polygon, .node ellipse, .actor { filter: drop-shadow(") +
                           (dark ? QStringLiteral("0 2px 8px rgba(0,0,0,0.15)") : QStringLiteral("0 2px 8px rgba(0,0,0,0.06)")) +
                           QStringLiteral("); }"),
                       QStringLiteral(".messageText { font-size: 13px; }"),
                       QStringLiteral(".actor { stroke-width: 1.5 !important; }"),
                       kNote1,
                       kState1,
                       kEntity1}
        .join(QLatin1Char('\n'));
}

QString blueprintCss() {
    return QStringList{kNodeStroke1,
                       kEdge15,
                       QStringLiteral(".cluster rect { stroke-dasharray: 4 8; stroke-width: 1 !important; }"),
                       QStringLiteral(".node rect, .node circle, .node polygon, .node ellipse, .actor { filter: "
                                      "drop-shadow(0 2px 8px rgba(80,140,200,0.12)); }"),
                       QStringLiteral(".messageText { font-size: 12px; }"),
                       kActor1,
                       kNote1,
                       kState1,
                       kEntity1}
        .join(QLatin1Char('\n'));
}

QString minimalCss() {
    return QStringList{kNodeStroke1,
                       QStringLiteral(".edgePath .path, .flowchart-link { stroke-width: 1 !important; }"),
                       QStringLiteral(".cluster rect { stroke-dasharray: 5 5; stroke-width: 1 !important; }"),
                       QStringLiteral(".messageText { font-size: 12px; }"),
                       kActor1,
                       kNote1,
                       kState1,
                       kEntity1}
        .join(QLatin1Char('\n'));
}

// The per-kind numbers of one theme, in the table's order.
struct SubNumbers {
    const char* curve;
    int flowPadding, nodeSpacing, rankSpacing;
    int messageMargin, boxMargin, noteMargin, actorMargin;
    int barHeight, barGap, ganttFont, sectionFont, ganttTopPadding;
    int classPadding;
    int statePadding, dividerMargin;
    int erFont, entityPadding;
    int mindmapPadding, maxNodeWidth;
    int qTitleFont, qTitlePadding, qPadding, qPointTextPadding, qPointLabelFont, qTextTopPadding;
    int xyTitleFont, xyTitlePadding;
    int blockPadding;
};

json::Object subConfig(const SubNumbers& n) {
    json::Object sub;
    json::Object flowchart;
    flowchart["curve"] = n.curve;
    flowchart["padding"] = n.flowPadding;
    flowchart["nodeSpacing"] = n.nodeSpacing;
    flowchart["rankSpacing"] = n.rankSpacing;
    sub["flowchart"] = std::move(flowchart);
    json::Object sequence;
    sequence["mirrorActors"] = false;
    sequence["messageMargin"] = n.messageMargin;
    sequence["boxMargin"] = n.boxMargin;
    sequence["noteMargin"] = n.noteMargin;
    sequence["actorMargin"] = n.actorMargin;
    sub["sequence"] = std::move(sequence);
    json::Object gantt;
    gantt["barHeight"] = n.barHeight;
    gantt["barGap"] = n.barGap;
    gantt["fontSize"] = n.ganttFont;
    gantt["sectionFontSize"] = n.sectionFont;
    gantt["numberSectionStyles"] = 3;
    gantt["topPadding"] = n.ganttTopPadding;
    sub["gantt"] = std::move(gantt);
    json::Object cls;
    cls["padding"] = n.classPadding;
    sub["class"] = std::move(cls);
    json::Object state;
    state["padding"] = n.statePadding;
    state["dividerMargin"] = n.dividerMargin;
    sub["state"] = std::move(state);
    json::Object er;
    er["fontSize"] = n.erFont;
    er["entityPadding"] = n.entityPadding;
    sub["er"] = std::move(er);
    json::Object mindmap;
    mindmap["padding"] = n.mindmapPadding;
    mindmap["maxNodeWidth"] = n.maxNodeWidth;
    sub["mindmap"] = std::move(mindmap);
    json::Object git;
    git["showBranches"] = true;
    git["showCommitLabel"] = true;
    git["mainBranchName"] = "main";
    git["rotateCommitLabel"] = false;
    sub["gitGraph"] = std::move(git);
    json::Object pie;
    pie["textPosition"] = 0.75;
    sub["pie"] = std::move(pie);
    json::Object quadrant;
    quadrant["chartWidth"] = 500;
    quadrant["chartHeight"] = 500;
    quadrant["titleFontSize"] = n.qTitleFont;
    quadrant["titlePadding"] = n.qTitlePadding;
    quadrant["quadrantPadding"] = n.qPadding;
    quadrant["pointTextPadding"] = n.qPointTextPadding;
    quadrant["pointLabelFontSize"] = n.qPointLabelFont;
    quadrant["quadrantTextTopPadding"] = n.qTextTopPadding;
    sub["quadrantChart"] = std::move(quadrant);
    json::Object xy;
    xy["width"] = 700;
    xy["height"] = 400;
    xy["titleFontSize"] = n.xyTitleFont;
    xy["titlePadding"] = n.xyTitlePadding;
    sub["xyChart"] = std::move(xy);
    json::Object sankey;
    sankey["showValues"] = false;
    sankey["width"] = 600;
    sankey["height"] = 400;
    sankey["linkColor"] = "gradient";
    sankey["nodeAlignment"] = "justify";
    sub["sankey"] = std::move(sankey);
    json::Object block;
    block["padding"] = n.blockPadding;
    sub["block"] = std::move(block);
    return sub;
}

const SubNumbers kModernSub{"basis", 20, 45, 65, 45, 10, 14, 65, 24, 4, 12, 14, 40, 20, 20, 12, 13, 18, 20, 220,
                            20, 10, 5, 5, 12, 5, 16, 10, 8};
const SubNumbers kMinimalSub{"linear", 14, 35, 50, 38, 8, 12, 55, 22, 3, 11, 13, 36, 14, 14, 8, 12, 12, 14, 200,
                             18, 8, 4, 4, 11, 4, 14, 8, 6};
const SubNumbers kBlueprintSub{"basis", 16, 38, 55, 40, 8, 12, 60, 22, 4, 11, 13, 38, 16, 16, 10, 12, 14, 16, 200,
                               18, 10, 5, 5, 11, 5, 15, 8, 7};
const SubNumbers kPastelSub{"basis", 22, 50, 70, 45, 12, 14, 70, 26, 5, 12, 14, 42, 22, 22, 14, 13, 20, 22, 240,
                            20, 12, 6, 6, 12, 6, 16, 12, 10};

// What "modern" and "custom" share beyond their colours: the critical task colours, the CSS,
// the per-kind settings and the rounded corners.
MermaidRenderConfig modernShape(Values x, bool dark) {
    x.critBkg = dark ? QStringLiteral("#5c2a2a") : QStringLiteral("#fce4ec");
    x.critBorder = dark ? QStringLiteral("#8c4444") : QStringLiteral("#e57373");
    MermaidRenderConfig c;
    c.themeVariables = variables(x);
    c.themeCSS = modernCss(dark);
    c.subConfig = subConfig(kModernSub);
    c.domPatches = roundedPatches(QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("8"), QStringLiteral("6"),
                                  QStringLiteral("10"), QStringLiteral("6"), QStringLiteral("10"));
    return c;
}

MermaidRenderConfig buildModern(const QColor& paper, const QColor& ink, const std::optional<QColor>&) {
    const bool dark = isDark(ink);
    const QString P = hex(paper), I = hex(ink);
    const QString T1 = hex(surfaceTier(paper, ink, 1)), T2 = hex(surfaceTier(paper, ink, 2)),
                  T3 = hex(surfaceTier(paper, ink, 3));
    const auto Ia = [&](double a) { return rgba(ink, a); };
    Values x;
    x.background = P;
    x.primary = T3, x.primaryText = I, x.primaryBorder = Ia(0.1);
    x.secondary = T2, x.secondaryText = I, x.secondaryBorder = Ia(0.1);
    x.tertiary = T1, x.tertiaryText = I, x.tertiaryBorder = Ia(0.1);
    x.line = Ia(0.25), x.text = I, x.mainBkg = T3, x.nodeBorder = Ia(0.1), x.clusterBkg = T1, x.clusterBorder = Ia(0.08);
    x.title = I, x.edgeLabelBg = P, x.nodeText = I, x.noteBkg = T1, x.noteBorder = Ia(0.12);
    x.actorBkg = T3, x.actorBorder = Ia(0.1), x.actorText = I, x.signal = I, x.labelBoxBkg = P, x.labelBoxBorder = Ia(0.08);
    x.activationBkg = T2, x.activationBorder = Ia(0.1), x.fontFamily = kSys, x.fontSize = QStringLiteral("14px");
    x.cScale = {T3, T2, T1}, x.cScaleLabel = I, x.cScalePeer = Ia(0.1);
    x.git = {T3, T2, T1, T3, T2, T1, T3, T2}, x.gitInv = P, x.gitLabel = I, x.commitLabelBg = T1, x.tagLabelBg = T2,
    x.tagLabelBorder = Ia(0.1);
    x.pieStroke = Ia(0.1), x.pieSectionText = I, x.pieTitle = I;
    x.sectionBkg = T1, x.altSectionBkg = P, x.taskBkg = T3, x.taskBorder = Ia(0.1), x.taskText = I, x.activeTaskBkg = T2,
    x.activeTaskBorder = Ia(0.25), x.doneTaskBkg = T1, x.doneTaskBorder = Ia(0.08);
    x.grid = Ia(0.08), x.todayLine = Ia(0.35);
    x.journey = {T3, T2, T1};
    return modernShape(x, dark);
}

MermaidRenderConfig buildMinimal(const QColor& paper, const QColor& ink, const std::optional<QColor>&) {
    const QString P = hex(paper), I = hex(ink), T1 = hex(surfaceTier(paper, ink, 1));
    const auto Ia = [&](double a) { return rgba(ink, a); };
    Values x;
    x.background = P;
    x.primary = P, x.primaryText = I, x.primaryBorder = Ia(0.3);
    x.secondary = P, x.secondaryText = I, x.secondaryBorder = Ia(0.3);
    x.tertiary = P, x.tertiaryText = I, x.tertiaryBorder = Ia(0.3);
    x.line = Ia(0.5), x.text = I, x.mainBkg = P, x.nodeBorder = Ia(0.3), x.clusterBkg = QStringLiteral("transparent"),
    x.clusterBorder = Ia(0.2);
    x.title = I, x.edgeLabelBg = P, x.nodeText = I, x.noteBkg = T1, x.noteBorder = Ia(0.3);
    x.actorBkg = P, x.actorBorder = Ia(0.3), x.actorText = I, x.signal = Ia(0.7), x.labelBoxBkg = P, x.labelBoxBorder = Ia(0.2);
    x.activationBkg = T1, x.activationBorder = Ia(0.3), x.fontFamily = kSys, x.fontSize = QStringLiteral("13px");
    x.cScale = {P, T1, P}, x.cScaleLabel = I, x.cScalePeer = Ia(0.3);
    x.git = {P, T1, P, T1, P, T1, P, T1}, x.gitInv = I, x.gitLabel = I, x.commitLabelBg = P, x.tagLabelBg = T1,
    x.tagLabelBorder = Ia(0.3);
    x.pieStroke = Ia(0.3), x.pieSectionText = I, x.pieTitle = I;
    x.sectionBkg = T1, x.altSectionBkg = P, x.taskBkg = P, x.taskBorder = Ia(0.3), x.taskText = I, x.activeTaskBkg = T1,
    x.activeTaskBorder = Ia(0.5), x.doneTaskBkg = P, x.doneTaskBorder = Ia(0.2);
    x.critBkg = P, x.critBorder = Ia(0.5), x.grid = Ia(0.1), x.todayLine = Ia(0.45);
    x.journey = {T1, P, T1};
    MermaidRenderConfig c;
    c.themeVariables = variables(x);
    c.themeCSS = minimalCss();
    c.subConfig = subConfig(kMinimalSub);
    const QString zero = QStringLiteral("0");
    c.domPatches = roundedPatches(zero, zero, zero, zero, zero, zero);
    return c;
}

MermaidRenderConfig buildBlueprint(const QColor&, const QColor&, const std::optional<QColor>&) {
    const QString bg = QStringLiteral("#0d1b2a"), fill = QStringLiteral("#2868a0"), mid = QStringLiteral("#1e4a70"),
                  deep = QStringLiteral("#15304d"), text = QStringLiteral("#d8ecf8"),
                  border = QStringLiteral("rgba(90,160,220,0.35)"), faint = QStringLiteral("rgba(90,160,220,0.25)"),
                  line = QStringLiteral("rgba(90,160,220,0.55)");
    Values x;
    x.background = bg;
    x.primary = fill, x.primaryText = text, x.primaryBorder = border;
    x.secondary = mid, x.secondaryText = text, x.secondaryBorder = border;
    x.tertiary = deep, x.tertiaryText = text, x.tertiaryBorder = border;
    x.line = line, x.text = text, x.mainBkg = fill, x.nodeBorder = border, x.clusterBkg = deep, x.clusterBorder = faint;
    x.title = text, x.edgeLabelBg = bg, x.nodeText = text, x.noteBkg = deep, x.noteBorder = border;
    x.actorBkg = fill, x.actorBorder = border, x.actorText = text, x.signal = QStringLiteral("#5ba0d9"), x.labelBoxBkg = bg,
    x.labelBoxBorder = faint;
    x.activationBkg = mid, x.activationBorder = border, x.fontFamily = kMono, x.fontSize = QStringLiteral("13px");
    x.cScale = {fill, mid, deep}, x.cScaleLabel = text, x.cScalePeer = border;
    const QString extra = QStringLiteral("#3a7cb8");
    x.git = {fill, mid, deep, extra, fill, mid, deep, extra}, x.gitInv = bg, x.gitLabel = text, x.commitLabelBg = deep,
    x.tagLabelBg = mid, x.tagLabelBorder = border;
    x.pieStroke = border, x.pieSectionText = text, x.pieTitle = text;
    x.sectionBkg = deep, x.altSectionBkg = bg, x.taskBkg = fill, x.taskBorder = border, x.taskText = text,
    x.activeTaskBkg = mid, x.activeTaskBorder = line, x.doneTaskBkg = deep, x.doneTaskBorder = faint;
    x.critBkg = QStringLiteral("#4a2030"), x.critBorder = QStringLiteral("#7a3050"),
    x.grid = QStringLiteral("rgba(90,160,220,0.10)"), x.todayLine = line;
    x.journey = {fill, mid, deep};
    MermaidRenderConfig c;
    c.themeVariables = variables(x);
    c.themeCSS = blueprintCss();
    c.subConfig = subConfig(kBlueprintSub);
    c.domPatches = roundedPatches(QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("2"),
                                  QStringLiteral("3"), QStringLiteral("2"));
    c.effectiveBackground = bg;
    return c;
}

MermaidRenderConfig buildPastel(const QColor& paper, const QColor& ink, const std::optional<QColor>&) {
    const bool dark = isDark(ink);
    const QString P = hex(paper), I = hex(ink), T1 = hex(surfaceTier(paper, ink, 1));
    const auto Ia = [&](double a) { return rgba(ink, a); };
    const auto pick = [dark](const char* light, const char* darkValue) {
        return QString::fromLatin1(dark ? darkValue : light);
    };
    const QString PF = pick("#fce4ec", "#3d2233"), GF = pick("#e8f5e9", "#1e3327"), VF = pick("#ede7f6", "#2a2240");
    const QString PT = pick("#880e4f", "#f0d0e0"), GT = pick("#1b5e20", "#c0e8c8"), VT = pick("#4a148c", "#d0c8e8");
    const QString PB = pick("rgba(244,143,177,0.30)", "rgba(122,68,96,0.30)"),
                  GB = pick("rgba(129,199,132,0.30)", "rgba(78,136,106,0.30)"),
                  VB = pick("rgba(179,157,219,0.30)", "rgba(126,106,184,0.30)");
    Values x;
    x.background = P;
    x.primary = PF, x.primaryText = PT, x.primaryBorder = PB;
    x.secondary = GF, x.secondaryText = GT, x.secondaryBorder = GB;
    x.tertiary = VF, x.tertiaryText = VT, x.tertiaryBorder = VB;
    x.line = Ia(0.3), x.text = I, x.mainBkg = PF, x.nodeBorder = PB, x.clusterBkg = T1, x.clusterBorder = Ia(0.15);
    x.title = I, x.edgeLabelBg = P, x.nodeText = PT, x.noteBkg = VF, x.noteBorder = VB;
    x.actorBkg = PF, x.actorBorder = PB, x.actorText = PT, x.signal = Ia(0.3), x.labelBoxBkg = P, x.labelBoxBorder = Ia(0.15);
    x.activationBkg = GF, x.activationBorder = GB, x.fontFamily = kSys, x.fontSize = QStringLiteral("14px");
    x.cScale = {PF, GF, VF}, x.cScaleLabel = I, x.cScalePeer = Ia(0.2);
    x.git = {PF, GF, VF, PF, GF, VF, PF, GF}, x.gitInv = P, x.gitLabel = I, x.commitLabelBg = P, x.tagLabelBg = VF,
    x.tagLabelBorder = VB;
    x.pieStroke = Ia(0.15), x.pieSectionText = I, x.pieTitle = I;
    x.sectionBkg = PF, x.altSectionBkg = GF, x.taskBkg = VF, x.taskBorder = VB, x.taskText = VT, x.activeTaskBkg = GF,
    x.activeTaskBorder = GB, x.doneTaskBkg = PF, x.doneTaskBorder = PB;
    x.critBkg = pick("#fce4ec", "#5c2a2a"), x.critBorder = pick("rgba(244,143,177,0.50)", "rgba(122,68,96,0.50)");
    x.grid = Ia(0.08), x.todayLine = Ia(0.3);
    x.journey = {PF, GF, VF};
    MermaidRenderConfig c;
    c.themeVariables = variables(x);
    c.themeCSS = pastelCss(dark);
    c.subConfig = subConfig(kPastelSub);
    c.domPatches = roundedPatches(QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("12"), QStringLiteral("10"),
                                  QStringLiteral("14"), QStringLiteral("8"), QStringLiteral("16"));
    return c;
}

MermaidRenderConfig buildCustom(const QColor& paper, const QColor& ink, const std::optional<QColor>& accentColor) {
    const bool dark = isDark(ink);
    const QColor accent = accentColor.value_or(QColor(0x3B, 0x82, 0xF6));
    const Hsl a = rgbToHsl(accent);
    const Hsl paperHsl = rgbToHsl(paper);
    const QColor tinted = hslToColor(a.h, dark ? 0.2 : 0.15, std::clamp(paperHsl.l, 0.05, 0.95));
    const QString P = hex(paper), I = hex(ink);
    const QString T1 = hex(surfaceTier(tinted, ink, 1)), T2 = hex(surfaceTier(tinted, ink, 2)),
                  T3 = hex(surfaceTier(tinted, ink, 3));
    const auto Ia = [&](double v) { return rgba(ink, v); };
    const QString AB = rgba(accent, dark ? 0.35 : 0.25), AC = rgba(accent, dark ? 0.2 : 0.12);
    QStringList L;
    for (double offset : {0.0, 0.083, 0.167, 0.333, 0.5, 0.667, 0.75, 0.917})
        L << hex(hslToColor(std::fmod(a.h + offset, 1.0), dark ? 0.55 : 0.5, dark ? 0.45 : 0.55));
    const QString onPalette = dark ? QStringLiteral("#ffffff") : QStringLiteral("#1a1a1a");
    Values x;
    x.background = P;
    x.primary = T3, x.primaryText = I, x.primaryBorder = AB;
    x.secondary = T2, x.secondaryText = I, x.secondaryBorder = AB;
    x.tertiary = T1, x.tertiaryText = I, x.tertiaryBorder = AB;
    x.line = Ia(0.25), x.text = I, x.mainBkg = T3, x.nodeBorder = AB, x.clusterBkg = T1, x.clusterBorder = AC;
    x.title = I, x.edgeLabelBg = P, x.nodeText = I, x.noteBkg = T1, x.noteBorder = rgba(accent, 0.15);
    x.actorBkg = T3, x.actorBorder = AB, x.actorText = I, x.signal = I, x.labelBoxBkg = P, x.labelBoxBorder = AC;
    x.activationBkg = T2, x.activationBorder = AB, x.fontFamily = kSys, x.fontSize = QStringLiteral("14px");
    x.cScale = L, x.cScaleLabel = onPalette, x.cScalePeer = AB;
    x.git = L, x.gitInv = P, x.gitLabel = I, x.commitLabelBg = T1, x.tagLabelBg = T2, x.tagLabelBorder = AB;
    x.pieStroke = P, x.pieSectionText = onPalette, x.pieTitle = I;
    x.sectionBkg = T1, x.altSectionBkg = P, x.taskBkg = T3, x.taskBorder = AB, x.taskText = I, x.activeTaskBkg = T2,
    x.activeTaskBorder = Ia(0.25), x.doneTaskBkg = T1, x.doneTaskBorder = AC;
    x.grid = Ia(0.08), x.todayLine = Ia(0.35);
    x.journey = L;
    MermaidRenderConfig c = modernShape(x, dark);
    json::Object& v = c.themeVariables;
    put(v, QStringLiteral("xyChart__plotColorPalette"), L.mid(0, 6).join(QLatin1Char(',')));
    put(v, QStringLiteral("xyChart__backgroundColor"), P);
    put(v, QStringLiteral("xyChart__titleColor"), I);
    put(v, QStringLiteral("xyChart__xAxisTitleColor"), I);
    put(v, QStringLiteral("xyChart__xAxisLabelColor"), Ia(0.7));
    put(v, QStringLiteral("xyChart__xAxisTickColor"), Ia(0.3));
    put(v, QStringLiteral("xyChart__xAxisLineColor"), Ia(0.15));
    put(v, QStringLiteral("xyChart__yAxisTitleColor"), I);
    put(v, QStringLiteral("xyChart__yAxisLabelColor"), Ia(0.7));
    put(v, QStringLiteral("xyChart__yAxisTickColor"), Ia(0.3));
    put(v, QStringLiteral("xyChart__yAxisLineColor"), Ia(0.15));
    return c;
}

}  // namespace

const std::vector<DiagramTheme>& diagramThemes() {
    static const std::vector<DiagramTheme> themes{
        {QStringLiteral("modern"), QStringLiteral("sparkles"), &buildModern},
        {QStringLiteral("minimal"), QStringLiteral("square"), &buildMinimal},
        {QStringLiteral("blueprint"), QStringLiteral("grid"), &buildBlueprint},
        {QStringLiteral("pastel"), QStringLiteral("palette"), &buildPastel},
        {QStringLiteral("custom"), QStringLiteral("colorLens"), &buildCustom},
    };
    return themes;
}

const DiagramTheme* getDiagramThemeById(const QString& id) {
    for (const DiagramTheme& theme : diagramThemes())
        if (theme.id == id) return &theme;
    return nullptr;
}

}  // namespace skerrow::diagram
