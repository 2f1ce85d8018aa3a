#include "core/ai/chat/ai_chat_controller.h"

#include "core/ai/ai_service.h"
#include "core/ai/chat/chat_prompts.h"
#include "core/ai/chat/chat_vault.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QPointer>
#include <algorithm>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("AiChat");

QString sanitized(const std::exception& e) { return AiService::sanitizeError(errorText(e)); }

}  // namespace

AiChatController::AiChatController(AiService& ai, QObject* parent)
    : QObject(parent), ai_(ai), session_(hooks), sender_(session_, [this] { notify(); }), agentTurn_(session_, [this] { notify(); }) {}

AiChatController::~AiChatController() {
    disposed_ = true;
    agentTurn_.cancel(agent_.get(), false);
    agentTurn_.forgetUndoCards();
    agent_.reset();
    sender_.finishCurrent();
    hooks = {};
}

void AiChatController::notify() {
    if (!disposed_) emit changed();
}

// ---- conversation ----

void AiChatController::addMessage(ChatMessage message) {
    if (message.id.isEmpty()) message.id = session_.nextId();
    session_.messages.append(std::move(message));
    notify();
}

QList<ChatMessage> AiChatController::takeMessages() {
    QList<ChatMessage> out = std::move(session_.messages);
    session_.messages.clear();
    notify();
    return out;
}

void AiChatController::setMessages(QList<ChatMessage> messages) {
    session_.takeOver(std::move(messages));
    notify();
}

void AiChatController::clearHistory() {
    // A card that leaves the list can no longer be answered: its turn ends here.
    agentTurn_.cancel(agent_.get(), false);
    session_.messages.clear();
    exitTemplateMode();
    notify();
}

void AiChatController::dispose() {
    if (disposed_) return;
    sender_.finishCurrent();
    agentTurn_.cancel(agent_.get(), false);
    agentTurn_.forgetUndoCards();
    agent_.reset();
    executor_.reset();
    registry_.reset();
    toolCalling_ = false;
    const bool shown = hooks.isShownInOverlay && hooks.isShownInOverlay();
    if (!shown) session_.messages.clear();
    session_.chips.clear();
    session_.isStreaming = false;
    exitTemplateMode();
    pendingTitles_.clear();
    pendingTags_.clear();
    hooks = {};
    workspace = {};
    actionServices.reset();
    vault.reset();
    isNoteLocked = {};
    disposed_ = true;
}

void AiChatController::addErrorMessage(const QString& text) {
    ChatMessage m({}, {}, ChatMessageRole::assistant);
    m.hasError = true;
    m.errorMessage = text;
    session_.append(std::move(m));
    notify();
}

QString AiChatController::appendPlaceholder(std::optional<QString> actionType) {
    ChatMessage m({}, {}, ChatMessageRole::assistant);
    m.isStreaming = true;
    m.actionType = std::move(actionType);
    const QString id = session_.append(std::move(m));
    notify();
    return id;
}

void AiChatController::failPlaceholder(const QString& id, const QString& error, bool asContent) {
    if (ChatMessage* m = session_.find(id)) {
        m->isStreaming = false;
        m->hasError = true;
        if (asContent) m->content = error;
        else m->errorMessage = error;
    }
    notify();
}

// ---- chips ----

void AiChatController::toggleChip(ContextChipType type) {
    if (session_.toggleChip(type)) notify();
}

void AiChatController::addChip(ContextChip chip) {
    session_.addChip(std::move(chip));
    notify();
}

void AiChatController::removeChip(ContextChipType type) {
    session_.removeChip(type);
    notify();
}

void AiChatController::refreshCurrentNoteChip() {
    if (session_.refreshCurrentNoteChip()) notify();
}

void AiChatController::refreshSelectionChip() {
    if (session_.refreshSelectionChip()) notify();
}

void AiChatController::noteSwitched() {
    const bool hadNote = session_.hasChip(ContextChipType::currentNote);
    session_.chips.clear();
    if (hadNote) {
        const QString title = session_.noteTitle();
        session_.chips.append(ContextChip{ContextChipType::currentNote,
                                          title.isEmpty() ? ChatSession::currentNoteFallbackLabel() : title, QString()});
    }
    exitTemplateMode();
    notify();
}

