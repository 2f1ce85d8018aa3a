#include "ui/sync/cloud_sync_wizard.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "ui/sync/conflict_dialog_parts.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/folder_browser_dialog.h"
#include "widgets/url_input_field.h"
#include "utils/owned_coroutine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

using Model = CloudSyncWizardModel;

const AppLocalizations& texts() { return S::currentOrEnglish(); }

QLabel* dimLine(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setEnabled(false);
    l->setAccessibleName(text);
    return l;
}

QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

// The digest's 32 bytes on two lines of 16, so the question stays narrow.
QString fingerprintLines(const QString& hex) {
    const QStringList bytes = hex.split(QLatin1Char(':'));
    if (bytes.size() != 32) return hex;
    return bytes.mid(0, 16).join(QLatin1Char(':')) + QLatin1Char('\n') + bytes.mid(16).join(QLatin1Char(':'));
}

}  // namespace

CloudSyncWizard::CloudSyncWizard(CloudSyncWizardModel::Options options, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("cloudSyncWizard"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    const bool storedAccount = options.skipCredentials;
    QPointer<CloudSyncWizard> self = this;
    model_ = new Model(
        std::move(options),
        ownedCoroutine([self](QString sha256) -> QCoro::Task<bool> {
            if (!self) co_return false;
            co_return co_await self->askTrust(std::move(sha256));
        }),
        this);
    const AppLocalizations& t = texts();
    setAccessibleName(t.wizard_title());

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 18, 24, 14);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("☁ ") + t.wizard_title(), this);
    title->setAccessibleName(t.wizard_title());
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("wizardBadge"));
    badge_->setStyleSheet(
        QStringLiteral("QLabel#wizardBadge { border: 1px solid palette(mid); border-radius: 9px;"
                       " padding: 1px 8px; }"));
    header->addWidget(badge_);
    col->addLayout(header);
    auto* top = new QFrame(this);
    top->setFrameShape(QFrame::HLine);
    col->addWidget(top);

    steps_ = new QStackedWidget(this);
    steps_->addWidget(buildCredentials());
    steps_->addWidget(buildVaultChoice());
    steps_->addWidget(buildLocalFolder());
    col->addWidget(steps_, 1);

    auto* bottom = new QFrame(this);
    bottom->setFrameShape(QFrame::HLine);
    col->addWidget(bottom);
    snack_ = conflict_ui::snackLabel(this);
    col->addWidget(snack_);
    auto* footer = new QHBoxLayout;
    left_ = new QPushButton(this);
    left_->setObjectName(QStringLiteral("wizardLeft"));
    right_ = new QPushButton(this);
    right_->setObjectName(QStringLiteral("wizardRight"));
    right_->setDefault(true);
    footer->addWidget(left_);
    footer->addStretch(1);
    footer->addWidget(right_);
    col->addLayout(footer);

    connect(left_, &QPushButton::clicked, this, [this] { onLeft(); });
    connect(right_, &QPushButton::clicked, this, [this] { onRight(); });
    connect(model_, &Model::changed, this, [this] { render(); });
    connect(model_, &Model::notice, this, [this](const QString& text) {
        if (url_->url() != model_->url()) url_->setUrl(model_->url());
        conflict_ui::flash(snack_, text);
    });
    connect(model_, &Model::finished, this, [this](const std::optional<CloudSyncWizardResult>& r) { close(r); });

    watchKeys(this);
    render();
    // A stored account lists its vaults once the dialog is up.
    if (storedAccount)
        QTimer::singleShot(0, this, [this] {
            auto load = model_->loadVaults();
            Q_UNUSED(load);
        });
}

CloudSyncWizard::~CloudSyncWizard() {
    // Going, the dialog hides and moves the focus, which the address field reports as an edit:
    // nothing of the dialog may answer its parts any more.
    finished_ = true;
    for (QObject* part : findChildren<QObject*>()) disconnect(part, nullptr, this, nullptr);
}

QSize CloudSyncWizard::sizeHint() const {
    const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    const int width = host && host->width() < 560 ? host->width() - 32 : 500;
    const int height = host && host->height() < 620 ? host->height() - 40 : 560;
    return {width, height};
}

