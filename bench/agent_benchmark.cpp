// The agent's own work: formatting 28 tool definitions for each adapter and reading a 20-call
// answer (bound 1 ms each), and a 10-round turn against the AI stand-in answering at once
// (bound 50 ms a round, median, loopback), the rounds' calls run through the executor.

#include "core/actions/action_executor.h"
#include "core/ai/agent/adapters/claude_tool_adapter.h"
#include "core/ai/agent/adapters/openai_tool_adapter.h"
#include "core/ai/agent/agent_orchestrator.h"
#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "utils/wait_for.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

using namespace skerrow;

namespace {

QList<ActionDefPtr> twentyEightActions() {
    QList<ActionDefPtr> out;
    for (int i = 0; i < 28; ++i) {
        auto d = std::make_shared<ActionDef>();
        d->name = QStringLiteral("action_%1").arg(i);
        d->description = QStringLiteral("Does the work number %1 on the user's notes and answers what it did.").arg(i);
        ActionParam id{QStringLiteral("noteId"), ActionParamType::string, QStringLiteral("The note's id"), {}, true, {}, {}};
        ActionParam tags{QStringLiteral("tags"), ActionParamType::stringArray, QStringLiteral("Tag names"), {}, false, {}, {}};
        ActionParam mode{QStringLiteral("mode"), ActionParamType::enum_, QStringLiteral("How"), {}, false,
                         QStringList{QStringLiteral("fast"), QStringLiteral("careful")}, json::Value("fast")};
        d->params = {id, tags, mode};
        out.append(d);
    }
    return out;
}

void BM_FormatTools(benchmark::State& state, std::shared_ptr<const ToolCallingAdapter> adapter) {
    const QList<ActionDefPtr> actions = twentyEightActions();
    for (auto _ : state) benchmark::DoNotOptimize(adapter->formatTools(actions));
}
BENCHMARK_CAPTURE(BM_FormatTools, openai, std::make_shared<OpenAiToolAdapter>())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FormatTools, claude, std::make_shared<ClaudeToolAdapter>())->Unit(benchmark::kMicrosecond);

json::Object twentyCalls(bool claude) {
    json::Array calls;
    for (int i = 0; i < 20; ++i) {
        const json::Object args{{"noteId", json::str(QStringLiteral("note-%1").arg(i))}, {"tags", json::Array{"a", "b"}}};
        if (claude)
            calls.push_back(json::Object{{"type", "tool_use"}, {"id", json::str(QStringLiteral("t%1").arg(i))},
                                         {"name", "action_1"}, {"input", args}});
        else
            calls.push_back(json::Object{{"id", json::str(QStringLiteral("c%1").arg(i))}, {"type", "function"},
                                         {"function", json::Object{{"name", "action_1"}, {"arguments", json::str(json::write(args))}}}});
    }
    if (claude) return json::Object{{"content", std::move(calls)}};
    return json::Object{{"choices", json::Array{json::Object{{"message", json::Object{{"role", "assistant"}, {"tool_calls", std::move(calls)}}}}}}};
}

void BM_ParseTwentyCalls(benchmark::State& state, std::shared_ptr<const ToolCallingAdapter> adapter, bool claude) {
    const json::Object response = twentyCalls(claude);
    for (auto _ : state) {
        const QList<ParsedToolCall> calls = adapter->parseToolCalls(response);
        if (calls.size() != 20) state.SkipWithError("not 20 calls");
        benchmark::DoNotOptimize(calls);
    }
}
BENCHMARK_CAPTURE(BM_ParseTwentyCalls, openai, std::make_shared<OpenAiToolAdapter>(), false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParseTwentyCalls, claude, std::make_shared<ClaudeToolAdapter>(), true)->Unit(benchmark::kMicrosecond);

QByteArray post(QNetworkAccessManager& net, const QString& url, const QByteArray& body) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = net.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray out = reply->readAll();
    reply->deleteLater();
    return out;
}

QCoro::Task<int> drain(AgentOrchestrator& agent, QList<ActionDefPtr> actions, int rounds) {
    int events = 0;
    auto turn = agent.runTurn(std::move(actions), {}, {}, rounds, QStringLiteral("go"));
    auto it = co_await turn.begin();
    while (it != turn.end()) {
        ++events;
        co_await ++it;
    }
    co_return events;
}

void BM_TenRoundTurn(benchmark::State& state) {
    QProcess standIn;
    standIn.start(QStringLiteral("python3"), {QStringLiteral(SKERROW_SOURCE_DIR "/tests/support/ai_standin.py"), QStringLiteral("--port"),
                                              QStringLiteral("0"), QStringLiteral("--delay"), QStringLiteral("0")});
    while (!standIn.canReadLine() && standIn.waitForReadyRead(60000)) {
    }
    QString base = QString::fromUtf8(standIn.readLine()).trimmed();
    if (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QNetworkAccessManager net;
    const QByteArray call =
        R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function","function":{"name":"action_1","arguments":"{\"noteId\":\"n1\"}"}}]}}]})";
    post(net, base + QStringLiteral("/__queue"),
         json::writeUtf8(json::Object{{"status", 200}, {"body", json::str(QString::fromUtf8(call))}, {"keep", true}}));

    auto registry = std::make_shared<ActionRegistry>();
    ActionDef one;
    one.name = QStringLiteral("action_1");
    one.handler = [](json::Object params, WorkspaceContext) -> QCoro::Task<ActionResult> {
        co_return ActionResult{true, ActionResultType::simple, params, QStringLiteral("ok"), {}};
    };
    registry->registerAll(QList<ActionDef>{one});
    QList<ActionDefPtr> actions = twentyEightActions();
    actions.prepend(registry->get(QStringLiteral("action_1")));
    auto executor = std::make_shared<ActionExecutor>(nullptr, registry);
    AgentOrchestrator agent(executor, std::make_shared<OpenAiToolAdapter>());
    AiService::instance().setChatProvider(OpenAiCompatibleProvider::create({base + QStringLiteral("/v1"), {}, QStringLiteral("m")}));
    for (auto _ : state) {
        const int events = waitForTask(drain(agent, actions, 10));
        if (events != 31) state.SkipWithError("the turn did not run ten rounds");
    }
    state.counters["s_per_round"] = benchmark::Counter(double(state.iterations()) * 10, benchmark::Counter::kIsRate |
                                                                                         benchmark::Counter::kInvert);
    AiService::instance().setChatProvider(nullptr);
    standIn.kill();
    standIn.waitForFinished(60000);
}
BENCHMARK(BM_TenRoundTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
