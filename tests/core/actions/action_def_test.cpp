#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

ActionParam param(const char* name, ActionParamType type, bool required = false) {
    ActionParam p;
    p.name = QString::fromLatin1(name);
    p.type = type;
    p.description = QStringLiteral("d");
    p.required = required;
    return p;
}

ActionDef def(const char* name, QList<ActionParam> params = {}) {
    ActionDef d;
    d.name = QString::fromLatin1(name);
    d.description = QStringLiteral("desc");
    d.params = std::move(params);
    return d;
}

}  // namespace

TEST(ActionParamSchema, TypesAndKeyOrderAsText) {
    ActionParam withEnum = param("mode", ActionParamType::enum_);
    withEnum.enumValues = QStringList{QStringLiteral("b"), QStringLiteral("a")};
    ActionParam withDefault = param("limit", ActionParamType::int_);
    withDefault.defaultValue = json::Value(10);
    ActionParam listWithDefault = param("tags", ActionParamType::stringArray);
    listWithDefault.defaultValue = json::Array{};
    const struct {
        ActionParam p;
        const char* expected;
    } rows[] = {
        {param("q", ActionParamType::string), R"({"type":"string","description":"d"})"},
        {param("n", ActionParamType::int_), R"({"type":"integer","description":"d"})"},
        {param("x", ActionParamType::double_), R"({"type":"number","description":"d"})"},
        {param("b", ActionParamType::boolean), R"({"type":"boolean","description":"d"})"},
        {param("o", ActionParamType::object), R"({"type":"object","description":"d"})"},
        {param("t", ActionParamType::stringArray), R"({"type":"array","description":"d","items":{"type":"string"}})"},
        {withEnum, R"({"type":"string","description":"d","enum":["b","a"]})"},
        {withDefault, R"({"type":"integer","description":"d","default":10})"},
        {listWithDefault, R"({"type":"array","description":"d","default":[],"items":{"type":"string"}})"},
    };
    for (const auto& row : rows) EXPECT_EQ(json::write(row.p.toJsonSchema()), QString::fromLatin1(row.expected)) << row.p.name.toStdString();
}

TEST(ActionDefSchema, ToolDefinitionsAsText) {
    ActionParam limit = param("limit", ActionParamType::int_);
    limit.description = QStringLiteral("Maximum number of results (default 10)");
    limit.defaultValue = json::Value(10);
    ActionParam query = param("query", ActionParamType::string, true);
    query.description = QStringLiteral("Search query string");
    ActionDef search = def("search_notes", {query, limit});
    search.description = QStringLiteral("Search notes by keyword. Returns matching notes with title and snippet.");
    const struct {
        ActionDef d;
        const char* expected;
    } rows[] = {
        {search,
         R"j({"type":"function","function":{"name":"search_notes","description":"Search notes by keyword. Returns matching notes with title and snippet.","parameters":{"type":"object","properties":{"query":{"type":"string","description":"Search query string"},"limit":{"type":"integer","description":"Maximum number of results (default 10)","default":10}},"required":["query"]}}})j"},
        {def("none"), R"({"type":"function","function":{"name":"none","description":"desc","parameters":{"type":"object","properties":{}}}})"},
        {def("optional", {param("a", ActionParamType::string), param("b", ActionParamType::boolean)}),
         R"({"type":"function","function":{"name":"optional","description":"desc","parameters":{"type":"object","properties":{"a":{"type":"string","description":"d"},"b":{"type":"boolean","description":"d"}}}}})"},
        {def("order", {param("z", ActionParamType::string, true), param("a", ActionParamType::string), param("m", ActionParamType::string, true)}),
         R"({"type":"function","function":{"name":"order","description":"desc","parameters":{"type":"object","properties":{"z":{"type":"string","description":"d"},"a":{"type":"string","description":"d"},"m":{"type":"string","description":"d"}},"required":["z","m"]}}})"},
    };
    for (const auto& row : rows) EXPECT_EQ(json::write(row.d.toJsonSchema()), QString::fromLatin1(row.expected)) << row.d.name.toStdString();
}

TEST(ActionResultJson, KeysInOrderAndDataOnlyWhenSet) {
    EXPECT_EQ(json::write(ActionResult::failure(QStringLiteral("User declined this action.")).toJson()),
              QStringLiteral(R"({"success":false,"resultType":"simple","message":"User declined this action."})"));
    ActionResult created{true, ActionResultType::noteCreated, json::Object{{"noteId", "n1"}}, QStringLiteral("Created"), {}};
    EXPECT_EQ(json::write(created.toJson()),
              QStringLiteral(R"({"success":true,"resultType":"noteCreated","data":{"noteId":"n1"},"message":"Created"})"));
}

TEST(ActionRegistryTest, RegisterAllReplacesInPlaceAndHidesHidden) {
    ActionRegistry registry;
    ActionDef hidden = def("c");
    hidden.hiddenFromAi = true;
    registry.registerAll(QList<ActionDef>{def("a"), def("b"), hidden});
    ActionDef laterA = def("a");
    laterA.description = QStringLiteral("later");
    registry.registerAll(QList<ActionDef>{def("d"), laterA});

    QStringList names;
    for (const ActionDefPtr& d : registry.allActions()) names << d->name;
    EXPECT_EQ(names, (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(registry.get(QStringLiteral("a"))->description, QStringLiteral("later"));
    EXPECT_EQ(registry.get(QStringLiteral("missing")), nullptr);
    QStringList visible;
    for (const ActionDefPtr& d : registry.aiVisibleActions()) visible << d->name;
    EXPECT_EQ(visible, (QStringList{"a", "b", "d"}));
}
