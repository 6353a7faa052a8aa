// The analog device's output chain beyond the node interfaces: the effects filter renders into the
// engine output stream, which hands the data through an optional S/PDIF encoder stage to the
// analog output node that owns the controller's playback channel. Each node finds its data source
// through ISourceLink and pulls from it. The node interfaces themselves are the shared ones of
// stream_node_interfaces.h; slots without a name here are ones no node of this chain calls.
#pragma once
#include <mmreg.h>
#include <portcls.h>

#include "stream_node_interfaces.h"

// {93D3E7DF-E6EB-471C-801B-EABEB0714B70}
DEFINE_GUID(IID_IRenderMonitor, 0x93D3E7DF, 0xE6EB, 0x471C, 0x80, 0x1B, 0xEA, 0xBE, 0xB0, 0x71, 0x4B, 0x70);

class IEffectsFilter;
class IPlaybackTap;

// Format tag a render monitor is told when the engine output stream goes away.
const USHORT kFormatTagNoOutputStream = 0x7778;

// The wave-in device's loopback buffer: told the engine's output format and handed every block.
class IRenderMonitor : public IUnknown {
public:
    virtual NTSTATUS WriteData(PVOID Data, ULONG Bytes) = 0;
    virtual NTSTATUS SetFormat(PWAVEFORMATEX Format) = 0;
};
typedef IRenderMonitor *PRENDERMONITOR;

// What the output chain's objects use of the analog miniport, which implements this beside its
// COM interfaces and outlives every object of the chain.
class IAnalogRenderOwner {
public:
    // The engine runs.
    virtual BOOLEAN IsEngineStarted() = 0;
    // The miniport's configuration mutex, taken at PASSIVE_LEVEL and tried at DISPATCH_LEVEL.
    virtual PKMUTEX GetMutex() = 0;
    // The output node, no reference.
    virtual PSTREAMNODE GetStreamNode() = 0;
    virtual PRENDERPUMP GetRenderPump() = 0;
    // The output stream is open; written only by the engine output stream.
    virtual BOOLEAN IsOutputStreamOpen() = 0;
    virtual void SetOutputStreamOpen(BOOLEAN Open) = 0;
    // The format the effects engine renders to.
    virtual NTSTATUS GetMixFormat(PWAVEFORMATEX Format) = 0;
    // The wave port's Notify for the PCM render streams. DISPATCH_LEVEL.
    virtual void NotifyPort() = 0;
    // The effects filter, no reference; null before the miniport made it.
    virtual IEffectsFilter *GetEffectsFilter() = 0;
    // The device whose record holds the adapter, the timer and the wave-in device's miniport.
    virtual PDEVICE_OBJECT GetDeviceObject() = 0;
    // Called once by the pump or node it was handed to, as the last step of its destruction.
    virtual void ReleaseRenderOwner() {}
    // The playback tap the record mixer left with the miniport, no reference; null when none.
    virtual IPlaybackTap *GetPlaybackTap() { return NULL; }

protected:
    ~IAnalogRenderOwner() = default;
};
typedef IAnalogRenderOwner *PANALOGRENDEROWNER;

// The unnamed slots of the analog device's render pump (IRenderPump), declared inside its class:
// the ones a caller may reach succeed doing nothing, the others are refused.
#define DECLARE_RENDER_PUMP_RESERVED_SLOTS()        \
    STDMETHODIMP_(NTSTATUS) Reserved6() override {  \
        return STATUS_NOT_IMPLEMENTED;              \
    }                                               \
    STDMETHODIMP_(NTSTATUS) Reserved7() override {  \
        return STATUS_NOT_IMPLEMENTED;              \
    }                                               \
    STDMETHODIMP_(NTSTATUS) Reserved8() override {  \
        return STATUS_SUCCESS;                      \
    }                                               \
    STDMETHODIMP_(NTSTATUS) Reserved9() override {  \
        return STATUS_SUCCESS;                      \
    }                                               \
    STDMETHODIMP_(NTSTATUS) Reserved10() override { \
        return STATUS_NOT_IMPLEMENTED;              \
    }                                               \
    STDMETHODIMP_(NTSTATUS) Reserved11() override { \
        return STATUS_SUCCESS;                      \
    }                                               \
    STDMETHODIMP_(NTSTATUS) Reserved12() override { \
        return STATUS_SUCCESS;                      \
    }                                               \
    STDMETHODIMP_(NTSTATUS) Reserved13() override { \
        return STATUS_SUCCESS;                      \
    }
