#include "core/ai/agent_api/ai_client_config.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace skerrow;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// The entry as the dialog builds it for port 9721 and a bridge at /opt/s/skerrow-mcp.
json::Object entry() { return aiClientEntry(QStringLiteral("/opt/s/skerrow-mcp"), 9721); }

const char* kEntryAt1 =
    "    \"skerrow\": {\n"
    "      \"command\": \"/opt/s/skerrow-mcp\",\n"
    "      \"args\": [],\n"
    "      \"env\": {\n"
    "        \"SKERROW_USE_KEYCHAIN\": \"1\",\n"
    "        \"SKERROW_HTTP_URL\": \"http://127.0.0.1:9721/api/v1/mcp\"\n"
    "      }\n"
    "    }";

QByteArray only(const QByteArray& before, const QByteArray& after = {}) {
    return "{\n" + before + "  \"mcpServers\": {\n" + kEntryAt1 + "\n  }" + after + "\n}";
}

class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

}  // namespace

TEST(AiClientConfig, StartingFilesGiveTheseBytesOrAnErrorWithTheFileUnchanged) {
    struct Case {
        const char* name;
        std::optional<QByteArray> start;  // none: no file
        std::optional<QByteArray> written;  // none: the write fails
    };
    const QByteArray otherServers =
        "{\n  \"numStartups\": 12,\n  \"mcpServers\": {\n    \"other\": {\"command\": \"x\", \"env\": {\"KEY\": \"s3cr3t\"}},\n"
        "    \"skerrow\": {\"command\": \"old\", \"extra\": true},\n    \"last\": {\"n\": 1.5}\n  },\n"
        "  \"theme\": \"dark\"\n}\n";
    const QByteArray otherServersWritten =
        "{\n  \"numStartups\": 12,\n  \"mcpServers\": {\n    \"other\": {\n      \"command\": \"x\",\n      \"env\": {\n"
        "        \"KEY\": \"s3cr3t\"\n      }\n    },\n" +
        QByteArray(kEntryAt1) +
        ",\n    \"last\": {\n      \"n\": 1.5\n    }\n  },\n  \"theme\": \"dark\"\n}";
    const std::vector<Case> cases{
        {"no file", std::nullopt, only("")},
        {"empty", QByteArray(""), only("")},
        {"only whitespace", QByteArray(" \n\t\n"), only("")},
        {"empty object", QByteArray("{}"), only("")},
        {"mcpServers null keeps its place", QByteArray("{\"a\": 1, \"mcpServers\": null, \"z\": 9007199254740993}"),
         only("  \"a\": 1,\n", ",\n  \"z\": 9007199254740993")},
        {"no mcpServers goes last", QByteArray("{\"big\": -9223372036854775808, \"list\": [1, 2]}"),
         only("  \"big\": -9223372036854775808,\n  \"list\": [\n    1,\n    2\n  ],\n")},
        {"others kept, old entry replaced at its place", otherServers, otherServersWritten},
        {"an array", QByteArray("[1, 2]"), std::nullopt},
        {"a string", QByteArray("\"x\""), std::nullopt},
        {"not JSON", QByteArray("{\"mcpServers\": {"), std::nullopt},
        {"mcpServers an array", QByteArray("{\"mcpServers\": []}"), std::nullopt},
        {"mcpServers a string", QByteArray("{\"mcpServers\": \"x\"}"), std::nullopt},
        {"invalid UTF-8", QByteArray("{\"name\": \"caf\xC3\x28\"}"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString path = dir.file(QStringLiteral("sub/dir/client.json"));
        if (c.start) {
            test::writeFile(path, *c.start);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        }
        if (c.written) {
            writeAiClientConfig(path, entry());
            EXPECT_EQ(test::readFile(path), *c.written);
            EXPECT_EQ(modeOf(path), mode_t(0600));
            // Connecting again gives the same file.
            writeAiClientConfig(path, entry());
            EXPECT_EQ(test::readFile(path), *c.written);
        } else {
            try {
                writeAiClientConfig(path, entry());
                ADD_FAILURE() << "written";
            } catch (const AppError& e) {
                EXPECT_FALSE(e.message().isEmpty());
            }
            EXPECT_EQ(test::readFile(path), *c.start);
        }
        EXPECT_FALSE(QFile::exists(path + ".tmp"));
    }
}

TEST(AiClientConfig, TheFileKeepsItsModeAndALinkStaysALink) {
    test::TempDir dir;
    const QString real = dir.file(QStringLiteral("dotfiles/mcp.json"));
    test::writeFile(real, "{\"mcpServers\": {\"other\": {\"command\": \"y\"}}}");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    const QString link = dir.file(QStringLiteral(".cursor/mcp.json"));
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral(".cursor"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("../dotfiles/mcp.json"), link));  // relative, as users make them

    writeAiClientConfig(link, entry());

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(real).absoluteFilePath());
    EXPECT_EQ(modeOf(real), mode_t(0640));
    const json::Object root = json::parseObject(QString::fromUtf8(test::readFile(real)));
    const json::Object& servers = json::asObject(root.at("mcpServers"), "mcpServers");
    EXPECT_TRUE(servers.contains("other"));
    EXPECT_TRUE(servers.contains("skerrow"));
    // The temporary went to the target's own folder, and nothing stays there.
    EXPECT_FALSE(QFile::exists(real + ".tmp"));
    EXPECT_FALSE(QFileInfo::exists(link + ".tmp"));
}

