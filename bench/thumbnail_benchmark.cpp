// thumbnail_benchmark: the note thumbnail's costs.
//   BM_MixedNoteThumbnail   one 600 x 800 thumbnail of a mixed note (header, text, list, table,
//                           code, a whiteboard and a drawing), decoded, painted and encoded as PNG
//   BM_UiThreadPerCard      200 cards' thumbnails drawn together through the generator's two
//                           workers: the UI thread's CPU time per card (counter ui_ms_per_card)
//   BM_DiskHit              a stored thumbnail read back: the vault blob decrypted, its JSON
//                           parsed and its PNG decoded from Base64
//   BM_Compress12MegapixelPhoto  a 4000 x 3000 photo compressed for insertion (scaled to 2048)
// Options: Google Benchmark's own (--benchmark_filter=...), --help. Bad input: exit 2.

#include "config/s.h"
#include "services/image_compression_service.h"
#include "services/store/enc_store.h"
#include "services/thumbnails/thumbnail_generator.h"
#include "utils/json.h"
#include "utils/owned_coroutine.h"
#include "utils/wait_for.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <vector>

using namespace skerrow;
using namespace skerrow::thumbnail;

namespace {

const char* kUsage =
    "usage: thumbnail_benchmark [--benchmark_filter=REGEX] [other Google Benchmark options] | --help\n"
    "  BM_MixedNoteThumbnail  one thumbnail of a mixed note, painted and encoded\n"
    "  BM_UiThreadPerCard     UI-thread CPU time per card while 200 cards draw (ui_ms_per_card)\n"
    "  BM_DiskHit             a stored thumbnail decrypted, parsed and decoded\n"
    "  BM_Compress12MegapixelPhoto  a 4000 x 3000 JPEG compressed for insertion at quality 80\n";

json::Object block(const char* text) { return json::parse(QString::fromUtf8(text)).as_object(); }

ThumbnailSources mixedNote() {
    json::Array root;
    json::Object blocks;
    auto add = [&](const QString& id, json::Object b) {
        b["id"] = json::str(id);
        root.push_back(json::str(id));
        blocks[json::str(id)] = std::move(b);
    };
    add("h", block(R"({"type":"heading","content":{"level":1,"text":"Quarterly review"}})"));
    for (int i = 0; i < 4; ++i)
        add(QStringLiteral("p%1").arg(i),
            block(R"({"type":"paragraph","content":{"text":"Numbers went up in the second month, then the team changed how it plans; the notes below say why and what follows.","spans":[{"start":0,"end":7,"kind":"bold"},{"start":20,"end":32,"kind":"italic"}]}})"));
    add("l", block(R"({"type":"list_item","content":{"text":"Hire two people"}})"));
    add("t", block(R"({"type":"todo_item","content":{"text":"Book the room","checked":true}})"));
    add("x", block(R"({"type":"table","content":{"cells":[[{"text":"Q"},{"text":"Sales"},{"text":"Cost"}],[{"text":"1"},{"text":"10"},{"text":"7"}],[{"text":"2"},{"text":"12"},{"text":"8"}]]}})"));
    add("c", block(R"({"type":"code_block","content":{"text":"SELECT * FROM sales WHERE quarter = 2;"}})"));
    add("w", block(R"({"type":"canvas","content":{"canvas_data":{"nodes":[
        {"id":"a","x":0,"y":0,"width":200,"height":100,"text":"Plan"},
        {"id":"b","x":400,"y":80,"width":200,"height":100,"text":"Do","shape":"diamond"},
        {"id":"c","x":800,"y":0,"width":200,"height":100,"text":"Check","shape":"circle"}],
        "edges":[{"id":"e1","fromNode":"a","toNode":"b","label":"then"},{"id":"e2","fromNode":"b","toNode":"c"}]}}})"));
    add("k", block(R"({"type":"ink_canvas","attrs":{"stroke_blob_id":"s","width":800,"height":600}})"));
    json::Object doc;
    doc["root"] = root;
    doc["blocks"] = blocks;
    ThumbnailSources s;
    s.primary["doc"] = doc;
    s.primary["meta"] = block(R"({"title":"Review","subtitle":"Second quarter","header_preset_id":"magazine"})");
    s.tags = {{"work", fallbackTagDotColor("work", false)}, {"plans", fallbackTagDotColor("plans", false)},
              {"2027", fallbackTagDotColor("2027", false)}};
    ThumbnailInk ink;
    ink.state = ThumbnailInk::State::locked;
    s.ink.insert("k", ink);
    return s;
}

