#include "config/app_settings.h"
#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

namespace {

QString key(const char* id) { return guideKeyText(QLatin1String(id)); }

// Who may write the notes on a new installation is what the settings model gives a
// settings file that does not exist yet; the guide reads it from there.
QString permissionParagraph(const BodyBuilder& b) {
    const AppSettings fresh = AppSettings::fromJson(json::Object());
    QStringList on, off;
    const struct {
        bool allowed;
        Tx name;
    } perms[] = {{fresh.aiAgentApiAllowRead, {"Read", "读取"}},
                 {fresh.aiAgentApiAllowCreate, {"Create", "创建"}},
                 {fresh.aiAgentApiAllowModify, {"Modify", "修改"}},
                 {fresh.aiAgentApiAllowDelete, {"Delete", "删除"}}};
    for (const auto& p : perms) (p.allowed ? on : off) << b.t(p.name);
    const QString sep = b.chinese() ? QStringLiteral("、") : QStringLiteral(", ");
    const bool writes = fresh.aiAgentApiAllowCreate || fresh.aiAgentApiAllowModify || fresh.aiAgentApiAllowDelete;
    QString text = b.t("Permission switches (Read / Create / Modify / Delete): a new installation turns on %1",
                       "权限开关（读取 / 创建 / 修改 / 删除）：新安装时开启的是 %1")
                       .arg(on.isEmpty() ? b.t("none of them", "无") : on.join(sep));
    if (!off.isEmpty()) text += b.t("; %1 start off", "；%1 默认关闭").arg(off.join(sep));
    text += writes ? b.t(", so AI clients can write to your notes from the start: turn off what the AI should not do "
                         "before connecting a client.",
                         "，因此 AI 客户端一开始就能写入你的笔记：连接客户端之前，请先关闭不希望 AI 执行的操作。")
                   : b.t(", so AI clients can browse and search but not write: turn on Create or Modify only when the "
                         "AI really has to write or edit notes.",
                         "，因此 AI 客户端只能浏览和搜索，不能写入：只有在确实需要 AI 写入或编辑笔记时才开启创建或修改。");
    text += b.t(" Users of an earlier installation keep their previous settings.", " 早期安装的用户保留原有设置。");
    return text;
}

}  // namespace

