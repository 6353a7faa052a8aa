// The sound buffer: the engine-side twin of one client playback stream.
//
// The client stream controls it through IVoiceControl (play, stop, frequency, volumes) and
// re-binds it through IBufferRebind when its data format changes. The buffer does not mix: the
// effects filter connects it to one mixer voice (or a voice format adapter), it chooses the rate
// that voice mixes at, pushes its volumes into it, and hands it blocks of float samples at that
// rate on request (ISampleSource, through the buffer's source node), read from the client stream
// and resampled on the way (sound_buffer_reader.cpp).
//
// Control operations run at PASSIVE_LEVEL under the analog miniport's mutex; Play and Stop start
// and stop the voice inside the filter's render gate. Reads run on the render path at
// DISPATCH_LEVEL and allocate nothing: the work buffer is sized when the buffer is connected.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include <mmreg.h>

#include "buffer_property_handler.h"
#include "calculator_3d.h"
#include "voice_accounting.h"
#include "fx_unknown.h"
#include "sound_buffer_interfaces.h"

class IEngineOwner;
class CEnvironmentListener;
class CReverbSend;
class CReverbSource;

// Creation kinds.
enum : ULONG {
    SOUND_BUFFER_KIND_PLAIN = 0,
    SOUND_BUFFER_KIND_MULTICHANNEL = 1,
    SOUND_BUFFER_KIND_STEREO = 2,
};

// Play states (the voice manager reads them through the buffer's FxVoiceAccount).
enum : ULONG {
    SOUND_BUFFER_CREATED = 0,
    SOUND_BUFFER_PLAYING = kFxBufferPlaying,
    SOUND_BUFFER_STOPPED = kFxBufferStopped,
};

// Why a buffer is not playing.
enum : ULONG {
    STOP_REASON_PLAYING = 0,
    STOP_REASON_STOPPED = 1,   // created or stopped
    STOP_REASON_STOLEN = 2,    // its voice was given to another buffer
    STOP_REASON_NO_VOICE = 3,  // Play of a 3-D buffer found no voice
};

constexpr ULONG SOUND_BUFFER_CHANNEL_VOLUMES = 8;
constexpr ULONG SOUND_BUFFER_MAP_ENTRIES = 6;
constexpr ULONG SOUND_BUFFER_STEP_UNITY = 0x10000;  // 16.16
constexpr ULONG SOUND_BUFFER_STEP_LIMIT = 0xA0000;  // 10.0
constexpr ULONG SOUND_BUFFER_GUARD_FRAMES = 4;      // interpolation guard of each fetch
constexpr ULONG SOUND_BUFFER_SPARE_FRAMES = 16;     // beyond the largest fetch

// Block of a mixing rate in frames: 32, 64, 128 up to 44100 Hz, 256, 512, 1024 above.
inline ULONG SoundBufferBlockFrames(ULONG Rate) {
    return Rate <= 44100 ? Rate * 128 / 44100 : Rate * 256 / 48000;
}

// Far-ear delay in samples by |quantised azimuth| / 3, for 3-D mixing at 11025, 22050 and 44100 Hz.
constexpr ULONG kInterauralRates = 3;
constexpr ULONG kInterauralEntries = 64;
extern const SHORT InterauralDelayTable[kInterauralRates][kInterauralEntries];

class CSoundBuffer;

// What the filter's buffer list and voice tables hold of a buffer.
struct SoundBufferLink {
    LIST_ENTRY Entry;
    FxVoiceAccount Account;  // 3-D flag, voices held, play state
    CSoundBuffer *Buffer;
};

// The interfaces, the source node and the reader operations. The readers are left to CSoundBuffer.
class CSoundBufferBase : public IVoiceControl, public IBufferRebind, public CFxUnknown {
public:
    CSoundBufferBase(IEngineOwner *Owner, PUNKNOWN OuterUnknown);
    ~CSoundBufferBase() override;

    DECLARE_FX_UNKNOWN()

