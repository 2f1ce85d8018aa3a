#include "services/explorer/selection_model.h"
#include "core/tags/tag_names.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

// The tests' notes carry plain tags or no vault's names: ids stand for themselves.
const skerrow::ServiceTagNames kNames;

namespace {

Entry note(const QString& name, QStringList tags = {}) {
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + name + QStringLiteral(".md.enc"),
                                       NoteMeta(name, false, NoteKind::note, 1, tags), kMaskedBody, 1, true);
}

EntryList notes(std::initializer_list<const char*> names) {
    EntryList out;
    for (const char* n : names) out.push_back(note(QString::fromLatin1(n)));
    return out;
}

NoteId p(const EntryList& l, int i) { return l[std::size_t(i)]->noteId(); }

}  // namespace

TEST(SelectionModelTest, RemovingTheLastSelectedNoteEndsTheModeButToggleOnDoesNotStartIt) {
    SelectionModel s;
    const EntryList l = notes({"a", "b"});
    s.toggleNoteSelection(p(l, 0));
    EXPECT_FALSE(s.isMultiSelectMode());
    EXPECT_TRUE(s.isSelected(p(l, 0)));
    s.enterMultiSelectMode(p(l, 1));
    EXPECT_TRUE(s.isMultiSelectMode());
    EXPECT_EQ(s.selectedIds(), (QList<NoteId>{p(l, 0), p(l, 1)}));
    s.toggleNoteSelection(p(l, 0));
    s.removeNoteFromSelection(p(l, 1));
    EXPECT_FALSE(s.isMultiSelectMode());
    EXPECT_EQ(s.selectedCount(), 0);
}

TEST(SelectionModelTest, InvertTouchesOnlyTheGivenNotes) {
    SelectionModel s;
    const EntryList all = notes({"a", "b", "c"});
    const EntryList shown{all[0], all[1]};
    s.selectAllNotes(all);
    s.invertSelection(shown);
    // The hidden note stays selected, so the mode stays on.
    EXPECT_TRUE(s.isMultiSelectMode());
    EXPECT_EQ(s.selectedIds(), QList<NoteId>{p(all, 2)});
    s.removeNoteFromSelection(p(all, 2));
    s.addNoteToSelection(p(all, 0));
    s.addNoteToSelection(p(all, 1));
    s.invertSelection(shown);
    EXPECT_FALSE(s.isMultiSelectMode());
}

TEST(SelectionModelTest, SelectByTagMatchesWholeNamesCaseSensitively) {
    SelectionModel s;
    const EntryList l{note(QStringLiteral("a"), {QStringLiteral("Work")}), note(QStringLiteral("b"), {QStringLiteral("work")}),
                      note(QStringLiteral("c"), {QStringLiteral("homework")})};
    s.selectNotesByTag(QStringLiteral("work"), l, kNames);
    EXPECT_EQ(s.selectedIds(), QList<NoteId>{p(l, 1)});
    s.selectNotesByTag(QStringLiteral("none"), l, kNames);
    EXPECT_TRUE(s.isMultiSelectMode());
    EXPECT_EQ(s.selectedCount(), 1);
    EXPECT_EQ(s.selectedNotes(l).size(), 1u);
}

