#include "core/ai/chat/chat_session.h"

#include "config/s.h"
#include "core/ai/chat/chat_prompts.h"

namespace skerrow {

QString ChatSession::currentNoteFallbackLabel() { return localized(QStringLiteral("Current Note"), QStringLiteral("当前笔记")); }
QString ChatSession::selectionLabel() { return localized(QStringLiteral("Selected Text"), QStringLiteral("选中文本")); }
QString ChatSession::allNotesLabel() { return localized(QStringLiteral("All Notes"), QStringLiteral("所有笔记")); }

QString ChatSession::nextId() { return QStringLiteral("chat_") + QString::number(idCounter_++); }

void ChatSession::takeOver(QList<ChatMessage> handed) {
    for (const ChatMessage& m : handed) {
        if (!m.id.startsWith(QLatin1String("chat_"))) continue;
        bool number = false;
        const quint64 n = m.id.mid(5).toULongLong(&number);
        if (number && n >= idCounter_) idCounter_ = n + 1;
    }
    messages = std::move(handed);
}

ChatMessage* ChatSession::find(const QString& id) {
    for (qsizetype i = messages.size() - 1; i >= 0; --i)
        if (messages[i].id == id) return &messages[i];
    return nullptr;
}

QString ChatSession::append(ChatMessage message) {
    message.id = nextId();
    const QString id = message.id;
    messages.append(std::move(message));
    return id;
}

ContextChip ChatSession::currentNoteChip(bool prefixEmptyBody) const {
    const QString title = noteTitle();
    const QString body = noteContent();
    ContextChip c{ContextChipType::currentNote, title.isEmpty() ? currentNoteFallbackLabel() : title, body};
    if (!title.isEmpty() && (prefixEmptyBody || !body.isEmpty()))
        c.content = QStringLiteral("Title: ") + title + QStringLiteral("\n\n") + body;
    return c;
}

std::optional<ContextChip> ChatSession::createChip(ContextChipType type) const {
    switch (type) {
    case ContextChipType::currentNote: return currentNoteChip(true);
    case ContextChipType::selection: return ContextChip{type, selectionLabel(), selectedText()};
    case ContextChipType::allNotes: return ContextChip{type, allNotesLabel(), QString()};
    case ContextChipType::tag:
    case ContextChipType::specificNote: return std::nullopt;
    }
    return std::nullopt;
}

bool ChatSession::hasChip(ContextChipType type) const { return chip(type).has_value(); }

std::optional<ContextChip> ChatSession::chip(ContextChipType type) const {
    for (const ContextChip& c : chips)
        if (c.type == type) return c;
    return std::nullopt;
}

bool ChatSession::toggleChip(ContextChipType type) {
    if (hasChip(type)) return removeChip(type);
    const std::optional<ContextChip> made = createChip(type);
    return made ? addChip(*made) : false;
}

bool ChatSession::addChip(ContextChip chip) {
    chips.removeIf([&](const ContextChip& c) { return c.type == chip.type; });
    chips.append(std::move(chip));
    return true;
}

bool ChatSession::removeChip(ContextChipType type) {
    chips.removeIf([&](const ContextChip& c) { return c.type == type; });
    return true;
}

bool ChatSession::refreshCurrentNoteChip() {
    for (ContextChip& c : chips) {
        if (c.type != ContextChipType::currentNote) continue;
        ContextChip fresh = currentNoteChip(false);
        if (fresh == c) return false;
        c = std::move(fresh);
        return true;
    }
    return false;
}

bool ChatSession::refreshSelectionChip() {
    for (ContextChip& c : chips) {
        if (c.type != ContextChipType::selection) continue;
        const QString live = selectedText();
        if (live.isEmpty() || live == c.content) return false;
        c = ContextChip{ContextChipType::selection, selectionLabel(), live};
        return true;
    }
    return false;
}

QList<ContextChip> ChatSession::snapshotChips() const {
    QList<ContextChip> out;
    for (const ContextChip& c : chips) {
        if (c.type == ContextChipType::currentNote) {
            out.append(currentNoteChip(true));
        } else if (c.type == ContextChipType::selection) {
            const QString text = c.content.isEmpty() ? selectedText() : c.content;
            if (!text.isEmpty()) out.append(ContextChip{ContextChipType::selection, selectionLabel(), text});
        } else {
            out.append(c);
        }
    }
    return out;
}

std::vector<AiMessage> ChatSession::aiHistory() const {
    std::vector<AiMessage> out;
    const qsizetype from = std::max<qsizetype>(0, messages.size() - chat_prompts::kHistoryWindow);
    for (qsizetype i = from; i < messages.size() - 1; ++i) {
        const ChatMessage& m = messages[i];
        if (m.role == ChatMessageRole::system) continue;
        out.push_back(AiMessage{m.role == ChatMessageRole::user ? QStringLiteral("user") : QStringLiteral("assistant"), m.content});
    }
    return out;
}

json::Array ChatSession::agentHistory() const {
    json::Array out;
    const qsizetype from = std::max<qsizetype>(0, messages.size() - chat_prompts::kHistoryWindow);
    for (qsizetype i = from; i < messages.size() - 1; ++i) {
        const ChatMessage& m = messages[i];
        if (m.role == ChatMessageRole::system || m.messageType == ChatMessageType::toolCall ||
            m.messageType == ChatMessageType::toolResult || m.messageType == ChatMessageType::actionApproval)
            continue;
        out.push_back(json::Object{{"role", m.role == ChatMessageRole::user ? "user" : "assistant"},
                                   {"content", json::str(m.content)}});
    }
    return out;
}

}  // namespace skerrow
