#include "core/ai/agent_api/ai_client_config.h"

#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace skerrow {

namespace {

constexpr int kTries = 3;
constexpr int kMaxLinks = 40;

// What tells one version of a file from another: a rewrite by the client changes one of them.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime{};
    mode_t mode = 0;

    bool operator==(const Stamp& o) const {
        if (exists != o.exists) return false;
        if (!exists) return true;
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

Stamp stampOf(const QString& path) {
    struct stat st{};
    Stamp s;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT) return s;
        fileio::failWithErrno(QStringLiteral("Cannot read"), path, errno);
    }
    if (!S_ISREG(st.st_mode)) throw IoError(QStringLiteral("Not a regular file: %1").arg(path));
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.mode = st.st_mode & 07777;
    return s;
}

// The file a chain of links ends at (path itself when it is none), so that the link stays.
QString followLinks(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        const QByteArray name = QFile::encodeName(current);
        struct stat st{};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(name.constData(), buf.data(), buf.size());
        if (n < 0) fileio::failWithErrno(QStringLiteral("Cannot read the link"), current, errno);
        const QString target = QFile::decodeName(QByteArray(buf.data(), qsizetype(n)));
        current = QDir::cleanPath(QFileInfo(current).dir().absoluteFilePath(target));
    }
    fileio::failWithErrno(QStringLiteral("Cannot follow"), path, ELOOP);
}

QString accountHome() {
    std::vector<char> buf(16384);
    struct passwd pw{};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir) return {};
    return QFile::decodeName(found->pw_dir);
}

}  // namespace

QString aiClientHome() {
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty()) return home;
    return accountHome();
}

QString aiClientBridgeCommand(const QString& programDir, bool* found) {
    const QFileInfo beside(QDir(programDir).absoluteFilePath(QStringLiteral("skerrow-mcp")));
    const bool there = !programDir.isEmpty() && beside.isFile() && beside.isExecutable();
    if (found) *found = there;
    return there ? beside.absoluteFilePath() : QStringLiteral("skerrow-mcp");
}

AiClientTargets AiClientTargets::detect(const QString& programDir) {
    AiClientTargets t;
    t.home = aiClientHome();
    t.bridge = aiClientBridgeCommand(programDir, &t.bridgeFound);
    return t;
}

QString AiClientTargets::claudeCodeConfigPath() const {
    return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral(".claude.json"));
}

QString AiClientTargets::cursorConfigPath() const {
    return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral(".cursor/mcp.json"));
}

json::Object aiClientEntry(const QString& command, qint64 port) {
    json::Object env;
    env["SKERROW_USE_KEYCHAIN"] = "1";
    env["SKERROW_HTTP_URL"] = json::str(QStringLiteral("http://127.0.0.1:%1/api/v1/mcp").arg(port));
    json::Object entry;
    entry["command"] = json::str(command);
    entry["args"] = json::Array();
    entry["env"] = std::move(env);
    return entry;
}

QByteArray mergeAiClientEntry(const std::optional<QByteArray>& current, const json::Object& entry) {
    json::Value root = json::Object();
    if (current && !current->trimmed().isEmpty()) {
        root = json::parseUtf8(*current);
        if (!root.is_object()) throw TypeError(QStringLiteral("the file's top level is not a JSON object"));
    }
    json::Object& top = root.get_object();
    json::Object servers;
    if (const auto it = top.find("mcpServers"); it != top.end() && !it->value().is_null()) {
        if (!it->value().is_object()) throw TypeError(QStringLiteral("\"mcpServers\" is not a JSON object"));
        servers = it->value().get_object();
    }
    servers["skerrow"] = entry;  // an older entry is replaced at its place
    top["mcpServers"] = std::move(servers);
    return json::writeIndentedUtf8(root, 2);
}

void writeAiClientConfig(const QString& path, const json::Object& entry) {
    if (path.isEmpty()) throw IoError(QStringLiteral("no home folder is known (HOME is not set)"));
    const QString target = followLinks(path);
    fileio::ensureDir(QFileInfo(target).absolutePath());
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const Stamp before = stampOf(target);
        std::optional<QByteArray> bytes;
        if (before.exists) bytes = fileio::readAll(target);
        const QByteArray text = mergeAiClientEntry(bytes, entry);
        fileio::AtomicWriteOptions options;
        options.tempPath = fileio::tmpSibling(target);
        options.mode = before.exists ? unsigned(before.mode) : 0600u;
        options.stillCurrent = [&target, &before] { return stampOf(target) == before; };
        if (fileio::writeAtomicSync(target, text, options)) return;
    }
    throw IoError(ErrorCode::conflict, QStringLiteral("%1 kept changing while it was written").arg(path));
}

}  // namespace skerrow
