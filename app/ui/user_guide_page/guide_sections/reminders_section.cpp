#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

namespace {

QString key(const char* commandId) { return guideKeyText(QLatin1String(commandId)); }

}  // namespace

std::vector<GuideBlock> remindersSection(bool chinese) {
    BodyBuilder b(chinese);
    b.paragraph({"Skerrow Notes has a full reminder system: standalone reminders, note reminders and task due dates "
                 "are all gathered in the agenda view.",
                 "Skerrow Notes 提供完整的提醒系统：独立提醒、笔记提醒和任务截止日期都汇集在日程视图中。"});

    GuideBlock quick;
    quick.kind = GuideBlockKind::featureCard;
    quick.icon = QStringLiteral("notifications");
    quick.title = b.t("Quick Reminder", "快速创建提醒");
    quick.text = b.t("Click \"New Reminder\" in the agenda view or press %1. Type a title and tap a time preset to "
                     "create the reminder at once.",
                     "在日程视图点击「新建提醒」或按 %1，输入标题后点击时间预设即可立即创建提醒。")
                     .arg(key("window.quickReminder"));
    b.add(std::move(quick));
    b.detailBox({{"Time presets — 1h / Tonight / Tomorrow / Day after / Next week, one tap each",
                  "时间预设 — 1小时后 / 今晚 / 明天 / 后天 / 下周，一键设置"},
                 {"Date and time accept typed input (for example 3/15 and 3:30pm) or a picker behind an icon",
                  "日期和时间可直接输入（例如 3/15 和 3:30pm），也可点击图标用选择器"},
                 {"A time summary line is always visible (for example \"Tomorrow, 9:00 AM\"); click its date to "
                  "change the date, its time to change the time",
                  "时间摘要行始终可见（例如「明天，上午 9:00」），点击日期修改日期，点击时间修改时间"},
                 {"\"More...\" expands all-day, repeat, alerts, description (which expands on tap) and colour",
                  "「更多…」展开全天、重复、提前提醒、描述（点击展开）和颜色"}});

    b.featureCard("alarm", {"Note Reminder", "笔记提醒"},
                  {"Right-click a note → Set Reminder links a reminder to the note; its notification opens the note.",
                   "右键点击笔记 → 设置提醒，将提醒关联到笔记；点击通知即可打开该笔记。"});
    b.featureCard("notifications", {"Alert Timing", "提前提醒"},
                  {"In the expanded editor you can combine several alert times: at the time, 5, 15 or 30 minutes "
                   "before, and 1 hour before.",
                   "在展开的编辑器中可以任意组合多个提醒时间：准时、提前 5、15 或 30 分钟、提前 1 小时。"});
    b.featureCard("light_mode", {"All-Day Reminders", "全天提醒"},
                  {"Tick \"All day\" for a full-day item; it is notified at 9:00 AM on that day.",
                   "勾选「全天」创建全天事项，当天上午 9:00 发出通知。"});
    b.featureCard("update", {"Recurring Reminders", "循环提醒"},
                  {"Set a repeat pattern under \"More...\": daily, weekdays, weekly, biweekly, monthly, yearly, lunar "
                   "yearly (Chinese locale) or custom weekdays, with an optional end date.",
                   "在「更多…」中设置重复规则：每天、工作日、每周、双周、每月、每年、农历年（中文环境）或自定义星期，"
                   "可选结束日期。"});
    b.detailBox({{"Daily — same time every day", "每天 — 每天同一时间"},
                 {"Weekdays — Monday to Friday", "工作日 — 周一到周五"},
                 {"Weekly — same weekday every week", "每周 — 每周同一天"},
                 {"Biweekly — every two weeks", "双周 — 每两周一次"},
                 {"Monthly — same date every month", "每月 — 每月同一日期"},
                 {"Yearly — same date every year, adjusted for leap years", "每年 — 每年同一日期，自动处理闰年"},
                 {"Lunar Yearly — same lunar date every year (Chinese locale only), with a hint showing the lunar date",
                  "农历年 — 每年同一农历日期（仅中文环境），并提示对应的农历日期"},
                 {"Custom — chosen weekdays, for example Mon, Wed, Fri", "自定义 — 选定的星期，例如周一、周三、周五"}});

    b.featureCard("palette_outlined", {"Color Tags", "颜色标记"},
                  {"A standalone reminder can be given a colour when created or edited; the accent bar in the agenda "
                   "view shows it.",
                   "独立提醒在创建或编辑时可以设置颜色，日程视图中的强调色条会显示该颜色。"});
    b.featureCard("task_alt", {"Task Due Dates", "任务截止日期"},
                  {"Setting a note's type to \"Task\" makes the editor insert 3 empty to-do items as a skeleton (not "
                   "when to-dos exist already). The due-date row in the properties panel opens the same reminder "
                   "editor as the agenda, for one-time and recurring reminders. The due date shows in the agenda, as a "
                   "diamond marker in the calendar and as a system notification.",
                   "将笔记类型设为「任务」后，编辑器会插入 3 个空待办项作为骨架（已有待办时不插入）。属性面板中的截止日期行"
                   "打开与日程相同的提醒编辑器，支持一次性和循环提醒。截止日期会显示在日程中、日历中的菱形标记上，并以系统通知提醒。"});

    b.heading({"Agenda View", "日程视图"});
    b.paragraph({"The \"Agenda\" view shows reminders from every source grouped by time, with today's date on top. The "
                 "number badge on the Time tab counts the items that need attention.",
                 "「日程」视图按时间分组显示所有来源的提醒，今天的日期在顶部。时间标签页上的数字徽标表示需要处理的事项数。"});
    b.detailBox({{"Needs Action — overdue note reminders, standalone reminders and task due dates together; its count "
                  "equals the badge",
                  "需要处理 — 汇集过期的笔记提醒、独立提醒和任务截止日期，数量与徽标一致"},
                 {"Time groups — Today / Tomorrow / This Week / Later", "时间分组 — 今天 / 明天 / 本周 / 更晚"},
                 {"Type icons — 🔔 standalone, 📄 note reminder, ☑ task due", "类型图标 — 🔔 独立提醒，📄 笔记提醒，☑ 任务截止"},
                 {"Hovering shows Done / Skip (recurring only) / Snooze / Reschedule; right-click offers more",
                  "悬停显示 完成 / 跳过（仅循环提醒）/ 延后 / 改期；右键提供更多操作"}});

    b.heading({"Quick Editor", "批量编辑模式"}, 14);
    b.paragraph({"\"Edit\" in the agenda toolbar enters batch editing: the sidebar widens to its maximum, the top bar "
                 "shows a back button and \"Done\", and the titles, times and repeat rules of all reminders are edited "
                 "at once.",
                 "点击日程工具栏中的「编辑」进入批量编辑：侧边栏展开到最大宽度，顶栏显示返回按钮和「完成」，"
                 "可以一次性编辑所有提醒的标题、时间和重复规则。"});
    b.detailBoxTexts(
        {b.t("A circle check control on the left toggles done and not done", "左侧的圆形勾选框切换完成与未完成"),
         b.t("The time and repeat chips open popovers for editing", "时间和重复标签点击后弹出编辑框"),
         b.t("\"+ New reminder…\" at the bottom adds a row in place; Enter confirms it and starts the next",
             "底部的「+ 新建提醒…」就地添加一行，按 Enter 确认并开始下一条"),
         b.t("\"Done (N)\" at the top saves all changes, ← back leaves editing, %1 saves quickly",
             "顶部的「完成 (N)」保存全部修改，← 返回退出编辑，%1 快速保存")
             .arg(key("file.save")),
         b.t("Titles of note reminders are read-only (edit the note itself instead)",
             "笔记提醒的标题只读（请直接编辑笔记）")});

    b.featureCard("search", {"Search & Filter", "搜索与筛选"},
                  {"The search icon in the agenda toolbar expands a search bar that finds reminders by title. Filter "
                   "chips narrow by type: All, Note, Standalone, Due Date.",
                   "日程工具栏的搜索图标展开搜索栏，按标题查找提醒。筛选标签按类型缩小范围：全部、笔记提醒、独立提醒、截止日期。"});
    b.featureCard("checklist", {"Batch Operations", "批量操作"},
                  {"A long press starts multi-selection. The bottom bar dismisses, snoozes or deletes (standalone "
                   "reminders only) the selection, and every batch dismissal can be undone with one tap.",
                   "长按进入多选。底部操作栏可以对选中项忽略、延后或删除（仅独立提醒），每次批量忽略都可以一键撤销。"});
    b.featureCard("chevron_right", {"Skip Once (Recurring)", "跳过本次（循环提醒）"},
                  {"A recurring reminder shows \"Skip\" on hover, or \"Skip this time\" in its context menu. This skips "
                   "the current occurrence without completing it; the next occurrence fires as usual.",
                   "循环提醒悬停时显示「跳过」，上下文菜单中有「跳过本次」。这会跳过当前这次而不标记完成，下一次照常触发。"});
    b.featureCard("smart_toy_outlined", {"AI Reminder Integration", "AI 提醒集成"},
                  {"AI chat message bubbles have a 🔔 button that creates a reminder titled with the AI's answer. The "
                   "quick action \"Reminder Assistant\" has the AI analyse your reminders, and \"Organize Reminders\" "
                   "has it write a structured summary note.",
                   "AI 对话的消息气泡上有 🔔 按钮，可用 AI 的回答作为标题创建提醒。快捷操作「提醒助手」让 AI 分析你的提醒，"
                   "「整理提醒」让 AI 生成一篇结构化的汇总笔记。"});

    b.heading({"Calendar View", "日历视图"});
    GuideBlock markers;
    markers.kind = GuideBlockKind::infoGrid;
    markers.tiles = {
        {QStringLiteral("event"), b.t("Blue dot", "蓝色圆点"), b.t("Notes created that day", "当天创建的笔记"),
         GuideColorRole::primary},
        {QStringLiteral("event"), b.t("Note reminder (pending)", "笔记提醒（待触发）"),
         b.t("Teal dot (hollow = recurring)", "绿色/青色圆点（空心 = 循环）"), GuideColorRole::secondary},
        {QStringLiteral("event"), b.t("Standalone reminder (pending)", "独立提醒（待触发）"),
         b.t("Purple dot, distinct from note reminders", "紫色圆点，区别于笔记提醒"), GuideColorRole::tertiary},
        {QStringLiteral("event"), b.t("Red dot", "红色圆点"), b.t("Fired / overdue reminder", "已触发/过期的提醒"),
         GuideColorRole::error},
        {QStringLiteral("diamond_outlined"), b.t("Diamond", "菱形标记"), b.t("Task due date", "任务截止日期"),
         GuideColorRole::primary}};
    b.add(std::move(markers));
    b.paragraph({"For a selected date the detail panel shows separate counts of reminders and notes. Three filter "
                 "toggles, Notes / Reminders / Due Dates, each switch their dots and list entries. Clicking a reminder "
                 "card edits it; a note reminder opens both the note and the reminder editor.",
                 "选中某个日期后，详情面板分别显示提醒和笔记的数量。三个筛选开关 笔记/提醒/截止日 分别控制对应的圆点和列表项。"
                 "点击提醒卡片即可编辑；笔记提醒会同时打开笔记和提醒编辑器。"});

    b.featureCard("sort", {"Sort by Reminder Time", "按提醒时间排序"},
                  {"In the Titles and Card grid list modes, the sort button in the list header offers Updated, "
                   "Created, Title and Reminder Time; \"Reminder Time\" puts notes with reminders first.",
                   "在标题列表和卡片网格模式下，列表头部的排序按钮提供 更新时间、创建时间、标题、提醒时间；"
                   "「提醒时间」会把有提醒的笔记排在前面。"});
    b.featureCard("notifications", {"Pin to Notification Bar", "钉到通知栏"},
                  {"On Android and iOS, right-click a note → \"Pin to notification bar\" creates a persistent "
                   "notification that opens the note when tapped; doing it again unpins.",
                   "在 Android 和 iOS 上，右键点击笔记 →「钉到通知栏」创建常驻通知，点击即可打开笔记；再次操作即取消固定。"});
    b.featureCard("notifications_outlined", {"Notification Delivery", "通知方式"},
                  {"A firing reminder produces both an operating-system notification and an in-app floating panel, "
                   "without duplicates. On iOS and Android reminders are scheduled with the operating system and fire "
                   "even when the app is closed; on macOS and Windows they are delivered through the system "
                   "notification centre while the app runs.",
                   "提醒触发时会同时发出系统通知和应用内浮动面板，且不会重复。在 iOS 和 Android 上提醒由系统调度，"
                   "应用关闭时也会触发；在 macOS 和 Windows 上，应用运行时通过系统通知中心送达。"});
    b.detailBox({{"Floating panel — at the top right, at most 3 cards stacked, more collapsed; actions View, Snooze "
                  "(5m/15m/30m/1h/2h/Tomorrow 9am), Done, Close",
                  "浮动面板 — 位于右上角，最多堆叠 3 张卡片，更多的会折叠；操作有 查看、延后（5分钟/15分钟/30分钟/1小时/2小时/"
                  "明早9点）、完成、关闭"},
                 {"System notification — scheduled with the system on iOS and Android, delivered while running on "
                  "macOS and Windows, delivered at once on Linux; clicking it opens the related note",
                  "系统通知 — iOS 和 Android 由系统调度，macOS 和 Windows 在运行时送达，Linux 立即送达；点击通知打开相关笔记"},
                 {"De-duplication — clicking the system notification removes the same reminder from the floating "
                  "panel, and vice versa",
                  "去重 — 点击系统通知会从浮动面板移除同一提醒，反之亦然"},
                 {"Permission check — macOS and iOS check the notification permission at start-up; without it you "
                  "are sent to System Settings → Notifications → Skerrow Notes",
                  "权限检查 — macOS 和 iOS 启动时检查通知权限，未授权时引导你前往 系统设置 → 通知 → Skerrow Notes"}});

    b.heading({"Managing Reminders", "管理提醒"});
    b.paragraph({"In the agenda and calendar views, hovering over an item reveals action buttons:",
                 "在日程和日历视图中，鼠标悬停在事项上会显示操作按钮："});
    b.bullets({{"Done — marks the item handled and moves it to the completed area at the bottom",
                "完成 — 标记为已处理，移到底部的已完成区域"},
               {"Snooze — by 1 hour, to tomorrow 9:00 or to next Monday 9:00", "延后 — 延后 1 小时、到明天 9:00 或下周一 9:00"},
               {"Reschedule — pick a new date and time", "改期 — 选择新的日期和时间"},
               {"Right-click — a note reminder offers the reminder actions plus the full note menu",
                "右键菜单 — 笔记提醒除提醒操作外还提供完整的笔记菜单"}});
    b.tip({"Completed and dismissed reminders are collapsed at the bottom, the latest 10 shown by default; \"Clear "
           "all\" removes them all at once.",
           "已完成和已忽略的提醒折叠在底部，默认显示最近 10 条；「全部清除」可一次性全部移除。"});

    b.featureCard("cloud_sync_outlined", {"Reminder Sync Across Devices", "提醒跨设备同步"},
                  {"Standalone reminders can sync between devices through cloud sync. It is off by default; switch it "
                   "on by hand in the maintenance center.",
                   "独立提醒可以通过云同步在设备之间同步。默认关闭，需要在维护中心手动开启。"});
    b.detailBox({{"Switch — Maintenance Center → Sync → Sync Reminders, a toggle", "开关 — 维护中心 → 同步 → 同步提醒"},
                 {"Security — reminders get the same AES-256-GCM encryption as notes; the server holds only ciphertext",
                  "安全 — 提醒与笔记一样使用 AES-256-GCM 加密，服务器只保存密文"},
                 {"Notification delivery records and the history of reminder actions stay on the device and never sync",
                  "通知送达记录和提醒操作历史只保存在本机，不会同步"},
                 {"Conflicts between two devices merge automatically: the last writer wins for single-valued fields, "
                  "exceptions are united as sets, and a completed or dismissed state is never undone",
                  "两台设备之间的冲突自动合并：单值字段以最后写入为准，例外日期取并集，已完成或已忽略的状态不会被撤销"},
                 {"Every device sends its own notifications, so none is missed", "每台设备各自发送通知，不会遗漏"}});
    return b.take();
}

}  // namespace skerrow::guide
