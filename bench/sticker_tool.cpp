// sticker_tool: the user sticker library and a note's decorations from the command line.
//   --add FILE.png [--name NAME]   add a picture to this machine's library, print its item
//   --list                         print the library's items
//   --export OUT.zip               write the library's backup archive
//   --import IN.zip                read a backup archive into the library, print the report
//   --vault DIR --password-file FILE --decorations NOTE
//                                  print the note's decorations, those of its whiteboards, and for
//                                  each "sha256" whether the vault's decoration blob holds a
//                                  picture of that hash
//   --vault DIR --password-file FILE --put-blob FILE.png
//                                  store a picture as the vault's decoration blob, print its hash
//   --catalogue                    print a decoration of every built-in sticker, pack by pack
// Bad input: one error line on stderr and exit code 2.

#include "core/sticker/material_library_backup.h"
#include "core/sticker/material_library_service.h"
#include "core/sticker/sticker_catalogue.h"
#include "services/store/enc_store.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/owned_coroutine.h"
#include "utils/wait_for.h"

#include "tool_main.h"
#include "tool_vault.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: sticker_tool --add FILE.png [--name NAME] | --list | --export OUT.zip | --import IN.zip |\n"
    "                    --vault DIR --password-file FILE (--decorations NOTE | --put-blob FILE.png) |\n"
    "                    --catalogue | --help\n"
    "  --add FILE.png [--name NAME]  add a PNG to this machine's sticker library and print its item\n"
    "                                (an error token such as too_large or invalid_png fails with exit 2)\n"
    "  --list                        print the library's items, newest first, as JSON\n"
    "  --export OUT.zip              write the library's backup archive (0600, written atomically)\n"
    "  --import IN.zip               read a backup archive into the library and print its report\n"
    "  --vault DIR --password-file FILE --decorations NOTE\n"
    "                                open the vault (password on FILE's first line) and print the note's\n"
    "                                (id or exact title) \"decorations\" and its whiteboards'\n"
    "                                \"board_decorations\" with, per \"sha256\", whether the vault's\n"
    "                                decoration blob reads back bytes of that hash\n"
    "  --vault DIR --password-file FILE --put-blob FILE.png\n"
    "                                store the PNG as the vault's decoration blob named by its SHA-256\n"
    "                                (as a placed library sticker is copied) and print that hash\n"
    "  --catalogue                   print, as JSON, a decoration of every built-in sticker, stamp, tape and\n"
    "                                sticky note (pack by pack, ids \"catalogue-\" + sticker id)\n";

using bench::UsageError;

void print(const json::Value& v) { std::printf("%s\n", qPrintable(json::write(v))); }

MaterialLibraryService& library() {
    MaterialLibraryService& l = MaterialLibraryService::instance();
    if (!waitForTask(l.init())) throw StateError(QStringLiteral("the sticker library is unavailable (no credential store)"));
    return l;
}

QByteArray readInput(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    if (file.size() > limit) throw FormatError(QStringLiteral("%1 is too large").arg(path));
    return file.readAll();
}

int printDecorations(const QString& vault, const QString& passwordFile, const QString& noteName) {
    const std::shared_ptr<EncryptedRepo> repo = bench::openExistingRepo(vault, passwordFile);
    std::optional<IndexRecord> record;
    for (const IndexRecord& r : repo->records())
        if (r.id == noteName || (!record && r.title == noteName)) record = r;
    if (!record) throw UsageError(QStringLiteral("no note \"%1\" in %2").arg(noteName, vault));
    const std::optional<json::Object> primary = waitForTask(repo->readPrimaryJson(record->id, std::nullopt));
    json::Array decorations;
    const json::Object* meta = primary ? json::optObject(*primary, "meta") : nullptr;
    if (const json::Array* list = meta ? json::optArray(*meta, "decorations") : nullptr) decorations = *list;
    // The whiteboards' decorations, block by block as stored.
    json::Array boards;
    const json::Object* doc = primary ? json::optObject(*primary, "doc") : nullptr;
    if (const json::Object* blocks = doc ? json::optObject(*doc, "blocks") : nullptr)
        for (const auto& b : *blocks) {
            const json::Object* block = b.value().if_object();
            if (!block || json::optString(*block, "type").value_or(QString()) != QLatin1String("canvas")) continue;
            const json::Object* content = json::optObject(*block, "content");
            const json::Object* data = content ? json::optObject(*content, "canvas_data") : nullptr;
            if (const json::Array* list = data ? json::optArray(*data, "decorations") : nullptr)
                for (const json::Value& d : *list) boards.push_back(d);
        }
    json::Array blobs;
    json::Array all = decorations;
    for (const json::Value& d : boards) all.push_back(d);
    for (const json::Value& d : all) {
        const json::Object* extras = d.is_object() ? json::optObject(d.get_object(), "extras") : nullptr;
        const std::optional<QString> sha = extras ? json::optString(*extras, "sha256") : std::nullopt;
        if (!sha) continue;
        json::Object entry;
        entry["sha256"] = json::str(*sha);
        const std::optional<QByteArray> bytes = repo->readDecorationBlob(*sha);
        entry["present"] = bytes.has_value();
        entry["hash_matches"] = bytes && sha256Hex(*bytes) == *sha;
        blobs.emplace_back(std::move(entry));
    }
    json::Object out;
    out["note"] = json::str(record->id);
    out["decorations"] = std::move(decorations);
    out["board_decorations"] = std::move(boards);
    out["blobs"] = std::move(blobs);
    print(out);
    return 0;
}

