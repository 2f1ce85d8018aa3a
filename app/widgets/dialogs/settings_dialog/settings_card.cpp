#include "widgets/dialogs/settings_dialog/settings_card.h"

#include "utils/color_utils.h"

#include <QApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString rgba(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 2);
}

// The chip's colour mixed towards the window's text until it reads at 4.5:1 on the chip's tint:
// the status colours are light-theme tones that all but vanish on a dark window.
QColor readableInk(const QColor& color, const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const auto mix = [](const QColor& a, const QColor& b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    const QColor opaque = mix(window, color, color.alphaF());
    QColor ink = opaque;
    // The tint is the ink's own, so it moves with it.
    for (int step = 1; step <= 20 && contrastRatio(ink, mix(window, ink, 0.12)) < 4.5; ++step)
        ink = mix(opaque, text, step / 20.0);
    return ink;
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
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    number_ = new QLabel(QString::number(count), this);
    auto* number = number_;
    QFont bold = number->font();
    bold.setBold(true);
    number->setFont(bold);
    text_ = new QLabel(label, this);
    auto* text = text_;
    QFont small = text->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    text->setFont(small);
    row->addWidget(number);
    row->addWidget(text);
    applyColours();
}

void StatusChip::applyColours() {
    // Not while it is being built, nor for the palette changes its own style sheets post.
    if (!number_ || !text_ || styling_) return;
    // Against what lies behind the chip: its own palette takes the tint from its style sheet.
    const QColor ink = readableInk(color_, parentWidget() ? parentWidget()->palette() : QApplication::palette());
    if (ink == ink_) return;
    ink_ = ink;
    const QScopedValueRollback guard(styling_, true);
    setStyleSheet(QStringLiteral("#statusChip { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(rgba(ink, 0.12), rgba(ink, 0.35)));
    for (QLabel* l : {number_, text_}) l->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
}

void StatusChip::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColours();
}

QHBoxLayout* addLabelledRow(SettingsCard* card, const QString& label, QWidget* control, const QString& note) {
    auto* box = new QWidget(card);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* l = new QLabel(label, box);
    l->setBuddy(control);
    col->addWidget(l);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    control->setParent(box);
    row->addWidget(control, 1);
    col->addLayout(row);
    if (!note.isEmpty()) {
        auto* n = new QLabel(note, box);
        n->setWordWrap(true);
        n->setMaximumHeight(n->fontMetrics().lineSpacing() * 2 + 2);
        QPalette p = n->palette();
        QColor c = p.color(QPalette::WindowText);
        c.setAlphaF(0.65);
        p.setColor(QPalette::WindowText, c);
        n->setPalette(p);
        col->addWidget(n);
    }
    card->addRow(box);
    return row;
}

}  // namespace skerrow
