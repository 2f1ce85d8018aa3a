#include "services/process/window_registry.h"

#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/json.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

class WindowRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(tmp_.file("appdata")); }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }
    static WindowRegistry& registry() { return WindowRegistry::instance(); }
    QString fileText() { return QString::fromUtf8(readFile(WindowRegistry::filePath())); }

    TempDir tmp_;
};

}  // namespace

TEST_F(WindowRegistryTest, NotesAreRegisteredFoundAndRemoved) {
    EXPECT_EQ(fileText(), "{}");
    run(registry().registerNote("a", 0));
    run(registry().registerNote("b", 3));
    run(registry().registerNote("c", 3));
    run(registry().registerNote("a", 4));  // replaces the older entry
    EXPECT_EQ(fileText(), R"({"a":4,"b":3,"c":3})");
    EXPECT_EQ(run(registry().findNoteWindow("a")), 4);
    EXPECT_EQ(run(registry().findNoteWindow("unknown")), std::nullopt);
    EXPECT_EQ(run(registry().getWindowNotes(3)), (QStringList{"b", "c"}));
    EXPECT_TRUE(run(registry().getWindowNotes(9)).isEmpty());
    run(registry().unregisterNote("b"));
    run(registry().cleanupWindow(4));
    EXPECT_EQ(fileText(), R"({"c":3})");
}

TEST_F(WindowRegistryTest, StaleCleanupKeepsMainWindowEntriesAndLiveWindows) {
    run(registry().registerNote("tab", 0));
    run(registry().registerNote("live", 2));
    run(registry().registerNote("gone", 5));
    run(registry().cleanupStaleEntries({2}));
    EXPECT_EQ(fileText(), R"({"live":2,"tab":0})");
    run(registry().cleanupStaleEntries({}));
    EXPECT_EQ(fileText(), R"({"tab":0})");
}

TEST_F(WindowRegistryTest, AnUnreadableRegistryIsKeptAsideNotOverwrittenByOneChange) {
    writeFile(WindowRegistry::filePath(), QByteArrayLiteral("{\"a\": 3,"));  // cut short
    EXPECT_TRUE(registry().read().isEmpty());
    EXPECT_EQ(run(registry().findNoteWindow("a")), std::nullopt);
    run(registry().registerNote("n", 7));
    EXPECT_EQ(fileText(), R"({"n":7})");
    EXPECT_EQ(readFile(WindowRegistry::filePath() + ".damaged"), QByteArrayLiteral("{\"a\": 3,"));
}

TEST_F(WindowRegistryTest, EntriesWithoutAnIntegerWindowAreDroppedOneByOne) {
    writeFile(WindowRegistry::filePath(), QByteArrayLiteral(R"({"a":"3","b":2,"c":1.5,"d":null})"));
    EXPECT_EQ(registry().read(), (WindowRegistry::Map{{"b", 2}}));
    run(registry().registerNote("n", 7));
    EXPECT_EQ(fileText(), R"({"b":2,"n":7})");
    EXPECT_FALSE(QFileInfo::exists(WindowRegistry::filePath() + ".damaged"));
}

TEST_F(WindowRegistryTest, ConcurrentChangesAllArrive) {
    std::vector<QCoro::Task<void>> changes;
    for (int i = 0; i < 20; ++i) changes.push_back(registry().registerNote(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), i + 1));
    for (auto& c : changes) run(std::move(c));
    EXPECT_EQ(registry().read().size(), 20);
}
