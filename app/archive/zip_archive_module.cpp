// The ZIP archive module: built on its own and loaded by the first archive (see zip_archive.h).
// It links only QtCore and the ZIP library.

#include "archive/zip_archive.h"

#include <QIODevice>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>
#include <quazip/unzip.h>
#include <quazip/zip.h>

#include <dlfcn.h>

using namespace skerrow::zip;

// The interface's codes and methods are the library's own values, handed through unchanged.
static_assert(kOk == ZIP_OK && kOk == UNZ_OK && kStored == 0 && kDeflated == Z_DEFLATED &&
              kDefaultLevel == Z_DEFAULT_COMPRESSION);

namespace {

class QuaWriter final : public Writer {
public:
    template <typename Target>
    QuaWriter(Target target, bool utf8) : zip_(target) {
        zip_.setUtf8Enabled(utf8);
    }

    bool open() override { return zip_.open(QuaZip::mdCreate); }
    int error() const override { return zip_.getZipError(); }

    bool beginEntry(const NewEntry& entry) override {
        file_.reset();
        QuaZipNewInfo info(entry.name);
        if (entry.modified) info.dateTime = *entry.modified;
        if (entry.permissions) info.setPermissions(*entry.permissions);
        file_ = std::make_unique<QuaZipFile>(&zip_);
        const bool opened = file_->open(QIODevice::WriteOnly, info, nullptr, 0, entry.method, entry.level);
        entryError_ = file_->getZipError();
        if (!opened) file_.reset();
        return opened;
    }

    qint64 write(const char* data, qint64 size) override {
        if (!file_) return -1;
        const qint64 written = file_->write(data, size);
        entryError_ = file_->getZipError();
        return written;
    }

    void endEntry() override {
        if (!file_) return;
        file_->close();
        entryError_ = file_->getZipError();
        file_.reset();
    }

    int entryError() const override { return entryError_; }

    void close() override {
        file_.reset();
        zip_.close();
    }

private:
    QuaZip zip_;
    // Declared after the archive: it goes first, as the library's file objects did.
    std::unique_ptr<QuaZipFile> file_;
    int entryError_ = kOk;
};

class QuaReader final : public Reader {
public:
    template <typename Source>
    QuaReader(Source source, bool utf8) : zip_(source) {
        zip_.setUtf8Enabled(utf8);
    }
    ~QuaReader() override { leaveEntry(); }

    bool open() override { return zip_.open(QuaZip::mdUnzip); }
    int error() const override { return zip_.getZipError(); }
    int entryCount() override { return zip_.getEntriesCount(); }

    bool goToFirst() override {
        leaveEntry();
        return zip_.goToFirstFile();
    }

    bool goToNext() override {
        leaveEntry();
        return zip_.goToNextFile();
    }

    bool currentInfo(EntryInfo* info) override {
        QuaZipFileInfo64 fi;
        if (!zip_.getCurrentFileInfo(&fi)) return false;
        info->name = fi.name;
        info->modified = fi.dateTime;
        info->uncompressedSize = fi.uncompressedSize;
        return true;
    }

    QString currentName() override { return zip_.getCurrentFileName(); }

    bool currentPosition(EntryPosition* position) override {
        unz64_file_pos pos{};
        if (unzGetFilePos64(zip_.getUnzFile(), &pos) != UNZ_OK) return false;
        position->inDirectory = pos.pos_in_zip_directory;
        position->number = pos.num_of_file;
        return true;
    }

    bool setCurrent(const QString& name) override {
        leaveEntry();
        return zip_.setCurrentFile(name);
    }

    bool goTo(const EntryPosition& position) override {
        leaveEntry();
        const unz64_file_pos pos{position.inDirectory, position.number};
        return unzGoToFilePos64(zip_.getUnzFile(), &pos) == UNZ_OK;
    }

    bool openEntry() override {
        leaveEntry();
        entryOpen_ = unzOpenCurrentFile(zip_.getUnzFile()) == UNZ_OK;
        return entryOpen_;
    }

    qint64 read(char* data, qint64 max) override {
        if (!entryOpen_) return UNZ_PARAMERROR;
        return unzReadCurrentFile(zip_.getUnzFile(), data, unsigned(max));
    }

    int closeEntry() override {
        if (!entryOpen_) return UNZ_PARAMERROR;
        entryOpen_ = false;
        return unzCloseCurrentFile(zip_.getUnzFile());
    }

private:
    // An entry left open is closed unchecked, as a file object of the library's that goes.
    void leaveEntry() {
        if (entryOpen_) closeEntry();
    }

    QuaZip zip_;
    bool entryOpen_ = false;
};

class QuaLibrary final : public Library {
public:
    std::unique_ptr<Writer> writer(const QString& path, bool utf8) const override {
        return std::make_unique<QuaWriter>(path, utf8);
    }
    std::unique_ptr<Writer> writer(QIODevice* device, bool utf8) const override {
        return std::make_unique<QuaWriter>(device, utf8);
    }
    std::unique_ptr<Reader> reader(const QString& path, bool utf8) const override {
        return std::make_unique<QuaReader>(path, utf8);
    }
    std::unique_ptr<Reader> reader(QIODevice* device, bool utf8) const override {
        return std::make_unique<QuaReader>(device, utf8);
    }
};

}  // namespace

namespace {

// The ZIP library carries its own copy of the zip functions under their usual names. Bound to
// another copy earlier in the process (the system's, which the web engine links), its archives
// would be written through that copy's file calls, elsewhere, and reported whole: so the
// module answers only when the zip functions it was bound to lie in the same library as one
// only the ZIP library has.
bool boundToOwnZipFunctions() {
    Dl_info zip{}, own{};
    if (dladdr(reinterpret_cast<void*>(&zipOpen3), &zip) == 0 || dladdr(reinterpret_cast<void*>(&fill_qiodevice64_filefunc), &own) == 0)
        return false;
    return zip.dli_fbase == own.dli_fbase;
}

}  // namespace

extern "C" Q_DECL_EXPORT const Library* skerrowZipLibraryV1() {
    static const bool own = boundToOwnZipFunctions();
    if (!own) return nullptr;
    static const QuaLibrary library;
    return &library;
}
