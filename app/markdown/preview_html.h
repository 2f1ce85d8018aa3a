#pragma once

// The Markdown preview and the Markdown printout as restricted HTML for a rich text view:
// GitHub tables, strikethrough, autolinks, task lists and footnotes, plus the notes' own
// syntaxes (inline and display math, ==marks==, ![alt;options](att://...) pictures, [[wiki
// links]], <details> blocks), found outside code only. Nothing in the output loads from the
// network or the disk: pictures are "att://" resources, formulas "formula:" images, both
// resolved by the view; raw HTML shows as text apart from a few inline tags without
// attributes; links keep only web, mail and attachment addresses, wiki links go to the
// private "wiki:" scheme.

#include "utils/app_api.h"

#include <QColor>
#include <QSet>
#include <QString>

namespace skerrow::markdown {

struct PreviewStyle {
    QString fontFamily;
    double fontSize = 16;
    double lineHeight = 1.6;
    QColor ink = QColor(0x33, 0x33, 0x33);
    bool ligatures = true;
    // The printout: black at 87 %, fixed heading sizes, grey code backgrounds, single line
    // breaks joined into spaces; display equations numbered as in the preview.
    bool forPrint = false;
    // The <details> blocks shown open, by their order in the source from 0; the others show
    // only their header, a "details:N" link that toggles them. The printout opens every one.
    QSet<int> expandedDetails;
};

struct PreviewHtml {
    QString html;
    int displayEquations = 0;  // display formulas drawn, numbered or not
};

// The source with every match of query (literal, letter case ignored) wrapped in "==" marks,
// outside fenced blocks, fence lines and inline code; a blank query changes nothing.
SKERROW_APP_API QString wrapMarkOutsideCode(const QString& text, const QString& query);

// Colour from "#RRGGBB", "RRGGBB", "AARRGGBB" (first "#" dropped; 6 or 7 long gets opaque
// alpha); empty or not hexadecimal: opaque black.
SKERROW_APP_API QColor parseHexColor(const QString& text);

class TexNumberingController;

// Each code box's blocks carry this user state plus the box's order (from 0) in the HTML, so
// the preview can find a box's lines and draw its rounded frame, which rich text cannot.
inline constexpr int kCodeBoxUserState = 0x40000000;
inline int codeBoxOrder(int userState) { return userState >= kCodeBoxUserState ? userState - kCodeBoxUserState : -1; }

// The preview's HTML of a source text (find query marked when not blank). The numbering is
// reset first, so display equations are numbered from 1 on every call; the pane's preview
// keeps its own controller, the printout one of the call's.
SKERROW_APP_API PreviewHtml renderPreviewHtml(const QString& source, const PreviewStyle& style, TexNumberingController& numbering,
                                              const QString& findQuery = {});
SKERROW_APP_API PreviewHtml renderPreviewHtml(const QString& source, const PreviewStyle& style, const QString& findQuery = {});

// "formula:" image addresses of the output: the LaTeX, and whether it is display math.
SKERROW_APP_API QString formulaImageUrl(const QString& latex, bool display);
SKERROW_APP_API bool parseFormulaImageUrl(const QString& url, QString* latex, bool* display);

}  // namespace skerrow::markdown
