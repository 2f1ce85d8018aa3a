// The render service over a page the test answers by hand: merging, order, the cache's
// bounds, the time limit, a page that fails, and ending with renders pending.

#include "core/math/math_render_service.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <deque>

#include "utils/clock.h"
#include "utils/errors.h"

namespace skerrow {
namespace {

// A picture of the page's form: 1000 x 2000 units, 1 ex = 0.5 em, depth 0.25 em.
QString svgOf(double widthUnits = 1000) {
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2ex\" height=\"4ex\" viewBox=\"0 -1500 %1 2000\" "
               "style=\"vertical-align: -0.5ex;\"><g fill=\"currentColor\"><rect width=\"%1\" height=\"2000\" "
               "y=\"-1500\"/></g></svg>")
        .arg(widthUnits);
}

struct PageLog {
    struct Call {
        QString latex;
        bool display = false;
        Completion<MathPageAnswer> reply;
    };
    std::vector<Call> calls;
    int made = 0;
    int recycled = 0;
    int shutDown = 0;
    void failAll() {
        for (auto& c : calls)
            if (!c.reply.isDone()) c.reply.fail(std::make_exception_ptr(StateError(QStringLiteral("page ended"))));
    }
};

class FakePage final : public MathTypesetPage {
public:
    explicit FakePage(std::shared_ptr<PageLog> log) : log_(std::move(log)) { ++log_->made; }
    QCoro::Task<MathPageAnswer> typeset(QString latex, bool display) override {
        Completion<MathPageAnswer> reply;
        log_->calls.push_back({latex, display, reply});
        co_return co_await reply;
    }
    bool isReady() const override { return true; }
    void recycle() override {
        ++log_->recycled;
        log_->failAll();
    }
    void shutDown() override {
        ++log_->shutDown;
        log_->failAll();
    }

private:
    std::shared_ptr<PageLog> log_;
};

QCoro::Task<void> renderInto(MathRenderService& service, QString latex, bool display, MathTypesetPtr& out) {
    out = co_await service.render(std::move(latex), display);
}

class MathRenderServiceTest : public ::testing::Test {
protected:
    MathRenderServiceTest() { service = makeService({}); }
    std::unique_ptr<MathRenderService> makeService(MathRenderService::Limits limits) {
        log = std::make_shared<PageLog>();
        auto l = log;
        return std::make_unique<MathRenderService>([l] { return std::make_unique<FakePage>(l); }, limits);
    }
    void reply(int call, QString svg) { log->calls.at(std::size_t(call)).reply.complete(MathPageAnswer{std::move(svg), {}}); }
    void replyError(int call, QString message) {
        log->calls.at(std::size_t(call)).reply.complete(MathPageAnswer{{}, std::move(message)});
    }

    // Where the renders answer: outlives the service, which answers what waits as it goes.
    MathTypesetPtr& slot() { return outs_.emplace_back(); }
    std::vector<MathTypesetPtr>& answerList(int n) { return lists_.emplace_back(std::size_t(n)); }

