#pragma once

// The board's AI generation: a topic asked for, one completion, its answer placed on a copy of
// the board that goes in as one change, and the progress card while the answer is awaited.
// Offered only while the host's gate holds (AI on, a provider, the note allowed), asked again
// once the topic dialog closes. The board holds the cards; this holds the runs in flight.

#include "core/canvas/ai_canvas_generation.h"
#include "utils/app_api.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace skerrow {

class InfiniteCanvasWidget;

class SKERROW_APP_API InfiniteCanvasAi {
public:
    explicit InfiniteCanvasAi(InfiniteCanvasWidget& board) : w_(board) {}
    InfiniteCanvasAi(const InfiniteCanvasAi&) = delete;
    InfiniteCanvasAi& operator=(const InfiniteCanvasAi&) = delete;

    bool available() const;
    // Asks for a topic and places the answer around the anchor (a point of the board).
    void generateAt(QPointF canvasAnchor);
    // The progress card while an answer is awaited (null otherwise).
    QWidget* progressCard() const { return progress_; }
    int runsPending() const { return runs_; }
    // An answer placed on a copy of the board around the anchor, then put in place as one
    // change and laid out; false (the board as it was) when placing fails or adds nothing.
    bool placeAnswer(const AiCanvasResult& answer, const QStringList& labels, QPointF anchor);
    // What a run sends: the system prompt (the board's cards) in the running language.
    QString systemPrompt() const;
    // Counts a run in and out, with its progress card (the run's own).
    QWidget* beginRun();
    void endRun(QWidget* card);

private:
    InfiniteCanvasWidget& w_;
    QPointer<QWidget> progress_;
    int runs_ = 0;
};

}  // namespace skerrow
