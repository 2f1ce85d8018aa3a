#include "ui/tag_center/widgets/tag_name_dialog.h"

#include "config/s.h"
#include "utils/next_emission.h"
#include "widgets/smart_tag_input.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace skerrow {

TagNameDialog::TagNameDialog(const Request& request, QWidget* parent) : QDialog(parent) {
    setWindowTitle(request.title);
    setAccessibleName(request.title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // The title in the dialog itself: not every window manager shows the window's.
    auto* heading = new QLabel(request.title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    heading->setFont(bold);
    layout->addWidget(heading);
    if (request.completeFrom) {
        // Enter is the input's: a taken match or the typed text closes the dialog, once.
        SmartTagInput::Options o;
        o.hintText = request.hint;
        o.tags = request.completeFrom;
        QPointer<TagNameDialog> self(this);
        o.onTagSelected = [self](const QString& id) {
            if (self) self->acceptText(id);
        };
        o.onSubmit = [self](const QString& text) {
            if (self) self->acceptText(text);
        };
        field_ = new SmartTagInput(std::move(o), this);
        field_->setText(request.text);
    } else {
        field_ = new QLineEdit(request.text, this);
        connect(field_, &QLineEdit::returnPressed, this, &TagNameDialog::tryAccept);
    }
    field_->setPlaceholderText(request.hint);
    field_->setAccessibleName(request.label.isEmpty() ? request.title : request.label);
    field_->setMinimumWidth(280);
    if (!request.label.isEmpty()) {
        auto* label = new QLabel(request.label, this);
        label->setBuddy(field_);
        layout->addWidget(label);
    }
    layout->addWidget(field_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel =
        buttons->addButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), QDialogButtonBox::RejectRole);
    confirm_ = buttons->addButton(request.confirm, QDialogButtonBox::AcceptRole);
    confirm_->setDefault(true);
    layout->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &TagNameDialog::tryAccept);
    field_->selectAll();
    field_->setFocus();
}

void TagNameDialog::tryAccept() { acceptText(field_->text()); }

void TagNameDialog::acceptText(const QString& typed) {
    if (answer_) return;  // one answer per dialog
    const QString text = typed.trimmed();
    if (text.isEmpty()) return;  // an empty name never closes it
    answer_ = text;
    accept();
}

QCoro::Task<std::optional<QString>> TagNameDialog::ask(QWidget* parent, Request request) {
    QPointer<TagNameDialog> dialog = new TagNameDialog(request, parent);
    dialog->open();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    const std::optional<QString> answer = dialog->result() == QDialog::Accepted ? dialog->answer() : std::nullopt;
    dialog->deleteLater();
    co_return answer;
}

}  // namespace skerrow
