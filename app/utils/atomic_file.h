#pragma once

// Whole-file replacement that never leaves a torn file: the bytes go to a
// temporary sibling, are flushed and synced, and a rename replaces the target.
// On any failure the target keeps its previous content and an IoError reaches
// the caller.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace skerrow::fileio {

// The default temporary sibling, "<path>.tmp".
QString tmpSibling(const QString& path);

// Synchronous replacement through tempPath (a sibling of path; "<path>.tmp" when empty).
void writeAtomicSync(const QString& path, const QByteArray& data, const QString& tempPath = {});

// The same on a background worker. Writes to one path run one after another in
// call order, so two writes never share the temporary file or overtake each other.
QCoro::Task<void> writeAtomic(QString path, QByteArray data, QString tempPath = {});

// Completes once every write queued so far for path has finished.
QCoro::Task<void> drainWrites(QString path);

// Reads a whole file; IoError naming the path when it cannot be read.
QByteArray readAll(const QString& path);

// Creates a folder with missing parents; IoError when that fails.
void ensureDir(const QString& path);

}  // namespace skerrow::fileio
