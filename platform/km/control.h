// What tests and the machine see of the kernel stand-in: pool accounting and fault injection,
// captured debug output, the machine thread, and the reset between tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace km {

// Back to a fresh kernel for the calling thread: IRQL PASSIVE_LEVEL, no injected faults, debug
// output cleared, timer-resolution requests forgotten, DPCs and timers of the previous machine
// forgotten, the calling thread made the machine thread, pool leak accounting starting anew.
void ResetKernelState();

// The thread whose waits pump the machine's scheduler (see wdm_core.h). Other real threads block.
void SetMachineThread();
bool IsMachineThread();

// A pool tag as text, in memory order ('EMIT' in source shows as "TIME"), as pool tools show it.
std::string TagName(uint32_t tag);
// The tag whose memory order is the given four characters ("TIME" -> 'EMIT').
uint32_t TagFromName(const char name[4]);

namespace workitems {

// While on, work items run in the reverse of the order they were queued in (as the system's
// several worker threads may run them): each one is due a microsecond before the one queued
// before it, within a window of a millisecond. Off by default.
void SetReverseOrder(bool on);

}  // namespace workitems

namespace pool {

struct TagCount {
    uint32_t tag;
    uint64_t blocks;
    uint64_t bytes;
};

uint64_t LiveBlocks(uint32_t tag);
uint64_t LiveBytes(uint32_t tag);
uint64_t LiveBlocksTotal();
// Whether address lies inside a live block.
bool Contains(const void *address);
// Allocation attempts so far (successful or failed), every tag.
uint64_t AllocationCount();

// A point in the pool's history; blocks allocated after it and still live are its leaks.
uint64_t Mark();
std::vector<TagCount> LiveSince(uint64_t mark);
// "2 block(s) of tag "TIME" (96 bytes)" lines; empty when nothing allocated since mark is live.
std::string LeakReport(uint64_t mark);

// Fault injection: the nth allocation from now (1 = the next) fails once; every allocation of the
// tag fails until cleared. Cleared by ClearFaults and ResetKernelState.
void FailNthAllocation(uint64_t n);
void FailTag(uint32_t tag);
void ClearFaults();
// Allocations failed by injection so far.
uint64_t InjectedFailures();
// While on, the kernel's other allocations a driver asks for (contiguous memory for DMA, MDLs)
// count as allocation attempts beside the pool's and fail by the injection above. Off by default
// and after ResetKernelState, so counts made by pool-only tests stay as they are.
void CountOtherAllocations(bool on);

}  // namespace pool

namespace mm {

// The next count user-mode mappings (MmMapLockedPagesSpecifyCache with UserMode) fail: the service
// raises code, as the system does when the process's address space has no room for the view.
// Cleared by ResetKernelState. code defaults to STATUS_INSUFFICIENT_RESOURCES.
void FailUserMappings(uint32_t count, int32_t code = int32_t(0xC000009A));
// User-mode mappings that raised so far.
uint64_t RaisedUserMappings();

}  // namespace mm

namespace debug {

// Everything DbgPrint and DbgPrintEx wrote since the last Clear.
std::string Output();
void Clear();

}  // namespace debug

// Net ExSetTimerResolution requests (set minus cleared).
int TimerResolutionRequests();

}  // namespace km
