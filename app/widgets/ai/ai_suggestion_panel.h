#pragma once

// The AI suggestion panel: the streamed answer of a writing action or an extraction, as a thin
// frame over its parts (title bar with drag and language chips, content view, conversation
// view, sources bar, action bar). It only reports the user's choices through its callbacks:
// Apply hands over the answer shown (the edited text when the user changed it), Apply Edit the
// edit field's text, Reject (also Escape and the close button) nothing; each removes the panel
// first. Retry, a language chip and a follow-up leave it open. A failed answer stays to be read
// but cannot be applied. By keyboard: the panel takes the focus when it opens, Tab and
// Shift+Tab go round its controls only, Enter presses the focused button, Escape rejects; keys
// it does not use never reach the text under it; the focus goes back to the text when it closes.

#include "core/ai/writing/ai_writing_service.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace skerrow::kit {
class OverlayHost;
}

namespace skerrow {

class AiPanelActions;
class AiPanelContent;
class AiPanelConversation;
class AiPanelSources;
class AiPanelTitleBar;
class AiSuggestionPanel;

struct AiSuggestionCallbacks {
    std::function<void()> onApply;
    std::function<void(const QString&)> onApplyText;
    std::function<void()> onReject;
    std::function<void()> onRetry;
    std::function<void(AiTranslateLanguage)> onTranslateLanguageChanged;  // translate only
    // The question and the conversation before it (the first answer first).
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
    // The titles of the notes the request of this stream drew on. Taken only while the panel
    // shows that stream's answer, so an earlier or another request's sources never show.
    void setSources(const std::shared_ptr<AiTextStream>& of, const QStringList& titles);
    // The request's own sources, read from its handle once its answer begins and when it ends
    // (they are filled inside its job before the first piece).
    void takeSourcesOf(const AiWritingHandle& handle);
    bool isShown() const { return panel_ != nullptr; }
    AiSuggestionPanel* panel() const { return panel_; }

private:
    QPointer<AiSuggestionPanel> panel_;
};

class SKERROW_APP_API AiSuggestionPanel : public QFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 380;
    static constexpr int kMaxHeight = 420;
    static constexpr int kMinHeight = 260;
    static constexpr int kMargin = 8;
    static constexpr qint64 kFadeMs = 200;

    AiSuggestionPanel(AiWritingAction action, QColor ink, QColor surface, AiSuggestionCallbacks callbacks,
                      std::optional<AiTranslateLanguage> language);
    ~AiSuggestionPanel() override;

    // The accent for a surface: indigo on light paper, a lighter one on dark paper.
    static QColor accentFor(const QColor& surface);
    // The panel's top-left in the host (size w x h) for an anchor in the host's coordinates
    // and the drag so far: below the anchor, else above, kept inside the margins.
    static QPoint placement(QSize host, QPoint anchor, QPoint drag, QSize panel);

    void setStream(std::shared_ptr<AiTextStream> stream, bool followUp);
    void setSources(const std::shared_ptr<AiTextStream>& of, const QStringList& titles);
    void takeSourcesOf(const AiWritingHandle& handle);
    AiWritingAction action() const { return action_; }
    // The heading over the answer (the action's name unless set; extraction names its kind).
    void setTitle(const QString& title);
    QString title() const;
    // The answer as shown: the latest one, or the edit field's text.
    QString answerText() const;
    // The current result: the streamed answer, replaced by each finished follow-up answer.
    const QString& result() const { return buffer_; }
    bool isStreaming() const { return streaming_ || followUpStreaming_; }
    bool isEditing() const;
    bool inConversation() const;
    const std::vector<AiConversationTurn>& conversation() const { return conversation_; }
    // "streaming", "done" or "failed: <message>".
    QString status() const { return status_; }
    QPushButton* applyButton() const;
    QPushButton* retryButton() const;
    QPushButton* rejectButton() const;
    QPushButton* editButton() const;
    QPushButton* copyButton() const;
    QPushButton* closeButton() const;
    // Kept for scripted callers: choosing an entry picks that language as its chip does.
    QComboBox* languageBox() const { return language_; }
    QLineEdit* followUpField() const { return followUp_; }
    QPlainTextEdit* answerView() const;
    AiPanelTitleBar* titleBar() const { return titleBar_; }
    AiPanelContent* content() const { return content_; }
    AiPanelConversation* conversationView() const { return conversationView_; }
    AiPanelSources* sourcesBar() const { return sources_; }
    AiPanelActions* actionBar() const { return actions_; }
    QPoint dragOffset() const { return drag_; }
    // The fade's opacity now, 0 to 1.
    double opacity() const { return opacity_; }
    // Pieces shown since the panel opened, and repaints they asked for (one each).
    int piecesShown() const { return pieces_; }
    // The line under the answer ("Writing...", "Done...", or the failure).
    QString stateText() const;
    // The controls Tab goes round, in order.
    QList<QWidget*> focusChain() const;
    // Takes the keyboard focus (the answer); on closing it goes to target, if still there.
    void takeFocus(QWidget* target);

