#include "services/tabs/tabs_controller.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "platform/app_paths.h"
#include "platform/window_host.h"
#include "services/notes/legacy_note_text.h"
#include "services/process/window_registry.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace skerrow::tabs {

namespace {

const QString kTag = QStringLiteral("Tabs");
const QString kLastOpenedFile = QStringLiteral("last_opened_note.txt");
const QString kOpeningFile = QStringLiteral("opening_note.txt");

bool startsWithFrontMatter(const QString& text) {
    for (const QChar c : text) {
        if (c.isSpace()) continue;
        return text.trimmed().startsWith(QStringLiteral("---"));
    }
    return false;
}

// Loading content is not an edit: the entry keeps its dirty flag and updated time.
void setBodyQuietly(NoteEntry& entry, const QString& body) {
    const std::optional<qint64> updated = entry.meta.updatedMs;
    const bool dirty = entry.dirty;
    if (entry.text != body) entry.setBody(body);
    entry.meta.updatedMs = updated;
    entry.dirty = dirty;
    entry.masked = false;
}

}  // namespace

std::shared_ptr<NoteEntry> entryForRecord(const QString& vaultDir, const IndexRecord& r) {
    NoteMetaOptions o;
    o.enc = true;
    o.alg = QStringLiteral("aes-gcm");
    o.updatedMs = r.updated;
    o.hasNp = r.hasNp;
    o.aliases = r.aliases;
    o.hidden = r.hidden;
    NoteMeta meta(r.title, r.pinned, migrateKind(r.kind), r.created, r.tags, std::move(o));
    return std::make_shared<NoteEntry>(NoteId(r.id), vaultDir, std::move(meta), QString(), r.updated);
}

double tabWidth(int tabCount, double areaWidth) {
    if (tabCount <= 0) return 0;
    const double available = areaWidth - 15 - 30;
    if (tabCount == 1) return std::clamp(available, 80.0, 200.0);
    return std::clamp(available / tabCount, 48.0, 200.0);
}

TabsController::TabsController(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {
    // First among the listeners: the holds are in place before any view redraws.
    connect(this, &TabsController::changed, this, &TabsController::syncHolds);
}

std::shared_ptr<NoteEntry> TabsController::shared(std::shared_ptr<NoteEntry> entry) {
    if (!entry || !host_.hold) return entry;
    if (auto it = holds_.find(entry->noteId()); it != holds_.end() && it->second) return it->second.entry();
    // A look without keeping: syncHolds takes the hold once the note is shown.
    const OpenNotes::Hold look = host_.hold(entry);
    return look ? look.entry() : entry;
}

void TabsController::syncHolds() {
    if (!host_.hold) return;
    std::map<NoteId, std::shared_ptr<NoteEntry>> shown;
    for (const auto& t : tabs_) shown.emplace(t->noteId(), t);
    if (current_) shown.emplace(current_->noteId(), current_);
    for (auto it = holds_.begin(); it != holds_.end();)
        it = shown.contains(it->first) ? std::next(it) : holds_.erase(it);
    for (const auto& [id, entry] : shown)
        if (!holds_.contains(id))
            if (OpenNotes::Hold hold = host_.hold(entry)) holds_.emplace(id, std::move(hold));
}

TabsController::~TabsController() {
    *alive_ = false;
    markOpening(QString());  // the window goes normally: nothing hung
}

void TabsController::setMultiTab(bool on) {
    if (multiTab_ == on) return;
    multiTab_ = on;
    if (!on) {
        // The single pane keeps showing the note that was active.
        tabs_.clear();
        activeIndex_ = 0;
    } else if (current_) {
        tabs_ = {current_};
        activeIndex_ = 0;
    }
    emit changed();
}

void TabsController::setVault(std::optional<QString> folder) {
    clear();
    markOpening(QString());  // the vault closes normally: its note's opening did not hang
    vaultDir_ = std::move(folder);
    lastOpenedNoteId_.reset();
    unfinishedOpening_.reset();
    // The mark names its vault on its first line and the note on the second.
    if (const std::optional<QString> file = openingMarkFile()) {
        QFile f(*file);
        if (f.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(f.read(8192)).split(QLatin1Char('\n'));
            if (lines.size() >= 2 && lines[0] == QDir::cleanPath(*vaultDir_)) {
                const QString id = lines[1].trimmed();
                if (!id.isEmpty()) unfinishedOpening_ = id;
                openingMarked_ = id.isEmpty() ? QStringLiteral(" ") : id;  // goes at the next change
            }
        }
    }
    if (const std::optional<QString> file = lastOpenedNoteFile()) {
        QFile f(*file);
        if (f.open(QIODevice::ReadOnly)) {
            const QString id = QString::fromUtf8(f.read(4096)).trimmed();
            if (!id.isEmpty()) lastOpenedNoteId_ = id;
        }
    }
}

int TabsController::indexOf(const NoteId& id) const {
    if (id.isEmpty()) return -1;
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabs_[i]->noteId() == id) return i;
    return -1;
}