    ScopedManualClock clock;
    std::deque<MathTypesetPtr> outs_;
    std::deque<std::vector<MathTypesetPtr>> lists_;
    std::shared_ptr<PageLog> log;
    std::unique_ptr<MathRenderService> service;
};

TEST_F(MathRenderServiceTest, StartsNoPageUntilAFormulaNeedsIt) {
    EXPECT_EQ(service->peek(QStringLiteral("x"), false), nullptr);
    EXPECT_FALSE(service->pageStarted());
    EXPECT_EQ(log->made, 0);
    MathTypesetPtr &out = slot();
    renderInto(*service, QStringLiteral("x"), false, out);
    EXPECT_EQ(log->made, 1);
    EXPECT_TRUE(service->pageStarted());
}

TEST_F(MathRenderServiceTest, OneAnswerPerFormulaInFlightSharedByEveryCaller) {
    QSignalSpy typeset(service.get(), &MathRenderService::typeset);
    MathTypesetPtr &a = slot(), &b = slot(), &inlineStyle = slot();
    renderInto(*service, QStringLiteral("x^2"), true, a);
    renderInto(*service, QStringLiteral("x^2"), true, b);
    renderInto(*service, QStringLiteral("x^2"), false, inlineStyle);
    ASSERT_EQ(log->calls.size(), 1u);  // one at a time: the text-style one waits
    reply(0, svgOf());
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    ASSERT_EQ(log->calls.size(), 2u);
    EXPECT_FALSE(log->calls[1].display);
    reply(1, svgOf());
    ASSERT_TRUE(inlineStyle);
    EXPECT_NE(a, inlineStyle);
    ASSERT_EQ(typeset.count(), 2);
    EXPECT_EQ(typeset.at(0).at(0).toString(), MathRenderService::keyOf(QStringLiteral("x^2"), true));
    // Answered from the cache afterwards, without the page.
    MathTypesetPtr &again = slot();
    renderInto(*service, QStringLiteral("x^2"), true, again);
    EXPECT_EQ(again, a);
    EXPECT_EQ(service->peek(QStringLiteral("x^2"), true), a);
    EXPECT_EQ(log->calls.size(), 2u);
}

TEST_F(MathRenderServiceTest, AsksThePageInTheOrderOfTheRequests) {
    auto& out = answerList(3);
    const QStringList formulas{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (int i = 0; i < 3; ++i) renderInto(*service, formulas[i], false, out[std::size_t(i)]);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(log->calls.size(), std::size_t(i + 1));
        EXPECT_EQ(log->calls[std::size_t(i)].latex, formulas[i]);
        reply(i, svgOf());
        EXPECT_TRUE(out[std::size_t(i)]);
    }
}

TEST_F(MathRenderServiceTest, TheAnswerCarriesSizeBaselineOrTheParsersMessage) {
    MathTypesetPtr &good = slot(), &bad = slot();
    renderInto(*service, QStringLiteral("x"), false, good);
    renderInto(*service, QStringLiteral("\\frac{"), false, bad);
    reply(0, svgOf());
    replyError(1, QStringLiteral("Missing close brace"));
    ASSERT_TRUE(good && bad);
    EXPECT_TRUE(good->ok());
    EXPECT_DOUBLE_EQ(good->widthEm(), 1.0);
    EXPECT_DOUBLE_EQ(good->heightEm(), 2.0);
    EXPECT_DOUBLE_EQ(good->depthEm(), 0.25);  // -(-0.5 ex) x (2 em / 4 ex)
    EXPECT_EQ(good->size(20), QSizeF(20, 40));
    EXPECT_FALSE(bad->ok());
    EXPECT_EQ(bad->error(), QStringLiteral("Missing close brace"));
    EXPECT_EQ(service->peek(QStringLiteral("\\frac{"), false), bad);  // an error is an answer too
}

TEST(MathTypesetTest, APictureWithoutReadableSizeIsAnError) {
    for (const QString& svg : {QString(), QStringLiteral("<g/>"), QStringLiteral("<svg height=\"2ex\"/>"),
                               QStringLiteral("<svg viewBox=\"0 0 10 10\"/>"),
                               QStringLiteral("<svg viewBox=\"0 0 0 10\" height=\"1ex\"/>")}) {
        const MathTypeset t = MathTypeset::fromSvg(QStringLiteral("x"), false, svg);
        EXPECT_FALSE(t.ok()) << svg.toStdString();
        EXPECT_FALSE(t.error().isEmpty());
    }
}

TEST_F(MathRenderServiceTest, CacheDropsTheLeastRecentlyUsedByCount) {
    MathRenderService::Limits limits;
    limits.maxEntries = 2;
    service = makeService(limits);
    auto& out = answerList(4);
    renderInto(*service, QStringLiteral("a"), false, out[0]);
    reply(0, svgOf());
    renderInto(*service, QStringLiteral("b"), false, out[1]);
    reply(1, svgOf());
    ASSERT_TRUE(service->peek(QStringLiteral("a"), false));  // a is now the newer
    renderInto(*service, QStringLiteral("c"), false, out[2]);
    reply(2, svgOf());
    EXPECT_EQ(service->cachedCount(), 2);
    EXPECT_TRUE(service->peek(QStringLiteral("a"), false));
    EXPECT_FALSE(service->peek(QStringLiteral("b"), false));
    EXPECT_TRUE(service->peek(QStringLiteral("c"), false));
}

TEST_F(MathRenderServiceTest, CacheStaysWithinItsBytes) {
    const qint64 one = MathTypeset::fromSvg(QStringLiteral("a"), false, svgOf(1000)).bytes();
    MathRenderService::Limits limits;
    limits.maxBytes = one * 3;
    service = makeService(limits);
    const QStringList formulas{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    auto& out = answerList(4);
    for (int i = 0; i < 4; ++i) {
        renderInto(*service, formulas[i], false, out[std::size_t(i)]);
        reply(i, svgOf(1000));
        EXPECT_LE(service->cachedBytes(), limits.maxBytes);
    }
    EXPECT_EQ(service->cachedCount(), 3);
    EXPECT_FALSE(service->peek(QStringLiteral("a"), false));
    EXPECT_TRUE(service->peek(QStringLiteral("d"), false));
    // An answer larger than the whole cache is answered and not kept.
    MathTypesetPtr &huge = slot();
    renderInto(*service, QStringLiteral("huge"), false, huge);
    reply(4, svgOf(1000) + QString(int(limits.maxBytes), QLatin1Char(' ')));
    ASSERT_TRUE(huge);
    EXPECT_LE(service->cachedBytes(), limits.maxBytes);
}

TEST_F(MathRenderServiceTest, AFormulaThatNeverAnswersGetsTheFallbackAndTheNextOneANewPage) {
    MathRenderService::Limits limits;
    limits.answerMs = 1000;
    service = makeService(limits);
    QSignalSpy typeset(service.get(), &MathRenderService::typeset);
    MathTypesetPtr &stuck = slot(), &next = slot();
    renderInto(*service, QStringLiteral("\\loop"), false, stuck);
    renderInto(*service, QStringLiteral("y"), false, next);
    clock->advance(999);
    EXPECT_FALSE(stuck);
    EXPECT_EQ(log->calls.size(), 1u);
    clock->advance(1);
    ASSERT_TRUE(stuck);
    EXPECT_FALSE(stuck->ok());
    EXPECT_FALSE(stuck->error().isEmpty());
    EXPECT_EQ(log->recycled, 1);
    EXPECT_EQ(typeset.count(), 1);
    // The one behind it goes to the fresh page at once and gets its own full time.
    ASSERT_EQ(log->calls.size(), 2u);
    EXPECT_EQ(log->calls[1].latex, QStringLiteral("y"));
    clock->advance(999);
    reply(1, svgOf());
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->ok());
    // The formula that timed out is not asked again.
    MathTypesetPtr &again = slot();
    renderInto(*service, QStringLiteral("\\loop"), false, again);
    EXPECT_EQ(again, stuck);
    EXPECT_EQ(log->calls.size(), 2u);
}

TEST_F(MathRenderServiceTest, APageThatEndsAnswersEveryPendingRequest) {
    QSignalSpy typeset(service.get(), &MathRenderService::typeset);
    MathTypesetPtr &onPage = slot(), &behind = slot();
    renderInto(*service, QStringLiteral("crash"), false, onPage);
    renderInto(*service, QStringLiteral("z"), false, behind);
    log->failAll();  // the page's process ended
    ASSERT_TRUE(onPage && behind);
    EXPECT_FALSE(onPage->ok());
    EXPECT_FALSE(behind->ok());
    EXPECT_EQ(typeset.count(), 2);
    EXPECT_EQ(service->waitingCount(), 0);
    // The one behind never reached the page: asked again, it goes to the page.
    MathTypesetPtr &retried = slot(), &suspect = slot();
    renderInto(*service, QStringLiteral("z"), false, retried);
    ASSERT_EQ(log->calls.size(), 2u);
    reply(1, svgOf());
    ASSERT_TRUE(retried);
    EXPECT_TRUE(retried->ok());
    // The one on the page when it ended is not sent to end the next page too.
    renderInto(*service, QStringLiteral("crash"), false, suspect);
    EXPECT_EQ(suspect, onPage);
    EXPECT_EQ(log->calls.size(), 2u);
}

TEST_F(MathRenderServiceTest, EndingWithRendersPendingEndsTheirCoroutinesAndThePage) {
    MathTypesetPtr &first = slot(), &second = slot();
    renderInto(*service, QStringLiteral("a"), false, first);
    renderInto(*service, QStringLiteral("b"), true, second);
    service.reset();
    EXPECT_EQ(log->shutDown, 1);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->ok());
    EXPECT_FALSE(second->ok());
    EXPECT_TRUE(second->display());
    EXPECT_EQ(second->latex(), QStringLiteral("b"));
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(MathRenderServiceTest, AfterShutDownRendersAnswerAtOnceWithoutAPage) {
    service->shutDown();
    MathTypesetPtr &out = slot();
    renderInto(*service, QStringLiteral("x"), false, out);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->ok());
    EXPECT_EQ(log->made, 0);
}

