#pragma once

// The format painter on the editor: copies the formats at the caret into the painter's
// state and applies them to the next range the user selects with the pointer.

#include "utils/app_api.h"
#include "core/editor/model/document.h"
#include "widgets/format_painter_manager.h"

#include <optional>
#include <utility>

namespace skerrow::rich {

class RichDocEditor;

struct CopiedFormat {
    std::optional<BlockFormat> blockFormat;
    kit::AttributionSet attributions;
};

class SKERROW_APP_API FormatPainter {
public:
    FormatPainter(RichDocEditor& editor, std::function<void()> onStateChanged);

    FormatPainterManager& manager() { return manager_; }
    // Arms, locks or disarms by the painter's state table; true when armed afterwards.
    bool toggle(bool locked);
    // Applies the copied formats to the selection a pointer-up left.
    void applyOnPointerUp();

    // The formats at the selection's extent (block format and the inline formats the painter copies).
    static CopiedFormat formatAt(const kit::Document& document, const std::optional<kit::DocumentSelection>& selection);
    // The node turned into the block format, text and inline spans kept.
    static kit::NodePtr withBlockFormat(const kit::NodePtr& node, const BlockFormat& format);
    // The painter's formats over [start, endExclusive): its handled formats removed, the copied ones added.
    static kit::AttributedText withInlineFormats(const kit::AttributedText& text, int start, int endExclusive,
                                                 const kit::AttributionSet& copied);

private:
    RichDocEditor& editor_;
    FormatPainterManager manager_;
    std::optional<kit::DocumentSelection> painterSelection_;
};

}  // namespace skerrow::rich