QWidget* CloudSyncWizard::buildCredentials() {
    const AppLocalizations& t = texts();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 8, 0, 8);

    service_ = new QComboBox(page);
    service_->setObjectName(QStringLiteral("wizardService"));
    service_->addItem(QStringLiteral("WebDAV"), Model::kWebDav);
    service_->addItem(t.sync_provider_local_folder(), Model::kLocalFolder);
    service_->setAccessibleName(t.wizard_service());
    col->addWidget(fieldLabel(t.wizard_service(), service_, page));
    col->addWidget(service_);

    // The shared folder of "External Folder".
    folderBox_ = new QWidget(page);
    auto* folderCol = new QVBoxLayout(folderBox_);
    folderCol->setContentsMargins(0, 6, 0, 0);
    auto* info = new QLabel(QStringLiteral("ℹ ") + t.sync_local_folder_hint(), folderBox_);
    info->setWordWrap(true);
    info->setAccessibleName(t.sync_local_folder_hint());
    folderCol->addWidget(info);
    folderCol->addWidget(dimLine(t.sync_local_folder_multi_device_hint(), folderBox_));
    shared_ = new QLineEdit(folderBox_);
    shared_->setObjectName(QStringLiteral("wizardSharedFolder"));
    shared_->setAccessibleName(t.wizard_shared_folder());
    folderCol->addWidget(fieldLabel(t.wizard_shared_folder(), shared_, folderBox_));
    auto* sharedRow = new QHBoxLayout;
    sharedRow->addWidget(shared_, 1);
    sharedBrowse_ = new QToolButton(folderBox_);
    sharedBrowse_->setText(QStringLiteral("📁"));
    sharedBrowse_->setToolTip(t.settings_select_dir());
    sharedBrowse_->setAccessibleName(t.settings_select_dir());
    sharedRow->addWidget(sharedBrowse_);
    folderCol->addLayout(sharedRow);
    col->addWidget(folderBox_);

    webdavBox_ = new QWidget(page);
    auto* dav = new QVBoxLayout(webdavBox_);
    dav->setContentsMargins(0, 6, 0, 0);
    url_ =
        new UrlInputField(t.settings_webdav_url(), model_->url(), QStringLiteral("dav.example.com/dav/"), webdavBox_);
    url_->setObjectName(QStringLiteral("wizardUrl"));
    url_->lineEdit()->setAccessibleName(t.settings_webdav_url());
    // The fuller line below says it once.
    url_->setSchemeWarningShown(false);
    dav->addWidget(url_);
    const QString warning = S::current().sync_http_warning();
    httpWarning_ = new QLabel(QStringLiteral("⚠ ") + warning, webdavBox_);
    httpWarning_->setObjectName(QStringLiteral("wizardHttpWarning"));
    httpWarning_->setAccessibleName(warning);
    httpWarning_->setWordWrap(true);
    httpWarning_->setStyleSheet(QStringLiteral("QLabel#wizardHttpWarning { color: #E65100; }"));
    dav->addWidget(httpWarning_);

    user_ = new QLineEdit(model_->user(), webdavBox_);
    user_->setObjectName(QStringLiteral("wizardUser"));
    user_->setAccessibleName(t.settings_username());
    dav->addWidget(fieldLabel(t.settings_username(), user_, webdavBox_));
    dav->addWidget(user_);

    password_ = new QLineEdit(model_->password(), webdavBox_);
    password_->setObjectName(QStringLiteral("wizardPassword"));
    password_->setAccessibleName(t.settings_pwd());
    password_->setEchoMode(QLineEdit::Password);
    dav->addWidget(fieldLabel(t.settings_pwd(), password_, webdavBox_));
    auto* pwRow = new QHBoxLayout;
    pwRow->addWidget(password_, 1);
    eye_ = new QToolButton(webdavBox_);
    eye_->setObjectName(QStringLiteral("wizardEye"));
    pwRow->addWidget(eye_);
    dav->addLayout(pwRow);
    dav->addWidget(dimLine(t.wizard_password_note(), webdavBox_));

    skipCert_ = new QCheckBox(t.sync_skip_cert(), webdavBox_);
    skipCert_->setObjectName(QStringLiteral("wizardSkipCert"));
    skipCert_->setAccessibleName(t.sync_skip_cert());
    skipCert_->setAccessibleDescription(t.sync_skip_cert_hint());
    skipCert_->setChecked(model_->skipCertVerification());
    dav->addWidget(skipCert_);
    dav->addWidget(dimLine(t.sync_skip_cert_hint(), webdavBox_));
    col->addWidget(webdavBox_);

    error_ = new QLabel(page);
    error_->setObjectName(QStringLiteral("wizardError"));
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->setStyleSheet(
        QStringLiteral("QLabel#wizardError { background: #C62828; color: #FFFFFF; border-radius: 4px;"
                       " padding: 6px 10px; }"));
    col->addWidget(error_);
    col->addStretch(1);
    scroll->setWidget(page);

    connect(service_, &QComboBox::currentIndexChanged, this,
            [this](int i) { model_->setProvider(service_->itemData(i).toString()); });
    connect(url_, &UrlInputField::urlChanged, this, [this](const QString& v) {
        if (v != model_->url()) model_->setUrl(v);
    });
    connect(user_, &QLineEdit::textEdited, this, [this](const QString& v) { model_->setUser(v); });
    connect(password_, &QLineEdit::textEdited, this, [this](const QString& v) { model_->setPassword(v); });
    connect(eye_, &QToolButton::clicked, this, [this] {
        password_->setEchoMode(password_->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
        render();
    });
    connect(skipCert_, &QCheckBox::toggled, this, [this](bool on) { model_->setSkipCertVerification(on); });
    connect(shared_, &QLineEdit::textEdited, this, [this](const QString& v) {
        model_->setExternalFolder(v);
        render();
    });
    connect(sharedBrowse_, &QToolButton::clicked, this, [this] {
        auto pick = pickFolder(true);
        Q_UNUSED(pick);
    });
    return scroll;
}

