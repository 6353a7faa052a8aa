#include "guarded_calls.h"

#include <excpt.h>

NTSTATUS RunGuarded(GUARDED_BODY Body, PVOID Context) {
    // Volatile: a raise comes back through longjmp past the assignments.
    volatile NTSTATUS status = STATUS_SUCCESS;
    volatile NTSTATUS *result = &status;
    __try {
        Body(Context);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        *result = GetExceptionCode();
    }
    return status;
}

NTSTATUS RunNested(GUARDED_BODY Body, PVOID Context, NTSTATUS Taken, BOOLEAN *Inner, BOOLEAN *Outer) {
    // Volatile: a raise comes back through longjmp past the assignments.
    volatile NTSTATUS status = STATUS_SUCCESS;
    volatile NTSTATUS *result = &status;
    *Inner = FALSE;
    *Outer = FALSE;
    __try {
        __try {
            Body(Context);
        } __except (GetExceptionCode() == Taken ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH) {
            *Inner = TRUE;
            *result = GetExceptionCode();
        }
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        *Outer = TRUE;
        *result = GetExceptionCode();
    }
    return status;
}

PVOID MapIntoProcess(PMDL Mdl, NTSTATUS *Status) {
    PVOID volatile address = NULL;
    PVOID volatile *view = &address;
    *Status = STATUS_SUCCESS;
    __try {
        *view = MmMapLockedPagesSpecifyCache(Mdl, UserMode, MmCached, NULL, FALSE, HighPagePriority);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        *view = NULL;
        *Status = GetExceptionCode();
    }
    return address;
}
