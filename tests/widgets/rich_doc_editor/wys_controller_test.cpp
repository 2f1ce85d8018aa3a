// The controller's operations over a real editor: a picture put into the table cell being
// edited, the selected text across blocks, the note's picture resources and the viewport
// tick that embedded blocks follow; and what each gives while no editor is bound.

#include "core/editor/blocks/table_node.h"
#include "editor_rig.h"
#include "qstring_printer.h"

#include <QScrollBar>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

std::shared_ptr<const QVTableNode> tableIn(Rig& rig) {
    for (const auto& n : rig.editor->bodyNodes())
        if (auto t = std::dynamic_pointer_cast<const QVTableNode>(n)) return t;
    return nullptr;
}

int imageCount(Rig& rig) {
    int images = 0;
    for (const auto& n : rig.editor->bodyNodes()) images += n->kind() == k::NodeKind::image;
    return images;
}

}  // namespace

namespace skerrow::rich {
void PrintTo(const WysController::ImageResource& r, std::ostream* os) {
    *os << "(" << r.mime.toStdString() << ", " << r.resourceId.toStdString() << ")";
}
}  // namespace skerrow::rich

// With a cell of a table being edited, an inserted picture goes into that cell (one undo step,
// the draft at once); without one, or when that table is gone, it goes in at the caret.
TEST(WysController, AnImageGoesIntoTheTableCellBeingEdited) {
    Rig rig("| a | b |\n|---|---|\n| c | d |\n\nafter\n");
    rig.settle();
    const auto table = tableIn(rig);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 2);
    const int images = imageCount(rig);
    rig.caretAt(int(rig.editor->bodyNodes().size()) - 1, 2);  // the caret elsewhere, in "after"
    rig.editor->tableEditHost().selectCell({table->id(), 1, 0});
    const std::size_t drafts = rig.drafts.size();
    EXPECT_TRUE(rig.controller.insertAsset(QStringLiteral("pic.png"), QStringLiteral("att://pic%20one.png"), true));
    rig.settle();
    auto now = tableIn(rig);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->cellImage(1, 0), "pic one.png");
    EXPECT_EQ(now->cellImage(0, 0), "");
    EXPECT_EQ(now->cellAt(1, 0).text(), "c");  // the cell keeps its text
    EXPECT_EQ(imageCount(rig), images);        // nothing after the table
    ASSERT_GT(rig.drafts.size(), drafts);
    EXPECT_TRUE(rig.drafts.back().contains(R"("resource_id":"pic one.png")")) << rig.drafts.back().toStdString();
    rig.settle(2000);
    EXPECT_TRUE(rig.controller.undo());
    rig.settle();
    EXPECT_EQ(tableIn(rig)->cellImage(1, 0), "");

    // No cell being edited: a picture with its caption at the caret.
    rig.editor->tableEditHost().clearSelectedCell();
    rig.caretAt(int(rig.editor->bodyNodes().size()) - 1, 2);
    EXPECT_TRUE(rig.controller.insertAsset(QStringLiteral("pic.png"), QStringLiteral("att://pic.png"), true));
    rig.settle();
    EXPECT_EQ(imageCount(rig), images + 1);
    EXPECT_EQ(tableIn(rig)->cellImage(1, 0), "");

    // A cell of a table no longer there, or outside the table: at the caret as well.
    for (const TableCellRef& cell : {TableCellRef{QStringLiteral("gone"), 0, 0}, TableCellRef{table->id(), 5, 0}}) {
        rig.editor->tableEditHost().selectCell(cell);
        const int before = imageCount(rig);
        EXPECT_TRUE(rig.controller.insertAsset(QStringLiteral("pic.png"), QStringLiteral("att://pic.png"), true));
        rig.settle();
        EXPECT_EQ(imageCount(rig), before + 1) << cell.tableNodeId.toStdString() << " row " << cell.row;
    }
}

// The selected text across blocks, the selected parts only, one line per block.
TEST(WysController, SelectedTextSpansBlocks) {
    Rig rig("one two\n\n- three\n\nfour five\n");
    rig.settle();
    const auto body = rig.editor->bodyNodes();
    rig.editor->composer().setSelection(
        k::DocumentSelection{k::DocumentPosition::text(body[0]->id(), 4), k::DocumentPosition::text(body[2]->id(), 4)});
    EXPECT_TRUE(rig.controller.hasSelection());
    EXPECT_EQ(rig.controller.getSelectedTextMultiNode(), "two\nthree\nfour");
    // Backwards gives the same text; a caret is no selection.
    rig.editor->composer().setSelection(
        k::DocumentSelection{k::DocumentPosition::text(body[2]->id(), 4), k::DocumentPosition::text(body[0]->id(), 4)});
    EXPECT_EQ(rig.controller.getSelectedTextMultiNode(), "two\nthree\nfour");
    rig.caretAt(1, 2);
    EXPECT_EQ(rig.controller.getSelectedTextMultiNode(), "");
}

// The note's pictures by resource id and MIME type, in order: "att://" addresses decoded (a
// copied name after "@@" left out), "qv://asset/" ones as named; web pictures and files that
// are no pictures are not listed.
TEST(WysController, ImageResourcesListTheNotesPictures) {
    Rig rig("![a](att://one.png)\n\n![b](qv://asset/two.jpg)\n\n![c](https://example.org/three.png)\n\n"
            "![d](att://paper.pdf)\n\n![e](att://caf%C3%A9.gif@@Caf%C3%A9)\n");
    rig.settle();
    const std::vector<WysController::ImageResource> expected = {
        {QStringLiteral("image/png"), QStringLiteral("one.png")},
        {QStringLiteral("image/jpeg"), QStringLiteral("two.jpg")},
        {QStringLiteral("image/gif"), QStringLiteral("café.gif")},
    };
    EXPECT_EQ(rig.controller.getImageResources(), expected);
}

// The viewport tick follows the bound editor's scrolling and edits; without an editor it is a
// shared tick that never moves.
TEST(WysController, ViewportChangeFollowsTheBoundEditor) {
    WysController controller;
    ViewportTick& fallback = controller.viewportChange();
    const int still = fallback.value();
    QString markdown;
    for (int i = 0; i < 80; ++i) markdown += QStringLiteral("paragraph %1\n\n").arg(i);
    int heard = 0;
    {
        Rig rig(markdown, [&](RichDocEditorConfig& c) { c.controller = &controller; });
        rig.settle();
        ViewportTick& tick = controller.viewportChange();
        EXPECT_NE(&tick, &fallback);
        QObject::connect(&tick, &ViewportTick::changed, [&heard] { ++heard; });
        QScrollBar* bar = rig.view().verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum() / 2);
        EXPECT_EQ(heard, 1);
        rig.caretAt(0, 3);
        rig.type("x");
        EXPECT_GE(heard, 2);
    }
    // The editor is gone: the controller hands out the still tick again.
    EXPECT_EQ(&controller.viewportChange(), &fallback);
    EXPECT_EQ(fallback.value(), still);
}

// Without a bound editor every query gives its empty value and an image goes nowhere.
TEST(WysController, QueriesWithoutAnEditorAreEmpty) {
    WysController controller;
    EXPECT_EQ(controller.findNext(), 0);
    EXPECT_EQ(controller.findPrev(), 0);
    EXPECT_TRUE(controller.getImageResources().empty());
    EXPECT_EQ(controller.getSelectedTextMultiNode(), "");
    EXPECT_FALSE(controller.insertAsset(QStringLiteral("pic.png"), QStringLiteral("att://pic.png"), true));
}
