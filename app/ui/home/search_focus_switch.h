#pragma once

// The switch at the right of the list-mode tabs that hides or shows the search bar: an arrow
// up while the bar shows, down (in the accent colour) while it is hidden. Hiding a bar that
// holds a search empties it; showing it again does not bring the text back.

#include "utils/app_api.h"

#include <QPointer>
#include <QToolButton>
#include <functional>

class QLineEdit;

namespace skerrow {

class SKERROW_APP_API SearchFocusSwitch : public QToolButton {
    Q_OBJECT
public:
    // field: the search field it hides; clearSearch empties the search (not an edit).
    SearchFocusSwitch(QLineEdit* field, std::function<void()> clearSearch, QWidget* parent = nullptr);

    // The bar's state as the navigation holds it.
    void setBarHidden(bool hidden);
    bool barHidden() const { return hidden_; }
    void retranslate();

signals:
    // The user flipped it; the new state.
    void toggledByUser(bool hidden);

private:
    QPointer<QLineEdit> field_;
    std::function<void()> clearSearch_;
    bool hidden_ = false;
};

}  // namespace skerrow
