#include "widgets/ai/chat/ai_chat_input.h"

#include "config/s.h"
#include "core/ai/chat/chat_vault.h"
#include "core/ai/rag/rag_service.h"
#include "widgets/ai/kit/chat_widget_kit.h"
#include "widgets/ai/chat/input_chips.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace skerrow {

namespace {

bool has(const AiChatController* c, ContextChipType t) {
    return c && std::any_of(c->chips().begin(), c->chips().end(), [t](const ContextChip& x) { return x.type == t; });
}

QString firstChipContent(const AiChatController* c, ContextChipType t) {
    if (c)
        for (const ContextChip& x : c->chips())
            if (x.type == t) return x.content;
    return {};
}

}  // namespace

QSize ChatInputField::sizeHint() const {
    const int line = fontMetrics().lineSpacing();
    const int lines = std::clamp(int(document()->size().height()), 1, 5);
    return {QPlainTextEdit::sizeHint().width(), lines * line + 2 * int(document()->documentMargin()) + 4};
}

void ChatInputField::keyPressEvent(QKeyEvent* e) {
    if (onKey && onKey(e)) return;
    QPlainTextEdit::keyPressEvent(e);
}

AiChatInput::AiChatInput(AiChatController* controller, const ChatPalette& p, QWidget* parent)
    : QWidget(parent), controller_(controller), palette_(p) {
    setObjectName(QStringLiteral("chatInput"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 6, 12, 6);
    col->setSpacing(4);
    chips_ = new InputChips(controller, p, this);
    col->addWidget(chips_);
    connect(chips_, &InputChips::chipsChanged, this, [this] { refresh(); });
    connect(chips_, &InputChips::transientRequested, this, &AiChatInput::transientRequested);

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("chatInputBox"));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(8, 6, 6, 6);
    inner->setSpacing(4);
    preview_ = new QFrame(box);
    preview_->setObjectName(QStringLiteral("chatSelectionPreview"));
    preview_->setStyleSheet(QStringLiteral("#chatSelectionPreview { background: %1; border-left: 2.5px solid %2; border-radius: 8px; }")
                                .arg(ChatPalette::css(p.blend(0.03)), ChatPalette::css(p.blend(0.2))));
    auto* prow = new QHBoxLayout(preview_);
    prow->setContentsMargins(8, 4, 4, 4);
    previewText_ = new QLabel(preview_);
    previewText_->setWordWrap(true);
    previewText_->setTextFormat(Qt::PlainText);
    previewText_->setStyleSheet(QStringLiteral("color: %1; font-style: italic; font-size: 12px; background: transparent;")
                                    .arg(ChatPalette::css(p.blend(0.7))));
    prow->addWidget(previewText_, 1);
    auto* closePreview = new ChatGlyphButton(QStringLiteral("✕"), QString(), preview_, true);
    closePreview->setObjectName(QStringLiteral("chatRemoveSelection"));
    connect(closePreview, &QToolButton::clicked, this, [this] {
        if (controller_) controller_->removeChip(ContextChipType::selection);
        refresh();
    });
    prow->addWidget(closePreview, 0, Qt::AlignTop);
    inner->addWidget(preview_);
    auto* hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(0, 0, 0, 0);
    hint_ = new QLabel(box);
    hint_->setObjectName(QStringLiteral("chatAllNotesHint"));
    hint_->setWordWrap(true);
    hintRow->addWidget(hint_, 1);
    hintSettings_ = new ChatGlyphButton(QString(), QString(), box, true);
    hintSettings_->setObjectName(QStringLiteral("chatAllNotesSettings"));
    hintSettings_->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %2; border-radius: 6px; padding: 1px 6px; font-size: 11px; }")
                                     .arg(ChatPalette::css(p.blend(0.7)), ChatPalette::css(p.blend(0.2))));
    connect(hintSettings_, &QToolButton::clicked, this, [this] {
        if (controller_ && controller_->hooks.tools.onOpenSettings) controller_->hooks.tools.onOpenSettings();
    });
    hintSettings_->hide();
    hintRow->addWidget(hintSettings_, 0, Qt::AlignVCenter);
    inner->addLayout(hintRow);
    historyLabel_ = new QLabel(box);
    historyLabel_->setObjectName(QStringLiteral("chatHistoryIndicator"));
    historyLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent;").arg(ChatPalette::css(p.blend(0.45))));
    inner->addWidget(historyLabel_);
    auto* fieldRow = new QHBoxLayout;
    field_ = new ChatInputField(box);
    field_->setObjectName(QStringLiteral("chatInputField"));
    field_->setTabChangesFocus(true);
    field_->setFrameShape(QFrame::NoFrame);
    field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    field_->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: transparent; font-size: 14px; }")
                              .arg(ChatPalette::css(p.font())));
    field_->onKey = [this](QKeyEvent* e) { return onKey(e); };
    connect(field_, &QPlainTextEdit::textChanged, this, [this] { onTextChanged(); });
    fieldRow->addWidget(field_, 1);
    send_ = new QToolButton(box);
    send_->setObjectName(QStringLiteral("chatSendButton"));
    send_->setFixedSize(32, 32);
    connect(send_, &QToolButton::clicked, this, [this] {
        if (sendState() == QStringLiteral("stop")) {
            if (controller_) controller_->stopStreaming();
        } else if (sendState() == QStringLiteral("send")) {
            send();
        }
    });
    fieldRow->addWidget(send_, 0, Qt::AlignBottom);
    inner->addLayout(fieldRow);
    box->setStyleSheet(chatFrameStyle(box->objectName(), p.paper(), p.blend(0.12), p.font(), 14));
    col->addWidget(box);
    auto* keys = new QLabel(this);
    keys->setObjectName(QStringLiteral("chatKeyHint"));
    keys->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent;").arg(ChatPalette::css(p.blend(0.25))));
    col->addWidget(keys);
    setTexts();
    setController(controller);
}

