#include "core/actions/builtin/builtin_actions.h"
#include "core/actions/builtin/navigate_actions.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

TEST(NavigateActions, TableOfCalls) {
    const ActionDefPtr navigate = navigateActions().value(0);
    ASSERT_TRUE(navigate);
    EXPECT_EQ(navigate->name, QStringLiteral("navigate_to_note"));
    EXPECT_EQ(navigate->safety, ActionSafety::safe);
    QStringList opened;
    WorkspaceContext withHook;
    withHook.callbacks.openNote = [&opened](const QString& id) { opened << id; };
    struct Row {
        const char* params;
        bool hook;
        bool success;
        QString message;
        QStringList opened;
    };
    const QList<Row> rows{
        {"{}", true, false, "noteId is required.", {}},
        {R"({"noteId":""})", true, false, "noteId is required.", {}},
        {R"({"noteId":"n1"})", false, false, "Navigation not available.", {}},
        // An id no list holds still answers success: the hook then opens nothing.
        {R"({"noteId":"no-such"})", true, true, "Navigated to note.", {"no-such"}},
    };
    for (const Row& row : rows) {
        opened.clear();
        const ActionResult r =
            run(navigate->handler(json::parseObject(QString::fromLatin1(row.params)), row.hook ? withHook : WorkspaceContext{}));
        EXPECT_EQ(r.success, row.success) << row.params;
        EXPECT_EQ(r.message, row.message) << row.params;
        EXPECT_EQ(opened, row.opened) << row.params;
        if (r.success) {
            ASSERT_TRUE(r.data);
            EXPECT_EQ(json::write(*r.data), QStringLiteral(R"({"noteId":"no-such"})"));
        }
    }
}

TEST(BuiltinActions, FamiliesInTheRegistrysOrder) {
    QStringList names;
    for (const ActionDefPtr& d : builtinActions()) names << d->name;
    // The families in registration order (search, note, editor, tag, navigate, ai, export, style,
    // canvas, decoration).
    EXPECT_EQ(names, (QStringList{"search_notes", "get_note_info", "get_current_note", "list_tags", "get_sync_status",
                                  "create_note", "insert_at_cursor", "set_note_title", "rewrite_selection",
                                  "add_tag_to_note", "remove_tag_from_note", "audit_tag_system", "navigate_to_note",
                                  "summarize_note", "translate_selection", "explain_selection", "find_related_notes",
                                  "export_note", "import_notes", "set_tag_style", "generate_canvas", "decoration.list",
                                  "decoration.add", "decoration.remove", "decoration.update", "decoration.move",
                                  "decoration.suggest", "decoration.generate"}));
    ActionRegistry registry;
    registry.registerAll(builtinActions());
    EXPECT_EQ(registry.aiVisibleActions().size(), names.size());
}
