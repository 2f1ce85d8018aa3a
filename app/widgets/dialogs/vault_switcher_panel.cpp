#include "widgets/dialogs/vault_switcher_panel.h"

#include "config/s.h"
#include "utils/color_utils.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QColor kBrand(0x5B, 0x75, 0x53);

// The current vault's card: the brand colour at this opacity over the panel.
constexpr double kCardTint = 0.18;
constexpr double kPathContrast = 4.5;

// A path under a vault's name: smaller and dimmer than the name, its colour set by pathColor.
QLabel* smallDim(const QString& text, bool onCard, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("vaultPath"));
    l->setProperty("onCurrentCard", onCard);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    // One line: a long path is cut in the middle rather than wrapped.
    l->setText(QFontMetrics(f).elidedText(text, Qt::ElideMiddle, 360));
    l->setToolTip(text);
    return l;
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())));
}

// The text colour faded as far as the path still reads at 4.5:1 on every background the panel
// may have (its window colour, or the card surface the theme gives it).
QColor pathColor(const QPalette& palette, bool onCard) {
    const QColor ink = palette.color(QPalette::WindowText);
    QList<QColor> backgrounds;
    for (const QColor& panel : {palette.color(QPalette::Window), palette.color(QPalette::AlternateBase)}) {
        const QColor opaque = over(panel, palette.color(QPalette::Base));
        QColor tint = kBrand;
        tint.setAlphaF(float(kCardTint));
        backgrounds << (onCard ? over(tint, opaque) : opaque);
    }
    for (double opacity = 0.7; opacity < 1.0; opacity += 0.05) {
        QColor faded = ink;
        faded.setAlphaF(float(ink.alphaF() * opacity));
        bool readable = true;
        for (const QColor& bg : backgrounds) readable = readable && contrastRatio(over(faded, bg), bg) >= kPathContrast;
        if (readable) return faded;
    }
    return ink;
}

QLabel* boldLine(const QString& text, QWidget* parent) {
    auto* l = new QLabel(QFontMetrics(parent->font()).elidedText(text, Qt::ElideRight, 300), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}  // namespace

VaultSwitcherPanel::VaultSwitcherPanel(DialogService::VaultSwitcher content, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("vaultSwitcher"));
    setProperty("card", true);
    setAutoFillBackground(true);
    setMinimumWidth(420);
    setMaximumWidth(480);
    const QString title = localized(QStringLiteral("Switch Vault"), QStringLiteral("切换笔记库"));
    setAccessibleName(title);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(22, 18, 22, 14);
    col->setSpacing(10);

    auto* head = new QLabel(QStringLiteral("📂  ") + title, this);
    QFont hf = head->font();
    hf.setPointSizeF(hf.pointSizeF() * 1.3);
    hf.setBold(true);
    head->setFont(hf);
    col->addWidget(head);

    if (content.current) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("currentVaultCard"));
        card->setStyleSheet(QStringLiteral("#currentVaultCard { background: rgba(91,117,83,%2); border: 1px solid %1; "
                                           "border-radius: 8px; }")
                                .arg(kBrand.name())
                                .arg(kCardTint));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 6, 8);
        row->addWidget(new QLabel(QStringLiteral("📂"), card));
        auto* text = new QVBoxLayout;
        auto* top = new QHBoxLayout;
        top->addWidget(boldLine(content.current->label, card));
        auto* badge = new QLabel(localized(QStringLiteral("Current"), QStringLiteral("当前")), card);
        badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; padding: 0 5px;").arg(kBrand.name()));
        top->addWidget(badge);
        top->addStretch(1);
        text->addLayout(top);
        text->addWidget(smallDim(content.current->path, true, card));
        row->addLayout(text, 1);
        row->addWidget(menuButton(localized(QStringLiteral("More Actions"), QStringLiteral("更多操作")), content.current->path,
                                  true, false));
        card->setAccessibleName(localized(QStringLiteral("Current vault: %1"), QStringLiteral("当前笔记库：%1"))
                                    .arg(content.current->label));
        col->addWidget(card);
    }

    if (!content.others.isEmpty()) {
        col->addWidget(new QLabel(localized(QStringLiteral("Switch to another vault"), QStringLiteral("切换到其他笔记库")), this));
        auto* box = new QWidget;
        auto* list = new QVBoxLayout(box);
        list->setContentsMargins(4, 4, 4, 4);
        list->setSpacing(0);
        bool first = true;
        for (const DialogService::VaultRow& v : content.others) {
            if (!first) {
                auto* line = new QFrame(box);
                line->setFrameShape(QFrame::HLine);
                line->setContentsMargins(36, 0, 0, 0);
                list->addWidget(line);
            }
            first = false;
            auto* rowWidget = new QWidget(box);
            auto* row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(0, 2, 0, 2);
            auto* open = new QPushButton(rowWidget);
            open->setFlat(true);
            open->setObjectName(QStringLiteral("vaultRow"));
            open->setAutoDefault(true);
            open->setAccessibleName(localized(QStringLiteral("Open vault %1"), QStringLiteral("打开笔记库 %1")).arg(v.label));
            open->setAccessibleDescription(v.path);
            open->setToolTip(v.path);
            auto* inner = new QHBoxLayout(open);
            inner->setContentsMargins(6, 4, 6, 4);
            inner->addWidget(new QLabel(QStringLiteral("📁"), open));
            auto* text = new QVBoxLayout;
            text->addWidget(boldLine(v.label, open));
            text->addWidget(smallDim(v.path, false, open));
            inner->addLayout(text, 1);
            for (QLabel* l : open->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
            open->setMinimumHeight(open->sizeHint().height() + 2 + inner->sizeHint().height());
            row->addWidget(open, 1);
            const QString path = v.path;
            connect(open, &QPushButton::clicked, this, [this, path] { choose(DialogService::VaultAction::open, path); });
            rows_ << open;
            if (v.biometric) {
                auto* finger = new QToolButton(rowWidget);
                finger->setText(QStringLiteral("☝"));
                const QString tip = localized(QStringLiteral("Fingerprint Unlock"), QStringLiteral("指纹解锁"));
                finger->setToolTip(tip);
                finger->setAccessibleName(tip + QStringLiteral(": ") + v.label);
                connect(finger, &QToolButton::clicked, this, [this, path] { choose(DialogService::VaultAction::openBiometric, path); });
                row->addWidget(finger);
            }
            QToolButton* more = menuButton(localized(QStringLiteral("More"), QStringLiteral("更多")), path, false, v.biometric);
            more->setAccessibleName(more->toolTip() + QStringLiteral(": ") + v.label);
            row->addWidget(more);
            list->addWidget(rowWidget);
        }
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("otherVaults"));
        scroll->setWidget(box);
        scroll->setWidgetResizable(true);
        scroll->setFocusPolicy(Qt::NoFocus);  // the rows' buttons are the Tab stops
        scroll->setMaximumHeight(280);
        scroll->setMinimumHeight(std::min(280, box->sizeHint().height() + 4));
        scroll->setAccessibleName(localized(QStringLiteral("Other vaults"), QStringLiteral("其他笔记库")));
        col->addWidget(scroll);
    }

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), this);
    openOther_ = new QPushButton(QStringLiteral("📂 ") + localized(QStringLiteral("Open Other"), QStringLiteral("打开其他")), this);
    newVault_ = new QPushButton(QStringLiteral("＋ ") + localized(QStringLiteral("New Vault"), QStringLiteral("新笔记库")), this);
    cancel_->setAccessibleName(localized(QStringLiteral("Cancel"), QStringLiteral("取消")));
    openOther_->setAccessibleName(localized(QStringLiteral("Open Other"), QStringLiteral("打开其他")));
    newVault_->setAccessibleName(localized(QStringLiteral("New Vault"), QStringLiteral("新笔记库")));
    newVault_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1; border-radius: 6px; "
                                            "padding: 4px 14px; } QPushButton:focus { border: 2px solid %2; }")
                                 .arg(kBrand.name(), kBrand.darker(180).name()));
    for (QPushButton* b : {cancel_, openOther_, newVault_}) b->setAutoDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(openOther_);
    buttons->addWidget(newVault_);
    col->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { choose(DialogService::VaultAction::none); });
    connect(openOther_, &QPushButton::clicked, this, [this] { choose(DialogService::VaultAction::openOther); });
    connect(newVault_, &QPushButton::clicked, this, [this] { choose(DialogService::VaultAction::newVault); });
    if (!rows_.isEmpty())
        rows_.front()->setFocus();
    else
        newVault_->setFocus();
    applyPathColors();
}

