#pragma once

// The suggestion panel's action bar: Apply, Reject and Retry at its start, Edit (Apply Edit
// while editing) and Copy at its end, enabled and shown from the panel's state.

#include "utils/app_api.h"

#include <QColor>
#include <QWidget>

class QPushButton;

namespace skerrow {

class SKERROW_APP_API AiPanelActions : public QWidget {
    Q_OBJECT

public:
    struct State {
        bool hasText = false;  // an answer to act on
        bool busy = false;     // a result or follow-up answer is coming
        bool failed = false;   // the shown answer failed (kept to be read, not applied)
        bool editing = false;
    };

    AiPanelActions(QColor accent, QWidget* parent);
    void setState(const State& state);
    const State& state() const { return state_; }
    // Ready: an answer that came whole and nothing is coming.
    bool ready() const { return state_.hasText && !state_.busy && !state_.failed; }

    QPushButton* applyButton() const { return apply_; }
    QPushButton* rejectButton() const { return reject_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* copyButton() const { return copy_; }
    // In Tab order.
    QList<QPushButton*> buttons() const { return {apply_, reject_, retry_, edit_, copy_}; }

signals:
    void applyClicked();
    void rejectClicked();
    void retryClicked();
    void editClicked();
    void applyEditClicked();
    void copyClicked();

private:
    State state_;
    QPushButton* apply_ = nullptr;
    QPushButton* reject_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* copy_ = nullptr;
};

}  // namespace skerrow
