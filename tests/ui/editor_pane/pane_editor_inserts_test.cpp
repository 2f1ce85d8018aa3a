// The pane's insert menus reach the rich editor's embedded blocks, and its formula entry
// goes through the dialog service's math dialog; what they insert is stored with the note.

#include "ui/editor_pane/pane_editor_inserts.h"

#include "core/editor/blocks/block_kinds.h"
#include "pane_fixture.h"
#include "quiet_dialogs.h"
#include "services/process/notification_service.h"
#include "widgets/blocks/list_task_builders.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/editor_kit/document_layout.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/editor_context_menu.h"
#include "widgets/rich_doc_editor/task_reminder.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QMenu>

#include <deque>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

class MathDialogs final : public skerrow::test::QuietDialogs {
public:
    std::deque<std::optional<MathAnswer>> answers;
    std::vector<MathRequest> asked;
    QCoro::Task<std::optional<MathAnswer>> editMath(QWidget*, MathRequest r) override {
        asked.push_back(r);
        std::optional<MathAnswer> a;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        co_return a;
    }
    QCoro::Task<std::optional<TableSize>> askTableSize(QWidget*, int, int) override { co_return TableSize{}; }
    std::deque<std::optional<DueDateAnswer>> dues;
    std::vector<DueDateRequest> dueAsked;
    QCoro::Task<std::optional<DueDateAnswer>> askDueDate(QWidget*, DueDateRequest r) override {
        dueAsked.push_back(r);
        std::optional<DueDateAnswer> a;
        if (!dues.empty()) {
            a = dues.front();
            dues.pop_front();
        }
        co_return a;
    }
    std::deque<std::optional<rich::LinkDialogResult>> links;
    std::vector<LinkRequest> linkAsked;
    QCoro::Task<std::optional<rich::LinkDialogResult>> askLink(QWidget*, LinkRequest r) override {
        linkAsked.push_back(r);
        std::optional<rich::LinkDialogResult> a;
        if (!links.empty()) {
            a = links.front();
            links.pop_front();
        }
        co_return a;
    }
};

QStringList storedTypes(const json::Object& primary) {
    QStringList out;
    const json::Object* doc = json::optObject(primary, "doc");
    if (!doc) return out;
    const json::Array* root = json::optArray(*doc, "root");
    const json::Object* blocks = json::optObject(*doc, "blocks");
    if (!root || !blocks) return out;
    for (const json::Value& id : *root)
        if (auto it = blocks->find(id.get_string()); it != blocks->end())
            out << json::stringOr(it->value().get_object(), "type", "?");
    return out;
}

}  // namespace

