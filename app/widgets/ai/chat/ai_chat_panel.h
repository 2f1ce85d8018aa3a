#pragma once

// The chat panel inside the floating frame: title bar (title, feature switches, actions,
// size and close buttons), quick actions bar, message list (or the empty state) and input.
// Each message becomes a bubble or card, built per message id and rebuilt only when that
// message changes; the list scrolls to the newest 150 ms after a change. Only the newest
// messages are built at first; older ones when the list is scrolled to its top or "Show earlier
// messages" is pressed, so a long conversation opens at once. Escape closes the panel to the
// capsule. It owns no chat data.

#include "core/ai/chat/ai_chat_controller.h"
#include "utils/clock.h"
#include "widgets/ai/kit/chat_palette.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skerrow {

class ActionResultRendererRegistry;
class AiChatActionsBar;
class AiChatInput;
class ChatGlyphButton;

// What the panel needs from above it: the save-file dialog, where exports start, whether the
// AI service has a provider (and how the avatar names it), and the result renderers.
struct ChatPanelEnv {
    std::function<bool()> aiAvailable;
    std::function<QString()> aiTooltip;  // "providerType: model"
    std::shared_ptr<const ActionResultRendererRegistry> resultRenderers;
    // The chosen path, none when cancelled; the default is the toolkit's dialog.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* host, QString title, QString proposedPath)> pickSavePath;
    QString exportFolder;
};

class SKERROW_APP_API AiChatPanel : public QFrame {
    Q_OBJECT
public:
    AiChatPanel(AiChatController* controller, const ChatPalette& palette, ChatPanelEnv env, QWidget* parent = nullptr);
    void setController(AiChatController* controller);
    AiChatController* controller() const { return controller_.data(); }
    void setCompact(bool compact);
    AiChatInput* input() const { return input_; }
    AiChatActionsBar* actionsBar() const { return actions_; }
    QWidget* titleBar() const { return titleBar_; }
    ChatGlyphButton* titleButton(const QString& id) const;
    QScrollArea* messageArea() const { return scroll_; }
    // The widget shown for that message id; none when none.
    QWidget* itemFor(const QString& messageId) const { return items_.value(messageId).widget.data(); }
    bool showsEmptyState() const;
    // How many of the oldest messages have no widget yet; showEarlier() builds the next batch.
    int hiddenEarlierCount() const { return hiddenBefore_; }
    void showEarlier();
    static constexpr int kBuiltPerBatch = 30;
    // The transient line ("Copied", "Saved as Word document"), empty when none shows.
    QString transientMessage() const;
    // The export of one answer: the dialog, then the document written atomically.
    QCoro::Task<void> exportToWord(QString answer);

signals:
    void closeRequested();
    void toggleSizeRequested();
    void dragged(QPointF delta);
    void dragEnded();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // A language switch: the chrome's texts again and the messages' widgets made anew from the
    // conversation, which stays as it is.
    void changeEvent(QEvent* e) override;

private:
    struct Item {
        QPointer<QWidget> widget;
        QString signature;
    };
    void buildTitleBar();
    void onControllerChanged();
    void rebuildMessages();
    void scrollToNewestSoon();
    void relinkTabOrder();
    void refreshTitleBar();
    void retranslate();
    QWidget* buildItem(const ChatMessage& m);
    QString signatureOf(const ChatMessage& m) const;
    void showTransient(const QString& text, int ms);

    QPointer<AiChatController> controller_;
    QMetaObject::Connection changed_;
    ChatPalette palette_;
    ChatPanelEnv env_;
    QWidget* titleBar_ = nullptr;
    QLabel* titleIcon_ = nullptr;
    AiChatActionsBar* actions_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* empty_ = nullptr;
    AiChatInput* input_ = nullptr;
    QLabel* transient_ = nullptr;
    QHash<QString, Item> items_;
    QHash<QString, bool> answered_;  // confirm card id -> approved, as the user answered it here
    QPushButton* earlier_ = nullptr;
    int hiddenBefore_ = 0;
    QString firstMessageId_;  // another first message means another conversation
    std::optional<int> keepFromBottom_;  // holds the view still while earlier bubbles arrive
    QList<ChatGlyphButton*> titleButtons_;
    bool compact_ = true;
    bool actionsCollapsed_ = false;
    QPointF dragDown_;
    QPointF dragLast_;
    bool dragPressed_ = false;
    bool dragging_ = false;
    Timer scrollTimer_;
    Timer transientTimer_;
};

}  // namespace skerrow