QWidget* CloudSyncWizard::buildVaultChoice() {
    const AppLocalizations& t = texts();
    vaultPanels_ = new QStackedWidget(this);

    auto* spinner = new QProgressBar(vaultPanels_);
    spinner->setRange(0, 0);
    spinner->setAccessibleName(t.wizard_loading_vaults());
    auto* spinPage = new QWidget(vaultPanels_);
    auto* spinCol = new QVBoxLayout(spinPage);
    spinCol->addStretch(1);
    spinCol->addWidget(spinner);
    spinCol->addStretch(1);
    vaultPanels_->addWidget(spinPage);

    auto* errorPage = new QWidget(vaultPanels_);
    auto* errorCol = new QVBoxLayout(errorPage);
    errorCol->addStretch(1);
    loadError_ = new QLabel(errorPage);
    loadError_->setObjectName(QStringLiteral("wizardLoadError"));
    loadError_->setAlignment(Qt::AlignCenter);
    loadError_->setWordWrap(true);
    errorCol->addWidget(loadError_);
    retry_ = new QPushButton(t.conflict_retry(), errorPage);
    retry_->setObjectName(QStringLiteral("wizardRetry"));
    retry_->setAccessibleName(t.conflict_retry());
    errorCol->addWidget(retry_, 0, Qt::AlignHCenter);
    errorCol->addStretch(1);
    vaultPanels_->addWidget(errorPage);

    auto* listPage = new QWidget(vaultPanels_);
    auto* listCol = new QVBoxLayout(listPage);
    listCol->setContentsMargins(0, 8, 0, 0);
    auto* lead = new QLabel(t.wizard_select_vault(), listPage);
    lead->setAccessibleName(t.wizard_select_vault());
    listCol->addWidget(lead);
    auto* scroll = new QScrollArea(listPage);
    scroll->setObjectName(QStringLiteral("wizardTileScroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    tileHolder_ = new QWidget(scroll);
    tileList_ = new QVBoxLayout(tileHolder_);
    tileList_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(tileHolder_);
    listCol->addWidget(scroll, 1);
    vaultPanels_->addWidget(listPage);

    auto* emptyPage = new QWidget(vaultPanels_);
    auto* emptyCol = new QVBoxLayout(emptyPage);
    emptyCol->addStretch(1);
    auto* none = new QLabel(QStringLiteral("☁̸ ") + t.wizard_no_vaults(), emptyPage);
    none->setObjectName(QStringLiteral("wizardNoVaults"));
    none->setAccessibleName(t.wizard_no_vaults());
    none->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(none);
    auto* hint = dimLine(t.wizard_no_vaults_hint(), emptyPage);
    hint->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(hint);
    emptyRetry_ = new QPushButton(t.conflict_retry(), emptyPage);
    emptyRetry_->setObjectName(QStringLiteral("wizardEmptyRetry"));
    emptyRetry_->setAccessibleName(t.conflict_retry());
    emptyCol->addWidget(emptyRetry_, 0, Qt::AlignHCenter);
    emptyCol->addStretch(1);
    vaultPanels_->addWidget(emptyPage);

    auto reload = [this] {
        auto load = model_->loadVaults();
        Q_UNUSED(load);
    };
    connect(retry_, &QPushButton::clicked, this, reload);
    connect(emptyRetry_, &QPushButton::clicked, this, reload);
    return vaultPanels_;
}

QWidget* CloudSyncWizard::buildLocalFolder() {
    const AppLocalizations& t = texts();
    auto* page = new QWidget(this);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 8, 0, 8);
    banner_ = new QLabel(page);
    banner_->setObjectName(QStringLiteral("wizardBanner"));
    banner_->setWordWrap(true);
    banner_->setStyleSheet(
        QStringLiteral("QLabel#wizardBanner { border: 1px solid palette(mid); border-radius: 6px;"
                       " padding: 8px; }"));
    col->addWidget(banner_);
    path_ = new QLineEdit(page);
    path_->setObjectName(QStringLiteral("wizardPath"));
    path_->setAccessibleName(t.wizard_storage_location());
    col->addWidget(fieldLabel(t.wizard_storage_location(), path_, page));
    auto* row = new QHBoxLayout;
    row->addWidget(path_, 1);
    browse_ = new QToolButton(page);
    browse_->setObjectName(QStringLiteral("wizardBrowse"));
    browse_->setText(QStringLiteral("📁"));
    browse_->setToolTip(t.settings_select_dir());
    browse_->setAccessibleName(t.settings_select_dir());
    row->addWidget(browse_);
    col->addLayout(row);
    pathError_ = new QLabel(page);
    pathError_->setObjectName(QStringLiteral("wizardPathError"));
    pathError_->setWordWrap(true);
    pathError_->setStyleSheet(QStringLiteral("QLabel#wizardPathError { color: #C62828; }"));
    col->addWidget(pathError_);
    col->addWidget(dimLine(t.wizard_dir_created_note(), page));
    col->addStretch(1);

    connect(path_, &QLineEdit::textEdited, this, [this](const QString& v) { model_->setPath(v); });
    connect(browse_, &QToolButton::clicked, this, [this] {
        auto pick = pickFolder(false);
        Q_UNUSED(pick);
    });
    return page;
}

int CloudSyncWizard::vaultPanel() const { return vaultPanels_->currentIndex(); }

void CloudSyncWizard::render() {
    if (finished_) return;
    const AppLocalizations& t = texts();
    const Model& m = *model_;
    const int step = int(m.step());
    badge_->setText(QStringLiteral("%1 / 3").arg(step + 1));
    badge_->setAccessibleName(t.wizard_step_of(step + 1, 3));

    // Step 1.
    const bool folder = m.provider() == Model::kLocalFolder;
    const int serviceIndex = service_->findData(m.provider());
    if (serviceIndex >= 0 && service_->currentIndex() != serviceIndex) service_->setCurrentIndex(serviceIndex);
    webdavBox_->setVisible(!folder);
    folderBox_->setVisible(folder);
    if (url_->url() != m.url()) url_->setUrl(m.url());
    if (user_->text() != m.user()) user_->setText(m.user());
    if (password_->text() != m.password()) password_->setText(m.password());
    const bool hidden = password_->echoMode() == QLineEdit::Password;
    eye_->setText(hidden ? QStringLiteral("👁") : QStringLiteral("🙈"));
    const QString eyeTip = hidden ? t.tooltip_show_password() : t.tooltip_hide_password();
    eye_->setToolTip(eyeTip);
    eye_->setAccessibleName(eyeTip);
    if (skipCert_->isChecked() != m.skipCertVerification()) skipCert_->setChecked(m.skipCertVerification());
    if (shared_->text() != m.externalFolder()) shared_->setText(m.externalFolder());
    httpWarning_->setVisible(!folder && !m.httpWarning().isEmpty());
    error_->setVisible(m.error().has_value());
    if (m.error()) {
        error_->setText(QStringLiteral("⛔ ") + *m.error());
        error_->setAccessibleName(*m.error());
    }

    // Step 2.
    int panel = 3;
    if (m.loadingVaults()) {
        panel = 0;
    } else if (m.loadError()) {
        panel = 1;
        loadError_->setText(QStringLiteral("⛔ ") + *m.loadError());
        loadError_->setAccessibleName(*m.loadError());
    } else if (m.vaults() && !m.vaults()->isEmpty()) {
        panel = 2;
    }
    vaultPanels_->setCurrentIndex(panel);
    renderTiles();

    // Step 3.
    if (m.selectedVault()) {
        const QString name = m.selectedVault()->displayName;
        banner_->setText(QStringLiteral("✅ ") +
                         t.wizard_sync_to_local(banner_->fontMetrics().elidedText(name, Qt::ElideMiddle, 300)));
        banner_->setAccessibleName(t.wizard_sync_to_local(name));
    }
    if (path_->text() != m.path()) path_->setText(m.path());
    pathError_->setVisible(m.pathError().has_value());
    pathError_->setText(m.pathError().value_or(QString()));
    pathError_->setAccessibleName(m.pathError().value_or(QString()));

    // Footer.
    QString leftText = m.leftCancels() ? t.qt_btn_cancel() : t.wizard_back();
    QString rightText;
    QString rightName;
    bool rightEnabled = true;
    switch (m.step()) {
        case Model::credentials:
            rightName = folder ? t.wizard_next() : t.sync_test_connection();
            rightText = m.testing() ? QStringLiteral("⏳ ") + t.sync_test_running() : rightName;
            rightEnabled = !m.testing();
            break;
        case Model::vaultChoice:
            rightName = rightText = t.wizard_next();
            rightEnabled = m.nextEnabled();
            break;
        case Model::localFolder:
            rightName = t.wizard_start_sync();
            rightText = QStringLiteral("⟳ ") + rightName;
            break;
    }
    left_->setText(leftText);
    left_->setAccessibleName(leftText);
    right_->setText(rightText);
    right_->setAccessibleName(m.testing() ? t.sync_test_running() : rightName);
    right_->setEnabled(rightEnabled);

    steps_->setCurrentIndex(step);
    if (step != shownStep_) {
        shownStep_ = step;
        focusStep();
    }
}

void CloudSyncWizard::renderTiles() {
    const Model& m = *model_;
    QStringList ids;
    if (m.vaults())
        for (const VaultMetadata& v : *m.vaults()) ids << v.vaultId + QLatin1Char('\n') + v.displayName;
    const QString selected = m.selectedVault() ? m.selectedVault()->vaultId : QString();
    if (ids != shownTiles_) {
        shownTiles_ = ids;
        const bool hadFocus = tileOf(focusWidget()) >= 0;
        for (QFrame* tile : std::as_const(tiles_)) tile->deleteLater();
        tiles_.clear();
        while (QLayoutItem* entry = tileList_->takeAt(0)) {
            if (QWidget* w = entry->widget()) w->hide();
            delete entry;
        }
        if (m.vaults())
            for (int i = 0; i < m.vaults()->size(); ++i) {
                QFrame* tile = buildTile(m.vaults()->at(i), i);
                tileList_->addWidget(tile);
                tile->show();
                tiles_.push_back(tile);
            }
        tileList_->addStretch(1);
        if (hadFocus && !tiles_.isEmpty()) tiles_.front()->setFocus(Qt::TabFocusReason);
    }
    const AppLocalizations& t = texts();
    for (int i = 0; i < tiles_.size(); ++i) {
        const VaultMetadata& v = m.vaults()->at(i);
        const bool on = v.vaultId == selected;
        QFrame* tile = tiles_[i];
        tile->setProperty("selected", on);
        if (auto* mark = tile->findChild<QLabel*>(QStringLiteral("tileMark")))
            mark->setText(on ? QStringLiteral("✔") : QStringLiteral("○"));
        QStringList name{v.displayName};
        if (v.isEncrypted) name << t.wizard_encrypted();
        if (v.lastSyncDeviceName && !v.lastSyncDeviceName->isEmpty())
            name << t.wizard_tile_device(*v.lastSyncDeviceName);
        if (on) name << t.wizard_tile_selected();
        tile->setAccessibleName(name.join(QStringLiteral(", ")));
        tile->setStyleSheet(
            on ? QStringLiteral("QFrame#vaultTile { background: palette(highlight); border-radius: 6px; }"
                                " QFrame#vaultTile QLabel { color: palette(highlighted-text); }"
                                " QFrame#vaultTile:focus { border: 2px solid palette(text); }")
               : QStringLiteral("QFrame#vaultTile { border: 1px solid palette(mid); border-radius: 6px; }"
                                " QFrame#vaultTile:focus { border: 2px solid palette(highlight); }"));
    }
}

QFrame* CloudSyncWizard::buildTile(const VaultMetadata& vault, int index) {
    const AppLocalizations& t = texts();
    auto* tile = new QFrame(tileHolder_);
    tile->setObjectName(QStringLiteral("vaultTile"));
    tile->setFocusPolicy(Qt::StrongFocus);
    tile->setProperty("tileIndex", index);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 8, 10, 8);
    row->addWidget(new QLabel(vault.isEncrypted ? QStringLiteral("🔒") : QStringLiteral("📁"), tile));
    auto* col = new QVBoxLayout;
    auto* name = new QLabel(tile);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    // A long name (an id where the registry names none) is cut in the middle, never wider than the tile.
    name->setText(QFontMetrics(bold).elidedText(vault.displayName, Qt::ElideMiddle, 360));
    name->setToolTip(vault.displayName);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(name);
    QStringList facts;
    if (vault.isEncrypted) facts << QStringLiteral("🔒 ") + t.wizard_encrypted();
    if (vault.lastSyncDeviceName && !vault.lastSyncDeviceName->isEmpty())
        facts << QStringLiteral("💻 ") + *vault.lastSyncDeviceName;
    if (!facts.isEmpty()) {
        auto* line = new QLabel(tile);
        line->setText(line->fontMetrics().elidedText(facts.join(QStringLiteral("   ")), Qt::ElideRight, 360));
        col->addWidget(line);
    }
    row->addLayout(col, 1);
    auto* mark = new QLabel(tile);
    mark->setObjectName(QStringLiteral("tileMark"));
    row->addWidget(mark);
    tile->installEventFilter(this);
    for (QWidget* w : tile->findChildren<QWidget*>()) w->installEventFilter(this);
    return tile;
}

