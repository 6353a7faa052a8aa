// The pieces that the driver's spine starts but that other parts of the driver provide: the
// periodic timer and event list, the adapter-common object, the combined miniports and the
// installers of the optional devices, and the ASIO buffer release. An entry stays NULL until its
// piece is built into the driver; StartDevice then skips or fails that step with a debug line
// ("klevra: ... not built in") and the status given below, never pretending it ran.
#pragma once
#include <portcls.h>

#include "driver_interfaces.h"

class CNotifyEventList;

typedef NTSTATUS (*PFN_CREATE_MINIPORT)(PUNKNOWN *Unknown, REFCLSID ClassId, PUNKNOWN UnknownOuter, POOL_TYPE PoolType);
typedef NTSTATUS (*PFN_INSTALL_SUBDEVICES)(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter);

struct DriverComponents {
    // NULL: the start goes on without a timer (the field stays empty).
    NTSTATUS (*CreatePeriodicTimer)(PUNKNOWN *Unknown);
    // NULL: the start goes on without an event list, as when its creation fails.
    CNotifyEventList *(*CreateNotifyEventList)();
    // Empties the list; the caller frees the list itself.
    void (*DestroyNotifyEventList)(CNotifyEventList *List);
    // NULL: the start ends with STATUS_NOT_IMPLEMENTED; nothing can be installed without it.
    NTSTATUS (*CreateAdapterCommon)(PUNKNOWN *Unknown);
    // NULL: installing that device ends with STATUS_NOT_IMPLEMENTED.
    PFN_CREATE_MINIPORT CreateAnalogMiniport;
    PFN_CREATE_MINIPORT CreateDigitalMiniport;
    // Read their own switches ("ConvMiniport", "WaveInMiniport") and install nothing when off.
    // NULL: nothing to do while the switch is off; STATUS_NOT_IMPLEMENTED when it is on.
    PFN_INSTALL_SUBDEVICES InstallConverterSubdevices;
    PFN_INSTALL_SUBDEVICES InstallWaveInSubdevices;
    // Releases the ASIO streams that the cleaning process holds in the manager at AsioContext, at
    // the clean-up of FileObject's handle. NULL: nothing is released.
    void (*ReleaseAsioBuffers)(PVOID AsioContext, PFILE_OBJECT FileObject);
    // Drops the event registrations made through Client's handle, for its clean-up. NULL: the
    // list keeps them.
    void (*ReleaseEventRegistrations)(CNotifyEventList *List, PVOID Client);
    // Unmaps the converter capture blocks mapped into the cleaning process, at the clean-up of
    // FileObject's handle (ConverterContext: the converter device). NULL: they stay mapped.
    void (*ReleaseConverterClient)(PVOID ConverterContext, PFILE_OBJECT FileObject);
};

// The driver's table; the pieces fill their entries as they are built in.
extern DriverComponents g_DriverComponents;
