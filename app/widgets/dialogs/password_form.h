#pragma once

// The vault password form of the unlock screen: title, vault name, the password field
// with its eye button, the Caps Lock warning, the error line, Unlock and Cancel. Each
// try goes through the validator before the password is handed over; failures count,
// shake the field and, from the fifth on, block further tries for a while (5 s, from the
// tenth 30 s). The count lives as long as the form; the vault's persisted throttle is the
// validator's business.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace skerrow {

class SKERROW_APP_API PasswordForm : public QWidget {
    Q_OBJECT
public:
    // Null when the text is right, else the error text to show.
    using Validator = std::function<QCoro::Task<std::optional<QString>>(QString password)>;

    explicit PasswordForm(QString vaultName, Validator validator, QWidget* parent = nullptr);
    ~PasswordForm() override;

    // Texts from the current localisation.
    void retranslate();
    // Starts a try with the field's text (Enter and Unlock do this).
    void submit();
    // Blocks tries for the given seconds, counting down each second.
    void startCooldown(int seconds);
    // The vault's password hint, shown under the field; none hides it.
    void setHint(const std::optional<QString>& hint);
    // Offers "Use recovery key" (the vault has one).
    void setRecoveryAvailable(bool available);
    // A title other than "Unlock Vault" (the current password asked before a change); empty
    // restores it.
    void setTitle(const QString& title);
    // The field's name other than "Vault Password" (a note's own password); empty restores it.
    void setFieldLabel(const QString& label);
    // What an empty try says other than "Please enter vault password"; empty restores it.
    void setEmptyMessage(const QString& text) { emptyMessage_ = text; }

    int failures() const { return failures_; }
    int cooldown() const { return cooldown_; }
    bool busy() const { return busy_; }
    bool unlocked() const { return unlocked_; }
    // Accepted, and the hand-over's 600 ms still running.
    bool handingOver() const { return handOver_.isActive(); }
    bool obscured() const;
    bool capsLockShown() const;
    QString errorText() const { return error_; }
    QLineEdit* field() const { return field_; }
    QPushButton* unlockButton() const { return unlock_; }
    QPushButton* cancelButton() const { return cancel_; }
    QToolButton* eyeButton() const { return eye_; }
    QPushButton* recoveryButton() const { return recovery_; }
    QLabel* hintLabel() const { return hint_; }

signals:
    // The password the validator accepted, at once: what it opens can start during the
    // hand-over while the form still shows.
    void accepted(const QString& password);
    // The accepted password, 600 ms after the validator accepted it (the hand-over).
    void submitted(const QString& password);
    void cancelled();
    // The user chose to reset the password with the recovery key.
    void recoveryRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> runTry(QString text);
    void setError(const QString& text);
    void shake();
    void updateState();
    void setCapsLock(bool on);

    QString vaultName_;
    Validator validator_;
    QLabel* title_;
    QLabel* name_;
    QWidget* fieldRow_;
    QLineEdit* field_;
    QToolButton* eye_;
    QLabel* caps_;
    QLabel* error_line_;
    QPushButton* unlock_;
    QPushButton* cancel_;
    QPushButton* recovery_;
    QLabel* hint_;
    std::optional<QString> hintText_;
    QString titleText_;
    QString fieldLabel_;
    QString emptyMessage_;
    QVariantAnimation* shake_;
    QString error_;
    bool busy_ = false;
    bool unlocked_ = false;
    bool capsLock_ = false;
    int failures_ = 0;
    int cooldown_ = 0;
    Timer cooldownTimer_;
    Timer handOver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
