// CAsioBufferManager. A ring is mapped into the process that asked for it and is unmapped in that
// process again, whoever lets it go; a stream belongs to the process that opened it, so a second
// host neither takes nor drives nor releases the streams of the first.
#include "asio_buffer_manager.h"

#include <stdunk.h>
#include <string.h>

#include "analog_miniport.h"
#include "device_extension.h"
#include "user_mapping.h"

namespace {

const ULONG kFreeStream = ULONG(-1);
const ULONG kRingHeaderBytes = 8;

// Bits of the capability rate words, in the order of the lowest-rate search.
struct RateBit {
    ULONG Rate;
    ULONG Bit;
};
const RateBit kLowestRateOrder[] = {{8000, 0}, {11025, 1}, {16000, 2}, {22050, 8}, {32000, 3}, {44100, 4}};
const RateBit kRateBits[] = {{8000, 0},  {11025, 1},  {16000, 2}, {32000, 3}, {44100, 4},  {48000, 5},
                             {96000, 6}, {192000, 7}, {22050, 8}, {88200, 9}, {176400, 10}};

struct AsioStreamRecord {
    ULONG StreamIndex;
    UCHAR Capture;
    UCHAR Digital;
    ULONG RateFlags;
    ULONG DepthFlags;
    ULONG MaxChannels;
    ULONG MinChannels;
    AsioFormatRecord WantedFormat;
    PMDL Mdl;
    PVOID UserAddress;
    union {
        WAVEFORMATEX CurrentFormat;
        UCHAR CurrentFormatArea[24];
    };
    IAsioDmaChannel *Channel;
    PEPROCESS Owner;  // the process that opened the stream or mapped its ring
};

class CAsioBufferManager : public CUnknown {
public:
    explicit CAsioBufferManager(PDEVICE_OBJECT DeviceObject) : CUnknown(NULL), m_DeviceObject(DeviceObject) {}
    ~CAsioBufferManager() override;
    STDMETHODIMP_(NTSTATUS) NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) override;

    NTSTATUS Init(PUNKNOWN UnknownAdapter);
    NTSTATUS Handle(PUCHAR Buffer, ULONG InputLength);
    void ReleaseClient();

private:
    NTSTATUS OpenStream(PUCHAR Buffer, const AsioRequestHeader &Header);
    NTSTATUS CloseStream(const AsioRequestHeader &Header);
    NTSTATUS Format(PUCHAR Buffer, const AsioRequestHeader &Header);
    NTSTATUS Ring(PUCHAR Buffer, const AsioRequestHeader &Header);
    NTSTATUS MapRing(AsioStreamRecord &Record, PUCHAR Buffer);
    NTSTATUS RunState(PUCHAR Buffer, const AsioRequestHeader &Header);
    NTSTATUS ChannelParameter(PUCHAR Buffer, const AsioRequestHeader &Header);
    // Another process's stream: not this caller's to touch.
    bool Foreign(const AsioStreamRecord &Record) {
        return Record.Owner != NULL && Record.Owner != PsGetCurrentProcess();
    }
    void Unmap(AsioStreamRecord &Record);
    void ReleaseChannel(AsioStreamRecord &Record);
    void ReleaseBuffer(AsioStreamRecord &Record);
    static void Reset(AsioStreamRecord &Record);

    PDEVICE_OBJECT m_DeviceObject;
    IAdapterAsioChannel *m_AsioChannel;
    AsioStreamRecord m_Records[kAsioStreamCount];
    ULONG m_ChannelParameter;
    // Hosts of different processes may ask at the same time; each request runs whole.
    KMUTEX m_Lock;
    BOOLEAN m_Registered;
};

template <class T>
T Read(const PUCHAR Buffer, ULONG Offset) {
    T value;
    memcpy(&value, Buffer + Offset, sizeof(value));
    return value;
}
template <class T>
void Write(PUCHAR Buffer, ULONG Offset, T Value) {
    memcpy(Buffer + Offset, &Value, sizeof(Value));
}

void CAsioBufferManager::Reset(AsioStreamRecord &Record) {
    RtlZeroMemory(&Record, sizeof(Record));
    Record.StreamIndex = kFreeStream;
    Record.RateFlags = 0x20;
    Record.DepthFlags = 2;
    Record.MaxChannels = 2;
    Record.MinChannels = 2;
    Record.WantedFormat = {WAVE_FORMAT_PCM, 2, 48000, 768000, 4, 16};
    Record.CurrentFormat.wFormatTag = WAVE_FORMAT_PCM;
    Record.CurrentFormat.nChannels = 2;
    Record.CurrentFormat.nSamplesPerSec = 48000;
    Record.CurrentFormat.nAvgBytesPerSec = 768000;
    Record.CurrentFormat.nBlockAlign = 4;
    Record.CurrentFormat.wBitsPerSample = 16;
}

