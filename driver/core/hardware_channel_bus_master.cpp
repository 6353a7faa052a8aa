// CBusMasterChannel: a channel that owns one of the controller's DMA engines. It programs the
// engine's format and buffer registers, starts and stops it and reads its position; 24-bit
// streams are expanded into a second buffer of 32-bit containers that the engine reads.
#include <string.h>

#include "ac97_registers.h"
#include "adapter_common.h"
#include "card_registers.h"
#include "chip_addresses.h"
#include "device_extension.h"
#include "hardware_channel_objects.h"
#include "interrupt_service.h"

namespace {

const EngineRegisters kEngines[] = {
    {kRegMultiPlayBase, kRegMultiPlaySize, kRegMultiPlayPeriod, TRUE, kEngineMultiPlay},   // code 0
    {kRegSpdifPlayBase, kRegSpdifPlaySize, kRegSpdifPlayPeriod, FALSE, kEngineSpdifPlay},  // code 1
    {kRegFrontPlayBase, kRegFrontPlaySize, kRegFrontPlayPeriod, FALSE, kEngineFrontPlay},  // code 3
    {kRegRecord1Base, kRegRecord1Size, kRegRecord1Period, FALSE, kEngineRecord1},          // code 4
    {kRegRecord2Base, kRegRecord2Size, kRegRecord2Period, FALSE, kEngineRecord2},          // codes 6, 7
    {kRegRecord3Base, kRegRecord3Size, kRegRecord3Period, FALSE, kEngineRecord3},          // code 8
};

UCHAR RateIndex(ULONG Rate) {
    switch (Rate) {
        case 32000:
            return 0;
        case 44100:
            return 1;
        case 48000:
            return 2;
        case 64000:
            return 3;
        case 88200:
            return 4;
        case 96000:
            return 5;
        case 176400:
            return 6;
        case 192000:
            return 7;
        default:
            return 2;
    }
}

// The IEC 60958 channel-status sampling-frequency code, in bits 4-7.
UCHAR ChannelStatusRate(ULONG Rate) {
    switch (Rate) {
        case 32000:
            return 0x30;
        case 44100:
            return 0x00;
        case 48000:
            return 0x20;
        case 64000:
            return 0xB0;
        case 88200:
            return 0x80;
        case 96000:
            return 0xA0;
        case 176400:
            return 0xC0;
        case 192000:
            return 0xE0;
        default:
            return 0x20;
    }
}

}  // namespace

const EngineRegisters *EngineOf(UCHAR Code) {
    switch (Code) {
        case kChannelCodeMultiPlayback:
            return &kEngines[0];
        case kChannelCodeSpdifPlayback:
            return &kEngines[1];
        case kChannelCodeFrontPlayback:
            return &kEngines[2];
        case kChannelCodeRecord1:
            return &kEngines[3];
        case kChannelCodeRecord2:
        case kChannelCodeRecord2Alt:
            return &kEngines[4];
        case kChannelCodeRecord3:
            return &kEngines[5];
        default:
            return NULL;
    }
}

bool IsCompressedTag(USHORT Tag) {
    return Tag == 0x0008 || Tag == 0x0092 || Tag == 0x0164 || Tag == 0x0241;
}

bool IsAsioFormat(const WAVEFORMATEX &Format) {
    return Format.wFormatTag == kFormatTagAsioStream;
}

CBusMasterChannel::CBusMasterChannel(PUNKNOWN UnknownOuter, CAdapterCommon *Adapter, HardwareChannelState *State,
                                     UCHAR Digital)
    : CHardwareChannelBase(UnknownOuter, Adapter), m_SharedState(State), m_Digital(Digital) {
    m_Startable = 1;
    m_StagingSize = kStagingBufferSize;
    InterlockedIncrement(&m_SharedState->References);
}

