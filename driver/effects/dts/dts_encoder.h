// Real-time DTS Coherent Acoustics core encoder of the S/PDIF output: codes 512 frames of
// 6-channel PCM (L, R, C, LFE, Ls, Rs) as one 5.1 48 kHz frame of 2031 bytes at 1536 kbit/s
// and wraps it in an IEC 61937 burst of 2048 bytes. Runs at DISPATCH_LEVEL without allocation.
#pragma once

#include <ntdef.h>

namespace dts {

constexpr ULONG kFrameSamples = 512;
constexpr ULONG kInputChannels = 6;
constexpr ULONG kCodedChannels = 5;
constexpr ULONG kSubbands = 32;
constexpr ULONG kCodedSubbands = 30;  // the two above carry high-frequency VQ
constexpr ULONG kSubbandSamples = 16;
constexpr ULONG kBurstBytes = 2048;
constexpr ULONG kFrameBytes = 2031;
constexpr ULONG kFrameBits = kFrameBytes * 8;
constexpr ULONG kPackedWords = 512;
constexpr ULONG kLfeSamples = 8;
// A frame whose body still spells the sync word after a rewrite is rewritten again, this often
// at most.
constexpr ULONG kMaxSyncRewrites = 4;

// Whether the packed frame spells the sync word 0x7FFE8001 at a 16-bit position after its first
// word, within its first Bits bits.
bool HoldsSyncWord(const ULONG *Packed, ULONG Bits);

// Rewrites a frame while its body spells the sync word, at most kMaxSyncRewrites times. Frame
// gives Packed() and Bits() of the frame as it stands and Rewrite(), which makes one more subband
// transient and packs the frame again (false when no subband is left to change). Returns the
// rewrites made.
template <class Frame>
ULONG BreakSyncWords(Frame &frame) {
    ULONG rewrites = 0;
    while (rewrites < kMaxSyncRewrites && HoldsSyncWord(frame.Packed(), frame.Bits())) {
        if (!frame.Rewrite()) break;
        ++rewrites;
    }
    return rewrites;
}

class CDtsEncoder {
public:
    // Prepares a zeroed state for input samples of the given width (above 16: 32-bit words
    // holding a 24-bit sample in their top bits).
    static void Init(CDtsEncoder *state, ULONG inputBits);
    // Codes 512 interleaved 6-channel frames into one burst of kBurstBytes.
    static void EncodeFrame(CDtsEncoder *state, const void *input, UCHAR *burst);

    ULONG HeaderBits() const { return m_HeaderBits; }
    ULONG BodyBits() const { return m_BitPosition; }  // bits of the last frame written
    ULONG Rewrites() const { return m_Rewrites; }     // rewrites made to break a sync pattern

    // The frame as BreakSyncWords sees it.
    const ULONG *Packed() const { return m_Packed; }
    ULONG Bits() const { return m_BitPosition; }
    bool Rewrite();

private:
    struct Band {
        UCHAR Transient;
        UCHAR Predicted;
        USHORT Codebook;
        UCHAR Allocation;
        UCHAR ScaleIndex[2];
        float Scale[2];
        float Energy;
        float History[4];  // last reconstructed samples, newest last
        LONG Codes[kSubbandSamples];
    };

    void ConvertInput(const void *input);
    void Analyse(ULONG channel);
    void ChooseModes(ULONG channel);
    void Predict(ULONG channel, ULONG band);
    void CodeLfe();
    void Allocate();
    void Quantise();
    void WriteBody();
    void Put(ULONG value, ULONG bits);
    void ResetToHeader();
    UCHAR ScaleIndexOf(float value) const;

    ULONG m_Packed[kPackedWords];
    ULONG m_HeaderBits;
    ULONG m_BitPosition;
    ULONG m_InputBits;
    ULONG m_Rewrites;
    ULONG m_Random;
    LONG m_Input[kInputChannels][kFrameSamples];
    float m_Window[kCodedChannels][1024];  // analysis history, newest first from m_WindowPos
    ULONG m_WindowPos[kCodedChannels];
    float m_Subband[kCodedChannels][kSubbands][kSubbandSamples];
    Band m_Bands[kCodedChannels][kSubbands];
    double m_LfeState[3][2];
    LONG m_LfeCodes[kLfeSamples];
    UCHAR m_LfeScaleIndex;
    USHORT m_VqIndex[kCodedChannels][2];
    float m_MidPoints[124];
    SHORT m_GroupMeans[64][4];
    float m_Cosine[kSubbands][64];
};

}  // namespace dts
