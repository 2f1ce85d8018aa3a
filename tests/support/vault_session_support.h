#pragma once

// Tests open vaults the way the application does: through a vault session. The session binds
// every per-vault service, so a test needs no hand resets, and the next session starts from
// nothing.

#include "services/session/vault_session.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace skerrow::test {

// A session on the folder (a new vault when the folder holds none) that answers every password
// prompt with the password. Closed and awaited when it goes, unless closed before.
class TestVaultSession {
public:
    explicit TestVaultSession(const QString& folder, const QString& password,
                              VaultSession::DerivedIndexStart derived = VaultSession::DerivedIndexStart::awaited);
    ~TestVaultSession();
    TestVaultSession(const TestVaultSession&) = delete;
    TestVaultSession& operator=(const TestVaultSession&) = delete;

    VaultSession& operator*() const { return *session_; }
    VaultSession* operator->() const { return session_.get(); }
    std::shared_ptr<VaultSession> shared() const { return session_; }
    // The start and stop steps heard so far, in order.
    const QStringList& steps() const { return *steps_; }
    VaultSession::CloseReport close(VaultSession::CloseLimits limits = {});

private:
    std::shared_ptr<QStringList> steps_ = std::make_shared<QStringList>();
    std::shared_ptr<VaultSession> session_;
};

}  // namespace skerrow::test
