// Streamed AI answers as their bytes arrive from a provider, cut anywhere. The first byte picks
// the protocol, the next two the cuts:
//   'o'  chat completions SSE ("data:" lines, "[DONE]", think tags)
//   'a'  the messages API's SSE events
//   'n'  NDJSON lines
//   't'  one whole NDJSON answer with tool calls, turned into a chat completions answer
// An AiProviderException (an AppError) is an acceptable end. Fed in pieces, a stream shows the
// same text, ends and fails as it does fed at once, as the stream call drives it.

#include "fuzz_support.h"

#include "core/ai/providers/ai_stream_call.h"
#include "core/ai/providers/anthropic_provider.h"
#include "core/ai/providers/ollama_provider.h"
#include "core/ai/providers/openai_compatible_provider.h"

#include <memory>
#include <random>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

QByteArray sse(const QByteArray& data) { return "data: " + data + "\n\n"; }
QByteArray event(const char* name, const QByteArray& data) { return QByteArray("event: ") + name + "\ndata: " + data + "\n\n"; }

void writeSeed3(const QString& folder, char protocol, const QByteArray& body) {
    writeSeed(folder, protocol, QByteArray("\x07\x01") + body);
}

void writeSeeds(const QString& folder) {
    auto delta = [](const char* text) {
        return sse(R"({"choices":[{"index":0,"delta":{"content":)" + json::writeUtf8(json::str(QString::fromUtf8(text))) + "}}]}");
    };
    writeSeed3(folder, 'o',
               delta("<think>plan") + delta(" more</thi") + delta("nk>Hel") + delta("lo 中文 <") + "data: {not json}\n\n" +
                   R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})" "\r\n\r\n" + "data: [DONE]\n\n" +
                   delta("after done"));
    writeSeed3(folder, 'o', delta("cut answer"));
    writeSeed3(folder, 'o', ": keep-alive\n" + delta("<THINK>x</THINK>y") + "data:[DONE]\r");
    auto text = [](const char* t) {
        return event("content_block_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":)" +
                                                json::writeUtf8(json::str(QString::fromUtf8(t))) + "}}");
    };
    writeSeed3(folder, 'a',
               event("message_start", R"({"type":"message_start","message":{"id":"m1","role":"assistant"}})") +
                   event("content_block_start", R"({"type":"content_block_start","index":0})") + text("Hel") +
                   text("lo <think>hidden</think>中文") + event("ping", R"({"type":"ping"})") +
                   event("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":3}})") +
                   event("message_stop", R"({"type":"message_stop"})"));
    writeSeed3(folder, 'a', text("partial") + event("error", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"));
    writeSeed3(folder, 'n',
               QByteArray(R"({"message":{"role":"assistant","content":"<think>a"},"done":false})") + "\n" +
                   R"({"message":{"content":"b</think>He"},"done":false})" + "\r\n\n  \ngarbage\n" +
                   R"({"message":{"content":"llo"},"done":true})" + "\r");
    writeSeed(folder, 't',
              R"({"message":{"content":"<think>a</think>ok","tool_calls":[{"function":{"name":"search","arguments":{"q":"a"}}},)"
              R"({"function":{"name":"search","arguments":"{\"q\":\"b\"}"}},{"function":{"name":"open"}}]}})");
    writeSeed(folder, 't', R"({"message":{"tool_calls":[{"function":{"name":7,"arguments":[1]}},null,{"function":null}]}})");
}

std::unique_ptr<AiStreamDecoder> decoder(char protocol) {
    switch (protocol) {
    case 'o': return std::make_unique<OpenAiStreamDecoder>();
    case 'a': return std::make_unique<AnthropicStreamDecoder>();
    case 'n': return std::make_unique<OllamaStreamDecoder>();
    default: return nullptr;
    }
}

struct Outcome {
    QString text;
    bool done = false;
    bool failed = false;
};

// As the stream call drives a decoder: each piece's text, a failure or the protocol's end stops
// the reading, and the end of the body asks for the rest.
Outcome drive(char protocol, const QList<QByteArrayView>& pieces) {
    std::unique_ptr<AiStreamDecoder> d = decoder(protocol);
    Outcome o;
    try {
        for (const QByteArrayView piece : pieces) {
            o.text += d->feed(piece);
            if (d->failure()) {
                o.failed = true;
                return o;
            }
            if (d->isDone()) break;
        }
        o.done = d->isDone();
        o.text += d->finish();
        o.failed = d->failure().has_value();
    } catch (const AiProviderException&) {
        o.failed = true;
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char protocol = char(data[0]);
    if (protocol == 't') {
        json::Object answer;
        if (!tolerant([&] { answer = json::asObject(json::parseUtf8(bytesOf(data + 1, size - 1)), "answer"); })) return 0;
        json::Object completion;
        if (!tolerant([&] { completion = OllamaProvider::toChatCompletions(answer, 1700); })) return 0;
        // What the agent then reads back from its text.
        check(json::parse(json::write(completion)).is_object(), "the converted answer is a JSON object");
        return 0;
    }
    if (!decoder(protocol) || size < 3) return 0;
    const QByteArray body = bytesOf(data + 3, size - 3);
    const Outcome whole = drive(protocol, {QByteArrayView(body)});
    std::minstd_rand cuts(data[1] | (data[2] << 8));
    QList<QByteArrayView> pieces;
    for (qsizetype at = 0; at < body.size();) {
        const qsizetype n = std::min<qsizetype>(body.size() - at, 1 + qsizetype(cuts() % 24));
        pieces << QByteArrayView(body).sliced(at, n);
        at += n;
    }
    const Outcome cut = drive(protocol, pieces);
    check(cut.failed == whole.failed, "a stream cut anywhere fails as it does whole");
    check(cut.done == whole.done, "a stream cut anywhere ends as it does whole");
    if (!whole.failed) checkSame(whole.text, cut.text, "a stream cut anywhere shows the same text");
    return 0;
}
