// Entry points a process may detour. Every process of the machine shares the platform's code, so
// a detour is not patched into it: each interceptable entry point first asks for the detour of the
// calling process and hands the call to it. The trampoline given to the detour reaches the
// original by telling the entry point to let the next call on this thread through.
#pragma once
#include <functional>

namespace intercept {

// The detour attached to target in the calling process; nullptr when there is none, or when this
// call comes through target's trampoline.
void *DetourOf(void *target);
// The next call of target on this thread goes to the original.
void PassNext(void *target);
// Makes target detourable; trampoline calls its original.
void RegisterTarget(void *target, void *trampoline);

// Per-process state the machine drops: every detour and open transaction of one process (it
// ended), or of all of them (between tests).
void ForgetProcess(unsigned process_id);
void Reset();
// Drops the detours of process_id whose code `inside` accepts; answers how many.
int DropDetours(unsigned process_id, const std::function<bool(const void *code)> &inside);

template <auto F>
struct Trampoline;
template <typename R, typename... A, R (*F)(A...)>
struct Trampoline<F> {
    static R Call(A... args) {
        PassNext(reinterpret_cast<void *>(F));
        return F(args...);
    }
};

template <auto... F>
bool RegisterTargets() {
    (RegisterTarget(reinterpret_cast<void *>(F), reinterpret_cast<void *>(&Trampoline<F>::Call)), ...);
    return true;
}

}  // namespace intercept

// The first statement of an interceptable entry point fn, with its arguments.
#define INTERCEPTABLE_ENTRY(fn, ...)                                               \
    if (void *detour_ = ::intercept::DetourOf(reinterpret_cast<void *>(&fn))) \
    return reinterpret_cast<decltype(&fn)>(detour_)(__VA_ARGS__)
