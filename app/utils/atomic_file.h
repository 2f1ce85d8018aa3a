#pragma once

// Whole-file replacement that never leaves a torn file: the bytes go to a
// temporary sibling, are flushed and synced, and a rename replaces the target.
// On any failure the target keeps its previous content and an IoError reaches
// the caller.
//
// Files are created 0600 and folders 0700 whatever the umask: everything the
// application writes is the user's own. The temporary file is created afresh
// (O_EXCL|O_NOFOLLOW), so a link planted under its name is never written
// through; a stale temporary is removed first, as a link when it is one.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::fileio {

// The default temporary sibling, "<path>.tmp".
QString tmpSibling(const QString& path);

// Synchronous replacement through tempPath (a sibling of path; "<path>.tmp" when empty).
void writeAtomicSync(const QString& path, const QByteArray& data, const QString& tempPath = {});

// The same for a file that is not only ours (another program's configuration): the mode is set
// on the temporary before a byte goes in, so the file never holds its bytes under a wider mode;
// and stillCurrent, when given, runs just before the rename: false leaves the target as it is,
// removes the temporary and answers false (the target changed since the caller read it).
struct AtomicWriteOptions {
    QString tempPath;
    unsigned mode = 0600;  // permission bits only
    std::function<bool()> stillCurrent;
};
bool writeAtomicSync(const QString& path, const QByteArray& data, const AtomicWriteOptions& options);

// The same on a background worker. Writes to one path run one after another in
// call order, so two writes never share the temporary file or overtake each other.
QCoro::Task<void> writeAtomic(QString path, QByteArray data, QString tempPath = {});
// The same for text, written as UTF-8: the conversion runs on the worker too, and whatever
// large text the caller hands over is freed there rather than on the calling thread.
QCoro::Task<void> writeAtomicUtf8(QString path, QString text);

// A file that must not exist yet, for a name nobody else uses (a new note, an unpacked
// entry): created 0600 whatever the umask, never through a link (O_EXCL|O_NOFOLLOW), written
// as it comes. IoError when it exists or any step fails; the destructor closes it, and a file
// that was not closed by close() is removed, so no half-written one stays under its name.
class NewFile {
public:
    explicit NewFile(const QString& path);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    void write(const char* data, qsizetype size);
    void setModified(qint64 ms);  // the file's modification time; best effort
    void sync();                  // fsync
    void close();                 // done: the file stays

private:
    QString path_;
    int fd_ = -1;
};

// A new file with these bytes (NewFile, not synced).
void writeNewFileSync(const QString& path, const QByteArray& data);

// A read-modify-write in path's turn among its queued writes: edit (on the calling thread) gets
// the file's bytes (none when there is none) and gives the new bytes, written as writeAtomic does;
// none writes nothing. So two edits of one file never lose each other's change. An edit that
// throws writes nothing and its exception reaches the caller.
QCoro::Task<void> editAtomic(QString path,
                             std::function<std::optional<QByteArray>(std::optional<QByteArray> current)> edit);

// Completes once every write queued so far for path has finished.
QCoro::Task<void> drainWrites(QString path);

// Reads a whole file; IoError naming the path when it cannot be read.
QByteArray readAll(const QString& path);

// Creates a folder with missing parents (new ones 0700); IoError when that fails.
void ensureDir(const QString& path);

// The text of an OS error number.
QString osError(int err);
// IoError "<what> <path>: <OS error text>".
[[noreturn]] void failWithErrno(const QString& what, const QString& path, int err);

// ---- folders that must not be links ----
// Inside a folder the application owns (a vault), a link where it expects a
// folder or a file would send writes, listings and deletes elsewhere. The
// owning folder itself may be a link; what lies below it may not.

// IoError when path, or any folder between root and path, is a link (path need not exist).
void requireNoLinkBelow(const QString& root, const QString& path);
// ensureDir for a folder below root, refusing links on the way (IoError).
void ensureDirBelow(const QString& root, const QString& path);

// One entry of a folder listing that does not follow links (a link is neither a folder nor a file).
struct DirEntry {
    QString name;
    QString path;
    bool isDir = false;
    bool isRegularFile = false;
    qint64 mtimeMs = 0;  // of the entry itself
    qint64 size = 0;
};
// Lists a folder without recursion and without following links, sorted by name;
// IoError when it cannot be listed, or when the folder itself is a link.
QList<DirEntry> listDirNoFollow(const QString& dir);
// One entry's name and kind, as listDirNoFollow would tell it, from the folder's own record of
// each entry's type where it keeps one (a stat only where it does not): at 50,000 notes a stat
// of every note file was most of a listing.
struct DirName {
    QString name;
    bool isDir = false;
    bool isRegularFile = false;
};
// The entries of a folder in the folder's order, without following links; the same errors as
// listDirNoFollow.
QList<DirName> listNamesNoFollow(const QString& dir);
// The bytes of a regular file, opened without following a link; nothing when there is no
// entry of that name. IoError when it is a link (never read), not a regular file, or unreadable.
std::optional<QByteArray> readIfExistsNoFollow(const QString& path);
// Whether there is an entry of that name, a link counted as one whatever it points at.
bool entryExists(const QString& path);
// Removes a file (a link as a link); nothing when it does not exist, IoError when it cannot be removed.
void removeFile(const QString& path);
// Removes a folder and everything in it; links are removed as links, never followed.
// Nothing when it does not exist; IoError when something cannot be removed.
void removeTreeNoFollow(const QString& path);

// ---- a seam for tests: the steps of an atomic write, in the order they happen ----
enum class WriteStep { createTemp, write, syncFile, rename, syncFolder };
using WriteStepHook = std::function<void(WriteStep step, const QString& path)>;
// Called after each step succeeds, on the writing thread; throwing from it fails the
// write at that step. An empty hook removes it.
void setWriteStepHook(WriteStepHook hook);

}  // namespace skerrow::fileio
