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

// Blocks put before, after or in place of a document's own: the root joined in that order, a
// block of a held id replaced where it stands, new ones after the held ones, the document's
// other members where they were; a root or block map of another type is refused, untouched.
TEST(DocumentBody, PutBlocksBeforeAfterOrInstead) {
    const QByteArray held = R"({"v":1,"root":["a","b"],"blocks":{"a":{},"b":{}},"w":2})";
    const struct {
        doc::Put where;
        const char* expected;
    } cases[] = {
        {doc::Put::before, R"({"v":1,"root":["n","b","a","b"],"blocks":{"a":{},"b":{"new":1},"n":{}},"w":2})"},
        {doc::Put::after, R"({"v":1,"root":["a","b","n","b"],"blocks":{"a":{},"b":{"new":1},"n":{}},"w":2})"},
        {doc::Put::instead, R"({"v":1,"root":["n","b"],"blocks":{"n":{},"b":{"new":1}},"w":2})"},
    };
    for (const auto& c : cases) {
        json::Object d = parseObject(held);
        doc::putBlocks(d, json::Array{json::Value("n"), json::Value("b")}, parseObject(R"({"n":{},"b":{"new":1}})"),
                       c.where);
        EXPECT_EQ(json::write(d), QString::fromUtf8(c.expected)) << int(c.where);
    }
    json::Object empty;
    doc::putBlocks(empty, json::Array{json::Value("n")}, parseObject(R"({"n":{"id":"n"}})"), doc::Put::after);
    EXPECT_EQ(json::write(empty), R"({"root":["n"],"blocks":{"n":{"id":"n"}}})");
    for (const QByteArray& damaged :
         {QByteArray(R"({"root":7,"blocks":{}})"), QByteArray(R"({"root":[],"blocks":[]})")})
        for (const doc::Put where : {doc::Put::after, doc::Put::instead}) {
            json::Object d = parseObject(damaged);
            EXPECT_THROW(doc::putBlocks(d, json::Array{}, json::Object{}, where), TypeError) << damaged.constData();
            EXPECT_EQ(json::write(d), QString::fromUtf8(damaged));
        }
}

// Older documents keep their blocks in a list, walked in list order; a map is walked in root
// order; "blocks" of another type is refused.
TEST(DocumentBody, BlocksOfTheListFormOrInRootOrder) {
    const auto ids = [](const QByteArray& doc) {
        const json::Object d = parseObject(doc);
        QStringList out;
        for (const json::Object* b : doc::inRootOrderOrListed(d)) out << doc::blockId(*b);
        return out.join(',');
    };
    EXPECT_EQ(ids(R"({"root":["a"],"blocks":[{"id":"b"},"x",{"id":"a"}]})"), "b,a");
    EXPECT_EQ(ids(R"({"root":["b","a"],"blocks":{"a":{"id":"a"},"b":{"id":"b"}}})"), "b,a");
    EXPECT_EQ(ids(R"({"root":["a"]})"), "");
    EXPECT_THROW(doc::inRootOrderOrListed(parseObject(R"({"blocks":7})")), TypeError);
    EXPECT_THROW(doc::inRootOrderOrListed(parseObject(R"({"blocks":null})")), TypeError);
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
