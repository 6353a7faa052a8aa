// The converter device's side of the converter path: the units it lends, their shared capture
// buffers, the handler objects of its property items and node listeners, and the request layout
// of IOCTL_CONVERTER_MANAGER.
#pragma once
#include <portcls.h>
#include <stdunk.h>

#include "converter_interfaces.h"
#include "dsp_object.h"
#include "pool_tags.h"
#include "record_mixer.h"
#include "registered_handlers.h"

const ULONG kConverterDevicePoolTag = KlevraPoolTag("CvMn");
const ULONG kConverterHandlerPoolTag = KlevraPoolTag("CvWg");
const ULONG kConverterCapturePoolTag = KlevraPoolTag("CvCp");
const ULONG kConverterAnalogUnitPoolTag = KlevraPoolTag("CvAn");
const ULONG kConverterDigitalUnitPoolTag = KlevraPoolTag("CvDg");

// Holds a kernel mutex for a scope: the device and its units change settings and run states under
// the analog miniport's mutex.
class CMutexHold {
public:
    explicit CMutexHold(PKMUTEX Mutex) : m_Mutex(Mutex) {
        KeWaitForSingleObject(m_Mutex, Executive, KernelMode, FALSE, NULL);
    }
    ~CMutexHold() { KeReleaseMutex(m_Mutex, FALSE); }
    CMutexHold(const CMutexHold &) = delete;
    CMutexHold &operator=(const CMutexHold &) = delete;

private:
    PKMUTEX m_Mutex;
};

// NonDelegatingQueryInterface of a unit the device lends that answers only for itself: its
// non-delegating IUnknown and its IConverterUnit.
template <class Unit>
NTSTATUS QueryUnitInterface(Unit *Self, REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown)) {
        *Interface = PVOID(PUNKNOWN(static_cast<INonDelegatingUnknown *>(Self)));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IConverterUnit)) {
        *Interface = PVOID(static_cast<IConverterUnit *>(Self));
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    PUNKNOWN(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

const ULONG kConverterUnitCount = 2;
const ULONG kConverterAnalogUnit = 0;
const ULONG kConverterDigitalUnit = 1;
const ULONG kConverterAnalogCaptureBytes = 0x50000;
const ULONG kConverterDigitalCaptureBytes = 8192;

// IOCTL_CONVERTER_MANAGER: this header, then the payload; the reply is written in place.
struct ConverterRequestHeader {
    USHORT Entry;    // commands 3 and 4
    USHORT Session;  // in; the new id in the reply of command 1
    ULONG Command;
    ULONG Op;
    ULONG PayloadLength;
};
static_assert(sizeof(ConverterRequestHeader) == 16, "16-byte request header");

enum ConverterCommand : ULONG {
    kConverterOpenSession = 1,
    kConverterCloseSession = 2,
    kConverterEntryMap = 3,
    kConverterEntryUnmap = 4,
    kConverterCloseAll = 5,
    kConverterSpeed = 6,
};
enum ConverterSpeedOp : ULONG { kConverterSpeedGet = 1, kConverterSpeedSet = 2, kConverterSpeedCheck = 3 };

// Command 3's payload: the client's event (in), the block's size and its address in the client
// (out).
struct ConverterMapPayload {
    ULONG64 EventHandle;
    ULONG BlockSize;
    ULONG Reserved;
    ULONG64 UserAddress;
};
static_assert(sizeof(ConverterMapPayload) == 24, "24-byte map payload");

// The capture buffer's shared block starts with this header; 16-bit PCM frames follow.
struct ConverterCaptureHeader {
    ULONG HeaderSize;     // 32
    ULONG DataSize;       // (block size - 32) rounded down to a multiple of 1200
    ULONG WritePosition;  // byte offset in the data of the next write
    ULONG Reserved12;
    UCHAR Touched;        // 1 once capture has been started or stopped
    UCHAR Running;        // 1 while capture runs
    UCHAR Reserved18[2];
    USHORT FormatTag;
    USHORT Channels;
    ULONG SampleRate;
    USHORT BlockAlign;
    USHORT BitsPerSample;
};
static_assert(sizeof(ConverterCaptureHeader) == 32, "32-byte block header");
const ULONG kConverterCaptureDataGrain = 1200;

// A unit's capture buffer answers the entry commands (3 map, 4 unmap) through its entry: the whole
// request (header and payload) and its length.
typedef NTSTATUS (*CONVERTER_ENTRY_CALLBACK)(PVOID Context, PVOID Request, ULONG Length);
// Removes what the buffer holds for Process (its view of the block and its event), in Process.
typedef void (*CONVERTER_RELEASE_CALLBACK)(PVOID Context, PEPROCESS Process);
struct ConverterEntry {
    PVOID Context;
    CONVERTER_ENTRY_CALLBACK Callback;
    CONVERTER_RELEASE_CALLBACK ReleaseClient;
};

// The capture buffer of a unit, fed by RecordMixer (none: never fed). Fills Entry on success.
NTSTATUS CreateConverterCaptureBuffer(PDEVICE_OBJECT DeviceObject, PMINIPORTINTERNAL MiniportInternal,
                                      PRECORDMIXER RecordMixer, ULONG BlockSize, ConverterEntry *Entry,
                                      PCONVERTERUNIT *Unit);

// The analog unit (CConverterCapture: the virtual-speaker filter and a 0x50000-byte capture
// buffer) and the digital unit (an idle 8192-byte capture buffer).
NTSTATUS CreateConverterCapture(ULONG Index, PMINIPORTINTERNAL MiniportInternal, PADAPTERCOMMON AdapterCommon,
                                PKSPIN_LOCK UnitLock, PKMUTEX MainMutex, PPERIODICTIMER Timer, ULONG ChannelKind,
                                ConverterEntry *Entry, PCONVERTERUNIT *Unit);
NTSTATUS CreateConverterDigitalUnit(ULONG Index, PMINIPORTINTERNAL MiniportInternal, PADAPTERCOMMON AdapterCommon,
                                    PKSPIN_LOCK UnitLock, PKMUTEX MainMutex, PPERIODICTIMER Timer, ULONG ChannelKind,
                                    ConverterEntry *Entry, PCONVERTERUNIT *Unit);

// Handler objects of the converter's property items (kHandlerServesItem) and control-node listeners
// (kHandlerListensToNode).
NTSTATUS CreateConverterPropertyHandler(PCONVERTERSETTINGS Settings, ULONG Id, ULONG Kind, PDSPOBJECT *Handler);
// The device goes before a handler that the miniport still holds: the handler answers nothing from
// then on. Handler: one made by CreateConverterPropertyHandler.
void DetachConverterPropertyHandler(PDSPOBJECT Handler);

// IOCTL_CONVERTER_MANAGER's handler (context: the converter device). The session belongs to the
// file object (and process) that opened it: only requests through that file object reach it.
NTSTATUS HandleConverterManagerRequest(PVOID Context, PVOID Buffer, ULONG InputLength, PFILE_OBJECT Client);
// The clean-up of a client's handle, in its process (also when the process ends): the session the
// file object holds is closed with its capture blocks unmapped, and blocks still mapped into the
// process are unmapped.
void ReleaseConverterClient(PVOID Context, PFILE_OBJECT FileObject);
