#pragma once
// Routines: C++20 coroutines that belong to a component and wait on the game's clocks.
//
//   Routine Crackes() {
//       co_await seconds(0.2f); show(find("C4"));
//   }
//   startRoutine(Crackes());
//
// A routine is created suspended; startRoutine runs it at once up to its first wait. A
// routine may co_await another Routine, which then runs to its end before the caller goes on.
#include <cstdint>
#include <exception>
#include <utility>

#include "base/coro.h"

// Handing control from one routine to the next (symmetric transfer) needs guaranteed tail
// calls, which WebAssembly has only with its tail-call feature, and clang 14 refuses to build
// it otherwise. There the awaiters resume the next routine with a plain call instead, made
// out of line so that the compiler cannot turn it back into a tail call.
#if defined(__wasm__) && !defined(__wasm_tail_call__)
#define TB_ROUTINE_TAIL_CALLS 0
#else
#define TB_ROUTINE_TAIL_CALLS 1
#endif

namespace tb {

struct Clocks;

#if !TB_ROUTINE_TAIL_CALLS
[[gnu::noinline]] inline void resumeRoutine(coro::coroutine_handle<> h) { h.resume(); }
#endif

enum class WaitKind : uint8_t { None, GameTime, RealTime, NextFrame, EndOfFrame };

class Routine {
public:
    struct promise_type;
    using Handle = coro::coroutine_handle<promise_type>;

    struct promise_type {
        promise_type* root = this;  // the top-level routine, whose wait state the scheduler reads
        promise_type* parent = nullptr;
        Handle leaf;  // on the root: the innermost routine that is suspended
        WaitKind wait = WaitKind::None;
        double wakeAt = 0;            // seconds on the clock of `wait`
        uint64_t notBeforeFrame = 0;  // every wait lasts at least one frame
        const Clocks* clocks = nullptr;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
#if TB_ROUTINE_TAIL_CALLS
            coro::coroutine_handle<> await_suspend(Handle h) noexcept {
                promise_type* parent = h.promise().parent;
                if (!parent) return coro::noop_coroutine();
                return Handle::from_promise(*parent);
            }
#else
            void await_suspend(Handle h) noexcept {
                if (promise_type* parent = h.promise().parent) resumeRoutine(Handle::from_promise(*parent));
            }
#endif
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    Handle release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

    // Awaiting a child routine: it starts now, inside the caller's frame.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
#if TB_ROUTINE_TAIL_CALLS
    coro::coroutine_handle<> await_suspend(Handle caller) noexcept {
#else
    void await_suspend(Handle caller) noexcept {
#endif
        auto& child = handle_.promise();
        child.parent = &caller.promise();
        child.root = caller.promise().root;
        child.clocks = caller.promise().clocks;
#if TB_ROUTINE_TAIL_CALLS
        return handle_;
#else
        resumeRoutine(handle_);
#endif
    }
    void await_resume() const noexcept {}

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// What a waiting routine needs to know about time; the world fills it in every frame.
struct Clocks {
    double gameTime = 0;
    double realTime = 0;
    uint64_t frame = 0;
    bool inEndOfFrame = false;
};

struct Wait {
    WaitKind kind;
    double seconds = 0;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        auto& self = h.promise();
        auto& root = *self.root;
        root.leaf = h;
        root.wait = kind;
        // Every wait lasts at least one frame; an end-of-frame wait ends in this frame unless
        // the end of this frame is already running.
        const bool thisFrame = kind == WaitKind::EndOfFrame && self.clocks && !self.clocks->inEndOfFrame;
        root.notBeforeFrame = self.clocks ? self.clocks->frame + (thisFrame ? 0 : 1) : 0;
        if (self.clocks)
            root.wakeAt = (kind == WaitKind::RealTime ? self.clocks->realTime : self.clocks->gameTime) + seconds;
    }
    void await_resume() const noexcept {}
};

inline Wait seconds(float s) { return {WaitKind::GameTime, s}; }
inline Wait realSeconds(float s) { return {WaitKind::RealTime, s}; }
inline Wait nextFrame() { return {WaitKind::NextFrame, 0}; }
inline Wait endOfFrame() { return {WaitKind::EndOfFrame, 0}; }

}  // namespace tb
