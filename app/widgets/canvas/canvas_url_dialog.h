#pragma once

// The dialog that asks for a web card's address: a modal dialog in the board's
// paper colour with one field, "Cancel" and "OK"; Enter in the field is "OK".

#include "widgets/canvas/canvas_text_question_dialog.h"

namespace skerrow {

class SKERROW_APP_API CanvasUrlDialog : public CanvasTextQuestionDialog {
public:
    CanvasUrlDialog(const QColor& paper, const QColor& ink, QWidget* parent = nullptr);

    // Shows the dialog modally and returns its answer.
    static std::optional<QString> ask(const QColor& paper, const QColor& ink, QWidget* parent = nullptr);
    // "Invalid URL" / "无效的网址".
    static QString invalidUrlMessage();
};

}  // namespace skerrow
