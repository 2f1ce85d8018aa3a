#include "ui/editor_pane/pane_ai.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/actions/builtin/action_services.h"
#include "core/actions/builtin/builtin_actions.h"
#include "core/ai/agent/system_prompt.h"
#include "core/ai/agent_api/input_sanitizer.h"
#include "core/ai/ai_service.h"
#include "core/canvas/ai_canvas_generation.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style_params.h"
#include "core/tags/tag_style_presets.h"
#include "services/notes/file_service.h"
#include "services/tabs/export_hooks.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_ai_decorations.h"
#include "ui/editor_pane/pane_ai_guard.h"
#include "ui/editor_pane/pane_meta.h"
#include "ui/editor_pane/pane_save_chain.h"
#include "widgets/ai/actions/action_result_renderer.h"
#include "widgets/ai/ai_chat_overlay_manager.h"
#include "widgets/ai/ai_popover.h"
#include "widgets/dialogs/dialog_service.h"

#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/owned_coroutine.h"

#include <QRegularExpression>
#include <QUuid>

namespace skerrow {

namespace {

QColor colorOf(const QString& hex, QColor fallback) {
    const QColor c(hex);
    return c.isValid() ? c : fallback;
}

}  // namespace

std::shared_ptr<const ActionServices> actionServicesFor(std::weak_ptr<VaultSession> session, std::function<void()> notesWritten) {
    auto services = std::make_shared<ActionServices>();
    services->materialIcons = [] { return TagIcon::availableIcons(); };
    services->exportFolder = [] { return tabs::downloadsFolder(); };
    services->aiConfigured = [] { return AiService::instance().isConfigured(); };
    services->aiComplete = ownedCoroutine([](ActionAiRequest asked) -> QCoro::Task<QString> {
        AiRequest request;
        request.systemPrompt = asked.systemPrompt;
        request.userPrompt = asked.userPrompt;
        request.temperature = asked.temperature;
        if (asked.maxTokens > 0) request.maxOutputTokens = asked.maxTokens;
        request.jsonResponse = asked.jsonMode;
        request.kind = asked.kind;
        QString failed;
        QString answer;
        try {
            const AiResult result = co_await AiService::instance().complete(std::move(request));
            answer = result.content;
        } catch (const std::exception& e) {
            failed = AiService::sanitizeError(errorText(e));
        }
        if (!failed.isEmpty()) throw AppError(ErrorCode::unavailable, failed);
        co_return answer;
    });
    services->wrapNoteContent = [](const QString& text) { return wrapNoteContent(text); };
    services->cleanTagName = [](const QString& name) { return InputSanitizer::sanitizeTagName(name); };
    services->readBoardAnswer = [](const QString& answer) -> std::optional<json::Object> {
        const std::optional<AiCanvasResult> graph = parseAiCanvasResponse(answer);
        if (!graph) return std::nullopt;
        json::Array nodes;
        json::Array edges;
        for (const AiCanvasNode& n : graph->nodes) nodes.push_back(json::Object{{"id", json::str(n.id)}, {"label", json::str(n.label)}});
        for (const AiCanvasEdge& e : graph->edges) {
            json::Object o{{"from", json::str(e.from)}, {"to", json::str(e.to)}};
            if (e.label) o["label"] = json::str(*e.label);
            edges.push_back(std::move(o));
        }
        return json::Object{{"nodes", std::move(nodes)}, {"edges", std::move(edges)}};
    };
    fillDecorationServices(*services, std::move(session));
    services->notesWritten = std::move(notesWritten);
    return services;
}

PaneAi::PaneAi(PaneState& state, PaneMeta& meta, PaneSaveChain& chain, Surface surface)
    : state_(state), meta_(meta), chain_(chain), surface_(std::move(surface)), chat_(std::make_unique<AiChatController>(AiService::instance())) {
    const std::weak_ptr<bool> alive = alive_;
    aiListener_ = AiService::instance().subscribeProviderChanged([this, alive] {
        if (!alive.expired()) followAi();
    });
}

PaneAi::~PaneAi() {
    AiService::instance().unsubscribeProviderChanged(aiListener_);
    stopHearingClosing();
    chat_->dispose();
    if (AiChatOverlayManager* overlay = AiChatOverlayManager::find(owner_.data()))
        if (overlay->activeController() == chat_.get()) overlay->updateController(nullptr);
}

void PaneAi::stopHearingClosing() {
    if (const std::shared_ptr<VaultSession> s = closingSession_.lock(); s && closingListener_)
        s->unsubscribeClosing(closingListener_);
    closingListener_ = 0;
    closingSession_.reset();
}

void PaneAi::setupAiChatCallbacks(QWidget* owner) {
    owner_ = owner;
    AiChatHooks& h = chat_->hooks;
    PaneState* st = &state_;
    auto may = [st] { return paneNoteMayReachAi(*st); };
    auto rich = [st] { return st->mounted && st->isWysiwyg() && st->controller && st->controller->isAttached(); };
    h.getNoteContent = [this, may] { return may() && surface_.noteText ? surface_.noteText() : QString(); };
    h.getSelectedText = [st, may, rich] { return may() && rich() ? st->controller->getSelectedTextMultiNode() : QString(); };
    h.getNoteTitle = [st, may] { return may() ? st->note->title() : QString(); };
    h.getNoteId = [st] { return st->noteId().toString(); };
    h.getHasSelection = [st, rich] { return rich() && st->controller->hasSelection(); };
    h.onInsertText = [st, rich](const QString& md) {
        if (rich() && !st->masked()) st->controller->insertMarkdownAtCursor(md);
    };
    // Replaces the selection as one undo step (at the caret without one).
    h.onReplaceSelection = [st, rich](const QString& md) {
        if (rich() && !st->masked()) st->controller->replaceSelectionWithMarkdown(md);
    };
    h.onSetTags = [this](const QStringList& tags) { meta_.applyTags(tags); };
    h.onSetTitle = [this](const QString& title) {
        if (surface_.syncTitle && state_.note && title != state_.note->title()) surface_.syncTitle(title);
    };
    h.onApplyTitle = [this](const QString& title) {
        if (!state_.note || state_.masked()) return;
        state_.note->meta.title = title;
        meta_.edited(true);
    };
    h.getNoteTags = [st] { return st->note ? st->note->tags(st->vault.tagNames()) : QStringList(); };
    h.onAddTag = [this](const QString& tagId) { addTag(tagId); };
    h.onApplyTemplate = [this](const QString& md, const QString& previous) { applyTemplateAnswer(md, previous); };
    h.onCreateNoteWithContent = [st](const QString& text) { st->host->createNoteWithContent(text); };
    h.onAppendToNote = [st](const QString& text) { st->host->appendToNote(text); };
    h.onSaveNote = [this] {
        chain_.triggerSettingsSave();
        state_.host->noteChanged();
    };
    h.getImageDataUrls = ownedCoroutine([this, may]() -> QCoro::Task<QStringList> {
        if (!may() || !state_.isWysiwyg() || !surface_.imageDataUrls) co_return QStringList();
        co_return co_await surface_.imageDataUrls();
    });
    h.getCanvasLabels = [st, may, rich] { return may() && rich() ? st->controller->getCanvasLabels() : QStringList(); };
    h.onAddCanvasData = [st, rich](const json::Object& data) {
        if (!rich() || st->masked()) return false;
        return st->controller->addAiCanvasData(data);
    };
    h.getTranslateTargetLang = [this] {
        const QString lang = current().aiTranslateTargetLang;
        return lang.isEmpty() ? QStringLiteral("en") : lang;
    };
    h.onTranslateTargetLangChanged = [this](const QString& code) {
        AppSettings s = current();
        s.aiTranslateTargetLang = code;
        if (surface_.settingsChanged) surface_.settingsChanged(s);
    };
    h.isGhostTextEnabled = [this] { return current().aiGhostTextEnabled; };
    h.isRagWritingEnabled = [this] { return current().aiRagWritingEnabled; };
    h.isTagAssistantEnabled = [this] { return current().tagAssistantEnabled; };
    h.onToggleGhostText = [this] {
        onAiPopoverSelected(QStringLiteral("toggleGhostText"));
        emit chat_->changed();
    };
    h.onToggleRagWriting = [this] {
        onAiPopoverSelected(QStringLiteral("toggleRag"));
        emit chat_->changed();
    };
    h.onToggleTagAssistant = [this] {
        onAiPopoverSelected(QStringLiteral("toggleTagAssistant"));
        emit chat_->changed();
    };
    // The stored top-K is set before its hook, so the first value is not written back.
    chat_->setRagTopK(int(current().aiRagTopK));
    h.onRagTopKChanged = [this](int k) {
        AppSettings s = current();
        s.aiRagTopK = k;
        if (surface_.settingsChanged) surface_.settingsChanged(s);
    };
    bindChatEngineHooks();

    followAi();
}

void PaneAi::followAi() {
    bindChatVault();
    const AppSettings s = current();
    chat_->maxToolRounds = int(s.aiMaxToolRounds);
    chat_->contextCharLimit = int(s.aiContextCharLimit);
    const bool wanted = s.aiToolCallingEnabled && AiService::instance().isConfigured() && owner_;
    VaultSession* session = state_.vault.session();
    const bool sameSession = session ? toolsSession_.lock().get() == session : toolsSession_.expired();
    const bool before = chat_->toolCallingEnabled();
    if (!wanted) {
        chat_->setToolCallingEnabled(false);
    } else if (toolsProvider_.isEmpty() || toolsProvider_ != AiService::instance().providerId() || !sameSession) {
        setUpToolCalling();
    } else {
        chat_->setToolCallingEnabled(true);
    }
    if (surface_.aiChanged) surface_.aiChanged();
    if (before != chat_->toolCallingEnabled()) emit chat_->changed();
}

// Tool calling: this pane's own registry, executor and agent. The actions reach the pane only
// through the chat's hooks, read at each call and absent once the chat is gone.
void PaneAi::setUpToolCalling() {
    PaneState* st = &state_;
    QWidget* owner = owner_.data();
    VaultSession* session = st->vault.session();
    auto registry = std::make_shared<ActionRegistry>();
    registry->registerAll(builtinActions());
    chat_->initToolCalling(toolCallingAdapterFor(AiService::instance().providerId()), std::move(registry),
                           session ? session->vaultPath() : QString());
    const std::weak_ptr<bool> alive = alive_;
    chat_->actionServices = session ? actionServicesFor(session->weak_from_this(),
                                                        [st, alive] {
                                                            if (!alive.expired() && st->host) st->host->vaultNotesWritten();
                                                        })
                                    : nullptr;
    chat_->setToolCallingEnabled(true);
    const QPointer<AiChatController> chat(chat_.get());
    // The vault locking or closing answers a pending approval no and ends the turn.
    stopHearingClosing();
    if (session) {
        closingSession_ = session->weak_from_this();
        closingListener_ = session->subscribeClosing([chat] {
            if (chat) chat->cancelAgentTurn();
        });
    }
    WorkspaceCallbacks& w = chat_->workspace;
    w.openNote = [chat](const QString& id) {
        if (chat && chat->hooks.onOpenNote) chat->hooks.onOpenNote(id);
    };
    w.insertMarkdown = [chat](const QString& md) {
        if (chat && chat->hooks.onInsertText) chat->hooks.onInsertText(md);
    };
    w.replaceSelection = [chat](const QString& md) {
        if (chat && chat->hooks.onReplaceSelection) chat->hooks.onReplaceSelection(md);
    };
    w.setTags = [chat](const QStringList& tags) {
        if (chat && chat->hooks.onSetTags) chat->hooks.onSetTags(tags);
    };
    // Only the note open in this pane takes the list; it is what its next save writes.
    const QPointer<QWidget> pane(owner);
    w.applyDecorations = [st, chat, pane](const QString& noteId, const json::Array& list) {
        auto* editor = qobject_cast<EditorPane*>(pane.data());
        if (!chat || !editor || !st->note || st->note->id() != noteId) return;
        editor->decorations().applyExternalDecorations(decorationsFromJson(list));
    };
    w.setTitle = [chat](const QString& title) {
        if (chat && chat->hooks.onSetTitle) chat->hooks.onSetTitle(title);
    };
    w.markContentChanged = [chat] {
        if (chat && chat->hooks.onSaveNote) chat->hooks.onSaveNote();
    };
    w.getCanvasLabels = [chat] {
        return chat && chat->hooks.getCanvasLabels ? chat->hooks.getCanvasLabels() : QStringList();
    };
    // Headless into Downloads; the action keeps only a file written there.
    w.exportNote = ownedCoroutine([st](QString noteId, QString format) -> QCoro::Task<std::optional<QString>> {
        VaultSession* open = st->vault.session();
        if (!open) co_return std::nullopt;
        const QString path = co_await tabs::headlessExportNote(open->shared_from_this(), std::move(noteId),
                                                               std::move(format), tabs::downloadsFolder());
        co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    });
    w.addCanvasData = ownedCoroutine([chat](json::Object data) -> QCoro::Task<bool> {
        co_return chat && chat->hooks.onAddCanvasData && chat->hooks.onAddCanvasData(data);
    });
    // A note is locked while it has its own password and none was entered this run.
    chat_->isNoteLocked = [st](const QString& noteId) {
        VaultSession* s = st->vault.session();
        if (!s) return false;
        const std::optional<IndexRecord> r = s->notes().record(noteId);
        return r && r->hasNp && !s->files().getCachedNpPassword(noteId);
    };
    toolsProvider_ = AiService::instance().providerId();
    toolsSession_ = session ? session->weak_from_this() : std::weak_ptr<VaultSession>();
}

void PaneAi::installOverlayHooks(AiChatOverlayManager& overlay) {
    AiChatOverlayManager::Hooks o;
    o.getPanelPosition = [this] { return QPointF(current().aiChatPanelX, current().aiChatPanelY); };
    o.onPanelMoved = [this](QPointF p) {
        if (!state_.mounted) return;
        AppSettings s = current();
        s.aiChatPanelX = p.x();
        s.aiChatPanelY = p.y();
        if (surface_.settingsChanged) surface_.settingsChanged(s);
    };
    o.onOpenPanel = [this] { openAiChatPanel(); };
    o.onCloseCapsule = [this] {
        if (!state_.mounted) return;
        AppSettings s = current();
        s.aiCapsuleEnabled = false;
        if (surface_.settingsChanged) surface_.settingsChanged(s);
        if (AiChatOverlayManager* overlay = AiChatOverlayManager::find(owner_.data())) {
            overlay->capsuleEnabled = false;
            overlay->hide();
        }
    };
    overlay.installHooks(owner_.data(), std::move(o));
    overlay.capsuleEnabled = current().aiCapsuleEnabled;
    overlay.panelEnv.exportFolder = tabs::downloadsFolder();
    overlay.panelEnv.aiAvailable = [] { return AiService::instance().isConfigured(); };
    overlay.panelEnv.aiTooltip = [] {
        const AiConfig& c = AiService::instance().config();
        return aiProviderTypeName(c.providerType) + QStringLiteral(": ") + (c.model.isEmpty() ? QStringLiteral("N/A") : c.model);
    };
    if (!overlay.panelEnv.resultRenderers) overlay.panelEnv.resultRenderers = std::make_shared<ActionResultRendererRegistry>();
    overlay.panelEnv.pickSavePath = [](QWidget* host, QString title, QString proposed) {
        return DialogService::instance().pickSaveFile(host, std::move(title), std::move(proposed), {QStringLiteral("doc")});
    };
}

void PaneAi::addTag(const QString& tagId) {
    if (!state_.note) return;
    QStringList tags = state_.note->tags(state_.vault.tagNames());
    if (tags.contains(tagId)) return;
    // Without a vault the tag has nowhere to be made: the user is told, the note is left as it is.
    VaultSession* session = state_.vault.session();
    if (!session) {
        state_.host->status(SignalType::error, errorCodeText(ErrorCode::locked));
        return;
    }
    TagServiceV2& service = session->tags();
    if (!service.getTag(tagId)) {
        const QString id = service.ensureTagSync(tagId);
        auto t = service.setStyle(id, SmartPresets::suggestForName(tagId));
        Q_UNUSED(t);
    }
    tags << tagId;
    state_.note->setTags(tags, state_.vault.tagNames());
    state_.host->tagsChanged();
    state_.host->noteChanged();
    if (meta_.onMetaChanged) meta_.onMetaChanged();
}

void PaneAi::applyTemplateAnswer(const QString& markdown, const QString& previous) {
    if (!state_.mounted || !state_.isWysiwyg() || !state_.controller || state_.masked()) return;
    QString md = markdown;
    static const QRegularExpression heading(QStringLiteral("^#\\s+(.+)$"));
    const QStringList lines = md.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = heading.match(lines[i]);
        if (!m.hasMatch()) continue;
        const QString title = m.captured(1).trimmed();
        if (title.isEmpty()) break;
        QStringList rest = lines;
        rest.removeAt(i);
        md = rest.join(QLatin1Char('\n'));
        while (md.startsWith(QLatin1Char('\n'))) md.remove(0, 1);
        if (surface_.syncTitle) surface_.syncTitle(title);
        break;
    }
    if (!previous.trimmed().isEmpty())
        md += QStringLiteral("\n\n<details>\n<summary>") +
              localized(QStringLiteral("📄 Original note content (click to expand)"), QStringLiteral("📄 原始笔记内容（点击展开）")) +
              QStringLiteral("</summary>\n\n") + previous + QStringLiteral("\n\n</details>\n");
    state_.controller->replaceAllMarkdown(md);
}

