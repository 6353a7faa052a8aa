// CSampleRateConverter: input frames to planar floats, through the chain of stages for the rate
// pair, out into the caller's ring at its width. Equal rates skip the stages and convert widths.
#include "src.h"

#include "src_stages.h"

namespace {

struct ChainStep {
    SrcStageKind Kind;
    ULONG Direction;
};

struct Chain {
    ULONG InputRate;
    ULONG OutputRate;
    ULONG Steps;
    ChainStep Step[2];  // in processing order
};

const Chain kChains[] = {
    {192000, 96000, 1, {{kSrcStageX2, kSrcDown}}},
    {192000, 48000, 1, {{kSrcStageX4, kSrcDown}}},
    {192000, 44100, 2, {{kSrcStageX4, kSrcDown}, {kSrcStage44k48k, kSrcDown}}},
    {96000, 192000, 1, {{kSrcStageX2, kSrcUp}}},
    {96000, 48000, 1, {{kSrcStageX2, kSrcDown}}},
    {96000, 44100, 2, {{kSrcStageX2, kSrcDown}, {kSrcStage44k48k, kSrcDown}}},
    {48000, 96000, 1, {{kSrcStageX2, kSrcUp}}},
    {48000, 192000, 1, {{kSrcStageX4, kSrcUp}}},
    {48000, 44100, 1, {{kSrcStage44k48k, kSrcDown}}},
    {44100, 48000, 1, {{kSrcStage44k48k, kSrcUp}}},
    {44100, 96000, 2, {{kSrcStage44k48k, kSrcUp}, {kSrcStageX2, kSrcUp}}},
    {44100, 192000, 2, {{kSrcStage44k48k, kSrcUp}, {kSrcStageX4, kSrcUp}}},
    {8000, 48000, 1, {{kSrcStageX6, kSrcUp}}},
    {8000, 44100, 2, {{kSrcStageX6, kSrcUp}, {kSrcStage44k48k, kSrcDown}}},
};

bool IsInputRate(ULONG Rate) {
    return Rate == 8000 || Rate == 44100 || Rate == 48000 || Rate == 88200 || Rate == 96000 || Rate == 192000;
}

// Bytes into the ring at its write position, wrapping byte by byte at its end (a frame need not
// fit the ring's size).
class RingWriter {
public:
    explicit RingWriter(SrcOutputDescriptor *Ring)
        : m_Base(Ring->RingBase), m_Size(Ring->RingSize), m_Offset(Ring->WriteOffset) {}

    FORCEINLINE void Write(const UCHAR *Bytes, LONG Length) {
        if (m_Offset + Length <= m_Size) {
            for (LONG i = 0; i < Length; ++i) m_Base[m_Offset + i] = Bytes[i];
            m_Offset += Length;
            if (m_Offset == m_Size) m_Offset = 0;
            return;
        }
        for (LONG i = 0; i < Length; ++i) {
            m_Base[m_Offset] = Bytes[i];
            if (++m_Offset == m_Size) m_Offset = 0;
        }
    }

    // Any length, the ring overwritten as often as it takes.
    void Copy(const UCHAR *Bytes, ULONGLONG Length) {
        while (Length > 0) {
            LONG chunk = m_Size - m_Offset;
            if (ULONGLONG(chunk) > Length) chunk = LONG(Length);
            RtlCopyMemory(m_Base + m_Offset, Bytes, chunk);
            Bytes += chunk;
            Length -= ULONGLONG(chunk);
            m_Offset += chunk;
            if (m_Offset == m_Size) m_Offset = 0;
        }
    }

    LONG Offset() const { return m_Offset; }

private:
    PUCHAR m_Base;
    LONG m_Size;
    LONG m_Offset;
};

FORCEINLINE void Put16(UCHAR *Bytes, LONG Value) {
    Bytes[0] = UCHAR(Value);
    Bytes[1] = UCHAR(Value >> 8);
}
FORCEINLINE void Put24(UCHAR *Bytes, LONG Value) {
    Bytes[0] = UCHAR(Value);
    Bytes[1] = UCHAR(Value >> 8);
    Bytes[2] = UCHAR(Value >> 16);
}
FORCEINLINE void Put32(UCHAR *Bytes, LONG Value) {
    Put16(Bytes, Value);
    Put16(Bytes + 2, Value >> 16);
}

FORCEINLINE LONG To24(float Value) {
    if (Value >= 32768.0f) return 0x7FFFFF;
    if (Value <= -32768.0f) return -8388608;
    return LONG(Value * 256.0f);
}

FORCEINLINE LONG To32(float Value) {
    if (Value >= 32768.0f) return 2147483647;
    if (Value <= -32768.0f) return -2147483647;
    return LONG(Value * 65536.0f);
}

class CSampleRateConverter : public CDspLibraryObject {
public:
    explicit CSampleRateConverter(PUNKNOWN OuterUnknown) : CDspLibraryObject(OuterUnknown) {
        KeInitializeMutex(&m_Mutex, 0);
    }
    ~CSampleRateConverter() override;

    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS Process(PVOID Data, ULONG Frames) override;
    NTSTATUS Reset() override;

private:
    NTSTATUS BuildChain();
    void ConvertWidths(const UCHAR *Data, ULONG Frames);
    void ConvertRates(const UCHAR *Data, ULONG Frames);