bool TabsController::isNoteEditing(const QString& noteId) const {
    if (current_ && current_->id() == noteId) return true;
    if (!multiTab_) return false;
    return std::any_of(tabs_.begin(), tabs_.end(), [&](const auto& t) { return t->id() == noteId; });
}

void TabsController::setCurrent(std::shared_ptr<NoteEntry> entry) {
    const bool other = !entry || !current_ || entry->id() != current_->id();
    current_ = std::move(entry);
    if (other) markOpening(current_ && current_->isVaultNote() ? current_->id() : QString());
}

// Kept with the program's own files, not in the vault: opening a vault writes nothing there.
std::optional<QString> TabsController::openingMarkFile() const {
    if (!vaultDir_) return std::nullopt;
    return QDir(AppPaths::appDataDir()).filePath(kOpeningFile);
}

// Written at once, on this thread: the file must be there before the note's first paint,
// which is what might never end.
void TabsController::markOpening(const QString& noteId) {
    if (noteId == openingMarked_) return;
    const std::optional<QString> file = openingMarkFile();
    if (!file) {
        openingMarked_.clear();
        return;
    }
    if (noteId.isEmpty()) {
        QFile::remove(*file);
        openingMarked_.clear();
        return;
    }
    QDir().mkpath(QFileInfo(*file).absolutePath());
    QFile f(*file);
    const QByteArray text = (QDir::cleanPath(*vaultDir_) + QLatin1Char('\n') + noteId).toUtf8();
    // It names a vault and a note: private, as every file the program writes.
    constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate, kPrivate) && f.setPermissions(kPrivate) &&
        f.write(text) == text.size()) {
        openingMarked_ = noteId;
    } else {
        log::info(kTag, QStringLiteral("opening mark not written: ") + f.errorString());
        openingMarked_.clear();
    }
}

void TabsController::openingShown(const QString& noteId) {
    if (!noteId.isEmpty() && noteId == openingMarked_) markOpening(QString());
}

void TabsController::flushCurrentNow() {
    if (current_ && host_.flushPaneNow) host_.flushPaneNow(current_);
}

void TabsController::remaskIfNeeded(const std::shared_ptr<NoteEntry>& leaving) {
    if (!leaving || npCachePolicy_ != QLatin1String("none") || !leaving->meta.hasNp) return;
    leaving->masked = true;
    if (host_.forgetPlainContent) host_.forgetPlainContent(leaving);
}

QString TabsController::loadedBody(const QString& content) {
    if (content.isEmpty() || !startsWithFrontMatter(content)) return content;
    try {
        return LegacyNoteText::splitFrontMatter(content).body;
    } catch (const std::exception&) {
        // An unreadable front matter leaves the content as it is.
    }
    return content;
}

QCoro::Task<bool> TabsController::ensureContentLoaded(std::shared_ptr<NoteEntry> entry) {
    if (!entry || !entry->masked) co_return true;
    if (!host_.unlockMasked) co_return false;
    const std::weak_ptr<bool> alive = alive_;
    try {
        const std::optional<QString> content = co_await host_.unlockMasked(entry);
        if (alive.expired() || !content) co_return false;
        setBodyQuietly(*entry, loadedBody(*content));
        co_return true;
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("⚠️ 懒加载笔记内容失败: ") + errorText(e));
        co_return false;
    }
}

void TabsController::saveSessionState() {
    if (!multiTab_ || !host_.saveSessionState) return;
    // The settings keep each tab as its note's file in its vault.
    QStringList paths;
    for (const auto& t : tabs_)
        paths << QDir(t->vaultDir()).filePath(QStringLiteral("notes/%1.md.enc").arg(t->noteId().toString()));
    host_.saveSessionState(paths, activeIndex_);
}

