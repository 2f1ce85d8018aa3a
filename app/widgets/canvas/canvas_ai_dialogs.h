#pragma once

// What the board's AI generation shows: the topic dialog (one field, "Cancel" and
// "Generate"; Enter generates) and the progress card laid over the middle of the board,
// which does not block it.

#include "utils/app_api.h"

#include <QColor>
#include <QDialog>
#include <QTimer>
#include <optional>

class QLineEdit;

namespace skerrow {

class SKERROW_APP_API CanvasAiTopicDialog : public QDialog {
    Q_OBJECT
public:
    CanvasAiTopicDialog(const QColor& paper, const QColor& ink, QWidget* parent = nullptr);
    // The field's text after "Generate" or Enter; nothing after "Cancel" or any other close.
    std::optional<QString> answer() const { return answer_; }
    QLineEdit* field() const { return field_; }
    static std::optional<QString> ask(const QColor& paper, const QColor& ink, QWidget* parent = nullptr);

private:
    QLineEdit* field_;
    std::optional<QString> answer_;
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
