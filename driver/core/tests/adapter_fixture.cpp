#include "adapter_fixture.h"

#include <atomic>
#include <cstdio>

#include "device_extension.h"
#include "hardware_id.h"
#include "periodic_timer.h"
#include "km/io/pnp_loader.h"
#include "machine/bus.h"
#include "machine/registry_hive.h"
#include "portcls/audio_stack.h"

namespace adaptertest {

std::vector<std::string> g_log;
int g_live = 0;

namespace {

std::string Hex(unsigned v) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X", v);
    return text;
}

template <class Itf>
class Counted : public Itf {
public:
    Counted() { ++g_live; }
    virtual ~Counted() { --g_live; }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG r = --refs_;
        if (r == 0) {
            OnLastRelease();
            delete this;
        }
        return r;
    }
    STDMETHODIMP_(NTSTATUS) QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IUnknown) {
            AddRef();
            *out = this;
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }

protected:
    virtual void OnLastRelease() {}

private:
    std::atomic<ULONG> refs_{1};
};

// A codec object that logs what the adapter asks of it.
class StandInCodec final : public Counted<ICodecChip> {
public:
    explicit StandInCodec(std::string name) : name_(std::move(name)) {}
    const std::string &Name() const { return name_; }
    STDMETHODIMP_(NTSTATUS) SetControlValue(ULONG, ULONG, UCHAR) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(UCHAR) LevelToCode(LONG, LONG, ULONG, ULONG) override { return 0; }
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX, UCHAR) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(ULONG) GetClockCode(ULONG) override { return 0; }
    STDMETHODIMP_(NTSTATUS) RestoreRegisters() override { return Log("restore"); }
    STDMETHODIMP_(NTSTATUS) SetImageRegister(UCHAR, USHORT) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) Initialise() override { return Log("init"); }
    STDMETHODIMP_(NTSTATUS) SetMute(BOOLEAN) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) SetPowerState(ULONG state) override { return Log("power " + std::to_string(state)); }
    STDMETHODIMP_(NTSTATUS) SetGain(LONG db) override { return Log("gain " + std::to_string(db)); }

private:
    NTSTATUS Log(const std::string &what) {
        g_log.push_back(what + " " + name_);
        return STATUS_SUCCESS;
    }
    void OnLastRelease() override { g_log.push_back("release " + name_); }
    std::string name_;
};

ICodecChip *NewCodec(const std::string &created, const std::string &name) {
    g_log.push_back("create " + created);
    return new StandInCodec(name);
}

std::string NameOf(ICodecChip *codec) {
    return codec == nullptr ? "none" : static_cast<StandInCodec *>(codec)->Name();
}

class StandInMixer final : public Counted<IUnknown> {
public:
    explicit StandInMixer(std::string name) : name_(std::move(name)) {}
    const std::string &Name() const { return name_; }

private:
    void OnLastRelease() override { g_log.push_back("release mixer " + name_); }
    std::string name_;
};

NTSTATUS NotOurInterrupt(PINTERRUPTSYNC, PVOID) {
    return STATUS_UNSUCCESSFUL;
}

// ---- The adapter driver under test ----

IAdapterCommon *g_adapter = nullptr;
bool g_giveTimer = false;

NTSTATUS TestStartDevice(PDEVICE_OBJECT device, PIRP, PRESOURCELIST resources) {
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(device);
    if (g_giveTimer) CreatePeriodicTimer(&record->Timer);
    HardwareIdRecord id;
    InitHardwareIdRecord(&id);
    ReadHardwareId(device, &id);
    PUNKNOWN unknown = nullptr;
    NTSTATUS status = CreateAdapterCommon(&unknown);
    if (!NT_SUCCESS(status)) return status;
    status = unknown->QueryInterface(IID_IAdapterCommon, reinterpret_cast<PVOID *>(&g_adapter));
    unknown->Release();
    if (NT_SUCCESS(status)) status = g_adapter->Init(resources, device, &id);
    if (!NT_SUCCESS(status) && g_adapter != nullptr) {
        g_adapter->Release();
        g_adapter = nullptr;
    }
    return status;
}

