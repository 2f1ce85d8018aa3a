// The sticker library against the real keyring and real folders: what it stores, what it
// refuses, and that a damaged index, a wrong, missing or refused key never cost the user's
// stickers.

#include "core/sticker/material_library_service.h"

#include "image_compare.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

const QString kKeyEntry = QStringLiteral("material_library_kek_v1");

QByteArray png(QColor colour, QSize size = {40, 30}) { return test::pngBytes(colour, size); }

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class MaterialLibraryStore : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(dir.path());
        store = std::make_unique<CredentialStore>(QStringLiteral("skerrow-notes-test-") + uuidV4());
    }
    void TearDown() override {
        CredentialStore::setAccessHook({});
        run(store->remove(kKeyEntry));
        AppPaths::setAppDataDirOverride({});
    }
    // A new library over the same folder and keyring entry, as the next run of the program.
    std::unique_ptr<MaterialLibraryService> open() {
        auto library = std::make_unique<MaterialLibraryService>(*store);
        EXPECT_TRUE(run(library->init()));
        return library;
    }
    QString indexPath() const { return dir.file(QStringLiteral("material_library/.index.json.enc")); }
    QStringList blobFiles() const {
        return QDir(dir.file(QStringLiteral("material_library/blobs"))).entryList({QStringLiteral("*.bin")}, QDir::Files);
    }

    test::TempDir dir;
    std::unique_ptr<CredentialStore> store;
};

}  // namespace

TEST_F(MaterialLibraryStore, AddsOnceReadsBackAndRemovesFromTheIndexOnly) {
    auto library = open();
    const QByteArray red = png(Qt::red);
    const AddPngResult first = run(library->addPng(red));
    ASSERT_FALSE(first.first) << first.first->toStdString();
    const MaterialLibraryItem item = *first.second;
    EXPECT_TRUE(item.resourceId.startsWith(QStringLiteral("user-")));
    EXPECT_EQ(item.resourceId.size(), 41);
    EXPECT_EQ(item.displayName, QStringLiteral("Custom ") + item.resourceId.mid(5));
    EXPECT_EQ(item.sha256, sha256Hex(red));
    EXPECT_EQ(library->revision(), 1);
    EXPECT_EQ(blobFiles(), QStringList{item.resourceId.mid(5) + QStringLiteral(".bin")});
    EXPECT_FALSE(readFile(dir.file("material_library/blobs/" + blobFiles().front())).contains(red.mid(16, 32)))
        << "the blob is encrypted";

    // The same picture again: its first item, nothing written, the name ignored.
    const QByteArray indexBefore = readFile(indexPath());
    const AddPngResult again = run(library->addPng(red, QStringLiteral("other name")));
    EXPECT_EQ(again.second, item);
    EXPECT_EQ(readFile(indexPath()), indexBefore);
    EXPECT_EQ(library->revision(), 1);

    const AddPngResult named = run(library->addPng(png(Qt::blue), QString()));
    EXPECT_EQ(named.second->displayName, QString()) << "an empty name stays empty";

    // The next run reads the same items, newest first, and the pictures decrypt.
    auto next = open();
    const QList<MaterialLibraryItem> items = run(next->listItems());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].resourceId, named.second->resourceId);
    EXPECT_EQ(items[1], item);
    EXPECT_EQ(run(next->readBytes(item.resourceId)), red);
    EXPECT_EQ(run(next->sha256ForResourceId(item.resourceId)), item.sha256);
    EXPECT_EQ(run(next->currentPack()).items.size(), 2);

    // Removed: gone from the list, its picture still there for decorations already placed.
    EXPECT_TRUE(run(next->removeItem(item.resourceId)));
    EXPECT_FALSE(run(next->removeItem(item.resourceId)));
    EXPECT_EQ(run(next->listItems()).size(), 1);
    next->dispose();
    EXPECT_EQ(run(next->readBytes(item.resourceId)), red);
    for (const char* id : {"sticker-heart", "user-", "user-../../etc/passwd"})
        EXPECT_EQ(run(next->readBytes(QString::fromLatin1(id))), std::nullopt) << id;
}

