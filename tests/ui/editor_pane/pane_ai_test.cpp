// The pane's AI wiring: the chat hooks against a real rich editor, the one AI guard against a
// loopback AI server, the AI menu's switches and the shared chat overlay.

#include "ai_service_scope.h"
#include "settle.h"
#include "core/ai/writing/ai_extraction_service.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "services/session/note_catalogue.h"
#include "pane_extras_support.h"
#include "ui/editor_pane/pane_ai.h"
#include "widgets/ai/ai_chat_overlay_manager.h"
#include "widgets/ai/ai_popover_items.h"
#include "config/s.h"
#include "widgets/rich_doc_editor/ai_writing.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/editor_context_menu.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>

namespace skerrow::test {
namespace {

class PaneAiTest : public PaneExtrasTest {
protected:
    void TearDown() override {
        AiService::instance().setChatProvider(nullptr);
        PaneExtrasTest::TearDown();
    }
    static void select(EditorPane& pane, int from, int to) {
        rich::RichDocEditor* ed = pane.richEditor();
        const QString id = ed->bodyNodes().front()->id();  // past the page's header
        ed->composer().setSelection(kit::DocumentSelection{kit::DocumentPosition::text(id, from), kit::DocumentPosition::text(id, to)});
    }
    AppSettings aiSettings() {
        AppSettings s = richMode();
        s.aiEnabled = true;
        return s;
    }
};

// Fault: the chat's "Replace" inserted its text and kept the selection. It replaces the
// selection, and one undo brings the old text back.
TEST_F(PaneAiTest, ReplaceTakesThePlaceOfTheSelectionAsOneUndoStep) {
    auto pane = extrasPane(noteWith(QStringLiteral("Replace"), {"alpha beta gamma"}), aiSettings());
    AiChatHooks& h = pane->ai().chat().hooks;
    select(*pane, 6, 10);
    ASSERT_TRUE(h.getHasSelection());
    EXPECT_EQ(h.getSelectedText(), QStringLiteral("beta"));
    h.onReplaceSelection(QStringLiteral("delta"));
    drain(5);
    QString md = pane->text();
    EXPECT_TRUE(md.contains(QStringLiteral("delta"))) << md.toStdString();
    EXPECT_FALSE(md.contains(QStringLiteral("beta"))) << md.toStdString();
    EXPECT_TRUE(md.contains(QStringLiteral("alpha")));
    EXPECT_TRUE(md.contains(QStringLiteral("gamma")));
    pane->richEditor()->setFocus();
    ASSERT_TRUE(pane->controller().undo());
    drain(5);
    md = pane->text();
    EXPECT_TRUE(md.contains(QStringLiteral("alpha beta gamma"))) << md.toStdString();
    EXPECT_FALSE(md.contains(QStringLiteral("delta")));
}

// Fault: the hooks and chips handed a note-password note's content to the chat. Nothing of
// it (text, selection, title, images) leaves; the rich editor's own AI writing sends nothing
// to the configured provider either, also when the password is set while the note is open.
TEST_F(PaneAiTest, NothingOfANotePasswordNoteReachesTheChatOrTheProvider) {
    AiStandIn server;
    server.keep(AiStandIn::pieces({QStringLiteral("answer")}));
    AiService::instance().setChatProvider(test::standInProvider(server));
    auto open = noteWith(QStringLiteral("Open note"), {"shared words here"});
    auto pane = extrasPane(open, aiSettings());
    AiChatHooks& h = pane->ai().chat().hooks;
    EXPECT_TRUE(h.getNoteContent().contains(QStringLiteral("shared words")));
    EXPECT_EQ(h.getNoteTitle(), QStringLiteral("Open note"));

    dialogs.newNotePassword = DialogService::NewPassword{QStringLiteral("np"), std::nullopt};
    run(pane->toggleNoteLock());
    ASSERT_TRUE(open->meta.hasNp);
    select(*pane, 0, 6);
    EXPECT_EQ(h.getNoteContent(), QString());
    EXPECT_EQ(h.getNoteTitle(), QString());
    EXPECT_EQ(h.getSelectedText(), QString());
    EXPECT_TRUE(run(h.getImageDataUrls()).isEmpty());
    pane->ai().chat().toggleChip(ContextChipType::currentNote);
    ASSERT_EQ(pane->ai().chat().chips().size(), 1);
    EXPECT_EQ(pane->ai().chat().chips().front().content, QString());
    EXPECT_FALSE(pane->ai().launchAiWriting(AiWritingAction::rewrite));
    EXPECT_FALSE(pane->controller().launchAiWriting(AiWritingAction::rewrite) && server.waitForRequests(1, 500));

    auto locked = noteWith(QStringLiteral("Locked title"), {"secret words"});
    // Its own password is the store's: the pane reads the flag from the record.
    run(repo_->setNotePassword(locked->id(), QStringLiteral("np"), std::nullopt));
    locked->meta.hasNp = true;
    auto pane2 = extrasPane(locked, aiSettings());
    EXPECT_EQ(pane2->ai().chat().hooks.getNoteContent(), QString());
    EXPECT_EQ(pane2->ai().chat().hooks.getNoteTitle(), QString());
    pane2->ai().onAiPopoverSelected(QStringLiteral("continueWriting"));
    drain(20);
    EXPECT_EQ(server.count(), 0);

    // The open note in the same run does send, so the server was reachable.
    auto third = noteWith(QStringLiteral("Third"), {"plain words"});
    auto pane3 = extrasPane(third, aiSettings());
    select(*pane3, 0, 5);
    EXPECT_TRUE(pane3->ai().launchAiWriting(AiWritingAction::rewrite));
    ASSERT_TRUE(server.waitForRequests(1));
    for (const AiStandIn::Request& r : server.requests()) {
        EXPECT_FALSE(r.userPrompt().contains(QStringLiteral("secret")));
        EXPECT_FALSE(r.userPrompt().contains(QStringLiteral("shared words")));
        EXPECT_FALSE(r.userPrompt().contains(QStringLiteral("Locked title")));
    }
}

// The menu's extraction entries reach the provider only for a note without a note password
// shown in rich mode; without a provider the failure is shown.
TEST_F(PaneAiTest, ExtractionFromTheMenuSendsOnlyAnOpenNoteInRichMode) {
    AiStandIn server;
    server.keep(AiStandIn::pieces({QStringLiteral("- a point")}));
    AiService::instance().setChatProvider(test::standInProvider(server));
    auto locked = noteWith(QStringLiteral("Locked title"), {"secret words"});
    // Its own password is the store's: the pane reads the flag from the record.
    run(repo_->setNotePassword(locked->id(), QStringLiteral("np"), std::nullopt));
    locked->meta.hasNp = true;
    auto p1 = extrasPane(locked, aiSettings());
    p1->ai().onAiPopoverSelected(QStringLiteral("extractKeyPoints"));
    EXPECT_FALSE(p1->ai().launchAiExtraction(QStringLiteral("outline")));
    EXPECT_TRUE(!p1->richEditor() || !p1->richEditor()->aiWriting().suggestionOpen());
    auto p2 = extrasPane(plainNote(QStringLiteral("plain source words")), sourceMode());
    p2->ai().onAiPopoverSelected(QStringLiteral("extractOutline"));
    EXPECT_FALSE(server.waitForRequests(1, 300));

    auto p3 = extrasPane(noteWith(QStringLiteral("Open"), {"open words", "more words"}), aiSettings());
    p3->ai().onAiPopoverSelected(QStringLiteral("extractActionItems"));
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(p3->richEditor()->aiWriting().suggestionOpen());
    ASSERT_EQ(server.count(), 1);
    EXPECT_EQ(server.requests()[0].systemPrompt(),
              AiExtractionService::buildRequest(QStringLiteral("open"), {}, AiExtractionType::actionItems).systemPrompt);
    EXPECT_TRUE(server.requests()[0].userPrompt().contains(QStringLiteral("open words\nmore words\n")));
    EXPECT_FALSE(server.requests()[0].userPrompt().contains(QStringLiteral("secret")));
    p3->richEditor()->aiWriting().closeSuggestion();

    AiService::instance().setChatProvider(nullptr);
    EXPECT_FALSE(p3->ai().launchAiExtraction(QStringLiteral("summaryCard")));
    ASSERT_FALSE(extras.statuses.isEmpty());
    EXPECT_EQ(extras.statuses.last(), QStringLiteral("error:AI provider is not configured"));
}

// The rich editor's right-click menu: the AI Operations submenu is absent without a provider;
// with one its extraction entry sends the note's text blocks, and on a note with its own
// password every entry is disabled and even a triggered one sends nothing.
TEST_F(PaneAiTest, TheEditorMenusAiSubmenuExtractsThroughTheOneGuard) {
    const auto aiMenu = [](EditorPane& pane) -> QMenu* {
        rich::RichDocEditor* ed = pane.richEditor();
        ed->clipboard().showContextMenu(ed->mapToGlobal(QPoint(40, 40)));
        rich::EditorContextMenu* m = ed->clipboard().contextMenu();
        return m ? m->submenu(QStringLiteral("ai")) : nullptr;
    };
    const auto action = [](QMenu* menu, const QString& id) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->objectName() == id) return a;
        return nullptr;
    };
    AiStandIn server;
    server.keep(AiStandIn::pieces({QStringLiteral("- a point")}));
    auto open = extrasPane(noteWith(QStringLiteral("Open"), {"open words", "more words"}), aiSettings());
    EXPECT_EQ(aiMenu(*open), nullptr);
    open->richEditor()->clipboard().contextMenu()->close();

