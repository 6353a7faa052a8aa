// The guarded blocks of excpt.h: one chain of frames per thread, innermost first.
#include <excpt.h>
#include <wdm.h>

#include "kernel_internal.h"

namespace km::seh {
namespace {

thread_local Frame *t_innermost = nullptr;

}  // namespace

jmp_buf &Frame::Arm() {
    outer_ = t_innermost;
    t_innermost = this;
    armed_ = true;
    return context_;
}

void Frame::Disarm() {
    if (!armed_) return;
    // Blocks leave in the reverse of the order they were entered.
    if (t_innermost != this) Fatal("a guarded block left out of order");
    t_innermost = outer_;
    armed_ = false;
}

bool Frame::Handles(int disposition) {
    if (disposition == EXCEPTION_EXECUTE_HANDLER) return true;
    if (disposition == EXCEPTION_CONTINUE_SEARCH) ExRaiseStatus(code_);
    Fatal("exception 0x%08X cannot continue where it was raised", static_cast<unsigned>(code_));
}

}  // namespace km::seh

void ExRaiseStatus(NTSTATUS Status) {
    km::seh::Frame *frame = km::seh::t_innermost;
    if (frame == nullptr)
        km::Fatal("exception 0x%08X raised with no guarded block to take it", static_cast<unsigned>(Status));
    km::seh::t_innermost = frame->Outer();
    frame->Unwind(Status);
    longjmp(frame->Context(), 1);
}
