// A table kept as stored (its stored size past the cell limit, shown capped to the cells it
// holds) in a running editor: no cell editor opens over it by any way in, a check box in it does
// not flip, its menus offer only what reads it, and a line above its grid and its accessible
// description say it is stored larger than shown, in both languages.

#include "config/s.h"
#include "core/editor/blocks/table_node.h"
#include "core/table/table_menu.h"
#include "qstring_printer.h"
#include "table_test_rig.h"
#include "widgets/table/table_block_widget.h"
#include "widgets/table/table_menu_popup.h"

#include <gtest/gtest.h>
#include <QAbstractButton>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

const QString kTable = QStringLiteral("top\n\n| a | [ ] b |\n|---|---|\n| c | d |\n");

// The table made one kept as stored: its stored block claims 600 x 600 over the cells shown.
void keep(Rig& rig) {
    const auto t = tableIn(rig);
    ASSERT_TRUE(t);
    json::Object stored =
        json::parseUtf8(R"({"type":"table","content":{"rows":600,"cols":600,"cells":[]}})").as_object();
    stored["id"] = json::str(t->id());
    rig.put(QVTableNode::kept(t->id(), t->cells(), t->cellImages(), t->metadata(),
                              std::make_shared<const json::Object>(stored)));
    pump(rig);
}

QPoint centre(TableBlockWidget* w, int r, int c) { return w->cellRect(r, c).center().toPoint(); }

}  // namespace

TEST(TableKeptReadOnly, NoCellEditorOpensOverIt) {
    ScopedLocalization l10n(QStringLiteral("en"));
    const struct Case {
        const char* what;
        std::function<void(TableBlockWidget*)> open;
    } cases[] = {
        {"Enter", [](TableBlockWidget* w) { w->openEditorForKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Return, {})); }},
        {"F2", [](TableBlockWidget* w) { w->openEditorForKey(QKeyEvent(QEvent::KeyPress, Qt::Key_F2, {})); }},
        {"typing", [](TableBlockWidget* w) { w->openEditorForKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Q, {}, "q")); }},
        {"click", [](TableBlockWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, centre(w, 1, 0)); }},
        {"double click", [](TableBlockWidget* w) { QTest::mouseDClick(w, Qt::LeftButton, {}, centre(w, 1, 0)); }},
        {"a click on a check box",
         [](TableBlockWidget* w) {
             QTest::mouseClick(w, Qt::LeftButton, {}, w->checkBoxRect(0, 1).center().toPoint());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(kTable);
        keep(rig);
        TableBlockWidget* w = widgetIn(rig);
        ASSERT_TRUE(w);
        const auto before = tableIn(rig);
        ASSERT_TRUE(before->isReadOnly());
        w->setActiveCell(1, 0);
        c.open(w);
        pump(rig);
        EXPECT_FALSE(w->isEditingCell());
        if (QPlainTextEdit* field = w->cellEditor()) {
            EXPECT_FALSE(field->isVisible());
        }
        EXPECT_EQ(tableIn(rig), before);
    }
}

TEST(TableKeptReadOnly, ItsMenusOfferOnlyWhatReadsIt) {
    ScopedLocalization l10n(QStringLiteral("en"));
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "editable");
        Rig rig(kTable);
        if (kept) keep(rig);
        TableBlockWidget* w = widgetIn(rig);
        ASSERT_TRUE(w);
        selectCell(rig, w, 1, 0);
        w->showMenu(table::TableMenuKind::cell, w->mapToGlobal(centre(w, 1, 0)));
        TableMenuPopup* menu = w->openMenu();
        ASSERT_TRUE(menu);
        // An entry that edits is offered only on the editable table; copying both offer.
        EXPECT_EQ(menu->buttonFor(QStringLiteral("ins_row_above")) != nullptr, !kept);
        EXPECT_EQ(menu->buttonFor(QStringLiteral("paste")) != nullptr, !kept);
        EXPECT_NE(menu->buttonFor(QStringLiteral("copy")), nullptr);
        for (QAbstractButton* b : menu->findChildren<QAbstractButton*>()) {
            const std::optional<table::TableMenuOp> op = table::tableMenuOperation(b->objectName());
            if (!kept || !op) continue;
            EXPECT_TRUE(op->op == table::TableOp::copy || op->op == table::TableOp::copyCsv ||
                        op->op == table::TableOp::exportCsv)
                << b->objectName().toStdString();
        }
        menu->dismiss();
    }
}

TEST(TableKeptReadOnly, ALineSaysItIsStoredLargerThanShownInBothLanguages) {
    const struct Case {
        const char* lang;
        QString line;
    } cases[] = {
        {"en", QStringLiteral("Stored larger than shown (600 rows × 600 columns): read-only, kept as stored")},
        {"zh", QStringLiteral("存储的表格大于所显示的（600 行 × 600 列）：只读，按原样保留")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        ScopedLocalization l10n(QString::fromLatin1(c.lang));
        Rig rig(kTable);
        TableBlockWidget* w = widgetIn(rig);
        ASSERT_TRUE(w);
        const int editableHeight = w->heightForWidth(600);
        EXPECT_TRUE(w->accessibleDescription().isEmpty());
        keep(rig);
        w = widgetIn(rig);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->accessibleDescription(), c.line);
        EXPECT_GT(w->heightForWidth(600), editableHeight);  // room for the line above the grid
    }
}
