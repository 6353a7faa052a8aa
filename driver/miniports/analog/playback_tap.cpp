// CPrmdtrDump: reads the playback DMA buffer behind the output node, up to the write offset the
// node reports, without a lock; the node only writes ahead of that offset.
#include "playback_tap.h"
#include "miniport_interfaces.h"

#include <ksmedia.h>
#include <ntstrsafe.h>
#include <stdunk.h>

#include "core_debug.h"
#include "settings_store.h"
#include "stream_file.h"

namespace {

const USHORT kFormatTagAc3Spdif = 0x0092;
const ULONG kTapStagingBytes = 4096;
const LONG kMix32Limit = 0x3FFFFFFF;
const ULONG kDumpPoolTag = KlevraPoolTag("PRMD");
const ULONG kDumpPathChars = 96;

// The dump file's channel mask by channel count.
ULONG DumpChannelMask(ULONG Channels) {
    switch (Channels) {
        case 1:
            return 1;
        case 2:
            return 3;
        case 4:
            return 51;
        case 6:
            return 63;
        case 8:
            return 1599;
        default:
            return 0;
    }
}

class CPrmdtrDump : public IPlaybackTap, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CPrmdtrDump(PDEVICE_OBJECT DeviceObject) : CUnknown(NULL), m_DeviceObject(DeviceObject) {}
    ~CPrmdtrDump() override {
        CloseDump();
        if (m_Dma != NULL) m_Dma->Release();
    }

    NTSTATUS Init();
    BOOLEAN SetActive(BOOLEAN On) override;
    NTSTATUS Connect(PSTREAMBUFFERINFO Node, BOOLEAN Connect, PHARDWARECHANNEL Channel) override;
    NTSTATUS SetReader(const PlaybackTapReader *Reader, PWAVEFORMATEX Format) override;
    NTSTATUS Read(PVOID Destination, PULONG Bytes, ULONG Mode) override;
    BOOLEAN IsActive() override { return m_Active; }

private:
    void TellReader() {
        m_Primed = FALSE;
        if (m_Reader.Function != NULL) m_Reader.Function(m_Reader.Context, &m_Format);
    }
    // "DumpPrmdtr": a new WAV file of the tapped format for this connection.
    void OpenDump();
    void CloseDump();
    // Delivers up to Frames frames of one readable part at Source; returns the frames delivered.
    ULONG DeliverPart(const UCHAR *Source, ULONG Frames, PUCHAR Destination, ULONG Mode);

    PDEVICE_OBJECT m_DeviceObject;
    PSTREAMBUFFERINFO m_Node;  // not referenced: the node disconnects before it goes
    PUCHAR m_BufferAddress;
    ULONG m_BufferSize;
    ULONG m_ReadPosition;
    WAVEFORMATEX m_Format;
    PlaybackTapReader m_Reader;
    PHARDWARECHANNEL m_Channel;
    PDMACHANNEL m_Dma;  // the channel's buffer as the node writes it; referenced while connected
    CWaveFileWriter *m_Dump;
    ULONG m_DelayFrames;
    UCHAR m_Staging[kTapStagingBytes];
    SHORT m_DelayLine[kPlaybackTapDelayFrames];
    BOOLEAN m_Active;
    BOOLEAN m_Primed;
    BOOLEAN m_DelayMeasured;
};

NTSTATUS CPrmdtrDump::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IPlaybackTap, PVOID(static_cast<IPlaybackTap *>(this))});
}

NTSTATUS CPrmdtrDump::Init() {
    PAGED_CODE();
    m_Format.wFormatTag = WAVE_FORMAT_PCM;
    m_Format.nChannels = 2;
    m_Format.nSamplesPerSec = 48000;
    m_Format.nAvgBytesPerSec = 192000;
    m_Format.nBlockAlign = 4;
    m_Format.wBitsPerSample = 16;
    m_Format.cbSize = 0;
    ULONG value = 0;
    AccessSettingsBinary(m_DeviceObject, kSettingsRead, &value, sizeof(value), L"PrmdtrActivate");
    m_Active = value != 0;
    return STATUS_SUCCESS;
}

BOOLEAN CPrmdtrDump::SetActive(BOOLEAN On) {
    PAGED_CODE();
    On = On ? TRUE : FALSE;
    if (On != m_Active) {
        m_Active = On;
        UCHAR stored = m_Active;
        AccessSettingsBinary(m_DeviceObject, kSettingsWrite, &stored, sizeof(stored), L"PrmdtrActivate");
        if (m_Reader.Function != NULL) TellReader();
    }
    return m_Active;
}

