#pragma once

// The editor's inline text styler over the style sheet's: text without a colour or a
// link of its own takes the page's ink, and wiki links to notes the vault does not
// have are drawn fainter.

#include "utils/app_api.h"
#include "widgets/editor_kit/stylesheet.h"

#include <QSet>
#include <memory>

namespace skerrow::rich {

// The titles in lower case, for the look-up of wiki-link targets.
SKERROW_APP_API std::shared_ptr<const QSet<QString>> lowerCaseTitles(const std::shared_ptr<const QSet<QString>>& titles);

// lowerTitles none: every link counts as known. linkColor (when valid): the colour of links
// without a colour of their own, one that reads on the page.
SKERROW_APP_API kit::InlineTextStyler noteInlineStyler(kit::InlineTextStyler inner, QColor plainInk,
                                                       std::shared_ptr<const QSet<QString>> lowerTitles,
                                                       QColor linkColor = {});

}  // namespace skerrow::rich
