#pragma once

// A dialog service that answers every question no (or none) without a window; tests derive
// from it and script only the questions they look at.

#include "widgets/dialogs/dialog_service.h"

#include <optional>

namespace skerrow::test {

class QuietDialogs : public DialogService {
public:
    QCoro::Task<bool> confirm(QWidget*, Question) override { co_return false; }
    QCoro::Task<UnlockAnswer> askPassword(QWidget*, Unlock) override { co_return UnlockAnswer{}; }
    QCoro::Task<std::optional<NewPassword>> askNewPassword(QWidget*, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> showRecoveryKey(QWidget*, QString, bool) override { co_return false; }
    QCoro::Task<bool> askRecoveryReset(QWidget*, RecoveryEntry) override { co_return false; }
    QCoro::Task<void> inform(QWidget*, Notice) override { co_return; }
    QCoro::Task<std::optional<NewVault>> askNewVault(QWidget*, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickFolder(QWidget*, QString, QString) override { co_return std::nullopt; }
};

}  // namespace skerrow::test