void AiChatController::setRagTopK(int k) {
    ragTopK_ = std::clamp(k, 1, 50);
    if (hooks.onRagTopKChanged) hooks.onRagTopKChanged(ragTopK_);
    notify();
}

// ---- sending and streaming ----

QString AiChatController::buildSystemPrompt(const QList<ContextChip>& snapshot) const {
    return chat_prompts::systemPrompt(snapshot, session_.noteTitle(), contextCharLimit);
}

QString AiChatController::attachStream(std::shared_ptr<AiTextStream> stream, QString placeholderId, QString jobId) {
    sender_.attach(std::move(stream), placeholderId, jobId);
    return placeholderId;
}

QCoro::Task<void> AiChatController::sendMessage(QString text) {
    if (disposed_ || text.trimmed().isEmpty()) co_return;
    if (canUseToolCalling()) {
        co_await sendMessageWithTools(std::move(text));
        co_return;
    }
    if (!ai_.isConfigured()) {
        addErrorMessage(chat_prompts::notAvailable());
        co_return;
    }
    if (session_.isStreaming) finishCurrentStream();
    const QList<ContextChip> snapshot = session_.snapshotChips();
    bool withNote = false;
    for (const ContextChip& c : snapshot)
        if (c.type == ContextChipType::currentNote && !c.content.isEmpty()) withNote = true;
    QStringList images;
    if (withNote && hooks.getImageDataUrls) {
        const QPointer<AiChatController> self(this);
        try {
            QCoro::Task<QStringList> reading = hooks.getImageDataUrls();
            images = co_await std::move(reading);
        } catch (const std::exception& e) {
            // The question goes without its images.
            log::info(kTag, QStringLiteral("note images not read: ") + AiService::sanitizeError(errorText(e)));
            images.clear();
        }
        if (!self || disposed_) co_return;
    }
    ChatMessage user(text, {}, ChatMessageRole::user);
    user.contextChips = snapshot;
    session_.append(std::move(user));
    notify();
    AiRequest request;
    request.systemPrompt = buildSystemPrompt(snapshot);
    request.userPrompt = text;
    request.history = session_.aiHistory();
    request.images = images;
    request.kind = QStringLiteral("chat");
    try {
        std::shared_ptr<AiTextStream> stream = ai_.completeStream(std::move(request));
        const QString placeholder = appendPlaceholder();
        sender_.attach(std::move(stream), placeholder);
    } catch (const std::exception& e) {
        addErrorMessage(sanitized(e));
    }
}

void AiChatController::stopStreaming() {
    // The agent goes no further after Stop: its pending approval is answered no.
    agentTurn_.cancel(agent_.get(), true);
    sender_.stop();
}

QCoro::Task<void> AiChatController::sendWithRag(QString question) {
    if (disposed_ || question.trimmed().isEmpty()) co_return;
    // Lengths and counts only: the question and the notes stay out of the log.
    log::info(kTag, QStringLiteral("sendWithRag called, question length=%1").arg(question.size()));
    if (session_.isStreaming) finishCurrentStream();
    const QList<std::shared_ptr<NoteEntry>> notes = chatNotesOf(vault.get());
    const std::shared_ptr<RagSearch> search = vault ? chatRagSearch(vault) : nullptr;
    const bool available = RagService::isAvailable(search.get());
    log::info(kTag, QStringLiteral("noteMap: %1, ragAvailable=%2")
                        .arg(vault ? QStringLiteral("%1 notes").arg(notes.size()) : QStringLiteral("null"))
                        .arg(available ? QStringLiteral("true") : QStringLiteral("false")));
    if (!available || notes.isEmpty()) {
        log::info(kTag, QStringLiteral("→ fallback to _sendWithNotesSummary"));
        co_await sendWithNotesSummary(std::move(question), notes);
        co_return;
    }
    const QPointer<AiChatController> self(this);
    const RagNotes ragNotes = chatRagNotes(vault);
    std::vector<RagSource> sources;
    try {
        QCoro::Task<std::vector<RagSource>> retrieving = RagService::retrieveSources(question, search, ragNotes, ragTopK_);
        sources = co_await std::move(retrieving);
    } catch (const std::exception& e) {
        if (!self || disposed_) co_return;
        const QString error = sanitized(e);
        log::info(kTag, QStringLiteral("sendWithRag error: ") + error);
        addErrorMessage(error);
        co_return;
    }
    if (!self || disposed_) co_return;
    log::info(kTag, QStringLiteral("RAG retrieved %1 sources").arg(sources.size()));
    if (sources.empty()) {
        log::info(kTag, QStringLiteral("RAG found 0 sources → fallback to summaries"));
        co_await sendWithNotesSummary(std::move(question), notes);
        co_return;
    }
    if (session_.isStreaming) finishCurrentStream();
    ChatMessage user(question, {}, ChatMessageRole::user);
    user.contextChips = session_.snapshotChips();
    session_.append(std::move(user));
    notify();
    try {
        std::shared_ptr<AiTextStream> stream = RagService::askStream(question, sources);
        const QString placeholder = appendPlaceholder();
        sender_.attach(std::move(stream), placeholder);
    } catch (const std::exception& e) {
        const QString error = sanitized(e);
        log::info(kTag, QStringLiteral("sendWithRag error: ") + error);
        addErrorMessage(error);
    }
}

