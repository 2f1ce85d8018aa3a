#include "widgets/ai/chat/ai_chat_panel.h"

#include "config/s.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "widgets/ai/actions/action_confirm_card.h"
#include "widgets/ai/actions/action_discovery_hint.h"
#include "widgets/ai/actions/action_result_card.h"
#include "widgets/ai/actions/plan_preview_card.h"
#include "widgets/ai/chat/ai_chat_actions.h"
#include "widgets/ai/chat/ai_chat_input.h"
#include "widgets/ai/chat/ai_chat_message.h"
#include "widgets/ai/chat/chat_answer_export.h"
#include "widgets/ai/kit/chat_widget_kit.h"
#include "widgets/ai/chat/template_picker_message.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QCoro::Task<std::optional<QString>> toolkitSavePath(QWidget* host, QString title, QString proposed) {
    const QString path = QFileDialog::getSaveFileName(host, title, proposed, QStringLiteral("Word (*.doc)"));
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
}

QWidget* inset(QWidget* child, int h, int v) {
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(h, v, h, v);
    l->addWidget(child);
    return box;
}

}  // namespace

AiChatPanel::AiChatPanel(AiChatController* controller, const ChatPalette& p, ChatPanelEnv env, QWidget* parent)
    : QFrame(parent), palette_(p), env_(std::move(env)) {
    if (!env_.pickSavePath) env_.pickSavePath = toolkitSavePath;
    setObjectName(QStringLiteral("chatPanel"));
    setAccessibleName(localized(QStringLiteral("AI Assistant"), QStringLiteral("AI 助手")));
    setAttribute(Qt::WA_StyledBackground);
    // Every colour is set here, so the application's style sheet cannot hide chat text.
    setStyleSheet(QStringLiteral("#chatPanel { background: %1; } QLabel { color: %2; } QToolButton { color: %2; background: transparent; border: none; }"
                                 "QScrollArea, #chatMessageList { background: %1; }")
                      .arg(ChatPalette::css(p.paper()), ChatPalette::css(p.font())));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    buildTitleBar();
    col->addWidget(titleBar_);
    actions_ = new AiChatActionsBar(controller, p, this);
    col->addWidget(actions_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("chatMessageArea"));
    scroll_->setAccessibleName(localized(QStringLiteral("Messages"), QStringLiteral("消息")));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll_);
    list_->setObjectName(QStringLiteral("chatMessageList"));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 12, 0, 12);
    listLayout_->setSpacing(8);
    earlier_ = new QPushButton(list_);
    earlier_->setObjectName(QStringLiteral("chatEarlierMessages"));
    earlier_->setCursor(Qt::PointingHandCursor);
    earlier_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px; }"
                                           "QPushButton:focus { color: %2; text-decoration: underline; }")
                                .arg(ChatPalette::css(p.blend(0.55)), ChatPalette::css(p.font())));
    earlier_->hide();
    connect(earlier_, &QPushButton::clicked, this, &AiChatPanel::showEarlier);
    listLayout_->addWidget(earlier_, 0, Qt::AlignHCenter);
    listLayout_->addStretch(1);
    scroll_->setWidget(list_);
    QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (keepFromBottom_) scroll_->verticalScrollBar()->setValue(max - *keepFromBottom_);
    });
    // A scroll by the user to the top brings the next older batch.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this](int) {
        keepFromBottom_.reset();
        QScrollBar* b = scroll_->verticalScrollBar();
        if (hiddenBefore_ > 0 && b->sliderPosition() <= b->minimum())
            QMetaObject::invokeMethod(this, &AiChatPanel::showEarlier, Qt::QueuedConnection);
    });
    col->addWidget(scroll_, 1);
    input_ = new AiChatInput(controller, p, this);
    col->addWidget(input_);
    connect(input_, &AiChatInput::transientRequested, this, [this](const QString& text, int ms) { showTransient(text, ms); });
    transient_ = new QLabel(this);
    transient_->setObjectName(QStringLiteral("chatTransient"));
    transient_->setAlignment(Qt::AlignCenter);
    transient_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 6px 12px; }")
                                  .arg(ChatPalette::css(p.paper()), ChatPalette::css(p.blend(0.8))));
    transient_->hide();
    setController(controller);
}

