// The chat panel over a chat bound to the OpenAI-compatible stand-in: the empty state, a
// streamed answer and its action row, each message type's component, the title bar, Escape,
// the Word export written and read back; and the overlay of one window with its capsule.

#include "core/ai/ai_service.h"
#include "widgets/ai/ai_chat_overlay_manager.h"
#include "widgets/ai/chat/ai_chat_actions.h"
#include "widgets/ai/chat/ai_chat_input.h"
#include "widgets/ai/chat/ai_chat_message.h"
#include "widgets/ai/chat/ai_chat_overlay.h"
#include "widgets/ai/chat/ai_chat_panel.h"
#include "widgets/ai/kit/chat_widget_kit.h"

#include "ai_service_scope.h"
#include "config/s.h"
#include "qstring_printer.h"
#include "utils/completion.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/owned_coroutine.h"
#include "widgets/ai/actions/action_confirm_card.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

struct SaveDialogScript {
    QString title, proposed;
    std::optional<QString> chosen;
};

// The save dialog as scripted: remembers what it was asked, answers the chosen path.
QCoro::Task<std::optional<QString>> scriptedSavePath(SaveDialogScript* script, QString title, QString proposed) {
    script->title = title;
    script->proposed = proposed;
    const std::optional<QString> answer = script->chosen;  // a copy: the promise moves from what it returns
    co_return answer;
}

class ChatPanelTest : public ::testing::Test {
protected:
    ChatPanelTest() {
        chat.hooks.getNoteTitle = [] { return QStringLiteral("Harbour"); };
        chat.hooks.getNoteContent = [] { return QStringLiteral("Boats rest in the harbour."); };
        chat.hooks.getNoteId = [] { return QStringLiteral("n1"); };
        chat.hooks.onInsertText = [this](const QString& md) { inserted << md; };
        env.pickSavePath = [this](QWidget*, QString title, QString proposed) {
            return scriptedSavePath(&dialog, std::move(title), std::move(proposed));
        };
        env.aiAvailable = [this] { return aiOn; };
        env.aiTooltip = [] { return QStringLiteral("openaiCompatible: stand-in"); };
    }
    std::unique_ptr<AiChatPanel> makePanel() {
        auto panel = std::make_unique<AiChatPanel>(&chat, ChatPalette(), env);
        panel->resize(420, 560);
        panel->show();
        return panel;
    }
    QWidget* item(AiChatPanel& panel, int i) { return panel.itemFor(chat.messages().at(i).id); }

    ScopedLocalization locale{QStringLiteral("en")};
    AiStandIn standIn;
    AiServiceScope scope{standIn};
    AiChatController chat{AiService::instance()};
    ChatPanelEnv env;
    QStringList inserted;
    SaveDialogScript dialog;
    std::optional<QString>& chosenPath = dialog.chosen;
    bool aiOn = true;
};

TEST_F(ChatPanelTest, EmptyChatShowsTheEmptyStateAndInAgentModeTheHint) {
    auto panel = makePanel();
    EXPECT_TRUE(panel->showsEmptyState());
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("chatDiscoveryHint")), nullptr);
    chat.setToolCallingEnabled(true);
    auto agent = makePanel();
    EXPECT_NE(agent->findChild<QWidget*>(QStringLiteral("chatDiscoveryHint")), nullptr);
}

