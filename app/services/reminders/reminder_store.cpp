#include "services/reminders/reminder_store.h"

#include "services/store/enc_store.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("ReminderStore");

// A reminder file beyond this is damaged: its caps of offsets, exceptions and title fit well
// inside, sealed too. It is set aside unread, so it never costs its size in memory.
constexpr qint64 kMaxFileBytes = 4LL * 1024 * 1024;

struct FileText {
    QString path;
    QByteArray bytes;
    QString readError;  // empty when read
    bool tooLarge = false;
};

// The folder's direct files ending with the extension (never "corrupted", never ".tmp").
std::vector<FileText> readReminderFiles(const QString& folder, const QString& extension) {
    std::vector<FileText> out;
    const QDir dir(folder);
    if (!dir.exists()) return out;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& fi : entries) {
        if (!fi.fileName().endsWith(extension)) continue;
        FileText f;
        f.path = fi.absoluteFilePath();
        if (fi.size() > kMaxFileBytes) {
            f.tooLarge = true;
            out.push_back(std::move(f));
            continue;
        }
        QFile file(f.path);
        if (file.open(QIODevice::ReadOnly)) f.bytes = file.readAll();
        else f.readError = file.errorString();
        out.push_back(std::move(f));
    }
    return out;
}

// JSON indented by two spaces, members in order (the reminder files are read by people too).
void writeIndented(const json::Value& v, int depth, QString& out) {
    const QString pad(2 * (depth + 1), QLatin1Char(' '));
    const QString closePad(2 * depth, QLatin1Char(' '));
    if (v.is_object() && !v.get_object().empty()) {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto& m : v.get_object()) {
            out += first ? QStringLiteral("\n") : QStringLiteral(",\n");
            first = false;
            out += pad + json::write(json::Value(m.key())) + QStringLiteral(": ");
            writeIndented(m.value(), depth + 1, out);
        }
        out += QLatin1Char('\n') + closePad + QLatin1Char('}');
    } else if (v.is_array() && !v.get_array().empty()) {
        out += QLatin1Char('[');
        bool first = true;
        for (const json::Value& e : v.get_array()) {
            out += first ? QStringLiteral("\n") : QStringLiteral(",\n");
            first = false;
            out += pad;
            writeIndented(e, depth + 1, out);
        }
        out += QLatin1Char('\n') + closePad + QLatin1Char(']');
    } else {
        out += json::write(v);
    }
}

// Moves the file into "corrupted", beside (never over) an earlier copy of the same name. The new
// path, or empty when it could not be moved (it then stays where it is, unread).
QString isolate(const QString& folder, const QString& path) {
    try {
        const QString aside = folder + QStringLiteral("/corrupted");
        fileio::ensureDir(aside);
        const QString name = QFileInfo(path).fileName();
        QString target = aside + QLatin1Char('/') + name;
        for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
            target = aside + QLatin1Char('/') + name + QStringLiteral(".%1").arg(n);
        if (!QFile::rename(path, target)) throw IoError(QStringLiteral("cannot move %1").arg(path));
        log::info(kTag, QStringLiteral("Isolated corrupted file: %1").arg(path));
        return target;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to isolate corrupted file: %1").arg(errorText(e)));
        return {};
    }
}

StateError lockedError() {
    return StateError(ErrorCode::locked, QStringLiteral("The vault is locked: reminders cannot be read"));
}

}  // namespace


bool ReminderStore::isPlainId(const QString& id) {
    if (id.isEmpty() || id.size() > 128) return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '-';
        if (!ok) return false;
    }
    return true;
}

void ReminderStore::requireBound() const {
    if (folder_.isEmpty())
        throw StateError(ErrorCode::locked, QStringLiteral("No vault is open: the reminder store is unbound"));
}

QString ReminderStore::extension() const { return store_ ? QStringLiteral(".json.enc") : QStringLiteral(".json"); }

QString ReminderStore::pathOf(const QString& id) const { return folder_ + QLatin1Char('/') + id + extension(); }

QCoro::Task<void> ReminderStore::init(QString vaultDir, std::shared_ptr<EncryptedRepo> encryptedStore) {
    dispose();
    // Without the key every sealed file would look damaged and be moved aside.
    if (encryptedStore && !encryptedStore->isUnlocked()) throw lockedError();
    folder_ = QDir(vaultDir).filePath(QStringLiteral("reminders"));
    store_ = std::move(encryptedStore);
    fileio::ensureDir(folder_);
    co_await readAll();
}

void ReminderStore::tell(const QString& what) const {
    if (onChanged) onChanged(what);
}

void ReminderStore::dispose() {
    ++binding_;
    folder_.clear();
    store_.reset();
    reminders_.clear();
    setAside_.clear();
    loaded_ = false;
}

QCoro::Task<void> ReminderStore::loadAll() {
    const quint64 binding = binding_;
    co_await readAll();
    if (binding == binding_ && loaded_) tell(QStringLiteral("standalone_reloaded"));
}