void PaneAi::toggle(bool AppSettings::*field) {
    AppSettings s = current();
    s.*field = !(s.*field);
    if (surface_.settingsChanged) surface_.settingsChanged(s);
}

bool PaneAi::launchAiWriting(AiWritingAction action) {
    if (!state_.isWysiwyg() || !state_.controller || !paneAiAllowed(state_)) return false;
    return state_.controller->launchAiWriting(action);
}

bool PaneAi::showAiTranslateDialog() {
    if (!state_.isWysiwyg() || !state_.controller || !paneAiAllowed(state_)) return false;
    return state_.controller->showAiTranslateDialog();
}

bool PaneAi::showAiCustomInstructionDialog() {
    if (!state_.isWysiwyg() || !state_.controller || !paneAiAllowed(state_)) return false;
    return state_.controller->showAiCustomInstructionDialog();
}

bool PaneAi::launchAiExtraction(const QString& kind) {
    if (!state_.isWysiwyg() || !state_.controller || !paneNoteMayReachAi(state_)) return false;
    try {
        return state_.controller->launchAiExtraction(kind);
    } catch (const AppError& e) {
        state_.host->status(SignalType::error, e.message());
        return false;
    }
}

bool PaneAi::showAiTemplateDialog() {
    if (!state_.isWysiwyg() || !state_.controller || !paneAiAllowed(state_)) return false;
    PaneState* st = &state_;
    return state_.controller->showAiTemplateDialog([st](const QString& text) { st->host->createNoteWithContent(text); });
}