std::vector<GuideBlock> aiSection(bool chinese) {
    BodyBuilder b(chinese);
    const QString palette = key("help.commandPalette");
    const QString popover = key("ai.openPopover");
    const QString undo = key("editor.undo");

    b.paragraph({"Skerrow Notes has a built-in AI assistant that makes tag suggestions and summaries and helps with "
                 "writing (continue / rewrite / translate / summarize / explain). It supports a local Ollama, cloud "
                 "OpenAI-compatible services and Anthropic (Claude).",
                 "Skerrow Notes 内置 AI 助手，可推荐标签、生成摘要并辅助写作（续写 / 改写 / 翻译 / 总结 / 解释）。支持本地 Ollama、云端 OpenAI 兼容服务和 Anthropic（Claude）。"});
    b.tip({"We recommend Ollama: free, runs locally, and your data stays on the device. Download and install it from "
           "the Ollama web site, then enable AI Assistant in Settings.",
           "推荐使用 Ollama：免费、本地运行，数据不离开设备。从 Ollama 官网下载安装后，在设置中启用 AI 助手即可。"});

    b.heading({"AI Quick Access", "AI 统一入口"});
    b.paragraphText(
        b.t("The ✨ button at the end of the toolbar is the single way into AI: it opens AI Assistant for quick actions "
            "(continue writing, templates, content extraction) or to switch the AI modes (Writing Suggestions / RAG / "
            "Tag Assistant). %1 (macOS: ⌘+/) opens the same panel at any time, also in focus mode. A small AI handle (✨) "
            "on the editor's right edge toggles the AI features even when the toolbar is hidden, and is drawn in the "
            "accent colour when AI is configured and reachable, as a visible sign that AI is connected. When AI is "
            "configured, a floating AI capsule above the editor opens AI Assistant; right-click it to hide it, or turn "
            "off \"Show floating AI capsule\" in Settings → AI Assistant.",
            "工具栏末尾的 ✨ 按钮是 AI 的统一入口：打开 AI 助手使用快捷操作（续写、模板、内容提取），或切换 AI 模式（写作建议 / RAG / 标签助手）。%1（macOS：⌘+/）可随时打开同一面板，专注模式下也可用。编辑器右边缘的 AI 小手柄（✨）即使在工具栏隐藏时也能切换 AI 功能；AI 已配置且可连接时显示为强调色，直观表明 AI 已连接。配置 AI 后，编辑器上方会出现悬浮 AI 胶囊，点击打开 AI 助手；右键可隐藏，也可在 设置 → AI 助手 中关闭「显示悬浮 AI 胶囊」。")
            .arg(popover));
    b.bulletTexts(
        {b.t("Quick actions: continue writing, AI templates, extract key points / action items / outline / summary "
             "card; with text selected also rewrite, translate, summarize, explain.",
             "快捷操作：续写、AI 模板、提取要点 / 行动项 / 大纲 / 摘要卡片；选中文字时还可改写、翻译、总结、解释。"),
         b.t("AI mode toggles: Writing Suggestions (auto-complete), RAG (knowledge-enhanced), Tag Assistant (tag "
             "suggestions), switched in the panel without opening Settings.",
             "AI 模式开关：写作建议（自动补全）、RAG（知识增强）、标签助手（标签推荐），在面板中即可切换，无需打开设置。"),
         b.t("Command Palette: %1, then \"writing\", \"rag\" or \"tag\" finds the toggle commands.",
             "命令面板：按 %1，输入「writing」「rag」或「tag」即可找到切换命令。")
             .arg(palette),
         b.t("Tag management: asked in chat to \"add tags to this note\", the AI adds the tags itself through its tools "
             "instead of listing suggestions.",
             "标签管理：在对话中让 AI「给这篇笔记加标签」，AI 会通过工具直接添加标签，而不只是列出建议。"),
         b.t("Tag system audit: told \"optimize my tag system\" in chat, the AI checks the health of the tag library and "
             "suggests merging similar tags, mending the hierarchy and cleaning up orphans.",
             "标签体系审计：在对话中说「优化我的标签体系」，AI 会检查标签库的健康状况，建议合并相似标签、修复层级并清理孤立标签。"),
         b.t("Note switching: the assistant notices the change of note, and later actions work on the current note.",
             "笔记切换：助手会感知笔记的切换，之后的操作作用于当前笔记。")});
    b.bullets({{"Smart tag suggestions: the AI matches the note's content against the whole tag library and recommends "
                "existing tags first. While a new note is being edited a suggestion bubble pops up at the bottom right, "
                "accepted one by one or all at once; \"Don't show again\" turns it off for good, and Settings → AI "
                "Assistant → Suggest tags for new notes turns it on again.",
                "智能标签推荐：AI 将笔记内容与整个标签库匹配，优先推荐已有标签。编辑新笔记时右下角会弹出推荐气泡，可逐个或一次全部接受；「不再提示」可永久关闭，在 设置 → AI 助手 →「新建笔记时推荐标签」中可重新开启。"},
               {"AI summary: the \"Summarize\" quick action of AI Assistant summarises the note.",
                "AI 摘要：AI 助手的「总结」快捷操作可为笔记生成摘要。"},
               {"Semantic search: notes found by meaning, not only by exact keywords.", "语义搜索：按含义查找笔记，而不只是精确关键词。"},
               {"Privacy: with a local Ollama the data never leaves the device; cloud services have to be switched on "
                "by hand.",
                "隐私：使用本地 Ollama 时数据不会离开设备；云端服务需要手动开启。"},
               {"Configuration: Settings → AI Assistant, for provider, model and connection.",
                "配置：在 设置 → AI 助手 中设置服务商、模型和连接。"}});

    b.heading({"AI Assistant", "AI 助手"});
    b.paragraph({"AI Assistant gathers all AI features in one draggable floating window: free-form chat, quick actions, "
                 "added context, and AI replies put straight into notes.",
                 "AI 助手把所有 AI 功能集中在一个可拖动的浮动窗口中：自由对话、快捷操作、添加上下文，并可将 AI 回复直接写入笔记。"});
    b.bulletTexts(
        {b.t("Opening: %1 (macOS: Cmd+Shift+A) or %2 (macOS: Cmd+/).", "打开方式：%1（macOS：Cmd+Shift+A）或 %2（macOS：Cmd+/）。")
             .arg(key("ai.openChatPanel"), popover),
         b.t("Quick actions, one click each: continue writing, rewrite, translate, summarize, extract key points, "
             "extract action items, suggest tags, suggest title, related notes.",
             "一键快捷操作：续写、改写、翻译、总结、提取要点、提取行动项、推荐标签、推荐标题、相关笔记。"),
         b.t("Split translate button: the translate icon translates into the language chosen last (English by default); "
             "the arrow at its right opens the language picker, whose choice is remembered.",
             "分体翻译按钮：翻译图标翻译为上次选择的语言（默认英语）；右侧箭头打开语言选择器，选择会被记住。"),
         b.t("Context chips: \"Current Note\", \"Selected Text\", \"All Notes\", \"Tag\" or \"Specific Note\" added as "
             "context of the conversation, for more precise replies.",
             "上下文标签：添加「当前笔记」「选中文本」「所有笔记」「指定标签」或「指定笔记」作为对话上下文，使回复更精准。"),
         b.t("Vision (image reading): the eye icon of the bottom toolbar turns vision mode on; while it is on and the "
             "\"Current Note\" chip is active, up to 3 images of the note go with the request (this needs a "
             "vision-capable model such as deepseek-vl or qwen-vl); it can also be turned on for good in Settings → AI.",
             "视觉（读图）：底部工具栏的眼睛图标开启视觉模式；开启且「当前笔记」标签激活时，笔记中最多 3 张图片会随请求发送（需要 deepseek-vl、qwen-vl 等支持视觉的模型）；也可在 设置 → AI 中永久开启。"),
         b.t("Top-K slider: how many of the most relevant notes semantic retrieval brings in as context (default 5, max "
             "50).",
             "Top-K 滑块：语义检索引入作为上下文的最相关笔记数量（默认 5，最多 50）。"),
         b.t("Toolbar above the input, grouped from left to right: context scope (Direct Chat / Current Note / Selection "
             "/ All Notes) → feature toggles (Vision) → utilities (Rebuild Index / Clear History); Clear History sits at "
             "the right end.",
             "输入框上方的工具栏从左到右分组：上下文范围（直接对话 / 当前笔记 / 选中内容 / 所有笔记）→ 功能开关（视觉）→ 工具（重建索引 / 清空历史）；清空历史位于最右端。"),
         b.t("Panel persistence: switching notes neither closes the panel nor loses the conversation. On desktop a click "
             "on \"AI icon + AI Assistant\" at the left of the title bar folds the panel into a capsule, which fades after "
             "3 seconds and comes back on hover, and ✕ at the top right closes the panel; on mobile a floating AI button "
             "at the bottom right opens the panel from the bottom. The ✨ icon of the title bar is in the accent colour "
             "when AI is configured and reachable and grey when it is not connected, a cue to finish the set-up in "
             "Settings.",
             "面板常驻：切换笔记既不会关闭面板，也不会丢失对话。桌面端点击标题栏左侧的「AI 图标 + AI 助手」可将面板折叠为胶囊，3 秒后淡出，悬停时重新出现；右上角 ✕ 关闭面板。移动端点击右下角的悬浮 AI 按钮从底部打开面板。标题栏的 ✨ 图标在 AI 已配置且可连接时为强调色，未连接时为灰色，提示你在设置中完成配置。"),
         b.t("Chat flow: free-form chat and quick-action results in one stream, over several turns.",
             "对话流：自由对话与快捷操作结果在同一消息流中，支持多轮。"),
         b.t("Result actions: a reply can be inserted into the current note, replace the selection, be copied to the "
             "clipboard, become a new note, be appended to another note (through a note picker), or be saved as a .doc "
             "file with the [Word] action.",
             "结果操作：回复可插入当前笔记、替换选中内容、复制到剪贴板、新建为笔记、追加到其他笔记（通过笔记选择器），或通过 [Word] 操作保存为 .doc 文件。"),
         b.t("The panel can be dragged, switched in size and resized freely; its position is remembered and corrected at "
             "start so that the whole panel is on screen. On mobile it becomes a bottom panel that moves up with the "
             "keyboard, with a button that dismisses the keyboard and a swipe-down gesture that closes it.",
             "面板可拖动、切换尺寸并自由调整大小；位置会被记住，启动时自动校正以保证面板完整显示在屏幕内。移动端变为随键盘上移的底部面板，带收起键盘按钮，下滑即可关闭。"),
         b.t("Input history: the ↑ and ↓ keys step through earlier messages, to send them again as they are or edited.",
             "输入历史：↑ 和 ↓ 键可翻阅之前的消息，原样或修改后再次发送。"),
         b.t("Model info: hovering the AI avatar beside a reply shows the name of the model and its provider.",
             "模型信息：悬停在回复旁的 AI 头像上可查看模型名称及其服务商。")});

    b.heading({"AI Tool Calling", "AI 工具调用"});
    b.paragraph({"Tool calling lifts the AI from \"chat only\" to \"can take action\": once enabled it searches and creates "
                 "notes, manages tags, rewrites text, translates, exports and more, all on commands in natural language.",
                 "工具调用让 AI 从「只能聊天」升级为「能够行动」：开启后，只需用自然语言下达指令，AI 就能搜索和创建笔记、管理标签、改写文字、翻译、导出等。"});
    b.bulletTexts(
        {b.t("Enabling: Settings → AI Assistant → turn on \"AI Tool Calling\".", "开启：设置 → AI 助手 → 打开「AI 工具调用」。"),
         b.t("Supported models: Ollama (qwen2.5 / qwen3 / llama3.1), OpenAI, Claude, DeepSeek and other models with tool "
             "calling.",
             "支持的模型：Ollama（qwen2.5 / qwen3 / llama3.1）、OpenAI、Claude、DeepSeek 等支持工具调用的模型。"),
         b.t("Context: tool calling shares the context chips of free-form chat: with \"Current Note\" the AI reads the "
             "whole note, \"Selection\" sends only the selected text, \"All Notes\" sends related notes found by "
             "semantic retrieval.",
             "上下文：工具调用与自由对话共用上下文标签：「当前笔记」让 AI 读取整篇笔记，「选中内容」只发送选中的文字，「所有笔记」发送语义检索找到的相关笔记。"),
         b.t("Safety: read-only actions (search / view) run at once; write actions (create / modify / export) wait for "
             "a click on \"Execute\" in a confirmation card; every action goes into the audit log.",
             "安全：只读操作（搜索 / 查看）立即执行；写入操作（创建 / 修改 / 导出）需在确认卡片中点击「执行」；所有操作都会记入审计日志。"),
         b.t("Available commands: search notes, get note info, list tags, find related notes, create note, insert at "
             "cursor, rewrite selection, translate, explain, add/remove tags, set note title, export note, design tag "
             "style, audit tag system, import notes, navigate to note, get sync status.",
             "可用命令：搜索笔记、获取笔记信息、列出标签、查找相关笔记、创建笔记、在光标处插入、改写选中内容、翻译、解释、添加/移除标签、设置笔记标题、导出笔记、设计标签样式、审计标签体系、导入笔记、跳转到笔记、获取同步状态。"),
         b.t("Tag style design: a tag's look described in natural language is applied at once and the display "
             "refreshes; 6 variants (filled / outlined / soft / ghost / glass / gradient), 14 semantic colours, 3 shapes "
             "(rounded / capsule / square), 130+ icons plus emoji, glow effects, gradient presets and more.",
             "标签样式设计：用自然语言描述标签外观，立即应用并刷新显示；6 种变体（实心 / 描边 / 柔和 / 幽灵 / 玻璃 / 渐变）、14 种语义色、3 种形状（圆角 / 胶囊 / 方形）、130+ 图标及 emoji、发光效果、渐变预设等。"),
         b.t("Examples: \"Search notes about meeting\", \"Create a note titled Ideas\", \"Rewrite selection to be more "
             "concise\", \"Set #project tag to blue filled capsule with folder icon\", \"Make #urgent red with glow "
             "effect\".",
             "示例：「搜索关于会议的笔记」「创建一篇标题为灵感的笔记」「把选中内容改写得更简洁」「把 #项目 标签设为蓝色实心胶囊并加文件夹图标」「让 #紧急 变成红色并发光」。"),
         b.t("Undo: editor actions with %1; the other actions through an \"Undo\" button on their result card.",
             "撤销：编辑器内的操作用 %1 撤销；其他操作通过结果卡片上的「撤销」按钮撤销。")
             .arg(undo),
         b.t("Context limit: Settings → AI Assistant → Note Context Limit sets the most characters of note content sent "
             "to the AI (default 8K, choices from 2K to 64K), to fit each model's context window.",
             "上下文限制：设置 → AI 助手 →「笔记上下文长度」设置发送给 AI 的笔记内容最大字符数（默认 8K，可选 2K 到 64K），以适配不同模型的上下文窗口。"),
         b.t("Local first: with Ollama no data leaves the device.", "本地优先：使用 Ollama 时数据不会离开设备。")});

    b.heading({"Knowledge Organizer", "知识库整理器"});
    b.paragraph({"The knowledge organizer is a one-stop AI tool for keeping a vault in order, with two modes: \"Smart "
                 "Complete\" finds the notes whose metadata is incomplete and fills them from the existing tags; \"Full "
                 "Rebuild\" scans every note and designs a new tag taxonomy. Both offer title improvements, WikiLink "
                 "discovery and tag style recommendations.",
                 "知识库整理器是一站式的 AI 笔记库整理工具，有两种模式：「智能补全」找出元数据不完整的笔记，并用已有标签补全；「全库重建」扫描所有笔记并设计新的标签体系。两种模式都提供标题优化、WikiLink 发现和标签样式推荐。"});
    b.bulletTexts(
        {b.t("Opening: AI Assistant (%1) → \"Knowledge Organizer\", or the AI Assistant menu.",
             "打开方式：AI 助手（%1）→「知识库整理」，或通过 AI 助手菜单。")
             .arg(popover),
         b.t("Two scan modes: \"Smart Complete\" (the default) analyses only notes with incomplete metadata (no tags / "
             "weak titles / too few tags), assigns existing tags first, and includes empty and very short notes; \"Full "
             "Rebuild\" analyses every note again and designs a new tag taxonomy.",
             "两种扫描模式：「智能补全」（默认）只分析元数据不完整的笔记（无标签 / 标题较弱 / 标签过少），优先分配已有标签，并包含空笔记和极短笔记；「全库重建」重新分析所有笔记并设计新的标签体系。"),
         b.t("Incomplete means: no tag, only 1 tag, a weak title (a default name, a date, a timestamp, import leftovers, "
             "a draft name), or a title of at most 3 characters.",
             "不完整指：没有标签、只有 1 个标签、标题较弱（默认名称、日期、时间戳、导入残留、草稿名），或标题不超过 3 个字符。"),
         b.t("Vault scan: notes locked by a password that is not cached are skipped; every readable note is analysed.",
             "笔记库扫描：跳过密码未缓存的加密笔记；所有可读笔记都会被分析。"),
         b.t("Tag taxonomy (Full Rebuild): the AI designs a hierarchical tag system (top categories plus sub-tags) from "
             "the whole vault; each item is ticked or unticked before applying; three granularity levels, \"Concise\", "
             "\"Moderate\" and \"Detailed\", are chosen in the title bar's drop-down, after which the refresh button "
             "starts the scan.",
             "标签体系（全库重建）：AI 基于整个笔记库设计分层标签体系（顶级分类加子标签）；应用前可逐项勾选或取消；在标题栏下拉框中选择「精简」「适中」「详细」三种粒度，然后点击刷新按钮开始扫描。"),
         b.t("Title improvement: Smart Complete checks the titles of all filtered notes by itself; Full Rebuild offers "
             "\"Problem titles\" or \"All titles\" in its drop-down.",
             "标题优化：智能补全会自动检查所有筛选出的笔记标题；全库重建在下拉框中提供「问题标题」或「所有标题」。"),
         b.t("WikiLink discovery: the AI finds notes whose content belongs together, picks suitable anchor text in the "
             "body and inserts links in both directions.",
             "WikiLink 发现：AI 找出内容相关的笔记，在正文中选取合适的锚文本并插入双向链接。"),
         b.t("Tag style suggestions (Full Rebuild only): tags classified by their names (project / topic / reference / "
             "urgent and so on) with suggested semantic colours.",
             "标签样式建议（仅全库重建）：按名称对标签分类（项目 / 主题 / 参考 / 紧急等）并推荐语义色。"),
         b.t("Apply and results: after \"Apply\", a result page counts the applied and the skipped suggestions by "
             "category and the notes still left, and offers a rescan of just those notes.",
             "应用与结果：点击「应用」后，结果页按类别统计已应用和已跳过的建议以及剩余笔记，并可只重新扫描这些笔记。"),
         b.t("Preview and undo: every change can be previewed before applying, and undone with one click for 5 minutes "
             "after applying.",
             "预览与撤销：所有更改在应用前都可预览，应用后 5 分钟内可一键撤销。"),
         b.t("Batch tag editing: tags added to or removed from many notes at once in the note list's multi-select mode.",
             "批量标签编辑：在笔记列表的多选模式下，一次为多篇笔记添加或移除标签。"),
         b.t("Batch AI suggestions: tag, title and link suggestions for the selected notes.", "批量 AI 建议：为选中的笔记生成标签、标题和链接建议。"),
         b.t("Maintenance tools, fixed at the bottom and usable without a scan: \"Clean Duplicate Tags\" and \"Delete All "
             "Tags\".",
             "维护工具固定在底部，无需扫描即可使用：「清理重复标签」和「删除所有标签」。")});

    b.heading({"AI Writing Assistant", "AI 写作辅助"});
    b.paragraph({"The writing assistant continues, rewrites, translates, summarises and explains text: select text, "
                 "right-click and choose \"AI Operations\".",
                 "写作辅助可以续写、改写、翻译、总结和解释文字：选中文字后右键，选择「AI 操作」。"});
    b.bulletTexts(
        {b.t("Continue Writing: from the cursor or the end of the selection, matching tone and style.", "续写：从光标或选区末尾开始，匹配语气和风格。"),
         b.t("Rewrite: clearer, more concise, better style for the selection.", "改写：让选中内容更清晰、更简洁、文风更好。"),
         b.t("Translate: 6 languages: Chinese, English, Japanese, Korean, French, Spanish.", "翻译：6 种语言：中文、英语、日语、韩语、法语、西班牙语。"),
         b.t("Summarize: a concise summary of the selection.", "总结：为选中内容生成简明摘要。"),
         b.t("Explain: the selection in simpler words.", "解释：用更浅显的语言解释选中内容。"),
         b.t("Custom Instruction: any instruction for the AI to apply to the text.", "自定义指令：让 AI 按任意指令处理文字。"),
         b.t("Results show in a floating card: preview, edit and apply, or reject.", "结果显示在浮动卡片中：可预览、编辑后应用，或拒绝。"),
         b.t("After applying, %1 undoes the change in one step.", "应用后，按 %1 一步撤销更改。").arg(undo)});

    b.heading({"Semantic Search", "语义搜索"});
    b.paragraph({"Semantic search finds notes by meaning through AI embeddings. It is active as soon as an AI assistant "
                 "is configured and falls back to keyword search when none is, without any switch.",
                 "语义搜索通过 AI 嵌入按含义查找笔记。配置 AI 助手后即自动生效，未配置时自动回退到关键词搜索，无需任何开关。"});
    b.bullets({{"Embedding provider: Settings → AI → Embedding Provider; by default the chat AI's provider. When the chat "
                "AI offers no embeddings (DeepSeek, for example), set up a separate Ollama or OpenAI-compatible "
                "embedding provider.",
                "嵌入提供方：设置 → AI 助手 →「嵌入提供方」；默认使用对话 AI 的服务商。对话 AI 不提供嵌入（例如 DeepSeek）时，需单独配置 Ollama 或 OpenAI 兼容的嵌入提供方。"},
               {"Embedding model: chosen from the drop-down, or typed by hand after a click on the edit icon.",
                "嵌入模型：从下拉框选择，或点击编辑图标后手动输入。"},
               {"Recommended: bge-m3 for Chinese notes, nomic-embed-text for English notes.", "推荐：中文笔记用 bge-m3，英文笔记用 nomic-embed-text。"},
               {"Results: exact keyword matches, ranked first, then semantically similar notes.", "结果：精确匹配关键词的笔记排在前面，其后是语义相似的笔记。"},
               {"A chip at the right of the search bar shows the number of results (for example \"5 ×\"); a click on it "
                "clears the search; it turns red when nothing is found.",
                "搜索栏右侧的标签显示结果数量（例如「5 ×」），点击可清除搜索；无结果时变为红色。"},
               {"Esc clears the search box and removes the filter.", "Esc 清空搜索框并取消筛选。"},
               {"Semantic search settings: the tune button (🎛) sets the match precision (Broad / Balanced / Precise) and "
                "the maximum number of results.",
                "语义搜索设置：调节按钮（🎛）设置匹配精度（宽泛 / 均衡 / 精确）和最大结果数。"},
               {"Notes with a secondary password stay out of the semantic index.", "设有二级密码的笔记不会进入语义索引。"}});

    b.heading({"AI Knowledge Q&A", "AI 知识问答"});
    b.paragraph({"Knowledge Q&A (RAG) answers questions over your whole note library: vector search first finds the most "
                 "relevant notes, and the answer is built on their content rather than made up.",
                 "知识问答（RAG）基于整个笔记库回答问题：先用向量搜索找到最相关的笔记，再基于其内容作答，而不是凭空编造。"});
    b.bullets({{"How to use: switch on the \"All Notes\" chip at the bottom of AI Assistant, then ask.",
                "使用方法：打开 AI 助手底部的「所有笔记」标签，然后提问。"},
               {"Source count: while \"All Notes\" is on, a \"‹ Top N ›\" control beside it sets with its arrows how "
                "many notes the AI draws on (3 / 5 / 10 / 15 / 20); more sources cover more ground and answer a little "
                "slower.",
                "来源数量：开启「所有笔记」时，旁边的「‹ Top N ›」控件可用箭头设置 AI 参考的笔记数量（3 / 5 / 10 / 15 / 20）；来源越多覆盖越广，回答稍慢。"},
               {"Prerequisite: an \"Embedding Model\" configured in Settings → AI (nomic-embed-text recommended with "
                "Ollama); after the first set-up every note is indexed in the background.",
                "前提：在 设置 → AI 中配置「Embedding 模型」（使用 Ollama 时推荐 nomic-embed-text）；首次配置后所有笔记会在后台建立索引。"},
               {"Asking: complete questions with specific terms work best, for example \"What did I write about WebDAV "
                "configuration?\".",
                "提问：包含具体术语的完整问题效果最好，例如「我写过哪些关于 WebDAV 配置的内容？」。"},
               {"Answers can be copied and regenerated, and the conversation cleared.", "回答可以复制和重新生成，也可以清空对话。"}});

    b.heading({"AI Multi-turn Conversation", "AI 多轮对话"});
    b.paragraph({"After a reply, follow-up messages typed at the bottom of the panel refine the result; the AI keeps the "
                 "whole conversation as context, turn after turn.",
                 "收到回复后，在面板底部继续输入即可优化结果；AI 会在每一轮都保留完整对话作为上下文。"});
    b.bullets({{"An unsatisfying rewrite: type \"make it more formal\" or \"try a different angle\".", "改写不满意：输入「更正式一些」或「换个角度」。"},
               {"After a translation: ask \"use X for this word instead\".", "翻译之后：可要求「这个词改用 X」。"},
               {"\"Apply\" writes the latest turn's result into the document.", "「应用」将最新一轮的结果写入文档。"},
               {"\"Retry\" starts again from scratch.", "「重试」从头重新生成。"}});

    b.heading({"AI Writing Suggestions", "AI 写作建议"});
    b.paragraph({"1.5 seconds after typing stops, the AI shows a translucent italic suggestion at the cursor; Tab accepts "
                 "it; Esc, scrolling or typing on dismisses it.",
                 "停止输入 1.5 秒后，AI 会在光标处显示半透明斜体的建议；按 Tab 接受，按 Esc、滚动或继续输入则取消。"});
    b.bullets({{"Lowest latency with local models (Ollama).", "使用本地模型（Ollama）延迟最低。"},
               {"Predictions are short (1–2 sentences at most).", "预测内容较短（最多 1–2 句）。"},
               {"Encrypted (NP) notes never get suggestions, for privacy.", "为保护隐私，加密（NP）笔记不会获得建议。"},
               {"Switch: Settings → AI Assistant → Writing Suggestions, or the AI zone of the capsule handle on the "
                "editor's right edge.",
                "开关：设置 → AI 助手 →「写作建议」，或编辑器右边缘胶囊手柄的 AI 区域。"}});

    b.heading({"Knowledge-Enhanced Writing", "知识库增强写作"});
    b.paragraph({"When it is on, the AI writing assistant searches your note library for related context while it "
                 "generates, so that the result fits your existing knowledge and style.",
                 "开启后，AI 写作辅助在生成时会检索笔记库中的相关内容作为上下文，使结果贴合你已有的知识和风格。"});
    b.bullets({{"Switch: Settings → AI Assistant → Knowledge-Enhanced Writing.", "开关：设置 → AI 助手 →「知识库增强写作」。"},
               {"An embedding model has to be configured first.", "需要先配置嵌入模型。"},
               {"The sources show at the bottom of the suggestion panel.", "参考来源显示在建议面板底部，可查看 AI 使用了哪些笔记。"},
               {"Every AI writing operation benefits: continue, rewrite, translate and the rest.", "所有 AI 写作操作都会受益：续写、改写、翻译等。"}});

    b.heading({"AI Note Templates", "AI 笔记模板"});
    b.paragraph({"Templates in AI Assistant turn an existing note into a structured document generated from its content; "
                 "the result can be refined in conversation before it is applied.",
                 "AI 助手中的模板可根据现有笔记的内容生成结构化文档；应用前可通过对话继续优化结果。"});
    b.bullets({{"25 built-in templates for work, study, research, management, development, writing and daily life.",
                "25 个内置模板，覆盖工作、学习、研究、管理、开发、写作和日常生活。"},
               {"Access: AI Assistant → the template button of the actions bar (with search and category filters).",
                "入口：AI 助手 → 操作栏的模板按钮（支持搜索和分类筛选）。"},
               {"Zero-input workflow: once a template is chosen, the AI reads the note by itself and generates the "
                "structured document.",
                "零输入流程：选择模板后，AI 自动读取笔记并生成结构化文档。"},
               {"Iterative refinement: chatting on refines the result; every reply has an \"Apply to Note\" button.",
                "迭代优化：继续对话即可优化结果；每条回复都有「应用到笔记」按钮。"},
               {"Smart append: when the note already has content, applying a template appends to its end instead of "
                "replacing it.",
                "智能追加：笔记已有内容时，应用模板会追加到末尾而不是替换。"},
               {"Safety: on the first apply the note's previous content is saved in a collapsible block at the end.",
                "安全：首次应用时，笔记原有内容会保存在末尾的折叠块中。"},
               {"Smart titles: the AI gives the document a fitting title from its content.", "智能标题：AI 根据内容为文档生成合适的标题。"},
               {"The template button is highlighted (orange) while template mode is on; clicking it again leaves the "
                "mode.",
                "模板模式开启时模板按钮高亮（橙色）；再次点击退出该模式。"},
               {"The \"Templates\" tab of the right toolbox inserts static templates, with an entry link to the AI smart "
                "templates at its top.",
                "右侧工具箱的「模板」标签页可插入静态模板，顶部有进入 AI 智能模板的入口。"}});

    b.heading({"AI Related Notes", "AI 相关笔记推荐"});
    b.paragraph({"Semantic analysis finds other notes related to the current one, to help build connections between "
                 "pieces of knowledge.",
                 "通过语义分析找出与当前笔记相关的其他笔记，帮助在知识之间建立联系。"});
    b.bullets({{"Place 1: Toolbox → Links tab → its 4th segment \"Related\".", "入口 1：工具箱 → 链接标签页 → 第 4 个分段「相关」。"},
               {"Place 2: AI Assistant → \"More\" actions → \"Related Notes\".", "入口 2：AI 助手 →「更多」操作 →「关联笔记」。"},
               {"The refresh button loads the suggestions, each with a similarity percentage.", "点击刷新按钮加载推荐，每条都附有相似度百分比。"},
               {"Clicking a suggested note opens it.", "点击推荐的笔记即可打开。"},
               {"An embedding model has to be configured first.", "需要先配置嵌入模型。"}});

    b.heading({"AI Content Extraction", "AI 内容提取"});
    b.paragraph({"Structured information is drawn out of notes: action items, key points, outlines and summary cards.",
                 "从笔记中提取结构化信息：行动项、要点、大纲和摘要卡片。"});
    b.bulletTexts(
        {b.t("Extract Action Items: the to-dos and tasks found in the note.", "提取行动项：找出笔记中的待办和任务。"),
         b.t("Extract Key Points: the note's main ideas.", "提取要点：笔记的主要观点。"),
         b.t("Generate Outline: a table of contents for a long note.", "生成大纲：为长笔记生成目录。"),
         b.t("Summary Card: a compact summary of the note.", "摘要卡片：笔记的精简摘要。"),
         b.t("Access 1: Right-click → AI Operations → Extract Action Items / Key Points / Outline / Summary Card.",
             "入口 1：右键 → AI 操作 → 提取行动项 / 要点 / 大纲 / 摘要卡片。"),
         b.t("Access 2: Command Palette (%1) → search for the extraction command.", "入口 2：命令面板（%1）→ 搜索提取命令。")
             .arg(palette)});

    b.heading({"AI Topic Board", "AI 主题看板"});
    b.paragraph({"The topic board is the core of the Topics dimension: the AI sorts notes into board lanes by their role "
                 "(Tasks, Projects, Ideas, Diary, Reference, Other) and gives overviews per topic.",
                 "主题看板是「主题」维度的核心：AI 按笔记的角色（任务、项目、灵感、日记、参考、其他）将笔记分入看板泳道，并为每个主题提供概览。"});
    b.bullets({{"AI classification: the lane comes from the note type, keywords and AI analysis, with a three-layer "
                "fallback: user override → AI cache → rule engine.",
                "AI 分类：泳道由笔记类型、关键词和 AI 分析决定，有三层回退：用户指定 → AI 缓存 → 规则引擎。"},
               {"User override: when the AI is wrong, a right-click on the note assigns its role by hand, which overrides "
                "the AI and is saved in the note's Primary JSON.",
                "用户指定：AI 分错时，右键笔记可手动指定角色，覆盖 AI 结果并保存在笔记的 Primary JSON 中。"},
               {"AI insights panel: the ✨ button at the top of the board generates an AI overview and activity "
                "statistics of the current topic.",
                "AI 洞察面板：看板顶部的 ✨ 按钮生成当前主题的 AI 概览和活跃度统计。"},
               {"Activity badges: the counts of this week's active and new notes beside the topic title.",
                "活跃度角标：主题标题旁显示本周活跃和新增笔记的数量。"},
               {"Timeline view: notes grouped by period (This Week / Last Week / This Month / Older) with AI summaries of "
                "each phase.",
                "时间线视图：按时间段（本周 / 上周 / 本月 / 更早）分组，并附有各阶段的 AI 摘要。"},
               {"Without AI: when AI is not configured, the rule engine classifies by note type and keywords.",
                "无 AI 时：未配置 AI 时，规则引擎按笔记类型和关键词分类。"},
               {"Search and filter: the search bar at the top filters by keyword, is shared with the Library, Timeline "
                "and Tags dimensions, and also searches by meaning when AI is configured.",
                "搜索与筛选：顶部搜索栏按关键词筛选，与笔记库、时间线和标签维度共享，配置 AI 后还支持语义搜索。"}});

    // The Agent API and outside AI clients.
    b.heading({"AI Agent API", "AI Agent API"});
    b.paragraph({"A local HTTP interface through which outside AI tools (such as Claude Code and Cursor) create, query and "
                 "modify notes.",
                 "一个本地 HTTP 接口，外部 AI 工具（如 Claude Code 和 Cursor）可通过它创建、查询和修改笔记。"});
    b.bullets({{"Switch: Settings → AI Assistant → Agent API Server.", "开关：设置 → AI 助手 →「Agent API 服务器」。"},
               {"Default port 9721, changeable.", "默认端口 9721，可修改。"},
               {"A 256-bit secure token (AES-256 grade) is generated automatically; the refresh button makes a new one and "
                "restarts the server by itself, so outside MCP clients need not reconnect by hand.",
                "自动生成 256 位安全令牌（AES-256 级别）；刷新按钮可生成新令牌并自动重启服务器，外部 MCP 客户端无需手动重连。"},
               {"The token is hidden by default; the eye icon shows or hides it.", "令牌默认隐藏，点击眼睛图标显示或隐藏。"},
               {"After a change of port, \"Restart Server\" puts it into effect.", "修改端口后，点击「重启服务器」生效。"},
               {"The server listens on the loopback host only; data stays on the device.", "服务器只监听本机回环地址，数据不离开设备。"}});
    b.paragraph({"Available endpoints (require Authorization: Bearer <token> header):",
                 "可用端点（需在请求头中携带 Authorization: Bearer <token>）："});
    const struct {
        const char* route;
        Tx text;
    } routes[] = {{"GET /api/v1/notes", {"List all notes", "列出所有笔记"}},
                  {"GET /api/v1/notes/:id", {"Get note details", "获取笔记详情"}},
                  {"POST /api/v1/notes", {"Create note (full Markdown)", "创建笔记（支持完整 Markdown）"}},
                  {"PATCH /api/v1/notes/:id", {"Update note (content/meta/tags)", "更新笔记（内容/元数据/标签）"}},
                  {"DELETE /api/v1/notes/:id", {"Delete note", "删除笔记"}},
                  {"POST /api/v1/notes/:id/resources", {"Upload resource", "上传附件资源"}},
                  {"GET /api/v1/notes/:id/backlinks", {"Get backlinks", "获取反向链接"}},
                  {"GET /api/v1/tags", {"List tags (DAG)", "标签列表（DAG 结构）"}},
                  {"POST /api/v1/tags/ensure", {"Batch ensure tags", "批量创建标签"}},
                  {"PATCH /api/v1/tags/:id", {"Update tag", "更新标签"}},
                  {"DELETE /api/v1/tags/:id", {"Delete tag (cascade)", "删除标签（级联）"}},
                  {"GET /api/v1/reminders", {"List reminders", "提醒列表"}},
                  {"POST /api/v1/reminders", {"Create reminder", "创建提醒"}},
                  {"PATCH /api/v1/reminders/:id", {"Update reminder", "更新提醒"}},
                  {"DELETE /api/v1/reminders/:id", {"Delete reminder", "删除提醒"}},
                  {"POST /api/v1/links/resolve", {"Resolve WikiLinks", "批量解析 WikiLink"}},
                  {"POST /api/v1/batch", {"Batch operations", "批量操作"}},
                  {"GET /api/v1/search?q=...", {"Full-text search", "全文搜索"}},
                  {"GET /api/v1/search/semantic?q=...", {"Semantic search", "语义搜索"}},
                  {"GET /api/v1/events", {"Real-time event stream (SSE)", "实时事件流（SSE）"}},
                  {"POST /api/v1/ai/chat", {"AI chat (SSE streaming)", "AI 对话（SSE 流式）"}},
                  {"POST /api/v1/mcp", {"MCP JSON-RPC adapter", "MCP JSON-RPC 适配器"}},
                  {"GET /api/v1/status", {"Server status (no auth)", "服务器状态（无需认证）"}}};
    QStringList routeItems;
    for (const auto& r : routes) routeItems << QLatin1String(r.route) + QStringLiteral(" — ") + b.t(r.text);
    b.bulletTexts(routeItems);
    b.paragraph({"Table format: simple tables use Markdown pipe syntax (| A | B |); tables with merged cells use HTML table "
                 "tags with colspan and rowspan, and the API works out the merge structure. Style attributes on table "
                 "cells and header cells are preserved (background-color, color, text-align), so Excel header colours "
                 "and alignment survive.",
                 "表格格式：简单表格使用 Markdown 管道语法（| A | B |）；含合并单元格的表格使用带 colspan 和 rowspan 的 HTML 表格标签，API 会自动解析合并结构。表格单元格和表头单元格的样式属性（background-color、color、text-align）会被保留，Excel 表头的颜色和对齐不会丢失。"});
    b.paragraph({"Rich text styling: the API's Markdown parser accepts HTML inline styles beyond plain Markdown: text colour "
                 "(<span style=\"color:#hex\">), background highlight (<mark style=\"background:#hex\">), font size "
                 "(<span style=\"font-size:Xem\">), underline (<u>) and combined styles (<span "
                 "style=\"color:#hex;font-size:Xem\">). There are 16 preset text colours, 16 highlight colours and 4 "
                 "font-size scales (0.85 / 1.0 / 1.2 / 1.5), and styles nest and mix with Markdown (bold, italic, ...).",
                 "富文本样式：API 的 Markdown 解析器在标准 Markdown 之外还支持 HTML 行内样式：文字颜色（<span style=\"color:#hex\">）、背景高亮（<mark style=\"background:#hex\">）、字号（<span style=\"font-size:Xem\">）、下划线（<u>）以及组合样式（<span style=\"color:#hex;font-size:Xem\">）。提供 16 种预设文字颜色、16 种高亮色和 4 档字号（0.85 / 1.0 / 1.2 / 1.5），样式可嵌套并与 Markdown（粗体、斜体等）混用。"});
    b.paragraph({"Advanced: the SSE event stream reports note and tag changes as they happen; the AI chat route passes "
                 "requests to the configured AI provider; the MCP adapter implements the Model Context Protocol, so AI "
                 "tools discover and call it directly.",
                 "高级：SSE 事件流实时推送笔记和标签的变化；AI 对话路由将请求转发给已配置的 AI 服务商；MCP 适配器实现了 Model Context Protocol，AI 工具可直接发现并调用。"});
    b.paragraph({"Security: 256-bit token authentication, rate limits (60 writes per minute, 300 reads per minute), limits "
                 "on request size, input sanitising, and configurable permissions (read / create / modify / delete).",
                 "安全：256 位令牌认证、速率限制（每分钟 60 次写入、300 次读取）、请求大小限制、输入清理，以及可配置的权限（读取 / 创建 / 修改 / 删除）。"});
    b.paragraph({"Batch quotas: up to 8MB per note, 50MB per batch request and 200 operations per batch; tables of more "
                 "than 30 rows are rendered virtualised, for smooth scrolling and low memory use.",
                 "批量配额：单篇笔记最大 8MB，单次批量请求最大 50MB、最多 200 个操作；超过 30 行的表格采用虚拟化渲染，滚动流畅且占用内存少。"});
    b.paragraph({"Outside AI canvas injection (inject_canvas): the MCP adapter offers the inject_canvas tool. A strong "
                 "outside model (Claude, GPT and the like) designs a complete whiteboard on the client side and writes "
                 "its nodes, edges and viewport straight into a chosen note; Skerrow only validates and stores it and runs "
                 "no local AI. This suits whiteboards that need rich structure, a clear hierarchy or precise annotations; "
                 "the companion tool generate_canvas still uses Skerrow's built-in model, and the two complement each "
                 "other.",
                 "外部 AI 画布注入（inject_canvas）：MCP 适配器提供 inject_canvas 工具。由强大的外部模型（Claude、GPT 等）在客户端设计完整的白板，并将节点、连线和视口直接写入指定笔记；Skerrow 只负责校验和存储，不运行本地 AI。适合需要丰富结构、清晰层级或精确标注的白板；配套工具 generate_canvas 仍使用 Skerrow 内置模型，两者互为补充。"});

    b.heading({"Privacy Controls for AI Access", "AI 访问的隐私控制"}, 14);
    b.paragraph({"Data-flow notice: the first time the Agent API is enabled or an AI client connected, Skerrow shows a "
                 "confirmation dialog: when an AI client reads a note, its content goes to that AI provider's servers "
                 "(Anthropic, OpenAI and others). AI access should stay off for confidential legal, medical or financial "
                 "documents. You must tick the confirmation box to go on.",
                 "数据流向提示：首次启用 Agent API 或连接 AI 客户端时，Skerrow 会显示确认对话框：AI 客户端读取笔记时，笔记内容会发送到该 AI 服务商（Anthropic、OpenAI 等）的服务器。涉及机密的法律、医疗或财务文档时应保持 AI 访问关闭。必须勾选确认框才能继续。"});
    b.paragraphText(permissionParagraph(b));
    b.paragraph({"AI access off for one vault: for vaults with sensitive content (legal, medical, financial), the \"Vault "
                 "AI Access\" switch at the bottom of the Agent API settings turns AI off for that vault: every read, "
                 "search and modify request is refused until it is turned on again. Each vault has its own setting and "
                 "the others are not affected.",
                 "为单个笔记库关闭 AI 访问：对于包含敏感内容（法律、医疗、财务）的笔记库，Agent API 设置底部的「库 AI 访问」开关可为该笔记库关闭 AI：在重新开启之前，所有读取、搜索和修改请求都会被拒绝。每个笔记库单独设置，互不影响。"});
    b.paragraph({"Emergency pause and activity list: at the top of the Agent API settings, the \"Pause AI Access\" switch "
                 "refuses every request at once until it is turned off; the \"Recent AI Activity\" expansion below it "
                 "shows time, method, path and status of the last 50 API calls, to spot unexpected access. On anything "
                 "that should not be there, pause first, then adjust the permissions.",
                 "紧急暂停与活动列表：Agent API 设置顶部的「暂停 AI 访问」开关可立即拒绝所有请求，直到关闭为止；其下方可展开的「最近 AI 活动」显示最近 50 次 API 调用的时间、方法、路径和状态，便于发现异常访问。发现不该出现的访问时，先暂停，再调整权限。"});
    b.paragraph({"Token storage: the API token lives in the operating system's credential store (macOS Keychain / Windows "
                 "Credential Manager / iOS Keychain), not in the settings file \"app_settings.json\"; a new token makes "
                 "the old one invalid at once, and connected AI clients read the new value from the credential store.",
                 "令牌存储：API 令牌保存在操作系统的凭据存储中（macOS 钥匙串 / Windows 凭据管理器 / iOS 钥匙串），而不是设置文件「app_settings.json」中；生成新令牌后旧令牌立即失效，已连接的 AI 客户端会从凭据存储中读取新值。"});

    b.heading({"AI Skills", "AI Skill"});
    b.paragraph({"Skerrow Notes provides two AI skills with which Claude Code and other AI tools work on your note library "
                 "through the Agent API; the skill files are copied from Settings → AI Assistant → Agent API.",
                 "Skerrow Notes 提供两个 AI Skill，Claude Code 等 AI 工具可借助它们通过 Agent API 操作你的笔记库；Skill 文件可在 设置 → AI 助手 → Agent API 中复制。"});
    b.heading({"① Vault Generator", "① 知识库生成（Vault Generator）"}, 13);
    b.bullets({{"Complete vaults generated from documents, topics or study material, with smart tag taxonomies, links in "
                "both directions and rich formatting.",
                "根据文档、主题或学习资料生成完整的笔记库，包含智能标签体系、双向链接和丰富格式。"},
               {"The AI designs multi-level tag hierarchies (DAG), picks header styles (Magazine / Classic / Academic and "
                "others) and plans WikiLink graphs.",
                "AI 设计多级标签层级（DAG），选择页眉样式（杂志 / 经典 / 学术等），并规划 WikiLink 图谱。"},
               {"4 built-in templates: Learning, Project Docs, Reading Notes, Research.", "4 个内置模板：学习、项目文档、读书笔记、研究。"},
               {"The full plan is shown for approval before anything is carried out.", "执行任何操作之前，会先展示完整计划供你确认。"}});
    b.heading({"② Direct Import", "② 文件直导（Direct Import）"}, 13);
    b.bullets({{"Files of any format become notes 1:1, with no summary, no reorganising and no AI interpretation.",
                "任意格式的文件 1:1 转为笔记，不做摘要、不重新组织、不加 AI 解读。"},
               {"Supported: Excel (merged cells and styles preserved), Word, PDF, PPT, CSV, HTML, JSON, source code, "
                "images, e-mail, archives and more.",
                "支持：Excel（保留合并单元格和样式）、Word、PDF、PPT、CSV、HTML、JSON、源代码、图片、电子邮件、压缩包等。"},
               {"Excel import preserves merged cells (rowspan / colspan), writes no NaN into empty cells and retains "
                "number, date and currency formats.",
                "Excel 导入保留合并单元格（rowspan / colspan），空单元格不会写入 NaN，并保留数字、日期和货币格式。"},
               {"Tables of more than 200 rows are split into logical groups, with navigation notes.", "超过 200 行的表格会按逻辑拆分为多组，并附带导航笔记。"}});
    b.heading({"Installation (shared for both skills)", "安装步骤（两个 Skill 通用）"}, 13);
    b.bullets({{"Step 1: Claude Code (or another AI tool that supports skills) is installed.", "第 1 步：安装 Claude Code（或其他支持 Skill 的 AI 工具）。"},
               {"Step 2: in Skerrow Notes, Settings → AI Assistant → Agent API, click \"Vault Generator\" or \"Direct "
                "Import\" to copy that skill.",
                "第 2 步：在 Skerrow Notes 中打开 设置 → AI 助手 → Agent API，点击「知识库生成」或「文件直导」复制对应 Skill。"},
               {"Step 3: create the directory and paste SKILL.md into it: Vault Generator: "
                "~/.claude/skills/generate-fern-vault/SKILL.md; Direct Import: "
                "~/.claude/skills/import-file-direct/SKILL.md; on Windows under %USERPROFILE%\\.claude\\skills\\.",
                "第 3 步：创建目录并将 SKILL.md 粘贴进去：知识库生成：~/.claude/skills/generate-fern-vault-zh/SKILL.md；文件直导：~/.claude/skills/import-file-direct-zh/SKILL.md；Windows 下位于 %USERPROFILE%\\.claude\\skills\\。"},
               {"Step 4: restart Claude Code to check that the skill is recognised.", "第 4 步：重启 Claude Code，确认 Skill 已被识别。"}});
    b.heading({"How to Use", "使用方法"}, 13);
    b.paragraph({"Skerrow Notes must be running with the Agent API enabled (Settings → AI Assistant → Agent API Server "
                 "switch on).",
                 "Skerrow Notes 需要保持运行并启用 Agent API（设置 → AI 助手 →「Agent API 服务器」开关打开）。"});
    b.paragraph({"Vault Generator: tell the AI the topic of the vault to build, or give it documents to organise:",
                 "知识库生成：告诉 AI 要构建的笔记库主题，或提供需要整理的文档："});
    b.bullets({{"\"Generate a knowledge vault for learning Rust\".", "「帮我生成一个学习 Rust 的知识库」。"},
               {"\"Organize this PDF into a knowledge base\" (with the file's path).", "「把这个 PDF 整理成知识库」（附上文件路径）。"},
               {"The AI first shows a plan (tags, notes, link graph) and carries it out after approval.", "AI 会先展示计划（标签、笔记、链接图谱），确认后再执行。"}});
    b.paragraph({"Direct Import: tell the AI which files to import; their content becomes notes unchanged:",
                 "文件直导：告诉 AI 要导入哪些文件，其内容会原样转为笔记："});
    b.bullets({{"\"Import these 3 Excel files into my notes\".", "「把这 3 个 Excel 文件导入我的笔记」。"},
               {"\"Import all source code files from this project\".", "「导入这个项目的所有源代码文件」。"},
               {"The AI confirms the file structure and converts directly, without touching the content.", "AI 会确认文件结构后直接转换，不改动内容。"}});
    b.heading({"Tips", "使用提示"}, 13);
    b.bullets({{"For summarising and organising use Vault Generator; for content that must stay unchanged, Direct Import.",
                "需要总结和整理时用「知识库生成」；内容必须保持原样时用「文件直导」。"},
               {"Large tasks (50+ notes) are split into batches automatically, with no time-outs to fear.", "大型任务（50 篇以上）会自动分批执行，不必担心超时。"},
               {"After generating or importing, everything can be edited, completed and adjusted in Skerrow Notes.",
                "生成或导入之后，所有内容都可以在 Skerrow Notes 中编辑、补充和调整。"},
               {"Each skill has its strength: Vault Generator builds structured vaults from topics or documents; Direct "
                "Import archives files with their full formatting.",
                "两个 Skill 各有所长：「知识库生成」从主题或文档构建结构化笔记库；「文件直导」完整保留格式地归档文件。"}});

    b.heading({"Connect Skerrow to AI Coding Assistants (MCP)", "Connect Skerrow to AI Coding Assistants (MCP)"});
    b.paragraph({"Skerrow supports the Model Context Protocol (MCP) and acts as an MCP server for Claude Code, Cursor, "
                 "Cline, Continue, Zed and other tools; once configured, the AI assistant reads, searches, creates and "
                 "updates notes right in the conversation.",
                 "Skerrow 支持 Model Context Protocol（MCP），可作为 Claude Code、Cursor、Cline、Continue、Zed 等工具的 MCP 服务器；配置完成后，AI 助手可直接在对话中读取、搜索、创建和更新笔记。"});
    b.heading({"Supported Clients", "支持的客户端"}, 13);
    b.bullets({{"Claude Code", "Claude Code"},
               {"Cursor", "Cursor"},
               {"Cline", "Cline"},
               {"Continue", "Continue"},
               {"Zed", "Zed"},
               {"Any tool that supports stdio MCP transport", "任何支持 stdio MCP transport 的工具"}});
    b.heading({"One-Click Setup for Claude Code", "一键配置 Claude Code"}, 13);
    b.bullets({{"Step 1: enable the Agent API: Settings → AI Assistant → Agent API Server.", "第 1 步：启用 Agent API：设置 → AI 助手 →「Agent API 服务器」。"},
               {"Step 2: click \"Connect to Claude Code\": Skerrow is written into ~/.claude.json.", "第 2 步：点击「连接到 Claude Code」，Skerrow 会写入 ~/.claude.json。"},
               {"Step 3: restart Claude Code; typing @skerrow in a conversation calls the note tools.", "第 3 步：重启 Claude Code；在对话中输入 @skerrow 即可调用笔记工具。"}});
    b.heading({"Manual Configuration (Advanced)", "手动配置（高级用户）"}, 13);
    b.paragraph({"To configure other clients by hand, point them at the skerrow-mcp bridge that is installed beside Skerrow "
                 "Notes (no separate package is needed) and add the following to the client's MCP configuration file:",
                 "如需手动配置其他客户端，请让它们使用与 Skerrow Notes 一同安装的 skerrow-mcp 桥接程序（无需另外安装任何软件包），并在客户端的 MCP 配置文件中加入以下内容："});
    b.bullets({{"Command: the full path of skerrow-mcp in the Skerrow Notes program folder.", "命令：Skerrow Notes 程序目录中 skerrow-mcp 的完整路径。"},
               {"Environment variables: SKERROW_USE_KEYCHAIN set to \"1\", so the bridge reads your API token from the "
                "system credential store, and SKERROW_HTTP_URL, the address of the MCP route on the loopback host "
                "(http://127.0.0.1:9721/api/v1/mcp). Never write the token itself into a configuration file.",
                "环境变量：SKERROW_USE_KEYCHAIN 设为「1」，桥接程序会从系统凭据存储中读取 API 令牌；SKERROW_HTTP_URL 为本机回环地址上的 MCP 路由地址（http://127.0.0.1:9721/api/v1/mcp）。切勿把令牌本身写入配置文件。"},
               {"The complete ~/.claude.json entry is produced by Settings → AI Assistant → Agent API → Connect to Claude "
                "Code.",
                "完整的 ~/.claude.json 配置可通过 设置 → AI 助手 → Agent API →「连接到 Claude Code」生成。"}});
    b.heading({"Privacy & Security", "隐私与安全"}, 13);
    b.bullets({{"Data stays local: the bridge connects only to the loopback host, and note content never passes through "
                "any cloud service.",
                "数据留在本地：桥接程序只连接本机回环地址，笔记内容不会经过任何云服务。"},
               {"Fine-grained permissions: Read / Create / Modify / Delete are set separately in Settings → AI Assistant → "
                "Agent API.",
                "细粒度权限：读取 / 创建 / 修改 / 删除可在 设置 → AI 助手 → Agent API 中分别设置。"},
               {"Token security: the token stays in the system credential store and no configuration file holds it; "
                "~/.claude.json is made readable by the current user only (chmod 600 on macOS and Linux).",
                "令牌安全：令牌保存在系统凭据存储中，任何配置文件都不含令牌；~/.claude.json 仅当前用户可读（macOS 和 Linux 上为 chmod 600）。"}});
    return b.take();
}

}  // namespace skerrow::guide
