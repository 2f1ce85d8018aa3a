#include "widgets/blocks/script_style_builder.h"

namespace skerrow::rich {

kit::InlineTextStyler withScriptStyle(kit::InlineTextStyler inner, QColor ink, double editorFontSize) {
    if (!inner) inner = kit::defaultInlineStyle;
    return [inner, ink, editorFontSize](const kit::AttributionSet& set, const kit::TextStyle& base) {
        kit::TextStyle s = inner(set, base);
        if (set.containsNamed(kit::attr::superscript)) s.shift = kit::VerticalShift::superscript;
        else if (set.containsNamed(kit::attr::subscript)) s.shift = kit::VerticalShift::subscript;
        else return s;
        s.color = ink;
        s.shiftedPixelSize = editorFontSize * kScriptSizeFactor;
        return s;
    };
}

std::unique_ptr<kit::BlockComponent> ScriptStyleBuilder::createComponent(const kit::BuildContext&, kit::ViewModel& vm) {
    auto* text = dynamic_cast<kit::TextViewModel*>(&vm);
    if (!text) return nullptr;
    bool scripts = false;
    for (const kit::Span& span : text->text.spans())
        if (span.attribution.kind() == kit::AttributionKind::named &&
            (span.attribution.id() == kit::attr::superscript || span.attribution.id() == kit::attr::subscript))
            scripts = true;
    if (!scripts) return nullptr;
    text->styler = withScriptStyle(text->styler, env_->ink, env_->fontSize);
    return nullptr;
}

}  // namespace skerrow::rich
