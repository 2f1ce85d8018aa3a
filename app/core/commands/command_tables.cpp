#include "core/commands/command_tables.h"

namespace skerrow {

namespace {

using Cat = CommandCategory;
using Opt = std::optional<KeyActivator>;
constexpr std::nullopt_t none = std::nullopt;

CommandDef global(const char* id, const char* labelKey, Cat category, const char* icon, Opt shortcut,
                  Opt macShortcut, QStringList keywords) {
    return makeCommandDef(CommandScope::global, id, labelKey, category, icon, shortcut, macShortcut,
                          std::move(keywords));
}

CommandDef editor(const char* id, const char* labelKey, Cat category, const char* icon, Opt shortcut,
                  Opt macShortcut, QStringList keywords, bool requiresSelection = false) {
    return makeCommandDef(CommandScope::editor, id, labelKey, category, icon, shortcut, macShortcut,
                          std::move(keywords), requiresSelection);
}

CommandDef heading(int level, const char* icon, QStringList keywords) {
    const auto digit = Qt::Key(int(Qt::Key_0) + level);
    CommandDef def = makeCommandDef(CommandScope::editor, "", "", Cat::format, icon, ctrlAlt(digit),
                                    cmdAlt(digit), std::move(keywords));
    def.id = QStringLiteral("editor.heading%1").arg(level);
    def.labelKey = QStringLiteral("cmd_heading%1").arg(level);
    def.descriptionKey = QStringLiteral("cmd_heading_desc");  // shared by the six levels
    return def;
}

CommandDef withoutDescription(CommandDef def) {
    def.descriptionKey.clear();
    return def;
}

}  // namespace

const std::vector<CommandDef>& globalCommands() {
    static const std::vector<CommandDef> list = {
        global("file.newNote", "cmd_new_note", Cat::file, "note_add_outlined", ctrl(Qt::Key_N), cmd(Qt::Key_N),
               {"new", "note", "create", "新建", "笔记", "创建", "N"}),
        global("file.save", "cmd_save", Cat::file, "save_outlined", ctrl(Qt::Key_S), cmd(Qt::Key_S),
               {"save", "保存", "S"}),
        global("file.export", "cmd_export", Cat::file, "file_download_outlined", ctrlShift(Qt::Key_E),
               cmdShift(Qt::Key_E), {"export", "pdf", "markdown", "html", "word", "导出"}),
        global("file.print", "cmd_print", Cat::file, "print_outlined", none, none, {"print", "打印"}),
        global("file.viewHistory", "cmd_version_history", Cat::file, "history_rounded", ctrlShift(Qt::Key_H),
               cmdShift(Qt::Key_H), {"history", "version", "snapshot", "版本", "历史", "快照"}),
        global("list.rename", "cmd_rename_note", Cat::file, "drive_file_rename_outline", key(Qt::Key_F2),
               key(Qt::Key_F2), {"rename", "title", "重命名", "标题", "F2"}),
        global("list.copyLink", "cmd_copy_link", Cat::file, "link", ctrlShift(Qt::Key_C), cmdShift(Qt::Key_C),
               {"copy", "link", "wikilink", "复制", "链接", "C"}),
        global("list.duplicate", "cmd_duplicate_note", Cat::file, "content_copy_outlined", ctrlShift(Qt::Key_D),
               cmdShift(Qt::Key_D), {"duplicate", "copy", "clone", "复制", "副本", "D"}),
        global("tab.next", "cmd_next_tab", Cat::navigate, "arrow_forward", ctrl(Qt::Key_Tab), ctrl(Qt::Key_Tab),
               {"tab", "next", "下一个", "标签页"}),
        global("tab.previous", "cmd_previous_tab", Cat::navigate, "arrow_back", ctrlShift(Qt::Key_Tab),
               ctrlShift(Qt::Key_Tab), {"tab", "previous", "上一个", "标签页"}),
        global("tab.close", "cmd_close_tab", Cat::file, "close", ctrl(Qt::Key_W), cmd(Qt::Key_W),
               {"close", "tab", "关闭", "W"}),
        global("view.toggleSidebar", "cmd_toggle_sidebar", Cat::view, "view_sidebar_outlined",
               ctrl(Qt::Key_Backslash), cmd(Qt::Key_Backslash), {"sidebar", "panel", "侧边栏", "面板", "\\"}),
        global("view.toggleFocusMode", "cmd_toggle_focus_mode", Cat::view, "fullscreen", key(Qt::Key_F11),
               cmdShift(Qt::Key_F), {"focus", "zen", "fullscreen", "distraction", "专注", "全屏", "F11"}),
        global("view.toggleToolbox", "cmd_toggle_toolbox", Cat::view, "construction_outlined",
               ctrl(Qt::Key_Semicolon), cmd(Qt::Key_Semicolon),
               {"toolbox", "drawer", "outline", "properties", "工具箱", "抽屉", ";"}),
        global("view.togglePreview", "cmd_toggle_preview", Cat::view, "preview_outlined", none, none,
               {"preview", "预览"}),
        global("view.toggleFilterPanel", "cmd_toggle_filter_panel", Cat::view, "tune_rounded", none, none,
               {"filter", "panel", "tune", "sort", "筛选", "过滤", "面板"}),
        global("navigate.quickOpen", "cmd_quick_open", Cat::navigate, "search", none, none,
               {"quick", "open", "goto", "switch", "快速", "打开", "跳转"}),
        global("navigate.graphView", "cmd_graph_view", Cat::navigate, "share_outlined", none, none,
               {"graph", "knowledge", "network", "图谱", "知识", "关系"}),
        global("navigate.backlinks", "cmd_show_backlinks", Cat::navigate, "link", none, none,
               {"backlinks", "references", "反向链接", "引用"}),
        global("vault.switch", "cmd_switch_vault", Cat::vault, "swap_horiz", none, none,
               {"vault", "switch", "library", "切换", "笔记库"}),
        global("vault.create", "cmd_create_vault", Cat::vault, "create_new_folder_outlined", none, none,
               {"vault", "create", "new", "library", "新建", "笔记库"}),
        global("vault.sync", "cmd_sync_vault", Cat::vault, "sync", none, none,
               {"sync", "webdav", "cloud", "同步", "云"}),
        global("vault.backup", "cmd_backup_vault", Cat::vault, "backup_outlined", none, none,
               {"backup", "archive", "备份", "归档"}),
        global("security.lockAllNotes", "cmd_lock_all_notes", Cat::vault, "lock_rounded", none, none,
               {"lock", "security", "password", "锁定", "安全"}),
        global("vault.lock", "cmd_lock_vault", Cat::vault, "lock_outline", none, none,
               {"lock", "vault", "security", "password", "锁定", "笔记库", "安全"}),
        global("tag.manage", "cmd_manage_tags", Cat::tag, "label_outlined", none, none,
               {"tag", "manage", "center", "标签", "管理", "中心"}),
        global("tag.addToNote", "cmd_add_tag", Cat::tag, "new_label_outlined", ctrlShift(Qt::Key_T),
               cmdShift(Qt::Key_T), {"tag", "add", "label", "标签", "添加", "T"}),
        global("help.commandPalette", "cmd_command_palette", Cat::help, "keyboard_command_key",
               ctrlShift(Qt::Key_P), cmdShift(Qt::Key_P), {"command", "palette", "action", "命令", "面板", "P"}),
        global("help.shortcuts", "cmd_show_shortcuts", Cat::help, "keyboard_outlined", key(Qt::Key_F1),
               key(Qt::Key_F1), {"shortcuts", "keyboard", "hotkeys", "快捷键", "键盘", "F1"}),
        global("help.userGuide", "cmd_user_guide", Cat::help, "help_outline", none, none,
               {"help", "guide", "manual", "documentation", "帮助", "指南", "手册"}),
        global("help.about", "cmd_about", Cat::help, "info_outline", none, none,
               {"about", "version", "info", "关于", "版本"}),
        global("app.settings", "cmd_settings", Cat::file, "settings_outlined", ctrl(Qt::Key_Comma),
               cmd(Qt::Key_Comma), {"settings", "preferences", "options", "设置", "偏好", ","}),
        global("app.quit", "cmd_quit", Cat::file, "close", ctrl(Qt::Key_Q), cmd(Qt::Key_Q),
               {"quit", "exit", "close", "退出", "关闭", "Q"}),
    };
    return list;
}

const std::vector<CommandDef>& editorCommands() {
    static const std::vector<CommandDef> list = {
        editor("editor.undo", "cmd_undo", Cat::edit, "undo", none, none, {"undo", "撤销", "Z"}),
        editor("editor.redo", "cmd_redo", Cat::edit, "redo", none, none, {"redo", "重做", "Y"}),
        editor("editor.cut", "cmd_cut", Cat::edit, "content_cut", ctrl(Qt::Key_X), cmd(Qt::Key_X),
               {"cut", "剪切", "X"}, true),
        editor("editor.copy", "cmd_copy", Cat::edit, "content_copy", ctrl(Qt::Key_C), cmd(Qt::Key_C),
               {"copy", "复制", "C"}, true),
        editor("editor.paste", "cmd_paste", Cat::edit, "content_paste", ctrl(Qt::Key_V), cmd(Qt::Key_V),
               {"paste", "粘贴", "V"}),
        editor("editor.pastePlainText", "cmd_paste_plain", Cat::edit, "text_fields", ctrlShift(Qt::Key_V),
               cmdShift(Qt::Key_V), {"paste", "plain", "text", "粘贴", "纯文本"}),
        editor("editor.selectAll", "cmd_select_all", Cat::edit, "select_all", ctrl(Qt::Key_A), cmd(Qt::Key_A),
               {"select", "all", "全选", "A"}),
        editor("editor.toggleBold", "cmd_toggle_bold", Cat::format, "format_bold", ctrl(Qt::Key_B),
               cmd(Qt::Key_B), {"bold", "strong", "粗体", "加粗", "B"}, true),
        editor("editor.toggleItalic", "cmd_toggle_italic", Cat::format, "format_italic", ctrl(Qt::Key_I),
               cmd(Qt::Key_I), {"italic", "emphasis", "斜体", "I"}, true),
        editor("editor.toggleUnderline", "cmd_toggle_underline", Cat::format, "format_underline",
               ctrl(Qt::Key_U), cmd(Qt::Key_U), {"underline", "下划线", "U"}, true),
        editor("editor.toggleStrikethrough", "cmd_toggle_strikethrough", Cat::format, "strikethrough_s", none,
               none, {"strikethrough", "strike", "删除线"}, true),
        editor("editor.toggleCode", "cmd_toggle_code", Cat::format, "code", ctrl(Qt::Key_QuoteLeft),
               cmd(Qt::Key_QuoteLeft), {"code", "inline", "代码", "行内代码", "`"}, true),
        editor("editor.toggleSuperscript", "cmd_toggle_superscript", Cat::format, "superscript", none, none,
               {"superscript", "sup", "上标"}, true),
        editor("editor.toggleSubscript", "cmd_toggle_subscript", Cat::format, "subscript", none, none,
               {"subscript", "sub", "下标"}, true),
        heading(1, "looks_one_outlined", {"heading", "h1", "title", "标题", "一级", "1"}),
        heading(2, "looks_two_outlined", {"heading", "h2", "标题", "二级", "2"}),
        heading(3, "looks_3_outlined", {"heading", "h3", "标题", "三级", "3"}),
        heading(4, "looks_4_outlined", {"heading", "h4", "标题", "四级", "4"}),
        heading(5, "looks_5_outlined", {"heading", "h5", "标题", "五级", "5"}),
        heading(6, "looks_6_outlined", {"heading", "h6", "标题", "六级", "6"}),
        editor("editor.bulletList", "cmd_bullet_list", Cat::format, "format_list_bulleted", ctrlShift(Qt::Key_8),
               cmdShift(Qt::Key_8), {"bullet", "list", "unordered", "无序列表", "项目符号", "8"}),
        editor("editor.numberedList", "cmd_numbered_list", Cat::format, "format_list_numbered",
               ctrlShift(Qt::Key_7), cmdShift(Qt::Key_7),
               {"numbered", "list", "ordered", "有序列表", "编号", "7"}),
        editor("editor.taskList", "cmd_task_list", Cat::format, "checklist", ctrl(Qt::Key_T), cmd(Qt::Key_T),
               {"task", "todo", "checkbox", "任务", "待办", "复选框", "T"}),
        // Next to the two list keys; Ctrl+Q quits.
        editor("editor.blockquote", "cmd_blockquote", Cat::format, "format_quote", ctrlShift(Qt::Key_9),
               cmdShift(Qt::Key_9), {"quote", "blockquote", "引用", "块引用", "9"}),
        editor("editor.indent", "cmd_indent", Cat::format, "format_indent_increase", key(Qt::Key_Tab), none,
               {"indent", "tab", "缩进", "Tab"}),
        editor("editor.outdent", "cmd_outdent", Cat::format, "format_indent_decrease", shift(Qt::Key_Tab), none,
               {"outdent", "unindent", "减少缩进", "Shift+Tab"}),
        editor("editor.moveBlockUp", "cmd_move_block_up", Cat::format, "arrow_upward", alt(Qt::Key_Up), none,
               {"move", "block", "up", "上移", "块", "Alt+↑"}),
        editor("editor.moveBlockDown", "cmd_move_block_down", Cat::format, "arrow_downward", alt(Qt::Key_Down),
               none, {"move", "block", "down", "下移", "块", "Alt+↓"}),
        editor("editor.insertLink", "cmd_insert_link", Cat::insert, "link", ctrl(Qt::Key_K), cmd(Qt::Key_K),
               {"link", "url", "wikilink", "链接", "[[", "K"}),
        editor("editor.insertImage", "cmd_insert_image", Cat::insert, "image_outlined", none, none,
               {"image", "picture", "photo", "图片", "图像"}),
        editor("editor.insertTable", "cmd_insert_table", Cat::insert, "table_chart_outlined", none, none,
               {"table", "grid", "表格"}),
        editor("editor.insertCodeBlock", "cmd_insert_code_block", Cat::insert, "code",
               ctrlShift(Qt::Key_QuoteLeft), cmdShift(Qt::Key_QuoteLeft),
               {"code", "block", "snippet", "代码块", "代码", "`"}),
        editor("editor.insertMathInline", "cmd_insert_math_inline", Cat::insert, "functions", none, none,
               {"math", "latex", "inline", "equation", "公式", "行内公式", "LaTeX"}),
        editor("editor.insertMathBlock", "cmd_insert_math_block", Cat::insert, "functions", ctrlShift(Qt::Key_M),
               cmdShift(Qt::Key_M), {"math", "latex", "block", "equation", "公式", "块级公式", "LaTeX", "M"}),
        editor("editor.insertMathFormula", "cmd_insert_math_formula", Cat::insert, "functions", none, none,
               {"math", "formula", "latex", "equation", "panel", "symbol", "公式", "数学公式", "LaTeX", "面板",
                "符号"}),
        editor("editor.insertDiagram", "cmd_insert_diagram", Cat::insert, "schema_outlined", none, none,
               {"diagram", "chart", "graph", "mermaid", "flowchart", "图表", "流程图", "时序图", "Mermaid"}),
        editor("editor.insertCanvas", "cmd_insert_canvas", Cat::insert, "dashboard_outlined", none, none,
               {"canvas", "whiteboard", "board", "mind map", "画板", "白板", "画布", "思维导图"}),
        editor("editor.insertInkCanvas", "cmd_insert_ink_canvas", Cat::insert, "draw_outlined", none, none,
               {"ink", "canvas", "handwriting", "stylus", "pen", "draw", "apple pencil", "手写", "画板", "笔",
                "涂鸦", "Type B"}),
        editor("editor.insertHorizontalRule", "cmd_insert_hr", Cat::insert, "horizontal_rule", none, none,
               {"horizontal", "rule", "divider", "hr", "分隔线", "---"}),
        editor("editor.insertCollapsible", "cmd_insert_collapsible", Cat::insert, "expand_more", none, none,
               {"collapsible", "details", "fold", "折叠", "可折叠"}),
        editor("editor.insertAttachment", "cmd_insert_attachment", Cat::insert, "attach_file", none, none,
               {"attachment", "file", "附件", "文件"}),
        editor("editor.insertDecoration", "cmd_insert_decoration", Cat::insert, "note_alt_outlined", none, none,
               {"decoration", "sticker", "tape", "stamp", "sticky", "note", "装饰", "贴纸", "胶带", "印章", "便签"}),
        editor("editor.selectDecoration", "cmd_select_decoration", Cat::navigate, "select_all", none, none,
               {"decoration", "sticker", "stamp", "select", "keyboard", "装饰", "贴纸", "印章", "选择", "键盘"}),
        editor("editor.insertTemplate", "cmd_insert_template", Cat::insert, "dashboard_customize_outlined", none,
               none, {"template", "snippet", "模板", "片段"}),
        editor("editor.find", "cmd_find", Cat::navigate, "search", ctrl(Qt::Key_F), cmd(Qt::Key_F),
               {"find", "search", "查找", "搜索", "F"}),
        editor("editor.findReplace", "cmd_find_replace", Cat::navigate, "find_replace", ctrl(Qt::Key_H),
               cmd(Qt::Key_H), {"find", "replace", "substitute", "查找", "替换", "H"}),
        editor("editor.findNext", "cmd_find_next", Cat::navigate, "arrow_downward", key(Qt::Key_F3),
               cmd(Qt::Key_G), {"find", "next", "下一个", "F3"}),
        editor("editor.findPrevious", "cmd_find_previous", Cat::navigate, "arrow_upward", shift(Qt::Key_F3),
               cmdShift(Qt::Key_G), {"find", "previous", "上一个", "Shift+F3"}),
        editor("editor.increaseFontSize", "cmd_increase_font_size", Cat::view, "text_increase",
               ctrl(Qt::Key_Equal), cmd(Qt::Key_Equal),
               {"font", "size", "increase", "zoom", "bigger", "字体", "放大", "+"}),
        editor("editor.decreaseFontSize", "cmd_decrease_font_size", Cat::view, "text_decrease",
               ctrl(Qt::Key_Minus), cmd(Qt::Key_Minus),
               {"font", "size", "decrease", "zoom", "smaller", "字体", "缩小", "-"}),
        editor("editor.resetFontSize", "cmd_reset_font_size", Cat::view, "format_size", ctrl(Qt::Key_0),
               cmd(Qt::Key_0), {"font", "size", "reset", "zoom", "default", "字体", "重置", "0"}),
        editor("editor.pageZoomIn", "cmd_page_zoom_in", Cat::view, "zoom_in", none, none,
               {"page", "zoom", "in", "enlarge", "页面", "放大", "缩放"}),
        editor("editor.pageZoomOut", "cmd_page_zoom_out", Cat::view, "zoom_out", none, none,
               {"page", "zoom", "out", "shrink", "页面", "缩小", "缩放"}),
        editor("editor.pageZoomReset", "cmd_page_zoom_reset", Cat::view, "zoom_out_map", none, none,
               {"page", "zoom", "reset", "100", "页面", "缩放", "重置"}),
        editor("editor.formatPainter", "cmd_format_painter", Cat::format, "format_paint", none, none,
               {"format", "painter", "brush", "copy", "格式刷"}, true),
        editor("editor.clearFormatting", "cmd_clear_formatting", Cat::format, "format_clear",
               ctrlShift(Qt::Key_Space), cmdShift(Qt::Key_Space), {"clear", "format", "plain", "清除格式", "纯文本"},
               true),
        editor("editor.changeKind", "cmd_change_kind", Cat::edit, "category_outlined", ctrlShift(Qt::Key_K),
               cmdShift(Qt::Key_K), {"kind", "type", "category", "类型", "笔记类型", "K"}),
        withoutDescription(editor("note.style.thisNote", "menu_note_style", Cat::view, "format_paint_outlined", none,
                                  none, {"style", "theme", "color", "font", "样式", "本篇样式", "字体", "颜色"})),
        withoutDescription(editor("note.style.kindTheme", "menu_kind_style", Cat::view, "style_outlined", none, none,
                                  {"style", "kind", "theme", "type", "样式", "类型样式", "类型主题"})),
    };
    return list;
}

}  // namespace skerrow
