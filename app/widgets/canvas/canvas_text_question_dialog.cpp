#include "widgets/canvas/canvas_text_question_dialog.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/canvas/canvas_icons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

class SparkleIcon : public QWidget {
public:
    SparkleIcon(QColor ink, QWidget* parent) : QWidget(parent), ink_(ink) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintCanvasIcon(p, CanvasIcon::sparkle, QRectF(1, 1, 18, 18), ink_);
    }

private:
    QColor ink_;
};

}  // namespace

CanvasTextQuestionDialog::CanvasTextQuestionDialog(const QColor& paper, const QColor& ink, const CanvasTextQuestion& q,
                                                   QWidget* parent)
    : QDialog(parent), field_(new QLineEdit(this)) {
    setModal(true);
    if (!q.objectName.isEmpty()) setObjectName(q.objectName);
    setWindowTitle(q.windowTitle);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, paper);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Base, paper);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::PlaceholderText, withOpacity(ink, 0.45));
    setPalette(palette);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    if (!q.heading.isEmpty()) {
        auto* title = new QWidget(this);
        auto* titleRow = new QHBoxLayout(title);
        titleRow->setContentsMargins(0, 0, 0, 0);
        if (q.sparkle) titleRow->addWidget(new SparkleIcon(ink, title));
        auto* heading = new QLabel(q.heading, title);
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
        titleRow->addWidget(heading, 1);
        layout->addWidget(title);
    }
    if (!q.fieldObjectName.isEmpty()) field_->setObjectName(q.fieldObjectName);
    field_->setPlaceholderText(q.placeholder);
    if (!q.fieldAccessibleName.isEmpty()) field_->setAccessibleName(q.fieldAccessibleName);
    if (q.fieldMinimumWidth > 0) field_->setMinimumWidth(q.fieldMinimumWidth);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel =
        buttons->addButton(localizedOrEnglish(QStringLiteral("Cancel"), QString::fromUtf8("取消")), QDialogButtonBox::RejectRole);
    QPushButton* go = buttons->addButton(q.acceptLabel, QDialogButtonBox::AcceptRole);
    go->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto take = [this] {
        answer_ = field_->text();
        accept();
    };
    connect(go, &QPushButton::clicked, this, take);
    connect(field_, &QLineEdit::returnPressed, this, take);
    layout->addWidget(field_);
    layout->addWidget(buttons);
    field_->setFocus();
}

}  // namespace skerrow
