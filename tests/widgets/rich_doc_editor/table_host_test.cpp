// The editor's table edit host: moves onto the same index do nothing, the caret placed after a
// table, the caret taken out of a table before an overlay, and the image references handed to
// the pane's callbacks.

#include "core/editor/blocks/table_node.h"
#include "editor_rig.h"
#include "qstring_printer.h"
#include "widgets/table/table_edit_host.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

std::shared_ptr<const QVTableNode> tableIn(Rig& rig, int* index = nullptr) {
    const auto body = rig.editor->bodyNodes();
    for (std::size_t i = 0; i < body.size(); ++i)
        if (auto t = std::dynamic_pointer_cast<const QVTableNode>(body[i])) {
            if (index) *index = int(i);
            return t;
        }
    return nullptr;
}

const QString kTable = QStringLiteral("| a | b |\n|---|---|\n| c | d |\n");

}  // namespace

TEST(TableHost, MovesOntoTheSameIndexDoNothingAtAll) {
    Rig rig(kTable + "\nafter\n");
    rig.settle();
    const auto table = tableIn(rig);
    ASSERT_TRUE(table);
    const std::size_t drafts = rig.drafts.size(), reasons = rig.reasons.size();
    const bool couldUndo = rig.editor->history().state().canUndo;
    rig.editor->tableEditHost().moveRow(table->id(), 1, 1);
    rig.editor->tableEditHost().moveColumn(table->id(), 0, 0);
    rig.settle();
    EXPECT_EQ(rig.drafts.size(), drafts);
    EXPECT_EQ(rig.reasons.size(), reasons);
    EXPECT_EQ(rig.editor->history().state().canUndo, couldUndo);
    EXPECT_EQ(tableIn(rig).get(), table.get());  // not even a new node
}

TEST(TableHost, PlaceCaretAfterTableUsesTheNextParagraphOrMakesOne) {
    {
        Rig rig(kTable + "\nafter\n");
        rig.settle();
        int at = -1;
        const auto table = tableIn(rig, &at);
        const int blocks = int(rig.editor->bodyNodes().size());
        rig.editor->tableEditHost().placeCaretAfterTable(table->id());
        EXPECT_EQ(int(rig.editor->bodyNodes().size()), blocks);
        EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(rig.node(at + 1)->id(), 0));
        EXPECT_EQ(rig.node(at + 1)->text()->text(), "after");
    }
    {
        // The table ends the note: an empty paragraph is appended for the caret.
        Rig rig(kTable);
        rig.settle();
        int at = -1;
        const auto table = tableIn(rig, &at);
        // Whatever follows that is no paragraph, or nothing, gets a new paragraph.
        while (int(rig.editor->bodyNodes().size()) > at + 1)
            rig.editor->kitEditor().execute(k::DeleteNodeRequest{rig.node(at + 1)->id()}, k::HistoryMode::skip);
        rig.editor->tableEditHost().placeCaretAfterTable(table->id());
        ASSERT_EQ(int(rig.editor->bodyNodes().size()), at + 2);
        const k::NodePtr made = rig.node(at + 1);
        EXPECT_EQ(made->kind(), k::NodeKind::paragraph);
        EXPECT_EQ(made->text()->text(), "");
        EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(made->id(), 0));
        EXPECT_TRUE(rig.view().hasFocus());
    }
}

TEST(TableHost, SuspendForOverlayMovesTheCaretOutOfATableOnly) {
    Rig rig("before\n\n" + kTable + "\n# heading\n");
    rig.settle();
    int at = -1;
    const auto table = tableIn(rig, &at);
    ASSERT_TRUE(table);
    // The caret in a paragraph: only the focus goes.
    rig.caretAt(0, 3);
    const auto before = rig.selection();
    rig.view().setFocus();
    rig.editor->tableEditHost().suspendEditorImeForOverlay();
    EXPECT_FALSE(rig.view().hasFocus());
    EXPECT_EQ(rig.selection(), before);
    // The table selected: the caret goes to the next text node below it.
    rig.editor->composer().setSelection(k::DocumentSelection{k::DocumentPosition::block(table->id(), k::BlockEdge::upstream),
                                                             k::DocumentPosition::block(table->id(), k::BlockEdge::downstream)});
    rig.editor->tableEditHost().suspendEditorImeForOverlay();
    ASSERT_TRUE(rig.selection());
    EXPECT_TRUE(rig.selection()->isCollapsed());
    const k::NodePtr next = rig.editor->document().nodeById(rig.selection()->extent.nodeId);
    ASSERT_TRUE(next && next->hasText());
    EXPECT_EQ(next->text()->text(), "heading");
    EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(next->id(), 0));
}

TEST(TableHost, ImageReferencesGoToThePaneInItsForm) {
    std::vector<QString> asked;
    Rig rig(kTable, [&](RichDocEditorConfig& c) {
        c.onImageResolve = [&](QString ref) -> QCoro::Task<std::optional<QByteArray>> {
            asked.push_back(ref);
            co_return QByteArray("bytes");
        };
        c.onSaveImageBytes = [](QByteArray) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("![image](att://pic%20one.png) and ![b](att://other)");
        };
    });
    TableEditHost& host = rig.editor->tableEditHost();
    EXPECT_EQ(skerrow::test::run(host.resolveResourceBytes(QStringLiteral("pic.png"))), QByteArray("bytes"));
    EXPECT_EQ(skerrow::test::run(host.resolveResourceBytes(QStringLiteral("att://pic.png"))), QByteArray("bytes"));
    EXPECT_EQ(asked, (std::vector<QString>{"att://pic.png", "att://pic.png"}));
    EXPECT_EQ(skerrow::test::run(host.saveImageBytes(QByteArray("png"))), std::optional<QString>("att://pic%20one.png"));
    // Empty bytes are not stored; text without an image link answers nothing.
    EXPECT_EQ(skerrow::test::run(host.saveImageBytes(QByteArray())), std::nullopt);
    EXPECT_EQ(imageReferenceIn(QStringLiteral("no image here")), std::nullopt);
}
