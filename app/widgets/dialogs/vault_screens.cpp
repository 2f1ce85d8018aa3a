#include "widgets/dialogs/vault_screens.h"

#include "config/s.h"
#include "widgets/common/line_label.h"
#include "widgets/dialogs/vault_welcome_screen.h"
#include "widgets/help/welcome_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QFocusEvent>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace skerrow {

QColor brandColor() { return QColor(0x5B, 0x75, 0x53); }

namespace {

QColor onSurface(const QWidget& w, double alpha) {
    QColor c = w.palette().color(QPalette::WindowText);
    c.setAlphaF(alpha);
    return c;
}

void tint(QLabel* label, double alpha) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, onSurface(*label, alpha));
    label->setPalette(p);
}

}  // namespace

BrandHeader::BrandHeader(int leafSize, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* leaf = new FernLeafIcon(leafSize, brandColor(), this);
    col->addWidget(leaf, 0, Qt::AlignHCenter);
    col->addSpacing(20);
    auto* name = new LineLabel(QStringLiteral("Skerrow Notes"), this);
    QFont f = name->font();
    f.setPointSizeF(f.pointSizeF() * 1.9);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    name->setFont(f);
    name->setAlignment(Qt::AlignCenter);
    tint(name, 0.85);
    col->addWidget(name);
    col->addSpacing(8);
    tagline_ = new LineLabel(this);
    QFont t = tagline_->font();
    t.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    tagline_->setFont(t);
    tagline_->setAlignment(Qt::AlignCenter);
    tint(tagline_, 0.4);
    col->addWidget(tagline_);
    retranslate();
}

void BrandHeader::retranslate() {
    tagline_->setText(localized(QStringLiteral("Simple · Secure · Smart"), QStringLiteral("简单 · 安心 · 灵犀")));
}

ProgressRing::ProgressRing(int size, double stroke, QWidget* parent) : QWidget(parent), size_(size), stroke_(stroke) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("…"));
}

void ProgressRing::showEvent(QShowEvent*) {
    if (!timer_) timer_ = startTimer(30);
}

void ProgressRing::hideEvent(QHideEvent*) {
    if (timer_) killTimer(timer_);
    timer_ = 0;
}

void ProgressRing::timerEvent(QTimerEvent*) {
    angle_ = (angle_ + 12) % 360;
    update();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = brandColor();
    c.setAlphaF(0.4);
    p.setPen(QPen(c, stroke_, Qt::SolidLine, Qt::RoundCap));
    const double inset = stroke_;
    p.drawArc(QRectF(inset, inset, size_ - 2 * inset, size_ - 2 * inset), -angle_ * 16, 270 * 16);
}

BrandedScreen::BrandedScreen(const QString& key, int maxWidth, int topOffset, bool centreVertically, QWidget* parent)
    : QWidget(parent) {
    setObjectName(key);
    // Its paint fills it whole: the window's own background under it is not filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The form's own fields are the Tab stops; the area follows them.
    scroll->setFocusPolicy(Qt::NoFocus);
    // No sheet of its own: nothing styles a scroll area's background, so it stays unpainted.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(32, centreVertically ? 24 : topOffset, 32, 48);
    row->addStretch(1);
    auto* holder = new QWidget(content);
    holder->setMaximumWidth(maxWidth);
    holder->setMinimumWidth(std::min(maxWidth, 300));
    column_ = new QVBoxLayout(holder);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    row->addWidget(holder, 4);
    row->addStretch(1);
    if (centreVertically) {
        column_->addStretch(1);
    }
}

QWidget* BrandedScreen::columnHost() const { return column_->parentWidget(); }

void BrandedScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    const bool dark = pal.color(QPalette::Window).lightness() < 128;
    p.fillRect(rect(), dark ? pal.color(QPalette::Window) : pal.color(QPalette::Base));
}

SplashScreen::SplashScreen(bool switching, QWidget* parent)
    : BrandedScreen(switching ? QStringLiteral("vault-switching") : QStringLiteral("bootstrap-splash"), 480, 0, true,
                    parent),
      switching_(switching) {
    brand_ = new BrandHeader(BrandHeader::kSplashLeaf, columnHost());
    column()->addWidget(brand_);
    column()->addSpacing(40);
    column()->addWidget(new ProgressRing(20, 1.8, columnHost()), 0, Qt::AlignHCenter);
    text_ = new LineLabel(columnHost());
    text_->setAlignment(Qt::AlignCenter);
    tint(text_, 0.45);
    label_ = new LineLabel(columnHost());
    label_->setAlignment(Qt::AlignCenter);
    tint(label_, 0.32);
    column()->addSpacing(18);
    column()->addWidget(text_);
    column()->addSpacing(6);
    column()->addWidget(label_);
    column()->addStretch(1);
    text_->setVisible(switching);
    label_->hide();
    retranslate();
}