void PaneAi::onAiPopoverSelected(const QString& id) {
    if (id == QLatin1String("continueWriting")) launchAiWriting(AiWritingAction::continueWriting);
    else if (id == QLatin1String("rewrite")) launchAiWriting(AiWritingAction::rewrite);
    else if (id == QLatin1String("translate")) showAiTranslateDialog();
    else if (id == QLatin1String("summarize")) launchAiWriting(AiWritingAction::summarize);
    else if (id == QLatin1String("explain")) launchAiWriting(AiWritingAction::explain);
    else if (id == QLatin1String("custom")) showAiCustomInstructionDialog();
    else if (id == QLatin1String("toggleGhostText")) toggle(&AppSettings::aiGhostTextEnabled);
    else if (id == QLatin1String("toggleRag")) toggle(&AppSettings::aiRagWritingEnabled);
    else if (id == QLatin1String("toggleTagAssistant")) toggle(&AppSettings::tagAssistantEnabled);
    else if (id == QLatin1String("openAiChat")) openAiChatPanel();
    else if (id == QLatin1String("knowledgeOrganizer")) state_.host->openKnowledgeOrganizer();
    else if (id == QLatin1String("aiTemplate")) showAiTemplateDialog();
    else if (id == QLatin1String("extractKeyPoints")) launchAiExtraction(QStringLiteral("keyPoints"));
    else if (id == QLatin1String("extractActionItems")) launchAiExtraction(QStringLiteral("actionItems"));
    else if (id == QLatin1String("extractOutline")) launchAiExtraction(QStringLiteral("outline"));
    else if (id == QLatin1String("extractSummaryCard")) launchAiExtraction(QStringLiteral("summaryCard"));
}

