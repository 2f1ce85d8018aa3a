// The chat's bubbles and action cards: the answer's action row by answer kind, streaming and
// error looks, images in finished answers never loaded, the title-card reasons, and the
// confirm, result and plan cards driven by keys and clicks.

#include "widgets/ai/actions/action_confirm_card.h"
#include "widgets/ai/actions/action_discovery_hint.h"
#include "widgets/ai/actions/action_result_card.h"
#include "widgets/ai/actions/plan_preview_card.h"
#include "widgets/ai/chat/ai_chat_message.h"
#include "widgets/ai/kit/chat_widget_kit.h"

#include "config/s.h"
#include "qstring_printer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// Every widget here reads the current localisation.
class LocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { S::load(QLocale(QStringLiteral("en"))); }
};
const auto* const kLocale = ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

ChatMessage answer(const QString& content, bool streaming = false) {
    ChatMessage m(content, QStringLiteral("chat_1"), ChatMessageRole::assistant);
    m.isStreaming = streaming;
    return m;
}

QStringList shownActions(QWidget& bubble) {
    QStringList ids;
    for (QToolButton* b : bubble.findChildren<QToolButton*>())
        if (b->objectName().startsWith(QStringLiteral("chatAction_"))) ids << b->objectName().mid(11);
    return ids;
}

TEST(ChatAnswerActions, RowByAnswerKindAndHandlers) {
    const auto none = [] {};
    struct Case {
        const char* name;
        ChatMessage message;
        AnswerHandlers h;
        QStringList expected;
    };
    AnswerHandlers plain;
    AnswerHandlers all;
    all.hasSelection = true;
    all.onNewNote = all.onAppend = all.onCreateReminder = none;
    AnswerHandlers templ = all;
    templ.onApplyTemplate = none;
    ChatMessage templateAnswer = answer(QStringLiteral("# Plan"));
    templateAnswer.actionType = QStringLiteral("template_apply");
    ChatMessage error = answer(QStringLiteral("half"));
    error.hasError = true;
    const Case cases[] = {
        {"plain answer", answer(QStringLiteral("Hi")), plain, {"insert", "copy", "word"}},
        {"with every editor hook", answer(QStringLiteral("Hi")), all, {"insert", "replace", "copy", "newNote", "append", "word", "reminder"}},
        {"template answer", templateAnswer, templ, {"applyTemplate", "copy", "newNote", "word"}},
        {"template mode, other answer", answer(QStringLiteral("Hi")), templ,
         {"applyTemplate", "insert", "replace", "copy", "newNote", "append", "word", "reminder"}},
        {"streaming", answer(QStringLiteral("Hi"), true), all, {}},
        {"empty", answer(QString()), all, {}},
        {"error", error, all, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answerActionIds(c.message, c.h), c.expected) << c.name;
        AssistantMessageBubble bubble(c.message, ChatPalette(), c.h);
        EXPECT_EQ(shownActions(bubble), c.expected) << c.name;
    }
}

