#pragma once

// The guide's sections: ids, icons, titles, subtitles, search keywords and bodies
// in English or Chinese, and the section search. No widgets.

#include "ui/user_guide_page/guide_sections/guide_blocks.h"
#include "utils/app_api.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace skerrow {

struct SKERROW_APP_API GuideSection {
    QString id;
    QString icon;
    QString title;
    QString subtitle;
    QStringList keywords;
    std::vector<GuideBlock> content;

    // Empty matches; else the lower-cased query within the title, the subtitle, a keyword or
    // a heading of the body (its sub-headings, feature card and info box titles). The body's
    // running text is not searched; the caller trims.
    bool matchesQuery(const QString& query) const;
};

// The 18 ids in reading order; the last is the one selected at the page's end.
SKERROW_APP_API const QStringList& guideSectionIds();

// Every section with its body built, in catalogue order.
SKERROW_APP_API std::vector<GuideSection> buildEnglishSections();
SKERROW_APP_API std::vector<GuideSection> buildChineseSections();
SKERROW_APP_API std::vector<GuideSection> buildGuideSections(bool chinese);

// The program's key for a command id as the F1 sheet writes it ("Ctrl+Shift+P");
// "—" for a command with no key.
SKERROW_APP_API QString guideKeyText(const QString& commandId);
// When the action has several keys: preferred if it is one of them, else its first.
SKERROW_APP_API QString guideKeyText(const QString& commandId, const QString& preferred);
// Every key text bound to the action (own id or an alias acting as it), Windows form.
SKERROW_APP_API QStringList guideKeyTexts(const QString& commandId);

}  // namespace skerrow
