#pragma once

// The two small pieces every settings section is made of: the titled card (title in the
// accent colour over its rows, in a bordered box on a faint tint) and the count pill (a bold
// number and a label in one colour, on a light tint of it).

#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API SettingsCard : public QFrame {
    Q_OBJECT
public:
    SettingsCard(const QString& title, QWidget* parent = nullptr);
    QString title() const { return title_; }
    // The rows go one below the other, left-aligned.
    void addRow(QWidget* row);
    void addDivider();
    QVBoxLayout* rows() const { return rows_; }

private:
    QString title_;
    QVBoxLayout* rows_;
};

// A row of the card: the label over the control (its buddy), then a note of at most two lines
// when one is given, dimmed. Buttons that go after the control are added to the row returned.
SKERROW_APP_API QHBoxLayout* addLabelledRow(SettingsCard* card, const QString& label, QWidget* control, const QString& note = {});

class SKERROW_APP_API StatusChip : public QFrame {
    Q_OBJECT
public:
    StatusChip(const QString& label, int count, const QColor& color, QWidget* parent = nullptr);
    int count() const { return count_; }
    QString label() const { return label_; }
    QColor color() const { return color_; }
    // The colour its count and label are drawn in: the chip's colour made to read on the window.
    QColor ink() const { return ink_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    QString label_;
    int count_;
    QColor color_;
    QColor ink_;
    QLabel* number_ = nullptr;
    QLabel* text_ = nullptr;
    bool styling_ = false;
};

}  // namespace skerrow
