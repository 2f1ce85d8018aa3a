#pragma once

// AI writing actions on the editor's text: the launch (the selected text, or the caret's
// block and five before it, sent to AiWritingService), the suggestion panel over the
// editor and its callbacks, the custom-instruction dialog, the translation target, and the
// write-back of an answer as blocks in place of the selection or at the caret. A note with
// its own password never sends anything. A new launch cancels the job of the open
// suggestion, so no late answer is written anywhere.

#include "core/ai/writing/ai_writing_service.h"
#include "widgets/rich_doc_editor/editor_ai.h"
#include "core/editor/model/position.h"
#include "utils/app_api.h"

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow {
class AiSuggestionController;
class AiTemplateDialog;
}

namespace skerrow::rich {

class RichDocEditor;

// The page colour: the configured paper, else the theme's base colour.
QColor editorPaperColor(const RichDocEditor& editor);

class SKERROW_APP_API AiWriting : public QObject {
    Q_OBJECT

public:
    static constexpr int kCaretContextBlocks = 5;

    explicit AiWriting(RichDocEditor& editor);
    ~AiWriting() override;

    struct LaunchOptions {
        QString customInstruction;
        std::optional<QString> preSelectedText;
        std::optional<kit::DocumentSelection> preSelection;
        std::optional<AiTranslateLanguage> targetLanguage;
    };
    void launch(AiWritingAction action, const LaunchOptions& options = {});
    // AI extraction ("actionItems", "keyPoints", "outline", "summaryCard") of the note's text
    // blocks into the suggestion panel; Apply writes the result at the caret (appended without
    // one). False when nothing started: a note password, AI off, an unknown kind, blank text.
    // Raises AiProviderException (no provider) before the panel opens.
    bool launchExtraction(const QString& kindName);
    // The AI template dialog; its Markdown goes in at the selection held when it opened
    // ("template_snippet"), a fenced block's content without the fences. Nothing for a note
    // with its own password or with AI off. onNewNote: the dialog may start a new note.
    void showTemplateDialog(std::function<void(const QString&)> onNewNote);
    AiTemplateDialog* templateDialog() const;
    // Every text block's text followed by a line feed, in document order.
    QString extractionText() const;
    // Asks for an instruction, then launches the custom action on the selection read before.
    void showCustomInstructionDialog();
    // Translates into the remembered language, else the default one.
    void showTranslateLanguageDialog();
    AiTranslateLanguage defaultTranslateTarget() const;
    // Writes an answer into the document in place of the selection (the composer's when none
    // is given); one forced "ai_writeback" undo step.
    void applyWriteback(const QString& answer, std::optional<kit::DocumentSelection> selection);

    // The selected text across blocks joined by "\n"; for a caret its block and up to five before.
    QString selectedTextMultiNode() const;
    bool suggestionOpen() const;
    AiSuggestionController* suggestion() const { return suggestion_.get(); }
    const QString& streamBuffer() const { return buffer_; }
    const QString& runningJob() const { return jobId_; }
    // Closes the panel and cancels its job (teardown, a rebuilt document).
    void closeSuggestion();

    // Tests and tools answer the instruction dialog; empty: the dialog asks.
    std::function<std::optional<QString>()> instructionPrompt;

signals:
    void traced(const QJsonObject& event);

private:
    struct Launch;
    void collect(const std::shared_ptr<AiTextStream>& stream);
    void cancelJob();
    void reissueExtraction();
    void reissue(std::optional<AiTranslateLanguage> language);
    void finish();
    std::optional<QString> askInstruction();
    void writeBack(const QString& answer, std::optional<kit::DocumentSelection> selection);

    RichDocEditor& editor_;
    std::shared_ptr<AiSuggestionController> suggestion_;
    std::unique_ptr<Launch> launch_;
    QString buffer_;
    QString jobId_;
    std::shared_ptr<EditorAi> jobAi_;  // the AI that runs jobId_, told of its cancel
    QMetaObject::Connection pieceConnection_;
    QPointer<AiTemplateDialog> templateDialog_;
};

}  // namespace skerrow::rich
