#pragma once

#include <QStringView>
#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_set>

namespace skerrow {

// The standard library's unseeded string hash over views of strings that outlive the container:
// Qt's seeded QString hash measured some 8 times slower in the tag centre's per-refresh work.
struct TagViewHash {
    std::size_t operator()(QStringView v) const noexcept {
        return std::hash<std::u16string_view>{}(
            std::u16string_view(reinterpret_cast<const char16_t*>(v.utf16()), std::size_t(v.size())));
    }
};

using TagViewSet = std::unordered_set<QStringView, TagViewHash>;

}  // namespace skerrow
