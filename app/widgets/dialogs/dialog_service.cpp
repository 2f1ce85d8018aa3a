#include "widgets/dialogs/dialog_service.h"

#include "config/s.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/password_form.h"

#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {

const QColor kBrand(0x5B, 0x75, 0x53);

QFrame* panelFrame(int width) {
    auto* frame = new QFrame;
    frame->setProperty("card", true);
    frame->setObjectName(QStringLiteral("dialogPanel"));
    frame->setAutoFillBackground(true);
    frame->setMinimumWidth(width);
    frame->setMaximumWidth(width);
    return frame;
}

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

QPushButton* button(const QString& text, bool filled, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    if (filled) {
        b->setDefault(true);
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                        "padding: 6px 18px; } QPushButton:disabled { background: %2; }")
                             .arg(kBrand.name(), kBrand.lighter(140).name()));
    }
    return b;
}

QLineEdit* passwordField(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    e->setPlaceholderText(name);
    e->setAccessibleName(name);
    e->setMinimumHeight(34);
    return e;
}

// Shows panel over host and waits until the overlay closes.
QCoro::Task<void> showAndWait(QWidget* host, QWidget* panel, bool dismissible) {
    auto* overlay = new ModalOverlay(host, panel, {.dismissOnBarrier = dismissible, .escapeCloses = true});
    QPointer<ModalOverlay> guard(overlay);
    co_await qCoro(overlay, &ModalOverlay::closed);
}

class OverlayDialogService final : public DialogService {
public:
    QCoro::Task<bool> confirm(QWidget* host, Question q) override {
        auto answer = std::make_shared<bool>(false);
        QFrame* panel = panelFrame(420);
        auto* col = new QVBoxLayout(panel);
        col->setContentsMargins(24, 20, 24, 16);
        col->addWidget(titleLabel(q.title, panel));
        auto* text = new QLabel(q.text, panel);
        text->setWordWrap(true);
        col->addSpacing(8);
        col->addWidget(text);
        col->addSpacing(16);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton* cancel = button(q.cancel, false, panel);
        QPushButton* ok = button(q.confirm, true, panel);
        row->addWidget(cancel);
        row->addWidget(ok);
        col->addLayout(row);
        QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
        QObject::connect(ok, &QPushButton::clicked, panel, [panel, answer] {
            *answer = true;
            ModalOverlay::of(panel)->dismiss();
        });
        ok->setFocus();
        co_await showAndWait(host, panel, q.dismissible);
        co_return *answer;
    }

    QCoro::Task<std::optional<QString>> askPassword(QWidget* host, QString vaultName, Validator validator,
                                                    int initialCooldownSeconds) override {
        auto answer = std::make_shared<std::optional<QString>>();
        QFrame* panel = panelFrame(400);
        auto* col = new QVBoxLayout(panel);
        col->setContentsMargins(28, 24, 28, 18);
        auto* form = new PasswordForm(vaultName, std::move(validator), panel);
        col->addWidget(form);
        if (initialCooldownSeconds > 0) form->startCooldown(initialCooldownSeconds);
        QObject::connect(form, &PasswordForm::submitted, panel, [panel, answer](const QString& p) {
            *answer = p;
            ModalOverlay::of(panel)->dismiss();
        });
        QObject::connect(form, &PasswordForm::cancelled, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
        co_await showAndWait(host, panel, false);
        co_return *answer;
    }

    QCoro::Task<std::optional<NewPassword>> askNewPassword(QWidget* host, QString vaultName) override {
        auto answer = std::make_shared<std::optional<NewPassword>>();
        QFrame* panel = panelFrame(420);
        auto* col = new QVBoxLayout(panel);
        col->setContentsMargins(24, 20, 24, 16);
        col->addWidget(titleLabel(localized(QStringLiteral("Set vault password"), QStringLiteral("设置库密码")), panel));
        if (!vaultName.isEmpty()) col->addWidget(new QLabel(vaultName, panel));
        auto* note = new QLabel(localized(QStringLiteral("The password cannot be recovered without the recovery key shown next."),
                                          QStringLiteral("没有接下来显示的恢复密钥，密码无法找回。")),
                                panel);
        note->setWordWrap(true);
        col->addWidget(note);
        QLineEdit* first = passwordField(localized(QStringLiteral("Vault Password"), QStringLiteral("库密码")), panel);
        QLineEdit* second =
            passwordField(localized(QStringLiteral("Confirm password"), QStringLiteral("确认密码")), panel);
        auto* hint = new QLineEdit(panel);
        hint->setPlaceholderText(localized(QStringLiteral("Password hint (optional)"), QStringLiteral("密码提示（可选）")));
        hint->setAccessibleName(hint->placeholderText());
        auto* error = new QLabel(panel);
        error->setStyleSheet(QStringLiteral("color: #C62828;"));
        error->hide();
        for (QWidget* w : std::initializer_list<QWidget*>{first, second, hint, error}) col->addWidget(w);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton* cancel = button(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), false, panel);
        QPushButton* ok = button(localized(QStringLiteral("Create"), QStringLiteral("创建")), true, panel);
        row->addWidget(cancel);
        row->addWidget(ok);
        col->addSpacing(8);
        col->addLayout(row);
        auto accept = [=] {
            QString problem;
            if (first->text().isEmpty())
                problem = localized(QStringLiteral("Please enter vault password"), QStringLiteral("请输入库密码"));
            else if (first->text() != second->text())
                problem = localized(QStringLiteral("The passwords do not match"), QStringLiteral("两次输入的密码不一致"));
            if (!problem.isEmpty()) {
                error->setText(problem);
                error->setAccessibleName(problem);
                error->show();
                return;
            }
            const QString h = hint->text().trimmed();
            *answer = NewPassword{first->text(), h.isEmpty() ? std::nullopt : std::optional<QString>(h)};
            ModalOverlay::of(panel)->dismiss();
        };
        QObject::connect(ok, &QPushButton::clicked, panel, accept);
        QObject::connect(second, &QLineEdit::returnPressed, panel, accept);
        QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
        first->setFocus();
        co_await showAndWait(host, panel, false);
        co_return *answer;
    }

