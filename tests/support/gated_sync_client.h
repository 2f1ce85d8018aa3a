#pragma once

// The in-memory store with a gate: the next call of one operation waits until the test opens
// it, so a test can act while a round is part-way (dispose it, stop every sync, join it).

#include "fake_sync_client.h"
#include "utils/completion.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <optional>

namespace skerrow::test {

class GatedSyncClient : public FakeSyncClient {
public:
    // The next call of this operation ("uploadFile", "checkActiveSyncSession") waits at the gate.
    void holdNext(const QString& operation) {
        holdAt_ = operation;
        gate_.reset();
    }
    bool waiting() const { return gate_.has_value() && !gate_->isDone(); }
    // Turns the event loop until a call waits at the gate; false after a minute (a hang).
    bool waitForHeld() {
        QDeadlineTimer hang(60000);
        while (!waiting()) {
            if (hang.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    void open() {
        ASSERT_TRUE(waiting());
        Completion<void> g = *gate_;
        g.complete();
    }

    QCoro::Task<std::optional<QString>> checkActiveSyncSession(QString vaultId) override {
        co_await gate(QStringLiteral("checkActiveSyncSession"));
        co_return co_await FakeSyncClient::checkActiveSyncSession(vaultId);
    }
    QCoro::Task<void> uploadFile(QString vaultId, QString relativePath, QString localSource) override {
        co_await gate(QStringLiteral("uploadFile"));
        co_await FakeSyncClient::uploadFile(vaultId, relativePath, localSource);
    }

private:
    QCoro::Task<void> gate(QString operation) {
        if (holdAt_ != operation) co_return;
        holdAt_.clear();
        gate_.emplace();
        const Completion<void> g = *gate_;
        co_await g;
    }

    QString holdAt_;
    std::optional<Completion<void>> gate_;
};

}  // namespace skerrow::test
