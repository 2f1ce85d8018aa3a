#include "services/store/index_journal.h"

#include "models/note_id.h"
#include "services/store/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QFileInfo>
#include <QHashFunctions>

#include <array>
#include <cerrno>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skerrow::encstore {

namespace {

constexpr char kMagic[4] = {'S', 'K', 'J', '1'};
// A journal is compacted long before this; a larger file is no journal this store wrote.
constexpr qint64 kMaxJournalBytes = 512LL * 1024 * 1024;

const std::array<quint32, 256>& crcTable() {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

quint32 crc32Of(const char* data, qsizetype size) {
    const auto& t = crcTable();
    quint32 c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) c = t[(c ^ quint8(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putLe32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

quint32 getLe32(const char* p) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | quint8(p[i]);
    return v;
}

struct DigestHash {
    std::size_t operator()(const RecordDigest& d) const noexcept { return std::size_t(d.a); }
};

void appendInt(std::string& out, qint64 v) { out += std::to_string(v); }

// Applies one record's order to the list; false when it does not fit the list.
bool applyOrder(const json::Array& order, qint64 count, QList<IndexRecord>& records, QString& problem) {
    QList<IndexRecord> next;
    next.reserve(qsizetype(count));
    for (const json::Value& item : order) {
        if (const json::Array* run = item.if_array()) {
            const std::optional<std::int64_t> start = run->size() == 2 ? json::integerValue((*run)[0]) : std::nullopt;
            const std::optional<std::int64_t> length = run->size() == 2 ? json::integerValue((*run)[1]) : std::nullopt;
            if (!start || !length || *start < 0 || *length <= 0 || *start > records.size() - *length) {
                problem = QStringLiteral("a run outside the list");
                return false;
            }
            for (qint64 i = *start; i < *start + *length; ++i) next.push_back(records.at(qsizetype(i)));
        } else if (const json::Object* o = item.if_object()) {
            IndexRecord r = IndexRecord::fromJson(*o);
            if (!isSafeNoteId(r.id)) {
                log::error(kLogEncStore, QStringLiteral("Index journal: skipping a record with an unsafe id"));
                --count;
                continue;
            }
            next.push_back(std::move(r));
        } else {
            problem = QStringLiteral("an order item that is neither a run nor a record");
            return false;
        }
    }
    if (next.size() != count) {
        problem = QStringLiteral("a record whose list has %1 entries, not %2").arg(next.size()).arg(count);
        return false;
    }
    records = std::move(next);
    return true;
}

}  // namespace

RecordDigest digestOfJson(std::string_view json) {
    // Two seeds: a changed record must not pass for the one written.
    return RecordDigest{quint64(qHashBits(json.data(), json.size(), 0x9e3779b97f4a7c15ULL)),
                        quint64(qHashBits(json.data(), json.size(), 0xc2b2ae3d27d4eb4fULL))};
}

std::vector<RecordDigest> digestRecords(const QList<IndexRecord>& records) {
    std::vector<RecordDigest> out;
    out.reserve(std::size_t(records.size()));
    std::string one;
    for (const IndexRecord& r : records) {
        one.clear();
        r.appendJson(one);
        out.push_back(digestOfJson(one));
    }
    return out;
}

JournalChange describeChange(const QList<IndexRecord>& records, const std::vector<RecordDigest>& before, quint64 seq,
                             qint64 base, qint64 saved) {
    JournalChange out;
    out.digests.reserve(std::size_t(records.size()));
    std::string& plain = out.plain;
    plain += "{\"seq\":";
    appendInt(plain, qint64(seq));
    plain += ",\"base\":";
    appendInt(plain, base);
    plain += ",\"saved\":";
    appendInt(plain, saved);
    plain += ",\"count\":";
    appendInt(plain, records.size());
    plain += ",\"order\":[";
    bool first = true;
    auto separate = [&] {
        if (!first) plain.push_back(',');
        first = false;
    };
    qint64 runStart = -1;
    qint64 runLength = 0;
    int runs = 0;
    int inline_ = 0;
    auto flushRun = [&] {
        if (runLength == 0) return;
        separate();
        plain += '[';
        appendInt(plain, runStart);
        plain += ',';
        appendInt(plain, runLength);
        plain += ']';
        ++runs;
        runLength = 0;
    };
    // Built only when the list moved: a one-record edit finds its neighbours in place.
    std::optional<std::unordered_map<RecordDigest, qint64, DigestHash>> positions;
    const qint64 oldSize = qint64(before.size());
    qint64 previous = -1;
    std::string one;
    for (const IndexRecord& r : records) {
        one.clear();
        r.appendJson(one);
        const RecordDigest d = digestOfJson(one);
        out.digests.push_back(d);
        qint64 at = -1;
        for (qint64 step : {1, 2})
            if (at < 0 && previous + step < oldSize && before[std::size_t(previous + step)] == d) at = previous + step;
        if (at < 0) {
            if (!positions) {
                positions.emplace();
                positions->reserve(before.size());
                for (qint64 i = oldSize - 1; i >= 0; --i) (*positions)[before[std::size_t(i)]] = i;
            }
            if (const auto it = positions->find(d); it != positions->end()) at = it->second;
        }
        if (at >= 0) {
            if (runLength > 0 && at == runStart + runLength) {
                ++runLength;
            } else {
                flushRun();
                runStart = at;
                runLength = 1;
            }
            previous = at;
        } else {
            flushRun();
            separate();
            plain += one;
            ++inline_;
        }
    }
    flushRun();
    plain += "]}";
    out.unchanged = inline_ == 0 && qint64(records.size()) == oldSize && (oldSize == 0 || (runs == 1 && runStart == 0));
    if (out.unchanged) std::string().swap(out.plain);
    return out;
}

QByteArray journalFrame(const QByteArray& sealed) {
    QByteArray out;
    out.reserve(kJournalFrameHeader + sealed.size());
    out.append(kMagic, 4);
    putLe32(out, quint32(sealed.size()));
    putLe32(out, crc32Of(sealed.constData(), sealed.size()));
    out.append(sealed);
    return out;
}

JournalReplay readJournalFrames(const QByteArray& bytes, const std::vector<const crypto::SecretKey*>& keys,
                                const std::function<FrameVerdict(const QByteArray& plain, qint64 end)>& onRecord) {
    JournalReplay out;
    const qint64 size = bytes.size();
    const char* data = bytes.constData();
    qint64 at = 0;
    auto damaged = [&](QString why) {
        out.state = JournalReplay::State::damaged;
        out.problem = QStringLiteral("record %1 at byte %2: ").arg(out.applied + 1).arg(at) + why;
        return out;
    };
    while (at < size) {
        const qint64 left = size - at;
        // A frame cut short by the end of the file is a save that never finished.
        if (left < kJournalFrameHeader) {
            if (std::memcmp(data + at, kMagic, std::size_t(std::min<qint64>(left, 4))) != 0)
                return damaged(QStringLiteral("no frame"));
            out.tornTail = true;
            break;
        }
        if (std::memcmp(data + at, kMagic, 4) != 0) return damaged(QStringLiteral("no frame"));
        const qint64 length = getLe32(data + at + 4);
        const quint32 crc = getLe32(data + at + 8);
        if (length > left - kJournalFrameHeader) {
            out.tornTail = true;
            break;
        }
        const char* payload = data + at + kJournalFrameHeader;
        // A whole frame that does not match is damage, even the last one: a kill cuts the file
        // short, so only a short frame is a save that never finished.
        if (crc32Of(payload, length) != crc) return damaged(QStringLiteral("its checksum does not match"));
        std::optional<QByteArray> plain;
        for (std::size_t k = 0; k < keys.size() && !plain; ++k) {
            plain = crypto::tryDecryptBytesUtf8(*keys[k], QByteArray(payload, length));
            if (plain) out.keyIndex = int(k);
        }
        if (!plain) return damaged(QStringLiteral("no key of the vault opens it"));
        FrameVerdict verdict;
        try {
            verdict = onRecord(*plain, at + kJournalFrameHeader + length);
        } catch (const std::exception& e) {
            return damaged(errorText(e));
        }
        if (verdict.kind == FrameVerdict::Kind::stale) {
            out.state = JournalReplay::State::stale;
            return out;
        }
        if (verdict.kind == FrameVerdict::Kind::damaged) return damaged(verdict.problem);
        ++out.applied;
        at += kJournalFrameHeader + length;
        out.goodBytes = at;
        out.state = JournalReplay::State::applied;
    }
    return out;
}

JournalReplay replayJournalBytes(const QByteArray& bytes, QList<IndexRecord>& records, std::optional<qint64> baseSaved,
                                 const std::vector<const crypto::SecretKey*>& keys) {
    quint64 lastSeq = 0;
    std::optional<qint64> saved;
    auto apply = [&](const QByteArray& plain, qint64) -> FrameVerdict {
        const json::Value value = json::parseUtf8(plain);
        const json::Object& o = json::asObject(value, "index journal record");
        const qint64 seq = json::getInt(o, "seq");
        const qint64 base = json::getInt(o, "base");
        if (lastSeq == 0) {
            // Its base was replaced by a compaction, which wrote everything it holds.
            if (baseSaved && base < *baseSaved) return FrameVerdict::staleBase();
            if (!baseSaved || base != *baseSaved) return FrameVerdict::damage(QStringLiteral("it follows another index file"));
        } else if (base != *baseSaved) {
            return FrameVerdict::damage(QStringLiteral("it follows another index file"));
        }
        if (seq != qint64(lastSeq) + 1) return FrameVerdict::damage(QStringLiteral("out of sequence (%1)").arg(seq));
        QString problem;
        if (!applyOrder(json::asArray(o.at("order"), "order"), json::getInt(o, "count"), records, problem))
            return FrameVerdict::damage(problem);
        saved = json::getInt(o, "saved");
        ++lastSeq;
        return {};
    };
    JournalReplay out = readJournalFrames(bytes, keys, apply);
    out.lastSeq = lastSeq;
    out.saved = saved;
    return out;
}

std::optional<QByteArray> readJournalFile(const QString& path, JournalReplay& failure) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    if (info.isSymLink() || !info.isFile() || info.size() > kMaxJournalBytes) {
        failure.state = JournalReplay::State::damaged;
        failure.problem = QStringLiteral("not a journal file");
        return std::nullopt;
    }
    try {
        return fileio::readIfExistsNoFollow(path);
    } catch (const std::exception& e) {
        failure.state = JournalReplay::State::damaged;
        failure.problem = errorText(e);
        return std::nullopt;
    }
}

JournalReplay replayJournal(const QString& path, QList<IndexRecord>& records, std::optional<qint64> baseSaved,
                            const std::vector<const crypto::SecretKey*>& keys) {
    JournalReplay out;
    const std::optional<QByteArray> bytes = readJournalFile(path, out);
    if (!bytes) return out;
    return replayJournalBytes(*bytes, records, baseSaved, keys);
}

void appendJournalFrame(const QString& path, qint64 at, const QByteArray& frame) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw IoError(QStringLiteral("Cannot open the journal: ") + path + QStringLiteral(": ") + fileio::osError(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw IoError(QStringLiteral("The journal is not a regular file: ") + path);
    const bool fresh = st.st_size == 0;
    auto fail = [&](const char* what) {
        throw IoError(QStringLiteral("Writing the journal failed (%1): ").arg(QLatin1String(what)) + path +
                      QStringLiteral(": ") + fileio::osError(errno));
    };
    if (::ftruncate(fd, at) != 0) fail("truncate");
    qint64 done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::pwrite(fd, frame.constData() + done, std::size_t(frame.size() - done), off_t(at + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write");
        }
        done += n;
    }
    if (::fdatasync(fd) != 0) fail("sync");
    if (fresh) {
        // A new file's name reaches the disk with its folder.
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
}

}  // namespace skerrow::encstore
