// The driver's hooks in front of PortCls: the private I/O controls and the file-object clean-up.
#pragma once
#include <wdm.h>

// IRP_MJ_DEVICE_CONTROL and IRP_MJ_INTERNAL_DEVICE_CONTROL.
NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT DeviceObject, PIRP Irp);
// IRP_MJ_CREATE, IRP_MJ_CLOSE and IRP_MJ_CLEANUP.
NTSTATUS DispatchCreateClose(PDEVICE_OBJECT DeviceObject, PIRP Irp);