void AiChatPanel::buildTitleBar() {
    const ChatPalette& p = palette_;
    titleBar_ = new QFrame(this);
    titleBar_->setObjectName(QStringLiteral("chatTitleBar"));
    titleBar_->setFixedHeight(44);
    titleBar_->setCursor(Qt::SizeAllCursor);
    titleBar_->setStyleSheet(QStringLiteral("#chatTitleBar { background: %1; border-bottom: 1px solid %2; }")
                                 .arg(ChatPalette::css(p.blend(0.04)), ChatPalette::css(p.blend(0.1))));
    titleBar_->installEventFilter(this);
    auto* row = new QHBoxLayout(titleBar_);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(4);
    auto add = [this, row](const QString& id, const QString& glyph) {
        auto* b = new ChatGlyphButton(glyph, QString(), titleBar_);
        b->setObjectName(QStringLiteral("chatTitle_") + id);
        b->setCursor(Qt::PointingHandCursor);
        titleButtons_ << b;
        row->addWidget(b);
        return b;
    };
    ChatGlyphButton* title = add(QStringLiteral("title"), QStringLiteral("✦ ") + localized(QStringLiteral("AI Assistant"), QStringLiteral("AI 助手")));
    title->setToolButtonStyle(Qt::ToolButtonTextOnly);
    title->setTip(localized(QStringLiteral("Collapse Panel"), QStringLiteral("收起面板")));
    title->setStyleSheet(QStringLiteral("QToolButton { font-size: 14px; font-weight: 600; }"));
    connect(title, &QToolButton::clicked, this, [this] { emit closeRequested(); });
    for (const auto& [id, glyph] : {std::pair{"ghost", "🪄"}, std::pair{"rag", "📖"}, std::pair{"tagAssistant", "🏷"}})
        connect(add(QString::fromLatin1(id), QString::fromUtf8(glyph)), &QToolButton::clicked, this, [this, name = QString::fromLatin1(id)] {
            if (!controller_) return;
            AiChatHooks& h = controller_->hooks;
            std::function<void()>& f = name == QStringLiteral("ghost") ? h.onToggleGhostText
                                       : name == QStringLiteral("rag") ? h.onToggleRagWriting
                                                                        : h.onToggleTagAssistant;
            if (f) f();
            refreshTitleBar();
        });
    row->addStretch(1);
    connect(add(QStringLiteral("actions"), QString()), &QToolButton::clicked, this, [this] {
        actionsCollapsed_ = !actionsCollapsed_;
        actions_->setCollapsed(actionsCollapsed_);
        refreshTitleBar();
    });
    auto* divider = new QFrame(titleBar_);
    divider->setFixedSize(1, 16);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(ChatPalette::css(p.blend(0.08))));
    row->addWidget(divider);
    connect(add(QStringLiteral("size"), QString()), &QToolButton::clicked, this, [this] { emit toggleSizeRequested(); });
    ChatGlyphButton* close = add(QStringLiteral("close"), QStringLiteral("✕"));
    close->setTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    connect(close, &QToolButton::clicked, this, [this] { emit closeRequested(); });
}

ChatGlyphButton* AiChatPanel::titleButton(const QString& id) const {
    for (ChatGlyphButton* b : titleButtons_)
        if (b->objectName() == QStringLiteral("chatTitle_") + id) return b;
    return nullptr;
}