    void apply();
    void applyEdit();
    void edit();
    void copy();
    void reject();
    void retry();
    void askFollowUp();
    void chooseLanguage(AiTranslateLanguage language);
    void dragBy(QPoint delta);

signals:
    void statusChanged(const QString& status);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class AiSuggestionController;
    void closeThen(const std::function<void()>& callback);
    void setStatus(const QString& status);
    void refresh();
    void onPiece(const QString& piece);
    void onFinished();
    void onFailed(const QString& message);
    void fadeStep();
    // Gives the focus back when it is inside the panel.
    void releaseFocus();

    AiWritingAction action_;
    AiSuggestionCallbacks callbacks_;
    QColor ink_, surface_, accent_;
    std::shared_ptr<AiTextStream> stream_;
    bool followUpStream_ = false;
    // The stream whose request the shown sources belong to.
    std::weak_ptr<AiTextStream> sourcesOf_;
    // The handle's list for that stream, read at its first piece and its end.
    std::shared_ptr<const std::vector<RagSource>> sourceList_;
    void readSourceList();
    QString buffer_;
    QString followUpBuffer_;
    bool streaming_ = false;
    bool followUpStreaming_ = false;
    bool failed_ = false;
    bool conversationMode_ = false;
    std::vector<AiConversationTurn> conversation_;
    QString customTitle_;
    QString status_;
    QPoint drag_;
    double opacity_ = 0;
    qint64 fadeStart_ = 0;
    int pieces_ = 0;
    Timer fade_;
    QGraphicsOpacityEffect* fadeEffect_ = nullptr;
    AiPanelTitleBar* titleBar_ = nullptr;
    QStackedWidget* views_ = nullptr;
    AiPanelContent* content_ = nullptr;
    AiPanelConversation* conversationView_ = nullptr;
    AiPanelSources* sources_ = nullptr;
    AiPanelActions* actions_ = nullptr;
    QLabel* state_ = nullptr;
    QComboBox* language_ = nullptr;
    QWidget* askRow_ = nullptr;
    QLineEdit* followUp_ = nullptr;
    QPushButton* send_ = nullptr;
    QPointer<QWidget> returnFocus_;
};

// The short text a user reads for a failed answer: made from its HTTP status and time-out
// flag, in the current language, the masked detail after it.
SKERROW_APP_API QString aiFailureText(std::optional<int> status, bool timedOut, const QString& detail);

// Puts the panel into the overlay next to anchor (global coordinates): below it, else above.
SKERROW_APP_API std::shared_ptr<AiSuggestionController> showAiSuggestionPanel(
    AiWritingAction action, QPoint anchor, QColor ink, AiSuggestionCallbacks callbacks, kit::OverlayHost& overlay,
    QColor surface, std::shared_ptr<AiTextStream> stream, std::optional<AiTranslateLanguage> currentTranslateLanguage);

}  // namespace skerrow