NTSTATUS TestAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
    return PcAddAdapterDevice(driver, pdo, TestStartDevice, 4, KLEVRA_DEVICE_EXTENSION_SIZE);
}

NTSTATUS TestDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING path) {
    return PcInitializeAdapterDriver(driver, path, TestAddDevice);
}

}  // namespace

AdapterPieces StandInLayers() {
    AdapterPieces c = {};
    c.InterruptService = NotOurInterrupt;
    // The interrupt state is the driver's own: the start fails without it.
    c.InitializeDpcs = kDriverAdapterPieces.InitializeDpcs;
    c.RemoveDpcs = kDriverAdapterPieces.RemoveDpcs;
    c.StartHardware = [](CAdapterCommon *) {
        g_log.push_back("start hardware");
        return STATUS_SUCCESS;
    };
    c.CreateCodec1796 = [](IHardwareAccess *, UCHAR where, BOOLEAN twoWire) {
        return twoWire ? NewCodec("1796 two-wire " + Hex(where), "1796@" + Hex(where))
                       : NewCodec("1796 serial " + Hex(where), "1796#" + Hex(where));
    };
    c.CreateCodec4398 = [](IHardwareAccess *, UCHAR address) { return NewCodec("4398 " + Hex(address), "4398"); };
    c.CreateCodec4362 = [](IHardwareAccess *, UCHAR, BOOLEAN twoWire) {
        return NewCodec(twoWire ? "4362 two-wire" : "4362 serial", "4362");
    };
    c.CreateCodec4396Spi = [](IHardwareAccess *, UCHAR select) {
        return NewCodec("4396 serial " + Hex(select), "4396#" + Hex(select));
    };
    c.CreateCodec4396 = [](IHardwareAccess *, UCHAR) { return NewCodec("4396", "4396"); };
    c.CreateCodec4245 = [](IHardwareAccess *, UCHAR, UCHAR, BOOLEAN adc) {
        return NewCodec(adc ? "4245 adc" : "4245 dac", adc ? "4245in" : "4245");
    };
    c.CreateCodecPinControlled = [](IHardwareAccess *, ULONG tag) {
        std::string name(reinterpret_cast<const char *>(&tag), 4);
        return NewCodec(name, name);
    };
    c.CreateCodec8785 = [](IHardwareAccess *, UCHAR control) { return NewCodec("8785 " + Hex(control), "8785"); };
    c.CreateCodecAc97 = [](IHardwareAccess *, UCHAR index, CAdapterCommon *) {
        return NewCodec("ac97 " + std::to_string(index), "ac97-" + std::to_string(index));
    };
    c.CreateMixerControls = [](CAdapterCommon *, ULONG tag, ULONG, ULONG) -> PUNKNOWN {
        std::string name(reinterpret_cast<const char *>(&tag), 4);
        g_log.push_back("create mixer " + name);
        return new StandInMixer(name);
    };
    c.BindControlNode = [](PUNKNOWN mixer, ULONG node, ICodecChip *codec) {
        g_log.push_back("bind " + static_cast<StandInMixer *>(mixer)->Name() + " " + std::to_string(node) + " -> " +
                        NameOf(codec));
    };
    c.AccessParameter = [](CAdapterCommon *, LONG index, PVOID, PVOID) {
        g_log.push_back("parameter " + std::to_string(index));
        return STATUS_SUCCESS;
    };
    c.StartControllerLink = [](CAdapterCommon *, ULONGLONG base) {
        g_log.push_back("start link " + Hex(unsigned(base)));
        return STATUS_SUCCESS;
    };
    c.SendControllerCommand = [](CAdapterCommon *, const UCHAR command[4]) {
        g_log.push_back("command " + Hex(command[0]) + " " + Hex(command[1]) + " " + Hex(command[2]) + " " +
                        Hex(command[3]));
        return STATUS_SUCCESS;
    };
    return c;
}

AdapterMachine::AdapterMachine() {
    g_log.clear();
    g_live = 0;
    g_adapter = nullptr;
    g_giveTimer = false;
    saved_ = g_adapterPieces;
    g_adapterPieces = StandInLayers();
}