QCoro::Task<void> AiChatController::sendWithNotesSummary(QString question, QList<std::shared_ptr<NoteEntry>> notes) {
    log::info(kTag, QStringLiteral("_sendWithNotesSummary called, noteMap=%1").arg(notes.size()));
    if (!ai_.isConfigured()) {
        log::info(kTag, QStringLiteral("AI not available!"));
        addErrorMessage(chat_prompts::notAvailable());
        co_return;
    }
    ChatMessage user(question, {}, ChatMessageRole::user);
    user.contextChips = session_.snapshotChips();
    session_.append(std::move(user));
    notify();
    std::vector<AiMessage> history = session_.aiHistory();
    // Copies of the entries (their texts are shared, not copied) for the worker. A masked note
    // and one with its own password give their title only, as the pane's guard does; the open
    // note gives its live text through the guarded hook.
    const QString openId = session_.noteId();
    QList<chat_prompts::LibraryNote> library;
    library.reserve(notes.size());
    for (const std::shared_ptr<NoteEntry>& e : notes) {
        if (!e) continue;
        chat_prompts::LibraryNote n{e->id(), e->title(), QString()};
        if (!openId.isEmpty() && n.id == openId) n.body = session_.noteContent();
        else if (!e->masked && !e->meta.hasNp) n.body = e->text;
        library.append(std::move(n));
    }
    const QPointer<AiChatController> self(this);
    QCoro::Task<QString> building = runInWorker([library = std::move(library)] { return chat_prompts::notesLibraryPrompt(library); });
    QString systemPrompt = co_await std::move(building);
    if (!self || disposed_) co_return;
    log::info(kTag, QStringLiteral("systemPrompt length=%1, history=%2").arg(systemPrompt.size()).arg(history.size()));
    if (session_.isStreaming) finishCurrentStream();
    AiRequest request;
    request.systemPrompt = std::move(systemPrompt);
    request.userPrompt = question;
    request.history = std::move(history);
    request.kind = QStringLiteral("chat_notes");
    try {
        std::shared_ptr<AiTextStream> stream = ai_.completeStream(std::move(request));
        log::info(kTag, QStringLiteral("completeStream returned successfully"));
        const QString placeholder = appendPlaceholder();
        sender_.attach(std::move(stream), placeholder);
    } catch (const std::exception& e) {
        const QString error = sanitized(e);
        log::info(kTag, QStringLiteral("completeStream catch: ") + error);
        addErrorMessage(error);
    }
}

// ---- agent mode ----

bool AiChatController::canUseToolCalling() const {
    return toolCalling_ && agent_ && registry_ && ai_.isConfigured();
}

void AiChatController::initToolCalling(std::shared_ptr<const ToolCallingAdapter> adapter,
                                       std::shared_ptr<ActionRegistry> registry, QString vaultFolder) {
    agentTurn_.cancel(agent_.get(), false);
    agentTurn_.forgetUndoCards();
    agent_.reset();
    registry_ = registry ? std::move(registry) : std::make_shared<ActionRegistry>();
    executor_ = std::make_shared<ActionExecutor>(
        std::make_shared<AuditLogger>(&AiService::sanitizeError, std::move(vaultFolder)), registry_);
    // Read at each call, so the pane may set or change it after.
    executor_->setNoteLockCheck([self = QPointer<AiChatController>(this)](const QString& id) {
        return self && self->isNoteLocked && self->isNoteLocked(id);
    });
    agent_ = std::make_unique<AgentOrchestrator>(executor_, adapter ? std::move(adapter) : toolCallingAdapterFor({}));
}

