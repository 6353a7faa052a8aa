#include "user_mapping.h"

#include <excpt.h>

PVOID MapLockedPagesToUser(PMDL Mdl, NTSTATUS *Status) {
    PAGED_CODE();
    PVOID address = NULL;
    // Reached through memory: a raise comes back past the assignment.
    PVOID *view = &address;
    *Status = STATUS_SUCCESS;
    __try {
        *view = MmMapLockedPagesSpecifyCache(Mdl, UserMode, MmCached, NULL, FALSE, HighPagePriority);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        *view = NULL;
        *Status = GetExceptionCode();
    }
    if (address == NULL && NT_SUCCESS(*Status)) *Status = STATUS_INSUFFICIENT_RESOURCES;
    return address;
}
