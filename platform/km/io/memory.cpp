// MDLs, mappings of kernel pages into processes, and contiguous memory for DMA.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "io_internal.h"
#include "km/kernel_internal.h"
#include "machine/bus.h"
#include "machine/fault_log.h"
#include "machine/mappable_memory.h"

using namespace km::io;

PMDL IoAllocateMdl(PVOID VirtualAddress, ULONG Length, BOOLEAN SecondaryBuffer, BOOLEAN ChargeQuota, PIRP Irp) {
    UNREFERENCED_PARAMETER(ChargeQuota);
    if (km::FailOtherAllocation()) return nullptr;
    ULONG pages = ADDRESS_AND_SIZE_TO_SPAN_PAGES(VirtualAddress, Length);
    size_t size = sizeof(MDL) + pages * sizeof(PFN_NUMBER);
    auto *mdl = static_cast<PMDL>(std::calloc(1, size));
    if (!mdl) return nullptr;
    mdl->Size = static_cast<CSHORT>(size);
    mdl->StartVa = PAGE_ALIGN(VirtualAddress);
    mdl->ByteOffset = BYTE_OFFSET(VirtualAddress);
    mdl->ByteCount = Length;
    if (Irp) {
        if (SecondaryBuffer) {
            PMDL *last = &Irp->MdlAddress;
            while (*last) last = &(*last)->Next;
            *last = mdl;
        } else {
            Irp->MdlAddress = mdl;
        }
    }
    return mdl;
}

void IoFreeMdl(PMDL Mdl) { std::free(Mdl); }

void MmBuildMdlForNonPagedPool(PMDL MemoryDescriptorList) {
    MemoryDescriptorList->MappedSystemVa = MmGetMdlVirtualAddress(MemoryDescriptorList);
    MemoryDescriptorList->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
}

// One address space holds the kernel and every caller's buffers, so locked pages are reached at
// the address the caller gave.
void MmProbeAndLockPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode, LOCK_OPERATION Operation) {
    UNREFERENCED_PARAMETER(AccessMode);
    UNREFERENCED_PARAMETER(Operation);
    MemoryDescriptorList->MappedSystemVa = MmGetMdlVirtualAddress(MemoryDescriptorList);
    MemoryDescriptorList->MdlFlags |= MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA;
}

void MmUnlockPages(PMDL MemoryDescriptorList) {
    MemoryDescriptorList->MdlFlags &= ~(MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA);
}

