// The round and edit commands of sync_tool: one sync round of a vault as the program runs it,
// and one block edit as a user's typing would land, so that two devices can be driven from the
// command line. Each process is one device: its device id lives in its own app-data folder
// (XDG_DATA_HOME), so two profiles are two devices.
//   round --vault DIR --password-file F (--webdav URL --user U --server-password-file F2
//         [--pin SHA256] | --folder DIR) [--vault-id ID] [--confirm-cloud-deletions]
//     With --webdav the vaults live where the program keeps them: "FernVaults/<vault id>" under
//     URL (the address the program's settings hold); --folder DIR holds "<vault id>" itself.
//     The vault id is the vault's own (".sync/active_vault_id", ".keyguard/vault_id", the
//     SHA-256 of "mk.json") unless --vault-id names one. A folder without "mk.json" joins the
//     store's vault: the one the store holds, or the one --vault-id names; its "mk.json" is
//     fetched first and the round is the pull-only first round.
//     --hold-index-write FILE (for tests of two rounds at once): before its first remote index
//     write the round makes FILE.waiting and waits until FILE exists.
//     Prints the round's lines as it reports them (its failures as "error: ..."), then
//     "outcome: completed" or "outcome: skipped: <reason>", then "conflicts.json: " and the
//     file's text (or "none"). Exit 0 completed, 1 failed, 2 bad input, 3 wrong password,
//     4 skipped.
//   edit --vault DIR --password-file F --note ID --block N --text T
//     Sets the text of the note's root block N (the first is 0) through the note catalogue,
//     so the save takes the note's write path, its history checkpoint and its index record.
//   history --vault DIR --password-file F --note ID
//     The note's history snapshots, newest first: "snapshot", file name, trigger, "important"
//     or "-", and the texts of its root blocks joined by " | ".

#include "bench_password.h"
#include "config/preferences.h"
#include "config/s.h"
#include "core/history/note_history_service.h"
#include "core/sync/local_folder_sync_adapter.h"
#include "core/sync/sync_client_builders.h"
#include "core/sync/sync_round_outcome.h"
#include "core/sync/vault_identity.h"
#include "core/sync/vault_meta_sync.h"
#include "core/sync/vault_sync_service.h"
#include "core/sync/webdav_client.h"
#include "core/sync/webdav_sync_adapter.h"
#include "services/session/note_catalogue.h"
#include "services/session/note_history_hooks.h"
#include "services/session/session_sync_hooks.h"
#include "services/session/vault_session.h"
#include "services/store/sync_crypto.h"
#include "services/store/tag_file_merge.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"
#include "utils/owned_coroutine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <memory>

#include <qcoro/qcorotimer.h>

namespace skerrow::synctool {

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitWrongPassword = 3;
constexpr int kExitSkipped = 4;

struct Bad {
    QString message;
};

struct Args {
    QMap<QString, QString> values;
    QSet<QString> flags;
    bool has(const char* name) const { return values.contains(QLatin1String(name)); }
    QString value(const char* name) const { return values.value(QLatin1String(name)); }
};

Args parse(const QStringList& args, const QStringList& valued, const QStringList& flags) {
    Args a;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (valued.contains(args[i])) {
            if (i + 1 >= args.size()) throw Bad{args[i] + QStringLiteral(" needs a value")};
            a.values.insert(args[i], args[i + 1]);
            ++i;
        } else if (flags.contains(args[i])) {
            a.flags.insert(args[i]);
        } else {
            throw Bad{QStringLiteral("unknown argument ") + args[i]};
        }
    }
    return a;
}

void require(const Args& a, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (!a.has(n)) throw Bad{QLatin1String(n) + QStringLiteral(" is required")};
}

QString password(const QString& file) {
    QString problem;
    const std::optional<QString> pw = bench::readPasswordFile(file, problem);
    if (!pw) throw Bad{problem};
    return *pw;
}

void say(const char* kind, const QString& text) {
    std::printf("%s: %s\n", kind, text.toUtf8().constData());
    std::fflush(stdout);
}

