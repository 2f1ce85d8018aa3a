#include "ui/editor_pane/pane_outline.h"

#include "utils/text_stats.h"

namespace skerrow {

void PaneOutline::takeDraft(const json::Object& draft, const QString& plainText) {
    markdown::DraftOutline o = markdown::outlineOfDraft(draft);
    const int words = countWords(state_.note ? state_.note->title() : QString()) + countWords(plainText);
    const bool same = o.headings == headings_ && o.tasks == tasks_ && words == words_;
    headings_ = std::move(o.headings);
    tasks_ = std::move(o.tasks);
    words_ = words;
    if (!same) emit changed();
}

void PaneOutline::sourceEdited(std::function<QString()> text) {
    timer_.start(kSourceRefreshMs, [this, text = std::move(text)] { refreshFromSource(text()); });
}

void PaneOutline::refreshFromSource(const QString& content) {
    std::vector<markdown::OutlineItem> items = markdown::outlineOfSource(content);
    const int words = countWords(content);
    const bool same = items == headings_ && words == words_;
    headings_ = std::move(items);
    words_ = words;
    if (!same) emit changed();
}

bool PaneOutline::syncTitleFromContent(const QString& content) {
    if (!state_.note || state_.titleDrivingContent) return false;
    const std::optional<QString> title = markdown::titleOfSource(content);
    if (!title || *title == state_.note->title()) return false;
    // Taken from the content: no rename, and the entry is not marked by this alone.
    state_.note->meta.title = *title;
    return true;
}

}  // namespace skerrow
