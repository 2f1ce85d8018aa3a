// The render service over backends the test answers by hand: merging, the cache's bounds and
// order, the source index, quarantine on the test clock, the diagnostics, a probe that raises,
// and shutting down with renders waiting.

#include "core/diagram/service/diagram_render_service.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/wait_for.h"

namespace skerrow::diagram {
namespace {

// A backend whose answers the test queues (or gives at once), counting its calls.
class FakeBackend final : public DiagramRenderBackend {
public:
    enum class Mode { picture, noPicture, raise, hold };
    explicit FakeBackend(QString name, Mode mode = Mode::picture) : name_(std::move(name)), mode(mode) {}
    QString name() const override { return name_; }
    QCoro::Task<bool> isAvailable() override {
        ++probes;
        if (probeRaises) throw IoError(QStringLiteral("disk gone"));
        co_return available;
    }
    QCoro::Task<DiagramRenderResult> render(QString code, std::optional<json::Object>) override {
        ++renders;
        codes << code;
        if (mode == Mode::raise) throw StateError(QStringLiteral("boom"));
        if (mode == Mode::hold) {
            Completion<DiagramRenderResult> reply;
            held.push_back(reply);
            co_return co_await reply;
        }
        if (mode == Mode::noPicture)
            co_return DiagramRenderResult::failure(name_, {DiagramDiagnostic::error(name_ + QStringLiteral(" could not"))});
        co_return picture(code);
    }
    DiagramRenderResult picture(const QString& code, qsizetype pngBytes = 10) const {
        DiagramRenderResult r;
        r.png = QByteArray(pngBytes, 'p');
        r.svg = QStringLiteral("<svg>") + code + QStringLiteral("</svg>");
        r.width = 100;
        r.height = 50;
        r.backend = name_;
        return r;
    }