int CloudSyncWizard::tileOf(QObject* watched) const {
    for (QObject* o = watched; o; o = o->parent())
        for (int i = 0; i < tiles_.size(); ++i)
            if (tiles_[i] == o) return i;
    return -1;
}

void CloudSyncWizard::moveTile(int step) {
    if (tiles_.isEmpty() || !model_->vaults()) return;
    int at = tileOf(focusWidget());
    if (at < 0 && model_->selectedVault())
        for (int i = 0; i < model_->vaults()->size(); ++i)
            if (model_->vaults()->at(i).vaultId == model_->selectedVault()->vaultId) at = i;
    // Nothing chosen yet: the first arrow takes the tile in view.
    const int next = at < 0 ? 0 : !model_->selectedVault() ? at : std::clamp(at + step, 0, int(tiles_.size()) - 1);
    model_->selectVault(model_->vaults()->at(next).vaultId);
    if (next < tiles_.size()) {
        tiles_[next]->setFocus(Qt::TabFocusReason);
        if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("wizardTileScroll")))
            scroll->ensureWidgetVisible(tiles_[next]);
    }
}

void CloudSyncWizard::focusStep() {
    switch (model_->step()) {
        case Model::credentials:
            if (model_->provider() == Model::kLocalFolder)
                shared_->setFocus(Qt::TabFocusReason);
            else
                url_->lineEdit()->setFocus(Qt::TabFocusReason);
            break;
        case Model::vaultChoice: {
            int at = 0;
            if (model_->selectedVault() && model_->vaults())
                for (int i = 0; i < model_->vaults()->size(); ++i)
                    if (model_->vaults()->at(i).vaultId == model_->selectedVault()->vaultId) at = i;
            if (at < tiles_.size())
                tiles_[at]->setFocus(Qt::TabFocusReason);
            else
                right_->setFocus(Qt::TabFocusReason);
            break;
        }
        case Model::localFolder:
            path_->setFocus(Qt::TabFocusReason);
            break;
    }
}

