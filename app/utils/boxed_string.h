#pragma once

#include <QString>
#include <memory>
#include <utility>

namespace skerrow {

// A text that few of many records carry, kept on the heap: one pointer wide when empty (an
// inline QString is three). Reads as a const QString&; assigning an empty text frees the box.
class BoxedString {
public:
    BoxedString() = default;
    BoxedString(QString text) { assign(std::move(text)); }
    BoxedString(const BoxedString& o) : box_(o.box_ ? std::make_unique<QString>(*o.box_) : nullptr) {}
    BoxedString(BoxedString&&) noexcept = default;
    BoxedString& operator=(const BoxedString& o) {
        if (this != &o) box_ = o.box_ ? std::make_unique<QString>(*o.box_) : nullptr;
        return *this;
    }
    BoxedString& operator=(BoxedString&&) noexcept = default;
    BoxedString& operator=(QString text) {
        assign(std::move(text));
        return *this;
    }
    ~BoxedString() = default;

    const QString& get() const {
        static const QString empty;
        return box_ ? *box_ : empty;
    }
    operator const QString&() const { return get(); }
    bool isEmpty() const { return !box_; }

    friend bool operator==(const BoxedString& a, const BoxedString& b) { return a.get() == b.get(); }

private:
    void assign(QString text) {
        if (text.isEmpty()) box_.reset();
        else box_ = std::make_unique<QString>(std::move(text));
    }
    std::unique_ptr<QString> box_;
};

}  // namespace skerrow
