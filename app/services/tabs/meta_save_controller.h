#pragma once

// The save of the current note's metadata (title, tags, flags, kind, task and reminder fields)
// into its index record. Edits mark it dirty; a save follows 800 ms after the last edit, the
// periodic tick every 8 s writes what is still dirty, and a snapshot of the fields tells when
// nothing changed since the last save. A note whose content was never unlocked is never
// written. A save works on the note it started with: a switch while it waits neither clears
// the next note's dirty flag nor takes its snapshot.

#include "models/note_model.h"
#include "services/process/signal_service.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::tabs {

enum class SaveStatus { idle, saving, saved, error };

// The text the snapshot comparison uses: empty without a note, else the note's fingerprint, its
// tags named by names (none: ids stand for themselves).
SKERROW_APP_API QString snapshotOf(const std::shared_ptr<NoteEntry>& entry, const TagNames* names);

class SKERROW_APP_API MetaSaveController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDebounceMs = 800;
    static constexpr qint64 kAutosaveMs = 8000;

    struct Host {
        // The note shown now.
        std::function<std::shared_ptr<NoteEntry>()> current;
        // The title field's text; an empty field keeps the stored title.
        std::function<QString()> titleText;
        // Writes the entry's metadata; true when written, raises when the write failed.
        std::function<QCoro::Task<bool>(std::shared_ptr<NoteEntry>)> saveEntry;
        // Whether the note's content is still locked away (its masked flag by default).
        std::function<bool(const std::shared_ptr<NoteEntry>&)> masked;
        // The names of the shown note's vault tags; none (or null): ids stand for themselves.
        std::function<const TagNames*()> tagNames;
        // Status signals: saving, idle, error with its text and a retry.
        std::function<void(SignalType, std::optional<QString>, std::function<void()>)> signal;
    };

    explicit MetaSaveController(Host host, QObject* parent = nullptr);
    ~MetaSaveController() override;

    bool dirty() const { return dirty_; }
    bool saving() const { return saving_; }
    SaveStatus status() const { return status_; }
    bool suppressed() const { return suppress_; }
    // While set, edits neither mark dirty nor start the debounce (changes made by the program).
    void setSuppressed(bool on) { suppress_ = on; }

    // An edit of the current note's metadata.
    void markDirty();
    // Another note became current (a switch, a new tab): clean, with its snapshot.
    void noteShown();
    // The periodic tick; started once.
    void startAutosave();
    // True only when the note was written.
    QCoro::Task<bool> save(bool force = false);
    // Before leaving the note: a save when something changed.
    QCoro::Task<void> saveBeforeSwitch();

signals:
    void statusChanged(tabs::SaveStatus status);

private:
    const TagNames* names() const;
    void setStatus(SaveStatus status);
    void post(SignalType type, std::optional<QString> message = std::nullopt, std::function<void()> retry = {});

    Host host_;
    bool dirty_ = false;
    bool suppress_ = false;
    bool saving_ = false;
    QString lastSnapshot_;
    std::weak_ptr<NoteEntry> snapshotOf_;
    SaveStatus status_ = SaveStatus::idle;
    Timer debounce_;
    Timer autosave_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::tabs