void CloudSyncWizard::onRight() {
    if (!right_->isEnabled()) return;
    switch (model_->step()) {
        case Model::credentials: {
            // The typed fields are the model's already; the address may still sit unreported.
            if (url_->url() != model_->url()) model_->setUrl(url_->url());
            auto test = model_->testAndProceed();
            Q_UNUSED(test);
            break;
        }
        case Model::vaultChoice:
            model_->next();
            break;
        case Model::localFolder:
            model_->finish();
            break;
    }
}

void CloudSyncWizard::onLeft() {
    if (model_->leftCancels())
        model_->cancel();
    else
        model_->back();
}

QCoro::Task<void> CloudSyncWizard::pickFolder(bool shared) {
    QPointer<CloudSyncWizard> self = this;
    const QString start = (shared ? shared_->text() : path_->text()).trimmed();
    const std::optional<QString> picked =
        co_await DialogService::instance().browseFolder(this, start, FolderBrowserMode::browse);
    if (!self || !picked || picked->isEmpty()) co_return;
    if (shared) {
        model_->setExternalFolder(*picked);
        render();
    } else {
        model_->setPath(*picked);
    }
}

QCoro::Task<bool> CloudSyncWizard::askTrust(QString sha256) {
    const AppLocalizations& t = S::current();
    DialogService::Question q;
    q.title = t.sync_trust_cert_title();
    q.text = t.sync_trust_cert_text() + QStringLiteral("\n\n") + t.sync_trust_cert_fingerprint() +
             QStringLiteral("\n") + fingerprintLines(sha256) + QStringLiteral("\n\n") + t.sync_trust_cert_after();
    q.confirm = t.sync_trust_cert_confirm();
    q.cancel = t.qt_btn_cancel();
    q.dismissible = false;
    co_return co_await DialogService::instance().confirm(this, q);
}

