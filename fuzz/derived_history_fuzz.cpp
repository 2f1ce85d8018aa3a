// The vault's derived index (the "derived_index" blob) and a note's history list
// ("history/<id>/meta.json.enc", and its timestamps). What reads is written and
// read back the same.

#include "fuzz_support.h"

#include "core/derived/derived_index.h"
#include "core/history/history_models.h"
#include "utils/json.h"

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

enum Mode : char { derived = 0, history = 1, timestamp = 2, modes = 3 };

void writeSeeds(const QString& folder) {
    writeSeed(folder, derived, QByteArrayLiteral("{}"));
    writeSeed(folder, derived,
              QByteArrayLiteral(
                  R"({"version":1,"built_at":1700000000000,"backlinks":{"t1":[{"note_id":"a","updated_at":5,)"
                  R"("target_note_id":"t1","target_block_id":"b","ref_id":"r","context":"see"}]},)"
                  R"("resources":{"r1":[{"note_id":"a","updated_at":5,"resource_id":"r1","resource_type":"image","block_id":"b"}]},)"
                  R"("tags":{"x":[{"note_id":"a","updated_at":5,"tag_id":"x","is_static":false,"confidence":0.5}]},)"
                  R"("search":{"a":{"note_id":"a","updated_at":5,"title":"T\u0130tle","plain_text":"Stra\u00dfe","headings":["H"]}}})"));
    writeSeed(folder, history,
              QByteArrayLiteral(
                  R"({"noteId":"n1","snapshots":[{"filename":"s1.json.enc","timestamp":"2025-03-01T09:30:00.000",)"
                  R"("contentHash":"sha256:00","size":10,"trigger":"manual","important":true,"manualSaveCount":2},)"
                  R"({"filename":"s0","timestamp":"2025-03-01T09:30:00.123456+02:00","contentHash":"","size":0,"trigger":"periodic"}],)"
                  R"("totalSize":10,"lastCleanup":"2025-02-01T00:00:00Z"})"));
    writeSeed(folder, timestamp, QByteArrayLiteral("2025-03-01T09:30:00.123456+02:00"));
    writeSeed(folder, timestamp, QByteArrayLiteral("1970-01-01T00:00:00"));
}

void derivedTrip(const json::Object& stored) {
    std::optional<DerivedIndex> read;
    if (!tolerant([&] { read.emplace(DerivedIndex::fromJson(stored)); })) return;
    read->stats();
    for (const auto& [target, links] : read->backlinks) {
        read->getBacklinksTo(target);
        for (const BacklinkIndexEntry& link : links) {
            read->getOutgoingLinksFrom(link.noteId);
            read->getTagsForNote(link.noteId);
        }
    }
    const json::Object written = read->toJson();
    const DerivedIndex again = DerivedIndex::fromJson(json::parseObject(json::write(written)));
    checkSame(json::write(written), json::write(again.toJson()), "the index reads back as written");
}

void historyTrip(const json::Object& stored) {
    std::optional<HistoryMeta> read;
    if (!tolerant([&] { read = HistoryMeta::fromJson(stored); })) return;
    const json::Object written = read->toJson();
    const HistoryMeta again = HistoryMeta::fromJson(json::parseObject(json::write(written)));
    checkSame(json::write(written), json::write(again.toJson()), "the history list reads back as written");
}

void timestampTrip(const QString& text) {
    QDateTime read;
    if (!tolerant([&] { read = parseHistoryTimestamp(text); })) return;
    const QString written = formatHistoryTimestamp(read);
    checkSame(written, formatHistoryTimestamp(parseHistoryTimestamp(written)), "a timestamp reads back as written");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QString text = textOf(bytesOf(data + 1, size - 1));
    const char mode = char(data[0] % modes);
    if (mode == timestamp) {
        timestampTrip(text);
        return 0;
    }
    json::Object stored;
    if (!tolerant([&] { stored = json::parseObject(text); })) return 0;
    if (mode == derived)
        derivedTrip(stored);
    else
        historyTrip(stored);
    return 0;
}