    AiService::instance().setChatProvider(test::standInProvider(server));
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        QMenu* menu = aiMenu(*open);
        ASSERT_NE(menu, nullptr) << locale;
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        EXPECT_EQ(menu->accessibleName(), zh ? QStringLiteral("AI 操作") : QStringLiteral("AI Operations"));
        QStringList names;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) names << a->objectName() + (a->isEnabled() ? "=" : "-") + a->text();
        EXPECT_EQ(names, zh ? QStringList({"continueWriting=续写", "rewrite-改写", "translate-翻译", "summarize-总结",
                                           "explain-解释", "custom-自定义指令", "aiTemplate=AI 模板...",
                                           "extractActionItems=提取行动项", "extractKeyPoints=提取要点",
                                           "extractOutline=生成大纲", "extractSummaryCard=摘要卡片"})
                            : QStringList({"continueWriting=Continue Writing", "rewrite-Rewrite", "translate-Translate",
                                           "summarize-Summarize", "explain-Explain", "custom-Custom Instruction",
                                           "aiTemplate=AI Template...", "extractActionItems=Extract Action Items",
                                           "extractKeyPoints=Extract Key Points", "extractOutline=Generate Outline",
                                           "extractSummaryCard=Summary Card"}));
        open->richEditor()->clipboard().contextMenu()->close();
    }

    auto locked = noteWith(QStringLiteral("Locked title"), {"secret words"});
    auto shut = extrasPane(locked, aiSettings());
    dialogs.newNotePassword = DialogService::NewPassword{QStringLiteral("np"), std::nullopt};
    run(shut->toggleNoteLock());
    ASSERT_TRUE(locked->meta.hasNp);
    ASSERT_NE(shut->richEditor(), nullptr);
    QMenu* lockedMenu = aiMenu(*shut);
    ASSERT_NE(lockedMenu, nullptr);
    QAction* lockedExtract = action(lockedMenu, QStringLiteral("extractKeyPoints"));
    ASSERT_NE(lockedExtract, nullptr);
    EXPECT_FALSE(lockedExtract->isEnabled());
    lockedExtract->setEnabled(true);
    lockedExtract->trigger();
    drain(10);
    EXPECT_FALSE(shut->richEditor()->aiWriting().suggestionOpen());
    EXPECT_FALSE(server.waitForRequests(1, 300));

    QAction* extract = action(aiMenu(*open), QStringLiteral("extractKeyPoints"));
    ASSERT_NE(extract, nullptr);
    extract->trigger();
    drain(10);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(open->richEditor()->clipboard().contextMenu()->menu(), nullptr);
    EXPECT_TRUE(open->richEditor()->aiWriting().suggestionOpen());
    ASSERT_EQ(server.count(), 1);
    EXPECT_EQ(server.requests()[0].systemPrompt(),
              AiExtractionService::buildRequest(QStringLiteral("open"), {}, AiExtractionType::keyPoints).systemPrompt);
    EXPECT_TRUE(server.requests()[0].userPrompt().contains(QStringLiteral("open words\nmore words\n")));
    EXPECT_FALSE(server.requests()[0].userPrompt().contains(QStringLiteral("secret")));
    open->richEditor()->aiWriting().closeSuggestion();
}