STDMETHODIMP_(NTSTATUS) CAsioBufferManager::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (!IsEqualGUIDAligned(InterfaceId, IID_IUnknown)) return STATUS_INVALID_PARAMETER;
    *Interface = PVOID(GetNonDelegatingUnknown());
    NonDelegatingAddRef();
    return STATUS_SUCCESS;
}

NTSTATUS CAsioBufferManager::Init(PUNKNOWN UnknownAdapter) {
    PAGED_CODE();
    KeInitializeMutex(&m_Lock, 0);
    for (AsioStreamRecord &record : m_Records) Reset(record);
    m_ChannelParameter = kAsioDefaultChannelParameter;
    DeviceExtensionLayout *layout = GetDeviceExtensionLayout(m_DeviceObject);
    if (layout == NULL) return STATUS_SUCCESS;
    NTSTATUS ntStatus =
        UnknownAdapter->QueryInterface(IID_IAdapterAsioChannel, reinterpret_cast<PVOID *>(&m_AsioChannel));
    if (!NT_SUCCESS(ntStatus)) {
        m_AsioChannel = NULL;
        return ntStatus;
    }
    layout->AsioContext = this;
    layout->AsioHandler = HandleAsioRequest;
    m_Registered = TRUE;
    return STATUS_SUCCESS;
}

CAsioBufferManager::~CAsioBufferManager() {
    PAGED_CODE();
    // No request or clean-up may find the manager once it is gone.
    DeviceExtensionLayout *layout = m_Registered ? GetDeviceExtensionLayout(m_DeviceObject) : NULL;
    if (layout != NULL && layout->AsioContext == this) {
        layout->AsioHandler = NULL;
        layout->AsioContext = NULL;
    }
    for (AsioStreamRecord &record : m_Records) ReleaseBuffer(record);
    if (m_AsioChannel != NULL) m_AsioChannel->Release();
    m_AsioChannel = NULL;
}

void CAsioBufferManager::Unmap(AsioStreamRecord &Record) {
    if (Record.Mdl == NULL) return;
    if (Record.UserAddress != NULL) {
        if (Record.Owner != NULL && Record.Owner != PsGetCurrentProcess()) {
            KAPC_STATE state;
            KeStackAttachProcess(Record.Owner, &state);
            MmUnmapLockedPages(Record.UserAddress, Record.Mdl);
            KeUnstackDetachProcess(&state);
        } else {
            MmUnmapLockedPages(Record.UserAddress, Record.Mdl);
        }
    }
    IoFreeMdl(Record.Mdl);
    Record.Mdl = NULL;
    Record.UserAddress = NULL;
}

void CAsioBufferManager::ReleaseChannel(AsioStreamRecord &Record) {
    Unmap(Record);
    if (Record.Channel != NULL) {
        Record.Channel->Stop();
        Record.Channel->Release();
        Record.Channel = NULL;
    }
}

void CAsioBufferManager::ReleaseBuffer(AsioStreamRecord &Record) {
    ReleaseChannel(Record);
    Reset(Record);
}

void CAsioBufferManager::ReleaseClient() {
    PAGED_CODE();
    KeWaitForSingleObject(&m_Lock, Executive, KernelMode, FALSE, NULL);
    const PEPROCESS process = PsGetCurrentProcess();
    for (AsioStreamRecord &record : m_Records) {
        if (record.Owner == process) ReleaseBuffer(record);
    }
    KeReleaseMutex(&m_Lock, FALSE);
}

NTSTATUS CAsioBufferManager::Handle(PUCHAR Buffer, ULONG InputLength) {
    PAGED_CODE();
    if (InputLength < sizeof(AsioRequestHeader)) return STATUS_INVALID_PARAMETER;
    AsioRequestHeader header;
    memcpy(&header, Buffer, sizeof(header));
    if (header.PayloadLength > InputLength - sizeof(AsioRequestHeader)) return STATUS_INVALID_PARAMETER;

    KeWaitForSingleObject(&m_Lock, Executive, KernelMode, FALSE, NULL);
    NTSTATUS ntStatus = STATUS_INVALID_PARAMETER;
    switch (header.Command) {
        case kAsioOpenStream:
            ntStatus = OpenStream(Buffer, header);
            break;
        case kAsioCloseStream:
            ntStatus = CloseStream(header);
            break;
        case kAsioFormat:
            ntStatus = Format(Buffer, header);
            break;
        case kAsioRing:
            ntStatus = Ring(Buffer, header);
            break;
        case kAsioRunState:
            ntStatus = RunState(Buffer, header);
            break;
        case kAsioChannelParameter:
            ntStatus = ChannelParameter(Buffer, header);
            break;
        default:
            break;
    }
    KeReleaseMutex(&m_Lock, FALSE);
    return ntStatus;
}

