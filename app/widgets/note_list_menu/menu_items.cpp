#include "widgets/note_list_menu/menu_items.h"

#include "config/s.h"
#include "core/commands/command_bindings.h"

namespace skerrow {
namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }
QString counted(const QString& text, int count) { return text + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'); }
NoteMenuEntry divider() { return {}; }
// The key of the command the entry runs, as the shared key table has it.
QString keysOf(const char* commandId) { return keyTextOf(QString::fromLatin1(commandId)).value_or(QString()); }

}  // namespace

std::vector<NoteMenuEntry> NoteMenuItems::buildSingleSelect(const NoteEntry& note, bool showOpenInNewWindow) {
    std::vector<NoteMenuEntry> out;
    const NoteMeta& m = note.meta;
    if (showOpenInNewWindow) {
        out.push_back({"open_in_new_window", tr2("Open in New Window", "在新窗口打开"), "arrow_forward"});
        out.push_back(divider());
    }
    out.push_back({"pin", m.pinned ? tr2("Unpin", "取消置顶") : tr2("Pin", "置顶"),
                   m.pinned ? "push_pin" : "push_pin_outlined"});
    out.push_back({"toggle_hidden", m.hidden ? tr2("Unhide", "取消隐藏") : tr2("Hide", "隐藏"),
                   m.hidden ? "visibility" : "block"});
    out.push_back({"rename", tr2("Rename...", "修改标题..."), "drive_file_rename_outline", false, std::nullopt,
                   keysOf("list.rename")});
    out.push_back({"edit_tags", tr2("Edit Tags", "编辑标签"), "label_outlined"});
    if (m.enc) {
        if (m.hasNp)
            out.push_back({"clear_np", tr2("Unlock Note", "解锁笔记"), "key"});
        else
            out.push_back({"set_np", tr2("Lock Note...", "锁定笔记..."), "lock_outlined"});
        out.push_back(divider());
    }
    if (m.remindAtMs)
        out.push_back({"set_reminder", tr2("Edit reminder", "编辑提醒"), "alarm", false, QColor::fromRgba(0xFFFF9800)});
    else
        out.push_back({"set_reminder", tr2("Remind me...", "提醒我..."), "alarm_outlined"});
    out.push_back({"copy_link", tr2("Copy Internal Link", "复制内部链接"), "link", false, std::nullopt,
                   keysOf("list.copyLink")});
    out.push_back({"delete", tr2("Move to Trash", "移到回收站"), "delete", true});
    out.push_back({"more", tr2("More...", "更多..."), "apps"});
    return out;
}

std::vector<NoteMenuEntry> NoteMenuItems::buildMultiSelect(const std::vector<std::shared_ptr<NoteEntry>>& notes, int count) {
    bool anyUnpinned = false, anyPinned = false, anyVisible = false, anyHidden = false;
    for (const auto& n : notes) {
        (n->meta.pinned ? anyPinned : anyUnpinned) = true;
        (n->meta.hidden ? anyHidden : anyVisible) = true;
    }
    std::vector<NoteMenuEntry> out;
    if (anyUnpinned) out.push_back({"batch_pin_all", tr2("Pin All", "全部置顶"), "push_pin"});
    if (anyPinned) out.push_back({"batch_unpin_all", tr2("Unpin All", "全部取消置顶"), "push_pin_outlined"});
    if (anyVisible) out.push_back({"batch_hide_all", tr2("Hide All", "全部隐藏"), "block"});
    if (anyHidden) out.push_back({"batch_unhide_all", tr2("Unhide All", "全部取消隐藏"), "visibility"});
    out.push_back(divider());
    out.push_back({"batch_tags", tr2("Manage Tags", "管理标签"), "label_outlined"});
    out.push_back({"batch_export", counted(tr2("Export...", "导出..."), count), "download_outlined"});
    out.push_back(divider());
    out.push_back({"batch_delete", counted(tr2("Move to Trash", "移到回收站"), count), "delete", true});
    out.push_back(divider());
    out.push_back({"more", tr2("More...", "更多..."), "apps"});
    out.push_back({"cancel_selection", tr2("Cancel Selection", "取消选择"), "close"});
    return out;
}

namespace {

// Named for the platform's own file manager; the item's key stays "reveal".
QString revealText() {
#if defined(Q_OS_WIN)
    return tr2("Reveal in Explorer", "在资源管理器中显示");
#elif defined(Q_OS_MACOS)
    return tr2("Reveal in Finder", "在访达中显示");
#else
    return tr2("Show in Folder", "在文件夹中显示");
#endif
}

}  // namespace

std::vector<MoreMenuItem> NoteMenuItems::buildSingleSelectMore() {
    const QString exportGroup = tr2("Export", "导出"), organize = tr2("Organize", "组织"), system = tr2("System", "系统");
    return {
        {"export", tr2("Export...", "导出..."), "download_outlined", exportGroup, {}},
        {"import_documents", tr2("Import Documents...", "导入文档..."), "upload_outlined", exportGroup, {}},
        {"move_to_vault", tr2("Move to Another Vault", "移动到其他笔记库"), "arrow_forward", organize, {}},
        {"copy_to_vault", tr2("Copy to Another Vault", "复制到其他笔记库"), "content_copy", organize, {}},
        {"duplicate", tr2("Duplicate Note", "复制笔记"), "content_copy_outlined", organize, keysOf("list.duplicate")},
        {"set_created_at", tr2("Set Created Time...", "修改创建时间..."), "calendar_today_outlined", organize, {}},
        {"reveal", revealText(), "folder", system, {}},
        {"history", tr2("Version History", "版本历史"), "history", system, {}},
        {"properties", tr2("Properties", "查看属性"), "info", system, {}},
    };
}

std::vector<MoreMenuItem> NoteMenuItems::buildMultiSelectMore(int count) {
    const QString organize = tr2("Organize", "组织");
    return {
        {"batch_move", counted(tr2("Move to Another Vault", "移动到其他笔记库"), count), "arrow_forward", organize, {}},
        {"batch_copy", counted(tr2("Copy to Another Vault", "复制到其他笔记库"), count), "content_copy", organize, {}},
    };
}

}  // namespace skerrow