void VaultSwitcherPanel::applyPathColors() {
    for (QLabel* l : findChildren<QLabel*>(QStringLiteral("vaultPath"))) {
        const QColor c = pathColor(palette(), l->property("onCurrentCard").toBool());
        l->setStyleSheet(QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb)));
    }
}

void VaultSwitcherPanel::changeEvent(QEvent* event) {
    // A theme switched while the panel is up.
    if (event->type() == QEvent::PaletteChange) applyPathColors();
    QFrame::changeEvent(event);
}

QToolButton* VaultSwitcherPanel::menuButton(const QString& tooltip, const QString& path, bool current, bool biometric) {
    auto* b = new QToolButton(this);
    b->setText(QStringLiteral("⋯"));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(b);
    auto add = [&](const QString& en, const QString& zh, DialogService::VaultAction action) {
        QAction* a = menu->addAction(localized(en, zh));
        connect(a, &QAction::triggered, this, [this, action, path] { choose(action, path); });
    };
    if (biometric) add(QStringLiteral("Fingerprint Unlock"), QStringLiteral("指纹解锁"), DialogService::VaultAction::openBiometric);
    add(QStringLiteral("Rename"), QStringLiteral("重命名"), DialogService::VaultAction::rename);
    add(QStringLiteral("Open Folder"), QStringLiteral("打开目录"), DialogService::VaultAction::openFolder);
    if (!current) add(QStringLiteral("Remove from List"), QStringLiteral("从列表移除"), DialogService::VaultAction::remove);
    if (current) {
        add(QStringLiteral("Change Password"), QStringLiteral("修改密码"), DialogService::VaultAction::changePassword);
        add(QStringLiteral("Set Up Recovery Key"), QStringLiteral("设置恢复密钥"), DialogService::VaultAction::setupRecoveryKey);
        add(QStringLiteral("Lock Vault"), QStringLiteral("锁定笔记库"), DialogService::VaultAction::lock);
    }
    b->setMenu(menu);
    menus_ << b;
    return b;
}

void VaultSwitcherPanel::choose(DialogService::VaultAction action, const QString& path) {
    emit chosen(DialogService::VaultChoice{action, path});
}

}  // namespace skerrow
