#include "core/vault/vault_folder_checks.h"

#include "config/s.h"
#include "utils/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <filesystem>
#include <system_error>

namespace skerrow {

namespace {

QString labelFile(const QString& vaultPath) { return QDir(vaultPath).filePath(QStringLiteral(".sync/vault.label")); }

// The parent folder, or the path itself at the top of the path.
QString parentOf(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const QString parent = QFileInfo(clean).path();
    return QDir::cleanPath(parent);
}

bool isTop(const QString& path) { return parentOf(path) == QDir::cleanPath(path); }

QString absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

QString quotedEn(const QString& label) { return QLatin1Char('"') + label + QLatin1Char('"'); }

// A key file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxKeyFileBytes = 1 << 20;

// "mk.json" that names the master key's parameters: a salt and an iteration count. A file of
// that name from anything else (or a damaged one) does not make its folder a vault.
bool holdsKeyFile(const QDir& dir) {
    const QString path = dir.filePath(QStringLiteral("mk.json"));
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxKeyFileBytes) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    try {
        const json::Object mk = json::parseObject(QString::fromUtf8(f.readAll()));
        const std::optional<QString> salt = json::optString(mk, "salt");
        return salt && !salt->isEmpty() && json::optIntTruncating(mk, "iter").has_value();
    } catch (const std::exception&) {
        return false;
    }
}

// The path with its links resolved: the deepest part that exists made canonical, the rest as
// written. A location reached through a link to a folder inside a vault lies inside that vault.
QString resolved(const QString& path) {
    QString head = path;
    QStringList rest;
    while (!QFileInfo::exists(head) && !isTop(head)) {
        rest.prepend(QFileInfo(head).fileName());
        head = parentOf(head);
    }
    QString out = QFileInfo(head).canonicalFilePath();
    if (out.isEmpty()) return path;
    for (const QString& part : rest) out = QDir(out).filePath(part);
    return QDir::cleanPath(out);
}

// The nearest vault above path, as written and then with links resolved; the top is never tested.
std::optional<QString> vaultAbove(const QString& path) {
    for (QString a = parentOf(path); !isTop(a); a = parentOf(a))
        if (QFileInfo(a).isDir() && isVaultRoot(a)) return a;
    return std::nullopt;
}

std::optional<QString> enclosingVault(const QString& path) {
    if (std::optional<QString> a = vaultAbove(path)) return a;
    const QString real = resolved(path);
    return real == path ? std::nullopt : vaultAbove(real);
}

}  // namespace

bool isVaultRoot(const QString& folder) {
    const QDir dir(folder);
    if (holdsKeyFile(dir)) return true;
    return QFileInfo(dir.filePath(QStringLiteral("index.json.enc"))).isFile();
}

bool looksLikeVaultId(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{64}$"));
    const QString t = text.trimmed();
    return t.size() == 64 && pattern.match(t).hasMatch();
}

QString readVaultLabel(const QString& vaultPath) {
    QFile f(labelFile(vaultPath));
    if (f.exists() && f.open(QIODevice::ReadOnly)) {
        const QString label = QString::fromUtf8(f.read(64 * 1024)).trimmed();
        if (!label.isEmpty() && !looksLikeVaultId(label)) return label;
    }
    return QFileInfo(QDir::cleanPath(vaultPath)).fileName();
}

std::optional<QString> validateCreateVaultPath(const QString& location) {
    const QString l = absolute(location);
    if (QFileInfo(l).isDir() && isVaultRoot(l))
        return localized(QStringLiteral("This directory is already a vault"), QStringLiteral("该目录已经是一个笔记库"));
    if (const std::optional<QString> a = enclosingVault(l)) {
        const QString label = readVaultLabel(*a);
        return localized(QStringLiteral("This directory is inside vault %1. Cannot create a vault inside another vault")
                             .arg(quotedEn(label)),
                         QStringLiteral("该目录位于笔记库「%1」内部，不能在库内创建新库").arg(label));
    }
    if (!QFileInfo(l).isDir()) return std::nullopt;
    // One level down, links not followed; anything that cannot be listed or tested accepts.
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(l.toStdU16String()), ec);
    if (ec) return std::nullopt;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        const bool folder = it->is_directory(ec) && !it->is_symlink(ec);
        if (ec) return std::nullopt;
        if (!folder) continue;
        const QString child = QString::fromStdU16String(it->path().u16string());
        if (isVaultRoot(child)) {
            const QString label = readVaultLabel(child);
            return localized(QStringLiteral("This directory already contains vault %1. Cannot create a vault here")
                                 .arg(quotedEn(label)),
                             QStringLiteral("该目录内已包含笔记库「%1」，不能在此创建新库").arg(label));
        }
    }
    return std::nullopt;
}

std::optional<QString> validateOpenVaultPath(const QString& path) {
    const QString p = absolute(path);
    if (QFileInfo(p).isDir() && isVaultRoot(p)) return std::nullopt;
    if (const std::optional<QString> a = enclosingVault(p)) {
        const QString label = readVaultLabel(*a);
        return localized(QStringLiteral("This is not a vault root. You may want to open %1").arg(quotedEn(label)),
                         QStringLiteral("这不是库根目录。您可能想打开的是「%1」").arg(label));
    }
    return localized(QStringLiteral("This directory is not a vault"), QStringLiteral("该目录不是笔记库"));
}

}  // namespace skerrow