    QString name_;
    Mode mode;
    bool available = true;
    bool probeRaises = false;
    int probes = 0;
    int renders = 0;
    QStringList codes;
    std::deque<Completion<DiagramRenderResult>> held;
};

DiagramRenderResult run(DiagramRenderService& s, const QString& code, const QString& language = QStringLiteral("mermaid"),
                        std::optional<json::Object> options = std::nullopt) {
    return waitForTask(s.render(code, language, std::move(options)));
}

QStringList texts(const DiagramRenderResult& r) {
    QStringList out;
    for (const DiagramDiagnostic& d : r.diagnostics) out << d.toString();
    return out;
}

json::Object options(std::initializer_list<std::pair<const char*, const char*>> members) {
    json::Object o;
    for (const auto& [k, v] : members) o[k] = v;
    return o;
}

TEST(DiagramRenderService, BlankSourceAnswersAtOnceWithoutBackend) {
    auto fake = std::make_shared<FakeBackend>(QStringLiteral("fake"));
    DiagramRenderService s({fake});
    const DiagramRenderResult r = run(s, QStringLiteral("  \n\t \n"));
    EXPECT_FALSE(r.hasImage());
    EXPECT_EQ(r.backend, QStringLiteral("none"));
    EXPECT_EQ(texts(r), QStringList{QStringLiteral("[DiagramDiagnosticLevel.info] Empty diagram code")});
    EXPECT_EQ(fake->probes + fake->renders, 0);
    EXPECT_EQ(s.cachedCount(), 0);
}

TEST(DiagramRenderService, EqualRequestsWhileRunningShareOneRender) {
    auto fake = std::make_shared<FakeBackend>(QStringLiteral("fake"), FakeBackend::Mode::hold);
    DiagramRenderService s({fake});
    auto first = s.render(QStringLiteral("graph TD; A-->B"), QStringLiteral("mermaid"));
    auto second = s.render(QStringLiteral("graph TD; A-->B"), QStringLiteral("mermaid"));
    EXPECT_EQ(s.pendingCount(), 1);
    ASSERT_EQ(fake->held.size(), 1u);
    fake->held.front().complete(fake->picture(QStringLiteral("x")));
    const DiagramRenderResult a = waitForTask(std::move(first));
    const DiagramRenderResult b = waitForTask(std::move(second));
    EXPECT_EQ(fake->renders, 1);
    EXPECT_FALSE(a.cached);
    EXPECT_FALSE(b.cached);
    ASSERT_TRUE(a.png && b.png);
    EXPECT_EQ(a.png->constData(), b.png->constData());  // the very same bytes
    EXPECT_EQ(s.pendingCount(), 0);
    EXPECT_FALSE(s.isProcessing());
}

TEST(DiagramRenderService, RepeatAnswersFromCacheAndPeekSeesIt) {
    auto fake = std::make_shared<FakeBackend>(QStringLiteral("fake"));
    DiagramRenderService s({fake});
    const auto opts = options({{"theme", "modern"}});
    const DiagramRenderResult fresh = run(s, QStringLiteral("graph LR; A-->B"), QStringLiteral("mermaid"), opts);
    EXPECT_FALSE(fresh.cached);
    const DiagramRenderResult again = run(s, QStringLiteral("graph LR; A-->B"), QStringLiteral("mermaid"), opts);
    EXPECT_TRUE(again.cached);
    EXPECT_EQ(again.svg, fresh.svg);
    EXPECT_EQ(fake->renders, 1);
    const auto peeked = s.peekCacheAny(QStringLiteral("graph LR; A-->B"), QStringLiteral("mermaid"), opts);
    ASSERT_TRUE(peeked);
    EXPECT_TRUE(peeked->cached);
    EXPECT_EQ(peeked->svg, fresh.svg);
    EXPECT_FALSE(s.peekCacheAny(QStringLiteral("graph LR; A-->B"), QStringLiteral("mermaid"), std::nullopt));
}

TEST(DiagramRenderService, KeysFollowMemberOrderLanguageAndExactCode) {
    auto fake = std::make_shared<FakeBackend>(QStringLiteral("fake"));
    DiagramRenderService s({fake});
    run(s, QStringLiteral("graph TD; A"), QStringLiteral("mermaid"), options({{"theme", "modern"}, {"paperColor", "#fff"}}));
    run(s, QStringLiteral("graph TD; A"), QStringLiteral("mermaid"), options({{"paperColor", "#fff"}, {"theme", "modern"}}));
    run(s, QStringLiteral("graph TD; A"), QStringLiteral("other"), options({{"theme", "modern"}, {"paperColor", "#fff"}}));
    run(s, QStringLiteral("graph TD; A "), QStringLiteral("other"), options({{"theme", "modern"}, {"paperColor", "#fff"}}));
    EXPECT_EQ(fake->renders, 4);
    EXPECT_EQ(DiagramRenderService::optionsJson(options({{"theme", "modern"}, {"paperColor", "#fff"}})),
              QStringLiteral("{\"theme\":\"modern\",\"paperColor\":\"#fff\"}"));
    // SHA-256 of "mermaid|0.0||graph" and of "mermaid||graph".
    EXPECT_EQ(DiagramRenderService::cacheKey(QStringLiteral("graph"), QStringLiteral("mermaid"), std::nullopt),
              QStringLiteral("710bbc53352c1157735ca52b5b02bb9b997dbc3aa560e6dc1b97a3d3e8b2d3bd"));
    EXPECT_NE(DiagramRenderService::cacheKey(QStringLiteral("graph"), QStringLiteral("mermaid"), std::nullopt),
              DiagramRenderService::sourceKey(QStringLiteral("graph"), QStringLiteral("mermaid"), std::nullopt));
}

TEST(DiagramRenderService, PlaceholderOnlyAnswerIsNotCached) {
    auto none = std::make_shared<FakeBackend>(QStringLiteral("fake"), FakeBackend::Mode::noPicture);
    DiagramRenderService s({none});
    const DiagramRenderResult r = run(s, QStringLiteral("graph TD; A"));
    EXPECT_FALSE(r.hasImage());
    EXPECT_EQ(r.backend, QStringLiteral("fake"));
    run(s, QStringLiteral("graph TD; A"));
    EXPECT_EQ(none->renders, 2);
    EXPECT_EQ(s.cachedCount(), 0);
}

TEST(DiagramRenderService, FiftyFirstRenderEvictsLeastRecentlyUsed) {
    auto fake = std::make_shared<FakeBackend>(QStringLiteral("fake"));
    DiagramRenderService s({fake});
    for (int i = 0; i < 50; ++i) run(s, QStringLiteral("graph %1").arg(i));
    EXPECT_EQ(s.cachedCount(), 50);
    // A hit renews "graph 0"; "graph 1" is then the oldest. A peek renews nothing.
    EXPECT_TRUE(run(s, QStringLiteral("graph 0")).cached);
    ASSERT_TRUE(s.peekCacheAny(QStringLiteral("graph 1"), QStringLiteral("mermaid"), std::nullopt));
    run(s, QStringLiteral("graph 50"));
    EXPECT_EQ(s.cachedCount(), 50);
    EXPECT_FALSE(s.peekCacheAny(QStringLiteral("graph 1"), QStringLiteral("mermaid"), std::nullopt));
    EXPECT_TRUE(s.peekCacheAny(QStringLiteral("graph 0"), QStringLiteral("mermaid"), std::nullopt));
    EXPECT_TRUE(s.peekCacheAny(QStringLiteral("graph 2"), QStringLiteral("mermaid"), std::nullopt));
}

// A backend answering pictures of a chosen size.
class SizedBackend final : public DiagramRenderBackend {
public:
    QString name() const override { return QStringLiteral("sized"); }
    QCoro::Task<bool> isAvailable() override { co_return true; }
    QCoro::Task<DiagramRenderResult> render(QString code, std::optional<json::Object>) override {
        DiagramRenderResult r;
        r.png = QByteArray(code.section(QLatin1Char(' '), 1, 1).toLongLong(), 'x');
        r.svg = QString(code.section(QLatin1Char(' '), 2, 2).toLongLong(), QLatin1Char('s'));
        r.backend = name();
        co_return r;
    }
};

TEST(DiagramRenderService, SizeBoundEvictsAndCountsSvgTwice) {
    DiagramRenderService s({std::make_shared<SizedBackend>()}, {.maxEntries = 50, .maxBytes = 1000});
    run(s, QStringLiteral("a 300 0"));
    run(s, QStringLiteral("b 100 100"));  // 100 + 2 x 100
    EXPECT_EQ(s.cachedBytes(), 600);
    run(s, QStringLiteral("c 500 0"));  // 1100 would pass the bound: "a" goes
    EXPECT_EQ(s.cachedBytes(), 800);
    EXPECT_FALSE(s.peekCacheAny(QStringLiteral("a 300 0"), QStringLiteral("mermaid"), std::nullopt));
    EXPECT_TRUE(s.peekCacheAny(QStringLiteral("b 100 100"), QStringLiteral("mermaid"), std::nullopt));
    // One entry above the whole bound empties the cache and is then kept alone.
    run(s, QStringLiteral("d 2000 0"));
    EXPECT_EQ(s.cachedCount(), 1);
    EXPECT_EQ(s.cachedBytes(), 2000);
    EXPECT_TRUE(s.peekCacheAny(QStringLiteral("d 2000 0"), QStringLiteral("mermaid"), std::nullopt));
}

TEST(DiagramRenderService, RaisingBackendIsQuarantinedUntilItsTimeEnds) {
    ScopedManualClock clock(1'700'000'000'000);
    auto flaky = std::make_shared<FakeBackend>(QStringLiteral("flaky"), FakeBackend::Mode::raise);
    auto spare = std::make_shared<FakeBackend>(QStringLiteral("spare"), FakeBackend::Mode::noPicture);
    DiagramRenderService s({flaky, spare});
    log::Capture logged;
    const DiagramRenderResult first = run(s, QStringLiteral("graph 1"));
    EXPECT_EQ(texts(first), (QStringList{QStringLiteral("[DiagramDiagnosticLevel.error] flaky: boom"),
                                         QStringLiteral("[DiagramDiagnosticLevel.error] spare could not")}));
    EXPECT_EQ(first.backend, QStringLiteral("spare"));
    EXPECT_TRUE(logged.contains(QStringLiteral("[DiagramService] Backend flaky: CRASH \u2014 boom")));
    EXPECT_TRUE(logged.contains(QStringLiteral("[DiagramService] Backend spare: failed \u2014 spare could not")));

    clock->advance(9'999);
    const DiagramRenderResult skipped = run(s, QStringLiteral("graph 2"));
    const QString until = QDateTime::fromMSecsSinceEpoch(1'700'000'010'000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    ASSERT_FALSE(skipped.diagnostics.isEmpty());
    EXPECT_EQ(skipped.diagnostics.front().toString(),
              QStringLiteral("[DiagramDiagnosticLevel.info] flaky: skipped (degraded, retry after ") + until + QLatin1Char(')'));
    EXPECT_EQ(flaky->renders, 1);

    clock->advance(1);
    flaky->mode = FakeBackend::Mode::picture;
    const DiagramRenderResult back = run(s, QStringLiteral("graph 3"));
    EXPECT_EQ(back.backend, QStringLiteral("flaky"));
    EXPECT_TRUE(back.diagnostics.isEmpty());  // the earlier remarks are dropped
    // Its success ended the quarantine: a failure without picture now does not start one.
    flaky->mode = FakeBackend::Mode::noPicture;
    run(s, QStringLiteral("graph 4"));
    run(s, QStringLiteral("graph 5"));
    EXPECT_EQ(flaky->renders, 4);
}

TEST(DiagramRenderService, FinalDiagnosticsByWhatTheBackendsSaid) {
    struct Case {
        const char* name;
        std::vector<FakeBackend::Mode> modes;
        bool available;
        QStringList expected;
        QString backend;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, true,
         {QStringLiteral("[DiagramDiagnosticLevel.error] No diagram render backend available")}, QStringLiteral("none")},
        {"none available", {FakeBackend::Mode::picture}, false,
         {QStringLiteral("[DiagramDiagnosticLevel.info] b0: not available"),
          QStringLiteral("[DiagramDiagnosticLevel.error] All diagram backends failed")},
         QStringLiteral("none")},
        {"an error said", {FakeBackend::Mode::noPicture}, true,
         {QStringLiteral("[DiagramDiagnosticLevel.error] b0 could not")}, QStringLiteral("b0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiagramRenderService::Backends list;
        for (std::size_t i = 0; i < c.modes.size(); ++i) {
            auto b = std::make_shared<FakeBackend>(QStringLiteral("b%1").arg(i), c.modes[i]);
            b->available = c.available;
            list.push_back(b);
        }
        DiagramRenderService s(list);
        const DiagramRenderResult r = run(s, QStringLiteral("graph TD"));
        EXPECT_EQ(texts(r), c.expected);
        EXPECT_EQ(r.backend, c.backend);
        EXPECT_TRUE(r.hasErrors());
    }
}

TEST(DiagramRenderService, RaisingProbeCountsAsNotAvailableAndQueueGoesOn) {
    auto broken = std::make_shared<FakeBackend>(QStringLiteral("broken"));
    broken->probeRaises = true;
    auto good = std::make_shared<FakeBackend>(QStringLiteral("good"));
    DiagramRenderService s({broken, good});
    auto a = s.render(QStringLiteral("graph A"), QStringLiteral("mermaid"));
    auto b = s.render(QStringLiteral("graph B"), QStringLiteral("mermaid"));
    const DiagramRenderResult ra = waitForTask(std::move(a));
    const DiagramRenderResult rb = waitForTask(std::move(b));
    EXPECT_EQ(ra.backend, QStringLiteral("good"));
    EXPECT_EQ(rb.backend, QStringLiteral("good"));
    EXPECT_FALSE(s.isProcessing());
    // Alone, the request gets the remark and the closing error.
    DiagramRenderService alone({broken});
    const DiagramRenderResult r = run(alone, QStringLiteral("graph C"));
    EXPECT_EQ(texts(r), (QStringList{QStringLiteral("[DiagramDiagnosticLevel.info] broken: not available"),
                                     QStringLiteral("[DiagramDiagnosticLevel.error] All diagram backends failed")}));
    EXPECT_FALSE(alone.isProcessing());
    EXPECT_EQ(run(alone, QStringLiteral("graph D")).backend, QStringLiteral("none"));
}

TEST(DiagramRenderService, ShutDownAnswersEveryWaitingCallerAndSettles) {
    auto fake = std::make_shared<FakeBackend>(QStringLiteral("fake"), FakeBackend::Mode::hold);
    auto s = std::make_unique<DiagramRenderService>(DiagramRenderService::Backends{fake});
    std::vector<QCoro::Task<DiagramRenderResult>> calls;
    for (int i = 0; i < 4; ++i) calls.push_back(s->render(QStringLiteral("graph %1").arg(i), QStringLiteral("mermaid")));
    EXPECT_EQ(s->pendingCount(), 4);
    s->shutDown();
    for (auto& call : calls) {
        const DiagramRenderResult r = waitForTask(std::move(call));
        EXPECT_FALSE(r.hasImage());
        EXPECT_EQ(texts(r), QStringList{QStringLiteral("[DiagramDiagnosticLevel.info] Diagram rendering has stopped")});
    }
    waitForTask(s->settle());
    EXPECT_EQ(run(*s, QStringLiteral("graph late")).diagnostics.front().message, QStringLiteral("Diagram rendering has stopped"));
    // The service goes while the backend still renders; its late answer lands nowhere.
    s.reset();
    ASSERT_EQ(fake->held.size(), 1u);
    fake->held.front().complete(fake->picture(QStringLiteral("late")));
    EXPECT_EQ(fake->renders, 1);
}

TEST(DiagramRenderService, SettleWaitsForPendingRenders) {
    auto fake = std::make_shared<FakeBackend>(QStringLiteral("fake"), FakeBackend::Mode::hold);
    DiagramRenderService s({fake});
    auto call = s.render(QStringLiteral("graph TD"), QStringLiteral("mermaid"));
    bool settled = false;
    auto settling = [](DiagramRenderService& service, bool& flag) -> QCoro::Task<void> {
        co_await service.settle();
        flag = true;
    };
    auto watcher = settling(s, settled);
    EXPECT_FALSE(settled);
    fake->held.front().complete(fake->picture(QStringLiteral("x")));
    waitForTask(std::move(call));
    waitForTask(std::move(watcher));
    EXPECT_TRUE(settled);
}

TEST(DiagramRenderService, ProductionListEndsWithCommandLineAndPlaceholder) {
    const auto list = DiagramRenderService::productionBackends();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[list.size() - 2]->name(), QStringLiteral("mmdr"));
    EXPECT_EQ(list.back()->name(), QStringLiteral("placeholder"));
}

}  // namespace
}  // namespace skerrow::diagram
