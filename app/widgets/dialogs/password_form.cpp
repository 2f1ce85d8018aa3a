#include "widgets/dialogs/password_form.h"

#include "config/error_messages.h"
#include "config/s.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace skerrow {

namespace {
const QColor kBrand(0x5B, 0x75, 0x53);
}

PasswordForm::PasswordForm(QString vaultName, Validator validator, QWidget* parent)
    : QWidget(parent), vaultName_(std::move(vaultName)), validator_(std::move(validator)) {
    setObjectName(QStringLiteral("passwordForm"));
    // One sheet for the form's field, notices and unlock button, set before they are made: it is
    // parsed once, where one on each was parsed and polished on its own.
    setStyleSheet(QStringLiteral("QLineEdit#passwordField { border: 1px solid palette(mid); border-radius: 6px; padding: 0 8px;"
                                 " background: palette(base); } QLineEdit#passwordField:focus { border: 2px solid %1; }"
                                 " QLabel#passwordCaps { color: #E67E22; } QLabel#passwordError { color: #C62828; }"
                                 " QPushButton#unlockButton { background: %1; color: white; border: 2px solid %1;"
                                 " border-radius: 8px; font-weight: 600; } QPushButton#unlockButton:focus { border: 2px solid %3; }"
                                 " QPushButton#unlockButton:disabled { background: %2; border-color: %2; }")
                      .arg(kBrand.name(), kBrand.lighter(140).name(), kBrand.darker(180).name()));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    title_ = new QLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    QFont tf = title_->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.6);
    tf.setBold(true);
    title_->setFont(tf);
    col->addWidget(title_);
    name_ = new QLabel(vaultName_, this);
    name_->setAlignment(Qt::AlignCenter);
    name_->setProperty("role", QStringLiteral("muted"));
    name_->setVisible(!vaultName_.isEmpty());
    col->addSpacing(6);
    col->addWidget(name_);
    col->addSpacing(28);

    fieldRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(fieldRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    field_ = new QLineEdit(fieldRow_);
    field_->setObjectName(QStringLiteral("passwordField"));
    field_->setEchoMode(QLineEdit::Password);
    field_->setMinimumHeight(40);
    field_->installEventFilter(this);
    eye_ = new QToolButton(fieldRow_);
    eye_->setObjectName(QStringLiteral("passwordEye"));
    eye_->setCheckable(true);
    eye_->setMinimumSize(40, 40);
    row->addWidget(field_, 1);
    row->addWidget(eye_);
    col->addWidget(fieldRow_);

    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("passwordHint"));
    hint_->setWordWrap(true);
    hint_->setProperty("role", QStringLiteral("muted"));
    hint_->hide();
    col->addSpacing(6);
    col->addWidget(hint_);
    caps_ = new QLabel(this);
    caps_->setObjectName(QStringLiteral("passwordCaps"));
    caps_->hide();
    col->addSpacing(6);
    col->addWidget(caps_);
    error_line_ = new QLabel(this);
    error_line_->setObjectName(QStringLiteral("passwordError"));
    error_line_->setWordWrap(true);
    error_line_->hide();
    col->addWidget(error_line_);
    col->addSpacing(24);

    unlock_ = new QPushButton(this);
    unlock_->setObjectName(QStringLiteral("unlockButton"));
    unlock_->setMinimumHeight(50);
    col->addWidget(unlock_);
    col->addSpacing(14);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setFlat(true);
    col->addWidget(cancel_);
    recovery_ = new QPushButton(this);
    recovery_->setObjectName(QStringLiteral("useRecoveryKey"));
    recovery_->setFlat(true);
    recovery_->hide();
    col->addSpacing(4);
    col->addWidget(recovery_);

    shake_ = new QVariantAnimation(this);
    shake_->setDuration(400);
    // Offsets 0, -10, 10, -6, 4, 0 with weights 1, 2, 2, 2, 1.
    shake_->setKeyValueAt(0.0, 0.0);
    shake_->setKeyValueAt(1.0 / 8, -10.0);
    shake_->setKeyValueAt(3.0 / 8, 10.0);
    shake_->setKeyValueAt(5.0 / 8, -6.0);
    shake_->setKeyValueAt(7.0 / 8, 4.0);
    shake_->setKeyValueAt(1.0, 0.0);
    shake_->setEasingCurve(QEasingCurve::OutCubic);
    connect(shake_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const int dx = qRound(v.toDouble());
        fieldRow_->layout()->setContentsMargins(std::max(0, dx), 0, std::max(0, -dx), 0);
    });

    connect(eye_, &QToolButton::toggled, this, [this](bool shown) {
        field_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        retranslate();
    });
    connect(field_, &QLineEdit::textChanged, this, [this] { setError({}); });
    connect(field_, &QLineEdit::returnPressed, this, &PasswordForm::submit);
    // Enter presses the focused button, as Space does.
    for (QPushButton* b : {unlock_, cancel_, recovery_}) b->setAutoDefault(true);
    connect(unlock_, &QPushButton::clicked, this, &PasswordForm::submit);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!busy_ && !unlocked_) emit cancelled();
    });
    connect(recovery_, &QPushButton::clicked, this, [this] {
        if (!busy_ && !unlocked_) emit recoveryRequested();
    });
    retranslate();
    updateState();
    setFocusProxy(field_);
}

