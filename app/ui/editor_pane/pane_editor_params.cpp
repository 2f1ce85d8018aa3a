#include "ui/editor_pane/pane_editor_params.h"

#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include "core/diagram/service/diagram_render_service.h"
#include "models/document/resource_urls.h"
#include "ui/editor_pane/pane_virtual_blocks.h"
#include "widgets/editor/editor_style_dialog.h"

#include <tuple>

namespace skerrow {

void fillEditorLook(rich::RichDocEditorConfig& c, const AppSettings& s, const AppSettings& owner) {
    c.paperColorHex = s.editorPaperColorHex;
    c.fontColorHex = s.editorFontColorHex;
    c.paperStyle = s.editorPaperStyle;
    c.fontFamily = paneEditorFontFamily(s).value_or(rich::RichDocEditorConfig().fontFamily);
    if (s.editorFontSize > 0) c.fontSize = s.editorFontSize;
    c.lined = s.editorLined;
    c.lineColor = s.editorLineColorHex;
    if (!s.editorLineStyle.isEmpty()) c.lineStyle = s.editorLineStyle;
    if (s.editorLineHeight > 0) c.lineHeight = s.editorLineHeight;
    c.ligature = s.editorLigatures;
    if (!s.editorTextAlign.isEmpty()) c.textAlign = s.editorTextAlign;
    c.orderedListStyle = s.orderedListStyle;
    c.listBreakBehavior = s.listBreakBehavior;
    c.firstLineIndent = s.editorFirstLineIndent;
    c.diagramTheme = s.diagramTheme;
    c.diagramService = &diagram::DiagramRenderService::shared();
    c.latexFavoriteIds = s.latexFavoriteIds;
    c.smartPunctuation = owner.smartPunctuation;
}

bool sameNoteLook(const AppSettings& a, const AppSettings& b) {
    const auto key = [](const AppSettings& s) {
        return std::tie(s.editorFontFamily, s.editorFontSize, s.editorLineHeight, s.editorLigatures, s.editorFontColorHex,
                        s.editorLined, s.editorLineColorHex, s.editorLineStyle, s.editorPaperStyle, s.editorPaperColorHex,
                        s.editorTextAlign, s.editorFirstLineIndent, s.editorLayoutMode, s.showMiniToolbar,
                        s.orderedListStyle, s.listBreakBehavior, s.smartPunctuation, s.editorShowFooterStats,
                        s.pageSizeMode, s.pagePaperPreset, s.pageOrientation, s.pageMarginTopMm, s.pageMarginRightMm,
                        s.pageMarginBottomMm, s.pageMarginLeftMm, s.pageWidthMm, s.pageHeightMm, s.headerDensity,
                        s.latexFavoriteIds, s.diagramTheme);
    };
    return key(a) == key(b);
}

AppSettings settingsWithStylePick(const AppSettings& s, const EditorStylePick& p) {
    return s.copyWith({.editorFontFamily = p.fontFamily,
                       .editorFontSize = p.fontSize,
                       .editorLineHeight = p.lineHeight,
                       .editorLigatures = p.ligatures,
                       .editorFontColorHex = p.fontColorHex,
                       .editorLined = p.lined,
                       .editorLineColorHex = p.lineColorHex,
                       .editorLineStyle = p.lineStyle,
                       .editorPaperStyle = p.paperStyle,
                       .editorPaperColorHex = p.paperColorHex});
}

std::optional<QString> paneImageResourceId(const QString& url) {
    std::optional<QString> id;
    static const QString asset = QStringLiteral("qv://asset/");
    if (url.startsWith(asset)) {
        const QString rest = url.mid(asset.size());
        id = doc::decodeUriComponent(rest).value_or(rest);
    } else if (url.startsWith(QLatin1String("att://"))) {
        id = doc::resourceIdFromResourceUrl(url);
    } else if (url.startsWith(QLatin1String("attachment://"))) {
        id = doc::resourceIdFromAttachmentUrl(url);
    }
    if (id && id->isEmpty()) return std::nullopt;
    return id;
}

}  // namespace skerrow