TEST_F(ChatPanelTest, AQuestionStreamsItsAnswerThenShowsItRenderedWithItsActions) {
    standIn.queue(AiStandIn::live());
    auto panel = makePanel();
    QTest::keyClicks(panel->input()->field(), QStringLiteral("Why do boats float?"));
    QTest::keyClick(panel->input()->field(), Qt::Key_Return);
    ASSERT_TRUE(standIn.waitForRequests(1));
    standIn.send(0, QStringLiteral("**Buoyancy** "));
    // The panel follows the chat's (batched) change notices.
    AssistantMessageBubble* streaming = nullptr;
    ASSERT_TRUE(AiStandIn::waitFor([&] {
        streaming = chat.messages().size() == 2 ? qobject_cast<AssistantMessageBubble*>(item(*panel, 1)) : nullptr;
        return streaming && streaming->textView() && streaming->textView()->toPlainText().contains(QStringLiteral("Buoyancy"));
    }));
    EXPECT_FALSE(panel->showsEmptyState());
    auto* user = qobject_cast<UserMessageBubble*>(item(*panel, 0));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->accessibleName(), QStringLiteral("You: Why do boats float?"));
    EXPECT_TRUE(streaming->textView()->toPlainText().startsWith(QStringLiteral("**Buoyancy**")));
    EXPECT_EQ(streaming->findChild<QWidget*>(QStringLiteral("chatAnswerActions")), nullptr);
    EXPECT_EQ(panel->input()->sendState(), QStringLiteral("stop"));

    standIn.send(0, QStringLiteral("lifts them."));
    standIn.finish(0);
    AssistantMessageBubble* done = nullptr;
    ASSERT_TRUE(AiStandIn::waitFor([&] {
        done = chat.isStreaming() ? nullptr : qobject_cast<AssistantMessageBubble*>(item(*panel, 1));
        return done && done->findChild<QWidget*>(QStringLiteral("chatAnswerActions"));
    }));
    EXPECT_EQ(done->textView()->toPlainText(), QStringLiteral("Buoyancy lifts them."));
    auto* insert = done->findChild<QToolButton*>(QStringLiteral("chatAction_insert"));
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->accessibleName(), QStringLiteral("Insert"));
    insert->click();
    EXPECT_EQ(inserted, QStringList{QStringLiteral("**Buoyancy** lifts them.")});
    EXPECT_EQ(done->findChild<QToolButton*>(QStringLiteral("chatAction_replace")), nullptr);  // no selection
    done->findChild<QToolButton*>(QStringLiteral("chatAction_copy"))->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("**Buoyancy** lifts them."));
    EXPECT_EQ(panel->transientMessage(), QStringLiteral("Copied"));
}

TEST_F(ChatPanelTest, EachMessageTypeGetsItsComponent) {
    auto add = [&](ChatMessageRole role, ChatMessageType type, const QString& content) {
        ChatMessage m(content, chat.nextId(), role);
        m.messageType = type;
        if (type == ChatMessageType::toolCall && content == QStringLiteral("plan"))
            m.toolCalls = QList<ParsedToolCall>{{"c1", "create_note", {}}};
        if (type == ChatMessageType::toolResult && content == QStringLiteral("card"))
            m.actionResult = ActionResult{true, ActionResultType::simple, std::nullopt, QStringLiteral("Done"), {}};
        chat.addMessage(m);
    };
    add(ChatMessageRole::assistant, ChatMessageType::templatePicker, {});
    add(ChatMessageRole::assistant, ChatMessageType::toolCall, QStringLiteral("plan"));
    add(ChatMessageRole::assistant, ChatMessageType::toolCall, QStringLiteral("calling"));
    add(ChatMessageRole::assistant, ChatMessageType::actionApproval, QStringLiteral("Create note"));
    add(ChatMessageRole::assistant, ChatMessageType::toolResult, QStringLiteral("result"));
    add(ChatMessageRole::assistant, ChatMessageType::toolResult, QStringLiteral("card"));
    add(ChatMessageRole::user, ChatMessageType::normal, QStringLiteral("hi"));
    add(ChatMessageRole::system, ChatMessageType::normal, QStringLiteral("switched"));
    add(ChatMessageRole::assistant, ChatMessageType::normal, QStringLiteral("answer"));
    auto panel = makePanel();
    const QStringList expected = {"chatTemplatePicker", "chatPlanCard", "chatToolCard", "chatConfirmCard", "chatToolCard",
                                  "chatResultCard", "chatUserRow", "chatSystemLine", "chatAnswerRow"};
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* w = item(*panel, i);
        ASSERT_NE(w, nullptr) << i;
        const bool found = w->objectName() == expected[i] || w->findChild<QWidget*>(expected[i]) != nullptr;
        EXPECT_TRUE(found) << i << " " << expected[i].toStdString();
    }
    // A second notification that changes nothing keeps every item (a confirm card keeps its focus).
    QWidget* card = item(*panel, 3);
    chat.refreshCurrentNoteChip();
    chat.toggleChip(ContextChipType::currentNote);
    EXPECT_EQ(item(*panel, 3), card);
}

