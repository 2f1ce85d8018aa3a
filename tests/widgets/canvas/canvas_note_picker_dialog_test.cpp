// The whiteboard's note picker: the title filter and what a pick answers.

#include "widgets/canvas/canvas_note_picker_dialog.h"

#include "config/s.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace skerrow {
namespace {

const QList<NotePickerEntry> kNotes{{"n1", "Garden plan"}, {"n2", ""}, {"n3", "GARDEN tools"}, {"n4", "Budget"}};

TEST(CanvasNotePicker, FiltersByTitleIgnoringCase) {
    struct Case {
        QString query;
        QStringList ids;
    };
    const std::vector<Case> cases{
        {"", {"n1", "n2", "n3", "n4"}},
        {"garden", {"n1", "n3"}},
        {"TOOLS", {"n3"}},
        {"den t", {"n3"}},
        {"untitled", {}},  // only the real title is searched
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const NotePickerEntry& e : CanvasNotePickerDialog::filtered(kNotes, c.query)) ids << e.id;
        EXPECT_EQ(ids, c.ids) << c.query.toStdString();
    }
}

TEST(CanvasNotePicker, ShowsUntitledRowsAndAnswersTheRowPicked) {
    S::load(QLocale(QStringLiteral("en")));
    CanvasNotePickerDialog dialog(kNotes);
    dialog.show();
    ASSERT_EQ(dialog.list()->count(), 4);
    EXPECT_EQ(dialog.list()->item(1)->text(), QStringLiteral("Untitled"));
    EXPECT_EQ(dialog.searchField()->placeholderText(), QStringLiteral("Search notes..."));
    QTest::keyClicks(dialog.searchField(), QStringLiteral("zzz"));
    EXPECT_EQ(dialog.list()->count(), 0);
    EXPECT_TRUE(dialog.emptyLabel()->isVisible());
    EXPECT_EQ(dialog.emptyLabel()->text(), QStringLiteral("No notes found"));
    dialog.setQuery(QString());
    ASSERT_EQ(dialog.list()->count(), 4);
    emit dialog.list()->itemClicked(dialog.list()->item(1));
    ASSERT_TRUE(dialog.choice());
    EXPECT_EQ(dialog.choice()->first, QStringLiteral("n2"));
    EXPECT_EQ(dialog.choice()->second, QStringLiteral("Untitled"));
    EXPECT_FALSE(CanvasNotePickerDialog::pick(nullptr, {}));
}


TEST(CanvasNotePicker, KeysFromTheSearchFieldChooseARow) {
    ScopedLocalization en("en");
    struct Case {
        QString typed;
        QList<int> keys;  // after typing, before Enter
        std::optional<QString> picked;
    };
    const std::vector<Case> cases{
        {"", {}, "n1"},                                   // Enter takes the first row
        {"", {Qt::Key_Down, Qt::Key_Down}, "n3"},
        {"", {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}, "n1"},  // Up stops at the first row
        {"", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, "n4"},  // and Down at the last
        {"gar", {Qt::Key_Down}, "n3"},                     // the rows are the filtered ones
        {"budget", {}, "n4"},
        {"zzz", {Qt::Key_Down}, std::nullopt},             // nothing shown: Enter takes nothing
    };
    for (const Case& c : cases) {
        CanvasNotePickerDialog dialog(kNotes);
        dialog.show();
        QTest::keyClicks(dialog.searchField(), c.typed);
        for (int k : c.keys) QTest::keyClick(dialog.searchField(), Qt::Key(k));
        QTest::keyClick(dialog.searchField(), Qt::Key_Return);
        if (c.picked) {
            ASSERT_TRUE(dialog.choice()) << c.typed.toStdString();
            EXPECT_EQ(dialog.choice()->first, *c.picked) << c.typed.toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        } else {
            EXPECT_FALSE(dialog.choice());
            EXPECT_TRUE(dialog.isVisible());
        }
    }
}

TEST(CanvasNotePicker, AskAnswersWhenTheDialogClosesWithoutANestedLoop) {
    ScopedLocalization zh("zh");
    QWidget window;
    window.resize(600, 500);
    window.show();
    std::optional<std::optional<QPair<QString, QString>>> answer;
    auto run = [&](QList<NotePickerEntry> notes) -> QCoro::Task<void> {
        auto asking = CanvasNotePickerDialog::ask(&window, std::move(notes));
        answer = co_await std::move(asking);
    };
    auto t = run(kNotes);
    // Returned at once: the dialog is open and the answer is still to come.
    EXPECT_FALSE(answer);
    auto* dialog = window.findChild<CanvasNotePickerDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("引用笔记"));
    EXPECT_EQ(dialog->list()->item(1)->text(), QString::fromUtf8("无标题"));
    QTest::keyClicks(dialog->searchField(), "tools");
    QTest::keyClick(dialog->searchField(), Qt::Key_Enter);
    for (int i = 0; i < 5 && !answer; ++i) QApplication::processEvents();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->first, "n3");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window.findChild<CanvasNotePickerDialog*>());

    // Escape answers none; so does a dialog destroyed while open (its window closing).
    answer.reset();
    auto t2 = run(kNotes);
    dialog = window.findChild<CanvasNotePickerDialog*>();
    ASSERT_TRUE(dialog);
    QTest::keyClick(dialog->searchField(), Qt::Key_Escape);
    for (int i = 0; i < 5 && !answer; ++i) QApplication::processEvents();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    answer.reset();
    auto t3 = run(kNotes);
    delete window.findChild<CanvasNotePickerDialog*>();
    for (int i = 0; i < 5 && !answer; ++i) QApplication::processEvents();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);

    // No notes: no dialog, none at once.
    answer.reset();
    auto t4 = run({});
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

}  // namespace
}  // namespace skerrow
