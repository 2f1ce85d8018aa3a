#include "widgets/rich_doc_editor/editor_builders.h"

#include "core/editor/blocks/text_style_attributions.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/rich_doc_editor/inline_formula.h"

namespace skerrow::rich {

bool hiddenInEditor(const kit::Attribution& a) { return isHiddenAttribution(a); }

namespace {

class HiddenTextBuilder final : public kit::ComponentBuilder {
public:
    explicit HiddenTextBuilder(std::shared_ptr<kit::ComponentBuilder> inner, NoteBlockEnvironmentPtr typography = nullptr)
        : inner_(std::move(inner)), typography_(std::move(typography)) {}

    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) override {
        std::unique_ptr<kit::ViewModel> vm = inner_->createViewModel(context, node);
        auto* text = dynamic_cast<kit::TextViewModel*>(vm.get());
        if (!text) return vm;
        // Inline formulas show their source rather than an empty box.
        if (!text->placeholders.size && !text->text.placeholders().empty())
            text->placeholders = inlineFormulaRenderer(text->style.textStyle.color);
        if (text->hidden) return vm;
        // A rule paragraph's line characters are its drawing until a rule builder takes it.
        const kit::Attribution rule = kit::Attribution::named(noteattr::hrLine);
        if (!text->text.isEmpty() && text->text.coversFully(rule, 0, text->text.length() - 1)) return vm;
        text->hidden = hiddenInEditor;
        return vm;
    }
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override {
        // Every kind in whole rule units on ruled paper.
        return snapBlockToRuleUnit(typography_.get(), inner_->createComponent(context, vm));
    }

private:
    std::shared_ptr<kit::ComponentBuilder> inner_;
    NoteBlockEnvironmentPtr typography_;
};

}  // namespace

std::shared_ptr<kit::ComponentBuilder> withHiddenText(std::shared_ptr<kit::ComponentBuilder> inner) {
    return std::make_shared<HiddenTextBuilder>(std::move(inner));
}

kit::BuilderList orderedBuilders(const SlotBuilders& bySlot, bool dropCapEnabled, bool firstLineIndent,
                                 NoteBlockEnvironmentPtr typography) {
    kit::BuilderList out;
    bool standard = false;
    for (const auto& [slot, builders] : bySlot) {  // std::map: slot order
        if (slot == BuilderSlot::dropCap && !dropCapEnabled) continue;
        if (slot == BuilderSlot::firstLineIndent && !firstLineIndent) continue;
        for (const auto& b : builders)
            if (b) {
                out.push_back(std::make_shared<HiddenTextBuilder>(b, typography));
                standard = standard || slot == BuilderSlot::standard;
            }
    }
    if (!standard) out.push_back(std::make_shared<HiddenTextBuilder>(std::make_shared<kit::DefaultComponentBuilder>(), typography));
    return out;
}

}  // namespace skerrow::rich
