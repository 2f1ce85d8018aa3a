#include "widgets/ai/actions/action_confirm_card.h"

#include "config/s.h"
#include "widgets/ai/kit/chat_widget_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace skerrow {

ActionConfirmCard::ActionConfirmCard(Inputs inputs, const ChatPalette& p, QWidget* parent)
    : QFrame(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("chatConfirmCard"));
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(chatFrameStyle(objectName(), p.blend(0.03), p.blend(0.15), p.font(), 10) +
                  QStringLiteral("#chatConfirmCard:focus { border: 2px solid %1; }").arg(ChatPalette::css(p.amber())));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 8, 10, 8);
    auto* text = new QLabel(QStringLiteral("🔧 ") + in_.description, this);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 12px; background: transparent;").arg(ChatPalette::css(p.font())));
    col->addWidget(text);
    if (in_.outcome != Outcome::pending) {
        // Settled: no buttons, no keys, no focus; the outcome says what became of the request.
        setFocusPolicy(Qt::NoFocus);
        auto* status = new QLabel(outcomeText(in_.outcome), this);
        status->setObjectName(QStringLiteral("chatConfirmStatus"));
        const QColor tone = in_.outcome == Outcome::executed ? p.blend(0.75) : in_.outcome == Outcome::failed ? p.amber() : p.blend(0.55);
        status->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent;").arg(ChatPalette::css(tone)));
        status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        col->addWidget(status);
        setAccessibleName(outcomeText(in_.outcome) + QStringLiteral(": ") + in_.description);
        return;
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    reject_ = new QPushButton(localized(QStringLiteral("Reject"), QStringLiteral("拒绝")), this);
    execute_ = new QPushButton(QStringLiteral("✓ ") + localized(QStringLiteral("Execute"), QStringLiteral("执行")), this);
    reject_->setObjectName(QStringLiteral("chatConfirmReject"));
    execute_->setObjectName(QStringLiteral("chatConfirmExecute"));
    reject_->setAccessibleName(localized(QStringLiteral("Reject"), QStringLiteral("拒绝")));
    execute_->setAccessibleName(localized(QStringLiteral("Execute"), QStringLiteral("执行")));
    reject_->setFlat(true);
    for (QPushButton* b : {reject_, execute_}) b->setAutoDefault(false);
    execute_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border-radius: 6px; padding: 4px 12px; }")
                                .arg(ChatPalette::css(p.paper()), ChatPalette::css(p.blend(0.75))));
    reject_->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 4px 10px; }").arg(ChatPalette::css(p.blend(0.7))));
    connect(execute_, &QPushButton::clicked, this, [this] {
        if (in_.onApprove) in_.onApprove();
    });
    connect(reject_, &QPushButton::clicked, this, [this] {
        if (in_.onReject) in_.onReject();
    });
    row->addWidget(reject_);
    row->addWidget(execute_);
    col->addLayout(row);
    setAccessibleName(localized(QStringLiteral("Action waiting for approval: "), QStringLiteral("待确认的操作：")) + in_.description);
}

QString ActionConfirmCard::outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::pending: return {};
    case Outcome::approved: return localized(QStringLiteral("Approved: running…"), QStringLiteral("已批准：正在执行…"));
    case Outcome::rejected: return localized(QStringLiteral("Rejected"), QStringLiteral("已拒绝"));
    case Outcome::executed: return localized(QStringLiteral("✓ Executed"), QStringLiteral("✓ 已执行"));
    case Outcome::failed: return localized(QStringLiteral("✗ Failed"), QStringLiteral("✗ 执行失败"));
    case Outcome::unanswered: return localized(QStringLiteral("Not answered"), QStringLiteral("未作答"));
    }
    return {};
}

void ActionConfirmCard::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    if (focusAsked_ || in_.outcome != Outcome::pending) return;
    focusAsked_ = true;
    // After the frame that shows it, and only when the user is not typing in the chat.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<ActionConfirmCard>(this)] {
            if (self && self->isVisible() && (!self->in_.mayTakeFocus || self->in_.mayTakeFocus()))
                self->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void ActionConfirmCard::keyPressEvent(QKeyEvent* e) {
    if (in_.outcome != Outcome::pending) {
        QFrame::keyPressEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (!e->isAutoRepeat() && in_.onApprove) in_.onApprove();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        if (in_.onReject) in_.onReject();
        e->accept();
        return;
    }
    QFrame::keyPressEvent(e);
}

}  // namespace skerrow