// A line of the round as it reported it ("↑ notes/...", "[Safety valve] ...").
void roundLine(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

void fail(const QString& text) { std::fprintf(stderr, "sync_tool: %s\n", text.simplified().toUtf8().constData()); }

bool safeVaultId(const QString& id) {
    return !id.isEmpty() && id != u'.' && id != QLatin1String("..") && !id.contains(u'/') && !id.contains(u'\\');
}

struct Store {
    std::shared_ptr<SyncClient> client;
    std::shared_ptr<WebDavClient> dav;  // the WebDAV store's client, for listing its root
    QString folder;                     // the local-folder store's root
};

Store makeStore(const Args& a) {
    if (a.has("--webdav") == a.has("--folder")) throw Bad{QStringLiteral("give --webdav URL or --folder DIR")};
    Store s;
    if (a.has("--webdav")) {
        const QString url = a.value("--webdav");
        const QString scheme = QUrl(url).scheme().toLower();
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || QUrl(url).host().isEmpty())
            throw Bad{QStringLiteral("not an http or https address: ") + url};
        if (!a.has("--user") || !a.has("--server-password-file"))
            throw Bad{QStringLiteral("--webdav needs --user and --server-password-file")};
        const QString serverPassword = password(a.value("--server-password-file"));
        // The program's layout: the vaults in "FernVaults/" under the address, made first.
        {
            WebDavClient probe(SyncStoreBuilder::normalizeBaseUrl(url), a.value("--user"), serverPassword, a.has("--pin"),
                               a.value("--pin"));
            try {
                waitForTask(probe.ensureDir(SyncStoreBuilder::kVaultRoot.chopped(1)));
            } catch (const std::exception&) {
                // A refusal here shows up as the round's own failure, with its reason.
            }
            probe.close();
        }
        s.dav = std::make_shared<WebDavClient>(SyncStoreBuilder::vaultCollectionUrl(url), a.value("--user"),
                                               serverPassword, a.has("--pin"), a.value("--pin"));
        s.client = std::make_shared<WebDavSyncAdapter>(s.dav);
    } else {
        if (a.has("--user") || a.has("--server-password-file") || a.has("--pin"))
            throw Bad{QStringLiteral("--user, --server-password-file and --pin go with --webdav")};
        s.folder = a.value("--folder");
        if (!QFileInfo(s.folder).isDir()) throw Bad{QStringLiteral("not a folder: ") + s.folder};
        s.client = std::make_shared<LocalFolderSyncAdapter>(s.folder);
    }
    return s;
}

// The store, with its first index write held until a file appears: a test lets another
// device's round write the index meanwhile, so this round meets a changed index.
class HeldIndexWrite final : public SyncClient {
public:
    HeldIndexWrite(std::shared_ptr<SyncClient> inner, QString gate)
        : inner_(std::move(inner)), gate_(std::move(gate)) {}
    QCoro::Task<RemoteIndexRead> readIndexJsonWithMeta(QString v) override { return inner_->readIndexJsonWithMeta(v); }
    QCoro::Task<void> downloadFile(QString v, QString p, QString t) override { return inner_->downloadFile(v, p, t); }
    QCoro::Task<void> downloadFileUpTo(QString v, QString p, QString t, qint64 max) override {
        return inner_->downloadFileUpTo(v, p, t, max);
    }
    QCoro::Task<std::optional<QString>> checkActiveSyncSession(QString v) override {
        return inner_->checkActiveSyncSession(v);
    }
    QCoro::Task<void> beginSyncSession(QString v, QString d) override { return inner_->beginSyncSession(v, d); }
    QCoro::Task<QStringList> listRemoteFiles(QString v, QString f) override { return inner_->listRemoteFiles(v, f); }
    QCoro::Task<void> uploadFile(QString v, QString p, QString l) override { return inner_->uploadFile(v, p, l); }
    QCoro::Task<void> deleteRemoteFile(QString v, QString p) override { return inner_->deleteRemoteFile(v, p); }
    QCoro::Task<void> writeIndexJson(QString v, QString text, std::optional<QString> tag) override {
        if (!held_) {
            held_ = true;
            fileio::writeAtomicSync(gate_ + QStringLiteral(".waiting"), QByteArray());
            while (!QFileInfo::exists(gate_)) co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        }
        co_await inner_->writeIndexJson(v, text, tag);
    }
    bool tellsOwnIndexEtag() const override { return inner_->tellsOwnIndexEtag(); }
    QCoro::Task<std::optional<QString>> indexEtagAfterOwnWrite(QString v) override {
        return inner_->indexEtagAfterOwnWrite(v);
    }
    QCoro::Task<std::optional<QString>> readVaultMeta(QString v) override { return inner_->readVaultMeta(v); }
    QCoro::Task<void> writeVaultMeta(QString v, QString t) override { return inner_->writeVaultMeta(v, t); }
    QCoro::Task<bool> remoteFileExists(QString v, QString f) override { return inner_->remoteFileExists(v, f); }
    QCoro::Task<void> endSyncSession(QString v) override { return inner_->endSyncSession(v); }

private:
    std::shared_ptr<SyncClient> inner_;
    QString gate_;
    bool held_ = false;
};