void CloudSyncWizard::close(std::optional<CloudSyncWizardResult> result) {
    if (finished_) return;
    finished_ = true;
    result_ = std::move(result);
    emit finished();
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
}

void CloudSyncWizard::watchKeys(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
}

bool CloudSyncWizard::handleKey(QObject* watched, QKeyEvent* event) {
    if (finished_) return false;
    switch (event->key()) {
        case Qt::Key_Escape:
            left_->click();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // A focused button of the body (Retry, the eye, a folder button) is the one meant.
            auto* button = qobject_cast<QAbstractButton*>(watched);
            if (button && button != left_ && button != right_ && !qobject_cast<QCheckBox*>(button)) {
                button->click();
                return true;
            }
            if (button == left_) {
                left_->click();
                return true;
            }
            if (qobject_cast<QComboBox*>(watched)) return false;
            onRight();
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (model_->step() != Model::vaultChoice || tiles_.isEmpty()) return false;
            moveTile(event->key() == Qt::Key_Down ? 1 : -1);
            return true;
        case Qt::Key_Space:
            if (const int at = tileOf(watched); at >= 0) {
                model_->selectVault(model_->vaults()->at(at).vaultId);
                return true;
            }
            return false;
        default:
            return false;
    }
}

void CloudSyncWizard::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(focusWidget(), event)) QFrame::keyPressEvent(event);
}

bool CloudSyncWizard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && handleKey(watched, static_cast<QKeyEvent*>(event))) return true;
    if (event->type() == QEvent::MouseButtonPress)
        if (const int at = tileOf(watched); at >= 0 && model_->vaults())
            model_->selectVault(model_->vaults()->at(at).vaultId);
    return QFrame::eventFilter(watched, event);
}

QCoro::Task<std::optional<CloudSyncWizardResult>> CloudSyncWizard::open(QWidget* host,
                                                                        CloudSyncWizardModel::Options options) {
    QPointer<CloudSyncWizard> dialog = new CloudSyncWizard(std::move(options));
    // Kept apart from the panel, which the overlay may delete as it closes.
    auto result = std::make_shared<std::optional<CloudSyncWizardResult>>();
    connect(dialog, &CloudSyncWizard::finished, dialog, [dialog, result] { *result = dialog->result(); });
    // Only its own buttons and keys close it: a stray click must not drop typed credentials.
    co_await DialogService::showPanel(host, dialog, false, false);
    // Closed some other way (the window went): its operations end with it.
    if (dialog && !dialog->isFinished()) dialog->model().cancel();
    co_return *result;
}

}  // namespace skerrow