void AiChatInput::setTexts() {
    if (auto* close = findChild<ChatGlyphButton*>(QStringLiteral("chatRemoveSelection")))
        close->setTip(localized(QStringLiteral("Remove selection"), QStringLiteral("移除选区")));
    const QString settingsText = localized(QStringLiteral("Settings"), QStringLiteral("去设置"));
    hintSettings_->setText(settingsText);
    hintSettings_->setToolTip(settingsText);
    hintSettings_->setAccessibleName(settingsText);
    field_->setPlaceholderText(localized(QStringLiteral("Type a message..."), QStringLiteral("输入消息...")));
    field_->setAccessibleName(localized(QStringLiteral("Chat message"), QStringLiteral("聊天消息")));
    if (auto* keys = findChild<QLabel*>(QStringLiteral("chatKeyHint")))
        keys->setText(QStringLiteral("Enter ") + localized(QStringLiteral("Send"), QStringLiteral("发送")) + QStringLiteral("  ·  ↑↓ ") +
                      localized(QStringLiteral("History"), QStringLiteral("历史记录")));
}

void AiChatInput::retranslate() {
    setTexts();
    chips_->retranslate();
    refresh();
}

void AiChatInput::setController(AiChatController* controller) {
    disconnect(changed_);
    const bool first = controller_.isNull() || history_.isEmpty();
    controller_ = controller;
    chips_->setController(controller);
    if (controller) {
        changed_ = connect(controller, &AiChatController::changed, this, [this] { onControllerChanged(); });
        // A new input starts from the chat's own questions.
        if (first && history_.isEmpty())
            for (const ChatMessage& m : controller->messages())
                if (m.role == ChatMessageRole::user && !m.content.trimmed().isEmpty()) history_ << m.content.trimmed();
        hadAllNotesChip_ = has(controller, ContextChipType::allNotes);
    }
    refresh();
}

bool AiChatInput::isEmpty() const { return field_->toPlainText().trimmed().isEmpty(); }

QString AiChatInput::sendState() const {
    if (controller_ && controller_->isStreaming()) return QStringLiteral("stop");
    return isEmpty() ? QStringLiteral("idle") : QStringLiteral("send");
}

void AiChatInput::send() {
    const QString text = field_->toPlainText().trimmed();
    if (text.isEmpty() || !controller_) return;
    if (history_.isEmpty() || history_.last() != text) history_ << text;
    historyIndex_ = -1;
    draft_.clear();
    AiChatController* c = controller_.data();
    QCoro::Task<void> running = has(c, ContextChipType::allNotes) ? c->sendWithRag(text) : c->sendMessage(text);
    settingText_ = true;
    field_->clear();
    settingText_ = false;
    field_->setFocus(Qt::OtherFocusReason);
    refresh();
}

