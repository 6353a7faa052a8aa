// Port Class: the audio port driver that adapter drivers build on. Ports (topology, wave-cyclic,
// MIDI), the miniport interfaces a driver implements, filter descriptors, adapter services
// (resources, registry, interrupts, service groups, DMA channels, power) and the adapter-level
// functions.
#pragma once
#include <wdm.h>

#include "portcls_kernel_types.h"
#include "ks.h"
#include "ksmedia.h"
#include "punknown.h"

// PortCls keeps this much of the device extension for itself; a driver's own record follows it.
#define PORT_CLASS_DEVICE_EXTENSION_SIZE (64 * sizeof(ULONG_PTR))
static_assert(PORT_CLASS_DEVICE_EXTENSION_SIZE == 512, "PortCls device extension area");

// ---------------------------------------------------------------------------------------------
// Class and interface identifiers

DEFINE_GUID(CLSID_PortTopology, 0xB4C90A32, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
DEFINE_GUID(CLSID_PortWaveCyclic, 0xB4C90A2A, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
DEFINE_GUID(CLSID_PortMidi, 0xB4C90A43, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
DEFINE_GUID(CLSID_MiniportDriverUart, 0xB4C90AE1, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);

DEFINE_GUID(IID_IMiniport, 0xB4C90A24, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
DEFINE_GUID(IID_IPortWaveCyclic, 0xB4C90A26, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
DEFINE_GUID(IID_IMiniportWaveCyclic, 0xB4C90A27, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
DEFINE_GUID(IID_IMiniportWaveCyclicStream, 0xB4C90A28, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
DEFINE_GUID(IID_IMiniportTopology, 0xB4C90A31, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
DEFINE_GUID(IID_IDmaChannel, 0x22C6AC61, 0x851B, 0x11D0, 0x9A, 0x7F, 0x00, 0xAA, 0x00, 0x38, 0xAC, 0xFE);
DEFINE_GUID(IID_IPowerNotify, 0x3DD648B8, 0x969F, 0x11D1, 0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3);
DEFINE_GUID(IID_IAdapterPowerManagement, 0x793417D0, 0x35FE, 0x11D1, 0xAD, 0x08, 0x00, 0xA0, 0xC9, 0x0A, 0xB1, 0xB0);
DEFINE_GUID(IID_IPortEvents, 0xA80F29C4, 0x5498, 0x11D2, 0x95, 0xD9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3);

// Interfaces whose identity only this platform's PortCls compares.
DEFINE_KS_PLATFORM_GUID(IID_IPort, 0x1000);
DEFINE_KS_PLATFORM_GUID(IID_IPortTopology, 0x1001);
DEFINE_KS_PLATFORM_GUID(IID_IPortMidi, 0x1002);
DEFINE_KS_PLATFORM_GUID(IID_IMiniportMidi, 0x1003);
DEFINE_KS_PLATFORM_GUID(IID_IMiniportMidiStream, 0x1004);
DEFINE_KS_PLATFORM_GUID(IID_IServiceSink, 0x1005);
DEFINE_KS_PLATFORM_GUID(IID_IServiceGroup, 0x1006);
DEFINE_KS_PLATFORM_GUID(IID_IResourceList, 0x1007);
DEFINE_KS_PLATFORM_GUID(IID_IRegistryKey, 0x1008);
DEFINE_KS_PLATFORM_GUID(IID_IInterruptSync, 0x1009);
DEFINE_KS_PLATFORM_GUID(IID_IPortClsVersion, 0x100A);

// ---------------------------------------------------------------------------------------------
// Automation tables and filter descriptors

struct _PCPROPERTY_REQUEST;
struct _PCMETHOD_REQUEST;
struct _PCEVENT_REQUEST;
typedef NTSTATUS (*PCPFNPROPERTY_HANDLER)(struct _PCPROPERTY_REQUEST *PropertyRequest);
typedef NTSTATUS (*PCPFNMETHOD_HANDLER)(struct _PCMETHOD_REQUEST *MethodRequest);
typedef NTSTATUS (*PCPFNEVENT_HANDLER)(struct _PCEVENT_REQUEST *EventRequest);

#define PCPROPERTY_ITEM_FLAG_GET           KSPROPERTY_TYPE_GET
#define PCPROPERTY_ITEM_FLAG_SET           KSPROPERTY_TYPE_SET
#define PCPROPERTY_ITEM_FLAG_BASICSUPPORT  KSPROPERTY_TYPE_BASICSUPPORT
#define PCPROPERTY_ITEM_FLAG_DEFAULTVALUES KSPROPERTY_TYPE_DEFAULTVALUES

#define PCEVENT_ITEM_FLAG_ENABLE       KSEVENT_TYPE_ENABLE
#define PCEVENT_ITEM_FLAG_ONESHOT      KSEVENT_TYPE_ONESHOT
#define PCEVENT_ITEM_FLAG_BASICSUPPORT KSEVENT_TYPE_BASICSUPPORT

typedef struct {
    const GUID *Set;
    ULONG Id;
    ULONG Flags;
    PCPFNPROPERTY_HANDLER Handler;
} PCPROPERTY_ITEM, *PPCPROPERTY_ITEM;

typedef struct {
    const GUID *Set;
    ULONG Id;
    ULONG Flags;
    PCPFNMETHOD_HANDLER Handler;
} PCMETHOD_ITEM, *PPCMETHOD_ITEM;

typedef struct {
    const GUID *Set;
    ULONG Id;
    ULONG Flags;
    PCPFNEVENT_HANDLER Handler;
} PCEVENT_ITEM, *PPCEVENT_ITEM;

typedef struct {
    ULONG PropertyItemSize;
    ULONG PropertyCount;
    const PCPROPERTY_ITEM *Properties;
    ULONG MethodItemSize;
    ULONG MethodCount;
    const PCMETHOD_ITEM *Methods;
    ULONG EventItemSize;
    ULONG EventCount;
    const PCEVENT_ITEM *Events;
} PCAUTOMATION_TABLE, *PPCAUTOMATION_TABLE;

#define DEFINE_PCAUTOMATION_TABLE_PROP(name, props) \
    const PCAUTOMATION_TABLE name = {sizeof(props[0]), ARRAYSIZE(props), props, 0, 0, NULL, 0, 0, NULL}
#define DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(name, props, events)                                  \
    const PCAUTOMATION_TABLE name = {sizeof(props[0]), ARRAYSIZE(props), props, 0, 0, NULL, \
                                     sizeof(events[0]), ARRAYSIZE(events), events}

typedef struct {
    ULONG MaxGlobalInstanceCount;
    ULONG MaxFilterInstanceCount;
    ULONG MinFilterInstanceCount;
    const PCAUTOMATION_TABLE *AutomationTable;
    KSPIN_DESCRIPTOR KsPinDescriptor;
} PCPIN_DESCRIPTOR, *PPCPIN_DESCRIPTOR;

typedef struct {
    ULONG Flags;
    const PCAUTOMATION_TABLE *AutomationTable;
    const GUID *Type;
    const GUID *Name;
} PCNODE_DESCRIPTOR, *PPCNODE_DESCRIPTOR;

// A connection inside a filter: node and node pin at each end; PCFILTER_NODE stands for the
// filter itself, whose pin is then a filter pin.
#define PCFILTER_NODE KSFILTER_NODE
typedef struct {
    ULONG FromNode;
    ULONG FromNodePin;
    ULONG ToNode;
    ULONG ToNodePin;
} PCCONNECTION_DESCRIPTOR, *PPCCONNECTION_DESCRIPTOR;

typedef struct {
    ULONG Version;
    const PCAUTOMATION_TABLE *AutomationTable;
    ULONG PinSize;
    ULONG PinCount;
    const PCPIN_DESCRIPTOR *Pins;
    ULONG NodeSize;
    ULONG NodeCount;
    const PCNODE_DESCRIPTOR *Nodes;
    ULONG ConnectionCount;
    const PCCONNECTION_DESCRIPTOR *Connections;
    ULONG CategoryCount;
    const GUID *Categories;
} PCFILTER_DESCRIPTOR, *PPCFILTER_DESCRIPTOR;

static_assert(sizeof(PCPROPERTY_ITEM) == 24, "PCPROPERTY_ITEM x64 layout");
static_assert(sizeof(PCMETHOD_ITEM) == 24, "PCMETHOD_ITEM x64 layout");
static_assert(sizeof(PCEVENT_ITEM) == 24, "PCEVENT_ITEM x64 layout");
static_assert(sizeof(PCAUTOMATION_TABLE) == 48, "PCAUTOMATION_TABLE x64 layout");
static_assert(sizeof(PCPIN_DESCRIPTOR) == 112, "PCPIN_DESCRIPTOR x64 layout");
static_assert(sizeof(PCNODE_DESCRIPTOR) == 32, "PCNODE_DESCRIPTOR x64 layout");
static_assert(sizeof(PCCONNECTION_DESCRIPTOR) == 16, "PCCONNECTION_DESCRIPTOR layout");
static_assert(sizeof(PCFILTER_DESCRIPTOR) == 80, "PCFILTER_DESCRIPTOR x64 layout");

// What a property handler receives. MajorTarget is the miniport the port holds, MinorTarget the
// stream for a request on a pin instance (else NULL); Instance is the data after the KSPROPERTY
// (or KSNODEPROPERTY) header, Value the caller's value buffer.
typedef struct _PCPROPERTY_REQUEST {
    PUNKNOWN MajorTarget;
    PUNKNOWN MinorTarget;
    ULONG Node;
    const PCPROPERTY_ITEM *PropertyItem;
    ULONG Verb;
    ULONG InstanceSize;
    PVOID Instance;
    ULONG ValueSize;
    PVOID Value;
    PIRP Irp;
} PCPROPERTY_REQUEST, *PPCPROPERTY_REQUEST;
static_assert(sizeof(PCPROPERTY_REQUEST) == 72, "PCPROPERTY_REQUEST x64 layout");

typedef struct _PCMETHOD_REQUEST {
    PUNKNOWN MajorTarget;
    PUNKNOWN MinorTarget;
    ULONG Node;
    const PCMETHOD_ITEM *MethodItem;
    ULONG Verb;
} PCMETHOD_REQUEST, *PPCMETHOD_REQUEST;

typedef struct _PCEVENT_REQUEST {
    PUNKNOWN MajorTarget;
    PUNKNOWN MinorTarget;
    ULONG Node;
    const PCEVENT_ITEM *EventItem;
    PKSEVENT_ENTRY EventEntry;
    ULONG Verb;
    PIRP Irp;
} PCEVENT_REQUEST, *PPCEVENT_REQUEST;

#define PCEVENT_VERB_NONE         0
#define PCEVENT_VERB_ADD          1
#define PCEVENT_VERB_REMOVE       2
#define PCEVENT_VERB_SUPPORT      4

// ---------------------------------------------------------------------------------------------
// Adapter services

class IResourceList : public IUnknown {
public:
    virtual ULONG NumberOfEntries() = 0;
    virtual ULONG NumberOfEntriesOfType(UCHAR Type) = 0;
    virtual PCM_PARTIAL_RESOURCE_DESCRIPTOR FindTranslatedEntry(UCHAR Type, ULONG Index) = 0;
    virtual PCM_PARTIAL_RESOURCE_DESCRIPTOR FindUntranslatedEntry(UCHAR Type, ULONG Index) = 0;
    virtual NTSTATUS AddEntry(PCM_PARTIAL_RESOURCE_DESCRIPTOR Translated,
                              PCM_PARTIAL_RESOURCE_DESCRIPTOR Untranslated) = 0;
    virtual NTSTATUS AddEntryFromParent(IResourceList *Parent, UCHAR Type, ULONG Index) = 0;
    virtual PCM_RESOURCE_LIST TranslatedList() = 0;
    virtual PCM_RESOURCE_LIST UntranslatedList() = 0;
};
typedef IResourceList *PRESOURCELIST;

#define DriverRegistryKey 0
#define HwProfileRegistryKey 1
#define GeneralRegistryKey 2
#define DeviceInterfaceRegistryKey 3

class IRegistryKey : public IUnknown {
public:
    virtual NTSTATUS QueryKey(KEY_INFORMATION_CLASS KeyInformationClass, PVOID KeyInformation, ULONG Length,
                              PULONG ResultLength) = 0;
    virtual NTSTATUS EnumerateKey(ULONG Index, KEY_INFORMATION_CLASS KeyInformationClass, PVOID KeyInformation,
                                  ULONG Length, PULONG ResultLength) = 0;
    virtual NTSTATUS QueryValueKey(PUNICODE_STRING ValueName, KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                                   PVOID KeyValueInformation, ULONG Length, PULONG ResultLength) = 0;
    virtual NTSTATUS EnumerateValueKey(ULONG Index, KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                                       PVOID KeyValueInformation, ULONG Length, PULONG ResultLength) = 0;
    virtual NTSTATUS SetValueKey(PUNICODE_STRING ValueName, ULONG Type, PVOID Data, ULONG DataSize) = 0;
    virtual NTSTATUS QueryRegistryValues(PVOID QueryTable, PVOID Context) = 0;
    virtual NTSTATUS NewSubKey(IRegistryKey **RegistrySubKey, PUNKNOWN OuterUnknown, ACCESS_MASK DesiredAccess,
                               PUNICODE_STRING SubKeyName, ULONG CreateOptions, PULONG Disposition) = 0;
    virtual NTSTATUS DeleteKey() = 0;
};
typedef IRegistryKey *PREGISTRYKEY;

class IInterruptSync;
typedef NTSTATUS (*PINTERRUPTSYNCROUTINE)(IInterruptSync *InterruptSync, PVOID DynamicContext);

typedef enum {
    InterruptSyncModeNormal = 1,  // routines in order until one answers STATUS_SUCCESS
    InterruptSyncModeAll,         // every routine once
    InterruptSyncModeRepeat,      // every routine, again until none answers STATUS_SUCCESS
} INTERRUPTSYNCMODE;

class IInterruptSync : public IUnknown {
public:
    virtual NTSTATUS CallSynchronizedRoutine(PINTERRUPTSYNCROUTINE Routine, PVOID DynamicContext) = 0;
    virtual PKINTERRUPT GetKInterrupt() = 0;
    virtual NTSTATUS Connect() = 0;
    virtual void Disconnect() = 0;
    virtual NTSTATUS RegisterServiceRoutine(PINTERRUPTSYNCROUTINE Routine, PVOID DynamicContext, BOOLEAN First) = 0;
};
typedef IInterruptSync *PINTERRUPTSYNC;

class IServiceSink : public IUnknown {
public:
    virtual void RequestService() = 0;
};
typedef IServiceSink *PSERVICESINK;

class IServiceGroup : public IServiceSink {
public:
    virtual NTSTATUS AddMember(PSERVICESINK ServiceSink) = 0;
    virtual void RemoveMember(PSERVICESINK ServiceSink) = 0;
    virtual void SupportDelayedService() = 0;
    virtual void RequestDelayedService(ULONGLONG ullDelay) = 0;
    virtual void CancelDelayedService() = 0;
};
typedef IServiceGroup *PSERVICEGROUP;

// A DMA channel's buffer, in the published method order.
class IDmaChannel : public IUnknown {
public:
    virtual NTSTATUS AllocateBuffer(ULONG BufferSize, PPHYSICAL_ADDRESS PhysicalAddressConstraint) = 0;
    virtual void FreeBuffer() = 0;
    virtual ULONG TransferCount() = 0;
    virtual ULONG MaximumBufferSize() = 0;
    virtual ULONG AllocatedBufferSize() = 0;
    virtual ULONG BufferSize() = 0;
    virtual void SetBufferSize(ULONG BufferSize) = 0;
    virtual PVOID SystemAddress() = 0;
    virtual PHYSICAL_ADDRESS PhysicalAddress() = 0;
    virtual PADAPTER_OBJECT GetAdapterObject() = 0;
    virtual void CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) = 0;
    virtual void CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) = 0;
};
typedef IDmaChannel *PDMACHANNEL;

class IPowerNotify : public IUnknown {
public:
    virtual void PowerChangeNotify(POWER_STATE PowerState) = 0;
};
typedef IPowerNotify *PPOWERNOTIFY;

class IAdapterPowerManagement : public IUnknown {
public:
    virtual void PowerChangeState(POWER_STATE NewState) = 0;
    virtual NTSTATUS QueryPowerChangeState(POWER_STATE NewStateQuery) = 0;
    virtual NTSTATUS QueryDeviceCapabilities(PDEVICE_CAPABILITIES PowerDeviceCaps) = 0;
};
typedef IAdapterPowerManagement *PADAPTERPOWERMANAGEMENT;

// ---------------------------------------------------------------------------------------------
// Ports and miniports

class IPort : public IUnknown {
public:
    virtual NTSTATUS Init(PDEVICE_OBJECT DeviceObject, PIRP Irp, PUNKNOWN UnknownMiniport,
                          PUNKNOWN UnknownAdapter, PRESOURCELIST ResourceList) = 0;
    virtual NTSTATUS GetDeviceProperty(DEVICE_REGISTRY_PROPERTY DeviceProperty, ULONG BufferLength,
                                       PVOID PropertyBuffer, PULONG ResultLength) = 0;
    virtual NTSTATUS NewRegistryKey(PREGISTRYKEY *OutRegistryKey, PUNKNOWN OuterUnknown, ULONG RegistryKeyType,
                                    ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                                    ULONG CreateOptions, PULONG Disposition) = 0;
};
typedef IPort *PPORT;

class IMiniport : public IUnknown {
public:
    virtual NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR *Description) = 0;
    // STATUS_BUFFER_OVERFLOW with the size when OutputBufferLength is 0; STATUS_NO_MATCH when the
    // ranges do not meet.
    virtual NTSTATUS DataRangeIntersection(ULONG PinId, PKSDATARANGE DataRange, PKSDATARANGE MatchingDataRange,
                                           ULONG OutputBufferLength, PVOID ResultantFormat,
                                           PULONG ResultantFormatLength) = 0;
};
typedef IMiniport *PMINIPORT;

class IPortTopology : public IPort {};
typedef IPortTopology *PPORTTOPOLOGY;

class IMiniportTopology : public IMiniport {
public:
    virtual NTSTATUS Init(PUNKNOWN UnknownAdapter, PRESOURCELIST ResourceList, PPORTTOPOLOGY Port) = 0;
};
typedef IMiniportTopology *PMINIPORTTOPOLOGY;

class IPortWaveCyclic : public IPort {
public:
    // Asks the port to service the streams of the group (positions, data) as an interrupt would.
    virtual void Notify(PSERVICEGROUP ServiceGroup) = 0;
    virtual NTSTATUS NewSlaveDmaChannel(PDMACHANNEL *DmaChannel, PUNKNOWN OuterUnknown, PRESOURCELIST ResourceList,
                                        ULONG DmaIndex, ULONG MaximumLength, BOOLEAN DemandMode,
                                        DMA_SPEED DmaSpeed) = 0;
    virtual NTSTATUS NewMasterDmaChannel(PDMACHANNEL *DmaChannel, PUNKNOWN OuterUnknown,
                                         PRESOURCELIST ResourceList, ULONG MaximumLength,
                                         BOOLEAN Dma32BitAddresses, BOOLEAN Dma64BitAddresses, DMA_WIDTH DmaWidth,
                                         DMA_SPEED DmaSpeed) = 0;
};
typedef IPortWaveCyclic *PPORTWAVECYCLIC;

class IMiniportWaveCyclicStream : public IUnknown {
public:
    virtual NTSTATUS SetFormat(PKSDATAFORMAT DataFormat) = 0;
    virtual ULONG SetNotificationFreq(ULONG Interval, PULONG FramingSize) = 0;
    virtual NTSTATUS SetState(KSSTATE State) = 0;
    virtual NTSTATUS GetPosition(PULONG Position) = 0;
    virtual NTSTATUS NormalizePhysicalPosition(PLONGLONG PhysicalPosition) = 0;
    virtual void Silence(PVOID Buffer, ULONG ByteCount) = 0;
};
typedef IMiniportWaveCyclicStream *PMINIPORTWAVECYCLICSTREAM;

class IMiniportWaveCyclic : public IMiniport {
public:
    virtual NTSTATUS Init(PUNKNOWN UnknownAdapter, PRESOURCELIST ResourceList, PPORTWAVECYCLIC Port) = 0;
    virtual NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM *Stream, PUNKNOWN OuterUnknown, POOL_TYPE PoolType,
                               ULONG Pin, BOOLEAN Capture, PKSDATAFORMAT DataFormat, PDMACHANNEL *DmaChannel,
                               PSERVICEGROUP *ServiceGroup) = 0;
};
typedef IMiniportWaveCyclic *PMINIPORTWAVECYCLIC;

class IPortMidi : public IPort {
public:
    virtual void Notify(PSERVICEGROUP ServiceGroup) = 0;
    virtual void RegisterServiceGroup(PSERVICEGROUP ServiceGroup) = 0;
};
typedef IPortMidi *PPORTMIDI;

class IMiniportMidiStream : public IUnknown {
public:
    virtual NTSTATUS SetFormat(PKSDATAFORMAT DataFormat) = 0;
    virtual NTSTATUS SetState(KSSTATE State) = 0;
    virtual NTSTATUS Read(PVOID BufferAddress, ULONG BufferLength, PULONG BytesRead) = 0;
    virtual NTSTATUS Write(PVOID BufferAddress, ULONG BytesToWrite, PULONG BytesWritten) = 0;
};
typedef IMiniportMidiStream *PMINIPORTMIDISTREAM;

class IMiniportMidi : public IMiniport {
public:
    virtual NTSTATUS Init(PUNKNOWN UnknownAdapter, PRESOURCELIST ResourceList, PPORTMIDI Port,
                          PSERVICEGROUP *ServiceGroup) = 0;
    virtual void Service() = 0;
    virtual NTSTATUS NewStream(PMINIPORTMIDISTREAM *Stream, PUNKNOWN OuterUnknown, POOL_TYPE PoolType, ULONG Pin,
                               BOOLEAN Capture, PKSDATAFORMAT DataFormat, PSERVICEGROUP *ServiceGroup) = 0;
};
typedef IMiniportMidi *PMINIPORTMIDI;

// Event support of the ports (absent from the oldest PortCls versions).
class IPortEvents : public IUnknown {
public:
    virtual void AddEventToEventList(PKSEVENT_ENTRY EventEntry) = 0;
    virtual void GenerateEventList(GUID *Set, ULONG EventId, BOOL PinEvent, ULONG PinId, BOOL NodeEvent,
                                   ULONG NodeId) = 0;
};
typedef IPortEvents *PPORTEVENTS;

class IPortClsVersion : public IUnknown {
public:
    virtual DWORD GetVersion() = 0;
};
typedef IPortClsVersion *PPORTCLSVERSION;

// ---------------------------------------------------------------------------------------------
// Adapter-level functions

typedef NTSTATUS (*PCPFNSTARTDEVICE)(PDEVICE_OBJECT DeviceObject, PIRP Irp, PRESOURCELIST ResourceList);

NTSTATUS PcInitializeAdapterDriver(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPathName,
                                   PDRIVER_ADD_DEVICE AddDevice);
NTSTATUS PcAddAdapterDevice(PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT PhysicalDeviceObject,
                            PCPFNSTARTDEVICE StartDevice, ULONG MaxObjects, ULONG DeviceExtensionSize);
NTSTATUS PcDispatchIrp(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS PcGetDeviceProperty(PVOID DeviceObject, DEVICE_REGISTRY_PROPERTY DeviceProperty, ULONG BufferLength,
                             PVOID PropertyBuffer, PULONG ResultLength);

NTSTATUS PcNewPort(PPORT *OutPort, REFCLSID ClassId);
NTSTATUS PcNewMiniport(PMINIPORT *OutMiniport, REFCLSID ClassId);
NTSTATUS PcRegisterSubdevice(PDEVICE_OBJECT DeviceObject, PWSTR Name, PUNKNOWN Unknown);
NTSTATUS PcRegisterPhysicalConnection(PDEVICE_OBJECT DeviceObject, PUNKNOWN FromUnknown, ULONG FromPin,
                                      PUNKNOWN ToUnknown, ULONG ToPin);
NTSTATUS PcRegisterAdapterPowerManagement(PUNKNOWN Unknown, PVOID DeviceObject);

NTSTATUS PcNewResourceList(PRESOURCELIST *OutResourceList, PUNKNOWN OuterUnknown, POOL_TYPE PoolType,
                           PCM_RESOURCE_LIST TranslatedResources, PCM_RESOURCE_LIST UntranslatedResources);
NTSTATUS PcNewResourceSublist(PRESOURCELIST *OutResourceList, PUNKNOWN OuterUnknown, POOL_TYPE PoolType,
                              PRESOURCELIST ParentList, ULONG MaximumEntries);
NTSTATUS PcNewInterruptSync(PINTERRUPTSYNC *OutInterruptSync, PUNKNOWN OuterUnknown, PRESOURCELIST ResourceList,
                            ULONG ResourceIndex, INTERRUPTSYNCMODE Mode);
NTSTATUS PcNewServiceGroup(PSERVICEGROUP *OutServiceGroup, PUNKNOWN OuterUnknown);
NTSTATUS PcNewRegistryKey(PREGISTRYKEY *OutRegistryKey, PUNKNOWN OuterUnknown, ULONG RegistryKeyType,
                          ACCESS_MASK DesiredAccess, PVOID DeviceObject, PVOID SubDevice,
                          POBJECT_ATTRIBUTES ObjectAttributes, ULONG CreateOptions, PULONG Disposition);
// 100-ns intervals since Since (0 gives the current time).
ULONGLONG PcGetTimeInterval(ULONGLONG Since);
