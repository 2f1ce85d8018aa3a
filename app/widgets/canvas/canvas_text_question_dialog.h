#pragma once

// The board's one-line questions (a web card's address, the AI's topic): a modal dialog in the
// board's paper colour with an optional heading, one field and two buttons; Enter in the field
// answers, "Cancel" or any other close gives nothing.

#include "utils/app_api.h"

#include <QColor>
#include <QDialog>
#include <optional>

class QLineEdit;

namespace skerrow {

struct CanvasTextQuestion {
    QString objectName;
    QString windowTitle;
    QString heading;  // empty: no heading row
    bool sparkle = false;  // the heading's AI mark
    QString placeholder;
    QString fieldObjectName;
    QString fieldAccessibleName;
    QString acceptLabel;
    int fieldMinimumWidth = 0;
};

class SKERROW_APP_API CanvasTextQuestionDialog : public QDialog {
    Q_OBJECT
public:
    CanvasTextQuestionDialog(const QColor& paper, const QColor& ink, const CanvasTextQuestion& question,
                             QWidget* parent = nullptr);
    // The field's text after the accept button or Enter; nothing after "Cancel" or any other close.
    std::optional<QString> answer() const { return answer_; }
    QLineEdit* field() const { return field_; }

private:
    QLineEdit* field_;
    std::optional<QString> answer_;
};

}  // namespace skerrow
