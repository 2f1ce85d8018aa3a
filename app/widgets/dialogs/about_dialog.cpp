#include "widgets/dialogs/about_dialog.h"

#include "config/qv_config.h"
#include "config/s.h"
#include "core/distribution_channel.h"
#include "core/update/update_service.h"
#include "platform/platform_utils.h"
#include "widgets/dialogs/oss_licenses_page.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/help/welcome_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("About");

class TapLine : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() == Qt::LeftButton && onTap) onTap();
    }
};

QPushButton* linkButton(const QString& glyph, const QString& label, const QString& address, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QStringLiteral("linkButton"));
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(address);
    auto* h = new QHBoxLayout(b);
    h->setContentsMargins(10, 6, 10, 6);
    auto* icon = new QLabel(iconGlyph(glyph), b);
    icon->setFont(iconFont(16));
    auto* text = new QLabel(b);
    text->setText(text->fontMetrics().elidedText(label, Qt::ElideRight, 118));
    for (QLabel* l : {icon, text}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(icon);
    h->addWidget(text, 1);
    b->setMinimumHeight(36);
    QObject::connect(b, &QPushButton::clicked, b, [address] { safeLaunchUrl(address); });
    return b;
}

}  // namespace

CustomAboutDialog::CustomAboutDialog(Config config, UpdateService& updates, QWidget* parent)
    : QFrame(parent), config_(std::move(config)), updates_(updates), devMode_(config_.devModeEnabled) {
    setObjectName(QStringLiteral("aboutDialog"));
    setAutoFillBackground(true);
    if (updates_.state() == UpdateState::available) status_ = Status::available;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(20, 20, 20, 12);
    auto* logo = new FernLeafIcon(52, std::nullopt, header);
    logo->setAppTile(true);
    h->addWidget(logo);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* product = new QLabel(QStringLiteral("Skerrow Notes"), header);
    QFont pf = product->font();
    pf.setPixelSize(18);
    pf.setBold(true);
    product->setFont(pf);
    titles->addWidget(product);
    auto* line = new TapLine(header);
    line->setObjectName(QStringLiteral("versionLine"));
    line->onTap = [this] { onVersionTap(); };
    auto* vl = new QHBoxLayout(line);
    vl->setContentsMargins(0, 0, 0, 0);
    vl->setSpacing(4);
    devIcon_ = new QLabel(iconGlyph(QStringLiteral("code")), line);
    devIcon_->setFont(iconFont(14));
    versionText_ = new QLabel(QStringLiteral("v") + AppConfig::version(), line);
    versionText_->setObjectName(QStringLiteral("versionText"));
    for (QLabel* l : {devIcon_, versionText_}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    vl->addWidget(devIcon_);
    vl->addWidget(versionText_);
    vl->addStretch(1);
    versionLine_ = line;
    titles->addWidget(line);
    if (const std::optional<QString> edition = kEditionLabel()) {
        auto* e = new QLabel(*edition, header);
        QFont ef = e->font();
        ef.setPixelSize(11);
        e->setFont(ef);
        titles->addWidget(e);
    }
    h->addLayout(titles, 1);
    outer->addWidget(header);

    // Body.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(20, 4, 20, 12);
    b->setSpacing(12);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const QString site = kWebsiteUrl();
    const QString email = kSupportEmail();
    // Only the addresses this build has; a build without them shows none.
    int links = 0;
    auto addLink = [&](QWidget* button) {
        grid->addWidget(button, links / 2, links % 2);
        ++links;
    };
    if (!site.isEmpty()) addLink(linkButton(QStringLiteral("public"), QUrl(site).host(), site, body));
    if (!email.isEmpty()) addLink(linkButton(QStringLiteral("mail"), email, QStringLiteral("mailto:") + email, body));
    if (!kTermsUrl().isEmpty())
        addLink(linkButton(QStringLiteral("article"), localized(QStringLiteral("Terms of Service"), QStringLiteral("服务条款")),
                           kTermsUrl(), body));
    if (!kPrivacyUrl().isEmpty())
        addLink(linkButton(QStringLiteral("security"), localized(QStringLiteral("Privacy Policy"), QStringLiteral("隐私政策")),
                           kPrivacyUrl(), body));
    b->addLayout(grid);

    auto* oss = new QPushButton(body);
    oss->setObjectName(QStringLiteral("ossButton"));
    auto* oh = new QHBoxLayout(oss);
    oh->setContentsMargins(12, 8, 12, 8);
    auto* ossIcon = new QLabel(iconGlyph(QStringLiteral("balance")), oss);
    ossIcon->setFont(iconFont(16));
    auto* ossText = new QLabel(localized(QStringLiteral("Open Source Licenses"), QStringLiteral("开源许可")), oss);
    oss->setAccessibleName(ossText->text());
    auto* chevron = new QLabel(QStringLiteral("›"), oss);
    for (QLabel* l : {ossIcon, ossText, chevron}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    oh->addWidget(ossIcon);
    oh->addWidget(ossText, 1);
    oh->addWidget(chevron);
    oss->setMinimumHeight(40);
    connect(oss, &QPushButton::clicked, this, [this] { OssLicensesPage::show(this); });
    b->addWidget(oss);

    auto* update = new QFrame(body);
    update->setObjectName(QStringLiteral("updateSection"));
    update->setStyleSheet(QStringLiteral("QFrame#updateSection { border: 1px solid palette(mid); border-radius: 10px; }"));
    auto* u = new QVBoxLayout(update);
    u->setContentsMargins(12, 8, 12, 8);
    auto* autoRow = new QHBoxLayout;
    auto* autoIcon = new QLabel(iconGlyph(QStringLiteral("update")), update);
    autoIcon->setFont(iconFont(16));
    autoRow->addWidget(autoIcon);
    autoRow->addWidget(new QLabel(localized(QStringLiteral("Automatically check for updates"), QStringLiteral("自动检查更新")), update), 1);
    autoCheck_ = new QCheckBox(update);
    autoCheck_->setObjectName(QStringLiteral("autoCheckSwitch"));
    autoCheck_->setChecked(config_.autoCheckUpdates);
    autoRow->addWidget(autoCheck_);
    u->addLayout(autoRow);
    connect(autoCheck_, &QCheckBox::toggled, this, [this](bool on) {
        if (config_.onAutoCheckChanged) config_.onAutoCheckChanged(on);
    });
    statusButton_ = new QPushButton(update);
    statusButton_->setObjectName(QStringLiteral("statusButton"));
    statusButton_->setFlat(true);
    statusButton_->setCursor(Qt::PointingHandCursor);
    auto* sh = new QHBoxLayout(statusButton_);
    sh->setContentsMargins(0, 4, 0, 4);
    statusIcon_ = new QLabel(statusButton_);
    statusIcon_->setFont(iconFont(16));
    statusLabel_ = new QLabel(statusButton_);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setTextFormat(Qt::RichText);
    for (QLabel* l : {statusIcon_, statusLabel_}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    sh->addWidget(statusIcon_);
    sh->addWidget(statusLabel_, 1);
    statusButton_->setMinimumHeight(32);
    connect(statusButton_, &QPushButton::clicked, this, &CustomAboutDialog::startCheck);
    u->addWidget(statusButton_);
    downloadRow_ = new QPushButton(localized(QStringLiteral("Download"), QStringLiteral("前往下载")), update);
    downloadRow_->setObjectName(QStringLiteral("downloadButton"));
    downloadRow_->setFlat(true);
    downloadRow_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 0px; }"));
    connect(downloadRow_, &QPushButton::clicked, this, [this] {
        if (const auto& info = updates_.latest()) safeLaunchUrl(info->downloadUrl());
    });
    u->addWidget(downloadRow_);
    if (!updates_.hasFeed()) {
        // No release feed in this build: nothing to check, and no switch that would do nothing.
        for (int i = 0; i < autoRow->count(); ++i)
            if (QWidget* w = autoRow->itemAt(i)->widget()) w->hide();
        statusButton_->hide();
        downloadRow_->hide();
        packagesNote_ = new QLabel(localized(QStringLiteral("Updates come with your system's packages."),
                                             QStringLiteral("更新随系统的软件包提供。")),
                                   update);
        packagesNote_->setObjectName(QStringLiteral("packagesNote"));
        packagesNote_->setWordWrap(true);
        u->addWidget(packagesNote_);
    }
    b->addWidget(update);
    b->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Footer.
    auto* footerRow = new QWidget(this);
    auto* fr = new QHBoxLayout(footerRow);
    fr->setContentsMargins(20, 8, 20, 14);
    fr->setSpacing(4);
    auto* clock = new QLabel(iconGlyph(QStringLiteral("schedule")), footerRow);
    clock->setFont(iconFont(13));
    auto* footer = new QLabel(AppConfig::buildDatePrefix() + QLatin1Char(' ') + AppConfig::buildDate(), footerRow);
    footer->setObjectName(QStringLiteral("buildDate"));
    QFont ff = footer->font();
    ff.setPixelSize(11);
    footer->setFont(ff);
    fr->addWidget(clock);
    fr->addWidget(footer, 1);
    outer->addWidget(footerRow);

    qApp->installEventFilter(this);
    refreshHeader();
    refreshStatus();
}

CustomAboutDialog::~CustomAboutDialog() {
    if (qApp) qApp->removeEventFilter(this);
}

ModalOverlay* CustomAboutDialog::show(QWidget* host, Config config, UpdateService& updates) {
    auto* dialog = new CustomAboutDialog(std::move(config), updates);
    auto* overlay = new ModalOverlay(host, dialog);
    // Narrower than 600: the whole window; else 360 wide (at most) and up to 580 high.
    overlay->setPlacement([](const QSize& area, const QWidget& panel) {
        if (area.width() < 600) return QRect(QPoint(0, 0), area);
        const QRect inner = QRect(QPoint(0, 0), area).marginsRemoved({40, 24, 40, 24});
        const int w = std::min(360, inner.width());
        const int h = std::min({panel.sizeHint().height(), 580, inner.height()});
        return QRect(inner.x() + (inner.width() - w) / 2, inner.y() + (inner.height() - h) / 2, w, h);
    });
    return overlay;
}

bool CustomAboutDialog::eventFilter(QObject* watched, QEvent* event) {
    // Watches the keyboard without taking any key from anyone.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool down = event->type() == QEvent::KeyPress;
        if (key->key() == Qt::Key_S) sHeld_ = down;
        if (key->key() == Qt::Key_F) fHeld_ = down;
    } else if (event->type() == QEvent::ApplicationDeactivate) {
        sHeld_ = fHeld_ = false;  // key releases elsewhere are not seen
    }
    return QFrame::eventFilter(watched, event);
}

void CustomAboutDialog::onVersionTap() {
    if (devMode_ || !sHeld_ || !fHeld_) return;
    const qint64 now = Clock::current().nowMs();
    if (lastTapMs_ && (now - *lastTapMs_) / 1000 > 10) taps_ = 0;
    lastTapMs_ = now;
    if (++taps_ < 10) return;
    taps_ = 0;
    devMode_ = true;
    refreshHeader();
    if (config_.onDevModeEnabled) config_.onDevModeEnabled();
    showWindowMessage(this, localized(QStringLiteral("Developer mode enabled"), QStringLiteral("开发者模式已启用")));
}

void CustomAboutDialog::startCheck() {
    if (checking_ || !updates_.hasFeed()) return;
    checking_ = true;
    status_ = Status::none;
    refreshStatus();
    updates_.reset();
    auto task = runCheck(QPointer<CustomAboutDialog>(this), &updates_);
    Q_UNUSED(task);
}

QCoro::Task<void> CustomAboutDialog::runCheck(QPointer<CustomAboutDialog> self, UpdateService* updates) {
    try {
        co_await updates->checkForUpdate(true);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("update check failed: ") + errorText(e));
    }
    if (!self) co_return;
    self->checking_ = false;
    switch (updates->state()) {
    case UpdateState::available:
        self->status_ = Status::available;
        break;
    case UpdateState::upToDate:
        self->status_ = Status::latest;
        break;
    default:
        self->status_ = Status::error;  // idle (a network failure) counts as an error here
        break;
    }
    self->refreshStatus();
}

