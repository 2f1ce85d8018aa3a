#include "core/ai/agent/tool_selection.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

ActionDefPtr action(const char* name, ActionCategory category, ActionSafety safety, QStringList requiredContext = {}) {
    auto d = std::make_shared<ActionDef>();
    d->name = QString::fromLatin1(name);
    d->category = category;
    d->safety = safety;
    d->requiredContext = std::move(requiredContext);
    return d;
}

}  // namespace

TEST(DefaultToolSelectionPolicy, RowsInOrder) {
    using C = ActionCategory;
    using S = ActionSafety;
    const QList<ActionDefPtr> actions{
        action("search", C::search, S::safe),
        action("export_note", C::export_, S::confirmation),
        action("add_tag", C::tag, S::confirmation),
        action("create_note", C::note, S::confirmation),
        action("sync_now", C::sync, S::confirmation),
        action("rewrite", C::editor, S::confirmation, {QStringLiteral("selectedText")}),
        action("generate_canvas", C::note, S::confirmation),
        action("explain", C::search, S::confirmation, {QStringLiteral("selectedText")}),
        action("wipe", C::note, S::dangerous),
        action("info", C::note, S::safe),
    };
    const struct {
        const char* label;
        const char* text;
        const char* noteId;
        const char* selection;
        const char* offered;
    } rows[] = {
        {"nothing asked", "hello", nullptr, nullptr, "search,info"},
        {"pdf export", "Export this as PDF", nullptr, nullptr, "search,info,export_note"},
        {"chinese rewrite with a note", "帮我改写这段", "n1", nullptr, "search,info,rewrite"},
        {"a note alone offers the editor", "hello", "n1", nullptr, "search,info,rewrite"},
        {"an empty note id is none", "hello", "", nullptr, "search,info"},
        {"renew holds new", "renew my plan", nullptr, nullptr, "search,info,create_note,generate_canvas,wipe"},
        {"upper-case TAG", "TAG it", nullptr, nullptr, "search,info,add_tag"},
        {"selection alone", "hello", nullptr, "some text", "search,info,rewrite,explain"},
        {"an empty selection is none", "hello", nullptr, "", "search,info"},
        {"canvas", "make a mind map", nullptr, nullptr, "search,info,generate_canvas"},
        {"sync", "同步一下", nullptr, nullptr, "search,info,sync_now"},
        {"delete offers the dangerous", "delete old notes", nullptr, nullptr, "search,info,wipe"},
        {"several rows, each once at its first place", "export and rewrite, new tag, delete", "n1", "x",
         "search,info,export_note,add_tag,create_note,generate_canvas,wipe,rewrite,explain"},
    };
    for (const auto& row : rows) {
        WorkspaceContext context;
        if (row.noteId) context.currentNoteId = QString::fromLatin1(row.noteId);
        if (row.selection) context.selectedText = QString::fromLatin1(row.selection);
        QStringList names;
        for (const ActionDefPtr& a : defaultToolSelectionPolicy(actions, context, QString::fromUtf8(row.text))) names << a->name;
        EXPECT_EQ(names.join(u','), QString::fromLatin1(row.offered)) << row.label;
    }
}

TEST(DefaultToolSelectionPolicy, RiskEvaluatorIsNotConsulted) {
    auto judged = action("judged", ActionCategory::note, ActionSafety::safe);
    const_cast<ActionDef&>(*judged).riskEvaluator = [](const json::Object&, const WorkspaceContext&) { return ActionSafety::dangerous; };
    const QList<ActionDefPtr> offered = defaultToolSelectionPolicy({judged}, {}, QStringLiteral("hello"));
    ASSERT_EQ(offered.size(), 1);
}