// A page that answers within the call (as one that cannot start does, with the reason).
class AtOncePage final : public MathTypesetPage {
public:
    QCoro::Task<MathPageAnswer> typeset(QString latex, bool) override {
        ++calls;
        co_return MathPageAnswer{{}, QStringLiteral("no engine for ") + latex};
    }
    bool isReady() const override { return false; }
    void recycle() override {}
    void shutDown() override {}
    int calls = 0;
};

TEST(MathRenderServiceAtOnceTest, APageThatAnswersWithinTheCallAnswersEachRender) {
    ScopedManualClock clock;
    AtOncePage* page = nullptr;
    MathRenderService service([&page] {
        auto made = std::make_unique<AtOncePage>();
        page = made.get();
        return made;
    });
    MathTypesetPtr first, second, again;
    renderInto(service, QStringLiteral("x^2"), false, first);
    renderInto(service, QStringLiteral("y"), true, second);
    renderInto(service, QStringLiteral("x^2"), false, again);
    ASSERT_TRUE(first && second && again);
    EXPECT_EQ(first->error(), QStringLiteral("no engine for x^2"));
    EXPECT_EQ(second->error(), QStringLiteral("no engine for y"));
    EXPECT_EQ(again, first);  // from the cache
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->calls, 2);
    EXPECT_EQ(service.waitingCount(), 0);
}

}  // namespace
}  // namespace skerrow
