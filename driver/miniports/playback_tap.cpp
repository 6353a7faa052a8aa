// CPrmdtrDump: reads the playback DMA buffer behind the output node, up to the write offset the
// node reports, without a lock; the node only writes ahead of that offset.
#include "playback_tap.h"

#include <stdunk.h>

#include "core_debug.h"
#include "settings_store.h"

namespace {

const USHORT kFormatTagAc3Spdif = 0x0092;
const ULONG kStagingBytes = 4096;
const LONG kMix32Limit = 0x3FFFFFFF;

class CPrmdtrDump : public IPlaybackTap, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CPrmdtrDump(PDEVICE_OBJECT DeviceObject) : CUnknown(NULL), deviceObject(DeviceObject) {}
    ~CPrmdtrDump() override {
        if (dma != NULL) dma->Release();
    }

    NTSTATUS Init();
    BOOLEAN SetActive(BOOLEAN On) override;
    NTSTATUS Connect(PSTREAMBUFFERINFO Node, BOOLEAN Connect, PHARDWARECHANNEL Channel) override;
    NTSTATUS SetReader(const PlaybackTapReader *Reader, PWAVEFORMATEX Format) override;
    NTSTATUS Read(PVOID Destination, PULONG Bytes, ULONG Mode) override;

private:
    void TellReader() {
        primed = FALSE;
        if (reader.function != NULL) reader.function(reader.context, &format);
    }
    // Delivers up to Frames frames of one readable part at Source; returns the frames delivered.
    ULONG DeliverPart(const UCHAR *Source, ULONG Frames, PUCHAR Destination, ULONG Mode);

    PDEVICE_OBJECT deviceObject;
    PSTREAMBUFFERINFO node;  // not referenced: the node disconnects before it goes
    PUCHAR bufferAddress;
    ULONG bufferSize;
    ULONG readPosition;
    WAVEFORMATEX format;
    PlaybackTapReader reader;
    PHARDWARECHANNEL channel;
    PDMACHANNEL dma;  // the channel's buffer as the node writes it; referenced while connected
    ULONG delayFrames;
    UCHAR staging[kStagingBytes];
    SHORT delayLine[kPlaybackTapDelayFrames];
    BOOLEAN active;
    BOOLEAN primed;
    BOOLEAN delayMeasured;
};

NTSTATUS CPrmdtrDump::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (!IsEqualGUIDAligned(InterfaceId, IID_IUnknown) && !IsEqualGUIDAligned(InterfaceId, IID_IPlaybackTap)) {
        return STATUS_INVALID_PARAMETER;
    }
    *Interface = PVOID(static_cast<IPlaybackTap *>(this));
    AddRef();
    return STATUS_SUCCESS;
}

NTSTATUS CPrmdtrDump::Init() {
    PAGED_CODE();
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 48000;
    format.nAvgBytesPerSec = 192000;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    ULONG value = 0;
    AccessSettingsBinary(deviceObject, SettingsRead, &value, sizeof(value), L"PrmdtrActivate");
    active = value != 0;
    return STATUS_SUCCESS;
}

BOOLEAN CPrmdtrDump::SetActive(BOOLEAN On) {
    PAGED_CODE();
    On = On ? TRUE : FALSE;
    if (On != active) {
        active = On;
        UCHAR stored = active;
        AccessSettingsBinary(deviceObject, SettingsWrite, &stored, sizeof(stored), L"PrmdtrActivate");
        if (reader.function != NULL) TellReader();
    }
    return active;
}

