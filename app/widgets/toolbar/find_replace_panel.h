#pragma once

// The find and replace panel at the top right of the rich editor: the query with the
// match counter, previous, next and close; the options (case, whole word, regular
// expression) with the pattern's error; in replace mode the replacement with Replace
// and Replace All. Every control has an English and a Chinese accessible name.

#include "utils/app_api.h"

#include <QFrame>
#include <QString>

class QLabel;
class QLineEdit;
class QToolButton;

namespace skerrow::rich {

// What the panel shows.
struct FindPanelState {
    QString query;
    QString replacement;
    QString counter = QStringLiteral("0/0");
    QString error;
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regex = false;
    bool replaceVisible = false;
};

class SKERROW_APP_API FindReplacePanel : public QFrame {
    Q_OBJECT

public:
    // The rich editor's panel, or the Markdown source mode's bar: no options row, Enter and
    // Shift+Enter for next and previous, Ctrl+G for replace.
    enum class Flavour { rich, source };
    explicit FindReplacePanel(QWidget* parent, Flavour flavour = Flavour::rich);

    void refresh(const FindPanelState& state);
    void focusQuery();

    QLineEdit* queryField() const { return query_; }
    QLineEdit* replaceField() const { return replace_; }
    QLabel* counter() const { return counter_; }
    QLabel* errorLabel() const { return error_; }
    QToolButton* button(const QString& objectName) const;

signals:
    void queryEdited(const QString& query);
    void replacementEdited(const QString& replacement);
    // Moves to the next (+1) or previous (-1) match.
    void navigate(int delta);
    void closeRequested();
    void replaceModeToggled();
    // Ctrl+F or Ctrl+H inside the panel.
    void openRequested(bool replace);
    void optionsChanged(bool caseSensitive, bool wholeWord, bool regex);
    // Only while the query is not empty.
    void replaceRequested(const QString& query, const QString& replacement);
    void replaceAllRequested(const QString& query, const QString& replacement);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A language change retranslates the texts in place; the query and replacement stay.
    void changeEvent(QEvent* event) override;

protected:
    void setCounterError(bool error);

private:
    void retranslate();
    void applyToggleTexts();

    Flavour flavour_;
    QWidget* optionsRow_ = nullptr;
    FindPanelState state_;
    QLineEdit* query_;
    QLineEdit* replace_;
    QLabel* counter_;
    QLabel* error_;
    QWidget* replaceRow_;
    QToolButton* modeToggle_;
    QToolButton* caseChip_;
    QToolButton* wordChip_;
    QToolButton* regexChip_;
};

}  // namespace skerrow::rich
