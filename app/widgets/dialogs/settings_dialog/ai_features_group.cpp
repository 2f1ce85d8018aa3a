// The "AI Features" group: the switches and limits the editor, the chat panel and the AI
// services read when they act. Only vision re-applies the settings to the AI service at once.

#include "config/s.h"
#include "widgets/dialogs/settings_dialog/ai_section.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"

#include <QComboBox>

namespace skerrow::ai_settings {

using namespace settings_rows;

namespace {

QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

// The choices as drop-down options; a stored number outside them (a hand-edited file) is shown
// as its own entry, so the row tells the truth and nothing changes until the user picks.
QList<QPair<QString, QString>> options(const QList<QPair<QString, qint64>>& choices, qint64 stored) {
    QList<QPair<QString, QString>> out;
    bool found = false;
    for (const auto& [label, value] : choices) {
        out.append({label, QString::number(value)});
        found = found || value == stored;
    }
    if (!found) out.append({QString::number(stored), QString::number(stored)});
    return out;
}

}  // namespace

const QList<QPair<QString, qint64>>& toolRoundChoices() {
    static const QList<QPair<QString, qint64>> choices{
        {QStringLiteral("5"), 5}, {QStringLiteral("10"), 10}, {QStringLiteral("15"), 15}, {QStringLiteral("25"), 25}};
    return choices;
}

const QList<QPair<QString, qint64>>& contextLimitChoices() {
    static const QList<QPair<QString, qint64>> choices{{QStringLiteral("2K"), 2000},   {QStringLiteral("4K"), 4000},
                                                       {QStringLiteral("8K"), 8000},   {QStringLiteral("16K"), 16000},
                                                       {QStringLiteral("32K"), 32000}, {QStringLiteral("64K"), 64000}};
    return choices;
}

void buildAiFeaturesGroup(SettingsPage& page, SettingsCard* card) {
    SettingsDialog* d = &page.dialog();
    const AppSettings& s = page.s();
    groupHeader(card, pair("AI Features", "AI 功能"));
    SettingsCard* editor = subgroup(card, QStringLiteral("📝"), pair("In-Editor", "编辑时"),
                                    pair("AI helps automatically while you write", "AI 在你写笔记时自动帮你"));
    switchRow(editor, pair("Writing Suggestions", "写作建议"),
              pair("Show AI writing suggestions at cursor position after a pause. Press Tab to accept.",
                   "输入暂停后在光标位置显示 AI 写作建议，按 Tab 接受。"),
              s.aiGhostTextEnabled, [d](bool on) { d->applyPatch({.aiGhostTextEnabled = on}); });
    switchRow(editor, pair("Suggest tags for new notes", "新建笔记时推荐标签"),
              pair("Automatically suggest relevant tags when editing new notes", "编辑新笔记时自动推荐相关标签"),
              s.tagAssistantEnabled, [d](bool on) { d->applyPatch({.tagAssistantEnabled = on}); });
    switchRow(editor, pair("Knowledge-Enhanced Writing", "知识库增强写作"),
              pair("Use your note library as context when AI writes (requires embeddings).",
                   "AI 写作时自动检索你的笔记库作为上下文（需要向量索引）。"),
              s.aiRagWritingEnabled, [d](bool on) { d->applyPatch({.aiRagWritingEnabled = on}); });
    switchRow(editor, pair("Enable Vision (Image Reading)", "启用视觉识别（图片读取）"),
              pair("Send note images to AI (requires a vision-capable model: deepseek-vl, qwen-vl, etc.)",
                   "将笔记图片发送给 AI（需模型支持视觉，如 deepseek-vl、qwen-vl）"),
              s.aiVisionEnabled, [d](bool on) {
                  d->applyPatch({.aiVisionEnabled = on});
                  reinit(d);
              });
    SettingsCard* chat = subgroup(card, QStringLiteral("💬"), pair("Chat", "对话"),
                                  pair("Settings for the AI Chat panel", "AI Chat 面板里可调"));
    switchRow(chat, pair("AI Tool Calling", "AI 工具调用"),
              pair("Allow AI to execute app actions (search, create notes, export, etc.)",
                   "允许 AI 执行应用操作（搜索、创建笔记、导出等）"),
              s.aiToolCallingEnabled, [d](bool on) { d->applyPatch({.aiToolCallingEnabled = on}); });
    if (s.aiToolCallingEnabled) {
        QComboBox* rounds =
            comboRow(chat, pair("Max Tool Rounds", "最大工具调用轮次"),
                     pair("Maximum tool call rounds per AI conversation turn", "AI 单次对话中可执行的最大工具调用轮次"),
                     options(toolRoundChoices(), s.aiMaxToolRounds), QString::number(s.aiMaxToolRounds),
                     [d](const QString& v) { d->applyPatch({.aiMaxToolRounds = v.toLongLong()}); });
        rounds->setObjectName(QStringLiteral("aiMaxToolRounds"));
    }
    QComboBox* limit =
        comboRow(chat, pair("Note Context Limit", "笔记上下文长度"),
                 pair("Max characters of note content sent to AI as context", "发送给 AI 的笔记内容最大字符数"),
                 options(contextLimitChoices(), s.aiContextCharLimit), QString::number(s.aiContextCharLimit),
                 [d](const QString& v) { d->applyPatch({.aiContextCharLimit = v.toLongLong()}); });
    limit->setObjectName(QStringLiteral("aiContextCharLimit"));
}

}  // namespace skerrow::ai_settings
