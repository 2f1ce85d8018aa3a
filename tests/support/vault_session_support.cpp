#include "vault_session_support.h"

#include "test_support.h"

namespace skerrow::test {

namespace {

QCoro::Task<std::optional<QString>> answer(QString password) { co_return password; }

}  // namespace

TestVaultSession::TestVaultSession(const QString& folder, const QString& password,
                                   VaultSession::DerivedIndexStart derived) {
    VaultSession::Options options;
    options.vaultPath = folder;
    options.passwordPrompt = [password](QString) { return answer(password); };
    options.derivedIndex = derived;
    options.onStep = [steps = steps_](const QString& step) { steps->append(step); };
    session_ = run(VaultSession::open(std::move(options)));
}

TestVaultSession::~TestVaultSession() {
    if (session_ && session_->isOpen()) close();
}

VaultSession::CloseReport TestVaultSession::close(VaultSession::CloseLimits limits) {
    return run(session_->close(limits));
}

}  // namespace skerrow::test
