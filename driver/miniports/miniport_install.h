// Installation of a combined (topology and wave) miniport of the devices that install themselves
// (wave-in, converter).
#pragma once
#include <portcls.h>

#include "driver_interfaces.h"

// Puts Miniport behind a new topology port (registered as TopologyName) and a new wave-cyclic port
// (WaveName), then registers the physical connections that Connections (the miniport's own
// IMiniportInternal, no reference taken) names. On success *WavePort and *Internal get one
// reference each; on failure both stay NULL.
NTSTATUS InstallWaveMiniport(PDEVICE_OBJECT DeviceObject, PIRP Irp, PUNKNOWN UnknownAdapter, PUNKNOWN Miniport,
                             PMINIPORTINTERNAL Connections, PCWSTR TopologyName, PCWSTR WaveName,
                             PPORTWAVECYCLIC *WavePort, PMINIPORTINTERNAL *Internal);