void TabsController::rememberIfListed(const std::shared_ptr<NoteEntry>& entry) {
    if (entry && !entry->meta.hasNp && !entry->meta.hidden) saveLastOpenedNote(entry->id());
}

QCoro::Task<void> TabsController::openNote(std::shared_ptr<NoteEntry> entry) {
    // Tabs show the notes of a vault, each known by its id.
    if (!entry || !entry->isVaultNote()) co_return;
    entry = shared(std::move(entry));
    const std::weak_ptr<bool> alive = alive_;
    if (!multiTab_) {
        co_await switchToNote(std::move(entry));
        co_return;
    }
    const int existing = indexOfEntry(entry);
    if (existing >= 0) {
        const QString title = tabs_[existing]->title();
        co_await switchToTab(existing);
        if (alive.expired()) co_return;
        if (host_.info)
            host_.info(localized(QStringLiteral("Switched to \"%1\""), QStringLiteral("已切换到 \"%1\"")).arg(title));
        co_return;
    }
    const QString noteId = entry->id();
    if (host_.useWindows) {
        std::optional<qint64> window;
        try {
            window = co_await WindowRegistry::instance().findNoteWindow(noteId);
        } catch (const std::exception&) {
            window.reset();
        }
        if (alive.expired()) co_return;
        if (window && *window != WindowHost::kMainWindow) {
            if (!WindowHost::instance().subWindowIds().contains(*window)) {
                // A window that is gone left its entry behind.
                try {
                    co_await WindowRegistry::instance().unregisterNote(noteId);
                } catch (const std::exception& e) {
                    log::swallowed(kTag, QStringLiteral("window registry"), e);
                }
                if (alive.expired()) co_return;
            } else {
                bool focused = false;
                try {
                    co_await WindowHost::instance().invokeMethod(*window, QStringLiteral("focus"));
                    focused = true;
                } catch (const std::exception& e) {
                    log::swallowed(kTag, QStringLiteral("focus window"), e);
                }
                if (alive.expired()) co_return;
                if (focused && host_.info)
                    host_.info(localized(QStringLiteral("Note opened in separate window"), QStringLiteral("笔记已在独立窗口打开")));
                if (!focused && host_.warning)
                    host_.warning(localized(QStringLiteral("Unable to switch to window"), QStringLiteral("无法切换到窗口")));
                co_return;
            }
        }
    }
    // Another open may have added the tab while this one waited.
    if (const int again = indexOfEntry(entry); again >= 0) {
        co_await switchToTab(again);
        co_return;
    }
    co_await loadAndOpenTab(entry);
    if (alive.expired() || indexOfEntry(entry) < 0) co_return;
    if (host_.useWindows) {
        try {
            co_await WindowRegistry::instance().registerNote(noteId, WindowHost::kMainWindow);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("window registry"), e);
        }
        if (alive.expired()) co_return;
    }
    saveSessionState();
}

QCoro::Task<void> TabsController::loadAndOpenTab(std::shared_ptr<NoteEntry> entry) {
    entry = shared(std::move(entry));
    const std::weak_ptr<bool> alive = alive_;
    flushCurrentNow();
    remaskIfNeeded(current_);
    try {
        if (entry->masked) {
            if (!host_.unlockMasked) co_return;
            const std::optional<QString> content = co_await host_.unlockMasked(entry);
            if (alive.expired() || !content) co_return;
            setBodyQuietly(*entry, loadedBody(*content));
        } else if (!entry->text.isEmpty() && startsWithFrontMatter(entry->text)) {
            setBodyQuietly(*entry, loadedBody(entry->text));
        }
        // A duplicate may have landed while the unlock waited.
        if (const int again = indexOfEntry(entry); again >= 0) {
            activeIndex_ = again;
        } else {
            tabs_.append(entry);
            activeIndex_ = int(tabs_.size()) - 1;
        }
        setCurrent(tabs_[activeIndex_]);
        emit changed();
        rememberIfListed(entry);
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        emit changed();
        if (host_.error)
            host_.error(localized(QStringLiteral("Failed to load note: "), QStringLiteral("加载笔记失败: ")) + userMessage(e));
    }
}

