#pragma once

// The sidebar's search field as the page shows it: the result chip at its end (the number of
// notes found, "99+" above 99, in the error colours when none; a press clears the search) and
// Escape inside the sidebar column (first the search text and the semantic results, then the
// filter sub-view). Clearing from here is not an edit: the list follows at once. Under the field,
// while the vault's indexes are built, the indexing line ("Indexing 3200/10000…" with a small
// ring filled as far); it goes with the field when the bar is hidden.

#include "utils/app_api.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class QWidget;

namespace skerrow {

class SKERROW_APP_API SearchBar : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The number of notes the list shows for the search.
        std::function<int()> resultCount;
        std::function<void()> clearSemantic;
        std::function<bool()> filterOpen;
        std::function<void()> closeFilter;
    };

    SearchBar(QLineEdit* field, QWidget* column, Hooks hooks, QObject* parent = nullptr);

    QToolButton* resultChip() const { return chip_; }
    // The list or the text changed.
    void refresh();
    void retranslate();
    // Escape in the column; true when it did something.
    bool escape();
    // Empties the search and the semantic results (the chip's press).
    void clear();

    static QString chipText(int count);

    // (notes reached, notes to go through) while indexing runs; nothing hides the line at once.
    // The count is redrawn at most every kIndexingRedrawMs: a load or rebuild reports far more.
    void setIndexing(std::optional<std::pair<int, int>> progress);
    static constexpr int kIndexingRedrawMs = 250;
    // Tests: how often the line's text was set.
    int indexingRedraws() const { return redraws_; }
    static QString indexingText(int done, int total);
    QLabel* indexingLine() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void showIndexing();

    QPointer<QLineEdit> field_;
    QPointer<QWidget> column_;
    // Compared with the watched object without a cast (it may be half destroyed by then).
    const QObject* fieldObject_;
    const QObject* columnObject_;
    Hooks hooks_;
    QToolButton* chip_;
    QPointer<QLabel> indexing_;  // the column's child: it may go first
    std::optional<std::pair<int, int>> progress_;
    QTimer* redraw_ = nullptr;
    QElapsedTimer lastDrawn_;
    int redraws_ = 0;
    bool empty_ = false;
};

}  // namespace skerrow
