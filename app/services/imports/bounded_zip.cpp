#include "services/imports/bounded_zip.h"

#include "archive/zip_archive.h"
#include "config/s.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <vector>

namespace skerrow::imports {

struct BoundedZip::Impl {
    std::unique_ptr<zip::Reader> zip;
    // Where each entry's header sits, taken while listing: a read goes straight to the entry
    // the listing named, whatever else the directory holds under a similar name.
    std::vector<zip::EntryPosition> positions;
    explicit Impl(std::unique_ptr<zip::Reader> reader) : zip(std::move(reader)) {}
};

namespace {

ArchiveError damagedArchive() {
    return ArchiveError(localized(QStringLiteral("Damaged or not a ZIP archive"), QStringLiteral("压缩包已损坏或不是 ZIP 格式")));
}

ArchiveError damagedEntry(const QString& name) {
    return ArchiveError(localized(QStringLiteral("Damaged archive entry: "), QStringLiteral("压缩包条目已损坏：")) + name);
}

ArchiveError tooManyEntries(int max) {
    return ArchiveError(localized(QStringLiteral("Archive holds too many entries (over %1)"), QStringLiteral("压缩包条目过多（超过 %1）"))
                            .arg(max));
}

}  // namespace

QString sizeText(qint64 bytes) {
    if (bytes >= 1024LL * 1024) return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

BoundedZip::BoundedZip(const QString& path, ZipLimits limits) : impl_(nullptr), limits_(limits) {
    const QFileInfo info(path);
    if (!info.isFile()) throw ArchiveError(localized(QStringLiteral("File not found"), QStringLiteral("文件不存在")));
    if (info.size() > limits.maxArchiveBytes)
        throw ArchiveError(localized(QStringLiteral("Archive too large (over %1)"), QStringLiteral("压缩包过大（超过 %1）"))
                               .arg(sizeText(limits.maxArchiveBytes)));
    const qint64 byRatio = info.size() > limits.maxUncompressedBytes / std::max<qint64>(1, limits.maxRatio)
                               ? limits.maxUncompressedBytes
                               : info.size() * limits.maxRatio;
    totalBound_ = std::min(limits.maxUncompressedBytes, std::max(limits.ratioFloorBytes, byRatio));
    std::unique_ptr<zip::Reader> opened;
    try {
        opened = zip::library().reader(path, false);
    } catch (const zip::UnavailableError& e) {
        throw ArchiveError(e.message());
    }
    impl_ = new Impl(std::move(opened));
    try {
        zip::Reader& reader = *impl_->zip;
        if (!reader.open()) throw damagedArchive();
        const int count = reader.entryCount();
        if (count < 0 || count > limits.maxEntries) throw tooManyEntries(limits.maxEntries);
        qint64 nameChars = 0;
        for (bool more = reader.goToFirst(); more; more = reader.goToNext()) {
            if (entries_.size() >= limits.maxEntries) throw tooManyEntries(limits.maxEntries);
            zip::EntryInfo fi;
            zip::EntryPosition pos;
            if (!reader.currentInfo(&fi) || !reader.currentPosition(&pos)) throw damagedArchive();
            nameChars += fi.name.size();
            if (nameChars > limits.maxNameChars)
                throw ArchiveError(localized(QStringLiteral("Archive listing too large"), QStringLiteral("压缩包目录过大")));
            ZipEntryInfo e;
            e.name = fi.name;
            e.isDir = fi.name.endsWith(QLatin1Char('/'));
            e.modifiedMs = fi.modified.isValid() ? fi.modified.toMSecsSinceEpoch() : 0;
            e.declaredBytes = qint64(std::min<quint64>(fi.uncompressedSize, quint64(std::numeric_limits<qint64>::max())));
            if (!e.isDir && !byName_.count(e.name)) byName_[e.name] = int(entries_.size());
            entries_.push_back(e);
            impl_->positions.push_back(pos);
        }
        // A directory that ends early is damaged, not short.
        if (reader.error() != zip::kOk) throw damagedArchive();
    } catch (...) {
        delete impl_;
        impl_ = nullptr;
        throw;
    }
}

BoundedZip::~BoundedZip() {
    delete impl_;
}

bool BoundedZip::contains(const QString& name) const { return byName_.count(name) > 0; }

const ZipEntryInfo* BoundedZip::entry(const QString& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

bool BoundedZip::stream(const QString& name, const std::function<void(const char*, qint64)>& sink, qint64 maxBytes) {
    auto it = byName_.find(name);
    if (!impl_ || it == byName_.end()) return false;
    const qint64 bound = maxBytes > 0 ? std::min(maxBytes, limits_.maxEntryBytes) : limits_.maxEntryBytes;
    const ZipEntryInfo& info = entries_[it->second];
    auto tooLarge = [&] {
        return EntryTooLargeError(localized(QStringLiteral("Archive entry too large (over %1): %2"), QStringLiteral("压缩包条目过大（超过 %1）：%2"))
                                      .arg(sizeText(bound), name),
                                  name, bound);
    };
    // The header's word is enough to refuse; it is never enough to accept.
    if (info.declaredBytes > bound) throw tooLarge();
    zip::Reader& reader = *impl_->zip;
    if (!reader.goTo(impl_->positions[size_t(it->second)]) || !reader.openEntry()) throw damagedEntry(name);
    struct Open {
        zip::Reader& reader;
        bool open = true;
        int close() {
            open = false;
            return reader.closeEntry();
        }
        ~Open() {
            if (open) reader.closeEntry();
        }
    } current{reader};
    std::vector<char> buf(static_cast<size_t>(kZipChunkBytes));
    qint64 got = 0;
    for (;;) {
        const qint64 n = reader.read(buf.data(), qint64(buf.size()));
        if (n < 0) throw damagedEntry(name);
        if (n == 0) break;
        got += n;
        total_ += n;
        largest_ = std::max(largest_, got);
        if (got > bound) throw tooLarge();
        if (total_ > totalBound_)
            throw ArchiveError(localized(QStringLiteral("Archive unpacks to too much data (over %1)"), QStringLiteral("压缩包解压后数据过大（超过 %1）"))
                                   .arg(sizeText(totalBound_)));
        sink(buf.data(), n);
    }
    // The checksum is compared here.
    if (current.close() != zip::kOk) throw damagedEntry(name);
    return true;
}

std::optional<QByteArray> BoundedZip::read(const QString& name, qint64 maxBytes) {
    QByteArray out;
    // Grown once to what the header says (within the bound), not doubled on the way there.
    if (const ZipEntryInfo* info = entry(name)) {
        const qint64 bound = maxBytes > 0 ? std::min(maxBytes, limits_.maxEntryBytes) : limits_.maxEntryBytes;
        if (info->declaredBytes <= bound) out.reserve(qsizetype(info->declaredBytes));
    }
    if (!stream(name, [&out](const char* data, qint64 n) { out.append(data, qsizetype(n)); }, maxBytes)) return std::nullopt;
    return out;
}

}  // namespace skerrow::imports
