#include "widgets/dialogs/vault_create_dialog.h"

#include "config/s.h"
#include "core/vault/vault_folder_checks.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/folder_browser_dialog.h"
#include "widgets/dialogs/vault_dialog_frame.h"
#include "widgets/dialogs/vault_folder_check.h"

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString defaultFolderName() { return localized(QStringLiteral("New Vault"), QStringLiteral("新笔记库")); }

QLabel* errorLine(QWidget* parent, const QColor& colour) {
    auto* l = new QLabel(parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    l->hide();
    return l;
}

void setError(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleName(text);
    label->setVisible(!text.isEmpty());
}

}  // namespace

QString proposedVaultLocation(const QString& base, const QString& name) {
    QString folder = name.trimmed();
    for (const QChar c : {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'}) folder.replace(c, QLatin1Char('_'));
    if (folder.isEmpty()) folder = defaultFolderName();
    QString root = base;
    while (root.size() > 1 && (root.endsWith(QLatin1Char('/')) || root.endsWith(QDir::separator()))) root.chop(1);
    if (root.isEmpty()) return folder;
    if (root.endsWith(QLatin1Char('/')) || root.endsWith(QDir::separator())) return root + folder;
    return root + QDir::separator() + folder;
}

CreateVaultDialog::CreateVaultDialog(QString baseFolder, QWidget* parent) : QFrame(parent), base_(std::move(baseFolder)) {
    vault_dialog::makeCard(this, QStringLiteral("createVaultDialog"));
    setMinimumWidth(360);
    setMaximumWidth(520 + 48);
    const UiColors colors = UiColors::of(*this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);

    outer->addLayout(dialog_parts::titleRow(QStringLiteral("note_add_outlined"),
                                            {.icon = colors.primary, .tile = faded(colors.primary, 0.14), .iconSize = 20, .radius = 10, .gap = 6},
                                            localized(QStringLiteral("Create New Vault"), QStringLiteral("新建笔记库")), this)
                         .layout);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* nameLabel = new QLabel(localized(QStringLiteral("Vault Name"), QStringLiteral("库名称")), body);
    name_ = new QLineEdit(body);
    name_->setObjectName(QStringLiteral("vaultNameField"));
    name_->setPlaceholderText(localized(QStringLiteral("e.g. Work Journal, Personal Diary"), QStringLiteral("例如:工作日志、个人日记")));
    name_->setAccessibleName(nameLabel->text());
    nameLabel->setBuddy(name_);
    col->addWidget(nameLabel);
    col->addWidget(name_);
    nameError_ = errorLine(body, colors.error);
    col->addWidget(nameError_);
    col->addWidget(vault_dialog::muted(localized(QStringLiteral("Give your vault a memorable name"),
                                                 QStringLiteral("给你的笔记库取个容易记住的名字")),
                                       body));
    col->addSpacing(8);

    auto* locationLabel = new QLabel(localized(QStringLiteral("Storage Location"), QStringLiteral("存储位置")), body);
    col->addWidget(locationLabel);
    auto* locationRow = new QHBoxLayout;
    location_ = new QLineEdit(body);
    location_->setObjectName(QStringLiteral("vaultLocationField"));
#if defined(Q_OS_WIN)
    location_->setPlaceholderText(QStringLiteral("C:\\Users\\...\\Documents\\FernVaults\\"));
#else
    location_->setPlaceholderText(QStringLiteral("~/Documents/FernVaults/"));
#endif
    location_->setAccessibleName(locationLabel->text());
    locationLabel->setBuddy(location_);
    mark_ = new QAction(location_);
    mark_->setObjectName(QStringLiteral("locationMark"));
    location_->addAction(mark_, QLineEdit::TrailingPosition);
    locationRow->addWidget(location_, 1);
    browse_ = dialog_parts::button(localized(QStringLiteral("Browse"), QStringLiteral("浏览")), false, body);
    browse_->setIcon(iconFontIcon(QStringLiteral("folder"), colors.primary, 18));
    locationRow->addWidget(browse_);
    col->addLayout(locationRow);
    locationError_ = errorLine(body, colors.error);
    col->addWidget(locationError_);
    auto* statusRow = new QHBoxLayout;
    statusIcon_ = new QLabel(body);
    statusIcon_->setFixedSize(16, 16);
    status_ = new QLabel(body);
    status_->setObjectName(QStringLiteral("locationStatus"));
    status_->setWordWrap(true);
    status_->setMaximumHeight(status_->fontMetrics().lineSpacing() * 2 + 2);
    statusRow->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusRow->addWidget(status_, 1);
    col->addLayout(statusRow);
    col->addSpacing(10);

    auto* note = new QFrame(body);
    note->setObjectName(QStringLiteral("encryptionNote"));
    note->setStyleSheet(QStringLiteral("QFrame#encryptionNote { background: %1; border-radius: 10px; }")
                            .arg(faded(colors.primary, colors.dark ? 0.18 : 0.10).name(QColor::HexArgb)));
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    auto* lock = new QLabel(note);
    lock->setPixmap(iconFontIcon(QStringLiteral("lock"), colors.primary, 20).pixmap(20, 20));
    noteRow->addWidget(lock, 0, Qt::AlignTop);
    auto* noteText = new QVBoxLayout;
    auto* noteTitle = new QLabel(localized(QStringLiteral("Vault uses AES-256 encryption"), QStringLiteral("笔记库使用 AES-256 加密")), note);
    QFont bold = noteTitle->font();
    bold.setBold(true);
    noteTitle->setFont(bold);
    noteTitle->setWordWrap(true);
    auto* noteLine = vault_dialog::muted(
        localized(QStringLiteral("Vault password protection after creation"), QStringLiteral("创建后将设置库密码保护")), note);
    noteLine->setWordWrap(true);
    noteText->addWidget(noteTitle);
    noteText->addWidget(noteLine);
    noteRow->addLayout(noteText, 1);
    col->addWidget(note);
    col->addStretch(1);
    outer->addWidget(new vault_dialog::FittingScroll(body, this), 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = dialog_parts::button(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), false, this);
    create_ = dialog_parts::button(localized(QStringLiteral("Create Vault"), QStringLiteral("创建笔记库")), true, this);
    create_->setIcon(iconFontIcon(QStringLiteral("create_new_folder"), Qt::white, 18));
    // Enter in a field does not submit: only the focused button answers it.
    create_->setDefault(false);
    actions->addWidget(cancel_);
    actions->addWidget(create_);
    outer->addLayout(actions);

    check_ = new VaultFolderCheck(validateCreateVaultPath, this);
    connect(check_, &VaultFolderCheck::changed, this, [this] {
        refreshLocation();
        if (submitPending_ && check_->state() != VaultFolderCheck::State::checking) finishSubmit();
    });
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (userLocation_) return;
        settingLocation_ = true;
        location_->setText(proposedVaultLocation(base_, text));
        settingLocation_ = false;
    });
    connect(location_, &QLineEdit::textChanged, this, [this] {
        if (!settingLocation_) userLocation_ = true;
        submitPending_ = false;
        check_->setPath(location_->text());
        refreshLocation();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
    connect(create_, &QPushButton::clicked, this, &CreateVaultDialog::submit);
    connect(browse_, &QPushButton::clicked, this, [this] {
        auto t = browse();
        Q_UNUSED(t);
    });

    settingLocation_ = true;
    location_->setText(proposedVaultLocation(base_, QString()));
    settingLocation_ = false;
    refreshLocation();
    setFocusProxy(name_);
}

QString CreateVaultDialog::statusText() const { return status_->text(); }
QString CreateVaultDialog::markState() const { return mark_->property("state").toString(); }
QString CreateVaultDialog::markTip() const { return mark_->toolTip(); }
QString CreateVaultDialog::nameError() const { return nameError_->isHidden() ? QString() : nameError_->text(); }
QString CreateVaultDialog::locationError() const { return locationError_->isHidden() ? QString() : locationError_->text(); }

void CreateVaultDialog::refreshLocation() {
    const UiColors c = UiColors::of(*this);
    const bool empty = location_->text().trimmed().isEmpty();
    const VaultFolderCheck::State state = check_->state();
    const bool refused = !empty && ((state == VaultFolderCheck::State::done && check_->refusal()) ||
                                    state == VaultFolderCheck::State::timedOut);
    QString text = localized(QStringLiteral("Directory will be created automatically"), QStringLiteral("目录将自动创建"));
    if (!empty && state == VaultFolderCheck::State::checking) text = VaultFolderCheck::checkingText();
    else if (!empty && state == VaultFolderCheck::State::timedOut) text = VaultFolderCheck::timedOutText();
    else if (refused) text = *check_->refusal();
    status_->setText(text);
    status_->setAccessibleName(text);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg((refused ? c.error : faded(c.onSurface, 0.65)).name(QColor::HexArgb)));
    statusIcon_->setPixmap(iconFontIcon(refused ? QStringLiteral("info") : QStringLiteral("check_circle"), refused ? c.error : c.primary, 16)
                               .pixmap(16, 16));

    QString markState;
    if (!empty && state == VaultFolderCheck::State::done) markState = refused ? QStringLiteral("refused") : QStringLiteral("ok");
    else if (refused) markState = QStringLiteral("refused");
    mark_->setProperty("state", markState);
    mark_->setToolTip(refused ? text : QString());
    mark_->setText(markState.isEmpty() ? QString() : refused ? text : localized(QStringLiteral("Location is valid"), QStringLiteral("位置可用")));
    if (!markState.isEmpty())
        mark_->setIcon(iconFontIcon(refused ? QStringLiteral("error") : QStringLiteral("check_circle"),
                                    refused ? c.error : QColor(0x2E, 0x7D, 0x32), 18));
    mark_->setVisible(!markState.isEmpty());
}

void CreateVaultDialog::submit() {
    const QString name = name_->text().trimmed();
    const QString location = location_->text().trimmed();
    setError(nameError_, name.isEmpty() ? localized(QStringLiteral("Please enter vault name"), QStringLiteral("请输入库名称")) : QString());
    if (location.isEmpty()) {
        setError(locationError_, localized(QStringLiteral("Please enter storage directory"), QStringLiteral("请输入存储目录")));
        return;
    }
    if (check_->state() == VaultFolderCheck::State::checking) {
        // The check still runs: the answer comes back here.
        submitPending_ = true;
        check_->checkNow();
        return;
    }
    finishSubmit();
}

void CreateVaultDialog::finishSubmit() {
    submitPending_ = false;
    const QString name = name_->text().trimmed();
    const QString location = location_->text().trimmed();
    QString refusal;
    if (check_->state() == VaultFolderCheck::State::timedOut) refusal = VaultFolderCheck::timedOutText();
    else if (check_->refusal()) refusal = *check_->refusal();
    setError(locationError_, refusal);
    if (name.isEmpty() || !refusal.isEmpty() || check_->path() != location) return;
    emit finished(CreateVaultResult{name, location});
}

QCoro::Task<void> CreateVaultDialog::browse() {
    QPointer<CreateVaultDialog> self(this);
    const std::optional<QString> picked =
        co_await DialogService::instance().browseFolder(this, location_->text().trimmed(), FolderBrowserMode::browse);
    if (!self || !picked || picked->isEmpty()) co_return;
    userLocation_ = true;
    location_->setText(*picked);
}

QCoro::Task<std::optional<CreateVaultResult>> showCreateVaultDialog(QWidget* host, QString baseFolder) {
    auto* dialog = new CreateVaultDialog(std::move(baseFolder));
    auto answer = std::make_shared<std::optional<CreateVaultResult>>();
    QObject::connect(dialog, &CreateVaultDialog::finished, dialog, [dialog, answer](std::optional<CreateVaultResult> result) {
        *answer = std::move(result);
        if (ModalOverlay* overlay = ModalOverlay::of(dialog)) overlay->dismiss();
    });
    dialog->nameField()->setFocus();
    co_await vault_dialog::show(host, dialog, false, vault_dialog::placement(520 + 48, 40, 16, 24));
    co_return *answer;
}

}  // namespace skerrow
