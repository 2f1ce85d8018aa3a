#include "widgets/dialogs/recovery_key_input_dialog.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/recovery_key.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace skerrow {

namespace {

const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);

}  // namespace

RecoveryKeyInputDialog::RecoveryKeyInputDialog(ThrottleState throttle, RecoveryAttempt attempt, QWidget* parent)
    : QFrame(parent), attempt_(std::move(attempt)) {
    setProperty("card", true);
    setObjectName(QStringLiteral("dialogPanel"));
    setAutoFillBackground(true);
    setFixedWidth(480 + 48);
    const QString titleText = localized(QStringLiteral("Enter Recovery Key"), QStringLiteral("输入恢复密钥"));
    setAccessibleName(titleText);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(10);
    QColor tint = dialog_parts::kBrand;
    tint.setAlpha(40);
    const dialog_parts::TitleRow head =
        dialog_parts::titleRow(QStringLiteral("key"), {.icon = dialog_parts::kBrand, .tile = tint}, titleText, this);
    head.title->setObjectName(QStringLiteral("recoveryEntryTitle"));
    col->addLayout(head.layout);
    auto* line = new QLabel(localized(QStringLiteral("Enter the recovery key you saved when creating the vault"),
                                      QStringLiteral("请输入创建库时保存的恢复密钥")),
                            this);
    line->setWordWrap(true);
    line->setForegroundRole(QPalette::PlaceholderText);
    line->setAccessibleName(line->text());
    col->addWidget(line);

    key_ = new QPlainTextEdit(this);
    key_->setObjectName(QStringLiteral("recoveryKeyField"));
    key_->setPlaceholderText(QStringLiteral("xxxxx-xxxxx-xxxxx-..."));
    key_->setAccessibleName(titleText);
    key_->setTabChangesFocus(true);
    QFont mono = monoFont(15);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    key_->setFont(mono);
    // Up to three lines; Enter breaks a line, it submits nothing.
    const int lines = QFontMetrics(mono).lineSpacing() * 3;
    key_->setFixedHeight(lines + 2 * int(key_->document()->documentMargin()) + 2 * key_->frameWidth() + 4);
    col->addWidget(key_);
    checksum_ = new QLabel(this);
    checksum_->setObjectName(QStringLiteral("recoveryChecksum"));
    checksum_->hide();
    col->addWidget(checksum_);
    errorBox_ = new QLabel(this);
    errorBox_->setObjectName(QStringLiteral("recoveryError"));
    errorBox_->setWordWrap(true);
    errorBox_->setContentsMargins(10, 8, 10, 8);
    errorBox_->setStyleSheet(QStringLiteral("QLabel#recoveryError { color: %1; background: rgba(198, 40, 40, 40); "
                                            "border-radius: 8px; }")
                                 .arg(kRed.name()));
    errorBox_->hide();
    col->addWidget(errorBox_);
    inputNote_ = new QLabel(localized(QStringLiteral("Please check your input method, Caps Lock, and keyboard layout."),
                                      QStringLiteral("请检查输入法、大写锁定和键盘布局。")),
                            this);
    inputNote_->setObjectName(QStringLiteral("recoveryInputNote"));
    inputNote_->setWordWrap(true);
    inputNote_->setForegroundRole(QPalette::PlaceholderText);
    inputNote_->setAccessibleName(inputNote_->text());
    inputNote_->hide();
    col->addWidget(inputNote_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    cancel_ = dialog_parts::button(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), false, this);
    cancel_->setObjectName(QStringLiteral("recoveryCancel"));
    verify_ = dialog_parts::button(QString(), true, this);
    verify_->setObjectName(QStringLiteral("recoveryReset"));
    verify_->setIcon(iconFontIcon(QStringLiteral("key"), Qt::white, 18));
    row->addWidget(cancel_);
    row->addWidget(verify_);
    col->addSpacing(6);
    col->addLayout(row);

    connect(key_, &QPlainTextEdit::textChanged, this, &RecoveryKeyInputDialog::onKeyChanged);
    connect(verify_, &QPushButton::clicked, this, &RecoveryKeyInputDialog::verify);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!verifying_ && !done_) {
            done_ = true;
            emit finished(false);
        }
    });
    failCount_ = int(std::min<qint64>(throttle.failCount, 1'000'000));
    const qint64 seconds = throttle.remainingMs / 1000;  // truncated: under a second waits for nothing
    if (seconds > 0) startCooldown(int(seconds));
    refresh();
    key_->setFocus();
}

RecoveryKeyInputDialog::~RecoveryKeyInputDialog() { *alive_ = false; }

void RecoveryKeyInputDialog::onKeyChanged() {
    // The text is never reformatted: the check ignores hyphens and whitespace itself.
    const bool valid = RecoveryKey::isValid(key_->toPlainText());
    if (valid != keyValid_) {
        keyValid_ = valid;
        error_.clear();
    }
    refresh();
}

