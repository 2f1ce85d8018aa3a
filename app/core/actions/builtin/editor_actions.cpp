#include "core/actions/builtin/editor_actions.h"

#include "config/s.h"
#include "core/actions/builtin/action_builder.h"
#include "core/actions/builtin/action_support.h"
#include "l10n/app_localizations.h"

namespace skerrow {

namespace {

QCoro::Task<ActionResult> rewriteSelection(json::Object params, WorkspaceContext context) {
    const QString instruction = json::optString(params, "instruction").value_or(QString());
    const QString selection = context.selectedText.value_or(QString());
    if (currentNoteGuarded(context)) co_return ActionResult::failure(kNoteLockedMessage);
    if (selection.isEmpty())
        co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("No text is selected. Please select text first."), QStringLiteral("没有选中文本，请先选中文本。")));
    if (!context.callbacks.replaceSelection)
        co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Editor not available for text replacement."), QStringLiteral("编辑器无法替换文本。")));
    if (!aiConfigured(context)) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("AI service not available."), QStringLiteral("AI 服务不可用。")));
    ActionAiRequest request;
    request.systemPrompt = QStringLiteral(
        "You are a writing assistant. Rewrite the given text according to the instruction. Output ONLY the rewritten "
        "text, no explanations.");
    request.userPrompt =
        QStringLiteral("Instruction: ") + instruction + QStringLiteral("\n\nText to rewrite:\n") + selection;
    request.temperature = 0.3;
    request.maxTokens = answerTokensFor(selection.size());
    request.kind = QStringLiteral("agent_rewrite");
    QString answer;
    std::exception_ptr failed;
    try {
        const QString result = co_await askAi(context, std::move(request));
        answer = result.trimmed();
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Rewrite failed: "), QStringLiteral("改写失败：")) + failureText(failed));
    if (answer.isEmpty()) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("AI returned empty result."), QStringLiteral("AI 返回结果为空。")));
    context.callbacks.replaceSelection(answer);
    if (context.callbacks.markContentChanged) context.callbacks.markContentChanged();
    json::Object data{{"action", "rewrite"},
                      {"instruction", json::str(instruction)},
                      {"originalLength", std::int64_t(selection.size())},
                      {"rewrittenLength", std::int64_t(answer.size())}};
    co_return ActionResult{true,
                           ActionResultType::editorAction,
                           std::move(data),
                           localizedOrEnglish(QStringLiteral("Rewritten %1 \u2192 %2 chars."), QStringLiteral("已改写 %1 \u2192 %2 个字符。")).arg(selection.size()).arg(answer.size()),
                           {}};
}

QCoro::Task<ActionPreview> previewRewrite(json::Object params, WorkspaceContext context) {
    const qsizetype n = context.selectedText.value_or(QString()).size();
    co_return ActionPreview{S::currentOrEnglish().action_preview_rewrite_selection(
        int(n), json::optString(params, "instruction").value_or(QString()))};
}

}  // namespace

const QList<ActionDefPtr>& editorActions() {
    static const QList<ActionDefPtr> list{
        ActionBuilder("rewrite_selection", ActionCategory::editor,
                      "Rewrite the selected text according to an instruction (e.g., make it shorter, more formal, "
                      "translate).")
            .param(actionParam("instruction", ActionParamType::string,
                               "How to rewrite (e.g., \"make it shorter\", \"translate to English\", \"more formal\")",
                               true))
            .safety(ActionSafety::confirmation)
            .handler(&rewriteSelection)
            .preview(&previewRewrite)
            .needs("selectedText")
            .build(),
    };
    return list;
}

}  // namespace skerrow