TEST_F(ChatPanelTest, TitleBarButtonsAndEscape) {
    auto panel = makePanel();
    QSignalSpy closed(panel.get(), &AiChatPanel::closeRequested);
    QSignalSpy sized(panel.get(), &AiChatPanel::toggleSizeRequested);
    EXPECT_EQ(panel->titleButton(QStringLiteral("size"))->accessibleName(), QStringLiteral("Expand"));
    panel->titleButton(QStringLiteral("size"))->click();
    EXPECT_EQ(sized.count(), 1);
    panel->setCompact(false);
    EXPECT_EQ(panel->titleButton(QStringLiteral("size"))->accessibleName(), QStringLiteral("Compact"));
    panel->titleButton(QStringLiteral("actions"))->click();
    EXPECT_FALSE(panel->actionsBar()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->titleButton(QStringLiteral("actions"))->accessibleName(), QStringLiteral("Show Actions"));
    EXPECT_EQ(panel->titleButton(QStringLiteral("actions"))->focusPolicy(), Qt::TabFocus);  // no focus on click
    panel->titleButton(QStringLiteral("close"))->click();
    panel->titleButton(QStringLiteral("title"))->click();
    EXPECT_EQ(closed.count(), 2);
    QTest::keyClick(panel->input()->field(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 3);

    bool ghost = true;
    chat.hooks.isGhostTextEnabled = [&] { return ghost; };
    chat.hooks.onToggleGhostText = [&] { ghost = !ghost; };
    panel->titleButton(QStringLiteral("ghost"))->click();
    EXPECT_FALSE(ghost);
    EXPECT_EQ(panel->titleButton(QStringLiteral("ghost"))->toolTip(), QStringLiteral("Writing Suggestions"));
    panel->titleButton(QStringLiteral("ghost"))->click();
    EXPECT_EQ(panel->titleButton(QStringLiteral("ghost"))->toolTip(), QStringLiteral("Writing Suggestions ON"));
}

TEST_F(ChatPanelTest, DraggingTheTitleBarNeedsThreePixelsAndReportsDeltas) {
    auto panel = makePanel();
    QSignalSpy dragged(panel.get(), &AiChatPanel::dragged);
    QSignalSpy ended(panel.get(), &AiChatPanel::dragEnded);
    QWidget* bar = panel->titleBar();
    const QPoint at(200, 22);
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    QMouseEvent small(QEvent::MouseMove, QPointF(at + QPoint(2, 0)), bar->mapToGlobal(QPointF(at + QPoint(2, 0))), Qt::NoButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(bar, &small);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at + QPoint(2, 0));
    EXPECT_EQ(dragged.count(), 0);
    EXPECT_EQ(ended.count(), 0);

    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    for (const QPoint& p : {at + QPoint(5, 0), at + QPoint(15, 4)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), bar->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at + QPoint(15, 4));
    ASSERT_EQ(dragged.count(), 1);  // the first move only starts the drag
    EXPECT_EQ(dragged.at(0).at(0).toPointF(), QPointF(10, 4));
    EXPECT_EQ(ended.count(), 1);
}

// A long conversation builds only its newest batch; the button and a scroll to the top bring
// older batches, the bubbles already read stay where they were, and the last batch takes the
// button away. Another conversation starts again from its newest.
TEST_F(ChatPanelTest, ALongConversationBuildsOlderMessagesOnlyWhenScrolledTo) {
    ScopedManualClock clock;
    QList<ChatMessage> messages;
    for (int i = 0; i < 75; ++i)
        messages << ChatMessage(QStringLiteral("Message %1 about the tides").arg(i), chat.nextId(),
                                i % 2 ? ChatMessageRole::assistant : ChatMessageRole::user);
    chat.setMessages(messages);
    auto panel = makePanel();
    const int batch = AiChatPanel::kBuiltPerBatch;
    EXPECT_EQ(panel->hiddenEarlierCount(), 75 - batch);
    EXPECT_EQ(item(*panel, 74 - batch + 1) != nullptr, true);
    EXPECT_EQ(item(*panel, 74 - batch), nullptr);
    auto* earlier = panel->findChild<QPushButton*>(QStringLiteral("chatEarlierMessages"));
    ASSERT_NE(earlier, nullptr);
    EXPECT_TRUE(earlier->isVisibleTo(panel.get()));
    EXPECT_EQ(earlier->accessibleName(), QStringLiteral("Show %1 earlier messages").arg(75 - batch));
    QApplication::processEvents();
    clock->advance(150);  // the list goes to the newest
    QScrollBar* bar = panel->messageArea()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());

    // The oldest bubble built stays at its place in the view while the batch above it arrives.
    QWidget* oldest = item(*panel, 75 - batch);
    bar->setValue(bar->minimum() + 40);
    QApplication::processEvents();
    const int before = oldest->mapTo(panel->messageArea()->viewport(), QPoint()).y();
    earlier->click();
    EXPECT_EQ(panel->hiddenEarlierCount(), 75 - 2 * batch);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    EXPECT_NE(item(*panel, 75 - 2 * batch), nullptr);
    EXPECT_EQ(oldest->mapTo(panel->messageArea()->viewport(), QPoint()).y(), before);
    EXPECT_EQ(earlier->accessibleName(), QStringLiteral("Show %1 earlier messages").arg(75 - 2 * batch));

    // Scrolling to the top by the user (Page Up) brings the rest.
    while (bar->value() > bar->minimum()) bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QApplication::processEvents();
    EXPECT_EQ(panel->hiddenEarlierCount(), 0);
    EXPECT_NE(item(*panel, 0), nullptr);
    EXPECT_FALSE(earlier->isVisibleTo(panel.get()));

    // One message left over says so in the singular; another conversation starts from its newest.
    QList<ChatMessage> other;
    for (int i = 0; i < batch + 1; ++i) other << ChatMessage(QStringLiteral("Other %1").arg(i), chat.nextId(), ChatMessageRole::user);
    chat.setMessages(other);
    EXPECT_EQ(panel->hiddenEarlierCount(), 1);
    EXPECT_EQ(earlier->accessibleName(), QStringLiteral("Show 1 earlier message"));
    EXPECT_EQ(item(*panel, 0), nullptr);
}