    QCoro::Task<void> showRecoveryKey(QWidget* host, QString key) override {
        QFrame* panel = panelFrame(460);
        auto* col = new QVBoxLayout(panel);
        col->setContentsMargins(24, 20, 24, 16);
        col->addWidget(titleLabel(localized(QStringLiteral("Your recovery key"), QStringLiteral("你的恢复密钥")), panel));
        auto* note = new QLabel(localized(QStringLiteral("Keep it somewhere safe: it resets the vault password if you forget it. "
                                                         "It is not shown again."),
                                          QStringLiteral("请妥善保管：忘记密码时可用它重置库密码。它不会再次显示。")),
                                panel);
        note->setWordWrap(true);
        col->addWidget(note);
        auto* text = new QLineEdit(key, panel);
        text->setReadOnly(true);
        text->setAccessibleName(localized(QStringLiteral("Recovery key"), QStringLiteral("恢复密钥")));
        QFont mono(QStringLiteral("monospace"));
        text->setFont(mono);
        col->addWidget(text);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton* ok = button(localized(QStringLiteral("I have saved it"), QStringLiteral("我已保存")), true, panel);
        row->addWidget(ok);
        col->addLayout(row);
        QObject::connect(ok, &QPushButton::clicked, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
        co_await showAndWait(host, panel, false);
    }

    QCoro::Task<std::optional<NewVault>> askNewVault(QWidget* host, QString defaultRoot) override {
        auto answer = std::make_shared<std::optional<NewVault>>();
        QFrame* panel = panelFrame(460);
        auto* col = new QVBoxLayout(panel);
        col->setContentsMargins(24, 20, 24, 16);
        col->addWidget(titleLabel(localized(QStringLiteral("Create vault"), QStringLiteral("新建笔记库")), panel));
        auto* name = new QLineEdit(panel);
        name->setPlaceholderText(localized(QStringLiteral("Vault name"), QStringLiteral("笔记库名称")));
        name->setAccessibleName(name->placeholderText());
        auto* folder = new QLineEdit(panel);
        folder->setPlaceholderText(localized(QStringLiteral("Folder"), QStringLiteral("文件夹")));
        folder->setAccessibleName(folder->placeholderText());
        QObject::connect(name, &QLineEdit::textChanged, folder, [folder, defaultRoot](const QString& n) {
            folder->setText(n.trimmed().isEmpty() ? QString() : defaultVaultFolder(defaultRoot, n.trimmed()));
        });
        col->addWidget(name);
        col->addWidget(folder);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton* cancel = button(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), false, panel);
        QPushButton* ok = button(localized(QStringLiteral("Create"), QStringLiteral("创建")), true, panel);
        row->addWidget(cancel);
        row->addWidget(ok);
        col->addLayout(row);
        auto accept = [=] {
            if (name->text().trimmed().isEmpty() || folder->text().trimmed().isEmpty()) return;
            *answer = NewVault{name->text().trimmed(), folder->text().trimmed()};
            ModalOverlay::of(panel)->dismiss();
        };
        QObject::connect(ok, &QPushButton::clicked, panel, accept);
        QObject::connect(name, &QLineEdit::returnPressed, panel, accept);
        QObject::connect(folder, &QLineEdit::returnPressed, panel, accept);
        QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
        name->setFocus();
        co_await showAndWait(host, panel, true);
        co_return *answer;
    }

    QCoro::Task<std::optional<QString>> pickFolder(QWidget* host, QString title, QString start) override {
        const QString picked = QFileDialog::getExistingDirectory(host, title, start);
        if (picked.isEmpty()) co_return std::nullopt;
        co_return picked;
    }
};

DialogService* installed = nullptr;

}  // namespace

DialogService& DialogService::instance() {
    static OverlayDialogService overlays;
    return installed ? *installed : overlays;
}

void DialogService::install(DialogService* service) { installed = service; }

QString defaultVaultFolder(const QString& root, const QString& name) {
    QString safe = name;
    safe.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    return QDir(root).filePath(safe);
}

}  // namespace skerrow
