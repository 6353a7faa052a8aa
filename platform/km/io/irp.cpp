// IRPs: allocation, passing down the stack, completion up the stack, and the requests the I/O
// manager builds for callers (buffered and direct device controls, synchronous FSD requests).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io_internal.h"
#include "km/io/user_client.h"
#include "machine/fault_log.h"

namespace km::io {

namespace {

std::atomic<size_t> g_live_irps{0};

// Kept ahead of each IRP: what the I/O manager must do when the IRP it built completes.
struct alignas(16) IrpHeader {
    bool io_manager_owned;   // finish (copy back, status block, event) and free on completion
    ULONG output_length;     // of a buffered request, to bound the copy back
};

IrpHeader *HeaderOf(PIRP irp) { return reinterpret_cast<IrpHeader *>(irp) - 1; }

constexpr ULONG kNoMoreIrpStackLocations = 0x35;
constexpr ULONG kMultipleIrpCompleteRequests = 0x44;

void FinishIrp(PIRP irp) {
    IrpHeader *header = HeaderOf(irp);
    if (irp->Flags & IRP_BUFFERED_IO) {
        if ((irp->Flags & IRP_INPUT_OPERATION) && !NT_ERROR(irp->IoStatus.Status) && irp->UserBuffer) {
            ULONG_PTR bytes = irp->IoStatus.Information;
            if (bytes > header->output_length) {
                // The driver claims more than the caller's buffer holds: copying it would overrun.
                char what[128];
                std::snprintf(what, sizeof what, "buffered request reported %llu bytes for a %lu-byte output buffer",
                              static_cast<unsigned long long>(bytes), static_cast<unsigned long>(header->output_length));
                machine::FaultLog::Current().Record(what);
                bytes = header->output_length;
            }
            if (bytes) std::memcpy(irp->UserBuffer, irp->AssociatedIrp.SystemBuffer, bytes);
        }
        if ((irp->Flags & IRP_DEALLOCATE_BUFFER) && irp->AssociatedIrp.SystemBuffer) {
            ExFreePoolWithTag(irp->AssociatedIrp.SystemBuffer, kBufferTag);
            irp->AssociatedIrp.SystemBuffer = nullptr;
        }
    }
    while (PMDL mdl = irp->MdlAddress) {
        irp->MdlAddress = mdl->Next;
        IoFreeMdl(mdl);
    }
    if (irp->UserIosb) *irp->UserIosb = irp->IoStatus;
    if (irp->UserEvent) KeSetEvent(irp->UserEvent, IO_NO_INCREMENT, FALSE);
    IoFreeIrp(irp);
}

NTSTATUS InvalidDeviceRequest(PDEVICE_OBJECT, PIRP irp) {
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_INVALID_DEVICE_REQUEST;
}

}  // namespace

PDRIVER_DISPATCH DefaultDispatch() { return InvalidDeviceRequest; }

size_t LiveIrpCount() { return g_live_irps.load(); }

void MarkIoManagerOwned(PIRP irp, ULONG output_length) {
    HeaderOf(irp)->io_manager_owned = true;
    HeaderOf(irp)->output_length = output_length;
}

// Buffers a device control as its method asks; false when out of memory.
bool SetUpDeviceControl(PIRP irp, ULONG code, PVOID input, ULONG input_length, PVOID output, ULONG output_length) {
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->Parameters.DeviceIoControl.IoControlCode = code;
    stack->Parameters.DeviceIoControl.InputBufferLength = input_length;
    stack->Parameters.DeviceIoControl.OutputBufferLength = output_length;
    switch (METHOD_FROM_CTL_CODE(code)) {
    case METHOD_BUFFERED: {
        // One system buffer serves both directions: the larger of the two lengths.
        ULONG length = input_length > output_length ? input_length : output_length;
        if (length) {
            PVOID buffer = ExAllocatePoolWithTag(NonPagedPool, length, kBufferTag);
            if (!buffer) return false;
            std::memset(buffer, 0, length);
            if (input && input_length) std::memcpy(buffer, input, input_length);
            irp->AssociatedIrp.SystemBuffer = buffer;
            irp->Flags |= IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER;
        }
        if (output && output_length) irp->Flags |= IRP_INPUT_OPERATION;
        irp->UserBuffer = output;
        MarkIoManagerOwned(irp, output_length);
        break;
    }
    case METHOD_IN_DIRECT:
    case METHOD_OUT_DIRECT:
        if (input_length) {
            PVOID buffer = ExAllocatePoolWithTag(NonPagedPool, input_length, kBufferTag);
            if (!buffer) return false;
            if (input) std::memcpy(buffer, input, input_length);
            irp->AssociatedIrp.SystemBuffer = buffer;
            irp->Flags |= IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER;
        }
        if (output && output_length) {
            PMDL mdl = IoAllocateMdl(output, output_length, FALSE, FALSE, irp);
            if (!mdl) return false;
            MmProbeAndLockPages(mdl, irp->RequestorMode, METHOD_FROM_CTL_CODE(code) == METHOD_IN_DIRECT ? IoReadAccess : IoWriteAccess);
        }
        MarkIoManagerOwned(irp, 0);
        break;
    default:  // METHOD_NEITHER: the driver gets the caller's own buffers
        stack->Parameters.DeviceIoControl.Type3InputBuffer = input;
        irp->UserBuffer = output;
        MarkIoManagerOwned(irp, 0);
        break;
    }
    return true;
}

}  // namespace km::io