// Fault: AI set up in the settings did not reach an open editor: Continue Writing from its menu
// sent nothing and the chat offered no tools until the pane was built again. The pane follows
// the settings and the AI service as each changes (the window tells its panes of the settings
// before its AI step puts the provider in place), and AI switched off again goes as quickly.
TEST_F(PaneAiTest, AiSetUpInTheSettingsReachesTheOpenEditorAndItsChatAtOnce) {
    AiStandIn server;
    server.keep(AiStandIn::pieces({QStringLiteral(" and more")}));
    auto live = std::make_shared<AppSettings>(richMode());
    EditorPane::Inputs in;
    in.session = paneSession();
    in.host = &extras;
    in.settings = [live] { return *live; };
    auto pane = std::make_unique<EditorPane>(noteWith(QStringLiteral("Draft"), {"first words"}), in);
    pane->resize(800, 600);
    pane->show();
    run(pane->load());
    quiet(*pane);
    const auto continueFromMenu = [&] {
        rich::RichDocEditor* ed = pane->richEditor();
        select(*pane, 0, 5);
        ed->clipboard().showContextMenu(ed->mapToGlobal(QPoint(40, 40)));
        rich::EditorContextMenu* menu = ed->clipboard().contextMenu();
        QMenu* ai = menu ? menu->submenu(QStringLiteral("ai")) : nullptr;
        QAction* go = nullptr;
        if (ai)
            for (QAction* a : ai->actions())
                if (a->objectName() == QLatin1String("continueWriting")) go = a;
        if (go) go->trigger();
        if (menu) menu->close();
        drain(10);
        return go != nullptr;
    };
    EXPECT_FALSE(continueFromMenu());
    EXPECT_FALSE(pane->ai().chat().canUseToolCalling());

    live->aiEnabled = true;
    live->aiToolCallingEnabled = true;
    pane->followSettings();
    AiService::instance().setChatProvider(test::standInProvider(server));
    ASSERT_TRUE(continueFromMenu());
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(QString::fromUtf8(server.requests()[0].body).contains(QStringLiteral("first"))) << server.requests()[0].body.toStdString();
    EXPECT_TRUE(pane->richEditor()->aiWriting().suggestionOpen());
    pane->richEditor()->aiWriting().closeSuggestion();
    ASSERT_TRUE(pane->ai().chat().canUseToolCalling());
    run(pane->ai().chat().sendMessage(QStringLiteral("what is here?")));
    ASSERT_EQ(server.count(), 2);
    const QJsonArray tools = server.requests()[1].json().value(QStringLiteral("tools")).toArray();
    QStringList names;
    for (const QJsonValue& t : tools) names << t.toObject().value(QStringLiteral("function")).toObject().value(QStringLiteral("name")).toString();
    EXPECT_TRUE(names.contains(QStringLiteral("search_notes"))) << names.join(QLatin1Char(',')).toStdString();

    // Tool calling off in the settings: the chat answers without tools; AI off: nothing is sent.
    live->aiToolCallingEnabled = false;
    pane->followSettings();
    EXPECT_FALSE(pane->ai().chat().canUseToolCalling());
    live->aiEnabled = false;
    pane->followSettings();
    AiService::instance().setChatProvider(nullptr);
    EXPECT_FALSE(continueFromMenu());
    EXPECT_FALSE(server.waitForRequests(3, 300));
}

