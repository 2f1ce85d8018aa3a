#include "widgets/canvas/canvas_more_sheet.h"

#include "config/s.h"
#include "core/canvas/board_commands.h"
#include "core/canvas/canvas_menu_specs.h"
#include "widgets/canvas/infinite_canvas_widget.h"

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

}  // namespace

CanvasMoreSheetFlags CanvasMoreSheetFlags::of(const InfiniteCanvasWidget* board) {
    CanvasMoreSheetFlags f;
    if (!board || !board->data()) return f;
    f.hasBoard = true;
    f.hasSelection = board->hasSelection();
    f.hasClipboard = board->hasClipboard();
    f.aiAvailable = board->aiAvailable();
    f.hasNodes = !board->data()->nodes.isEmpty();
    f.multipleSelected = board->selectedNodeIds().size() > 1;
    return f;
}

QList<CanvasSheetRow> canvasMoreSheetRows(const CanvasMoreSheetFlags& f, const std::function<void(const QString&)>& run) {
    QList<CanvasSheetRow> rows;
    auto add = [&](const char* name, CanvasIcon icon, QString label, bool enabled, bool dividerBefore = false) {
        CanvasSheetRow r;
        r.name = QString::fromLatin1(name);
        r.icon = icon;
        r.label = std::move(label);
        r.enabled = enabled;
        r.dividerBefore = dividerBefore;
        r.action = [run, n = r.name] {
            if (run) run(n);
        };
        rows << r;
    };
    add("addWebEmbed", CanvasIcon::link, tr2("Add Web Embed", "添加网页嵌入"), true);
    add("paste", CanvasIcon::paste, tr2("Paste", "粘贴"), f.hasClipboard, true);
    add("cut", CanvasIcon::cut, tr2("Cut", "剪切"), f.hasSelection);
    add("duplicate", CanvasIcon::copy, tr2("Duplicate", "创建副本"), f.hasSelection);
    add("createGroup", CanvasIcon::groupAdd, tr2("Create Group", "创建分组"), f.multipleSelected);
    add("autoLayout", CanvasIcon::mosaic, tr2("Auto layout", "自动布局"), f.hasNodes, true);
    add("defaultLineStyle", CanvasIcon::polyline, tr2("Default Line Style", "默认线型"), true);
    add("importJsonCanvas", CanvasIcon::download, tr2("Import JSON Canvas", "导入 JSON Canvas"), true, true);
    add("exportJsonCanvas", CanvasIcon::upload, tr2("Export JSON Canvas", "导出 JSON Canvas"), f.hasNodes);
    add("exportImage", CanvasIcon::picture, tr2("Export as Image", "导出为图片"), f.hasNodes);
    if (f.hasBoard && f.aiAvailable) add("aiGenerate", CanvasIcon::sparkle, tr2("AI Generate", "AI 生成"), true, true);
    return rows;
}

QList<CanvasSheetRow> canvasEdgeStyleSheetRows(const QString& currentStyle, const std::function<void(const QString&)>& run) {
    QList<CanvasSheetRow> rows;
    for (const CanvasEdgeStyleSpec& spec : kCanvasEdgeStyleSpecs()) {
        CanvasSheetRow r;
        r.name = spec.style;
        r.icon = spec.icon;
        r.label = spec.label();
        r.checked = spec.style == currentStyle;
        r.action = [run, n = spec.style] {
            if (run) run(n);
        };
        rows << r;
    }
    CanvasSheetRow all;
    all.name = QStringLiteral("applyToAll");
    all.icon = CanvasIcon::reset;
    all.label = tr2("Apply default to all edges", "应用默认线型到所有连线");
    all.dividerBefore = true;
    all.action = [run] {
        if (run) run(QStringLiteral("applyToAll"));
    };
    rows << all;
    return rows;
}

void runCanvasMoreCommand(InfiniteCanvasWidget& b, const QString& name) {
    if (!b.data()) return;
    if (name == QLatin1String("addWebEmbed")) b.addNodeAtCenter(CanvasAddNodeKind::webEmbed);
    else if (name == QLatin1String("paste")) b.pasteFromClipboard();
    else if (name == QLatin1String("cut")) b.cutSelected();
    else if (name == QLatin1String("duplicate")) b.duplicateSelected();
    else if (name == QLatin1String("createGroup")) b.groupSelectedNodes();
    else if (name == QLatin1String("autoLayout")) b.autoLayout(QStringLiteral("auto"));
    else if (name == QLatin1String("importJsonCanvas")) b.importJsonCanvas();
    else if (name == QLatin1String("exportJsonCanvas")) b.exportJsonCanvas();
    else if (name == QLatin1String("exportImage")) b.exportPicture();
    else if (name == QLatin1String("aiGenerate")) b.aiGenerate();
}

void runCanvasEdgeStyleCommand(InfiniteCanvasWidget& b, const QString& name) {
    if (!b.data() || b.isReadOnly()) return;
    if (name == QLatin1String("applyToAll")) {
        b.confirmApplyDefaultToAllEdges();
        return;
    }
    for (const CanvasEdgeStyleSpec& spec : kCanvasEdgeStyleSpecs())
        if (spec.style == name) b.applyMenuAction(defaultEdgeStyleToAction(spec.style), std::nullopt, std::nullopt, QPoint(), QPointF());
}

}  // namespace skerrow
