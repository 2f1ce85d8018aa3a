// The chat input (Enter, modifiers, history on the first and last line, send and stop), its
// chips (context toggles, direct chat, retrieval depth), the quick actions bar and the
// template picker, each over a real chat controller.

#include "core/ai/ai_service.h"
#include "ai_vault_stand_in.h"
#include "widgets/ai/chat/ai_chat_actions.h"
#include "widgets/ai/chat/ai_chat_input.h"
#include "widgets/ai/kit/chat_widget_kit.h"
#include "widgets/ai/chat/input_chips.h"
#include "widgets/ai/chat/template_picker_message.h"

#include "ai_service_scope.h"
#include "config/s.h"
#include "qstring_printer.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// Every widget here reads the current localisation.
class LocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { S::load(QLocale(QStringLiteral("en"))); }
};
const auto* const kLocale = ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

class ChatInputTest : public ::testing::Test {
protected:
    ChatInputTest() {
        chat.hooks.getNoteTitle = [] { return QStringLiteral("Harbour"); };
        chat.hooks.getNoteContent = [] { return QStringLiteral("Boats."); };
        chat.hooks.getNoteId = [] { return QStringLiteral("n1"); };
        chat.hooks.getSelectedText = [this] { return selection; };
        chat.hooks.getHasSelection = [this] { return !selection.isEmpty(); };
        input.resize(420, 200);
        input.show();
    }
    QList<ChatMessageRole> roles() const {
        QList<ChatMessageRole> r;
        for (const ChatMessage& m : chat.messages()) r << m.role;
        return r;
    }
    void type(const QString& text) { QTest::keyClicks(input.field(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(input.field(), k, mods); }

    ScopedLocalization locale{QStringLiteral("en")};
    QString selection;
    AiChatController chat{AiService::instance()};
    AiChatInput input{&chat, ChatPalette()};
};

TEST_F(ChatInputTest, EnterSendsModifiedEntersAndKeypadEnterBreakTheLine) {
    AiStandIn standIn;
    AiServiceScope scope(standIn);
    standIn.keep(AiStandIn::pieces({QStringLiteral("ok")}));
    type(QStringLiteral("   "));
    key(Qt::Key_Return);
    EXPECT_TRUE(chat.messages().isEmpty());  // blanks send nothing
    EXPECT_EQ(input.sendState(), QStringLiteral("idle"));
    EXPECT_FALSE(input.sendButton()->isEnabled());
    input.field()->clear();

    type(QStringLiteral("one"));
    key(Qt::Key_Return, Qt::ShiftModifier);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    key(Qt::Key_Return, Qt::ControlModifier);
    type(QStringLiteral("two"));
    EXPECT_EQ(input.field()->toPlainText(), QStringLiteral("one\n\n\ntwo"));
    EXPECT_TRUE(chat.messages().isEmpty());
    EXPECT_EQ(input.sendState(), QStringLiteral("send"));
    key(Qt::Key_Return);
    ASSERT_FALSE(chat.messages().isEmpty());
    EXPECT_EQ(chat.messages().front().content, QStringLiteral("one\n\n\ntwo"));
    EXPECT_TRUE(input.field()->toPlainText().isEmpty());
    EXPECT_EQ(input.history(), QStringList{QStringLiteral("one\n\n\ntwo")});
}

TEST_F(ChatInputTest, UpAndDownBrowseHistoryOnlyFromTheFirstAndLastLine) {
    for (const QString& t : {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y")}) {
        type(t);
        key(Qt::Key_Return);
    }
    EXPECT_EQ(input.history(), (QStringList{"x", "y"}));  // a repeat is stored once
    type(QStringLiteral("draft"));
    struct Step {
        Qt::Key key;
        QString text;
        int index;
    };
    const Step steps[] = {{Qt::Key_Up, "y", 0},   {Qt::Key_Up, "x", 1},   {Qt::Key_Up, "x", 1},
                          {Qt::Key_Down, "y", 0}, {Qt::Key_Down, "draft", -1}};
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(input.field()->toPlainText(), s.text);
        EXPECT_EQ(input.historyIndex(), s.index);
        EXPECT_EQ(input.historyIndicator()->isVisibleTo(&input), s.index >= 0);
    }
    key(Qt::Key_Up);
    EXPECT_EQ(input.historyIndicator()->text(), QStringLiteral("🕘 1 / 2 ↑↓"));
    // Editing a recalled entry ends browsing; the next Up keeps the edit as the draft.
    type(QStringLiteral("!"));
    EXPECT_EQ(input.historyIndex(), -1);
    key(Qt::Key_Up);
    EXPECT_EQ(input.field()->toPlainText(), QStringLiteral("y"));
    key(Qt::Key_Down);
    EXPECT_EQ(input.field()->toPlainText(), QStringLiteral("y!"));

    // On the second of two lines Up moves the caret, and Shift+Up selects, not the history.
    input.field()->setPlainText(QStringLiteral("first\nsecond"));
    input.field()->moveCursor(QTextCursor::End);
    key(Qt::Key_Up);
    EXPECT_EQ(input.field()->toPlainText(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(input.historyIndex(), -1);
    input.field()->moveCursor(QTextCursor::End);
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_TRUE(input.field()->textCursor().hasSelection());
    EXPECT_EQ(input.historyIndex(), -1);
}

TEST_F(ChatInputTest, AnInputStartsItsHistoryFromTheChatsQuestions) {
    chat.addMessage({QStringLiteral("  earlier  "), chat.nextId(), ChatMessageRole::user});
    chat.addMessage({QStringLiteral("reply"), chat.nextId(), ChatMessageRole::assistant});
    AiChatInput fresh(&chat, ChatPalette());
    EXPECT_EQ(fresh.history(), QStringList{QStringLiteral("earlier")});
}

TEST_F(ChatInputTest, ChipsToggleTheControllersContextAndDirectChatClearsIt) {
    InputChips* chips = input.chips();
    EXPECT_TRUE(chips->chip(QStringLiteral("direct"))->isChecked());
    chips->chip(QStringLiteral("currentNote"))->click();
    ASSERT_EQ(chat.chips().size(), 1);
    EXPECT_EQ(chat.chips().front().type, ContextChipType::currentNote);
    EXPECT_FALSE(chips->chip(QStringLiteral("direct"))->isChecked());
    EXPECT_TRUE(chips->chip(QStringLiteral("currentNote"))->isChecked());
    selection = QStringLiteral("calm water");
    chips->chip(QStringLiteral("selection"))->click();
    chips->chip(QStringLiteral("allNotes"))->click();
    EXPECT_EQ(chat.chips().size(), 3);
    EXPECT_TRUE(input.selectionPreview()->isVisibleTo(&input));
    // No semantic search here: the warning stays as long as All Notes is on.
    EXPECT_TRUE(input.allNotesHint()->isVisibleTo(&input));
    EXPECT_TRUE(input.allNotesHint()->text().contains(QStringLiteral("Semantic search not enabled")));
    chips->chip(QStringLiteral("direct"))->click();
    EXPECT_TRUE(chat.chips().isEmpty());
    EXPECT_FALSE(input.allNotesHint()->isVisibleTo(&input));
    EXPECT_FALSE(input.selectionPreview()->isVisibleTo(&input));
    EXPECT_FALSE(chips->chip(QStringLiteral("clearHistory"))->isEnabled());  // nothing to clear
}

// The home page's tools show only with their hooks: without them (a note in its own window)
// there is no vision switch, no re-embedding and no Settings after the all-notes warning; with
// them the switch shows the setting, re-embedding runs and says so, Settings opens the window.
TEST_F(ChatInputTest, TheToolChipsAndTheSettingsButtonFollowTheirHooks) {
    InputChips* chips = input.chips();
    chips->chip(QStringLiteral("allNotes"))->click();
    EXPECT_FALSE(chips->chip(QStringLiteral("vision"))->isVisibleTo(&input));
    EXPECT_FALSE(chips->chip(QStringLiteral("rebuildIndex"))->isVisibleTo(&input));
    EXPECT_FALSE(input.hintSettingsButton()->isVisibleTo(&input));

    bool vision = false;
    int rebuilds = 0, settingsOpened = 0;
    bool embeddings = false;
    chat.hooks.tools.onToggleVision = [&] { vision = !vision; };
    chat.hooks.tools.isVisionEnabled = [&] { return vision; };
    chat.hooks.tools.onRebuildIndex = [&] { ++rebuilds; };
    struct Embedding : test::AiVaultStandIn {
        explicit Embedding(const bool& on) : on(on) {}
        bool meaningSearchAvailable() const override { return on; }
        const bool& on;
    };
    chat.vault = std::make_shared<Embedding>(embeddings);
    chat.hooks.tools.onOpenSettings = [&] { ++settingsOpened; };
    chips->chip(QStringLiteral("allNotes"))->click();
    chips->chip(QStringLiteral("allNotes"))->click();  // off and on again: the input is built anew
    ASSERT_TRUE(chips->chip(QStringLiteral("vision"))->isVisibleTo(&input));
    EXPECT_FALSE(chips->chip(QStringLiteral("vision"))->isChecked());
    EXPECT_FALSE(chips->chip(QStringLiteral("rebuildIndex"))->isVisibleTo(&input));  // nothing can embed
    ASSERT_TRUE(input.hintSettingsButton()->isVisibleTo(&input));
    input.hintSettingsButton()->click();
    EXPECT_EQ(settingsOpened, 1);

    chips->chip(QStringLiteral("vision"))->click();
    EXPECT_TRUE(vision);
    EXPECT_TRUE(chips->chip(QStringLiteral("vision"))->isChecked());
    EXPECT_TRUE(chips->chip(QStringLiteral("vision"))->accessibleName().startsWith(QStringLiteral("Enable vision")));

    embeddings = true;
    chips->refresh();
    ASSERT_TRUE(chips->chip(QStringLiteral("rebuildIndex"))->isVisibleTo(&input));
    QSignalSpy said(&input, &AiChatInput::transientRequested);
    chips->chip(QStringLiteral("rebuildIndex"))->click();
    EXPECT_EQ(rebuilds, 1);
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.front().at(0).toString(), QStringLiteral("Rebuilding vector index…"));
}

TEST(InputChipsTopK, StepsThroughTheFixedDepths) {
    struct Case {
        int k, left, right;
        bool canLeft, canRight;
    };
    const Case cases[] = {{5, 3, 10, true, true}, {3, 3, 5, false, true}, {20, 15, 20, true, false}, {7, 7, 3, false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(InputChips::stepTopK(c.k, -1), c.left) << c.k;
        EXPECT_EQ(InputChips::stepTopK(c.k, +1), c.right) << c.k;
        EXPECT_EQ(InputChips::canStepTopK(c.k, -1), c.canLeft) << c.k;
        EXPECT_EQ(InputChips::canStepTopK(c.k, +1), c.canRight) << c.k;
    }
}

TEST_F(ChatInputTest, StreamingTurnsSendIntoStopAndDisablesEveryQuickAction) {
    AiStandIn standIn;
    AiServiceScope scope(standIn);
    standIn.keep(AiStandIn::live());
    AiChatActionsBar bar(&chat, ChatPalette());
    type(QStringLiteral("Why is the sea salty?"));
    key(Qt::Key_Return);
    ASSERT_TRUE(AiStandIn::waitFor([&] { return chat.isStreaming(); }));
    bar.refresh();
    EXPECT_EQ(input.sendState(), QStringLiteral("stop"));
    EXPECT_EQ(input.sendButton()->accessibleName(), QStringLiteral("Stop"));
    for (const char* id : {"continueWriting", "summarize", "more", "translate", "translateArrow", "rewrite"})
        EXPECT_FALSE(bar.pill(QString::fromLatin1(id))->isEnabled()) << id;
    input.sendButton()->click();
    EXPECT_FALSE(chat.isStreaming());
    EXPECT_EQ(input.sendState(), QStringLiteral("idle"));
    bar.refresh();
    EXPECT_TRUE(bar.pill(QStringLiteral("continueWriting"))->isEnabled());
}

TEST_F(ChatInputTest, QuickActionsNeedASelectionForRewriteAndTranslateAndKeepTheLanguage) {
    QString saved;
    chat.hooks.getTranslateTargetLang = [&] { return saved; };
    chat.hooks.onTranslateTargetLangChanged = [&](const QString& code) { saved = code; };
    AiChatActionsBar bar(&chat, ChatPalette());
    EXPECT_FALSE(bar.pill(QStringLiteral("rewrite"))->isEnabled());
    EXPECT_FALSE(bar.pill(QStringLiteral("translate"))->isEnabled());
    EXPECT_EQ(bar.pill(QStringLiteral("translate"))->toolTip(), QStringLiteral("Translate → English"));
    // A selection chip with text enables both without an editor selection.
    chat.addChip({ContextChipType::selection, QStringLiteral("Selected Text"), QStringLiteral("calm")});
    bar.refresh();
    EXPECT_TRUE(bar.pill(QStringLiteral("rewrite"))->isEnabled());
    bar.toggleLanguagePicker();
    EXPECT_TRUE(bar.languageRowOpen());
    bar.pill(QStringLiteral("ja"))->click();  // nothing was selected when the row opened: only saved
    EXPECT_EQ(saved, QStringLiteral("ja"));
    EXPECT_FALSE(bar.languageRowOpen());
    EXPECT_EQ(bar.pill(QStringLiteral("translate"))->toolTip(), QStringLiteral("Translate → 日本語"));
    saved = QStringLiteral("xx");
    bar.refresh();
    EXPECT_EQ(bar.savedLanguage(), QStringLiteral("en"));

    // Continue Writing adds the current-note chip once.
    chat.removeChip(ContextChipType::selection);
    bar.triggerAction(QStringLiteral("continueWriting"));
    ASSERT_EQ(chat.chips().size(), 1);
    EXPECT_EQ(chat.chips().front().type, ContextChipType::currentNote);
    bar.triggerAction(QStringLiteral("continueWriting"));
    EXPECT_EQ(chat.chips().size(), 1);
}

TEST_F(ChatInputTest, TheTemplatePillShowsOnInTemplateMode) {
    AiStandIn standIn;
    AiServiceScope scope(standIn);
    AiChatActionsBar bar(&chat, ChatPalette());
    bar.pill(QStringLiteral("more"))->click();
    EXPECT_TRUE(bar.moreOpen());
    ASSERT_FALSE(aiTemplates().empty());
    chat.showTemplatePicker();
    ASSERT_EQ(chat.messages().back().messageType, ChatMessageType::templatePicker);
    standIn.keep(AiStandIn::live());
    chat.applyTemplate(aiTemplates().front());
    ASSERT_TRUE(chat.isTemplateMode());
    bar.refresh();
    EXPECT_TRUE(bar.pill(QStringLiteral("templates"))->toolTip().endsWith(QStringLiteral(" ON")));
}

TEST(TemplatePicker, FiltersByCategoryAndQueryInBothLanguages) {
    ScopedLocalization en(QStringLiteral("en"));
    const std::vector<AiTemplate>& all = aiTemplates();
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(TemplatePickerMessage::filtered(QStringLiteral("all"), QStringLiteral("   ")).size(), all.size());
    const AiTemplate& first = all.front();
    const QString word = first.nameEn.split(QLatin1Char(' ')).front();
    for (const AiTemplate& t : TemplatePickerMessage::filtered(QStringLiteral("all"), word.toUpper()))
        EXPECT_TRUE(t.nameEn.contains(word, Qt::CaseInsensitive) || t.descriptionEn.contains(word, Qt::CaseInsensitive));
    EXPECT_FALSE(TemplatePickerMessage::filtered(QStringLiteral("all"), word.toUpper()).empty());
    EXPECT_FALSE(TemplatePickerMessage::filtered(QStringLiteral("all"), first.nameZh).empty());
    for (const AiTemplate& t : TemplatePickerMessage::filtered(first.category, QString())) EXPECT_EQ(t.category, first.category);

    QList<AiTemplate> chosen;
    TemplatePickerMessage picker(ChatPalette(), false, [&](const AiTemplate& t) { chosen << t; });
    EXPECT_EQ(picker.shownIds().size(), qsizetype(all.size()));
    EXPECT_EQ(picker.rows(), int((all.size() + 1) / 2));
    picker.searchField()->setText(QStringLiteral("zzzz-no-such"));
    EXPECT_TRUE(picker.shownIds().isEmpty());
    EXPECT_TRUE(picker.findChild<QLabel*>(QStringLiteral("chatTemplateEmpty"))->isVisibleTo(&picker));
    picker.searchField()->clear();
    picker.setCategory(first.category);
    EXPECT_EQ(picker.shownIds().front(), first.id);
    // Without a provider every card is greyed and inert, and the footer asks for the settings.
    auto* card = picker.findChild<QToolButton*>(QStringLiteral("chatTemplateCard_") + first.id);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isEnabled());
    EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("chatTemplateFooter"))->text(),
              QStringLiteral("AI service not available. Please configure in Settings."));
}

TEST(TemplatePicker, ACardChoosesItsTemplateWhenTheAiIsThere) {
    QList<AiTemplate> chosen;
    TemplatePickerMessage picker(ChatPalette(), true, [&](const AiTemplate& t) { chosen << t; });
    const AiTemplate& first = aiTemplates().front();
    picker.findChild<QToolButton*>(QStringLiteral("chatTemplateCard_") + first.id)->click();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.front().id, first.id);
    EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("chatTemplateFooter"))->text(),
              QStringLiteral("💡 AI will generate based on your current note"));
}

}  // namespace
