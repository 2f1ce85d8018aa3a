#include "core/canvas/canvas_menu_specs.h"

#include "config/s.h"


namespace skerrow {

namespace {
using A = CanvasMenuAction;
using I = CanvasIcon;

#define SK_LABEL(en, zh) [] { return localized(QStringLiteral(en), QStringLiteral(zh)); }

const char* const kActionNames[] = {
    "addTextNode", "addNoteRefNode", "editNode", "changeColor", "editEdgeLabel", "changeEdgeColor", "openNote",
    "collapseToggle", "deleteSelected", "groupSelected", "fitToView", "copy", "paste", "cut", "duplicate",
    "alignLeft", "alignRight", "alignTop", "alignBottom", "alignCenterH", "alignCenterV", "distributeH",
    "distributeV", "autoLayoutAuto", "autoLayoutTree", "autoLayoutTreeLr", "autoLayoutLayered", "autoLayoutForce",
    "snapToGrid", "arrowForward", "arrowBackward", "arrowBoth", "arrowNone", "importJsonCanvas", "exportJsonCanvas",
    "exportPng", "addWebEmbedNode", "aiGenerate", "addImageNode", "addFileNode", "shapeRect", "shapeRounded",
    "shapeCircle", "shapeDiamond", "shapeCapsule", "shapeHexagon", "borderSolid", "borderDashed", "borderNone",
    "applyStylePreset0", "applyStylePreset1", "applyStylePreset2", "applyStylePreset3", "applyStylePreset4",
    "applyStylePreset5", "applyStylePreset6", "applyStylePreset7", "emojiBadge", "edgeStyleBezier",
    "edgeStyleStraight", "edgeStyleOrthogonal", "edgeStyleBracket", "defaultEdgeStyleBezier",
    "defaultEdgeStyleStraight", "defaultEdgeStyleOrthogonal", "defaultEdgeStyleBracket",
    "applyDefaultStyleToAllEdges", "edgeWidthThin", "edgeWidthMedium", "edgeWidthThick", "edgeDashedToggle",
    "reverseEdgeDirection", "addDecoration",
};
static_assert(std::size(kActionNames) == size_t(A::addDecoration) + 1);
}  // namespace

QString canvasEnumText(CanvasMenuAction action) {
    return QStringLiteral("CanvasMenuAction.") + QLatin1String(kActionNames[int(action)]);
}

QString canvasEnumText(CanvasAddNodeKind kind) {
    static const char* const names[] = {"text", "noteRef", "image", "file", "group", "webEmbed"};
    return QStringLiteral("CanvasAddNodeKind.") + QLatin1String(names[int(kind)]);
}

QString canvasEnumText(CanvasBarDensity density) {
    return density == CanvasBarDensity::compact ? QStringLiteral("CanvasBarDensity.compact")
                                                : QStringLiteral("CanvasBarDensity.full");
}

QList<CanvasAddNodeSpec> kCanvasAddNodeSpecs() {
    return {
        {CanvasAddNodeKind::text, I::stickyNote, SK_LABEL("Text Card", "文本卡片")},
        {CanvasAddNodeKind::noteRef, I::document, SK_LABEL("Note Reference", "笔记引用")},
        {CanvasAddNodeKind::image, I::picture, SK_LABEL("Add Image", "添加图片")},
        {CanvasAddNodeKind::file, I::paperClip, SK_LABEL("Add File", "添加文件")},
        {CanvasAddNodeKind::group, I::groupCircle, SK_LABEL("Group", "分组")},
        {CanvasAddNodeKind::webEmbed, I::link, SK_LABEL("Add Web Embed", "添加网页嵌入")},
    };
}

QList<CanvasAlignSpec> kCanvasAlignSpecs() {
    return {
        {QStringLiteral("left"), I::alignLeft, SK_LABEL("Align Left", "左对齐")},
        {QStringLiteral("center-h"), I::alignCenterH, SK_LABEL("Center Horizontally", "水平居中")},
        {QStringLiteral("right"), I::alignRight, SK_LABEL("Align Right", "右对齐")},
        {QStringLiteral("top"), I::alignTop, SK_LABEL("Align Top", "顶对齐")},
        {QStringLiteral("center-v"), I::alignCenterV, SK_LABEL("Center Vertically", "垂直居中")},
        {QStringLiteral("bottom"), I::alignBottom, SK_LABEL("Align Bottom", "底对齐")},
    };
}

QList<CanvasAutoLayoutSpec> kCanvasAutoLayoutSpecs() {
    return {
        {QStringLiteral("auto"), I::recommended, SK_LABEL("Auto-detect (Recommended)", "自动检测（推荐）")},
        {QStringLiteral("tree-tb"), I::tree, SK_LABEL("Tree (Top → Bottom)", "树形（自上而下）")},
        {QStringLiteral("tree-lr"), I::tree, SK_LABEL("Tree (Left → Right)", "树形（自左向右）")},
        {QStringLiteral("layered"), I::stackedRows, SK_LABEL("Layered Layout", "分层布局")},
        {QStringLiteral("force"), I::bubbles, SK_LABEL("Force-directed Layout", "力导向布局")},
    };
}

QList<CanvasEdgeStyleSpec> kCanvasEdgeStyleSpecs() {
    return {
        {QStringLiteral("bezier"), I::curve, SK_LABEL("Bezier", "贝塞尔曲线")},
        {QStringLiteral("straight"), I::horizontalLine, SK_LABEL("Straight", "直线")},
        {QStringLiteral("orthogonal"), I::polyline, SK_LABEL("Orthogonal", "正交折线")},
        {QStringLiteral("bracket"), I::tree, SK_LABEL("Bracket", "括号")},
    };
}

std::optional<CanvasMenuAction> addNodeKindToAction(CanvasAddNodeKind kind) {
    switch (kind) {
        case CanvasAddNodeKind::text: return A::addTextNode;
        case CanvasAddNodeKind::noteRef: return A::addNoteRefNode;
        case CanvasAddNodeKind::image: return A::addImageNode;
        case CanvasAddNodeKind::file: return A::addFileNode;
        case CanvasAddNodeKind::webEmbed: return A::addWebEmbedNode;
        case CanvasAddNodeKind::group: break;
    }
    return std::nullopt;
}

CanvasMenuAction alignModeToAction(const QString& mode) {
    if (mode == u"center-h") return A::alignCenterH;
    if (mode == u"right") return A::alignRight;
    if (mode == u"top") return A::alignTop;
    if (mode == u"center-v") return A::alignCenterV;
    if (mode == u"bottom") return A::alignBottom;
    return A::alignLeft;
}

CanvasMenuAction autoLayoutModeToAction(const QString& mode) {
    if (mode == u"tree" || mode == u"tree-tb") return A::autoLayoutTree;
    if (mode == u"tree-lr") return A::autoLayoutTreeLr;
    if (mode == u"layered") return A::autoLayoutLayered;
    if (mode == u"force") return A::autoLayoutForce;
    return A::autoLayoutAuto;
}

CanvasMenuAction edgeStyleToAction(const QString& style) {
    if (style == u"straight") return A::edgeStyleStraight;
    if (style == u"orthogonal") return A::edgeStyleOrthogonal;
    if (style == u"bracket") return A::edgeStyleBracket;
    return A::edgeStyleBezier;
}

CanvasMenuAction defaultEdgeStyleToAction(const QString& style) {
    if (style == u"straight") return A::defaultEdgeStyleStraight;
    if (style == u"orthogonal") return A::defaultEdgeStyleOrthogonal;
    if (style == u"bracket") return A::defaultEdgeStyleBracket;
    return A::defaultEdgeStyleBezier;
}

std::optional<int> presetIndexFromAction(CanvasMenuAction action) {
    const int i = int(action) - int(A::applyStylePreset0);
    if (i < 0 || i > 7) return std::nullopt;
    return i;
}

CanvasMenuAction presetAction(int index) { return CanvasMenuAction(int(A::applyStylePreset0) + std::clamp(index, 0, 7)); }

const QList<CanvasStylePreset>& canvasStylePresets() {
    static const QList<CanvasStylePreset> presets = {
        {QStringLiteral("default"), std::nullopt, QStringLiteral("rounded"), QStringLiteral("solid")},
        {QStringLiteral("alert"), QStringLiteral("#F5D0D0"), QStringLiteral("diamond"), QStringLiteral("solid")},
        {QStringLiteral("success"), QStringLiteral("#D0E8D0"), QStringLiteral("rounded"), QStringLiteral("solid")},
        {QStringLiteral("warning"), QStringLiteral("#F0DFC0"), QStringLiteral("rounded"), QStringLiteral("dashed")},
        {QStringLiteral("info"), QStringLiteral("#D0DEF0"), QStringLiteral("capsule"), QStringLiteral("solid")},
        {QStringLiteral("idea"), QStringLiteral("#F0E8D0"), QStringLiteral("circle"), QStringLiteral("none")},
        {QStringLiteral("focus"), QStringLiteral("#E0D0F0"), QStringLiteral("hexagon"), QStringLiteral("solid")},
        {QStringLiteral("minimal"), QStringLiteral("#E8E8E8"), QStringLiteral("rect"), QStringLiteral("none")},
    };
    return presets;
}

QString presetLabel(const QString& id) {
    static const struct {
        const char* id;
        const char* en;
        const char* zh;
    } labels[] = {{"default", "Default", "默认"}, {"alert", "Alert", "警示"},   {"success", "Success", "成功"},
                  {"warning", "Warning", "警告"}, {"info", "Info", "信息"},     {"idea", "Idea", "灵感"},
                  {"focus", "Focus", "焦点"},     {"minimal", "Minimal", "极简"}};
    for (const auto& l : labels)
        if (id == QLatin1String(l.id)) return localized(QString::fromUtf8(l.en), QString::fromUtf8(l.zh));
    return id;
}

CanvasIcon presetIcon(const QString& shape) {
    if (shape == u"rect") return I::square;
    if (shape == u"circle") return I::circle;
    if (shape == u"diamond") return I::diamond;
    if (shape == u"capsule") return I::capsule;
    if (shape == u"hexagon") return I::hexagon;
    return I::roundedCorner;
}

const QList<QString>& canvasPaletteKeys() {
    static const QList<QString> keys = {
        QStringLiteral("#FFFFFF"), QStringLiteral("#F5F5F5"), QStringLiteral("#FFCDD2"), QStringLiteral("#FFE0B2"),
        QStringLiteral("#FFF9C4"), QStringLiteral("#C8E6C9"), QStringLiteral("#BBDEFB"), QStringLiteral("#E1BEE7"),
        QStringLiteral("#757575"), QStringLiteral("#EF9A9A"), QStringLiteral("#FFAB91"), QStringLiteral("#FFE082"),
        QStringLiteral("#A5D6A7"), QStringLiteral("#90CAF9"), QStringLiteral("#9FA8DA"), QStringLiteral("#CE93D8"),
    };
    return keys;
}

QColor canvasPaletteColor(const QString& key) {
    QColor c(key);
    c.setAlpha(255);
    return c;
}

const QList<QString>& canvasEmojiBadges() {
    static const QList<QString> badges = [] {
        QList<QString> out;
        for (const char* e : {"🏷️", "⭐", "❤️", "🔥", "💡", "📌", "🎯", "✅", "📚", "💻", "🎨",
                              "🎵", "📝", "🔔", "⚡", "🌟", "✈️", "🏠", "💰", "🎮", "📷", "🧪",
                              "🌿", "☕", "🎓", "💎", "🚀", "🔒", "🎂", "🐾", "🧘", "🌈"})
            out.append(QString::fromUtf8(e));
        return out;
    }();
    return badges;
}

QString shapeForAction(CanvasMenuAction action) {
    switch (action) {
        case A::shapeRect: return QStringLiteral("rect");
        case A::shapeCircle: return QStringLiteral("circle");
        case A::shapeDiamond: return QStringLiteral("diamond");
        case A::shapeCapsule: return QStringLiteral("capsule");
        case A::shapeHexagon: return QStringLiteral("hexagon");
        default: return QStringLiteral("rounded");
    }
}

QString borderForAction(CanvasMenuAction action) {
    if (action == A::borderDashed) return QStringLiteral("dashed");
    if (action == A::borderNone) return QStringLiteral("none");
    return QStringLiteral("solid");
}

QList<CanvasChoice> canvasShapeChoices() {
    return {
        {A::shapeRect, I::square, localized(QStringLiteral("Rectangle"), QStringLiteral("矩形"))},
        {A::shapeRounded, I::roundedCorner, localized(QStringLiteral("Rounded"), QStringLiteral("圆角"))},
        {A::shapeCircle, I::circle, localized(QStringLiteral("Circle"), QStringLiteral("圆形"))},
        {A::shapeDiamond, I::diamond, localized(QStringLiteral("Diamond"), QStringLiteral("菱形"))},
        {A::shapeCapsule, I::capsule, localized(QStringLiteral("Capsule"), QStringLiteral("胶囊"))},
        {A::shapeHexagon, I::hexagon, localized(QStringLiteral("Hexagon"), QStringLiteral("六边形"))},
    };
}

QList<CanvasChoice> canvasBorderChoices() {
    return {
        {A::borderSolid, I::minus, localized(QStringLiteral("Solid"), QStringLiteral("实线"))},
        {A::borderDashed, I::dotted, localized(QStringLiteral("Dashed"), QStringLiteral("虚线"))},
        {A::borderNone, I::noEntry, localized(QStringLiteral("None"), QStringLiteral("无边框"))},
    };
}

}  // namespace skerrow
