#include "core/ink_canvas/ink_canvas_actions.h"

#include "config/s.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

QString t(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

InkMenuRow row(const char* id, const char* icon, const char* en, const char* zh, bool enabled, QString trailing = {}) {
    return {QString::fromLatin1(id), QString::fromLatin1(icon), t(en, zh), enabled, false, std::move(trailing)};
}

InkMenuRow divider() { return {}; }

QString check(bool on) { return on ? QStringLiteral("✓") : QString(); }

struct ActionId {
    InkContextAction action;
    const char* id;
};

constexpr ActionId kActionIds[] = {
    {InkContextAction::toggleEditing, "toggleEditing"},
    {InkContextAction::selectionCut, "selectionCut"},
    {InkContextAction::selectionCopy, "selectionCopy"},
    {InkContextAction::selectionDelete, "selectionDelete"},
    {InkContextAction::paste, "paste"},
    {InkContextAction::undo, "undo"},
    {InkContextAction::redo, "redo"},
    {InkContextAction::toggleNavMode, "toggleNavMode"},
    {InkContextAction::resetView, "resetView"},
    {InkContextAction::copyPng, "copyPng"},
    {InkContextAction::exportPng, "exportPng"},
    {InkContextAction::exportJpg, "exportJpg"},
    {InkContextAction::exportSvg, "exportSvg"},
    {InkContextAction::clear, "clear"},
    {InkContextAction::deleteBlock, "deleteBlock"},
};

}  // namespace

InkKeyInput InkKeyInput::from(int key, Qt::KeyboardModifiers modifiers, bool release, bool autoRepeat) {
    return {.key = key,
            .type = release ? Type::up : autoRepeat ? Type::repeat : Type::down,
            .ctrl = bool(modifiers & (Qt::ControlModifier | Qt::MetaModifier)),
            .shift = bool(modifiers & Qt::ShiftModifier),
            .keypad = bool(modifiers & Qt::KeypadModifier)};
}

// Copy as PNG and the exports need something to draw: fills, text boxes and (but for the SVG,
// which has no decorations) stickers count as much as strokes, or a drawing of only those could
// never be exported or cleared.
QList<InkMenuRow> inkBlockMenuRows(const InkMenuConditions& c) {
    InkMenuRow del = row("delete", "bin", "Delete", "删除", true);
    del.danger = true;
    return {
        row("edit", "pencil", "Edit", "编辑", true),
        divider(),
        row("fit", "focus", "Fit all", "适应全部", c.viewMoved),
        divider(),
        row("align_left", "align_left", "Align Left", "左对齐", true, check(c.align == QLatin1String("left"))),
        row("align_center", "align_center", "Align Center", "居中", true, check(c.align == QLatin1String("center"))),
        row("align_right", "align_right", "Align Right", "右对齐", true, check(c.align == QLatin1String("right"))),
        divider(),
        row("copyPng", "copy", "Copy as PNG", "复制为 PNG", c.hasContent || c.hasDecorations),
        row("exportPng", "picture", "Export as PNG…", "导出为 PNG…", c.hasContent || c.hasDecorations),
        row("exportJpg", "picture", "Export as JPG…", "导出为 JPG…", c.hasContent || c.hasDecorations),
        row("exportSvg", "braces", "Export as SVG…", "导出为 SVG…", c.hasContent),
        divider(),
        del,
    };
}

QList<InkMenuRow> inkEditMenuRows(const InkMenuConditions& c) {
    return {
        row("toggleEditing", "check", "Done", "完成", true),
        divider(),
        row("selectionCut", "scissors", "Cut", "剪切", c.hasSelection),
        row("selectionCopy", "copy", "Copy", "复制", c.hasSelection),
        row("selectionDelete", "bin", "Delete", "删除", c.hasSelection),
        row("paste", "clipboard", "Paste", "粘贴", c.canPaste),
        divider(),
        row("undo", "undo", "Undo last stroke", "撤销上一笔", c.canUndo),
        row("redo", "redo", "Redo last undone stroke", "恢复已撤销的一笔", c.canRedo),
        divider(),
        row("toggleNavMode", "move", "Pan / Zoom", "平移 / 缩放", true, check(c.navMode)),
        row("resetView", "focus", "Fit all", "适应全部", c.viewMoved),
        divider(),
        row("copyPng", "copy", "Copy as PNG", "复制为 PNG", c.hasContent || c.hasDecorations),
        row("exportPng", "picture", "Export as PNG…", "导出为 PNG…", c.hasContent || c.hasDecorations),
        row("exportJpg", "picture", "Export as JPG…", "导出为 JPG…", c.hasContent || c.hasDecorations),
        row("exportSvg", "braces", "Export as SVG…", "导出为 SVG…", c.hasContent),
        divider(),
        row("clear", "bin", "Clear", "清空", c.hasContent || c.hasDecorations),
    };
}