TEST_F(EditorPaneTest, TheInsertMenusReachTheEmbeddedBlocksAndTheMathDialog) {
    MathDialogs dialogs;
    DialogService::install(&dialogs);
    auto note = noteWith(QStringLiteral("Blocks"), {"first"});
    auto pane = paneFor(note);
    rich::RichDocEditor* editor = pane->richEditor();
    ASSERT_TRUE(editor);
    const auto& actions = editor->configuration().insertMenuActions;
    for (const char* id : {"diagram", "canvas", "inkCanvas", "fold", "hr", "table", "math"})
        EXPECT_TRUE(actions.forId(QString::fromLatin1(id))) << id;
    auto caretAtFirst = [&] {
        const kit::NodePtr first = editor->bodyNodes().front();
        editor->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(first->id(), 5)));
    };
    caretAtFirst();
    actions.diagram();
    editor->flushAfterFrame();
    caretAtFirst();
    actions.table();
    editor->flushAfterFrame();
    // The formula entry opens the formula dialog, empty and ready to type, in the note's
    // colours (not the symbol panel); its answer goes in at the caret.
    caretAtFirst();
    dialogs.answers.push_back(DialogService::MathAnswer{false, "x^2"});
    actions.math();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return !dialogs.asked.empty(); }, 20, 2000));
    EXPECT_FALSE(pane->symbolPanelVisible());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].latex, QString());
    EXPECT_FALSE(dialogs.asked[0].isBlock);
    EXPECT_TRUE(dialogs.asked[0].surface.isValid());
    kit::NodePtr first = editor->bodyNodes().front();
    ASSERT_EQ(first->text()->placeholders().size(), 1u);
    EXPECT_EQ(first->text()->placeholders().begin()->second.payload, "x^2");
    // The context menu's Insert › Math Formula too (a while later: a second caret in the
    // paragraph right after the first would open the new formula).
    clock_->advance(1000);
    drain(2);
    editor->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(first->id(), 0)));
    dialogs.answers.push_back(DialogService::MathAnswer{false, "y_1"});
    editor->clipboard().showContextMenu(editor->mapToGlobal(QPoint(40, 40)));
    QMenu* menu = editor->clipboard().contextMenu()->menu();
    ASSERT_TRUE(menu);
    QMenu* insertMenu = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("insert")) insertMenu = a->menu();
    ASSERT_TRUE(insertMenu);
    QAction* mathEntry = nullptr;
    for (QAction* a : insertMenu->actions())
        if (a->objectName() == QLatin1String("math")) mathEntry = a;
    ASSERT_TRUE(mathEntry);
    mathEntry->trigger();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return dialogs.asked.size() == 2; }, 20, 2000));
    EXPECT_FALSE(pane->symbolPanelVisible());
    EXPECT_EQ(dialogs.asked[1].latex, QString());
    first = editor->bodyNodes().front();
    EXPECT_EQ(first->text()->placeholders().size(), 2u);
    // The symbol panel has its own control; its pick goes to the math dialog first.
    clock_->advance(1000);
    drain(2);
    pane->toggleSymbolPanel();
    EXPECT_TRUE(pane->symbolPanelVisible());
    dialogs.answers.push_back(DialogService::MathAnswer{false, "z"});
    pane->handleSecondaryToolbarInsert(QStringLiteral("z"), true, EditorPane::LatexMode::inlineMath);
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return dialogs.asked.size() == 3; }, 20, 2000));
    EXPECT_EQ(dialogs.asked[2].latex, QStringLiteral("z"));

    quiet(*pane);
    run(notes().flushPrimaryJson(note->id()));
    const QStringList types = storedTypes(onDisk(note->id()));
    EXPECT_TRUE(types.contains("diagram")) << types.join(",").toStdString();
    EXPECT_TRUE(types.contains("table")) << types.join(",").toStdString();
    EXPECT_TRUE(json::write(onDisk(note->id())).contains("math_inline_new"));
    DialogService::install(nullptr);
}

// A rename elsewhere: the open document's links to the old title follow, and the pane stores it.
TEST_F(EditorPaneTest, ARenameRewritesTheLinksOfTheOpenNote) {
    auto note = noteWith(QStringLiteral("Links"), {"see plan here"});
    auto pane = paneFor(note);
    ASSERT_TRUE(pane->controller().addWikiLinkToText("plan", 0, "Plan"));
    quiet(*pane);
    pane->updateWikiLinkTargets("Plan", "Roadmap");
    const kit::NodePtr first = pane->richEditor()->bodyNodes().front();
    EXPECT_EQ(first->text()->text(), "see Roadmap here");
    EXPECT_TRUE(first->text()->coversFully(kit::Attribution::wikiLink("Roadmap"), 4, 10));
    quiet(*pane);
    run(notes().flushPrimaryJson(note->id()));
    EXPECT_EQ(textsOf(onDisk(note->id())).value(0), "see Roadmap here");
}

// Note links followed in the pane's editor go to the owner with their target.
TEST_F(EditorPaneTest, NoteLinksGoToTheOwner) {
    auto note = noteWith(QStringLiteral("Follow"), {"x"});
    QStringList followed;
    EditorPane::Inputs in;
    in.host = &host;
    in.session = paneSession();
    in.settings = [] { return AppSettings(); };
    in.openLink = [&](QString target) { followed << target; };
    EditorPane pane(note, in);
    pane.resize(800, 600);
    pane.show();
    run(pane.load());
    ASSERT_TRUE(pane.richEditor());
    const auto& click = pane.richEditor()->configuration().onLinkClick;
    ASSERT_TRUE(click);
    click(kit::Attribution::wikiLink(QStringLiteral(" Plan#Goals ")));
    click(kit::Attribution::wikiLink(QStringLiteral("  ")));
    EXPECT_EQ(followed, QStringList{"Plan#Goals"});
    // Without an owner's handler note links go nowhere (the menu offers no Jump).
    auto plain = paneFor(noteWith(QStringLiteral("Alone"), {"y"}));
    EXPECT_FALSE(plain->richEditor()->configuration().onLinkClick);
}

