#include "services/session/related_notes.h"

#include "services/session/vault_session.h"

#include <map>
#include <utility>

namespace skerrow {

namespace {

struct Held {
    std::weak_ptr<const VaultSession> session;
    std::shared_ptr<RelatedNotes> related;
};

// By session; an entry whose session has gone is dropped at the next look.
std::map<const VaultSession*, Held>& held() {
    static std::map<const VaultSession*, Held> map;
    return map;
}

void dropGone() {
    std::erase_if(held(), [](const auto& e) { return e.second.session.expired(); });
}

}  // namespace

std::shared_ptr<RelatedNotes> relatedNotesOf(const VaultSession& session) {
    dropGone();
    const auto it = held().find(&session);
    if (it != held().end() && it->second.related) return it->second.related;
    static const std::shared_ptr<RelatedNotes> unavailable = std::make_shared<UnavailableRelatedNotes>();
    return unavailable;
}

void setRelatedNotesOf(const VaultSession& session, std::shared_ptr<RelatedNotes> related) {
    dropGone();
    held()[&session] = Held{session.weak_from_this(), std::move(related)};
}

}  // namespace skerrow
