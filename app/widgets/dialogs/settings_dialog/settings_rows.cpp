#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace skerrow::settings_rows {

namespace {

QLabel* muted(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    l->setFont(f);
    QPalette p = l->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.65);
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
    return l;
}

QWidget* column(SettingsCard* card, QWidget* top, const QString& description) {
    auto* box = new QWidget(card);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    top->setParent(box);
    col->addWidget(top);
    if (!description.isEmpty()) {
        auto* d = muted(description, box);
        d->setContentsMargins(24, 0, 0, 0);
        col->addWidget(d);
    }
    card->addRow(box);
    return box;
}

}  // namespace

std::optional<qint64> parseBounded(const QString& text, qint64 min, qint64 max) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < min || v > max) return std::nullopt;
    return v;
}

QCheckBox* switchRow(SettingsCard* card, const QString& label, const QString& description, bool on,
                     std::function<void(bool)> changed) {
    auto* box = new QCheckBox(label);
    box->setChecked(on);
    box->setAccessibleName(label);
    if (!description.isEmpty()) box->setAccessibleDescription(description);
    QObject::connect(box, &QCheckBox::toggled, box, [changed = std::move(changed)](bool v) { changed(v); });
    column(card, box, description);
    return box;
}

QLineEdit* numberField(SettingsPage& page, SettingsCard* card, const QString& key, const QString& label, qint64 value,
                       qint64 min, qint64 max, std::function<void(qint64)> changed) {
    auto* box = new QWidget(card);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* l = new QLabel(label, box);
    l->setWordWrap(true);
    auto* field = new QLineEdit(box);
    field->setObjectName(QStringLiteral("number-") + key);
    field->setAccessibleName(label);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setFixedWidth(90);
    QMap<QString, QString>& typed = page.dialog().typedNumbers();
    field->setText(typed.contains(key) ? typed.value(key) : QString::number(value));
    l->setBuddy(field);
    row->addWidget(l, 1);
    row->addWidget(field);
    SettingsDialog* dialog = &page.dialog();
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [dialog, key, min, max, changed = std::move(changed)](const QString& text) {
                         dialog->typedNumbers()[key] = text;
                         if (const std::optional<qint64> v = parseBounded(text, min, max)) changed(*v);
                     });
    card->addRow(box);
    return field;
}

QComboBox* comboRow(SettingsCard* card, const QString& label, const QString& description,
                    const QList<QPair<QString, QString>>& options, const QString& current,
                    std::function<void(QString)> chosen) {
    auto* box = new QWidget(card);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* l = new QLabel(label, box);
    l->setWordWrap(true);
    texts->addWidget(l);
    if (!description.isEmpty()) texts->addWidget(muted(description, box));
    row->addLayout(texts, 1);
    auto* combo = new QComboBox(box);
    combo->setAccessibleName(label);
    int index = -1;
    for (const auto& [text, value] : options) {
        combo->addItem(text, value);
        if (value == current) index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
    l->setBuddy(combo);
    row->addWidget(combo);
    QObject::connect(combo, &QComboBox::activated, combo, [combo, chosen = std::move(chosen)](int i) {
        if (i >= 0) chosen(combo->itemData(i).toString());
    });
    card->addRow(box);
    return combo;
}

QRadioButton* radioRow(SettingsCard* card, const QString& label, const QString& description, bool on,
                       std::function<void()> chosen) {
    auto* radio = new QRadioButton(label);
    radio->setAutoExclusive(false);  // the settings decide which one is on
    radio->setChecked(on);
    radio->setAccessibleName(label);
    if (!description.isEmpty()) radio->setAccessibleDescription(description);
    QObject::connect(radio, &QRadioButton::clicked, radio, [radio, chosen = std::move(chosen)] {
        radio->setChecked(true);
        chosen();
    });
    column(card, radio, description);
    return radio;
}

QPushButton* actionRow(SettingsCard* card, const QString& icon, const QString& label, const QString& description,
                       std::function<void()> pressed) {
    auto* b = new QPushButton(icon.isEmpty() ? label : icon + QStringLiteral("  ") + label);
    b->setFlat(true);
    b->setAccessibleName(label);
    if (!description.isEmpty()) b->setAccessibleDescription(description);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 2px;"));
    QObject::connect(b, &QPushButton::clicked, b, [pressed = std::move(pressed)] { pressed(); });
    column(card, b, description);
    return b;
}

QWidget* noteRow(SettingsCard* card, const QString& text) {
    auto* l = muted(text, card);
    card->addRow(l);
    return l;
}

}  // namespace skerrow::settings_rows
