#include "virtualizer_filters.h"

#include <math.h>

namespace {

constexpr ULONG N = kVirtualizerBlockFrames;
constexpr ULONG kPartitions = kVirtualizerTailPartitions;
constexpr ULONG kEars = 2;
constexpr ULONG kEarlySlots = 2;
constexpr ULONG kEarlySpectra = 4;  // partition 0 left, partition 0 right, partition 1 left, partition 1 right

// 1 / (128 sqrt 2): with the quarter-bin turn of signal and filter and the unscaled transforms, the
// decoded taps play at unit gain.
constexpr float kCoefficientScale = 0.0055242716f;
constexpr float kInputScale = 1.0f / 32768.0f;
constexpr float kQ14 = 1.0f / 16384.0f;

// Presence bits of the five channels: left and right share one.
constexpr UCHAR kChannelBits[kVirtualizerChannels] = {2, 4, 2, 8, 16};
constexpr UCHAR kTailBit = 1;

// Block header offsets past the loader's 11 bytes.
enum : ULONG {
    kKeyOffset = 9,
    kRateCodeOffset = 10,
    kPresenceOffset = 11,
    kMaxWidthOffset = 12,
    kExponentOffset = 13,
    kSendOffset = 14,
    kWidthOffset = 24,
    kMatrixOffset = 48,
    kLabelLengthOffset = 69,
    kLabelOffset = 70,
};

constexpr UCHAR kBlockFormat = 2;

// Rate in Hz of a rate code, -1 for "any rate", 0 for a code the format does not know.
LONG RateOfCode(UCHAR Code) {
    switch (Code) {
        case 0:
            return 48000;
        case 1:
            return 44100;
        case 2:
            return 32000;
        case 3:
            return 22050;
        case 16:
            return 192000;
        case 17:
            return 96000;
        case 255:
            return -1;
        default:
            return 0;
    }
}

// A block's bytes as the parser sees them: anything past the stated size reads as zero.
struct CBlockBytes {
    const UCHAR *Bytes;
    ULONG Size;

    explicit CBlockBytes(const void *Block) : Bytes(static_cast<const UCHAR *>(Block)), Size(0) {
        Size = ULONG(Bytes[1]) | ULONG(Bytes[2]) << 8 | ULONG(Bytes[3]) << 16 | ULONG(Bytes[4]) << 24;
    }
    UCHAR U8(ULONG Offset) const { return Offset < Size ? Bytes[Offset] : 0; }
    SHORT I16(ULONG Offset) const { return SHORT(USHORT(U8(Offset)) | USHORT(U8(Offset + 1)) << 8); }
};

// Little-endian bit fields: the lowest unread bit of the current byte is a field's lowest bit.
ULONG ReadBits(const CBlockBytes &Block, ULONG *Position, ULONG Width) {
    ULONG value = 0;
    for (ULONG i = 0; i < Width; ++i) {
        const ULONG bit = *Position + i;
        value |= ULONG((Block.U8(bit >> 3) >> (bit & 7)) & 1) << i;
    }
    *Position += Width;
    return value;
}

inline void MultiplyAccumulateConjugate(Ipp32fc *Sum, const Ipp32fc &A, const Ipp32fc &B) {
    // Sum += conj(A * B)
    Sum->re += A.re * B.re - A.im * B.im;
    Sum->im -= A.re * B.im + A.im * B.re;
}

}  // namespace

struct CVirtualizerFilters::CState {
    float Input[N][kVirtualizerChannels];
    float Output[N][kEars];
    float Previous[kVirtualizerChannels][N];
    Ipp32fc Transform[N];
    Ipp32fc Left[N];
    Ipp32fc Right[N];
    Ipp32fc Scratch[N];
    // T[j] = sin(pi j / 1024) / sqrt 2: the turn w(j) = T[512 - j] + i T[j] = e^(i pi j / 1024) / sqrt 2.
    float Window[N + 1];

    LONG BinCount[N];
    Ipp32fc TailInput[N];
    Ipp32fc TailDelay[N][kPartitions];
    Ipp32fc TailSpectra[N][kPartitions][kEars];
    float TailSend[kVirtualizerChannels];
    Ipp32fc EarlyDelay[kVirtualizerChannels][N][kEarlySlots];
    Ipp32fc EarlySpectra[kVirtualizerChannels][N][kEarlySpectra];
    float Matrix[kVirtualizerChannels][kEars];
};

