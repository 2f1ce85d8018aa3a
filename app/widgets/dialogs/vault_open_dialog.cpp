#include "widgets/dialogs/vault_open_dialog.h"

#include "config/s.h"
#include "core/vault/vault_folder_checks.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/folder_browser_dialog.h"
#include "widgets/dialogs/vault_dialog_frame.h"
#include "widgets/dialogs/vault_folder_check.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace skerrow {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

}  // namespace

OpenVaultDialog::OpenVaultDialog(QString initialPath, QStringList recentPaths, QWidget* parent)
    : QFrame(parent), recentPaths_(std::move(recentPaths)) {
    vault_dialog::makeCard(this, QStringLiteral("openVaultDialog"));
    setMinimumWidth(360);
    setMaximumWidth(560 + 48);
    const UiColors colors = UiColors::of(*this);
    // The labels of the recent vaults are read once.
    for (const QString& p : recentPaths_) names_.insert(p, readVaultLabel(p));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    outer->addLayout(dialog_parts::titleRow(QStringLiteral("folder"),
                                            {.icon = colors.primary, .tile = faded(colors.primary, 0.14), .iconSize = 20, .radius = 10, .gap = 6},
                                            localized(QStringLiteral("Open Vault"), QStringLiteral("打开笔记库")), this)
                         .layout);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* label = new QLabel(localized(QStringLiteral("Select vault folder"), QStringLiteral("选择笔记库文件夹")), body);
    path_ = new QLineEdit(initialPath, body);
    path_->setObjectName(QStringLiteral("vaultPathField"));
#if defined(Q_OS_WIN)
    path_->setPlaceholderText(localized(QStringLiteral("e.g., D:\\Documents\\SkerrowNotes"), QStringLiteral("例如：D:\\Documents\\SkerrowNotes")));
#else
    path_->setPlaceholderText(
        localized(QStringLiteral("e.g., ~/Documents/SkerrowNotes"), QStringLiteral("例如：~/Documents/SkerrowNotes")));
#endif
    path_->setAccessibleName(label->text());
    label->setBuddy(path_);
    auto* clear = new QAction(iconFontIcon(QStringLiteral("close"), faded(colors.onSurface, 0.7), 16),
                              localized(QStringLiteral("Clear"), QStringLiteral("清空")), path_);
    clear->setToolTip(clear->text());
    path_->addAction(clear, QLineEdit::TrailingPosition);
    connect(clear, &QAction::triggered, path_, &QLineEdit::clear);
    col->addWidget(label);
    col->addWidget(path_);
    browse_ = dialog_parts::button(localized(QStringLiteral("Browse"), QStringLiteral("浏览")), false, body);
    browse_->setIcon(iconFontIcon(QStringLiteral("folder"), colors.primary, 18));
    col->addWidget(browse_);
    auto* statusRow = new QHBoxLayout;
    statusIcon_ = new QLabel(body);
    statusIcon_->setFixedSize(16, 16);
    status_ = new QLabel(body);
    status_->setObjectName(QStringLiteral("openStatus"));
    status_->setWordWrap(true);
    status_->setMaximumHeight(status_->fontMetrics().lineSpacing() * 2 + 2);
    statusRow->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusRow->addWidget(status_, 1);
    col->addLayout(statusRow);

    if (!recentPaths_.isEmpty()) {
        auto* panel = new QFrame(body);
        panel->setObjectName(QStringLiteral("recentPanel"));
        panel->setStyleSheet(QStringLiteral("QFrame#recentPanel { border: 1px solid %1; border-radius: 10px; }")
                                 .arg(faded(colors.outline, 0.5).name(QColor::HexArgb)));
        auto* pcol = new QVBoxLayout(panel);
        pcol->setContentsMargins(10, 8, 10, 8);
        auto* header = new QHBoxLayout;
        auto* history = new QLabel(panel);
        history->setPixmap(iconFontIcon(QStringLiteral("history"), colors.primary, 16).pixmap(16, 16));
        header->addWidget(history);
        auto* title = new QLabel(localized(QStringLiteral("Recently Used"), QStringLiteral("最近使用")), panel);
        QFont f = title->font();
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        header->addWidget(title, 1);
        pcol->addLayout(header);
        recent_ = new QListWidget(panel);
        recent_->setObjectName(QStringLiteral("recentVaults"));
        recent_->setAccessibleName(title->text());
        recent_->setFrameShape(QFrame::NoFrame);
        recent_->viewport()->setAutoFillBackground(false);
        recent_->setAutoFillBackground(false);
        for (const QString& p : recentPaths_) {
            const QString name = names_.value(p).isEmpty() ? QFileInfo(p).fileName() : names_.value(p);
            auto* item = new QListWidgetItem(iconFontIcon(QStringLiteral("folder"), colors.primary, 18),
                                             name + QLatin1Char('\n') + QDir::toNativeSeparators(p), recent_);
            item->setData(kPathRole, p);
            item->setData(Qt::AccessibleTextRole, name);
            item->setData(Qt::AccessibleDescriptionRole, QDir::toNativeSeparators(p));
            item->setToolTip(QDir::toNativeSeparators(p));
        }
        const int rowHeight = std::max(recent_->iconSize().height(), 2 * recent_->fontMetrics().lineSpacing()) + 12;
        recent_->setFixedHeight(std::min(220, rowHeight * int(recentPaths_.size()) + 6));
        pcol->addWidget(recent_);
        col->addWidget(panel);
        // One tap (or the arrows) puts the path in the field; a double tap or Enter opens it unchecked.
        connect(recent_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            if (item) path_->setText(item->data(kPathRole).toString());
        });
        connect(recent_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
            if (item) path_->setText(item->data(kPathRole).toString());
        });
        connect(recent_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
            if (item) emit finished({item->data(kPathRole).toString(), false});
        });
    }
    refusal_ = new QLabel(body);
    refusal_->setObjectName(QStringLiteral("openRefusal"));
    refusal_->setWordWrap(true);
    refusal_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.error.name()));
    refusal_->hide();
    col->addWidget(refusal_);
    col->addStretch(1);
    outer->addWidget(new vault_dialog::FittingScroll(body, this), 1);

    actions_ = new QVBoxLayout;
    actions_->setSpacing(8);
    sync_ = dialog_parts::button(localized(QStringLiteral("Sync from Cloud"), QStringLiteral("从云端同步")), false, this);
    sync_->setIcon(iconFontIcon(QStringLiteral("cloud"), colors.primary, 18));
    cancel_ = dialog_parts::button(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), false, this);
    open_ = dialog_parts::button(localized(QStringLiteral("Open"), QStringLiteral("打开")), true, this);
    open_->setDefault(false);
    actionRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(actionRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sync_);
    row->addStretch(1);
    row->addWidget(cancel_);
    row->addWidget(open_);
    actions_->addWidget(actionRow_);
    outer->addLayout(actions_);

    check_ = new VaultFolderCheck(validateOpenVaultPath, this);
    connect(check_, &VaultFolderCheck::changed, this, [this] {
        refreshStatus();
        if (submitPending_ && check_->state() != VaultFolderCheck::State::checking) finishOpen();
    });
    connect(path_, &QLineEdit::textChanged, this, [this] {
        submitPending_ = false;
        refusal_->hide();
        check_->setPath(path_->text());
        refreshStatus();
    });
    connect(open_, &QPushButton::clicked, this, &OpenVaultDialog::submit);
    connect(cancel_, &QPushButton::clicked, this, [this] { emit finished({}); });
    connect(sync_, &QPushButton::clicked, this, [this] { emit finished({std::nullopt, true}); });
    connect(browse_, &QPushButton::clicked, this, [this] {
        auto t = browse();
        Q_UNUSED(t);
    });
    check_->setPath(path_->text());
    refreshStatus();
    setFocusProxy(path_);
}

