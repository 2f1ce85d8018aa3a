#pragma once

// Start numbers of ordered list items, set from the context menu: the item's own number,
// none to count on from the list above, and the small dialog that asks for a number.

#include "utils/app_api.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;
class QPushButton;

namespace skerrow::rich {

class RichDocEditor;

// Sets or removes an item's start number: the caret goes to the item's start, the change is
// one undo step ("listStartNumber"), the list is drawn anew and the draft goes out at once.
SKERROW_APP_API void setListStartNumber(RichDocEditor& editor, const QString& itemId, std::optional<int> start);

// A whole number of 1 or more, else nothing.
SKERROW_APP_API std::optional<int> parseListStart(const QString& text);

// "Set Start Value...": one number field with Cancel and OK, in the note's paper and ink.
class SKERROW_APP_API ListStartDialog : public QDialog {
    Q_OBJECT
public:
    ListStartDialog(std::optional<int> current, const QColor& paper, const QColor& ink, QWidget* parent);
    QLineEdit* field() const { return field_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The number chosen; none when cancelled or not a number of 1 or more.
    std::optional<int> chosen() const { return chosen_; }

signals:
    void answered(std::optional<int> start);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* field_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::optional<int> chosen_;
};

// Opens the dialog for an item; a number chosen becomes its start number.
SKERROW_APP_API ListStartDialog* showListStartDialog(RichDocEditor& editor, const QString& itemId);

}  // namespace skerrow::rich
