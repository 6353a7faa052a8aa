// DirectMusic kernel streaming: the DirectMusic port and the system's DirectMusic UART miniport.
#pragma once
#include "portcls.h"

DEFINE_GUID(CLSID_PortDMus, 0xB7902FE9, 0xFB0A, 0x11D1, 0x81, 0xB0, 0x00, 0x60, 0x08, 0x33, 0x16, 0xC1);
DEFINE_GUID(CLSID_MiniportDriverDMusUART, 0xD3F0CE1C, 0xFFFC, 0x11D1, 0x81, 0xB0, 0x00, 0x60, 0x08, 0x33, 0x16, 0xC1);
DEFINE_KS_PLATFORM_GUID(IID_IPortDMus, 0x1010);

// The DirectMusic port serves the same adapter-facing calls as the MIDI port.
class IPortDMus : public IPort {
public:
    virtual void Notify(PSERVICEGROUP ServiceGroup) = 0;
    virtual void RegisterServiceGroup(PSERVICEGROUP ServiceGroup) = 0;
};
typedef IPortDMus *PPORTDMUS;