    // Reader operations (DISPATCH_LEVEL). Mono readers write one array; stereo readers mid, left
    // and right; multichannel readers an array of engine-channel pointers.
    virtual void ReadMono8(PFLOAT Output, ULONG Frames) = 0;
    virtual void ReadMono16(PFLOAT Output, ULONG Frames) = 0;
    virtual void ReadStereo8ToMono16(PSHORT Output, ULONG Frames) = 0;
    virtual void ReadStereo8(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) = 0;
    virtual void ReadStereo16ToMono16(PSHORT Output, ULONG Frames) = 0;
    virtual void ReadStereo16(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) = 0;
    virtual void ReadQuad16(PFLOAT *Channels, ULONG Frames) = 0;
    virtual void Read51_16(PFLOAT *Channels, ULONG Frames) = 0;
    virtual void Read71_16(PFLOAT *Channels, ULONG Frames) = 0;
    virtual void ReadRemapped16(PFLOAT *Channels, ULONG Frames) = 0;
    // Count zero floats into Array from Index on.
    virtual void ClearChannel(PFLOAT Array, ULONG Index, ULONG Count) = 0;
    // Interleaved 16-bit pairs, Stride samples apart, into Left and Right from Index on.
    virtual void SplitStereoPairs(const SHORT *Pairs, ULONG Stride, PFLOAT Left, PFLOAT Right, ULONG Count,
                                  ULONG Index) = 0;

protected:
    // The buffer seen by its voice; its IUnknown is the buffer's non-delegating one.
    class CSourceNode : public ISampleSource {
    public:
        explicit CSourceNode(CSoundBuffer *Owner) : m_Owner(Owner) {}
        STDMETHODIMP QueryInterface(REFIID Iid, void **Interface) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP_(NTSTATUS) ReadBlock(PVOID Output, ULONG Frames) override;
        STDMETHODIMP_(NTSTATUS) Connect(PVOICECONTROL Voice) override;
        STDMETHODIMP_(NTSTATUS) Reserved5() override { return STATUS_NOT_IMPLEMENTED; }
        STDMETHODIMP_(NTSTATUS) Reserved6() override { return STATUS_NOT_IMPLEMENTED; }
        STDMETHODIMP_(NTSTATUS) Reserved7() override { return STATUS_NOT_IMPLEMENTED; }
        STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) override;
        STDMETHODIMP_(NTSTATUS) Reserved9() override { return STATUS_NOT_IMPLEMENTED; }
        STDMETHODIMP_(NTSTATUS) Reserved10() override { return STATUS_NOT_IMPLEMENTED; }

    private:
        CSoundBuffer *m_Owner;
    };

    IEngineOwner *m_Owner;  // not counted: the filter outlives its buffers
    CSourceNode m_SourceNode;
};

class CSoundBuffer : public CSoundBufferBase {
public:
    CSoundBuffer(IEngineOwner *Owner, PUNKNOWN OuterUnknown);
    ~CSoundBuffer() override;

    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // PASSIVE_LEVEL. Keeps the format (40 bytes for an extensible one, else 18), joins the
    // filter's buffer list and asks the filter for a voice. On success *Result holds the buffer's
    // IVoiceControl (one reference) and the stream is told of the buffer. Returns the voice
    // acquisition's result; the creator destroys the buffer on failure.
    HRESULT Init(PVOID *Result, PENGINESTREAMSOURCE Source, const WAVEFORMATEX *Format, ULONG Is3D, ULONG DeferVoice,
                 ULONG Kind);

    // IVoiceControl (PASSIVE_LEVEL).
    STDMETHODIMP Start() override { return Play(); }
    STDMETHODIMP Stop() override;
    STDMETHODIMP Update() override { return ForwardToVoice(); }
    STDMETHODIMP SetFrequency(ULONG Frequency) override;
    STDMETHODIMP SetVolume(PULONG Volumes) override;
    STDMETHODIMP GetPosition(PULONG Position) override;
    STDMETHODIMP Realign(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Attach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP Detach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return HasVoice(); }
    STDMETHODIMP SetChannelVolume(LONG Index, ULONG Volume) override;
    // IBufferRebind (PASSIVE_LEVEL).
    STDMETHODIMP Rebind(const WAVEFORMATEX *Format) override;

    HRESULT Play();
    HRESULT ForwardToVoice();
    // 1 when a voice is connected, else 0 (stored).
    ULONG HasVoice();
    // The filter's connection step: mixing set-up, volumes pushed, a playing buffer restarted on
    // its new voice. 0 also when the set-up chose not to connect yet.
    HRESULT Prepare(ULONG Force);

    // The filter's voice management (PASSIVE_LEVEL, inside the render gate).
    void ReleaseMixerVoice();
    void MarkStopped();
    ULONG ScaledMeanSpan() const;
    void DeleteAttachedObject();
    // The 3-D update of the voice; nothing for a buffer without a 3-D voice.
    void Apply3D();
    // Binds the listener with Key while none is bound, recalculates against the bound listener
    // and, when anything changed while playing, updates the voice.
    void UpdateFromListener(LONG Key);
    // The calculator's one operation as this buffer runs it.
    BOOLEAN Calculate(C3DListener *Listener);
    // The listener is going away: a buffer bound to it is unbound.
    void ForgetListener(const C3DListener *Listener);

