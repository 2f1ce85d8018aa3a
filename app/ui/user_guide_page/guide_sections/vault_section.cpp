#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

std::vector<GuideBlock> vaultSection(bool chinese) {
    BodyBuilder b(chinese);
    b.paragraph({"A vault is an independent collection of notes with its own storage location and settings.",
                 "笔记库（Vault）是一组独立的笔记集合，拥有自己的存储位置和设置。"});
    b.infoBox("dashboard_outlined", {"Vault Center", "库中心"},
              {"The vault icon in the navigation bar opens the vault center, which manages security, data, sync and "
               "trash.",
               "点击导航栏中的库图标打开库中心，在这里管理安全、数据、同步和回收站。"});
    b.heading({"Vault Center Features", "库中心功能"});
    b.bullets({{"🛡️ Security — change the vault password, trusted device, biometrics", "🛡️ 安全 — 修改库密码、受信任设备、生物识别"},
               {"💾 Data — backup, import and export, attachment clean-up", "💾 数据 — 备份、导入导出、附件清理"},
               {"🔧 Diagnostics & Repair — check note integrity, rebuild the index", "🔧 诊断与修复 — 检查笔记完整性、重建索引"},
               {"🔁 Sync — enable sync, set the interval, manage conflicts", "🔁 同步 — 启用同步、设置间隔、管理冲突"},
               {"🗑️ Trash — restore or permanently delete notes", "🗑️ 回收站 — 恢复或永久删除笔记"},
               {"🧹 Auto maintenance — each time a vault opens, index records whose files are gone are pruned; skipped "
                "while a sync runs, to avoid false positives",
                "🧹 自动维护 — 每次打开库时清理文件已不存在的索引记录；同步进行中时跳过，避免误判"}});
    b.infoBox("build_outlined", {"Diagnostics & Repair", "诊断与修复"},
              {"An integrity check of all notes can quarantine damaged files, and rebuilding the index mends search, "
               "backlinks and tags. When the note list is unexpectedly empty, \"Recover Note Registry\" restores the "
               "core index from a backup snapshot. A backup is made before any repair.\n\n"
               "\"Rebuild Sync State\" — for a sync that keeps showing \"↑0 ↓0\", repeated conflicts or a stuck safety "
               "valve — clears the vault's local .sync/ state files (notes and encryption keys untouched) and starts a "
               "full re-alignment with the cloud.",
               "完整性检查会检查所有笔记，并可隔离损坏的文件；重建索引可修复搜索、反向链接和标签。笔记列表意外为空时，"
               "「恢复笔记注册表」会从备份快照恢复核心索引。任何修复之前都会先做备份。\n\n"
               "「重建同步状态」——适用于同步一直显示「↑0 ↓0」、反复冲突或安全阀卡住的情况——会清除库本地的 .sync/ "
               "状态文件（不影响笔记和加密密钥），并与云端重新完整对齐。"});
    b.infoBox("health_and_safety", {"Diagnostic Log & Export", "诊断日志与导出"},
              {"For lost note content or failed saves, switch on the \"Storage Diagnostic Log\" in Settings → History "
               "→ Diagnostics; it then records note saves and reads for support. \"Export Diagnostic Package\" on the "
               "same page packs the logs for support. Logging is off by default and does not disturb daily use.",
               "遇到笔记内容丢失或保存失败时，可在 设置 → 历史记录 → 诊断 中开启「存储诊断日志」，记录笔记的保存和读取以便排查。"
               "同一页面的「导出诊断包」可将日志打包提供给支持人员。日志默认关闭，不影响日常使用。"});
    b.infoBox("history", {"Restore Backup", "恢复备份"},
              {"Restore the whole vault from a backup file. This overwrites all current content and asks for a second "
               "confirmation.",
               "从备份文件恢复整个笔记库。这会覆盖当前的全部内容，需要二次确认。"});
    b.heading({"Use Cases", "使用场景"});
    b.bullets({{"Keep personal and work notes apart", "将个人笔记和工作笔记分开"},
               {"Share chosen vaults for collaboration", "共享指定的笔记库进行协作"},
               {"Copy the whole folder to move a vault", "复制整个文件夹即可迁移笔记库"}});
    return b.take();
}

}  // namespace skerrow::guide