using namespace km::io;

USHORT IoSizeOfIrp(CCHAR StackSize) {
    return static_cast<USHORT>(sizeof(IRP) + static_cast<size_t>(StackSize) * sizeof(IO_STACK_LOCATION));
}

PIRP IoAllocateIrp(CCHAR StackSize, BOOLEAN ChargeQuota) {
    UNREFERENCED_PARAMETER(ChargeQuota);
    if (StackSize < 1) StackSize = 1;
    size_t size = sizeof(IrpHeader) + IoSizeOfIrp(StackSize);
    void *memory = std::calloc(1, size);
    if (!memory) return nullptr;
    ++g_live_irps;
    auto *irp = reinterpret_cast<PIRP>(static_cast<IrpHeader *>(memory) + 1);
    irp->Type = IO_TYPE_IRP;
    irp->Size = IoSizeOfIrp(StackSize);
    irp->StackCount = StackSize;
    irp->CurrentLocation = static_cast<CHAR>(StackSize + 1);
    irp->Tail.Overlay.CurrentStackLocation = reinterpret_cast<PIO_STACK_LOCATION>(irp + 1) + StackSize;
    InitializeListHead(&irp->ThreadListEntry);
    return irp;
}

void IoFreeIrp(PIRP Irp) {
    if (!Irp) return;
    if (Irp->Type != IO_TYPE_IRP) {
        machine::FaultLog::Current().Record("IoFreeIrp of something that is not an IRP");
        return;
    }
    Irp->Type = 0;
    --g_live_irps;
    std::free(HeaderOf(Irp));
}

void IoReuseIrp(PIRP Irp, NTSTATUS Status) {
    CCHAR stack_size = Irp->StackCount;
    std::memset(Irp, 0, IoSizeOfIrp(stack_size));
    Irp->Type = IO_TYPE_IRP;
    Irp->Size = IoSizeOfIrp(stack_size);
    Irp->StackCount = stack_size;
    Irp->CurrentLocation = static_cast<CHAR>(stack_size + 1);
    Irp->Tail.Overlay.CurrentStackLocation = reinterpret_cast<PIO_STACK_LOCATION>(Irp + 1) + stack_size;
    Irp->IoStatus.Status = Status;
    InitializeListHead(&Irp->ThreadListEntry);
}

NTSTATUS IofCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    IoSetNextIrpStackLocation(Irp);
    if (Irp->CurrentLocation <= 0) {
        machine::FaultLog::Current().Record("IRP passed below its last stack location");
        KeBugCheckEx(kNoMoreIrpStackLocations, reinterpret_cast<ULONG_PTR>(Irp), 0, 0, 0);
    }
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
    stack->DeviceObject = DeviceObject;
    PDRIVER_DISPATCH dispatch = DeviceObject->DriverObject->MajorFunction[stack->MajorFunction];
    return dispatch(DeviceObject, Irp);
}