AiPopover* PaneAi::makePopover(QWidget* parent) {
    const bool selection = state_.isWysiwyg() && state_.controller && state_.controller->hasSelection();
    const AppSettings s = current();
    auto* menu = new AiPopover(buildAiPopoverItems(s.aiGhostTextEnabled, selection, s.aiRagWritingEnabled, s.tagAssistantEnabled),
                               parent);
    // The pane may be gone (tab closed) by the time a choice arrives.
    std::weak_ptr<bool> alive = alive_;
    QObject::connect(menu, &AiPopover::chosen, menu, [this, alive](const QString& id) {
        if (!alive.expired() && state_.mounted) onAiPopoverSelected(id);
    });
    return menu;
}

AiPopover* PaneAi::showAiPopoverAtCenter(QWidget* window) {
    if (!window) return nullptr;
    AiPopover* menu = makePopover(window);
    menu->popupCentred(window);
    return menu;
}

AiPopover* PaneAi::showAiPopoverBelow(QWidget* button) {
    if (!button) return nullptr;
    AiPopover* menu = makePopover(button->window());
    menu->popupBelow(button);
    return menu;
}

void PaneAi::showAiPopover(QWidget* window, bool focusMode) {
    if (focusMode)
        showAiPopoverAtCenter(window);
    else
        openAiChatPanel();
}

