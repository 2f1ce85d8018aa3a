#include "config/preferences.h"
#include "platform/app_paths.h"
#include "test_support.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <thread>
#include <vector>

using namespace skerrow;

namespace {

const QRegularExpression kUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

class PreferencesTest : public ::testing::Test {
protected:
    QString file() const { return dir.file(QStringLiteral("preferences.json")); }
    QStringList kept() const {
        return QDir(dir.path()).entryList({QStringLiteral("preferences.json.damaged-*")}, QDir::Files);
    }
    json::Object onDisk() const { return json::parseUtf8(test::readFile(file())).as_object(); }

    test::TempDir dir;
};

}  // namespace

TEST_F(PreferencesTest, DeviceIdIsMadeOnceAndKept) {
    const QString id = Preferences(file()).syncDeviceId();
    EXPECT_TRUE(kUuid.match(id).hasMatch()) << id.toStdString();
    // A later process of the same profile reads the same id.
    EXPECT_EQ(Preferences(file()).syncDeviceId(), id);
    EXPECT_EQ(json::getString(onDisk(), "sync_device_id_v1"), id);
    EXPECT_EQ(Preferences(file()).getString(QStringLiteral("sync_device_id_v1")), id);
}

TEST_F(PreferencesTest, EachProfileHasItsOwnFile) {
    test::TempDir other;
    AppPaths::setAppDataDirOverride(dir.path());
    const QString first = Preferences().syncDeviceId();
    AppPaths::setAppDataDirOverride(other.path());
    const QString second = Preferences().syncDeviceId();
    AppPaths::setAppDataDirOverride({});
    EXPECT_NE(first, second);
    EXPECT_EQ(Preferences(file()).syncDeviceId(), first);
    EXPECT_EQ(Preferences(other.file(QStringLiteral("preferences.json"))).syncDeviceId(), second);
}

TEST_F(PreferencesTest, OtherKeysSurviveChanges) {
    test::writeFile(file(), R"({"a": "1", "n": 7, "sync_device_id_v1": 12})");
    Preferences prefs(file());
    // A value that is not text is no id: it is replaced, the rest of the file kept.
    const QString id = prefs.syncDeviceId();
    EXPECT_TRUE(kUuid.match(id).hasMatch());
    prefs.setString(QStringLiteral("b"), QStringLiteral("2"));
    prefs.remove(QStringLiteral("a"));
    const json::Object o = onDisk();
    EXPECT_FALSE(o.contains("a"));
    EXPECT_EQ(o.at("n").as_int64(), 7);
    EXPECT_EQ(json::getString(o, "b"), QStringLiteral("2"));
    EXPECT_EQ(json::getString(o, "sync_device_id_v1"), id);
    EXPECT_EQ(prefs.getString(QStringLiteral("n")), std::nullopt);
    EXPECT_TRUE(kept().isEmpty());
}

TEST_F(PreferencesTest, DamagedFileIsSetAsideBeforeANewOneIsWritten) {
    const QByteArray cases[] = {"not json", "[1, 2]", "\"text\"", "{\"sync_device_id_v1\": \"ab", "\xff\xfe{}"};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        for (const QString& k : kept()) QFile::remove(dir.file(k));
        test::writeFile(file(), bytes);
        Preferences prefs(file());
        EXPECT_EQ(prefs.getString(QStringLiteral("sync_device_id_v1")), std::nullopt);
        // Reading alone leaves the file as it is.
        EXPECT_EQ(test::readFile(file()), bytes);
        const QString id = prefs.syncDeviceId();
        EXPECT_TRUE(kUuid.match(id).hasMatch());
        const QStringList aside = kept();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(test::readFile(dir.file(aside.first())), bytes);
        EXPECT_EQ(json::getString(onDisk(), "sync_device_id_v1"), id);
    }
}

TEST_F(PreferencesTest, UnreadableFileIsNeverWrittenOver) {
    // A folder, and a link to another file, in the file's place: neither is read as empty.
    test::TempDir elsewhere;
    const QString target = elsewhere.file(QStringLiteral("other.json"));
    test::writeFile(target, R"({"x": "y"})");
    for (const bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "link" : "folder");
        QFile::remove(file());
        QDir(file()).removeRecursively();
        if (asLink)
            ASSERT_TRUE(QFile::link(target, file()));
        else
            ASSERT_TRUE(QDir().mkdir(file()));
        Preferences prefs(file());
        EXPECT_THROW(prefs.getString(QStringLiteral("sync_device_id_v1")), IoError);
        EXPECT_THROW(prefs.syncDeviceId(), IoError);
        EXPECT_THROW(prefs.setString(QStringLiteral("k"), QStringLiteral("v")), IoError);
        EXPECT_TRUE(kept().isEmpty());
        EXPECT_EQ(test::readFile(target), QByteArray(R"({"x": "y"})"));
    }
}

TEST_F(PreferencesTest, ConcurrentFirstUsesAgreeOnOneId) {
    constexpr int kThreads = 8;
    std::vector<QString> ids(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            Preferences prefs(file());
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            try {
                ids[size_t(i)] = prefs.syncDeviceId();
            } catch (const AppError& e) {
                ids[size_t(i)] = QStringLiteral("failed: ") + e.message();
            }
        });
    for (std::thread& t : threads) t.join();
    for (const QString& id : ids) EXPECT_EQ(id, ids.front());
    EXPECT_EQ(json::getString(onDisk(), "sync_device_id_v1"), ids.front());
}
