// The AI commands as one table: where each sits in the registry, its label key and its text,
// category, scope, shortcut, keyword order and the editor binding slot that carries its handler.

#include "core/commands/ai_commands.h"
#include "core/commands/command_bindings.h"
#include "core/commands/command_registry.h"
#include "core/commands/command_search.h"
#include "config/s.h"
#include "l10n/app_localizations.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

struct Row {
    const char* id;
    const char* labelKey;
    const char* english;
    CommandCategory category;
    CommandScope scope;
    bool selection;
    std::optional<KeyActivator> keys;
    std::optional<KeyActivator> macKeys;
    const char* firstKeyword;
    const char* lastKeyword;
};

constexpr auto G = CommandScope::global;
constexpr auto E = CommandScope::editor;
using C = CommandCategory;

const Row kRows[] = {
    {"ai.generateTags", "cmd_ai_generate_tags", "AI Tag Suggestions", C::tag, G, false, {}, {}, "ai", "智能"},
    {"ai.generateSummary", "cmd_ai_generate_summary", "AI Summary", C::view, G, false, {}, {}, "ai", "智能"},
    {"ai.openSettings", "cmd_ai_open_settings", "AI Settings", C::help, G, false, {}, {}, "ai", "配置"},
    {"ai.knowledgeOrganizer", "cmd_ai_knowledge_organizer", "Knowledge Organizer", C::tag, G, false, {}, {}, "ai", "标签"},
    {"ai.openPopover", "cmd_ai_open_popover", "AI Panel", C::help, E, false, ctrl(Qt::Key_Slash), cmd(Qt::Key_Slash), "ai", "/"},
    {"ai.openChatPanel", "cmd_ai_open_chat_panel", "AI Chat", C::help, E, false, ctrlShift(Qt::Key_A), cmdShift(Qt::Key_A), "ai", "聊天"},
    {"ai.toggleGhostText", "cmd_ai_toggle_ghost_text", "Toggle Writing Suggestions", C::view, G, false, {}, {}, "ai", "自动"},
    {"ai.toggleRagWriting", "cmd_ai_toggle_rag", "Toggle RAG Enhancement", C::view, G, false, {}, {}, "ai", "上下文"},
    {"ai.toggleTagAssistant", "cmd_ai_toggle_tag_assistant", "Toggle Tag Assistant", C::view, G, false, {}, {}, "ai", "助手"},
    {"ai.continueWriting", "cmd_ai_continue_writing", "AI Continue Writing", C::edit, E, false, {}, {}, "ai", "生成"},
    {"ai.rewrite", "cmd_ai_rewrite", "AI Rewrite", C::edit, E, true, {}, {}, "ai", "优化"},
    {"ai.translate", "cmd_ai_translate", "AI Translate", C::edit, E, true, {}, {}, "ai", "语言"},
    {"ai.summarize", "cmd_ai_summarize_selection", "AI Summarize Selection", C::edit, E, true, {}, {}, "ai", "概括"},
    {"ai.explain", "cmd_ai_explain", "AI Explain", C::edit, E, true, {}, {}, "ai", "说明"},
    {"ai.custom", "cmd_ai_custom_instruction", "AI Custom Instruction", C::edit, E, true, {}, {}, "ai", "提示"},
    {"ai.template", "cmd_ai_template", "AI Template", C::edit, E, false, {}, {}, "ai", "结构"},
    {"ai.extractActionItems", "cmd_ai_extract_action_items", "Extract Action Items", C::edit, E, false, {}, {}, "ai", "任务"},
    {"ai.extractKeyPoints", "cmd_ai_extract_key_points", "Extract Key Points", C::edit, E, false, {}, {}, "ai", "重点"},
    {"ai.extractOutline", "cmd_ai_extract_outline", "Generate Outline", C::edit, E, false, {}, {}, "ai", "结构"},
    {"ai.extractSummaryCard", "cmd_ai_extract_summary_card", "Generate Summary Card", C::edit, E, false, {}, {}, "ai", "概览"},
};

class AiCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        S::setCurrent(std::make_unique<AppLocalizationsEn>());
        initializeCommands();
    }
    void TearDown() override {
        CommandRegistry::instance().clear();
        S::setCurrent(nullptr);
    }
};

}  // namespace

TEST_F(AiCommandsTest, TheNineteenCommandsStandInOrderAfterTheOthersEachBoundInTheEditorContext) {
    const std::vector<CommandDef> all = CommandRegistry::instance().allCommands();
    ASSERT_GE(all.size(), std::size(kRows));
    const size_t first = all.size() - std::size(kRows);
    const QStringList slotIds = CommandBindingContext::globalCommandIds() + CommandBindingContext::editorCommandIds();
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const Row& r = kRows[i];
        const CommandDef& d = all[first + i];
        SCOPED_TRACE(r.id);
        EXPECT_EQ(d.id, QString::fromLatin1(r.id));
        EXPECT_EQ(d.labelKey, QString::fromLatin1(r.labelKey));
        EXPECT_EQ(d.descriptionKey, QString::fromLatin1(r.labelKey) + "_desc");
        EXPECT_EQ(commandLabel(d.labelKey), QString::fromUtf8(r.english));
        EXPECT_EQ(d.category, r.category);
        EXPECT_EQ(d.scope, r.scope);
        EXPECT_EQ(d.requiresSelection, r.selection);
        EXPECT_EQ(d.shortcut, r.keys);
        EXPECT_EQ(d.macShortcut, r.macKeys);
        // English words first, "AI", then the Chinese words.
        ASSERT_FALSE(d.keywords.isEmpty());
        EXPECT_EQ(d.keywords.first(), QString::fromUtf8(r.firstKeyword));
        EXPECT_EQ(d.keywords.last(), QString::fromUtf8(r.lastKeyword));
        const qsizetype ai = d.keywords.indexOf(QStringLiteral("AI"));
        ASSERT_GT(ai, 0);
        for (qsizetype k = 0; k < ai; ++k) EXPECT_TRUE(d.keywords[k].at(0).isLower()) << d.keywords[k].toStdString();
        for (qsizetype k = ai + 1; k < d.keywords.size(); ++k)
            EXPECT_FALSE(d.keywords[k].at(0).isLower()) << d.keywords[k].toStdString();
        // Every one has a slot the home page fills: none is left doing nothing.
        EXPECT_EQ(slotIds.count(d.id), 1);
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const CommandDef& c) { return c.id == d.id; }), 1);
    }
}

TEST_F(AiCommandsTest, TheirKeysClashWithNoOtherKeyOfTheWindowOrTheEditor) {
    for (const KeyClash& c : keyClashes(keyBindings()))
        EXPECT_FALSE(c.first.startsWith("ai.") || c.second.startsWith("ai."))
            << c.first.toStdString() << " / " << c.second.toStdString();
    EXPECT_TRUE(keyMatches(QStringLiteral("ai.openPopover"), ctrl(Qt::Key_Slash)));
    EXPECT_TRUE(keyMatches(QStringLiteral("ai.openChatPanel"), ctrlShift(Qt::Key_A)));
}

TEST_F(AiCommandsTest, ThePaletteFindsThemByTheirChineseWordsAndTheSlash) {
    struct Case {
        const char* query;
        const char* best;
    };
    const auto label = [](const CommandDef& d) { return commandLabel(d.labelKey); };
    for (const Case& c : {Case{"润色", "ai.rewrite"}, Case{"/", "ai.openPopover"}, Case{"聊天", "ai.openChatPanel"},
                          Case{"ollama", "ai.openSettings"}}) {
        const auto found = searchCommands(CommandRegistry::instance().allCommands(), QString::fromUtf8(c.query), label);
        ASSERT_FALSE(found.empty()) << c.query;
        EXPECT_EQ(found.front().command.id, QString::fromLatin1(c.best)) << c.query;
    }
}
