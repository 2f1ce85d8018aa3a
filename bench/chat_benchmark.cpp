// The chat engine's streaming and its notes library: an answer fed one character at a time into
// its message (the whole must stay linear: no copy of the text per piece), with the listeners'
// notifications counted while a manual clock moves 1 ms per 1,024 pieces; and the notes
// library prompt of the all-notes fallback over 1,000 notes.

#include "core/ai/providers/ai_provider.h"
#include "core/ai/ai_service.h"
#include "core/ai/chat/ai_chat_controller.h"
#include "core/ai/chat/chat_prompts.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace skerrow;

namespace {

void BM_StreamOneCharacterPieces(benchmark::State& state) {
    const qsizetype total = state.range(0);
    const QString piece(1, QLatin1Char('x'));
    qint64 notifications = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScopedManualClock clock;
        AiChatController chat{AiService::instance()};
        qint64 heard = 0;
        QObject::connect(&chat, &AiChatController::changed, &chat, [&heard] { ++heard; });
        ChatMessage placeholder({}, chat.nextId(), ChatMessageRole::assistant);
        placeholder.isStreaming = true;
        chat.addMessage(placeholder);
        auto stream = std::make_shared<AiTextStream>();
        chat.attachStream(stream, placeholder.id);
        heard = 0;
        state.ResumeTiming();
        for (qsizetype i = 0; i < total; ++i) {
            stream->push(piece);
            if ((i & 1023) == 1023) clock->advance(1);
        }
        stream->finish();
        state.PauseTiming();
        if (chat.messages().back().content.size() != total) state.SkipWithError("the message lost pieces");
        notifications = heard;
        state.ResumeTiming();
    }
    state.counters["notifications"] = double(notifications);
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_StreamOneCharacterPieces)->Arg(1 << 16)->Arg(1 << 18)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_NotesLibrary(benchmark::State& state) {
    QList<chat_prompts::LibraryNote> notes;
    for (int i = 0; i < state.range(0); ++i)
        notes.append({QString::number(i), QStringLiteral("Note %1 about the harbour").arg(i), QString(2000, QChar(0x6E2F))});
    qsizetype length = 0;
    for (auto _ : state) {
        const QString prompt = chat_prompts::notesLibraryPrompt(notes);
        length = prompt.size();
        benchmark::DoNotOptimize(prompt.constData());
    }
    state.counters["promptChars"] = double(length);
}
BENCHMARK(BM_NotesLibrary)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
