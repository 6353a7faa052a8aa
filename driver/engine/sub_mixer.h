// One channel pair of one rate slot of a mixer: the block the slot's voices and taps add into, and
// the rate conversions that bring the slot to the mixer's rate.
//
// A mixer holds, per rate slot, a chain of up to four sub-mixers (pairs 0 to 3). The head (pair
// 0) owns the slot's tap list and plans the chain's block; the others only hold their pair's data.
// Each sub-mixer's buffer holds, per channel, 72 frames of history followed by one block; the
// 44100 and 48000 Hz slots add an area per channel for frames converted to the other rate and not
// yet taken by the target slot.
//
// Everything but Init and destruction runs on the render path at DISPATCH_LEVEL: no allocation,
// no lock.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "aligned_pool.h"
#include "mixer_interfaces.h"

class CEngineParams;
class CMixTap;

// Rate slots: 11025, 22050, 44100, 48000, 96000 and 192000 Hz.
constexpr ULONG kMixerRateSlots = 6;
constexpr ULONG kMixerSlot44k = 2;
constexpr ULONG kMixerSlot48k = 3;
constexpr ULONG kMixerSlot96k = 4;
constexpr ULONG kMixerSlot192k = 5;
inline constexpr ULONG kMixerSlotRate[kMixerRateSlots] = {11025, 22050, 44100, 48000, 96000, 192000};

// The slot of a rate, or kMixerRateSlots for a rate that has none.
ULONG MixerSlotOfRate(ULONG Rate);

constexpr ULONG kSubmixerHistory = 72;     // frames of history in front of each channel's block
constexpr ULONG kSubmixerConverted = 256;  // frames of the converted area per channel
constexpr ULONG kSubmixerRamp = 128;       // entries of each fade ramp

// Block flags (CSubMixer::RenderBlock, CMixer::SetBlockFrames).
enum : ULONG {
    kMixBlockClear = 0x1,        // a new block: no data yet
    kMixBlockPullAll = 0x2,      // pull every tap with value 1
    kMixBlockPullVoices = 0x4,   // pull the taps without flag A; no rate conversion in this plan
    kMixBlockPullFeeders = 0x8,  // pull the feeding taps (by kind); the sink's Update follows
};

class CSubMixer {
public:
    CSubMixer();
    ~CSubMixer();
    CSubMixer(const CSubMixer &) = delete;
    CSubMixer &operator=(const CSubMixer &) = delete;
    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // PASSIVE_LEVEL. Rate: one of the slot rates. Links: the chain's entries 1 to 3 (the head
    // only; null where absent). E_OUTOFMEMORY when the buffer cannot be allocated.
    HRESULT Init(ULONG Rate, CSubMixer *Link1, CSubMixer *Link2, CSubMixer *Link3, CEngineParams *Params, ULONG Kind);
    void SetOutputPointers();
    // Makes the fade ramps (i / 128 and (128 - i) / 128).
    void Reset();
    const float *GetFadeInRamp() const { return m_FadeIn; }
    const float *GetFadeOutRamp() const { return m_FadeOut; }
    // Frames converted to the other rate of the 44.1/48 kHz pair and not yet taken.
    ULONG GetPendingFrames() const { return m_Pending; }
    // Low byte of the speaker configuration: the cross-feed post stage would run for 2 to 7, 19
    // and 20, but the engine keeps it disabled.
    void SetSpeakerType(ULONG SpeakerConfig);

    ULONG Rate() const { return m_Rate; }
    ULONG BlockFrames() const { return m_BlockFrames; }
    ULONG Frames() const { return m_Frames; }
    BOOLEAN HasData() const { return m_HasData != 0; }
    PFLOAT Left() const { return m_OutLeft; }
    PFLOAT Right() const { return m_OutRight; }

    // Adds (caller's flag 1) or copies (flag 0) this block into the caller's pair and sets the
    // flag; without data the caller's pair stays as it is. Returns the block's frame count.
    ULONG MixInto(PFLOAT Left, PFLOAT Right, PULONG HasData);
    // Copies this block, or zeros.
    void ReadStereo(PFLOAT Left, PFLOAT Right);
    // Copies Frames frames (at most the block), or zeros. ResetFlag: first apply the history rule
    // to this sub-mixer and its linked entries (the read of a mixer's first pair).
    void ReadPair(BOOLEAN ResetFlag, PFLOAT Left, PFLOAT Right, ULONG Frames);

    // The head plans its chain's block: frame count, clearing, and the pulls the flags ask for.
    void RenderBlock(ULONG Flags, ULONG Frames);
    // Asks an enabled tap's node to add its output into this chain.
    NTSTATUS PullTap(CMixTap *Tap, ULONG Value);

    // Half-band x2 (Up) or /2 from Source into Target, adding when Target already has data.
    static void ConvertOctave(CSubMixer *Target, CSubMixer *Source, BOOLEAN Up);
    // From this 44100 Hz sub-mixer into the 48000 Hz Target, and the reverse.
    void Resample441To48(CSubMixer *Target);
    void Resample48To441(CSubMixer *Target);
    // Adds (or copies) the first Frames converted frames into Target and keeps the rest.
    void DrainConverted(CSubMixer *Target, ULONG Frames);

    // The tap list of a head (CMixTap links and unlinks itself).
    void LinkTap(CMixTap *Tap);
    void UnlinkTap(CMixTap *Tap);
    ULONG TapCount() const { return m_TapCount; }

private:
    typedef void (*PolyphaseKernel)(ULONG Lanes, const float *Left, const float *Right, LONG Position, ULONG Phase,
                                    ULONG Count, PFLOAT OutLeft, PFLOAT OutRight);
    template <unsigned Phases, unsigned Step>
    void ResamplePolyphase(PolyphaseKernel Kernel, CSubMixer *Target);
    // Silence clears what the next block with data must not hear; data after silence starts on
    // zeroed histories.
    void ApplyHistoryRule();
    ULONG LinkCount() const;
    void PullTaps(ULONG Value, BOOLEAN (*Select)(const CMixTap *Tap));

    ULONG m_PrevHasData;
    ULONG m_Initialized;
    ULONG m_Kind;
    CSubMixer *m_Links[3];
    CEngineParams *m_Params;
    ULONG m_HasData;
    ULONG m_Rate;
    ULONG m_BlockFrames;
    ULONG m_Frames;
    ULONG m_PostStageEnabled;

    PFLOAT m_Buffer;        // one allocation: history and block per channel, then converted areas
    PFLOAT m_Data[2];       // each channel's block; its history lies in front of it
    PFLOAT m_Converted[2];  // null outside the 44100 and 48000 Hz slots
    ULONG m_Pending;        // converted frames not yet taken
    ULONG m_LivePending;    // leading pending frames that may be non-zero (the rest are silence)

    LIST_ENTRY m_TapList;
    PLIST_ENTRY m_TapCursor;
    ULONG m_TapCount;

    LONG m_InputPosition;  // next input frame of the polyphase step (relative to this block)
    ULONG m_Phase;

    float m_FadeIn[kSubmixerRamp];
    float m_FadeOut[kSubmixerRamp];
    PFLOAT m_OutLeft;
    PFLOAT m_OutRight;
};