TEST(ChatAnswerBubble, StreamingIsPlainTextWithDotsFinishedIsMarkdownWithItsRow) {
    ScopedLocalization en(QStringLiteral("en"));
    int inserted = 0;
    AnswerHandlers h;
    h.onInsert = [&] { ++inserted; };
    AssistantMessageBubble streaming(answer(QStringLiteral("**bold** so far"), true), ChatPalette(), h);
    ASSERT_NE(streaming.textView(), nullptr);
    EXPECT_EQ(streaming.textView()->toPlainText(), QStringLiteral("**bold** so far"));
    EXPECT_NE(streaming.findChild<QLabel*>(QStringLiteral("chatStreamingDots")), nullptr);
    EXPECT_TRUE(shownActions(streaming).isEmpty());

    AssistantMessageBubble done(answer(QStringLiteral("**bold** now\n\n- one\n- two")), ChatPalette(), h);
    EXPECT_EQ(done.textView()->toPlainText(), QStringLiteral("bold now\none\ntwo"));
    EXPECT_EQ(done.findChild<QLabel*>(QStringLiteral("chatStreamingDots")), nullptr);
    EXPECT_TRUE(done.accessibleName().startsWith(QStringLiteral("AI Assistant: **bold** now")));
    done.findChild<QToolButton*>(QStringLiteral("chatAction_insert"))->click();
    EXPECT_EQ(inserted, 1);
    // Copy and Word are drawn even without a handler, and do nothing.
    QToolButton* copy = done.findChild<QToolButton*>(QStringLiteral("chatAction_copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEnabled());
    copy->click();
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copy"));
}

TEST(ChatAnswerBubble, ErrorShowsItsTextOrErrorAndNoRow) {
    ChatMessage m = answer(QStringLiteral("partial"));
    m.hasError = true;
    AssistantMessageBubble withText(m, ChatPalette(), {});
    EXPECT_EQ(withText.findChild<QLabel*>(QStringLiteral("chatErrorText"))->text(), QStringLiteral("Error"));
    m.errorMessage = QStringLiteral("Request timed out");
    AssistantMessageBubble withMessage(m, ChatPalette(), {});
    EXPECT_EQ(withMessage.findChild<QLabel*>(QStringLiteral("chatErrorText"))->text(), QStringLiteral("Request timed out"));
    EXPECT_EQ(withMessage.findChild<QWidget*>(QStringLiteral("chatAnswerActions")), nullptr);
}

// Fault: a finished answer rendered as Markdown loaded the images it named (a local file, a
// remote address). Nothing is read: they show as their alt text.
TEST(ChatAnswerBubble, ImagesInAFinishedAnswerAreNeverLoadedAndShowTheirAltText) {
    const QString md = QStringLiteral("See ![secret file](file:///etc/passwd) and ![tracker](https://example.com/p.png)\n\n"
                                      "<img src=\"file:///etc/hostname\">\n\n```\n![kept in code](x.png)\n```\n");
    AssistantMessageBubble bubble(answer(md), ChatPalette(), {});
    ChatTextView* view = bubble.textView();
    view->resize(400, 100);
    view->grab();  // lay out and paint: the place where a resource would be asked for
    const QString text = view->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("See secret file and tracker"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("![kept in code](x.png)")));
    EXPECT_EQ(view->resourceRequests(), 0);
    bool image = false;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) image = true;
    EXPECT_FALSE(image);
    // Links are drawn, never opened.
    EXPECT_FALSE(view->textInteractionFlags() & Qt::LinksAccessibleByMouse);
}

