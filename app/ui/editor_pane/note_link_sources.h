#pragma once

// The editor's note callbacks answered from the open vault: wiki-link suggestions from the
// note catalogue's titles and the derived index's headings, note ids from titles, and the
// blocks of a note for the link dialog. The editor's host installs them on its configuration.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow {
class VaultSession;
namespace docconv {
struct NoteBlockInfo;
}
}  // namespace skerrow

namespace skerrow::rich {

struct RichDocEditorConfig;

// A query without "#": every known title containing it (case ignored), in order, all of them
// for an empty query. With "#": when the part before it names a known title and its headings
// are known, title + "#" + each heading containing the part after it; else nothing.
SKERROW_APP_API QStringList answerWikiLinkQuery(
    const QStringList& knownTitles, const std::function<std::optional<QStringList>(const QString&)>& headingsOf,
    const QString& query);

// The block summaries as the link dialog reads them: "id", "preview" and "type".
SKERROW_APP_API std::vector<json::Object> blockRecords(const std::vector<docconv::NoteBlockInfo>& blocks);

// onQueryWikiLinks, onResolveNoteIdByTitle, onFetchNoteBlocks and onGetEmbedContent over the session's notes;
// each answers nothing once the session has closed.
SKERROW_APP_API void installNoteLinkSources(RichDocEditorConfig& config, std::weak_ptr<VaultSession> session);

}  // namespace skerrow::rich
