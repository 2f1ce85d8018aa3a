#include "ui/sidebar/multi_select_toolbar.h"

#include "config/s.h"
#include "widgets/common/theme_roles.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

MultiSelectToolbar::MultiSelectToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("multiSelectToolbar"));
    setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("multiSelectBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 4, 6, 4);
    checkIcon_ = new QLabel(iconGlyph(QStringLiteral("done_all")), bar);
    checkIcon_->setFont(iconFont(18));
    countLabel_ = new QLabel(bar);
    countLabel_->setObjectName(QStringLiteral("multiSelectCount"));
    countOpacity_ = new QGraphicsOpacityEffect(countLabel_);
    countOpacity_->setOpacity(1);
    countLabel_->setGraphicsEffect(countOpacity_);
    row->addWidget(checkIcon_);
    row->addWidget(countLabel_);
    row->addStretch(1);
    auto* divider = new QFrame(bar);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(18);
    row->addWidget(divider);
    const auto button = [&](const char* name, const char* glyph, std::function<void()> MultiSelectToolbar::*cb) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setFont(iconFont(18));
        b->setText(iconGlyph(QString::fromLatin1(glyph)));
        connect(b, &QToolButton::clicked, this, [this, cb] {
            if (this->*cb) (this->*cb)();
        });
        row->addWidget(b);
        return b;
    };
    invert_ = button("invertSelection", "swap_horiz", &MultiSelectToolbar::onInvertSelection);
    selectAll_ = button("selectAll", "select_all", &MultiSelectToolbar::onSelectAll);
    exit_ = button("exitMultiSelect", "close", &MultiSelectToolbar::onExit);
    col->addWidget(bar);
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("multiSelectHint"));
    hint_->setContentsMargins(10, 2, 10, 3);
    QFont hf = hint_->font();
    hf.setPixelSize(11);
    hint_->setFont(hf);
    hintOpacity_ = new QGraphicsOpacityEffect(hint_);
    hintOpacity_->setOpacity(1);
    hint_->setGraphicsEffect(hintOpacity_);
    col->addWidget(hint_);
    retranslate();
}

MultiSelectToolbar::~MultiSelectToolbar() { cancelTimers(); }

void MultiSelectToolbar::cancelTimers() {
    if (fadeTimer_) Clock::current().cancel(fadeTimer_);
    if (removeTimer_) Clock::current().cancel(removeTimer_);
    fadeTimer_ = removeTimer_ = 0;
}

void MultiSelectToolbar::retranslate() {
    const UiColors c = UiColors::of(*this);
    setStyleSheet(QStringLiteral("#multiSelectBar{background:%1;border-bottom:1px solid %2;}"
                                 "#multiSelectHint{background:%3;color:%4;}")
                      .arg(faded(c.primary, 0.16).name(QColor::HexArgb), faded(c.onSurface, 0.08).name(QColor::HexArgb),
                           faded(c.primary, 0.08).name(QColor::HexArgb), faded(c.onSurface, 0.6).name(QColor::HexArgb)));
    QPalette ip = checkIcon_->palette();
    ip.setColor(QPalette::WindowText, c.primary);
    checkIcon_->setPalette(ip);
    const auto name = [](QToolButton* b, const QString& en, const QString& zh) {
        b->setToolTip(localized(en, zh));
        b->setAccessibleName(localized(en, zh));
    };
    name(invert_, QStringLiteral("Invert Selection"), QStringLiteral("反选"));
    name(selectAll_, QStringLiteral("Select All"), QStringLiteral("全选"));
    name(exit_, QStringLiteral("Exit Multi-Select"), QStringLiteral("退出多选"));
    hint_->setText(localized(QStringLiteral("Shift+Click for range · Ctrl+Click to add/remove"),
                             QStringLiteral("Shift+点击范围选 · Ctrl+点击加减选")));
    const int n = count_;
    count_ = -1;
    setSelectedCount(n);
}

void MultiSelectToolbar::setSelectedCount(int count) {
    if (count == count_) return;
    const bool animate = count_ >= 0 && isVisible();
    count_ = count;
    countLabel_->setText(localizedCount(count, QStringLiteral("Selected: %1 item"),
                                        QStringLiteral("Selected: %1 items"), QStringLiteral("已选择 %1 项"))
                             .arg(count));
    if (animate) {
        // The new count fades in.
        auto* a = new QPropertyAnimation(countOpacity_, "opacity", countLabel_);
        a->setDuration(200);
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        a->setEasingCurve(QEasingCurve::OutCubic);
        a->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void MultiSelectToolbar::showForMode() {
    cancelTimers();
    hint_->show();
    hintOpacity_->setOpacity(1);
    fadeTimer_ = Clock::current().schedule(kHintFadeMs, [this] {
        fadeTimer_ = 0;
        auto* a = new QPropertyAnimation(hintOpacity_, "opacity", hint_);
        a->setDuration(500);
        a->setEndValue(0.0);
        a->start(QAbstractAnimation::DeleteWhenStopped);
    });
    removeTimer_ = Clock::current().schedule(kHintRemoveMs, [this] {
        removeTimer_ = 0;
        hint_->hide();
    });
}

bool MultiSelectToolbar::hintShown() const { return !hint_->isHidden(); }

}  // namespace skerrow::sidebar