void BM_MixedNoteThumbnail(benchmark::State& state) {
    const ThumbnailSources sources = mixedNote();
    for (auto _ : state) {
        std::optional<QByteArray> png = ThumbnailGenerator::renderPng(sources);
        if (!png) state.SkipWithError("no picture");
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_MixedNoteThumbnail)->Unit(benchmark::kMillisecond);

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

QCoro::Task<int> drawCards(int cards) {
    std::vector<QCoro::Task<std::optional<QByteArray>>> pending;
    pending.reserve(std::size_t(cards));
    for (int i = 0; i < cards; ++i) pending.push_back(ThumbnailGenerator::render(mixedNote()));
    int made = 0;
    for (auto& task : pending) {
        std::optional<QByteArray> png = co_await std::move(task);
        if (png) ++made;
    }
    co_return made;
}

void BM_UiThreadPerCard(benchmark::State& state) {
    constexpr int kCards = 200;
    for (auto _ : state) {
        const double before = threadCpuMs();
        const int made = waitForTask(drawCards(kCards));
        const double ui = threadCpuMs() - before;
        if (made != kCards) state.SkipWithError("a card had no picture");
        state.counters["ui_ms_per_card"] = ui / kCards;
    }
}
BENCHMARK(BM_UiThreadPerCard)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DiskHit(benchmark::State& state) {
    QTemporaryDir dir;
    auto repo = std::make_shared<EncryptedRepo>(
        ownedCoroutine([](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("bench password"); }),
        EncryptedRepo::fileAtomicWrite());
    waitForTask(repo->init(dir.path()));
    const QByteArray png = ThumbnailGenerator::renderPng(mixedNote()).value_or(QByteArray());
    json::Object blob;
    blob["schema"] = 21;
    blob["updated_ms"] = 1;
    blob["png_b64"] = json::str(QString::fromLatin1(png.toBase64()));
    waitForTask(repo->writeVaultBlob(QStringLiteral("thumbnails/bench"), json::writeUtf8(blob)));
    for (auto _ : state) {
        const std::optional<QByteArray> bytes = repo->readVaultBlob(QStringLiteral("thumbnails/bench"));
        if (!bytes) state.SkipWithError("no blob");
        const json::Value v = json::parseUtf8(*bytes);
        const QByteArray decoded = QByteArray::fromBase64(QByteArray(v.at("png_b64").as_string().c_str()));
        benchmark::DoNotOptimize(decoded.size());
    }
}
BENCHMARK(BM_DiskHit)->Unit(benchmark::kMicrosecond);

// A 12-megapixel camera-like photo (4000 x 3000 JPEG at quality 95) compressed at 80.
void BM_Compress12MegapixelPhoto(benchmark::State& state) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] = qRgb((x / 7 + y / 11) % 256, (x * y / 997) % 256, (x ^ y) % 256);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    for (auto _ : state) {
        const CompressionResult r = ImageCompressionService::compressNow(jpeg, 80);
        benchmark::DoNotOptimize(r.size);
    }
}
BENCHMARK(BM_Compress12MegapixelPhoto)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--help" || QByteArray(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    QGuiApplication app(argc, argv);
    ScopedLocalization english(QStringLiteral("en"));  // the store's notices
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
