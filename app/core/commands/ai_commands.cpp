#include "core/commands/ai_commands.h"

namespace skerrow {

namespace {

using Cat = CommandCategory;

CommandDef ai(const char* id, const char* labelKey, Cat category, CommandScope scope, const char* icon,
              QStringList keywords, bool requiresSelection = false, std::optional<KeyActivator> shortcut = {},
              std::optional<KeyActivator> macShortcut = {}) {
    return makeCommandDef(scope, id, labelKey, category, icon, shortcut, macShortcut, std::move(keywords),
                          requiresSelection);
}

constexpr auto G = CommandScope::global;
constexpr auto E = CommandScope::editor;

}  // namespace

const std::vector<CommandDef>& aiCommands() {
    static const std::vector<CommandDef> list = {
        ai("ai.generateTags", "cmd_ai_generate_tags", Cat::tag, G, "auto_awesome",
           {"ai", "tag", "suggest", "recommend", "AI", "标签", "建议", "推荐", "智能"}),
        ai("ai.generateSummary", "cmd_ai_generate_summary", Cat::view, G, "summarize_outlined",
           {"ai", "summary", "summarize", "AI", "摘要", "总结", "概要", "智能"}),
        ai("ai.openSettings", "cmd_ai_open_settings", Cat::help, G, "smart_toy_outlined",
           {"ai", "settings", "configure", "ollama", "AI", "设置", "配置"}),
        ai("ai.knowledgeOrganizer", "cmd_ai_knowledge_organizer", Cat::tag, G, "auto_fix_high",
           {"ai", "knowledge", "organizer", "organize", "tags", "titles", "AI", "知识库", "整理", "标签"}),
        ai("ai.openPopover", "cmd_ai_open_popover", Cat::help, E, "auto_awesome",
           {"ai", "panel", "popover", "AI", "面板", "助手", "/"}, false, ctrl(Qt::Key_Slash), cmd(Qt::Key_Slash)),
        ai("ai.openChatPanel", "cmd_ai_open_chat_panel", Cat::help, E, "chat_outlined",
           {"ai", "chat", "panel", "assistant", "AI", "对话", "面板", "助手", "聊天"}, false, ctrlShift(Qt::Key_A),
           cmdShift(Qt::Key_A)),
        ai("ai.toggleGhostText", "cmd_ai_toggle_ghost_text", Cat::view, G, "auto_awesome",
           {"ai", "writing", "suggestions", "autocomplete", "AI", "写作", "建议", "补全", "自动"}),
        ai("ai.toggleRagWriting", "cmd_ai_toggle_rag", Cat::view, G, "menu_book_outlined",
           {"ai", "rag", "knowledge", "context", "AI", "知识", "增强", "上下文"}),
        ai("ai.toggleTagAssistant", "cmd_ai_toggle_tag_assistant", Cat::view, G, "label_outlined",
           {"ai", "tag", "assistant", "AI", "标签", "助手"}),
    };
    return list;
}

const std::vector<CommandDef>& aiWritingCommands() {
    static const std::vector<CommandDef> list = {
        ai("ai.continueWriting", "cmd_ai_continue_writing", Cat::edit, E, "auto_awesome",
           {"ai", "continue", "writing", "generate", "AI", "续写", "继续", "生成"}),
        ai("ai.rewrite", "cmd_ai_rewrite", Cat::edit, E, "auto_fix_high",
           {"ai", "rewrite", "improve", "polish", "AI", "改写", "润色", "优化"}, true),
        ai("ai.translate", "cmd_ai_translate", Cat::edit, E, "translate",
           {"ai", "translate", "language", "AI", "翻译", "语言"}, true),
        ai("ai.summarize", "cmd_ai_summarize_selection", Cat::edit, E, "summarize_outlined",
           {"ai", "summarize", "summary", "brief", "AI", "总结", "摘要", "概括"}, true),
        ai("ai.explain", "cmd_ai_explain", Cat::edit, E, "lightbulb_outline",
           {"ai", "explain", "simplify", "clarify", "AI", "解释", "简化", "说明"}, true),
        ai("ai.custom", "cmd_ai_custom_instruction", Cat::edit, E, "edit_note",
           {"ai", "custom", "instruction", "prompt", "AI", "自定义", "指令", "提示"}, true),
    };
    return list;
}

const std::vector<CommandDef>& aiFeatureCommands() {
    static const std::vector<CommandDef> list = {
        ai("ai.template", "cmd_ai_template", Cat::edit, E, "dashboard_customize_outlined",
           {"ai", "template", "create", "generate", "structure", "AI", "模板", "创建", "生成", "结构"}),
        ai("ai.extractActionItems", "cmd_ai_extract_action_items", Cat::edit, E, "checklist",
           {"ai", "extract", "action", "items", "todo", "task", "AI", "提取", "行动项", "待办", "任务"}),
        ai("ai.extractKeyPoints", "cmd_ai_extract_key_points", Cat::edit, E, "format_list_bulleted",
           {"ai", "extract", "key", "points", "highlights", "AI", "提取", "要点", "关键", "重点"}),
        ai("ai.extractOutline", "cmd_ai_extract_outline", Cat::edit, E, "toc",
           {"ai", "extract", "outline", "table", "contents", "AI", "生成", "大纲", "目录", "结构"}),
        ai("ai.extractSummaryCard", "cmd_ai_extract_summary_card", Cat::edit, E, "article_outlined",
           {"ai", "extract", "summary", "card", "overview", "AI", "生成", "摘要", "卡片", "概览"}),
    };
    return list;
}

}  // namespace skerrow
