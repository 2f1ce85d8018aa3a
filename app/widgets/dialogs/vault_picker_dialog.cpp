#include "widgets/dialogs/vault_picker_dialog.h"

#include "config/s.h"
#include "core/vault/vault_folder_checks.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/folder_browser_dialog.h"
#include "widgets/dialogs/vault_dialog_frame.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString comparisonForm(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)).toLower(); }

bool hasMk(const QString& path) { return QFileInfo(QDir(path).filePath(QStringLiteral("mk.json"))).isFile(); }

QString parentOf(const QString& path) { return QFileInfo(QDir::cleanPath(path)).path(); }

}  // namespace

QList<VaultPickerRow> vaultPickerRows(const QString& currentVaultPath, const QStringList& recentPaths) {
    QList<VaultPickerRow> rows;
    const QString current = comparisonForm(currentVaultPath);
    for (const QString& path : recentPaths) {
        if (path.trimmed().isEmpty() || comparisonForm(path) == current || !QFileInfo(path).isDir()) continue;
        rows.append({path, readVaultLabel(path), hasMk(path), false});
    }
    return rows;
}

QString truncateVaultPath(const QString& path) {
    if (path.size() <= 50) return path;
    const QStringList parts = QDir::fromNativeSeparators(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() <= 3) return path;
    const QString sep = QDir::separator();
    const QString first = path.startsWith(QLatin1Char('/')) ? sep + parts.front() : parts.front();
    return first + sep + QStringLiteral("...") + sep + parts[parts.size() - 2] + sep + parts.back();
}

QString vaultPickerFailureText(const QString& failure) {
    if (failure.contains(QLatin1String("wrong_password"))) return localized(QStringLiteral("Wrong vault password"), QStringLiteral("笔记库密码错误"));
    return localized(QStringLiteral("Transfer failed: "), QStringLiteral("转移失败: ")) + failure;
}