int putBlob(const QString& vault, const QString& passwordFile, const QString& png) {
    const QByteArray bytes = readInput(png, MaterialLibraryService::kMaxPngBytes);
    if (!bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) throw UsageError(QStringLiteral("%1 is not a PNG").arg(png));
    const std::shared_ptr<EncryptedRepo> repo = bench::openExistingRepo(vault, passwordFile);
    const QString sha = sha256Hex(bytes);
    waitForTask(repo->writeDecorationBlob(sha, bytes));
    std::printf("%s\n", qPrintable(sha));
    return 0;
}

int printCatalogue() {
    json::Array out;
    for (const StickerPack& pack : buildBuiltInPacks())
        for (const StickerSpec& spec : pack.items) {
            Decoration d = buildDecorationFromSpec(spec);
            d.id = QStringLiteral("catalogue-") + spec.id;
            json::Object o = d.toJson();
            o["pack"] = json::str(pack.id);
            out.emplace_back(std::move(o));
        }
    print(out);
    return 0;
}

int run(const QStringList& args) {
    if (args.isEmpty()) throw UsageError(QStringLiteral("missing command (try --help)"));
    const QString command = args[0];
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The vault's options go in any order: whichever comes first, a missing one is named.
    static const QStringList vaultOptions{QStringLiteral("--vault"), QStringLiteral("--password-file"),
                                          QStringLiteral("--decorations"), QStringLiteral("--put-blob")};
    if (vaultOptions.contains(command)) {
        QString vault, passwordFile, note, blob;
        for (int i = 0; i < args.size(); i += 2) {
            const QString& a = args[i];
            if (!vaultOptions.contains(a)) throw UsageError(QStringLiteral("unknown option %1 beside --vault (try --help)").arg(a));
            if (i + 1 >= args.size()) throw UsageError(QStringLiteral("%1 needs a value (try --help)").arg(a));
            const QString& v = args[i + 1];
            if (a == QLatin1String("--vault"))
                vault = v;
            else if (a == QLatin1String("--password-file"))
                passwordFile = v;
            else if (a == QLatin1String("--decorations"))
                note = v;
            else
                blob = v;
        }
        if (!note.isEmpty() && !blob.isEmpty())
            throw UsageError(QStringLiteral("--decorations and --put-blob go one at a time"));
        const QString action = !note.isEmpty() ? QStringLiteral("--decorations") : !blob.isEmpty() ? QStringLiteral("--put-blob") : QString();
        if (vault.isEmpty())
            throw UsageError(QStringLiteral("%1 needs --vault DIR (try --help)").arg(action.isEmpty() ? command : action));
        if (passwordFile.isEmpty())
            throw UsageError(QStringLiteral("%1 needs --password-file FILE (try --help)").arg(action.isEmpty() ? QStringLiteral("--vault") : action));
        if (action.isEmpty())
            throw UsageError(QStringLiteral("--vault needs one of --decorations NOTE, --put-blob FILE.png (try --help)"));
        return note.isEmpty() ? putBlob(vault, passwordFile, blob) : printDecorations(vault, passwordFile, note);
    }
    if (command == QLatin1String("--name")) throw UsageError(QStringLiteral("--name goes after --add FILE.png (try --help)"));
    if (command == QLatin1String("--catalogue")) {
        if (args.size() != 1) throw UsageError(QStringLiteral("--catalogue takes no argument"));
        return printCatalogue();
    }
    if (command == QLatin1String("--add")) {
        if (args.size() != 2 && !(args.size() == 4 && args[2] == QLatin1String("--name")))
            throw UsageError(QStringLiteral("--add takes FILE.png [--name NAME] (try --help)"));
        const QByteArray bytes = readInput(args[1], MaterialLibraryService::kMaxPngBytes + 1);
        const std::optional<QString> name = args.size() == 4 ? std::optional<QString>(args[3]) : std::nullopt;
        const AddPngResult added = waitForTask(library().addPng(bytes, name));
        if (added.first) throw UsageError(QStringLiteral("the library refused %1: %2").arg(args[1], *added.first));
        print(added.second->toJson());
        return 0;
    }
    if (command == QLatin1String("--list")) {
        if (args.size() != 1) throw UsageError(QStringLiteral("--list takes no argument"));
        json::Array items;
        for (const MaterialLibraryItem& item : waitForTask(library().listItems())) items.emplace_back(item.toJson());
        print(items);
        return 0;
    }
    if (command == QLatin1String("--export")) {
        if (args.size() != 2) throw UsageError(QStringLiteral("--export takes OUT.zip"));
        const std::optional<QByteArray> zip = waitForTask(MaterialLibraryBackup(library()).exportZip());
        if (!zip) throw UsageError(QStringLiteral("the library is empty: nothing to export"));
        fileio::writeAtomicSync(args[1], *zip);
        std::printf("%lld bytes\n", static_cast<long long>(zip->size()));
        return 0;
    }
    if (command == QLatin1String("--import")) {
        if (args.size() != 2) throw UsageError(QStringLiteral("--import takes IN.zip"));
        if (QFileInfo(args[1]).size() > MaterialLibraryBackup::kMaxArchiveBytes)
            throw UsageError(QStringLiteral("%1 is larger than 2 GiB").arg(args[1]));
        const MaterialLibraryBackupReport report =
            waitForTask(MaterialLibraryBackup(library()).importZip(readInput(args[1], MaterialLibraryBackup::kMaxArchiveBytes)));
        std::printf("%s\n", qPrintable(report.toString()));
        return report.error ? 2 : 0;
    }
    throw UsageError(QStringLiteral("unknown command %1 (try --help)").arg(command));
}

}  // namespace

int main(int argc, char** argv) { return bench::runTool<QCoreApplication>(argc, argv, "sticker_tool", run); }