QString OpenVaultDialog::statusText() const { return status_->text(); }

QString OpenVaultDialog::refusalShown() const { return refusal_->isHidden() ? QString() : refusal_->text(); }

void OpenVaultDialog::setNarrow(bool narrow) {
    auto* row = static_cast<QHBoxLayout*>(actionRow_->layout());
    row->removeWidget(sync_);
    actions_->removeWidget(sync_);
    if (narrow) {
        actions_->insertWidget(0, sync_);
    } else {
        row->insertWidget(0, sync_);
    }
}

void OpenVaultDialog::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (window()) setNarrow(window()->width() < 600);
}

void OpenVaultDialog::refreshStatus() {
    const UiColors c = UiColors::of(*this);
    QString text;
    QString icon = QStringLiteral("info");
    QColor colour = faded(c.onSurface, 0.65);
    QColor iconColour = c.primary;
    if (path_->text().trimmed().isEmpty()) {
        statusState_ = QStringLiteral("hint");
        text = localized(QStringLiteral("Enter path or click \"Browse\" to select, or choose from recent vaults below"),
                         QStringLiteral("输入路径或点击\"浏览\"选择，也可从下方选择最近使用的库"));
    } else if (check_->state() == VaultFolderCheck::State::checking || check_->state() == VaultFolderCheck::State::idle) {
        statusState_ = QStringLiteral("checking");
        text = VaultFolderCheck::checkingText();
    } else if (check_->state() == VaultFolderCheck::State::timedOut || check_->refusal()) {
        statusState_ = QStringLiteral("refused");
        text = check_->refusal() ? *check_->refusal() : VaultFolderCheck::timedOutText();
        icon = QStringLiteral("error");
        colour = iconColour = c.error;
    } else {
        statusState_ = QStringLiteral("ok");
        text = localized(QStringLiteral("Directory exists, will open as vault"), QStringLiteral("目录已存在，将作为笔记库打开"));
        icon = QStringLiteral("check_circle");
        colour = iconColour = QColor(0x2E, 0x7D, 0x32);
    }
    status_->setText(text);
    status_->setAccessibleName(text);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
    statusIcon_->setPixmap(iconFontIcon(icon, iconColour, 16).pixmap(16, 16));
}