bool AiChatInput::onKey(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool plain = (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (plain && !(e->modifiers() & Qt::KeypadModifier)) {
            send();
            return true;
        }
        // Shift+Enter, Ctrl+Enter and the keypad's Enter: a real line break, not a soft one.
        field_->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    if (e->key() != Qt::Key_Up && e->key() != Qt::Key_Down) return false;
    if (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (history_.isEmpty()) return false;
    if (e->key() == Qt::Key_Up) {
        if (!caretOnFirstLine()) return false;
        navigateHistory(+1);
        return true;
    }
    if (!caretOnLastLine() || historyIndex_ < 0) return false;
    navigateHistory(-1);
    return true;
}

bool AiChatInput::caretOnFirstLine() const {
    const int pos = field_->textCursor().anchor();
    return !field_->toPlainText().left(pos).contains(QLatin1Char('\n'));
}

bool AiChatInput::caretOnLastLine() const {
    const int pos = field_->textCursor().anchor();
    return !field_->toPlainText().mid(pos).contains(QLatin1Char('\n'));
}

void AiChatInput::navigateHistory(int delta) {
    if (historyIndex_ < 0 && delta > 0) draft_ = field_->toPlainText();
    const int next = std::clamp(historyIndex_ + delta, -1, int(history_.size()) - 1);
    if (next == historyIndex_) return;
    historyIndex_ = next;
    settingText_ = true;
    field_->setPlainText(next < 0 ? draft_ : history_.at(history_.size() - 1 - next));
    settingText_ = false;
    field_->moveCursor(QTextCursor::End);
    refresh();
}

void AiChatInput::onTextChanged() {
    if (!settingText_ && historyIndex_ >= 0 && field_->toPlainText() != history_.at(history_.size() - 1 - historyIndex_))
        historyIndex_ = -1;
    field_->updateGeometry();
    refresh();
}

void AiChatInput::onControllerChanged() {
    const bool all = has(controller_.data(), ContextChipType::allNotes);
    if (all && !hadAllNotesChip_) {
        showAllNotesHint_ = true;
        QPointer<AiChatInput> self = this;
        hintTimer_.start(5000, [self] {
            if (!self) return;
            self->showAllNotesHint_ = false;
            self->refresh();
        });
    } else if (!all) {
        showAllNotesHint_ = false;
        hintTimer_.stop();
    }
    hadAllNotesChip_ = all;
    chips_->refresh();
    refresh();
}

void AiChatInput::refresh() {
    AiChatController* c = controller_.data();
    // Selection preview.
    const bool sel = has(c, ContextChipType::selection);
    preview_->setVisible(sel);
    if (sel) {
        const QString content = firstChipContent(c, ContextChipType::selection);
        previewText_->setText(content.isEmpty() ? localized(QStringLiteral("Select text in the editor, then come back here"),
                                                            QStringLiteral("请在编辑器中选中文本，然后回到这里"))
                                                : (content.size() > 200 ? content.left(200) + QStringLiteral("…") : content));
    }
    // All-notes hint.
    const bool all = has(c, ContextChipType::allNotes);
    const bool rag = c && c->vault && RagService::isAvailable(chatRagSearch(c->vault).get());
    const QColor amber(0xF5, 0x9E, 0x0B);
    if (all && rag && showAllNotesHint_) {
        hint_->setText(localized(QStringLiteral("✓ Semantic search enabled — AI will find the most relevant notes"),
                                 QStringLiteral("✓ 语义搜索已启用，AI 将精准检索相关笔记")));
        hint_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; border-left: 2.5px solid %1; padding-left: 6px; background: transparent;")
                                 .arg(ChatPalette::css(palette_.blend(0.55))));
        hint_->show();
    } else if (all && !rag) {
        hint_->setText(QStringLiteral("ⓘ ") + localized(QStringLiteral("Semantic search not enabled — using note summaries only. "
                                                                      "Configure an Embedding model for better results."),
                                                       QStringLiteral("语义搜索未启用，仅使用笔记摘要。建议配置 Embedding 模型以获得精准结果。")));
        hint_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; border-left: 2.5px solid %2; padding-left: 6px; background: transparent;")
                                 .arg(ChatPalette::css(palette_.blend(0.7)), ChatPalette::css(amber)));
        hint_->show();
    } else {
        hint_->hide();
    }
    hint_->setAccessibleName(hint_->text());
    hintSettings_->setVisible(all && !rag && c && c->hooks.tools.onOpenSettings);
    // History position.
    historyLabel_->setVisible(historyIndex_ >= 0);
    if (historyIndex_ >= 0) historyLabel_->setText(QStringLiteral("🕘 %1 / %2 ↑↓").arg(historyIndex_ + 1).arg(history_.size()));
    // Send button.
    const QString state = sendState();
    const bool dark = palette_.isDark();
    if (state == QStringLiteral("stop")) {
        send_->setText(QStringLiteral("■"));
        send_->setStyleSheet(QStringLiteral("QToolButton { color: #DC4444; background: %1; border-radius: 8px; }")
                                 .arg(dark ? QStringLiteral("#5C2020") : QStringLiteral("#FDE8E8")));
    } else {
        send_->setText(QStringLiteral("↑"));
        send_->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border-radius: 8px; font-weight: bold; }")
                                 .arg(ChatPalette::css(state == QStringLiteral("send") ? palette_.paper() : palette_.blend(0.25)),
                                      ChatPalette::css(palette_.blend(state == QStringLiteral("send") ? 0.75 : 0.08))));
    }
    const QString name = state == QStringLiteral("stop") ? localized(QStringLiteral("Stop"), QStringLiteral("停止"))
                                                         : localized(QStringLiteral("Send"), QStringLiteral("发送"));
    send_->setToolTip(name);
    send_->setAccessibleName(name);
    // A pressed Stop turns inert: the keyboard goes back to the field, not on to the note.
    if (state == QStringLiteral("idle") && send_->hasFocus()) field_->setFocus(Qt::OtherFocusReason);
    send_->setEnabled(state != QStringLiteral("idle"));
    const int lines = std::clamp(field_->document()->blockCount(), 1, 5);
    // 1 to 5 of its own lines; beyond that the field scrolls.
    field_->setFixedHeight(lines * field_->fontMetrics().lineSpacing() + 2 * int(field_->document()->documentMargin()) +
                           2 * field_->frameWidth() + 8);
    if (sel && c) {
        QPointer<AiChatController> held = c;
        QMetaObject::invokeMethod(this, [held] { if (held) held->refreshSelectionChip(); }, Qt::QueuedConnection);
    }
}

}  // namespace skerrow