std::optional<InkContextAction> inkActionForMenuId(const QString& id) {
    if (id == QLatin1String("edit")) return InkContextAction::toggleEditing;
    if (id == QLatin1String("fit")) return InkContextAction::resetView;
    if (id == QLatin1String("delete")) return InkContextAction::deleteBlock;
    for (const ActionId& a : kActionIds)
        if (id == QLatin1String(a.id)) return a.action;
    return std::nullopt;
}

QString inkContextActionId(InkContextAction action) {
    for (const ActionId& a : kActionIds)
        if (a.action == action) return QString::fromLatin1(a.id);
    return {};
}

QString inkStrokeCount(int n) { return QString::number(n) + (n == 1 ? t(" stroke", " 笔") : t(" strokes", " 笔")); }
QString inkCopiedMessage(int n) { return t("Copied ", "已复制 ") + inkStrokeCount(n); }
QString inkPastedMessage(int n) { return t("Pasted ", "已粘贴 ") + inkStrokeCount(n); }
QString inkDeletedMessage(int n) { return t("Deleted ", "已删除 ") + inkStrokeCount(n); }
QString inkLockedLayerMessage() {
    return t("This layer is locked. Unlock it to draw or edit.", "图层已锁定，请先解锁后再绘制或编辑。");
}
QString inkHiddenLayerPasteMessage() { return t("This layer is hidden. Show it to paste.", "图层已隐藏，请先显示后再粘贴。"); }
QString inkExportedMessage(const QString& path) { return t("Exported to ", "已导出到 ") + path; }
QString inkExportFailedMessage(const QString& error) { return t("Export failed: ", "导出失败: ") + error; }
QString inkCopiedToClipboardMessage() { return t("Copied to clipboard", "已复制到剪贴板"); }

std::optional<TextBoxEntity> inkTextSizeStep(const TextBoxEntity& box, double step) {
    const double next = std::clamp(box.fontSize + step, 8.0, 96.0);
    if (next == box.fontSize) return std::nullopt;
    return box.copyWith({.fontSize = next});
}

QString inkTextSizeLabel(double size) { return QString::number(std::lround(size)); }

bool inkTextIsBold(const TextBoxEntity& box) { return box.fontWeight >= 600; }

TextBoxEntity inkTextToggleBold(const TextBoxEntity& box) {
    return box.copyWith({.fontWeight = inkTextIsBold(box) ? 400 : 700});
}

TextBoxEntity inkTextToggleItalic(const TextBoxEntity& box) { return box.copyWith({.italic = !box.italic}); }

TextBoxEntity inkTextAligned(const TextBoxEntity& box, int align) { return box.copyWith({.textAlign = align}); }

QRectF inkTextToolbarRect(const InkRect& box, double canvasWidth) {
    const double cx = (box.left + box.right) / 2;
    const double left = std::clamp(cx - 180, 8.0, std::max(8.0, canvasWidth - 368));
    const double top = box.top - 42 >= 8 ? box.top - 42 : box.bottom + 6;
    return QRectF(left, top, 360, 36);
}

InkRect inkTurnedBounds(const InkRect& box, double rotation) {
    const double c = std::abs(std::cos(rotation)), s = std::abs(std::sin(rotation));
    const double hw = (box.width() * c + box.height() * s) / 2, hh = (box.width() * s + box.height() * c) / 2;
    const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    return InkRect{cx - hw, cy - hh, cx + hw, cy + hh};
}

}  // namespace skerrow