// Tab follows the screen: from the quick actions through the answers top to bottom to the
// input, though the bubbles were made after the input and an older batch after a newer one.
TEST_F(ChatPanelTest, TabGoesDownTheMessagesToTheInput) {
    QList<ChatMessage> messages;
    for (int i = 0; i < AiChatPanel::kBuiltPerBatch + 2; ++i)
        messages << ChatMessage(QStringLiteral("Answer %1").arg(i), chat.nextId(), ChatMessageRole::assistant);
    chat.setMessages(messages);
    auto panel = makePanel();
    panel->showEarlier();
    QApplication::processEvents();  // the layout shows the new bubbles
    // The Tab-reachable widgets after the quick actions, in the order Tab visits them.
    QStringList order;
    QWidget* w = panel->findChild<QPushButton*>(QStringLiteral("chatEarlierMessages"));
    for (int guard = 0; w && w != panel->input()->field() && guard < 500; ++guard) {
        w = w->nextInFocusChain();
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(panel.get())) continue;
        QWidget* bubble = w;
        while (bubble && bubble->objectName() != QLatin1String("chatAnswerRow")) bubble = bubble->parentWidget();
        if (bubble) order << bubble->accessibleName() + u'/' + w->objectName();
    }
    ASSERT_EQ(w, panel->input()->field()) << "Tab never reached the input";
    ASSERT_FALSE(order.isEmpty());
    QStringList answers;
    for (const QString& o : order)
        if (answers.isEmpty() || answers.last() != o.section(u'/', 0, 0)) answers << o.section(u'/', 0, 0);
    ASSERT_EQ(answers.size(), messages.size());
    for (int i = 0; i < answers.size(); ++i) EXPECT_TRUE(answers[i].endsWith(QStringLiteral("Answer %1").arg(i))) << answers[i].toStdString();
    EXPECT_TRUE(order.first().endsWith(QStringLiteral("/chatAction_insert")));
}

