#include "services/store/enc_store_index_file.h"
#include "services/store/enc_store_index_bytes.h"

#include "models/note_id.h"
#include "services/store/crypto_open_stream.h"
#include "services/store/enc_store_internal.h"
#include "services/store/index_proof_reader.h"
#include "utils/encoding.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace skerrow::encstore {

namespace {

const QString kEncSuffix = QStringLiteral(".enc");
const QString kBlobSuffix = QStringLiteral(".enc.json");
// Folders whose files are not under the master key itself (notes are under their own keys).
const QStringList kNotMasterKeyFolders = {QStringLiteral("notes"), QStringLiteral(".trash"),
                                          QStringLiteral(".keyguard"), QStringLiteral("history")};
// Enough files to find one under the master key; a vault holds few blobs.
constexpr int kMaxBlobsTried = 64;
// Larger files are no index this store wrote (a million notes stay far below it).
constexpr qint64 kMaxSnapshotBytes = 512LL * 1024 * 1024;

bool isNoteFileName(const QString& name) {
    return name.endsWith(QStringLiteral(".json.enc")) || name.endsWith(QStringLiteral(".md.enc"));
}

// Listing that treats an unreadable folder as empty: these checks only look for evidence. A
// folder the vault has not made (yet) holds none, and is not worth a line in the log.
QList<DirEntry> entriesOf(const QString& dir) {
    if (!QFileInfo::exists(dir)) return {};
    try {
        return listDirNoFollow(dir);
    } catch (const IoError& e) {
        log::info(kLogEncStore, QStringLiteral("Not listed while checking the vault: ") + errorText(e));
        return {};
    }
}

bool holdsNoteFiles(const QString& dir) {
    for (const DirEntry& e : entriesOf(dir))
        if (e.isRegularFile && isNoteFileName(e.name)) return true;
    return false;
}

bool holdsAttachments(const QString& attachmentsDir) {
    for (const DirEntry& note : entriesOf(attachmentsDir)) {
        if (!note.isDir) continue;
        for (const DirEntry& e : entriesOf(note.path))
            if (e.isRegularFile && e.name.endsWith(kEncSuffix)) return true;
    }
    return false;
}

// Vault blob files ("*.enc.json") outside the note and keyguard folders, up to a limit.
void collectBlobs(const QString& dir, bool top, QStringList& out) {
    for (const DirEntry& e : entriesOf(dir)) {
        if (out.size() >= kMaxBlobsTried) return;
        if (e.isDir) {
            if (!(top && kNotMasterKeyFolders.contains(e.name))) collectBlobs(e.path, false, out);
        } else if (e.isRegularFile && e.name.endsWith(kBlobSuffix)) {
            out.push_back(e.path);
        }
    }
}

}  // namespace

