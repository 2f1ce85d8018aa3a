#pragma once

// The card of an agent call that waits for approval: its description, Reject and Execute.
// Enter approves and Escape rejects while it has focus. It asks for focus once, after it is
// first shown, and only when mayTakeFocus says so (the chat input is empty), so an Enter meant
// for the input never approves; an auto-repeated Enter never approves either. Once answered it
// stays in the list as the record of the request: its outcome in place of the buttons.

#include "core/actions/action_def.h"
#include "widgets/ai/kit/chat_palette.h"

#include <QFrame>
#include <functional>

class QPushButton;

namespace skerrow {

class SKERROW_APP_API ActionConfirmCard : public QFrame {
    Q_OBJECT
public:
    // Where the request stands; only a pending card has live buttons and keys.
    enum class Outcome { pending, approved, rejected, executed, failed, unanswered };
    struct Inputs {
        QString description;
        Outcome outcome = Outcome::pending;
        ActionSafety safety = ActionSafety::confirmation;
        std::function<void()> onApprove;
        std::function<void()> onReject;
        std::function<bool()> mayTakeFocus;
    };
    ActionConfirmCard(Inputs inputs, const ChatPalette& palette, QWidget* parent = nullptr);
    QPushButton* executeButton() const { return execute_; }
    QPushButton* rejectButton() const { return reject_; }
    // The outcome's line of a settled card; empty while pending.
    static QString outcomeText(Outcome outcome);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    Inputs in_;
    QPushButton* execute_ = nullptr;
    QPushButton* reject_ = nullptr;
    bool focusAsked_ = false;
};

}  // namespace skerrow
