// CBusMasterChannel: a channel that owns one of the controller's DMA engines. It programs the
// engine's format and buffer registers, starts and stops it and reads its position; 24-bit
// streams are expanded into a second buffer of 32-bit containers that the engine reads.
#include <string.h>

#include "adapter_components.h"
#include "card_registers.h"
#include "device_extension.h"
#include "hardware_channel_objects.h"

namespace {


const EngineRegisters kEngines[] = {
    {kRegMultiPlayBase, kRegMultiPlaySize, kRegMultiPlayPeriod, TRUE, kEngineMultiPlay},  // code 0
    {kRegSpdifPlayBase, kRegSpdifPlaySize, kRegSpdifPlayPeriod, FALSE, kEngineSpdifPlay},  // code 1
    {kRegFrontPlayBase, kRegFrontPlaySize, kRegFrontPlayPeriod, FALSE, kEngineFrontPlay},  // code 3
    {kRegRecord1Base, kRegRecord1Size, kRegRecord1Period, FALSE, kEngineRecord1},          // code 4
    {kRegRecord2Base, kRegRecord2Size, kRegRecord2Period, FALSE, kEngineRecord2},          // codes 6, 7
    {kRegRecord3Base, kRegRecord3Size, kRegRecord3Period, FALSE, kEngineRecord3},          // code 8
};

UCHAR RateIndex(ULONG Rate) {
    switch (Rate) {
    case 32000: return 0;
    case 44100: return 1;
    case 48000: return 2;
    case 64000: return 3;
    case 88200: return 4;
    case 96000: return 5;
    case 176400: return 6;
    case 192000: return 7;
    default: return 2;
    }
}

// The IEC 60958 channel-status sampling-frequency code, in bits 4-7.
UCHAR ChannelStatusRate(ULONG Rate) {
    switch (Rate) {
    case 32000: return 0x30;
    case 44100: return 0x00;
    case 48000: return 0x20;
    case 64000: return 0xB0;
    case 88200: return 0x80;
    case 96000: return 0xA0;
    case 176400: return 0xC0;
    case 192000: return 0xE0;
    default: return 0x20;
    }
}

}  // namespace

const EngineRegisters *EngineOf(UCHAR Code) {
    switch (Code) {
    case kChannelCodeMultiPlayback: return &kEngines[0];
    case kChannelCodeSpdifPlayback: return &kEngines[1];
    case kChannelCodeFrontPlayback: return &kEngines[2];
    case kChannelCodeRecord1: return &kEngines[3];
    case kChannelCodeRecord2:
    case kChannelCodeRecord2Alt: return &kEngines[4];
    case kChannelCodeRecord3: return &kEngines[5];
    default: return NULL;
    }
}

bool IsCompressedTag(USHORT Tag) { return Tag == 0x0008 || Tag == 0x0092 || Tag == 0x0164 || Tag == 0x0241; }

bool IsAsioFormat(const WAVEFORMATEX &Format) { return Format.wFormatTag == kFormatTagAsioStream; }

CBusMasterChannel::CBusMasterChannel(PUNKNOWN UnknownOuter, CAdapterCommon *Adapter, HardwareChannelState *State,
                                     UCHAR Digital)
    : CHardwareChannelBase(UnknownOuter, Adapter), state_(State), digital(Digital) {
    startable = 1;
    stagingSize = kStagingBufferSize;
    InterlockedIncrement(&state_->references);
}

