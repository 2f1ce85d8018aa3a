#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

namespace {

GuideChip chip(const BodyBuilder& b, const char* icon, Tx label, const char* commandId) {
    return {QLatin1String(icon), b.t(label), QLatin1String(commandId), guideKeyText(QLatin1String(commandId))};
}

QString key(const char* commandId) { return guideKeyText(QLatin1String(commandId)); }

}  // namespace

std::vector<GuideBlock> writingSection(bool chinese) {
    BodyBuilder b(chinese);
    b.paragraphText(b.t("Creating a note is simple: click the + button at the top of the sidebar or press %1. New "
                        "notes are saved automatically and take their title from the first line.",
                        "创建笔记很简单：点击侧边栏顶部的 + 按钮，或按 %1。新笔记会自动保存，并以第一行作为标题。")
                        .arg(key("file.newNote")));

    b.heading({"Editor Toolbar", "编辑器工具栏"}, 16);
    GuideBlock toolbar;
    toolbar.kind = GuideBlockKind::toolbarSample;
    toolbar.chips = {chip(b, "format_bold", {"Bold", "粗体"}, "editor.toggleBold"),
                     chip(b, "format_italic", {"Italic", "斜体"}, "editor.toggleItalic"),
                     chip(b, "format_underlined", {"Underline", "下划线"}, "editor.toggleUnderline"),
                     chip(b, "format_size", {"Heading", "标题"}, "editor.heading1"),
                     chip(b, "format_list_bulleted", {"List", "列表"}, "editor.bulletList"),
                     chip(b, "code", {"Code", "代码"}, "editor.insertCodeBlock")};
    b.add(std::move(toolbar));

    b.heading({"Inline Formatting", "行内格式"}, 16);
    b.paragraph({"Besides bold, italic and underline, the editor offers further inline formats from the toolbar or the "
                 "right-click menu.",
                 "除了粗体、斜体和下划线，编辑器还可以通过工具栏或右键菜单使用更多行内格式。"});
    b.detailBoxTexts(
        {b.t("Strikethrough — a line through the text marks deletion or completion",
             "删除线 — 在文字中间画一条线，表示删除或已完成"),
         b.t("Inline code — the text shows as a monospace code snippet", "行内代码 — 文字以等宽字体的代码片段显示"),
         b.t("Highlight — a background colour emphasises the text; 16 preset highlight colours",
             "高亮 — 用背景色突出文字，提供 16 种预设高亮色"),
         b.t("Text color — changes the foreground colour; 16 preset colours", "文字颜色 — 更改文字颜色，提供 16 种预设颜色"),
         b.t("Font size — sets the size of the selected text to 0.85x / 1.0x / 1.2x / 1.5x",
             "字号 — 将选中文字设为 0.85x / 1.0x / 1.2x / 1.5x"),
         b.t("Superscript / Subscript — written as inline LaTeX, for example $x^2$ or $H_2O$",
             "上标 / 下标 — 用行内 LaTeX 书写，例如 $x^2$ 或 $H_2O$"),
         b.t("Clear formatting (%1) — removes every inline style from the selected text",
             "清除格式（%1） — 移除选中文字的所有行内样式")
             .arg(key("editor.clearFormatting"))});

    b.heading({"Block Reordering", "块排序"}, 16);
    b.paragraph({"Paragraphs, tables, images, formulas and other content blocks can be reordered freely, in three ways.",
                 "段落、表格、图片、公式等内容块都可以自由调整顺序，有三种方式。"});
    b.detailBoxTexts(
        {b.t("🖱️ Mouse drag — hover over the left gutter of the editor to reveal the drag handle ⠿, then press and "
             "drag to move the block",
             "🖱️ 鼠标拖拽 — 鼠标悬停在编辑器左侧边栏时出现拖动手柄 ⠿，按住拖动即可移动块"),
         b.t("📱 Touch drag — long-press the left gutter, then drag to the target once the drag preview is shown",
             "📱 触摸拖拽 — 长按左侧边栏，出现拖动预览后拖到目标位置"),
         b.t("⌨️ Keyboard — select a block and press %1 or %2 to move it up or down",
             "⌨️ 键盘快捷键 — 选中块后按 %1 或 %2 上移或下移")
             .arg(key("editor.moveBlockUp"), key("editor.moveBlockDown"))});

    b.heading({"Find & Replace", "查找与替换"}, 16);
    b.paragraph({"Find and replace text quickly within the current note.", "在当前笔记中快速查找和替换文字。"});
    b.detailBoxTexts(
        {b.t("%1 opens the find bar for the current note; selected text is filled into the search field",
             "%1 打开当前笔记的查找栏；选中的文字会自动填入搜索框")
             .arg(key("editor.find")),
         b.t("%1 opens the find bar with the replace row (the ▶ arrow at the left of the find bar also expands it)",
             "%1 打开带替换行的查找栏（查找栏左侧的 ▶ 箭头也可以展开替换行）")
             .arg(key("editor.findReplace")),
         b.t("%1 / Enter / ↓ go to the next match, %2 / Shift+Enter / ↑ to the previous one",
             "%1 / Enter / ↓ 跳到下一个匹配，%2 / Shift+Enter / ↑ 跳到上一个")
             .arg(key("editor.findNext"), key("editor.findPrevious")),
         b.t("The search covers all text nodes: paragraphs, headings, list items, tasks and so on",
             "搜索覆盖所有文本节点：段落、标题、列表项、任务等"),
         b.t("Three option chips in the bar: Aa case-sensitive, whole word, .* regular expression",
             "查找栏中有三个选项：Aa 区分大小写、全词匹配、.* 正则表达式"),
         b.t("Replace: type the new text into the replace field, then click the replace icon for the current match or "
             "the replace-all icon for all matches",
             "替换：在替换框中输入新文字，点击替换图标替换当前匹配，或点击全部替换图标替换所有匹配"),
         b.t("Esc closes the find bar; clicking outside it does not close it, so editing can go on",
             "Esc 关闭查找栏；点击查找栏外部不会关闭它，可以继续编辑")});

    b.tip({"Undo and redo work within the current editing session. For an older version, right-click the note and "
           "choose Version History to browse the automatically saved snapshots and restore one with one click.",
           "撤销和重做在当前编辑会话内有效。如需更早的版本，右键点击笔记选择「版本历史」，浏览自动保存的快照并一键恢复。"});
    return b.take();
}

}  // namespace skerrow::guide