void OpenVaultDialog::submit() {
    if (path_->text().trimmed().isEmpty()) return;
    if (check_->state() == VaultFolderCheck::State::checking) {
        submitPending_ = true;
        check_->checkNow();
        return;
    }
    finishOpen();
}

void OpenVaultDialog::finishOpen() {
    submitPending_ = false;
    const QString path = path_->text().trimmed();
    if (path.isEmpty() || check_->path() != path) return;
    QString refusal;
    if (check_->state() == VaultFolderCheck::State::timedOut) refusal = VaultFolderCheck::timedOutText();
    else if (check_->refusal()) refusal = *check_->refusal();
    if (!refusal.isEmpty()) {
        refusal_->setText(refusal);
        refusal_->setAccessibleName(refusal);
        refusal_->show();
        return;
    }
    emit finished({path, false});
}

QCoro::Task<void> OpenVaultDialog::browse() {
    QPointer<OpenVaultDialog> self(this);
    const std::optional<QString> picked =
        co_await DialogService::instance().browseFolder(this, path_->text().trimmed(), FolderBrowserMode::openVault);
    if (!self || !picked || picked->isEmpty()) co_return;
    if (isVaultRoot(*picked)) {
        emit finished({*picked, false});
        co_return;
    }
    path_->setText(*picked);
}

QCoro::Task<DialogService::OpenVaultAnswer> showOpenVaultDialog(QWidget* host, DialogService::OpenVaultRequest request) {
    auto* dialog = new OpenVaultDialog(std::move(request.initialPath), std::move(request.recentPaths));
    auto answer = std::make_shared<DialogService::OpenVaultAnswer>();
    QObject::connect(dialog, &OpenVaultDialog::finished, dialog, [dialog, answer](DialogService::OpenVaultAnswer a) {
        *answer = std::move(a);
        if (ModalOverlay* overlay = ModalOverlay::of(dialog)) overlay->dismiss();
    });
    dialog->pathField()->setFocus();
    co_await vault_dialog::show(host, dialog, true, vault_dialog::placement(560 + 48, 40, 12, 24));
    co_return *answer;
}

}  // namespace skerrow
