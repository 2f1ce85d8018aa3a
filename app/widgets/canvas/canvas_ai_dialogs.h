#pragma once

// What the board's AI generation shows: the topic dialog (one field, "Cancel" and
// "Generate"; Enter generates) and the progress card laid over the middle of the board,
// which does not block it.

#include "widgets/canvas/canvas_text_question_dialog.h"

#include <QTimer>

namespace skerrow {

class SKERROW_APP_API CanvasAiTopicDialog : public CanvasTextQuestionDialog {
    Q_OBJECT
public:
    CanvasAiTopicDialog(const QColor& paper, const QColor& ink, QWidget* parent = nullptr);
    static std::optional<QString> ask(const QColor& paper, const QColor& ink, QWidget* parent = nullptr);
};

class SKERROW_APP_API CanvasAiProgressCard : public QWidget {
    Q_OBJECT
public:
    CanvasAiProgressCard(const QColor& paper, const QColor& ink, QWidget* board);
    // Centred over the board.
    void place();
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor paper_, ink_;
    QString text_;
    QTimer spin_;
    int angle_ = 0;
};

// "AI generation failed. Please check your AI service settings." in the current language.
SKERROW_APP_API QString canvasAiFailedMessage();

}  // namespace skerrow
