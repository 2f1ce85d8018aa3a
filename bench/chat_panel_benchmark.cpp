// chat_panel_benchmark: the floating chat panel over a 200-message conversation while an answer
// streams, offscreen.
//
//   chat_panel_benchmark [Google Benchmark flags]
//
// Cases: one 50 ms stream tick (a piece appended to the streaming answer, the controller's
// change, the list brought up to date, laid out and painted) and opening the panel (built over
// the conversation, laid out and painted once). Figures are per iteration; a frame is 16.7 ms.
// Run with QT_QPA_PLATFORM=offscreen; exit 2 on unknown arguments.

#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/ai/chat/ai_chat_controller.h"
#include "widgets/ai/chat/ai_chat_panel.h"

#include <QApplication>
#include <QLocale>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: chat_panel_benchmark [Google Benchmark flags, e.g. --benchmark_filter=Tick]\n"
    "  a 200-message chat panel, offscreen: one 50 ms stream tick, and opening the panel\n";

QList<ChatMessage> conversation(AiChatController& chat, int n) {
    QList<ChatMessage> out;
    for (int i = 0; i < n; ++i) {
        const bool user = i % 2 == 0;
        ChatMessage m(user ? QStringLiteral("Question %1: how do tides work near the harbour?").arg(i)
                           : QStringLiteral("## Answer %1\n\nThe **moon** pulls the water.\n\n- high at six\n- low at noon\n").arg(i),
                      chat.nextId(), user ? ChatMessageRole::user : ChatMessageRole::assistant);
        out << m;
    }
    ChatMessage streaming(QStringLiteral("The answer so far"), chat.nextId(), ChatMessageRole::assistant);
    streaming.isStreaming = true;
    out << streaming;
    return out;
}

void layOutAndPaint(QWidget& w) {
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    benchmark::DoNotOptimize(w.grab());
}

void BM_StreamTick(benchmark::State& state) {
    AiChatController chat{AiService::instance()};
    QList<ChatMessage> messages = conversation(chat, 200);
    chat.setMessages(messages);
    AiChatPanel panel(&chat, ChatPalette(), {});
    panel.resize(420, 560);
    panel.show();
    layOutAndPaint(panel);
    for (auto _ : state) {
        messages.last().content += QStringLiteral(" and a few more words");
        chat.setMessages(messages);
        layOutAndPaint(panel);
    }
}
BENCHMARK(BM_StreamTick)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_OpenPanel(benchmark::State& state) {
    AiChatController chat{AiService::instance()};
    chat.setMessages(conversation(chat, 200));
    for (auto _ : state) {
        AiChatPanel panel(&chat, ChatPalette(), {});
        panel.resize(420, 560);
        panel.show();
        layOutAndPaint(panel);
    }
}
BENCHMARK(BM_OpenPanel)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) std::fputs(kUsage, stdout);
    QApplication app(argc, argv);
    S::load(QLocale(QStringLiteral("en")));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