CVirtualizerFilters::CVirtualizerFilters()
    : m_State(NULL),
      m_PoolTag(0),
      m_Transform(NULL),
      m_TransformContext(NULL),
      m_Blocks(),
      m_Table(),
      m_Fill(0),
      m_CurrentKey(-1),
      m_EarlyRing(0),
      m_TailRing(0) {}

ULONG CVirtualizerFilters::Allocate(ULONG PoolTag, PVIRTUALIZER_TRANSFORM Transform, PVOID Context) {
    PAGED_CODE();
    if (Transform == NULL) return 0;
    m_Transform = Transform;
    m_TransformContext = Context;
    if (m_State == NULL) {
        m_State = static_cast<CState *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(CState), PoolTag));
        if (m_State == NULL) return 0;
        m_PoolTag = PoolTag;
    }
    RtlZeroMemory(m_State, sizeof(CState));
    const double pi = 3.14159265358979323846;
    for (ULONG j = 0; j <= N; ++j) m_State->Window[j] = float(sin(pi * double(j) / 1024.0) / sqrt(2.0));
    m_Fill = 0;
    m_EarlyRing = 0;
    m_TailRing = 0;
    return 1;
}

void CVirtualizerFilters::Free() {
    if (m_State != NULL) ExFreePoolWithTag(m_State, m_PoolTag);
    m_State = NULL;
}

ULONG CVirtualizerFilters::CopyBlocks(const CFilterData *Data) {
    if (Data == NULL) return 0;
    return Data->CopyBlocks(m_Blocks);
}

void CVirtualizerFilters::ClearPrevious() {
    RtlZeroMemory(m_State->Previous, sizeof(m_State->Previous));
}

void CVirtualizerFilters::ClearDelayLines() {
    RtlZeroMemory(m_State->EarlyDelay, sizeof(m_State->EarlyDelay));
    RtlZeroMemory(m_State->TailDelay, sizeof(m_State->TailDelay));
    m_EarlyRing = 0;
    m_TailRing = 0;
}

void CVirtualizerFilters::ClearBuffers() {
    RtlZeroMemory(m_State->Input, sizeof(m_State->Input));
    RtlZeroMemory(m_State->Output, sizeof(m_State->Output));
    RtlZeroMemory(m_State->Previous, sizeof(m_State->Previous));
    RtlZeroMemory(m_State->Transform, sizeof(m_State->Transform));
    RtlZeroMemory(m_State->Left, sizeof(m_State->Left));
    RtlZeroMemory(m_State->Right, sizeof(m_State->Right));
    RtlZeroMemory(m_State->Scratch, sizeof(m_State->Scratch));
    RtlZeroMemory(m_State->TailInput, sizeof(m_State->TailInput));
    m_Fill = 0;
}

BOOLEAN CVirtualizerFilters::BuildBlockTable() {
    BOOLEAN complete = TRUE;
    for (ULONG i = 0; i < kFilterDataBlocks; ++i) {
        m_Table[i].Rate = 0;
        m_Table[i].Key = 0;
        if (m_Blocks[i] == NULL) {
            complete = FALSE;
            continue;
        }
        const CBlockBytes block(m_Blocks[i]);
        const LONG rate = RateOfCode(block.U8(kRateCodeOffset));
        if (block.U8(0) != kBlockFormat || rate == 0) {
            complete = FALSE;
            continue;
        }
        m_Table[i].Rate = rate;
        m_Table[i].Key = block.U8(kKeyOffset);
    }
    return complete;
}

void CVirtualizerFilters::DecodeSpectrum(const void *Block, ULONG *BitPosition, ULONG MaxWidth, float Scale,
                                         Ipp32fc *Spectrum, ULONG Stride) {
    const CBlockBytes block(Block);
    Ipp32fc *h = m_State->Scratch;
    const float *T = m_State->Window;
    for (ULONG group = 0; group < N / 16; ++group) {
        const ULONG width = ReadBits(block, BitPosition, 5);
        const ULONG m = width < MaxWidth ? width : MaxWidth;
        const float step = Scale * float(1ULL << (width - m));
        for (ULONG i = 0; i < 16; ++i) {
            LONGLONG raw = 0;
            if (m != 0) {
                const ULONG field = ReadBits(block, BitPosition, m);
                raw = (field >> (m - 1)) & 1 ? LONGLONG(field) - (LONGLONG(1) << m) : LONGLONG(field);
            }
            const ULONG n = group * 16 + i;
            const float v = float(raw) * step * kCoefficientScale;
            h[n].re = v * T[N - n];
            h[n].im = v * T[n];
        }
    }
    m_Transform(m_TransformContext, h, m_State->Transform);
    for (ULONG b = 0; b < N; ++b) Spectrum[b * Stride] = m_State->Transform[b];
}

