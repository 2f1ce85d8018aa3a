#pragma once

// The toolbox's links tab as the pane feeds it: unlinked mentions found in the editor's text
// as it is now (on a worker), a mention made a link only where the text still holds it, related
// notes from the session's embedding index, and the link index of the pane's vault followed so
// that the pane's links are drawn again when it changes. A newer look makes an older one's
// answer stale; nothing is shown once the pane has gone.

#include "markdown/unlinked_mentions.h"
#include "ui/editor_pane/pane_backlinks.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QObject;

namespace skerrow {

class LinksTab;
class VaultSession;

namespace rich {
class RichDocEditor;
}

class SKERROW_APP_API PaneLinksTab {
public:
    // What the tab needs of the pane, asked at each use.
    struct Surface {
        std::function<rich::RichDocEditor*()> richEditor;
        // The toolbox's links tab; none while the pane has no toolbox.
        std::function<LinksTab*()> tab;
        // The note shows without its content (its own password not entered).
        std::function<bool()> locked;
        std::function<PaneNoteLookup()> noteLookup;
        // The link index changed: the pane draws its links again (after the frame, while it
        // shows a note), on the context's thread and only while the context lives.
        std::function<void()> linksChanged;
        QPointer<QObject> context;
    };

    PaneLinksTab(PaneState& state, Surface surface);

    QCoro::Task<void> refreshMentions();
    void convertMention(const markdown::Mention& mention);
    QCoro::Task<void> refreshRelated();
    // The note whose related notes were last looked for (empty: none).
    const QString& relatedFor() const { return relatedFor_; }
    // Follows the link index of the pane's vault (once per session); unfollow lets it go.
    void followLinkIndex();
    void unfollowLinkIndex();

private:
    markdown::MentionQuery mentionQuery() const;

    PaneState& state_;
    Surface surface_;
    quint64 mentionRun_ = 0;
    quint64 relatedRun_ = 0;
    QString relatedFor_;
    std::weak_ptr<VaultSession> linkSession_;
    int linkListener_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
