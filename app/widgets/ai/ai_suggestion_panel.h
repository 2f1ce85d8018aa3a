#pragma once

// The AI suggestion panel: the streamed answer of a writing action under the action's
// title, with Apply, Retry (once nothing streams), Reject (also Escape), a follow-up
// question and, for translations, the target language. Apply hands over the answer, or
// the text the user edited in the panel; every button removes the panel first and then
// calls its callback.

#include "core/ai/ai_writing_service.h"
#include "utils/app_api.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace skerrow::kit {
class OverlayHost;
}

namespace skerrow {

class AiSuggestionPanel;

struct AiSuggestionCallbacks {
    std::function<void()> onApply;
    std::function<void(const QString&)> onApplyText;
    std::function<void()> onReject;
    std::function<void()> onRetry;
    std::function<void(AiTranslateLanguage)> onTranslateLanguageChanged;  // translate only
    std::function<void(const QString& question, const std::vector<AiConversationTurn>&)> onFollowUp;
};

class SKERROW_APP_API AiSuggestionController {
public:
    explicit AiSuggestionController(AiSuggestionPanel* panel) : panel_(panel) {}
    ~AiSuggestionController() { dismiss(); }

    // Removes the panel (once); its callbacks are not called.
    void dismiss();
    // The panel starts over on a new answer.
    void updateStream(std::shared_ptr<AiTextStream> stream);
    // The panel shows the answer to a follow-up question.
    void updateFollowUpStream(std::shared_ptr<AiTextStream> stream);
    bool isShown() const { return panel_ != nullptr; }
    AiSuggestionPanel* panel() const { return panel_; }

private:
    QPointer<AiSuggestionPanel> panel_;
};

class SKERROW_APP_API AiSuggestionPanel : public QFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 280;

    AiSuggestionPanel(AiWritingAction action, QColor ink, QColor surface, AiSuggestionCallbacks callbacks,
                      std::optional<AiTranslateLanguage> language);

    void setStream(std::shared_ptr<AiTextStream> stream, bool followUp);
    AiWritingAction action() const { return action_; }
    // The heading over the answer (the action's name unless set; extraction names its kind).
    void setTitle(const QString& title);
    QString title() const;
    QString answerText() const;
    bool isStreaming() const { return stream_ && !stream_->isDone(); }
    // "streaming", "done" or "failed: <message>".
    QString status() const { return status_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* rejectButton() const { return reject_; }
    QComboBox* languageBox() const { return language_; }
    QLineEdit* followUpField() const { return followUp_; }
    QPlainTextEdit* answerView() const { return answer_; }

    void apply();
    void reject();
    void retry();
    void askFollowUp();

signals:
    void statusChanged(const QString& status);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeThen(const std::function<void()>& callback);
    void setStatus(const QString& status);

    AiWritingAction action_;
    AiSuggestionCallbacks callbacks_;
    std::shared_ptr<AiTextStream> stream_;
    QString streamed_;  // the answer as it came, to tell an edit from it
    QString lastQuestion_;
    std::vector<AiConversationTurn> conversation_;
    QString status_;
    QLabel* title_ = nullptr;
    QLabel* state_ = nullptr;
    QPlainTextEdit* answer_ = nullptr;
    QComboBox* language_ = nullptr;
    QLineEdit* followUp_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* reject_ = nullptr;
    QPushButton* send_ = nullptr;
};

// Puts the panel into the overlay at anchor (global coordinates, the panel's centre top).
SKERROW_APP_API std::shared_ptr<AiSuggestionController> showAiSuggestionPanel(
    AiWritingAction action, QPoint anchor, QColor ink, AiSuggestionCallbacks callbacks, kit::OverlayHost& overlay,
    QColor surface, std::shared_ptr<AiTextStream> stream, std::optional<AiTranslateLanguage> currentTranslateLanguage);

}  // namespace skerrow
