#include "services/explorer/pin_order_store.h"

#include "qstring_printer.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <vector>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::test::readFile;
using skerrow::test::run;
using skerrow::test::writeFile;

namespace {

class PinOrderStoreTest : public ::testing::Test {
protected:
    PinOrderStoreTest() { store.setVaultDir(dir.path()); }
    ~PinOrderStoreTest() override { fileio::setWriteStepHook({}); }
    QString path() const { return dir.file(QStringLiteral("pin_order.json")); }

    skerrow::test::TempDir dir;
    PinOrderStore store;
};

}  // namespace

TEST_F(PinOrderStoreTest, LoadsWholeNumbersAndDropsMalformedFiles) {
    struct Case {
        const char* name;
        QByteArray text;  // empty: no file
        std::vector<std::pair<QString, qint64>> expected;
    };
    const Case cases[] = {
        {"missing", {}, {}},
        {"numbers", R"({"/v/notes/a.md.enc": 3, "/v/notes/b.md.enc": 2.9, "/v/notes/c.md.enc": -1})",
         {{"/v/notes/a.md.enc", 3}, {"/v/notes/b.md.enc", 2}, {"/v/notes/c.md.enc", -1}}},
        {"array", "[1, 2]", {}},
        {"string value", R"({"/v/notes/a.md.enc": 1, "/v/notes/b.md.enc": "2"})", {}},
        {"not json", "{\"a\": ", {}},
        {"huge", R"({"a": 1e300})", {}},
    };
    for (const Case& c : cases) {
        QFile::remove(path());
        if (!c.text.isEmpty()) writeFile(path(), c.text);
        store.load();
        std::vector<std::pair<QString, qint64>> got;
        for (const auto& [k, v] : store.order()) got.emplace_back(k, v);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(PinOrderStoreTest, LinkUnderTheFileNameIsNotReadAndIsReplacedNotWrittenThrough) {
    const QString elsewhere = dir.file(QStringLiteral("elsewhere.json"));
    writeFile(elsewhere, R"({"x": 5})");
    ASSERT_TRUE(QFile::link(elsewhere, path()));
    store.load();
    EXPECT_TRUE(store.order().isEmpty());
    store.setPinned(QStringLiteral("p"), true);
    run(store.save());
    EXPECT_EQ(readFile(elsewhere), QByteArray(R"({"x": 5})"));
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(readFile(path()), QByteArray("{\n  \"p\": 0\n}"));
}

TEST_F(PinOrderStoreTest, NumbersNeverRenumber) {
    writeFile(path(), R"({"a": 0, "b": 3, "c": 7})");
    store.load();
    EXPECT_EQ(store.nextIndex(), 8);
    EXPECT_TRUE(store.setPinned("d", true));
    EXPECT_EQ(store.number("d"), 8);
    EXPECT_FALSE(store.setPinned("d", true));  // a pinned note keeps its number
    // Unpinning leaves a gap; pinning again goes to the end.
    EXPECT_TRUE(store.setPinned("a", false));
    EXPECT_EQ(store.number("a"), std::nullopt);
    EXPECT_TRUE(store.setPinned("a", true));
    EXPECT_EQ(store.number("a"), 9);
    EXPECT_FALSE(store.setPinned("never", false));

    PinOrderStore empty;
    EXPECT_EQ(empty.nextIndex(), 0);
    run(empty.save());  // no vault: nothing written, nothing raised
}

TEST_F(PinOrderStoreTest, OverlappingSavesLeaveTheNewestOrderAndSkipCoveredOnes) {
    std::atomic<int> renames = 0;
    fileio::setWriteStepHook([&](fileio::WriteStep step, const QString&) {
        if (step == fileio::WriteStep::rename) ++renames;
    });
    std::vector<QCoro::Task<void>> saves;
    for (int i = 0; i < 20; ++i) {
        store.setPinned(QStringLiteral("n%1").arg(i), true);
        saves.push_back(store.save());
    }
    for (auto& s : saves) run(std::move(s));
    PinOrderStore reader;
    reader.setVaultDir(dir.path());
    reader.load();
    EXPECT_EQ(reader.order().size(), 20);
    EXPECT_EQ(reader.number("n19"), 19);
    EXPECT_LT(renames.load(), 20);  // saves covered by a newer one were not written
    EXPECT_GE(renames.load(), 1);
}

TEST_F(PinOrderStoreTest, FailedWriteKeepsThePreviousFileAndTheNextSaveWrites) {
    store.setPinned("a", true);
    run(store.save());
    const QByteArray before = readFile(path());
    fileio::setWriteStepHook([](fileio::WriteStep step, const QString&) {
        if (step == fileio::WriteStep::syncFile) throw IoError(QStringLiteral("disk full"));
    });
    store.setPinned("b", true);
    run(store.save());  // logged, not raised
    EXPECT_EQ(readFile(path()), before);
    fileio::setWriteStepHook({});
    run(store.save());
    EXPECT_EQ(readFile(path()), QByteArray("{\n  \"a\": 0,\n  \"b\": 1\n}"));
}