VaultPickerDialog::VaultPickerDialog(VaultPickerRequest request, QWidget* parent)
    : QFrame(parent), request_(std::move(request)) {
    vault_dialog::makeCard(this, QStringLiteral("vaultPickerDialog"));
    setMinimumWidth(340);
    setMaximumWidth(400 + 48);
    const UiColors colors = UiColors::of(*this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(iconFontIcon(request_.move ? QStringLiteral("arrow_forward") : QStringLiteral("content_copy"), colors.primary, 22)
                        .pixmap(22, 22));
    titleRow->addWidget(icon);
    QString title = request_.move ? localized(QStringLiteral("Move to…"), QStringLiteral("移动到…"))
                                  : localized(QStringLiteral("Copy to…"), QStringLiteral("复制到…"));
    if (request_.noteCount > 1) title += QStringLiteral(" (%1)").arg(request_.noteCount);
    title_ = dialog_parts::titleLabel(title, this);
    titleRow->addWidget(title_, 1);
    outer->addLayout(titleRow);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    listStack_ = new QStackedWidget(body);
    list_ = new QListWidget(listStack_);
    list_->setObjectName(QStringLiteral("pickerVaults"));
    list_->setAccessibleName(localized(QStringLiteral("Vaults"), QStringLiteral("笔记库")));
    list_->setMaximumHeight(240);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    auto* emptyBox = new QWidget(listStack_);
    auto* emptyCol = new QVBoxLayout(emptyBox);
    auto* emptyIcon = new QLabel(emptyBox);
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyIcon->setPixmap(iconFontIcon(QStringLiteral("folder"), faded(colors.onSurface, 0.5), 36).pixmap(36, 36));
    empty_ = vault_dialog::muted(localized(QStringLiteral("No other vaults available"), QStringLiteral("没有其他可用的笔记库")), emptyBox);
    empty_->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(emptyIcon);
    emptyCol->addWidget(empty_);
    listStack_->addWidget(list_);
    listStack_->addWidget(emptyBox);
    col->addWidget(listStack_);

    browse_ = new QPushButton(localized(QStringLiteral("Browse other location…"), QStringLiteral("浏览其他位置…")), body);
    browse_->setObjectName(QStringLiteral("pickerBrowse"));
    browse_->setFlat(true);
    browse_->setAutoDefault(true);
    browse_->setIcon(iconFontIcon(QStringLiteral("folder"), colors.primary, 18));
    browse_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; color: %1; }").arg(colors.primary.name()));
    col->addWidget(browse_);
    browseError_ = new QLabel(body);
    browseError_->setObjectName(QStringLiteral("pickerBrowseError"));
    browseError_->setWordWrap(true);
    browseError_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.error.name()));
    browseError_->hide();
    col->addWidget(browseError_);

    passwordBox_ = new QWidget(body);
    auto* pcol = new QVBoxLayout(passwordBox_);
    pcol->setContentsMargins(0, 0, 0, 0);
    auto* divider = new QFrame(passwordBox_);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(faded(colors.outline, 0.4).name(QColor::HexArgb)));
    pcol->addWidget(divider);
    password_ = dialog_parts::passwordField(localized(QStringLiteral("Enter vault password"), QStringLiteral("输入笔记库密码")), passwordBox_);
    password_->setObjectName(QStringLiteral("pickerPassword"));
    auto* shield = new QAction(iconFontIcon(QStringLiteral("security"), colors.primary, 16), password_->accessibleName(), password_);
    shield->setEnabled(false);
    password_->addAction(shield, QLineEdit::LeadingPosition);
    auto* eye = new QAction(iconFontIcon(QStringLiteral("visibility"), faded(colors.onSurface, 0.7), 16),
                            localized(QStringLiteral("Show password"), QStringLiteral("显示密码")), password_);
    password_->addAction(eye, QLineEdit::TrailingPosition);
    connect(eye, &QAction::triggered, this, [this, eye, colors] {
        const bool hidden = password_->echoMode() == QLineEdit::Password;
        password_->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setText(hidden ? localized(QStringLiteral("Hide password"), QStringLiteral("隐藏密码"))
                            : localized(QStringLiteral("Show password"), QStringLiteral("显示密码")));
        eye->setIcon(iconFontIcon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility"),
                                  faded(colors.onSurface, hidden ? 0.4 : 0.7), 16));
    });
    pcol->addWidget(password_);
    passwordError_ = new QLabel(passwordBox_);
    passwordError_->setObjectName(QStringLiteral("pickerPasswordError"));
    passwordError_->setWordWrap(true);
    passwordError_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.error.name()));
    passwordError_->hide();
    pcol->addWidget(passwordError_);
    col->addWidget(passwordBox_);

    preserve_ = new QCheckBox(localized(QStringLiteral("Preserve original creation date"), QStringLiteral("保留原始创建日期")), body);
    preserve_->setObjectName(QStringLiteral("pickerPreserve"));
    preserveNote_ = vault_dialog::muted(localized(QStringLiteral("Move always preserves the original creation date"),
                                                  QStringLiteral("移动操作始终保留原始创建日期")),
                                        body);
    preserveNote_->setWordWrap(true);
    col->addWidget(preserve_);
    col->addWidget(preserveNote_);
    col->addStretch(1);
    outer->addWidget(new vault_dialog::FittingScroll(body, this), 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = dialog_parts::button(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), false, this);
    confirm_ = dialog_parts::button(QString(), true, this);
    confirm_->setIcon(iconFontIcon(request_.move ? QStringLiteral("arrow_forward") : QStringLiteral("content_copy"), Qt::white, 18));
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    outer->addLayout(actions);

    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != selected_) select(row);
    });
    connect(browse_, &QPushButton::clicked, this, [this] {
        auto t = browse();
        Q_UNUSED(t);
    });
    connect(password_, &QLineEdit::returnPressed, this, [this] {
        auto t = confirm();
        Q_UNUSED(t);
    });
    connect(confirm_, &QPushButton::clicked, this, [this] {
        auto t = confirm();
        Q_UNUSED(t);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
    connect(preserve_, &QCheckBox::toggled, this, [this](bool on) {
        if (!request_.move) preserveChoice_ = on;
    });

    try {
        rows_ = vaultPickerRows(request_.currentVaultPath, request_.recentPaths);
    } catch (...) {
        rows_.clear();  // the empty-list text
    }
    rebuildRows();
    refresh();
    setFocusProxy(rows_.isEmpty() ? static_cast<QWidget*>(browse_) : list_);
}

QString VaultPickerDialog::titleText() const { return title_->text(); }

bool VaultPickerDialog::needsPassword() const { return selected_ >= 0 && rows_[selected_].isEncrypted; }

QString VaultPickerDialog::passwordError() const { return passwordError_->isHidden() ? QString() : passwordError_->text(); }

QString VaultPickerDialog::browseError() const { return browseError_->isHidden() ? QString() : browseError_->text(); }

bool VaultPickerDialog::effectivePreserveCreationDate() const { return request_.move || preserveChoice_; }

void VaultPickerDialog::rebuildRows() {
    const UiColors c = UiColors::of(*this);
    const QSignalBlocker block(list_);
    list_->clear();
    for (int i = 0; i < rows_.size(); ++i) {
        const VaultPickerRow& row = rows_[i];
        QString name = row.label;
        if (row.isBrowsed) name += QLatin1Char(' ') + localized(QStringLiteral("(browsed)"), QStringLiteral("（浏览）"));
        const QString shown = (i == selected_ ? name + QStringLiteral("  ✓") : name) + QLatin1Char('\n') +
                              QDir::toNativeSeparators(truncateVaultPath(row.path));
        auto* item = new QListWidgetItem(iconFontIcon(row.isEncrypted ? QStringLiteral("security") : QStringLiteral("folder"),
                                                      c.primary, 20),
                                         shown, list_);
        item->setData(Qt::AccessibleTextRole, name);
        item->setData(Qt::AccessibleDescriptionRole, QDir::toNativeSeparators(row.path));
        item->setToolTip(QDir::toNativeSeparators(row.path));
    }
    if (selected_ >= 0) list_->setCurrentRow(selected_);
    listStack_->setCurrentIndex(rows_.isEmpty() ? 1 : 0);
    // Two lines a row; the list is as high as its rows, up to 240, and scrolls beyond.
    const int rowHeight = std::max(list_->iconSize().height(), 2 * list_->fontMetrics().lineSpacing()) + 12;
    list_->setFixedHeight(std::min(240, rowHeight * std::max<int>(1, int(rows_.size())) + 6));
    listStack_->setFixedHeight(rows_.isEmpty() ? listStack_->widget(1)->sizeHint().height() : list_->height());
}

void VaultPickerDialog::select(int index) {
    if (index < 0 || index >= rows_.size()) return;
    selected_ = index;
    password_->clear();
    passwordError_->hide();
    browseError_->hide();
    refusal_.reset();
    if (rows_[index].isEncrypted && request_.refuse) refusal_ = request_.refuse(rows_[index].path);
    rebuildRows();
    refresh();
    if (refusal_) setPasswordError(*refusal_);
    if (needsPassword()) password_->setFocus();
}

void VaultPickerDialog::refresh() {
    passwordBox_->setVisible(needsPassword());
    const bool any = selected_ >= 0;
    preserve_->setVisible(any);
    preserveNote_->setVisible(any && request_.move);
    {
        const QSignalBlocker block(preserve_);
        preserve_->setChecked(effectivePreserveCreationDate());
    }
    preserve_->setEnabled(!request_.move);
    browse_->setEnabled(!browsing_);
    confirm_->setText(verifying_ ? localized(QStringLiteral("Verifying…"), QStringLiteral("验证中…"))
                      : request_.move ? localized(QStringLiteral("Move"), QStringLiteral("移动"))
                                      : localized(QStringLiteral("Copy"), QStringLiteral("复制")));
    confirm_->setAccessibleName(confirm_->text());
    confirm_->setEnabled(any && !verifying_);
}

void VaultPickerDialog::setPasswordError(const QString& text) {
    passwordError_->setText(text);
    passwordError_->setAccessibleName(text);
    passwordError_->setVisible(!text.isEmpty());
}

QCoro::Task<void> VaultPickerDialog::browse() {
    if (browsing_) co_return;
    QPointer<VaultPickerDialog> self(this);
    browsing_ = true;
    browseError_->hide();
    refresh();
    std::optional<QString> picked;
    try {
        picked = co_await DialogService::instance().browseFolder(this, parentOf(request_.currentVaultPath), FolderBrowserMode::openVault);
    } catch (...) {
        picked.reset();
    }
    if (!self) co_return;
    browsing_ = false;
    refresh();
    if (!picked || picked->isEmpty()) co_return;
    auto showBrowseError = [this](const QString& text) {
        browseError_->setText(text);
        browseError_->setAccessibleName(text);
        browseError_->show();
    };
    if (comparisonForm(*picked) == comparisonForm(request_.currentVaultPath)) {
        showBrowseError(localized(QStringLiteral("Target vault cannot be the current vault"), QStringLiteral("目标库不能是当前库")));
        co_return;
    }
    for (int i = 0; i < rows_.size(); ++i)
        if (comparisonForm(rows_[i].path) == comparisonForm(*picked)) {
            select(i);
            co_return;
        }
    if (hasMk(*picked) || QFileInfo(QDir(*picked).filePath(QStringLiteral("notes"))).isDir()) {
        rows_.prepend({*picked, readVaultLabel(*picked), hasMk(*picked), true});
        select(0);
        co_return;
    }
    showBrowseError(localized(QStringLiteral("Selected folder is not a valid vault"), QStringLiteral("所选目录不是有效的笔记库")));
}

QCoro::Task<void> VaultPickerDialog::confirm() {
    if (selected_ < 0 || verifying_) co_return;
    const VaultPickerRow row = rows_[selected_];
    if (!row.isEncrypted) {
        emit finished(VaultPickerResult{row.path, row.label, false, effectivePreserveCreationDate(), row.isBrowsed});
        co_return;
    }
    if (refusal_) {
        setPasswordError(*refusal_);
        co_return;
    }
    const QString password = password_->text();  // as typed, not trimmed
    if (password.isEmpty()) {
        setPasswordError(localized(QStringLiteral("Enter vault password"), QStringLiteral("输入笔记库密码")));
        co_return;
    }
    QPointer<VaultPickerDialog> self(this);
    verifying_ = true;
    setPasswordError({});
    refresh();
    std::optional<QString> failure;
    try {
        if (request_.verify)
            failure = co_await request_.verify(row.path, password);
        else
            failure = QStringLiteral("no verifier");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    verifying_ = false;
    if (!failure) {
        emit finished(VaultPickerResult{row.path, row.label, true, effectivePreserveCreationDate(), row.isBrowsed});
        co_return;
    }
    setPasswordError(vaultPickerFailureText(*failure));
    refresh();
    password_->setFocus();
}

QCoro::Task<std::optional<VaultPickerResult>> showVaultPickerDialog(QWidget* host, VaultPickerRequest request) {
    auto* dialog = new VaultPickerDialog(std::move(request));
    auto answer = std::make_shared<std::optional<VaultPickerResult>>();
    QObject::connect(dialog, &VaultPickerDialog::finished, dialog, [dialog, answer](std::optional<VaultPickerResult> r) {
        *answer = std::move(r);
        if (ModalOverlay* overlay = ModalOverlay::of(dialog)) overlay->dismiss();
    });
    co_await vault_dialog::show(host, dialog, true, vault_dialog::placement(400 + 48, 40, 0, 24, 600));
    co_return *answer;
}

}  // namespace skerrow
