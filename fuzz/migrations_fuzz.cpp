// The opening's migrations: the marker ".keyguard/migrations.json", plain derived
// files turned into vault blobs, vault blobs under the master key moved to the
// vault DEK, decoration blobs moved to the master key, and older backups at the
// vault root moved into ".keyguard". What a migration moves must read back whole.

#include "fuzz_support.h"

#include "utils/encoding.h"
#include <QFileInfo>
#include "utils/json.h"

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

enum Target : char {
    marker = 0,         // ".keyguard/migrations.json"
    derivedPlain,       // "derived/ai_topic_cache.json", before its encryption
    blobRaw,            // "derived_index.enc.json" as it is
    blobUnderMk,        // "derived_index.enc.json", the body sealed under the master key
    decorationUnderDek, // a decoration blob named after the body's hash, sealed under the vault DEK
    decorationRaw,      // the prepared decoration blob's file replaced
    oldBackup,          // "mk.json.bak.<first line>" at the vault root, the rest its content
    targets
};

// The marker without the steps that the target wants to run again.
void dropMarkerSteps(const QString& vault, std::initializer_list<const char*> steps) {
    const QString path = vault + QStringLiteral("/.keyguard/migrations.json");
    json::Object o = json::parseObject(textOf(fileBytes(path)));
    for (const char* step : steps) o.erase(step);
    putFile(path, json::writeUtf8(o));
}

void writeSeeds(const QString& folder) {
    writeSeed(folder, marker, fileBytes(prepared().path + QStringLiteral("/.keyguard/migrations.json")));
    writeSeed(folder, marker, QByteArrayLiteral(R"({"derived_encryption_v1":1,"derived_encryption_v2":"true"})"));
    writeSeed(folder, derivedPlain, QByteArrayLiteral(R"({"topics":["a","b"],"at":1})"));
    writeSeed(folder, blobRaw, fileBytes(prepared().path + QStringLiteral("/derived_index.enc.json")));
    writeSeed(folder, blobUnderMk, QByteArrayLiteral(R"({"terms":{"x":[1,2]}})"));
    writeSeed(folder, decorationUnderDek, prepared().decorationBytes);
    writeSeed(folder, decorationRaw,
              fileBytes(prepared().path + QStringLiteral("/decoration_blobs/") + prepared().decorationHash +
                        QStringLiteral(".png.enc.json")));
    writeSeed(folder, oldBackup, QByteArrayLiteral("20240101-000000\n") + fileBytes(prepared().path + QStringLiteral("/mk.json")));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char target = char(data[0] % targets);
    const QByteArray body = bytesOf(data + 1, size - 1);

    const QString vault = freshVault();
    const QString derivedPath = vault + QStringLiteral("/derived/ai_topic_cache.json");
    const QString decorationName = sha256Hex(body);
    switch (target) {
    case marker: putFile(vault + QStringLiteral("/.keyguard/migrations.json"), body); break;
    case derivedPlain:
        dropMarkerSteps(vault, {"derived_encryption_v1"});
        putFile(derivedPath, body);
        break;
    case blobRaw:
        dropMarkerSteps(vault, {"derived_encryption_v2"});
        putFile(vault + QStringLiteral("/derived_index.enc.json"), body);
        break;
    case blobUnderMk:
        dropMarkerSteps(vault, {"derived_encryption_v2"});
        putFile(vault + QStringLiteral("/derived_index.enc.json"),
                crypto::encryptBytesWithDek(prepared().masterKey, body).toUtf8());
        break;
    case decorationUnderDek:
        putFile(vault + QStringLiteral("/decoration_blobs/") + decorationName + QStringLiteral(".png.enc.json"),
                crypto::encryptBytesWithDek(prepared().vaultDek, body).toUtf8());
        break;
    case decorationRaw:
        putFile(vault + QStringLiteral("/decoration_blobs/") + prepared().decorationHash + QStringLiteral(".png.enc.json"),
                body);
        break;
    case oldBackup: {
        const qsizetype nl = body.indexOf('\n');
        QString suffix = textOf(nl < 0 ? body : body.left(nl));
        suffix = suffix.remove(QLatin1Char('/')).remove(QChar(0)).left(64);
        putFile(vault + QStringLiteral("/mk.json.bak.") + suffix, nl < 0 ? QByteArray() : body.mid(nl + 1));
        break;
    }
    default: break;
    }

    {
        auto store = makeStore(kPassword);
        if (open(*store, vault)) {
            readEverything(*store);
            std::optional<QByteArray> blob;
            switch (target) {
            case derivedPlain:
                // Moved only when it is JSON; then it reads back whole and the plain file is gone.
                if (!QFileInfo::exists(derivedPath)) {
                    blob = store->readVaultBlob(QStringLiteral("derived/ai_topic_cache"));
                    check(blob && *blob == body, "a migrated derived file reads back whole");
                }
                break;
            case blobUnderMk:
                blob = store->readVaultBlob(QStringLiteral("derived_index"));
                check(blob && *blob == body, "a vault blob under the master key reads back after its migration");
                break;
            case decorationUnderDek:
                blob = store->readDecorationBlob(decorationName);
                check(blob && *blob == body, "a decoration blob reads back after its migration");
                break;
            default: break;
            }
        }
    }
    settle();
    return 0;
}
