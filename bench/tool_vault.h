#pragma once

// An existing vault a tool reads, opened with the password on the first line of a file: never a
// new vault (the store would take an empty folder for one), and a wrong password is a usage error.

#include "bench_password.h"
#include "services/store/enc_store.h"
#include "tool_main.h"
#include "utils/owned_coroutine.h"
#include "utils/wait_for.h"

#include <QFileInfo>

#include <memory>

namespace skerrow::bench {

inline std::shared_ptr<EncryptedRepo> openExistingRepo(const QString& vault, const QString& passwordFile) {
    QString problem;
    const std::optional<QString> password = readPasswordFile(passwordFile, problem);
    if (!password) throw UsageError(problem);
    if (!QFileInfo(vault + QStringLiteral("/mk.json")).isFile())
        throw UsageError(QStringLiteral("%1 holds no vault (no mk.json)").arg(vault));
    auto repo = std::make_shared<EncryptedRepo>(
        ownedCoroutine([pw = *password](QString prompt) { return answerWith(pw, std::move(prompt)); }),
        EncryptedRepo::fileAtomicWrite());
    try {
        waitForTask(repo->init(vault));
    } catch (const PasswordRefusedError&) {
        throw UsageError(QStringLiteral("wrong password for %1").arg(vault));
    }
    return repo;
}

}  // namespace skerrow::bench
