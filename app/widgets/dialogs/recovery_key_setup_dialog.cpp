#include "widgets/dialogs/recovery_key_setup_dialog.h"

#include "config/s.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace skerrow {

namespace {

QString copyText(bool copied) {
    return copied ? localized(QStringLiteral("Copied (clipboard auto-clears in 30s)"),
                              QStringLiteral("已复制（30 秒后自动清除剪贴板）"))
                  : localized(QStringLiteral("Copy to clipboard"), QStringLiteral("复制到剪贴板"));
}

// Bumped by every copy: only the clearing armed by the last copy acts.
quint64 copyGeneration = 0;

}  // namespace

RecoveryKeySetupDialog::RecoveryKeySetupDialog(QString key, bool mandatory, QWidget* parent)
    : QFrame(parent), key_(std::move(key)) {
    setProperty("card", true);
    setObjectName(QStringLiteral("dialogPanel"));
    setAutoFillBackground(true);
    setMinimumWidth(480);
    setMaximumWidth(480);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    auto* title = dialog_parts::titleLabel(
        mandatory ? localized(QStringLiteral("New Recovery Key"), QStringLiteral("新的恢复密钥"))
                  : localized(QStringLiteral("Set Up Recovery Key"), QStringLiteral("设置恢复密钥")),
        this);
    title->setObjectName(QStringLiteral("recoveryKeyTitle"));
    col->addWidget(title);
    auto* note = new QLabel(
        mandatory
            ? localized(QStringLiteral(
                            "Recovery key only resets vault password, not note passwords. Locked notes still require "
                            "their note passwords."),
                        QStringLiteral("恢复密钥仅重置库主密码，不影响笔记密码。如有笔记锁，仍需笔记密码解锁。"))
            : localized(QStringLiteral(
                            "If you forget your vault password, the recovery key is the only way to regain access. "
                            "Write it down or store it securely."),
                        QStringLiteral(
                            "如果忘记库密码，恢复密钥是找回数据的唯一方式。请将密钥抄写在纸上或保存到安全的地方。")),
        this);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    col->addWidget(note);
    col->addSpacing(8);
    // The whole key, four groups a line, never cut off; a selection of it still reads as the
    // key (line breaks are ignored when it is typed back).
    const QStringList groups = key_.split(QLatin1Char('-'));
    QStringList lines;
    for (qsizetype i = 0; i < groups.size(); i += 4) lines << groups.mid(i, 4).join(QLatin1Char('-'));
    auto* text = new QLabel(lines.join(QStringLiteral("-\n")), this);
    text->setObjectName(QStringLiteral("recoveryKeyText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setAccessibleName(localized(QStringLiteral("Recovery key"), QStringLiteral("恢复密钥")));
    text->setAccessibleDescription(key_);
    text->setContentsMargins(12, 10, 12, 10);
    text->setStyleSheet(QStringLiteral(
        "QLabel { background: palette(alternate-base); border: 1px solid palette(mid); border-radius: 6px; }"));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(16);
    mono.setWeight(QFont::DemiBold);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    text->setFont(mono);
    col->addWidget(text);
    copy_ = dialog_parts::button(copyText(false), false, this);
    copy_->setObjectName(QStringLiteral("copyRecoveryKey"));
    col->addWidget(copy_);
    col->addSpacing(4);
    confirm_ = new QCheckBox(mandatory ? localized(QStringLiteral("I have securely saved the new recovery key"),
                                                   QStringLiteral("我已安全保存新的恢复密钥"))
                                       : localized(QStringLiteral("I have securely saved the recovery key"),
                                                   QStringLiteral("我已安全保存恢复密钥")),
                             this);
    confirm_->setObjectName(QStringLiteral("recoveryKeyConfirm"));
    confirm_->setAccessibleName(confirm_->text());
    col->addWidget(confirm_);
    col->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    if (!mandatory) {
        QPushButton* later =
            dialog_parts::button(localized(QStringLiteral("Later"), QStringLiteral("稍后再说")), false, this);
        later->setObjectName(QStringLiteral("recoveryKeyLater"));
        row->addWidget(later);
        connect(later, &QPushButton::clicked, this, [this] { emit finished(false); });
    }
    ok_ = dialog_parts::button(localized(QStringLiteral("OK"), QStringLiteral("确定")), true, this);
    ok_->setObjectName(QStringLiteral("recoveryKeySaved"));
    ok_->setEnabled(false);
    row->addWidget(ok_);
    col->addLayout(row);
    connect(copy_, &QPushButton::clicked, this, &RecoveryKeySetupDialog::copyToClipboard);
    connect(confirm_, &QCheckBox::toggled, ok_, &QPushButton::setEnabled);
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (confirmed()) emit finished(true);
    });
    setFocusProxy(copy_);
}

bool RecoveryKeySetupDialog::confirmed() const { return confirm_->isChecked(); }

void RecoveryKeySetupDialog::copyToClipboard() {
    // The clearing is not bound to the dialog: it fires also after it closed, and a later copy
    // starts the 30 seconds again. Text copied elsewhere meanwhile is not the key and stays.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    clipboard->setText(key_);
    const quint64 mine = ++copyGeneration;
    Clock::current().schedule(qint64(kClipboardClearSeconds) * 1000, [mine, key = key_] {
        if (mine != copyGeneration) return;
        if (QClipboard* now = QGuiApplication::clipboard(); now && now->text() == key) now->clear();
    });
    copied_ = true;
    copy_->setText(copyText(true));
    copy_->setAccessibleName(copy_->text());
}

QCoro::Task<bool> showRecoveryKeySetupDialog(QWidget* host, QString key, bool mandatory) {
    auto* dialog = new RecoveryKeySetupDialog(std::move(key), mandatory);
    auto saved = std::make_shared<bool>(false);
    QObject::connect(dialog, &RecoveryKeySetupDialog::finished, dialog, [dialog, saved](bool ok) {
        *saved = ok;
        if (ModalOverlay* overlay = ModalOverlay::of(dialog)) overlay->dismiss();
    });
    co_await DialogService::showPanel(host, dialog, false, !mandatory);
    co_return *saved;
}

}  // namespace skerrow
