#pragma once

// A coroutine that runs at once and whose frame belongs to its handle: destroying it while it is
// suspended ends the wait, where a task left waiting when a test ends leaves its frame behind.

// Left out of moc's reading of a test that includes it: moc does not parse the coroutine header.
#ifndef Q_MOC_RUN
#include <coroutine>
#include <exception>

namespace skerrow::test {

struct OwnedFrame {
    struct promise_type {
        OwnedFrame get_return_object() { return OwnedFrame(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    explicit OwnedFrame(std::coroutine_handle<promise_type> h) : handle(h) {}
    OwnedFrame(const OwnedFrame&) = delete;
    OwnedFrame& operator=(const OwnedFrame&) = delete;
    ~OwnedFrame() {
        if (handle) handle.destroy();
    }
    bool done() const { return handle.done(); }
    std::coroutine_handle<promise_type> handle;
};

}  // namespace skerrow::test
#endif
