// What the pieces of the Port Class stand-in share: tagged allocation, the reference-counted object
// base, and the private view every port gives of itself to the rest of PortCls.
#pragma once
#include <portcls.h>
#include <dmusicks.h>

#include <atomic>
#include <new>

namespace pcimpl {

constexpr ULONG Tag(const char (&s)[5]) {
    return ULONG(UCHAR(s[0])) | ULONG(UCHAR(s[1])) << 8 | ULONG(UCHAR(s[2])) << 16 | ULONG(UCHAR(s[3])) << 24;
}

// PortCls's pool tags, one per object kind.
constexpr ULONG kTagPort = Tag("PcPt");
constexpr ULONG kTagPin = Tag("PcPn");
constexpr ULONG kTagServiceGroup = Tag("PcSg");
constexpr ULONG kTagInterruptSync = Tag("PcIs");
constexpr ULONG kTagResourceList = Tag("PcRl");
constexpr ULONG kTagDmaChannel = Tag("PcDc");
constexpr ULONG kTagUart = Tag("PcUa");
constexpr ULONG kTagRegistryKey = Tag("PcRk");
constexpr ULONG kTags[] = {kTagPort,       kTagPin,        kTagServiceGroup, kTagInterruptSync, kTagResourceList,
                           kTagDmaChannel, kTagUart,         kTagRegistryKey};

// Every block PortCls allocates is counted under its tag, so a removal that leaves one behind shows.
void *Allocate(size_t size, ULONG tag);  // non-paged, zero-filled; nullptr on failure
void Free(void *block);
size_t LiveBlocks(ULONG tag);
size_t LiveBlocksTotal();

// Base of PortCls's own objects: one reference count, freed under the object's tag.
class Object {
public:
    explicit Object(ULONG tag) : tag_(tag) {}
    virtual ~Object() = default;
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    ULONG DoAddRef() { return ++refs_; }
    ULONG DoRelease() {
        ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

    static void *operator new(size_t size, ULONG tag) noexcept { return Allocate(size, tag); }
    static void operator delete(void *p) { Free(p); }
    static void operator delete(void *p, ULONG) { Free(p); }

private:
    std::atomic<ULONG> refs_{1};
    ULONG tag_;
};

// QueryInterface/AddRef/Release for a class deriving from Object and its interfaces.
#define PCIMPL_UNKNOWN                                                                    \
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override { return Query(iid, out); } \
    ULONG AddRef() override { return DoAddRef(); }                                       \
    ULONG Release() override { return DoRelease(); }

template <class T>
NTSTATUS Hand(T *itf, PVOID *out) {
    itf->AddRef();
    *out = static_cast<PVOID>(itf);
    return STATUS_SUCCESS;
}

enum class PortKind { Topology, WaveCyclic, Midi, DMus };

class WavePin;

// PortCls's private view of a port (found with QueryInterface(IID_IPortInternal), which adds a
// reference to the port).
DEFINE_KS_PLATFORM_GUID(IID_IPortInternal, 0x1F00);
class PortInternal {
public:
    virtual PortKind Kind() = 0;
    virtual PUNKNOWN PortUnknown() = 0;
    // The miniport interface the port holds: handlers find their miniport through it.
    virtual PUNKNOWN MajorTarget() = 0;
    virtual IMiniport *Miniport() = 0;
    virtual const PCFILTER_DESCRIPTOR *Descriptor() = 0;
    virtual PDEVICE_OBJECT Device() = 0;
    // Drops the port's references to its miniport and what it made, which break the port and
    // miniport cycle on removal.
    virtual void ReleaseChildren() = 0;

protected:
    ~PortInternal() = default;
};

// The name a port was registered under on its device; empty when it was not.
std::u16string SubdeviceNameOf(PDEVICE_OBJECT device, PortInternal *port);

// Wave-cyclic ports open pins; the audio stack reaches them through this.
DEFINE_KS_PLATFORM_GUID(IID_IPortWaveCyclicInternal, 0x1F01);
class WaveCyclicInternal {
public:
    virtual NTSTATUS NewPin(ULONG pinId, const KSDATAFORMAT *format, WavePin **pin) = 0;

protected:
    ~WaveCyclicInternal() = default;
};

// A wave pin that closed leaves its port's list of open pins.
void WavePinClosed(PortInternal *port, WavePin *pin);

// Raises to level unless already there or above; LowerIrql undoes it.
KIRQL RaiseTo(KIRQL level);
void LowerIrql(KIRQL previous);
// Interrupts run at the device level their resource names (a device IRQL when it names none).
constexpr KIRQL kDefaultDeviceIrql = 9;

}  // namespace pcimpl
