#pragma once

// ZIP archives into vaults. A notes package (".qvn", or a ".zip"/".nbk" of the same layout:
// "index.partial.json", "notes/<id>.json" or ".md", "notes/attachments/<id>/<name>") appends
// its notes to the open vault under new ids and keys. A whole-vault archive unpacks into an
// empty or new folder outside the open vault: into a temporary sibling first, renamed into
// place only when every entry was written, each streamed to its file (0600). Archives are read
// on a worker within bounds counted while inflating; names that climb out of the folder or are
// absolute are never written.

#include "services/imports/bounded_zip.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {
class VaultSession;
}

namespace skerrow::imports {

// The bounds of a notes-package import. What one batch holds is counted as it is read, so
// the import never holds much more than batchBytes plus one note at its cap and one attachment
// at its cap, whatever the package's size or how far its entries inflate.
struct PackageLimits {
    ZipLimits zip;
    qint64 maxNoteBytes = 16LL * 1024 * 1024;         // one note's text entry (".json"/".md")
    qint64 maxAttachmentBytes = 256LL * 1024 * 1024;  // one attachment
    qint64 maxIndexBytes = 32LL * 1024 * 1024;        // "index.partial.json"
    qint64 batchBytes = 32LL * 1024 * 1024;           // the notes of one batch, as counted
    int batchNotes = 250;
};

struct PackageImportReport {
    int imported = 0;
    int encryptedSkipped = 0;  // items only present as "notes/<id>.md.enc"
    QStringList newIds;
    bool cancelled = false;  // the notes before the cancel stay
    // One message per note or attachment left out for its size, naming its entry; the other
    // notes are imported and the package is not changed, so it can be imported again once split.
    QStringList leftOut;
    qint64 inflatedBytes = 0;      // every entry the reader inflated, refused ones included
    qint64 largestEntryBytes = 0;  // the most one entry inflated
};

// ArchiveError with the user's message for a file that is not a package, has no index or no
// items, or whose listing is beyond the archive's bounds; other errors (a malformed or damaged
// item, the bounds passed while reading, a store failure) pass on and end the import there. The
// package is read a batch at a time on a worker, never whole; a note or an attachment beyond its
// cap is left out (report.leftOut) and the import goes on. Notes go in by batches of one index
// save each (NoteCatalogue::importPackage, which announces each new note as "imported", so
// search finds it at once): the batches before a failure or a cancel stay, the one it cuts
// leaves nothing. onEncrypted is told once per encrypted-only item; progress (items done, items)
// after each batch; cancelled is asked before each batch and before each batch's save. An item
// id the package repeats is imported once.
QCoro::Task<PackageImportReport> importNotesPackage(std::shared_ptr<VaultSession> session, QString path,
                                                    PackageLimits limits = {}, std::function<void()> onEncrypted = {},
                                                    std::function<void(int, int)> progress = {},
                                                    std::function<bool()> cancelled = {});

struct UnpackReport {
    int written = 0;
    int skipped = 0;  // unsafe names
};

// The name an archive entry is written under, relative to the target ("" when it is skipped):
// "\" read as "/", the common top folder removed, absolute names, drive names and ".." parts
// refused.
QString safeEntryPath(QString name, const QString& commonTop);
// The top folder all file entries share ("top/"), or "" when they share none.
QString commonTopFolder(const QStringList& fileNames);

// Unpacks a whole-vault archive into target. ArchiveError when the file is not a ZIP, when the
// target is the open vault, lies inside it or holds it, or is a folder that is not empty.
QCoro::Task<UnpackReport> unpackVaultArchive(QString archive, QString target, QString openVaultPath,
                                             ZipLimits limits = {});

}  // namespace skerrow::imports
