#pragma once

// The chat's input at the panel's foot: the chip row, the selection preview, the all-notes
// hint, the history position, a 1-5 line field with the send/stop button and a key hint.
// Enter sends (Shift+Enter and the keypad's Enter give a new line); Up on the first line and
// Down on the last browse the texts sent before. It owns no chat data.

#include "core/ai/chat/ai_chat_controller.h"
#include "utils/clock.h"
#include "widgets/ai/kit/chat_palette.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace skerrow {

class InputChips;

class SKERROW_APP_API ChatInputField : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<bool(QKeyEvent*)> onKey;  // true: consumed
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class SKERROW_APP_API AiChatInput : public QWidget {
    Q_OBJECT
public:
    AiChatInput(AiChatController* controller, const ChatPalette& palette, QWidget* parent = nullptr);
    void setController(AiChatController* controller);
    ChatInputField* field() const { return field_; }
    QToolButton* sendButton() const { return send_; }
    InputChips* chips() const { return chips_; }
    QLabel* historyIndicator() const { return historyLabel_; }
    QLabel* allNotesHint() const { return hint_; }
    // "Settings" after the hint while semantic search is off (hidden without onOpenSettings).
    QToolButton* hintSettingsButton() const { return hintSettings_; }
    QWidget* selectionPreview() const { return preview_; }
    const QStringList& history() const { return history_; }
    int historyIndex() const { return historyIndex_; }
    bool isEmpty() const;
    // The texts again in the current language (what is typed and the sent questions stay).
    void retranslate();
    // "send", "stop" or "idle".
    QString sendState() const;
    void send();

signals:
    // A short line for the panel to show, from the chips.
    void transientRequested(const QString& text, int ms);

private:
    void setTexts();
    bool onKey(QKeyEvent* e);
    void navigateHistory(int delta);
    bool caretOnFirstLine() const;
    bool caretOnLastLine() const;
    void onTextChanged();
    void onControllerChanged();
    void refresh();

    QPointer<AiChatController> controller_;
    QMetaObject::Connection changed_;
    ChatPalette palette_;
    InputChips* chips_;
    QWidget* preview_;
    QLabel* previewText_;
    QLabel* hint_;
    QToolButton* hintSettings_;
    QLabel* historyLabel_;
    ChatInputField* field_;
    QToolButton* send_;
    QStringList history_;
    int historyIndex_ = -1;
    QString draft_;
    bool showAllNotesHint_ = false;
    bool hadAllNotesChip_ = false;
    bool settingText_ = false;
    Timer hintTimer_;
};

}  // namespace skerrow
