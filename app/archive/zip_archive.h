#pragma once

// ZIP archives are written and read by a module of their own (app_archive), loaded by the first
// archive: the ZIP library linked into the program, with the text codec and bzip2 libraries it
// pulls in, would be mapped and initialised before the first window paints. The module has one
// C entry, found with dlsym, that hands out the objects below. They are ours, so the engine is
// built without the ZIP library's headers; each call is one call of the library, with its
// defaults and its error codes, so the archives' bytes and the damage found are the library's.

#include "utils/errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QIODevice;

namespace skerrow::zip {

// The library's codes: 0 is success, anything else its own error number.
inline constexpr int kOk = 0;
// Compression methods and the default level.
inline constexpr int kStored = 0;
inline constexpr int kDeflated = 8;
inline constexpr int kDefaultLevel = -1;

struct NewEntry {
    QString name;
    std::optional<QDateTime> modified;                    // none: the time it is written
    std::optional<QFileDevice::Permissions> permissions;  // none: no attributes
    int method = kDeflated;
    int level = kDefaultLevel;
};

// One entry of the central directory.
struct EntryInfo {
    QString name;
    QDateTime modified;
    quint64 uncompressedSize = 0;  // as the header says
};

// Where an entry's header sits, as the listing found it.
struct EntryPosition {
    quint64 inDirectory = 0;
    quint64 number = 0;
};

// One archive written entry by entry. Destroyed unfinished, the open entry and the archive are
// closed as they stand.
class Writer {
public:
    virtual ~Writer() = default;
    virtual bool open() = 0;
    // The archive's last code: after open, and after close.
    virtual int error() const = 0;
    // Starts an entry, the one before it ended.
    virtual bool beginEntry(const NewEntry& entry) = 0;
    // The bytes the entry took (fewer when writing failed).
    virtual qint64 write(const char* data, qint64 size) = 0;
    virtual void endEntry() = 0;
    // The entry's last code: after beginEntry, write and endEntry.
    virtual int entryError() const = 0;
    // Writes the directory and closes the archive; error() tells how that went.
    virtual void close() = 0;
};

// One archive read. The current entry is the one the listing is at, or the one named or
// positioned to; its bytes come as they are inflated. An entry left open is closed by the next
// move, or when the reader goes.
class Reader {
public:
    virtual ~Reader() = default;
    virtual bool open() = 0;
    virtual int error() const = 0;
    // The directory's count of entries.
    virtual int entryCount() = 0;
    virtual bool goToFirst() = 0;
    // False at the end or when the directory does not read (error() tells which).
    virtual bool goToNext() = 0;
    virtual bool currentInfo(EntryInfo* info) = 0;
    virtual QString currentName() = 0;
    virtual bool currentPosition(EntryPosition* position) = 0;
    // Matched as the library matches by default: case and all, but on Windows.
    virtual bool setCurrent(const QString& name) = 0;
    virtual bool goTo(const EntryPosition& position) = 0;
    virtual bool openEntry() = 0;
    // The next bytes inflated, 0 at the end, negative (the library's code) when damaged.
    virtual qint64 read(char* data, qint64 max) = 0;
    // Ends the entry: its code, where a wrong checksum shows.
    virtual int closeEntry() = 0;
};

// What the module's entry hands out. `utf8`: names are written as UTF-8 and flagged so, else in
// the system's encoding; a name read is decoded as its entry's flag says, whatever `utf8` is.
class Library {
public:
    virtual std::unique_ptr<Writer> writer(const QString& path, bool utf8) const = 0;
    // Opened by the writer when it is not open yet.
    virtual std::unique_ptr<Writer> writer(QIODevice* device, bool utf8) const = 0;
    virtual std::unique_ptr<Reader> reader(const QString& path, bool utf8) const = 0;
    virtual std::unique_ptr<Reader> reader(QIODevice* device, bool utf8) const = 0;

protected:
    ~Library() = default;
};

using LibraryEntry = const Library* (*)();
// The version is in the name: a module left from another build is refused, not misread.
inline constexpr char kLibraryEntry[] = "skerrowZipLibraryV1";

// The module could not be loaded; the message is the user's.
class UnavailableError : public AppError {
public:
    explicit UnavailableError(const QString& message) : AppError(ErrorCode::unavailable, message) {}
};

// The module's library, loaded by the first call (any thread). A module that is missing or does
// not load raises UnavailableError; the reason is logged, and the next call tries again.
const Library& library();
bool moduleLoaded();
// Where the module is looked for from now on (empty: the default places, beside the library
// that holds this code, else where the build put it); a loaded library is dropped, so the next
// call loads from there. For tests of a missing or broken module.
void setModulePlaces(QStringList places);

}  // namespace skerrow::zip
