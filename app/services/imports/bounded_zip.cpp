#include "services/imports/bounded_zip.h"

#include "config/s.h"

#include <QFile>
#include <QFileInfo>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace skerrow::imports {

struct BoundedZip::Impl {
    QuaZip zip;
    explicit Impl(const QString& path) : zip(path) {}
};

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
    impl_ = new Impl(path);
    if (!impl_->zip.open(QuaZip::mdUnzip)) {
        delete impl_;
        impl_ = nullptr;
        throw ArchiveError(localized(QStringLiteral("Damaged or not a ZIP archive"), QStringLiteral("压缩包已损坏或不是 ZIP 格式")));
    }
    const int count = impl_->zip.getEntriesCount();
    if (count < 0 || count > limits.maxEntries) {
        delete impl_;
        impl_ = nullptr;
        throw ArchiveError(localized(QStringLiteral("Archive holds too many entries (over %1)"),
                                     QStringLiteral("压缩包条目过多（超过 %1）"))
                               .arg(limits.maxEntries));
    }
    int index = 0;
    for (bool more = impl_->zip.goToFirstFile(); more; more = impl_->zip.goToNextFile()) {
        if (index >= limits.maxEntries) {
            delete impl_;
            impl_ = nullptr;
            throw ArchiveError(localized(QStringLiteral("Archive holds too many entries (over %1)"),
                                         QStringLiteral("压缩包条目过多（超过 %1）"))
                                   .arg(limits.maxEntries));
        }
        QuaZipFileInfo64 fi;
        if (!impl_->zip.getCurrentFileInfo(&fi)) continue;
        ZipEntryInfo e;
        e.name = fi.name;
        e.isDir = fi.name.endsWith(QLatin1Char('/'));
        e.modifiedMs = fi.dateTime.isValid() ? fi.dateTime.toMSecsSinceEpoch() : 0;
        if (!e.isDir && !byName_.count(e.name)) byName_[e.name] = index;
        entries_.push_back(e);
        ++index;
    }
}

BoundedZip::~BoundedZip() {
    if (impl_) {
        impl_->zip.close();
        delete impl_;
    }
}

bool BoundedZip::contains(const QString& name) const { return byName_.count(name) > 0; }

std::optional<QByteArray> BoundedZip::read(const QString& name) {
    if (!impl_ || !byName_.count(name)) return std::nullopt;
    if (!impl_->zip.setCurrentFile(name, QuaZip::csSensitive))
        throw ArchiveError(localized(QStringLiteral("Damaged archive entry: "), QStringLiteral("压缩包条目已损坏：")) + name);
    QuaZipFile file(&impl_->zip);
    if (!file.open(QIODevice::ReadOnly))
        throw ArchiveError(localized(QStringLiteral("Damaged archive entry: "), QStringLiteral("压缩包条目已损坏：")) + name);
    QByteArray out;
    char buf[64 * 1024];
    for (;;) {
        const qint64 n = file.read(buf, sizeof buf);
        if (n < 0) {
            file.close();
            throw ArchiveError(localized(QStringLiteral("Damaged archive entry: "), QStringLiteral("压缩包条目已损坏：")) + name);
        }
        if (n == 0) break;
        total_ += n;
        if (out.size() + n > limits_.maxEntryBytes || total_ > limits_.maxUncompressedBytes) {
            file.close();
            throw ArchiveError(localized(QStringLiteral("Archive unpacks to too much data (over %1)"),
                                         QStringLiteral("压缩包解压后数据过大（超过 %1）"))
                                   .arg(sizeText(std::min(limits_.maxEntryBytes, limits_.maxUncompressedBytes))));
        }
        out.append(buf, n);
    }
    file.close();
    if (file.getZipError() != UNZ_OK)
        throw ArchiveError(localized(QStringLiteral("Damaged archive entry: "), QStringLiteral("压缩包条目已损坏：")) + name);
    return out;
}

}  // namespace skerrow::imports