NTSTATUS CPrmdtrDump::Connect(PSTREAMBUFFERINFO Node, BOOLEAN Connect, PHARDWARECHANNEL Channel) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (Connect) {
        if (m_Node != NULL || Node == NULL) return STATUS_UNSUCCESSFUL;
        PVOID address = NULL;
        ULONG size = 0;
        WAVEFORMATEX tapped;
        ntStatus = Node->GetBufferInfo(&address, &size, &tapped);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
        // 24-bit samples sit in 32-bit containers in the DMA buffer.
        if (tapped.wBitsPerSample == 24) tapped.wBitsPerSample = 32;
        tapped.nBlockAlign = USHORT(tapped.nChannels * tapped.wBitsPerSample / 8);
        if (Channel == NULL ||
            !NT_SUCCESS(Channel->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&m_Dma)))) {
            m_Dma = NULL;
            return STATUS_UNSUCCESSFUL;
        }
        m_Format = tapped;
        m_BufferAddress = static_cast<PUCHAR>(address);
        m_BufferSize = size;
        m_ReadPosition = 0;
        if (m_Active && m_Reader.Function != NULL) TellReader();
        m_Node = Node;
        ULONG dump = 0;
        AccessSettingsBinary(m_DeviceObject, kSettingsRead, &dump, sizeof(dump), L"DumpPrmdtr");
        if (dump != 0) OpenDump();
    } else {
        if (m_Node == NULL) return STATUS_UNSUCCESSFUL;
        m_Node = NULL;
        CloseDump();
        if (m_Dma != NULL) m_Dma->Release();
        m_Dma = NULL;
        m_BufferAddress = NULL;
        m_BufferSize = 0;
    }
    m_DelayMeasured = FALSE;
    m_DelayFrames = 0;
    m_Channel = Channel;
    return ntStatus;
}

void CPrmdtrDump::OpenDump() {
    PAGED_CODE();
    CloseDump();
    CWaveFileWriter *writer = new (NonPagedPool, kDumpPoolTag) CWaveFileWriter(m_DeviceObject);
    if (writer == NULL) return;
    WCHAR path[kDumpPathChars];
    RtlStringCbPrintfW(path, sizeof(path), L"\\DosDevices\\C:\\temp\\prmdtr_%p_%016I64X.wav", this,
                       KeQueryInterruptTime());
    WAVEFORMATEXTENSIBLE format;
    RtlZeroMemory(&format, sizeof(format));
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = m_Format.nChannels;
    format.Format.nSamplesPerSec = m_Format.nSamplesPerSec;
    format.Format.wBitsPerSample = m_Format.wBitsPerSample;
    format.Format.nBlockAlign = USHORT(m_Format.nChannels * m_Format.wBitsPerSample / 8);
    format.Format.nAvgBytesPerSec = m_Format.nSamplesPerSec * format.Format.nBlockAlign;
    format.Format.cbSize = 22;
    format.Samples.wValidBitsPerSample = m_Format.wBitsPerSample;
    format.dwChannelMask = DumpChannelMask(m_Format.nChannels);
    format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    if (!NT_SUCCESS(writer->OpenWave(path, TRUE, &format.Format))) {
        delete writer;
        return;
    }
    m_Dump = writer;
}

void CPrmdtrDump::CloseDump() {
    PAGED_CODE();
    CWaveFileWriter *writer = m_Dump;
    m_Dump = NULL;
    // The writer's destructor finishes the file: sizes in the header, the maker's chunk at the end.
    if (writer != NULL) delete writer;
}