NTSTATUS CPrmdtrDump::Connect(PSTREAMBUFFERINFO Node, BOOLEAN Connect, PHARDWARECHANNEL Channel) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (Connect) {
        if (node != NULL || Node == NULL) return STATUS_UNSUCCESSFUL;
        PVOID address = NULL;
        ULONG size = 0;
        WAVEFORMATEX tapped;
        ntStatus = Node->GetBufferInfo(&address, &size, &tapped);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
        // 24-bit samples sit in 32-bit containers in the DMA buffer.
        if (tapped.wBitsPerSample == 24) tapped.wBitsPerSample = 32;
        tapped.nBlockAlign = USHORT(tapped.nChannels * tapped.wBitsPerSample / 8);
        if (Channel == NULL ||
            !NT_SUCCESS(Channel->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&dma)))) {
            dma = NULL;
            return STATUS_UNSUCCESSFUL;
        }
        format = tapped;
        bufferAddress = static_cast<PUCHAR>(address);
        bufferSize = size;
        readPosition = 0;
        if (active && reader.function != NULL) TellReader();
        node = Node;
        ULONG dump = 0;
        AccessSettingsBinary(deviceObject, SettingsRead, &dump, sizeof(dump), L"DumpPrmdtr");
        if (dump != 0) KLEVRA_TRACE("analog: playback tap dump file not built in");
    } else {
        if (node == NULL) return STATUS_UNSUCCESSFUL;
        node = NULL;
        if (dma != NULL) dma->Release();
        dma = NULL;
        bufferAddress = NULL;
        bufferSize = 0;
    }
    delayMeasured = FALSE;
    delayFrames = 0;
    channel = Channel;
    return ntStatus;
}

