#include "widgets/canvas/canvas_url_dialog.h"

#include "config/s.h"
#include "core/canvas/canvas_colors.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace skerrow {

CanvasUrlDialog::CanvasUrlDialog(const QColor& paper, const QColor& ink, QWidget* parent)
    : QDialog(parent), field_(new QLineEdit(this)) {
    setModal(true);
    setWindowTitle(localizedOrEnglish(QStringLiteral("Add Web Embed"), QString::fromUtf8("添加网页嵌入")));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, paper);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Base, paper);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::PlaceholderText, withOpacity(ink, 0.4));
    setPalette(palette);
    setAutoFillBackground(true);
    field_->setPlaceholderText(QStringLiteral("https://example.com"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(localizedOrEnglish(QStringLiteral("Cancel"), QString::fromUtf8("取消")), QDialogButtonBox::RejectRole);
    QPushButton* ok = buttons->addButton(localizedOrEnglish(QStringLiteral("OK"), QString::fromUtf8("确定")), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, [this] {
        answer_ = field_->text();
        accept();
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        answer_ = field_->text();
        accept();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(field_);
    layout->addWidget(buttons);
    field_->setFocus();
}

std::optional<QString> CanvasUrlDialog::ask(const QColor& paper, const QColor& ink, QWidget* parent) {
    CanvasUrlDialog dialog(paper, ink, parent);
    dialog.exec();
    return dialog.answer();
}

QString CanvasUrlDialog::invalidUrlMessage() { return localizedOrEnglish(QStringLiteral("Invalid URL"), QString::fromUtf8("无效的网址")); }

}  // namespace skerrow