TEST(AiClientConfig, AChangeBetweenReadAndRenameIsReadAgainNotLost) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral(".claude.json"));
    test::writeFile(path, "{\"mcpServers\": {}}");
    // The client rewrites its file while we write ours, once: its server must survive.
    int rewrites = 0;
    fileio::setWriteStepHook([&](fileio::WriteStep step, const QString&) {
        if (step != fileio::WriteStep::syncFile || rewrites > 0) return;
        ++rewrites;
        test::writeFile(path, "{\"mcpServers\": {\"added\": {\"command\": \"z\"}}, \"tips\": 3}");
    });
    writeAiClientConfig(path, entry());
    fileio::setWriteStepHook({});
    EXPECT_EQ(rewrites, 1);
    const json::Object root = json::parseObject(QString::fromUtf8(test::readFile(path)));
    EXPECT_EQ(json::getInt(root, "tips"), 3);
    const json::Object& servers = json::asObject(root.at("mcpServers"), "mcpServers");
    EXPECT_TRUE(servers.contains("added"));
    EXPECT_TRUE(servers.contains("skerrow"));
}

TEST(AiClientConfig, AFileThatKeepsChangingEndsInAConflictAndKeepsTheClientsText) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral(".claude.json"));
    test::writeFile(path, "{}");
    int rewrites = 0;
    fileio::setWriteStepHook([&](fileio::WriteStep step, const QString&) {
        if (step != fileio::WriteStep::syncFile) return;
        ++rewrites;
        test::writeFile(path, QStringLiteral("{\"n\": %1}").arg(rewrites).toUtf8());
    });
    try {
        writeAiClientConfig(path, entry());
        ADD_FAILURE() << "written";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), ErrorCode::conflict);
    }
    fileio::setWriteStepHook({});
    EXPECT_EQ(rewrites, 3);
    EXPECT_EQ(test::readFile(path), QByteArray("{\"n\": 3}"));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}

TEST(AiClientConfig, AFolderThatCannotBeMadeFailsAndWritesNothing) {
    test::TempDir dir;
    // ".cursor" is a file, so its folder cannot be made (even for root).
    test::writeFile(dir.file(QStringLiteral(".cursor")), "not a folder");
    EXPECT_THROW(writeAiClientConfig(dir.file(QStringLiteral(".cursor/mcp.json")), entry()), IoError);
    EXPECT_EQ(test::readFile(dir.file(QStringLiteral(".cursor"))), QByteArray("not a folder"));

    // No home folder at all: nothing is written anywhere, and the reason says so.
    EXPECT_THROW(writeAiClientConfig(QString(), entry()), IoError);
}

TEST(AiClientConfig, AnUnwritableFolderFailsAndChangesNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    test::TempDir dir;
    const QString folder = dir.file(QStringLiteral("ro"));
    const QString path = folder + QStringLiteral("/.claude.json");
    test::writeFile(path, "{\"keep\": true}");
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    EXPECT_THROW(writeAiClientConfig(path, entry()), IoError);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    EXPECT_EQ(test::readFile(path), QByteArray("{\"keep\": true}"));
}

TEST(AiClientConfig, TheHomeIsHomeElseTheAccountsAndThePathsFollowIt) {
    ScopedEnv keep("HOME");
    qputenv("HOME", "/tmp/some-home");
    AiClientTargets t = AiClientTargets::detect(QString());
    EXPECT_EQ(t.claudeCodeConfigPath(), QStringLiteral("/tmp/some-home/.claude.json"));
    EXPECT_EQ(t.cursorConfigPath(), QStringLiteral("/tmp/some-home/.cursor/mcp.json"));

    // Without HOME the paths do not fall to the root of the file system.
    qunsetenv("HOME");
    t = AiClientTargets::detect(QString());
    EXPECT_FALSE(t.home.isEmpty());
    EXPECT_NE(t.home, QStringLiteral("/"));
    EXPECT_TRUE(t.claudeCodeConfigPath().startsWith(t.home + QLatin1Char('/')));
    qputenv("HOME", "");
    EXPECT_EQ(AiClientTargets::detect(QString()).home, t.home);
}

TEST(AiClientConfig, TheBridgeIsTheExecutableBesideTheProgramElseTheBareName) {
    test::TempDir dir;
    bool found = true;
    EXPECT_EQ(aiClientBridgeCommand(dir.path(), &found), QStringLiteral("skerrow-mcp"));
    EXPECT_FALSE(found);
    const QString bridge = dir.file(QStringLiteral("skerrow-mcp"));
    test::writeFile(bridge, "#!/bin/sh\n");
    // A file that cannot be run is not the bridge.
    ASSERT_EQ(::chmod(QFile::encodeName(bridge).constData(), 0600), 0);
    EXPECT_EQ(aiClientBridgeCommand(dir.path(), &found), QStringLiteral("skerrow-mcp"));
    ASSERT_EQ(::chmod(QFile::encodeName(bridge).constData(), 0700), 0);
    EXPECT_EQ(aiClientBridgeCommand(dir.path(), &found), QFileInfo(bridge).absoluteFilePath());
    EXPECT_TRUE(found);
}
