#pragma once

// The rich editor's component builders in their fixed order. Program blocks join at
// their own slot (the pane and the block Parts fill them); the kit's standard
// builders come last. Every builder's text view models hide the characters whose
// attributions are hidden (wiki syntax, heading and quote prefixes, fence markers,
// rule and table lines), through the kit's hidden predicate rather than tiny fonts.

#include "utils/app_api.h"
#include "widgets/editor_kit/component.h"

#include <map>
#include <vector>

namespace skerrow::rich {

struct NoteBlockEnvironment;

enum class BuilderSlot : quint8 {
    italicSpacing,
    horizontalRule,
    collapsible,
    table,
    virtualBlocks,  // the note's header and footer
    imageProxy,
    imageCaption,
    listItem,
    task,
    asset,
    codeBlock,
    blockquote,
    mathBlock,
    diagram,
    canvas,
    inkCanvas,
    embed,
    refBlock,
    dropCap,          // only when the note has a drop cap
    firstLineIndent,  // only when first-line indent is on
    standard,         // the kit's own builders
};

using SlotBuilders = std::map<BuilderSlot, std::vector<std::shared_ptr<kit::ComponentBuilder>>>;

// Whether a character under this attribution is left out of the display.
SKERROW_APP_API bool hiddenInEditor(const kit::Attribution& a);

// Wraps a builder so that its text view models hide the hidden attributions.
SKERROW_APP_API std::shared_ptr<kit::ComponentBuilder> withHiddenText(std::shared_ptr<kit::ComponentBuilder> inner);

// The builders in slot order, each wrapped by withHiddenText; the kit's default builder
// stands in the standard slot when nothing else does. Drop cap and first-line indent
// take part only when their flags are on.
// With a typography every component made is passed through snapBlockToRuleUnit.
SKERROW_APP_API kit::BuilderList orderedBuilders(const SlotBuilders& bySlot, bool dropCapEnabled, bool firstLineIndent,
                                                 std::shared_ptr<const NoteBlockEnvironment> typography = nullptr);

}  // namespace skerrow::rich