// Fault: a note the chat's agent created never reached the window's list, and one its Undo
// trashed stayed listed: the pane's vault door wrote through the catalogue and told nobody.
// The owner hears of each of the agent's note writes, the undo's too, and the card says undone.
TEST_F(PaneAiTest, TheAgentsNoteWritesAndTheirUndoReachTheOwner) {
    AiStandIn server;
    AiService::instance().setChatProvider(test::standInProvider(server));
    AppSettings s = aiSettings();
    s.aiToolCallingEnabled = true;
    auto pane = extrasPane(noteWith(QStringLiteral("Harbour"), {"boats"}), s);
    AiChatController& chat = pane->ai().chat();
    ASSERT_TRUE(chat.canUseToolCalling());
    server.queue(AiStandIn::answer(
        200, R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function",)"
             R"("function":{"name":"create_note","arguments":"{\"title\":\"Tide tables\",\"content\":\"High water.\"}"}}]}}]})"));
    server.queue(AiStandIn::answer(200, R"({"choices":[{"message":{"role":"assistant","content":"Made it."}}]})"));
    QCoro::Task<void> sending = chat.sendMessage(QStringLiteral("make a note"));
    ASSERT_TRUE(AiStandIn::waitFor([&] { return !chat.pendingApprovalCard().isEmpty(); }));
    EXPECT_EQ(extras.notesWritten, 0);
    ASSERT_TRUE(chat.resolveApproval(chat.pendingApprovalCard(), true));
    ASSERT_TRUE(AiStandIn::waitFor([&] { return sending.isReady(); }));
    EXPECT_EQ(extras.notesWritten, 1);
    QString made;
    for (const IndexRecord& r : repo_->records())
        if (r.title == QLatin1String("Tide tables") && !r.trashed) made = r.id;
    ASSERT_FALSE(made.isEmpty());
    const QString card = chat.undoCard();
    ASSERT_FALSE(card.isEmpty());

    EXPECT_TRUE(run(chat.undoLastAction()));
    EXPECT_EQ(extras.notesWritten, 2);
    const std::optional<IndexRecord> after = (*session_)->notes().record(made);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->trashed);
    const auto undone = std::find_if(chat.messages().begin(), chat.messages().end(), [&](const ChatMessage& m) { return m.id == card; });
    ASSERT_NE(undone, chat.messages().end());
    EXPECT_EQ(undone->undoState, ChatUndoState::undone);
}

