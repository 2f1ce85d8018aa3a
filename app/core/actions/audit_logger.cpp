#include "core/actions/audit_logger.h"

#include <QDir>
#include <QRegularExpression>

namespace skerrow {

json::Object AuditEntry::toJson() const {
    json::Object out;
    out["action"] = json::str(action);
    out["params"] = params;
    out["success"] = success;
    out["timestamp"] = json::str(timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    if (error) out["error"] = json::str(*error);
    out["source"] = json::str(source);
    return out;
}

AuditLogger::AuditLogger(ErrorTextSanitizer keySanitizer, QString vaultFolder)
    : keySanitizer_(std::move(keySanitizer)), vaultFolder_(std::move(vaultFolder)) {}

void AuditLogger::log(AuditEntry entry) {
    entries_.append(std::move(entry));
    if (entries_.size() > kMaxEntries) entries_.remove(0, entries_.size() - kMaxEntries);
}

json::Object AuditLogger::sanitizeParams(const json::Object& params) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    json::Object out;
    for (const auto& entry : params) {
        if (entry.key() == "content" || entry.key() == "markdown") continue;
        if (entry.key() == "path" && entry.value().is_string()) {
            const QStringList pieces = json::toQString(entry.value().as_string()).split(separators);
            out[entry.key()] = json::str(pieces.last());
            continue;
        }
        out[entry.key()] = entry.value();
    }
    return out;
}

QString AuditLogger::sanitizeError(const QString& text) const {
    static const QRegularExpression openAiKey(QStringLiteral("sk-[A-Za-z0-9]{20,}"));
    static const QRegularExpression windowsPath(QStringLiteral("[A-Z]:\\\\[^\\s]+"));
    static const QRegularExpression macPath(QStringLiteral("/Users/[^\\s]+"));
    static const QRegularExpression linuxHome(QStringLiteral("/home/[^\\s]+"));
    QString out = keySanitizer_ ? keySanitizer_(text) : text;
    out.replace(openAiKey, QStringLiteral("<redacted>"));
    // The vault may lie anywhere (a mounted drive, /srv): its own folder first, then the home.
    for (const QString& folder : {QDir::cleanPath(vaultFolder_), QDir::cleanPath(QDir::homePath())}) {
        if (folder.isEmpty() || folder == QLatin1String(".") || folder == QLatin1String("/")) continue;
        const QRegularExpression under(QRegularExpression::escape(folder) + QStringLiteral("(?=[/\\s]|$)[^\\s]*"));
        out.replace(under, QStringLiteral("<path>"));
    }
    out.replace(windowsPath, QStringLiteral("<path>"));
    out.replace(macPath, QStringLiteral("<path>"));
    out.replace(linuxHome, QStringLiteral("<path>"));
    return out;
}

}  // namespace skerrow
