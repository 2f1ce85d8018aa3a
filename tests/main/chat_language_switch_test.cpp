// A live language switch keeps the chat: the conversation stays in the open panel, in the
// pane's chat, and the panel's chrome speaks the new language.

#include "home_page_fixture.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_ai.h"
#include "widgets/ai/ai_chat_overlay_manager.h"
#include "widgets/ai/chat/ai_chat_overlay.h"
#include "widgets/ai/chat/ai_chat_panel.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

// The texts the panel shows: its labels' and its buttons' texts and names.
QStringList shownTexts(QWidget* panel) {
    QStringList out;
    for (QLabel* l : panel->findChildren<QLabel*>())
        if (l->isVisibleTo(panel)) out << l->text();
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(panel)) out << b->text() << b->accessibleName() << b->toolTip();
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (w->isVisibleTo(panel) && !w->accessibleName().isEmpty()) out << w->accessibleName();
    return out;
}

bool showsText(QWidget* panel, const QString& words) {
    for (const QString& t : shownTexts(panel))
        if (t.contains(words)) return true;
    return false;
}

}  // namespace

TEST_F(HomePageTest, ALanguageSwitchKeepsTheChatsConversationInTheOpenPanel) {
    HomePage* home = startWithOneNote(QStringLiteral("ChatLanguage"));
    ASSERT_NE(home, nullptr);
    // AI on (its address answers nothing: no request is made here).
    AppSettings ai = app->settings();
    ai.aiEnabled = true;
    ai.aiProviderType = QStringLiteral("openai");
    ai.aiBaseUrl = QStringLiteral("http://127.0.0.1:9/v1");
    ai.aiApiKey = QStringLiteral("sk-test");
    ai.aiModel = QStringLiteral("chat");
    app->updateFullSettings(ai);
    settle();
    EditorPane* pane = home->pane();
    ASSERT_NE(pane, nullptr);
    pane->ai().openAiChatPanel();
    AiChatOverlayManager* overlay = AiChatOverlayManager::find(pane);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->panelOpen());
    AiChatController* chat = overlay->activeController();
    ASSERT_NE(chat, nullptr);
    chat->addMessage(ChatMessage(QStringLiteral("Why do boats float?"), chat->nextId(), ChatMessageRole::user));
    chat->addMessage(ChatMessage(QStringLiteral("Water pushes up on them."), chat->nextId(), ChatMessageRole::assistant));
    QCoreApplication::processEvents();
    ASSERT_NE(overlay->overlay(), nullptr);
    ASSERT_NE(overlay->overlay()->panel(), nullptr);
    ASSERT_TRUE(showsText(overlay->overlay()->panel(), QStringLiteral("Water pushes up on them.")));

    for (const QString& lang : {QStringLiteral("zh"), QStringLiteral("en")}) {
        app->updateFullSettings(app->settings().copyWith({.locale = lang}));
        settle();
        const std::string at = lang.toStdString();
        ASSERT_NE(home->pane(), nullptr) << at;
        AiChatOverlayManager* now = AiChatOverlayManager::find(home->pane());
        ASSERT_NE(now, nullptr) << at;
        EXPECT_TRUE(now->panelOpen()) << at;
        ASSERT_NE(now->activeController(), nullptr) << at;
        EXPECT_EQ(now->activeController()->messages().size(), 2) << at;
        ASSERT_TRUE(now->overlay() && now->overlay()->panel()) << at;
        AiChatPanel* panel = now->overlay()->panel();
        EXPECT_TRUE(showsText(panel, QStringLiteral("Why do boats float?"))) << at;
        EXPECT_TRUE(showsText(panel, QStringLiteral("Water pushes up on them."))) << at;
        // The chrome in the new language: the input's send button.
        EXPECT_TRUE(showsText(panel, lang == QLatin1String("zh") ? QStringLiteral("发送") : QStringLiteral("Send"))) << at;
        EXPECT_FALSE(showsText(panel, lang == QLatin1String("zh") ? QStringLiteral("Send") : QStringLiteral("发送"))) << at;
    }
    settle();
}