QString CustomAboutDialog::statusText() const {
    if (checking_) return localized(QStringLiteral("Check for Updates"), QStringLiteral("检查更新"));
    switch (status_) {
    case Status::none:
        return localized(QStringLiteral("Check for Updates"), QStringLiteral("检查更新"));
    case Status::latest:
        return localized(QStringLiteral("You're up to date"), QStringLiteral("已是最新版本"));
    case Status::error:
        return localized(QStringLiteral("Update check failed. Please try again later."), QStringLiteral("检查更新失败，请稍后重试"));
    case Status::available: {
        const QString version = updates_.latest() ? updates_.latest()->version : QString();
        return localized(QStringLiteral("New version ") + version + QStringLiteral(" available"),
                         QStringLiteral("发现新版本 ") + version);
    }
    }
    return {};
}

bool CustomAboutDialog::downloadVisible() const { return !downloadRow_->isHidden(); }

void CustomAboutDialog::refreshHeader() {
    const UiColors c = UiColors::of(*this);
    devIcon_->setVisible(devMode_);
    versionText_->setStyleSheet(devMode_ ? QStringLiteral("color: %1;").arg(c.primary.name()) : QString());
    devIcon_->setStyleSheet(QStringLiteral("color: %1;").arg(c.primary.name()));
}

