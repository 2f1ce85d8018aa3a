// "index.json.enc" as the store opens it: the SecretBox under the master key, the
// older plain form (JSON or its Base64) and the records inside, then every note
// the index lists read back and the index saved and read again.

#include "fuzz_support.h"

#include "utils/encoding.h"
#include "utils/json.h"

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

enum Mode : char { raw = 0, sealed = 1, olderBase64 = 2, modes = 3 };

QByteArray indexPlaintext() {
    return crypto::decryptBytesWithDek(prepared().masterKey,
                                       textOf(fileBytes(prepared().path + QStringLiteral("/index.json.enc"))));
}

void writeSeeds(const QString& folder) {
    const QByteArray plain = indexPlaintext();
    writeSeed(folder, raw, fileBytes(prepared().path + QStringLiteral("/index.json.enc")));
    writeSeed(folder, raw, plain);
    writeSeed(folder, sealed, plain);
    writeSeed(folder, sealed, QByteArrayLiteral(R"({"version":1,"items":[]})"));
    writeSeed(folder, olderBase64, plain);
    // The older plain form whose first wrapped key is damaged: the vault's other data proves the key.
    QByteArray damagedWrap = plain;
    const qsizetype ct = damagedWrap.indexOf("\"ct\":\"");
    if (ct >= 0) damagedWrap[ct + 8] = damagedWrap[ct + 8] == 'A' ? 'B' : 'A';
    writeSeed(folder, raw, damagedWrap);
    writeSeed(folder, raw, QByteArray());
    writeSeed(folder, sealed,
              QByteArrayLiteral(R"({"items":[{"id":"n1","title":"t","created":1.5,"updated":2,"tags":[1,null,true],)"
                                R"("aliases":null,"pinned":true,"due_date":3e3,"remind_at":-1,"task_status":"done"}]})"));
}

// Every record of the saved index, as the store writes it.
QList<json::Object> savedRecords(const QString& vault, const crypto::SecretKey& key) {
    const json::Object o = json::parseObject(
        crypto::decryptTextWithDek(key, textOf(fileBytes(vault + QStringLiteral("/index.json.enc")))));
    QList<json::Object> out;
    if (const json::Array* items = json::optArray(o, "items"))
        for (const json::Value& item : *items) out.push_back(IndexRecord::fromJson(item.as_object()).toJson());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char mode = char(data[0] % modes);
    const QByteArray body = bytesOf(data + 1, size - 1);
    QByteArray file = body;
    if (mode == sealed) file = crypto::encryptBytesWithDek(prepared().masterKey, body).toUtf8();
    if (mode == olderBase64) file = base64Encode(body).toUtf8();

    const QString vault = freshVault();
    putFile(vault + QStringLiteral("/index.json.enc"), file);
    {
        auto store = makeStore(kPassword);
        if (open(*store, vault)) {
            readEverything(*store);
            // What the store saves, it reads back the same.
            if (tolerant([&] { run(store->saveIndex()); })) {
                const QList<IndexRecord> records = store->records();
                const QList<json::Object> saved = savedRecords(vault, *store->masterKey());
                check(saved.size() == records.size(), "saved index keeps every record");
                for (qsizetype i = 0; i < records.size(); ++i)
                    check(saved[i] == records[i].toJson(), "saved record reads back the same");
            }
        }
    }
    settle();
    return 0;
}
