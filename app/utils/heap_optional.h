#pragma once

// An optional value kept on the heap: one pointer wide when empty. For large members that most
// objects leave empty (a note's own style in every entry of a 50,000-note list). Reads and
// writes like std::optional; copies copy the value.

#include <memory>
#include <optional>
#include <utility>

namespace skerrow {

template <class T>
class HeapOptional {
public:
    HeapOptional() = default;
    HeapOptional(std::nullopt_t) {}
    HeapOptional(const T& value) : value_(std::make_unique<T>(value)) {}
    HeapOptional(T&& value) : value_(std::make_unique<T>(std::move(value))) {}
    HeapOptional(const std::optional<T>& value) : value_(value ? std::make_unique<T>(*value) : nullptr) {}
    HeapOptional(std::optional<T>&& value) : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
    HeapOptional(const HeapOptional& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    HeapOptional(HeapOptional&&) noexcept = default;
    ~HeapOptional() = default;

    HeapOptional& operator=(const HeapOptional& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    HeapOptional& operator=(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(std::nullopt_t) {
        value_.reset();
        return *this;
    }
    HeapOptional& operator=(const T& value) { return *this = HeapOptional(value); }
    HeapOptional& operator=(T&& value) { return *this = HeapOptional(std::move(value)); }
    HeapOptional& operator=(const std::optional<T>& value) { return *this = HeapOptional(value); }
    HeapOptional& operator=(std::optional<T>&& value) { return *this = HeapOptional(std::move(value)); }

    bool has_value() const { return bool(value_); }
    explicit operator bool() const { return bool(value_); }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return value_.get(); }
    T* operator->() { return value_.get(); }
    const T& value() const {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }
    template <class U>
    T value_or(U&& fallback) const {
        return value_ ? *value_ : T(std::forward<U>(fallback));
    }
    void reset() { value_.reset(); }
    template <class... Args>
    T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }

    // The value as a std::optional (a copy), for code that takes one.
    operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

    friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
        return a.value_ && b.value_ ? *a.value_ == *b.value_ : a.value_ == b.value_;
    }
    friend bool operator==(const HeapOptional& a, const std::optional<T>& b) {
        return a.value_ && b ? *a.value_ == *b : bool(a.value_) == bool(b);
    }
    friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a.value_; }

private:
    std::unique_ptr<T> value_;
};

}  // namespace skerrow