TEST_F(ChatPanelTest, WordExportWritesTheDocumentAfterTheDialog) {
    QTemporaryDir dir;
    env.exportFolder = dir.path();
    auto panel = makePanel();
    const QString answer = QStringLiteral("## Weekly plan\n\n- **Mon**: sail\n\n<script>x()</script>\n");
    chosenPath = std::nullopt;  // cancelled: nothing written, nothing said
    waitForTask(panel->exportToWord(answer));
    EXPECT_EQ(dialog.proposed, dir.filePath(QStringLiteral("Weekly_plan.doc")));
    EXPECT_EQ(dialog.title, QStringLiteral("Export Notes (Word/HTML)"));
    EXPECT_TRUE(panel->transientMessage().isEmpty());

    chosenPath = dir.filePath(QStringLiteral("out.doc"));
    waitForTask(panel->exportToWord(answer));
    QFile file(*chosenPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << panel->transientMessage().toStdString();
    const QString written = QString::fromUtf8(file.readAll());
    QTextDocument parsed;
    parsed.setHtml(written);
    EXPECT_EQ(parsed.metaInformation(QTextDocument::DocumentTitle), QStringLiteral("Weekly plan"));
    EXPECT_TRUE(parsed.toPlainText().contains(QStringLiteral("Mon: sail")));
    EXPECT_FALSE(written.contains(QStringLiteral("<script>")));
    EXPECT_EQ(panel->transientMessage(), QStringLiteral("Saved as Word document"));

    chosenPath = dir.filePath(QStringLiteral("missing/folder/out.doc"));
    QFile(dir.filePath(QStringLiteral("missing"))).open(QIODevice::WriteOnly);  // a file where the folder should be
    waitForTask(panel->exportToWord(answer));
    EXPECT_TRUE(panel->transientMessage().startsWith(QStringLiteral("Export failed: "))) << panel->transientMessage().toStdString();
}

// Fault: in agent mode the empty chat's heading sat under the quick-action bar, cut off: the
// list scrolled to its bottom as for a conversation, the examples below the heading filling a
// short panel. The empty chat shows from its heading down, at every size; a conversation still
// shows its newest message.
TEST_F(ChatPanelTest, TheEmptyStateHeadingIsNeverCutOff) {
    chat.setToolCallingEnabled(true);
    for (const QSize size : {QSize(420, 560), QSize(360, 400), QSize(800, 900)}) {
        auto panel = std::make_unique<AiChatPanel>(&chat, ChatPalette(), env);
        panel->resize(size);
        panel->show();
        emit chat.changed();
        QTest::qWait(400);  // past the scroll to the newest, which waits for the layout
        auto* title = panel->findChild<QLabel*>(QStringLiteral("chatEmptyTitle"));
        auto* area = panel->findChild<QScrollArea*>(QStringLiteral("chatMessageArea"));
        ASSERT_TRUE(title && area) << size.width();
        EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("chatDiscoveryHint")));
        const int top = title->mapTo(area->viewport(), QPoint(0, 0)).y();
        EXPECT_GE(top, 0) << size.width() << "x" << size.height();
        EXPECT_LE(top + title->height(), area->viewport()->height()) << size.width() << "x" << size.height();
    }
    auto panel = std::make_unique<AiChatPanel>(&chat, ChatPalette(), env);
    panel->resize(360, 400);
    panel->show();
    for (int i = 0; i < 12; ++i) chat.addMessage({QStringLiteral("line %1").arg(i), {}, ChatMessageRole::user});
    QTest::qWait(400);
    QScrollBar* bar = panel->findChild<QScrollArea*>(QStringLiteral("chatMessageArea"))->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

class ChatOverlayTest : public ChatPanelTest {
protected:
    ChatOverlayTest() {
        window.resize(1600, 900);
        window.show();
        AiChatOverlayManager::Hooks h;
        h.getPanelPosition = [this] { return saved; };
        h.onPanelMoved = [this](QPointF p) { saved = p; };
        h.onOpenPanel = [this] { overlay().toggle(&chat, Qt::black, Qt::white); };
        h.onCloseCapsule = [this] {
            capsuleSetting = false;
            overlay().capsuleEnabled = false;
            overlay().hide();
        };
        overlay().installHooks(&window, std::move(h));
        overlay().panelEnv = env;
    }
    AiChatOverlayManager& overlay() { return AiChatOverlayManager::of(&window); }
    QWidget window;
    QPointF saved{-1, -1};
    bool capsuleSetting = true;
};

