#include "toy_adapter.h"

#include "km/io/pnp_loader.h"

#include <atomic>
#include <string>

namespace toy {

StartRecord g_start;
PUNKNOWN g_topologyMiniport = nullptr;

namespace {

NTSTATUS StartDevice(PDEVICE_OBJECT device, PIRP, PRESOURCELIST resources) {
    ++g_start.calls;
    g_start.device = device;
    g_start.entries = resources->NumberOfEntries();
    if (PCM_PARTIAL_RESOURCE_DESCRIPTOR io = resources->FindTranslatedEntry(CmResourceTypePort, 0)) {
        g_start.ioBase = static_cast<ULONG>(io->u.Port.Start.QuadPart);
        g_start.ioLength = io->u.Port.Length;
    }
    if (PCM_PARTIAL_RESOURCE_DESCRIPTOR irq = resources->FindTranslatedEntry(CmResourceTypeInterrupt, 0))
        g_start.vector = irq->u.Interrupt.Vector;
    g_start.installStatus = InstallPair(device);
    return g_start.installStatus;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
    return PcAddAdapterDevice(driver, pdo, StartDevice, 10, PORT_CLASS_DEVICE_EXTENSION_SIZE + 64);
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING path) {
    return PcInitializeAdapterDriver(driver, path, AddDevice);
}

std::atomic<int> g_dirs{0};

}  // namespace

NTSTATUS InstallPair(PDEVICE_OBJECT device) {
    PPORT topo = nullptr, wave = nullptr;
    PUNKNOWN tm = nullptr, wm = nullptr;
    NTSTATUS status = PcNewPort(&topo, CLSID_PortTopology);
    if (NT_SUCCESS(status)) status = PcNewPort(&wave, CLSID_PortWaveCyclic);
    if (NT_SUCCESS(status)) status = NewTopology(&tm);
    if (NT_SUCCESS(status)) status = NewWave(&wm);
    if (NT_SUCCESS(status)) status = topo->Init(device, nullptr, tm, nullptr, nullptr);
    if (NT_SUCCESS(status)) status = PcRegisterSubdevice(device, const_cast<PWSTR>(L"Topology"), topo);
    if (NT_SUCCESS(status)) status = wave->Init(device, nullptr, wm, nullptr, nullptr);
    if (NT_SUCCESS(status)) status = PcRegisterSubdevice(device, const_cast<PWSTR>(L"Wave"), wave);
    if (NT_SUCCESS(status)) {
        PcRegisterPhysicalConnection(device, wave, kWavePinBridgeOut, topo, kTopoPinFromWave);
        PcRegisterPhysicalConnection(device, topo, kTopoPinToCapture, wave, kWavePinBridgeIn);
    }
    g_topologyMiniport = tm;
    for (PUNKNOWN u : {static_cast<PUNKNOWN>(tm), static_cast<PUNKNOWN>(wm), static_cast<PUNKNOWN>(topo),
                       static_cast<PUNKNOWN>(wave)})
        if (u != nullptr) u->Release();
    return status;
}

void AdapterTest::SetUp() {
    g_start = StartRecord();
    g_seen = SeenRequest();
    dir_ = std::filesystem::temp_directory_path() /
           ("portcls-test-" + std::to_string(::getpid()) + "-" + std::to_string(g_dirs++));
    std::filesystem::remove_all(dir_);
    root_ = std::make_unique<machine::MachineRoot>(dir_);
    scoped_root_ = std::make_unique<machine::ScopedMachineRoot>(*root_);
    pdo_ = km::io::CreatePciPdo(card_);
    ASSERT_NE(pdo_, nullptr);
    ASSERT_EQ(km::io::LoadDriver(DriverEntry, u"toyaudio", &driver_), STATUS_SUCCESS);
    ASSERT_EQ(km::io::AddAndStartDevice(driver_, pdo_), STATUS_SUCCESS);
    ASSERT_NE(Device(), nullptr);
}

NTSTATUS AdapterTest::Remove() {
    removed_ = true;
    return km::io::RemoveDevice(pdo_);
}

void AdapterTest::TearDown() {
    pin_.reset();
    filter_.reset();
    if (pdo_ != nullptr && driver_ != nullptr && !removed_) {
        EXPECT_EQ(Remove(), STATUS_SUCCESS);
    }
    EXPECT_EQ(pcsim::LiveObjects(), 0u) << "PortCls blocks left after removal";
    EXPECT_EQ(g_live, 0) << "toy driver objects left after removal";
    if (driver_ != nullptr) km::io::UnloadDriver(driver_);
    if (pdo_ != nullptr) km::io::DeletePciPdo(pdo_);
    scoped_root_.reset();
    root_.reset();
    std::filesystem::remove_all(dir_);
}

void AdapterTest::OpenWavePin(ULONG pin, ULONG rate) {
    ASSERT_EQ(pcsim::KsFilter::Open(Device(), u"Wave", &filter_), STATUS_SUCCESS);
    KSDATARANGE_AUDIO client = {{sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO,
                                 KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX},
                                2, 16, 16, rate, rate};
    std::vector<BYTE> format;
    ASSERT_EQ(filter_->Intersect(pin, &client.DataRange, &format), STATUS_SUCCESS);
    ASSERT_EQ(format.size(), sizeof(KSDATAFORMAT_WAVEFORMATEX));
    auto *f = reinterpret_cast<KSDATAFORMAT_WAVEFORMATEX *>(format.data());
    EXPECT_EQ(f->WaveFormatEx.nSamplesPerSec, rate);
    EXPECT_EQ(f->WaveFormatEx.nBlockAlign, 4);
    ASSERT_EQ(filter_->OpenPin(pin, &f->DataFormat, &pin_), STATUS_SUCCESS);
}

}  // namespace toy