namespace {

std::atomic<uint32_t> g_failing_user_maps{0};
std::atomic<int32_t> g_user_map_failure{0};
std::atomic<uint64_t> g_raised_user_maps{0};

// Takes one injected failure, if any is left.
bool TakeUserMapFailure() {
    uint32_t left = g_failing_user_maps.load();
    while (left != 0 && !g_failing_user_maps.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

}  // namespace

namespace km {

void ResetMappingFaults() {
    g_failing_user_maps = 0;
    g_raised_user_maps = 0;
}

namespace mm {

void FailUserMappings(uint32_t count, int32_t code) {
    g_user_map_failure = code;
    g_failing_user_maps = count;
}

uint64_t RaisedUserMappings() { return g_raised_user_maps.load(); }

}  // namespace mm
}  // namespace km

PVOID MmMapLockedPagesSpecifyCache(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode,
                                   MEMORY_CACHING_TYPE CacheType, PVOID RequestedAddress, ULONG BugCheckOnFailure,
                                   ULONG Priority) {
    UNREFERENCED_PARAMETER(CacheType);
    UNREFERENCED_PARAMETER(RequestedAddress);
    UNREFERENCED_PARAMETER(BugCheckOnFailure);
    UNREFERENCED_PARAMETER(Priority);
    PVOID system = MmGetMdlVirtualAddress(MemoryDescriptorList);
    if (AccessMode == KernelMode) return system;
    // A user-mode mapping that cannot be made raises, whatever BugCheckOnFailure says.
    if (TakeUserMapFailure()) {
        ++g_raised_user_maps;
        ExRaiseStatus(g_user_map_failure.load());
    }
    void *user = machine::CurrentProcess().MapView(system, MemoryDescriptorList->ByteCount);
    if (!user) {
        char what[128];
        std::snprintf(what, sizeof what, "MDL at %p (%lu bytes) mapped for user mode is not mappable memory", system,
                      static_cast<unsigned long>(MemoryDescriptorList->ByteCount));
        machine::FaultLog::Current().Record(what);
        return nullptr;
    }
    MemoryDescriptorList->Process = &machine::CurrentProcess();
    return user;
}

PVOID MmMapLockedPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode) {
    return MmMapLockedPagesSpecifyCache(MemoryDescriptorList, AccessMode, MmCached, nullptr, TRUE, NormalPagePriority);
}

void MmUnmapLockedPages(PVOID BaseAddress, PMDL MemoryDescriptorList) {
    if (BaseAddress == MmGetMdlVirtualAddress(MemoryDescriptorList)) return;  // the system mapping stays
    // The view is unmapped in the calling process; doing it elsewhere is reported by the process.
    machine::CurrentProcess().UnmapView(BaseAddress);
}

PVOID MmGetSystemAddressForMdlSafe(PMDL Mdl, ULONG Priority) {
    UNREFERENCED_PARAMETER(Priority);
    if (Mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) return Mdl->MappedSystemVa;
    Mdl->MappedSystemVa = MmGetMdlVirtualAddress(Mdl);
    Mdl->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
    return Mdl->MappedSystemVa;
}

PVOID MmAllocateContiguousMemorySpecifyCache(SIZE_T NumberOfBytes, PHYSICAL_ADDRESS LowestAcceptableAddress,
                                             PHYSICAL_ADDRESS HighestAcceptableAddress,
                                             PHYSICAL_ADDRESS BoundaryAddressMultiple, MEMORY_CACHING_TYPE CacheType) {
    UNREFERENCED_PARAMETER(LowestAcceptableAddress);
    UNREFERENCED_PARAMETER(BoundaryAddressMultiple);
    UNREFERENCED_PARAMETER(CacheType);
    if (km::FailOtherAllocation()) return nullptr;
    PVOID block = machine::MappableMemory::Current().Allocate(NumberOfBytes);
    if (!block) return nullptr;
    uint64_t physical = machine::PhysicalMemory::Current().Register(block, NumberOfBytes);
    if (HighestAcceptableAddress.QuadPart && physical + NumberOfBytes - 1 > uint64_t(HighestAcceptableAddress.QuadPart)) {
        machine::PhysicalMemory::Current().Unregister(block);
        machine::MappableMemory::Current().Free(block);
        return nullptr;
    }
    return block;
}

PVOID MmAllocateContiguousMemory(SIZE_T NumberOfBytes, PHYSICAL_ADDRESS HighestAcceptableAddress) {
    PHYSICAL_ADDRESS zero = {};
    return MmAllocateContiguousMemorySpecifyCache(NumberOfBytes, zero, HighestAcceptableAddress, zero, MmCached);
}

void MmFreeContiguousMemory(PVOID BaseAddress) {
    if (!BaseAddress) return;
    machine::PhysicalMemory::Current().Unregister(BaseAddress);
    machine::MappableMemory::Current().Free(BaseAddress);
}

void MmFreeContiguousMemorySpecifyCache(PVOID BaseAddress, SIZE_T NumberOfBytes, MEMORY_CACHING_TYPE CacheType) {
    UNREFERENCED_PARAMETER(NumberOfBytes);
    UNREFERENCED_PARAMETER(CacheType);
    MmFreeContiguousMemory(BaseAddress);
}

PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID BaseAddress) {
    PHYSICAL_ADDRESS address;
    address.QuadPart = static_cast<LONGLONG>(machine::PhysicalMemory::Current().PhysicalOf(BaseAddress));
    return address;
}

BOOLEAN MmIsAddressValid(PVOID VirtualAddress) { return VirtualAddress != nullptr; }