void PaneAi::openAiChatPanel() {
    if (chat_->chips().isEmpty()) chat_->toggleChip(ContextChipType::currentNote);
    if (!owner_) return;
    const AppSettings s = state_.look();
    AiChatOverlayManager& overlay = AiChatOverlayManager::of(owner_.data());
    // The last pane to open the chat in this window answers the capsule.
    installOverlayHooks(overlay);
    overlay.toggle(chat_.get(), colorOf(s.editorFontColorHex, Qt::black), colorOf(s.editorPaperColorHex, Qt::white));
}

void PaneAi::paneShown() {
    if (!owner_) return;
    capsuleWasOn_ = current().aiCapsuleEnabled;
    if (AiChatOverlayManager* found = AiChatOverlayManager::find(owner_.data()); found && found->overlayExists()) {
        syncAiChatToOverlay();
        return;
    }
    if (!AiService::instance().isConfigured() || !capsuleWasOn_) return;
    AiChatOverlayManager& overlay = AiChatOverlayManager::of(owner_.data());
    installOverlayHooks(overlay);
    overlay.updateController(chat_.get());
    const AppSettings s = state_.look();
    overlay.showCapsule(colorOf(s.editorFontColorHex, Qt::black), colorOf(s.editorPaperColorHex, Qt::white));
}

