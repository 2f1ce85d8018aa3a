#pragma once

// Note kinds as the kind picker and the kind style offer show them: their order, labels and
// the recommended look of each kind; and the per-vault hints of each note's paper colour
// ("style_hints.json"), which let the list paint a note's paper without reading it.

#include "models/note_model.h"
#include "models/note_style_override.h"
#include "utils/app_api.h"

#include <QHash>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::tabs {

// note, task, project, meeting, reference, journal.
SKERROW_APP_API const std::array<NoteKind, 6>& kindPickerOrder();
// The kind's recommended style: font colour, paper colour and paper style only.
SKERROW_APP_API NoteStyleOverride recommendedKindStyle(NoteKind kind);

// The paper colour hints of one vault's notes. Writes go out whole, one after another in the
// order they were asked for (an atomic write each), so the file always ends with the last map.
class SKERROW_APP_API StyleHintsStore {
public:
    StyleHintsStore() = default;
    ~StyleHintsStore();
    StyleHintsStore(const StyleHintsStore&) = delete;
    StyleHintsStore& operator=(const StyleHintsStore&) = delete;

    // The vault's file read (none: no vault, empty hints). A file that is not an object of
    // strings gives no hints; the next hint saved writes the file again from the empty map.
    void load(std::optional<QString> vaultDir);
    const QHash<QString, QString>& hints() const { return hints_; }
    // The note's hint set (none: removed) and the whole map written, not awaited; a failed
    // write is logged and the map in memory stays.
    void save(const QString& noteId, const std::optional<QString>& paperColor);
    // The writes asked for so far, ended.
    QCoro::Task<void> flush();

    static QString fileName() { return QStringLiteral("style_hints.json"); }

private:
    struct Queue;
    std::optional<QString> vaultDir_;
    QHash<QString, QString> hints_;
    std::shared_ptr<Queue> queue_;
};

}  // namespace skerrow::tabs
