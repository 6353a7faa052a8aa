// A private reverb chain for a recorded voice: its own environment listener, reverb source, reverb
// send, reverb processor and standalone reverb send node, run at 44100 Hz in blocks of 128 frames
// on the mono mix of the two voice channels; the reverb is added back into the channels. It is not
// part of the effects filter's mixing graph. The microphone effect uses it for its echo, the vocal
// effect for its environment, voice filters and echo.
//
// Init, the setters and Free run at PASSIVE_LEVEL; Process16 and ProcessFloat on the capture path,
// without allocation.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "aligned_pool.h"
#include "effects_filter_interfaces.h"

class CEnvironmentListener;
class CReverbProcessor;
class CReverbSend;
class CReverbSendNode;
class CReverbSource;
class IEngineOwner;

constexpr ULONG kVoiceReverbBlock = 128;
constexpr ULONG kVoiceReverbUnity = 0x4000;

// The listener block the chain starts with; also the vocal effect's echo.
inline constexpr I3dl2ListenerBlock kVoiceEchoBlock = {-1000,  -300, 0.0f,   2.0f,  0.59f,  -1219,
                                                       0.007f, 441,  0.011f, 20.0f, 100.0f, 5000.0f};

class CVoiceReverb {
public:
    CVoiceReverb();
    ~CVoiceReverb() { Free(); }
    CVoiceReverb(const CVoiceReverb &) = delete;
    CVoiceReverb &operator=(const CVoiceReverb &) = delete;
    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // 0, or E_OUTOFMEMORY (what was made stays for Free). The send level starts at the owner's
    // voice level.
    HRESULT Init(IEngineOwner *Owner);
    void Free();

    // Takes effect at the next block's commit.
    void SetListenerBlock(const I3dl2ListenerBlock *Block);
    // Linear, kVoiceReverbUnity = 0 dB, on both sides of the source. E_FAIL without a source.
    HRESULT SetSendLevel(ULONG Level);
    ULONG SendLevel() const { return m_SendLevel; }
    CEnvironmentListener *Listener() const { return m_Listener; }

    // One block of kVoiceReverbBlock frames in place. Mix 1: (reverb + dry) x 7/8; 0: the reverb.
    void Process16(PSHORT Left, PSHORT Right, ULONG Mix);
    void ProcessFloat(PFLOAT Left, PFLOAT Right, ULONG Mix);

private:
    // Fills m_Wet[0..3] from the mono input already in m_Mono.
    void RunReverb();

    IEngineOwner *m_Owner;
    CReverbSendNode *m_Node;  // kept alive by the send's reference
    CReverbProcessor *m_Processor;
    CEnvironmentListener *m_Listener;
    CReverbSource *m_Source;
    CReverbSend *m_Send;
    PVOID m_WorkArea;
    LONG *m_Wet[4];  // front left, front right, rear left, rear right
    PFLOAT m_Mono;
    ULONG m_SendLevel;
    BOOLEAN m_NodeHeldBySend;
};
