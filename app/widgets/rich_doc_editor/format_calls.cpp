#include "widgets/rich_doc_editor/format_calls.h"

#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/inline_formats.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QApplication>
#include <QClipboard>
#include <cmath>

namespace skerrow::rich {

PaperColors paperColors(RichDocEditor& editor) {
    const RichDocEditorConfig& c = editor.configuration();
    const auto paperHex = parseColorHex(c.paperColorHex);
    QColor paper = paperHex.value_or(editor.palette().color(QPalette::Base));
    if (paper.alpha() == 0) paper = Qt::white;
    paper.setAlpha(255);
    QColor ink = paper.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    if (!paperHex)
        if (const auto font = parseColorHex(c.fontColorHex)) ink = *font;
    return {paper, ink};
}

}  // namespace skerrow::rich

namespace skerrow::rich::formatcalls {

void toggleNamed(RichDocEditor& editor, const QString& id) {
    editor.inlineFormats().toggleInlineAttribution(kit::Attribution::named(id));
}

void textColor(RichDocEditor& editor, const std::optional<QString>& hex) {
    if (hex) editor.inlineFormats().toggleColorAttribution(kit::Attribution::textColor(*hex));
    else editor.inlineFormats().removeAttributionOfType(kit::AttributionKind::textColor);
}

void highlight(RichDocEditor& editor, const std::optional<QString>& hex) {
    if (hex) editor.inlineFormats().toggleColorAttribution(kit::Attribution::highlight(*hex));
    else editor.inlineFormats().removeAttributionOfType(kit::AttributionKind::highlight);
}

void fontScale(RichDocEditor& editor, double scale) {
    if (std::abs(scale - 1.0) < 0.01) editor.inlineFormats().removeAttributionOfType(kit::AttributionKind::fontSize);
    else editor.inlineFormats().toggleColorAttribution(kit::Attribution::fontSize(scale));
}

void clearInline(RichDocEditor& editor) { editor.inlineFormats().clearInlineFormatting(); }

ActiveFlags activeFlags(RichDocEditor& editor) {
    const WysActiveFormatting f = editor.inlineFormats().activeFormatting();
    return {f.bold, f.italic, f.underline, f.strikethrough};
}

ActiveStyles activeStyles(RichDocEditor& editor) {
    ActiveStyles out;
    const auto& sel = editor.composer().selection();
    if (!sel || !sel->extent.isText()) return out;
    const kit::NodePtr n = editor.document().nodeById(sel->extent.nodeId);
    if (!n || !n->hasText() || n->text()->isEmpty()) return out;
    const int len = n->text()->length();
    int i = sel->extent.offset();
    if (sel->isCollapsed()) i = std::max(0, i - 1);
    else if (sel->base.nodeId == sel->extent.nodeId && sel->base.isText()) i = std::min(sel->base.offset(), i);
    i = std::clamp(i, 0, len - 1);
    auto noHash = [](QString c) { return c.startsWith(QLatin1Char('#')) ? c.mid(1) : c; };
    for (const kit::Attribution& a : n->text()->attributionsAt(i)) {
        if (a.kind() == kit::AttributionKind::highlight) out.highlightHex = noHash(a.payload());
        else if (a.kind() == kit::AttributionKind::textColor) out.textColorHex = noHash(a.payload());
        else if (a.kind() == kit::AttributionKind::fontSize) out.fontScale = a.scale();
    }
    return out;
}

void copy(RichDocEditor& editor) { editor.view().copySelection(); }
void cut(RichDocEditor& editor) {
    editor.pushHistorySnapshot(QStringLiteral("cut"), true);
    editor.view().cutSelection();
}
void paste(RichDocEditor& editor) {
    editor.pushHistorySnapshot(QStringLiteral("paste"));
    editor.view().paste();
}
void pasteAsPlainText(RichDocEditor& editor) {
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty()) return;
    editor.pushHistorySnapshot(QStringLiteral("paste-plain"));
    editor.view().pasteText(text);
}

void selectAll(RichDocEditor& editor) {
    const std::vector<kit::NodePtr> body = editor.bodyNodes();
    if (body.empty()) return;
    const kit::Document& d = editor.document();
    editor.kitEditor().execute(kit::ChangeSelectionRequest{
        kit::DocumentSelection{d.beginningOf(body.front()), d.endOf(body.back())}, kit::SelectionChangeType::expandSelection});
}

}  // namespace skerrow::rich::formatcalls
