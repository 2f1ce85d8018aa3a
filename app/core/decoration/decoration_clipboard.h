#pragma once

// One decoration copied and pasted back: inside the window from an in-memory copy, across
// windows and notes through the system clipboard as the plain text "skerrow-deco://" + JSON.

#include "core/decoration/decoration_data.h"

#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class DecorationClipboard {
public:
    static DecorationClipboard& instance();

    // Keeps the JSON and puts the text on the system clipboard (not waited for).
    void copy(const Decoration& d);
    // From the in-memory copy only.
    std::optional<Decoration> tryPaste() const;
    // From the system clipboard's text; none for anything that is not a decoration's text.
    QCoro::Task<std::optional<Decoration>> tryPasteFromSystem() const;

private:
    std::optional<json::Object> copied_;
};

}  // namespace skerrow
