// A bus-master DMA channel: a common buffer that both the driver (system address) and the card's
// DMA engines (physical address in the machine's memory map) reach.
#include "dma_channel.h"


#include <cstdlib>
#include <cstring>

namespace pcimpl {
namespace {


class CDmaChannel final : public IDmaChannel, public Object {
public:
    CDmaChannel(ULONG maximumLength, bool addresses32) :
        Object(kTagDmaChannel), maximum_(maximumLength), addresses32_(addresses32) {}
    ~CDmaChannel() override { FreeBuffer(); }

    PCIMPL_UNKNOWN

    NTSTATUS AllocateBuffer(ULONG BufferSize, PPHYSICAL_ADDRESS) override {
        PAGED_CODE();
        if (BufferSize == 0 || BufferSize > maximum_) return STATUS_INSUFFICIENT_RESOURCES;
        FreeBuffer();
        // Common-buffer memory: contiguous, reachable by the card at its physical address and
        // mappable into a client's process.
        size_t bytes = (size_t(BufferSize) + PAGE_SIZE - 1) & ~size_t(PAGE_SIZE - 1);
        PHYSICAL_ADDRESS lowest, highest, boundary;
        lowest.QuadPart = 0;
        highest.QuadPart = addresses32_ ? 0xFFFFFFFFll : 0x7FFFFFFFFFFFFFFFll;
        boundary.QuadPart = 0;
        void *block = MmAllocateContiguousMemorySpecifyCache(bytes, lowest, highest, boundary, MmCached);
        if (block == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
        std::memset(block, 0, bytes);
        buffer_ = block;
        bytes_ = bytes;
        physical_ = static_cast<uint64_t>(MmGetPhysicalAddress(block).QuadPart);
        allocated_ = BufferSize;
        size_ = BufferSize;
        return STATUS_SUCCESS;
    }
    void FreeBuffer() override {
        if (buffer_ == nullptr) return;
        MmFreeContiguousMemorySpecifyCache(buffer_, bytes_, MmCached);
        buffer_ = nullptr;
        bytes_ = 0;
        physical_ = 0;
        allocated_ = 0;
        size_ = 0;
    }
    ULONG TransferCount() override { return size_; }
    ULONG MaximumBufferSize() override { return maximum_; }
    ULONG AllocatedBufferSize() override { return allocated_; }
    ULONG BufferSize() override { return size_; }
    void SetBufferSize(ULONG BufferSize) override {
        if (BufferSize <= allocated_) size_ = BufferSize;
    }
    PVOID SystemAddress() override { return buffer_; }
    PHYSICAL_ADDRESS PhysicalAddress() override {
        PHYSICAL_ADDRESS p;
        p.QuadPart = static_cast<LONGLONG>(physical_);
        return p;
    }
    PADAPTER_OBJECT GetAdapterObject() override { return nullptr; }
    void CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) override {
        if (Destination != nullptr && Source != nullptr) std::memmove(Destination, Source, ByteCount);
    }
    void CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) override {
        if (Destination != nullptr && Source != nullptr) std::memmove(Destination, Source, ByteCount);
    }

private:
    NTSTATUS Query(REFIID iid, PVOID *out) {
        if (out == nullptr) return STATUS_INVALID_PARAMETER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDmaChannel) return Hand(static_cast<IDmaChannel *>(this), out);
        return STATUS_INVALID_PARAMETER;
    }

    ULONG maximum_;
    bool addresses32_;
    void *buffer_ = nullptr;
    size_t bytes_ = 0;
    uint64_t physical_ = 0;
    ULONG allocated_ = 0;
    ULONG size_ = 0;
};

}  // namespace

NTSTATUS NewMasterDmaChannel(PDMACHANNEL *out, ULONG maximumLength, bool addresses32) {
    if (out == nullptr) return STATUS_INVALID_PARAMETER;
    *out = nullptr;
    if (maximumLength == 0) return STATUS_INVALID_PARAMETER;
    auto *channel = new (kTagDmaChannel) CDmaChannel(maximumLength, addresses32);
    if (channel == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    *out = channel;
    return STATUS_SUCCESS;
}

}  // namespace pcimpl
