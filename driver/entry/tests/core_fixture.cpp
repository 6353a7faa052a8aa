#include "core_fixture.h"

#include <atomic>
#include <cstring>

#include "driver_interfaces.h"
#include "km/io/pnp_loader.h"
#include "machine/bus.h"
#include "machine/device_interfaces.h"
#include "machine/process.h"
#include "machine/wide_text.h"
#include "pool_tags.h"
#include "portcls/audio_stack.h"
#include "settings_store.h"
#include "stub_miniport.h"
#include "subdevice_install.h"
#include "device_settings_path.h"

// ---- The machine's Windows version --------------------------------------------------------------

BOOLEAN WrapIoIsWdmVersionAvailable(UCHAR, UCHAR) __asm__("__wrap__Z23IoIsWdmVersionAvailablehh");
NTSTATUS RealPcNewPort(PPORT *, REFCLSID) __asm__("__real__Z9PcNewPortPP5IPortRK5_GUID");
NTSTATUS WrapPcNewPort(PPORT *, REFCLSID) __asm__("__wrap__Z9PcNewPortPP5IPortRK5_GUID");

// ---- The spine's pieces, wrapped (see tests/CMakeLists.txt) -------------------------------------

#define KLEVRA_WRAPPED(Ret, Name, Mangled, ...)             \
    Ret Real##Name(__VA_ARGS__) __asm__("__real_" Mangled); \
    Ret Wrap##Name(__VA_ARGS__) __asm__("__wrap_" Mangled)

KLEVRA_WRAPPED(NTSTATUS, CreatePeriodicTimer, "_Z19CreatePeriodicTimerPP8IUnknown", PUNKNOWN *);
KLEVRA_WRAPPED(CNotifyEventList *, CreateNotifyEventList, "_Z21CreateNotifyEventListv");
KLEVRA_WRAPPED(void, DestroyNotifyEventList, "_Z22DestroyNotifyEventListP16CNotifyEventList", CNotifyEventList *);
KLEVRA_WRAPPED(void, ReleaseEventRegistrations, "_Z25ReleaseEventRegistrationsP16CNotifyEventListPv",
               CNotifyEventList *, PVOID);
KLEVRA_WRAPPED(NTSTATUS, CreateAdapterCommon, "_Z19CreateAdapterCommonPP8IUnknown", PUNKNOWN *);
KLEVRA_WRAPPED(NTSTATUS, CreateAnalogMiniport, "_Z20CreateAnalogMiniportPP8IUnknownRK5_GUIDS0_10_POOL_TYPE", PUNKNOWN *,
               REFCLSID, PUNKNOWN, POOL_TYPE);
KLEVRA_WRAPPED(NTSTATUS, CreateDigitalMiniport, "_Z21CreateDigitalMiniportPP8IUnknownRK5_GUIDS0_10_POOL_TYPE",
               PUNKNOWN *, REFCLSID, PUNKNOWN, POOL_TYPE);
KLEVRA_WRAPPED(NTSTATUS, InstallConverterIntoRecord,
               "_Z26InstallConverterIntoRecordP14_DEVICE_OBJECTP4_IRPP14IAdapterCommon", PDEVICE_OBJECT, PIRP,
               PADAPTERCOMMON);
KLEVRA_WRAPPED(NTSTATUS, InstallWaveInSubdevices, "_Z23InstallWaveInSubdevicesP14_DEVICE_OBJECTP4_IRPP14IAdapterCommon",
               PDEVICE_OBJECT, PIRP, PADAPTERCOMMON);
KLEVRA_WRAPPED(void, ReleaseAsioClientBuffers, "_Z24ReleaseAsioClientBuffersPvP12_FILE_OBJECT", PVOID, PFILE_OBJECT);
KLEVRA_WRAPPED(void, ReleaseConverterClient, "_Z22ReleaseConverterClientPvP12_FILE_OBJECT", PVOID, PFILE_OBJECT);

