// Registration of the card's port pairs (topology and wave-cyclic on one combined miniport) under
// their subdevice names, their physical connections, and the MIDI UART.
#pragma once
#include <portcls.h>

#include "driver_interfaces.h"

typedef NTSTATUS (*PFN_CREATE_MINIPORT)(PUNKNOWN *Unknown, REFCLSID ClassId, PUNKNOWN UnknownOuter, POOL_TYPE PoolType);

// Creates the port, takes the miniport (a new one from MiniportCreate, or ExistingMiniport),
// initialises the port with it and registers it as Name. The out parameters that are given get the
// port's and the miniport's IUnknown, each with a reference.
NTSTATUS InstallSubdevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PWSTR Name, REFGUID PortClassId,
                          PFN_CREATE_MINIPORT MiniportCreate, PUNKNOWN ExistingMiniport, PUNKNOWN UnknownAdapter,
                          PUNKNOWN *OutPortUnknown, PUNKNOWN *OutMiniportUnknown);

// "AA_Topology"/"AA_Wave" into slot 0; "AB_Topology"/"AB_Wave" into slot 1.
NTSTATUS InstallAnalogDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter);
NTSTATUS InstallDigitalDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter);
// "CP_Topology"/"CP_Wave" into slot 4 and "WI_Topology"/"WI_Wave" into slot 3, each only when its
// switch ("ConvMiniport", "WaveInMiniport") is on; a refusal of either is the start's failure.
NTSTATUS InstallConverterDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter);
NTSTATUS InstallWaveInDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter);
// The system's UART miniport on ResourceList, registered as "Uart".
NTSTATUS InstallUartSubdevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, REFGUID PortClassId, REFGUID MiniportClassId,
                              PRESOURCELIST ResourceList);