WorkspaceContext AiChatController::workspaceContext() const {
    WorkspaceContext context;
    const QString id = session_.noteId();
    if (!id.isEmpty()) context.currentNoteId = id;
    const QString title = session_.noteTitle();
    if (!title.isEmpty()) context.currentNoteTitle = title;
    QString selection = session_.selectedText();
    for (const ContextChip& c : session_.chips) {
        if (c.type == ContextChipType::currentNote && !c.content.isEmpty()) {
            QString body = session_.noteContent();
            if (body.isEmpty()) body = c.content;
            context.currentNoteContent = title.isEmpty() ? body : QStringLiteral("Title: ") + title + QStringLiteral("\n\n") + body;
        }
        if (c.type == ContextChipType::selection && selection.isEmpty()) selection = c.content;
    }
    if (!selection.isEmpty()) context.selectedText = selection;
    context.contextCharLimit = contextCharLimit;
    context.callbacks = workspace;
    context.vault = vault;
    context.services = actionServices;
    return context;
}

std::optional<QCoro::AsyncGenerator<AgentEvent>> AiChatController::runAgentTurn(const QString& userMessage) {
    if (!agent_ || !registry_) return std::nullopt;
    json::Array history;
    for (const ChatMessage& m : session_.messages) {
        if (m.role == ChatMessageRole::system) continue;
        history.push_back(json::Object{{"role", m.role == ChatMessageRole::user ? "user" : "assistant"},
                                       {"content", json::str(m.content)}});
    }
    return agent_->runTurn(registry_->aiVisibleActions(), workspaceContext(), std::move(history), maxToolRounds,
                           userMessage);
}

QCoro::Task<void> AiChatController::sendMessageWithTools(QString text) {
    if (session_.isStreaming) finishCurrentStream();
    ChatMessage user(text, {}, ChatMessageRole::user);
    user.contextChips = session_.snapshotChips();
    session_.append(std::move(user));
    session_.isStreaming = true;
    notify();
    json::Array history = session_.agentHistory();
    WorkspaceContext context = workspaceContext();
    const quint64 turn = agentTurn_.begin(agent_.get());
    log::info(kTag, QStringLiteral("agent turn %1 started, history=%2").arg(turn).arg(history.size()));
    const QPointer<AiChatController> self(this);
    QCoro::AsyncGenerator<AgentEvent> events =
        agent_->runTurn(registry_->aiVisibleActions(), std::move(context), std::move(history), maxToolRounds, text);
    try {
        auto it = co_await events.begin();
        while (self && it != events.end()) {
            agentTurn_.handle(turn, *it);
            co_await ++it;
        }
    } catch (const std::exception& e) {
        if (self && agentTurn_.isCurrent(turn)) addErrorMessage(sanitized(e));
    }
    if (!self) co_return;
    if (agentTurn_.end(turn)) session_.isStreaming = false;
    notify();
}

bool AiChatController::resolveApproval(const QString& cardId, bool approved) {
    return agentTurn_.resolve(agent_.get(), cardId, approved);
}

void AiChatController::cancelAgentTurn() {
    if (agentTurn_.running()) agentTurn_.cancel(agent_.get(), true);
    else if (agent_) agent_->cancel();
}

QCoro::Task<bool> AiChatController::undoLastAction() {
    // The executor is held for the undo: a set-up replaced meanwhile leaves it alive.
    const std::shared_ptr<ActionExecutor> executor = executor_;
    if (!executor) co_return false;
    const QPointer<AiChatController> self(this);
    // Only the undo of a card's own call marks it: set up again meanwhile, the cards are not it.
    const QString card = executor == executor_ ? agentTurn_.takeUndoCard() : QString();
    const bool undone = co_await executor->undoLastAction();
    if (!self) co_return undone;
    if (ChatMessage* m = card.isEmpty() ? nullptr : session_.find(card))
        m->undoState = undone ? ChatUndoState::undone : ChatUndoState::failed;
    if (undone || !card.isEmpty()) notify();
    co_return undone;
}

}  // namespace skerrow