NTSTATUS CAsioBufferManager::OpenStream(PUCHAR Buffer, const AsioRequestHeader &Header) {
    if (Header.PayloadLength < 24) return STATUS_INVALID_PARAMETER;
    AsioOpenReply reply;
    memcpy(&reply, Buffer, sizeof(reply));
    reply.HighestRate = reply.LowestRate = 0;
    reply.Channels = reply.FormatChannels = reply.HighestBits = reply.LowestBits = 0;
    memcpy(Buffer, &reply, sizeof(reply));

    const UCHAR capture = reply.CaptureIn != 0;
    const UCHAR digital = reply.DigitalIn != 0;
    const ULONG index = capture + 2 * digital;
    AsioStreamRecord &record = m_Records[index];
    if (record.StreamIndex != kFreeStream || Foreign(record)) return STATUS_INVALID_DEVICE_REQUEST;
    record.StreamIndex = index;
    reply.Header.Stream = index;
    record.Capture = capture;
    record.Digital = digital;
    record.Owner = PsGetCurrentProcess();

    CardCapabilities caps = {};
    if (m_AsioChannel != NULL) m_AsioChannel->GetAsioCaps(&caps);
    static const ULONG kRateField[] = {2, 4, 3, 5};
    static const ULONG kWidthField[] = {8, 10, 9, 11};
    record.RateFlags = caps.Field[kRateField[index]];
    record.DepthFlags = caps.Field[kWidthField[index]];

    reply.Channels = 2;
    if (index == 0) {
        const ULONG mask = caps.Field[7];
        const ULONG channels = (mask & 0xC0) ? 8 : (mask & 0x30) ? 6 : (mask & 0x0C) ? 4 : 0;
        if (channels != 0) {
            record.MaxChannels = channels;
            reply.Channels = USHORT(channels);
        }
    }
    reply.FormatChannels = 2;

    const ULONG rates = record.RateFlags;
    if (rates != 0) {
        reply.HighestRate = (rates & 0x80) ? 192000 : (rates & 0x40) ? 96000 : 48000;
        reply.LowestRate = 48000;
        for (const RateBit &r : kLowestRateOrder) {
            if (rates & (1u << r.Bit)) {
                reply.LowestRate = r.Rate;
                break;
            }
        }
    }
    const ULONG depths = record.DepthFlags;
    if (depths != 0) {
        reply.HighestBits = (depths & 8) ? 32 : (depths & 4) ? 24 : 16;
        reply.LowestBits = (depths & 1) ? 8 : 16;
    }
    memcpy(Buffer, &reply, sizeof(reply));
    const bool complete = reply.HighestRate != 0 && reply.LowestRate != 0 && reply.Channels != 0 &&
                          reply.FormatChannels != 0 && reply.HighestBits != 0 && reply.LowestBits != 0;
    return complete ? STATUS_SUCCESS : STATUS_NO_SUCH_DEVICE;
}

NTSTATUS CAsioBufferManager::CloseStream(const AsioRequestHeader &Header) {
    if (Header.Stream >= kAsioStreamCount) return STATUS_INVALID_PARAMETER;
    AsioStreamRecord &record = m_Records[Header.Stream];
    if (record.StreamIndex == kFreeStream || Foreign(record)) return STATUS_INVALID_DEVICE_REQUEST;
    ReleaseBuffer(record);
    return STATUS_SUCCESS;
}

