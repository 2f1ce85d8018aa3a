#pragma once

// The AI wiring of the pane: the AI menu and its dispatch, the forwarders to the rich
// editor, the pane's chat controller with its hooks into the note, the shared chat overlay,
// and the settings switches. Every hook that hands note content on asks the pane's AI guard:
// a note with its own password or shown masked gives nothing (no text, selection, title,
// images or whiteboard labels).

#include "core/ai/chat/ai_chat_controller.h"
#include "core/ai/writing/ai_writing_service.h"
#include "config/app_settings.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"

#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace skerrow {

class AiChatOverlayManager;
class AiPopover;
class PaneMeta;
class PaneSaveChain;
class VaultSession;
struct ActionServices;

// What the built-in actions use beside the vault's door: the AI through the window's AI service,
// the sticker library (library stickers copied into the session's vault before a write) and the
// Downloads folder. notesWritten is told after each note the actions created, trashed or rewrote
// (also by an undo), so the window's note list shows what they did.
SKERROW_APP_API std::shared_ptr<const ActionServices> actionServicesFor(std::weak_ptr<VaultSession> session,
                                                                        std::function<void()> notesWritten = {});

class SKERROW_APP_API PaneAi {
public:
    struct Surface {
        // The note as Markdown now (rich export or source text).
        std::function<QString()> noteText;
        // The pane keeps the settings, saves them through the owner and applies them.
        std::function<void(const AppSettings&)> settingsChanged;
        // The title field takes the title (the owner hears of the rename).
        std::function<void(const QString&)> syncTitle;
        // The note's first images as data URLs ("data:<mime>;base64,...").
        std::function<QCoro::Task<QStringList>()> imageDataUrls;
        // The AI service or its settings changed: the pane's editor takes the AI switches again.
        std::function<void()> aiChanged;
    };

    PaneAi(PaneState& state, PaneMeta& meta, PaneSaveChain& chain, Surface surface);
    ~PaneAi();

    AiChatController& chat() { return *chat_; }
    // Installs the controller's hooks; owner is the pane, whose window's overlay shows the chat.
    void setupAiChatCallbacks(QWidget* owner);

    // The AI menu with the entries for the current mode and settings, in the window's middle or
    // under the toolbar's button; it does not block, and a choice reaches onAiPopoverSelected.
    AiPopover* showAiPopoverAtCenter(QWidget* window);
    AiPopover* showAiPopoverBelow(QWidget* button);
    // Focus mode: the menu; otherwise the chat panel.
    void showAiPopover(QWidget* window, bool focusMode);
    void onAiPopoverSelected(const QString& id);
    bool launchAiWriting(AiWritingAction action);
    bool showAiTranslateDialog();
    bool showAiCustomInstructionDialog();
    // Rich mode only; the kind by name ("keyPoints", ...). A failure to start is shown.
    bool launchAiExtraction(const QString& kind);
    // Rich mode only; a generated template may become a new note through the owner.
    bool showAiTemplateDialog();
    void openAiChatPanel();
    void syncAiChatToOverlay();
    // The pane is on screen (after its first frame): it takes over its window's chat layer, or
    // shows the capsule when none stands, a provider is set and the capsule is on.
    void paneShown();
    // The settings changed: the capsule follows its switch, the layer the paper and font colours,
    // the chat's tools and limits the AI settings (as followAi).
    void followSettings();
    // The chat's tools set up, replaced (another provider) or switched off as the settings and
    // the AI service stand now, and the editor's AI switches after them. Runs whenever the AI
    // service changes, so no settings change waits for a new pane.
    void followAi();

    // The chat's "Apply to Note" for a template answer: a first "# " line becomes the title,
    // the previous text is kept folded below.
    void applyTemplateAnswer(const QString& markdown, const QString& previous);

private:
    AppSettings current() const { return state_.settings(); }
    bool capsuleWasOn_ = true;
    void toggle(bool AppSettings::*field);
    void addTag(const QString& tagId);
    // The chat engine's hooks into the vault: its notes, retrieval, related notes, tag
    // proposals and whether the overlay shows this chat (pane_ai_chat.cpp).
    void bindChatEngineHooks();
    // The chat's door to the vault follows the pane's session (none while it has none).
    void bindChatVault();
    // This pane's own registry, executor and agent for the chat (tool calling on, a provider).
    void setUpToolCalling();
    // The provider the tools were set up for (its protocol shapes the calls), the session
    // they write to; empty while no tools are set up.
    QString toolsProvider_;
    std::weak_ptr<VaultSession> toolsSession_;
    std::weak_ptr<VaultSession> chatVaultSession_;
    int aiListener_ = 0;
    AiPopover* makePopover(QWidget* parent);
    // This pane answers the capsule and saves the panel's position (the last to open it).
    void installOverlayHooks(AiChatOverlayManager& overlay);

    PaneState& state_;
    PaneMeta& meta_;
    PaneSaveChain& chain_;
    Surface surface_;
    std::unique_ptr<AiChatController> chat_;
    // The session whose lock or close ends this chat's agent turn.
    std::weak_ptr<VaultSession> closingSession_;
    int closingListener_ = 0;
    void stopHearingClosing();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QPointer<QWidget> owner_;
};

}  // namespace skerrow
