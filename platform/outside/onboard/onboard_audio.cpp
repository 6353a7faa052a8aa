// The onboard device's adapter driver: DriverEntry, AddDevice and StartDevice as a Port Class
// adapter driver writes them, and the machine's plugging, loading and removal around it.
#include "onboard_audio.h"

#include "km/io/pnp_loader.h"
#include "onboard_miniports.h"

namespace outside {
namespace {

// The device the driver serves: one onboard device per machine.
machine::OnboardFunction *g_function = nullptr;

// A port of the class with its miniport, registered under the name.
NTSTATUS InstallSubdevice(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources, REFCLSID port_class,
                          PUNKNOWN miniport, const char16_t *name, PPORT *out) {
    *out = nullptr;
    PPORT port = nullptr;
    NTSTATUS status = PcNewPort(&port, port_class);
    if (NT_SUCCESS(status)) status = port->Init(device, irp, miniport, nullptr, resources);
    if (NT_SUCCESS(status)) status = PcRegisterSubdevice(device, const_cast<PWSTR>(reinterpret_cast<const WCHAR *>(name)), port);
    if (!NT_SUCCESS(status)) {
        if (port) port->Release();
        return status;
    }
    *out = port;
    return STATUS_SUCCESS;
}

NTSTATUS StartDevice(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
    PUNKNOWN topology_miniport = nullptr, wave_miniport = nullptr;
    PPORT topology = nullptr, wave = nullptr;
    NTSTATUS status = onboard::NewTopologyMiniport(&topology_miniport);
    if (NT_SUCCESS(status)) status = onboard::NewWaveMiniport(g_function, &wave_miniport);
    if (NT_SUCCESS(status))
        status = InstallSubdevice(device, irp, resources, CLSID_PortTopology, topology_miniport,
                                  OnboardAudio::kTopologyName, &topology);
    if (NT_SUCCESS(status))
        status = InstallSubdevice(device, irp, resources, CLSID_PortWaveCyclic, wave_miniport, OnboardAudio::kWaveName, &wave);
    // wave filter's bridge out -> topology's bridge in
    if (NT_SUCCESS(status))
        status = PcRegisterPhysicalConnection(device, wave, onboard::kWaveBridgeOut, topology, onboard::kTopologyBridgeIn);
    if (wave) wave->Release();
    if (topology) topology->Release();
    if (wave_miniport) wave_miniport->Release();
    if (topology_miniport) topology_miniport->Release();
    return status;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) { return PcAddAdapterDevice(driver, pdo, StartDevice, 2, 0); }

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
    return PcInitializeAdapterDriver(driver, registry_path, AddDevice);
}

}  // namespace

OnboardAudio::OnboardAudio() : function_(std::make_unique<machine::OnboardFunction>()) {
    g_function = function_.get();
    pdo_ = km::io::CreatePciPdo(*function_);
    start_status_ = pdo_ ? km::io::LoadDriver(DriverEntry, u"onbaudio", &driver_) : STATUS_INSUFFICIENT_RESOURCES;
    if (NT_SUCCESS(start_status_)) start_status_ = km::io::AddAndStartDevice(driver_, pdo_);
    started_ = driver_ != nullptr;
}

OnboardAudio::~OnboardAudio() {
    Remove();
    if (driver_) km::io::UnloadDriver(driver_);
    if (pdo_) km::io::DeletePciPdo(pdo_);
    g_function = nullptr;
}

NTSTATUS OnboardAudio::Remove() {
    if (!started_) return STATUS_SUCCESS;
    started_ = false;
    return km::io::RemoveDevice(pdo_);
}

}  // namespace outside
