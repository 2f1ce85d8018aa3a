#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

std::vector<GuideBlock> syncSection(bool chinese) {
    BodyBuilder b(chinese);
    b.paragraph({"Sync follows a \"global account + per-vault toggle\" model: each vault switches sync on or off by itself. "
                 "The providers are WebDAV and an external folder (OneDrive, Google Drive, a NAS, a USB drive and the "
                 "like).",
                 "同步采用「全局账号 + 库级开关」模式：每个笔记库单独开启或关闭同步。支持的方式有 WebDAV 和外部文件夹"
                 "（OneDrive、Google Drive、NAS、U 盘等）。"});
    b.heading({"Configuration Steps", "配置步骤"});
    b.steps({{"Settings → Sync: choose the provider and enter the credentials", "设置中心 → 同步：选择同步方式并填写凭据"},
             {"Vault Center → Sync: enable sync for this vault and set the interval", "库中心 → 同步：为当前库开启同步并设置间隔"},
             {"The cloud icon in the status bar shows the sync state", "状态栏的云图标显示同步状态"}});
    b.featureCard("cloud_sync_outlined", {"WebDAV", "WebDAV"},
                  {"Cloud sync with conflict detection and kept versions; conflicts are resolved in the vault center.",
                   "云端同步，支持冲突检测和版本保留；冲突在库中心处理。"});
    b.featureCard("folder_outlined", {"External Folder Sync", "外部文件夹同步"},
                  {"Choose a local folder that OneDrive, Google Drive, a NAS or a USB drive keeps in sync; no extra "
                   "account is needed.",
                   "选择一个由 OneDrive、Google Drive、NAS 或 U 盘保持同步的本地文件夹，无需额外账号。"});
    b.featureCard("download", {"Open Existing Cloud Vault", "从云端打开已有库"},
                  {"Choose \"Open Cloud Vault\", enter the WebDAV credentials, pick the vault and enter the vault "
                   "password. Once the local clone is complete, all notes and attachments, images included, sync "
                   "automatically.",
                   "选择「打开云端笔记库」，填写 WebDAV 凭据，选择笔记库并输入库密码。本地副本建立完成后，所有笔记和附件"
                   "（包括图片）都会自动同步。"});
    b.featureCard("image_outlined", {"Decoration images across devices", "装饰图片跨设备"},
                  {"Decoration images you uploaded or the AI generated sync with a note only once they are inserted into "
                   "it.\n\n"
                   "• Images that only sit in the material library do not sync, so sharing a note carries no private "
                   "images along\n"
                   "• The whole library moves to a new computer through Settings → Backup & Restore → Material Library → "
                   "Export zip\n"
                   "• While a note protected by a note password is locked, its decoration images are hidden behind a lock "
                   "placeholder and show again after unlocking\n"
                   "• The feature is switched off in Settings → Sync and is on by default",
                   "你上传的或 AI 生成的装饰图片，只有插入到笔记中之后才会随笔记同步。\n\n"
                   "• 只放在素材库里的图片不会同步，分享笔记时不会带出私人图片\n"
                   "• 整个素材库可以通过 设置 → 备份与恢复 → 素材库 → 导出 zip 搬到新电脑\n"
                   "• 受笔记密码保护的笔记锁定时，其装饰图片显示为锁形占位，解锁后恢复显示\n"
                   "• 此功能可在 设置 → 同步 中关闭，默认开启"});

    b.heading({"Conflict Resolution", "冲突处理"});
    b.paragraph({"When several devices edit the same note, conflicts are handled so that no data is lost.",
                 "多台设备编辑同一篇笔记时，冲突会被妥善处理，不丢失任何数据。"});
    b.infoBox("auto_fix_high", {"Auto Merge", "自动合并"},
              {"• Edits to different paragraphs merge automatically\n"
               "• The tag hierarchy and tag styles merge entry by entry, keeping new tags from both devices\n"
               "• Tag changes and title changes are resolved separately\n"
               "• A notification follows the merge",
               "• 不同段落的修改自动合并\n"
               "• 标签层级和标签样式逐条合并，保留两台设备上新建的标签\n"
               "• 标签变更和标题变更分别处理\n"
               "• 合并完成后会发出通知"});
    b.featureCard("swap_horiz", {"Conflict Copies & Diff View", "冲突副本与差异比较"},
                  {"When the same paragraph was edited on both sides, both versions are preserved. Vault Center → Sync → "
                   "View Conflicts compares them and lets you keep one.",
                   "同一段落在两边都被修改时，两个版本都会保留。在 库中心 → 同步 → 查看冲突 中比较并选择保留哪一个。"});
    b.tip({"Deletion protection: when one device deletes a note that another device edited, the edited version survives.",
           "删除保护：一台设备删除了另一台设备修改过的笔记时，修改后的版本会被保留。"});
    b.featureCard("backup_outlined", {"Local Backup", "本地备份"},
                  {"ZIP backups are created in Vault Center → Data; regular backups are recommended.",
                   "在 库中心 → 数据 中创建 ZIP 备份；建议定期备份。"});

    b.heading({"Version History", "版本历史"});
    b.paragraph({"Every note has its own version history: snapshots are taken at key moments and any earlier version can "
                 "be restored.",
                 "每篇笔记都有自己的版本历史：在关键时刻自动拍摄快照，可以恢复到任何一个早期版本。"});
    const QString save = guideKeyText(QStringLiteral("file.save"));
    b.add([&] {
        GuideBlock box;
        box.kind = GuideBlockKind::infoBox;
        box.icon = QStringLiteral("update");
        box.title = b.t("Auto-snapshot Triggers", "自动快照时机");
        box.text = b.t("• A manual save with %1 (marked important)\n"
                       "• Switching to another note\n"
                       "• A periodic checkpoint every 5 minutes\n"
                       "• Closing the app",
                       "• 使用 %1 手动保存（标记为重要）\n"
                       "• 切换到其他笔记\n"
                       "• 每 5 分钟一次的定期检查点\n"
                       "• 关闭应用")
                       .arg(save);
        return box;
    }());
    b.featureCard("history", {"View & Restore", "查看与恢复"},
                  {"Right-click a note → Version History, or the Version History button in the properties panel. Pick a "
                   "snapshot on the left and the right side highlights the differences live (green added, red deleted); "
                   "one click restores any version.",
                   "右键笔记 → 版本历史，或点属性面板中的「版本历史」按钮。在左侧选择快照，右侧实时高亮差异（绿色为新增，"
                   "红色为删除）；一键即可恢复任意版本。"});
    b.tipText(b.t("Snapshots made by %1 are marked important and are never removed by the automatic clean-up: press %1 "
                  "before important changes to keep a safe version.",
                  "通过 %1 产生的快照会标记为重要，自动清理从不删除它们：在重要修改之前按一下 %1，就能留下一个安全的版本。")
                  .arg(save));
    b.tip({"On closing the app the window disappears at once while all unsaved content is written to disk in the "
           "background, with no loss.",
           "关闭应用时窗口立即消失，所有未保存的内容会在后台写入磁盘，不会丢失。"});

    b.heading({"Data Storage Safety", "数据存储安全"});
    b.infoBox("computer", {"macOS App Store Version", "macOS App Store 版"},
              {"App Store and TestFlight builds run in the macOS sandbox. On first launch you are guided to keep the vault "
               "in a safe place such as Documents; vaults found inside the sandbox lead to a migration prompt at start-up.",
               "App Store 和 TestFlight 版本运行在 macOS 沙盒中。首次启动时会引导你把笔记库放在安全的位置，例如「文稿」；"
               "在沙盒内发现的笔记库会在启动时提示迁移。"});
    b.infoBox("smartphone", {"iOS", "iOS"},
              {"Deleting the app deletes all local data. Updates through the App Store keep the data; deleting and "
               "reinstalling loses it. Cloud sync (WebDAV) is strongly recommended.",
               "删除应用会删除全部本地数据。通过 App Store 更新会保留数据，删除后重新安装则会丢失。强烈建议开启云同步（WebDAV）。"});
    b.tip({"Windows, Linux and signed macOS builds are not affected: uninstalling the app leaves the note data in place.",
           "Windows、Linux 和已签名的 macOS 版本不受影响：卸载应用不会删除笔记数据。"});
    return b.take();
}

}  // namespace skerrow::guide