void SplashScreen::setLabel(const QString& label) {
    label_->setText(label);
    label_->setVisible(switching_ && !label.isEmpty());
}

void SplashScreen::retranslate() {
    brand_->retranslate();
    text_->setText(localized(QStringLiteral("Switching vault…"), QStringLiteral("正在切换笔记库…")));
}

UnlockScreen::UnlockScreen(const QString& vaultName, PasswordForm::Validator validator, QWidget* parent)
    : BrandedScreen(QStringLiteral("bootstrap-unlock"), 380, 72, false, parent) {
    brand_ = new BrandHeader(BrandHeader::kScreenLeaf, columnHost());
    column()->addWidget(brand_);
    column()->addSpacing(36);
    notice_ = new QLabel(columnHost());
    notice_->setObjectName(QStringLiteral("unlockNotice"));
    notice_->setWordWrap(true);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->hide();
    column()->addWidget(notice_);
    column()->addSpacing(16);
    form_ = new PasswordForm(vaultName, std::move(validator), columnHost());
    column()->addWidget(form_);
    column()->addStretch(1);
    setFocusProxy(form_);
}

void UnlockScreen::setKeptUnsaved(int notes) {
    keptUnsaved_ = std::max(0, notes);
    // The warning tone of the snack bar on a tint of itself, darker on a light screen and
    // lighter on a dark one, so that it reads either way.
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    notice_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: rgba(230, 81, 0, 0.12); "
                       "border: 1px solid rgba(230, 81, 0, 0.5); border-radius: 8px; padding: 10px; }")
            .arg(dark ? QStringLiteral("#FFB74D") : QStringLiteral("#A83800")));
    retranslate();
}

void UnlockScreen::retranslate() {
    brand_->retranslate();
    form_->retranslate();
    QString text;
    if (keptUnsaved_ == 1)
        text = localized(
            QStringLiteral("A note could not be saved before the lock. Its unsaved text is kept encrypted "
                           "and comes back into the editor when you unlock; saving is tried again then."),
            QStringLiteral("锁定前有一篇笔记未能保存。未保存的内容已加密保留，解锁后会回到编辑器中，并再次尝试保存。"));
    else if (keptUnsaved_ > 1)
        text = localized(
                   QStringLiteral("%1 notes could not be saved before the lock. Their unsaved text is kept encrypted "
                                  "and comes back into the editor when you unlock; saving is tried again then."),
                   QStringLiteral(
                       "锁定前有 %1 篇笔记未能保存。未保存的内容已加密保留，解锁后会回到编辑器中，并再次尝试保存。"))
                   .arg(keptUnsaved_);
    notice_->setText(text);
    notice_->setAccessibleName(text);
    notice_->setVisible(!text.isEmpty());
}

VaultGate::VaultGate(QWidget* parent) : BrandedScreen(QStringLiteral("vault-gate"), 480, 72, false, parent) {
    brand_ = new BrandHeader(BrandHeader::kScreenLeaf, columnHost());
    column()->addWidget(brand_);
    column()->addSpacing(28);
    welcome_ = new VaultWelcomeScreen(true, columnHost());
    column()->addWidget(welcome_);
    column()->addStretch(1);
    connect(welcome_, &VaultWelcomeScreen::createRequested, this, &VaultGate::createRequested);
    connect(welcome_, &VaultWelcomeScreen::openOtherRequested, this, &VaultGate::openFolderRequested);
    connect(welcome_, &VaultWelcomeScreen::openRecentRequested, this, &VaultGate::openRecentRequested);
    connect(welcome_, &VaultWelcomeScreen::syncRequested, this, &VaultGate::syncRequested);
    setRecents({});
    retranslate();
}

void VaultGate::setRecents(const QStringList& paths) {
    welcome_->setRecents(paths);
}

void VaultGate::focusInEvent(QFocusEvent* event) {
    // A keyboard user starts on the shown layout's create button. Not a focus proxy: Tab would
    // meet the gate after the last button and jump back to create, past the recent list and
    // "Open Other".
    BrandedScreen::focusInEvent(event);
    welcome_->createButton()->setFocus(event->reason());
}

