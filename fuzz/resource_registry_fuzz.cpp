// "resource_registry_v1.json", the plain record of a vault's attachments: loaded,
// asked every question the store asks, and saved and loaded again unchanged.

#include "fuzz_support.h"

#include "services/store/resource_registry.h"
#include "utils/encoding.h"

#include <QDir>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

QCoro::Task<void> keepText(std::shared_ptr<QString> out, QString text) {
    *out = text;
    co_return;
}

void writeSeeds(const QString& folder) {
    writeSeed(folder, fileBytes(prepared().path + QLatin1Char('/') + ResourceRegistryV1::kFileName));
    writeSeed(folder, QByteArrayLiteral(
                          R"({"version":1,"resources":{"a.png":{"resource_id":"a.png","storage_relpath":"notes/attachments/n/a.png.enc",)"
                          R"("sha256":"00","note_refs":["n",1],"byte_size":3,"width":2,"height":1},)"
                          R"("b.png":{"storage_relpath":"../../outside/b.png.enc","sha256":"00","note_refs":["n"]}}})"));
}

// Loads the registry, asks it every question the store asks, saves it and loads the text again.
void exercise(const ResourceRegistryV1::Writer& writer, const QString& file, const QString& vault, const QString& text) {
    const QString noteFolder = vault + QStringLiteral("/notes/attachments/") + prepared().noteIds.first();
    const QString stored = noteFolder + QLatin1Char('/') + prepared().attachmentName + QStringLiteral(".enc");
    ResourceRegistryV1 registry(writer, file, vault);
    registry.load();
    const QStringList ids = registry.resourceIds();
    for (const QString& id : ids) {
        const std::optional<ResourceEntryV1> e = registry.entry(id);
        check(e.has_value(), "every listed id has an entry");
        const QString abs = QDir::cleanPath(vault + QLatin1Char('/') + e->storageRelpath);
        const QString sha = e->sha256.value_or(QString());
        registry.resourceIdsStoredAt(abs);
        registry.resourceIdsWithSha256InFolderOf(stored, sha);
        registry.findReusableResourceIdBySha256InNote(id, prepared().noteIds.first(), sha, stored);
        registry.canSkipAttachmentWriteBySha256(e->byteSize, prepared().noteIds.first(), id, sha, abs);
    }

    // Touched, so that there is something to save; saved and loaded again, the registry is the same.
    if (!ids.isEmpty()) registry.touch(prepared().noteIds.first(), ids.first());
    run(registry.flush());
    if (!ids.isEmpty()) {
        putFile(file, text.toUtf8());
        ResourceRegistryV1 again(writer, file, vault);
        check(again.resourceIds() == registry.resourceIds(), "saved registry keeps its ids in order");
        for (const QString& id : ids) check(again.entry(id) == registry.entry(id), "saved entry reads back the same");
    }

    registry.forgetNote(prepared().noteIds.first(), noteFolder);
    run(registry.flush());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString vault = freshVault();
    const QString file = vault + QLatin1Char('/') + ResourceRegistryV1::kFileName;
    putFile(file, bytesOf(data, size));

    auto text = std::make_shared<QString>();
    auto writer = [text](QString, QString t) { return keepText(text, t); };
    exercise(writer, file, vault, *text);
    settle();
    return 0;
}

