#include "services/tabs/meta_save_controller.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/tags/tag_names.h"
#include "services/notes/legacy_note_text.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow::tabs {

QString snapshotOf(const std::shared_ptr<NoteEntry>& entry, const TagNames* names) {
    if (!entry) return {};
    const ServiceTagNames ids;
    return QString::number(LegacyNoteText::fingerprint(*entry, names ? *names : ids));
}

const TagNames* MetaSaveController::names() const { return host_.tagNames ? host_.tagNames() : nullptr; }

MetaSaveController::MetaSaveController(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {}

MetaSaveController::~MetaSaveController() { *alive_ = false; }

void MetaSaveController::setStatus(SaveStatus status) {
    if (status_ == status) return;
    status_ = status;
    emit statusChanged(status);
}

void MetaSaveController::post(SignalType type, std::optional<QString> message, std::function<void()> retry) {
    if (host_.signal) host_.signal(type, std::move(message), std::move(retry));
}

void MetaSaveController::markDirty() {
    if (suppress_) return;
    dirty_ = true;
    debounce_.start(kDebounceMs, [this] {
        auto t = save();
        Q_UNUSED(t);
    });
}

void MetaSaveController::noteShown() {
    debounce_.stop();
    dirty_ = false;
    const std::shared_ptr<NoteEntry> current = host_.current ? host_.current() : nullptr;
    lastSnapshot_ = snapshotOf(current, names());
    snapshotOf_ = current;
}

void MetaSaveController::startAutosave() {
    autosave_.startPeriodic(kAutosaveMs, [this] {
        if (!dirty_ || saving_) return;
        auto t = save();
        Q_UNUSED(t);
    });
}

QCoro::Task<bool> MetaSaveController::save(bool force) {
    const std::weak_ptr<bool> alive = alive_;
    // Everything this save works on is taken now, before the first wait.
    const std::shared_ptr<NoteEntry> entry = host_.current ? host_.current() : nullptr;
    if (!entry) co_return false;
    if (host_.masked ? host_.masked(entry) : entry->masked) {
        // Its content never reached the window: writing it would store the placeholder.
        log::info(QStringLiteral("MetaSave"), QStringLiteral("a masked note is never saved"));
        dirty_ = false;
        setStatus(SaveStatus::saved);
        post(SignalType::idle);
        co_return false;
    }
    const QString snapshot = snapshotOf(entry, names());
    const bool sameNote = snapshotOf_.lock() == entry;
    if (!force && sameNote && snapshot == lastSnapshot_) {
        setStatus(SaveStatus::saved);
        dirty_ = false;
        co_return false;
    }
    if (saving_) co_return false;
    saving_ = true;
    debounce_.stop();
    setStatus(SaveStatus::saving);
    post(SignalType::saving);
    const QString title = host_.titleText ? host_.titleText().trimmed() : QString();
    if (!title.isEmpty()) entry->meta.title = title;
    bool written = false;
    std::optional<QString> failure;
    try {
        if (host_.saveEntry) written = co_await host_.saveEntry(entry);
    } catch (const std::exception& e) {
        failure = userMessage(e);
    }
    if (alive.expired()) co_return written;
    saving_ = false;
    // Only the note this save wrote: another one shown meanwhile keeps its own state.
    const bool stillCurrent = host_.current && host_.current() == entry;
    if (failure) {
        setStatus(SaveStatus::error);
        post(SignalType::error, localized(QStringLiteral("Save failed (tap to retry)"), QStringLiteral("保存失败 (点击重试)")),
             [this, alive] {
                 if (alive.expired()) return;
                 auto t = save(true);
                 Q_UNUSED(t);
             });
        log::error(QStringLiteral("MetaSave"), QStringLiteral("metadata save failed: ") + *failure);
        co_return false;
    }
    if (written) {
        if (stillCurrent) {
            lastSnapshot_ = snapshot;
            snapshotOf_ = entry;
            dirty_ = false;
        }
        setStatus(SaveStatus::saved);
    } else {
        setStatus(SaveStatus::idle);
    }
    post(SignalType::idle);
    co_return written;
}

QCoro::Task<void> MetaSaveController::saveBeforeSwitch() {
    const std::shared_ptr<NoteEntry> entry = host_.current ? host_.current() : nullptr;
    if (!entry) co_return;
    if (!dirty_ && snapshotOf_.lock() == entry && snapshotOf(entry, names()) == lastSnapshot_) co_return;
    co_await save();
}

}  // namespace skerrow::tabs