    SrcOutputDescriptor *m_Output = NULL;
    CSrcStage *m_StageX2 = NULL;
    CSrcStage *m_StageX4 = NULL;
    CSrcStage *m_StageX6 = NULL;
    CSrcStage *m_Stage44k48k = NULL;
    DspFormatHead m_InputFormat = {};
    KMUTEX m_Mutex;
    PFLOAT m_Input[2] = {};
    ULONG m_InputCapacity = 0;
    PFLOAT m_OutputBuf = NULL;  // left plane, then right plane
    ULONG m_OutputFrames = 0;
    CSrcStage *m_Chain[2] = {};  // the stages Process runs, in order
    ULONG m_ChainLength = 0;
};

CSampleRateConverter::~CSampleRateConverter() {
    KeWaitForSingleObject(&m_Mutex, Executive, KernelMode, FALSE, NULL);
    delete m_StageX2;
    delete m_StageX4;
    delete m_StageX6;
    delete m_Stage44k48k;
    if (m_OutputBuf != NULL) ExFreePoolWithTag(m_OutputBuf, kSrcOutputTag);
    KeReleaseMutex(&m_Mutex, FALSE);
}

NTSTATUS CSampleRateConverter::Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    PAGED_CODE();
    if (Size < sizeof(SrcConfigRecord) || Value == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    if (m_OutputBuf != NULL) return STATUS_SUCCESS;
    const SrcConfigRecord *config = static_cast<const SrcConfigRecord *>(Value);
    SrcOutputDescriptor *output = config->Output;
    // A ring without room for one frame would divide by zero below and in Process.
    if (output == NULL || output->RingBase == NULL || output->Format.wBitsPerSample < 8 ||
        output->RingSize < LONG(output->Format.wBitsPerSample / 8 * 2))
        return STATUS_INVALID_PARAMETER;

    NTSTATUS ntStatus = STATUS_SUCCESS;
    KeWaitForSingleObject(&m_Mutex, Executive, KernelMode, FALSE, NULL);
    m_Output = output;
    m_InputFormat = config->Input;
    m_OutputFrames = ULONG(output->RingSize) / (output->Format.wBitsPerSample / 8 * 2);
    m_OutputBuf = static_cast<PFLOAT>(
        ExAllocatePoolWithTag(NonPagedPoolCacheAligned, SIZE_T(m_OutputFrames) * 2 * sizeof(float), kSrcOutputTag));
    if (m_OutputBuf == NULL) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    ntStatus = BuildChain();
    if (!NT_SUCCESS(ntStatus)) goto Done;
    Reset();
Done:
    KeReleaseMutex(&m_Mutex, FALSE);
    return ntStatus;
}

// Last stage first: each stage's output capacity is the next one's input capacity.
NTSTATUS CSampleRateConverter::BuildChain() {
    if (!IsInputRate(m_InputFormat.nSamplesPerSec)) return STATUS_INSUFFICIENT_RESOURCES;
    const ULONG inputRate = m_InputFormat.nSamplesPerSec;
    const ULONG outputRate = m_Output->Format.nSamplesPerSec;
    const Chain *chain = NULL;
    for (const Chain &candidate : kChains)
        if (candidate.InputRate == inputRate && candidate.OutputRate == outputRate) chain = &candidate;
    if (chain == NULL) return STATUS_SUCCESS;  // equal rates, or a pair that produces nothing

    ULONG capacity = m_OutputFrames;
    PFLOAT left = m_OutputBuf;
    PFLOAT right = m_OutputBuf + m_OutputFrames;
    for (ULONG i = chain->Steps; i-- > 0;) {
        CSrcStage **slot = NULL;
        switch (chain->Step[i].Kind) {
            case kSrcStageX2:
                slot = &m_StageX2;
                break;
            case kSrcStageX4:
                slot = &m_StageX4;
                break;
            case kSrcStageX6:
                slot = &m_StageX6;
                break;
            case kSrcStage44k48k:
                slot = &m_Stage44k48k;
                break;
        }
        NTSTATUS ntStatus = NewSrcStage(slot, chain->Step[i].Kind, chain->Step[i].Direction, capacity, left, right);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
        m_Chain[i] = *slot;
        capacity = (*slot)->InputCapacity();
        left = (*slot)->Input(0);
        right = (*slot)->Input(1);
    }
    m_ChainLength = chain->Steps;
    m_Input[0] = left;
    m_Input[1] = right;
    m_InputCapacity = capacity;
    return STATUS_SUCCESS;
}

NTSTATUS CSampleRateConverter::Reset() {
    CSrcStage *stages[] = {m_StageX2, m_StageX4, m_StageX6, m_Stage44k48k};
    for (CSrcStage *stage : stages)
        if (stage != NULL) stage->Clear();
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL: allocates nothing, takes no lock.
NTSTATUS CSampleRateConverter::Process(PVOID Data, ULONG Frames) {
    PFLOAT OutputBuf = m_OutputBuf;
    ASSERT(OutputBuf);
    if (OutputBuf == NULL) return STATUS_SUCCESS;
    if (m_InputFormat.nSamplesPerSec == m_Output->Format.nSamplesPerSec)
        ConvertWidths(static_cast<const UCHAR *>(Data), Frames);
    else if (m_ChainLength != 0)
        ConvertRates(static_cast<const UCHAR *>(Data), Frames);
    return STATUS_SUCCESS;
}

void CSampleRateConverter::ConvertWidths(const UCHAR *Data, ULONG Frames) {
    const ULONG inBits = m_InputFormat.wBitsPerSample;
    const ULONG outBits = m_Output->Format.wBitsPerSample;
    const ULONG outWidth = outBits / 8;
    RingWriter ring(m_Output);
    if (inBits == outBits) {
        ring.Copy(Data, ULONGLONG(Frames) * 2 * outWidth);
        m_Output->WriteOffset = ring.Offset();
        return;
    }
    const ULONG samples = Frames * 2;
    UCHAR bytes[4];
    if (inBits == 32 && (outBits == 16 || outBits == 24)) {
        const LONG *in = reinterpret_cast<const LONG *>(Data);
        for (ULONG i = 0; i < samples; ++i) {
            if (outBits == 16)
                Put16(bytes, in[i] >> 16);
            else
                Put24(bytes, in[i] >> 8);
            ring.Write(bytes, LONG(outWidth));
        }
    } else if (inBits == 16 && (outBits == 24 || outBits == 32)) {
        const SHORT *in = reinterpret_cast<const SHORT *>(Data);
        for (ULONG i = 0; i < samples; ++i) {
            if (outBits == 24)
                Put24(bytes, LONG(in[i]) << 8);
            else
                Put32(bytes, LONG(in[i]) << 16);
            ring.Write(bytes, LONG(outWidth));
        }
    }
    // Every width pair advances the ring by what the block takes at the output width.
    m_Output->WriteOffset =
        LONG((ULONGLONG(m_Output->WriteOffset) + ULONGLONG(samples) * outWidth) % ULONGLONG(m_Output->RingSize));
}

void CSampleRateConverter::ConvertRates(const UCHAR *Data, ULONG Frames) {
    const ULONG inBits = m_InputFormat.wBitsPerSample;
    if (Frames > m_InputCapacity) {
        // Only the newest frames fit the first stage.
        Data += SIZE_T(Frames - m_InputCapacity) * 2 * (inBits / 8);
        Frames = m_InputCapacity;
    }
    PFLOAT left = m_Input[0];
    PFLOAT right = m_Input[1];
    if (inBits == 16) {
        const SHORT *in = reinterpret_cast<const SHORT *>(Data);
        for (ULONG i = 0; i < Frames; ++i) {
            left[i] = float(in[2 * i]);
            right[i] = float(in[2 * i + 1]);
        }
    } else if (inBits == 32) {
        const LONG *in = reinterpret_cast<const LONG *>(Data);
        for (ULONG i = 0; i < Frames; ++i) {
            left[i] = float(in[2 * i]) / 65536.0f;
            right[i] = float(in[2 * i + 1]) / 65536.0f;
        }
    }
    ULONG count = Frames;
    for (ULONG i = 0; i < m_ChainLength; ++i) count = m_Chain[i]->Run(count);

    const PFLOAT outLeft = m_OutputBuf;
    const PFLOAT outRight = m_OutputBuf + m_OutputFrames;
    RingWriter ring(m_Output);
    UCHAR frame[8];
    switch (m_Output->Format.wBitsPerSample) {
        case 16:
            for (ULONG i = 0; i < count; ++i) {
                Put16(frame, RoundToShort(outLeft[i]));
                Put16(frame + 2, RoundToShort(outRight[i]));
                ring.Write(frame, 4);
            }
            break;
        case 24:
            for (ULONG i = 0; i < count; ++i) {
                Put24(frame, To24(outLeft[i]));
                Put24(frame + 3, To24(outRight[i]));
                ring.Write(frame, 6);
            }
            break;
        case 32:
            for (ULONG i = 0; i < count; ++i) {
                Put32(frame, To32(outLeft[i]));
                Put32(frame + 4, To32(outRight[i]));
                ring.Write(frame, 8);
            }
            break;
        default:
            return;
    }
    m_Output->WriteOffset = ring.Offset();
}

}  // namespace

NTSTATUS CreateSampleRateConverter(IDspObject **Object, PUNKNOWN OuterUnknown) {
    PAGED_CODE();
    CSampleRateConverter *converter = new (NonPagedPool, kSrcConverterTag) CSampleRateConverter(OuterUnknown);
    if (converter == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    return CDspLibraryObject::QueryNew(converter, Object);
}
