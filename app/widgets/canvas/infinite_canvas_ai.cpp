// The board's AI generation: a topic asked for, one completion, and its answer placed on a
// copy of the board that goes in as one change.

#include "widgets/canvas/infinite_canvas_ai.h"

#include "config/s.h"
#include "core/ai/ai_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/canvas/canvas_ai_dialogs.h"
#include "widgets/canvas/infinite_canvas_widget.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace skerrow {

namespace {

QCoro::Task<void> runAiGenerate(QPointer<InfiniteCanvasWidget> board, QPointF anchor, QColor paper, QColor ink,
                                std::function<QCoro::Task<AiResult>(AiRequest)> complete) {
    if (!board || !board->aiAvailable()) co_return;
    board->setDialogOpen(true);
    const std::optional<QString> topic = CanvasAiTopicDialog::ask(paper, ink, board->window());
    if (!board) co_return;
    board->setDialogOpen(false);
    board->requestKeyboardFocus();
    if (!topic || topic->trimmed().isEmpty() || !board->data()) co_return;
    // Asked again: the note may have been locked away from the AI while the dialog was open.
    if (!board->aiAvailable()) co_return;
    QWidget* card = board->beginAiRun();
    const QStringList labels = aiCanvasLabels(*board->data());
    AiRequest request;
    request.systemPrompt = board->aiSystemPrompt();
    request.userPrompt = topic->trimmed();
    request.temperature = 0.7;
    request.maxOutputTokens = 2000;
    request.jsonResponse = true;
    request.kind = QStringLiteral("canvas_generate");
    std::optional<AiResult> result;
    try {
        auto asking = complete(std::move(request));
        result = co_await std::move(asking);
    } catch (const std::exception& e) {
        log::info(QStringLiteral("Canvas"), QStringLiteral("AI generation failed: %1").arg(errorText(e)));
    } catch (...) {
        log::info(QStringLiteral("Canvas"), QStringLiteral("AI generation failed"));
    }
    if (!board) co_return;
    board->endAiRun(card);
    if (!board->data()) co_return;
    const std::optional<AiCanvasResult> answer = result ? parseAiCanvasResponse(result->content) : std::nullopt;
    if (!answer || !board->placeAiAnswer(*answer, labels, anchor)) board->say(canvasAiFailedMessage());
}

}  // namespace

bool InfiniteCanvasAi::available() const {
    const InfiniteCanvasConfig& c = w_.config_;
    return w_.data_ && !c.readOnly && c.aiAllowed && c.aiComplete && c.aiAllowed();
}

void InfiniteCanvasAi::generateAt(QPointF canvasAnchor) {
    if (!available() || w_.dialogOpen_) return;
    w_.commitTextEdit();
    auto t = runAiGenerate(QPointer<InfiniteCanvasWidget>(&w_), canvasAnchor, w_.paperColor(), w_.inkColor(), w_.config_.aiComplete);
    Q_UNUSED(t);
}

QString InfiniteCanvasAi::systemPrompt() const {
    const bool chinese = localizedOrEnglish(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh");
    return aiCanvasSystemPrompt(w_.data_ ? aiCanvasLabels(*w_.data_) : QStringList(), chinese);
}

QWidget* InfiniteCanvasAi::beginRun() {
    ++runs_;
    auto* card = new CanvasAiProgressCard(w_.paperColor(), w_.inkColor(), &w_);
    progress_ = card;
    w_.update();
    return card;
}

void InfiniteCanvasAi::endRun(QWidget* card) {
    runs_ = std::max(0, runs_ - 1);
    if (card) {
        card->hide();
        card->deleteLater();
    }
    if (progress_ == card) progress_ = nullptr;
    w_.update();
}

bool InfiniteCanvasAi::placeAnswer(const AiCanvasResult& answer, const QStringList& labels, QPointF anchor) {
    if (!w_.data_ || w_.config_.readOnly) return false;
    w_.commitTextEdit();
    // Worked out on a copy: a step that fails leaves the board as it was, never half an answer.
    CanvasData copy = *w_.data_;
    AiCanvasPlacement placed;
    try {
        placed = placeAiCanvasResult(copy, answer, labels, anchor, currentMicros());
    } catch (const std::exception& e) {
        log::info(QStringLiteral("Canvas"), QStringLiteral("AI answer could not be placed: %1").arg(errorText(e)));
        return false;
    }
    if (placed.newNodeIds.isEmpty() && placed.edgesAdded == 0) return false;
    w_.data_->nodes = std::move(copy.nodes);
    w_.data_->edges = std::move(copy.edges);
    w_.finish({true, true});
    // The new cards are brought into sight now and again once the layout has moved them.
    w_.fitToView(40);
    w_.fitAfterLayout_ = true;
    w_.autoLayout(QStringLiteral("auto"));
    return true;
}

}  // namespace skerrow