QCoro::Task<void> ReminderStore::readAll() {
    if (folder_.isEmpty()) co_return;
    if (store_ && !store_->isUnlocked()) throw lockedError();
    const quint64 binding = binding_;
    const QString folder = folder_;
    const QString ext = extension();
    // A named lambda: a temporary one inside the co_await would be destroyed twice by GCC 12.
    auto work = [folder, ext] { return readReminderFiles(folder, ext); };
    std::vector<FileText> files = co_await runInWorker(std::move(work));
    if (binding != binding_) co_return;  // unbound or bound elsewhere meanwhile
    if (store_ && !store_->isUnlocked()) throw lockedError();
    OrderedMap<StandaloneReminder> read;
    QStringList aside;
    int corrupted = 0;
    for (const FileText& f : files) {
        // A file that could not be read at all stays where it is: it may be readable next time.
        if (!f.readError.isEmpty()) {
            log::error(kTag, QStringLiteral("Failed to read %1: %2").arg(f.path, f.readError));
            continue;
        }
        try {
            if (f.tooLarge) throw FormatError(QStringLiteral("Larger than a reminder may be: %1").arg(f.path));
            QString text = QString::fromUtf8(f.bytes);
            if (store_) {
                const std::optional<QString> plain = store_->decryptWithMk(text);
                if (!plain) throw FormatError(QStringLiteral("Failed to decrypt: %1").arg(f.path));
                text = *plain;
            }
            StandaloneReminder r = StandaloneReminder::fromJson(json::parseObject(text));
            // The id names the file it is written to: a synced "../x" must never become a path.
            if (!isPlainId(r.id)) throw FormatError(QStringLiteral("Not a plain reminder id: %1").arg(f.path));
            const QString id = r.id;
            read.insert(id, std::move(r));
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("Failed to load %1: %2").arg(f.path, errorText(e)));
            const QString moved = isolate(folder, f.path);
            if (!moved.isEmpty()) aside.push_back(moved);
            ++corrupted;
        }
    }
    reminders_ = std::move(read);
    setAside_ = std::move(aside);
    loaded_ = true;
    QString line = QStringLiteral("Loaded %1 reminders").arg(reminders_.size());
    if (corrupted > 0) line += QStringLiteral(", %1 corrupted files isolated").arg(corrupted);
    log::info(kTag, line);
}

std::optional<StandaloneReminder> ReminderStore::get(const QString& id) const {
    const StandaloneReminder* r = reminders_.find(id);
    return r ? std::optional<StandaloneReminder>(*r) : std::nullopt;
}

QList<StandaloneReminder> ReminderStore::listAll() const {
    QList<StandaloneReminder> out;
    for (const auto& [id, r] : reminders_) out.push_back(r);
    return out;
}

QList<StandaloneReminder> ReminderStore::listPending() const {
    QList<StandaloneReminder> out;
    for (const auto& [id, r] : reminders_)
        if (r.isPending()) out.push_back(r);
    return out;
}

QList<StandaloneReminder> ReminderStore::listByLinkedNote(const QString& noteId) const {
    QList<StandaloneReminder> out;
    for (const auto& [id, r] : reminders_)
        if (r.linkedNoteId == noteId) out.push_back(r);
    return out;
}

int ReminderStore::activeCount() const {
    int n = 0;
    for (const auto& [id, r] : reminders_) n += r.isPending() ? 1 : 0;
    return n;
}

QCoro::Task<void> ReminderStore::write(StandaloneReminder reminder) {
    requireBound();
    if (!isPlainId(reminder.id))
        throw ArgumentError(QStringLiteral("Not a plain reminder id: %1").arg(reminder.id.left(140)));
    // Never a file the next load would set aside.
    if (const std::optional<QString> over = reminder.capExceeded()) throw ArgumentError(*over);
    QString text;
    writeIndented(reminder.toJson(), 0, text);
    if (store_) text = store_->encryptWithMk(text);
    const QString path = pathOf(reminder.id);
    try {
        co_await fileio::writeAtomic(path, text.toUtf8());
    } catch (...) {
        QFile::remove(fileio::tmpSibling(path));
        throw;
    }
}

QCoro::Task<StandaloneReminder> ReminderStore::create(StandaloneReminder reminder) {
    const quint64 binding = binding_;
    co_await write(reminder);
    if (binding != binding_) throw StateError(ErrorCode::locked, QStringLiteral("The vault closed meanwhile"));
    const QString id = reminder.id;
    reminders_.insert(id, reminder);
    log::info(kTag, QStringLiteral("Created reminder: %1").arg(id));
    tell(QStringLiteral("standalone_created"));
    co_return reminder;
}

QCoro::Task<void> ReminderStore::update(StandaloneReminder reminder) {
    if (!reminders_.contains(reminder.id))
        throw StateError(ErrorCode::notFound, QStringLiteral("Reminder not found: %1").arg(reminder.id));
    const quint64 binding = binding_;
    co_await write(reminder);
    if (binding != binding_) throw StateError(ErrorCode::locked, QStringLiteral("The vault closed meanwhile"));
    const QString id = reminder.id;
    reminders_.insert(id, std::move(reminder));
    tell(QStringLiteral("standalone_edited"));
}

QCoro::Task<void> ReminderStore::remove(QString id) {
    requireBound();
    if (!isPlainId(id)) throw ArgumentError(QStringLiteral("Not a plain reminder id: %1").arg(id.left(140)));
    const quint64 binding = binding_;
    const QString path = pathOf(id);
    auto work = [path] { return QFile::remove(path) || !QFileInfo::exists(path); };
    const bool gone = co_await runInWorker(std::move(work));
    if (!gone) throw IoError(QStringLiteral("Cannot delete %1").arg(path));
    const bool held = binding == binding_ && reminders_.remove(id);
    log::info(kTag, QStringLiteral("Deleted reminder: %1").arg(id));
    if (held) tell(QStringLiteral("standalone_deleted"));
}

}  // namespace skerrow
