// Maps the pages an MDL describes into the calling process, as every ring shared with a client is
// mapped: user mode, cached, anywhere, no bug check, high page priority.
#pragma once
#include <wdm.h>

// The system raises when a user-mode mapping fails (the process's address space has no room, for
// one); the raise is taken around the mapping call alone. Returns the user address, or NULL with
// *Status set to the raised code (STATUS_INSUFFICIENT_RESOURCES when the call returned NULL);
// *Status is STATUS_SUCCESS with an address. Nothing is left mapped on failure.
PVOID MapLockedPagesToUser(PMDL Mdl, NTSTATUS *Status);