    // The reverb source in the environment listener's vocabulary: made by the first call that
    // finds an environment listener (E_NOTIMPL without one), only raised afterwards. PASSIVE_LEVEL.
    HRESULT EnableEax2Source();
    HRESULT EnableI3dl2Source();
    HRESULT EnableEax1Source();
    // DISPATCH_LEVEL, after every read while a reverb send exists: Output as the read got it (the
    // mono array, the stereo mid, or the channel pointers of a wider buffer).
    void FeedReverbSend(PVOID Output);
    void DownmixForReverbSend(PFLOAT *Channels, ULONG Frames);
    // 0 when a buffer of more than two channels cannot have its scratch block, else 1.
    ULONG AllocateReverbScratch();

    // ISampleSource entries (DISPATCH_LEVEL).
    NTSTATUS ReadBlock(PVOID Output, ULONG Frames);
    NTSTATUS ReadStereo(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames);
    NTSTATUS Connect(PVOICECONTROL Voice);

    // Readers.
    void ReadMono8(PFLOAT Output, ULONG Frames) override;
    void ReadMono16(PFLOAT Output, ULONG Frames) override;
    void ReadStereo8ToMono16(PSHORT Output, ULONG Frames) override;
    void ReadStereo8(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) override;
    void ReadStereo16ToMono16(PSHORT Output, ULONG Frames) override;
    void ReadStereo16(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) override;
    void ReadQuad16(PFLOAT *Channels, ULONG Frames) override;
    void Read51_16(PFLOAT *Channels, ULONG Frames) override;
    void Read71_16(PFLOAT *Channels, ULONG Frames) override;
    void ReadRemapped16(PFLOAT *Channels, ULONG Frames) override;
    void ClearChannel(PFLOAT Array, ULONG Index, ULONG Count) override;
    void SplitStereoPairs(const SHORT *Pairs, ULONG Stride, PFLOAT Left, PFLOAT Right, ULONG Count,
                          ULONG Index) override;
    // 24-bit (Is24) or 32-bit sources, held as float32 in the work buffer.
    void ReadMonoWide(PFLOAT Output, ULONG Frames, BOOLEAN Is24);
    void ReadStereoWide(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames, BOOLEAN Is24);
    void ReadQuadWide(PFLOAT *Channels, ULONG Frames, BOOLEAN Is24);
    void Read51Wide(PFLOAT *Channels, ULONG Frames, BOOLEAN Is24);
    void Read71Wide(PFLOAT *Channels, ULONG Frames, BOOLEAN Is24);
    void ReadRemappedWide(PFLOAT *Channels, ULONG Frames, BOOLEAN Is24);
    // The source channel -> engine channel map of a layout the mixer does not take as it is.
    void BuildChannelMap();