NTSTATUS CAsioBufferManager::Format(PUCHAR Buffer, const AsioRequestHeader &Header) {
    if (Header.Stream >= kAsioStreamCount || Header.PayloadLength < sizeof(AsioFormatRecord))
        return STATUS_INVALID_PARAMETER;
    AsioStreamRecord &record = m_Records[Header.Stream];
    if (record.StreamIndex != Header.Stream || Foreign(record)) return STATUS_INVALID_DEVICE_REQUEST;
    const ULONG at = sizeof(AsioRequestHeader);
    switch (Header.Op) {
        case kAsioRead: {
            const WAVEFORMATEX &current = record.CurrentFormat;
            const AsioFormatRecord format = {current.wFormatTag,      current.nChannels,   current.nSamplesPerSec,
                                             current.nAvgBytesPerSec, current.nBlockAlign, current.wBitsPerSample};
            Write(Buffer, at, format);
            return STATUS_SUCCESS;
        }
        case kAsioWrite:
            record.WantedFormat = Read<AsioFormatRecord>(Buffer, at);
            return STATUS_SUCCESS;
        case kAsioTest: {
            const AsioFormatRecord format = Read<AsioFormatRecord>(Buffer, at);
            if (format.Tag != WAVE_FORMAT_PCM) return STATUS_NOT_IMPLEMENTED;
            ULONG widthBit;
            switch (format.Bits) {
                case 8:
                    widthBit = 0;
                    break;
                case 16:
                    widthBit = 1;
                    break;
                case 24:
                    widthBit = 2;
                    break;
                case 32:
                    widthBit = 3;
                    break;
                default:
                    return STATUS_INVALID_PARAMETER;
            }
            if ((record.DepthFlags & (1u << widthBit)) == 0 || (format.Channels & 1) != 0 ||
                format.Channels > record.MaxChannels || format.Channels < record.MinChannels)
                return STATUS_NOT_IMPLEMENTED;
            for (const RateBit &r : kRateBits) {
                if (r.Rate == format.SamplesPerSec)
                    return (record.RateFlags & (1u << r.Bit)) ? STATUS_SUCCESS : STATUS_NOT_IMPLEMENTED;
            }
            return STATUS_NOT_IMPLEMENTED;
        }
        default:
            return STATUS_INVALID_PARAMETER;
    }
}

// Describes the channel's header and ring and maps them into the caller; the reply gets the
// mapped size and the user address (0 when the ring could not be mapped, the mapping's raise
// included, which the host takes as no ring). The status stays that of GetBuffer.
NTSTATUS CAsioBufferManager::MapRing(AsioStreamRecord &Record, PUCHAR Buffer) {
    PVOID header = NULL;
    NTSTATUS ntStatus = Record.Channel->GetBuffer(&header);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    const ULONG size = static_cast<const ULONG *>(header)[0] + kRingHeaderBytes;
    Write<ULONG>(Buffer, 16, size);
    Write<ULONG64>(Buffer, 24, 0);
    Record.Mdl = IoAllocateMdl(header, size, FALSE, TRUE, NULL);
    if (Record.Mdl == NULL) return ntStatus;
    MmBuildMdlForNonPagedPool(Record.Mdl);
    NTSTATUS mapStatus = STATUS_SUCCESS;
    Record.UserAddress = MapLockedPagesToUser(Record.Mdl, &mapStatus);
    if (Record.UserAddress == NULL) {
        IoFreeMdl(Record.Mdl);
        Record.Mdl = NULL;
        return ntStatus;
    }
    Write<ULONG64>(Buffer, 24, ULONG64(ULONG_PTR(Record.UserAddress)));
    return ntStatus;
}

NTSTATUS CAsioBufferManager::Ring(PUCHAR Buffer, const AsioRequestHeader &Header) {
    if (Header.Stream >= kAsioStreamCount || Header.PayloadLength < 16) return STATUS_INVALID_PARAMETER;
    AsioStreamRecord &record = m_Records[Header.Stream];
    if (Foreign(record)) return STATUS_INVALID_DEVICE_REQUEST;
    if (Header.Op == kAsioWrite) {
        if (Read<ULONG>(Buffer, 16) != 0) return STATUS_INVALID_PARAMETER;
        ReleaseChannel(record);
        if (record.StreamIndex == kFreeStream) record.Owner = NULL;
        return STATUS_SUCCESS;
    }
    if (Header.Op != kAsioRead) return STATUS_INVALID_PARAMETER;

    if (record.Channel != NULL) {
        if (record.UserAddress != NULL) {
            Write<ULONG>(Buffer, 16,
                         static_cast<const ULONG *>(MmGetMdlVirtualAddress(record.Mdl))[0] + kRingHeaderBytes);
            Write<ULONG64>(Buffer, 24, ULONG64(ULONG_PTR(record.UserAddress)));
            return STATUS_SUCCESS;
        }
        // The ring was never mapped: describe and map it now.
        return MapRing(record, Buffer);
    }
    RtlZeroMemory(Buffer + 16, 16);
    if (m_AsioChannel == NULL) return STATUS_INVALID_DEVICE_REQUEST;
    const AsioFormatRecord &wanted = record.WantedFormat;
    HardwareChannelRequest request = {};
    request.Kind = 0;
    request.Capture = UCHAR(Header.Stream & 1);
    request.Digital = UCHAR(Header.Stream >> 1);
    request.Parameter = 0;
    request.Format.wFormatTag = wanted.Tag;
    request.Format.nChannels = wanted.Channels;
    request.Format.nSamplesPerSec = wanted.SamplesPerSec;
    request.Format.nBlockAlign = USHORT(wanted.Channels * wanted.Bits / 8);
    request.Format.nAvgBytesPerSec = wanted.SamplesPerSec * request.Format.nBlockAlign;
    request.Format.wBitsPerSample = wanted.Bits;
    request.Format.cbSize = 0;
    PVOID channel = NULL;
    NTSTATUS ntStatus = m_AsioChannel->OpenAsioChannel(&request, &channel);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    record.Channel = static_cast<IAsioDmaChannel *>(channel);
    if (record.Owner == NULL) record.Owner = PsGetCurrentProcess();
    record.Channel->GetFormat(record.CurrentFormatArea);
    return MapRing(record, Buffer);
}

