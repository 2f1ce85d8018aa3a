#pragma once

// Entry of a vault's recovery key when its password is forgotten: the key's checksum is checked
// as it is typed, then one verification runs the reset the caller gives (the key opens the
// vault, a new password is chosen, a new key shown). Wrong keys count with the waits of the
// unlock throttle (5 s from the fifth, 30 s from the tenth), seeded with the vault's record.

#include "core/unlock_throttle.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QFrame>
#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace skerrow {

// What one verification came to.
struct RecoveryVerdict {
    enum class Outcome { reset, cancelled, wrongKey, failed };
    Outcome outcome = Outcome::failed;
    QString error;  // for failed: the text to show
};
using RecoveryAttempt = std::function<QCoro::Task<RecoveryVerdict>(QString recoveryKey)>;

class SKERROW_APP_API RecoveryKeyInputDialog : public QFrame {
    Q_OBJECT
public:
    RecoveryKeyInputDialog(ThrottleState throttle, RecoveryAttempt attempt, QWidget* parent = nullptr);
    ~RecoveryKeyInputDialog() override;

    void verify();
    bool keyValid() const { return keyValid_; }
    bool verifying() const { return verifying_; }
    int failCount() const { return failCount_; }
    int cooldownSeconds() const { return cooldown_; }
    QString errorText() const { return error_; }
    QPlainTextEdit* keyField() const { return key_; }
    QPushButton* verifyButton() const { return verify_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    // True once the password was reset; false when cancelled.
    void finished(bool reset);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> runVerify(QString key);
    void onKeyChanged();
    void startCooldown(int seconds);
    void refresh();

    RecoveryAttempt attempt_;
    QPlainTextEdit* key_ = nullptr;
    QLabel* checksum_ = nullptr;
    QLabel* errorBox_ = nullptr;
    QLabel* inputNote_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* verify_ = nullptr;
    bool keyValid_ = false;
    bool verifying_ = false;
    bool done_ = false;
    QString error_;
    int failCount_ = 0;
    int cooldown_ = 0;
    Timer cooldownTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the dialog modally over host; true when the password was reset.
SKERROW_APP_API QCoro::Task<bool> showRecoveryKeyInputDialog(QWidget* host, ThrottleState throttle,
                                                             RecoveryAttempt attempt);

}  // namespace skerrow