// The vaults the store holds: its top folders with a "mk.json".
QStringList storeVaults(Store& s) {
    QStringList names;
    if (s.dav) {
        for (QString n : waitForTask(s.dav->listDirectory(QString(), true)))
            if (n.endsWith(u'/')) names << n.chopped(1);
    } else {
        names = QDir(s.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QStringList vaults;
    for (const QString& n : names)
        if (safeVaultId(n) && waitForTask(s.client->remoteFileExists(n, QStringLiteral("mk.json")))) vaults << n;
    return vaults;
}

QString sha256OfFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

// Whether the folder holds nothing a vault would (it may hold the sync tool's own state).
bool holdsNoVault(const QString& dir) {
    for (const QString& n : QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (n != QLatin1String(".sync")) return false;
    return true;
}

std::shared_ptr<VaultSession> openSession(const QString& vault, const QString& pw) {
    VaultSession::Options open;
    open.vaultPath = vault;
    open.passwordPrompt = [pw](QString text) { return bench::answerWith(pw, text); };
    open.derivedIndex = VaultSession::DerivedIndexStart::off;
    return waitForTask(VaultSession::open(std::move(open)));
}

json::Object* objectAt(json::Object& o, std::string_view key) {
    json::Value* v = o.if_contains(key);
    return v && v->is_object() ? &v->get_object() : nullptr;
}

// The block the root entry names, in a block map by id or a list of blocks with ids.
json::Object* blockNamed(json::Value& blocks, const json::Value& id) {
    if (!id.is_string()) return nullptr;
    if (blocks.is_object()) {
        json::Value* b = blocks.get_object().if_contains(id.get_string());
        return b && b->is_object() ? &b->get_object() : nullptr;
    }
    if (blocks.is_array())
        for (json::Value& b : blocks.get_array())
            if (b.is_object() && b.get_object().if_contains("id") && b.get_object().at("id") == id)
                return &b.get_object();
    return nullptr;
}

bool wrongPassword(const std::exception& e) { return errorCode(e) == ErrorCode::wrongPassword; }

int runRoundChecked(const QStringList& args) {
    const Args a = parse(args,
                         {"--vault", "--password-file", "--webdav", "--user", "--server-password-file", "--pin",
                          "--folder", "--vault-id", "--hold-index-write", "--lang"},
                         {"--confirm-cloud-deletions"});
    require(a, {"--vault", "--password-file"});
    // The round's lines in the user's language, as the program writes them.
    if (a.has("--lang")) {
        const QString lang = a.value("--lang");
        if (lang != u"en" && lang != u"zh") throw Bad{QStringLiteral("--lang is en or zh: ") + lang};
        S::load(QLocale(lang == u"zh" ? QLocale::Chinese : QLocale::English));
    }
    const QString vault = QDir(a.value("--vault")).absolutePath();
    if (!QFileInfo(vault).isDir()) throw Bad{QStringLiteral("not a folder: ") + a.value("--vault")};
    const QString pw = password(a.value("--password-file"));
    Store store = makeStore(a);
    const bool hasKeyFile = QFileInfo::exists(vault + QStringLiteral("/mk.json"));
    if (!hasKeyFile && !holdsNoVault(vault))
        throw Bad{QStringLiteral("not a vault (no mk.json) and not empty: ") + vault};

    QString vaultId = a.value("--vault-id");
    if (a.has("--vault-id") && !safeVaultId(vaultId)) throw Bad{QStringLiteral("not a vault id: ") + vaultId};
    if (vaultId.isEmpty()) vaultId = vaultFingerprint(vault);
    if (vaultId.isEmpty()) {
        const QStringList vaults = storeVaults(store);
        if (vaults.size() != 1)
            throw Bad{QStringLiteral("the store holds %1 vaults; name one with --vault-id").arg(vaults.size())};
        vaultId = vaults.first();
    }
    if (!safeVaultId(vaultId)) throw Bad{QStringLiteral("not a vault id: ") + vaultId};
    if (!hasKeyFile) {
        // Joining: the vault's key file comes first, so the session opens under the same key.
        if (!waitForTask(store.client->remoteFileExists(vaultId, QStringLiteral("mk.json"))))
            throw Bad{QStringLiteral("the store's vault %1 has no mk.json").arg(vaultId)};
        const bool hadSyncDir = QFileInfo::exists(vault + QStringLiteral("/.sync"));
        const QString keyFile = vault + QStringLiteral("/mk.json");
        waitForTask(store.client->downloadFile(vaultId, QStringLiteral("mk.json"), keyFile));
        // A password the key file takes is not yet the vault's: opened under a wrong one, the
        // folder would start an index of its own under another key. The cloud tells, as the
        // cloud wizard's link checks it.
        const CloudPasswordCheck checked = waitForTask(checkCloudVaultPassword(
            store.client, std::make_shared<const StoreSyncCrypto>(), vaultId,
            QString::fromUtf8(fileio::readAll(keyFile)), pw));
        std::optional<QString> mismatch;
        if (checked.verdict == CloudPasswordCheck::wrong)
            mismatch = QStringLiteral("wrong password: it does not open the store's vault ") + vaultId;
        else if (checked.verdict == CloudPasswordCheck::unchecked)
            mismatch = QStringLiteral("the password could not be checked: ") + checked.failure;
        if (mismatch) {
            QFile::remove(keyFile);
            if (!hadSyncDir) QDir(vault).rmdir(QStringLiteral(".sync"));
            fail(*mismatch);
            return kExitWrongPassword;
        }
        // The folder belongs to that vault from now on, even if this round does not complete.
        fileio::ensureDir(vault + QStringLiteral("/.sync"));
        fileio::writeAtomicSync(vault + QStringLiteral("/.sync/active_vault_id"), vaultId.toUtf8());
        roundLine(QStringLiteral("[sync_tool] joining the store's vault ") + vaultId);
    }

    std::shared_ptr<VaultSession> session;
    auto hooks = std::make_shared<SessionSyncHooks>([&session] { return session; });
    auto codec = std::make_shared<EncryptedIndexCodec>(EncryptedIndexCodec::withMkJson(
        std::shared_ptr<const SyncCrypto>(hooks, &hooks->crypto()),
        [pw](QString text) { return bench::answerWith(pw, text); }, [hooks] { return hooks->masterKey(); }, vault));

    VaultSyncInputs in;
    in.client = store.client;
    if (a.has("--hold-index-write"))
        in.client = std::make_shared<HeldIndexWrite>(store.client, QDir(a.value("--hold-index-write")).absolutePath());
    in.codec = codec;
    in.deviceId = Preferences().syncDeviceId();
    in.exportIndexItems = [hooks] { return hooks->exportIndexItems(); };
    in.isEncrypted = true;  // a vault with mk.json: its index is sealed, or will be when it opens
    in.mkFingerprint = ownedCoroutine([vault]() -> QCoro::Task<QString> {
        co_return sha256OfFile(vault + QStringLiteral("/mk.json"));
    });
    in.mergeIndex = [hooks](json::Array items) { return hooks->mergeIndexBack(std::move(items)); };
    in.onLog = [](QString line) { roundLine(line); };
    in.onError = [](QString line) { say("error", line); };
    // A changed key file is adopted in the program, which asks for the new password.
    in.onMkJsonChanged = [](QString) -> QCoro::Task<bool> {
        roundLine(
            QStringLiteral("[sync_tool] the cloud's mk.json differs from this vault's; open the vault in the program"));
        co_return false;
    };
    in.preSyncFlush = [hooks] { return hooks->preSyncFlush(); };
    in.vaultId = vaultId;
    in.vaultDir = vault;
    // Built before the session opens: opening makes an empty index, which would hide that this
    // folder is joining and must take the pull-only first round.
    VaultSyncService engine(std::move(in));

    try {
        session = openSession(vault, pw);
    } catch (const std::exception& e) {
        if (wrongPassword(e)) {
            fail(QStringLiteral("wrong password"));
            return kExitWrongPassword;
        }
        fail(QStringLiteral("cannot open the vault: ") + errorText(e));
        return kExitFailed;
    }

    SyncRoundHooks roundHooks;
    roundHooks.blockMerge = [hooks](QString p, QString local, QString remote, std::optional<QString> base) {
        return hooks->blockMerge(std::move(p), std::move(local), std::move(remote), std::move(base));
    };
    // The engine's own store (it may see the store through the vault key): the merge fetches and
    // sends the tag file as the round's transfers do.
    TagFileMergeContext tags{vault, vaultId, engine.inputs().client.get(), [](const QString& l) { roundLine(l); },
                             [](const QString& l) { say("error", l); }};
    roundHooks.filesReplaced = [hooks](QStringList paths) { return hooks->filesReplaced(std::move(paths)); };
    roundHooks.tagFileMerge = [hooks, tags](QString p, QString local) {
        return hooks->tagFileMerge(tags, std::move(p), std::move(local));
    };
    roundHooks.noteDoor = hooks->noteDoor();
    engine.setRoundHooks(std::move(roundHooks));
    if (a.flags.contains(QStringLiteral("--confirm-cloud-deletions"))) engine.confirmCloudDeletionsOnce();

    int code = 0;
    std::optional<SyncRoundOutcome> outcome;
    try {
        outcome = waitForTask(engine.runRound());
    } catch (const std::exception& e) {
        fail(errorText(e));
        code = kExitFailed;
    }
    if (outcome && outcome->isCompleted()) {
        try {
            fileio::writeAtomicSync(vault + QStringLiteral("/.sync/active_vault_id"), vaultId.toUtf8());
            if (!waitForTask(store.client->remoteFileExists(vaultId, QStringLiteral("mk.json"))))
                waitForTask(
                    store.client->uploadFile(vaultId, QStringLiteral("mk.json"), vault + QStringLiteral("/mk.json")));
        } catch (const std::exception& e) {
            fail(QStringLiteral("after the round: ") + errorText(e));
            code = kExitFailed;
        }
    }
    if (outcome) {
        say("outcome", outcome->isCompleted() ? QStringLiteral("completed")
                                              : QStringLiteral("skipped: ") + syncRoundOutcomeName(*outcome));
        if (!outcome->isCompleted()) code = kExitSkipped;
    }
    const std::optional<QByteArray> conflicts =
        fileio::readIfExistsNoFollow(vault + QStringLiteral("/.sync/conflicts.json"));
    say("conflicts.json", conflicts ? QString::fromUtf8(*conflicts) : QStringLiteral("none"));

    const VaultSession::CloseReport report = waitForTask(session->close());
    session.reset();
    if (!report.complete()) {
        fail(QStringLiteral("the vault did not close cleanly: ") + report.unfinished.join(QStringLiteral(", ")));
        if (code == 0) code = kExitFailed;
    }
    return code;
}

int runEditChecked(const QStringList& args) {
    const Args a = parse(args, {"--vault", "--password-file", "--note", "--block", "--text"}, {});
    require(a, {"--vault", "--password-file", "--note", "--block", "--text"});
    const QString vault = a.value("--vault");
    if (!QFileInfo::exists(vault + QStringLiteral("/mk.json")))
        throw Bad{QStringLiteral("not a vault (no mk.json): ") + vault};
    bool number = false;
    const int block = a.value("--block").toInt(&number);
    if (!number || block < 0)
        throw Bad{QStringLiteral("--block is a root block's place, the first 0: ") + a.value("--block")};
    const QString noteId = a.value("--note");
    const QString pw = password(a.value("--password-file"));

    std::shared_ptr<VaultSession> session;
    try {
        session = openSession(vault, pw);
    } catch (const std::exception& e) {
        if (wrongPassword(e)) {
            fail(QStringLiteral("wrong password"));
            return kExitWrongPassword;
        }
        fail(QStringLiteral("cannot open the vault: ") + errorText(e));
        return kExitFailed;
    }
    int code = 0;
    try {
        if (!session->notes().exists(noteId)) throw Bad{QStringLiteral("no note ") + noteId};
        std::optional<json::Object> document =
            waitForTask(session->notes().read(notes::ReadRequest{noteId, std::nullopt}));
        if (!document) throw Bad{QStringLiteral("the note has no block document: ") + noteId};
        json::Object* body = objectAt(*document, "doc");
        json::Value* rootValue = body ? body->if_contains("root") : nullptr;
        json::Value* blocks = body ? body->if_contains("blocks") : nullptr;
        json::Array* root = rootValue && rootValue->is_array() ? &rootValue->get_array() : nullptr;
        if (!root || !blocks) throw Bad{QStringLiteral("the note has no block document: ") + noteId};
        if (block >= int(root->size()))
            throw Bad{QStringLiteral("the note has %1 root blocks (0 to %2), not block %3")
                          .arg(root->size())
                          .arg(qsizetype(root->size()) - 1)
                          .arg(block)};
        const json::Value& id = (*root)[std::size_t(block)];
        json::Object* entry = blockNamed(*blocks, id);
        json::Object* content = entry ? objectAt(*entry, "content") : nullptr;
        if (!content || !content->contains("text")) throw Bad{QStringLiteral("root block %1 holds no text").arg(block)};
        (*content)["text"] = json::str(a.value("--text"));
        (*content)["spans"] = json::Array();
        const bool wrote =
            waitForTask(session->notes().writeDocument(notes::WriteDocumentRequest{noteId, std::move(*document)}));
        say("edit", wrote ? QStringLiteral("written") : QStringLiteral("unchanged"));
    } catch (const Bad& e) {
        fail(e.message);
        code = kExitBadInput;
    } catch (const std::exception& e) {
        fail(errorText(e));
        code = kExitFailed;
    }
    const VaultSession::CloseReport report = waitForTask(session->close());
    if (!report.complete()) {
        fail(QStringLiteral("the vault did not close cleanly: ") + report.unfinished.join(QStringLiteral(", ")));
        if (code == 0) code = kExitFailed;
    }
    return code;
}

// The texts of a document's root blocks, in order ("" for a block without text).
QStringList rootTexts(json::Object& document) {
    QStringList texts;
    json::Object* body = objectAt(document, "doc");
    json::Value* root = body ? body->if_contains("root") : nullptr;
    json::Value* blocks = body ? body->if_contains("blocks") : nullptr;
    if (!root || !root->is_array() || !blocks) return texts;
    for (const json::Value& id : root->get_array()) {
        json::Object* block = blockNamed(*blocks, id);
        json::Object* content = block ? objectAt(*block, "content") : nullptr;
        texts << (content ? json::stringOr(*content, "text", QString()) : QString());
    }
    return texts;
}

int runHistoryChecked(const QStringList& args) {
    const Args a = parse(args, {"--vault", "--password-file", "--note"}, {});
    require(a, {"--vault", "--password-file", "--note"});
    const QString vault = QDir(a.value("--vault")).absolutePath();
    if (!QFileInfo::exists(vault + QStringLiteral("/mk.json")))
        throw Bad{QStringLiteral("not a vault (no mk.json): ") + vault};
    const QString noteId = a.value("--note");
    std::shared_ptr<VaultSession> session = openSession(vault, password(a.value("--password-file")));
    int code = 0;
    try {
        if (!session->notes().exists(noteId)) throw Bad{QStringLiteral("no note ") + noteId};
        NoteHistoryService& history = noteHistory(*session);
        const HistoryMeta meta = waitForTask(history.getHistory(session->vaultPath(), noteId));
        for (const SnapshotMeta& snap : meta.snapshots) {
            json::Object content = waitForTask(history.loadSnapshot(snap.filename, noteId, session->vaultPath()));
            std::printf("snapshot\t%s\t%s\t%s\t%s\n", snap.filename.toUtf8().constData(),
                        snap.trigger.toUtf8().constData(), snap.important ? "important" : "-",
                        rootTexts(content).join(QStringLiteral(" | ")).toUtf8().constData());
        }
    } catch (const Bad& e) {
        fail(e.message);
        code = kExitBadInput;
    } catch (const std::exception& e) {
        fail(errorText(e));
        code = kExitFailed;
    }
    waitForTask(session->close());
    return code;
}

int guarded(int (*run)(const QStringList&), const QStringList& args) {
    try {
        return run(args);
    } catch (const Bad& e) {
        fail(e.message);
        return kExitBadInput;
    } catch (const std::exception& e) {
        if (wrongPassword(e)) {
            fail(QStringLiteral("wrong password"));
            return kExitWrongPassword;
        }
        fail(errorText(e));
        return kExitFailed;
    }
}

}  // namespace

int runRound(const QStringList& args) { return guarded(runRoundChecked, args); }
int runEdit(const QStringList& args) { return guarded(runEditChecked, args); }
int runHistory(const QStringList& args) { return guarded(runHistoryChecked, args); }

}  // namespace skerrow::synctool
