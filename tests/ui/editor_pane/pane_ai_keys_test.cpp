// Ctrl+/ and Ctrl+Shift+A typed into a focused rich editor reach the AI commands through the
// window's command layer: the popover in focus mode, the chat toggle elsewhere; the toolbar's
// ✦ button opens the same popover with the selection's entries, and a choice by keys acts.

#include "ai_service_scope.h"
#include "core/commands/command_bindings.h"
#include "core/commands/command_registry.h"
#include "core/commands/command_shortcut_layer.h"
#include "pane_extras_support.h"
#include "qstring_printer.h"
#include "ui/editor_pane/pane_ai.h"
#include "ui/editor_pane/pane_toolbar.h"
#include "widgets/ai/ai_chat_overlay_manager.h"
#include "widgets/ai/ai_popover.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/toolbar/mini_md_toolbar.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>

namespace skerrow::test {
namespace {

class PaneAiKeysTest : public PaneExtrasTest {
protected:
    void SetUp() override {
        PaneExtrasTest::SetUp();
        initializeCommands();
    }
    void TearDown() override {
        for (AiPopover* p : QApplication::topLevelWidgets().isEmpty() ? QList<AiPopover*>() : findPopovers()) p->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CommandRegistry::instance().clear();
        AiService::instance().setChatProvider(nullptr);
        PaneExtrasTest::TearDown();
    }
    static QList<AiPopover*> findPopovers() {
        QList<AiPopover*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<AiPopover*>(w); p && p->isVisible()) out << p;
        return out;
    }
    static AiPopover* openPopover() {
        const QList<AiPopover*> open = findPopovers();
        return open.size() == 1 ? open.front() : nullptr;
    }
    static QStringList ids(const AiPopover& p) {
        QStringList out;
        for (QAction* a : p.actions())
            if (!a->isSeparator()) out << a->data().toString();
        return out;
    }
    // The home page's two bindings, on this pane.
    void bindKeys(EditorPane& pane) {
        EditorCommandHandlers h;
        h.aiOpenPopover = [&pane] { pane.showAiPopover(); };
        h.aiOpenChatPanel = [&pane] { pane.ai().openAiChatPanel(); };
        CommandBindingContext::instance().bindEditorCommands(h);
        layer.attach(pane.window());
        layer.rebuild();
    }
    AppSettings aiSettings() {
        AppSettings s = richMode();
        s.aiEnabled = true;
        return s;
    }
    CommandShortcutLayer layer;
};

TEST_F(PaneAiKeysTest, CtrlSlashTogglesTheChatOutsideFocusModeAndOpensThePopoverInIt) {
    auto pane = extrasPane(noteWith(QStringLiteral("Keys"), {"alpha beta"}), aiSettings());
    bindKeys(*pane);
    QApplication::setActiveWindow(pane.get());
    QWidget* view = &pane->richEditor()->view();
    view->setFocus();
    ASSERT_TRUE(pane->richEditor()->isFocusWithinThisEditor());
    const QString before = pane->text();
    AiChatOverlayManager& chat = AiChatOverlayManager::of(pane.get());

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool chatOpen;
    };
    const Step steps[] = {{Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, true},
                          {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, false},
                          {Qt::Key_Slash, Qt::ControlModifier, true},
                          {Qt::Key_Slash, Qt::ControlModifier, false}};
    for (const Step& s : steps) {
        QTest::keyClick(view, s.key, s.mods);
        EXPECT_EQ(chat.panelOpen(), s.chatOpen) << s.key;
        EXPECT_EQ(openPopover(), nullptr);
    }
    EXPECT_EQ(chat.activeController(), &pane->ai().chat());
    EXPECT_EQ(pane->text(), before);  // no "/" or "A" reached the note

    pane->setFocusMode(true);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Slash, Qt::ControlModifier);
    AiPopover* menu = openPopover();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(chat.panelOpen());
    EXPECT_EQ(menu->accessibleName(), "AI Panel");
    EXPECT_FALSE(ids(*menu).contains("rewrite"));  // no selection
    // Down to "RAG" (the 8th entry) and Enter: the switch flips through the pane's settings.
    for (int i = 0; i < 7; ++i) QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction()->data().toString(), "toggleRag");
    const bool rag = aiSettings().aiRagWritingEnabled;
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(extras.settings);
    EXPECT_EQ(extras.settings->aiRagWritingEnabled, !rag);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openPopover(), nullptr);
    EXPECT_EQ(pane->text(), before);
}

TEST_F(PaneAiKeysTest, TheToolbarsSparkleOpensThePopoverWithTheSelectionsEntries) {
    AiStandIn server;
    AiServiceScope scope(server);  // a configured provider shows the button
    auto pane = extrasPane(noteWith(QStringLiteral("Sparkle"), {"alpha beta gamma"}), aiSettings());
    pane->toolbar()->refresh();
    QToolButton* sparkle = pane->toolbar()->widget()->button(QStringLiteral("ai"));
    ASSERT_NE(sparkle, nullptr);
    ASSERT_FALSE(sparkle->isHidden());
    rich::RichDocEditor* ed = pane->richEditor();
    const QString id = ed->bodyNodes().front()->id();
    ed->composer().setSelection(kit::DocumentSelection{kit::DocumentPosition::text(id, 6), kit::DocumentPosition::text(id, 10)});
    sparkle->click();
    AiPopover* menu = openPopover();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ids(*menu).size(), 16);
    EXPECT_TRUE(ids(*menu).contains("custom"));
    // Under the button, 44 px below its top edge at most.
    EXPECT_LE(menu->geometry().top(), sparkle->mapToGlobal(QPoint(0, 0)).y() + AiPopover::kBelowButton);
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A choice arriving after the pane closed does nothing.
    sparkle->click();
    menu = openPopover();
    ASSERT_NE(menu, nullptr);
    QPointer<AiPopover> guard = menu;
    menu->setParent(nullptr, Qt::Popup);
    pane.reset();
    emit guard->chosen(QStringLiteral("toggleRag"));
    EXPECT_FALSE(extras.settings);
    delete guard.data();
}

}  // namespace
}  // namespace skerrow::test
