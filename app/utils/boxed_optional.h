#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace skerrow {

// An optional value kept on the heap: one pointer wide when empty, for large values that few of
// many records carry (a note's own style, say). Copies are deep, so it reads as a value.
template <class T>
class BoxedOptional {
public:
    BoxedOptional() = default;
    BoxedOptional(std::nullopt_t) {}
    BoxedOptional(const T& v) : box_(std::make_unique<T>(v)) {}
    BoxedOptional(T&& v) : box_(std::make_unique<T>(std::move(v))) {}
    BoxedOptional(const std::optional<T>& v) {
        if (v) box_ = std::make_unique<T>(*v);
    }
    BoxedOptional(std::optional<T>&& v) {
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

    bool has_value() const { return bool(box_); }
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
    friend bool operator==(const BoxedOptional& a, const std::optional<T>& b) {
        if (!a.box_ || !b) return !a.box_ && !b;
        return *a.box_ == *b;
    }

private:
    std::unique_ptr<T> box_;
};

}  // namespace skerrow
