// CConverterMiniport: the converter device ("CP_Topology" and "CP_Wave"), the card's third playback
// device. It owns no hardware channel: each stream (CConverterStream, converter_stream.cpp) is lent
// a converter unit by the converter device, which plays it through the virtualiser chain. The
// miniport borrows the analog miniport's private interfaces and mutex, creates the converter device
// once it finds the analog miniport, and names its endpoint through the endpoint writer. The object,
// its wave side and its installation are in converter_miniport.cpp; its two filters and their
// property handlers in converter_topology.cpp.
#pragma once
#include <ksmedia.h>
#include <portcls.h>
#include <stdunk.h>

#include "converter_interfaces.h"
#include "driver_interfaces.h"
#include "dsp_object.h"
#include "endpoint_writer.h"
#include "filter_builder.h"
#include "miniport_interfaces.h"
#include "registered_handlers.h"
#include "pool_tags.h"

const ULONG kConverterMiniportPoolTag = KlevraPoolTag("CvPo");
const ULONG kConverterWavePoolTag = KlevraPoolTag("CvWv");
const ULONG kConverterTopologyPoolTag = KlevraPoolTag("CvTo");

// Pin and node kinds of the wave filter.
enum ConverterWavePinKind : ULONG {
    kConverterPinRender = 2,
    kConverterPinBridge = 3,
};
enum ConverterWaveNodeKind : ULONG {
    kConverterNodeStreamVolume = 1,
    kConverterNodeSupermix = 3,
    kConverterNodeMixVolume = 4,
    kConverterNodeSrc = 5,
    kConverterNodeSum = 6,
    kConverterNodeDac = 7,
};

// What the converter writes into the render endpoints of "CP_Wave" ("ConvChangeMMDev").
extern const EndpointDevice kConverterEndpointDevice;

// Reads "ConvMiniport"; when it is set, installs the device. *Internal and *WavePort (the device
// record's converter slots) get the miniport's IMiniportInternal and the wave port, one reference
// each; both stay NULL when nothing is installed.
NTSTATUS InstallConverterSubdevices(PDEVICE_OBJECT DeviceObject, PIRP Irp, PUNKNOWN UnknownAdapter,
                                    PMINIPORTINTERNAL *Internal, PPORTWAVECYCLIC *WavePort);
// The driver's installer: the above into the device record's converter slots.
NTSTATUS InstallConverterIntoRecord(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter);

class CConverterMiniport : public IMiniportWaveCyclic,
                           public IMiniportTopology,
                           public IMiniportInternal,
                           public IPowerNotify,
                           public IProposedFormatNotify,
                           public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CConverterMiniport(PUNKNOWN UnknownOuter, PDEVICE_OBJECT DeviceObject);
    ~CConverterMiniport() override;

    // IMiniport, IMiniportTopology (the topology Init in converter_topology.cpp), IMiniportWaveCyclic,
    // IMiniportInternal, IPowerNotify
    DECLARE_WAVE_MINIPORT_METHODS();
    // Busy: no converter unit free (0 without a converter device); the other two are always 0.
    NTSTATUS GetStreamState(ULONG *Busy, ULONG *CaptureOpen, ULONG *NonPcmOpen) override;
    // The converter has no record source.
    NTSTATUS ReapplyRecordSource() override { return STATUS_NOT_IMPLEMENTED; }

    // IProposedFormatNotify: the endpoint write while it is still wanted.
    NTSTATUS OnProposedFormat() override;

    // Property handlers of the two filters (converter_topology.cpp).
    static NTSTATUS WaveVolumeHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS WaveSamplingRateHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS WaveSpeakerHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS WaveCpuResourcesHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS NodeVolumeHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS NodeMuteHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS NodeCpuResourcesHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS IdentityRecordHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS IdentityTextHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS ClientNamedValueHandler(PPCPROPERTY_REQUEST Request);
    static NTSTATUS RegisteredItemHandler(PPCPROPERTY_REQUEST Request);

private:
    static CConverterMiniport *FromRequest(PPCPROPERTY_REQUEST Request);
    NTSTATUS BuildWaveFilter();
    NTSTATUS BuildTopologyFilter();
    NTSTATUS ConnectToAnalog();
    void SetupEndpointNames();
    LONG WaveNodeKind(ULONG NodeId) const;

    PDEVICE_OBJECT m_DeviceObject;
    PADAPTERCOMMON m_AdapterCommon;
    PMINIPORTINTERNAL m_MainMiniport;
    PKMUTEX m_MainMutex;
    PCONVERTERMANAGER m_ConverterManager;
    CRegisteredHandlers m_Handlers{kConverterMiniportPoolTag};
    ULONG m_PowerState;
    LONG m_OsLevel;
    ULONG m_ChannelConfig;
    ULONG m_SpeakerGeometry;
    ULONG m_DeviceIndex;
    ConverterMixerConfig m_MixerConfig;
    ULONG m_Identity[3];
    ULONG m_IdentitySelector;
    PCHAR m_NameBuffer;
    ULONG m_NameBufferSize;
    EndpointNames m_Endpoint;
    WCHAR m_WaveReferenceName[64];
    WCHAR m_TopologyReferenceName[64];
    DualPortFilters m_Filters;
    BOOLEAN m_SimpleTopology;
    BOOLEAN m_RedirectToMain;
    UCHAR m_CutMsSpeaker;
};