CBusMasterChannel::~CBusMasterChannel() {
    if (m_Unpacked != NULL) m_Unpacked->Release();
    m_Unpacked = NULL;
    if (m_Staging != NULL) ExFreePoolWithTag(m_Staging, kStagingBufferTag);
    m_Staging = NULL;
    if (InterlockedDecrement(&m_SharedState->References) == 0) ExFreePoolWithTag(m_SharedState, kChannelStateTag);
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Init() {
    PAGED_CODE();
    PPORTWAVECYCLIC port = AnalogWavePort();
    m_Staging = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, kStagingBufferSize, kStagingBufferTag));
    if (m_Staging == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    memset(m_Staging, 0, kStagingBufferSize);
    m_Unpacked = new (NonPagedPool, kUnpackedChannelTag) CSoftDmaChannel(NULL);
    if (m_Unpacked == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    m_Unpacked->AddRef();
    NTSTATUS ntStatus = m_Unpacked->Init(port);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    return CSoftDmaChannel::Init(port);
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Open(PWAVEFORMATEX Format, UCHAR Capture, UCHAR Digital, PVOID Parameter) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (InterlockedCompareExchange(&m_Open, 1, 0) != 0) return STATUS_UNSUCCESSFUL;
    AddRef();
    m_State = kChannelStopped;
    m_Capture = Capture;
    m_Digital = Digital;
    m_Format = *Format;
    if (m_Digital) {
        m_SharedState->DigitalChannelOpen = 1;
    } else if (Parameter != NULL) {
        const HardwareChannelCallback *record = static_cast<const HardwareChannelCallback *>(Parameter);
        m_Callback = record->Callback;
        m_CallbackContext = record->Context;
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Close() {
    PAGED_CODE();
    if (m_Open == 0) return STATUS_SUCCESS;
    Stop();
    InterlockedExchange(&m_Open, 0);
    if (IsAsioFormat(m_Format))
        InterlockedExchange(m_Capture ? &m_SharedState->AsioCaptureActive : &m_SharedState->AsioPlaybackActive, 0);
    if (m_Digital) m_SharedState->DigitalChannelOpen = 0;
    m_Callback = NULL;
    m_CallbackContext = NULL;
    // The reference Open took; the adapter's slot keeps the object alive.
    Release();
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::SetFormat(PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (m_State == kChannelRunning) return STATUS_UNSUCCESSFUL;
    m_ChannelCode = m_Capture ? m_Adapter->RecordChannelCode() : m_Adapter->PlaybackChannelCode();
    m_Format = *Format;
    if (IsAsioFormat(m_Format)) {
        m_AsioPosition = reinterpret_cast<AsioPositionRecord *>(CSoftDmaChannel::SystemAddress());
        if (m_AsioPosition != NULL) {
            const ULONG whole = CSoftDmaChannel::BufferSize();
            m_AsioPosition->BufferSize = whole > kAsioRecordBytes ? whole - kAsioRecordBytes : 0;
            m_AsioPosition->Position = 0;
        }
    }
    ProgramEngine();
    return STATUS_SUCCESS;
}

void CBusMasterChannel::ProgramEngine() {
    const ULONG rate = m_Format.nSamplesPerSec;
    const USHORT bits = m_Format.wBitsPerSample;
    const UCHAR e = bits == 24 ? 2 : bits == 32 ? 3 : 0;
    const UCHAR f = (bits == 24 || bits == 32) ? 2 : 0;
    const UCHAR h = RateIndex(rate);
    const UCHAR s = ChannelStatusRate(rate);
    const bool compressed = IsCompressedTag(m_Format.wFormatTag);

    switch (m_ChannelCode) {
        case kChannelCodeMultiPlayback:
            ProgramMultiChannel(e, f, h, s);
            break;
        case kChannelCodeSpdifPlayback:
            m_Adapter->WriteRegisterByte(kRegPlaybackWidth, bits == 24 ? 2 : f, 0x03);
            if (m_SharedState->MultichannelCompressedActive == 0) {
                m_Adapter->WriteRegisterByte(kRegSpdifOutRate, h, 0x07);
                m_Adapter->WriteRegisterByte(kRegSpdifChannelStatusFs, s, 0xF0);
            }
            break;
        case kChannelCodeFrontPlayback:
            // The front panel plays through the secondary AC'97 codec.
            m_Adapter->WriteCodecRegister(1, kAc97HeadphoneVolume, compressed ? 0x8000 : 0, 0x8000);
            m_Adapter->WriteCodecRegister(1, kAc97SpdifControl, compressed ? 2 : 0, 2);
            m_Adapter->WriteCodecRegister(1, kAc97PcmOutVolume, 0, 0x8000);
            m_Adapter->WriteCodecRegister(1, kAc97MasterVolume, 0, 0x8000);
            break;
        case kChannelCodeRecord1:
            ProgramRecord1(e, f, h);
            break;
        case kChannelCodeRecord2:
        case kChannelCodeRecord2Alt:
            ProgramRecord2(e, f, h);
            break;
        case kChannelCodeRecord3:
            m_Adapter->WriteRegisterByte(kRegRecordWidth, UCHAR(f << 4), 0x30);
            break;
        default:
            break;
    }
    if (!m_Capture && m_Adapter->HasHdmi()) SendControllerFormat();
}

void CBusMasterChannel::ProgramMultiChannel(UCHAR e, UCHAR f, UCHAR h, UCHAR s) {
    const BoardDescription &b = m_Adapter->Board();
    const ULONG rate = m_Format.nSamplesPerSec;
    const USHORT channels = m_Format.nChannels;
    const bool compressed = IsCompressedTag(m_Format.wFormatTag);
    const bool hdmi = m_Adapter->HdmiMode() != 0;

    m_Adapter->WriteRegisterByte(kRegMultiChannelPairs, UCHAR(channels / 2 - 1), 0x03);
    UCHAR routing;
    if (b.Variant4245)
        routing = (m_Adapter->JackSelect() == 1 || m_Adapter->SpeakerConfig() == 1) ? 0xE4
                  : channels <= 4                                                   ? 0x18
                                                                                    : 0x24;
    else
        routing = channels <= 4 ? 0xE4 : (compressed && !hdmi) ? 0xE4 : 0xD8;
    m_Adapter->WriteRegisterByte(kRegMultiRouting, routing, 0xFF);
    m_Adapter->WriteRegisterByte(kRegPlaybackWidth, UCHAR(f << 2), 0x0C);
    if (m_Adapter->SpdifOutputSelected() != 0 && m_SharedState->SpdifCompressedActive == 0) {
        m_Adapter->WriteRegisterByte(kRegSpdifChannelStatusFs, s, 0xF0);
        m_Adapter->WriteRegisterByte(kRegSpdifOutRate, h, 0x07);
    }
    UCHAR sleep = 0;
    if (compressed) sleep = (hdmi && m_Adapter->IsHdmiPresent() != 0) ? 0 : 15;
    m_Adapter->WriteRegisterByte(kRegOutputControl, sleep, 0x0F);
    for (ULONG j = 0; j < 4; ++j)
        if (m_Adapter->OutputCodec(j) != NULL) m_Adapter->OutputCodec(j)->SetFormat(&m_Format, 1);
    ULONG v = m_Adapter->OutputCodec(0) != NULL ? m_Adapter->OutputCodec(0)->GetClockCode(rate) : 0;
    if (compressed && hdmi) v = 16;
    m_Adapter->WriteRegisterByte(kRegDacFormat, UCHAR(v | ULONG(e) << 6 | h), 0xF7);
    if (b.Has(kBoardCapDacFormatBit3Clear)) m_Adapter->WriteRegisterByte(kRegDacFormat, 0, 0x08);
    if (b.Has(kBoardCapClockGenerator)) {
        UCHAR clock = 0, divider = 0;
        if (rate == 44100) {
            clock = 1;
            divider = 16;
        } else if (rate == 48000) {
            clock = 2;
            divider = 16;
        } else if (rate == 96000 || rate == 192000) {
            clock = 0x12;
            divider = 8;
        }
        if (divider != 0) {
            m_Adapter->WriteTwoWireByte(22, divider, 0x9C);
            m_Adapter->WriteRegisterByte(kRegRecord1Format, clock, 0x37);
        }
        if (b.Variant1796x4362) m_Adapter->WriteTwoWireByte(2, rate == 44100 ? 0x42 : 0xC1, 0x9C);
    }
    if (b.VariantGpioRelay) {
        m_Adapter->WriteSerialWord(0x0602, 0x01);
        m_Adapter->WriteSerialWord(0x0C03, 0x11);
    }
    if (b.Variant1796x4362) m_Adapter->WriteTwoWireByte(2, 0x10, kChipAddress4362);
}

void CBusMasterChannel::ProgramRecord1(UCHAR e, UCHAR f, UCHAR h) {
    const BoardDescription &b = m_Adapter->Board();
    const ULONG rate = m_Format.nSamplesPerSec;
    m_Adapter->WriteRegisterByte(kRegRecordWidth, f, 0x03);
    const ULONG o = m_Adapter->InputCodec() != NULL ? m_Adapter->InputCodec()->GetClockCode(rate) : 0;
    m_Adapter->WriteRegisterByte(kRegRecord1Format, UCHAR(ULONG(e) << 6 | o | h), 0xF7);
    if (b.VariantHdmiIcp) {
        m_Adapter->WriteTwoWireByte(22, 0x71, kChipAddressFrontEnd);
        m_Adapter->WriteTwoWireByte(24, rate < 96000 ? 0x22 : 0x2A, kChipAddressFrontEnd);
    } else if (b.VariantGpioRelay) {
        m_Adapter->WriteSerialWord(0x1671, 0x11);
        m_Adapter->WriteSerialWord(rate < 96000 ? 0x1822 : 0x182A, 0x11);
    } else if (m_Adapter->InputCodec() != NULL) {
        m_Adapter->InputCodec()->SetFormat(&m_Format, 1);
    }
}

void CBusMasterChannel::ProgramRecord2(UCHAR e, UCHAR f, UCHAR h) {
    const BoardDescription &b = m_Adapter->Board();
    const ULONG rate = m_Format.nSamplesPerSec;
    m_Adapter->WriteRegisterByte(kRegRecordWidth, UCHAR(f << 2), 0x0C);
    const ULONG o = m_Adapter->InputCodec() != NULL ? m_Adapter->InputCodec()->GetClockCode(rate) : 0;
    m_Adapter->WriteRegisterByte(kRegRecord2Format, UCHAR(o | ULONG(e) << 6 | h), 0xF7);
    const UCHAR step = rate <= 54000 ? 0 : rate <= 108000 ? 1 : 2;
    if (b.Has(kBoardCapAdcSpeedOnGpioHigh))
        m_Adapter->WriteRegisterByte(kRegGpioData, UCHAR(step << 2), 0x0C);
    else
        m_Adapter->WriteRegisterByte(kRegGpioData, step, 0x03);
}

void CBusMasterChannel::SendControllerFormat() {
    ULONG type = 0;
    if (IsCompressedTag(m_Format.wFormatTag))
        type = m_Format.nSamplesPerSec <= 48000 ? 1 : (2 | (m_Format.nChannels > 2 ? 1 : 0));
    const ULONG hdmiOff = m_Adapter->HdmiMode() == 0 ? 1 : 0;
    if (m_Adapter->IsControllerLinkStarted() && g_HardwareChannelServices.SendFormatCommand != NULL)
        g_HardwareChannelServices.SendFormatCommand(m_Adapter, type, m_Format.nChannels, m_Format.nSamplesPerSec,
                                                    m_Format.wBitsPerSample, hdmiOff);
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Start() {
    if (m_State == kChannelRunning) return STATUS_SUCCESS;
    if (m_State != kChannelStopped || m_Startable == 0) return STATUS_UNSUCCESSFUL;
    const EngineRegisters *engine = EngineOf(m_ChannelCode);
    if (engine == NULL) return STATUS_UNSUCCESSFUL;
    const bool compressed = IsCompressedTag(m_Format.wFormatTag);
    const bool hdmi = m_Adapter->HdmiMode() != 0;

    PVOID buffer = SystemAddress();
    const ULONG size = BufferSize();
    if (buffer != NULL) memset(buffer, 0, size);
    if (!m_Capture && m_Adapter->HasHdmi()) {
        UCHAR spdifOut = 0;
        m_Adapter->ReadRegisterByte(kRegSpdifOutControl, &spdifOut);
        m_SharedState->SavedSpdifOutBit = spdifOut & 0x02;
        if (hdmi) m_Adapter->WriteRegisterByte(kRegSpdifOutControl, 0, 0x02);
    }
    m_StagingFill = 0;
    memset(m_Staging, 0, m_StagingSize);

    ULONG engineBytes;
    ULONG address;
    if (Unpacks()) {
        engineBytes = (size / 3) * 4;
        // A packed buffer above three quarters of the largest one has no room to unpack into.
        NTSTATUS ntStatus = m_Unpacked->AllocateBuffer(engineBytes, NULL);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
        address = m_Unpacked->PhysicalAddress().LowPart;
    } else {
        engineBytes = size;
        address = PhysicalAddress().LowPart;
    }
    const ULONG sizeValue = engineBytes / 4 - 1;
    ULONG periodValue = engineBytes / 8 - 1;
    if (IsAsioFormat(m_Format)) {
        periodValue = ULONG(m_Format.nBlockAlign) * m_Format.nSamplesPerSec / 8000 - 1;
        m_SharedState->DmaWorkCounter = 0;
        ResetInterruptCounters(m_Adapter);
    }
    m_PositionRegister = engine->Address;

    switch (m_ChannelCode) {
        case kChannelCodeRecord3:
            m_Adapter->WriteRegisterByte(kRegRecordControl, 0, 0x20);
            break;
        case kChannelCodeRecord2:
            m_Adapter->WriteRegisterByte(kRegRecordControl, 0, 0x10);
            break;
        case kChannelCodeRecord1:
            m_Adapter->WriteRegisterByte(kRegRecordControl, 0, 0x08);
            break;
        case kChannelCodeSpdifPlayback:
            if (m_Adapter->OsLevel() == 1 || compressed) {
                InterlockedExchange(&m_SharedState->SpdifCompressedActive, 1);
                UpdateOutputEnableBits(m_Adapter);
                m_Adapter->WriteRegisterByte(kRegSpdifNonAudio1, compressed ? 0x02 : 0, 0x02);
                m_Adapter->WriteRegisterByte(kRegSpdifNonAudio2, compressed ? 0x01 : 0, 0x01);
            }
            break;
        case kChannelCodeMultiPlayback:
            m_Adapter->WriteRegisterByte(kRegOutputControl, 0, 0x10);
            UpdateOutputEnableBits(m_Adapter);
            if (m_SharedState->SpdifCompressedActive == 0) {
                if (compressed) {
                    InterlockedExchange(&m_SharedState->MultichannelCompressedActive, 1);
                    if (hdmi) InterlockedExchange(&m_SharedState->SpdifCompressedActive, 1);
                }
                m_Adapter->WriteRegisterByte(kRegSpdifNonAudio1, compressed ? 0x02 : 0, 0x02);
                m_Adapter->WriteRegisterByte(kRegSpdifNonAudio2, compressed ? 0x01 : 0, 0x01);
            }
            break;
        default:
            break;
    }
    m_Adapter->WriteRegisterDword(engine->Address, address);
    if (engine->DwordCounts) {
        m_Adapter->WriteRegisterDword(engine->Size, sizeValue);
        m_Adapter->WriteRegisterDword(engine->Period, periodValue);
    } else {
        m_Adapter->WriteRegisterWord(engine->Size, USHORT(sizeValue), 0xFFFF);
        m_Adapter->WriteRegisterWord(engine->Period, USHORT(periodValue), 0xFFFF);
    }

    if (IsAsioFormat(m_Format) && (m_SharedState->AsioPlaybackActive != 0 || m_SharedState->AsioCaptureActive != 0))
        m_Adapter->WriteRegisterByte(kRegIrqMask, engine->Bit, engine->Bit);
    m_SharedState->DmaTimestamp = 0;
    m_State = kChannelRunning;
    m_Adapter->WriteRegisterByte(kRegDmaStart, engine->Bit, engine->Bit);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Stop() {
    if (m_State == kChannelStopped) return STATUS_SUCCESS;
    const EngineRegisters *engine = EngineOf(m_ChannelCode);
    const bool compressed = IsCompressedTag(m_Format.wFormatTag);
    if (engine != NULL) {
        m_Adapter->WriteRegisterByte(kRegDmaStart, 0, engine->Bit);
        if (IsAsioFormat(m_Format) && m_SharedState->AsioPlaybackActive == 0 && m_SharedState->AsioCaptureActive == 0)
            m_Adapter->WriteRegisterByte(kRegIrqMask, 0, engine->Bit);
        m_Adapter->WriteRegisterByte(kRegDmaReset, engine->Bit, engine->Bit);
        m_Adapter->WriteRegisterByte(kRegDmaReset, 0, engine->Bit);
    }
    m_State = kChannelStopped;
    if (m_ChannelCode == kChannelCodeSpdifPlayback) {
        InterlockedExchange(&m_SharedState->SpdifCompressedActive, 0);
        if (m_Adapter->OsLevel() == 1) UpdateOutputEnableBits(m_Adapter);
        if (compressed && m_SharedState->MultichannelCompressedActive == 0) {
            m_Adapter->WriteRegisterByte(kRegSpdifNonAudio1, 0, 0x02);
            m_Adapter->WriteRegisterByte(kRegSpdifNonAudio2, 0, 0x01);
        }
    } else if (m_ChannelCode == kChannelCodeMultiPlayback) {
        UpdateOutputEnableBits(m_Adapter);
    }
    if (!m_Capture && m_Adapter->HasHdmi())
        m_Adapter->WriteRegisterByte(kRegSpdifOutControl, m_SharedState->SavedSpdifOutBit, 0x02);
    if (m_ChannelCode == kChannelCodeMultiPlayback) {
        InterlockedExchange(&m_SharedState->MultichannelCompressedActive, 0);
        if (m_Adapter->HdmiMode() != 0 && compressed) InterlockedExchange(&m_SharedState->SpdifCompressedActive, 0);
    }
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL: stream position and timer ticks.
STDMETHODIMP_(ULONG) CBusMasterChannel::GetPosition() {
    if (m_State != kChannelRunning) return 0;
    const ULONG current =
        READ_PORT_ULONG(reinterpret_cast<PULONG>(ULONG_PTR(m_Adapter->IoBase() + m_PositionRegister)));
    ULONG position;
    if (Unpacks())
        position = ((current - m_Unpacked->PhysicalAddress().LowPart) >> 2) * 3;
    else
        position = current - PhysicalAddress().LowPart;
    if (IsAsioFormat(m_Format) && m_AsioPosition != NULL) {
        const ULONG block = m_Format.nBlockAlign != 0 ? m_Format.nBlockAlign : 1;
        m_AsioPosition->Position = position - position % block;
        m_LastPosition = m_AsioPosition->Position;
    }
    return position;
}

// ---- IDmaChannel as the stream sees it: the ASIO ring starts behind its 8-byte head ----

STDMETHODIMP_(ULONG) CBusMasterChannel::BufferSize() {
    const ULONG size = CSoftDmaChannel::BufferSize();
    if (!IsAsioFormat(m_Format)) return size;
    return size > kAsioRecordBytes ? size - kAsioRecordBytes : 0;
}

STDMETHODIMP_(PVOID) CBusMasterChannel::SystemAddress() {
    PUCHAR address = static_cast<PUCHAR>(CSoftDmaChannel::SystemAddress());
    if (address != NULL && IsAsioFormat(m_Format)) address += kAsioRecordBytes;
    return address;
}

STDMETHODIMP_(PHYSICAL_ADDRESS) CBusMasterChannel::PhysicalAddress() {
    PHYSICAL_ADDRESS address = CSoftDmaChannel::PhysicalAddress();
    if (address.QuadPart != 0 && IsAsioFormat(m_Format)) address.QuadPart += kAsioRecordBytes;
    return address;
}

bool CBusMasterChannel::CopyToOffset(ULONG Offset, PVOID Source, ULONG ByteCount) {
    PUCHAR base = static_cast<PUCHAR>(SystemAddress());
    const ULONG size = BufferSize();
    if (base == NULL || Offset > size || ByteCount > size - Offset) return false;
    CopyTo(base + Offset, Source, ByteCount);
    return true;
}

bool CBusMasterChannel::CopyFromOffset(PVOID Destination, ULONG Offset, ULONG ByteCount) {
    PUCHAR base = static_cast<PUCHAR>(SystemAddress());
    const ULONG size = BufferSize();
    if (base == NULL || Offset > size || ByteCount > size - Offset) return false;
    CopyFrom(Destination, base + Offset, ByteCount);
    return true;
}

// DISPATCH_LEVEL: the stream's copy into the buffer the engine plays.
STDMETHODIMP_(void) CBusMasterChannel::CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (Destination == NULL || Source == NULL) return;
    CSoftDmaChannel::CopyTo(Destination, Source, ByteCount);
    if (!Unpacks()) return;
    PUCHAR base = static_cast<PUCHAR>(SystemAddress());
    const PUCHAR destination = static_cast<PUCHAR>(Destination);
    if (base == NULL || destination < base || ULONG_PTR(destination - base) >= BufferSize()) return;
    ExpandPacked(ULONG(destination - base), static_cast<const UCHAR *>(Source), ByteCount);
}

// Appends the packed bytes just copied to Offset of the packed buffer to the staging
// buffer and writes every whole block into the unpacked buffer as 32-bit containers {0, b0, b1, b2}.
// The staging buffer is filled at most to its size and the packed and unpacked positions wrap at
// their buffer ends, so a block split by the end of the ring lands where the engine reads it.
void CBusMasterChannel::ExpandPacked(ULONG Offset, const UCHAR *Source, ULONG ByteCount) {
    const ULONG block = m_Format.nBlockAlign;
    const ULONG packedSize = BufferSize();
    const ULONG unpackedSize = m_Unpacked->BufferSize();
    PUCHAR out = static_cast<PUCHAR>(m_Unpacked->SystemAddress());
    if (block == 0 || block % 3 != 0 || block > m_StagingSize || packedSize < 3 || out == NULL) return;
    const ULONG packedSamples = packedSize / 3;

    ULONG position = Offset;
    ULONG remaining = ByteCount;
    while (remaining != 0) {
        const ULONG chunk = remaining < m_StagingSize - m_StagingFill ? remaining : m_StagingSize - m_StagingFill;
        memcpy(m_Staging + m_StagingFill, Source, chunk);
        const ULONG total = m_StagingFill + chunk;
        const ULONG whole = total - total % block;
        // staging[0] sits this far into the packed ring.
        ULONG sample = ((position + packedSize - m_StagingFill % packedSize) % packedSize) / 3;
        for (ULONG i = 0; i < whole; i += 3) {
            if (sample >= packedSamples) sample = 0;
            const ULONG at = sample * 4;
            if (at + 4 <= unpackedSize) {
                out[at] = 0;
                out[at + 1] = m_Staging[i];
                out[at + 2] = m_Staging[i + 1];
                out[at + 3] = m_Staging[i + 2];
            }
            ++sample;
        }
        memmove(m_Staging, m_Staging + whole, total - whole);
        m_StagingFill = total - whole;
        position = ULONG((ULONGLONG(position) + chunk) % packedSize);
        Source += chunk;
        remaining -= chunk;
    }
}

// DISPATCH_LEVEL: the stream's copy out of the captured buffer.
STDMETHODIMP_(void) CBusMasterChannel::CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (Destination == NULL || Source == NULL) return;
    // Zeros while the record anti-pop delay runs, not for as long as the board has the delay.
    if (m_Adapter->IsRecordAntiPopRunning()) {
        memset(Destination, 0, ByteCount);
        return;
    }
    PUCHAR base = static_cast<PUCHAR>(SystemAddress());
    const PUCHAR source = static_cast<PUCHAR>(Source);
    if (m_Capture && Unpacks() && base != NULL && source >= base && ULONG_PTR(source - base) < BufferSize()) {
        PackRecorded(ULONG(source - base), static_cast<PUCHAR>(Destination), ByteCount);
        return;
    }
    CSoftDmaChannel::CopyFrom(Destination, Source, ByteCount);
}

// A 24-bit capture: the engine wrote 32-bit containers {x, b0, b1, b2} into the unpacked buffer;
// the stream reads packed bytes at Offset of the buffer it sees, wrapping at its end.
void CBusMasterChannel::PackRecorded(ULONG Offset, PUCHAR Destination, ULONG ByteCount) {
    const ULONG packedSize = BufferSize();
    const ULONG unpackedSize = m_Unpacked->BufferSize();
    const PUCHAR in = static_cast<PUCHAR>(m_Unpacked->SystemAddress());
    ULONG position = Offset;
    for (ULONG i = 0; i < ByteCount; ++i) {
        const ULONG at = (position / 3) * 4 + 1 + position % 3;
        Destination[i] = in != NULL && at < unpackedSize ? in[at] : 0;
        if (++position == packedSize) position = 0;
    }
}

NTSTATUS CBusMasterChannel::NotifyFormatChange(PWAVEFORMATEX Format) {
    if (m_Callback == NULL || Format == NULL) return STATUS_UNSUCCESSFUL;
    if (m_SharedState->RecordChannelChanged == 0 && Format->nSamplesPerSec == m_Format.nSamplesPerSec &&
        Format->wBitsPerSample == m_Format.wBitsPerSample && Format->nChannels == m_Format.nChannels)
        return STATUS_UNSUCCESSFUL;
    return m_Callback(m_CallbackContext, Format);
}
