#pragma once

// What the rows of the note list read besides their note: the current note, the
// search, the selection, the note being renamed, the colours and the lookups of
// the open vault. The list panel owns one and refreshes it before each repaint.

#include "config/app_settings.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_style.h"
#include "services/explorer/filter_pipeline.h"
#include "theme/theme_config.h"
#include "ui/sidebar/note_row_text.h"
#include "utils/app_api.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow::explorer {
class SelectionModel;
}

namespace skerrow::sidebar {

struct SKERROW_APP_API RowContext {
    NoteId currentNote;  // the note the editor shows; empty for none
    QString rawSearch;     // the search field's text as typed (highlights)
    QString query;         // trimmed, lower-cased
    const explorer::SearchHits* hits = nullptr;
    std::vector<explorer::SemanticHit> semantic;
    bool semanticAvailable = false;
    const explorer::SelectionModel* selection = nullptr;
    NoteId renamingNote;
    QColor highlight = QColor(0xFF, 0xEB, 0x3B);
    ColorScheme scheme = ColorScheme::fromSeed(QColor(0x5B, 0x75, 0x53), false);
    bool dark = false;
    bool wideWindow = true;  // at least 600 wide: rows drag
    // The row a swipe moves now and by how much (positive: rightwards), and the row
    // being dragged (drawn faded in place while its card follows the pointer).
    NoteId swipeNote;
    int swipeOffset = 0;
    NoteId draggingNote;
    QHash<QString, QString> styleHints;
    AppSettings settings;
    SnippetSources snippets;
    std::function<std::optional<TagStyle>(const QString& tagName)> tagStyle;
    std::function<bool(const QString& noteId)> hasConflict;
    // The names of the listed vault's tags (the list's engine's); none: ids stand for themselves.
    const TagNames* tagNames = nullptr;

    bool selected(const NoteId& id) const;
    bool flashing(const NoteId& id) const;
    bool isCurrent(const NoteEntry& note) const { return isNote(note, currentNote); }
    // The entry is the note of that id (never for an empty id).
    static bool isNote(const NoteEntry& note, const NoteId& id) { return !id.isEmpty() && note.noteId() == id; }
    bool multiSelect() const;
    std::optional<double> scoreOf(const QString& noteId) const;
    const TagNames& names() const { return tagNames ? *tagNames : ids_; }
    // A row's tag names (legacy list or the public static assignments) by those names.
    QStringList tagsOf(const NoteEntry& note) const { return explorer::entryTags(note, names()); }

private:
    ServiceTagNames ids_;
};

}  // namespace skerrow::sidebar