void AiChatPanel::refreshTitleBar() {
    const ChatPalette& p = palette_;
    const QColor amber = p.amber();
    titleButton(QStringLiteral("title"))
        ->setStyleSheet(QStringLiteral("QToolButton { font-size: 14px; font-weight: 600; color: %1; }")
                            .arg(ChatPalette::css(env_.aiAvailable && env_.aiAvailable() ? p.font() : p.blend(0.6))));
    struct Switch {
        QString id, en, zh;
        std::function<bool()> AiChatHooks::*state;
    };
    const Switch switches[] = {
        {"ghost", "Writing Suggestions", "写作建议", &AiChatHooks::isGhostTextEnabled},
        {"rag", "RAG - Knowledge-Enhanced Writing", "RAG - 知识库增强写作", &AiChatHooks::isRagWritingEnabled},
        {"tagAssistant", "Toggle Tag Assistant", "切换标签助手", &AiChatHooks::isTagAssistantEnabled},
    };
    for (const Switch& s : switches) {
        ChatGlyphButton* b = titleButton(s.id);
        const std::function<bool()>* getter = controller_ ? &(controller_->hooks.*s.state) : nullptr;
        const bool on = getter && *getter && (*getter)();
        b->setTip(localized(s.en, s.zh) + (on ? QStringLiteral(" ON") : QString()));
        b->setCheckable(true);
        b->setChecked(on);
        b->setStyleSheet(on ? QStringLiteral("QToolButton { color: %1; background: %2; border-radius: 6px; padding: 3px; }")
                                  .arg(ChatPalette::css(amber), ChatPalette::css(ChatPalette::withAlpha(amber, 0.18)))
                            : QStringLiteral("QToolButton { color: %1; padding: 3px; }").arg(ChatPalette::css(p.blend(0.28))));
    }
    ChatGlyphButton* actions = titleButton(QStringLiteral("actions"));
    actions->setText(actionsCollapsed_ ? QStringLiteral("⌄") : QStringLiteral("⌃"));
    actions->setTip(actionsCollapsed_ ? localized(QStringLiteral("Show Actions"), QStringLiteral("展开"))
                                      : localized(QStringLiteral("Collapse"), QStringLiteral("收起")));
    ChatGlyphButton* size = titleButton(QStringLiteral("size"));
    size->setText(compact_ ? QStringLiteral("⤢") : QStringLiteral("⤡"));
    size->setTip(compact_ ? localized(QStringLiteral("Expand"), QStringLiteral("放大")) : localized(QStringLiteral("Compact"), QStringLiteral("缩小")));
}

void AiChatPanel::changeEvent(QEvent* e) {
    QFrame::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) retranslate();
}

void AiChatPanel::retranslate() {
    ChatGlyphButton* title = titleButton(QStringLiteral("title"));
    title->setText(QStringLiteral("✦ ") + localized(QStringLiteral("AI Assistant"), QStringLiteral("AI 助手")));
    title->setTip(localized(QStringLiteral("Collapse Panel"), QStringLiteral("收起面板")));
    titleButton(QStringLiteral("close"))->setTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    scroll_->setAccessibleName(localized(QStringLiteral("Messages"), QStringLiteral("消息")));
    refreshTitleBar();
    actions_->refresh();
    input_->retranslate();
    // The bubbles, cards and the empty state hold texts of their own: made again from the
    // messages (the keyboard, when it was in one, goes to the input rather than nowhere).
    QWidget* focus = QApplication::focusWidget();
    const bool focusInList = focus && list_->isAncestorOf(focus);
    for (Item& item : items_) delete item.widget.data();
    items_.clear();
    delete empty_;
    empty_ = nullptr;
    rebuildMessages();
    relinkTabOrder();
    if (focusInList) input_->field()->setFocus(Qt::OtherFocusReason);
}

void AiChatPanel::setCompact(bool compact) {
    compact_ = compact;
    refreshTitleBar();
}

void AiChatPanel::setController(AiChatController* controller) {
    disconnect(changed_);
    controller_ = controller;
    if (controller) changed_ = connect(controller, &AiChatController::changed, this, [this] { onControllerChanged(); });
    actions_->setController(controller);
    input_->setController(controller);
    // Another chat: every item is built afresh for it.
    for (Item& item : items_) delete item.widget.data();
    items_.clear();
    firstMessageId_.clear();
    rebuildMessages();
    refreshTitleBar();
    scrollToNewestSoon();
}

