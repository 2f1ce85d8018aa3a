#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

namespace {

QString key(const char* id, const char* preferred = nullptr) {
    return preferred ? guideKeyText(QLatin1String(id), QLatin1String(preferred)) : guideKeyText(QLatin1String(id));
}

}  // namespace

std::vector<GuideBlock> interfaceSection(bool chinese) {
    BodyBuilder b(chinese);
    GuideBlock picture;
    picture.kind = GuideBlockKind::windowPicture;
    picture.labels = b.texts({{"Nav", "导航栏"},
                              {"Sidebar", "侧边栏"},
                              {"Editor", "编辑器"},
                              {"Panel", "面板"},
                              {"System Area", "系统区域"},
                              {"Editor Area", "编辑区域"}});
    b.add(std::move(picture));

    GuideBlock tiles;
    tiles.kind = GuideBlockKind::infoGrid;
    tiles.tiles = {
        {QStringLiteral("list"), b.t("Activity Bar", "导航栏"),
         b.t("Library, Calendar, Tags, Topics, Graph + Vault, Center, Settings, Help",
             "笔记库、日历、标签、主题、图谱 + 切库、库中心、设置、帮助"),
         GuideColorRole::primary},
        {QStringLiteral("list"), b.t("Sidebar", "侧边栏"), b.t("Search, Notes, View modes", "搜索、笔记列表、视图切换"),
         GuideColorRole::secondary},
        {QStringLiteral("edit_note"), b.t("Editor", "编辑器"), b.t("Writing area, Toolbar", "写作区域、工具栏"),
         GuideColorRole::tertiary},
        {QStringLiteral("info_outline"), b.t("Info Panel", "信息面板"),
         b.t("Outline, Properties, Links, Templates, Page", "大纲、属性、链接、模板、页面"), GuideColorRole::outline}};
    b.add(std::move(tiles));

    b.featureCard("view_sidebar_outlined", {"Activity Bar", "导航栏（Activity Bar）"},
                  {"The narrow vertical strip on the far left is the activity bar. Its top half holds 5 dimension "
                   "icons, its bottom half the system action buttons.",
                   "最左侧的窄竖条是导航栏。上半部分是 5 个维度图标，下半部分是系统操作按钮。"});
    b.bullets({{"🔍 Library: the default view of all notes, with three list modes: title list, date tree and card grid "
                "(2 cards per row with a preview of the first paragraph; one column on narrow widths).",
                "🔍 笔记库：默认视图，显示全部笔记，有三种列表模式：标题列表、日期树和卡片网格（每行 2 张卡片，预览首段内容；窄屏时为单列）。"},
               {"📅 Calendar: notes by time, in two modes: the calendar view (a month calendar plus the notes of the "
                "chosen day) and the agenda view (reminders and tasks by time).",
                "📅 日历：按时间浏览笔记，有两种模式：日历视图（月历加所选日期的笔记）和日程视图（按时间排列的提醒和任务）。"},
               {"🏷 Tags: three sub-views: Hierarchy (parent–child DAG), Category (grouped by AI semantic colour) and "
                "Frequent (by frequency of use).",
                "🏷 标签：三个子视图：层级（父子 DAG）、分类（按 AI 语义颜色分组）和常用（按使用频率）。"},
               {"⚛ Topics: browse by AI topics, with the search bar at the top to filter; two modes: the topic board "
                "(cards grouped by topic) and the topic timeline (topics in time order).",
                "⚛ 主题：按 AI 主题浏览，顶部搜索栏可筛选；两种模式：主题看板（按主题分组的卡片）和主题时间线（按时间排列的主题）。"},
               {"📊 Graph: opens the global knowledge graph of the links between notes.",
                "📊 图谱：打开全局知识图谱，展示笔记之间的链接。"}});
    b.bullets({{"📁 Switch Vault: switch quickly to another vault; shows the current vault's name.",
                "📁 切换笔记库：快速切换到其他笔记库，并显示当前笔记库的名称。"},
               {"🗄 Vault Center: opens the maintenance centre for sync, backup, statistics and more.",
                "🗄 库中心：打开维护中心，进行同步、备份、统计等操作。"},
               {"⚙ Settings: opens the settings for editor, appearance, AI, shortcuts and more.",
                "⚙ 设置：打开编辑器、外观、AI、快捷键等设置。"},
               {"❓ Help: opens the help menu with the user guide, feature tour, shortcut cheat sheet and about. The "
                "user guide has its own search box to find sections by keyword; on mobile the contents button at the "
                "bottom right opens the section navigation.",
                "❓ 帮助：打开帮助菜单，包括用户指南、功能导览、快捷键速查和关于。用户指南自带搜索框，可按关键词查找章节；移动端点击右下角的目录按钮打开章节导航。"}});

    b.featureCard("system_update", {"Check for Updates", "检查更新"},
                  {"Help → About → Check for Updates looks for a new version on demand. When one exists, a banner at "
                   "the top of the window shows its version number and a summary of its release notes, and "
                   "\"Download\" opens the download link for your operating system. By default the app also checks by "
                   "itself every 24 hours; this can be switched off in the About dialog.",
                   "帮助 → 关于 → 检查更新 可随时检查新版本。有新版本时，窗口顶部的横幅会显示版本号和更新说明摘要，点击「前往下载」打开适用于你的操作系统的下载链接。默认情况下应用每 24 小时自动检查一次，可在关于对话框中关闭。"});

    b.featureCard("list", {"Sidebar", "侧边栏（Sidebar）"},
                  {"The sidebar, right of the activity bar, shows the search box, the focus area, the note list and "
                   "the signal panel. Its content follows the dimension chosen in the activity bar.",
                   "侧边栏位于导航栏右侧，包含搜索框、聚焦区、笔记列表和信号面板，内容随导航栏所选维度变化。"});
    b.bulletTexts(
        {b.t("Search box: filters notes by title as you type. With AI enabled it also searches by meaning and splits the "
             "results into \"Semantic Results\" and \"Keyword Results\". The ^ button beside the sort button hides or "
             "shows both the search bar and the focus area (compact mode, saves height in landscape); %1 shows it again.",
             "搜索框：输入时按标题筛选笔记。启用 AI 后还会按语义搜索，结果分为「语义结果」和「关键词结果」两组。排序按钮旁的 ^ 按钮可隐藏或显示搜索栏和聚焦区（紧凑模式，横屏时节省高度）；按 %1 可重新显示。")
             .arg(key("editor.find")),
         b.t("Focus area: below the search box, folded by default to one row with the note counts of Today / Last 7 "
             "days / Pinned. Unfolded, it filters by Today / Last 7 days / Pinned (a second click clears the filter) and "
             "lists the most recently edited notes for quick jumps. The folded or unfolded state is remembered, and "
             "hovering shows it for a moment.",
             "聚焦区：位于搜索框下方，默认折叠为一行，显示「今天 / 最近 7 天 / 已置顶」的笔记数量。展开后可按「今天 / 最近 7 天 / 已置顶」筛选（再次点击取消），并列出最近编辑的笔记以便快速跳转。折叠或展开状态会被记住，鼠标悬停时会临时显示。"),
         b.t("Filter: the filter icon beside the sort button opens or closes the filter panel at any time (time range, "
             "note type, task status, tags and more). While filters are active a badge shows how many dimensions are in "
             "effect. It works whether the focus area is folded or hidden, and is also reachable from the Command "
             "Palette (%1) by searching \"Filter\".",
             "筛选：排序按钮旁的筛选图标可随时打开或关闭筛选面板（时间范围、笔记类型、任务状态、标签等）。筛选生效时，角标显示生效的维度数量。无论聚焦区折叠还是隐藏都可使用，也可在命令面板（%1）中搜索「筛选」打开。")
             .arg(key("help.commandPalette")),
         b.t("View switching: each dimension has view-mode buttons at the top (title list ↔ date tree ↔ card grid), and "
             "the last choice per dimension is remembered. The card grid shows magazine-cover cards, 2 per row, whose "
             "cover renders the note's first page: title, subtitle, abstract, author and tags, styled by the note's "
             "header preset (default / classic / minimal / magazine / newspaper / academic). The card body renders every "
             "block type: rich-text spans, lists, to-dos, quotes, code blocks, tables (as a mini grid), LaTeX formulas, "
             "collapsible sections, note references, raw Markdown, images, whiteboards, drawings and Mermaid diagrams "
             "(shown when the editor rendered them before, else a box with the source). The cover image keeps the "
             "editor preset's aspect (magazine 3.6:1, newspaper 4.5:1); a paper-coloured masthead at the bottom shows "
             "the note kind, pin and lock badges and the modified time. Encrypted (NP-locked) notes show only a lock "
             "placeholder and are not decrypted. The grid drops to one column when the sidebar is narrower than 280px. "
             "Thumbnails follow each note's paper, ink and font settings, are cached encrypted on the device and are "
             "left out of WebDAV sync.",
             "视图切换：每个维度顶部都有视图模式按钮（标题列表 ↔ 日期树 ↔ 卡片网格），每个维度会记住上次的选择。卡片网格以杂志封面式卡片展示，每行 2 张，封面渲染笔记首页：标题、副标题、摘要、作者和标签，样式跟随笔记的页眉预设（默认 / 经典 / 极简 / 杂志 / 报纸 / 学术）。卡片正文可渲染所有块类型：富文本样式、列表、待办、引用、代码块、表格（迷你网格）、LaTeX 公式、折叠块、笔记引用、原始 Markdown、图片、白板、画板和 Mermaid 图表（编辑器渲染过时显示图表，否则显示源码框）。封面图保持编辑器预设的比例（杂志 3.6:1，报纸 4.5:1）；底部纸色刊头显示笔记类型、置顶和加密标记以及修改时间。加密（NP 锁定）笔记只显示锁形占位，不会被解密。侧边栏窄于 280px 时网格变为单列。缩略图跟随每篇笔记的纸色、墨色和字体设置，在设备上加密缓存，不参与 WebDAV 同步。"),
         b.t("Sorting: in Library by modified time, created time, title, reminder time or file size (notes with "
             "reminders first, ascending; file size largest first); in Tags by name, usage count, created time or "
             "custom order.",
             "排序：笔记库可按修改时间、创建时间、标题、提醒时间或文件大小排序（有提醒的笔记在前，升序；文件大小从大到小）；标签可按名称、使用次数、创建时间或自定义顺序排序。"),
         b.t("Note list: a click opens a note, Ctrl+Click opens it in a new tab; right-click opens the context menu "
             "(rename, delete, copy, export, ...).",
             "笔记列表：单击打开笔记，Ctrl+单击在新标签页打开；右键打开上下文菜单（重命名、删除、复制、导出等）。")});

    b.featureCard("health_and_safety", {"Signal Panel", "信号面板"},
                  {"The signal panel at the bottom of the sidebar shows the system state in three icons of equal size, "
                   "from left to right:",
                   "侧边栏底部的信号面板用三个等大的图标显示系统状态，从左到右依次为："});
    b.bullets({{"System: green = ready, red = error, blue = syncing, orange = saving.",
                "系统：绿色 = 就绪，红色 = 错误，蓝色 = 同步中，橙色 = 保存中。"},
               {"☁ Cloud Sync: a click opens the sync page of the maintenance centre (enable sync, see status, resolve "
                "conflicts); its colour reflects sync health.",
                "☁ 云同步：点击打开维护中心的同步页（启用同步、查看状态、解决冲突）；颜色反映同步健康状况。"},
               {"🔔 Reminders: a click jumps to the agenda view; highlighted when something is pending; hovering shows "
                "the breakdown (note reminders / overdue tasks / standalone reminders); the count shows in the "
                "statistics area.",
                "🔔 提醒：点击跳转到日程视图；有待处理事项时高亮；悬停显示明细（笔记提醒 / 逾期任务 / 独立提醒）；数量显示在统计区。"}});
    b.tipText(b.t("%1 folds or unfolds the sidebar.", "%1 折叠或展开侧边栏。").arg(key("view.toggleSidebar", "Ctrl+Shift+B")));

    b.featureCard("dashboard", {"Multi-Tab", "多标签页"},
                  {"Several notes can be open at once and are switched through the tab bar; each tab's background "
                   "colour is the paper colour of its note.",
                   "可以同时打开多篇笔记，通过标签栏切换；每个标签页的背景色是其笔记的纸色。"});
    b.bulletTexts(
        {b.t("New note: the + button at the end of the tab bar, or %1.", "新建笔记：标签栏末尾的 + 按钮，或 %1。")
             .arg(key("file.newNote")),
         b.t("Open note: click in the list, or Ctrl+click to open in a new tab.", "打开笔记：在列表中单击，或 Ctrl+单击在新标签页打开。"),
         b.t("Switch tabs: click a tab, or cycle with %1 / %2.", "切换标签：点击标签，或用 %1 / %2 循环切换。")
             .arg(key("tab.next"), key("tab.previous")),
         b.t("Close tab: the × on the tab, %1, or a middle click.", "关闭标签：点击标签上的 ×、按 %1，或鼠标中键单击。")
             .arg(key("tab.close")),
         b.t("Reorder: long-press a tab and drag it left or right; dragging it up or down out of the tab bar tears it "
             "off into a separate window (desktop).",
             "排序：长按标签左右拖动；向上或向下拖出标签栏可将其拆分为独立窗口（桌面端）。"),
         b.t("Right-click menu: close current, close others, close to the right, pop out as window.",
             "右键菜单：关闭当前、关闭其他、关闭右侧、弹出为窗口。")});
    b.tip({"A dot (●) marks tabs with unsaved changes.", "圆点（●）标记有未保存更改的标签页。"});

    b.featureCard("checklist", {"Multi-Select & Batch Operations", "多选与批量操作"},
                  {"Notes can be handled in bulk: select, pin, tag, export, delete.",
                   "可以批量处理笔记：选择、置顶、加标签、导出、删除。"});
    b.bullets({{"Enter multi-select: long-press any note (desktop), or Ctrl+Click to add a note directly.",
                "进入多选：长按任意笔记（桌面端），或 Ctrl+单击直接加入选择。"},
               {"Drag select: in multi-select mode, press and drag across notes to select them; dragging over selected "
                "notes deselects them.",
                "拖动选择：多选模式下按住并拖过笔记即可选中；拖过已选中的笔记则取消选中。"},
               {"Range select: Shift+Click selects every note between two points.", "范围选择：Shift+单击选中两点之间的所有笔记。"},
               {"Toolbar actions: Select All, Invert Selection (↔ button), Pin, Tag, Export, Delete.",
                "工具栏操作：全选、反选（↔ 按钮）、置顶、加标签、导出、删除。"},
               {"Tag view: right-click a tag → \"Select notes under this tag\" to enter multi-select, or \"Delete notes "
                "under this tag\" for bulk clean-up.",
                "标签视图：右键标签 →「选中此标签下的笔记」进入多选，或「删除此标签下的笔记」批量清理。"},
               {"Batch cross-vault transfer: select several notes, right-click → \"Move to Vault (N)\" / \"Copy to "
                "Vault (N)\"; the target vault's password is entered once for the whole batch, and a failure on one "
                "note does not stop the others.",
                "批量跨库转移：选中多篇笔记，右键 →「移动到笔记库 (N)」/「复制到笔记库 (N)」；目标笔记库的密码整批只需输入一次，单篇失败不影响其他笔记。"}});

    b.featureCard("dashboard_customize_outlined", {"Right Toolbox", "右侧工具箱（Toolbox）"},
                  {"A capsule-shaped handle sits on the editor's right edge: its top zone opens the toolbox, its bottom "
                   "zone opens AI Assistant (present when AI is available). Hovering reveals icon hints, a click opens. "
                   "The toolbox panel has 5 tabs, switched by icons at its top.",
                   "编辑器右边缘有一个胶囊形手柄：上半区打开工具箱，下半区打开 AI 助手（AI 可用时显示）。悬停显示图标提示，单击打开。工具箱面板有 5 个标签页，通过顶部图标切换。"});
    b.bullets({{"≡ Outline: the heading tree (H1–H6) of the current note, click to jump; it also lists the task items, "
                "for moving through long documents.",
                "≡ 大纲：当前笔记的标题树（H1–H6），点击跳转；也列出任务项，方便在长文档中导航。"},
               {"ℹ Properties: view and edit the note's metadata: note kind (note / task / project / meeting / "
                "reference / journal), tags, created and modified dates, word count, file size; task notes also have a "
                "due date and reminders; a button at the bottom opens version history.",
                "ℹ 属性：查看和编辑笔记元数据：笔记类型（笔记 / 任务 / 项目 / 会议 / 参考 / 日记）、标签、创建和修改日期、字数、文件大小；任务笔记还有截止日期和提醒；底部按钮打开版本历史。"},
               {"🔗 Links: four segments shown as a bar of icon-plus-count pills: incoming (who references this note), "
                "outgoing (what it references), unlinked mentions (turned into a WikiLink with one click) and related "
                "(AI semantic recommendations); hovering an icon shows the segment's name.",
                "🔗 链接：四个分段以「图标 + 数量」胶囊条展示：入链（谁引用了本笔记）、出链（本笔记引用了什么）、未链接提及（一键转为 WikiLink）和相关（AI 语义推荐）；悬停图标显示分段名称。"},
               {"📋 Templates: inserts static template snippets (meeting notes, journal, project plan, ...), with an "
                "entry link to the AI smart templates at the top.",
                "📋 模板：插入静态模板片段（会议记录、日记、项目计划等），顶部有进入 AI 智能模板的入口。"},
               {"📄 Page: the style centre with the segments Presets, Header, Paper and Text; see the \"Note Style\" "
                "section.",
                "📄 页面：样式中心，包含预设、页眉、纸张和文字分段；详见「笔记样式」一节。"}});

    b.featureCard("expand_more", {"Note Context Menu", "笔记右键菜单"},
                  {"Right-click any note in the list for the common operations.", "在列表中右键任意笔记即可使用常用操作。"});
    b.bulletTexts(
        {b.t("Open in New Window: the note pops out into its own editor window (desktop).",
             "在新窗口打开：笔记弹出到独立的编辑器窗口（桌面端）。"),
         b.t("Pin / Unpin: pinned notes always show at the top of the list.", "置顶 / 取消置顶：置顶的笔记始终显示在列表顶部。"),
         b.t("Rename (%1): edit the note title in place.", "重命名（%1）：就地编辑笔记标题。").arg(key("list.rename")),
         b.t("Edit Tags: opens the tag editor panel to add or remove tags.", "编辑标签：打开标签编辑面板，添加或移除标签。"),
         b.t("Set Reminder: create or edit a reminder linked to the note.", "设置提醒：创建或编辑与笔记关联的提醒。"),
         b.t("Copy Internal Link (%1): copies the note's WikiLink to the clipboard for pasting into other notes.",
             "复制内部链接（%1）：将笔记的 WikiLink 复制到剪贴板，可粘贴到其他笔记。")
             .arg(key("list.copyLink")),
         b.t("Version History: the auto-saved snapshots, compare and restore.", "版本历史：自动保存的快照，可对比和恢复。"),
         b.t("Move to Vault: moves the note to a target vault, keeping its tags and creation date. The target comes "
             "from the recent list or through \"Browse other location...\"; the chosen folder must already be a vault, "
             "else the dialog shows a validation message and its confirm button stays disabled.",
             "移动到笔记库：将笔记移动到目标笔记库，保留标签和创建日期。目标可从最近列表中选择，或通过「浏览其他位置...」选择；所选文件夹必须已是笔记库，否则对话框会显示校验提示，确认按钮保持禁用。"),
         b.t("Copy to Vault: copies the note to a target vault (the creation date is preserved by default; unticking "
             "the option in the dialog resets it to now).",
             "复制到笔记库：将笔记复制到目标笔记库（默认保留创建日期；取消勾选对话框中的选项则重置为当前时间）。"),
         b.t("Move to Trash: deletes the note (restorable from Vault Center → Trash).", "移到回收站：删除笔记（可在 库中心 → 回收站 恢复）。")});

    b.featureCard("devices", {"Editor Context Menu", "编辑器右键菜单"},
                  {"A right-click in the editor opens the context menu, grouped by frequency of use (on mobile the "
                   "keyboard accessory toolbar offers the same functions):",
                   "在编辑器中右键打开上下文菜单，按使用频率分组（移动端的键盘辅助工具栏提供相同功能）："});
    b.bullets({{"Cut / Copy / Paste / Paste Plain: the common clipboard operations, at the top.",
                "剪切 / 复制 / 粘贴 / 纯文本粘贴：常用剪贴板操作，位于顶部。"},
               {"Format ▶: bold, italic, highlight, text colour, font size and other inline formats.",
                "格式 ▶：粗体、斜体、高亮、文字颜色、字号等行内格式。"},
               {"Paragraph ▶: heading levels, list types, quotes, collapsible blocks, text alignment (left / center / "
                "right / justify) and other paragraph formats.",
                "段落 ▶：标题级别、列表类型、引用、折叠块、文本对齐（左 / 中 / 右 / 两端）等段落格式。"},
               {"Insert ▶: symbols, formulas, images, tables, links, attachments, code blocks, diagrams.",
                "插入 ▶：符号、公式、图片、表格、链接、附件、代码块、图表。"},
               {"AI Operations ▶: continue, rewrite, translate, summarize, explain and other AI writing aids (AI must "
                "be enabled).",
                "AI 操作 ▶：续写、改写、翻译、总结、解释等 AI 写作辅助（需启用 AI）。"},
               {"Find & Replace / Print / Export / Version History: document-level operations.",
                "查找替换 / 打印 / 导出 / 版本历史：文档级操作。"},
               {"In preview, right-clicking a whiteboard, drawing canvas, diagram or image opens its own menu (edit, "
                "align, export, delete); deleting asks for confirmation.",
                "预览状态下右键白板、画板、图表或图片会打开各自的菜单（编辑、对齐、导出、删除）；删除前会确认。"}});

    b.add([&] {
        GuideBlock c;
        c.kind = GuideBlockKind::featureCard;
        c.icon = QStringLiteral("fullscreen");
        c.title = b.t("Focus Mode", "专注模式");
        const QString f11 = key("view.toggleFocusMode", "F11");
        c.text = b.t("%1 enters focus mode, which hides the sidebar, the navigation bar and the toolbox and shows only "
                     "the editor, full screen; %1 again leaves it.",
                     "按 %1 进入专注模式，隐藏侧边栏、导航栏和工具箱，全屏只显示编辑器；再按 %1 退出。")
                     .arg(f11);
        return c;
    }());
    b.featureCard("text_fields", {"Footer Status Bar", "底部状态条"},
                  {"A discreet footer at the editor's bottom right shows the note's word count and scroll position, "
                   "with details on hover; it can be switched off in Settings → Editor.",
                   "编辑器右下角的低调状态条显示笔记字数和滚动位置，悬停查看详情；可在 设置 → 编辑器 中关闭。"});
    b.featureCard("preview", {"Multi-Window Editing", "多窗口编辑"},
                  {"Right-click a note → \"Open in New Window\", or drag a tab out of the tab bar, to pop the note out "
                   "into its own window; every window has its own editor, for side-by-side editing.",
                   "右键笔记 →「在新窗口打开」，或将标签拖出标签栏，即可把笔记弹出到独立窗口；每个窗口都有自己的编辑器，方便并排编辑。"});

    b.featureCard("smartphone", {"Mobile Experience", "移动端体验"},
                  {"On phones and small screens the interface switches to a layout made for touch.",
                   "在手机和小屏设备上，界面切换为专为触控设计的布局：底部导航栏、滑动切换的侧边栏面板和笔记卡片列表。"});
    b.bullets({{"Bottom nav bar: Library, Calendar, Tags, Topics, More; all five open full-screen sidebar panels, the "
                "chosen one highlighted, with haptic feedback. The New Note button sits beside the search bar and, when "
                "tapped, closes the sidebar and opens the editor.",
                "底部导航栏：笔记库、日历、标签、主题、更多；五个按钮都打开全屏侧边栏面板，所选项高亮并有触感反馈。新建笔记按钮位于搜索栏旁，点击后关闭侧边栏并打开编辑器。"},
               {"Dimension switching: the bottom bar reaches the four dimensions Library, Calendar, Tags and Topics "
                "directly; the top is left to the search bar and the view-mode tabs.",
                "维度切换：底部栏可直接进入笔记库、日历、标签和主题四个维度；顶部留给搜索栏和视图模式标签。"},
               {"Swipe navigation: swiping right from the left edge opens the note list over a translucent scrim with a "
                "sidebar shadow; tapping the scrim or swiping left closes it; swiping left from the right edge opens "
                "the toolbox.",
                "滑动导航：从左边缘向右滑动，在半透明遮罩上打开带阴影的笔记列表；点击遮罩或向左滑动关闭；从右边缘向左滑动打开工具箱。"},
               {"Note cards: the active note has a left accent bar in the primary colour, tags have coloured dots, "
                "timestamps a clock icon.",
                "笔记卡片：当前笔记左侧有主题色强调条，标签带彩色圆点，时间戳带时钟图标。"},
               {"Swipe actions: swiping a note left moves it to the trash (with confirmation), swiping right pins or "
                "unpins it.",
                "滑动操作：向左滑动笔记移到回收站（需确认），向右滑动置顶或取消置顶。"},
               {"More panel: a full-screen panel with the current vault's card (with a \"Current\" badge), a quick-switch "
                "entry for the most recent other vault (the current vault never shows in the recent list), open and "
                "create vault buttons, then the view entries (Graph, Toolbox) and the feature entries (Vault Center, "
                "Settings, Focus Mode, Help, About).",
                "更多面板：全屏面板，包含当前笔记库卡片（带「当前」标记）、最近使用的其他笔记库的快速切换入口（当前笔记库不会出现在最近列表中）、打开和新建笔记库按钮，以及视图入口（图谱、工具箱）和功能入口（库中心、设置、专注模式、帮助、关于）。"},
               {"Keyboard toolbar: a full-width bar above the keyboard with heading, lists, quote, insert (+), version "
                "history, more (...) and a button that dismisses the keyboard; + opens a grouped insert panel (text & "
                "inline / blocks / embedded canvas / decorations; \"Math Formula\" opens the LaTeX formula panel). "
                "\"Hide Toolbar\" in the more menu hides the bar and Settings → Editor brings it back; in landscape it "
                "spans the full screen width.",
                "键盘工具栏：键盘上方的通栏工具栏，包含标题、列表、引用、插入（+）、版本历史、更多（...）和收起键盘按钮；+ 打开分组插入面板（文本与行内 / 块 / 嵌入画布 / 装饰；「数学公式」打开 LaTeX 公式面板）。更多菜单中的「隐藏工具栏」可隐藏该栏，在 设置 → 编辑器 中可恢复；横屏时占满屏幕宽度。"},
               {"Touch gestures: tap places the cursor, long-press selects a word, dragging extends the selection, as "
                "the operating system does; a circular magnifier helps while drag-selecting. Lifting the finger shows "
                "the formatting toolbar (bold, italic, highlight, text colour, alignment, ...), placed far enough from "
                "the selection not to cover it. A long-press on an empty area shows a quick edit menu as a vertical "
                "list (cut, copy, paste, paste plain, select all; cut and copy only when text is selected).",
                "触控手势：与系统一致，轻点定位光标，长按选词，拖动扩展选区；拖选时有圆形放大镜辅助。抬起手指后显示格式工具栏（粗体、斜体、高亮、文字颜色、对齐等），位置避开选区不遮挡。在空白处长按显示竖排快捷编辑菜单（剪切、复制、粘贴、纯文本粘贴、全选；仅在选中文字时显示剪切和复制）。"},
               {"Metadata actions: the ··· button at the end of the metadata row under the title opens the note "
                "actions (lock or unlock, creation date, pin); the title has the whole row to itself. On mobile at most "
                "2 tags show (3 on desktop) and long tag names end in an ellipsis.",
                "元数据操作：标题下方元数据行末尾的 ··· 按钮打开笔记操作（加锁或解锁、创建日期、置顶）；标题独占一整行。移动端最多显示 2 个标签（桌面端 3 个），过长的标签名以省略号结尾。"},
               {"Landscape phone: turned to landscape, the five navigation buttons (Library, Calendar, Tags, Topics, "
                "More) move from the bottom to the left edge and work as before, and the editor's top and bottom "
                "margins tighten; on phones the AI assistant is a floating button at the bottom right.",
                "横屏手机：横屏时五个导航按钮（笔记库、日历、标签、主题、更多）从底部移到左边缘，功能不变，编辑器上下边距收紧；手机上 AI 助手是右下角的悬浮按钮。"},
               {"Enlarged signal icons: on narrow screens the sync, reminder and other signal icons of the status bar "
                "are enlarged (16px) to be easy to tap and read.",
                "放大的信号图标：窄屏上状态栏的同步、提醒等信号图标放大到 16px，便于点击和辨认。"},
               {"Smart punctuation control: iOS and macOS turn straight quotes and dashes into typographic ones (' → ‘, "
                "\" → “, -- → —); if you prefer plain ASCII punctuation, switch this off in Settings → Editor → Smart "
                "Punctuation.",
                "智能标点控制：iOS 和 macOS 会把直引号和连字符转换为排版符号（' → ‘，\" → “，-- → —）；偏好纯 ASCII 标点的用户可在 设置 → 编辑器 → 智能标点 中关闭。"},
               {"Full-screen forms: on phones, pages with several inputs such as \"Create Vault\", \"Unlock Vault\" and "
                "\"Cloud Sync Wizard\" open full screen; the main action (\"Create\", \"Unlock\", \"Next\") always "
                "floats above the keyboard, the focused input scrolls into view, and a soft gradient at the bottom "
                "hints at more content below.",
                "全屏表单：手机上「新建库」「解锁库」「云同步向导」等多输入页面以全屏打开；主操作（「创建」「解锁」「下一步」）始终浮在键盘上方，聚焦的输入框自动滚动到可见位置，底部柔和的渐变提示下方还有内容。"}});

    b.featureCard("devices", {"iPad Experience", "iPad 体验"},
                  {"On iPad the sidebar hides itself to give the editor the most room; tapping an icon of the left icon "
                   "strip slides the sidebar out over the editor.",
                   "在 iPad 上侧边栏会自动隐藏，把最大空间留给编辑器；点击左侧图标条中的图标，侧边栏会滑出覆盖在编辑器上。"});
    b.bulletTexts(
        {b.t("Note list: tap Library, Calendar, Tags or Topics on the left; the same icon again, or a tap on the editor, "
             "closes it.",
             "笔记列表：点击左侧的笔记库、日历、标签或主题；再次点击同一图标或点击编辑器即可关闭。"),
         b.t("Tapping a note in the sidebar closes the sidebar by itself.", "在侧边栏中点击笔记后，侧边栏会自动关闭。"),
         b.t("Pinned sidebar: on a larger iPad in landscape the sidebar becomes pinned and its width is changed by "
             "dragging the divider; back in portrait it hides itself again.",
             "固定侧边栏：大尺寸 iPad 横屏时侧边栏会固定显示，拖动分隔线可调整宽度；回到竖屏后再次自动隐藏。"),
         b.t("External keyboard: Esc closes the sidebar overlay; %1 toggles the sidebar in any mode.",
             "外接键盘：Esc 关闭侧边栏浮层；%1 在任何模式下切换侧边栏。")
             .arg(key("view.toggleSidebar", "Ctrl+Shift+B")),
         b.t("Long-press anywhere in the editor opens the same full menu as a right-click on a computer (Cut, Copy, "
             "Paste, Format, Insert, AI, ...).",
             "在编辑器任意位置长按，打开与电脑右键相同的完整菜单（剪切、复制、粘贴、格式、插入、AI 等）。"),
         b.t("Toolbox: swipe from the right edge of the screen toward the left; with a keyboard, %1 toggles it.",
             "工具箱：从屏幕右边缘向左滑动；使用键盘时按 %1 切换。")
             .arg(key("view.toggleToolbox")),
         b.t("The format toolbar at the top of the editor shows on iPad as on desktop (bold, lists, tables, canvas, "
             "...); it can be hidden in Settings.",
             "编辑器顶部的格式工具栏在 iPad 上与桌面端一致（粗体、列表、表格、画布等），可在设置中隐藏。"),
         b.t("The undo and redo arrows above the on-screen keyboard work like ⌘Z / ⌘⇧Z on desktop; a three-finger swipe "
             "left undoes, right redoes.",
             "屏幕键盘上方的撤销和重做箭头与桌面端的 ⌘Z / ⌘⇧Z 相同；三指左滑撤销，右滑重做。")});

    b.featureCard("backup", {"Layout State Restore", "布局状态恢复"},
                  {"When the app is opened again the interface returns to its last layout: sidebar unfolded or folded "
                   "and its width, toolbox open or closed and its active tab; on mobile too (back to the note list, or "
                   "straight into the editor).",
                   "再次打开应用时，界面会恢复到上次的布局：侧边栏展开或折叠及其宽度、工具箱打开或关闭及当前标签页；移动端同样适用（回到笔记列表，或直接进入编辑器）。"});
    return b.take();
}

}  // namespace skerrow::guide
