#include "ui/home/search_focus_switch.h"

#include "config/s.h"

#include <QLineEdit>

namespace skerrow {

SearchFocusSwitch::SearchFocusSwitch(QLineEdit* field, std::function<void()> clearSearch, QWidget* parent)
    : QToolButton(parent), field_(field), clearSearch_(std::move(clearSearch)) {
    setObjectName(QStringLiteral("searchFocusSwitch"));
    setAutoRaise(true);
    setFixedSize(28, 28);
    connect(this, &QToolButton::clicked, this, [this] {
        setBarHidden(!hidden_);
        emit toggledByUser(hidden_);
    });
    retranslate();
}

void SearchFocusSwitch::setBarHidden(bool hidden) {
    if (hidden && field_ && !field_->text().isEmpty() && clearSearch_) clearSearch_();
    hidden_ = hidden;
    if (field_) field_->setVisible(!hidden);
    retranslate();
}

void SearchFocusSwitch::retranslate() {
    setText(hidden_ ? QStringLiteral("▾") : QStringLiteral("▴"));
    const QString tip = hidden_ ? localized(QStringLiteral("Expand Search & Focus"), QStringLiteral("展开搜索和焦点区"))
                                : localized(QStringLiteral("Collapse Search & Focus"), QStringLiteral("收起搜索和焦点区"));
    setToolTip(tip);
    setAccessibleName(tip);
    setStyleSheet(hidden_ ? QStringLiteral("QToolButton { color: palette(highlight); font-weight: 600; }") : QString());
}

}  // namespace skerrow