BOOLEAN CVirtualizerFilters::LoadBlock(LONG Key, LONG Rate) {
    ULONG index = kFilterDataBlocks;
    for (ULONG i = 0; i < kFilterDataBlocks; ++i) {
        if (m_Table[i].Rate != 0 && m_Table[i].Key == Key && (m_Table[i].Rate == Rate || m_Table[i].Rate == -1)) {
            index = i;
            break;
        }
    }
    if (index == kFilterDataBlocks) return FALSE;

    CState *s = m_State;
    const CBlockBytes block(m_Blocks[index]);
    m_CurrentKey = block.U8(kKeyOffset);
    for (ULONG k = 0; k < kVirtualizerChannels; ++k) {
        s->Matrix[k][0] = float(block.I16(kMatrixOffset + 4 * k)) * kQ14;
        s->Matrix[k][1] = float(block.I16(kMatrixOffset + 4 * k + 2)) * kQ14;
        s->TailSend[k] = float(block.I16(kSendOffset + 2 * k)) * kQ14;
    }
    const UCHAR presence = block.U8(kPresenceOffset);
    const ULONG maxWidth = block.U8(kMaxWidthOffset);
    const float scale = float(ldexp(1.0, 1 - int(block.U8(kExponentOffset))));

    RtlZeroMemory(s->BinCount, sizeof(s->BinCount));
    for (ULONG j = 0; j < kPartitions; ++j) {
        LONG width = block.I16(kWidthOffset + 2 * j);
        if (width < 0) width = 0;
        if (width > LONG(N / 2)) width = N / 2;
        for (LONG k = 0; k < width; ++k) {
            ++s->BinCount[k];
            ++s->BinCount[N - 1 - k];
        }
    }

    const LONG labelLength = static_cast<signed char>(block.U8(kLabelLengthOffset));
    ULONG bit = 8 * (kLabelOffset + ULONG(labelLength + 1));
    if (presence & kTailBit) {
        for (ULONG ear = 0; ear < kEars; ++ear) {
            for (ULONG j = 0; j < kPartitions; ++j)
                DecodeSpectrum(m_Blocks[index], &bit, maxWidth, scale, &s->TailSpectra[0][j][ear], kPartitions * kEars);
        }
    } else {
        RtlZeroMemory(s->TailSpectra, sizeof(s->TailSpectra));
        RtlZeroMemory(s->TailDelay, sizeof(s->TailDelay));
    }
    // Chunk order per channel: left ear partitions 0 and 1, then right ear partitions 0 and 1.
    static const ULONG kChunkSlot[kEarlySpectra] = {0, 2, 1, 3};
    for (ULONG k = 0; k < kVirtualizerChannels; ++k) {
        if (presence & kChannelBits[k]) {
            for (ULONG c = 0; c < kEarlySpectra; ++c)
                DecodeSpectrum(m_Blocks[index], &bit, maxWidth, scale, &s->EarlySpectra[k][0][kChunkSlot[c]],
                               kEarlySpectra);
        } else {
            RtlZeroMemory(s->EarlySpectra[k], sizeof(s->EarlySpectra[k]));
            RtlZeroMemory(s->EarlyDelay[k], sizeof(s->EarlyDelay[k]));
        }
    }
    return TRUE;
}

// DISPATCH_LEVEL.
void CVirtualizerFilters::Process(PFLOAT *Planes, ULONG Frames, BOOLEAN Headphones, float Gain) {
    if (m_State == NULL) return;
    // The fill position must land on the block's end exactly.
    if (Frames == 0 || Frames > N || N % Frames != 0) return;
    const PFLOAT fl = Planes[0], fr = Planes[1], rl = Planes[2], rr = Planes[3], c = Planes[4], lfe = Planes[5];
    float(*in)[kVirtualizerChannels] = &m_State->Input[m_Fill];
    for (ULONG i = 0; i < Frames; ++i) {
        // Headphones hear the LFE on both sides; loudspeakers have no place for it.
        const float bass = Headphones ? lfe[i] : 0.0f;
        in[i][0] = (fl[i] + bass) * kInputScale;
        in[i][1] = c[i] * kInputScale;
        in[i][2] = (bass + fr[i]) * kInputScale;
        in[i][3] = rl[i] * kInputScale;
        in[i][4] = rr[i] * kInputScale;
    }
    m_Fill += Frames;
    if (m_Fill == N) {
        BlockStep();
        m_Fill = 0;
    }
    const float(*out)[kEars] = &m_State->Output[m_Fill];
    for (ULONG i = 0; i < Frames; ++i) {
        fl[i] = out[i][0] * Gain;
        fr[i] = out[i][1] * Gain;
    }
}

