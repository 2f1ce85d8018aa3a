#pragma once

// Equality of JSON values as `==` gives it, compared in place: the library's object comparison
// copies every member at every level while it compares (a note's long text once per level it
// sits under), and it may not fail, so a copy that finds no memory ends the program.

#include "utils/json.h"

namespace skerrow::json {

bool same(const Value& a, const Value& b);
bool same(const Object& a, const Object& b);
bool same(const Array& a, const Array& b);

}  // namespace skerrow::json