void AiChatPanel::scrollToNewestSoon() {
    keepFromBottom_.reset();
    QPointer<AiChatPanel> self = this;
    scrollTimer_.start(150, [self] {
        if (!self) return;
        QScrollBar* bar = self->scroll_->verticalScrollBar();
        // The empty chat is read from its heading down (at the bottom its heading sat cut off
        // under the quick actions); a conversation from its newest message.
        bar->setValue(self->empty_ ? bar->minimum() : bar->maximum());
    });
}

void AiChatPanel::showEarlier() {
    if (hiddenBefore_ == 0) return;
    QScrollBar* bar = scroll_->verticalScrollBar();
    keepFromBottom_ = bar->maximum() - bar->value();
    const bool hadFocus = earlier_->hasFocus();
    hiddenBefore_ = std::max(0, hiddenBefore_ - kBuiltPerBatch);
    rebuildMessages();
    if (hadFocus && hiddenBefore_ == 0) scroll_->setFocus();  // the button went
}

void AiChatPanel::onControllerChanged() {
    rebuildMessages();
    actions_->refresh();
    refreshTitleBar();
    scrollToNewestSoon();
}

bool AiChatPanel::showsEmptyState() const { return empty_ && empty_->isVisibleTo(const_cast<AiChatPanel*>(this)); }

namespace {

// A confirm card's outcome: pending while its call waits; else the message that followed it
// (the call's result or its skip), else the answer given here, else none was given (stopped).
ActionConfirmCard::Outcome confirmOutcome(const AiChatController* c, const QHash<QString, bool>& answered, const ChatMessage& card) {
    using Outcome = ActionConfirmCard::Outcome;
    if (!c) return Outcome::unanswered;
    if (c->pendingApprovalCard() == card.id) return Outcome::pending;
    const QList<ChatMessage>& messages = c->messages();
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages[i].id != card.id) continue;
        if (i + 1 < messages.size()) {
            const ChatMessage& next = messages[i + 1];
            if (next.messageType == ChatMessageType::toolResult)
                return next.hasError || (next.actionResult && !next.actionResult->success) ? Outcome::failed : Outcome::executed;
            if (next.role == ChatMessageRole::system && next.content.startsWith(QStringLiteral("⏭"))) return Outcome::rejected;
        }
        break;
    }
    const auto it = answered.constFind(card.id);
    if (it == answered.constEnd()) return Outcome::unanswered;
    return *it ? Outcome::approved : Outcome::rejected;
}

}  // namespace

QString AiChatPanel::signatureOf(const ChatMessage& m) const {
    const AiChatController* c = controller_.data();
    QString sig = chatMessageRoleName(m.role) + QLatin1Char('|') + chatMessageTypeName(m.messageType);
    // A confirm card or a template picker keeps its state (focus, query) while it stays; a
    // card is made anew once its outcome changes.
    if (m.messageType == ChatMessageType::actionApproval)
        return sig + QString::number(int(confirmOutcome(c, answered_, m))) + QLatin1Char('|') + m.content;
    if (m.messageType == ChatMessageType::templatePicker) return sig + m.content;
    sig += QStringLiteral("|%1|%2|%3|%4|").arg(m.isStreaming).arg(m.hasError).arg(m.errorMessage.value_or(QString()), m.actionType.value_or(QString()));
    sig += m.content;
    if (c) {
        if (m.messageType == ChatMessageType::toolResult)
            sig += QStringLiteral("|undo%1%2").arg(c->undoCard() == m.id).arg(int(m.undoState));
        if (const auto titles = c->getPendingTitleSuggestions(m.id)) sig += QStringLiteral("|t") + titles->join(QLatin1Char(','));
        if (const auto tags = c->getPendingTagRecommendations(m.id)) sig += QStringLiteral("|g%1").arg(tags->size());
        if (m.role == ChatMessageRole::assistant) {
            sig += QStringLiteral("|s%1|a%2").arg(c->hooks.getHasSelection && c->hooks.getHasSelection()).arg(c->canApplyTemplateAnswer(m.id));
        }
    }
    return sig;
}