void CVirtualizerFilters::BlockStep() {
    CState *s = m_State;
    if (m_CurrentKey == 0 || m_CurrentKey == 4) {
        for (ULONG n = 0; n < N; ++n) {
            float left = 0.0f, right = 0.0f;
            for (ULONG k = 0; k < kVirtualizerChannels; ++k) {
                left += s->Matrix[k][0] * s->Input[n][k];
                right += s->Matrix[k][1] * s->Input[n][k];
            }
            s->Output[n][0] = left;
            s->Output[n][1] = right;
        }
        return;
    }
    ConvolveBlock();
}

void CVirtualizerFilters::ConvolveBlock() {
    CState *s = m_State;
    const float *T = s->Window;
    for (ULONG k = 0; k < kVirtualizerChannels; ++k) {
        // Previous and current half-block as one complex signal, turned by a quarter bin.
        float *previous = s->Previous[k];
        for (ULONG j = 0; j < N; ++j) {
            const float a = previous[j], b = s->Input[j][k];
            const float wr = T[N - j], wi = T[j];
            s->Scratch[j].re = a * wr - b * wi;
            s->Scratch[j].im = a * wi + b * wr;
            previous[j] = b;
        }
        m_Transform(m_TransformContext, s->Scratch, s->Transform);
        if (k == 0) {
            m_EarlyRing ^= 1;
            RtlZeroMemory(s->Left, sizeof(s->Left));
            RtlZeroMemory(s->Right, sizeof(s->Right));
            RtlZeroMemory(s->TailInput, sizeof(s->TailInput));
        }
        const ULONG ring = m_EarlyRing, other = ring ^ 1;
        const float send = s->TailSend[k];
        for (ULONG b = 0; b < N; ++b) {
            Ipp32fc *slots = s->EarlyDelay[k][b];
            // The slot about to be overwritten holds the spectrum of two blocks ago: the tail's feed.
            s->TailInput[b].re += send * slots[ring].re;
            s->TailInput[b].im += send * slots[ring].im;
            const Ipp32fc x = s->Transform[b];
            slots[ring] = x;
            const Ipp32fc xp = slots[other];
            const Ipp32fc *e = s->EarlySpectra[k][b];
            MultiplyAccumulateConjugate(&s->Left[b], e[0], x);
            MultiplyAccumulateConjugate(&s->Right[b], e[1], x);
            MultiplyAccumulateConjugate(&s->Left[b], e[2], xp);
            MultiplyAccumulateConjugate(&s->Right[b], e[3], xp);
        }
    }

    // Partition j of the tail meets the tail input of j blocks ago.
    m_TailRing = m_TailRing == 0 ? kPartitions - 1 : m_TailRing - 1;
    for (ULONG b = 0; b < N; ++b) {
        s->TailDelay[b][m_TailRing] = s->TailInput[b];
        const LONG count = s->BinCount[b];
        ULONG slot = m_TailRing;
        for (LONG j = 0; j < count; ++j) {
            MultiplyAccumulateConjugate(&s->Left[b], s->TailSpectra[b][j][0], s->TailDelay[b][slot]);
            MultiplyAccumulateConjugate(&s->Right[b], s->TailSpectra[b][j][1], s->TailDelay[b][slot]);
            if (++slot == kPartitions) slot = 0;
        }
    }

    // The accumulators hold conjugated products, so the forward transform inverts them; the
    // imaginary part after turning back is the current block's output.
    m_Transform(m_TransformContext, s->Left, s->Scratch);
    for (ULONG n = 0; n < N; ++n) s->Output[n][0] = -(s->Scratch[n].im * T[N - n] + s->Scratch[n].re * T[n]);
    m_Transform(m_TransformContext, s->Right, s->Scratch);
    for (ULONG n = 0; n < N; ++n) s->Output[n][1] = -(s->Scratch[n].im * T[N - n] + s->Scratch[n].re * T[n]);
}