QCoro::Task<void> TabsController::switchToTab(int index) {
    if (index < 0 || index >= tabs_.size() || index == activeIndex_) co_return;
    const std::weak_ptr<bool> alive = alive_;
    flushCurrentNow();
    remaskIfNeeded(current_);
    activeIndex_ = index;
    setCurrent(tabs_[index]);
    emit changed();
    std::shared_ptr<NoteEntry> entry = current_;
    if (entry->masked) {
        co_await ensureContentLoaded(entry);
        if (alive.expired()) co_return;
        emit changed();
    }
    saveSessionState();
}

QCoro::Task<void> TabsController::switchToNote(std::shared_ptr<NoteEntry> entry) {
    if (!entry || switchingNote_) co_return;
    entry = shared(std::move(entry));
    if (current_ && (current_ == entry || current_->noteId() == entry->noteId())) co_return;
    const std::weak_ptr<bool> alive = alive_;
    flushCurrentNow();
    ++switchGeneration_;
    std::shared_ptr<NoteEntry> leaving = current_;
    if (leaving && unsaved(leaving) && host_.saveEntry) {
        // The note being left keeps its metadata; a failure is told by the save itself.
        auto saving = [](std::function<QCoro::Task<bool>(std::shared_ptr<NoteEntry>)> save,
                         std::shared_ptr<NoteEntry> note) -> QCoro::Task<void> {
            try {
                co_await save(std::move(note));
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("save before switch"), e);
            }
        };
        auto started = saving(host_.saveEntry, leaving);
        Q_UNUSED(started);
    }
    remaskIfNeeded(leaving);
    switchingNote_ = true;
    emit changed();
    std::exception_ptr failure;
    try {
        bool loaded = true;
        if (entry->masked) loaded = co_await ensureContentLoaded(entry);
        if (alive.expired()) co_return;
        if (loaded) {
            if (!entry->text.isEmpty() && startsWithFrontMatter(entry->text))
                setBodyQuietly(*entry, loadedBody(entry->text));
            setCurrent(entry);
            rememberIfListed(entry);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    switchingNote_ = false;
    emit changed();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> TabsController::closeTab(int index, CloseOptions options) {
    if (index < 0 || index >= tabs_.size()) co_return false;
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<NoteEntry> entry = tabs_[index];
    bool writeFailed = false;
    if (host_.flushPane) {
        try {
            co_await host_.flushPane(entry);
        } catch (const std::exception& e) {
            if (alive.expired()) co_return false;
            // Told now; the note is asked about below, and stays open unless the user says.
            if (host_.error) host_.error(userMessage(e));
            writeFailed = true;
        }
        if (alive.expired()) co_return false;
    }
    if (writeFailed && (options.skipSaveDialog || !host_.askUnsaved)) co_return false;
    if (!options.skipSaveDialog && (writeFailed || unsaved(entry)) && host_.askUnsaved) {
        const UnsavedAnswer answer = co_await host_.askUnsaved(entry->title());
        if (alive.expired()) co_return false;
        if (answer == UnsavedAnswer::cancel) co_return false;
        if (answer == UnsavedAnswer::save) {
            try {
                // The text first (the failed write tried again), then the metadata.
                if (writeFailed && host_.flushPane) co_await host_.flushPane(entry);
                if (alive.expired()) co_return false;
                if (host_.saveEntry) co_await host_.saveEntry(entry);
            } catch (const std::exception& e) {
                if (!alive.expired() && host_.error)
                    host_.error(localized(QStringLiteral("Save failed: "), QStringLiteral("保存失败：")) + userMessage(e));
                co_return false;
            }
            if (alive.expired()) co_return false;
        }
    }
    // The tab may have moved while the questions waited.
    index = indexOfEntry(entry);
    if (index < 0) co_return false;
    tabs_.removeAt(index);
    const int n = int(tabs_.size());
    if (n == 0) {
        activeIndex_ = 0;
        setCurrent(nullptr);
    } else if (activeIndex_ >= n) {
        activeIndex_ = n - 1;
        setCurrent(tabs_[activeIndex_]);
    } else if (index < activeIndex_) {
        --activeIndex_;
        setCurrent(tabs_[activeIndex_]);
    } else if (index == activeIndex_) {
        setCurrent(tabs_[activeIndex_]);
    }
    emit changed();
    if (current_ && current_->masked) {
        co_await ensureContentLoaded(current_);
        if (alive.expired()) co_return true;
        emit changed();
    }
    if (!options.skipUnregister && host_.useWindows) {
        try {
            co_await WindowRegistry::instance().unregisterNote(entry->id());
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("window registry"), e);
        }
        if (alive.expired()) co_return true;
    }
    if (host_.cleanupDebounce) host_.cleanupDebounce(entry->id());
    if (host_.snack) host_.snack(localized(QStringLiteral("Tab closed"), QStringLiteral("已关闭标签页")), kClosedSnackMs);
    saveSessionState();
    co_return true;
}

QCoro::Task<bool> TabsController::flushAll(QList<std::shared_ptr<NoteEntry>> entries) {
    if (!host_.flushPane) co_return true;
    const std::weak_ptr<bool> alive = alive_;
    // Every write starts before the first is awaited.
    std::vector<QCoro::Task<void>> writes;
    for (const auto& e : entries) writes.push_back(host_.flushPane(e));
    bool ok = true;
    for (auto& w : writes) {
        try {
            co_await std::move(w);
        } catch (const std::exception& e) {
            if (ok && !alive.expired() && host_.error) host_.error(userMessage(e));
            ok = false;
        }
    }
    co_return ok && !alive.expired();
}

bool TabsController::unsaved(const std::shared_ptr<NoteEntry>& entry) const {
    return entry && host_.unsaved && host_.unsaved(entry->noteId());
}

void TabsController::forget(const std::shared_ptr<NoteEntry>& entry) {
    if (host_.cleanupDebounce) host_.cleanupDebounce(entry->id());
}

QCoro::Task<bool> TabsController::closeTabsToRight(int index) {
    if (index < 0 || index >= tabs_.size() - 1) co_return false;
    const std::weak_ptr<bool> alive = alive_;
    const NoteId kept = tabs_[index]->noteId();
    const QList<std::shared_ptr<NoteEntry>> closing = tabs_.mid(index + 1);
    if (!co_await flushAll(closing)) co_return false;
    if (alive.expired()) co_return false;
    // Unsaved metadata is asked about as for closing the other tabs.
    const qsizetype unsavedCount = std::count_if(closing.begin(), closing.end(), [this](const auto& e) { return unsaved(e); });
    if (unsavedCount > 0 && host_.askCloseWithUnsaved) {
        const bool go = co_await host_.askCloseWithUnsaved(int(unsavedCount));
        if (alive.expired() || !go) co_return false;
    }
    index = indexOf(kept);
    if (index < 0) co_return false;
    const std::shared_ptr<NoteEntry> active = current_;
    for (const auto& e : closing) {
        const int at = indexOfEntry(e);
        if (at > index) {
            forget(e);
            tabs_.removeAt(at);
        }
    }
    const int stillAt = indexOfEntry(active);
    if (stillAt >= 0) {
        activeIndex_ = stillAt;
    } else {
        activeIndex_ = index;
        setCurrent(tabs_[index]);
    }
    emit changed();
    saveSessionState();
    co_return true;
}

QCoro::Task<bool> TabsController::closeOtherTabs(int index) {
    if (index < 0 || index >= tabs_.size()) co_return false;
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<NoteEntry> kept = tabs_[index];
    QList<std::shared_ptr<NoteEntry>> closing;
    for (const auto& e : tabs_)
        if (e->noteId() != kept->noteId()) closing.append(e);
    if (!co_await flushAll(closing)) co_return false;
    if (alive.expired()) co_return false;
    const qsizetype unsavedCount = std::count_if(closing.begin(), closing.end(), [this](const auto& e) { return unsaved(e); });
    if (unsavedCount > 0 && host_.askCloseWithUnsaved) {
        const bool go = co_await host_.askCloseWithUnsaved(int(unsavedCount));
        if (alive.expired() || !go) co_return false;
    }
    if (indexOfEntry(kept) < 0) co_return false;
    for (const auto& e : closing) forget(e);
    tabs_ = {kept};
    activeIndex_ = 0;
    setCurrent(kept);
    emit changed();
    saveSessionState();
    co_return true;
}

void TabsController::reorderTabs(int from, int to) {
    const int n = int(tabs_.size());
    if (from < 0 || from >= n || to < 0 || to > n || from == to) return;
    if (from < to) --to;
    if (from == to) return;
    const std::shared_ptr<NoteEntry> moved = tabs_.takeAt(from);
    tabs_.insert(to, moved);
    int a = activeIndex_;
    if (a == from)
        a = to;
    else if (from < a && a <= to)
        --a;
    else if (to <= a && a < from)
        ++a;
    activeIndex_ = a;
    emit changed();
}

void TabsController::switchToNextTab() {
    if (!multiTab_ || tabs_.isEmpty()) return;
    activeIndex_ = (activeIndex_ + 1) % int(tabs_.size());
    setCurrent(tabs_[activeIndex_]);
    emit changed();
}

void TabsController::switchToPreviousTab() {
    if (!multiTab_ || tabs_.isEmpty()) return;
    const int n = int(tabs_.size());
    activeIndex_ = (activeIndex_ + n - 1) % n;
    setCurrent(tabs_[activeIndex_]);
    emit changed();
}

void TabsController::restoreTabs(QList<std::shared_ptr<NoteEntry>> entries, int activeIndex) {
    tabs_.clear();
    for (auto& e : entries)
        if (e && e->isVaultNote() && indexOfEntry(e) < 0) tabs_.append(shared(std::move(e)));
    if (tabs_.isEmpty()) {
        activeIndex_ = 0;
        setCurrent(nullptr);
        emit changed();
        return;
    }
    activeIndex_ = std::clamp(activeIndex, 0, int(tabs_.size()) - 1);
    setCurrent(tabs_[activeIndex_]);
    if (host_.useWindows) {
        for (const auto& t : tabs_) {
            auto reg = WindowRegistry::instance().registerNote(t->id(), WindowHost::kMainWindow);
            Q_UNUSED(reg);
        }
    }
    emit changed();
}

void TabsController::dropNote(const QString& noteId) {
    if (current_ && current_->id() == noteId && !multiTab_) {
        setCurrent(nullptr);
        emit changed();
        return;
    }
    for (int i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i]->id() != noteId) continue;
        tabs_.removeAt(i);
        const int n = int(tabs_.size());
        if (n == 0) {
            activeIndex_ = 0;
            setCurrent(nullptr);
        } else {
            if (i < activeIndex_) --activeIndex_;
            activeIndex_ = std::min(activeIndex_, n - 1);
            setCurrent(tabs_[activeIndex_]);
        }
        emit changed();
        saveSessionState();
        return;
    }
}

