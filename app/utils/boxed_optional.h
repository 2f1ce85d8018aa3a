#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace skerrow {

template <class T>
class BoxedOptional;

namespace detail {
template <class U>
struct IsOptionalLike : std::false_type {};
template <class U>
struct IsOptionalLike<std::optional<U>> : std::true_type {};
template <class U>
struct IsOptionalLike<BoxedOptional<U>> : std::true_type {};
template <class U>
inline constexpr bool plainValue = !IsOptionalLike<std::remove_cvref_t<U>>::value &&
                                   !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>;
}  // namespace detail

// An optional value kept on the heap: one pointer wide when empty, for values that few of many
// records carry (a note's own style, its reminder, its task fields). Copies are deep, so it
// reads as a value, with the parts of std::optional's interface that records use.
template <class T>
class BoxedOptional {
public:
    BoxedOptional() = default;
    BoxedOptional(std::nullopt_t) {}
    BoxedOptional(const T& v) : box_(std::make_unique<T>(v)) {}
    BoxedOptional(T&& v) : box_(std::make_unique<T>(std::move(v))) {}
    template <class U>
        requires std::is_constructible_v<T, const U&>
    BoxedOptional(const std::optional<U>& v) {
        if (v) box_ = std::make_unique<T>(*v);
    }
    template <class U>
        requires std::is_constructible_v<T, U&&>
    BoxedOptional(std::optional<U>&& v) {
        if (v) box_ = std::make_unique<T>(std::move(*v));
    }
    BoxedOptional(const BoxedOptional& o) : box_(o.box_ ? std::make_unique<T>(*o.box_) : nullptr) {}
    BoxedOptional(BoxedOptional&&) noexcept = default;
    BoxedOptional& operator=(const BoxedOptional& o) {
        if (this != &o) box_ = o.box_ ? std::make_unique<T>(*o.box_) : nullptr;
        return *this;
    }
    BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
    ~BoxedOptional() = default;

    template <class U>
        requires std::is_constructible_v<T, const U&>
    BoxedOptional& operator=(const std::optional<U>& v) {
        if (v) *this = T(*v);
        else box_.reset();
        return *this;
    }
    template <class U>
        requires std::is_constructible_v<T, U&&>
    BoxedOptional& operator=(std::optional<U>&& v) {
        if (v) *this = T(std::move(*v));
        else box_.reset();
        return *this;
    }
    BoxedOptional& operator=(std::nullopt_t) {
        box_.reset();
        return *this;
    }
    // A value (or what makes one) is assigned in place when one is held.
    template <class U>
        requires(detail::plainValue<U> && std::is_constructible_v<T, U &&>)
    BoxedOptional& operator=(U&& v) {
        if (box_) *box_ = T(std::forward<U>(v));
        else box_ = std::make_unique<T>(std::forward<U>(v));
        return *this;
    }
    template <class... Args>
    T& emplace(Args&&... args) {
        box_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *box_;
    }

    bool has_value() const { return bool(box_); }
    const T& value() const {
        if (!box_) throw std::bad_optional_access();
        return *box_;
    }
    template <class U>
    T value_or(U&& fallback) const {
        return box_ ? *box_ : T(std::forward<U>(fallback));
    }
    explicit operator bool() const { return bool(box_); }
    const T& operator*() const { return *box_; }
    T& operator*() { return *box_; }
    const T* operator->() const { return box_.get(); }
    T* operator->() { return box_.get(); }
    void reset() { box_.reset(); }

    // For callers that take the standard optional.
    operator std::optional<T>() const { return box_ ? std::optional<T>(*box_) : std::nullopt; }

    friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
        if (!a.box_ || !b.box_) return !a.box_ && !b.box_;
        return *a.box_ == *b.box_;
    }
    template <class U>
    friend bool operator==(const BoxedOptional& a, const std::optional<U>& b) {
        if (!a.box_ || !b) return !a.box_ && !b;
        return *a.box_ == *b;
    }
    friend bool operator==(const BoxedOptional& a, std::nullopt_t) { return !a.box_; }
    template <class U>
        requires(detail::plainValue<U>)
    friend bool operator==(const BoxedOptional& a, const U& b) {
        return a.box_ && *a.box_ == b;
    }

private:
    std::unique_ptr<T> box_;
};

}  // namespace skerrow