void AiChatPanel::rebuildMessages() {
    AiChatController* c = controller_.data();
    const QList<ChatMessage> messages = c ? c->messages() : QList<ChatMessage>();
    const QString first = messages.isEmpty() ? QString() : messages.first().id;
    if (first != firstMessageId_) {
        firstMessageId_ = first;
        hiddenBefore_ = std::max(0, int(messages.size()) - kBuiltPerBatch);
    }
    hiddenBefore_ = std::min(hiddenBefore_, int(messages.size()));
    QSet<QString> ids;
    for (qsizetype i = hiddenBefore_; i < messages.size(); ++i) ids.insert(messages[i].id);
    for (auto it = items_.begin(); it != items_.end();) {
        if (!ids.contains(it.key())) {
            delete it->widget.data();
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    if (messages.isEmpty()) {
        // Without a chat (its pane went, maybe with the window around it) nothing is built.
        if (!empty_ && c) {
            empty_ = new QWidget(list_);
            empty_->setObjectName(QStringLiteral("chatEmptyState"));
            auto* col = new QVBoxLayout(empty_);
            // Centred by stretches, not by the layout's alignment: a centred layout taller than
            // the list (the hint's six prompts in a short panel) overflowed upwards, its heading
            // under the quick actions; stretches give way and the list scrolls instead.
            col->addStretch(1);
            auto* icon = new QLabel(QStringLiteral("✦"), empty_);
            icon->setAlignment(Qt::AlignCenter);
            icon->setFixedSize(52, 52);
            icon->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 15px; font-size: 26px; }")
                                    .arg(ChatPalette::css(palette_.blend(0.3)), ChatPalette::css(palette_.blend(0.05))));
            col->addWidget(icon, 0, Qt::AlignHCenter);
            col->addSpacing(18);
            auto* title = new QLabel(localized(QStringLiteral("AI Assistant"), QStringLiteral("AI 助手")), empty_);
            title->setObjectName(QStringLiteral("chatEmptyTitle"));
            title->setStyleSheet(QStringLiteral("QLabel { font-size: 17px; font-weight: 600; }"));
            col->addWidget(title, 0, Qt::AlignHCenter);
            auto* hint = new QLabel(localized(QStringLiteral("Ask a question or use quick actions above"), QStringLiteral("提问或使用上方的快捷动作")), empty_);
            hint->setObjectName(QStringLiteral("chatEmptyHint"));
            hint->setStyleSheet(QStringLiteral("QLabel { font-size: 13.5px; color: %1; }").arg(ChatPalette::css(palette_.blend(0.45))));
            hint->setAlignment(Qt::AlignCenter);
            hint->setWordWrap(true);
            col->addWidget(hint);
            if (c && c->toolCallingEnabled()) {
                QPointer<AiChatController> held = c;
                col->addSpacing(16);
                col->addWidget(new ActionDiscoveryHint(palette_, [held](const QString& text) {
                    if (held) QCoro::Task<void> running = held->sendMessage(text);
                }, empty_));
            }
            col->addStretch(1);
            // It takes the list's height (the list's own closing stretch gives way to it).
            listLayout_->insertWidget(1, empty_, 1000);
            relinkTabOrder();
        }
        earlier_->hide();
        return;
    }
    if (empty_) {
        delete empty_;
        empty_ = nullptr;
    }
    if (hiddenBefore_ > 0) {
        earlier_->setText(hiddenBefore_ == 1 ? localized(QStringLiteral("Show 1 earlier message"), QStringLiteral("显示更早的 1 条消息"))
                                             : localized(QStringLiteral("Show %1 earlier messages"), QStringLiteral("显示更早的 %1 条消息"))
                                                   .arg(hiddenBefore_));
        earlier_->setAccessibleName(earlier_->text());
    }
    earlier_->setVisible(hiddenBefore_ > 0);
    int position = 1;  // after the button for earlier messages
    bool moved = false;
    bool refocusInput = false;
    for (qsizetype i = hiddenBefore_; i < messages.size(); ++i) {
        const ChatMessage& m = messages[i];
        const QString sig = signatureOf(m);
        Item& item = items_[m.id];
        if (!item.widget || item.signature != sig) {
            // An answered card that had the keys hands them to the input, not to nowhere.
            QWidget* focus = QApplication::focusWidget();
            if (item.widget && m.messageType == ChatMessageType::actionApproval && focus &&
                (focus == item.widget || item.widget->isAncestorOf(focus)))
                refocusInput = true;
            delete item.widget.data();
            item.widget = buildItem(m);
            item.signature = sig;
            moved = true;
        }
        if (listLayout_->indexOf(item.widget) != position) {
            listLayout_->removeWidget(item.widget);
            listLayout_->insertWidget(position, item.widget);
            moved = true;
        }
        ++position;
    }
    if (moved) relinkTabOrder();
    if (refocusInput) input_->field()->setFocus(Qt::OtherFocusReason);
}

