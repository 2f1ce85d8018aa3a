#pragma once

// The inline AI completion: 1.5 s after the last key-down, with the caret at the end of a
// paragraph, the text before it (the paragraph up to the caret and up to four paragraphs
// before) is sent for a short continuation, shown as ghost text after the caret once more
// than three characters arrived (or whatever came when the answer ends). Tab accepts it
// as plain text on one line (one undo step); any other key, a scroll or 8 s remove it and
// cancel its request. Nothing is ever asked for a note with its own password, with the
// feature off, without a provider, or while a writing suggestion is open.

#include "utils/app_api.h"
#include "utils/clock.h"
#include "core/ai/ai_service.h"
#include "widgets/ai/ai_ghost_text_controller.h"
#include "widgets/rich_doc_editor/editor_ai.h"

#include "core/editor/model/position.h"

#include <QJsonObject>
#include <QObject>

namespace skerrow::rich {

class RichDocEditor;
class AiWriting;

class SKERROW_APP_API InlineCompletion : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kIdleMs = 1500;
    static constexpr qint64 kShowMs = 8000;
    static constexpr int kMinShownChars = 4;
    static constexpr int kContextNodesBefore = 4;

    InlineCompletion(RichDocEditor& editor, AiWriting& writing);
    ~InlineCompletion() override;

    bool isEnabled() const;
    // Every key-down the key handler does not stop at Escape.
    void resetTimer();
    void tryShow();
    QString contextAt(const kit::DocumentPosition& caret) const;
    bool caretAtParagraphEnd(const kit::DocumentPosition& caret) const;
    void showAtCursor(const QString& text);
    void accept(const QString& text);
    void dismiss();
    // The editor's configuration changed: a suggestion asked for another note, or one that may no
    // longer reach AI (its own password, AI or the feature off, another AI), goes with its job.
    void configurationChanged();
    // Connects the scroll of the current view (again after every build).
    void attach();

    AiGhostTextController& ghost() { return ghost_; }
    const QString& requestId() const { return requestId_; }
    bool idleTimerActive() const { return idle_.isActive(); }

signals:
    void traced(const QJsonObject& event);

private:
    // The request's note is still the editor's, and may still reach AI.
    bool stillWanted() const;

    RichDocEditor& editor_;
    AiWriting& writing_;
    AiGhostTextController ghost_;
    Timer idle_;
    Timer hide_;
    QString requestId_;
    QString requestNote_;  // the note requestId_ was asked for
    std::shared_ptr<EditorAi> requestAi_;  // the AI that runs requestId_
    std::shared_ptr<AiTextStream> stream_;  // the running or last answer
    QMetaObject::Connection scroll_;
    QMetaObject::Connection streamPiece_, streamEnd_, streamFail_;
};

}  // namespace skerrow::rich
