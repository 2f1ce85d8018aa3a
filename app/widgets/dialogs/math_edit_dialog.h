#pragma once

// The math dialog: one LaTeX formula in a monospace field with its drawing below, the mode
// (inline "$…$" or block "$$…$$"), command suggestions while a backslash command is typed,
// a palette of symbols by category with a search, and a matrix generator. Its keys are an
// event filter on the field: with suggestions shown, arrows move, Tab or Enter take one and
// Escape hides them; otherwise Escape cancels, Enter (inline) or Ctrl+Enter (block) submits.
// "·" marks a place to fill: after an insert the first one is selected, and "_" or "^" typed
// before anything but "{" gets "{·}". It answers once: the mode and the trimmed source, or
// none when cancelled.

#include "core/math/latex_autocomplete.h"
#include "core/math/latex_symbol_database.h"
#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QTextCursor>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QGridLayout;
class QKeyEvent;

namespace skerrow::rich {
class MathRenderer;
}

namespace skerrow {

struct MathDialogAnswer {
    bool isBlock = false;
    QString latex;  // trimmed
};

// A value from 1 to 12 with a minus and a plus button.
class SKERROW_APP_API NumberSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMin = 1;
    static constexpr int kMax = 12;
    NumberSpinner(int value, QColor ink, QWidget* parent = nullptr);
    int value() const { return value_; }
    void setValue(int value);
    void setNames(const QString& name);
    QToolButton* minusButton() const { return minus_; }
    QToolButton* plusButton() const { return plus_; }

signals:
    void changed(int value);

private:
    void refresh();
    int value_;
    QColor ink_;
    QString name_;
    QToolButton* minus_;
    QLabel* label_;
    QToolButton* plus_;
};

class SKERROW_APP_API MathEditDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxSuggestions = 8;
    MathEditDialog(const QString& latex, bool isBlock, QColor background, QColor ink, QColor border,
                   std::shared_ptr<const rich::MathRenderer> renderer = nullptr, QWidget* parent = nullptr);
    ~MathEditDialog() override;

    // The palette's entries: a search (any category, Unicode too) when the query is not blank,
    // else the chosen category, else every LaTeX category's.
    static std::vector<math::SymbolEntry> paletteEntries(const QString& query, const std::optional<QString>& category);
    // The 13 categories the chips offer, in order.
    static QStringList chipCategories();
    static QString tooltipOf(const math::SymbolEntry& entry);
    // The text the matrix generator inserts and its preview.
    static QString matrixText(int rows, int columns, const QString& environment);
    static QString matrixPreview(int rows, int columns, const QString& environment);

    bool isBlock() const { return isBlock_; }
    void setBlock(bool block);
    QPlainTextEdit* input() const { return input_; }
    QString previewText() const { return preview_; }
    const std::vector<math::AutocompleteEntry>& suggestions() const { return suggestions_; }
    int selectedSuggestion() const { return selected_; }
    QListWidget* suggestionList() const { return suggestionList_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QToolButton* closeButton() const { return close_; }
    QToolButton* inlineSegment() const { return inlineSegment_; }
    QToolButton* blockSegment() const { return blockSegment_; }
    QToolButton* symbolsHeader() const { return symbolsHeader_; }
    QLineEdit* searchField() const { return search_; }
    bool symbolsExpanded() const { return expanded_; }
    std::optional<QString> category() const { return category_; }
    void setCategory(const std::optional<QString>& category);
    QToolButton* categoryChip(const QString& id) const;
    // The symbol chips shown now, in order, and the entries they stand for.
    const std::vector<math::SymbolEntry>& gridEntries() const { return gridEntries_; }
    std::vector<QToolButton*> gridChips() const;
    QLabel* noMatchLabel() const { return noMatch_; }
    bool matrixOpen() const { return matrixOpen_; }
    NumberSpinner* rowSpinner() const { return rows_; }
    NumberSpinner* columnSpinner() const { return columns_; }
    QString matrixEnvironment() const { return environment_; }
    void setMatrixEnvironment(const QString& environment);
    QPushButton* matrixInsertButton() const { return matrixInsert_; }
    QPushButton* matrixCancelButton() const { return matrixCancel_; }
    QString titleText() const;
    QString keyHint() const;
    QSize sizeHint() const override;

    void insertSymbol(const math::SymbolEntry& entry);
    void acceptSuggestion(const math::AutocompleteEntry& entry);
    void insertMatrix();
    void submit();
    void cancel();

signals:
    // Once: the answer, or none when cancelled.
    void finished(std::optional<MathDialogAnswer> answer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void onChanged();
    void updateAutocomplete();
    void dismissAutocomplete();
    void showSuggestions();
    void rebuildGrid();
    void setMatrixOpen(bool open);
    void refreshMode();
    void refreshOk();
    std::pair<int, int> fieldHeights(bool block) const;  // the field's least and most height
    int modeAreaHeight(bool block) const;                // field and preview as laid out in a mode
    // Replaces from..to by text with the guard set; the caret after it, its first "·" selected.
    void replaceRange(int from, int to, const QString& text, bool selectSlot);
    // A "{", "}" or Backspace that meets the automatic braces; true when it was taken here.
    bool typeBrace(QKeyEvent* e);
    // An edit after which no braces are added, however many change notifications it makes.
    void quietly(const std::function<void()>& edit);
    void markCloser(int position);
    bool isAutoCloser(int position);
    void dropCloser(int position);
    void selectFirstSlot(int from, int length);

    bool isBlock_;
    QColor background_, ink_, border_;
    std::shared_ptr<const rich::MathRenderer> renderer_;
    QString preview_;
    bool expanded_ = true;
    QString query_;
    std::optional<QString> category_;
    bool matrixOpen_ = false;
    std::vector<math::AutocompleteEntry> suggestions_;
    int selected_ = 0;
    QString environment_ = QStringLiteral("pmatrix");
    bool braceGuard_ = false;
    int quiet_ = 0;
    std::vector<QTextCursor> closers_;  // each selects one "}" the automatic braces put in
    bool closing_ = false;
    std::vector<math::SymbolEntry> gridEntries_;

    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* inlineSegment_ = nullptr;
    QToolButton* blockSegment_ = nullptr;
    QLabel* hint_ = nullptr;
    QToolButton* close_ = nullptr;
    QPlainTextEdit* input_ = nullptr;
    QListWidget* suggestionList_ = nullptr;
    QWidget* previewBox_ = nullptr;
    QToolButton* symbolsHeader_ = nullptr;
    QWidget* symbolBody_ = nullptr;
    QScrollArea* chipScroll_ = nullptr;
    std::vector<QToolButton*> categoryChips_;
    QLineEdit* search_ = nullptr;
    QScrollArea* gridScroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    QLabel* noMatch_ = nullptr;
    QWidget* matrix_ = nullptr;
    QLabel* rowsLabel_ = nullptr;
    QLabel* columnsLabel_ = nullptr;
    QLabel* bracketLabel_ = nullptr;
    NumberSpinner* rows_ = nullptr;
    NumberSpinner* columns_ = nullptr;
    std::vector<QToolButton*> environmentSegments_;
    QWidget* matrixPreview_ = nullptr;
    QPushButton* matrixCancel_ = nullptr;
    QPushButton* matrixInsert_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace skerrow
