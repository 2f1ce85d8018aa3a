// The board's AI generation: a topic asked for, one completion, and its answer placed on a
// copy of the board that goes in as one change.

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

QCoro::Task<void> runAiGenerate(QPointer<InfiniteCanvasWidget> board, QPointF anchor, QColor paper, QColor ink) {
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
        auto asking = AiService::instance().complete(std::move(request));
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

bool InfiniteCanvasWidget::aiAvailable() const {
    return data_ && !config_.readOnly && config_.aiAllowed && config_.aiAllowed() && AiService::instance().isConfigured();
}

void InfiniteCanvasWidget::aiGenerate() { aiGenerateAt(viewportCenterInCanvas()); }

void InfiniteCanvasWidget::aiGenerateAt(QPointF canvasAnchor) {
    if (!aiAvailable() || dialogOpen_) return;
    commitTextEdit();
    auto t = runAiGenerate(QPointer<InfiniteCanvasWidget>(this), canvasAnchor, paperColor(), inkColor());
    Q_UNUSED(t);
}

QString InfiniteCanvasWidget::aiSystemPrompt() const {
    const bool chinese = localizedOrEnglish(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh");
    return aiCanvasSystemPrompt(data_ ? aiCanvasLabels(*data_) : QStringList(), chinese);
}

QWidget* InfiniteCanvasWidget::beginAiRun() {
    ++aiRuns_;
    auto* card = new CanvasAiProgressCard(paperColor(), inkColor(), this);
    aiProgress_ = card;
    update();
    return card;
}

void InfiniteCanvasWidget::endAiRun(QWidget* card) {
    aiRuns_ = std::max(0, aiRuns_ - 1);
    if (card) {
        card->hide();
        card->deleteLater();
    }
    if (aiProgress_ == card) aiProgress_ = nullptr;
    update();
}

bool InfiniteCanvasWidget::placeAiAnswer(const AiCanvasResult& answer, const QStringList& labels, QPointF anchor) {
    if (!data_ || config_.readOnly) return false;
    commitTextEdit();
    // Worked out on a copy: a step that fails leaves the board as it was, never half an answer.
    CanvasData copy = *data_;
    AiCanvasPlacement placed;
    try {
        placed = placeAiCanvasResult(copy, answer, labels, anchor, currentMicros());
    } catch (const std::exception& e) {
        log::info(QStringLiteral("Canvas"), QStringLiteral("AI answer could not be placed: %1").arg(errorText(e)));
        return false;
    }
    if (placed.newNodeIds.isEmpty() && placed.edgesAdded == 0) return false;
    data_->nodes = std::move(copy.nodes);
    data_->edges = std::move(copy.edges);
    finish({true, true});
    // The new cards are brought into sight now and again once the layout has moved them.
    fitToView(40);
    fitAfterLayout_ = true;
    autoLayout(QStringLiteral("auto"));
    return true;
}

}  // namespace skerrow
