#pragma once

// A coroutine lambda's frame reads its captures through the closure it was called on, so a
// closure held in a std::function (a callback struct, a slot) frees them with its holder while
// the coroutine waits. ownedCoroutine(f) answers a callable whose every call runs a copy of f,
// and copies of the arguments, held by a coroutine frame of its own for as long as the call
// runs. Prefer a member or free coroutine taking its values as parameters where one reads
// plainly; this is for the small callbacks written in place.

#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace skerrow {

namespace detail {

// The frame's copies go to f moved where its parameters take them so (by value or const&),
// else as lvalues (a T& parameter sees the copy).
template <typename F, typename... A>
auto callOwned(F& f, A&... args) {
    if constexpr (std::is_invocable_v<F&, A&&...>)
        return f(std::move(args)...);
    else
        return f(args...);
}

template <typename F, typename... A>
auto runOwnedCoroutine(F f, A... args) -> decltype(callOwned(f, args...)) {
    using Value = typename decltype(callOwned(f, args...))::value_type;
    if constexpr (std::is_void_v<Value>) {
        co_await callOwned(f, args...);
    } else {
        Value value = co_await callOwned(f, args...);
        co_return value;
    }
}

}  // namespace detail

template <typename F>
auto ownedCoroutine(F f) {
    return [f = std::move(f)](auto&&... args) {
        return detail::runOwnedCoroutine(f, std::decay_t<decltype(args)>(std::forward<decltype(args)>(args))...);
    };
}

}  // namespace skerrow