NTSTATUS CAsioBufferManager::RunState(PUCHAR Buffer, const AsioRequestHeader &Header) {
    if (Header.PayloadLength < 4 || Header.Op != kAsioWrite) return STATUS_INVALID_PARAMETER;
    const ULONG value = Read<ULONG>(Buffer, 16);
    NTSTATUS ntStatus = STATUS_INVALID_PARAMETER;
    for (ULONG i = 0; i < kAsioStreamCount; ++i) {
        AsioStreamRecord &record = m_Records[i];
        if (record.StreamIndex != i || record.Channel == NULL || Foreign(record)) continue;
        if (value == kAsioRunStart) {
            ntStatus = record.Channel->Start();
        } else if (value == kAsioRunStop) {
            ntStatus = record.Channel->Stop();
        }
    }
    return ntStatus;
}

NTSTATUS CAsioBufferManager::ChannelParameter(PUCHAR Buffer, const AsioRequestHeader &Header) {
    if (Header.PayloadLength < 4) return STATUS_INVALID_PARAMETER;
    if (Header.Op == kAsioRead) {
        Write<ULONG>(Buffer, 16, m_ChannelParameter);
        return STATUS_SUCCESS;
    }
    if (Header.Op == kAsioWrite) {
        m_ChannelParameter = Read<ULONG>(Buffer, 16);
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

}  // namespace

NTSTATUS CreateAsioBufferManager(PUNKNOWN *Unknown, PDEVICE_OBJECT DeviceObject, PUNKNOWN UnknownAdapter) {
    PAGED_CODE();
    if (Unknown == NULL || DeviceObject == NULL || UnknownAdapter == NULL) return STATUS_INVALID_PARAMETER;
    *Unknown = NULL;
    CAsioBufferManager *manager = new (NonPagedPool, kAsioManagerPoolTag) CAsioBufferManager(DeviceObject);
    if (manager == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    PUNKNOWN unknown = manager->GetNonDelegatingUnknown();
    unknown->AddRef();
    NTSTATUS ntStatus = manager->Init(UnknownAdapter);
    if (!NT_SUCCESS(ntStatus)) {
        unknown->Release();
        return ntStatus;
    }
    *Unknown = unknown;
    return STATUS_SUCCESS;
}

NTSTATUS HandleAsioRequest(PVOID Context, PVOID Buffer, ULONG InputLength, PFILE_OBJECT) {
    if (Context == NULL || Buffer == NULL || InputLength == 0) return STATUS_INVALID_PARAMETER;
    return static_cast<CAsioBufferManager *>(Context)->Handle(static_cast<PUCHAR>(Buffer), InputLength);
}

void ReleaseAsioClientBuffers(PVOID Context, PFILE_OBJECT) {
    if (Context == NULL) return;
    static_cast<CAsioBufferManager *>(Context)->ReleaseClient();
}

NTSTATUS CreateAnalogAsioManager(CAnalogMiniport *Miniport, PDEVICE_OBJECT DeviceObject, PUNKNOWN UnknownAdapter) {
    PAGED_CODE();
    PVOID *slot = Miniport->AsioManagerSlot();
    if (*slot != NULL) return STATUS_UNSUCCESSFUL;
    PUNKNOWN manager = NULL;
    NTSTATUS ntStatus = CreateAsioBufferManager(&manager, DeviceObject, UnknownAdapter);
    if (NT_SUCCESS(ntStatus)) *slot = manager;
    return ntStatus;
}

void ReleaseAnalogAsioManager(CAnalogMiniport *Miniport) {
    PAGED_CODE();
    PVOID *slot = Miniport->AsioManagerSlot();
    PUNKNOWN manager = static_cast<PUNKNOWN>(*slot);
    *slot = NULL;
    if (manager != NULL) manager->Release();
}
