// The engine parameter block: every setting on its way from the control side (PASSIVE_LEVEL,
// under the miniport's mutex) to the render side (DISPATCH_LEVEL, once per block).
//
// No lock: writers store plain 32-bit values and raise change marks; readers poll the marks before
// each block and clear only their own. A per-reader dirty mask is set whole by a setter; each
// reader owns one bit of it. A change word names the items of a group that changed and has one
// reader.
#pragma once
#include <wdm.h>

#include "aligned_pool.h"
#include "engine_records.h"

class CBuiltinHeadphoneVirtualizer;
class CBuiltinSpeakerVirtualizer;

// Reader ids: the bit each reader owns in the per-reader dirty masks.
enum : ULONG {
    kEngineReaderFilter = 1,
    kEngineReaderStereoUpmix = 2,
    kEngineReaderMultichannelUpmix = 4,
    kEngineReaderOutputStream = 8,
};
constexpr LONG kEngineDirtyAll = -1;  // 0xFFFFFFFF: changed for every reader

// Change bits of the bass-management group (one reader: the bass manager).
enum : ULONG {
    kBassChangeModes = 0x01,
    kBassChangeCrossover = 0x02,
    kBassChangeSpeakerSizes = 0x04,
    kBassChangeChannelPairs = 0x08,
    kBassChangeCompensation = 0x10,
    kBassChangeDelays = 0x20,
};

// Change bits of the karaoke group (one reader: the output stream).
enum : ULONG {
    kKaraokeChangeEnable = 0x01,
    kKaraokeChangeKeyShift = 0x02,
    kKaraokeChangeKeyShiftLevel = 0x04,
    kKaraokeChangeVocalCancel = 0x08,
    kKaraokeChangeVocalCancelLevel = 0x10,
};

// Speaker modes (low byte of the speaker configuration).
enum : ULONG {
    kSpeakerModeHeadphones = 1,
    kSpeakerModeMono = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeStereo = 4,
    kSpeakerModeLcrs = 5,
    kSpeakerMode51 = 6,
    kSpeakerMode71 = 7,
    kSpeakerModeQuadAlt = 19,
    kSpeakerModeStereoAlt = 20,
};

// Bits of the engine's option word (CEffectsFilter::SetOptionWord); they select fold-down variants.
enum EngineOption : ULONG {
    // The matrix fold-downs of the output stream, with the voices' and the upmix's matching gains.
    // The word holding this bit alone also opens the option path (IsOptionPathActive).
    kEngineOptionMatrixFold = 0x01,
    // Headphones without a virtualiser take the side-folding stereo mix.
    kEngineOptionHeadphoneSideFold = 0x08,
};

// A record, not a class with accessors: effect objects write its fields at PASSIVE_LEVEL and the
// render stages read them, each record with its own dirty mask; no rule ties one field to another
// that a class could keep. Only the option word's bits carry names of their own.
class CEngineParams {
public:
    CEngineParams();
    ~CEngineParams() = default;
    CEngineParams(const CEngineParams &) = delete;
    CEngineParams &operator=(const CEngineParams &) = delete;
    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // Records with a per-reader dirty mask. Setters and getters taking a record answer 0 for a
    // null record, else 1.
    ULONG SetUpmixParams(const UpmixParam *Params);
    ULONG GetUpmixParams(UpmixParam *Params, ULONG ReaderId);
    BOOLEAN IsUpmixChanged(ULONG ReaderId) const;
    // Also marks the caller's record: mode 3 sets bit 31 of its last three values, mode 2 clears it.
    ULONG SetPl2xParams(Pl2xParam *Params);
    ULONG GetPl2xParams(Pl2xParam *Params, ULONG ReaderId);
    BOOLEAN IsPl2xChanged(ULONG ReaderId) const;
    ULONG SetNeoParams(const NeoParam *Params);
    ULONG GetNeoParams(NeoParam *Params, ULONG ReaderId);
    BOOLEAN IsNeoChanged(ULONG ReaderId) const;

    ULONG SetDHEnable(ULONG Value);
    ULONG SetDHRoom(ULONG Value);
    ULONG SetDVSEnable(ULONG Value);
    ULONG SetDVSMode(ULONG Value);

    ULONG SetShifterEnable(ULONG Value);
    ULONG GetShifterEnable(ULONG ReaderId);

    // Always hands out the address of the eight channel volumes (16.16 dB); 1 while any reader's
    // bit is still set (after clearing the caller's), 0 when the whole mask is clear.
    ULONG GetChannelVolumes(LONG **Volumes, ULONG ReaderId);
    // Marks the channel volumes changed for every reader (after the volumes or the second level
    // value were written).
    void MarkChannelVolumesChanged();

    void StoreMeterLevels(const LONG Levels[kEngineMeters]);

    // The bass manager's getters: each clears its own change bit.
    void GetBassModes(ULONG *Mode, ULONG *Second);
    ULONG GetCrossover();
    ULONG *GetSpeakerSizes();
    void GetChannelPairs(float **First, float **Second);
    ULONG GetSpeakerCompensation();
    void GetDelays(ULONG *Centre, ULONG *Side, ULONG *Back);

    // Change words with one reader: a setter raises bits after storing the values; the reader
    // takes a bit (clears it and learns whether it was set) before reading the item.
    void RaiseBassChange(ULONG Bits) { InterlockedOr(&BassChangeBits, LONG(Bits)); }
    void RaiseKaraokeChange(ULONG Bits) { InterlockedOr(&KaraokeChangeBits, LONG(Bits)); }
    void RaiseEqChange(ULONG Bits) { InterlockedOr(&EqChangeBits, LONG(Bits)); }
    BOOLEAN TakeKaraokeChange(ULONG Bit) { return TakeBits(&KaraokeChangeBits, Bit); }
    BOOLEAN TakeEqChange(ULONG Bit) { return TakeBits(&EqChangeBits, Bit); }

