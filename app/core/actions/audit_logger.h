#pragma once

// The in-memory record of every action handler the agent ran: newest 1,000 kept, never stored.
// Parameters are copied without note text and with paths cut to their file name; error texts
// lose keys (through the AI layer's sanitiser, handed in), the home folder, the vault's folder and
// any user path.

#include "utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace skerrow {

struct AuditEntry {
    QString action;
    json::Object params;
    bool success = false;
    QDateTime timestamp;
    std::optional<QString> error;
    QString source = QStringLiteral("ai_tool");

    // {"action", "params", "success", "timestamp" (local, no zone), "error"?, "source"}.
    json::Object toJson() const;
};

using ErrorTextSanitizer = std::function<QString(const QString& text)>;

class AuditLogger {
public:
    static constexpr qsizetype kMaxEntries = 1000;

    // keySanitizer masks keys and tokens (the AI layer's); vaultFolder is masked as a path.
    explicit AuditLogger(ErrorTextSanitizer keySanitizer = {}, QString vaultFolder = {});

    void log(AuditEntry entry);
    const QList<AuditEntry>& entries() const { return entries_; }

    static json::Object sanitizeParams(const json::Object& params);
    QString sanitizeError(const QString& text) const;

private:
    ErrorTextSanitizer keySanitizer_;
    QString vaultFolder_;
    QList<AuditEntry> entries_;
};

}  // namespace skerrow
