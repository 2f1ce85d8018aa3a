#include "services/session/vault_derived_journal.h"

#include "services/store/enc_store.h"
#include "services/store/index_journal.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow::derivedjournal {

namespace {
const QString kTag = QStringLiteral("DerivedService");
}

QString pathOf(const EncryptedRepo& repo) {
    return QDir(repo.keyguardDir()).filePath(QStringLiteral("derived_index_journal"));
}

std::vector<crypto::SecretKey> keysOf(const EncryptedRepo& repo) {
    std::vector<crypto::SecretKey> keys;
    if (repo.vaultDek()) keys.push_back(*repo.vaultDek());
    if (repo.masterKey()) keys.push_back(*repo.masterKey());
    return keys;
}

DerivedJournalRead read(const QString& path, const std::vector<crypto::SecretKey>& keys) {
    DerivedJournalRead out;
    encstore::JournalReplay failure;
    const std::optional<QByteArray> bytes = encstore::readJournalFile(path, failure);
    if (failure.state == encstore::JournalReplay::State::damaged) {
        out.exists = true;
        out.damaged = true;
        out.problem = failure.problem;
        return out;
    }
    if (!bytes) return out;
    out.exists = true;
    std::vector<const crypto::SecretKey*> refs;
    for (const crypto::SecretKey& k : keys) refs.push_back(&k);
    auto collect = [&](const QByteArray& plain, qint64 end) {
        out.records.push_back({plain, end});
        return encstore::FrameVerdict{};
    };
    const encstore::JournalReplay frames = encstore::readJournalFrames(*bytes, refs, collect);
    if (frames.state == encstore::JournalReplay::State::damaged) {
        out.damaged = true;
        out.problem = frames.problem;
    }
    return out;
}

qint64 append(const QString& path, qint64 at, const crypto::SecretKey& key, const QByteArray& plain) {
    const QByteArray frame = encstore::journalFrame(crypto::encryptBytesWithDekUtf8(key, plain));
    encstore::appendJournalFrame(path, at, frame);
    return at + frame.size();
}

QString drop(const QString& path, bool keepAside) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return {};
    if (!keepAside) {
        if (!QFile::remove(path)) throw IoError(QStringLiteral("Cannot remove the derived index journal: ") + path);
        return {};
    }
    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(Clock::current().nowMs()).toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(copy); ++n) copy = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, copy)) throw IoError(QStringLiteral("Cannot keep the derived index journal aside: ") + path);
    log::error(kTag, QStringLiteral("The derived index journal did not read; kept as %1").arg(QFileInfo(copy).fileName()));
    return copy;
}

}  // namespace skerrow::derivedjournal