TEST(ChatUserBubble, QuotesASelectionCutAt300AndLabelsTheAction) {
    ScopedLocalization en(QStringLiteral("en"));
    ChatMessage m(QStringLiteral("Make it shorter"), QStringLiteral("chat_0"), ChatMessageRole::user);
    m.actionType = QStringLiteral("rewrite");
    m.contextChips = {{ContextChipType::selection, QStringLiteral("Selected Text"), QString(400, QLatin1Char('s'))}};
    UserMessageBubble bubble(m, ChatPalette(), nullptr);
    QStringList texts;
    for (QLabel* l : bubble.findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QString(300, QLatin1Char('s')) + QStringLiteral("…")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Rewrite")));
    EXPECT_EQ(chatActionLabel(QStringLiteral("someOtherAction")), QStringLiteral("someOtherAction"));
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(chatActionLabel(QStringLiteral("template_apply")), QStringLiteral("模板升格"));
}

TEST(ChatTitleCards, ReasonsComeFromNumberedStarredLinesOfThatTitle) {
    const QString content = QStringLiteral("1. **Harbour notes** – calm and short\n2. Quiet boats - no stars\n3. **Other** — another");
    EXPECT_EQ(titleReason(content, QStringLiteral("Harbour notes")), QStringLiteral("calm and short"));
    EXPECT_EQ(titleReason(content, QStringLiteral("Quiet boats")), std::nullopt);
    EXPECT_EQ(titleReason(content, QStringLiteral("Harbour")), std::nullopt);

    QStringList applied;
    AnswerHandlers h;
    h.titleSuggestions = QStringList{QStringLiteral("Harbour notes")};
    h.onApplyTitle = [&](const QString& t) { applied << t; };
    ChatMessage m = answer(content);
    m.messageType = ChatMessageType::titleSuggestion;
    AssistantMessageBubble bubble(m, ChatPalette(), h);
    auto* card = bubble.findChild<QToolButton*>(QStringLiteral("chatTitleCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->text().contains(QStringLiteral("calm and short")));
    card->click();
    EXPECT_EQ(applied, QStringList{QStringLiteral("Harbour notes")});
}

TEST(ChatTagAndRelatedCards, PercentsBadgesAndFallbackToText) {
    AnswerHandlers h;
    h.tagSuggestions = QList<TagRecommendationView>{{"t1", "Travel", 0.875, QStringLiteral("mentions trips"), true, "rule"},
                                                    {"t2", "t2", 0.5, std::nullopt, false, ""}};
    ChatMessage tags = answer(QStringLiteral("tags text"));
    tags.messageType = ChatMessageType::tagSuggestion;
    AssistantMessageBubble bubble(tags, ChatPalette(), h);
    QStringList lines;
    for (QLabel* l : bubble.findChildren<QLabel*>(QStringLiteral("chatTagLine"))) lines << l->text();
    EXPECT_EQ(lines, (QStringList{"Travel  NEW  RULE  87%", "t2  50%"}));
    EXPECT_EQ(bubble.textView(), nullptr);  // the cards stand for the text

    h.tagSuggestions = QList<TagRecommendationView>{};
    AssistantMessageBubble none(tags, ChatPalette(), h);
    ASSERT_NE(none.textView(), nullptr);  // nothing pending: the text again

    AnswerHandlers r;
    r.relatedNotes = QList<RelatedNoteView>{{"n1", "", 0.875}};
    QString opened;
    r.onOpenNote = [&](const QString& id) { opened = id; };
    ChatMessage related = answer(QStringLiteral("related"));
    related.messageType = ChatMessageType::relatedNotes;
    AssistantMessageBubble rows(related, ChatPalette(), r);
    auto* row = rows.findChild<QToolButton*>(QStringLiteral("chatRelatedRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->text().contains(QStringLiteral("—   88%")));
    row->click();
    EXPECT_EQ(opened, QStringLiteral("n1"));
}

TEST(ChatSystemLine, EmptyNoticeTakesNoSpace) {
    ChatMessage m(QString(), QStringLiteral("sys"), ChatMessageRole::system);
    SystemNoticeLine empty(m, ChatPalette(), nullptr);
    EXPECT_EQ(empty.maximumHeight(), 0);
    m.content = QStringLiteral("Switched to another note");
    SystemNoticeLine notice(m, ChatPalette(), nullptr);
    EXPECT_GT(notice.sizeHint().height(), 0);
    EXPECT_EQ(notice.accessibleName(), QStringLiteral("Notice: Switched to another note"));
}

struct CardRig {
    int approved = 0;
    int rejected = 0;
    bool inputEmpty = true;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* input = new QLineEdit(window.get());
    ActionConfirmCard* card = nullptr;
    void make() {
        ActionConfirmCard::Inputs in;
        in.description = QStringLiteral("Create note \"Ideas\"");
        in.onApprove = [this] { ++approved; };
        in.onReject = [this] { ++rejected; };
        in.mayTakeFocus = [this] { return inputEmpty; };
        card = new ActionConfirmCard(std::move(in), ChatPalette(), window.get());
        card->move(0, 40);
        window->show();
        QApplication::setActiveWindow(window.get());
        input->setFocus();
        card->show();
        QApplication::processEvents();
    }
};

TEST(ActionConfirmCardKeys, TakesFocusWhenTheInputIsEmptyThenEnterApprovesAndEscapeRejects) {
    CardRig rig;
    rig.make();
    EXPECT_TRUE(rig.card->hasFocus());
    QTest::keyClick(rig.card, Qt::Key_Return);
    EXPECT_EQ(rig.approved, 1);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(rig.card, &repeat);
    EXPECT_EQ(rig.approved, 1);  // a held Enter never approves
    QTest::keyClick(rig.card, Qt::Key_Escape);
    EXPECT_EQ(rig.rejected, 1);
    rig.card->executeButton()->click();
    EXPECT_EQ(rig.approved, 2);
    EXPECT_EQ(rig.card->rejectButton()->text(), QStringLiteral("Reject"));
}

// Fault: a new card took focus while the user typed in the chat input, so the Enter meant to
// send approved the action. The card now leaves focus where it is.
TEST(ActionConfirmCardKeys, LeavesFocusInAChatInputThatHoldsText) {
    CardRig rig;
    rig.inputEmpty = false;
    rig.make();
    EXPECT_TRUE(rig.input->hasFocus());
    EXPECT_FALSE(rig.card->hasFocus());
    QTest::keyClick(rig.input, Qt::Key_Return);
    EXPECT_EQ(rig.approved, 0);
}

TEST(ActionResultCardButtons, UndoAndOpenByOutcomeAndData) {
    ScopedLocalization en(QStringLiteral("en"));
    auto buttons = [](const ActionResult& r, bool undo, bool open) {
        QString opened;
        ActionResultCard card(r, ChatPalette(), nullptr, undo ? std::function<void()>([] {}) : nullptr,
                              open ? std::function<void(const QString&)>([&](const QString& id) { opened = id; }) : nullptr);
        QStringList names;
        for (QToolButton* b : card.findChildren<QToolButton*>()) names << b->objectName();
        if (auto* o = card.findChild<QToolButton*>(QStringLiteral("chatResultOpen"))) {
            o->click();
            names << QStringLiteral("opened:") + opened;
        }
        EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("chatResultMessage"))->text(), r.message);
        return names;
    };
    ActionResult created{true, ActionResultType::noteCreated, json::Object{{"noteId", "n7"}}, QStringLiteral("Created"), {}};
    ActionResult createdNoId{true, ActionResultType::noteCreated, json::Object{}, QStringLiteral("Created"), {}};
    const ActionResult failed = ActionResult::failure(QStringLiteral("No such note"));
    EXPECT_EQ(buttons(created, true, true), (QStringList{"chatResultUndo", "chatResultOpen", "opened:n7"}));
    EXPECT_EQ(buttons(createdNoId, true, true), (QStringList{"chatResultUndo"}));
    EXPECT_EQ(buttons(created, false, true), (QStringList{"chatResultOpen", "opened:n7"}));
    EXPECT_EQ(buttons(failed, true, true), QStringList{});
}

// Once its call was undone a card says so in place of Undo, names it to a screen reader, and
// offers no Open for the note that went to the trash; a failed undo says that.
TEST(ActionResultCardButtons, AnUndoneCardSaysSo) {
    const ActionResult created{true, ActionResultType::noteCreated, json::Object{{"noteId", "n7"}}, QStringLiteral("Created"), {}};
    struct Row {
        const char* locale;
        ChatUndoState state;
        const char* said;
        QStringList buttons;
    };
    for (const Row& row : {Row{"en", ChatUndoState::undone, "↶ Undone", {}}, Row{"zh", ChatUndoState::undone, "↶ 已撤销", {}},
                           Row{"en", ChatUndoState::failed, "Could not undo", {"chatResultOpen"}},
                           Row{"en", ChatUndoState::none, "", {"chatResultUndo", "chatResultOpen"}}}) {
        ScopedLocalization language(QString::fromLatin1(row.locale));
        ActionResultCard card(created, ChatPalette(), nullptr, [] {}, [](const QString&) {}, row.state);
        QStringList names;
        for (QToolButton* b : card.findChildren<QToolButton*>()) names << b->objectName();
        EXPECT_EQ(names, row.buttons) << row.said;
        const QLabel* said = card.findChild<QLabel*>(QStringLiteral("chatResultUndone"));
        EXPECT_EQ(said ? said->text() : QString(), QString::fromUtf8(row.said));
        EXPECT_EQ(card.accessibleName(), *row.said ? QStringLiteral("Created · ") + QString::fromUtf8(row.said) : QStringLiteral("Created"));
    }
}

TEST(PlanPreviewCardRows, NumbersAndReadableNames) {
    PlanPreviewCard card({{"1", "search_notes", {}}, {"2", "add_tag_to_note", {}}}, ChatPalette());
    QStringList rows;
    for (QLabel* l : card.findChildren<QLabel*>(QStringLiteral("chatPlanRow"))) rows << l->text();
    EXPECT_EQ(rows, (QStringList{"1  Search notes", "2  Add tag to note"}));
    EXPECT_EQ(PlanPreviewCard::formatCallName(QStringLiteral("Already_big")), QStringLiteral("Already big"));
    EXPECT_EQ(PlanPreviewCard::formatCallName(QStringLiteral("_x")), QStringLiteral(" x"));
}

}  // namespace

// Fault: the examples followed the system's locale, so the Chinese panel showed "✦ Try these:"
// and six English prompts. They follow the program's language, and a click sends the one shown.
TEST(ActionDiscoveryHintTexts, InTheProgramsLanguage) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        QStringList sent;
        ActionDiscoveryHint hint(ChatPalette(), [&](const QString& text) { sent << text; });
        QStringList labels;
        for (QLabel* l : hint.findChildren<QLabel*>()) labels << l->text();
        EXPECT_EQ(labels, QStringList{zh ? QStringLiteral("✦ 试试这些：") : QStringLiteral("✦ Try these:")});
        const QList<QToolButton*> examples = hint.findChildren<QToolButton*>(QStringLiteral("chatDiscoveryExample"));
        ASSERT_EQ(examples.size(), 6) << locale;
        examples.front()->click();
        EXPECT_EQ(sent, QStringList{ActionDiscoveryHint::examples(zh).front()});
        for (const QString& e : ActionDiscoveryHint::examples(zh)) {
            const bool latin = std::any_of(e.begin(), e.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
            EXPECT_EQ(latin, !zh) << e.toStdString();
        }
    }
}
