#pragma once

// A real vault in a temporary folder, opened through a vault session, with notes made to
// measure: title, Markdown body, tags, kind, flags, times and a note password. Notes are
// created through the session's note door; kind, flags and times are then set in their
// index records (what the note list reads), keeping the given updated time. English texts
// are in force while it lives.

#include "config/s.h"
#include "vault_session_support.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace skerrow {
class EncryptedRepo;
}

namespace skerrow::test {

inline const QString kTestVaultPassword = QStringLiteral("correct horse battery");

struct TestNote {
    QString title;
    QString body;  // Markdown
    QStringList tags;
    QString kind = QStringLiteral("note");
    bool pinned = false;
    bool hidden = false;
    std::optional<qint64> createdMs;
    std::optional<qint64> updatedMs;
    std::optional<QString> notePassword;
};

class TestVault {
public:
    // A new vault, or the vault already in folder when one is given.
    explicit TestVault(std::optional<QString> folder = std::nullopt, QString password = kTestVaultPassword);
    ~TestVault();
    TestVault(const TestVault&) = delete;
    TestVault& operator=(const TestVault&) = delete;

    QString path() const { return path_; }
    VaultSession& session() const { return **session_; }
    std::shared_ptr<VaultSession> sessionShared() const { return session_->shared(); }
    EncryptedRepo& store() const;
    std::shared_ptr<EncryptedRepo> storeShared() const;

    // Creates the note; its id.
    QString add(const TestNote& note);
    // Closes the session (awaited); the folder stays until the fixture goes.
    void close();

private:
    ScopedLocalization localization_{QStringLiteral("en")};  // the store's prompts and messages
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<TestVaultSession> session_;
};

}  // namespace skerrow::test
