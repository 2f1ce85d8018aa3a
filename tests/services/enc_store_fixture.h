#pragma once

// Shared set-up of the vault store tests: a scripted password prompt, real
// vault folders in temporary directories, and a vault prepared once per test
// program and copied for each test (every opening costs a key derivation).

#include "config/s.h"
#include "error_code_printer.h"
#include "services/store/crypto_core.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "utils/encoding.h"
#include "utils/json.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>

namespace skerrow::test {

inline const QString kVaultPassword = QStringLiteral("correct horse battery");

// Answers prompts from a queue; when the queue is empty, with the fallback.
struct PromptScript {
    std::deque<std::optional<QString>> answers;
    std::optional<QString> fallback;
    QStringList prompts;
};

inline QCoro::Task<std::optional<QString>> answerPrompt(std::shared_ptr<PromptScript> script, QString prompt) {
    script->prompts.push_back(prompt);
    if (!script->answers.empty()) {
        std::optional<QString> a = script->answers.front();
        script->answers.pop_front();
        co_return a;
    }
    co_return std::optional<QString>(script->fallback);
}

inline EncryptedRepo::PasswordPrompt promptFrom(std::shared_ptr<PromptScript> script) {
    return [script](QString prompt) { return answerPrompt(script, prompt); };
}

inline std::shared_ptr<PromptScript> passwordScript(std::optional<QString> password = kVaultPassword) {
    auto s = std::make_shared<PromptScript>();
    s->fallback = std::move(password);
    return s;
}

// Lets a store's queued resource registry writes land before it goes: left to run on, they
// would land in the next test, after this one's folder is gone, and make it again.
inline void dropRepo(EncryptedRepo* repo) {
    if (QCoreApplication::instance()) {
        try {
            run(repo->flushResourceRegistry());
        } catch (const std::exception&) {
            // A registry that cannot be written (a test's read-only vault) is dropped as the store would.
        }
    }
    delete repo;
}

// A store that answers every prompt with the password and writes through the file helpers.
inline std::shared_ptr<EncryptedRepo> makeRepo(std::shared_ptr<PromptScript> script = passwordScript(),
                                               EncryptedRepo::AtomicWrite write = EncryptedRepo::fileAtomicWrite()) {
    return std::shared_ptr<EncryptedRepo>(new EncryptedRepo(promptFrom(std::move(script)), std::move(write)), dropRepo);
}

inline std::shared_ptr<EncryptedRepo> openVault(const QString& dir,
                                                std::shared_ptr<PromptScript> script = passwordScript()) {
    auto repo = makeRepo(std::move(script));
    run(repo->init(dir));
    return repo;
}

inline void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(from).relativeFilePath(it.filePath());
        const QString target = QDir(to).filePath(rel);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(it.filePath(), target);
    }
}

// Relative path -> SHA-256 of every file (folders as "<dir>"), for "nothing changed" checks.
inline QMap<QString, QString> treeState(const QString& root) {
    QMap<QString, QString> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(root).relativeFilePath(it.filePath());
        out.insert(rel, it.fileInfo().isDir() ? QStringLiteral("<dir>") : sha256Hex(readFile(it.filePath())));
    }
    return out;
}

// A vault with a password and no notes, made once per test program.
inline const QString& preparedVault() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("vault"));
        openVault(p);
        return p;
    }();
    return path;
}

// The decrypted index object of a vault folder, under the key of the vault password.
inline json::Object decryptIndex(const QString& vault, const QString& password = kVaultPassword) {
    const json::Object mk = json::parseObject(QString::fromUtf8(readFile(vault + QStringLiteral("/mk.json"))));
    const crypto::SecretKey key = crypto::deriveMkSync(password, crypto::MkKdfParams::fromJson(mk));
    return json::parseObject(
        crypto::decryptTextWithDek(key, QString::fromUtf8(readFile(vault + QStringLiteral("/index.json.enc")))));
}

inline QStringList snapshotNames(const QString& vault) {
    return QDir(vault + QStringLiteral("/.keyguard/index_snapshots")).entryList(QDir::Files, QDir::Name);
}

// Base fixture: English texts, a fresh folder, and a copy of the prepared vault in it.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() : loc_(QStringLiteral("en")) {}

    QString freshVaultCopy() {
        const QString path = tmp_.file(QStringLiteral("vault"));
        copyTree(preparedVault(), path);
        return path;
    }

    template <typename E, typename T>
    static QString errorOf(QCoro::Task<T>&& task) {
        try {
            run(std::move(task));
        } catch (const E& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }

    // The code of the AppError the task fails with; none when it succeeds.
    template <typename T>
    static std::optional<ErrorCode> codeOf(QCoro::Task<T>&& task) {
        try {
            run(std::move(task));
        } catch (const AppError& e) {
            return e.code();
        }
        return std::nullopt;
    }

    ScopedLocalization loc_;
    TempDir tmp_;
};

}  // namespace skerrow::test
