#pragma once

// A small modal dialog asking for one tag name: a focused field and Cancel / confirm. Enter and
// the confirm button close it with the trimmed text, but never with an empty one.

#include "utils/app_api.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;

namespace skerrow {

class TagServiceV2;

class SKERROW_APP_API TagNameDialog : public QDialog {
    Q_OBJECT
public:
    struct Request {
        QString title;
        QString label;  // above the field; none when empty
        QString hint;
        QString text;  // prefilled
        QString confirm;
        // When set, the field completes from the vault's tags (the new-tag dialogs).
        std::function<TagServiceV2*()> completeFrom;
    };

    TagNameDialog(const Request& request, QWidget* parent = nullptr);

    // The trimmed answer, or none after Cancel or a dismissal.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, Request request);

    QLineEdit* field() const { return field_; }
    QPushButton* confirmButton() const { return confirm_; }
    const std::optional<QString>& answer() const { return answer_; }

private:
    void tryAccept();
    void acceptText(const QString& text);

    QLineEdit* field_ = nullptr;
    QPushButton* confirm_ = nullptr;
    std::optional<QString> answer_;
};

}  // namespace skerrow