PasswordForm::~PasswordForm() { *alive_ = false; }

bool PasswordForm::obscured() const { return field_->echoMode() == QLineEdit::Password; }
bool PasswordForm::capsLockShown() const { return !caps_->isHidden(); }

void PasswordForm::retranslate() {
    title_->setText(titleText_.isEmpty() ? localized(QStringLiteral("Unlock Vault"), QStringLiteral("解锁笔记库")) : titleText_);
    title_->setAccessibleName(title_->text());
    field_->setPlaceholderText(fieldLabel_.isEmpty() ? localized(QStringLiteral("Vault Password"), QStringLiteral("库密码"))
                                                     : fieldLabel_);
    field_->setAccessibleName(field_->placeholderText());
    const QString eyeText = obscured() ? localized(QStringLiteral("Show password"), QStringLiteral("显示密码"))
                                       : localized(QStringLiteral("Hide password"), QStringLiteral("隐藏密码"));
    eye_->setToolTip(eyeText);
    eye_->setAccessibleName(eyeText);
    eye_->setText(obscured() ? QStringLiteral("👁") : QStringLiteral("◡"));
    caps_->setText(QStringLiteral("⚠ ") + localized(QStringLiteral("Caps Lock is ON"), QStringLiteral("Caps Lock 已开启")));
    caps_->setAccessibleName(caps_->text());
    cancel_->setText(localized(QStringLiteral("Cancel"), QStringLiteral("取消")));
    cancel_->setAccessibleName(cancel_->text());
    recovery_->setText(localized(QStringLiteral("Forgot password? Use recovery key"), QStringLiteral("忘记密码？使用恢复密钥")));
    recovery_->setAccessibleName(recovery_->text());
    setHint(hintText_);
    updateState();
}

void PasswordForm::setTitle(const QString& title) {
    titleText_ = title;
    retranslate();
}

void PasswordForm::setFieldLabel(const QString& label) {
    fieldLabel_ = label;
    retranslate();
}

void PasswordForm::setHint(const std::optional<QString>& hint) {
    hintText_ = hint;
    const bool shown = hint && !hint->trimmed().isEmpty();
    hint_->setText(shown ? localized(QStringLiteral("Hint: %1"), QStringLiteral("提示：%1")).arg(hint->trimmed()) : QString());
    hint_->setAccessibleName(hint_->text());
    hint_->setVisible(shown);
}

void PasswordForm::setRecoveryAvailable(bool available) { recovery_->setVisible(available); }

