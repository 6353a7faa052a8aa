// The two channel classes behind IHardwareChannel. Only the channel files include this: everyone
// else reaches the channels through IHardwareChannel and IDmaChannel.
#pragma once
#include "adapter_common.h"
#include "hardware_channel.h"
#include "soft_dma_channel.h"

const ULONG kBusMasterChannelTag = KlevraPoolTag("bm51");
const ULONG kVirtualChannelTag = KlevraPoolTag("vbm5");
const ULONG kStagingBufferTag = KlevraPoolTag("bpmt");
const ULONG kUnpackedChannelTag = KlevraPoolTag("8ner");
const ULONG kChannelStateTag = KlevraPoolTag("bmst");
const ULONG kStagingBufferSize = 0x4000;

const ULONG kChannelStopped = 0;
const ULONG kChannelRunning = 2;

// The ASIO ring's head in the first 8 bytes of the DMA buffer.
struct AsioPositionRecord {
    ULONG BufferSize;
    ULONG Position;
};
const ULONG kAsioRecordBytes = sizeof(AsioPositionRecord);

// One engine's register block.
struct EngineRegisters {
    UCHAR Address;
    UCHAR Size;
    UCHAR Period;
    BOOLEAN DwordCounts;
    UCHAR Bit;
};
// NULL for a code that names no engine.
const EngineRegisters *EngineOf(UCHAR Code);

bool IsCompressedTag(USHORT Tag);
bool IsAsioFormat(const WAVEFORMATEX &Format);

// The IHardwareChannel methods each channel class implements and the IDmaChannel methods it
// answers from its own buffer, declared inside its class.
#define DECLARE_HARDWARE_CHANNEL_METHODS()                                                                      \
    STDMETHODIMP_(NTSTATUS) Init() override;                                                                    \
    STDMETHODIMP_(NTSTATUS) Open(PWAVEFORMATEX Format, UCHAR Capture, UCHAR Digital, PVOID Parameter) override; \
    STDMETHODIMP_(NTSTATUS) Close() override;                                                                   \
    STDMETHODIMP_(NTSTATUS) Start() override;                                                                   \
    STDMETHODIMP_(NTSTATUS) Stop() override;                                                                    \
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX Format) override;                                           \
    STDMETHODIMP_(ULONG) GetPosition() override;                                                                \
    STDMETHODIMP_(ULONG) BufferSize() override;                                                                 \
    STDMETHODIMP_(void) CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) override;                      \
    STDMETHODIMP_(void) CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) override

// What both channel kinds share: their two interfaces, the lookup of them, the interface's unused
// slots, and the adapter.
class CHardwareChannelBase : public IHardwareChannel, public CSoftDmaChannel {
public:
    DECLARE_STD_UNKNOWN();
    CHardwareChannelBase(PUNKNOWN UnknownOuter, CAdapterCommon *Adapter)
        : CSoftDmaChannel(UnknownOuter), m_Adapter(Adapter) {}

    STDMETHODIMP_(NTSTATUS) Reserved5() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved6() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved7() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved9() override { return STATUS_NOT_IMPLEMENTED; }

    // The ASIO DMA object the channel holds while open with the ASIO format, or NULL.
    virtual PUNKNOWN AsioDmaObject() { return NULL; }
    // The ASIO ring's header in front of the buffer the engine runs on; NULL before the format.
    virtual AsioPositionRecord *AsioHeader() = 0;
    virtual const WAVEFORMATEX &CurrentFormat() = 0;

protected:
    // The analog device's wave port, whose master DMA channel backs the buffers; NULL without one.
    PPORTWAVECYCLIC AnalogWavePort();

    CAdapterCommon *m_Adapter;
};

class CBusMasterChannel : public CHardwareChannelBase {
public:
    CBusMasterChannel(PUNKNOWN UnknownOuter, CAdapterCommon *Adapter, HardwareChannelState *State, UCHAR Digital);
    ~CBusMasterChannel() override;