QStringList VaultGate::recents() const { return welcome_->recents(); }
QPushButton* VaultGate::createButton() const { return welcome_->createButton(); }
QPushButton* VaultGate::openButton() const { return welcome_->openButton(); }
QListWidget* VaultGate::recentList() const { return welcome_->recentList(); }

void VaultGate::retranslate() {
    brand_->retranslate();
    welcome_->retranslate();
}

SettingsDamageNotice::SettingsDamageNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsDamageNotice"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#settingsDamageNotice { background: #FFF4E0; border-bottom: 1px solid #E0B060; } "
                                 "#settingsDamageNotice QLabel { color: #4A3000; } "
                                 "#settingsDamageNotice QPushButton { padding: 5px 14px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = new QLabel(this);
    QFont f = title_->font();
    f.setBold(true);
    title_->setFont(f);
    title_->setWordWrap(true);
    body_ = new QLabel(this);
    body_->setObjectName(QStringLiteral("settingsDamageText"));
    body_->setWordWrap(true);
    // The kept file's path can be selected and copied.
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->setTextFormat(Qt::PlainText);
    texts->addWidget(title_);
    texts->addWidget(body_);
    row->addLayout(texts, 1);
    open_ = new QPushButton(this);
    open_->setObjectName(QStringLiteral("settingsDamageOpenVault"));
    open_->setAutoDefault(true);
    dismiss_ = new QPushButton(this);
    dismiss_->setObjectName(QStringLiteral("settingsDamageDismiss"));
    dismiss_->setAutoDefault(true);
    row->addWidget(open_, 0, Qt::AlignVCenter);
    row->addWidget(dismiss_, 0, Qt::AlignVCenter);
    connect(open_, &QPushButton::clicked, this, [this] { emit openRequested(vaultPath_); });
    connect(dismiss_, &QPushButton::clicked, this, &SettingsDamageNotice::dismissed);
    open_->hide();
    hide();
}

void SettingsDamageNotice::present(const QString& keptPath, bool earlierStart, const QString& vaultPath,
                                   const QString& vaultName) {
    keptPath_ = keptPath;
    earlierStart_ = earlierStart;
    vaultPath_ = vaultPath;
    vaultName_ = vaultName;
    open_->setVisible(!vaultPath_.isEmpty());
    retranslate();
    show();
}

void SettingsDamageNotice::offerVault(bool shown) { open_->setVisible(shown && !vaultPath_.isEmpty()); }

QPushButton* SettingsDamageNotice::firstButton() const { return open_->isVisibleTo(this) ? open_ : dismiss_; }

QString SettingsDamageNotice::text() const { return title_->text() + QStringLiteral(" ") + body_->text(); }

void SettingsDamageNotice::retranslate() {
    const QString kept = QDir::toNativeSeparators(keptPath_);
    title_->setText(earlierStart_ ? localized(QStringLiteral("The settings file could not be read at an earlier start."),
                                              QStringLiteral("上次启动时无法读取设置文件。"))
                                  : localized(QStringLiteral("The settings file could not be read."),
                                              QStringLiteral("无法读取设置文件。")));
    QString body = earlierStart_
                       ? localized(QStringLiteral("It was kept as %1, and the settings started again from the defaults."),
                                   QStringLiteral("该文件已保留为 %1，设置已从默认值重新开始。"))
                             .arg(kept)
                       : localized(QStringLiteral("It was kept as %1. Default settings are in use."),
                                   QStringLiteral("该文件已保留为 %1。当前使用默认设置。"))
                             .arg(kept);
    if (!vaultPath_.isEmpty())
        body += localized(QStringLiteral(" "), QString()) + localized(QStringLiteral("Your last vault \"%1\" is at %2."),
                                                QStringLiteral("上次使用的笔记库“%1”位于 %2。"))
                                          .arg(vaultName_, QDir::toNativeSeparators(vaultPath_));
    body_->setText(body);
    open_->setText(localized(QStringLiteral("Open \"%1\""), QStringLiteral("打开“%1”")).arg(vaultName_));
    open_->setAccessibleName(open_->text());
    open_->setAccessibleDescription(body);
    dismiss_->setText(localized(QStringLiteral("Dismiss"), QStringLiteral("知道了")));
    dismiss_->setAccessibleName(dismiss_->text());
    dismiss_->setAccessibleDescription(title_->text() + QStringLiteral(" ") + body);
    setAccessibleName(title_->text());
}

}  // namespace skerrow
