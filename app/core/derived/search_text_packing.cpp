#include "core/derived/search_text_packing.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace skerrow {

namespace {

// Raw deflate (no zlib header or checksum: the bytes never leave memory), the whole window.
constexpr int kWindowBits = -15;
// The fastest level: against the dictionary the words are matches either way.
constexpr int kLevel = 1;

void appendVarint(QByteArray& out, quint32 v) {
    while (v >= 0x80) {
        out.append(char((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Reads a varint at p; false when it runs past end or over 32 bits.
bool readVarint(const uchar*& p, const uchar* end, quint32& v) {
    v = 0;
    for (int shift = 0; p < end && shift < 35; shift += 7) {
        const uchar b = *p++;
        v |= quint32(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// One inflater per thread: a search inflates every note on the pool's threads, and a stream's
// state and window made for each note cost more than the inflating.
struct Inflater {
    z_stream s{};
    bool ready = false;
    Inflater() { ready = inflateInit2(&s, kWindowBits) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&s);
    }
};

}  // namespace

std::shared_ptr<const SearchTextDictionary> SearchTextDictionary::sample(const std::vector<QByteArrayView>& texts) {
    // Too little text gives a dictionary that costs more than it saves.
    constexpr qsizetype kMinBytes = 2048;
    qsizetype available = 0;
    for (QByteArrayView t : texts) {
        available += std::min(t.size(), kPieceBytes);
        if (available >= kMaxBytes) break;
    }
    if (available < kMinBytes) return {};
    const std::size_t wanted = std::size_t(kMaxBytes / kPieceBytes);
    const std::size_t stride = std::max<std::size_t>(1, texts.size() / wanted);
    QByteArray bytes;
    bytes.reserve(kMaxBytes);
    // Spread over the list, then from the start again past what was taken, until full.
    for (std::size_t first = 0; first < stride && bytes.size() < kMaxBytes; ++first)
        for (std::size_t i = first; i < texts.size() && bytes.size() < kMaxBytes; i += stride)
            bytes.append(texts[i].first(std::min({texts[i].size(), kPieceBytes, kMaxBytes - bytes.size()})));
    bytes.squeeze();
    return std::shared_ptr<const SearchTextDictionary>(new SearchTextDictionary(std::move(bytes)));
}

QByteArray SearchTextDictionary::keep(QByteArrayView bytes) const {
    // Mapped of their own (past the allocator's 256 KB threshold), so freed parse memory
    // never lies between them; a page short of 1 MiB for the allocator's header.
    constexpr qsizetype kBlock = 1024 * 1024 - 4096;
    if (bytes.isEmpty()) return {};
    std::lock_guard lock(blocksMutex_);
    kept_ += bytes.size();
    char* at = nullptr;
    if (bytes.size() > kBlock / 8) {
        // A large text has a block to itself, before the last one, which stays the one filled.
        Block b{std::make_unique_for_overwrite<char[]>(std::size_t(bytes.size())), bytes.size()};
        at = b.data.get();
        blocks_.insert(blocks_.empty() ? blocks_.end() : blocks_.end() - 1, std::move(b));
    } else {
        if (blocks_.empty() || blockUsed_ + bytes.size() > blocks_.back().size) {
            blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(std::size_t(kBlock)), kBlock});
            blockUsed_ = 0;
        }
        at = blocks_.back().data.get() + blockUsed_;
        blockUsed_ += bytes.size();
    }
    std::memcpy(at, bytes.data(), std::size_t(bytes.size()));
    return QByteArray::fromRawData(at, bytes.size());
}

qsizetype SearchTextDictionary::keptBytes() const {
    std::lock_guard lock(blocksMutex_);
    return kept_;
}

qsizetype SearchTextDictionary::blockBytes() const {
    std::lock_guard lock(blocksMutex_);
    qsizetype n = 0;
    for (const Block& b : blocks_) n += b.size;
    return n;
}

struct SearchTextPacker::Stream {
    z_stream s{};
    bool ready = false;
};

SearchTextPacker::SearchTextPacker(std::shared_ptr<const SearchTextDictionary> dictionary, Keep keep)
    : dictionary_(std::move(dictionary)), keep_(keep), stream_(std::make_unique<Stream>()) {}

SearchTextPacker::~SearchTextPacker() {
    if (stream_->ready) deflateEnd(&stream_->s);
}

QByteArray SearchTextPacker::pack(QByteArrayView bytes) {
    z_stream& s = stream_->s;
    if (!stream_->ready) {
        if (deflateInit2(&s, kLevel, Z_DEFLATED, kWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
        stream_->ready = true;
    } else if (deflateReset(&s) != Z_OK) {
        return {};
    }
    if (dictionary_) {
        const QByteArray& d = dictionary_->bytes();
        if (deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(d.constData()), uInt(d.size())) != Z_OK) return {};
    }
    QByteArray out;
    appendVarint(out, quint32(bytes.size()));
    const qsizetype head = out.size();
    // Not smaller than the bytes: not worth keeping packed.
    const qsizetype room = bytes.size() - head;
    if (room <= 0) return {};
    out.resize(head + qsizetype(deflateBound(&s, uLong(bytes.size()))));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    s.avail_in = uInt(bytes.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data() + head);
    s.avail_out = uInt(out.size() - head);
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) return {};
    const qsizetype packed = qsizetype(s.total_out);
    if (packed >= room) return {};
    out.resize(head + packed);
    out.squeeze();
    return out;
}

namespace {

thread_local Inflater threadInflater;

}  // namespace

searchpack::PackedReader::PackedReader(QByteArrayView held, bool packed, const SearchTextDictionary* dictionary,
                                       qsizetype limit)
    : packed_(packed) {
    if (!packed) {
        in_ = held.first(limit < 0 ? held.size() : std::min(limit, held.size()));
        total_ = in_.size();
        out_ = QByteArray::fromRawData(in_.data(), in_.size());
        return;
    }
    const auto* p = reinterpret_cast<const uchar*>(held.data());
    const auto* end = p + held.size();
    quint32 length = 0;
    z_stream& s = threadInflater.s;
    if (!readVarint(p, end, length) || !threadInflater.ready || inflateReset(&s) != Z_OK) {
        failed_ = true;
        return;
    }
    if (dictionary) {
        const QByteArray& d = dictionary->bytes();
        if (inflateSetDictionary(&s, reinterpret_cast<const Bytef*>(d.constData()), uInt(d.size())) != Z_OK) {
            failed_ = true;
            return;
        }
    }
    total_ = limit < 0 ? qsizetype(length) : std::min<qsizetype>(limit, length);
    in_ = QByteArrayView(reinterpret_cast<const char*>(p), end - p);
    s.next_in = const_cast<Bytef*>(p);
    s.avail_in = uInt(end - p);
    out_.reserve(total_);
}

bool searchpack::PackedReader::readTo(qsizetype n) {
    n = std::min(n, total_);
    if (!packed_ || out_.size() >= n) return !failed_;
    if (failed_) return false;
    z_stream& s = threadInflater.s;
    const qsizetype had = out_.size();
    out_.resize(n);
    s.next_out = reinterpret_cast<Bytef*>(out_.data() + had);
    s.avail_out = uInt(n - had);
    const int rc = inflate(&s, Z_SYNC_FLUSH);
    if (s.avail_out != 0 || (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR)) {
        failed_ = true;
        out_.resize(had);
        return false;
    }
    return true;
}

QByteArray searchpack::unpack(QByteArrayView packed, const SearchTextDictionary* dictionary, qsizetype limit) {
    const auto* p = reinterpret_cast<const uchar*>(packed.data());
    const auto* end = p + packed.size();
    quint32 length = 0;
    if (!readVarint(p, end, length)) return {};
    const qsizetype want = limit < 0 ? qsizetype(length) : std::min<qsizetype>(limit, length);
    if (want == 0) return {};
    Inflater& inflater = threadInflater;
    if (!inflater.ready) return {};
    z_stream& s = inflater.s;
    if (inflateReset(&s) != Z_OK) return {};
    if (dictionary) {
        const QByteArray& d = dictionary->bytes();
        if (inflateSetDictionary(&s, reinterpret_cast<const Bytef*>(d.constData()), uInt(d.size())) != Z_OK) return {};
    }
    QByteArray out(want, Qt::Uninitialized);
    s.next_in = const_cast<Bytef*>(p);
    s.avail_in = uInt(end - p);
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(want);
    const int rc = inflate(&s, Z_FINISH);
    // Stopping at the limit leaves the stream unfinished, which is what was asked.
    if (s.total_out != uLong(want) || (rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK)) return {};
    return out;
}

}  // namespace skerrow
