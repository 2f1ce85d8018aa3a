#include "utils/json_same.h"

namespace skerrow::json {

bool same(const Value& a, const Value& b) {
    if (a.is_object()) return b.is_object() && same(a.get_object(), b.get_object());
    if (a.is_array()) return b.is_array() && same(a.get_array(), b.get_array());
    return a == b;  // a number, a text, a truth value or null: nothing is copied
}

bool same(const Object& a, const Object& b) {
    if (a.size() != b.size()) return false;
    for (const auto& member : a) {
        const Value* other = b.if_contains(member.key());
        if (!other || !same(member.value(), *other)) return false;
    }
    return true;
}

bool same(const Array& a, const Array& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

}  // namespace skerrow::json
