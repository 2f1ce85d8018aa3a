// The packed store of the Markdown reader's blocks gives back every block exactly:
// members in their order, each number of its own kind and bits, every text.

#include "markdown/packed_blocks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

using namespace skerrow;
using markdown::PackedBlocks;

namespace {

// Equal as trees: kinds, member order, doubles bit for bit (NaN and -0.0 included).
::testing::AssertionResult sameTree(const json::Value& a, const json::Value& b, const std::string& where = "$") {
    if (a.kind() != b.kind()) return ::testing::AssertionFailure() << where << ": kind differs";
    switch (a.kind()) {
    case boost::json::kind::double_:
        if (std::bit_cast<std::uint64_t>(a.get_double()) != std::bit_cast<std::uint64_t>(b.get_double()))
            return ::testing::AssertionFailure() << where << ": " << a.get_double() << " vs " << b.get_double();
        return ::testing::AssertionSuccess();
    case boost::json::kind::array: {
        const json::Array& x = a.get_array();
        const json::Array& y = b.get_array();
        if (x.size() != y.size()) return ::testing::AssertionFailure() << where << ": array size differs";
        for (std::size_t i = 0; i < x.size(); ++i)
            if (auto r = sameTree(x[i], y[i], where + "[" + std::to_string(i) + "]"); !r) return r;
        return ::testing::AssertionSuccess();
    }
    case boost::json::kind::object: {
        const json::Object& x = a.get_object();
        const json::Object& y = b.get_object();
        if (x.size() != y.size()) return ::testing::AssertionFailure() << where << ": object size differs";
        auto i = x.begin();
        auto j = y.begin();
        for (; i != x.end(); ++i, ++j) {
            if (i->key() != j->key())
                return ::testing::AssertionFailure() << where << ": key " << std::string(i->key()) << " vs " << std::string(j->key());
            if (auto r = sameTree(i->value(), j->value(), where + "." + std::string(i->key())); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    default:
        if (a != b) return ::testing::AssertionFailure() << where << ": value differs";
        return ::testing::AssertionSuccess();
    }
}

json::Object everyKind() {
    json::Object o;
    // Keys out of any sorted order, words of the packer's list and others.
    o["type"] = "paragraph";
    o["id"] = "n_1_2";
    o["zeta"] = nullptr;
    o["t"] = true;
    o["f"] = false;
    json::Array ints;
    for (const std::int64_t i : {std::int64_t(0), std::int64_t(1), std::int64_t(-1), std::int64_t(63), std::int64_t(-64),
                                 std::int64_t(64), std::int64_t(1) << 40, std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::min()})
        ints.emplace_back(i);
    o["ints"] = std::move(ints);
    json::Array uints;
    uints.emplace_back(std::uint64_t(0));
    uints.emplace_back(std::numeric_limits<std::uint64_t>::max());
    o["uints"] = std::move(uints);
    json::Array doubles;
    for (const double d : {0.0, -0.0, 0.1, 320.0, -12.5, 1e-320, std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()})
        doubles.emplace_back(d);
    o["width"] = std::move(doubles);
    json::Object content;
    content["text"] = "";
    content["spans"] = json::Array();
    content["data"] = json::Object();
    content["long"] = json::String(std::string(200'000, 'x'));
    content["\xE4\xB8\xAD\xE6\x96\x87 key"] = "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80";
    content["nul"] = json::String(std::string("a\0b", 3));
    // A text that is one of the packer's words only in part.
    content["kind"] = "bolder";
    o["content"] = std::move(content);
    json::Array nested;
    nested.emplace_back(json::Array{json::Array{}, json::Object{{"list_type", "ordered"}}});
    o["attrs"] = std::move(nested);
    return o;
}

TEST(PackedBlocks, GiveBackEveryKindOfValueExactly) {
    PackedBlocks blocks;
    const json::Object block = everyKind();
    blocks.push_back(block);
    blocks.push_back(json::Object());
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(sameTree(blocks[0], block));
    EXPECT_TRUE(sameTree(blocks[1], json::Object()));
    // Written the same way, too.
    json::Object finite = block;
    finite.erase("width");
    PackedBlocks again;
    again.push_back(finite);
    EXPECT_EQ(json::write(again.front()), json::write(finite));
}

TEST(PackedBlocks, KeepEveryBlockAcrossChunksAndCopies) {
    // Blocks of many sizes, one larger than a chunk, so that blocks fill chunks, start
    // new ones, and grow one.
    std::vector<json::Object> made;
    PackedBlocks blocks;
    for (int i = 0; i < 4000; ++i) {
        json::Object b;
        b["id"] = json::str(QStringLiteral("n_%1").arg(i));
        b["content"] = json::Object{{"text", json::String(std::string(std::size_t(i % 7 == 0 ? 1500 : i % 300), char('a' + i % 26)))}};
        if (i == 1234) b["content"].as_object()["text"] = json::String(std::string(3u << 20, 'z'));
        blocks.push_back(b);
        made.push_back(std::move(b));
    }
    ASSERT_EQ(blocks.size(), made.size());
    std::size_t i = 0;
    for (const json::Object& b : blocks) EXPECT_TRUE(sameTree(b, made[i++])) << i;
    EXPECT_EQ(i, made.size());

    // A copy holds its own bytes, and grows apart from the original.
    PackedBlocks copy = blocks;
    copy.push_back(json::Object{{"id", "extra"}});
    blocks = PackedBlocks();
    ASSERT_EQ(copy.size(), made.size() + 1);
    EXPECT_TRUE(sameTree(copy[1234], made[1234]));
    EXPECT_TRUE(sameTree(copy[3999], made[3999]));
    EXPECT_EQ(json::write(copy.back()), R"({"id":"extra"})");

    const std::vector<json::Object> all = copy.objects();
    ASSERT_EQ(all.size(), copy.size());
    EXPECT_TRUE(sameTree(all[17], made[17]));
}

TEST(PackedBlocks, UnpackIntoTheStorageAsked) {
    PackedBlocks blocks;
    blocks.push_back(everyKind());
    boost::json::monotonic_resource arena;
    const boost::json::storage_ptr storage(&arena);
    const json::Object b = blocks.at(0, storage);
    EXPECT_EQ(b.storage().get(), storage.get());
    EXPECT_EQ(b.at("content").as_object().storage().get(), storage.get());
    EXPECT_TRUE(sameTree(b, everyKind()));
}

TEST(PackedBlocks, AreSmallerThanTheirObjects) {
    // A one-line paragraph as the reader makes it.
    PackedBlocks blocks;
    for (int i = 0; i < 50'000; ++i)
        blocks.push_back(json::Object{{"id", json::str(QStringLiteral("n_1766166073000000_%1").arg(i))},
                                      {"type", "paragraph"},
                                      {"content", json::Object{{"text", json::str(QStringLiteral("line %1").arg(i))}, {"spans", json::Array()}}}});
    EXPECT_LT(blocks.packedBytes() / blocks.size(), 100u) << blocks.packedBytes();
}

}  // namespace
