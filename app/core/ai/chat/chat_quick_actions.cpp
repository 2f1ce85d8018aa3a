// The quick actions and templates of the chat controller: one-click requests about the open
// note (writing help, extraction, title, tag and related-note proposals, the reminder
// assistants) and the reorganisation of the note by an AI template.

#include "core/ai/chat/ai_chat_controller.h"

#include "config/s.h"
#include "core/ai/writing/ai_extraction_service.h"
#include "core/ai/ai_service.h"
#include "core/ai/writing/ai_writing_service.h"
#include "core/ai/chat/chat_prompts.h"
#include "core/ai/chat/chat_vault.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QPointer>

namespace skerrow {

namespace {

// As many as the note's related-notes panel lists.
constexpr int kRelatedNotes = 5;

const QStringList kNoteLevel{QStringLiteral("continueWriting"), QStringLiteral("extractKeyPoints"),
                             QStringLiteral("extractActionItems"), QStringLiteral("summarize")};

QString sanitized(const std::exception& e) { return AiService::sanitizeError(errorText(e)); }

QString analyzing() { return localized(QStringLiteral("Analyzing note content…"), QStringLiteral("正在分析笔记内容…")); }

}  // namespace

bool AiChatController::isCjkDominant(const QString& text) { return chat_prompts::isCjkDominant(text); }

bool AiChatController::isCjkLocale() const { return chat_prompts::isCjkNote(session_.noteContent()); }

QCoro::Task<void> AiChatController::sendQuickAction(QString id, std::optional<QString> preSelectedText,
                                                    std::optional<QString> targetLanguage) {
    if (disposed_) co_return;
    if (!ai_.isConfigured()) {
        addErrorMessage(chat_prompts::notAvailable());
        co_return;
    }
    if (session_.isStreaming) finishCurrentStream();
    const QString note = session_.noteContent();
    QString selection = preSelectedText.value_or(session_.selectedText());
    if (selection.isEmpty())
        if (const std::optional<ContextChip> chip = session_.chip(ContextChipType::selection); chip && !chip->content.isEmpty())
            selection = chip->content;
    const QString title = session_.noteTitle();
    const QString noteId = session_.noteId();

    if (id == QLatin1String("template")) co_return;
    if (id == QLatin1String("reminderAssistant") || id == QLatin1String("organizeReminders")) {
        sendReminderAction(id);
        co_return;
    }
    if (id == QLatin1String("findRelatedNotes")) {
        co_await sendRelatedNotesAction();
        co_return;
    }
    if (id == QLatin1String("suggestTags")) {
        co_await sendTagSuggestionAction();
        co_return;
    }
    if (id == QLatin1String("suggestTitle")) {
        co_await sendTitleSuggestionAction();
        co_return;
    }
    const bool rewriteLike = id == QLatin1String("rewrite") || id == QLatin1String("translate");
    if (rewriteLike && selection.isEmpty()) {
        addErrorMessage(localized(QStringLiteral("Please select text first"), QStringLiteral("请先选中文本")));
        co_return;
    }
    const bool noteLevel = kNoteLevel.contains(id);
    if (noteLevel && session_.hasChip(ContextChipType::allNotes)) {
        co_await sendWithRag(chat_prompts::allNotesQuestion(id));
        co_return;
    }
    QString working = note;
    if (noteLevel && !selection.isEmpty() && id != QLatin1String("continueWriting")) working = selection;
    if (noteLevel && working.trimmed().isEmpty()) {
        addErrorMessage(localized(QStringLiteral("No note content available"), QStringLiteral("没有可用的笔记内容")));
        co_return;
    }
    ChatMessage user(chat_prompts::shownText(rewriteLike ? selection : working), {}, ChatMessageRole::user);
    user.actionType = id;
    user.contextChips = session_.snapshotChips();
    session_.append(std::move(user));
    notify();
    const QString placeholder = appendPlaceholder();
    startWritingAction(id, working, selection, noteId, title, std::move(targetLanguage), placeholder);
}

void AiChatController::startWritingAction(const QString& id, const QString& working, const QString& selection,
                                          const QString& noteId, const QString& title,
                                          std::optional<QString> targetLanguage, const QString& placeholder) {
    try {
        std::optional<AiWritingAction> writing;
        if (id == QLatin1String("continueWriting")) writing = AiWritingAction::continueWriting;
        else if (id == QLatin1String("rewrite")) writing = AiWritingAction::rewrite;
        else if (id == QLatin1String("summarize")) writing = AiWritingAction::summarize;
        else if (id == QLatin1String("explain")) writing = AiWritingAction::explain;
        else if (id == QLatin1String("translate")) writing = AiWritingAction::translate;
        if (writing) {
            AiWritingOptions options;
            if (*writing == AiWritingAction::translate) {
                const std::optional<AiTranslateLanguage> lang =
                    targetLanguage ? AiWritingService::langFromCode(*targetLanguage) : std::nullopt;
                options.targetLanguage = lang.value_or(AiTranslateLanguage::english);
            }
            const bool onSelection = *writing == AiWritingAction::rewrite || *writing == AiWritingAction::explain ||
                                     *writing == AiWritingAction::translate;
            const AiWritingHandle handle =
                AiWritingService::instance().request(*writing, noteId, title, onSelection ? selection : working, options);
            sender_.attach(handle.stream, placeholder, handle.jobId);
            return;
        }
        if (id == QLatin1String("extractKeyPoints") || id == QLatin1String("extractActionItems")) {
            const AiExtractionType kind =
                id == QLatin1String("extractKeyPoints") ? AiExtractionType::keyPoints : AiExtractionType::actionItems;
            const AiExtractionHandle handle = AiExtractionService::instance().extract(working, noteId, title, kind);
            sender_.attach(handle.stream, placeholder, handle.jobId);
            return;
        }
        // Any other id is an instruction of its own about the note.
        AiRequest request;
        request.systemPrompt = buildSystemPrompt(session_.snapshotChips());
        request.userPrompt = id + QStringLiteral("\n\n") + session_.noteContent();
        request.kind = QStringLiteral("chat_instruction");
        sender_.attach(ai_.completeStream(std::move(request)), placeholder);
    } catch (const std::exception& e) {
        failPlaceholder(placeholder, sanitized(e), false);
    }
}

QString AiChatController::beginActionAnswer(const QString& label, const QString& actionType, const QString& waiting,
                                            std::optional<ChatMessageType> answerType) {
    ChatMessage user(label, {}, ChatMessageRole::user);
    user.actionType = actionType;
    user.contextChips = session_.snapshotChips();
    session_.append(std::move(user));
    ChatMessage answer(waiting, {}, ChatMessageRole::assistant);
    answer.isStreaming = true;
    if (answerType) answer.messageType = *answerType;
    answer.actionType = actionType;
    const QString answerId = session_.append(std::move(answer));
    session_.isStreaming = true;
    notify();
    return answerId;
}

QCoro::Task<void> AiChatController::sendTitleSuggestionAction() {
    const QString note = session_.noteContent();
    const QString title = session_.noteTitle();
    if (note.size() < 20) {
        addErrorMessage(localized(QStringLiteral("Not enough content to suggest a title"), QStringLiteral("笔记内容不足，无法建议标题")));
        co_return;
    }
    const QString answerId = beginActionAnswer(localized(QStringLiteral("Improve Title"), QStringLiteral("优化标题")),
                                               QStringLiteral("suggestTitle"), analyzing());
    AiRequest request;
    request.systemPrompt = chat_prompts::titleSystemPrompt(chat_prompts::isCjkDominant(note), title);
    request.userPrompt = chat_prompts::titlePrompt(note);
    request.temperature = 0.3;
    request.maxOutputTokens = 512;
    request.kind = QStringLiteral("chat_title");
    const QPointer<AiChatController> self(this);
    QString content;
    QString failure;
    try {
        QCoro::Task<AiResult> asking = ai_.complete(std::move(request));
        const AiResult result = co_await std::move(asking);
        content = result.content;
    } catch (const std::exception& e) {
        failure = sanitized(e);
    }
    if (!self || disposed_) co_return;
    if (ChatMessage* m = session_.find(answerId)) {
        m->isStreaming = false;
        if (!failure.isEmpty()) {
            m->content = failure;
            m->hasError = true;
        } else {
            const QList<chat_prompts::TitleSuggestion> found = chat_prompts::parseTitleSuggestions(content);
            m->content = chat_prompts::titleAnswer(found);
            if (!found.isEmpty()) {
                m->messageType = ChatMessageType::titleSuggestion;
                QStringList titles;
                for (const chat_prompts::TitleSuggestion& s : found) titles << s.title;
                pendingTitles_.insert(answerId, titles);
            }
        }
    }
    session_.isStreaming = false;
    notify();
}

QCoro::Task<void> AiChatController::sendTagSuggestionAction() {
    const QString note = session_.noteContent();
    const QString title = session_.noteTitle();
    const QString noteId = session_.noteId();
    const QStringList tags = hooks.getNoteTags ? hooks.getNoteTags() : QStringList();
    if (note.size() < 20 && title.size() < 5) {
        addErrorMessage(localized(QStringLiteral("Not enough content to suggest tags"), QStringLiteral("笔记内容不足，无法推荐标签")));
        co_return;
    }
    const QString answerId = beginActionAnswer(localized(QStringLiteral("Suggest Tags"), QStringLiteral("推荐标签")),
                                               QStringLiteral("suggestTags"), analyzing());
    const QPointer<AiChatController> self(this);
    QList<TagRecommendation> found;
    QString failure;
    try {
        if (const std::shared_ptr<AiVault> door = vault) {
            QCoro::Task<QList<TagRecommendation>> asking = door->tagRecommendations(note, tags, noteId, title);
            found = co_await std::move(asking);
        }
    } catch (const std::exception& e) {
        failure = sanitized(e);
    }
    if (!self || disposed_) co_return;
    if (ChatMessage* m = session_.find(answerId)) {
        m->isStreaming = false;
        if (!failure.isEmpty()) {
            m->content = failure;
            m->hasError = true;
        } else {
            m->content = chat_prompts::tagAnswer(found);
            if (!found.isEmpty()) {
                m->messageType = ChatMessageType::tagSuggestion;
                pendingTags_.insert(answerId, found.mid(0, chat_prompts::kMaxTagRows));
            }
        }
    }
    session_.isStreaming = false;
    notify();
}

QCoro::Task<void> AiChatController::sendRelatedNotesAction() {
    const QString none = localized(QStringLiteral("Click refresh to find related notes"), QStringLiteral("点击刷新按钮查找相关笔记"));
    const std::shared_ptr<AiVault> door = vault;
    if (!door) {
        addErrorMessage(none);
        co_return;
    }
    const QString answerId =
        beginActionAnswer(localized(QStringLiteral("Find related notes"), QStringLiteral("查找相关笔记")),
                          QStringLiteral("findRelatedNotes"),
                          localized(QStringLiteral("Find related notes..."), QStringLiteral("查找相关笔记...")),
                          ChatMessageType::relatedNotes);
    const QPointer<AiChatController> self(this);
    std::vector<RelatedNote> pairs;
    QString failure;
    try {
        const QString openId = session_.noteId();
        if (!openId.isEmpty()) {
            QCoro::Task<std::optional<std::vector<RelatedNote>>> asking = door->relatedNotes(openId, kRelatedNotes);
            const std::optional<std::vector<RelatedNote>> found = co_await std::move(asking);
            // A note under its own password, or one in the trash, is never named.
            if (found)
                for (const RelatedNote& r : *found)
                    if (!door->hasOwnPassword(r.noteId) && door->noteUpdatedAt(r.noteId)) pairs.push_back(r);
        }
    } catch (const std::exception& e) {
        failure = sanitized(e);
    }
    if (!self || disposed_) co_return;
    if (ChatMessage* m = session_.find(answerId)) {
        m->isStreaming = false;
        if (!failure.isEmpty()) {
            m->content = failure;
            m->hasError = true;
        } else if (pairs.empty()) {
            m->content = none;
            m->messageType = ChatMessageType::normal;
        } else {
            QHash<QString, QString> titles;
            for (const std::shared_ptr<NoteEntry>& e : chatNotesOf(door.get()))
                if (e) titles.insert(e->id(), e->title());
            QList<RelatedNoteView> rows;
            for (const RelatedNote& r : pairs) rows.append(RelatedNoteView{r.noteId, titles.value(r.noteId, r.noteId), r.score});
            m->content = chat_prompts::relatedAnswer(rows);
            m->relatedNotes = rows;
        }
    }
    session_.isStreaming = false;
    notify();
}

void AiChatController::sendReminderAction(const QString& id) {
    const QString reminders = vault ? chatReminderContext(*vault, Clock::current().nowMs()) : QString();
    if (reminders.isEmpty()) {
        addErrorMessage(QStringLiteral("No reminders available."));
        return;
    }
    const QString text = chat_prompts::reminderUserText(id, isCjkLocale());
    ChatMessage user(text, {}, ChatMessageRole::user);
    user.actionType = id;
    user.contextChips = session_.snapshotChips();
    session_.append(std::move(user));
    notify();
    const QString placeholder = appendPlaceholder();
    AiRequest request;
    request.systemPrompt = chat_prompts::reminderSystemPrompt(id, reminders);
    request.userPrompt = text;
    request.history = session_.aiHistory();
    request.kind = QStringLiteral("chat_reminders");
    try {
        sender_.attach(ai_.completeStream(std::move(request)), placeholder);
    } catch (const std::exception& e) {
        failPlaceholder(placeholder, sanitized(e), false);
    }
}

std::optional<QStringList> AiChatController::getPendingTitleSuggestions(const QString& messageId) const {
    if (!pendingTitles_.contains(messageId)) return std::nullopt;
    return pendingTitles_.value(messageId);
}

std::optional<QList<TagRecommendation>> AiChatController::getPendingTagRecommendations(const QString& messageId) const {
    if (!pendingTags_.contains(messageId)) return std::nullopt;
    return pendingTags_.value(messageId);
}

void AiChatController::applyTitleFromChat(const QString& title) {
    if (hooks.onApplyTitle) hooks.onApplyTitle(title);
    notify();
}

void AiChatController::confirmTagFromChat(const QString& messageId, const QString& tagId) {
    if (hooks.onAddTag) hooks.onAddTag(tagId);
    if (auto it = pendingTags_.find(messageId); it != pendingTags_.end()) {
        it->removeIf([&](const TagRecommendation& r) { return r.tagId == tagId; });
        if (it->isEmpty()) pendingTags_.erase(it);
    }
    notify();
}

void AiChatController::rejectTagFromChat(const QString& messageId, const QString& tagId) {
    if (vault) vault->rejectTagSuggestion(session_.noteId(), tagId);
    if (auto it = pendingTags_.find(messageId); it != pendingTags_.end()) {
        it->removeIf([&](const TagRecommendation& r) { return r.tagId == tagId; });
        if (it->isEmpty()) pendingTags_.erase(it);
    }
    notify();
}

// ---- templates ----

void AiChatController::exitTemplateMode() {
    templateMode_ = false;
    templateOriginal_.clear();
    templateNoteId_.clear();
}

void AiChatController::showTemplatePicker() {
    const auto isPicker = [](const ChatMessage& m) { return m.messageType == ChatMessageType::templatePicker; };
    const bool shown = std::any_of(session_.messages.cbegin(), session_.messages.cend(), isPicker);
    if (templateMode_) {
        exitTemplateMode();
        session_.messages.removeIf(isPicker);
    } else if (shown) {
        session_.messages.removeIf(isPicker);
    } else {
        ChatMessage picker({}, {}, ChatMessageRole::system);
        picker.messageType = ChatMessageType::templatePicker;
        session_.append(std::move(picker));
    }
    notify();
}

void AiChatController::applyTemplate(const AiTemplate& t) {
    if (disposed_) return;
    if (!ai_.isConfigured()) {
        addErrorMessage(chat_prompts::notAvailable());
        return;
    }
    if (session_.isStreaming) finishCurrentStream();
    templateMode_ = true;
    templateOriginal_ = session_.noteContent();
    // The answer belongs to this note: once another one shows, it is offered for insertion only.
    templateNoteId_ = session_.noteId();
    session_.messages.removeIf([](const ChatMessage& m) { return m.messageType == ChatMessageType::templatePicker; });
    if (!session_.hasChip(ContextChipType::currentNote)) session_.toggleChip(ContextChipType::currentNote);
    const QList<ContextChip> snapshot = session_.snapshotChips();
    const bool cjk = isCjkLocale();
    ChatMessage user(chat_prompts::templateUserText(t, cjk), {}, ChatMessageRole::user);
    user.actionType = QStringLiteral("template_apply");
    user.contextChips = snapshot;
    session_.append(std::move(user));
    notify();
    const QString placeholder = appendPlaceholder(QStringLiteral("template_apply"));
    AiRequest request;
    request.systemPrompt = chat_prompts::templateSystemPrompt(t, session_.noteTitle(), templateOriginal_, contextCharLimit);
    request.userPrompt = chat_prompts::templatePrompt(!templateOriginal_.isEmpty(), cjk);
    request.kind = QStringLiteral("chat_template");
    try {
        sender_.attach(ai_.completeStream(std::move(request)), placeholder);
    } catch (const std::exception& e) {
        failPlaceholder(placeholder, sanitized(e), false);
    }
}

bool AiChatController::canApplyTemplateAnswer(const QString& messageId) const {
    if (!templateMode_ || templateNoteId_ != session_.noteId()) return false;
    for (const ChatMessage& m : session_.messages)
        if (m.id == messageId)
            return m.role == ChatMessageRole::assistant && !m.isStreaming && !m.hasError &&
                   m.actionType == QStringLiteral("template_apply") && !m.content.trimmed().isEmpty();
    return false;
}

bool AiChatController::applyTemplateAnswer(const QString& messageId) {
    if (templateMode_ && templateNoteId_ != session_.noteId()) {
        exitTemplateMode();
        notify();
        return false;
    }
    if (!canApplyTemplateAnswer(messageId) || !hooks.onApplyTemplate) return false;
    const ChatMessage* m = session_.find(messageId);
    hooks.onApplyTemplate(m->content, templateOriginal_);
    exitTemplateMode();
    notify();
    return true;
}

}  // namespace skerrow
