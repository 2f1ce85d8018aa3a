#pragma once

// The pane's outline (headings and tasks) and word count, and the source mode's first-line
// title. Rich mode: from every accepted draft; source mode: 500 ms after the last change (on
// the clock facility) and at once when a note is shown.

#include "markdown/note_outline.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow {

class SKERROW_APP_API PaneOutline : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSourceRefreshMs = 500;

    explicit PaneOutline(PaneState& state, QObject* parent = nullptr) : QObject(parent), state_(state) {}

    const std::vector<markdown::OutlineItem>& headings() const { return headings_; }
    const std::vector<markdown::OutlineTaskItem>& tasks() const { return tasks_; }
    // The title's and the text's words; in rich mode counted when asked after a new draft.
    int wordCount() const;
    // The characters of the text last taken (the rich page's plain text, the source); none yet.
    std::optional<qsizetype> bodyChars() const;

    // A draft of the rich editor: headings and tasks from it; changed() only when either changed.
    // plainText gives the document's words when the count is asked for.
    void takeDraft(const json::Object& draft, std::function<QString()> plainText);
    // The source mode's text: refreshed after the pause (or now).
    void sourceEdited(std::function<QString()> text);
    void refreshFromSource(const QString& content);
    void stop() { timer_.stop(); }

    // The source's first line "# Title" becomes the note's title without a rename (the owner
    // saves it on the change report); true when the title changed.
    bool syncTitleFromContent(const QString& content);

signals:
    void changed();

private:
    PaneState& state_;
    std::vector<markdown::OutlineItem> headings_;
    std::vector<markdown::OutlineTaskItem> tasks_;
    void resolvePending() const;

    mutable int words_ = 0;
    mutable std::optional<qsizetype> chars_;
    mutable std::function<QString()> pendingWords_;
    Timer timer_;
};

}  // namespace skerrow