void RecoveryKeyInputDialog::refresh() {
    QString stripped = key_->toPlainText();
    stripped.remove(QRegularExpression(QStringLiteral("[\\s-]")));
    checksum_->setVisible(!stripped.isEmpty());
    if (!stripped.isEmpty()) {
        checksum_->setText(
            keyValid_ ? QStringLiteral("✓ ") + localized(QStringLiteral("Checksum valid"), QStringLiteral("校验码正确"))
                      : QStringLiteral("✗ ") + localized(QStringLiteral("Checksum mismatch, please check input"),
                                                         QStringLiteral("校验码不匹配，请检查输入")));
        checksum_->setStyleSheet(QStringLiteral("color: %1;").arg((keyValid_ ? kGreen : kRed).name()));
        checksum_->setAccessibleName(checksum_->text());
    }
    errorBox_->setText(error_);
    errorBox_->setAccessibleName(error_);
    errorBox_->setVisible(!error_.isEmpty());
    inputNote_->setVisible(failCount_ >= 3);
    key_->setReadOnly(verifying_);
    key_->setEnabled(!verifying_);
    cancel_->setEnabled(!verifying_);
    verify_->setEnabled(keyValid_ && !verifying_ && cooldown_ <= 0);
    const QString label =
        cooldown_ > 0 ? localizedCount(cooldown_, QStringLiteral("Please wait %1 second"),
                                       QStringLiteral("Please wait %1 seconds"), QStringLiteral("请等待 %1 秒"))
                            .arg(cooldown_)
        : verifying_ ? localized(QStringLiteral("Verifying..."), QStringLiteral("验证中..."))
                     : localized(QStringLiteral("Verify & Reset Password"), QStringLiteral("验证并重置密码"));
    verify_->setText(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));  // "&" marks no shortcut here
    verify_->setAccessibleName(label);
}

void RecoveryKeyInputDialog::verify() {
    if (!keyValid_ || verifying_ || cooldown_ > 0 || done_) return;
    auto started = runVerify(key_->toPlainText().trimmed());
    Q_UNUSED(started);
}

QCoro::Task<void> RecoveryKeyInputDialog::runVerify(QString key) {
    const std::shared_ptr<bool> alive = alive_;
    verifying_ = true;
    error_.clear();
    refresh();
    const RecoveryAttempt attempt = attempt_;
    RecoveryVerdict verdict;
    try {
        verdict = co_await attempt(key);
    } catch (const std::exception& e) {
        verdict = {RecoveryVerdict::Outcome::failed, userMessage(e)};
    }
    if (!*alive || done_) co_return;
    verifying_ = false;
    switch (verdict.outcome) {
        case RecoveryVerdict::Outcome::reset:
            done_ = true;
            cooldownTimer_.stop();
            emit finished(true);
            co_return;
        case RecoveryVerdict::Outcome::cancelled:
            break;  // the key stays for another try
        case RecoveryVerdict::Outcome::wrongKey: {
            ++failCount_;
            error_ = localized(QStringLiteral("Incorrect password. Please try again."),
                               QStringLiteral("密码不正确，请重试。"));
            const int wait = failCount_ >= 10 ? 30 : failCount_ >= 5 ? 5 : 0;
            if (wait > 0) startCooldown(wait);
            break;
        }
        case RecoveryVerdict::Outcome::failed:
            error_ = verdict.error;
            break;
    }
    refresh();
    key_->setFocus();
}

void RecoveryKeyInputDialog::startCooldown(int seconds) {
    cooldown_ = std::max(0, seconds);
    cooldownTimer_.stop();
    refresh();
    if (cooldown_ == 0) return;
    const std::shared_ptr<bool> alive = alive_;
    cooldownTimer_.startPeriodic(1000, [this, alive] {
        if (!*alive) return;
        cooldown_ = std::max(0, cooldown_ - 1);
        if (cooldown_ == 0) cooldownTimer_.stop();
        refresh();
    });
}

void RecoveryKeyInputDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (!verifying_ && !done_) {
            done_ = true;
            emit finished(false);
        }
        return;
    }
    QFrame::keyPressEvent(event);
}

QCoro::Task<bool> showRecoveryKeyInputDialog(QWidget* host, ThrottleState throttle, RecoveryAttempt attempt) {
    auto* dialog = new RecoveryKeyInputDialog(throttle, std::move(attempt));
    auto reset = std::make_shared<bool>(false);
    QObject::connect(dialog, &RecoveryKeyInputDialog::finished, dialog, [dialog, reset](bool ok) {
        *reset = ok;
        if (ModalOverlay* overlay = ModalOverlay::of(dialog)) overlay->dismiss();
    });
    co_await DialogService::showPanel(host, dialog, false, false);
    co_return *reset;
}

}  // namespace skerrow