NTSTATUS CPrmdtrDump::SetReader(const PlaybackTapReader *Reader, PWAVEFORMATEX Format) {
    PAGED_CODE();
    m_Primed = FALSE;
    if (Reader == NULL || Reader->Function == NULL) {
        m_Reader.Function = NULL;
        m_Reader.Context = NULL;
        return STATUS_SUCCESS;
    }
    m_Reader = *Reader;
    if (Format != NULL) *Format = m_Format;
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL
ULONG CPrmdtrDump::DeliverPart(const UCHAR *Source, ULONG Frames, PUCHAR Destination, ULONG Mode) {
    const ULONG channels = m_Format.nChannels;
    const BOOLEAN wide = m_Format.wBitsPerSample > 16;
    if (m_Format.wFormatTag == kFormatTagAc3Spdif) {
        // A bitstream is playing: nothing to hear.
        if (Mode != kPlaybackTapMix) RtlZeroMemory(Destination, Frames * 4);
        return Frames;
    }
    for (ULONG i = 0; i < Frames; ++i) {
        if (wide) {
            const LONG *in = reinterpret_cast<const LONG *>(Source) + i * channels;
            const LONG right = channels > 1 ? in[1] : in[0];
            if (Mode == kPlaybackTapCopy) {
                LONG *out = reinterpret_cast<LONG *>(Destination) + i * 2;
                out[0] = in[0];
                out[1] = right;
            } else if (Mode == kPlaybackTapMix) {
                LONG *out = reinterpret_cast<LONG *>(Destination) + i * 2;
                const LONG pair[2] = {in[0], right};
                for (int c = 0; c < 2; ++c) {
                    LONG sum = out[c] / 2 + pair[c] / 2;
                    if (sum > kMix32Limit) sum = kMix32Limit;
                    if (sum < -kMix32Limit) sum = -kMix32Limit;
                    out[c] = sum * 2;
                }
            } else {
                m_DelayLine[m_DelayFrames + i] = SHORT(in[0] >> 16);
            }
        } else {
            const SHORT *in = reinterpret_cast<const SHORT *>(Source) + i * channels;
            const SHORT right = channels > 1 ? in[1] : in[0];
            SHORT *out = reinterpret_cast<SHORT *>(Destination) + i * 2;
            if (Mode == kPlaybackTapCopy) {
                out[0] = in[0];
                out[1] = right;
            } else if (Mode == kPlaybackTapMix) {
                const SHORT pair[2] = {in[0], right};
                for (int c = 0; c < 2; ++c) {
                    LONG sum = LONG(out[c]) + pair[c];
                    out[c] = SHORT(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
                }
            } else {
                m_DelayLine[m_DelayFrames + i] = in[0];
            }
        }
    }
    if (Mode == kPlaybackTapDelayed) {
        SHORT *out = reinterpret_cast<SHORT *>(Destination);
        for (ULONG i = 0; i < Frames; ++i) out[i * 2] = m_DelayLine[i];
        RtlMoveMemory(m_DelayLine, m_DelayLine + Frames, m_DelayFrames * sizeof(SHORT));
    }
    return Frames;
}

// DISPATCH_LEVEL: the record mixer's tick.
NTSTATUS CPrmdtrDump::Read(PVOID Destination, PULONG Bytes, ULONG Mode) {
    if (Destination == NULL || Bytes == NULL || Mode > kPlaybackTapDelayed) return STATUS_INVALID_PARAMETER;
    PUCHAR out = static_cast<PUCHAR>(Destination);
    if (m_Node == NULL) {
        if (Mode == kPlaybackTapDelayed) {
            for (ULONG i = 0; i < *Bytes / 4; ++i) reinterpret_cast<SHORT *>(out)[i * 2] = 0;
        }
        *Bytes = 0;
        return STATUS_UNSUCCESSFUL;
    }
    ULONG writeOffset = 0;
    NTSTATUS ntStatus = m_Node->GetPosition(&writeOffset);
    if (!NT_SUCCESS(ntStatus)) {
        m_Primed = FALSE;
        *Bytes = 0;
        return ntStatus;
    }
    const ULONG destinationFrame = Mode == kPlaybackTapDelayed || m_Format.wBitsPerSample <= 16 ? 4 : 8;
    if (!m_Primed) {
        m_ReadPosition = writeOffset;
        m_Primed = TRUE;
        *Bytes = 0;
        return STATUS_UNSUCCESSFUL;
    }
    const ULONG block = m_Format.nBlockAlign;
    ULONG wanted = *Bytes / destinationFrame;
    ULONG delivered = 0;
    if (block != 0 && block <= kTapStagingBytes && m_BufferSize != 0) {
        // The read position follows the node's write offset: at most two parts.
        for (int part = 0; part < 2 && delivered < wanted && m_ReadPosition != writeOffset; ++part) {
            const ULONG end = writeOffset > m_ReadPosition ? writeOffset : m_BufferSize;
            ULONG frames = (end - m_ReadPosition) / block;
            if (frames > wanted - delivered) frames = wanted - delivered;
            if (Mode == kPlaybackTapDelayed && m_DelayFrames + frames > kPlaybackTapDelayFrames) {
                frames = kPlaybackTapDelayFrames - m_DelayFrames;
            }
            if (frames == 0) break;
            // Through the channel's own copy: a channel sharing the engine keeps its samples in
            // the engine's buffer, not behind its system address.
            for (ULONG done = 0; done < frames;) {
                ULONG chunk = frames - done;
                if (chunk > kTapStagingBytes / block) chunk = kTapStagingBytes / block;
                m_Dma->CopyFrom(m_Staging, m_BufferAddress + m_ReadPosition, chunk * block);
                if (Mode == kPlaybackTapCopy && m_Dump != NULL) m_Dump->WriteStream(m_Staging, chunk * block);
                DeliverPart(m_Staging, chunk, out + delivered * destinationFrame, Mode);
                delivered += chunk;
                done += chunk;
                m_ReadPosition += chunk * block;
            }
            if (m_ReadPosition >= m_BufferSize) m_ReadPosition = 0;
        }
    }
    *Bytes = delivered * destinationFrame;

    if (!m_DelayMeasured && m_Channel != NULL && block != 0 && m_BufferSize != 0) {
        const ULONG play = (m_Channel->GetPosition() % m_BufferSize) / block;
        const ULONG read = m_ReadPosition / block;
        const ULONG frames = m_BufferSize / block;
        const LONG behind = LONG((read + frames - play) % frames) - LONG(wanted - delivered);
        ULONG delay = ULONG(behind > 0 ? behind : 0) + m_Format.nSamplesPerSec * 2 / 1000;
        // The delay line holds the delay and the frames of one read.
        if (delay >= kPlaybackTapDelayFrames) delay = kPlaybackTapDelayFrames - 1;
        m_DelayFrames = delay;
        RtlZeroMemory(m_DelayLine, sizeof(m_DelayLine));
        m_DelayMeasured = TRUE;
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
