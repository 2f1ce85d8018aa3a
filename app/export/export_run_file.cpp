#include "export/export_run_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>

#include "utils/atomic_file.h"
#include "utils/errors.h"

namespace skerrow {

std::shared_ptr<ExportRunFile> ExportRunFile::create() {
    QTemporaryFile tmp(QDir::tempPath() + QStringLiteral("/skerrow-export-XXXXXX"));
    tmp.setAutoRemove(false);
    if (!tmp.open()) throw IoError(QStringLiteral("Cannot create a temporary file: ") + tmp.errorString());
    const QString path = tmp.fileName();
    tmp.close();
    // Owner-only whatever the umask: the file holds notes the vault kept encrypted.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) {
        QFile::remove(path);
        throw IoError(QStringLiteral("Cannot restrict the temporary file ") + path);
    }
    return std::shared_ptr<ExportRunFile>(new ExportRunFile(path));
}

std::shared_ptr<ExportRunFile> ExportRunFile::holding(const QByteArray& bytes) {
    std::shared_ptr<ExportRunFile> f = create();
    QFile out(f->path());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
        throw IoError(QStringLiteral("Cannot write the temporary file ") + f->path());
    return f;
}

ExportRunFile::~ExportRunFile() {
    if (!moved_) QFile::remove(path_);
}

qint64 ExportRunFile::size() const { return QFileInfo(path_).size(); }

QByteArray ExportRunFile::readAll() const {
    QFile in(path_);
    if (!in.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("Cannot read the temporary file ") + path_);
    return in.readAll();
}

void ExportRunFile::moveTo(const QString& target) {
    if (moved_) throw StateError(QStringLiteral("The export file was moved already"));
    const QByteArray from = QFile::encodeName(path_);
    const QByteArray to = QFile::encodeName(target);
    if (std::rename(from.constData(), to.constData()) == 0) {
        moved_ = true;
        return;
    }
    if (errno != EXDEV) throw IoError(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(target));
    // Another file system: copied beside the target, then renamed over it.
    const QString sibling = fileio::tmpSibling(target);
    QFile::remove(sibling);
    {
        QFile in(path_);
        if (!in.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("Cannot read the temporary file ") + path_);
        fileio::NewFile out(sibling);
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(kChunkBytes);
            if (chunk.isEmpty()) throw IoError(QStringLiteral("Cannot read the temporary file ") + path_);
            out.write(chunk.constData(), chunk.size());
        }
        out.sync();
        out.close();
    }
    if (std::rename(QFile::encodeName(sibling).constData(), to.constData()) != 0) {
        QFile::remove(sibling);
        throw IoError(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(target));
    }
    QFile::remove(path_);
    moved_ = true;
}

}  // namespace skerrow