TEST_F(PaneAiTest, SourceModeOffersNoSelectionAndTakesNoText) {
    auto note = plainNote(QStringLiteral("source text"));
    auto pane = extrasPane(note, sourceMode());
    AiChatHooks& h = pane->ai().chat().hooks;
    EXPECT_FALSE(h.getHasSelection());
    EXPECT_EQ(h.getSelectedText(), QString());
    h.onInsertText(QStringLiteral("inserted"));
    h.onReplaceSelection(QStringLiteral("replaced"));
    h.onApplyTemplate(QStringLiteral("# T\nbody"), QStringLiteral("old"));
    EXPECT_EQ(note->text, QStringLiteral("source text"));
    EXPECT_EQ(h.getNoteContent(), QStringLiteral("source text"));
    EXPECT_EQ(h.getTranslateTargetLang(), QStringLiteral("en"));
}

// The switches flip their setting through the owner; two flips come back to the start.
TEST_F(PaneAiTest, TheMenuSwitchesFlipTheirSettings) {
    auto pane = extrasPane(plainNote(QStringLiteral("x")), sourceMode());
    const bool rag = AppSettings().aiRagWritingEnabled;
    pane->ai().onAiPopoverSelected(QStringLiteral("toggleRag"));
    ASSERT_TRUE(extras.settings);
    EXPECT_EQ(extras.settings->aiRagWritingEnabled, !rag);
    pane->ai().onAiPopoverSelected(QStringLiteral("toggleRag"));
    EXPECT_EQ(extras.settings->aiRagWritingEnabled, rag);
    pane->ai().onAiPopoverSelected(QStringLiteral("toggleTagAssistant"));
    EXPECT_FALSE(extras.settings->tagAssistantEnabled);
    pane->ai().onAiPopoverSelected(QStringLiteral("knowledgeOrganizer"));  // no owner callback: nothing
    pane->ai().onAiPopoverSelected(QStringLiteral("unknown"));

    QStringList ids;
    for (const AiPopoverItem& i : buildAiPopoverItems(true, false, false, true)) ids << i.id;
    EXPECT_FALSE(ids.contains(QStringLiteral("rewrite")));
    EXPECT_TRUE(ids.contains(QStringLiteral("openAiChat")));
    ids.clear();
    for (const AiPopoverItem& i : buildAiPopoverItems(true, true, false, true)) ids << i.id;
    EXPECT_TRUE(ids.contains(QStringLiteral("custom")));
}

