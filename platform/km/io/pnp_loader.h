// The machine's side of Plug and Play: the PCI bus driver's device object (PDO) for a function
// of machine::PciBus, and loading a driver onto it: DriverEntry, AddDevice, IRP_MN_START_DEVICE
// with the function's resources, and IRP_MN_REMOVE_DEVICE and unloading at the end.
#pragma once
#include <functional>
#include <string_view>

#include <wdm.h>

namespace machine {
class PciFunction;
}

namespace km::io {

// A PDO answering IRP_MN_QUERY_ID and IRP_MN_READ_CONFIG / IRP_MN_WRITE_CONFIG from the function.
PDEVICE_OBJECT CreatePciPdo(machine::PciFunction &function);
void DeletePciPdo(PDEVICE_OBJECT pdo);

// The driver object "\Driver\<service>"; DriverEntry gets the service key
// "\Registry\Machine\System\CurrentControlSet\Services\<service>" (created when missing).
// On failure the driver object is gone and *driver is NULL.
NTSTATUS LoadDriver(PDRIVER_INITIALIZE driver_entry, std::u16string_view service, PDRIVER_OBJECT *driver);
// DriverUnload (when set), then the driver object goes. Devices the driver left are a fault.
void UnloadDriver(PDRIVER_OBJECT driver);

// AddDevice with the PDO, then IRP_MN_START_DEVICE to the top of its stack. The request carries the
// function's I/O port range and interrupt as raw and translated resources; before_start may adjust
// the request before it is sent.
NTSTATUS AddAndStartDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo,
                           const std::function<void(PIRP)> &before_start = {});
// IRP_MN_REMOVE_DEVICE to the top of the PDO's stack, with the removal announced to user mode
// before (query) and after (complete); the machine's removal is not refused.
NTSTATUS RemoveDevice(PDEVICE_OBJECT pdo);

// A PnP request to the top of the PDO's stack, sent and waited for as the PnP manager does
// (IoStatus.Status preset to STATUS_NOT_SUPPORTED). set_up fills the stack location's parameters.
NTSTATUS SendPnpRequest(PDEVICE_OBJECT pdo, UCHAR minor, const std::function<void(PIO_STACK_LOCATION)> &set_up,
                        ULONG_PTR *information = nullptr);

}  // namespace km::io
