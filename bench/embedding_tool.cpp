// embedding_tool: what a vault keeps of its embedding index and tag domains, read without
// changing anything.
//   --vault DIR --password-file FILE   print, as JSON, the sealed index's ids and dims, the
//                                      models of its meta, the plain vector files still
//                                      present and the stored tag domains
// Bad input: one error line on stderr and exit code 2.

#include "config/s.h"
#include "core/ai/embedding/embedding_store.h"
#include "core/ai/embedding/sealed_vector_file.h"
#include "core/tags/tag_domain.h"
#include "core/tags/tag_vault_files.h"
#include "services/store/enc_store.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/owned_coroutine.h"
#include "utils/wait_for.h"

#include "tool_main.h"
#include "tool_vault.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: embedding_tool --vault DIR --password-file FILE | --help\n"
    "  --vault DIR --password-file FILE\n"
    "      open the existing vault (password on FILE's first line) and print, as JSON:\n"
    "      \"index\": {\"present\", \"count\", \"dims\", \"ids\"} of the sealed vectors.bin.enc (\"error\"\n"
    "      when it does not open), \"models\": note id -> model from the index's meta,\n"
    "      \"plain_files\": plain vector files left in derived/emb (none once sealed),\n"
    "      \"domains\": the stored tag domains {\"id\", \"label\", \"labelEn\", \"source\", \"tagIds\"}.\n"
    "      Nothing in the vault is changed.\n";

const QString kMetaBlob = QStringLiteral("derived/emb/vectors.meta");

using bench::UsageError;

json::Object indexOf(const QString& folder, const QByteArray& key) {
    json::Object out;
    const QString path = QDir(folder).filePath(QString::fromLatin1(emb::EmbeddingStore::kSealedName));
    const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(path);
    out["present"] = bytes.has_value();
    if (!bytes) return out;
    try {
        const emb::Snapshot s = emb::decodeImage(emb::openSealed(key, *bytes));
        out["count"] = s.rows();
        out["dims"] = s.dims;
        out["ids"] = json::strArray(s.ids);
    } catch (const std::exception& e) {
        out["error"] = json::str(errorText(e).simplified());
    }
    return out;
}

json::Array plainFilesIn(const QString& folder) {
    json::Array out;
    for (const fileio::DirEntry& f : fileio::listDirNoFollow(folder))
        if (f.name == QLatin1String("vectors.bin") || f.name == QLatin1String("vectors.meta.json") ||
            f.name.endsWith(QLatin1String(".emb.json")) || (f.isDir && f.name == QLatin1String("_legacy")))
            out.emplace_back(json::str(f.name));
    return out;
}

json::Array domainsOf(const QString& vault) {
    TagDomainService service;
    waitForTask(service.loadForVault(std::make_shared<TagVaultFiles>(vault)));
    json::Array out;
    for (const TagDomain& d : service.domains()) {
        json::Object o;
        o["id"] = json::str(d.id);
        o["label"] = json::str(d.label);
        o["labelEn"] = json::str(d.labelEn);
        o["source"] = d.toJson().at("source");
        o["tagIds"] = json::strArray(d.tagIds);
        out.emplace_back(std::move(o));
    }
    return out;
}

int report(const QString& vault, const QString& passwordFile) {
    const std::shared_ptr<EncryptedRepo> repo = bench::openExistingRepo(vault, passwordFile);
    const std::optional<crypto::SecretKey>& dek = repo->vaultDek();
    const std::optional<crypto::SecretKey>& mk = repo->masterKey();
    if (!dek && !mk) throw StateError(QStringLiteral("the vault gave no key"));
    const QString folder = emb::EmbeddingStore::folderOf(vault);
    json::Object out;
    out["vault"] = json::str(QDir(vault).absolutePath());
    out["index"] = indexOf(folder, dek ? dek->bytes() : mk->bytes());
    json::Object models;
    if (const std::optional<QByteArray> meta = repo->readVaultBlob(kMetaBlob)) {
        const QJsonObject m = QJsonDocument::fromJson(*meta).object().value(QStringLiteral("models")).toObject();
        for (auto it = m.begin(); it != m.end(); ++it) models[it.key().toStdString()] = json::str(it.value().toString());
    }
    out["models"] = std::move(models);
    out["plain_files"] = plainFilesIn(folder);
    out["domains"] = domainsOf(vault);
    const QByteArray text = json::writeUtf8(out) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

int run(const QStringList& args) {
    if (args.isEmpty()) throw UsageError(QStringLiteral("missing --vault DIR --password-file FILE (try --help)"));
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QString vault, passwordFile;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a != QLatin1String("--vault") && a != QLatin1String("--password-file"))
            throw UsageError(QStringLiteral("unknown option %1 (try --help)").arg(a));
        if (i + 1 >= args.size()) throw UsageError(QStringLiteral("missing value for %1 (try --help)").arg(a));
        (a == QLatin1String("--vault") ? vault : passwordFile) = args[++i];
    }
    if (vault.isEmpty() || passwordFile.isEmpty())
        throw UsageError(QStringLiteral("needs --vault DIR --password-file FILE (try --help)"));
    return report(vault, passwordFile);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runTool<QCoreApplication>(argc, argv, "embedding_tool", run);
}