// The rich editor's link command asks the pane's dialog service (prefilled from the selection,
// which the dispatcher's focus step leaves alone), and what it answers is stored with the note.
TEST_F(EditorPaneTest, TheRichLinkCommandAsksTheDialogServiceAndStoresItsAnswer) {
    MathDialogs dialogs;
    DialogService::install(&dialogs);
    auto note = noteWith(QStringLiteral("Linking"), {"read the plan today"});
    auto pane = paneFor(note);
    rich::RichDocEditor* editor = pane->richEditor();
    ASSERT_TRUE(editor);
    const kit::NodePtr first = editor->bodyNodes().front();
    editor->composer().setSelection(
        kit::DocumentSelection{kit::DocumentPosition::text(first->id(), 9), kit::DocumentPosition::text(first->id(), 13)});
    rich::LinkDialogResult answer;
    answer.type = QStringLiteral("md");
    answer.target = QStringLiteral("https://plan.example/a b");
    answer.text = QStringLiteral("plan");
    dialogs.links.push_back(answer);
    dialogs.links.push_back(std::nullopt);
    // Through the format dispatcher, as Ctrl+K and the toolbar go: the selection stays the link's.
    EXPECT_TRUE(pane->formatDispatch().dispatchFormat(QStringLiteral("link")));
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return !dialogs.linkAsked.empty(); }, 20, 2000));
    EXPECT_EQ(dialogs.linkAsked[0].text, QStringLiteral("plan"));
    EXPECT_EQ(dialogs.linkAsked[0].target, QString());
    EXPECT_TRUE(dialogs.linkAsked[0].paper.isValid());
    ASSERT_TRUE(advanceUntil(*clock_, [&] {
        const kit::NodePtr n = editor->bodyNodes().front();
        return n->text()->coversFully(kit::Attribution::link(QStringLiteral("https://plan.example/a b")), 9, 12);
    }, 20, 2000));
    // A cancelled second dialog changes nothing.
    const QString before = editor->bodyNodes().front()->text()->text();
    EXPECT_TRUE(pane->formatDispatch().dispatchFormat(QStringLiteral("link")));
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return dialogs.linkAsked.size() == 2; }, 20, 2000));
    EXPECT_EQ(editor->bodyNodes().front()->text()->text(), before);
    quiet(*pane);
    run(notes().flushPrimaryJson(note->id()));
    EXPECT_TRUE(json::write(onDisk(note->id())).contains("https://plan.example/a b"));
    DialogService::install(nullptr);
}