void IofCompleteRequest(PIRP Irp, CCHAR PriorityBoost) {
    UNREFERENCED_PARAMETER(PriorityBoost);
    if (Irp->CurrentLocation > Irp->StackCount) {
        machine::FaultLog::Current().Record("IRP completed twice");
        KeBugCheckEx(kMultipleIrpCompleteRequests, reinterpret_cast<ULONG_PTR>(Irp), 0, 0, 0);
    }
    if (Irp->IoStatus.Status == STATUS_PENDING) {
        machine::FaultLog::Current().Record("IRP completed with STATUS_PENDING");
    }
    for (;;) {
        PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
        UCHAR control = stack->Control;
        PIO_COMPLETION_ROUTINE routine = stack->CompletionRoutine;
        PVOID context = stack->Context;
        stack->Control = 0;
        stack->CompletionRoutine = nullptr;
        stack->Context = nullptr;
        Irp->PendingReturned = (control & SL_PENDING_RETURNED) != 0;
        IoSkipCurrentIrpStackLocation(Irp);
        bool above_top = Irp->CurrentLocation > Irp->StackCount;
        NTSTATUS status = Irp->IoStatus.Status;
        bool invoke = routine && ((NT_SUCCESS(status) && (control & SL_INVOKE_ON_SUCCESS)) ||
                                  (!NT_SUCCESS(status) && (control & SL_INVOKE_ON_ERROR)) ||
                                  (Irp->Cancel && (control & SL_INVOKE_ON_CANCEL)));
        if (invoke) {
            PDEVICE_OBJECT device = above_top ? nullptr : IoGetCurrentIrpStackLocation(Irp)->DeviceObject;
            if (routine(device, Irp, context) == STATUS_MORE_PROCESSING_REQUIRED) return;
        } else if (Irp->PendingReturned && !above_top) {
            IoMarkIrpPending(Irp);
        }
        if (above_top) break;
    }
    if (HeaderOf(Irp)->io_manager_owned) FinishIrp(Irp);
}

PIRP IoBuildDeviceIoControlRequest(ULONG IoControlCode, PDEVICE_OBJECT DeviceObject, PVOID InputBuffer,
                                   ULONG InputBufferLength, PVOID OutputBuffer, ULONG OutputBufferLength,
                                   BOOLEAN InternalDeviceIoControl, PKEVENT Event, PIO_STATUS_BLOCK IoStatusBlock) {
    PIRP irp = IoAllocateIrp(DeviceObject->StackSize, FALSE);
    if (!irp) return nullptr;
    irp->RequestorMode = KernelMode;
    irp->UserIosb = IoStatusBlock;
    irp->UserEvent = Event;
    irp->Tail.Overlay.Thread = PsGetCurrentThread();
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = InternalDeviceIoControl ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
    if (!SetUpDeviceControl(irp, IoControlCode, InputBuffer, InputBufferLength, OutputBuffer, OutputBufferLength)) {
        if (irp->AssociatedIrp.SystemBuffer) ExFreePoolWithTag(irp->AssociatedIrp.SystemBuffer, kBufferTag);
        if (irp->MdlAddress) IoFreeMdl(irp->MdlAddress);
        IoFreeIrp(irp);
        return nullptr;
    }
    return irp;
}

PIRP IoBuildSynchronousFsdRequest(ULONG MajorFunction, PDEVICE_OBJECT DeviceObject, PVOID Buffer, ULONG Length,
                                  PLARGE_INTEGER StartingOffset, PKEVENT Event, PIO_STATUS_BLOCK IoStatusBlock) {
    PIRP irp = IoAllocateIrp(DeviceObject->StackSize, FALSE);
    if (!irp) return nullptr;
    irp->RequestorMode = KernelMode;
    irp->UserIosb = IoStatusBlock;
    irp->UserEvent = Event;
    irp->Tail.Overlay.Thread = PsGetCurrentThread();
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = static_cast<UCHAR>(MajorFunction);
    MarkIoManagerOwned(irp, 0);
    if (MajorFunction == IRP_MJ_READ || MajorFunction == IRP_MJ_WRITE) {
        stack->Parameters.Read.Length = Length;
        if (StartingOffset) stack->Parameters.Read.ByteOffset = *StartingOffset;
        if (DeviceObject->Flags & DO_BUFFERED_IO) {
            PVOID buffer = Length ? ExAllocatePoolWithTag(NonPagedPool, Length, kBufferTag) : nullptr;
            if (Length && !buffer) {
                IoFreeIrp(irp);
                return nullptr;
            }
            if (buffer && MajorFunction == IRP_MJ_WRITE) std::memcpy(buffer, Buffer, Length);
            irp->AssociatedIrp.SystemBuffer = buffer;
            irp->UserBuffer = Buffer;
            irp->Flags |= IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER;
            if (MajorFunction == IRP_MJ_READ) irp->Flags |= IRP_INPUT_OPERATION;
            MarkIoManagerOwned(irp, Length);
        } else if (DeviceObject->Flags & DO_DIRECT_IO) {
            if (!IoAllocateMdl(Buffer, Length, FALSE, FALSE, irp)) {
                IoFreeIrp(irp);
                return nullptr;
            }
            MmProbeAndLockPages(irp->MdlAddress, KernelMode, MajorFunction == IRP_MJ_READ ? IoWriteAccess : IoReadAccess);
        } else {
            irp->UserBuffer = Buffer;
        }
    }
    return irp;
}
