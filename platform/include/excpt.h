// Structured exception handling of kernel code: __try { ... } __except (filter) { ... },
// GetExceptionCode() and the filter values. A kernel service that raises (ExRaiseStatus) leaves the
// innermost guarded block of the calling thread and enters its handler when the filter answers
// EXCEPTION_EXECUTE_HANDLER; EXCEPTION_CONTINUE_SEARCH passes the exception to the block around it.
// A raise that no block takes stops the machine, as the system does.
//
// Here a block is a setjmp frame on a per-thread chain. What that asks of the code inside:
// - no break or continue directly in the guarded body (they would leave the block's own loop);
// - a local changed inside the guarded body and read after a raise is to be re-set by the handler
//   or reached through memory (a pointer), as setjmp leaves registers unspecified;
// - nothing with a destructor lives between the block and the raise.
// The C++ library claims the name __try for its exception macros; a file that guards calls
// includes this header after every library header, and a later redefinition does not compile.
#pragma once
#include <setjmp.h>

#include "ntdef.h"

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)

namespace km {
namespace seh {

class Frame {
public:
    Frame() = default;
    ~Frame() { Disarm(); }
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    // True for the one pass of the block; the second call leaves it.
    bool Pass() {
        if (passes_++ == 0) return true;
        Disarm();
        return false;
    }
    // Joins the thread's chain; the raise comes back to the setjmp on the returned context.
    jmp_buf &Arm();
    // After a raise: whether this block's handler runs. CONTINUE_SEARCH raises again outward.
    bool Handles(int disposition);
    NTSTATUS Code() const { return code_; }

    // Called by the raise: leaves the chain and carries the code.
    void Unwind(NTSTATUS code) {
        armed_ = false;
        code_ = code;
    }
    jmp_buf &Context() { return context_; }
    Frame *Outer() const { return outer_; }

private:
    void Disarm();

    jmp_buf context_;
    Frame *outer_ = nullptr;
    NTSTATUS code_ = 0;
    int passes_ = 0;
    bool armed_ = false;
};

}  // namespace seh
}  // namespace km

#ifdef __try
#undef __try
#endif
#define __try                                                           \
    for (::km::seh::Frame km_seh_frame_; km_seh_frame_.Pass();)         \
        if (setjmp(km_seh_frame_.Arm()) == 0)
#define __except(filter) else if (km_seh_frame_.Handles(filter))
#define GetExceptionCode() (km_seh_frame_.Code())
