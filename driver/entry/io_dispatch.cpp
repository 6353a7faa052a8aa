#include "io_dispatch.h"

#include <portcls.h>

#include "device_extension.h"
#include "asio_buffer_manager.h"
#include "converter_device.h"
#include "driver_interfaces.h"
#include "klevra_ioctl.h"
#include "notify_event_list.h"

static_assert(IOCTL_CONVERTER_CAPTURE == CTL_CODE(FILE_DEVICE_UNKNOWN, 0x820, METHOD_BUFFERED, FILE_ANY_ACCESS), "");
static_assert(IOCTL_ASIO_STREAM == CTL_CODE(FILE_DEVICE_UNKNOWN, 0x821, METHOD_BUFFERED, FILE_ANY_ACCESS), "");
static_assert(IOCTL_CONVERTER_MANAGER == CTL_CODE(FILE_DEVICE_UNKNOWN, 0x822, METHOD_BUFFERED, FILE_ANY_ACCESS), "");
static_assert(IOCTL_CONTROL_REQUEST == CTL_CODE(FILE_DEVICE_UNKNOWN, 0x823, METHOD_BUFFERED, FILE_ANY_ACCESS), "");

namespace {

// One of the four private controls: the owner's handler answers, and the IRP is completed here.
NTSTATUS DispatchPrivateControl(DeviceExtensionLayout *Record, PIRP Irp, PIO_STACK_LOCATION Stack) {
    ULONG code = Stack->Parameters.DeviceIoControl.IoControlCode;
    ULONG inputLength = Stack->Parameters.DeviceIoControl.InputBufferLength;
    ULONG outputLength = Stack->Parameters.DeviceIoControl.OutputBufferLength;
    PVOID buffer = Irp->AssociatedIrp.SystemBuffer;

    // Every byte reported back is copied to the caller: what the handler does not write must not
    // carry old pool contents out of the kernel.
    if (buffer != NULL && outputLength > inputLength)
        RtlZeroMemory(static_cast<PUCHAR>(buffer) + inputLength, outputLength - inputLength);

    NTSTATUS ntStatus = STATUS_INVALID_PARAMETER;
    if (Record != NULL) {
        switch (code) {
            case IOCTL_CONVERTER_CAPTURE:
                if (Record->CaptureHandler != NULL)
                    ntStatus = Record->CaptureHandler(Record->CaptureContext, buffer, inputLength, Stack->FileObject);
                break;
            case IOCTL_CONVERTER_MANAGER:
                if (Record->ConverterHandler != NULL)
                    ntStatus =
                        Record->ConverterHandler(Record->ConverterContext, buffer, inputLength, Stack->FileObject);
                break;
            case IOCTL_ASIO_STREAM:
                Irp->IoStatus.Information = 0;
                if (Record->AsioHandler != NULL)
                    ntStatus = Record->AsioHandler(Record->AsioContext, buffer, inputLength, Stack->FileObject);
                break;
            case IOCTL_CONTROL_REQUEST: {
                PREQUESTHANDLER router = Record->ControlRouter;
                if (router != NULL) {
                    // The reference keeps the router alive across this dispatch.
                    router->AddRef();
                    ntStatus = router->Dispatch(buffer, inputLength, Stack->FileObject);
                    router->Release();
                }
                break;
            }
        }
    }
    Irp->IoStatus.Status = ntStatus;
    Irp->IoStatus.Information = NT_SUCCESS(ntStatus) ? outputLength : 0;
    IoCompleteRequest(Irp, IO_NO_INCREMENT);
    return ntStatus;
}

// On Windows Vista and later the converter and wave-in miniports hear of formats proposed on any
// pin before PortCls answers. False when the request is not a readable proposed-format property.
bool IsProposedFormatRequest(PIO_STACK_LOCATION Stack) {
    if (Stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(KSP_PIN)) return false;
    const void *input = Stack->Parameters.DeviceIoControl.Type3InputBuffer;
    if (input == NULL) return false;
    // A private copy: the caller's buffer may change while it is looked at.
    KSP_PIN property;
    RtlCopyMemory(&property, input, sizeof(property));
    return IsEqualGUIDAligned(property.Property.Set, KSPROPSETID_Pin) &&
           property.Property.Id == KSPROPERTY_PIN_PROPOSEDATAFORMAT;
}

void NotifyProposedFormat(DeviceExtensionLayout *Record) {
    const ULONG slots[] = {kDeviceSlotConverter, kDeviceSlotWaveIn};
    for (ULONG slot : slots) {
        PMINIPORTINTERNAL internal = Record->MiniportInternal[slot];
        if (internal == NULL) continue;
        IProposedFormatNotify *notify = NULL;
        if (NT_SUCCESS(internal->QueryInterface(IID_IProposedFormatNotify, reinterpret_cast<PVOID *>(&notify))) &&
            notify != NULL) {
            notify->OnProposedFormat();
            notify->Release();
        }
    }
}

// Whether a file name holds "ASIO" anywhere after its first character.
bool NamesAsioClient(PCUNICODE_STRING Name) {
    ULONG chars = Name->Length / sizeof(WCHAR);
    for (ULONG i = 1; i + 4 <= chars; ++i) {
        if (Name->Buffer[i] == L'A' && Name->Buffer[i + 1] == L'S' && Name->Buffer[i + 2] == L'I' &&
            Name->Buffer[i + 3] == L'O')
            return true;
    }
    return false;
}

}  // namespace

NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    PAGED_CODE();
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
    ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;

    switch (code) {
        case IOCTL_CONVERTER_CAPTURE:
        case IOCTL_ASIO_STREAM:
        case IOCTL_CONVERTER_MANAGER:
        case IOCTL_CONTROL_REQUEST:
            return DispatchPrivateControl(record, Irp, stack);
        case IOCTL_KS_PROPERTY:
            if (GetOsVersionLevel() == 1 && IsProposedFormatRequest(stack)) {
                if (record == NULL) return PcDispatchIrp(DeviceObject, Irp);
                NotifyProposedFormat(record);
            }
            break;
    }

    if (record != NULL && record->Adapter != NULL) {
        NTSTATUS ntStatus = record->Adapter->PreDispatchIrp(DeviceObject, Irp);
        if (NT_SUCCESS(ntStatus)) return ntStatus;  // the adapter completed it
    }
    return PcDispatchIrp(DeviceObject, Irp);
}

NTSTATUS DispatchCreateClose(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    PAGED_CODE();
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
    if (stack->MajorFunction == IRP_MJ_CLEANUP && stack->FileObject != NULL) {
        // A client's request sessions end with its handle, here in its own process, where their
        // rings are mapped: also when the process ends without closing them.
        DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
        PREQUESTHANDLER router = record != NULL ? record->ControlRouter : NULL;
        if (router != NULL) {
            router->AddRef();
            router->CloseClient(stack->FileObject);
            router->Release();
        }
        if (record != NULL) ReleaseEventRegistrations(record->EventList, stack->FileObject);
        if (record != NULL && record->ConverterContext != NULL)
            ReleaseConverterClient(record->ConverterContext, stack->FileObject);
    }
    if (stack->MajorFunction == IRP_MJ_CLEANUP && stack->FileObject != NULL &&
        NamesAsioClient(&stack->FileObject->FileName)) {
        DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
        if (record != NULL && record->AsioContext != NULL)
            ReleaseAsioClientBuffers(record->AsioContext, stack->FileObject);
    }
    return PcDispatchIrp(DeviceObject, Irp);
}
