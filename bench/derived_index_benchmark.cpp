// The derived index over 10,000 generated notes of about 3 KB: the keyword
// search for a common and a rare word next to a bare case-sensitive substring
// scan of the same texts, a per-note update of a 500-block note, and a full
// rebuild (notes handed over from memory, so the figure is the index's own
// work; search_bench measures a rebuild from a real vault), and the index
// entries of one 5,000-block note made from its stored document.

#include "core/derived/derived_service.h"
#include "core/derived/index_document.h"
#include "core/derived/search_index_builder.h"
#include "core/document/doc_conversions.h"
#include "utils/seeded_random.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

using namespace skerrow;

namespace {

constexpr int kNotes = 10'000;

const char* const kWords[] = {"garden", "ledger", "harbor", "quiet",   "copper", "meadow", "signal", "window", "thread",
                              "orchard", "lantern", "river", "paper", "engine", "winter", "summit", "pocket", "mirror"};
const char* const kHan[] = {"笔记", "花园", "河流", "纸张", "灯笼", "冬天", "山顶", "镜子"};

QString words(SeededRandom& rng, int n) {
    QString out;
    for (int i = 0; i < n; ++i) {
        if (i) out += QLatin1Char(' ');
        out += QString::fromLatin1(kWords[rng.nextBelow(std::size(kWords))]);
        if (rng.nextBelow(9) == 0) out += QString::fromUtf8(kHan[rng.nextBelow(std::size(kHan))]);
    }
    return out;
}

// A note of `blocks` paragraphs; every 97th note mentions "zephyr" once.
json::Object makeDoc(int i, int blocks, int wordsPerBlock) {
    SeededRandom rng(quint64(i) + 1);
    json::Object blockMap;
    for (int b = 0; b < blocks; ++b) {
        QString text = words(rng, wordsPerBlock);
        if (b == blocks / 2 && i % 97 == 0) text += QStringLiteral(" Zephyr");
        const QString id = QStringLiteral("b%1").arg(b);
        json::Object content;
        content["text"] = json::str(text);
        json::Object block;
        block["id"] = json::str(id);
        block["type"] = b % 7 == 0 ? "header2" : "paragraph";
        block["content"] = std::move(content);
        blockMap[json::str(id)] = std::move(block);
    }
    json::Object meta;
    meta["title"] = json::str(QStringLiteral("Note %1 %2").arg(i).arg(words(rng, 2)));
    meta["updated_at"] = std::int64_t(1'700'000'000'000 + i);
    json::Object refs;
    json::Object declared;
    json::Object target;
    target["note_id"] = json::str(QStringLiteral("n%1").arg((i * 7 + 3) % kNotes));
    json::Object decl;
    decl["target"] = std::move(target);
    declared["r0"] = std::move(decl);
    refs["declared"] = std::move(declared);
    json::Object tags;
    tags["tag_ids"] = json::strArray({QStringLiteral("t%1").arg(i % 50)});
    json::Object body;
    body["blocks"] = std::move(blockMap);
    json::Object doc;
    doc["meta"] = std::move(meta);
    doc["doc"] = std::move(body);
    doc["refs"] = std::move(refs);
    doc["tags"] = std::move(tags);
    return doc;
}

struct Corpus {
    QStringList ids;
    QHash<QString, json::Object> docs;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        for (int i = 0; i < kNotes; ++i) {
            const QString id = QStringLiteral("n%1").arg(i);
            out.ids << id;
            out.docs.insert(id, makeDoc(i, 6, 80));  // about 3 KB of text
        }
        return out;
    }();
    return c;
}

QCoro::Task<std::optional<json::Object>> load(std::shared_ptr<QHash<QString, json::Object>> docs, QString id) {
    auto it = docs->constFind(id);
    if (it == docs->constEnd()) co_return std::nullopt;
    co_return *it;
}
QCoro::Task<QStringList> listIds(QStringList ids) { co_return ids; }
QCoro::Task<std::optional<QByteArray>> noBlob(QString) { co_return std::nullopt; }
QCoro::Task<void> dropBlob(QString, QByteArray) { co_return; }