AdapterMachine::~AdapterMachine() {
    if (card_) Stop();
    EXPECT_EQ(g_live, 0) << "stand-in objects left after the adapter went";
    EXPECT_EQ(pcsim::LiveObjects(), 0u) << "PortCls objects left after removal";
    g_adapterPieces = saved_;
}

void AdapterMachine::Plug(const char *board) {
    const machine::card::BoardDescription *description = machine::card::FindBoard(board);
    ASSERT_NE(description, nullptr) << board;
    Plug(*description);
}

void AdapterMachine::Plug(const machine::card::BoardDescription &board) {
    PlugCard(board);
    ASSERT_EQ(km::io::LoadDriver(TestDriverEntry, u"klevratest", &driver_), STATUS_SUCCESS);
}

void AdapterMachine::PresetSetting(const std::u16string &name, ULONG value) {
    settings_.push_back({name, value});
}

void AdapterMachine::GiveTimer() {
    g_giveTimer = true;
}

NTSTATUS AdapterMachine::Start() {
    WCHAR key[128] = {};
    ULONG length = 0;
    EXPECT_EQ(IoGetDeviceProperty(pdo_, DevicePropertyDriverKeyName, sizeof(key), key, &length), STATUS_SUCCESS);
    std::u16string path = u"Machine\\System\\CurrentControlSet\\Control\\Class\\" +
                          std::u16string(reinterpret_cast<const char16_t *>(key)) + u"\\Settings";
    machine::RegistryHive &hive = root_->Registry();
    auto settings = hive.CreateKey(hive.Root(), path);
    for (const auto &[name, value] : settings_)
        hive.SetValue(settings, name, machine::RegistryHive::kBinary, &value, sizeof(value));
    started_ = true;
    return km::io::AddAndStartDevice(driver_, pdo_);
}

void AdapterMachine::ReleaseAdapter() {
    if (g_adapter != nullptr) {
        g_adapter->Release();
        g_adapter = nullptr;
    }
}

void AdapterMachine::InstallAnalogWavePort() {
    PPORT port = nullptr;
    ASSERT_EQ(PcNewPort(&port, CLSID_PortWaveCyclic), STATUS_SUCCESS);
    ASSERT_EQ(port->QueryInterface(IID_IPortWaveCyclic, reinterpret_cast<PVOID *>(&port_)), STATUS_SUCCESS);
    port->Release();
    GetDeviceExtensionLayout(IoGetAttachedDevice(pdo_))->WavePort[kDeviceSlotAnalog] = port_;
    ASSERT_EQ(Adapter()->ConnectNodeListeners(0), STATUS_SUCCESS);
}

void AdapterMachine::RemoveAnalogWavePort() {
    if (port_ == nullptr) return;
    GetDeviceExtensionLayout(IoGetAttachedDevice(pdo_))->WavePort[kDeviceSlotAnalog] = nullptr;
    port_->Release();
    port_ = nullptr;
}

void AdapterMachine::Stop() {
    ReleaseAdapter();
    RemoveAnalogWavePort();
    if (started_) {
        PDEVICE_OBJECT fdo = IoGetAttachedDevice(pdo_);
        DeviceExtensionLayout *record = GetDeviceExtensionLayout(fdo);
        if (record != nullptr && record->Timer != nullptr) {
            record->Timer->Release();
            record->Timer = nullptr;
        }
        EXPECT_EQ(km::io::RemoveDevice(pdo_), STATUS_SUCCESS);
        started_ = false;
    }
    Unplug();
}

CAdapterCommon *AdapterMachine::Adapter() {
    return static_cast<CAdapterCommon *>(g_adapter);
}

std::vector<AdapterMachine::Write> AdapterMachine::WritesSince(size_t mark) {
    std::vector<Write> writes;
    const std::vector<machine::card::TraceEntry> trace = Controller().Trace();
    EXPECT_LT(trace.size(), 4096u) << "the card's trace ring wrapped";
    for (size_t i = mark; i < trace.size(); ++i)
        if (trace[i].kind == machine::card::TraceKind::kWrite) writes.push_back({trace[i].a, trace[i].b, trace[i].c});
    return writes;
}

}  // namespace adaptertest