TEST_F(ChatOverlayTest, OpensAtTheRightEdgeClosesToTheCapsuleAndReopensFromIt) {
    overlay().toggle(&chat, Qt::black, Qt::white);
    ASSERT_TRUE(overlay().panelOpen());
    AiChatOverlay* layer = overlay().overlay();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->panelFrame()->parentWidget(), &window);  // a child raised over the window
    EXPECT_EQ(layer->panelFrame()->geometry(), QRect(1164, 48, 420, 560));
    EXPECT_TRUE(layer->panel()->input()->field()->hasFocus() || !window.isActiveWindow());

    layer->panel()->titleButton(QStringLiteral("close"))->click();
    EXPECT_FALSE(overlay().panelOpen());
    EXPECT_TRUE(overlay().overlayExists());
    ASSERT_TRUE(layer->capsuleShown());
    // Its own corner, not the panel's spot over the tabs.
    EXPECT_EQ(layer->capsule()->pos(), QPoint(1600 - 110 - 24, 900 - 34 - 72));
    EXPECT_EQ(layer->capsule()->accessibleName(), QStringLiteral("AI Assistant"));

    // A press and release in place is a click: the panel again.
    QTest::mouseClick(layer->capsule(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(overlay().panelOpen());
    EXPECT_TRUE(layer->panelShown());
    EXPECT_EQ(layer->panel()->controller(), &chat);
}

// Fault: the capsule floated over the graph page and the print preview, and stayed English after
// a switch to Chinese. It parks while its pane is off screen or a modal layer covers the window,
// comes back after, and takes the new language's texts.
TEST_F(ChatOverlayTest, TheCapsuleStepsAsideForOtherPagesAndModalLayers) {
    QWidget page(&window);
    page.setGeometry(0, 0, 800, 900);
    page.show();
    AiChatOverlayManager::Hooks h;
    h.onOpenPanel = [this] { overlay().toggle(&chat, Qt::black, Qt::white); };
    overlay().installHooks(&page, std::move(h));
    overlay().showCapsule(Qt::black, Qt::white);
    AiChatOverlay* layer = overlay().overlay();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->capsuleShown());

    page.hide();  // the window shows another page (the graph)
    EXPECT_FALSE(layer->capsuleShown());
    page.show();
    EXPECT_TRUE(layer->capsuleShown());

    auto* modal = new ModalOverlay(&window, new QLabel(QStringLiteral("Print Preview")));
    ASSERT_TRUE(AiStandIn::waitFor([&] { return !layer->capsuleShown(); }, 2000));
    modal->dismiss();
    ASSERT_TRUE(AiStandIn::waitFor([&] { return layer->capsuleShown(); }, 5000));

    {
        ScopedLocalization chinese(QStringLiteral("zh"));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(layer->capsule(), &change);
        EXPECT_EQ(layer->capsule()->accessibleName(), QStringLiteral("AI 助手"));
        EXPECT_EQ(layer->capsule()->toolTip(), QStringLiteral("恢复面板"));
        EXPECT_EQ(layer->capsule()->findChild<QLabel*>(QStringLiteral("chatCapsuleText"))->text(), QStringLiteral("AI 助手"));
    }
    overlay().installHooks(&window, {});
}

TEST_F(ChatOverlayTest, WithoutAProviderOrWithTheCapsuleOffClosingRemovesTheLayer) {
    overlay().capsuleEnabled = false;
    overlay().toggle(&chat, Qt::black, Qt::white);
    overlay().toggle(&chat, Qt::black, Qt::white);
    EXPECT_FALSE(overlay().overlayExists());
    overlay().capsuleEnabled = true;
    aiOn = false;
    overlay().toggle(&chat, Qt::black, Qt::white);
    overlay().closePanel();
    EXPECT_FALSE(overlay().overlayExists());
    // showCapsule while the panel is open keeps the panel.
    aiOn = true;
    overlay().toggle(&chat, Qt::black, Qt::white);
    overlay().showCapsule(Qt::black, Qt::white);
    EXPECT_TRUE(overlay().panelOpen());
    EXPECT_TRUE(overlay().overlay()->panelShown());
}

TEST_F(ChatOverlayTest, TheCapsuleMenuHidesItForGoodAndItDimsWhenIdle) {
    ScopedManualClock clock;
    overlay().showCapsule(Qt::black, Qt::white);
    ChatCapsule* capsule = overlay().overlay()->capsule();
    ASSERT_TRUE(overlay().overlay()->capsuleShown());
    EXPECT_FALSE(capsule->dimmed());
    clock->advance(2999);
    EXPECT_FALSE(capsule->dimmed());
    clock->advance(1);
    EXPECT_TRUE(capsule->dimmed());
    capsule->setHovering(true);
    EXPECT_FALSE(capsule->dimmed());
    clock->advance(10000);
    EXPECT_FALSE(capsule->dimmed());  // never while the pointer is over it
    capsule->setHovering(false);
    clock->advance(3000);
    EXPECT_TRUE(capsule->dimmed());

    capsule->menuChosen(QStringLiteral("dismissed"));
    EXPECT_TRUE(overlay().overlayExists());
    capsule->menuChosen(QStringLiteral("hide"));
    EXPECT_FALSE(capsuleSetting);
    EXPECT_FALSE(overlay().overlayExists());
}

