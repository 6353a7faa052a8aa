// A miniport's private interface whose every call is refused (STATUS_NOT_IMPLEMENTED): a test's fake
// derives from it, adds the IUnknown it needs and overrides only the calls its test watches.
#pragma once
#include "driver_interfaces.h"

class StubMiniportInternal : public IMiniportInternal {
public:
    NTSTATUS GetPinConnections(LONG *, LONG *, LONG *, LONG *, LONG *, LONG *) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS RegisterHandler(ULONG, IDspObject *, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetEffectsFilter(IEffectsFilter **) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS ValidateFormat(BOOLEAN, PKSDATAFORMAT, PWAVEFORMATEX *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS PostStart() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS NewInternalStream(PUNKNOWN *, PDMACHANNEL *, PSERVICEGROUP *, PWAVEFORMATEX, BOOLEAN, ULONG_PTR,
                               ULONG_PTR) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS NotifyPort(PSERVICEGROUP) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetSubdeviceNames(PWSTR, PWSTR) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetStreamState(ULONG *, ULONG *, ULONG *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS ReapplyRecordSource() override { return STATUS_NOT_IMPLEMENTED; }
};
