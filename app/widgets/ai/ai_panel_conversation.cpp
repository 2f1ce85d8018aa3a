#include "widgets/ai/ai_panel_conversation.h"

#include "config/s.h"
#include "widgets/ai/ai_panel_content.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace skerrow {

AiPanelConversation::AiPanelConversation(QColor ink, QColor accent, QWidget* parent)
    : QScrollArea(parent), ink_(ink), accent_(accent) {
    setObjectName(QStringLiteral("ai_panel_conversation"));
    setAccessibleName(localizedOrEnglish(QStringLiteral("AI Conversation"), QStringLiteral("AI 对话")));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("ai_conversation_body"));
    body_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(0, 0, 4, 0);
    column_->setSpacing(6);
    column_->addStretch(1);
    setWidget(body_);
    setStyleSheet(QStringLiteral("QScrollArea, #ai_conversation_body { background: transparent; }"));
    // Grown at its end: the end stays in view.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { verticalScrollBar()->setValue(max); });
}

QLabel* AiPanelConversation::bubble(const QString& who, const QString& text, bool fromUser) {
    auto* box = new QWidget(body_);
    auto* col = new QVBoxLayout(box);
    col->setSpacing(1);
    auto* name = new QLabel(who, box);
    QFont nf = name->font();
    nf.setPointSizeF(nf.pointSizeF() * 0.85);
    nf.setBold(true);
    name->setFont(nf);
    if (!fromUser) name->setStyleSheet(QStringLiteral("color: %1;").arg(accent_.name()));
    auto* said = new QLabel(text, box);
    said->setObjectName(fromUser ? QStringLiteral("ai_bubble_user") : QStringLiteral("ai_bubble_ai"));
    said->setTextFormat(Qt::PlainText);
    said->setWordWrap(true);
    said->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    said->setFocusPolicy(Qt::NoFocus);
    said->setAccessibleName(text);
    said->setAccessibleDescription(who);
    QColor fill = fromUser ? accent_ : ink_;
    fill.setAlphaF(fromUser ? 0.14f : 0.06f);
    said->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 5px 8px; }")
                            .arg(fill.name(QColor::HexArgb)));
    // The whole width less an indent on the other side: a wrapped text keeps its height.
    col->setContentsMargins(fromUser ? 40 : 0, 0, fromUser ? 0 : 40, 0);
    name->setAlignment(fromUser ? Qt::AlignRight : Qt::AlignLeft);
    col->addWidget(name);
    col->addWidget(said);
    // Insert before the pending answer and the error, which stay last.
    int at = column_->count();
    while (at > 0) {
        QWidget* w = column_->itemAt(at - 1)->widget();
        if (w && (w == pendingBox_ || w == error_))
            --at;
        else
            break;
    }
    column_->insertWidget(at, box);
    box->show();
    return said;
}

void AiPanelConversation::setTurns(const std::vector<AiConversationTurn>& turns) {
    // The bubbles already there stay: a new turn adds one, a reset starts over.
    if (int(turns.size()) < turns_) {
        for (int i = column_->count() - 1; i >= 0; --i) {
            QWidget* w = column_->itemAt(i)->widget();
            if (w && w != pendingBox_ && w != error_) {
                delete column_->takeAt(i);
                delete w;
            }
        }
        turns_ = 0;
    }
    for (std::size_t i = std::size_t(turns_); i < turns.size(); ++i)
        bubble(
            turns[i].fromUser ? localizedOrEnglish(QStringLiteral("You"), QStringLiteral("你")) : QStringLiteral("AI"),
            turns[i].text, turns[i].fromUser);
    turns_ = int(turns.size());
    keepEnd();
}

void AiPanelConversation::setPending(const std::optional<QString>& text) {
    if (!text) {
        if (pendingBox_) pendingBox_->hide();
        return;
    }
    if (!pendingBox_) {
        pendingBox_ = new QWidget(body_);
        auto* col = new QVBoxLayout(pendingBox_);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(1);
        auto* name = new QLabel(QStringLiteral("AI ◌"), pendingBox_);
        name->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(accent_.name()));
        pending_ = new QLabel(pendingBox_);
        pending_->setObjectName(QStringLiteral("ai_bubble_pending"));
        pending_->setTextFormat(Qt::PlainText);
        pending_->setWordWrap(true);
        pending_->setFocusPolicy(Qt::NoFocus);
        bars_ = new AiPanelShimmer(ink_, {0.9, 0.6}, pendingBox_);
        col->addWidget(name);
        col->addWidget(pending_);
        col->addWidget(bars_);
        column_->insertWidget(column_->count(), pendingBox_);
    }
    pending_->setText(*text);
    pending_->setAccessibleName(*text);
    pending_->setVisible(!text->isEmpty());
    bars_->setVisible(text->isEmpty());
    pendingBox_->show();
    keepEnd();
}

void AiPanelConversation::appendPending(const QString& piece) {
    if (!pending_ || !pendingBox_->isVisibleTo(this)) return;
    setPending(pending_->text() + piece);
}

void AiPanelConversation::setError(const QString& message) {
    if (message.isEmpty()) {
        if (error_) error_->hide();
        return;
    }
    if (!error_) {
        error_ = new QLabel(body_);
        error_->setObjectName(QStringLiteral("ai_conversation_error"));
        error_->setTextFormat(Qt::PlainText);
        error_->setWordWrap(true);
        error_->setStyleSheet(QStringLiteral("color: #d32f2f;"));
        column_->addWidget(error_);
    }
    error_->setText(QStringLiteral("⚠ ") + message);
    error_->setAccessibleName(message);
    error_->show();
    keepEnd();
}

QStringList AiPanelConversation::bubbleTexts() const {
    QStringList out;
    for (int i = 0; i < column_->count(); ++i) {
        QWidget* w = column_->itemAt(i)->widget();
        if (!w || w == error_ || w->isHidden()) continue;
        if (w == pendingBox_) {
            if (!pending_->isHidden()) out << pending_->text();
            continue;
        }
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->objectName().startsWith(QLatin1String("ai_bubble_"))) out << l->text();
    }
    return out;
}

void AiPanelConversation::keepEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

}  // namespace skerrow