// The optional forms of the throwing parsers, each the one place where their refusal means "no".
std::optional<json::Value> parseIfJson(const QString& text) {
    try {
        return json::parse(text);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> base64IfValid(QStringView text) {
    try {
        return base64Decode(text);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::optional<QString> utf8IfValid(const QByteArray& bytes) {
    try {
        return decodeUtf8Strict(bytes);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> readBytesIfAny(const QString& path) {
    if (!fileExists(path)) return std::nullopt;
    try {
        return fileio::readAll(path);
    } catch (const AppError& e) {
        log::info(kLogEncStore, QStringLiteral("Unreadable: ") + path + QStringLiteral(": ") + errorText(e));
        return std::nullopt;
    }
}

std::optional<QString> readTextIfAny(const QString& path) {
    const std::optional<QByteArray> bytes = readBytesIfAny(path);
    return bytes ? utf8IfValid(*bytes) : std::nullopt;
}

bool firstMkWrapOpens(const QList<IndexRecord>& records, const crypto::SecretKey& key) {
    for (const IndexRecord& r : records) {
        const std::optional<json::Object> mk = r.wrap("mk");
        if (!mk) continue;
        const std::optional<crypto::Wrapped> wrapped = crypto::Wrapped::tryFromJson(*mk);
        return wrapped && crypto::tryUnwrapDek(key, *wrapped).has_value();
    }
    return true;
}

namespace {

bool mkWrapOpens(const json::Object& mk, const crypto::SecretKey& key) {
    const std::optional<crypto::Wrapped> wrapped = crypto::Wrapped::tryFromJson(mk);
    return wrapped && crypto::tryUnwrapDek(key, *wrapped).has_value();
}

}  // namespace

bool anyMkWrapOpens(const QList<IndexRecord>& records, const crypto::SecretKey& key) {
    for (const IndexRecord& r : records)
        if (const std::optional<json::Object> mk = r.wrap("mk"); mk && mkWrapOpens(*mk, key)) return true;
    return false;
}

bool hasMkWraps(const QList<IndexRecord>& records) {
    return std::any_of(records.cbegin(), records.cend(), [](const IndexRecord& r) { return r.hasWrap("mk"); });
}

bool everyMkWrapOpens(const QList<IndexRecord>& records, const crypto::SecretKey& key) {
    bool any = false;
    for (const IndexRecord& r : records) {
        const std::optional<json::Object> mk = r.wrap("mk");
        if (!mk) continue;
        if (!mkWrapOpens(*mk, key)) return false;
        any = true;
    }
    return any;
}

KeyProof proveKey(const QString& root, const std::optional<QString>& indexText, const crypto::SecretKey& key) {
    if (indexText) {
        if (looksLikeSecretBoxJson(*indexText)) {
            if (loadIndexText(*indexText, &key)) return KeyProof::index;
        } else if (const std::optional<QList<IndexRecord>> records = loadIndexText(*indexText, nullptr)) {
            // Any wrapped key of the older form: one damaged record must not refuse the right password.
            if (anyMkWrapOpens(*records, key)) return KeyProof::olderIndexWraps;
        }
    }
    return keyOpensVaultData(root, key) ? KeyProof::otherData : KeyProof::none;
}

bool looksLikeSecretBoxJson(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    if (i >= text.size() || text.at(i) != QLatin1Char('{')) return false;
    const std::optional<json::Value> v = parseIfJson(text);
    if (!v || !v->is_object()) return false;
    const json::Object& o = v->get_object();
    return o.contains("ct") && o.contains("nonce") && o.contains("mac");
}

QString decodeOlderIndexText(const QString& text) {
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.startsWith(QLatin1Char('{'))) return text;
    const std::optional<QByteArray> bytes = base64IfValid(trimmed);
    if (!bytes) return text;
    const std::optional<QString> decoded = utf8IfValid(*bytes);
    return decoded ? *decoded : text;
}

QList<IndexRecord> recordsFromIndexJson(const QString& plain, const QString& what) {
    return indexContentFromJson(plain, what).records;
}

namespace {

IndexContent indexContentFromObject(const json::Object& o, const QString& what, bool keepRecords, qint64* newestUpdated) {
    IndexContent content;
    if (const auto it = o.find("saved"); it != o.end() && it->value().is_int64()) content.saved = it->value().as_int64();
    QList<IndexRecord>& out = content.records;
    if (const json::Array* items = json::optArray(o, "items")) {
        if (keepRecords) out.reserve(qsizetype(items->size()));
        for (const json::Value& item : *items) {
            IndexRecord r = IndexRecord::fromJson(json::asObject(item, "items"));
            if (!isSafeNoteId(r.id)) {
                // Such an id would name a file outside the note folders; the record is unusable.
                log::error(kLogEncStore, what + QStringLiteral(": skipping record with unsafe id: ") + printableNoteId(r.id));
                continue;
            }
            if (newestUpdated) *newestUpdated = std::max(*newestUpdated, r.updated);
            if (keepRecords) out.push_back(std::move(r));
        }
    }
    return content;
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A byte order mark is passed over, as the text decoder does.
QByteArray withoutBom(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return bytes;
}

}  // namespace

IndexContent indexContentFromJson(const QString& plain, const QString& what) {
    return indexContentFromObject(json::parseObject(plain), what, true, nullptr);
}

IndexContent indexContentFromJsonUtf8(QByteArray plain, const QString& what, bool keepRecords, qint64* newestUpdated) {
    plain = withoutBom(std::move(plain));
    json::Value v = json::parseUtf8(plain);
    plain = QByteArray();  // the text goes before the records come
    if (!v.is_object()) throw TypeError(QStringLiteral("JSON text must be an object"));
    return indexContentFromObject(v.get_object(), what, keepRecords, newestUpdated);
}

bool bytesLookLikeSecretBoxJson(const QByteArray& withBom) {
    const QByteArray bytes = withoutBom(withBom);
    qsizetype i = 0;
    while (i < bytes.size() && isJsonSpace(bytes.at(i))) ++i;
    if (i >= bytes.size() || bytes.at(i) != '{') return false;
    try {
        const json::Value v = json::parseUtf8(bytes);
        if (!v.is_object()) return false;
        const json::Object& o = v.get_object();
        return o.contains("ct") && o.contains("nonce") && o.contains("mac");
    } catch (const AppError&) {
        return false;
    }
}

std::optional<SealedIndexLoad> loadSealedIndexBytes(QByteArray bytes, const crypto::SecretKey& key) {
    if (!bytesLookLikeSecretBoxJson(bytes)) return std::nullopt;
    SealedIndexLoad out;
    // Handed on, so that the sealed text is freed once it is parsed.
    std::optional<QByteArray> plain = crypto::tryDecryptBytesUtf8(key, withoutBom(std::move(bytes)));
    if (!plain) {
        out.keyRefused = true;
        return out;
    }
    // Record by record, as the proof: the whole index's parsed tree was the load's peak.
    const IndexProofReading read =
        readIndexRecordsStreaming(withoutBom(std::move(*plain)), QStringLiteral("loadIndex"), &out.content.records);
    out.content.saved = read.saved;
    return out;
}

bool sealedIndexBytesOpen(QByteArray bytes, const crypto::SecretKey& key) {
    return crypto::tryDecryptBytesUtf8(key, withoutBom(std::move(bytes))).has_value();
}

std::optional<QList<IndexRecord>> loadIndexText(const QString& text, const crypto::SecretKey* key) {
    std::optional<IndexContent> content = loadIndexContent(text, key);
    if (!content) return std::nullopt;
    return std::move(content->records);
}

std::optional<IndexContent> loadIndexContent(const QString& text, const crypto::SecretKey* key) {
    QString plain;
    if (looksLikeSecretBoxJson(text)) {
        if (!key) return std::nullopt;
        const std::optional<QByteArray> bytes = crypto::tryDecryptBytes(*key, text);
        if (!bytes) return std::nullopt;
        const std::optional<QString> decoded = utf8IfValid(*bytes);
        if (!decoded) return std::nullopt;
        plain = *decoded;
    } else {
        plain = decodeOlderIndexText(text);
    }
    try {
        return indexContentFromJson(plain, QStringLiteral("loadIndex"));
    } catch (const AppError& e) {
        log::info(kLogEncStore, QStringLiteral("Index text does not load: ") + errorText(e));
        return std::nullopt;
    }
}

bool holdsEncryptedData(const QString& root) {
    const QString keyguard = root + QStringLiteral("/.keyguard");
    if (fileExists(keyguard + QStringLiteral("/vault.dek.sealed"))) return true;
    if (fileExists(keyguard + QStringLiteral("/mk_change.json"))) return true;
    for (const DirEntry& e : entriesOf(keyguard + QStringLiteral("/index_snapshots")))
        if (e.isRegularFile && e.name.endsWith(kEncSuffix)) return true;
    if (holdsNoteFiles(root + QStringLiteral("/notes")) || holdsNoteFiles(root + QStringLiteral("/.trash"))) return true;
    if (holdsAttachments(root + QStringLiteral("/notes/attachments"))) return true;
    QStringList blobs;
    collectBlobs(root, true, blobs);
    return !blobs.isEmpty();
}

bool holdsKeyChecks(const QString& root) {
    const QString keyguard = root + QStringLiteral("/.keyguard");
    if (fileExists(keyguard + QStringLiteral("/vault.dek.sealed"))) return true;
    for (const DirEntry& e : entriesOf(keyguard + QStringLiteral("/index_snapshots")))
        if (e.isRegularFile && e.name.endsWith(kEncSuffix)) return true;
    QStringList blobs;
    collectBlobs(root, true, blobs);
    return !blobs.isEmpty();
}

bool keyOpensVaultData(const QString& root, const crypto::SecretKey& key) {
    const QString keyguard = root + QStringLiteral("/.keyguard");
    if (const std::optional<QString> sealed = readTextIfAny(keyguard + QStringLiteral("/vault.dek.sealed"))) {
        if (const std::optional<json::Value> v = parseIfJson(*sealed); v && v->is_object()) {
            if (const std::optional<crypto::Wrapped> w = crypto::Wrapped::tryFromJson(v->get_object()))
                if (crypto::tryUnwrapDek(key, *w)) return true;
        }
    }
    for (const DirEntry& e : entriesOf(keyguard + QStringLiteral("/index_snapshots"))) {
        if (!e.isRegularFile || !e.name.endsWith(kEncSuffix)) continue;
        if (const std::optional<QString> text = readTextIfAny(e.path))
            if (crypto::tryDecryptBytes(key, *text)) return true;
    }
    QStringList blobs;
    collectBlobs(root, true, blobs);
    for (const QString& path : std::as_const(blobs)) {
        if (const std::optional<QString> text = readTextIfAny(path))
            if (crypto::tryDecryptBytes(key, *text)) return true;
    }
    return false;
}

QList<DirEntry> listIndexSnapshots(const QString& snapshotsDir) {
    QList<DirEntry> out;
    // A snapshot folder that is gone holds no snapshot (a link in its place is still refused).
    if (const QFileInfo folder(snapshotsDir); !folder.exists() && !folder.isSymLink()) return out;
    for (DirEntry& e : listDirNoFollow(snapshotsDir))
        if (e.isRegularFile && e.name.endsWith(kEncSuffix)) out.push_back(std::move(e));
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        if (a.mtimeMs != b.mtimeMs) return a.mtimeMs > b.mtimeMs;
        return a.name > b.name;
    });
    return out;
}

bool provesNewer(const SnapshotProof& a, qint64 aMtime, const QString& aName, const SnapshotProof& b, qint64 bMtime,
                 const QString& bName) {
    if (a.sealed != b.sealed) return a.sealed;  // only a sealed snapshot proves all of its content
    if (a.stamp != b.stamp) return a.stamp > b.stamp;
    if (aMtime != bMtime) return aMtime > bMtime;
    return aName > bName;
}

std::optional<SnapshotProof> proveSnapshot(const QString& text, const std::vector<const crypto::SecretKey*>& keys,
                                           QList<IndexRecord>* records) {
    const bool sealed = looksLikeSecretBoxJson(text);
    std::optional<IndexContent> plainContent;
    if (!sealed) {
        plainContent = loadIndexContent(text, nullptr);
        if (!plainContent) return std::nullopt;
    }
    for (int i = 0; i < int(keys.size()); ++i) {
        std::optional<IndexContent> content;
        if (sealed) {
            content = loadIndexContent(text, keys[size_t(i)]);
            if (!content) continue;
        } else {
            // The older plain form proves nothing by itself: every wrapped key must open.
            if (!everyMkWrapOpens(plainContent->records, *keys[size_t(i)])) continue;
            content = plainContent;
        }
        SnapshotProof proof{i, sealed, 0, sealed ? content->saved : std::nullopt};
        if (content->saved && sealed) {
            proof.stamp = *content->saved;
        } else {
            for (const IndexRecord& r : content->records) proof.stamp = std::max(proof.stamp, r.updated);
        }
        if (records) *records = std::move(content->records);
        return proof;
    }
    return std::nullopt;
}

std::optional<SnapshotProof> proveSnapshotBytes(QByteArray bytes, const std::vector<const crypto::SecretKey*>& keys) {
    bytes = withoutBom(std::move(bytes));
    if (!bytesLookLikeSecretBoxJson(bytes)) {
        // The older plain form is rare and small: read as text.
        const std::optional<QString> text = utf8IfValid(bytes);
        bytes = QByteArray();
        return text ? proveSnapshot(*text, keys) : std::nullopt;
    }
    for (int i = 0; i < int(keys.size()); ++i) {
        std::optional<QByteArray> plain = crypto::tryDecryptBytesUtf8(*keys[size_t(i)], bytes);
        if (!plain) continue;
        bytes = QByteArray();  // one key opened it: the sealed text is no longer needed
        try {
            // Record by record: the parsed tree of the whole index is never held.
            const IndexProofReading read = readIndexRecordsStreaming(withoutBom(std::move(*plain)), QStringLiteral("loadIndex"));
            return SnapshotProof{i, true, read.saved.value_or(read.newestUpdated), read.saved};
        } catch (const AppError& e) {
            log::info(kLogEncStore, QStringLiteral("Index text does not load: ") + errorText(e));
            return std::nullopt;
        }
    }
    return std::nullopt;
}

namespace {

constexpr qint64 kSnapshotSlice = qint64(1) << 18;

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

enum class Streamed { proved, notLoaded, wrongKey, otherLayout };

// One key tried on a snapshot in the sealed form the store writes, {"nonce":"…","mac":"…",
// "ct":"…"} after an optional byte order mark, read from the file a slice at a time: the
// ciphertext's Base64 decoded, decrypted and read record by record as it comes, so neither
// the file, the ciphertext nor the plain index is ever whole. Any other layout (spaces, escapes,
// other members or order), and a file that stops reading, is otherLayout: the whole reading
// decides those.
Streamed proveStreamed(const QString& path, const crypto::SecretKey& key, SnapshotProof& proof) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Streamed::otherLayout;
    QByteArray slice = file.read(4096);
    qsizetype at = slice.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    auto expect = [&](const char* text) {
        const qsizetype n = qsizetype(qstrlen(text));
        if (slice.mid(at, n) != QByteArray::fromRawData(text, n)) return false;
        at += n;
        return true;
    };
    auto base64Member = [&](QByteArray& out) {
        const qsizetype end = slice.indexOf('"', at);
        if (end < 0) return false;
        for (qsizetype i = at; i < end; ++i)
            if (!isBase64Char(slice.at(i))) return false;
        try {
            out = base64Decode(slice.mid(at, end - at));
        } catch (const FormatError&) {
            return false;
        }
        at = end;
        return true;
    };
    QByteArray nonce, mac;
    if (!expect("{\"nonce\":\"") || !base64Member(nonce) || !expect("\",\"mac\":\"") || !base64Member(mac) ||
        !expect("\",\"ct\":\"") || nonce.size() != crypto::kNonceBytes)
        return Streamed::otherLayout;
    crypto::OpenStream opened(key, nonce);
    IndexRecordStream reader(QStringLiteral("loadIndex"));
    bool readable = true;  // the plain text read as an index so far
    QByteArray pending;    // Base64 not yet decoded: the last group may carry padding
    QByteArray plain;
    auto decrypt = [&](const QByteArray& ct) {
        opened.update(ct.constData(), ct.size(), plain);
        if (!readable) return;
        try {
            reader.feed(plain.constData(), plain.size());
        } catch (const AppError& e) {
            log::info(kLogEncStore, QStringLiteral("Index text does not load: ") + errorText(e));
            readable = false;
        }
    };
    bool closed = false;
    QByteArray tail;
    while (true) {
        const qsizetype quote = slice.indexOf('"', at);
        const qsizetype end = quote < 0 ? slice.size() : quote;
        for (qsizetype i = at; i < end; ++i)
            if (!isBase64Char(slice.at(i))) return Streamed::otherLayout;
        pending.append(slice.constData() + at, end - at);
        if (quote >= 0) {
            closed = true;
            tail = slice.mid(quote + 1);
            break;
        }
        // Whole groups, all but the last; padding anywhere in them is no Base64.
        const qsizetype ready = pending.size() > 4 ? (pending.size() - 1) / 4 * 4 : 0;
        if (ready > 0) {
            const QByteArray groups = pending.left(ready);
            if (groups.contains('=')) return Streamed::otherLayout;
            pending.remove(0, ready);
            decrypt(base64Decode(groups));
        }
        slice = file.read(kSnapshotSlice);
        at = 0;
        if (slice.isEmpty()) break;
    }
    if (!closed || file.error() != QFileDevice::NoError) return Streamed::otherLayout;
    while (tail.size() < 4096 && !file.atEnd()) {
        const QByteArray more = file.read(4096);
        if (more.isEmpty()) break;
        tail += more;
    }
    if (!file.atEnd() || !tail.startsWith('}')) return Streamed::otherLayout;
    for (qsizetype i = 1; i < tail.size(); ++i)
        if (!isJsonSpace(tail.at(i))) return Streamed::otherLayout;
    if (pending.left(qMax<qsizetype>(0, pending.size() - 2)).contains('=')) return Streamed::otherLayout;
    try {
        decrypt(base64Decode(pending));
    } catch (const FormatError&) {
        return Streamed::otherLayout;
    }
    if (!opened.finish(mac)) return Streamed::wrongKey;
    if (!readable) return Streamed::notLoaded;
    try {
        const IndexProofReading read = reader.finish();
        proof = SnapshotProof{0, true, read.saved.value_or(read.newestUpdated), read.saved};
        return Streamed::proved;
    } catch (const AppError& e) {
        log::info(kLogEncStore, QStringLiteral("Index text does not load: ") + errorText(e));
        return Streamed::notLoaded;
    }
}

}  // namespace

std::optional<SnapshotProof> proveSnapshotFile(const QString& path, const std::vector<const crypto::SecretKey*>& keys) {
    if (!fileExists(path)) return std::nullopt;
    bool streamed = true;
    for (int i = 0; streamed && i < int(keys.size()); ++i) {
        SnapshotProof proof;
        switch (proveStreamed(path, *keys[size_t(i)], proof)) {
        case Streamed::proved:
            proof.keyIndex = i;
            return proof;
        case Streamed::notLoaded:
            return std::nullopt;
        case Streamed::wrongKey:
            break;
        case Streamed::otherLayout:
            streamed = false;
            break;
        }
    }
    if (streamed) return std::nullopt;  // no key opened it
    if (std::optional<QByteArray> bytes = readBytesIfAny(path)) return proveSnapshotBytes(std::move(*bytes), keys);
    return std::nullopt;
}

std::optional<LoadedSnapshot> newestLoadableSnapshot(const QString& snapshotsDir,
                                                     const std::vector<const crypto::SecretKey*>& keys) {
    std::optional<LoadedSnapshot> best;
    SnapshotProof bestProof;
    qint64 bestMtime = 0;
    // Every file is tried: planted ones with newer times must not hide the real snapshots.
    for (const DirEntry& s : listIndexSnapshots(snapshotsDir)) {
        if (s.size > kMaxSnapshotBytes) continue;
        const std::optional<QString> text = readTextIfAny(s.path);
        if (!text) continue;
        QList<IndexRecord> records;
        const std::optional<SnapshotProof> proof = proveSnapshot(*text, keys, &records);
        if (!proof) continue;
        if (best && !provesNewer(*proof, s.mtimeMs, s.name, bestProof, bestMtime, best->name)) continue;
        best = LoadedSnapshot{s.name, *text, std::move(records), proof->keyIndex, proof->saved};
        bestProof = *proof;
        bestMtime = s.mtimeMs;
    }
    return best;
}

QStringList noteFilesWithoutRecord(const QString& root, const QList<IndexRecord>& records) {
    QSet<QString> known;
    known.reserve(records.size());
    for (const IndexRecord& r : records) known.insert(r.id);
    QStringList out;
    QSet<QString> seen;
    for (const QString& dir : {root + QStringLiteral("/notes"), root + QStringLiteral("/.trash")}) {
        for (const DirEntry& e : entriesOf(dir)) {
            if (!e.isRegularFile) continue;
            QString id;
            for (const QString& suffix : kNoteSuffixes) {
                if (e.name.endsWith(suffix)) {
                    id = e.name.chopped(suffix.size());
                    break;
                }
            }
            if (id.isEmpty() || !isSafeNoteId(id) || known.contains(id) || seen.contains(id)) continue;
            seen.insert(id);
            out.push_back(id);
        }
    }
    out.sort();
    return out;
}

}  // namespace skerrow::encstore
