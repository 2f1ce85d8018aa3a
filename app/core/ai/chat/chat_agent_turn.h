#pragma once

// The chat's side of one agent turn: each event of the orchestrator becomes one message, an
// approval card answers only the call it shows while that call still waits, and a turn ended
// from the chat (Stop, clearing, disposal, a newer turn) is cancelled in the orchestrator (a
// pending approval answered no) and closes with a notice instead of running on.

#include "core/ai/agent/agent_orchestrator.h"
#include "core/ai/chat/chat_session.h"
#include "utils/app_api.h"

#include <functional>

namespace skerrow {

class SKERROW_APP_API ChatAgentTurn {
public:
    ChatAgentTurn(ChatSession& session, std::function<void()> notify) : session_(session), notify_(std::move(notify)) {}

    // The message of one event; none for thinking.
    static std::optional<ChatMessage> messageFor(const AgentEvent& event);

    // A new turn: the one before is ended first. Gives the turn's number.
    quint64 begin(AgentOrchestrator* agent);
    bool isCurrent(quint64 turn) const { return running_ && turn == serial_; }
    bool running() const { return running_; }
    // Adds the event's message (and notifies) for the current turn; a card keeps its call.
    void handle(quint64 turn, const AgentEvent& event);
    // The turn's events are over: a turn the chat ended gets its notice. Whether it was current.
    bool end(quint64 turn);
    // Ends the running turn from the chat: the orchestrator cancelled, a pending approval no;
    // with notice, its end adds the stopped notice.
    void cancel(AgentOrchestrator* agent, bool notice);

    // The card's answer: only while its own call is the one waiting.
    bool resolve(AgentOrchestrator* agent, const QString& cardId, bool approved);
    // The card whose call waits for an answer now; empty when none.
    QString pendingCard(const AgentOrchestrator* agent) const;

    static QString stoppedNotice();
    // A call's name as the panel shows it: the built-ins' Chinese names in Chinese, else the name.
    static QString toolLabel(const QString& name);

    // The result card of the newest call the executor can still undo (its stack in the same
    // order, the same 20 kept); empty when none of this chat's.
    QString undoCard() const { return undoCards_.isEmpty() ? QString() : undoCards_.last(); }
    // The newest card, taken as its undo runs (the executor uses its payload up either way).
    QString takeUndoCard() { return undoCards_.isEmpty() ? QString() : undoCards_.takeLast(); }
    // A new executor holds none of the earlier calls.
    void forgetUndoCards() { undoCards_.clear(); }

private:
    ChatSession& session_;
    std::function<void()> notify_;
    quint64 serial_ = 0;
    bool running_ = false;
    // Turns the chat ended, by number: their end adds the notice.
    QList<quint64> ended_;
    QString pendingCard_;
    quint64 pendingTurn_ = 0;
    QStringList undoCards_;
};

}  // namespace skerrow