CBusMasterChannel::~CBusMasterChannel() {
    if (unpacked != NULL) unpacked->Release();
    unpacked = NULL;
    if (staging != NULL) ExFreePoolWithTag(staging, kStagingBufferTag);
    staging = NULL;
    if (InterlockedDecrement(&state_->references) == 0) ExFreePoolWithTag(state_, kChannelStateTag);
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Init() {
    PAGED_CODE();
    PPORTWAVECYCLIC port = AnalogWavePort();
    staging = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, kStagingBufferSize, kStagingBufferTag));
    if (staging == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    memset(staging, 0, kStagingBufferSize);
    unpacked = new (NonPagedPool, kUnpackedChannelTag) CSoftDmaChannel(NULL);
    if (unpacked == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    unpacked->AddRef();
    NTSTATUS ntStatus = unpacked->Init(port);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    return CSoftDmaChannel::Init(port);
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Open(PWAVEFORMATEX Format, UCHAR Capture, UCHAR Digital, PVOID Parameter) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (InterlockedCompareExchange(&open, 1, 0) != 0) return STATUS_UNSUCCESSFUL;
    AddRef();
    state = kChannelStopped;
    capture = Capture;
    digital = Digital;
    format = *Format;
    if (digital) {
        state_->digitalChannelOpen = 1;
    } else if (Parameter != NULL) {
        const HardwareChannelCallback *record = static_cast<const HardwareChannelCallback *>(Parameter);
        callback = record->callback;
        callbackContext = record->context;
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Close() {
    PAGED_CODE();
    if (open == 0) return STATUS_SUCCESS;
    Stop();
    InterlockedExchange(&open, 0);
    if (IsAsioFormat(format))
        InterlockedExchange(capture ? &state_->asioCaptureActive : &state_->asioPlaybackActive, 0);
    if (digital) state_->digitalChannelOpen = 0;
    callback = NULL;
    callbackContext = NULL;
    // The reference Open took; the adapter's slot keeps the object alive.
    Release();
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Reserved5() { return STATUS_NOT_IMPLEMENTED; }
STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Reserved6() { return STATUS_NOT_IMPLEMENTED; }
STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Reserved7() { return STATUS_NOT_IMPLEMENTED; }
STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Reserved9() { return STATUS_NOT_IMPLEMENTED; }

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::SetFormat(PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (state == kChannelRunning) return STATUS_UNSUCCESSFUL;
    channelCode = capture ? adapter->recordChannelCode : adapter->playbackChannelCode;
    format = *Format;
    if (IsAsioFormat(format)) {
        asioPosition = reinterpret_cast<AsioPositionRecord *>(CSoftDmaChannel::SystemAddress());
        if (asioPosition != NULL) {
            const ULONG whole = CSoftDmaChannel::BufferSize();
            asioPosition->bufferSize = whole > kAsioRecordBytes ? whole - kAsioRecordBytes : 0;
            asioPosition->position = 0;
        }
    }
    ProgramEngine();
    return STATUS_SUCCESS;
}

void CBusMasterChannel::ProgramEngine() {
    const ULONG rate = format.nSamplesPerSec;
    const USHORT bits = format.wBitsPerSample;
    const UCHAR e = bits == 24 ? 2 : bits == 32 ? 3 : 0;
    const UCHAR f = (bits == 24 || bits == 32) ? 2 : 0;
    const UCHAR h = RateIndex(rate);
    const UCHAR s = ChannelStatusRate(rate);
    const bool compressed = IsCompressedTag(format.wFormatTag);

    switch (channelCode) {
    case kChannelCodeMultiPlayback:
        ProgramMultiChannel(e, f, h, s);
        break;
    case kChannelCodeSpdifPlayback:
        adapter->WriteRegisterByte(kRegPlaybackWidth, bits == 24 ? 2 : f, 0x03);
        if (state_->multichannelCompressedActive == 0) {
            adapter->WriteRegisterByte(kRegSpdifOutRate, h, 0x07);
            adapter->WriteRegisterByte(kRegSpdifChannelStatusFs, s, 0xF0);
        }
        break;
    case kChannelCodeFrontPlayback:
        // The front panel plays through the secondary AC'97 codec.
        adapter->WriteCodecRegister(1, 0x04, compressed ? 0x8000 : 0, 0x8000);
        adapter->WriteCodecRegister(1, 0x3A, compressed ? 2 : 0, 2);
        adapter->WriteCodecRegister(1, 0x18, 0, 0x8000);
        adapter->WriteCodecRegister(1, 0x02, 0, 0x8000);
        break;
    case kChannelCodeRecord1:
        ProgramRecord1(e, f, h);
        break;
    case kChannelCodeRecord2:
    case kChannelCodeRecord2Alt:
        ProgramRecord2(e, f, h);
        break;
    case kChannelCodeRecord3:
        adapter->WriteRegisterByte(kRegRecordWidth, UCHAR(f << 4), 0x30);
        break;
    default:
        break;
    }
    if (!capture && adapter->hdmiSupport) SendControllerFormat();
}

void CBusMasterChannel::ProgramMultiChannel(UCHAR e, UCHAR f, UCHAR h, UCHAR s) {
    const BoardDescription &b = adapter->board;
    const ULONG rate = format.nSamplesPerSec;
    const USHORT channels = format.nChannels;
    const bool compressed = IsCompressedTag(format.wFormatTag);
    const bool hdmi = adapter->hdmiMode != 0;

    adapter->WriteRegisterByte(kRegMultiChannelPairs, UCHAR(channels / 2 - 1), 0x03);
    UCHAR routing;
    if (b.Variant4245)
        routing = (adapter->jackSelect == 1 || adapter->speakerConfig == 1) ? 0xE4 : channels <= 4 ? 0x18 : 0x24;
    else
        routing = channels <= 4 ? 0xE4 : (compressed && !hdmi) ? 0xE4 : 0xD8;
    adapter->WriteRegisterByte(kRegMultiRouting, routing, 0xFF);
    adapter->WriteRegisterByte(kRegPlaybackWidth, UCHAR(f << 2), 0x0C);
    if (state_->spdifOutput != 0 && state_->spdifCompressedActive == 0) {
        adapter->WriteRegisterByte(kRegSpdifChannelStatusFs, s, 0xF0);
        adapter->WriteRegisterByte(kRegSpdifOutRate, h, 0x07);
    }
    UCHAR sleep = 0;
    if (compressed) sleep = (hdmi && adapter->hdmiPresent != 0) ? 0 : 15;
    adapter->WriteRegisterByte(kRegOutputControl, sleep, 0x0F);
    for (ULONG j = 0; j < 4; ++j)
        if (adapter->outputCodecs[j] != NULL) adapter->outputCodecs[j]->SetFormat(&format, 1);
    ULONG v = adapter->outputCodecs[0] != NULL ? adapter->outputCodecs[0]->GetClockCode(rate) : 0;
    if (compressed && hdmi) v = 16;
    adapter->WriteRegisterByte(kRegDacFormat, UCHAR(v | ULONG(e) << 6 | h), 0xF7);
    if (b.Has(BoardCapDacFormatBit3Clear)) adapter->WriteRegisterByte(kRegDacFormat, 0, 0x08);
    if (b.Has(BoardCapClockGenerator)) {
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
            adapter->WriteTwoWireByte(22, divider, 0x9C);
            adapter->WriteRegisterByte(kRegRecord1Format, clock, 0x37);
        }
        if (b.Variant1796x4362) adapter->WriteTwoWireByte(2, rate == 44100 ? 0x42 : 0xC1, 0x9C);
    }
    if (b.VariantGpioRelay) {
        adapter->WriteSerialWord(0x0602, 0x01);
        adapter->WriteSerialWord(0x0C03, 0x11);
    }
    if (b.Variant1796x4362) adapter->WriteTwoWireByte(2, 0x10, 0x30);
}

void CBusMasterChannel::ProgramRecord1(UCHAR e, UCHAR f, UCHAR h) {
    const BoardDescription &b = adapter->board;
    const ULONG rate = format.nSamplesPerSec;
    adapter->WriteRegisterByte(kRegRecordWidth, f, 0x03);
    const ULONG o = adapter->inputCodec != NULL ? adapter->inputCodec->GetClockCode(rate) : 0;
    adapter->WriteRegisterByte(kRegRecord1Format, UCHAR(ULONG(e) << 6 | o | h), 0xF7);
    if (b.VariantHdmiIcp) {
        adapter->WriteTwoWireByte(22, 0x71, 0x34);
        adapter->WriteTwoWireByte(24, rate < 96000 ? 0x22 : 0x2A, 0x34);
    } else if (b.VariantGpioRelay) {
        adapter->WriteSerialWord(0x1671, 0x11);
        adapter->WriteSerialWord(rate < 96000 ? 0x1822 : 0x182A, 0x11);
    } else if (adapter->inputCodec != NULL) {
        adapter->inputCodec->SetFormat(&format, 1);
    }
}

void CBusMasterChannel::ProgramRecord2(UCHAR e, UCHAR f, UCHAR h) {
    const BoardDescription &b = adapter->board;
    const ULONG rate = format.nSamplesPerSec;
    adapter->WriteRegisterByte(kRegRecordWidth, UCHAR(f << 2), 0x0C);
    const ULONG o = adapter->inputCodec != NULL ? adapter->inputCodec->GetClockCode(rate) : 0;
    adapter->WriteRegisterByte(kRegRecord2Format, UCHAR(o | ULONG(e) << 6 | h), 0xF7);
    const UCHAR step = rate <= 54000 ? 0 : rate <= 108000 ? 1 : 2;
    if (b.Has(BoardCapAdcSpeedOnGpioHigh))
        adapter->WriteRegisterByte(kRegGpioData, UCHAR(step << 2), 0x0C);
    else
        adapter->WriteRegisterByte(kRegGpioData, step, 0x03);
}

void CBusMasterChannel::SendControllerFormat() {
    ULONG type = 0;
    if (IsCompressedTag(format.wFormatTag))
        type = format.nSamplesPerSec <= 48000 ? 1 : (2 | (format.nChannels > 2 ? 1 : 0));
    const ULONG hdmiOff = adapter->hdmiMode == 0 ? 1 : 0;
    if (adapter->controllerLinkStarted && g_HardwareChannelServices.SendFormatCommand != NULL)
        g_HardwareChannelServices.SendFormatCommand(adapter, type, format.nChannels, format.nSamplesPerSec,
                                                    format.wBitsPerSample, hdmiOff);
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Start() {
    if (state == kChannelRunning) return STATUS_SUCCESS;
    if (state != kChannelStopped || startable == 0) return STATUS_UNSUCCESSFUL;
    const EngineRegisters *engine = EngineOf(channelCode);
    if (engine == NULL) return STATUS_UNSUCCESSFUL;
    const bool compressed = IsCompressedTag(format.wFormatTag);
    const bool hdmi = adapter->hdmiMode != 0;

    PVOID buffer = SystemAddress();
    const ULONG size = BufferSize();
    if (buffer != NULL) memset(buffer, 0, size);
    if (!capture && adapter->hdmiSupport) {
        UCHAR spdifOut = 0;
        adapter->ReadRegisterByte(kRegSpdifOutControl, &spdifOut);
        state_->savedSpdifOutBit = spdifOut & 0x02;
        if (hdmi) adapter->WriteRegisterByte(kRegSpdifOutControl, 0, 0x02);
    }
    stagingFill = 0;
    memset(staging, 0, stagingSize);

    ULONG engineBytes;
    ULONG address;
    if (Unpacks()) {
        engineBytes = (size / 3) * 4;
        // A packed buffer above three quarters of the largest one has no room to unpack into.
        NTSTATUS ntStatus = unpacked->AllocateBuffer(engineBytes, NULL);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
        address = unpacked->PhysicalAddress().LowPart;
    } else {
        engineBytes = size;
        address = PhysicalAddress().LowPart;
    }
    const ULONG sizeValue = engineBytes / 4 - 1;
    ULONG periodValue = engineBytes / 8 - 1;
    if (IsAsioFormat(format)) {
        periodValue = ULONG(format.nBlockAlign) * format.nSamplesPerSec / 8000 - 1;
        state_->dmaWorkCounter = 0;
        for (ULONG i = 0; i < 6; ++i) adapter->interruptCounters[i] = 0;
    }
    positionRegister = engine->address;

    switch (channelCode) {
    case kChannelCodeRecord3: adapter->WriteRegisterByte(kRegRecordControl, 0, 0x20); break;
    case kChannelCodeRecord2: adapter->WriteRegisterByte(kRegRecordControl, 0, 0x10); break;
    case kChannelCodeRecord1: adapter->WriteRegisterByte(kRegRecordControl, 0, 0x08); break;
    case kChannelCodeSpdifPlayback:
        if (adapter->osLevel == 1 || compressed) {
            InterlockedExchange(&state_->spdifCompressedActive, 1);
            UpdateOutputEnableBits(adapter);
            adapter->WriteRegisterByte(kRegSpdifNonAudio1, compressed ? 0x02 : 0, 0x02);
            adapter->WriteRegisterByte(kRegSpdifNonAudio2, compressed ? 0x01 : 0, 0x01);
        }
        break;
    case kChannelCodeMultiPlayback:
        adapter->WriteRegisterByte(kRegOutputControl, 0, 0x10);
        UpdateOutputEnableBits(adapter);
        if (state_->spdifCompressedActive == 0) {
            if (compressed) {
                InterlockedExchange(&state_->multichannelCompressedActive, 1);
                if (hdmi) InterlockedExchange(&state_->spdifCompressedActive, 1);
            }
            adapter->WriteRegisterByte(kRegSpdifNonAudio1, compressed ? 0x02 : 0, 0x02);
            adapter->WriteRegisterByte(kRegSpdifNonAudio2, compressed ? 0x01 : 0, 0x01);
        }
        break;
    default:
        break;
    }
    adapter->WriteRegisterDword(engine->address, address);
    if (engine->dwordCounts) {
        adapter->WriteRegisterDword(engine->size, sizeValue);
        adapter->WriteRegisterDword(engine->period, periodValue);
    } else {
        adapter->WriteRegisterWord(engine->size, USHORT(sizeValue), 0xFFFF);
        adapter->WriteRegisterWord(engine->period, USHORT(periodValue), 0xFFFF);
    }

    if (IsAsioFormat(format) && (state_->asioPlaybackActive != 0 || state_->asioCaptureActive != 0))
        adapter->WriteRegisterByte(kRegIrqMask, engine->bit, engine->bit);
    state_->dmaTimestamp = 0;
    state = kChannelRunning;
    adapter->WriteRegisterByte(kRegDmaStart, engine->bit, engine->bit);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CBusMasterChannel::Stop() {
    if (state == kChannelStopped) return STATUS_SUCCESS;
    const EngineRegisters *engine = EngineOf(channelCode);
    const bool compressed = IsCompressedTag(format.wFormatTag);
    if (engine != NULL) {
        adapter->WriteRegisterByte(kRegDmaStart, 0, engine->bit);
        if (IsAsioFormat(format) && state_->asioPlaybackActive == 0 && state_->asioCaptureActive == 0)
            adapter->WriteRegisterByte(kRegIrqMask, 0, engine->bit);
        adapter->WriteRegisterByte(kRegDmaReset, engine->bit, engine->bit);
        adapter->WriteRegisterByte(kRegDmaReset, 0, engine->bit);
    }
    state = kChannelStopped;
    if (channelCode == kChannelCodeSpdifPlayback) {
        InterlockedExchange(&state_->spdifCompressedActive, 0);
        if (adapter->osLevel == 1) UpdateOutputEnableBits(adapter);
        if (compressed && state_->multichannelCompressedActive == 0) {
            adapter->WriteRegisterByte(kRegSpdifNonAudio1, 0, 0x02);
            adapter->WriteRegisterByte(kRegSpdifNonAudio2, 0, 0x01);
        }
    } else if (channelCode == kChannelCodeMultiPlayback) {
        UpdateOutputEnableBits(adapter);
    }
    if (!capture && adapter->hdmiSupport) adapter->WriteRegisterByte(kRegSpdifOutControl, state_->savedSpdifOutBit, 0x02);
    if (channelCode == kChannelCodeMultiPlayback) {
        InterlockedExchange(&state_->multichannelCompressedActive, 0);
        if (adapter->hdmiMode != 0 && compressed) InterlockedExchange(&state_->spdifCompressedActive, 0);
    }
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL: stream position and timer ticks.
STDMETHODIMP_(ULONG) CBusMasterChannel::GetPosition() {
    if (state != kChannelRunning) return 0;
    const ULONG current = READ_PORT_ULONG(reinterpret_cast<PULONG>(ULONG_PTR(adapter->ioBase + positionRegister)));
    ULONG position;
    if (Unpacks())
        position = ((current - unpacked->PhysicalAddress().LowPart) >> 2) * 3;
    else
        position = current - PhysicalAddress().LowPart;
    if (IsAsioFormat(format) && asioPosition != NULL) {
        const ULONG block = format.nBlockAlign != 0 ? format.nBlockAlign : 1;
        asioPosition->position = position - position % block;
        lastPosition = asioPosition->position;
    }
    return position;
}

// ---- IDmaChannel as the stream sees it: the ASIO ring starts behind its 8-byte head ----

STDMETHODIMP_(ULONG) CBusMasterChannel::BufferSize() {
    const ULONG size = CSoftDmaChannel::BufferSize();
    if (!IsAsioFormat(format)) return size;
    return size > kAsioRecordBytes ? size - kAsioRecordBytes : 0;
}

STDMETHODIMP_(PVOID) CBusMasterChannel::SystemAddress() {
    PUCHAR address = static_cast<PUCHAR>(CSoftDmaChannel::SystemAddress());
    if (address != NULL && IsAsioFormat(format)) address += kAsioRecordBytes;
    return address;
}

STDMETHODIMP_(PHYSICAL_ADDRESS) CBusMasterChannel::PhysicalAddress() {
    PHYSICAL_ADDRESS address = CSoftDmaChannel::PhysicalAddress();
    if (address.QuadPart != 0 && IsAsioFormat(format)) address.QuadPart += kAsioRecordBytes;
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
    const ULONG block = format.nBlockAlign;
    const ULONG packedSize = BufferSize();
    const ULONG unpackedSize = unpacked->BufferSize();
    PUCHAR out = static_cast<PUCHAR>(unpacked->SystemAddress());
    if (block == 0 || block % 3 != 0 || block > stagingSize || packedSize < 3 || out == NULL) return;
    const ULONG packedSamples = packedSize / 3;

    ULONG position = Offset;
    ULONG remaining = ByteCount;
    while (remaining != 0) {
        const ULONG chunk = remaining < stagingSize - stagingFill ? remaining : stagingSize - stagingFill;
        memcpy(staging + stagingFill, Source, chunk);
        const ULONG total = stagingFill + chunk;
        const ULONG whole = total - total % block;
        // staging[0] sits this far into the packed ring.
        ULONG sample = ((position + packedSize - stagingFill % packedSize) % packedSize) / 3;
        for (ULONG i = 0; i < whole; i += 3) {
            if (sample >= packedSamples) sample = 0;
            const ULONG at = sample * 4;
            if (at + 4 <= unpackedSize) {
                out[at] = 0;
                out[at + 1] = staging[i];
                out[at + 2] = staging[i + 1];
                out[at + 3] = staging[i + 2];
            }
            ++sample;
        }
        memmove(staging, staging + whole, total - whole);
        stagingFill = total - whole;
        position = ULONG((ULONGLONG(position) + chunk) % packedSize);
        Source += chunk;
        remaining -= chunk;
    }
}

// DISPATCH_LEVEL: the stream's copy out of the captured buffer.
STDMETHODIMP_(void) CBusMasterChannel::CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (Destination == NULL || Source == NULL) return;
    if (adapter->recordSilence) {
        memset(Destination, 0, ByteCount);
        return;
    }
    PUCHAR base = static_cast<PUCHAR>(SystemAddress());
    const PUCHAR source = static_cast<PUCHAR>(Source);
    if (capture && Unpacks() && base != NULL && source >= base && ULONG_PTR(source - base) < BufferSize()) {
        PackRecorded(ULONG(source - base), static_cast<PUCHAR>(Destination), ByteCount);
        return;
    }
    CSoftDmaChannel::CopyFrom(Destination, Source, ByteCount);
}

// A 24-bit capture: the engine wrote 32-bit containers {x, b0, b1, b2} into the unpacked buffer;
// the stream reads packed bytes at Offset of the buffer it sees, wrapping at its end.
void CBusMasterChannel::PackRecorded(ULONG Offset, PUCHAR Destination, ULONG ByteCount) {
    const ULONG packedSize = BufferSize();
    const ULONG unpackedSize = unpacked->BufferSize();
    const PUCHAR in = static_cast<PUCHAR>(unpacked->SystemAddress());
    ULONG position = Offset;
    for (ULONG i = 0; i < ByteCount; ++i) {
        const ULONG at = (position / 3) * 4 + 1 + position % 3;
        Destination[i] = in != NULL && at < unpackedSize ? in[at] : 0;
        if (++position == packedSize) position = 0;
    }
}

NTSTATUS CBusMasterChannel::NotifyFormatChange(PWAVEFORMATEX Format) {
    if (callback == NULL || Format == NULL) return STATUS_UNSUCCESSFUL;
    if (state_->recordChannelChanged == 0 && Format->nSamplesPerSec == format.nSamplesPerSec &&
        Format->wBitsPerSample == format.wBitsPerSample && Format->nChannels == format.nChannels)
        return STATUS_UNSUCCESSFUL;
    return callback(callbackContext, Format);
}