TEST(SelectionModelTest, RangeAddsToTheSelectionFlashesTheRangeAndMovesTheAnchor) {
    ScopedManualClock clock;
    SelectionModel s;
    const EntryList l = notes({"a", "b", "c", "d", "e"});
    int told = 0;
    s.addListener([&] { ++told; });
    // Shift before any anchor in the mode toggles and anchors.
    s.enterMultiSelectMode(p(l, 4));
    EXPECT_FALSE(s.click(p(l, 1), false, true, l));
    EXPECT_EQ(s.anchor(), p(l, 1));
    EXPECT_TRUE(s.isSelected(p(l, 1)));
    EXPECT_FALSE(s.click(p(l, 3), false, true, l));
    EXPECT_EQ(s.selectedIds(), (QList<NoteId>{p(l, 4), p(l, 1), p(l, 2), p(l, 3)}));
    EXPECT_EQ(s.anchor(), p(l, 3));
    EXPECT_TRUE(s.isFlashing(p(l, 2)));
    EXPECT_FALSE(s.isFlashing(p(l, 4)));  // selected before, not part of the range
    clock->advance(SelectionModel::kFlashMs - 1);
    EXPECT_TRUE(s.flashActive());
    clock->advance(1);
    EXPECT_FALSE(s.flashActive());
    EXPECT_FALSE(s.isFlashing(p(l, 2)));
    EXPECT_GT(told, 0);
    // An anchor no longer displayed changes nothing, not even the anchor.
    const EntryList filtered{l[0], l[1]};
    const QList<NoteId> before = s.selectedIds();
    EXPECT_FALSE(s.selectRange(p(l, 3), p(l, 0), filtered));
    EXPECT_EQ(s.selectedIds(), before);
    EXPECT_EQ(s.anchor(), p(l, 3));
}

// The click rule: Shift with an anchor in the mode, then Ctrl, then the mode, else open.
TEST(SelectionModelTest, ModifierClicks) {
    SelectionModel s;
    const EntryList l = notes({"a", "b", "c"});
    struct Case {
        const char* what;
        int row;
        bool ctrl, shift;
        bool opens;
        bool modeAfter;
        int countAfter;
    };
    // Run in order: each case starts from the state the previous left.
    const Case cases[] = {
        {"shift without the mode opens", 0, false, true, true, false, 0},
        {"ctrl switches the mode on with the note", 1, true, false, false, true, 1},
        {"a plain click in the mode toggles", 2, false, false, false, true, 2},
        {"ctrl on a selected note removes it", 2, true, false, false, true, 1},
        {"ctrl on the only selected note ends the mode", 1, true, false, false, false, 0},
        {"a plain click out of the mode opens", 2, false, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.click(p(l, c.row), c.ctrl, c.shift, l), c.opens);
        EXPECT_EQ(s.isMultiSelectMode(), c.modeAfter);
        EXPECT_EQ(s.selectedCount(), c.countAfter);
    }
    EXPECT_EQ(s.anchor(), p(l, 1));  // opening a note does not move the anchor
}

TEST(SelectionModelTest, LongPressEntersTheModeOnWideWindowsElseAsksForTheMenu) {
    SelectionModel s;
    const EntryList l = notes({"a", "b"});
    EXPECT_TRUE(s.longPress(p(l, 0), false));
    EXPECT_FALSE(s.isMultiSelectMode());
    EXPECT_FALSE(s.longPress(p(l, 0), true));
    EXPECT_TRUE(s.isSelected(p(l, 0)));
    EXPECT_EQ(s.anchor(), p(l, 0));
    EXPECT_TRUE(s.longPress(p(l, 1), true));  // a second long press opens the menu
}

TEST(SelectionModelTest, DragSelectionAddsOrRemovesByItsStartNote) {
    SelectionModel s;
    const EntryList l = notes({"a", "b", "c", "d"});
    s.pointerDown(p(l, 0));  // the mode is off: no drag selection
    s.pointerEnter(p(l, 1));
    EXPECT_EQ(s.selectedCount(), 0);
    s.pointerUp();

    s.enterMultiSelectMode(p(l, 3));
    s.pointerDown(p(l, 0));
    s.pointerEnter(p(l, 1));
    s.pointerEnter(p(l, 2));
    s.pointerUp();
    EXPECT_EQ(s.selectedIds(), (QList<NoteId>{p(l, 3), p(l, 0), p(l, 1), p(l, 2)}));
    EXPECT_FALSE(s.dragSelecting());

    // Starting on a selected note removes; the last removal ends the mode.
    s.removeNoteFromSelection(p(l, 3));
    s.pointerDown(p(l, 0));
    s.pointerEnter(p(l, 1));
    EXPECT_TRUE(s.isMultiSelectMode());
    s.pointerEnter(p(l, 2));
    EXPECT_FALSE(s.isMultiSelectMode());
    EXPECT_EQ(s.selectedCount(), 0);
    s.pointerUp();
}
