#include "widgets/ai/ai_popover_items.h"

#include "config/s.h"

#include <QAction>
#include <QMenu>

namespace skerrow {

QList<AiPopoverItem> buildAiPopoverItems(bool ghostTextOn, bool hasSelection, bool ragOn, bool tagAssistantOn) {
    auto t = [](const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); };
    QList<AiPopoverItem> out{
        {QStringLiteral("continueWriting"), t("Continue Writing", "续写")},
        {QStringLiteral("aiTemplate"), t("AI Template...", "AI 模板...")},
        {QStringLiteral("extractKeyPoints"), t("AI: Extract Key Points", "AI: 提取要点")},
        {QStringLiteral("extractActionItems"), t("AI: Extract Action Items", "AI: 提取行动项")},
        {QStringLiteral("extractOutline"), t("AI: Generate Outline", "AI: 生成大纲")},
        {QStringLiteral("extractSummaryCard"), t("AI: Summary Card", "AI: 摘要卡片")},
    };
    if (hasSelection) {
        out << AiPopoverItem{QStringLiteral("rewrite"), t("Rewrite", "改写"), false, false, true}
            << AiPopoverItem{QStringLiteral("translate"), t("Translate", "翻译")}
            << AiPopoverItem{QStringLiteral("summarize"), t("Summarize", "总结")}
            << AiPopoverItem{QStringLiteral("explain"), t("Explain", "解释")}
            << AiPopoverItem{QStringLiteral("custom"), t("Custom Instruction", "自定义指令")};
    }
    out << AiPopoverItem{QStringLiteral("toggleGhostText"), t("Writing Suggestions", "写作建议"), true, ghostTextOn, true}
        << AiPopoverItem{QStringLiteral("toggleRag"), QStringLiteral("RAG"), true, ragOn}
        << AiPopoverItem{QStringLiteral("toggleTagAssistant"), t("Toggle Tag Assistant", "切换标签助手"), true, tagAssistantOn}
        << AiPopoverItem{QStringLiteral("openAiChat"), t("AI Assistant", "AI 助手"), false, false, true}
        << AiPopoverItem{QStringLiteral("knowledgeOrganizer"), t("Knowledge Organizer", "知识库整理"), false, false, true};
    return out;
}

void fillAiPopoverMenu(QMenu& menu, const QList<AiPopoverItem>& items) {
    for (const AiPopoverItem& item : items) {
        if (item.dividerBefore) menu.addSeparator();
        QAction* a = menu.addAction(item.label);
        a->setData(item.id);
        a->setObjectName(item.id);
        if (item.checkable) {
            a->setCheckable(true);
            a->setChecked(item.checked);
        }
    }
}

}  // namespace skerrow
