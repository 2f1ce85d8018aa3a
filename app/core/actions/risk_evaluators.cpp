#include "core/actions/risk_evaluators.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace skerrow {

namespace {

constexpr qsizetype kMaxTextLength = 10000;
constexpr std::size_t kMaxListLength = 500;

QString quoted(boost::json::string_view key) { return QLatin1Char('"') + json::toQString(key) + QLatin1Char('"'); }

// What a value of that type must be, or nothing when it is.
std::optional<QString> typeRefusal(ActionParamType type, const json::Value& v) {
    switch (type) {
        case ActionParamType::string:
        case ActionParamType::enum_:
            if (v.is_string()) return std::nullopt;
            return QStringLiteral("expected text.");
        case ActionParamType::int_:
            if (json::integerValue(v)) return std::nullopt;
            if (v.is_double() && std::isfinite(v.as_double()) && v.as_double() == std::trunc(v.as_double()))
                return std::nullopt;
            return QStringLiteral("expected a whole number.");
        case ActionParamType::double_:
            if (json::isNumber(v)) return std::nullopt;
            return QStringLiteral("expected a number.");
        case ActionParamType::boolean:
            if (v.is_bool()) return std::nullopt;
            return QStringLiteral("expected true or false.");
        case ActionParamType::stringArray:
            if (v.is_array()) {
                bool texts = true;
                for (const json::Value& e : v.as_array()) texts = texts && e.is_string();
                if (texts) return std::nullopt;
            }
            return QStringLiteral("expected a list of texts.");
        case ActionParamType::object:
            if (v.is_object()) return std::nullopt;
            return QStringLiteral("expected an object.");
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> refuseParamValues(const ActionDef& def, const json::Object& params) {
    for (const ActionParam& p : def.params) {
        auto it = params.find(json::str(p.name));
        if (it == params.end() || it->value().is_null()) continue;
        if (auto why = typeRefusal(p.type, it->value()))
            return QStringLiteral("Invalid parameter \"%1\": %2").arg(p.name, *why);
    }
    // The lock check reads "noteId" as text whether or not the action declares it.
    if (auto it = params.find("noteId"); it != params.end() && !it->value().is_null() && !it->value().is_string())
        return QStringLiteral("Invalid parameter \"noteId\": expected text.");
    for (const auto& entry : params) {
        const json::Value& v = entry.value();
        if (v.is_string()) {
            const QString text = json::toQString(v.as_string());
            if (text.contains(QLatin1String("..")) &&
                (text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))))
                return QStringLiteral("Invalid parameter %1: path traversal not allowed.").arg(quoted(entry.key()));
            if (text.contains(QChar(u'\0')))
                return QStringLiteral("Invalid parameter %1: null bytes not allowed.").arg(quoted(entry.key()));
            if (text.size() > kMaxTextLength)
                return QStringLiteral("Parameter %1 exceeds maximum length (10000).").arg(quoted(entry.key()));
        } else if (v.is_array() && v.as_array().size() > kMaxListLength) {
            return QStringLiteral("Parameter %1 array too large (max 500).").arg(quoted(entry.key()));
        }
    }
    return std::nullopt;
}

std::optional<QString> resolvePathWithin(const QString& allowedFolder, const QString& path) {
    if (path.isEmpty() || path.contains(QChar(u'\0'))) return std::nullopt;
    const QString root = QFileInfo(allowedFolder).canonicalFilePath();
    if (root.isEmpty()) return std::nullopt;
    const QFileInfo target(QDir(root).absoluteFilePath(path));
    // The folder must exist: its canonical form resolves every link on the way.
    const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return std::nullopt;
    QString resolved = QDir(folder).filePath(target.fileName());
    // A link at the last step points wherever it likes: follow it too.
    if (QFileInfo(resolved).isSymLink()) {
        resolved = QFileInfo(resolved).canonicalFilePath();
        if (resolved.isEmpty()) return std::nullopt;
    }
    if (target.fileName().isEmpty() || target.fileName() == QLatin1String("..") ||
        target.fileName() == QLatin1String("."))
        return std::nullopt;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!resolved.startsWith(prefix)) return std::nullopt;
    return resolved;
}

}  // namespace skerrow
