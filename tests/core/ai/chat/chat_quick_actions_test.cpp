// Quick actions and templates of the chat against the stand-in: each action id with and
// without a selection, its refusals in both languages, the title, tag, related-note and
// reminder answers, and templates (prompts, picker, applying to the right note only).

#include "core/ai/ai_service.h"
#include "core/ai/chat/ai_chat_controller.h"

#include "ai_service_scope.h"
#include "ai_vault_stand_in.h"
#include "config/s.h"
#include "core/ai/pipeline/ai_job_scheduler.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

const QString kNote = QStringLiteral("The harbour was calm this morning and the boats rested by the pier.");

class ChatQuickActions : public ::testing::Test {
protected:
    ChatQuickActions() : scope(standIn) {
        chat.hooks.getNoteTitle = [this] { return title; };
        chat.hooks.getNoteContent = [this] { return note; };
        chat.hooks.getSelectedText = [this] { return selection; };
        chat.hooks.getNoteId = [this] { return noteId; };
    }
    ~ChatQuickActions() override { AiJobScheduler::instance().cancelAll(); }
    bool answered() { return AiStandIn::waitFor([&] { return !chat.isStreaming(); }); }
    const ChatMessage& last() const { return chat.messages().back(); }
    // The body of the latest request that came.
    QByteArray lastBody() {
        const QList<AiStandIn::Request> seen = standIn.requests();
        return seen.isEmpty() ? QByteArray() : seen.back().body;
    }

    AiStandIn standIn;
    AiServiceScope scope;
    QString title = QStringLiteral("Harbour");
    QString note = kNote;
    QString selection;
    QString noteId = QStringLiteral("n1");
    AiChatController chat{AiService::instance()};
};

}  // namespace

// Nine rule proposals "t0".."t8", as a coroutine of its own.
static QCoro::Task<QList<TagRecommendation>> nineRuleTags() {
    QList<TagRecommendation> out;
    for (int i = 0; i < 9; ++i) {
        TagRecommendation r;
        r.tagId = QStringLiteral("t%1").arg(i);
        r.confidence = 0.9;
        r.source = QStringLiteral("rule");
        out << r;
    }
    co_return out;
}

TEST_F(ChatQuickActions, RefusalsInBothLanguages) {
    struct Case {
        const char* id;
        QString note, title, selection;
        QString en, zh;
    };
    const QList<Case> cases{
        {"rewrite", kNote, "T", "", "Please select text first", "请先选中文本"},
        {"translate", kNote, "T", "", "Please select text first", "请先选中文本"},
        {"summarize", "  ", "T", "", "No note content available", "没有可用的笔记内容"},
        {"extractKeyPoints", "", "T", "", "No note content available", "没有可用的笔记内容"},
        {"suggestTitle", "nineteen characters", "T", "", "Not enough content to suggest a title", "笔记内容不足，无法建议标题"},
        {"suggestTags", "short", "four", "", "Not enough content to suggest tags", "笔记内容不足，无法推荐标签"},
        {"findRelatedNotes", kNote, "T", "", "Click refresh to find related notes", "点击刷新按钮查找相关笔记"},
        {"organizeReminders", kNote, "T", "", "No reminders available.", "No reminders available."},
    };
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization l(QString::fromLatin1(locale));
        for (const Case& c : cases) {
            chat.clearHistory();
            note = c.note;
            title = c.title;
            selection = c.selection;
            run(chat.sendQuickAction(QString::fromLatin1(c.id)));
            ASSERT_EQ(chat.messages().size(), 1) << c.id << locale;
            EXPECT_TRUE(last().hasError) << c.id;
            EXPECT_EQ(last().errorMessage, QString::fromLatin1(locale) == "en" ? c.en : c.zh) << c.id << locale;
        }
    }
    EXPECT_EQ(standIn.count(), 0);
    // "template" does nothing: the bar opens the picker itself.
    chat.clearHistory();
    run(chat.sendQuickAction(QStringLiteral("template")));
    EXPECT_TRUE(chat.messages().isEmpty());
}