// The overlay of one window holds the hooks of the pane that opened or took the chat last, with
// the pane: once it closed they are never called; a tab switch hands the conversation on with one
// system message naming the note.
TEST_F(PaneAiTest, TheOverlayFollowsTheLastPaneAndForgetsAClosedOne) {
    QWidget window;
    window.resize(1200, 800);
    auto a = extrasPane(plainNote(QStringLiteral("a"), QStringLiteral("First")), sourceMode());
    auto b = extrasPane(plainNote(QStringLiteral("b"), QStringLiteral("Second")), sourceMode());
    a->setParent(&window);
    b->setParent(&window);
    window.show();
    AiChatOverlayManager& overlay = AiChatOverlayManager::of(&window);
    EXPECT_EQ(&AiChatOverlayManager::of(b.get()), &overlay);  // one per top-level window
    b->ai().openAiChatPanel();
    EXPECT_TRUE(overlay.panelOpen());
    EXPECT_EQ(overlay.activeController(), &b->ai().chat());
    ASSERT_EQ(b->ai().chat().chips().size(), 1);
    EXPECT_EQ(b->ai().chat().chips().front().label, QStringLiteral("Second"));
    EXPECT_TRUE(b->ai().chat().hooks.isShownInOverlay());

    b->ai().chat().addMessage({QStringLiteral("hello"), QStringLiteral("m1"), ChatMessageRole::user});
    {
        // Fault: the notice line was Chinese whatever the program's language.
        ScopedLocalization english(QStringLiteral("en"));
        a->ai().syncAiChatToOverlay();
    }
    EXPECT_EQ(overlay.activeController(), &a->ai().chat());
    ASSERT_EQ(a->ai().chat().messages().size(), 2);
    EXPECT_EQ(a->ai().chat().messages().back().content, QStringLiteral("(Switched to the note “First”: what follows is about it.)"));
    EXPECT_TRUE(b->ai().chat().messages().isEmpty());
    EXPECT_FALSE(b->ai().chat().hooks.isShownInOverlay());
    {
        ScopedLocalization chinese(QStringLiteral("zh"));
        b->ai().syncAiChatToOverlay();
        ASSERT_FALSE(b->ai().chat().messages().isEmpty());
        EXPECT_EQ(b->ai().chat().messages().back().content,
                  QStringLiteral("（系统提示：用户已切换到笔记「Second」，后续操作请针对当前笔记。）"));
        a->ai().syncAiChatToOverlay();
    }
    EXPECT_EQ(overlay.activeController(), &a->ai().chat());

    a.reset();
    EXPECT_EQ(overlay.activeController(), nullptr);
    overlay.hide();
    overlay.openFromCapsule();  // a's hooks are gone with it
    EXPECT_FALSE(overlay.panelOpen());
    overlay.closeCapsule();
    EXPECT_FALSE(extras.settings);

    // Another window has its own overlay, untouched by this one.
    auto other = extrasPane(plainNote(QStringLiteral("c"), QStringLiteral("Third")), sourceMode());
    other->ai().openAiChatPanel();
    EXPECT_TRUE(AiChatOverlayManager::of(other.get()).panelOpen());
    EXPECT_FALSE(overlay.panelOpen());
}