// The service bound to the corpus (plus extra documents), index built.
DerivedService& boundService(std::shared_ptr<QHash<QString, json::Object>> docs) {
    static DerivedService derived;
    DerivedService::Callbacks c;
    c.blobReader = noBlob;
    c.blobWriter = dropBlob;
    c.noteIdsLoader = [ids = docs->keys()] { return listIds(ids); };
    c.noteLoader = [docs](QString id) { return load(docs, id); };
    waitForTask(derived.init(c));
    waitForTask(derived.rebuildAll());
    return derived;
}

const SearchMap& searchMap() {
    static const SearchMap map = [] {
        DerivedService& derived = boundService(std::make_shared<QHash<QString, json::Object>>(corpus().docs));
        SearchMap out = derived.index().search;
        derived.reset();
        return out;
    }();
    return map;
}

const char* queryOf(const benchmark::State& state) { return state.range(0) == 0 ? "garden" : "zephyr"; }

void BM_Search(benchmark::State& state) {
    const SearchMap& map = searchMap();
    const QString query = QString::fromLatin1(queryOf(state));
    SearchIndexBuilder builder;
    std::size_t hits = 0;
    for (auto _ : state) {
        auto results = builder.search(map, query, 50);
        hits = results.size();
        benchmark::DoNotOptimize(results);
    }
    state.SetLabel(queryOf(state));
    state.counters["hits_returned"] = double(hits);
}
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference the search is held to: a case-sensitive substring scan of the same titles and texts.
void BM_BareScan(benchmark::State& state) {
    const SearchMap& map = searchMap();
    const QString query = QString::fromLatin1(queryOf(state));
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const auto& [id, entry] : map)
            if (entry.title().contains(query) || entry.plainText().contains(query)) ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(queryOf(state));
    state.counters["notes_hit"] = hits;
}
BENCHMARK(BM_BareScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One update of a 500-block note in an index of 10,000 notes (loader answers at once).
void BM_UpdateNote500Blocks(benchmark::State& state) {
    auto docs = std::make_shared<QHash<QString, json::Object>>(corpus().docs);
    docs->insert(QStringLiteral("big"), makeDoc(4242, 500, 12));
    DerivedService& derived = boundService(docs);
    for (auto _ : state) waitForTask(derived.updateNote(QStringLiteral("big")));
    derived.reset();
}
BENCHMARK(BM_UpdateNote500Blocks)->Unit(benchmark::kMillisecond)->Iterations(50);

// One note of 5,000 blocks in root order, a wiki link in every tenth: its index document
// (declared links) and its search entry, as a save of the note makes them.
void BM_IndexNote5000Blocks(benchmark::State& state) {
    json::Object doc = makeDoc(4242, int(state.range(0)), 12);
    json::Object& body = doc["doc"].as_object();
    json::Array root;
    for (auto& [id, block] : body["blocks"].as_object()) {
        root.emplace_back(id);
        if (root.size() % 10 != 0) continue;
        json::Object& content = block.as_object()["content"].as_object();
        json::Object data;
        data["target"] = "Plan";
        json::Object span;
        span["kind"] = "wiki";
        span["data"] = std::move(data);
        content["text"] = json::str(json::getString(content, "text") + QStringLiteral(" [[Plan]]"));
        content["spans"] = json::Array{std::move(span)};
    }
    body["root"] = std::move(root);
    SearchIndexBuilder search;
    for (auto _ : state) {
        const json::Object index = docconv::primaryJsonToIndexJson(QStringLiteral("big"), doc);
        const BlockList blocks = indexdoc::blocks(index);
        benchmark::DoNotOptimize(search.buildForNote(NoteSearchData{QStringLiteral("big"), 1, indexdoc::title(index), blocks}));
    }
}
BENCHMARK(BM_IndexNote5000Blocks)->Arg(5000)->Unit(benchmark::kMillisecond);

// A full rebuild of 10,000 notes, and the longest the event loop went without turning.
void BM_Rebuild(benchmark::State& state) {
    auto docs = std::make_shared<QHash<QString, json::Object>>(corpus().docs);
    DerivedService& derived = boundService(docs);
    double worstGapMs = 0;
    for (auto _ : state) {
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worstGapMs = std::max(worstGapMs, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        tick.start();
        waitForTask(derived.rebuildAll());
    }
    state.counters["max_gap_ms"] = worstGapMs;
    derived.reset();
}
BENCHMARK(BM_Rebuild)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// Timers and workers need a Qt application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
