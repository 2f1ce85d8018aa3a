#include "main/tag_centre_entry.h"

#include "main/home_page.h"
#include "main/window_vault.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/tag_facets.h"
#include "services/session/vault_session.h"
#include "ui/tag_center/tag_center_page.h"

#include <QPointer>

namespace skerrow {

QCoro::Task<void> openTagCentre(HomePage* page) {
    QPointer<HomePage> home(page);
    if (!home || !home->windowVault().session()) co_return;
    // The home page's own list, read at each refresh of the centre.
    TagCentreNotes notes = [home]() -> std::optional<QList<TaggedNote>> {
        if (!home) return std::nullopt;
        return explorer::taggedNotes(home->noteListEngine().notes());
    };
    const std::optional<QString> tag =
        co_await TagCenterPage::showAsDialog(home, home->windowVault().session(), std::move(notes));
    if (!home || !tag) co_return;
    home->noteListEngine().navigateToTagInHierarchy(*tag);
}

}  // namespace skerrow
