// CSharedBuffer: a ring of non-paged memory, headed by a status word and the stream position, that
// a request-channel client maps into its own process.
#pragma once
#include "pool_tags.h"
#include "request_interfaces.h"

const ULONG kSharedBufferPoolTag = KlevraPoolTag("QuoB");

// PASSIVE_LEVEL. A zeroed ring of Size data bytes, one reference; STATUS_INSUFFICIENT_RESOURCES
// for a null Buffer, a zero Size or no memory.
NTSTATUS CreateSharedBuffer(PSHAREDBUFFER *Buffer, ULONG Size);
