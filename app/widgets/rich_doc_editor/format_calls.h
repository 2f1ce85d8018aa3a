#pragma once

// The one place where the formatting tools (selection toolbar, format painter) call the
// editor's inline format commands and read the formats in force. Everything goes through
// here so that the tools follow the editor's own commands once they grow.

#include "utils/app_api.h"
#include "core/editor/model/attribution.h"

#include <QColor>
#include <QString>
#include <optional>

namespace skerrow::rich {

class RichDocEditor;

struct ActiveFlags {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool operator==(const ActiveFlags&) const = default;
};

// The value formats at the selection: a font scale and the two colours without "#".
struct ActiveStyles {
    std::optional<double> fontScale;
    std::optional<QString> highlightHex;
    std::optional<QString> textColorHex;
    bool operator==(const ActiveStyles&) const = default;
};

// The page colour of the editor and the ink that reads on it (the font colour when no page
// colour is set, else black or white by the page's lightness).
struct PaperColors {
    QColor paper;
    QColor ink;
};
SKERROW_APP_API PaperColors paperColors(RichDocEditor& editor);

namespace formatcalls {

// Adds a named format over the selection, or removes it where all of it carries it.
SKERROW_APP_API void toggleNamed(RichDocEditor& editor, const QString& id);
// A colour over the selection (choosing the one in force removes it); none removes it.
SKERROW_APP_API void textColor(RichDocEditor& editor, const std::optional<QString>& hex);
SKERROW_APP_API void highlight(RichDocEditor& editor, const std::optional<QString>& hex);
// A font scale over the selection; within 0.01 of 1 removes it.
SKERROW_APP_API void fontScale(RichDocEditor& editor, double scale);
SKERROW_APP_API void clearInline(RichDocEditor& editor);

SKERROW_APP_API ActiveFlags activeFlags(RichDocEditor& editor);
SKERROW_APP_API ActiveStyles activeStyles(RichDocEditor& editor);

SKERROW_APP_API void copy(RichDocEditor& editor);
SKERROW_APP_API void cut(RichDocEditor& editor);
SKERROW_APP_API void paste(RichDocEditor& editor);
SKERROW_APP_API void pasteAsPlainText(RichDocEditor& editor);
SKERROW_APP_API void selectAll(RichDocEditor& editor);

}  // namespace formatcalls
}  // namespace skerrow::rich
