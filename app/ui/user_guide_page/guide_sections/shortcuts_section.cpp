#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

namespace {

// One row: the command whose binding fills the key column, and its action. A preferred
// key picks among an action's several keys (the sidebar's Ctrl+Shift+B beside Ctrl+\).
struct Row {
    const char* commandId;
    Tx action;
    const char* preferred = nullptr;
};

void addRows(const BodyBuilder& b, GuideBlock& table, std::initializer_list<Row> rows) {
    for (const Row& r : rows) {
        const QString id = QLatin1String(r.commandId);
        const QString keyText = r.preferred ? guideKeyText(id, QLatin1String(r.preferred)) : guideKeyText(id);
        if (keyText == QStringLiteral("—")) continue;  // a command without a key has no row
        table.chips.push_back({QString(), b.t(r.action), id, keyText});
    }
}

GuideBlock table() {
    GuideBlock t;
    t.kind = GuideBlockKind::shortcutTable;
    return t;
}

// The six headings as one row when they share the "Ctrl+Alt+<n>" pattern, else one row each.
void addHeadings(const BodyBuilder& b, GuideBlock& t) {
    bool shared = true;
    for (int n = 1; n <= 6; ++n)
        shared = shared && guideKeyText(QStringLiteral("editor.heading%1").arg(n)) == QStringLiteral("Ctrl+Alt+%1").arg(n);
    if (shared) {
        t.chips.push_back({QString(), b.t("Heading 1~6", "标题 1~6"), QStringLiteral("editor.heading1"),
                           QStringLiteral("Ctrl+Alt+1~6")});
        return;
    }
    for (int n = 1; n <= 6; ++n) {
        const QString id = QStringLiteral("editor.heading%1").arg(n);
        const QString key = guideKeyText(id);
        if (key != QStringLiteral("—"))
            t.chips.push_back({QString(), b.t("Heading %1", "标题 %1").arg(n), id, key});
    }
}

}  // namespace

std::vector<GuideBlock> shortcutsSection(bool chinese) {
    BodyBuilder b(chinese);
    b.heading({"Common Operations", "常用操作"});
    GuideBlock common = table();
    addRows(b, common,
            {{"file.newNote", {"New note", "新建笔记"}},
             {"window.openSearch", {"Search notes", "搜索笔记"}},
             {"file.save", {"Save", "保存"}},
             {"window.openVault", {"Switch vault", "切换笔记库"}},
             {"editor.insertLink", {"Insert wikilink", "插入双链"}},
             {"ai.openPopover", {"AI Assistant (quick menu in Focus mode)", "AI 助手（专注模式下为快捷菜单）"}},
             {"file.export", {"Export", "导出"}},
             {"view.toggleSidebar", {"Toggle sidebar", "切换侧边栏"}, "Ctrl+Shift+B"},
             {"help.commandPalette", {"Command palette", "命令面板"}},
             {"help.shortcuts", {"Shortcuts reference", "快捷键速查"}},
             {"tab.next", {"Next tab", "下一个标签页"}},
             {"tab.previous", {"Previous tab", "上一个标签页"}},
             {"tab.close", {"Close tab", "关闭标签页"}}});
    b.add(std::move(common));

    b.heading({"Editing", "编辑"});
    GuideBlock editing = table();
    addRows(b, editing,
            {{"editor.undo", {"Undo", "撤销"}},
             {"editor.redo", {"Redo", "重做"}, "Ctrl+Shift+Z"},
             {"editor.toggleBold", {"Bold", "粗体"}},
             {"editor.toggleItalic", {"Italic", "斜体"}},
             {"editor.find", {"Find", "查找"}},
             {"editor.findReplace", {"Find & Replace", "查找与替换"}},
             {"editor.findNext", {"Next match", "下一个匹配"}},
             {"editor.findPrevious", {"Previous match", "上一个匹配"}},
             {"editor.pastePlainText", {"Paste as plain text", "粘贴为纯文本"}},
             {"editor.clearFormatting", {"Clear formatting", "清除格式"}},
             {"editor.moveBlockUp", {"Move block up", "上移当前块"}},
             {"editor.moveBlockDown", {"Move block down", "下移当前块"}},
             {"view.toggleFocusMode", {"Focus mode", "专注模式"}}});
    b.add(std::move(editing));

    b.heading({"Paragraph Formatting", "段落格式"});
    GuideBlock paragraph = table();
    addHeadings(b, paragraph);
    addRows(b, paragraph,
            {{"editor.bulletList", {"Bullet list", "无序列表"}},
             {"editor.numberedList",
              {"Numbered list (5 styles: simple / academic / Chinese / numeric / outline)",
               "有序列表（支持简单递进/学术/中式法规/纯数字/层级大纲 5 种样式）"}},
             {"editor.taskList", {"Task list", "任务列表"}},
             {"editor.blockquote", {"Blockquote", "引用"}},
             {"editor.insertCodeBlock", {"Code block", "代码块"}}});
    b.add(std::move(paragraph));

    b.heading({"Zoom", "缩放"});
    GuideBlock zoom = table();
    addRows(b, zoom,
            {{"editor.increaseFontSize", {"Increase font size", "放大字体"}},
             {"editor.decreaseFontSize", {"Decrease font size", "缩小字体"}},
             {"editor.resetFontSize", {"Reset font size", "重置字体大小"}}});
    // Gestures, not keys: written as the guide words them.
    zoom.chips.push_back({QString(), b.t("Zoom font size (same as browser behavior)", "缩放字体（与浏览器行为一致）"), QString(),
                          b.t("Trackpad pinch", "触控板双指捏合")});
    zoom.chips.push_back({QString(), b.t("Zoom font size", "缩放字体"), QString(), b.t("Ctrl+Scroll", "Ctrl+滚轮")});
    zoom.chips.push_back({QString(), b.t("Zoom font size (haptic feedback at limits)", "缩放字体（到达边界时震动反馈）"),
                          QString(), b.t("Mobile pinch", "移动端双指捏合")});
    b.add(std::move(zoom));
    return b.take();
}

}  // namespace skerrow::guide