namespace coretest {

MachineOs g_os;
std::vector<std::string> g_calls;
int g_live = 0;
FakeBehaviour g_fake;
bool g_standIns = false;
void (*g_releaseAsio)(PVOID, PFILE_OBJECT) = nullptr;

namespace {

template <class Itf>
class Counted : public Itf {
public:
    Counted() { ++g_live; }
    virtual ~Counted() { --g_live; }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// A wave-cyclic port of a PortCls that predates port events: it answers nothing else.
class OldWavePort final : public Counted<IPort> {
public:
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IUnknown || iid == IID_IPort) {
            AddRef();
            *out = static_cast<IPort *>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS Init(PDEVICE_OBJECT, PIRP, PUNKNOWN, PUNKNOWN, PRESOURCELIST) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetDeviceProperty(DEVICE_REGISTRY_PROPERTY, ULONG, PVOID, PULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS NewRegistryKey(PREGISTRYKEY *, PUNKNOWN, ULONG, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG, PULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
};

// ---- Adapter ---------------------------------------------------------------------------------------

class FakeAdapter final : public IAdapterCommon,
                          public IAdapterBoard,
                          public IAdapterMidiPort,
                          public IAdapterPowerManagement {
public:
    FakeAdapter() { ++g_live; }
    ~FakeAdapter() { --g_live; }
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IUnknown || iid == IID_IAdapterCommon)
            *out = static_cast<IAdapterCommon *>(this);
        else if (iid == IID_IAdapterBoard)
            *out = static_cast<IAdapterBoard *>(this);
        else if (iid == IID_IAdapterMidiPort)
            *out = static_cast<IAdapterMidiPort *>(this);
        else if (iid == IID_IAdapterPowerManagement)
            *out = static_cast<IAdapterPowerManagement *>(this);
        else {
            *out = nullptr;
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

    NTSTATUS Init(PRESOURCELIST resources, PDEVICE_OBJECT device, HardwareIdRecord *id) override {
        g_calls.push_back("adapter Init");
        g_fake.seenHardwareId = *id;
        device_ = device;
        PCM_PARTIAL_RESOURCE_DESCRIPTOR port = resources->FindTranslatedEntry(CmResourceTypePort, 0);
        ioBase_ = port != nullptr ? ULONG(port->u.Port.Start.QuadPart) : 0;
        return STATUS_SUCCESS;
    }
    PDEVICE_OBJECT GetDeviceObject() override { return device_; }
    NTSTATUS OpenHardwareChannel(HardwareChannelRequest *, PVOID *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetClockInfo(ClockInfo *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS PreDispatchIrp(PDEVICE_OBJECT, PIRP) override { return STATUS_NOT_IMPLEMENTED; }

    NTSTATUS Reserved1() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetDigitalDeviceMode(LONG *mode) override {
        *mode = g_fake.digitalMode;
        return STATUS_SUCCESS;
    }
    NTSTATUS ConnectNodeListeners(ULONG device) override {
        g_calls.push_back("ConnectNodeListeners " + std::to_string(device));
        return STATUS_SUCCESS;
    }
    NTSTATUS GetCardCapabilities(ULONG, CardCapabilities *) override { return STATUS_NOT_IMPLEMENTED; }
    BOOL IsInputAvailable(ULONG, ULONG) override { return FALSE; }
    BOOL IsOutputAvailable(ULONG, ULONG) override { return FALSE; }
    NTSTATUS GetMixerControl(ULONG, ULONG, MixerControlRecord *) override { return STATUS_UNSUCCESSFUL; }
    NTSTATUS Reserved2(ULONG, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS AccessParameter(LONG, PVOID, PVOID) override { return STATUS_NOT_IMPLEMENTED; }

    NTSTATUS GetPortAddress(ULONG kind, ULONG *address) override {
        if (kind != 2) return STATUS_UNSUCCESSFUL;
        *address = ioBase_ + 0xA0;
        return STATUS_SUCCESS;
    }

    void PowerChangeState(POWER_STATE) override {}
    NTSTATUS QueryPowerChangeState(POWER_STATE) override { return STATUS_SUCCESS; }
    NTSTATUS QueryDeviceCapabilities(PDEVICE_CAPABILITIES) override { return STATUS_SUCCESS; }

private:
    std::atomic<ULONG> refs_{1};
    PDEVICE_OBJECT device_ = nullptr;
    ULONG ioBase_ = 0;
};

// ---- Combined miniport ---------------------------------------------------------------------------

const KSDATARANGE kBridgeRange = {
    sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG, KSDATAFORMAT_SPECIFIER_NONE};
const PKSDATARANGE kBridgeRanges[] = {const_cast<PKSDATARANGE>(&kBridgeRange)};
#define FAKE_PIN(flow)                                                                                    \
    {                                                                                                     \
        0, 0, 0, nullptr, {                                                                               \
            0, nullptr, 0, nullptr, 1, kBridgeRanges, flow, KSPIN_COMMUNICATION_NONE, nullptr, nullptr, { \
                0                                                                                         \
            }                                                                                             \
        }                                                                                                 \
    }
// Pin 0 carries playback, pin 1 recording, on both filters.
const PCPIN_DESCRIPTOR kPins[] = {FAKE_PIN(KSPIN_DATAFLOW_IN), FAKE_PIN(KSPIN_DATAFLOW_OUT)};
PCFILTER_DESCRIPTOR kFilter = {
    0, nullptr, sizeof(PCPIN_DESCRIPTOR), 2, kPins, sizeof(PCNODE_DESCRIPTOR), 0, nullptr, 0, nullptr, 0, nullptr};

class FakeMiniport;

// One face per port: each port asks the same object for its own interface and description.
template <class Miniport>
class Face : public Miniport {
public:
    explicit Face(FakeMiniport *owner) : owner_(owner) {}
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR *d) override {
        *d = &kFilter;
        return STATUS_SUCCESS;
    }
    NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }

private:
    FakeMiniport *owner_;
};

class TopologyFace final : public Face<IMiniportTopology> {
public:
    using Face::Face;
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTTOPOLOGY) override { return STATUS_SUCCESS; }
};

class WaveFace final : public Face<IMiniportWaveCyclic> {
public:
    using Face::Face;
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTWAVECYCLIC) override { return STATUS_SUCCESS; }
    NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM *, PUNKNOWN, POOL_TYPE, ULONG, BOOLEAN, PKSDATAFORMAT, PDMACHANNEL *,
                       PSERVICEGROUP *) override {
        return STATUS_NOT_IMPLEMENTED;
    }
};

class FakeMiniport final : public Counted<StubMiniportInternal>, public IProposedFormatNotify {
public:
    FakeMiniport(std::string name, bool capturePin) : name_(std::move(name)), capture_(capturePin) {}
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IUnknown || iid == IID_IMiniportInternal)
            *out = static_cast<IMiniportInternal *>(this);
        else if (iid == IID_IMiniport || iid == IID_IMiniportTopology)
            *out = static_cast<IMiniportTopology *>(&topology_);
        else if (iid == IID_IMiniportWaveCyclic)
            *out = static_cast<IMiniportWaveCyclic *>(&wave_);
        else if (iid == IID_IProposedFormatNotify && (name_ == "CP" || name_ == "WI"))
            *out = static_cast<IProposedFormatNotify *>(this);
        else {
            *out = nullptr;
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    ULONG AddRef() override { return Counted<StubMiniportInternal>::AddRef(); }
    ULONG Release() override { return Counted<StubMiniportInternal>::Release(); }

    NTSTATUS GetPinConnections(LONG *waveRender, LONG *waveCapture, LONG *waveSecond, LONG *topoFromRender,
                               LONG *topoToCapture, LONG *topoFromSecond) override {
        *waveRender = 0;
        *waveCapture = capture_ ? 1 : -1;
        *waveSecond = -1;
        *topoFromRender = 0;
        *topoToCapture = capture_ ? 1 : -1;
        *topoFromSecond = -1;
        return STATUS_SUCCESS;
    }
    NTSTATUS GetEffectsFilter(IEffectsFilter **) override { return STATUS_UNSUCCESSFUL; }
    NTSTATUS PostStart() override {
        g_calls.push_back("PostStart " + name_);
        return STATUS_SUCCESS;
    }
    NTSTATUS OnProposedFormat() override {
        g_calls.push_back("ProposedFormat " + name_);
        return STATUS_SUCCESS;
    }

private:
    std::string name_;
    bool capture_;
    TopologyFace topology_{this};
    WaveFace wave_{this};
};

template <class Miniport>
NTSTATUS Face<Miniport>::QueryInterface(REFIID iid, PVOID *out) {
    return owner_->QueryInterface(iid, out);
}
template <class Miniport>
ULONG Face<Miniport>::AddRef() {
    return owner_->AddRef();
}
template <class Miniport>
ULONG Face<Miniport>::Release() {
    return owner_->Release();
}

NTSTATUS NewMiniport(PUNKNOWN *unknown, const char *name, bool capture) {
    g_calls.push_back(std::string("create ") + name);
    *unknown = static_cast<IMiniportInternal *>(new FakeMiniport(name, capture));
    return STATUS_SUCCESS;
}

NTSTATUS CreateAnalog(PUNKNOWN *unknown, REFCLSID, PUNKNOWN, POOL_TYPE) {
    if (!NT_SUCCESS(g_fake.analogCreate)) {
        *unknown = nullptr;
        return g_fake.analogCreate;
    }
    return NewMiniport(unknown, "AA", g_fake.analogCapturePin);
}
NTSTATUS CreateDigital(PUNKNOWN *unknown, REFCLSID, PUNKNOWN, POOL_TYPE) {
    return NewMiniport(unknown, "AB", g_fake.digitalCapturePin);
}
NTSTATUS CreateConverter(PUNKNOWN *unknown, REFCLSID, PUNKNOWN, POOL_TYPE) {
    return NewMiniport(unknown, "CP", true);
}
NTSTATUS CreateWaveIn(PUNKNOWN *unknown, REFCLSID, PUNKNOWN, POOL_TYPE) {
    return NewMiniport(unknown, "WI", true);
}

// What the converter's and the wave-in device's installers do: their switch, then the pair.
NTSTATUS InstallOptional(PDEVICE_OBJECT device, PIRP irp, PADAPTERCOMMON adapter, const char *prefix,
                         const wchar_t *switchName, PFN_CREATE_MINIPORT create, ULONG slot) {
    g_calls.push_back(std::string("install ") + prefix);
    ULONG wanted = 0;
    AccessSettingsBinary(device, kSettingsRead, &wanted, sizeof(wanted), switchName);
    if (wanted == 0) return STATUS_SUCCESS;
    std::u16string topology = machine::Utf8ToUtf16(std::string(prefix) + "_Topology");
    std::u16string wave = machine::Utf8ToUtf16(std::string(prefix) + "_Wave");
    PUNKNOWN topologyPort = nullptr, wavePort = nullptr, miniport = nullptr;
    NTSTATUS status = InstallSubdevice(device, irp, reinterpret_cast<PWSTR>(topology.data()), CLSID_PortTopology,
                                       create, nullptr, adapter, &topologyPort, &miniport);
    if (NT_SUCCESS(status))
        status = InstallSubdevice(device, irp, reinterpret_cast<PWSTR>(wave.data()), CLSID_PortWaveCyclic, nullptr,
                                  miniport, adapter, &wavePort, nullptr);
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(device);
    if (NT_SUCCESS(status)) {
        miniport->QueryInterface(IID_IMiniportInternal, reinterpret_cast<PVOID *>(&record->MiniportInternal[slot]));
        wavePort->QueryInterface(IID_IPortWaveCyclic, reinterpret_cast<PVOID *>(&record->WavePort[slot]));
    }
    if (wavePort) wavePort->Release();
    if (topologyPort) topologyPort->Release();
    if (miniport) miniport->Release();
    return status;
}
NTSTATUS InstallConverter(PDEVICE_OBJECT device, PIRP irp, PADAPTERCOMMON adapter) {
    return InstallOptional(device, irp, adapter, "CP", L"ConvMiniport", CreateConverter, kDeviceSlotConverter);
}
NTSTATUS InstallWaveIn(PDEVICE_OBJECT device, PIRP irp, PADAPTERCOMMON adapter) {
    return InstallOptional(device, irp, adapter, "WI", L"WaveInMiniport", CreateWaveIn, kDeviceSlotWaveIn);
}

// ---- Timer, event list -------------------------------------------------------------------------

class FakeTimer final : public Counted<IUnknown> {
public:
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid != IID_IUnknown) {
            *out = nullptr;
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        *out = static_cast<IUnknown *>(this);
        return STATUS_SUCCESS;
    }
};

NTSTATUS CreateTimer(PUNKNOWN *unknown) {
    g_calls.push_back("timer");
    *unknown = nullptr;
    if (!NT_SUCCESS(g_fake.timerCreate)) return g_fake.timerCreate;
    if (g_fake.timerMade) *unknown = new FakeTimer();
    return STATUS_SUCCESS;
}
CNotifyEventList *CreateEventList() {
    g_calls.push_back("event list");
    if (!g_fake.eventListMade) return nullptr;
    return static_cast<CNotifyEventList *>(ExAllocatePoolWithTag(NonPagedPool, 32, KlevraPoolTag("EVEN")));
}
void DestroyEventList(CNotifyEventList *) {
    g_calls.push_back("destroy event list");
}

NTSTATUS CreateAdapter(PUNKNOWN *unknown) {
    g_calls.push_back("create adapter");
    if (!NT_SUCCESS(g_fake.adapterCreate)) {
        *unknown = nullptr;
        return g_fake.adapterCreate;
    }
    *unknown = static_cast<IAdapterCommon *>(new FakeAdapter());
    return STATUS_SUCCESS;
}

}  // namespace

// ---- Fixture ---------------------------------------------------------------------------------------

CoreMachine::CoreMachine(const char *board) {
    PlugCard(board != nullptr ? *machine::card::FindBoard(board) : machine::card::DefaultBoard());
    g_os = MachineOs();
    g_calls.clear();
    g_live = 0;
    g_fake = FakeBehaviour();
    g_standIns = true;
    g_releaseAsio = nullptr;
}

CoreMachine::~CoreMachine() {
    if (added_ && !removed_) {
        EXPECT_EQ(Remove(), STATUS_SUCCESS);
    }
    EXPECT_EQ(g_live, 0) << "stand-in objects left after removal";
    EXPECT_EQ(pcsim::LiveObjects(), 0u) << "PortCls objects left after removal";
    Unplug();
    g_standIns = false;
    g_releaseAsio = nullptr;
    machine::DeviceInterfaceList::Current().Reset();
    machine::ProcessTable::Current().Reset();
}

NTSTATUS CoreMachine::Load() {
    return km::io::LoadDriver(DriverEntry, u"klevra", &driver_);
}

NTSTATUS CoreMachine::Start() {
    added_ = true;
    return km::io::AddAndStartDevice(driver_, pdo_);
}

NTSTATUS CoreMachine::Remove() {
    removed_ = true;
    return km::io::RemoveDevice(pdo_);
}

PDEVICE_OBJECT CoreMachine::Fdo() {
    return IoGetAttachedDevice(pdo_);
}

machine::RegistryHive::KeyPtr CoreMachine::SettingsKey(const std::u16string &sub, bool create) {
    std::u16string path;
    EXPECT_EQ(testnodes::DeviceSettingsPath(pdo_, &path), STATUS_SUCCESS);
    if (!sub.empty()) path += u"\\" + sub;
    machine::RegistryHive &hive = root_->Registry();
    return create ? hive.CreateKey(hive.Root(), path) : hive.OpenKey(hive.Root(), path);
}

void CoreMachine::PresetSetting(const std::u16string &name, ULONG value) {
    root_->Registry().SetValue(SettingsKey(u"", true), name, machine::RegistryHive::kBinary, &value, sizeof(value));
}

std::optional<machine::RegistryHive::Value> CoreMachine::Setting(const std::u16string &name,
                                                                 const std::u16string &sub) {
    auto key = SettingsKey(sub);
    if (!key) return std::nullopt;
    return root_->Registry().QueryValue(key, name);
}

std::vector<std::string> CoreMachine::Subdevices() {
    std::vector<std::string> names;
    for (const pcsim::Subdevice &s : pcsim::ListSubdevices(Fdo())) names.push_back(machine::Utf16ToUtf8(s.name));
    return names;
}

}  // namespace coretest

