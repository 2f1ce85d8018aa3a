// json::same is `==` without copies: the cases where the two agree, and the blocks the heap hands
// out while two documents holding a long text are compared, seen by this program's own allocator
// hook (the library's comparison copied the text once per level it sits under: four copies of a
// 50 MB board card each time the pane compared a draft with the note as opened).

#include "heap_watch.h"
#include "utils/json.h"
#include "utils/json_same.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

using test::heap::largest;

TEST(JsonSame, AgreesWithEquality) {
    const char* cases[][2] = {
        {R"({"a":1,"b":[1,2,{"c":"x"}]})", R"({"b":[1,2,{"c":"x"}],"a":1})"},  // member order does not count
        {R"({"a":1})", R"({"a":1.0})"},                                        // an integer is no double
        {R"({"a":1})", R"({"a":1,"b":null})"},
        {R"({"a":{"b":{"c":"x"}}})", R"({"a":{"b":{"c":"y"}}})"},
        {R"({"a":{"b":{"c":"x"}}})", R"({"a":{"b":{"d":"x"}}})"},
        {R"({"a":[1,2]})", R"({"a":[2,1]})"},
        {R"({"a":[1,2]})", R"({"a":[1,2,3]})"},
        {R"({"a":[]})", R"({"a":{}})"},
        {R"({"a":"1"})", R"({"a":1})"},
        {R"({"a":18446744073709551615})", R"({"a":-1})"},
        {R"({"a":5})", R"({"a":5})"},
        {R"({})", R"({})"},
    };
    for (const auto& c : cases) {
        const json::Value a = json::parse(QString::fromUtf8(c[0])), b = json::parse(QString::fromUtf8(c[1]));
        EXPECT_EQ(json::same(a, b), a == b) << c[0] << " vs " << c[1];
        EXPECT_EQ(json::same(b, a), a == b) << c[1] << " vs " << c[0];
        EXPECT_EQ(json::same(a.get_object(), b.get_object()), a == b) << c[0] << " vs " << c[1];
    }
}

TEST(JsonSameHeap, DocumentsAreComparedWithoutACopyOfTheirLongText) {
    const std::size_t length = 8 * 1024 * 1024;
    auto note = [length](char last) {
        json::String text(length, 'h');
        text.back() = last;
        json::Object content;
        content["text"] = std::move(text);
        json::Object block;
        block["content"] = std::move(content);
        json::Object blocks;
        blocks["w"] = std::move(block);
        json::Object doc;
        doc["blocks"] = std::move(blocks);
        return doc;
    };
    const json::Object a = note('x'), b = note('x'), c = note('y');
    test::heap::watch();
    const bool equal = json::same(a, b), differ = json::same(a, c);
    test::heap::stop();
    EXPECT_TRUE(equal);
    EXPECT_FALSE(differ);
    EXPECT_LT(largest.load(), size_t(1) << 20) << "a block of " << largest.load() << " bytes for a text of " << length;
}

}  // namespace
}  // namespace skerrow
