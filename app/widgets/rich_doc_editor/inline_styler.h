#pragma once

// The editor's inline text styler over the style sheet's: text without a colour or a
// link of its own takes the page's ink, and wiki links to notes the vault does not
// have are drawn fainter.

#include "utils/app_api.h"
#include "widgets/editor_kit/stylesheet.h"

#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace skerrow::rich {

// Lower-cased titles as 64-bit digests of their text, for the look-up of wiki-link targets: the
// editor only asks whether a target is among them, and a vault's 100,000 titles as strings in a
// set took several MB beside the strings. Telling a missing title known takes two texts of one
// digest, and costs only the link's faint colour.
class SKERROW_APP_API TitleDigests {
public:
    TitleDigests() = default;
    // Texts already lower-cased, as contains() is asked.
    explicit TitleDigests(const QSet<QString>& lowered);
    void insert(const QString& lowered) { digests_.push_back(digestOf(lowered)); }
    // Sorts and drops repeats; call after the last insert.
    void seal();
    bool contains(const QString& lowered) const;
    std::size_t size() const { return digests_.size(); }

    static quint64 digestOf(const QString& text);

private:
    std::vector<quint64> digests_;
};

// The titles in lower case, for the look-up of wiki-link targets.
SKERROW_APP_API std::shared_ptr<const TitleDigests> lowerCaseTitles(const QSet<QString>& titles);

// lowerTitles none: every link counts as known. linkColor (when valid): the colour of links
// without a colour of their own, one that reads on the page.
SKERROW_APP_API kit::InlineTextStyler noteInlineStyler(kit::InlineTextStyler inner, QColor plainInk,
                                                       std::shared_ptr<const TitleDigests> lowerTitles,
                                                       QColor linkColor = {});

}  // namespace skerrow::rich
