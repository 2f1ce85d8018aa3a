#include "widgets/ai/ai_panel_actions.h"

#include "config/s.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace skerrow {

namespace {

QPushButton* button(QWidget* parent, const char* name, const char* icon, const QString& label) {
    auto* b = new QPushButton(QString::fromUtf8(icon) + u' ' + label, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(label);
    b->setToolTip(label);
    b->setAutoDefault(false);
    return b;
}

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

}  // namespace

AiPanelActions::AiPanelActions(QColor accent, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ai_panel_actions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    apply_ = button(this, "ai_apply", "✓", tr2("Apply", "应用"));
    // The accent on Apply, readable on light and dark paper; a disabled one fades.
    apply_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border-radius: 6px; padding: 3px 8px; }"
                       "QPushButton:focus { border: 2px solid %2; }"
                       "QPushButton:disabled { background: %3; }")
            .arg(accent.name(), accent.darker(150).name(),
                 QColor(accent.red(), accent.green(), accent.blue(), 77).name(QColor::HexArgb)));
    reject_ = button(this, "ai_reject", "✕", tr2("Reject", "拒绝"));
    retry_ = button(this, "ai_retry", "↻", tr2("Retry", "重试"));
    edit_ = button(this, "ai_edit", "✎", tr2("Edit", "编辑"));
    copy_ = button(this, "ai_copy", "❐", tr2("Copy", "复制"));
    connect(apply_, &QPushButton::clicked, this, &AiPanelActions::applyClicked);
    connect(reject_, &QPushButton::clicked, this, &AiPanelActions::rejectClicked);
    connect(retry_, &QPushButton::clicked, this, &AiPanelActions::retryClicked);
    connect(edit_, &QPushButton::clicked, this, [this] {
        if (state_.editing)
            emit applyEditClicked();
        else
            emit editClicked();
    });
    connect(copy_, &QPushButton::clicked, this, &AiPanelActions::copyClicked);
    row->addWidget(apply_);
    row->addWidget(reject_);
    row->addWidget(retry_);
    row->addStretch(1);
    row->addWidget(edit_);
    row->addWidget(copy_);
    setState({});
}

void AiPanelActions::setState(const State& state) {
    state_ = state;
    apply_->setEnabled(ready());
    retry_->setEnabled(!state.busy);
    edit_->setVisible(ready());
    const QString editLabel = state.editing ? tr2("Apply Edit", "应用编辑") : tr2("Edit", "编辑");
    edit_->setText(QString::fromUtf8(state.editing ? "✓ " : "✎ ") + editLabel);
    edit_->setAccessibleName(editLabel);
    edit_->setToolTip(editLabel);
    copy_->setVisible(ready() && !state.editing);
}

}  // namespace skerrow
