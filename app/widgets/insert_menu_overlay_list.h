#pragma once

// The list of the slash menu: one row per item matching the query (icon and label), the
// marked row bold on a tint, dividers between the groups of the unfiltered menu, a note
// when nothing matches. Rows never take the keyboard focus: the editor keeps the caret.

#include "utils/app_api.h"
#include "widgets/insert_menu_items.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace skerrow {

class SKERROW_APP_API InsertMenuOverlayList : public QFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 248;
    static constexpr int kMaxHeight = 340;
    static constexpr int kRowHeight = 36;

    struct Inputs {
        QString query;
        int selectedIndex = 0;
        std::function<void(const QString& id)> onSelect;
        QColor backgroundColor = Qt::white;
        QColor inkColor = Qt::black;
    };

    explicit InsertMenuOverlayList(Inputs inputs, QWidget* parent = nullptr);

    // New query or marked row: rows rebuilt, the marked row scrolled to the middle.
    void setInputs(const QString& query, int selectedIndex);
    const QString& query() const { return in_.query; }
    int selectedIndex() const { return in_.selectedIndex; }
    // The rows shown, in order (their object names are the item ids).
    QList<QPushButton*> rows() const;
    int dividerCount() const;
    // The "No matching block" note, or none while items match.
    QLabel* emptyNote() const { return empty_; }
    QScrollArea* scrollArea() const { return scroll_; }

private:
    void rebuild();
    void scrollToSelected();

    Inputs in_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QLabel* empty_ = nullptr;
    QPointer<QPushButton> marked_;
    QVariantAnimation* scrollAnim_ = nullptr;
};

}  // namespace skerrow