TEST_F(ChatOverlayTest, ASavedPositionIsUsedAndADragIsSaved) {
    saved = QPointF(5000, 5000);
    overlay().toggle(&chat, Qt::black, Qt::white);
    AiChatOverlay* layer = overlay().overlay();
    // Pulled on screen, then 8 px inside the right and bottom edges (and that clamp is saved).
    EXPECT_EQ(layer->panelFrame()->pos(), QPoint(1172, 332));
    EXPECT_EQ(saved, QPointF(1172, 332));
    emit layer->panel()->dragged(QPointF(-100, 20));
    emit layer->panel()->dragEnded();
    EXPECT_EQ(layer->panelFrame()->pos(), QPoint(1072, 352));
    EXPECT_EQ(saved, QPointF(1072, 352));
    layer->toggleSize();
    EXPECT_EQ(layer->panelFrame()->size(), QSize(800, 675));
    EXPECT_EQ(layer->panel()->titleButton(QStringLiteral("size"))->accessibleName(), QStringLiteral("Compact"));
}

TEST_F(ChatOverlayTest, EachWindowHasItsOwnOverlayAndTheConversationMovesBetweenChats) {
    QWidget other;
    other.show();
    EXPECT_NE(&AiChatOverlayManager::of(&other), &overlay());
    EXPECT_EQ(AiChatOverlayManager::find(&other), &AiChatOverlayManager::of(&other));
    overlay().toggle(&chat, Qt::black, Qt::white);
    chat.addMessage({QStringLiteral("hello"), chat.nextId(), ChatMessageRole::user});
    AiChatController second{AiService::instance()};
    overlay().updateController(&chat);
    EXPECT_EQ(chat.messages().size(), 1);  // the same chat keeps its messages
    overlay().updateController(&second);
    EXPECT_TRUE(chat.messages().isEmpty());
    ASSERT_EQ(second.messages().size(), 1);
    EXPECT_EQ(overlay().overlay()->panel()->controller(), &second);
    ASSERT_NE(overlay().overlay()->panel()->itemFor(second.messages().front().id), nullptr);
}

}  // namespace

namespace {

// The chat panel in agent mode: one confirmation call, "generate_canvas", held by a gate until
// the test opens it, so the card can be read between the answer and the call's result.
class ChatPanelAgentTest : public ChatPanelTest {
protected:
    ChatPanelAgentTest() {
        ActionDef d;
        d.name = QStringLiteral("generate_canvas");
        d.description = QStringLiteral("Draws a board");
        d.safety = ActionSafety::confirmation;
        d.handler = ownedCoroutine([this](json::Object, WorkspaceContext) -> QCoro::Task<ActionResult> {
            co_await gate;
            co_return ActionResult{succeeds, ActionResultType::simple, {}, QStringLiteral("Board placed."), {}};
        });
        auto registry = std::make_shared<ActionRegistry>();
        registry->registerAll({d});
        chat.initToolCalling(toolCallingAdapterFor(QStringLiteral("openai")), registry);
        chat.setToolCallingEnabled(true);
    }
    static QByteArray canvasCall() {
        return R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function",)"
               R"("function":{"name":"generate_canvas","arguments":"{}"}}]}}]})";
    }
    // The card of the turn's approval, as the panel shows it now.
    ActionConfirmCard* card(AiChatPanel& panel) {
        for (const ChatMessage& m : chat.messages())
            if (m.messageType == ChatMessageType::actionApproval)
                if (QWidget* w = panel.itemFor(m.id)) return w->findChild<ActionConfirmCard*>();
        return nullptr;
    }
    static QString status(ActionConfirmCard* c) {
        auto* label = c->findChild<QLabel*>(QStringLiteral("chatConfirmStatus"));
        return label ? label->text() : QString();
    }
    // A completion, not a timer: awaiting a timer's private signal trips the sanitizer.
    Completion<void> gate;
    bool succeeds = true;
};

}  // namespace

