#pragma once

// The one prompt for vault and note passwords, in six modes: a new vault's password, the
// vault password to unlock, a note password to lock a note, the note password to open it,
// the current vault password to verify, and a new vault password. It never checks a password
// itself: a caller that must passes a validator, and the dialog shows its verdict, counts
// refusals, waits 5 s from the fifth and 30 s from the tenth, offers the stored hint from the
// third and the recovery key from the tenth. The set-password modes ask twice, show the
// strength and warn of a hint that gives the password away.

#include "core/unlock_throttle.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QFrame>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QWidget;

namespace skerrow {

enum class MasterPasswordMode { create, unlock, setNotePassword, unlockNote, enterOldMaster, setNewMaster };

struct MasterPasswordResult {
    std::optional<QString> password;  // as typed; none when cancelled or gone back
    bool isGoBack = false;            // Go Back in create mode
    std::optional<QString> hint;      // trimmed; none when blank
    bool isSuccess() const { return password && !password->isEmpty(); }
};

struct MasterPasswordRequest {
    // None when the password is right, else the refusal to show. May raise.
    using Validator = std::function<QCoro::Task<std::optional<QString>>(QString password)>;

    std::optional<QString> vaultName;                   // the unlock mode's subtitle
    Validator onValidate;                               // none: any non-empty password is taken
    std::optional<ThrottleState> initialThrottleState;  // seeds the failures and the first wait
    std::optional<QString> passwordHint;                // revealed after three refusals
    std::optional<QString> existingHint;                // pre-fills the hint field
    bool hasRecoveryKey = false;
    std::function<void()> onUseRecoveryKey;  // offered after ten refusals
    bool skipAnimation = false;
};

class SKERROW_APP_API MasterPasswordDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHintMaxLength = 200;

    MasterPasswordDialog(MasterPasswordMode mode, MasterPasswordRequest request, QWidget* parent = nullptr);
    ~MasterPasswordDialog() override;

    static bool needsConfirm(MasterPasswordMode mode);
    static bool isNoteMode(MasterPasswordMode mode);

    MasterPasswordMode mode() const { return mode_; }
    // The body's height bound from the window's.
    void fitToWindowHeight(int windowHeight);
    void submit();
    void cancel();
    void goBack();

    int failCount() const { return failCount_; }
    int cooldownSeconds() const { return cooldown_; }
    bool verifying() const { return verifying_; }
    bool hintTooSimilarShown() const { return hintTooSimilar_; }
    QString errorText() const { return error_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* confirmField() const { return confirm_; }
    QLineEdit* hintField() const { return hint_; }
    QPushButton* confirmButton() const { return ok_; }
    QPushButton* leftButton() const { return left_; }

signals:
    // The dialog's answer; it is not sent twice.
    void finished(const skerrow::MasterPasswordResult& result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> runValidator(QString password);
    std::optional<QString> validate() const;
    void finish(MasterPasswordResult result);
    void setError(const QString& text);
    void startCooldown(int seconds);
    void shake();
    void refresh();
    QString confirmText() const;
    std::optional<QString> trimmedHint() const;

    MasterPasswordMode mode_;
    MasterPasswordRequest request_;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* fieldRow_ = nullptr;
    QLineEdit* password_ = nullptr;
    QToolButton* eye_ = nullptr;
    QLabel* caps_ = nullptr;
    QWidget* strengthRow_ = nullptr;
    QLabel* strengthText_ = nullptr;
    QWidget* strengthBar_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QToolButton* confirmEye_ = nullptr;
    QLabel* match_ = nullptr;
    QLineEdit* hint_ = nullptr;
    QLabel* hintWarning_ = nullptr;
    QLabel* errorBox_ = nullptr;
    QWidget* inputCheck_ = nullptr;
    QPushButton* viewHint_ = nullptr;
    QWidget* hintBox_ = nullptr;
    QWidget* tooMany_ = nullptr;
    QPushButton* recovery_ = nullptr;
    QLabel* noKey_ = nullptr;
    QPushButton* left_ = nullptr;
    QPushButton* ok_ = nullptr;
    QVariantAnimation* shake_ = nullptr;
    QString error_;
    bool verifying_ = false;
    bool capsLock_ = false;
    bool hintTooSimilar_ = false;
    bool hintRevealed_ = false;
    bool done_ = false;
    int failCount_ = 0;
    int cooldown_ = 0;
    Timer cooldownTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the dialog modally over host (a click beside it does not close it); any closing
// without an answer gives the empty result.
SKERROW_APP_API QCoro::Task<MasterPasswordResult> showMasterPasswordDialog(QWidget* host, MasterPasswordMode mode,
                                                                           MasterPasswordRequest request = {});

// The note password checked in the unlock-note mode, then a confirmation: true only when the
// user verified the password and chose "Remove Password". Removes nothing itself.
SKERROW_APP_API QCoro::Task<bool> showRemoveNotePasswordDialog(QWidget* host,
                                                               MasterPasswordRequest::Validator validator,
                                                               std::optional<QString> noteHint);

}  // namespace skerrow
