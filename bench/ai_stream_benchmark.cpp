// The streamed answer's reading: 1 MB of SSE chat deltas (and of NDJSON lines) with think
// blocks, read and filtered whole and fed one byte at a time (neither may buffer quadratically).

#include "core/ai/providers/ollama_provider.h"
#include "core/ai/providers/openai_compatible_provider.h"

#include <QByteArray>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace skerrow;

namespace {

// Deltas of a few words, one in eight opening or closing a think block, CRLF and LF lines mixed.
const QByteArray& sseMegabyte() {
    static const QByteArray body = [] {
        QByteArray out;
        int i = 0;
        while (out.size() < (1 << 20)) {
            QByteArray piece = i % 8 == 3 ? "<think>weighing " : i % 8 == 5 ? "it</think> answer " : "word 中文 ";
            out += "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + piece + "\"}}]}";
            out += i % 2 ? "\r\n\r\n" : "\n\n";
            ++i;
        }
        return out + "data: [DONE]\n\n";
    }();
    return body;
}

const QByteArray& ndjsonMegabyte() {
    static const QByteArray body = [] {
        QByteArray out;
        int i = 0;
        while (out.size() < (1 << 20)) {
            QByteArray piece = i % 8 == 3 ? "<think>weighing " : i % 8 == 5 ? "it</think> answer " : "word 中文 ";
            out += "{\"model\":\"m\",\"message\":{\"role\":\"assistant\",\"content\":\"" + piece + "\"},\"done\":false}";
            out += i % 2 ? "\r\n" : "\n";
            ++i;
        }
        return out + "{\"done\":true,\"total_duration\":1}\n";
    }();
    return body;
}

template <typename Decoder>
qsizetype decode(const QByteArray& body, qsizetype step) {
    Decoder decoder;
    qsizetype visible = 0;
    for (qsizetype i = 0; i < body.size(); i += step) visible += decoder.feed(QByteArrayView(body).sliced(i, std::min(step, body.size() - i))).size();
    return visible + decoder.finish().size();
}

void BM_SseWhole(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(decode<OpenAiStreamDecoder>(sseMegabyte(), sseMegabyte().size()));
    state.SetBytesProcessed(state.iterations() * sseMegabyte().size());
}
BENCHMARK(BM_SseWhole)->Unit(benchmark::kMillisecond);

void BM_SseOneByteAtATime(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(decode<OpenAiStreamDecoder>(sseMegabyte(), 1));
    state.SetBytesProcessed(state.iterations() * sseMegabyte().size());
}
BENCHMARK(BM_SseOneByteAtATime)->Unit(benchmark::kMillisecond);

void BM_NdjsonWhole(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(decode<OllamaStreamDecoder>(ndjsonMegabyte(), ndjsonMegabyte().size()));
    state.SetBytesProcessed(state.iterations() * ndjsonMegabyte().size());
}
BENCHMARK(BM_NdjsonWhole)->Unit(benchmark::kMillisecond);

void BM_NdjsonOneByteAtATime(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(decode<OllamaStreamDecoder>(ndjsonMegabyte(), 1));
    state.SetBytesProcessed(state.iterations() * ndjsonMegabyte().size());
}
BENCHMARK(BM_NdjsonOneByteAtATime)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