// ---- Wrapped platform answers ----------------------------------------------------------------

BOOLEAN WrapIoIsWdmVersionAvailable(UCHAR major, UCHAR minor) {
    using coretest::g_os;
    return major < g_os.wdmMajor || (major == g_os.wdmMajor && minor <= g_os.wdmMinor);
}

NTSTATUS WrapPcNewPort(PPORT *port, REFCLSID classId) {
    if (!coretest::g_os.portEvents && classId == CLSID_PortWaveCyclic) {
        *port = new coretest::OldWavePort();
        return STATUS_SUCCESS;
    }
    return RealPcNewPort(port, classId);
}

// The stand-ins take the spine's calls while g_standIns is set; the fake event list is no list, so
// nothing is released from it.
NTSTATUS WrapCreatePeriodicTimer(PUNKNOWN *unknown) {
    return coretest::g_standIns ? coretest::CreateTimer(unknown) : RealCreatePeriodicTimer(unknown);
}
CNotifyEventList *WrapCreateNotifyEventList() {
    return coretest::g_standIns ? coretest::CreateEventList() : RealCreateNotifyEventList();
}
void WrapDestroyNotifyEventList(CNotifyEventList *list) {
    if (coretest::g_standIns)
        coretest::DestroyEventList(list);
    else
        RealDestroyNotifyEventList(list);
}
void WrapReleaseEventRegistrations(CNotifyEventList *list, PVOID client) {
    if (!coretest::g_standIns) RealReleaseEventRegistrations(list, client);
}
NTSTATUS WrapCreateAdapterCommon(PUNKNOWN *unknown) {
    return coretest::g_standIns ? coretest::CreateAdapter(unknown) : RealCreateAdapterCommon(unknown);
}
NTSTATUS WrapCreateAnalogMiniport(PUNKNOWN *unknown, REFCLSID id, PUNKNOWN outer, POOL_TYPE pool) {
    return coretest::g_standIns ? coretest::CreateAnalog(unknown, id, outer, pool)
                                : RealCreateAnalogMiniport(unknown, id, outer, pool);
}
NTSTATUS WrapCreateDigitalMiniport(PUNKNOWN *unknown, REFCLSID id, PUNKNOWN outer, POOL_TYPE pool) {
    return coretest::g_standIns ? coretest::CreateDigital(unknown, id, outer, pool)
                                : RealCreateDigitalMiniport(unknown, id, outer, pool);
}
NTSTATUS WrapInstallConverterIntoRecord(PDEVICE_OBJECT device, PIRP irp, PADAPTERCOMMON adapter) {
    return coretest::g_standIns ? coretest::InstallConverter(device, irp, adapter)
                                : RealInstallConverterIntoRecord(device, irp, adapter);
}
NTSTATUS WrapInstallWaveInSubdevices(PDEVICE_OBJECT device, PIRP irp, PADAPTERCOMMON adapter) {
    return coretest::g_standIns ? coretest::InstallWaveIn(device, irp, adapter)
                                : RealInstallWaveInSubdevices(device, irp, adapter);
}
void WrapReleaseAsioClientBuffers(PVOID context, PFILE_OBJECT file) {
    if (!coretest::g_standIns)
        RealReleaseAsioClientBuffers(context, file);
    else if (coretest::g_releaseAsio != nullptr)
        coretest::g_releaseAsio(context, file);
}
void WrapReleaseConverterClient(PVOID context, PFILE_OBJECT file) {
    if (!coretest::g_standIns) RealReleaseConverterClient(context, file);
}