NTSTATUS CPrmdtrDump::SetReader(const PlaybackTapReader *Reader, PWAVEFORMATEX Format) {
    PAGED_CODE();
    primed = FALSE;
    if (Reader == NULL || Reader->function == NULL) {
        reader.function = NULL;
        reader.context = NULL;
        return STATUS_SUCCESS;
    }
    reader = *Reader;
    if (Format != NULL) *Format = format;
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL
ULONG CPrmdtrDump::DeliverPart(const UCHAR *Source, ULONG Frames, PUCHAR Destination, ULONG Mode) {
    const ULONG channels = format.nChannels;
    const BOOLEAN wide = format.wBitsPerSample > 16;
    if (format.wFormatTag == kFormatTagAc3Spdif) {
        // A bitstream is playing: nothing to hear.
        if (Mode != PlaybackTapMix) RtlZeroMemory(Destination, Frames * 4);
        return Frames;
    }
    for (ULONG i = 0; i < Frames; ++i) {
        if (wide) {
            const LONG *in = reinterpret_cast<const LONG *>(Source) + i * channels;
            const LONG right = channels > 1 ? in[1] : in[0];
            if (Mode == PlaybackTapCopy) {
                LONG *out = reinterpret_cast<LONG *>(Destination) + i * 2;
                out[0] = in[0];
                out[1] = right;
            } else if (Mode == PlaybackTapMix) {
                LONG *out = reinterpret_cast<LONG *>(Destination) + i * 2;
                const LONG pair[2] = {in[0], right};
                for (int c = 0; c < 2; ++c) {
                    LONG sum = out[c] / 2 + pair[c] / 2;
                    if (sum > kMix32Limit) sum = kMix32Limit;
                    if (sum < -kMix32Limit) sum = -kMix32Limit;
                    out[c] = sum * 2;
                }
            } else {
                delayLine[delayFrames + i] = SHORT(in[0] >> 16);
            }
        } else {
            const SHORT *in = reinterpret_cast<const SHORT *>(Source) + i * channels;
            const SHORT right = channels > 1 ? in[1] : in[0];
            SHORT *out = reinterpret_cast<SHORT *>(Destination) + i * 2;
            if (Mode == PlaybackTapCopy) {
                out[0] = in[0];
                out[1] = right;
            } else if (Mode == PlaybackTapMix) {
                const SHORT pair[2] = {in[0], right};
                for (int c = 0; c < 2; ++c) {
                    LONG sum = LONG(out[c]) + pair[c];
                    out[c] = SHORT(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
                }
            } else {
                delayLine[delayFrames + i] = in[0];
            }
        }
    }
    if (Mode == PlaybackTapDelayed) {
        SHORT *out = reinterpret_cast<SHORT *>(Destination);
        for (ULONG i = 0; i < Frames; ++i) out[i * 2] = delayLine[i];
        RtlMoveMemory(delayLine, delayLine + Frames, delayFrames * sizeof(SHORT));
    }
    return Frames;
}

// DISPATCH_LEVEL: the record mixer's tick.
NTSTATUS CPrmdtrDump::Read(PVOID Destination, PULONG Bytes, ULONG Mode) {
    if (Destination == NULL || Bytes == NULL || Mode > PlaybackTapDelayed) return STATUS_INVALID_PARAMETER;
    PUCHAR out = static_cast<PUCHAR>(Destination);
    if (node == NULL) {
        if (Mode == PlaybackTapDelayed) {
            for (ULONG i = 0; i < *Bytes / 4; ++i) reinterpret_cast<SHORT *>(out)[i * 2] = 0;
        }
        *Bytes = 0;
        return STATUS_UNSUCCESSFUL;
    }
    ULONG writeOffset = 0;
    NTSTATUS ntStatus = node->GetPosition(&writeOffset);
    if (!NT_SUCCESS(ntStatus)) {
        primed = FALSE;
        *Bytes = 0;
        return ntStatus;
    }
    const ULONG destinationFrame = Mode == PlaybackTapDelayed || format.wBitsPerSample <= 16 ? 4 : 8;
    if (!primed) {
        readPosition = writeOffset;
        primed = TRUE;
        *Bytes = 0;
        return STATUS_UNSUCCESSFUL;
    }
    const ULONG block = format.nBlockAlign;
    ULONG wanted = *Bytes / destinationFrame;
    ULONG delivered = 0;
    if (block != 0 && block <= kStagingBytes && bufferSize != 0) {
        // The read position follows the node's write offset: at most two parts.
        for (int part = 0; part < 2 && delivered < wanted && readPosition != writeOffset; ++part) {
            const ULONG end = writeOffset > readPosition ? writeOffset : bufferSize;
            ULONG frames = (end - readPosition) / block;
            if (frames > wanted - delivered) frames = wanted - delivered;
            if (Mode == PlaybackTapDelayed && delayFrames + frames > kPlaybackTapDelayFrames) {
                frames = kPlaybackTapDelayFrames - delayFrames;
            }
            if (frames == 0) break;
            // Through the channel's own copy: a channel sharing the engine keeps its samples in
            // the engine's buffer, not behind its system address.
            for (ULONG done = 0; done < frames;) {
                ULONG chunk = frames - done;
                if (chunk > kStagingBytes / block) chunk = kStagingBytes / block;
                dma->CopyFrom(staging, bufferAddress + readPosition, chunk * block);
                DeliverPart(staging, chunk, out + delivered * destinationFrame, Mode);
                delivered += chunk;
                done += chunk;
                readPosition += chunk * block;
            }
            if (readPosition >= bufferSize) readPosition = 0;
        }
    }
    *Bytes = delivered * destinationFrame;

    if (!delayMeasured && channel != NULL && block != 0 && bufferSize != 0) {
        const ULONG play = (channel->GetPosition() % bufferSize) / block;
        const ULONG read = readPosition / block;
        const ULONG frames = bufferSize / block;
        const LONG behind = LONG((read + frames - play) % frames) - LONG(wanted - delivered);
        ULONG delay = ULONG(behind > 0 ? behind : 0) + format.nSamplesPerSec * 2 / 1000;
        // The delay line holds the delay and the frames of one read.
        if (delay >= kPlaybackTapDelayFrames) delay = kPlaybackTapDelayFrames - 1;
        delayFrames = delay;
        RtlZeroMemory(delayLine, sizeof(delayLine));
        delayMeasured = TRUE;
    }
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS NewPlaybackTap(PPLAYBACKTAP *Tap, PDEVICE_OBJECT DeviceObject) {
    PAGED_CODE();
    if (Tap == NULL) return STATUS_INVALID_PARAMETER;
    *Tap = NULL;
    // The kernel-streaming operator new zero-fills the object.
    CPrmdtrDump *tap = new (NonPagedPool, kPlaybackTapPoolTag) CPrmdtrDump(DeviceObject);
    if (tap == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    tap->AddRef();
    tap->Init();
    *Tap = tap;
    return STATUS_SUCCESS;
}
