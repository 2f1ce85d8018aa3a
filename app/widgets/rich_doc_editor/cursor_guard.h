#pragma once

// Keeps the caret out of text the user cannot see or edit: the note's virtual header
// and footer blocks, and characters hidden inside paragraphs (wiki-link brackets,
// heading and quote prefixes, fence and inline-code markers, LaTeX source lines, rule
// and table lines, the marks around inline formulas). A caret that lands in a hidden
// run moves to its nearer end, or onwards in the direction it was travelling; a caret
// resting inside a wiki link's hidden brackets selects the whole link; while an
// embedded block holds the keyboard the document keeps no selection.

#include "core/editor/model/composer.h"
#include "core/editor/model/document.h"
#include "utils/app_api.h"

#include <functional>
#include <optional>

namespace skerrow::rich {

class SKERROW_APP_API CursorGuard {
public:
    struct Host {
        std::function<kit::Document*()> document;
        std::function<kit::Composer*()> composer;
        std::function<bool()> caretSuppressed = [] { return false; };
        // Puts the caret at the end of the header's title; false when no header builder does.
        std::function<bool()> focusHeaderTitle = [] { return false; };
    };

    explicit CursorGuard(Host host) : host_(std::move(host)) {}

    // The composer's selection changed.
    void onSelectionChanged();
    // A new composer: the direction of travel starts afresh.
    void reset() { lastGuarded_.reset(); }

    // Whether the character at index i of the text is hidden from view.
    static bool isHiddenAt(const kit::AttributedText& text, int i);
    // The hidden run [b, c) around a caret standing before a hidden character; nothing
    // when the character after the caret is not hidden.
    static std::optional<std::pair<int, int>> hiddenRunAt(const kit::AttributedText& text, int offset);

    std::optional<kit::DocumentPosition> firstBodyPosition() const;
    std::optional<kit::DocumentPosition> lastBodyPosition() const;

private:
    void setGuarded(const std::optional<kit::DocumentSelection>& selection);

    Host host_;
    bool guarding_ = false;
    std::optional<kit::DocumentSelection> lastGuarded_;
};

}  // namespace skerrow::rich
