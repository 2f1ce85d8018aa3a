#include "core/sync/vault_identity.h"

#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace skerrow {

namespace {

QString trimmedFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.read(64 * 1024)).trimmed();
}

// 0600 and a 0700 folder, like every other file of the vault.
void writeWhole(const QString& path, const QByteArray& bytes) {
    fileio::ensureDir(QFileInfo(path).path());
    fileio::writeAtomicSync(path, bytes);
}

}  // namespace

QString sanitizeVaultDisplayName(const QString& name) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || forbidden.contains(c)) continue;
        out.append(c);
    }
    out = out.trimmed();
    if (out.size() > 100) {
        // Never half a character: a cut inside a surrogate pair drops its first half too.
        qsizetype cut = 100;
        if (out.at(cut - 1).isHighSurrogate()) --cut;
        out = out.left(cut).trimmed();
    }
    return out.isEmpty() ? QStringLiteral("Untitled") : out;
}

QString vaultLabelPath(const QString& vaultPath) {
    return QDir(vaultPath).filePath(QStringLiteral(".sync/vault.label"));
}

QString vaultLabelMetaPath(const QString& vaultPath) {
    return QDir(vaultPath).filePath(QStringLiteral(".sync/vault.label.meta"));
}

void writeVaultLabel(const QString& vaultPath, const QString& name) {
    writeWhole(vaultLabelPath(vaultPath), sanitizeVaultDisplayName(name).toUtf8());
}

void writeVaultLabelMeta(const QString& vaultPath, const QDateTime& at) {
    QJsonObject o;
    o.insert(QStringLiteral("displayNameUpdatedAt"), at.toUTC().toString(Qt::ISODateWithMs));
    writeWhole(vaultLabelMetaPath(vaultPath), QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<QDateTime> readVaultLabelMeta(const QString& vaultPath) {
    QFile f(vaultLabelMetaPath(vaultPath));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonValue v =
        QJsonDocument::fromJson(f.read(64 * 1024)).object().value(QStringLiteral("displayNameUpdatedAt"));
    const QDateTime at = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at;
}

QString canonVaultPath(const QString& path) {
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
#if defined(Q_OS_WIN)
    // Only there do two spellings that differ in case name one folder.
    return p.toLower();
#else
    return p;
#endif
}

QStringList otherExistingVaults(const QStringList& recents, const std::optional<QString>& openVault) {
    QStringList out;
    for (const QString& r : recents) {
        if (!QFileInfo(r).isDir()) continue;
        if (openVault && r == *openVault) continue;
        out << r;
    }
    return out;
}

QString vaultFingerprint(const QString& vaultPath) {
    const QDir dir(vaultPath);
    if (const QString id = trimmedFile(dir.filePath(QStringLiteral(".sync/active_vault_id"))); !id.isEmpty()) return id;
    if (const QString id = trimmedFile(dir.filePath(QStringLiteral(".keyguard/vault_id"))); !id.isEmpty()) return id;
    QFile mk(dir.filePath(QStringLiteral("mk.json")));
    if (!mk.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(QCryptographicHash::hash(mk.readAll(), QCryptographicHash::Sha256).toHex());
}

}  // namespace skerrow