void CustomAboutDialog::refreshStatus() {
    const UiColors c = UiColors::of(*this);
    QString glyph = QStringLiteral("cloud_sync");
    QColor color = c.primary;
    switch (status_) {
    case Status::latest:
        glyph = QStringLiteral("check_circle");
        color = QColor(0x2E7D32);
        break;
    case Status::error:
        glyph = QStringLiteral("error");
        color = c.error;
        break;
    case Status::available:
        glyph = QStringLiteral("system_update");
        break;
    case Status::none:
        break;
    }
    if (checking_) glyph = QStringLiteral("sync");
    const QString text = statusText();
    // The version of an announcement stands out (bold and a little larger).
    QString html = text.toHtmlEscaped();
    if (status_ == Status::available && !checking_ && updates_.latest() && !updates_.latest()->version.isEmpty()) {
        const QString v = updates_.latest()->version.toHtmlEscaped();
        const int at = html.indexOf(v);
        if (at >= 0) html = html.left(at) + QStringLiteral("<b style=\"font-size:12pt\">") + v + QStringLiteral("</b>") + html.mid(at + v.size());
    }
    statusIcon_->setText(iconGlyph(glyph));
    statusLabel_->setText(html);
    for (QLabel* l : {statusIcon_, statusLabel_}) l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    statusButton_->setEnabled(!checking_);
    downloadRow_->setVisible(status_ == Status::available && !checking_);
}

void showWindowMessage(QWidget* host, const QString& text, int ms) {
    QWidget* window = host->window();
    auto* label = new QLabel(text, window);
    label->setObjectName(QStringLiteral("windowMessage"));
    label->setStyleSheet(QStringLiteral("QLabel { background: palette(window-text); color: palette(window); "
                                        "padding: 8px 16px; border-radius: 6px; }"));
    label->adjustSize();
    label->move((window->width() - label->width()) / 2, window->height() - label->height() - 24);
    label->show();
    label->raise();
    QTimer::singleShot(ms, label, &QObject::deleteLater);
}

}  // namespace skerrow