void PaneAi::followSettings() {
    if (!owner_) return;
    followAi();
    const bool on = current().aiCapsuleEnabled;
    const bool turned = on != capsuleWasOn_;
    capsuleWasOn_ = on;
    AiChatOverlayManager* found = AiChatOverlayManager::find(owner_.data());
    if (found) found->capsuleEnabled = on;
    const bool exists = found && found->overlayExists();
    if (exists && found->activeController() == chat_.get()) {
        const AppSettings s = state_.look();
        found->updateColors(colorOf(s.editorFontColorHex, Qt::black), colorOf(s.editorPaperColorHex, Qt::white));
    }
    if (!turned) return;
    if (!on && exists && !found->panelOpen()) found->hide();
    if (on && !exists && owner_->isVisible()) paneShown();
}

void PaneAi::syncAiChatToOverlay() {
    AiChatOverlayManager* found = AiChatOverlayManager::find(owner_.data());
    if (!found || !found->overlayExists()) return;
    AiChatOverlayManager& overlay = *found;
    installOverlayHooks(overlay);
    AiChatController* previous = overlay.activeController();
    overlay.updateController(chat_.get());
    const AppSettings s = state_.look();
    overlay.updateColors(colorOf(s.editorFontColorHex, Qt::black), colorOf(s.editorPaperColorHex, Qt::white));
    if (previous == chat_.get()) return;  // shown again: the same chat goes on
    if (previous && chat_->chips().isEmpty())
        for (const ContextChip& c : previous->chips())
            if (c.type == ContextChipType::currentNote) chat_->toggleChip(ContextChipType::currentNote);
    chat_->refreshCurrentNoteChip();
    if (!chat_->messages().isEmpty()) {
        const QString title = paneNoteMayReachAi(state_) && state_.note ? state_.note->title() : QString();
        ChatMessage m;
        m.role = ChatMessageRole::system;
        m.id = QStringLiteral("sys_switch_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Shown to the user as a notice line: in the program's language.
        m.content = title.isEmpty()
                        ? localized(QStringLiteral("(Switched to another note: what follows is about the note now shown.)"),
                                    QStringLiteral("（系统提示：用户已切换到另一篇笔记，后续操作请针对当前笔记。）"))
                        : localized(QStringLiteral("(Switched to the note “%1”: what follows is about it.)"),
                                    QStringLiteral("（系统提示：用户已切换到笔记「%1」，后续操作请针对当前笔记。）"))
                              .arg(title);
        chat_->addMessage(m);
    }
}

}  // namespace skerrow
