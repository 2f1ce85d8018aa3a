#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

std::vector<GuideBlock> tagsSection(bool chinese) {
    BodyBuilder b(chinese);
    b.paragraph({"Tags are a powerful way to organise your notes. The tag system supports hierarchies and custom "
                 "styles, so your tags can grow with your knowledge.",
                 "标签是 Skerrow Notes 中组织笔记的强大工具。标签系统支持层级结构和自定义样式，可以随你的知识一起成长。"});

    b.featureCard("label_outline", {"Adding Tags", "添加标签"},
                  {"Click the tag area above the editor. In the popup, tick existing tags or type a new name to create "
                   "a tag.",
                   "点击编辑器上方的标签区域，在弹出框中勾选已有标签，或输入新名称创建标签。"});

    b.featureCard("schema", {"Tag Center", "标签管理中心"},
                  {"The tag icon in the left navigation bar opens the tag center, where all tags are managed in one "
                   "place in four views: Tree, Card, Cloud and List.",
                   "点击左侧导航栏的标签图标打开标签管理中心，在一处集中管理所有标签，提供树形、卡片、词云、列表四种视图。"});
    b.detailBox({{"Add New — create a tag with its own style", "新建标签 — 创建带有独立样式的标签"},
                 {"Merge Tags — merge several tags into one, with automatic duplicate detection",
                  "合并标签 — 将多个标签合并为一个，支持自动检测重复"},
                 {"Import/Export — manage tag data in bulk", "导入/导出 — 批量管理标签数据"},
                 {"Recycle Bin — restore deleted tags", "回收站 — 恢复已删除的标签"}});

    b.featureCard("auto_awesome", {"Smart Tag Classification", "智能标签分类"},
                  {"In the facet view, \"Smart Classify\" lets the AI sort your tag library into natural domains such "
                   "as software development, book notes or health. You can preview and adjust the result before "
                   "applying it; an offline rule-based classification is available as well.",
                   "在分类视图中，「智能分类」让 AI 把标签库整理成自然的领域，例如软件开发、读书笔记、健康。应用前可以预览并调整结果；"
                   "也提供离线的规则分类。"});
    b.detailBox({{"Dynamic domains — the AI finds 3 to 15 natural domains instead of fixed categories",
                  "动态领域 — AI 自动发现 3 到 15 个自然领域，而不是固定分类"},
                 {"Offline fallback — without AI, tag co-occurrence and keyword rules do the classification",
                  "离线兜底 — 没有 AI 时，按标签共现和关键词规则分类"},
                 {"Editable — double-click a domain name to rename it; drag tags between domains",
                  "可编辑 — 双击领域名称重命名，在领域之间拖动标签"},
                 {"AI audit — say \"optimize my tag system\" in the AI chat to get merge, clean-up and optimisation "
                  "suggestions",
                  "AI 审查 — 在 AI 对话中说「帮我优化标签体系」，获得合并、清理和优化建议"}});

    b.featureCard("account_tree_outlined", {"Tag Hierarchy", "标签层级"},
                  {"A tag can \"belong to\" several parent tags, a parent tag \"includes\" its child tags, and a tag "
                   "without a parent is a \"top-level tag\".",
                   "一个标签可以「归属」于多个父标签，父标签「包含」子标签，没有父标签的标签是「顶级标签」。"});
    b.detailBox({{"Plain drag moves a tag up or down; an insertion line shows the target position",
                  "直接拖动可上下移动标签，插入线会显示目标位置"},
                 {"Ctrl/Cmd + drag sets a parent-child relation; the target is highlighted",
                  "Ctrl/Cmd + 拖动可设置父子关系，目标会高亮显示"},
                 {"Dropping on the empty area at the top makes the tag top-level", "拖到顶部空白区域，标签即成为顶级标签"},
                 {"Right-click → \"Set Membership\" opens a popup for choosing several parents",
                  "右键 →「设置所属」打开弹出框，可选择多个父标签"},
                 {"On mobile, long-press and drag to reorder; parent-child relations are set from the context menu",
                  "在移动端长按并拖动可排序，父子关系通过上下文菜单设置"}});

    b.featureCard("sort", {"Tag Sorting", "标签排序"},
                  {"The sidebar's tag tree has 4 sort modes, switched with the sort button at the top right of the "
                   "tree: Name (alphabetical), Usage (most notes first), Created (oldest first) and Custom (manual "
                   "order). Tags can also be dragged into order.",
                   "侧边栏的标签树有 4 种排序方式，通过树右上角的排序按钮切换：名称（按字母）、使用量（笔记最多的在前）、"
                   "创建时间（最早的在前）和自定义（手动排序）。标签也可以直接拖动排序。"});
    b.detailBox({{"Dragging a tag above or below another repositions it and switches the tree to Custom sort "
                  "automatically",
                  "把标签拖到另一个标签的上方或下方即可调整位置，标签树会自动切换为自定义排序"},
                 {"On desktop, Ctrl/Cmd + drag sets parent-child relations; on mobile dragging is off (it would "
                  "conflict with scrolling) and the long-press menu reorders and sets parents",
                  "桌面端 Ctrl/Cmd + 拖动设置父子关系；移动端关闭拖动（避免与滚动冲突），通过长按菜单排序和设置父标签"},
                 {"Exact order: right-click a tag → \"Set Sort Order\"; lower numbers come first",
                  "精确排序：右键点击标签 →「设置排序序号」，数字越小越靠前"},
                 {"The sort choice is saved automatically and still applies at the next start",
                  "排序方式自动保存，下次启动依然有效"}});

    b.featureCard("palette_outlined", {"Tag Styles", "标签样式"},
                  {"Each tag has a colour, a variant (filled / outlined / soft / ghost / glass / gradient) and an icon "
                   "(more than 90 built-in icons plus 32 emojis). 20 built-in presets come in three series: Minimal, "
                   "Gradient and Emoji.",
                   "每个标签都有颜色、样式变体（实心 / 边框 / 柔和 / 透明 / 磨砂玻璃 / 渐变）和图标（90 多个内置图标和 32 个 "
                   "Emoji）。20 个内置预设分为三个系列：极简、渐变和 Emoji。"});
    b.steps({{"Right-click a tag in the tag center and choose \"Edit Style\"", "在标签管理中心右键点击标签，选择「编辑样式」"},
             {"Pick the colour, variant and icon, or click a preset to apply it at once",
              "选择颜色、变体和图标，或点击预设一键应用"},
             {"Optionally add aliases and descriptions; they help search", "可选：添加别名和描述，便于搜索"}});
    b.heading({"Preset Series", "预设系列"}, 13);
    b.detailBox({{"Minimal — Reading, Meeting, Code, In Progress: clean and soft", "极简系列 — 阅读、会议、代码、进行中：简洁柔和"},
                 {"Gradient — Ocean, Sunset, Forest, Aurora: gradient colours", "渐变系列 — 海洋、日落、森林、极光：渐变配色"},
                 {"Emoji — Journal 📝, Favorite ❤️, Travel ✈️, Inspiration 💡",
                  "Emoji 系列 — 日记 📝、收藏 ❤️、旅行 ✈️、灵感板 💡"}});

    b.featureCard("auto_fix_high", {"Dynamic Styles", "动态样式"},
                  {"Tags change their look with the context. The rules are set on the \"Rules\" tab of the style "
                   "editor; there are three kinds.",
                   "标签会根据上下文改变外观。规则在样式编辑器的「规则」标签页中设置，共有三种。"});
    b.detailBox({{"Time rules — as a note's deadline approaches, its tags change colour and pulse",
                  "时间规则 — 笔记截止日期临近时，标签会变色并闪动"},
                 {"State rules — when a note is completed, its tags fade and are struck through",
                  "状态规则 — 笔记完成后，标签变淡并加删除线"},
                 {"Hierarchy rules — child tags inherit the parent's colour, a little darker at each level",
                  "层级规则 — 子标签继承父标签的颜色，每深一层颜色更深"}});

    b.featureCard("account_tree", {"Merge Tags", "合并标签"},
                  {"Several tags become one. \"Detect Duplicates\" in the merge wizard finds tags whose names differ "
                   "only in letter case or small spelling variants, such as flutter, Flutter and FLUTTER.",
                   "将多个标签合并为一个。合并向导中的「检测重复」会找出名称只有大小写或写法略有不同的标签，"
                   "例如 flutter、Flutter 和 FLUTTER。"});
    b.steps({{"Click \"Merge Tags\" in the sidebar of the tag center", "在标签管理中心的侧栏点击「合并标签」"},
             {"Click \"Detect Duplicates\" to find duplicates, or choose the source tags by hand",
              "点击「检测重复」自动查找重复标签，或手动选择源标签"},
             {"Choose the target tag (the one that is kept); after you confirm, the tags of all notes are updated "
              "automatically",
              "选择目标标签（保留的那个），确认后所有笔记的标签会自动更新"}});

    b.featureCard("insights", {"Smart Tag View", "标签智能视图"},
                  {"The \"Frequent\" view of the tag sidebar has four parts: Tag Insights, Recent, Hot Tags and "
                   "Recommendations. Clicking a tag expands a preview of its notes.",
                   "标签侧栏的「常用」视图分为四部分：标签洞察、最近使用、高频标签、推荐探索。点击标签可展开其笔记预览。"});
    b.detailBox({{"Tag Insights — finds untagged notes, dormant tags (tags with notes but no recent use) and pairs of "
                  "strongly overlapping tags",
                  "标签洞察 — 找出未打标签的笔记、休眠标签（有笔记但最近未使用）和高度重叠的标签对"},
                 {"Recently Used — tags by recency, to return to your last working context",
                  "最近使用 — 按使用时间排列，快速回到上次的工作上下文"},
                 {"Frequently Used — your most used tags, with frequency bars", "高频标签 — 最常用的标签，附使用频率条"},
                 {"Recommendations — overlooked tags that hold many notes", "推荐探索 — 被忽略但包含很多笔记的标签"},
                 {"Note Preview — clicking a tag expands its 5 most recent notes in place; clicking a note title "
                  "opens the note",
                  "笔记预览 — 点击标签就地展开最近的 5 篇笔记，点击笔记标题即可打开"}});

    b.featureCard("auto_awesome", {"Smart Tag Recommendations", "智能标签推荐"},
                  {"Recommendations come from the AI and from a rule engine. The rule engine works without AI, and "
                   "every recommendation shows its source badge, AI or RULE.",
                   "标签推荐来自 AI 和规则引擎。规则引擎无需 AI 即可工作，每条推荐都会显示来源徽标：AI 或 RULE。"});
    b.detailBox({{"Dual engine — the AI analyses meaning; the rule engine matches keywords, names from the tag "
                  "library, document structure and tag co-occurrence statistics",
                  "双引擎 — AI 分析语义；规则引擎匹配关键词、标签库中的名称、文档结构和标签共现统计"},
                 {"Source badges — a purple AI badge or a teal RULE badge beside each suggestion",
                  "来源徽标 — 每条建议旁显示紫色的 AI 徽标或青色的 RULE 徽标"},
                 {"Local models — simplified prompts and tolerant parsing raise the success rate with local AI models "
                  "(for example Ollama)",
                  "本地模型 — 针对本地 AI 模型（例如 Ollama）使用简化提示词和宽松解析，提高成功率"},
                 {"Tag popover — clicking the tag area below the editor title loads suggestions automatically",
                  "标签弹出框 — 点击编辑器标题下方的标签区域，会自动加载推荐"},
                 {"AI assistant — \"Suggest Tags\" under \"More\" shows each suggestion as a clickable chip with "
                  "confirm ✓ and reject ✕ buttons",
                  "AI 助手 —「更多」中的「推荐标签」把每条建议显示为可点击的标签，带确认 ✓ 和拒绝 ✕ 按钮"},
                 {"AI assistant — \"Suggest Title\" under \"More\" shows suggested titles as buttons; clicking one "
                  "applies it to the note",
                  "AI 助手 —「更多」中的「优化标题」把建议标题显示为按钮，点击即应用到笔记"},
                 {"Smart tag bubble — after 8 seconds of editing a new untagged note, a suggestion bubble pops up at "
                  "the bottom right",
                  "智能标签气泡 — 编辑未打标签的新笔记 8 秒后，右下角会弹出推荐气泡"},
                 {"Tag center — the \"AI Tag Recommendations\" tool analyses untagged notes in bulk and shows tag "
                  "chips to select and confirm one by one",
                  "标签管理中心 —「AI 标签推荐」工具批量分析未打标签的笔记，显示可逐个选择并确认的标签"},
                 {"Tag graph — AI tags carry a ✨ mark; right-click to confirm one as a regular tag or remove it",
                  "标签图谱 — AI 标签带有 ✨ 标记，右键可确认为正式标签或移除"}});

    b.featureCard(
        "schema", {"Tag Map", "标签图谱"},
        {"\"Tag Map\" at the top of the knowledge graph panel draws the tag hierarchy and its relations. The width of "
         "each layer follows the viewport, nodes are centred and overlaps are removed in repeated passes. Each tag "
         "chip has a note-count badge at its top right; a parent's count is cumulative over all its descendant tags, "
         "and each note is counted once. A small dot at the bottom right marks a tag with several parents. Orphan "
         "tags (no parent, child or inferred edge) get an area of their own below the main tree. The toolbar matches "
         "the note graph's: tag count, Tree/Free layout toggle, search and refresh in one row. In Free mode, dragging "
         "pins nodes, the view re-centres once the simulation settles, and a \"Reset Pins\" button appears. Clicking a "
         "tag focuses it and shows related tags within 2 hops.",
         "知识图谱面板顶部的「标签图谱」展示标签的层级和关联。每层的宽度随视口自适应，节点居中，并多轮迭代消除重叠。"
         "每个标签右上角有笔记数徽标；父标签的数量是其所有后代标签的累计，每篇笔记只计一次。右下角的小圆点表示该标签有多个父标签。"
         "孤立标签（没有父标签、子标签或推断关系）单独放在主树下方的区域。工具栏与笔记图谱一致：标签数量、树形/自由布局切换、"
         "搜索和刷新在同一行。自由模式下拖动会固定节点，模拟稳定后视图自动居中，并出现「重置固定」按钮。点击标签可聚焦，"
         "并显示 2 跳以内的相关标签。"});
    b.heading({"Tree Mode", "树形模式"}, 13);
    b.detailBox({{"Click a node — focus; related tags are highlighted, including 2-hop relations",
                  "单击节点 — 聚焦，高亮相关标签（包括 2 跳关系）"},
                 {"Double-click — the note list shows that tag's notes", "双击 — 笔记列表显示该标签的笔记"},
                 {"Right-click — context menu (edit style, create sub-tag and more)",
                  "右键 — 上下文菜单（编辑样式、创建子标签等）"}});
    b.heading({"Free Mode", "自由模式"}, 13);
    b.detailBox({{"Click — focus; directly connected tags are highlighted", "单击 — 聚焦，高亮直接相连的标签"},
                 {"Drag — rearrange; the node stays pinned after release", "拖动 — 重新排列，松开后节点保持固定"},
                 {"Right-click — context menu, including unpin", "右键 — 上下文菜单，包括取消固定"}});
    b.heading({"Common Controls", "通用操作"}, 13);
    b.detailBox({{"Top toggle — switch between Tree and Free", "顶部切换 — 在树形和自由之间切换"},
                 {"Scroll wheel or pinch — zoom the canvas", "滚轮或双指捏合 — 缩放画布"},
                 {"Search icon — search tag names; matching nodes are highlighted", "搜索图标 — 搜索标签名称，匹配的节点高亮"},
                 {"Esc — leave focus mode", "Esc — 退出聚焦模式"}});
    return b.take();
}

}  // namespace skerrow::guide
