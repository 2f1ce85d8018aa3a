#pragma once

// A drawing tool's colour and width, and what each tool starts with.

#include <QtGlobal>
#include <map>

#include "models/ink_canvas/ink_entity.h"

namespace skerrow {

struct InkToolPrefs {
    quint32 color = 0xFF111111u;
    double width = 2.5;
    friend bool operator==(const InkToolPrefs&, const InkToolPrefs&) = default;
};

// The colour and width a tool starts with; the erasers record with colour 0 and width 24, tools
// without an entry fall back to 0xFF111111 and 2.5.
std::map<InkTool, InkToolPrefs> inkToolPrefDefaults();

}  // namespace skerrow
