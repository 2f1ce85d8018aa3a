#pragma once

// The quick actions bar under the chat's title bar: continue, rewrite, translate (a split
// button with its language row), summarise and More (key points, action items, templates,
// tags, title, reminders, related notes). It puts the context chip an action needs on the
// controller before starting it. Its buttons take no focus on click (the editor keeps its
// selection) but are in the Tab order. Disabled while an answer streams.

#include "core/ai/chat/ai_chat_controller.h"
#include "widgets/ai/kit/chat_palette.h"

#include <QPointer>
#include <QWidget>

namespace skerrow {

class ChatGlyphButton;

class SKERROW_APP_API AiChatActionsBar : public QWidget {
    Q_OBJECT
public:
    AiChatActionsBar(AiChatController* controller, const ChatPalette& palette, QWidget* parent = nullptr);
    void setController(AiChatController* controller);
    void setCollapsed(bool collapsed);
    // Reads the controller again (streaming, selection, language, template mode).
    void refresh();
    ChatGlyphButton* pill(const QString& id) const;
    bool languageRowOpen() const { return languageOpen_; }
    bool moreOpen() const { return moreOpen_; }
    // The saved target language's code ("en" when none or unknown).
    QString savedLanguage() const;
    bool hasSelection() const;

    void triggerAction(const QString& id);
    void executeTranslate();
    void toggleLanguagePicker();
    void selectLanguage(const QString& code);

private:
    ChatGlyphButton* addPill(QWidget* row, const QString& id, const QString& glyph);
    QPointer<AiChatController> controller_;
    ChatPalette palette_;
    QWidget* row1_;
    QWidget* languageRow_;
    QWidget* moreRow_;
    QList<ChatGlyphButton*> pills_;
    bool languageOpen_ = false;
    bool moreOpen_ = false;
    bool collapsed_ = false;
    QString pendingTranslateText_;
};

}  // namespace skerrow
