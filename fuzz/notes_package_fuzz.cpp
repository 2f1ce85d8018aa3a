// A notes package imported into an open vault session, and a whole-vault archive unpacked, as the
// import reads them (the bounded ZIP reader, the index, each note's document or Markdown, its
// attachments). The first byte picks the door:
//   'p'  a package zipped here from parts: "NAME\nCONTENT" separated by NUL bytes
//   'z'  the rest as the raw bytes of a package file
//   'u'  parts as for 'p', zipped and unpacked as a whole-vault archive into a new folder
// A refused file is an ArchiveError (the user's message) or an AppError. Every note an import reports is in the vault's index and reads
// back as a document the vault accepts (or as text); the package file is never changed, and
// nothing is written outside the vault or the unpack's target folder.

#include "fuzz_support.h"

#include "models/primary_note_document.h"
#include "services/imports/notes_package.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>


using namespace skerrow;
using namespace skerrow::fuzz;
using namespace skerrow::imports;

namespace {

constexpr int kInputsPerVault = 200;

// Runs f; a refusal (an ArchiveError or an AppError) gives false.
template <typename F>
bool refusedOr(F&& f) {
    try {
        return tolerant(std::forward<F>(f));
    } catch (const ArchiveError&) {
        return false;
    }
}

QTemporaryDir& outside() {
    static QTemporaryDir dir;
    return dir;
}
QString packagePath() { return outside().path() + QStringLiteral("/in/package.qvn"); }

struct World {
    std::shared_ptr<VaultSession> session;
    QString vault;
    int inputs = 0;
};

World& world() {
    static World w;
    return w;
}

void openWorld() {
    World& w = world();
    closeSession(w.session);
    w.vault = freshVault();
    w.session = openSession(w.vault);
    w.inputs = 0;
}

// The listing of the folders beside the vault and the package (not their insides, which change).
QStringList around() {
    QStringList out;
    for (const QString& dir : {QFileInfo(world().vault).absolutePath(), outside().path()})
        out << QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return out;
}

void importPackage(const QByteArray& bytes) {
    putFile(packagePath(), bytes);
    const QByteArray packageBefore = treeDigest(QFileInfo(packagePath()).absolutePath());
    const QStringList aroundBefore = around();
    EncryptedRepo& store = world().session->store();
    PackageImportReport report;
    PackageLimits limits;
    limits.maxNoteBytes = 256 * 1024;  // small caps, so that notes and attachments beyond them show quickly
    limits.maxAttachmentBytes = 64 * 1024;
    limits.batchNotes = 3;
    const bool imported = refusedOr([&] { report = run(importNotesPackage(world().session, packagePath(), limits)); });
    settle();
    check(treeDigest(QFileInfo(packagePath()).absolutePath()) == packageBefore, "the package is not changed");
    check(around() == aroundBefore, "nothing is written beside the vault or the package");
    if (!imported) return;
    check(report.imported == report.newIds.size(), "the report counts the notes it names");
    for (const QString& id : report.newIds) {
        check(store.findRecord(id).has_value(), "an imported note is in the index");
        std::optional<json::Object> doc;
        const bool read = tolerant([&] { doc = run(store.readPrimaryJson(id)); });
        if (read && doc) {
            check(tolerant([&] { checkPrimaryDocumentAccepted(*doc); }), "an imported document is one the vault accepts");
        } else {
            check(tolerant([&] { run(store.readPlain(id)); }), "an imported note reads back");
        }
        for (const QString& name : store.listAttachmentNames(id)) {
            check(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QLatin1String("..") &&
                      name != QLatin1String("."),
                  "an attachment is named by one plain file name");
            check(tolerant([&] { run(store.readAttachment(id, name)); }), "an imported attachment reads back");
        }
    }
}

void unpack(const QByteArray& bytes) {
    putFile(packagePath(), bytes);
    const QString target = outside().path() + QStringLiteral("/unpacked");
    removePath(target);
    const QStringList aroundBefore = around();
    UnpackReport report;
    const bool done = refusedOr([&] { report = run(unpackVaultArchive(packagePath(), target, world().vault)); });
    QStringList aroundAfter = around();
    if (done) {
        check(aroundAfter.removeAll(QStringLiteral("unpacked")) == 1, "an unpacked archive is in its target folder");
        check(QFileInfo::exists(target + QStringLiteral("/mk.json")), "an unpacked vault has its key file at its top");
    }
    check(aroundAfter == aroundBefore, "nothing is written beside the target");
    removePath(target);
}

QByteArray packageIndex(const QList<QByteArray>& items, int version = 2) {
    return "{\"format_version\":" + QByteArray::number(version) + ",\"items\":[" + items.join(',') + "]}";
}

QByteArray item(const QByteArray& id, const QByteArray& title) {
    return "{\"id\":\"" + id + "\",\"title\":\"" + title +
           "\",\"created\":1600000000000,\"updated\":1600000001000,\"tags\":[\"a\"],\"pinned\":true}";
}

void writeSeeds(const QString& folder) {
    // The prepared vault's own notes, as documents and as Markdown, with its attachment.
    const std::shared_ptr<EncryptedRepo> store = makeStore(kPassword);
    if (!open(*store, freshVault())) fail("the prepared vault does not open");
    Parts fromVault;
    QList<QByteArray> items;
    for (const QString& id : prepared().noteIds) {
        std::optional<json::Object> doc;
        if (!tolerant([&] { doc = run(store->readPrimaryJson(id)); }) || !doc) continue;
        if (const std::optional<IndexRecord> r = store->findRecord(id)) items << json::writeUtf8(r->toJson());
        fromVault.emplace_back(QStringLiteral("notes/") + id + QStringLiteral(".json"), json::writeUtf8(*doc));
        for (const QString& name : store->listAttachmentNames(id)) {
            QByteArray bytes;
            if (tolerant([&] { bytes = run(store->readAttachment(id, name)); }))
                fromVault.emplace_back(QStringLiteral("notes/attachments/") + id + QLatin1Char('/') + name, bytes);
        }
    }
    fromVault.insert(fromVault.begin(), {QStringLiteral("index.partial.json"), packageIndex(items)});
    writeSeed(folder, 'p', framed(fromVault));
    writeSeed(folder, 'z', zipOf(fromVault));
    const QByteArray doc =
        R"({"format":"qvnote.primary","note_id":"src1","meta":{"title":"T src1"},"doc":{"root":["b1"],)"
        R"("blocks":{"b1":{"id":"b1","type":"paragraph","content":{"text":"the marmoset sleeps","spans":[]},"attrs":{}}}}})";
    writeSeed(folder, 'p',
              framed({{QStringLiteral("index.partial.json"), packageIndex({item("src1", "T src1"), item("src2", "T src2"), item("src1", "again"),
                                                                            item("gone", "no entries")})},
                      {QStringLiteral("notes/src1.json"), doc},
                      {QStringLiteral("notes/src2.md"), "---\ntitle: T src2\n---\n\n# body two\n\n- [ ] task"},
                      {QStringLiteral("notes/attachments/src1/pic.txt"), "picture"},
                      {QStringLiteral("notes/attachments/src1/sub/deep.bin"), "deep"},
                      {QStringLiteral("notes/attachments/src1/../../../escape.bin"), "evil"},
                      {QStringLiteral("notes/attachments/src2/..\\..\\win.bin"), "evil"}}));
    writeSeed(folder, 'p',
              framed({{QStringLiteral("index.partial.json"), packageIndex({item("old", "Old")}, 1)},
                      {QStringLiteral("notes/old.md.enc"), "sealed"},
                      {QStringLiteral("notes/old.json"), doc}}));
    writeSeed(folder, 'p', framed({{QStringLiteral("index.partial.json"), R"({"items":[7,null,{"id":""},{"id":"x","tags":{}}]})"},
                                   {QStringLiteral("notes/x.md"), "x"}}));
    writeSeed(folder, 'u',
              framed({{QStringLiteral("vault/mk.json"), "{}"},
                      {QStringLiteral("vault/notes/a.json.enc"), "{}"},
                      {QStringLiteral("vault/../escape"), "evil"},
                      {QStringLiteral("/abs/file"), "evil"},
                      {QStringLiteral("vault/C:/drive"), "evil"}}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    if (!outside().isValid()) fail("cannot create the package folder");
    openWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (++world().inputs > kInputsPerVault) openWorld();
    const QByteArray rest = bytesOf(data + 1, size - 1);
    switch (char(data[0])) {
    case 'p': importPackage(zipOf(partsOf(rest))); break;
    case 'z': importPackage(rest); break;
    case 'u': unpack(zipOf(partsOf(rest))); break;
    default: break;
    }
    return 0;
}
