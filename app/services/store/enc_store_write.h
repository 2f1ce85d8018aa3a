#pragma once

// The write callback of the vault store and its index.

#include <QByteArray>
#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace skerrow {

// The store's write callback: replaces the whole file with the bytes (UTF-8 text) and completes
// once they are on disk; writes to one path must apply in call order. Made from a byte writer
// (ofBytes), or from a text writer taking (path, text), which gets the bytes as that text.
class StoreAtomicWrite {
public:
    using Bytes = std::function<QCoro::Task<void>(QString path, QByteArray bytes)>;
    using Text = std::function<QCoro::Task<void>(QString path, QString text)>;

    StoreAtomicWrite() = default;
    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, StoreAtomicWrite> &&
                 std::is_invocable_r_v<QCoro::Task<void>, F&, QString, QString>)
    StoreAtomicWrite(F text) : text_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
    static StoreAtomicWrite ofBytes(Bytes bytes);

    explicit operator bool() const { return bool(bytes_) || bool(text_); }
    // A sealed file's bytes go to a byte writer as they are: no UTF-16 copy of megabytes.
    QCoro::Task<void> operator()(QString path, QByteArray bytes) const;
    QCoro::Task<void> operator()(QString path, QString text) const;

private:
    Bytes bytes_;
    Text text_;
};

}  // namespace skerrow
