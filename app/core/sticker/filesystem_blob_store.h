#pragma once

// The library's encrypted blobs, one file id + ".bin" each, written through a temporary
// sibling and a rename.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class FilesystemBlobStore {
public:
    explicit FilesystemBlobStore(QString folder) : folder_(std::move(folder)) {}
    // None when missing; a read failure is logged and gives none.
    std::optional<QByteArray> read(const QString& id) const;
    // Failures raise.
    QCoro::Task<void> write(QString id, QByteArray bytes);
    // The ids of the blob files present.
    QStringList ids() const;
    const QString& folder() const { return folder_; }

private:
    QString folder_;
};

}  // namespace skerrow