// Bubbles are made after the input, and older batches after newer ones, so the toolkit's
// creation order would Tab from the input into the oldest answer. Tab follows the screen
// instead: title bar, quick actions, earlier messages, the messages top to bottom, the input.
void AiChatPanel::relinkTabOrder() {
    QList<QWidget*> chain;
    auto take = [&chain](QWidget* root) {
        if (root->focusPolicy() & Qt::TabFocus) chain << root;
        for (QWidget* w : root->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) chain << w;
    };
    take(titleBar_);
    take(actions_);
    take(earlier_);
    for (int i = 1; i < listLayout_->count(); ++i)
        if (QWidget* w = listLayout_->itemAt(i)->widget()) take(w);
    take(input_);
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QWidget* AiChatPanel::buildItem(const ChatMessage& m) {
    AiChatController* c = controller_.data();
    QPointer<AiChatController> held = c;
    const ChatPalette& p = palette_;
    const QString id = m.id;
    if (m.messageType == ChatMessageType::templatePicker)
        return inset(new TemplatePickerMessage(p, env_.aiAvailable && env_.aiAvailable(), [held](const AiTemplate& t) {
            if (held) held->applyTemplate(t);
        }), 14, 6);
    if (m.messageType == ChatMessageType::toolCall && m.toolCalls && !m.toolCalls->isEmpty())
        return inset(new PlanPreviewCard(*m.toolCalls, p), 14, 3);
    if (m.messageType == ChatMessageType::toolCall) return inset(new ToolMessageBubble(m, p, nullptr), 14, 0);
    if (m.messageType == ChatMessageType::actionApproval) {
        ActionConfirmCard::Inputs in;
        in.description = m.content;
        in.outcome = confirmOutcome(c, answered_, m);
        QPointer<AiChatPanel> panel = this;
        // The answer is taken once; the card shows it at once, before the call's result arrives.
        // Taken in a later turn, outside the card: the answer resumes the agent's turn, which can
        // rebuild the messages and so delete the card (and this function) while it runs.
        auto answer = [held, panel, id](bool approved) {
            if (!panel) return;
            QMetaObject::invokeMethod(
                panel,
                [held, panel, id, approved] {
                    if (!held || !held->resolveApproval(id, approved) || !panel) return;
                    panel->answered_.insert(id, approved);
                    panel->rebuildMessages();
                },
                Qt::QueuedConnection);
        };
        in.onApprove = [answer] { answer(true); };
        in.onReject = [answer] { answer(false); };
        QPointer<AiChatInput> input = input_;
        in.mayTakeFocus = [input] { return !input || input->isEmpty(); };
        return inset(new ActionConfirmCard(std::move(in), p), 14, 3);
    }
    auto undo = [held] {
        if (held) QCoro::Task<bool> running = held->undoLastAction();
    };
    // Undo reverses the newest call: only that call's card offers it.
    const bool canUndo = c && !m.id.isEmpty() && c->undoCard() == m.id;
    if (m.messageType == ChatMessageType::toolResult && !m.actionResult)
        return inset(new ToolMessageBubble(m, p, canUndo ? std::function<void()>(undo) : nullptr), 14, 0);
    if (m.messageType == ChatMessageType::toolResult) {
        std::function<void(const QString&)> open;
        if (c && c->hooks.onOpenNote) open = [held](const QString& noteId) { if (held && held->hooks.onOpenNote) held->hooks.onOpenNote(noteId); };
        return inset(new ActionResultCard(*m.actionResult, p, env_.resultRenderers.get(), canUndo ? std::function<void()>(undo) : nullptr,
                                          open, m.undoState),
                     14, 3);
    }
    if (m.role == ChatMessageRole::user) return new UserMessageBubble(m, p);
    if (m.role == ChatMessageRole::system) return new SystemNoticeLine(m, p);

    AnswerHandlers h;
    h.connected = env_.aiAvailable && env_.aiAvailable();
    h.avatarTip = env_.aiTooltip ? env_.aiTooltip() : QString();
    const QString content = m.content;
    const AiChatHooks* hooks = c ? &c->hooks : nullptr;
    QPointer<AiChatPanel> self = this;
    h.onInsert = [held, content] { if (held && held->hooks.onInsertText) held->hooks.onInsertText(content); };
    h.hasSelection = hooks && hooks->getHasSelection && hooks->getHasSelection();
    if (h.hasSelection) h.onReplace = [held, content] { if (held && held->hooks.onReplaceSelection) held->hooks.onReplaceSelection(content); };
    h.onCopy = [self, content] {
        QApplication::clipboard()->setText(content);
        if (self) self->showTransient(localized(QStringLiteral("Copied"), QStringLiteral("已复制")), 1000);
    };
    if (hooks && hooks->onCreateNoteWithContent) h.onNewNote = [held, content] { if (held && held->hooks.onCreateNoteWithContent) held->hooks.onCreateNoteWithContent(content); };
    if (hooks && hooks->onAppendToNote) h.onAppend = [held, content] { if (held && held->hooks.onAppendToNote) held->hooks.onAppendToNote(content); };
    if (hooks && hooks->tools.onCreateReminderWithTitle)
        h.onCreateReminder = [held, content] {
            if (held && held->hooks.tools.onCreateReminderWithTitle)
                held->hooks.tools.onCreateReminderWithTitle(chat_export::reminderTitle(content));
        };
    h.onExportWord = [self, content] {
        if (self) QCoro::Task<void> running = self->exportToWord(content);
    };
    if (c && c->canApplyTemplateAnswer(id)) h.onApplyTemplate = [held, id] { if (held) held->applyTemplateAnswer(id); };
    if (c) {
        h.titleSuggestions = c->getPendingTitleSuggestions(id);
        if (h.titleSuggestions && !h.titleSuggestions->isEmpty())
            h.onApplyTitle = [held, self](const QString& title) {
                if (!held) return;
                held->applyTitleFromChat(title);
                if (self)
                    self->showTransient(localized(QStringLiteral("Title updated to \"%1\"").arg(title),
                                                  QStringLiteral("标题已更新为「%1」").arg(title)), 2000);
            };
        if (const auto tags = c->getPendingTagRecommendations(id)) {
            QList<TagRecommendationView> views;
            for (const TagRecommendation& r : *tags)
                views << TagRecommendationView{r.tagId, r.suggestedName.value_or(r.tagId), r.confidence,
                                               r.reasons.isEmpty() ? std::nullopt : std::optional<QString>(r.reasons.first()),
                                               r.suggestedName.has_value(), r.source};
            h.tagSuggestions = views;
            if (!views.isEmpty()) {
                h.onConfirmTag = [held, self, id](const QString& tagId) {
                    if (!held) return;
                    held->confirmTagFromChat(id, tagId);
                    if (self)
                        self->showTransient(localized(QStringLiteral("Added tag \"%1\"").arg(tagId), QStringLiteral("已添加标签「%1」").arg(tagId)), 1000);
                };
                h.onRejectTag = [held, id](const QString& tagId) { if (held) held->rejectTagFromChat(id, tagId); };
            }
        }
    }
    h.relatedNotes = m.relatedNotes;
    if (m.relatedNotes && !m.relatedNotes->isEmpty())
        h.onOpenNote = [held](const QString& noteId) { if (held && held->hooks.onOpenNote) held->hooks.onOpenNote(noteId); };
    return new AssistantMessageBubble(m, p, std::move(h));
}

void AiChatPanel::showTransient(const QString& text, int ms) {
    transient_->setText(text);
    transient_->setAccessibleName(text);
    transient_->adjustSize();
    transient_->move((width() - transient_->width()) / 2, height() - transient_->height() - 96);
    transient_->show();
    transient_->raise();
    QPointer<QLabel> label = transient_;
    transientTimer_.start(ms, [label] {
        if (label) label->hide();
    });
}

QString AiChatPanel::transientMessage() const { return transient_->isVisibleTo(const_cast<AiChatPanel*>(this)) ? transient_->text() : QString(); }

QCoro::Task<void> AiChatPanel::exportToWord(QString answer) {
    QPointer<AiChatPanel> self = this;
    const QString name = chat_export::wordFileName(chat_export::wordTitle(answer));
    const QString document = chat_export::wordDocument(answer);
    const QString folder = env_.exportFolder.isEmpty() ? QDir::homePath() : env_.exportFolder;
    QCoro::Task<std::optional<QString>> picking =
        env_.pickSavePath(this, localized(QStringLiteral("Export Notes (Word/HTML)"), QStringLiteral("导出笔记 (Word/HTML)")),
                          QDir(folder).filePath(name));
    const std::optional<QString> path = co_await std::move(picking);
    if (!self || !path || path->isEmpty()) co_return;
    QString error;
    try {
        QCoro::Task<void> writing = fileio::writeAtomicUtf8(*path, document);
        co_await std::move(writing);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (error.isEmpty())
        self->showTransient(localized(QStringLiteral("Saved as Word document"), QStringLiteral("已保存为 .doc 文档")), 2000);
    else
        self->showTransient(localized(QStringLiteral("Export failed: "), QStringLiteral("导出失败：")) + error, 2000);
}

void AiChatPanel::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        emit closeRequested();
        e->accept();
        return;
    }
    QFrame::keyPressEvent(e);
}

bool AiChatPanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched != titleBar_) return QFrame::eventFilter(watched, e);
    switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton) break;
            dragPressed_ = true;
            dragging_ = false;
            dragDown_ = dragLast_ = me->globalPosition();
            return true;
        }
        case QEvent::MouseMove: {
            if (!dragPressed_) break;
            const QPointF at = static_cast<QMouseEvent*>(e)->globalPosition();
            if (!dragging_) {
                const QPointF d = at - dragDown_;
                if (d.x() * d.x() + d.y() * d.y() < 9) return true;
                dragging_ = true;
                dragLast_ = at;  // the threshold itself is not replayed
                return true;
            }
            emit dragged(at - dragLast_);
            dragLast_ = at;
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (dragPressed_ && dragging_) emit dragEnded();
            dragPressed_ = dragging_ = false;
            return true;
        default: break;
    }
    return QFrame::eventFilter(watched, e);
}

}  // namespace skerrow
