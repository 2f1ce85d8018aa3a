#include "widgets/dialogs/settings_dialog/settings_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString rgba(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 2);
}

}  // namespace

SettingsCard::SettingsCard(const QString& title, QWidget* parent) : QFrame(parent), title_(title) {
    setObjectName(QStringLiteral("settingsCard"));
    setAccessibleName(title);
    setStyleSheet(QStringLiteral("#settingsCard { border: 1px solid palette(midlight); border-radius: 10px; "
                                 "background: %1; }")
                      .arg(rgba(palette().color(QPalette::Highlight), 0.04)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    auto* head = new QLabel(title, this);
    head->setObjectName(QStringLiteral("settingsCardTitle"));
    QFont f = head->font();
    f.setWeight(QFont::DemiBold);
    head->setFont(f);
    head->setStyleSheet(QStringLiteral("color: palette(highlight);"));
    col->addWidget(head);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(6);
    col->addLayout(rows_);
}

void SettingsCard::addRow(QWidget* row) { rows_->addWidget(row); }

void SettingsCard::addDivider() {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: palette(midlight);"));
    rows_->addWidget(line);
}

StatusChip::StatusChip(const QString& label, int count, const QColor& color, QWidget* parent)
    : QFrame(parent), label_(label), count_(count), color_(color) {
    setObjectName(QStringLiteral("statusChip"));
    setAccessibleName(QStringLiteral("%1 %2").arg(count).arg(label));
    setStyleSheet(QStringLiteral("#statusChip { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(rgba(color, 0.12), rgba(color, 0.35)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    auto* number = new QLabel(QString::number(count), this);
    QFont bold = number->font();
    bold.setBold(true);
    number->setFont(bold);
    auto* text = new QLabel(label, this);
    QFont small = text->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    text->setFont(small);
    for (QLabel* l : {number, text}) l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    row->addWidget(number);
    row->addWidget(text);
}

}  // namespace skerrow