    BOOLEAN IsDHActive() const;
    BOOLEAN IsDVSActive() const;
    BOOLEAN IsVirtualizerActive() const;
    BOOLEAN IsPl2xActive() const;
    BOOLEAN IsNeoActive() const;
    BOOLEAN HasOption(EngineOption Option) const { return (OptionWord & Option) != 0; }
    // The word is exactly the matrix fold-down bit: the option path's condition.
    BOOLEAN IsMatrixFoldOnly() const { return OptionWord == kEngineOptionMatrixFold; }
    BOOLEAN IsOptionPathActive() const;
    BOOLEAN IsOptionPathWithoutVirtualizer() const;

    // ---- Values read as they stand at each block -----------------------------------------------
    // Reverb return (the reverb send node takes the levels when the flag is set).
    LONG ReverbReturnFront;
    LONG ReverbReturnRear;
    ULONG ReverbReturnChanged;

    // Built-in virtualisers: created on first enable, kept until the filter goes.
    CBuiltinHeadphoneVirtualizer *BuiltinHeadphone;
    CBuiltinSpeakerVirtualizer *BuiltinSpeaker;
    ULONG BuiltinHeadphoneEnable;
    ULONG BuiltinSpeakerEnable;
    LONG HeadphoneCentreOn;
    LONG HeadphoneBassOn;
    LONG SpeakerCentreOn;
    LONG SpeakerBassOn;
    float SpeakerSpread;
    float HeadphoneCentreAmount;
    float HeadphoneBassLevel;
    float SpeakerCentreAmount;
    float SpeakerBassLevel;
    LONG PostFilterSet;
    LONG AuxValue;

    ULONG SpeakerMode;

    // Bass management; BassChangeBits names what changed.
    ULONG BassMode;
    ULONG BassSecond;
    ULONG SpeakerCompensation;
    ULONG SpeakerSize[kEngineChannels];
    ULONG CrossoverFrequency;
    LONG volatile BassChangeBits;
    float ChannelPairFirst[kEngineChannels];
    float ChannelPairSecond[kEngineChannels];
    ULONG DelayCentre;
    ULONG DelaySide;
    ULONG DelayBack;

    // Decoders.
    LONG volatile Pl2xDirty;
    LONG volatile NeoDirty;
    LONG volatile UpmixDirty;
    ULONG NeoModeValue;
    Pl2xParam Pl2x;
    UpmixParam Upmix;
    NeoParam Neo;

    // Output.
    ULONG DolbyBoost3dB;
    ULONG FoldDownStyle;

    // Filter-file virtualisers.
    ULONG DHEnable;
    ULONG DHRoom;
    ULONG DVSEnable;
    ULONG DVSMode;
    ULONG OutputWidth;  // 0 16-bit, 1 24-bit, 2 to 5 32-bit containers

    // Equaliser; EqChangeBits: bit n = channel n.
    ULONG EqEnable;
    LONG EqRequested[kEngineChannels][kEngineEqBands];
    LONG EqApplied[kEngineChannels][kEngineEqBands];
    ULONG MetersEnable;
    LONG MeterLevels[kEngineMeters];
    LONG volatile EqChangeBits;
    ULONG SubMixerPostDisable;

    // Virtual speaker shifter.
    ULONG EnableWexal3D;
    float ReferenceDistance;
    float Azimuth[kEngineChannels];
    float Elevation[kEngineChannels];
    float Distance[kEngineChannels];
    float DistanceFactor[kEngineChannels];
    LONG DistanceGain[kEngineChannels];
    LONG volatile ShifterDirty;

    // Karaoke; KaraokeChangeBits names what changed.
    LONG volatile KaraokeChangeBits;
    ULONG EnableKaraoke;
    ULONG EnableKeyShift;
    ULONG EnableVocalCancel;
    ULONG KeyShiftLevel;
    ULONG VocalCancelLevel;

    ULONG VoiceLevel;

    // Levels.
    ULONG MasterGain;  // linear, 32768 = unity
    LONG MasterLevel;
    ULONG CalviraParams;
    float AutoVolumeGain[kEngineChannels];
    SHORT Peaks[kEngineChannels];

    // Channel volumes and output options.
    LONG volatile ChannelVolumeDirty;
    ULONG OptionWord;  // EngineOption bits
    ULONG BassBypass;
    ULONG DitherEnable;
    ULONG MuteSubwoofer;
    ULONG ForceHighRate;
    LONG ChannelVolume[kEngineChannels];
    ULONG MaxRateCode;
    ULONG LatencyMs;

    EngineVersionRecord Version;
    float RolloffScale;

private:
    static BOOLEAN TakeBits(LONG volatile *Word, ULONG Bits);
    static void ClearReaderBit(LONG volatile *Mask, ULONG ReaderId);
    // A record with a per-reader dirty mask: stored whole and marked for every reader; read by a
    // reader that clears its own bit first.
    template <class Record>
    static ULONG StoreRecord(Record &Stored, const Record *Params, LONG volatile *Dirty);
    template <class Record>
    static ULONG ReadRecord(Record *Params, const Record &Stored, LONG volatile *Dirty, ULONG ReaderId);
    static BOOLEAN IsMarked(const LONG volatile &Dirty, ULONG ReaderId);
    BOOLEAN HeadphoneVirtualizerEnabled() const { return DHEnable || BuiltinHeadphoneEnable; }
    BOOLEAN SpeakerVirtualizerEnabled() const { return DVSEnable || BuiltinSpeakerEnable; }
    BOOLEAN DecoderActive(ULONG Enable) const;
};
