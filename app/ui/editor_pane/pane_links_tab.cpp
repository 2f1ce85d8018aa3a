// The toolbox's links tab as the pane feeds it: unlinked mentions found in the editor's text
// as it is now (on a worker), a mention made a link only where the text still holds it, and
// related notes from the session's embedding index.

#include "ui/editor_pane/editor_pane.h"

#include "config/s.h"
#include "core/derived/derived_service.h"
#include "models/note_model.h"
#include "services/session/knowledge_service.h"
#include "services/session/related_notes.h"
#include "services/session/vault_session.h"
#include "utils/log.h"
#include "utils/worker.h"
#include "widgets/rich_doc_editor/wiki_link_rewrite.h"
#include "widgets/toolbox/tabs/links_tab.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <QPointer>
#include <QTimer>

namespace skerrow {

markdown::MentionQuery EditorPane::mentionQuery() const {
    markdown::MentionQuery q;
    if (!rich_ || !state_.note || !state_.isVaultNote()) return q;
    rich::MentionText text = rich::mentionTextOf(*rich_);
    q.text = std::move(text.text);
    q.taken = std::move(text.links);
    q.linkedTargets = std::move(text.targets);
    q.currentTitle = state_.note->title();
    const PaneNoteLookup lookup = inputs_.noteLookup ? inputs_.noteLookup() : PaneNoteLookup{};
    q.notes.reserve(lookup.notes.size());
    const QString self = state_.noteId().toString();
    for (const std::shared_ptr<NoteEntry>& n : lookup.notes)
        if (n && n->isVaultNote() && n->noteId().toString() != self)
            q.notes.push_back({n->noteId().toString(), n->title()});
    // Links the derived index knows of (a target note by id, an unresolved one by its text).
    if (const VaultSession* session = currentSession(); session && session->derived().isInitialized())
        for (const BacklinkIndexEntry& link : session->derived().index().getOutgoingLinksFrom(self))
            q.linkedTargets.insert(link.targetNoteId.toLower());
    return q;
}

QCoro::Task<void> EditorPane::refreshMentions() {
    const quint64 run = ++mentionRun_;
    if (!toolboxDrawer_) co_return;
    if (locked_ || !rich_ || !state_.isVaultNote() || !state_.isWysiwyg()) {
        toolboxDrawer_->linksTab()->setMentions({});
        co_return;
    }
    markdown::MentionQuery query = mentionQuery();
    const std::weak_ptr<bool> alive = alive_;
    auto finding = runInWorker([query = std::move(query)] { return markdown::findUnlinkedMentions(query); });
    std::vector<markdown::Mention> found = co_await std::move(finding);
    // A newer look, another note or a closed pane keeps what it has.
    if (alive.expired() || run != mentionRun_ || !toolboxDrawer_) co_return;
    toolboxDrawer_->linksTab()->setMentions(std::move(found));
}

void EditorPane::convertMention(const markdown::Mention& mention) {
    if (!state_.mounted || locked_ || !rich_) return;
    // The text may have changed since the mention was found: it is converted only where the
    // same rule still finds it, else refused and looked for again.
    const std::optional<markdown::Mention> now = markdown::confirmMention(mentionQuery(), mention);
    if (now && rich::linkTextRange(*rich_, now->start, now->end, now->matchedText, now->targetTitle)) {
        state_.host->status(SignalType::saved, localized(QStringLiteral("Converted to link: [[%1]]"),
                                                         QStringLiteral("已转换为链接：[[%1]]"))
                                                   .arg(now->targetTitle));
    } else {
        state_.host->status(SignalType::warning,
                            localized(QStringLiteral("The text has changed; the suggestions were looked for again"),
                                      QStringLiteral("文字已更改，已重新查找链接建议")));
    }
    auto again = refreshMentions();
    Q_UNUSED(again);
}

QCoro::Task<void> EditorPane::refreshRelated() {
    const quint64 run = ++relatedRun_;
    if (!toolboxDrawer_) co_return;
    LinksTab* tab = toolboxDrawer_->linksTab();
    const QString id = state_.isVaultNote() && !locked_ ? state_.noteId().toString() : QString();
    relatedFor_ = id;
    VaultSession* session = currentSession();
    if (id.isEmpty() || !session) {
        tab->setRelated(std::vector<RelatedNote>{}, false);
        co_return;
    }
    tab->setRelated(std::nullopt, true);
    const std::shared_ptr<RelatedNotes> related = relatedNotesOf(*session);
    const std::weak_ptr<bool> alive = alive_;
    std::optional<std::vector<RelatedNote>> found;
    try {
        auto finding = related->findRelated(id);
        found = co_await std::move(finding);
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("EditorPane"), QStringLiteral("Finding related notes"), e);
    }
    if (alive.expired() || run != relatedRun_ || !toolboxDrawer_) co_return;
    // Unavailable or failed: the empty state, once the search has ended.
    toolboxDrawer_->linksTab()->setRelated(found.value_or(std::vector<RelatedNote>{}), false);
}

void EditorPane::followLinkIndex() {
    VaultSession* session = currentSession();
    const std::shared_ptr<VaultSession> followed = linkSession_.lock();
    if (!session || followed.get() == session) return;
    unfollowLinkIndex();
    linkSession_ = session->weak_from_this();
    QPointer<EditorPane> self = this;
    linkListener_ = session->knowledge().addListener([self] {
        // After the current frame, and only while the pane still shows a note.
        QTimer::singleShot(0, self, [self] {
            if (self && self->state_.mounted && self->state_.note) self->refreshLinks();
        });
    });
}

void EditorPane::unfollowLinkIndex() {
    if (const std::shared_ptr<VaultSession> s = linkSession_.lock(); s && linkListener_ && s->isOpen())
        s->knowledge().removeListener(linkListener_);
    linkListener_ = 0;
    linkSession_.reset();
}

}  // namespace skerrow
