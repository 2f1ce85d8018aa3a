#pragma once

// The entry that lets an outside AI client (Claude Code, Cursor) reach the notes: the member
// "skerrow" of "mcpServers" in the client's configuration file, which starts the MCP bridge
// with the Agent API's address. The entry holds no token: the bridge reads it from the
// credential store. The file is the client's and may hold other servers' secrets, so it keeps
// its mode, a link to it stays a link, and a change the client makes meanwhile is not lost.

#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace skerrow {

// Where the clients' files are and which command starts the bridge.
struct AiClientTargets {
    QString home;           // empty: no home folder could be found (nothing is written)
    QString bridge;         // the entry's "command"
    bool bridgeFound = false;  // bridge is the program beside the application, not the bare name

    // HOME, else the account's home folder; the bridge looked for in programDir.
    static AiClientTargets detect(const QString& programDir);
    // "<home>/.claude.json" and "<home>/.cursor/mcp.json"; empty without a home folder.
    QString claudeCodeConfigPath() const;
    QString cursorConfigPath() const;
};

// HOME when it is set and not empty, else the home folder of the account in the password
// database, else empty.
QString aiClientHome();
// The absolute path of an executable "skerrow-mcp" in programDir, else the bare name.
QString aiClientBridgeCommand(const QString& programDir, bool* found = nullptr);

// {"command", "args": [], "env": {"SKERROW_USE_KEYCHAIN": "1", "SKERROW_HTTP_URL": ...}}.
json::Object aiClientEntry(const QString& command, qint64 port);

// The file's new text: current (none or blank counts as {}) with mcpServers.skerrow set to the
// entry, every other member kept in its place, indented by two. FormatError or TypeError when
// current is not a JSON object or its "mcpServers" is neither an object nor null.
QByteArray mergeAiClientEntry(const std::optional<QByteArray>& current, const json::Object& entry);

// Writes the entry into the file at path (a link is followed, and its target rewritten in its
// own folder), creating the folders on the way. The file keeps its mode (0600 when new). When
// the file changes between its reading and the rename it is read again, three times at most,
// then a conflict IoError. Any failure leaves the file as it was and raises the reason.
void writeAiClientConfig(const QString& path, const json::Object& entry);

}  // namespace skerrow
