#pragma once

// The dialog that asks for a web card's address: a modal dialog in the board's
// paper colour with one field, "Cancel" and "OK"; Enter in the field is "OK".

#include "utils/app_api.h"

#include <QColor>
#include <QDialog>
#include <optional>

class QLineEdit;

namespace skerrow {

class SKERROW_APP_API CanvasUrlDialog : public QDialog {
public:
    CanvasUrlDialog(const QColor& paper, const QColor& ink, QWidget* parent = nullptr);
    // The field's text after "OK"; nothing after "Cancel" or any other way of closing.
    std::optional<QString> answer() const { return answer_; }
    QLineEdit* field() const { return field_; }

    // Shows the dialog modally and returns its answer.
    static std::optional<QString> ask(const QColor& paper, const QColor& ink, QWidget* parent = nullptr);
    // "Invalid URL" / "无效的网址".
    static QString invalidUrlMessage();

private:
    QLineEdit* field_;
    std::optional<QString> answer_;
};

}  // namespace skerrow