// With a provider set, a pane on screen shows its window's capsule after its first frame, and
// the capsule follows its switch; the pane shown next takes the chat layer over (nothing else
// handed it on, so the chat kept answering about the note shown before). Without a provider
// no layer is made.
TEST_F(PaneAiTest, APaneOnScreenShowsTheCapsuleAndThePaneShownNextTakesTheChat) {
    AiStandIn server;
    AiService::instance().setChatProvider(test::standInProvider(server));
    AppSettings look = sourceMode();
    auto paneIn = [&](QWidget* parent, const QString& title) {
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &extras;
        in.settings = [&look] { return look; };
        auto pane = std::make_unique<EditorPane>(plainNote(QStringLiteral("body"), title), in);
        pane->setParent(parent);
        return pane;
    };
    QWidget window;
    window.resize(1200, 800);
    auto a = paneIn(&window, QStringLiteral("First"));
    auto b = paneIn(&window, QStringLiteral("Second"));
    b->hide();
    window.show();
    run(a->load());
    AiChatOverlayManager& overlay = AiChatOverlayManager::of(&window);
    ASSERT_TRUE(settle([&] { return overlay.overlayExists(); }));
    EXPECT_FALSE(overlay.panelOpen());
    EXPECT_EQ(overlay.activeController(), &a->ai().chat());

    look.aiCapsuleEnabled = false;
    a->followSettings();
    EXPECT_FALSE(overlay.overlayExists());
    look.aiCapsuleEnabled = true;
    a->followSettings();
    EXPECT_TRUE(overlay.overlayExists());

    a->ai().openAiChatPanel();
    a->ai().chat().addMessage({QStringLiteral("hello"), QStringLiteral("m1"), ChatMessageRole::user});
    a->hide();
    b->show();
    run(b->load());
    ASSERT_TRUE(settle([&] { return overlay.activeController() == &b->ai().chat(); }));
    EXPECT_TRUE(overlay.panelOpen());
    EXPECT_EQ(b->ai().chat().messages().first().content, QStringLiteral("hello"));  // the conversation came along
    // Shown again, the same pane adds no second switch notice.
    const qsizetype count = b->ai().chat().messages().size();
    b->hide();
    b->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(b->ai().chat().messages().size(), count);

    AiService::instance().setChatProvider(nullptr);
    QWidget bare;
    auto c = paneIn(&bare, QStringLiteral("Third"));
    bare.show();
    run(c->load());
    QCoreApplication::processEvents();
    EXPECT_EQ(AiChatOverlayManager::find(&bare), nullptr);
}

// Fault: with no vault open, a tag the AI chat added was made in the idle tag service and put
// on the note. Now the note is left as it is and the user reads "Vault not unlocked".
TEST_F(PaneAiTest, ATagTheChatAddsWithNoVaultOpenIsRefusedAsNotUnlocked) {
    auto note = plainNote(QStringLiteral("Plans for the trip"), QStringLiteral("Loose"));
    auto pane = extrasPane(note, sourceMode());
    pane->ai().chat().hooks.onAddTag(QStringLiteral("budget"));
    EXPECT_EQ(note->tags((*session_)->tagNames()), QStringList{"budget"});
    EXPECT_TRUE((*session_)->tags().getTag(QStringLiteral("budget")));
    closeSession();
    extras.statuses.clear();
    const int tagChanges = extras.tagChanges;
    pane->ai().chat().hooks.onAddTag(QStringLiteral("travel"));
    EXPECT_EQ(note->tags(ServiceTagNames()), QStringList{"budget"});
    EXPECT_EQ(extras.tagChanges, tagChanges);
    EXPECT_EQ(extras.statuses, QStringList{QStringLiteral("error:Vault not unlocked")});
    // Nothing of it reached the vault either.
    TestVaultSession reopened(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
    EXPECT_TRUE(reopened->tags().getTag(QStringLiteral("budget")));
    EXPECT_FALSE(reopened->tags().getTag(QStringLiteral("travel")));
}

TEST_F(PaneAiTest, ATemplateAnswerTakesItsHeadingAsTitleAndKeepsTheOldText) {
    auto note = noteWith(QStringLiteral("Old title"), {"old body"});
    auto pane = extrasPane(note, aiSettings());
    pane->ai().chat().hooks.onApplyTemplate(QStringLiteral("# Fresh plan\n\n- step one"), QStringLiteral("old body"));
    drain(5);
    EXPECT_EQ(note->title(), QStringLiteral("Fresh plan"));
    const QString md = pane->text();
    EXPECT_TRUE(md.contains(QStringLiteral("step one")));
    EXPECT_FALSE(md.contains(QStringLiteral("# Fresh plan")));
    EXPECT_TRUE(md.contains(QStringLiteral("Original note content"))) << md.toStdString();
}

}  // namespace
}  // namespace skerrow::test