    // What the filter and tests read.
    ULONG Is3D() const { return m_Link.Account.Is3D; }
    ULONG State() const { return m_Link.Account.State; }
    ULONG StopReason() const { return m_StopReason; }
    ULONG Priority() const { return m_Priority; }
    void SetPriority(ULONG Priority) { m_Priority = Priority; }
    ULONG Kind() const;
    ULONG Frequency() const { return m_Frequency; }
    ULONG Step() const { return m_Step; }
    ULONG MixingRate() const { return m_MixFormat.Format.nSamplesPerSec; }
    const WAVEFORMATEXTENSIBLE &Format() const { return m_Format; }
    const WAVEFORMATEXTENSIBLE &MixFormat() const { return m_MixFormat; }
    ULONG LayoutNative() const { return m_LayoutNative; }
    const LONG *ChannelMap() const { return m_ChannelMap; }
    ULONG ChannelVolume(ULONG Index) const { return m_ChannelVolumes[Index]; }
    ULONG WorkBufferBytes() const { return m_WorkBytes; }
    FxVoiceAccount *Account() { return &m_Link.Account; }
    C3DCalculator &Calculator() { return m_Calculator; }
    LONG ListenerKey() const { return m_ListenerKey; }
    C3DListener *BoundListener() const { return m_Listener; }
    ULONG DopplerFactor() const { return m_Doppler; }
    ULONG Applied3DGain() const { return m_Applied3DGain; }
    ULONG FeedsReverb() const { return m_ReverbSendFlag; }
    CReverbSource *ReverbSource() const { return m_ReverbSource; }
    CReverbSend *ReverbSend() const { return m_ReverbSend; }
    PUNKNOWN SourceNodeUnknown() { return &m_SourceNode; }
    LIST_ENTRY *ListEntry() { return &m_Link.Entry; }
    static CSoundBuffer *FromListEntry(PLIST_ENTRY Entry) {
        return CONTAINING_RECORD(Entry, SoundBufferLink, Entry)->Buffer;
    }
    static CSoundBuffer *FromAccount(FxVoiceAccount *Account) {
        return CONTAINING_RECORD(Account, SoundBufferLink, Account)->Buffer;
    }
    // The mixing rate a format gets (r its rate, MaxRateCode the engine's 4, 5 or 6).
    static ULONG MixingRateFor(ULONG Rate, ULONG Is3DOrReverb, ULONG MaxRateCode);
    // Whether the mixer takes a format's channel layout as it is.
    static BOOLEAN IsLayoutNative(const WAVEFORMATEXTENSIBLE &Format);

private:
    HRESULT SetupMixing(ULONG Force);
    HRESULT ConnectReverbSend();
    // The environment listener when a source can be made for it, else null.
    CEnvironmentListener *EnvironmentListener() const;
    HRESULT EnableSource(ULONG Model);
    void ReleaseVoiceInGate();
    void UpdateStep();
    // Fetches what Frames output frames need from the stream, converting wide samples in place.
    void Fetch(ULONG Frames);
    // Drops the consumed frames and moves the rest to the start of the work buffer.
    void Consume(ULONG Consumed);
    ULONG BytesPerHeldFrame() const;
    // The common reading procedure: Emit(i, a, b, f) per output frame with source frames k and
    // k + 1 and the fraction, b null on the copying path. Defined in sound_buffer_reader.cpp.
    template <class Sample, class Emit>
    void Resample(ULONG Frames, Emit Fn);
    template <class Policy>
    void ReadMonoAs(PFLOAT Output, ULONG Frames);
    template <class Policy>
    void ReadStereoToMono16As(PSHORT Output, ULONG Frames);
    template <class Policy>
    void ReadStereoAs(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames);
    template <class Policy>
    void ReadNative(PFLOAT *Channels, ULONG Frames);
    template <class Policy>
    void ReadRemapped(PFLOAT *Channels, ULONG Frames);
    void DispatchBlock(PVOID Output, ULONG Offset, ULONG Frames);
    void DispatchStereo(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames);

    SoundBufferLink m_Link;

    PUCHAR m_WorkBuffer;
    ULONG m_WorkBytes;
    ULONG m_FramesHeld;

    ULONG m_ReverbSendFlag;
    ULONG m_LayoutNative;
    WAVEFORMATEXTENSIBLE m_Format;
    WAVEFORMATEXTENSIBLE m_MixFormat;
    ULONG m_FramesRequested;
    ULONG m_BlockFrames;
    ULONG m_Fraction;
    ULONG m_Step;
    ULONG m_Frequency;
    ULONG m_Doppler;
    ULONG m_StepDirty;
    UCHAR m_SpeakerConfig;
    ULONG m_ChannelVolumes[SOUND_BUFFER_CHANNEL_VOLUMES];
    ULONG m_Applied3DGain;
    ULONG m_VolumeChanged;
    LONG m_ChannelMap[SOUND_BUFFER_MAP_ENTRIES];
    PENGINESTREAMSOURCE m_Source;  // not counted: the stream holds the buffer
    ULONG m_DeferVoice;
    ULONG m_HasVoice;
    ULONG m_Multichannel;
    ULONG m_StereoBuffer;
    ULONG m_SlotCount;
    ULONG m_StopReason;
    ULONG m_Priority;
    LONG m_ListenerKey;
    C3DListener *m_Listener;  // not counted: the filter unbinds it before freeing it

    PVOICECONTROL m_Voice;         // counted
    PVOICE3D m_Voice3D;            // counted; 3-D buffers only
    PVOICECONTROL m_ChannelVoice;  // counted; the voice takes per-channel volumes
    ULONG m_InList;

    CReverbSource *m_ReverbSource;  // owned
    CReverbSend *m_ReverbSend;      // counted
    PFLOAT m_ReverbScratch;         // one block of 128 floats, buffers of more than two channels

    // The calculator whose operation this buffer overrides.
    class CBufferCalculator : public C3DCalculator {
    public:
        CBufferCalculator(CSoundBuffer *Owner, const CEngineParams *Params, C3DListener *HeadRelative)
            : C3DCalculator(Params, HeadRelative), m_Owner(Owner) {}
        BOOLEAN Calculate(C3DListener *Listener) override { return m_Owner->Calculate(Listener); }
        BOOLEAN CalculateBase(C3DListener *Listener) { return C3DCalculator::Calculate(Listener); }

    private:
        CSoundBuffer *m_Owner;
    };
    CBufferCalculator m_Calculator;
    CBufferPropertyHandler m_PropertyHandler;
};
