// The index and its snapshots read from their bytes prove and load what their text does: the
// byte path replaced UTF-16 copies, and must refuse and accept exactly the same files.

#include "services/store/enc_store_index_bytes.h"
#include "services/store/index_store.h"

#include "services/store/crypto_core.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <QDir>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

using namespace encstore;

crypto::SecretKey randomKey() { return crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)); }

QByteArray sealed(const crypto::SecretKey& key, const QByteArray& plain) {
    return crypto::encryptBytesWithDek(key, plain).toUtf8();
}

QByteArray item(const QString& id, qint64 updated, const crypto::SecretKey* wrapUnder = nullptr) {
    QByteArray wraps = "{}";
    if (wrapUnder) wraps = "{\"mk\":" + json::writeUtf8(crypto::wrapDek(*wrapUnder, crypto::randBytes(32)).toJson()) + "}";
    return "{\"id\":\"" + id.toUtf8() + "\",\"title\":\"t\",\"created\":1,\"updated\":" + QByteArray::number(updated) +
           ",\"wraps\":" + wraps + "}";
}

struct Case {
    const char* what;
    QByteArray bytes;
    bool proves;
};

TEST(IndexBytesTest, SnapshotBytesProveWhatTheirTextProves) {
    TempDir dir;
    const crypto::SecretKey a = randomKey();
    const crypto::SecretKey b = randomKey();
    const crypto::SecretKey other = randomKey();
    const std::vector<const crypto::SecretKey*> keys = {&b, &a};
    const QByteArray withSaved = "{\"version\":1,\"saved\":5000,\"items\":[" + item("n1", 2000) + "]}";
    const QByteArray noSaved = "{\"version\":1,\"items\":[" + item("n1", 2000) + "," + item("n2", 7000) + "]}";
    QByteArray flipped = sealed(a, withSaved);
    const qsizetype ct = flipped.indexOf("\"ct\":\"") + 8;
    flipped[ct] = flipped[ct] == 'A' ? 'B' : 'A';
    const QByteArray plainOlder = "{\"items\":[" + item("n1", 3000, &a) + "," + item("n2", 4000, &a) + "]}";
    // Larger than the slices a snapshot file is read in, so the ciphertext's Base64 and the
    // index's records run across them.
    QByteArray many = "{\"version\":1,\"saved\":8000,\"items\":[";
    for (int i = 0; i < 30000; ++i) many += (i ? "," : "") + item(QStringLiteral("n%1").arg(i), 1000 + i);
    many += "]}";
    const QByteArray sealedMany = sealed(a, many);
    // The same sealed text in other layouts JSON allows, and in damaged ones.
    const json::Object box = json::parseUtf8(sealed(a, withSaved)).as_object();
    auto member = [&](const char* name) { return QByteArray::fromStdString(std::string(box.at(name).as_string())); };
    const QByteArray reordered = "{\"ct\":\"" + member("ct") + "\",\"nonce\":\"" + member("nonce") + "\",\"mac\":\"" + member("mac") + "\"}";
    const QByteArray spaced = "{ \"nonce\" : \"" + member("nonce") + "\", \"mac\":\"" + member("mac") + "\",\n\"ct\":\"" + member("ct") + "\" }";
    QByteArray escapedCt = sealedMany;
    escapedCt.replace('/', "\\/");
    QByteArray padInside = sealedMany;
    padInside[padInside.indexOf("\"ct\":\"") + 2000] = '=';
    QByteArray cutCt = sealedMany;
    cutCt.remove(cutCt.size() / 2, 1);
    const QByteArray plainMixed = "{\"items\":[" + item("n1", 3000, &a) + "," + item("n2", 4000, &other) + "]}";
    const QList<Case> cases = {
        {"sealed with a save time", sealed(a, withSaved), true},
        {"sealed without one: its newest record", sealed(a, noSaved), true},
        {"sealed under the first key", sealed(b, noSaved), true},
        {"sealed under another key", sealed(other, withSaved), false},
        {"a changed ciphertext", flipped, false},
        {"sealed, but no index inside", sealed(a, "{\"items\":[{\"id\":5}]}"), false},
        {"sealed, but no JSON inside", sealed(a, "not json"), false},
        {"sealed, but no UTF-8 inside", sealed(a, "{\"items\":[],\"x\":\"\xff\"}"), false},
        {"sealed, led by a byte order mark and spaces", "\xEF\xBB\xBF \n" + sealed(a, withSaved), true},
        {"sealed, an unsafe id passed over", sealed(a, "{\"items\":[" + item("../x", 9000) + "," + item("n1", 2000) + "]}"), true},
        {"the older plain form, every wrap opening", plainOlder, true},
        {"the older plain form in Base64", plainOlder.toBase64(), true},
        {"the older plain form, one wrap under another key", plainMixed, false},
        {"no UTF-8", "{\"ct\":\"\xff\xfe\",\"nonce\":\"a\",\"mac\":\"b\"}", false},
        {"empty", "", false},
        {"a SecretBox shape that is no ciphertext", "{\"ct\":\"!!\",\"nonce\":\"a\",\"mac\":\"b\"}", false},
        // Snapshot files read in slices against the whole reading.
        {"sealed, many slices long", sealedMany, true},
        {"sealed, many slices long, followed by spaces", sealedMany + " \r\n\t", true},
        {"sealed, many slices long, followed by text", sealedMany + " x", false},
        {"sealed, many slices long, under another key", sealed(other, many), false},
        {"sealed, its members in another order", reordered, true},
        {"sealed, spaces between its members", spaced, true},
        {"sealed, an escaped slash in the ciphertext", escapedCt, true},
        {"sealed, padding inside the ciphertext", padInside, false},
        {"sealed, a ciphertext one character short", cutCt, false},
        {"sealed, a ciphertext with its last group cut", sealedMany.left(sealedMany.size() - 4) + "\"}", false},
        // The record-by-record reading of a sealed index against the whole parsed tree.
        {"sealed, a repeated list: a bad first one is overruled",
         sealed(a, "{\"items\":[{\"id\":5}],\"items\":[" + item("n1", 2000) + "]}"), true},
        {"sealed, a repeated list: a bad last one refuses",
         sealed(a, "{\"items\":[" + item("n1", 2000) + "],\"items\":[7]}"), false},
        {"sealed, a repeated list: the last one's newest counts",
         sealed(a, "{\"items\":[" + item("n1", 9000) + "],\"items\":[" + item("n2", 3000) + "]}"), true},
        {"sealed, a list ended by null", sealed(a, "{\"items\":[{\"id\":5}],\"items\":null}"), true},
        {"sealed, the list is an object", sealed(a, "{\"items\":{\"a\":" + item("n1", 2000) + "}}"), false},
        {"sealed, the list is a text", sealed(a, "{\"items\":\"x\"}"), false},
        {"sealed, a record that is a text", sealed(a, "{\"items\":[\"x\"]}"), false},
        {"sealed, a record that is a list", sealed(a, "{\"items\":[[" + item("n1", 2000) + "]]}"), false},
        {"sealed, a record's own members named items and saved",
         sealed(a, "{\"items\":[{\"id\":\"n1\",\"title\":\"t\",\"created\":1,\"updated\":4000,\"saved\":1,"
                   "\"items\":[5],\"x\":{\"items\":3}}]}"), true},
        {"sealed, a repeated save time: the last one", sealed(a, "{\"saved\":5000,\"items\":[],\"saved\":6000}"), true},
        {"sealed, a save time overruled by a text", sealed(a, "{\"saved\":5000,\"items\":[" + item("n1", 2000) + "],\"saved\":\"x\"}"), true},
        {"sealed, a save time past the signed range", sealed(a, "{\"saved\":18446744073709551615,\"items\":[" + item("n1", 2000) + "]}"), true},
        {"sealed, a save time that is an object", sealed(a, "{\"saved\":{\"saved\":4},\"items\":[" + item("n1", 2000) + "]}"), true},
        {"sealed, an updated time past a double's range: clamped, then out of range",
         sealed(a, "{\"items\":[{\"id\":\"n1\",\"title\":\"t\",\"created\":1,\"updated\":1e999}]}"), false},
        {"sealed, a number that is no number outside the list", sealed(a, "{\"x\":[0e999],\"items\":[" + item("n1", 2000) + "]}"), false},
        {"sealed, text after the index", sealed(a, "{\"items\":[]} x"), false},
        {"sealed, a second index after the first", sealed(a, "{\"items\":[]}{\"items\":[]}"), false},
        {"sealed, a list at the top", sealed(a, "[" + item("n1", 2000) + "]"), false},
        {"sealed, a text at the top", sealed(a, "\"items\""), false},
        {"sealed, cut short", sealed(a, "{\"items\":[" + item("n1", 2000)), false},
        {"sealed, nested past the parser's depth outside the list",
         sealed(a, "{\"x\":" + QByteArray(40, '[') + QByteArray(40, ']') + ",\"items\":[]}"), false},
        {"sealed, an escaped key naming the list",
         sealed(a, "{\"ite\\u006ds\":[{\"id\":5}]}"), false},
        {"sealed, a comment", sealed(a, "{\"items\":[]/* x */}"), false},
        {"sealed, a trailing comma", sealed(a, "{\"items\":[" + item("n1", 2000) + ",]}"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<SnapshotProof> fromBytes = proveSnapshotBytes(c.bytes, keys);
        const QString file = dir.file(QStringLiteral("snapshot.enc"));
        writeFile(file, c.bytes);
        const std::optional<SnapshotProof> fromFile = proveSnapshotFile(file, keys);
        const std::optional<QString> text = utf8IfValid(c.bytes);
        const std::optional<SnapshotProof> fromText = text ? proveSnapshot(*text, keys) : std::nullopt;
        ASSERT_EQ(fromBytes.has_value(), c.proves);
        ASSERT_EQ(fromFile.has_value(), c.proves);
        ASSERT_EQ(fromText.has_value(), c.proves);
        // The store's load of a sealed index keeps the records the text's reader keeps.
        if (text && looksLikeSecretBoxJson(*text)) {
            const std::optional<IndexContent> textContent = loadIndexContent(*text, &a);
            std::optional<IndexContent> bytesContent;
            try {
                if (std::optional<SealedIndexLoad> load = loadSealedIndexBytes(c.bytes, a); load && !load->keyRefused)
                    bytesContent = std::move(load->content);
            } catch (const AppError&) {
            }
            ASSERT_EQ(bytesContent.has_value(), textContent.has_value());
            if (textContent) {
                EXPECT_EQ(bytesContent->records, textContent->records);
                EXPECT_EQ(bytesContent->saved, textContent->saved);
            }
        }
        if (!c.proves) continue;
        EXPECT_EQ(fromFile->keyIndex, fromText->keyIndex);
        EXPECT_EQ(fromFile->sealed, fromText->sealed);
        EXPECT_EQ(fromFile->stamp, fromText->stamp);
        EXPECT_EQ(fromFile->saved, fromText->saved);
        EXPECT_EQ(fromBytes->keyIndex, fromText->keyIndex);
        EXPECT_EQ(fromBytes->sealed, fromText->sealed);
        EXPECT_EQ(fromBytes->stamp, fromText->stamp);
        EXPECT_EQ(fromBytes->saved, fromText->saved);
    }
    // What the proofs hold, not only that both agree.
    EXPECT_EQ(proveSnapshotFile(dir.file(QStringLiteral("none.enc")), keys), std::nullopt);
    const QString manyFile = dir.file(QStringLiteral("many.enc"));
    writeFile(manyFile, sealedMany);
    EXPECT_EQ(proveSnapshotFile(manyFile, keys)->stamp, 8000);
    EXPECT_EQ(proveSnapshotFile(manyFile, keys)->keyIndex, 1);
    EXPECT_EQ(proveSnapshotBytes(sealed(a, withSaved), keys)->stamp, 5000);
    EXPECT_EQ(proveSnapshotBytes(sealed(a, noSaved), keys)->stamp, 7000);
    EXPECT_EQ(proveSnapshotBytes(sealed(a, noSaved), keys)->keyIndex, 1);
    EXPECT_EQ(proveSnapshotBytes(sealed(a, noSaved), keys)->saved, std::nullopt);
    EXPECT_FALSE(proveSnapshotBytes(plainOlder, keys)->sealed);
    EXPECT_EQ(proveSnapshotBytes(sealed(a, "{\"items\":[" + item("n1", 9000) + "],\"items\":[" + item("n2", 3000) + "]}"), keys)->stamp,
              3000);
    EXPECT_EQ(proveSnapshotBytes(sealed(a, "{\"saved\":5000,\"items\":[],\"saved\":6000}"), keys)->saved, 6000);
    EXPECT_EQ(proveSnapshotBytes(sealed(a, "{\"saved\":5000,\"items\":[" + item("n1", 2000) + "],\"saved\":\"x\"}"), keys)->stamp,
              2000);
}

// The store's own load goes through the bytes: a sealed file led by a byte order mark still
// loads, another key is refused without touching the records, and a sealed text that holds no
// index is the reader's error.
TEST(IndexBytesTest, TheStoreLoadsTheSealedIndexFromItsBytes) {
    TempDir tmp;
    const QString root = tmp.path();
    const QString file = root + QStringLiteral("/index.json.enc");
    MasterKeys keys;
    keys.master = randomKey();
    IndexStore store(keys, [](QString path, QString text) -> QCoro::Task<void> {
        co_await fileio::writeAtomic(path, text.toUtf8());
    });
    store.open(root, file, root + QStringLiteral("/.keyguard/index_snapshots"));
    auto put = [&](const QByteArray& bytes) { run(fileio::writeAtomic(file, bytes)); };

    put("\xEF\xBB\xBF" + sealed(*keys.master, "{\"saved\":9,\"items\":[" + item("n1", 2) + "," + item("..", 3) + "]}"));
    ASSERT_EQ(store.load(), IndexStore::LoadResult::loaded);
    ASSERT_EQ(store.records().size(), 1);
    EXPECT_EQ(store.records().first().id, QStringLiteral("n1"));

    put(sealed(randomKey(), "{\"items\":[]}"));
    EXPECT_EQ(store.load(), IndexStore::LoadResult::keyRefused);
    EXPECT_EQ(store.records().size(), 1);

    put(sealed(*keys.master, "{\"items\":[{\"id\":\"n2\"}]}"));
    EXPECT_THROW(store.load(), AppError);
    put(sealed(*keys.master, "[1]"));
    EXPECT_THROW(store.load(), AppError);
    EXPECT_EQ(store.records().size(), 1);

    put("\xff\xfe");
    EXPECT_THROW(store.load(), FormatError);
}

}  // namespace
}  // namespace skerrow::test