TEST_F(ChatQuickActions, EachActionShowsItsTextAndSendsItsRequest) {
    ScopedLocalization l(QStringLiteral("en"));
    const QString sel = QStringLiteral("the boats rested");
    const QString longSel = QString(1200, QLatin1Char('w'));
    struct Case {
        const char* id;
        QString selection;
        QString shown;  // the user message
        QString sent;   // a text the request carries
    };
    const QList<Case> cases{
        {"summarize", "", kNote, kNote},
        {"summarize", sel, sel, sel},
        {"continueWriting", sel, kNote, kNote},
        {"rewrite", sel, sel, sel},
        {"rewrite", longSel, QString(500, QLatin1Char('w')) + QStringLiteral("…"), longSel},
        {"translate", sel, sel, "English"},
        {"explain", sel, kNote, sel},
        {"extractKeyPoints", "", kNote, kNote},
        {"extractActionItems", sel, sel, sel},
        {"Make it rhyme", "", kNote, QStringLiteral("Make it rhyme\\n\\n") + kNote},
    };
    for (const Case& c : cases) {
        chat.clearHistory();
        selection = c.selection;
        const int before = standIn.count();
        run(chat.sendQuickAction(QString::fromLatin1(c.id)));
        ASSERT_TRUE(answered()) << c.id;
        ASSERT_EQ(chat.messages().size(), 2) << c.id;
        EXPECT_EQ(chat.messages()[0].content, c.shown) << c.id;
        EXPECT_EQ(chat.messages()[0].actionType, QString::fromLatin1(c.id));
        EXPECT_FALSE(last().hasError) << c.id << last().errorMessage.value_or(QString()).toStdString();
        EXPECT_FALSE(last().content.isEmpty()) << c.id;
        ASSERT_EQ(standIn.count(), before + 1) << c.id;
        EXPECT_TRUE(QString::fromUtf8(lastBody()).contains(c.sent)) << c.id;
    }
    // A selection given by the bar wins over the editor's; a selection chip stands in for none.
    chat.clearHistory();
    selection.clear();
    chat.addChip({ContextChipType::selection, QStringLiteral("Selected Text"), QStringLiteral("chip text")});
    run(chat.sendQuickAction(QStringLiteral("rewrite")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(chat.messages()[0].content, QStringLiteral("chip text"));
    chat.clearHistory();
    run(chat.sendQuickAction(QStringLiteral("translate"), QStringLiteral("given"), QStringLiteral("fr")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(chat.messages()[0].content, QStringLiteral("given"));
    EXPECT_TRUE(QString::fromUtf8(lastBody()).contains(QStringLiteral("French")));
}

TEST_F(ChatQuickActions, StopCancelsTheWritingJobAndKeepsItsText) {
    ScopedLocalization l(QStringLiteral("en"));
    standIn.queue(AiStandIn::live());
    run(chat.sendQuickAction(QStringLiteral("summarize")));
    ASSERT_TRUE(standIn.waitForRequests(1));
    standIn.send(0, QStringLiteral("A calm"));
    ASSERT_TRUE(AiStandIn::waitFor([&] { return last().content == QLatin1String("A calm"); }));
    chat.stopStreaming();
    EXPECT_FALSE(last().isStreaming);
    EXPECT_FALSE(last().hasError);
    EXPECT_EQ(last().content, QStringLiteral("A calm"));
    EXPECT_TRUE(standIn.droppedByClient(0));
    EXPECT_EQ(AiJobScheduler::instance().runningCount(), 0);
}

TEST_F(ChatQuickActions, AllNotesAsksTheLibrary) {
    ScopedLocalization l(QStringLiteral("en"));
    chat.toggleChip(ContextChipType::allNotes);
    standIn.queue(AiStandIn::pieces({QStringLiteral("Your notes are about the sea.")}));
    run(chat.sendQuickAction(QStringLiteral("summarize")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(chat.messages()[0].content, QStringLiteral("请对我的笔记库进行总结"));
    EXPECT_EQ(last().content, QStringLiteral("Your notes are about the sea."));
    const AiStandIn::Request sent = standIn.requests().back();
    EXPECT_TRUE(sent.systemPrompt().startsWith(QStringLiteral("You are a helpful AI writing assistant for a note-taking app.")));
}

TEST_F(ChatQuickActions, TitleSuggestionsAreListedAndApplied) {
    ScopedLocalization l(QStringLiteral("en"));
    QStringList applied;
    chat.hooks.onApplyTitle = [&](const QString& t) { applied << t; };
    standIn.queue(AiStandIn::answer(200, R"({"choices":[{"message":{"role":"assistant","content":"Sure:\n```json\n[{\"title\":\"Calm Harbour\",\"reason\":\"clear\"},{\"title\":\"\"}]\n```"}}]})"));
    run(chat.sendQuickAction(QStringLiteral("suggestTitle")));
    ASSERT_EQ(chat.messages().size(), 2);
    EXPECT_EQ(chat.messages()[0].content, QStringLiteral("Improve Title"));
    EXPECT_EQ(last().messageType, ChatMessageType::titleSuggestion);
    EXPECT_EQ(last().content, QStringLiteral("Suggested titles for this note:\n\n1. **Calm Harbour** — clear\n\n_Click a title to apply it_"));
    EXPECT_FALSE(chat.isStreaming());
    EXPECT_EQ(chat.getPendingTitleSuggestions(last().id), QStringList{"Calm Harbour"});
    const AiStandIn::Request sent = standIn.requests().back();
    EXPECT_TRUE(sent.systemPrompt().contains(QStringLiteral("5. Current title is \"Harbour\".")));
    EXPECT_EQ(sent.userPrompt(), QStringLiteral("<note_content>\n") + kNote + QStringLiteral("\n</note_content>"));
    EXPECT_EQ(sent.json().value("max_tokens").toInt(), 512);
    chat.applyTitleFromChat(QStringLiteral("Calm Harbour"));
    EXPECT_EQ(applied, QStringList{"Calm Harbour"});

    // Not a JSON array: a good title already. A failure: the masked text as content, no errorMessage.
    standIn.queue(AiStandIn::answer(200, R"({"choices":[{"message":{"role":"assistant","content":"It is fine."}}]})"));
    run(chat.sendQuickAction(QStringLiteral("suggestTitle")));
    EXPECT_EQ(last().content, QStringLiteral("Current title looks good, no better suggestions"));
    EXPECT_EQ(last().messageType, ChatMessageType::normal);
    standIn.keep(AiStandIn::answer(400, R"({"error":{"message":"bad key sk-leakedkey123456789"}})"));
    run(chat.sendQuickAction(QStringLiteral("suggestTitle")));
    EXPECT_TRUE(last().hasError);
    EXPECT_FALSE(last().errorMessage.has_value());
    EXPECT_FALSE(last().content.isEmpty());
    EXPECT_FALSE(last().content.contains(QLatin1String("leakedkey123456789")));
}

TEST_F(ChatQuickActions, TagProposalsAreConfirmedAndRejectedOneByOne) {
    ScopedLocalization l(QStringLiteral("zh"));
    QStringList added;
    chat.hooks.onAddTag = [&](const QString& t) { added << t; };
    struct Proposing : AiVaultStandIn {
        QCoro::Task<QList<TagRecommendation>> tagRecommendations(QString content, QStringList tags, QString id,
                                                                 QString t) override {
            askedWith = content + "|" + tags.join(",") + "|" + id + "|" + t;
            return nineRuleTags();
        }
        void rejectTagSuggestion(const QString& noteId, const QString& t) override { rejected << noteId + ":" + t; }
        QString askedWith;
        QStringList rejected;
    };
    const auto door = std::make_shared<Proposing>();
    chat.vault = door;
    const QString& askedWith = door->askedWith;
    const QStringList& rejected = door->rejected;
    chat.hooks.getNoteTags = [] { return QStringList{"old"}; };
    run(chat.sendQuickAction(QStringLiteral("suggestTags")));
    EXPECT_EQ(askedWith, kNote + "|old|n1|Harbour");
    EXPECT_EQ(chat.messages()[0].content, QStringLiteral("推荐标签"));
    EXPECT_EQ(last().messageType, ChatMessageType::tagSuggestion);
    EXPECT_EQ(last().content.count(QStringLiteral("- **")), 8);
    const QString id = last().id;
    ASSERT_EQ(chat.getPendingTagRecommendations(id)->size(), 8);
    for (int i = 0; i < 7; ++i) chat.confirmTagFromChat(id, QStringLiteral("t%1").arg(i));
    ASSERT_EQ(chat.getPendingTagRecommendations(id)->size(), 1);
    chat.rejectTagFromChat(id, QStringLiteral("t7"));
    EXPECT_FALSE(chat.getPendingTagRecommendations(id).has_value());
    EXPECT_EQ(added.size(), 7);
    EXPECT_EQ(rejected, QStringList{"n1:t7"});
    // The proposals outlive clearing the list.
    run(chat.sendQuickAction(QStringLiteral("suggestTags")));
    const QString again = last().id;
    chat.clearHistory();
    EXPECT_TRUE(chat.getPendingTagRecommendations(again).has_value());
}

TEST_F(ChatQuickActions, RelatedNotesAndReminders) {
    ScopedLocalization l(QStringLiteral("en"));
    struct Relating : AiVaultStandIn {
        QCoro::Task<std::optional<std::vector<RelatedNote>>> relatedNotes(QString noteId, int) override {
            asked << noteId;
            co_return related;
        }
        std::vector<AiNoteDigest> noteDigests(qsizetype, int) const override { return {{"n2", "Tides", {}, false}}; }
        bool remindersReady() const override { return true; }
        QList<StandaloneReminder> reminders() const override { return standalone; }
        std::vector<RelatedNote> related{{"n2", 0.876}, {"gone", 0.6}};
        QList<StandaloneReminder> standalone;
        QStringList asked;
    };
    const auto door = std::make_shared<Relating>();
    chat.vault = door;
    run(chat.sendQuickAction(QStringLiteral("findRelatedNotes")));
    EXPECT_EQ(last().messageType, ChatMessageType::relatedNotes);
    EXPECT_EQ(last().content, QStringLiteral("AI Related Notes:\n\n- **Tides** (88%)\n- **gone** (60%)\n"));
    ASSERT_TRUE(last().relatedNotes.has_value());
    EXPECT_EQ(last().relatedNotes->at(1).title, QStringLiteral("gone"));
    EXPECT_EQ(door->asked, QStringList{"n1"});
    door->related.clear();
    run(chat.sendQuickAction(QStringLiteral("findRelatedNotes")));
    EXPECT_EQ(last().content, QStringLiteral("Click refresh to find related notes"));
    EXPECT_EQ(last().messageType, ChatMessageType::normal);

    StandaloneReminder dentist;
    dentist.id = QStringLiteral("r1");
    dentist.title = QStringLiteral("dentist at 9");
    dentist.startAtMs = QDateTime(QDate(2031, 5, 6), QTime(9, 0)).toMSecsSinceEpoch();
    door->standalone = {dentist};
    standIn.queue(AiStandIn::pieces({QStringLiteral("| dentist |")}));
    run(chat.sendQuickAction(QStringLiteral("organizeReminders")));
    ASSERT_TRUE(answered());
    EXPECT_TRUE(chat.messages()[chat.messages().size() - 2].content.startsWith(QStringLiteral("Please organize the reminders")));
    EXPECT_EQ(last().content, QStringLiteral("| dentist |"));
    const AiStandIn::Request sent = standIn.requests().back();
    EXPECT_TRUE(sent.systemPrompt().contains(QStringLiteral("---\n## Pending Reminders (1)\n")));
    EXPECT_TRUE(sent.systemPrompt().contains(QStringLiteral("| dentist at 9 | 2031-05-06T09:00 | Pending |  | Standalone |\n")));
    // A Chinese note asks in Chinese.
    note = QStringLiteral("今天去港口看船");
    run(chat.sendQuickAction(QStringLiteral("reminderAssistant")));
    ASSERT_TRUE(answered());
    EXPECT_TRUE(chat.messages()[chat.messages().size() - 2].content.startsWith(QStringLiteral("请根据以下提醒数据")));
}

TEST_F(ChatQuickActions, TemplatesPromptByCaseAndApplyOnlyToTheirNote) {
    ScopedLocalization l(QStringLiteral("en"));
    const std::optional<AiTemplate> meeting = aiTemplate(QStringLiteral("meeting_notes"));
    ASSERT_TRUE(meeting.has_value());
    QList<QPair<QString, QString>> applied;
    chat.hooks.onApplyTemplate = [&](const QString& md, const QString& previous) { applied.append({md, previous}); };

    // The picker toggles.
    chat.showTemplatePicker();
    ASSERT_EQ(chat.messages().size(), 1);
    EXPECT_EQ(last().messageType, ChatMessageType::templatePicker);
    chat.showTemplatePicker();
    EXPECT_TRUE(chat.messages().isEmpty());

    // An empty note asks for a blank structure, in Chinese (an empty note counts as CJK).
    note.clear();
    standIn.queue(AiStandIn::pieces({QStringLiteral("# 会议\n")}));
    chat.showTemplatePicker();
    chat.applyTemplate(*meeting);
    ASSERT_TRUE(answered());
    EXPECT_TRUE(chat.messages().size() == 2 && chat.messages()[0].messageType != ChatMessageType::templatePicker);
    EXPECT_EQ(chat.messages()[0].content, QStringLiteral("Please reorganize the current note using the \"") + meeting->nameZh +
                                              QStringLiteral("\" template"));
    EXPECT_EQ(standIn.requests().back().userPrompt(), QStringLiteral("请用中文生成一个空白的模板结构，方便我填写。以 # 开头写一个合适的标题。"));
    ASSERT_EQ(chat.chips().size(), 1);
    EXPECT_EQ(chat.chips()[0].type, ContextChipType::currentNote);
    EXPECT_TRUE(chat.isTemplateMode());
    // Pressing the template button in template mode leaves it.
    chat.showTemplatePicker();
    EXPECT_FALSE(chat.isTemplateMode());

    // A note with text: reorganised, applied to that note with its old text kept.
    note = kNote;
    chat.clearHistory();
    standIn.queue(AiStandIn::pieces({QStringLiteral("# Calm morning\n\n- boats")}));
    chat.applyTemplate(*meeting);
    ASSERT_TRUE(answered());
    const AiStandIn::Request sent = standIn.requests().back();
    EXPECT_TRUE(sent.userPrompt().startsWith(QStringLiteral("Please reorganize the note content above")));
    EXPECT_TRUE(sent.systemPrompt().contains(QStringLiteral("Original title (for reference, do not copy): Harbour\n\n") + kNote));
    const QString answer = last().id;
    EXPECT_EQ(last().actionType, QStringLiteral("template_apply"));
    EXPECT_EQ(chat.templateOriginalContent(), kNote);
    EXPECT_TRUE(chat.canApplyTemplateAnswer(answer));
    EXPECT_TRUE(chat.applyTemplateAnswer(answer));
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0], qMakePair(QStringLiteral("# Calm morning\n\n- boats"), kNote));
    EXPECT_FALSE(chat.isTemplateMode());

    // The user switched notes before applying: the answer is not written over the other note.
    standIn.queue(AiStandIn::pieces({QStringLiteral("# Plan\n")}));
    chat.applyTemplate(*meeting);
    ASSERT_TRUE(answered());
    const QString second = last().id;
    noteId = QStringLiteral("n2");
    note = QStringLiteral("Another note entirely.");
    EXPECT_FALSE(chat.canApplyTemplateAnswer(second));
    EXPECT_FALSE(chat.applyTemplateAnswer(second));
    EXPECT_EQ(applied.size(), 1);
    EXPECT_FALSE(chat.isTemplateMode());
    // Back on the first note, the mode has ended for good.
    noteId = QStringLiteral("n1");
    EXPECT_FALSE(chat.applyTemplateAnswer(second));
    // A note switch the pane reports ends it too, keeping the current-note chip for the new note.
    standIn.queue(AiStandIn::pieces({QStringLiteral("# Again\n")}));
    chat.applyTemplate(*meeting);
    ASSERT_TRUE(answered());
    title = QStringLiteral("Tides");
    chat.noteSwitched();
    EXPECT_FALSE(chat.isTemplateMode());
    ASSERT_EQ(chat.chips().size(), 1);
    EXPECT_EQ(chat.chips()[0], (ContextChip{ContextChipType::currentNote, "Tides", ""}));
}
