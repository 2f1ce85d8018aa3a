#include "models/document/document_body.h"

#include "models/document/draft_document.h"
#include "qstring_printer.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

json::Object parseObject(const QByteArray& text) {
    const json::Value v = json::parseUtf8(text);
    return v.is_object() ? v.get_object() : json::Object();
}

}  // namespace

// A stored document's blocks in its root order: each id once, ids that name nothing skipped.
TEST(DocumentBody, BlocksOfADocumentInRootOrder) {
    const auto ids = [](const QByteArray& doc) {
        const json::Object d = parseObject(doc);
        QStringList out;
        for (const json::Object* b : doc::inRootOrder(d)) out << doc::blockId(*b);
        return out.join(',');
    };
    const QByteArray blocksMap = R"("blocks":{"a":{"id":"a"},"b":{"id":"b"},"c":7})";
    EXPECT_EQ(ids("{\"root\":[\"b\",\"x\",3,\"a\",\"b\",\"c\"]," + blocksMap + "}"), "b,a");
    EXPECT_EQ(ids("{" + blocksMap + "}"), "a,b");
    EXPECT_EQ(ids(R"({"root":["a"],"blocks":[]})"), "");
}

// The walk that changes blocks reaches the document's own blocks in root order and refuses a
// document with a block that is not an object, even one outside the root order; a root list
// is one only when it is a list.
TEST(DocumentBody, BlocksToChangeAndTheRootList) {
    json::Object d = parseObject(R"({"root":["b","a","b"],"blocks":{"a":{"id":"a"},"b":{"id":"b"},"o":{"id":"o"}}})");
    QStringList seen;
    for (json::Object* b : doc::inRootOrderToChange(d)) {
        seen << doc::blockId(*b);
        (*b)["mark"] = true;
    }
    EXPECT_EQ(seen.join(','), "b,a");
    const json::Object& stored = d.at("blocks").as_object();
    EXPECT_TRUE(stored.at("a").as_object().contains("mark"));
    EXPECT_TRUE(stored.at("b").as_object().contains("mark"));
    EXPECT_FALSE(stored.at("o").as_object().contains("mark"));
    json::Object damaged = parseObject(R"({"root":["a"],"blocks":{"a":{"id":"a"},"z":3}})");
    EXPECT_THROW(doc::inRootOrderToChange(damaged), FormatError);

    EXPECT_TRUE(doc::rootOf(parseObject(R"({"root":[]})")));
    EXPECT_EQ(doc::rootOf(parseObject(R"({"root":["a","b"]})"))->size(), 2u);
    EXPECT_FALSE(doc::rootOf(parseObject(R"({"root":"a","blocks":{}})")));
    EXPECT_FALSE(doc::rootOf(parseObject(R"({"blocks":{}})")));
}

// A document made of blocks in order keys them by id in that order; setting a body keeps the
// document's other members where they are; a block without an id is refused, not keyed "".
TEST(DocumentBody, BodyOfBlocksInOrderAndSetBodyKeepsTheRest) {
    const json::Object body = doc::bodyOf({parseObject(R"({"id":"b","type":"paragraph"})"), parseObject(R"({"id":"a"})")});
    EXPECT_EQ(json::write(body), R"({"root":["b","a"],"blocks":{"b":{"id":"b","type":"paragraph"},"a":{"id":"a"}}})");
    QStringList order;
    for (const json::Object* b : doc::inRootOrder(body)) order << doc::blockId(*b);
    EXPECT_EQ(order.join(','), "b,a");

    json::Object d = parseObject(R"({"v":1,"root":["x"],"extra":true,"blocks":{"x":{"id":"x"}}})");
    doc::setBody(d, json::Array{json::Value("y")}, parseObject(R"({"y":{"id":"y"}})"));
    EXPECT_EQ(json::write(d), R"({"v":1,"root":["y"],"extra":true,"blocks":{"y":{"id":"y"}}})");

    EXPECT_THROW(doc::bodyOf({parseObject(R"({"id":"a"})"), parseObject(R"({"type":"paragraph"})")}), FormatError);
}

// The blocks of a body in either stored form: by id in root order, or the older list in its
// order (items that are not objects left out); no blocks is none, blocks of another kind are
// a damaged body.
TEST(DocumentBody, StoredBlocksOfEitherForm) {
    const auto ids = [](const QByteArray& doc) -> std::optional<QString> {
        const json::Object d = parseObject(doc);
        const std::optional<std::vector<const json::Object*>> blocks = doc::storedBlocksOf(d);
        if (!blocks) return std::nullopt;
        QStringList out;
        for (const json::Object* b : *blocks) out << doc::blockId(*b);
        return out.join(',');
    };
    EXPECT_EQ(ids(R"({"root":["b","a","b","x"],"blocks":{"a":{"id":"a"},"b":{"id":"b"},"o":{"id":"o"}}})"), "b,a");
    EXPECT_EQ(ids(R"({"root":["a"],"blocks":[{"id":"y"},3,{"id":"x"}]})"), "y,x");
    EXPECT_EQ(ids(R"({"root":["a"]})"), "");
    EXPECT_EQ(ids(R"({"blocks":null})"), "");
    EXPECT_EQ(ids(R"({"blocks":"a"})"), std::nullopt);
    EXPECT_EQ(ids(R"({"blocks":12})"), std::nullopt);
}
