// CDigitalMiniport: the card's digital output device ("AB_Topology", "AB_Wave"). One object serves
// both ports. Every stream, PCM or compressed pass-through, plays straight through the controller's
// S/PDIF channel as a hardware stream; nothing of the effects engine is involved. The topology's
// volume and mute nodes set the gains those streams apply, node 70 and the analog device's S/PDIF
// switch set the silence word they test. The names of its audio endpoints are written by the
// endpoint writer.
#pragma once
#include <ksmedia.h>
#include <portcls.h>
#include <stdunk.h>

#include "driver_interfaces.h"
#include "endpoint_writer.h"
#include "filter_builder.h"
#include "miniport_interfaces.h"
#include "pool_tags.h"

const ULONG kDigitalMiniportPoolTag = KlevraPoolTag("PcCr");
const ULONG kDigitalWavePoolTag = KlevraPoolTag("WAVE");
const ULONG kDigitalStreamPoolTag = KlevraPoolTag("PcNw");

// {3E0F7A52-6C1D-4B8E-9A47-2D5C81F0B3A6}
DEFINE_GUID(IID_IDigitalOutputSwitch, 0x3E0F7A52, 0x6C1D, 0x4B8E, 0x9A, 0x47, 0x2D, 0x5C, 0x81, 0xF0, 0xB3, 0xA6);

// What the analog device's S/PDIF mode change tells the digital device.
class IDigitalOutputSwitch : public IUnknown {
public:
    // Off: the analog device's S/PDIF output mode is off; the digital streams play silence.
    virtual void SetSpdifOffRequested(BOOLEAN Off) = 0;
};

// Roles of the digital wave filter's pins and nodes (kind-map kinds).
enum DigitalWavePinKind : ULONG {
    kDigitalPinCapture = 0,
    kDigitalPinCaptureBridge = 1,
    kDigitalPinRender = 4,
    kDigitalPinRenderBridge = 5,
};
enum DigitalWaveNodeKind : ULONG {
    kDigitalNodeAdc = 0,
    kDigitalNodeSpdif = 8,
};

class CDigitalMiniport : public IMiniportWaveCyclic,
                         public IMiniportTopology,
                         public IMiniportInternal,
                         public IPowerNotify,
                         public IProposedFormatNotify,
                         public IDigitalOutputSwitch,
                         public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CDigitalMiniport(PUNKNOWN UnknownOuter);
    ~CDigitalMiniport() override;

    // IMiniport, IMiniportTopology (the topology Init in digital_topology.cpp), IMiniportWaveCyclic,
    // IMiniportInternal, IPowerNotify
    // (NewInternalStream: A = stream kind, B = hardware buffer size, 0: from the format.)
    DECLARE_WAVE_MINIPORT_METHODS();
    NTSTATUS GetStreamState(ULONG *Zero, ULONG *CaptureTaken, ULONG *StreamCount) override;
    // The digital device records nothing of its own.
    NTSTATUS ReapplyRecordSource() override { return STATUS_NOT_IMPLEMENTED; }

    // IProposedFormatNotify: the endpoint write, while one is pending.
    NTSTATUS OnProposedFormat() override;
    // IDigitalOutputSwitch
    void SetSpdifOffRequested(BOOLEAN Off) override;

    // The endpoint names (digital_miniport.cpp).
    void SetupEndpointNames();
    NTSTATUS WriteEndpointProperties();
    NTSTATUS StartDelayedEndpointWrite();

    // The topology and wave filter (digital_topology.cpp).
    NTSTATUS BuildTopology();
    NTSTATUS BuildWave();
    // outputGains from MasterMute, MasterVol and WaveOutVol.
    void ComputeOutputGains();
    // recordGains after a change of ControlId (23 or a record volume) on Channel (0, 1, -1).
    void ComputeRecordGains(ULONG ControlId, LONG Channel);
    // The node property handlers, PASSIVE_LEVEL.
    static NTSTATUS PropertyHandlerCpuResources(PPCPROPERTY_REQUEST Request);
    static NTSTATUS PropertyHandlerMute(PPCPROPERTY_REQUEST Request);
    static NTSTATUS PropertyHandlerVolume(PPCPROPERTY_REQUEST Request);
    static NTSTATUS PropertyHandlerMux(PPCPROPERTY_REQUEST Request);

private:
    NTSTATUS RequestNode(PPCPROPERTY_REQUEST Request, struct CControlNode **Node);
    NTSTATUS HandleMute(PPCPROPERTY_REQUEST Request);
    NTSTATUS HandleVolume(PPCPROPERTY_REQUEST Request);
    NTSTATUS HandleMux(PPCPROPERTY_REQUEST Request);
    // spdifOutMute (node 70) or spdifOffRequested changed: silenceWord follows both.
    void UpdateSilenceWord();
    NTSTATUS CreateHardwareStream(PUNKNOWN OuterUnknown, POOL_TYPE PoolType, PWAVEFORMATEX Format, BOOLEAN Compressed,
                                  ULONG Kind, ULONG BufferSize, PUNKNOWN *Stream, PDMACHANNEL *DmaChannel);

    // The two filters, the ports and the service groups (render streams, capture streams).
    DualPortFilters m_Filters;
    PADAPTERCOMMON m_AdapterCommon;
    PADAPTERBOARD m_AdapterBoard;
    PDEVICE_OBJECT m_DeviceObject;

    BOOLEAN m_CaptureTaken;
    volatile LONG m_StreamCount;  // interlocked by the hardware streams
    ULONG m_PowerState;
    LONG m_OsLevel;

    float m_OutputGains[2];
    float m_RecordGains[2];
    ULONG m_SpdifOutMute;
    ULONG m_SpdifOffRequested;
    ULONG m_SilenceWord;
    KMUTEX m_Mutex;

    EndpointNames m_Endpoint;
    EndpointDelayedWrite m_EndpointDelay;
    UCHAR m_CutMsSpeaker;
};

// The driver makes its device with this: the object's non-delegating unknown, one reference.
NTSTATUS CreateDigitalMiniport(PUNKNOWN *Unknown, REFCLSID ClassId, PUNKNOWN UnknownOuter, POOL_TYPE PoolType);
