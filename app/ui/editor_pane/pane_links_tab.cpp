#include "ui/editor_pane/pane_links_tab.h"

#include "config/s.h"
#include "core/derived/derived_service.h"
#include "models/note_model.h"
#include "services/session/knowledge_service.h"
#include "services/session/related_notes.h"
#include "services/session/vault_session.h"
#include "utils/log.h"
#include "utils/worker.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wiki_link_rewrite.h"
#include "widgets/toolbox/tabs/links_tab.h"

#include <QPointer>
#include <QTimer>

namespace skerrow {

PaneLinksTab::PaneLinksTab(PaneState& state, Surface surface) : state_(state), surface_(std::move(surface)) {}

markdown::MentionQuery PaneLinksTab::mentionQuery() const {
    markdown::MentionQuery q;
    rich::RichDocEditor* rich = surface_.richEditor();
    if (!rich || !state_.note || !state_.isVaultNote()) return q;
    rich::MentionText text = rich::mentionTextOf(*rich);
    q.text = std::move(text.text);
    q.taken = std::move(text.links);
    q.linkedTargets = std::move(text.targets);
    q.currentTitle = state_.note->title();
    const PaneNoteLookup lookup = surface_.noteLookup ? surface_.noteLookup() : PaneNoteLookup{};
    q.notes.reserve(lookup.notes.size());
    const QString self = state_.noteId().toString();
    for (const std::shared_ptr<NoteEntry>& n : lookup.notes)
        if (n && n->isVaultNote() && n->noteId().toString() != self)
            q.notes.push_back({n->noteId().toString(), n->title()});
    // Links the derived index knows of (a target note by id, an unresolved one by its text).
    if (const VaultSession* session = state_.vault.session(); session && session->derived().isInitialized())
        for (const BacklinkIndexEntry& link : session->derived().index().getOutgoingLinksFrom(self))
            q.linkedTargets.insert(link.targetNoteId.toLower());
    return q;
}

QCoro::Task<void> PaneLinksTab::refreshMentions() {
    const quint64 run = ++mentionRun_;
    if (!surface_.tab()) co_return;
    if (surface_.locked() || !surface_.richEditor() || !state_.isVaultNote() || !state_.isWysiwyg()) {
        surface_.tab()->setMentions({});
        co_return;
    }
    markdown::MentionQuery query = mentionQuery();
    const std::weak_ptr<bool> alive = alive_;
    auto finding = runInWorker([query = std::move(query)] { return markdown::findUnlinkedMentions(query); });
    std::vector<markdown::Mention> found = co_await std::move(finding);
    // A newer look, another note or a closed pane keeps what it has.
    if (alive.expired() || run != mentionRun_ || !surface_.tab()) co_return;
    surface_.tab()->setMentions(std::move(found));
}

void PaneLinksTab::convertMention(const markdown::Mention& mention) {
    rich::RichDocEditor* rich = surface_.richEditor();
    if (!state_.mounted || surface_.locked() || !rich) return;
    // The text may have changed since the mention was found: it is converted only where the
    // same rule still finds it, else refused and looked for again.
    const std::optional<markdown::Mention> now = markdown::confirmMention(mentionQuery(), mention);
    if (now && rich::linkTextRange(*rich, now->start, now->end, now->matchedText, now->targetTitle)) {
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

QCoro::Task<void> PaneLinksTab::refreshRelated() {
    const quint64 run = ++relatedRun_;
    LinksTab* tab = surface_.tab();
    if (!tab) co_return;
    const QString id = state_.isVaultNote() && !surface_.locked() ? state_.noteId().toString() : QString();
    relatedFor_ = id;
    VaultSession* session = state_.vault.session();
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
    if (alive.expired() || run != relatedRun_ || !surface_.tab()) co_return;
    // Unavailable or failed: the empty state, once the search has ended.
    surface_.tab()->setRelated(found.value_or(std::vector<RelatedNote>{}), false);
}

void PaneLinksTab::followLinkIndex() {
    VaultSession* session = state_.vault.session();
    const std::shared_ptr<VaultSession> followed = linkSession_.lock();
    if (!session || followed.get() == session) return;
    unfollowLinkIndex();
    linkSession_ = session->weak_from_this();
    const QPointer<QObject> context = surface_.context;
    const std::weak_ptr<bool> alive = alive_;
    PaneState* state = &state_;
    const std::function<void()> changed = surface_.linksChanged;
    linkListener_ = session->knowledge().addListener([context, alive, state, changed] {
        // After the current frame, and only while the pane still shows a note.
        QTimer::singleShot(0, context, [context, alive, state, changed] {
            if (context && !alive.expired() && state->mounted && state->note && changed) changed();
        });
    });
}

void PaneLinksTab::unfollowLinkIndex() {
    if (const std::shared_ptr<VaultSession> s = linkSession_.lock(); s && linkListener_ && s->isOpen())
        s->knowledge().removeListener(linkListener_);
    linkListener_ = 0;
    linkSession_.reset();
}

}  // namespace skerrow
