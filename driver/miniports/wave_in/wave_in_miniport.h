// CWaveInMiniport: the wave-in device ("WI_Topology" and "WI_Wave"), an extra recording device that
// records what the analog device plays. It owns no hardware channel: the analog engine's output
// stream feeds its loopback buffer (loopback_buffer.cpp), whose consumers are its capture streams
// (wave_in_stream.cpp). The object and its installation are in wave_in_miniport.cpp, its two
// filters and the wave-in property set in wave_in_filters.cpp.
#pragma once
#include <ksmedia.h>
#include <portcls.h>
#include <stdunk.h>

#include "adapter_interfaces.h"
#include "driver_interfaces.h"
#include "dsp_object.h"
#include "endpoint_writer.h"
#include "filter_builder.h"
#include "miniport_interfaces.h"
#include "registered_handlers.h"
#include "pool_tags.h"
#include "wave_in_stream.h"

const ULONG kWaveInMiniportPoolTag = KlevraPoolTag("WiPo");
const ULONG kWaveInWavePoolTag = KlevraPoolTag("WiWv");
const ULONG kWaveInTopologyPoolTag = KlevraPoolTag("WiTo");

// The buffer of the client-named value's name ("User_" and the client's name).
const ULONG kUserValueNameBytes = 264;

// Pins and nodes of the two filters, by kind.
enum WaveInWavePinKind : ULONG {
    kWaveInPinCapture = 0,
    kWaveInPinCaptureBridge = 1,
};
const ULONG kWaveInNodeAdc = 0;

// What the wave-in device writes into the capture endpoints of "WI_Wave" ("WaveInChangeMMDev").
extern const EndpointDevice kWaveInEndpointDevice;

// Reads "WaveInMiniport"; when it is set, installs the device and puts its wave port and
// IMiniportInternal into slot 3 of the device record. The driver's InstallWaveInSubdevices.
NTSTATUS InstallWaveInSubdevices(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter);

// The wave-in set's handlers of the identity record and the client-named values work on these
// fields of their miniport.
struct PrivateSetFields {
    const ULONG *Identity;  // three words
    PCHAR UserValueName;    // NULL before the topology's Init
    ULONG UserValueNameSize;
    PDEVICE_OBJECT SettingsDevice;
};
NTSTATUS HandleIdentityRecord(PPCPROPERTY_REQUEST Request, const PrivateSetFields &Fields);
NTSTATUS HandleClientNamedValue(PPCPROPERTY_REQUEST Request, const PrivateSetFields &Fields);

// The identity texts of a private set, by selector; Feature 0: always answered, else a bit of the
// device's feature word.
struct IdentityText {
    ULONG Selector;
    ULONG Feature;
    const char *Text;
};
// A SET of the identity-text item stores the selector in *Selector; a GET answers the selector's
// text when Features holds its feature bit.
NTSTATUS HandleIdentityText(PPCPROPERTY_REQUEST Request, ULONG *Selector, ULONG Features, const IdentityText *Texts,
                            ULONG Count);

class CWaveInMiniport : public IMiniportWaveCyclic,
                        public IMiniportTopology,
                        public IMiniportInternal,
                        public IPowerNotify,
                        public IProposedFormatNotify,
                        public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CWaveInMiniport(PUNKNOWN UnknownOuter, PDEVICE_OBJECT DeviceObject);
    ~CWaveInMiniport() override;

    // IMiniport, IMiniportTopology (the topology Init in wave_in_filters.cpp), IMiniportWaveCyclic,
    // IMiniportInternal, IPowerNotify
    DECLARE_WAVE_MINIPORT_METHODS();
    NTSTATUS GetStreamState(ULONG *PcmStreams, ULONG *CaptureOpen, ULONG *HardwareChannel) override;
    // The wave-in device has no record source of its own: it records what the analog engine plays.
    NTSTATUS ReapplyRecordSource() override { return STATUS_NOT_IMPLEMENTED; }

    // IProposedFormatNotify
    NTSTATUS OnProposedFormat() override;

    // The topology's node property handlers and the wave-in set's handlers (wave_in_filters.cpp).
    static NTSTATUS NodeCpuResourcesHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS NodeVolumeHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS NodeSwitchHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS NodeMuxSourceHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS IdentityRecordHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS IdentityTextHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS ClientNamedValueHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS RegisteredItemHandler(PPCPROPERTY_REQUEST Request);

private:
    // The miniport behind a request on the wave-in topology.
    static CWaveInMiniport *FromRequest(PPCPROPERTY_REQUEST Request);
    PrivateSetFields SetFields();
    NTSTATUS BuildWaveFilter();
    NTSTATUS BuildTopologyFilter();
    NTSTATUS ConnectToAnalog();
    NTSTATUS CreateNodeValueObjects();

    PDEVICE_OBJECT m_DeviceObject;
    PADAPTERCOMMON m_AdapterCommon;
    PMINIPORTINTERNAL m_MainMiniport;
    PKMUTEX m_MainMutex;
    PRENDERMONITOR m_LoopbackBuffer;
    CRegisteredHandlers m_Handlers{kWaveInMiniportPoolTag};
    ULONG m_PowerState;
    LONG m_OsLevel;
    ULONG m_Identity[3];
    UCHAR m_FeatureByte;
    ULONG m_IdentitySelector;
    PCHAR m_UserValueName;
    ULONG m_UserValueNameSize;
    WaveInLevelRecord m_Levels;
    EndpointNames m_EndpointNames;
    EndpointDelayedWrite m_EndpointDelay;
    IDspObject *m_NodeValueObjects[8];
    DualPortFilters m_Filters;
    UCHAR m_CaptureTaken;
};