// Approve, the result arrives: the card keeps no live buttons and says how the call ended;
// the same for Reject and for a call that fails, in both languages.
TEST_F(ChatPanelAgentTest, AnAnsweredCardShowsItsOutcomeInPlaceOfTheButtons) {
    struct Case {
        const char* lang;
        bool approve;
        bool succeeds;
        const char* waiting;  // after the answer, before the result
        const char* settled;  // after the turn
    };
    const QList<Case> cases = {
        {"en", true, true, "Approved: running…", "✓ Executed"},
        {"zh", true, true, "已批准：正在执行…", "✓ 已执行"},
        {"en", true, false, "Approved: running…", "✗ Failed"},
        {"zh", true, false, "已批准：正在执行…", "✗ 执行失败"},
        {"en", false, true, nullptr, "Rejected"},
        {"zh", false, true, nullptr, "已拒绝"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.lang) + (k.approve ? " approve" : " reject") + (k.succeeds ? "" : " failing"));
        ScopedLocalization lang{QString::fromLatin1(k.lang)};
        gate = Completion<void>();
        chat.clearHistory();
        succeeds = k.succeeds;
        standIn.queue(AiStandIn::answer(200, canvasCall()));
        standIn.queue(AiStandIn::answer(200, R"({"choices":[{"message":{"role":"assistant","content":"Over."}}]})"));
        auto panel = makePanel();
        QCoro::Task<void> sending = chat.sendMessage(QStringLiteral("Draw a board about the harbour"));
        ASSERT_TRUE(AiStandIn::waitFor([&] { return !chat.pendingApprovalCard().isEmpty(); }));
        ActionConfirmCard* pending = card(*panel);
        ASSERT_NE(pending, nullptr);
        ASSERT_NE(pending->executeButton(), nullptr);
        ASSERT_NE(pending->rejectButton(), nullptr);
        EXPECT_TRUE(status(pending).isEmpty());
        const QPointer<ActionConfirmCard> asked = pending;
        (k.approve ? pending->executeButton() : pending->rejectButton())->click();

        if (k.waiting) {
            // Answered but the call still runs: already no buttons, the answer is shown.
            ASSERT_TRUE(AiStandIn::waitFor([&] { return !asked && card(*panel); }));
            ActionConfirmCard* running = card(*panel);
            EXPECT_EQ(running->findChild<QPushButton*>(), nullptr);
            EXPECT_EQ(status(running), QString::fromUtf8(k.waiting));
            gate.complete();
        }
        ASSERT_TRUE(AiStandIn::waitFor([&] { return sending.isReady(); }));
        ASSERT_TRUE(AiStandIn::waitFor([&] { return status(card(*panel)) == QString::fromUtf8(k.settled); }))
            << status(card(*panel)).toStdString();
        ActionConfirmCard* settled = card(*panel);
        EXPECT_EQ(settled->executeButton(), nullptr);
        EXPECT_EQ(settled->findChild<QPushButton*>(), nullptr);
        EXPECT_TRUE(settled->accessibleName().startsWith(QString::fromUtf8(k.settled)));
        // Keys on the settled card answer nothing and start nothing.
        const int requests = standIn.count();
        QTest::keyClick(settled, Qt::Key_Return);
        QTest::keyClick(settled, Qt::Key_Escape);
        EXPECT_EQ(standIn.count(), requests);
        EXPECT_EQ(chat.messages().back().content, QStringLiteral("Over."));
    }
}

// A card whose turn was stopped before any answer says so; it has no buttons either.
TEST_F(ChatPanelAgentTest, ACardOfAStoppedTurnSaysItWasNotAnswered) {
    standIn.queue(AiStandIn::answer(200, canvasCall()));
    auto panel = makePanel();
    QCoro::Task<void> sending = chat.sendMessage(QStringLiteral("Draw a board"));
    ASSERT_TRUE(AiStandIn::waitFor([&] { return !chat.pendingApprovalCard().isEmpty(); }));
    chat.stopStreaming();
    ASSERT_TRUE(AiStandIn::waitFor([&] { return sending.isReady(); }));
    ASSERT_TRUE(AiStandIn::waitFor([&] { return status(card(*panel)) == QStringLiteral("Not answered"); }));
    EXPECT_EQ(card(*panel)->findChild<QPushButton*>(), nullptr);
}