    DECLARE_HARDWARE_CHANNEL_METHODS();
    // IDmaChannel overrides beside the macro's
    STDMETHODIMP_(PVOID) SystemAddress() override;
    STDMETHODIMP_(PHYSICAL_ADDRESS) PhysicalAddress() override;

    AsioPositionRecord *AsioRecord() { return m_AsioPosition; }
    AsioPositionRecord *AsioHeader() override { return m_AsioPosition; }
    const WAVEFORMATEX &CurrentFormat() override { return m_Format; }
    // Copies at an offset of the buffer as this channel presents it; false when out of range.
    bool CopyToOffset(ULONG Offset, PVOID Source, ULONG ByteCount);
    bool CopyFromOffset(PVOID Destination, ULONG Offset, ULONG ByteCount);
    // The capture-format callback: STATUS_UNSUCCESSFUL without one or for an unchanged format.
    NTSTATUS NotifyFormatChange(PWAVEFORMATEX Format);
    HardwareChannelState *State() { return m_SharedState; }

private:
    bool Unpacks() { return m_Format.wBitsPerSample == 24 && m_Unpacked != NULL; }
    void ProgramEngine();
    void ProgramMultiChannel(UCHAR e, UCHAR f, UCHAR h, UCHAR s);
    void ProgramRecord1(UCHAR e, UCHAR f, UCHAR h);
    void ProgramRecord2(UCHAR e, UCHAR f, UCHAR h);
    void SendControllerFormat();
    void ExpandPacked(ULONG Offset, const UCHAR *Source, ULONG ByteCount);
    void PackRecorded(ULONG Offset, PUCHAR Destination, ULONG ByteCount);

    HardwareChannelState *m_SharedState;
    ULONG m_State;
    ULONG m_Startable;
    LONG m_Open;
    UCHAR m_Capture;
    UCHAR m_Digital;
    UCHAR m_PositionRegister;
    UCHAR m_ChannelCode;
    PUCHAR m_Staging;
    ULONG m_StagingFill;
    ULONG m_StagingSize;
    CSoftDmaChannel *m_Unpacked;
    AsioPositionRecord *m_AsioPosition;
    ULONG m_LastPosition;
    PHARDWARE_CHANNEL_FORMAT_CALLBACK m_Callback;
    PVOID m_CallbackContext;
    WAVEFORMATEX m_Format;
};

class CVirtualChannel : public CHardwareChannelBase {
public:
    CVirtualChannel(PUNKNOWN UnknownOuter, CAdapterCommon *Adapter, CBusMasterChannel *Parent, UCHAR Exclusive);
    ~CVirtualChannel() override;

    DECLARE_HARDWARE_CHANNEL_METHODS();

    PUNKNOWN AsioDmaObject() override { return m_AsioDma; }
    AsioPositionRecord *AsioHeader() override { return m_AsioPosition; }
    const WAVEFORMATEX &CurrentFormat() override { return m_Format; }

private:
    bool DrivesEngine();
    LONG *ExclusiveOwner();
    LONG *SharedOwner();
    // Offset of Pointer in this channel's buffer as presented; false when outside it.
    bool OffsetOf(PVOID Pointer, ULONG ByteCount, ULONG *Offset);

    CBusMasterChannel *m_Parent;
    UCHAR m_Exclusive;
    ULONG m_Valid;
    ULONG m_State;
    LONG m_Open;
    UCHAR m_Capture;
    UCHAR m_Digital;
    UCHAR m_ChannelCode;
    ULONG m_BufferSize;
    ULONG m_BytesPerSecond;
    ULONG m_FrameBytes;
    ULONG m_Counters[2];
    ULONGLONG m_ClockPosition;
    ULONGLONG m_StartTime;
    AsioPositionRecord *m_AsioPosition;
    PUNKNOWN m_AsioDma;
    ULONG m_LastPosition;
    PHARDWARE_CHANNEL_FORMAT_CALLBACK m_Callback;
    PVOID m_CallbackContext;
    WAVEFORMATEX m_Format;
    USHORT m_AsioFrameSize;
};