void TabsController::clear() {
    const bool had = current_ || !tabs_.isEmpty();
    tabs_.clear();
    activeIndex_ = 0;
    current_.reset();
    switchingNote_ = false;
    if (had) emit changed();
}

std::optional<QString> TabsController::lastOpenedNoteFile() const {
    if (!vaultDir_) return std::nullopt;
    return QDir(*vaultDir_).filePath(kLastOpenedFile);
}

void TabsController::saveLastOpenedNote(const QString& noteId) {
    const std::optional<QString> file = lastOpenedNoteFile();
    if (!file) return;
    lastOpenedNoteId_ = noteId.isEmpty() ? std::nullopt : std::optional<QString>(noteId);
    // Writes and removals of the file land in the order they were asked for: each waits for
    // the one before it.
    Completion<void> previous = lastOpenedWrite_;
    Completion<void> mine;
    lastOpenedWrite_ = mine;
    auto write = [](QString path, QString id, Completion<void> before, Completion<void> done) -> QCoro::Task<void> {
        co_await before;
        try {
            if (id.isEmpty())
                QFile::remove(path);
            else if (fileio::readIfExistsNoFollow(path) != std::optional<QByteArray>(id.toUtf8()))
                co_await fileio::writeAtomic(path, id.toUtf8());  // reopening the same note writes nothing
        } catch (const std::exception& e) {
            log::info(kTag, QStringLiteral("last opened note not written: ") + errorText(e));
        }
        done.complete();
    };
    auto started = write(*file, noteId, previous, mine);
    Q_UNUSED(started);
}

QCoro::Task<void> TabsController::lastOpenedWritten() const {
    const Completion<void> last = lastOpenedWrite_;
    co_await last;
}

}  // namespace skerrow::tabs
