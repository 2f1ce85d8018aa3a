#pragma once

// What the AI providers' tests share: requests, waits that bound only a hang, a call's failure
// and a stream's end as values, on the stand-in of tests/support/ai_standin.h.

#include "ai_standin.h"
#include "core/ai/providers/ai_provider.h"
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>

namespace skerrow::test {

inline AiRequest prompt(const QString& user, const QString& system = QString()) {
    AiRequest r;
    r.systemPrompt = system;
    r.userPrompt = user;
    return r;
}

// Spins the event loop until done holds; the bound only catches a hang.
inline bool eventually(const std::function<bool()>& done) { return AiStandIn::waitFor(done); }

// A failed call: its masked message, HTTP status and time-out flag.
struct AiFailure {
    QString message;
    std::optional<int> status;
    bool timeout = false;
};

template <typename T>
AiFailure failureOf(QCoro::Task<T>&& task) {
    try {
        run(std::move(task));
    } catch (const AiProviderException& e) {
        return {e.message(), e.statusCode(), e.isTimeout()};
    }
    ADD_FAILURE() << "the call did not fail";
    return {};
}

// A streamed answer as it ended: its pieces, then finished or its failure.
struct Streamed {
    QStringList pieces;
    bool finished = false;
    QString error;
    std::optional<int> status;
    bool timeout = false;
};

inline Streamed collect(const std::shared_ptr<AiTextStream>& s) {
    Streamed out;
    QObject::connect(s.get(), &AiTextStream::piece, [&out](const QString& p) { out.pieces << p; });
    EXPECT_TRUE(eventually([&] { return s->isDone(); }));
    out.finished = s->error().isEmpty();
    out.error = s->error();
    out.status = s->errorStatus();
    out.timeout = s->errorIsTimeout();
    return out;
}

inline std::shared_ptr<AiTextStream> startStream(AiProvider& p, AiRequest r) {
    auto out = std::make_shared<AiTextStream>();
    p.completeStream(std::move(r), out);
    return out;
}

}  // namespace skerrow::test
