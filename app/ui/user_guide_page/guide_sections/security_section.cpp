#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

std::vector<GuideBlock> securitySection(bool chinese) {
    BodyBuilder b(chinese);
    b.paragraph({"Skerrow Notes encrypts at two levels with AES-256-GCM.", "Skerrow Notes 使用 AES-256-GCM 提供两级加密。"});
    // The pair of level cards.
    GuideBlock levels;
    levels.kind = GuideBlockKind::securityCards;
    levels.tiles = {{QStringLiteral("security"), b.t("Vault Password", "库密码"),
                     b.t("Vault level, encrypts entire vault", "笔记库级别，加密整个库"), GuideColorRole::primary},
                    {QStringLiteral("lock_outline"), b.t("Note Password", "笔记密码"),
                     b.t("Note level, extra protection for sensitive notes", "笔记级别，额外保护敏感笔记"),
                     GuideColorRole::primary}};
    b.add(std::move(levels));
    b.infoBox("settings_outlined", {"Security Management", "安全管理"},
              {"Vault password, trusted device and biometrics are managed in Vault Center → Security.\nBiometric "
               "unlock (fingerprint, face, Windows Hello) is available on Windows, macOS, iOS and Android, not on "
               "Linux.",
               "库密码、受信任设备和生物识别在 库中心 → 安全 中管理。\n生物识别解锁（指纹、面容、Windows Hello）支持 "
               "Windows、macOS、iOS 和 Android，不支持 Linux。"});
    b.infoBox("restart_alt", {"Password Error Retry", "密码错误重试"},
              {"After a wrong password the dialog stays open with an error message; after several failures a cooldown "
               "is enforced.",
               "输错密码后对话框保持打开并显示错误信息；多次失败后会强制冷却等待。"});
    b.infoBox("lightbulb_outline", {"Password Hints", "密码提示"},
              {"An optional hint can be set when a password is created or changed, and revealed after 3 wrong attempts "
               "in a row. Hints are stored unencrypted: never put the password in one.",
               "创建或修改密码时可以设置可选的提示，连续输错 3 次后可查看。提示以明文保存：切勿在提示中写入密码。"});
    b.infoBox("key", {"Recovery Key", "恢复密钥"},
              {"The last resort for a forgotten vault password. It is generated automatically when an encrypted vault "
               "is created and is also managed in Settings → Security. Store it in a safe place: it resets the vault "
               "password and keeps all notes.",
               "忘记库密码时的最后手段。创建加密库时自动生成，也可在 设置 → 安全 中管理。请妥善保存：它可以重置库密码并保留所有笔记。"});
    b.bullets({{"Changing the vault password invalidates the old recovery key; generate a new one",
                "修改库密码后旧的恢复密钥失效，需要重新生成"},
               {"After 10 wrong attempts in a row the unlock dialog offers \"Use recovery key\"",
                "连续输错 10 次后，解锁对话框会提供「使用恢复密钥」"},
               {"After a recovery, set a new password and a new recovery key", "恢复后需要设置新密码和新的恢复密钥"}});
    b.infoBox("content_paste", {"Clipboard Auto-Clear", "剪贴板定时清除"},
              {"The setting \"Clear clipboard after N seconds\" in Settings → Security empties the system clipboard N "
               "seconds after any copy or cut in the app; 0 turns it off.",
               "设置 → 安全 中的「复制后 N 秒清除剪贴板」会在应用内任何复制或剪切后 N 秒清空系统剪贴板；设为 0 即关闭。"});
    b.heading({"Startup & Unlock Experience", "启动与解锁体验"});
    b.paragraph({"The start-up screens share one full-screen look: a background in the brand colour with white foreground "
                 "elements.",
                 "启动界面采用统一的全屏风格：品牌色背景配白色前景元素。"});
    b.bullets({{"Loading — brand-coloured full-screen background, white logo, a minimal progress indicator",
                "加载 — 品牌色全屏背景、白色标志、极简进度指示"},
               {"Password unlock — a white password form on the brand colour, a circular lock icon, a white unlock "
                "button, error retry, a cooldown countdown and Caps Lock detection; on success the lock icon turns "
                "smoothly into a check mark",
                "密码解锁 — 品牌色上的白色密码表单、圆形锁图标、白色解锁按钮、错误重试、冷却倒计时和大写锁定检测；"
                "解锁成功时锁图标平滑变为对勾"},
               {"Trusted device — automatic unlock when \"Remember this device\" is on", "受信任设备 — 开启「记住设备」后自动解锁"},
               {"First launch — a branded welcome page with three pillars, Simple · Secure · Smart, leading to the "
                "creation of the first vault",
                "首次启动 — 品牌欢迎页展示三大理念 简单 · 安心 · 灵犀，并引导创建第一个笔记库"},
               {"Vault switching — the brand canvas shows right after the password is confirmed",
                "切换笔记库 — 确认密码后立即显示品牌画布"},
               {"Transitions — every change between start-up states is a 400 ms eased animation",
                "过渡 — 启动状态之间的每次切换都是 400 ms 的缓动动画"}});
    b.warningBox({"Remember your password and keep the recovery key safe. Passwords are never stored in plain text: with "
                  "both the password and the recovery key lost, the notes can never be opened again.",
                  "请牢记密码并妥善保管恢复密钥。密码从不以明文保存：如果密码和恢复密钥都丢失，笔记将永远无法打开。"});
    return b.take();
}

}  // namespace skerrow::guide