// A task's reminder: the context menu offers it on tasks only; the due-date dialog's answer is
// stored with the task, scheduled when it has a lead above 0, and written into the note.
TEST_F(EditorPaneTest, ATasksReminderIsAskedStoredScheduledAndWritten) {
    MathDialogs dialogs;
    DialogService::install(&dialogs);
    NotificationService::instance().clear();
    auto note = noteWith(QStringLiteral("Tasks"), {"buy milk", "plain words"});
    auto pane = paneFor(note);
    rich::RichDocEditor* editor = pane->richEditor();
    ASSERT_TRUE(editor);
    const QString paraId = editor->bodyNodes()[1]->id();
    editor->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(editor->bodyNodes()[0]->id(), 2)));
    ASSERT_TRUE(pane->controller().task());
    editor->flushAfterFrame();
    const kit::NodePtr task = editor->bodyNodes()[0];
    ASSERT_EQ(task->kind(), kit::NodeKind::task);
    const QString taskId = task->id();

    // The menu: "Set Reminder..." on the task, nothing on a plain paragraph.
    auto menuHas = [&](const QString& nodeId) {
        editor->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(nodeId, 1)));
        editor->clipboard().showContextMenu(editor->mapToGlobal(QPoint(40, 40)));
        QMenu* menu = editor->clipboard().contextMenu()->menu();
        QString text;
        for (QAction* a : menu ? menu->actions() : QList<QAction*>())
            if (a->objectName() == QLatin1String("taskReminder")) text = a->text();
        editor->clipboard().contextMenu()->close();
        return text;
    };
    EXPECT_EQ(menuHas(taskId), QStringLiteral("Set Reminder..."));
    EXPECT_EQ(menuHas(paraId), QString());

    const qint64 due = QDateTime(QDate(2031, 5, 6), QTime(9, 30)).toMSecsSinceEpoch();
    QStringList drafts;
    QObject::connect(editor, &rich::RichDocEditor::draftEmitted, editor, [&](const QString& why) { drafts << why; });
    struct Case {
        const char* name;
        std::optional<DialogService::DueDateAnswer> answer;
        std::optional<TaskReminderData> stored;
        bool scheduled;
    };
    const QDateTime dueAt = QDateTime::fromMSecsSinceEpoch(due);
    const Case cases[] = {
        {"dismissed", std::nullopt, std::nullopt, false},
        {"lead of 30", DialogService::DueDateAnswer{dueAt, 30, false}, TaskReminderData{due, 30}, true},
        {"lead of 0", DialogService::DueDateAnswer{dueAt, 0, false}, TaskReminderData{due, 0}, false},
        {"no lead", DialogService::DueDateAnswer{dueAt, std::nullopt, false}, TaskReminderData{due, std::nullopt}, false},
        {"cleared", DialogService::DueDateAnswer{QDateTime::currentDateTime(), std::nullopt, true}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        NotificationService::instance().clear();
        const std::optional<TaskReminderData> before = editor->sideTables().taskReminder(taskId);
        dialogs.dues.push_back(c.answer);
        drafts.clear();
        const bool changed = run(rich::handleSetTaskReminder(*editor, taskId));
        EXPECT_EQ(changed, c.answer.has_value()) << c.name;
        EXPECT_EQ(editor->sideTables().taskReminder(taskId), c.answer ? c.stored : before) << c.name;
        // The dialog opened on what the task had.
        const DialogService::DueDateRequest& asked = dialogs.dueAsked.back();
        EXPECT_EQ(asked.due.has_value(), before && before->dueDateMs.has_value()) << c.name;
        const std::optional<NotificationService::TaskReminder> armed =
            NotificationService::instance().taskReminder(taskReminderKey(note->id(), taskId));
        EXPECT_EQ(armed.has_value(), c.scheduled) << c.name;
        if (armed) {
            EXPECT_EQ(armed->atMs, due - 30 * 60'000);
            EXPECT_EQ(armed->text, QStringLiteral("buy milk"));
        }
        EXPECT_EQ(drafts.contains(QStringLiteral("taskReminderChanged")), c.answer.has_value()) << c.name;
    }
    // Stored with the note.
    dialogs.dues.push_back(DialogService::DueDateAnswer{dueAt, 15, false});
    EXPECT_TRUE(run(rich::handleSetTaskReminder(*editor, taskId)));
    EXPECT_EQ(menuHas(taskId), QStringLiteral("Edit Reminder..."));
    quiet(*pane);
    run(notes().flushPrimaryJson(note->id()));
    const QString stored = json::write(onDisk(note->id()));
    EXPECT_TRUE(stored.contains(QStringLiteral("\"dueDateMs\":%1").arg(due))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("\"reminderMinutesBefore\":15")));

    // The task's own control: a chip with the due date at the end of its line; a click on it
    // asks again, and a cleared answer takes the chip away.
    editor->flushAfterFrame();
    kit::DocumentEditorView& view = editor->view();
    auto chipOf = [&]() -> QRectF {
        auto* c = dynamic_cast<rich::NoteTaskComponent*>(view.documentLayout().componentOf(taskId));
        return c ? c->reminderChipRect() : QRectF();
    };
    const QRectF chip = chipOf();
    ASSERT_FALSE(chip.isEmpty());
    const QRectF block = view.documentLayout().blockRect(taskId);
    EXPECT_GT(chip.left(), block.width() / 2);
    EXPECT_EQ(rich::taskDueChipText(due, QDateTime(QDate(2031, 1, 1), QTime(8, 0)).toMSecsSinceEpoch()), QStringLiteral("⏰ 05-06 09:30"));
    EXPECT_EQ(rich::taskDueChipText(due, QDateTime(QDate(2030, 1, 1), QTime(8, 0)).toMSecsSinceEpoch()), QStringLiteral("⏰ 2031-05-06 09:30"));
    const size_t asks = dialogs.dueAsked.size();
    dialogs.dues.push_back(DialogService::DueDateAnswer{QDateTime::currentDateTime(), std::nullopt, true});
    const QPoint at = view.documentToViewport(block.topLeft() + chip.center()).toPoint();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return dialogs.dueAsked.size() == asks + 1; }, 20, 2000));
    EXPECT_EQ(dialogs.dueAsked.back().due, std::optional<QDateTime>(dueAt));
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return !editor->sideTables().taskReminder(taskId); }, 20, 2000));
    editor->flushAfterFrame();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return chipOf().isEmpty(); }, 20, 2000));
    // The click asked about the reminder and left the check box alone.
    EXPECT_FALSE(std::static_pointer_cast<const kit::TaskNode>(editor->document().nodeById(taskId))->isCompleted());
    NotificationService::instance().clear();
    DialogService::install(nullptr);
}