TEST_F(MaterialLibraryStore, EveryRefusalHasItsToken) {
    MaterialLibraryService off(*store);
    EXPECT_EQ(run(off.addPng(png(Qt::red))).first, QStringLiteral("not_initialized"));
    auto library = open();
    QByteArray signatureOnly("\x89PNG\r\n\x1a\n", 8);
    signatureOnly += QByteArray(100, 'x');
    QByteArray tooLarge = png(Qt::red);
    tooLarge.append(QByteArray(MaterialLibraryService::kMaxPngBytes + 1 - tooLarge.size(), '\0'));
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> token;
    };
    const Case cases[] = {
        {"one byte over 2 MiB", tooLarge, QStringLiteral("too_large")},
        {"not a PNG", QByteArray("GIF89a........"), QStringLiteral("invalid_png")},
        {"seven bytes", QByteArray("\x89PNG\r\n\x1a"), QStringLiteral("invalid_png")},
        {"a signature over garbage", signatureOnly, QStringLiteral("invalid_png")},
        {"2049 wide", png(Qt::green, {2049, 1}), QStringLiteral("too_big_dim")},
        {"2049 high", png(Qt::green, {1, 2049}), QStringLiteral("too_big_dim")},
        {"2048 square edge", png(Qt::green, {2048, 1}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(run(library->addPng(c.bytes)).first, c.token) << c.name;
}

TEST_F(MaterialLibraryStore, AHundredItemsFillItAndADuplicateStillAnswers) {
    auto library = open();
    QByteArray first;
    for (int i = 0; i < 100; ++i) {
        const QByteArray bytes = png(QColor::fromRgb(QRgb(0xFF000000u | quint32(i * 2654435761u & 0xFFFFFF))), {4, 4});
        if (i == 0) first = bytes;
        ASSERT_FALSE(run(library->addPng(bytes)).first) << i;
    }
    EXPECT_EQ(run(library->addPng(png(Qt::white, {5, 5}))).first, QStringLiteral("full"));
    EXPECT_TRUE(run(library->addPng(first)).second) << "a picture it holds is answered even when full";
    EXPECT_TRUE(run(library->removeItem(run(library->listItems()).back().resourceId)));
    EXPECT_FALSE(run(library->addPng(png(Qt::white, {5, 5}))).first);
}

TEST_F(MaterialLibraryStore, OverlappingAddsKeepEveryItem) {
    auto library = open();
    // Started together (a vault copy put back while the user adds a file): one write queue.
    auto a = library->addPng(png(Qt::red));
    auto b = library->addPng(png(Qt::blue));
    auto c = library->addPng(png(Qt::green));
    EXPECT_TRUE(run(std::move(a)).second);
    EXPECT_TRUE(run(std::move(b)).second);
    EXPECT_TRUE(run(std::move(c)).second);
    EXPECT_EQ(run(open()->listItems()).size(), 3);
}

TEST_F(MaterialLibraryStore, AnUnchangedIndexIsNotReadAgain) {
    auto library = open();
    ASSERT_TRUE(run(library->addPng(png(Qt::red))).second);
    ASSERT_EQ(run(library->listItems()).size(), 1);
    // Same size and time, other bytes: a read would fail to decrypt; the cached list answers.
    const QFileInfo before(indexPath());
    QByteArray garbage(int(before.size()), 'z');
    QFile f(indexPath());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(garbage);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(before.lastModified(), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(run(library->listItems()).size(), 1);
    EXPECT_FALSE(library->indexDamaged());
}

TEST_F(MaterialLibraryStore, ADamagedIndexIsRebuiltFromTheBlobsUnderAWorkingKey) {
    QString kept;
    {
        auto library = open();
        kept = run(library->addPng(png(Qt::red))).second->resourceId;
        ASSERT_TRUE(run(library->addPng(png(Qt::blue))).second);
    }
    QByteArray index = readFile(indexPath());
    index[20] = char(index[20] ^ 0x01);  // one bit flipped
    writeFile(indexPath(), index);
    auto library = open();
    EXPECT_TRUE(run(library->listItems()).isEmpty());
    EXPECT_TRUE(library->indexDamaged());
    EXPECT_EQ(readFile(indexPath()), index) << "a read writes nothing";
    // The next change rebuilds the index from the blobs, names from the file names.
    ASSERT_TRUE(run(library->addPng(png(Qt::green))).second);
    const QList<MaterialLibraryItem> items = run(library->listItems());
    ASSERT_EQ(items.size(), 3);
    QStringList ids;
    for (const MaterialLibraryItem& i : items) ids << i.resourceId;
    EXPECT_TRUE(ids.contains(kept));
    for (const MaterialLibraryItem& i : items) EXPECT_EQ(i.sha256, sha256Hex(*run(library->readBytes(i.resourceId))));
}

TEST_F(MaterialLibraryStore, UnderAWrongKeyNothingIsWritten) {
    {
        auto library = open();
        ASSERT_TRUE(run(library->addPng(png(Qt::red))).second);
    }
    run(store->write(kKeyEntry, base64Encode(QByteArray(32, '\x07'))));
    const QByteArray index = readFile(indexPath());
    auto library = open();
    EXPECT_TRUE(run(library->listItems()).isEmpty());
    EXPECT_EQ(run(library->addPng(png(Qt::blue))).first, QStringLiteral("write_failed"));
    EXPECT_EQ(readFile(indexPath()), index);
    EXPECT_EQ(blobFiles().size(), 1) << "no blob under the wrong key";
}

TEST_F(MaterialLibraryStore, AMissingKeyBesideItsFilesTurnsTheLibraryOffInsteadOfReplacingIt) {
    {
        auto library = open();
        ASSERT_TRUE(run(library->addPng(png(Qt::red))).second);
    }
    run(store->remove(kKeyEntry));
    const QByteArray index = readFile(indexPath());
    auto library = open();
    EXPECT_TRUE(run(library->listItems()).isEmpty());
    EXPECT_FALSE(library->isEnabled()) << "off for the session";
    EXPECT_EQ(run(library->addPng(png(Qt::blue))).first, QStringLiteral("not_initialized"));
    EXPECT_EQ(run(store->read(kKeyEntry)), std::nullopt) << "no new key made";
    EXPECT_EQ(readFile(indexPath()), index);
}

TEST_F(MaterialLibraryStore, ALockedKeyringMakesNoKey) {
    {
        auto library = open();
        ASSERT_TRUE(run(library->addPng(png(Qt::red))).second);
    }
    const QString service = store->serviceName();
    auto library = open();
    // The keyring refuses the key's read (locked, prompt cancelled).
    CredentialStore::setAccessHook([service](CredentialStore::Operation, const QString& s, const QString& key) {
        if (s == service && key == kKeyEntry) throw CredentialStoreUnavailable(QStringLiteral("the keyring is locked"));
    });
    EXPECT_TRUE(run(library->listItems()).isEmpty());
    EXPECT_FALSE(library->isEnabled());
    CredentialStore::setAccessHook({});
    EXPECT_TRUE(run(store->read(kKeyEntry))) << "the stored key is untouched";
    EXPECT_EQ(run(open()->listItems()).size(), 1) << "and opens the library on the next run";
}

TEST_F(MaterialLibraryStore, DamagedBlobsAndFramesAreRefused) {
    auto library = open();
    const MaterialLibraryItem item = *run(library->addPng(png(Qt::red))).second;
    const QString blob = dir.file("material_library/blobs/" + item.resourceId.mid(5) + ".bin");
    QByteArray frame = readFile(blob);
    frame[frame.size() - 3] = char(frame[frame.size() - 3] ^ 0x40);
    writeFile(blob, frame);
    auto next = open();
    EXPECT_EQ(run(next->readBytes(item.resourceId)), std::nullopt);
    EXPECT_EQ(run(next->listItems()).size(), 1) << "its item stays listed";
    try {
        MachineBoundCipher::decryptWithKey(QByteArray(32, 'k'), QByteArray(27, 'x'));
        ADD_FAILURE() << "a 27-byte frame decrypted";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ciphertext too short (27 bytes)"));
    }
    const QByteArray key(32, 'k');
    EXPECT_EQ(MachineBoundCipher::decryptWithKey(key, MachineBoundCipher::encryptWithKey(key, "abc")), QByteArray("abc"));
    EXPECT_EQ(MachineBoundCipher::encryptWithKey(key, {}).size(), 28);
    EXPECT_THROW(MachineBoundCipher::decryptWithKey(QByteArray(32, 'j'), MachineBoundCipher::encryptWithKey(key, "abc")),
                 AuthenticationError);
}

TEST_F(MaterialLibraryStore, IndexEntriesReadAsTheyMay) {
    EXPECT_FALSE(MaterialLibraryItem::fromJson(json::parseObject(R"({"resourceId":""})")));
    const auto item = MaterialLibraryItem::fromJson(json::parseObject(R"({"resourceId":"user-a","addedAtMs":"x","sha256":5})"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->displayName, QStringLiteral("user-a"));
    EXPECT_EQ(item->addedAtMs, 0);
    EXPECT_EQ(item->sha256, QString());
    EXPECT_THROW(MaterialLibraryItem::fromJson(json::parseObject(R"({"resourceId":"user-a","etag":3})")), TypeError);
    EXPECT_EQ(json::write(item->toJson()),
              QStringLiteral(R"({"resourceId":"user-a","displayName":"user-a","addedAtMs":0,"sha256":"","etag":null,"lastModifiedRemoteMs":null})"));
}
