// The whiteboard's note picker: the title filter and what a pick answers.

#include "widgets/canvas/canvas_note_picker_dialog.h"

#include "config/s.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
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

}  // namespace
}  // namespace skerrow