void PasswordForm::updateState() {
    field_->setEnabled(!busy_ && !unlocked_);
    eye_->setEnabled(!unlocked_);
    cancel_->setEnabled(!busy_ && !unlocked_);
    recovery_->setEnabled(!busy_ && !unlocked_);
    unlock_->setEnabled(!busy_ && !unlocked_ && cooldown_ == 0);
    QString label;
    if (busy_)
        label = QStringLiteral("…");
    else if (cooldown_ > 0)
        label = localizedCount(cooldown_, QStringLiteral("Please wait %1 second"),
                               QStringLiteral("Please wait %1 seconds"), QStringLiteral("请等待 %1 秒"))
                    .arg(cooldown_);
    else
        label = localized(QStringLiteral("Unlock"), QStringLiteral("解锁"));
    unlock_->setText(label);
    unlock_->setAccessibleName(busy_ ? localized(QStringLiteral("Unlocking"), QStringLiteral("正在解锁")) : label);
}

void PasswordForm::setError(const QString& text) {
    error_ = text;
    error_line_->setText(text.isEmpty() ? QString() : QStringLiteral("⊘ ") + text);
    error_line_->setAccessibleName(text);
    error_line_->setVisible(!text.isEmpty());
}

void PasswordForm::setCapsLock(bool on) {
    if (on == capsLock_) return;
    capsLock_ = on;
    caps_->setVisible(on);
}

bool PasswordForm::eventFilter(QObject* watched, QEvent* event) {
    // Qt cannot read the lock state, so it is told by what the keys type: a letter whose
    // case disagrees with Shift means Caps Lock is on. Never consumes the event.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.size() == 1 && text[0].isLetter() && text[0].toUpper() != text[0].toLower()) {
            const bool shift = key->modifiers() & Qt::ShiftModifier;
            setCapsLock(text[0].isUpper() != shift);
        } else if (key->key() == Qt::Key_CapsLock) {
            setCapsLock(!capsLock_);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PasswordForm::shake() {
    shake_->stop();
    shake_->start();
}

void PasswordForm::submit() {
    if (busy_ || cooldown_ > 0 || unlocked_) return;
    const QString text = field_->text();  // as typed: spaces are part of a password
    if (text.isEmpty()) {
        setError(emptyMessage_.isEmpty() ? localized(QStringLiteral("Please enter vault password"), QStringLiteral("请输入库密码"))
                                         : emptyMessage_);
        shake();
        return;
    }
    if (!validator_) {
        emit accepted(text);
        emit submitted(text);
        return;
    }
    auto started = runTry(text);
    Q_UNUSED(started);
}

QCoro::Task<void> PasswordForm::runTry(QString text) {
    const std::shared_ptr<bool> alive = alive_;
    busy_ = true;
    setError({});
    updateState();
    std::optional<QString> verdict;
    try {
        verdict = co_await validator_(text);
    } catch (const std::exception& e) {
        if (!*alive) co_return;
        busy_ = false;
        setError(userMessage(e));
        updateState();
        co_return;
    }
    if (!*alive) co_return;
    busy_ = false;
    if (!verdict) {
        unlocked_ = true;
        updateState();
        handOver_.start(600, [this, alive, text] {
            if (*alive) emit submitted(text);
        });
        emit accepted(text);  // after the timer: whoever it reaches sees the hand-over running
        co_return;
    }
    ++failures_;
    const int wait = failures_ >= 10 ? 30 : failures_ >= 5 ? 5 : 0;
    setError(failures_ < 3 ? *verdict
                           : localized(QStringLiteral("Incorrect password. Check input method and Caps Lock."),
                                       QStringLiteral("密码不正确，请检查输入法和大写锁定。")));
    shake();
    {
        const QSignalBlocker quiet(field_);  // clearing must not clear the error line
        field_->clear();
    }
    updateState();
    field_->setFocus();
    if (wait > 0) startCooldown(wait);
}

void PasswordForm::startCooldown(int seconds) {
    cooldown_ = std::max(0, seconds);
    cooldownTimer_.stop();
    updateState();
    if (cooldown_ == 0) return;
    cooldownTimer_.startPeriodic(1000, [this] {
        cooldown_ = std::max(0, cooldown_ - 1);
        if (cooldown_ == 0) cooldownTimer_.stop();
        updateState();
    });
}

}  // namespace skerrow
