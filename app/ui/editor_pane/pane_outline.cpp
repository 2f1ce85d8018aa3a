#include "ui/editor_pane/pane_outline.h"

#include "utils/text_stats.h"

namespace skerrow {

void PaneOutline::resolvePending() const {
    if (!pendingWords_) return;
    const QString text = pendingWords_();
    words_ = countWords(state_.note ? state_.note->title() : QString()) + countWords(text);
    chars_ = text.size();
    pendingWords_ = nullptr;
}

int PaneOutline::wordCount() const {
    resolvePending();
    return words_;
}

std::optional<qsizetype> PaneOutline::bodyChars() const {
    resolvePending();
    return chars_;
}

void PaneOutline::takeDraft(const json::Object& draft, std::function<QString()> plainText) {
    markdown::DraftOutline o = markdown::outlineOfDraft(draft);
    const bool same = o.headings == headings_ && o.tasks == tasks_;
    headings_ = std::move(o.headings);
    tasks_ = std::move(o.tasks);
    pendingWords_ = std::move(plainText);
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
    pendingWords_ = nullptr;
    words_ = words;
    chars_ = content.size();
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
