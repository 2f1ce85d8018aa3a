// Tag inference over a generated vault (5,000 notes, 500 tags in topic
// families) and a tag renamed across 2,000 notes of a real encrypted vault.
#include "config/s.h"
#include "core/tags/tag_graph.h"
#include "services/session/note_tag_rewriter.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace skerrow;

namespace {

// 50 families of 10 tags: a broad family tag and nine narrower ones. A note
// takes one or two families, the broad tag mostly, and one to three narrow
// tags, so that narrow tags nest under broad ones as real vaults do.
NoteTagSets generatedNotes(int noteCount, int tagCount) {
    std::mt19937 rng(42);
    const int families = tagCount / 10;
    std::uniform_int_distribution<int> family(0, families - 1), narrow(1, 9), pick(0, 99);
    NoteTagSets notes;
    notes.reserve(std::size_t(noteCount));
    for (int n = 0; n < noteCount; ++n) {
        QStringList tags;
        const int f0 = family(rng);
        const int fams = pick(rng) < 30 ? 2 : 1;
        for (int k = 0; k < fams; ++k) {
            const int f = k == 0 ? f0 : family(rng);
            if (pick(rng) < 85) tags.push_back(QStringLiteral("t%1_0").arg(f));
            const int count = 1 + pick(rng) % 3;
            for (int j = 0; j < count; ++j) tags.push_back(QStringLiteral("t%1_%2").arg(f).arg(narrow(rng)));
        }
        tags.removeDuplicates();
        notes.push_back({QStringLiteral("note%1").arg(n), tags});
    }
    return notes;
}

TagGraph graphOf(int tagCount) {
    TagGraph g;
    for (int f = 0; f < tagCount / 10; ++f)
        for (int j = 0; j < 10; ++j) {
            const QString id = QStringLiteral("t%1_%2").arg(f).arg(j);
            g.addTag(TagNode::make(id, id));
        }
    return g;
}

void BM_Inference(benchmark::State& state) {
    const int notes = int(state.range(0));
    const int tags = int(state.range(1));
    const NoteTagSets data = generatedNotes(notes, tags);
    TagGraph g = graphOf(tags);
    qint64 now = 1'700'000'000'000;
    for (auto _ : state) {
        g.rebuildCounts(data);
        g.recomputeInference(now++);
    }
    state.counters["inferred_edges"] = g.pendingInferredCount();
    state.counters["pairs"] = g.inference().coCounts().size();
}
BENCHMARK(BM_Inference)->Args({5000, 500})->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A real vault with 2,000 notes tagged "old" in the index and in memory.
struct RenameVault {
    QTemporaryDir dir;
    std::shared_ptr<VaultSession> session;
    std::vector<std::unique_ptr<NoteEntry>> entries;
    QList<NoteEntry*> list;

    explicit RenameVault(int count) {
        S::load(QLocale(QStringLiteral("en")));
        auto repo = std::make_shared<EncryptedRepo>(
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("bench password"); },
            EncryptedRepo::fileAtomicWrite());
        waitForTask(repo->init(dir.filePath(QStringLiteral("vault"))));
        EncryptedRepo::MutatorList none;
        for (int i = 0; i < count; ++i) {
            IndexRecord r;
            r.id = QStringLiteral("n%1").arg(i);
            r.title = r.id;
            r.tags = {QStringLiteral("misc"), QStringLiteral("old")};
            repo->insertIndexRecord(r);
            NoteTags t;
            t.addUserTag(QStringLiteral("misc"));
            t.addUserTag(QStringLiteral("old"));
            NoteMetaOptions options;
            options.tagsV2 = t;
            entries.push_back(std::make_unique<NoteEntry>(QStringLiteral("notes/%1.md.enc").arg(r.id),
                                                          NoteMeta(r.id, false, NoteKind::note, 1, {}, options),
                                                          QString()));
            list.push_back(entries.back().get());
        }
        none.emplace_back(QStringLiteral("n0"), [](IndexRecord&) {});
        waitForTask(repo->batchUpdateMeta(none, true));  // saves the index once
        repo.reset();
        // The rename writes through the open vault's note door, as the program's does.
        VaultSession::Options open;
        open.vaultPath = dir.filePath(QStringLiteral("vault"));
        open.passwordPrompt = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("bench password"); };
        open.derivedIndex = VaultSession::DerivedIndexStart::off;
        session = waitForTask(VaultSession::open(std::move(open)));
    }
    ~RenameVault() {
        if (session) waitForTask(session->close());
    }
};

void BM_TagRename(benchmark::State& state) {
    RenameVault vault(int(state.range(0)));
    NoteTagRewriter rewriter(vault.session->notes());
    bool forward = true;
    int changed = 0;
    for (auto _ : state) {
        // Each round renames every note's tag and writes the encrypted index once.
        const auto result = forward ? waitForTask(rewriter.renameTagInNotes(QStringLiteral("old"), QStringLiteral("new"), vault.list))
                                    : waitForTask(rewriter.renameTagInNotes(QStringLiteral("new"), QStringLiteral("old"), vault.list));
        changed = result.renamed;
        forward = !forward;
    }
    state.counters["notes_changed"] = changed;
}
BENCHMARK(BM_TagRename)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

// The store's workers need a Qt application object before anything runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
