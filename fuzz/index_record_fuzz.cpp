// One index record, or a whole index object, read by IndexRecord::fromJson; a
// record that reads must be written (both ways the store writes it) and read
// back the same, number for number as the store reads its index.

#include "fuzz_support.h"

#include "services/store/index_proof_reader.h"
#include "utils/json.h"

#include <string>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

void writeSeeds(const QString& folder) {
    const QByteArray plain = crypto::decryptBytesWithDek(
        prepared().masterKey, textOf(fileBytes(prepared().path + QStringLiteral("/index.json.enc"))));
    writeSeed(folder, plain);
    const json::Object index = json::parseObject(textOf(plain));
    for (const json::Value& item : index.at("items").as_array()) writeSeed(folder, json::writeUtf8(item));
    writeSeed(folder, QByteArrayLiteral(R"({"id":"n1","title":"t","created":1.5,"updated":2,"tags":[1,null,true,2.5],)"
                                        R"("aliases":[{"a":1}],"np_hint":"","has_np":1,"wraps":{"x":{"y":[1e300]}},)"
                                        R"("recurring_pattern":"weekly","reminder_minutes":15.9,"title_updated":9})"));
}

void roundTrip(const json::Object& o) {
    IndexRecord r;
    if (!tolerant([&] { r = IndexRecord::fromJson(o); })) return;
    // The two writers agree.
    const json::Object built = r.toJson();
    std::string text;
    r.appendJson(text);
    check(json::writeUtf8(built) == QByteArray::fromStdString(text), "appendJson writes the text toJson gives");
    // Written and read again, the record is stable.
    const IndexRecord again = IndexRecord::fromJson(json::parseObject(QString::fromStdString(text)));
    // The whole-text parse may read a fraction of the wraps a step or more off: they are
    // compared below, as the store reads them.
    json::Object againJson = again.toJson(), builtJson = built;
    againJson.erase("wraps");
    builtJson.erase("wraps");
    check(sameJson(againJson, builtJson), "record reads back the same");
    // Read as the store reads its index (under an id it keeps), the record is the one written,
    // number for number.
    IndexRecord kept = r;
    kept.id = QStringLiteral("n1");
    std::string file = "{\"items\":[";
    kept.appendJson(file);
    file += "]}";
    QList<IndexRecord> back;
    const QByteArray bytes = QByteArray::fromStdString(file);
    if (!tolerant([&] { encstore::readIndexRecordsStreaming(bytes, QStringLiteral("fuzz"), &back); })) {
        // Inside an index the record is two levels deeper: past the depth limit, the parser
        // refuses that text too.
        check(!tolerant([&] { json::parseUtf8(bytes); }), "the store refuses only what the parser refuses");
        return;
    }
    check(back.size() == 1, "the store reads the record it wrote");
    checkSame(QString::fromUtf8(json::writeUtf8(kept.toJson())), QString::fromUtf8(json::writeUtf8(back.front().toJson())),
              "the store reads back the record it wrote");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    json::Object o;
    if (!tolerant([&] { o = json::parseObject(textOf(bytesOf(data, size))); })) return 0;
    roundTrip(o);
    const json::Array* items = nullptr;
    tolerant([&] { items = json::optArray(o, "items"); });
    if (items)
        for (const json::Value& item : *items)
            if (item.is_object()) roundTrip(item.get_object());
    return 0;
}
