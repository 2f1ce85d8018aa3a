#pragma once

// The header styles as one table: what each shows (subtitle, author line, abstract, cover),
// how its metadata row appears, its name and its picture. The note header and the page
// settings' style cards read it; nothing else decides what a style supports.

#include "core/editor/blocks/note_header_footer.h"
#include "utils/app_api.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace skerrow {

enum class MetaDisplayMode { always, hoverFadeIn };

struct HeaderStyleMeta {
    HeaderStyle style = HeaderStyle::defaultStyle;
    QString id;
    QString nameKey;
    QString icon;  // named by its picture
    MetaDisplayMode metaDisplayMode = MetaDisplayMode::always;
    QStringList featuredFields;
    bool supportsSubtitle = false;
    bool supportsAuthorLine = false;
    bool supportsAbstract = false;
    bool supportsCoverImage = false;
};

class SKERROW_APP_API HeaderPresetRegistry {
public:
    // The styles offered for choice (creative is not).
    static const std::vector<HeaderStyle>& availableStyles();
    static const HeaderStyleMeta& getMeta(HeaderStyle style);
};

}  // namespace skerrow
