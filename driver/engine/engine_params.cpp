// The engine parameter block. Readers clear their mark before they copy the values, so that a
// setter running between the copy and the clear is seen again at the next block instead of lost;
// marks change only with interlocked operations, so a reader's clear never undoes a setter's raise.
#include "engine_params.h"

namespace {

constexpr ULONG kPl2xMarkBit = 0x80000000u;
constexpr float kDefaultAzimuth[kEngineChannels] = {-45.0f, 45.0f, -135.0f, 135.0f, 0.0f, -165.0f, 165.0f, 90.0f};
constexpr char kMakerNotice[] = "Klevra audio engine";

void CopyText(char *Field, size_t FieldSize, const char *Text) {
    size_t i = 0;
    for (; i + 1 < FieldSize && Text[i] != '\0'; ++i) Field[i] = Text[i];
    for (; i < FieldSize; ++i) Field[i] = '\0';
}

BOOLEAN IsStereoMode(ULONG Mode) {
    return Mode == kSpeakerModeStereo || Mode == kSpeakerModeStereoAlt;
}

}  // namespace

CEngineParams::CEngineParams() {
    RtlZeroMemory(static_cast<void *>(this), sizeof(*this));
    SpeakerMode = kSpeakerModeStereo;

    SpeakerSize[0] = 1;
    SpeakerSize[1] = 1;
    CrossoverFrequency = 100;
    BassChangeBits =
        kBassChangeModes | kBassChangeCrossover | kBassChangeSpeakerSizes | kBassChangeCompensation | kBassChangeDelays;

    Pl2xDirty = kEngineDirtyAll;
    NeoDirty = kEngineDirtyAll;
    UpmixDirty = kEngineDirtyAll;
    NeoModeValue = 1;
    Pl2x = {0, 2, 7, 3, 0};
    Upmix = {1, 7, 3};
    Neo = {0, 1, 0.5f, 0};

    DHRoom = 1;
    DVSMode = 4;

    for (ULONG i = 0; i < kEngineMeters; ++i) MeterLevels[i] = kEngineMeterFloor;
    SubMixerPostDisable = 1;

    ReferenceDistance = 1.0f;
    for (ULONG i = 0; i < kEngineChannels; ++i) {
        Azimuth[i] = kDefaultAzimuth[i];
        Distance[i] = 1.0f;
        DistanceFactor[i] = 1.0f;
        AutoVolumeGain[i] = 1.0f;
    }
    ShifterDirty = kEngineDirtyAll;

    KaraokeChangeBits = kKaraokeChangeEnable | kKaraokeChangeKeyShift | kKaraokeChangeKeyShiftLevel |
                        kKaraokeChangeVocalCancel | kKaraokeChangeVocalCancelLevel;
    EnableKaraoke = 1;
    KeyShiftLevel = 2;

    VoiceLevel = 32767;
    MasterGain = 32768;
    ChannelVolumeDirty = kEngineDirtyAll;

    CopyText(Version.EngineVersion, sizeof(Version.EngineVersion), "1080.5.0.0");
    CopyText(Version.Notice, sizeof(Version.Notice), kMakerNotice);
    CopyText(Version.Platform, sizeof(Version.Platform), "x86 32-bit");
    CopyText(Version.ComponentVersion[0], sizeof(Version.ComponentVersion[0]), "1.1.3");
    CopyText(Version.ComponentVersion[1], sizeof(Version.ComponentVersion[1]), "1.1.3");
    CopyText(Version.ComponentVersion[2], sizeof(Version.ComponentVersion[2]), "1.1.4");
    CopyText(Version.ComponentVersion[3], sizeof(Version.ComponentVersion[3]), "1.0.1");
    RolloffScale = 1.0f;
}

BOOLEAN CEngineParams::TakeBits(LONG volatile *Word, ULONG Bits) {
    return (ULONG(InterlockedAnd(Word, ~LONG(Bits))) & Bits) != 0;
}

void CEngineParams::ClearReaderBit(LONG volatile *Mask, ULONG ReaderId) {
    InterlockedAnd(Mask, ~LONG(ReaderId));
}

template <class Record>
ULONG CEngineParams::StoreRecord(Record &Stored, const Record *Params, LONG volatile *Dirty) {
    if (Params == NULL) return 0;
    Stored = *Params;
    InterlockedExchange(Dirty, kEngineDirtyAll);
    return 1;
}

template <class Record>
ULONG CEngineParams::ReadRecord(Record *Params, const Record &Stored, LONG volatile *Dirty, ULONG ReaderId) {
    if (Params == NULL) return 0;
    ClearReaderBit(Dirty, ReaderId);
    *Params = Stored;
    return 1;
}

BOOLEAN CEngineParams::IsMarked(const LONG volatile &Dirty, ULONG ReaderId) {
    return (ULONG(Dirty) & ReaderId) != 0;
}

ULONG CEngineParams::SetUpmixParams(const UpmixParam *Params) {
    return StoreRecord(Upmix, Params, &UpmixDirty);
}

ULONG CEngineParams::GetUpmixParams(UpmixParam *Params, ULONG ReaderId) {
    return ReadRecord(Params, Upmix, &UpmixDirty, ReaderId);
}

BOOLEAN CEngineParams::IsUpmixChanged(ULONG ReaderId) const {
    return IsMarked(UpmixDirty, ReaderId);
}

ULONG CEngineParams::SetPl2xParams(Pl2xParam *Params) {
    if (Params == NULL) return 0;
    Pl2x.Enable = Params->Enable & ~kPl2xMarkBit;
    Pl2x.Mode = Params->Mode & ~kPl2xMarkBit;
    Pl2x.Dimension = Params->Dimension & ~kPl2xMarkBit;
    Pl2x.CentreWidth = Params->CentreWidth & ~kPl2xMarkBit;
    Pl2x.Panorama = Params->Panorama & ~kPl2xMarkBit;
    // The caller's record carries the mode in the high bits of its last three values.
    if (Params->Mode == 3) {
        Params->Dimension |= kPl2xMarkBit;
        Params->CentreWidth |= kPl2xMarkBit;
        Params->Panorama |= kPl2xMarkBit;
    } else if (Params->Mode == 2) {
        Params->Dimension &= ~kPl2xMarkBit;
        Params->CentreWidth &= ~kPl2xMarkBit;
        Params->Panorama &= ~kPl2xMarkBit;
    }
    InterlockedExchange(&Pl2xDirty, kEngineDirtyAll);
    return 1;
}

ULONG CEngineParams::GetPl2xParams(Pl2xParam *Params, ULONG ReaderId) {
    return ReadRecord(Params, Pl2x, &Pl2xDirty, ReaderId);
}

BOOLEAN CEngineParams::IsPl2xChanged(ULONG ReaderId) const {
    return IsMarked(Pl2xDirty, ReaderId);
}

ULONG CEngineParams::SetNeoParams(const NeoParam *Params) {
    return StoreRecord(Neo, Params, &NeoDirty);
}

ULONG CEngineParams::GetNeoParams(NeoParam *Params, ULONG ReaderId) {
    return ReadRecord(Params, Neo, &NeoDirty, ReaderId);
}

BOOLEAN CEngineParams::IsNeoChanged(ULONG ReaderId) const {
    return IsMarked(NeoDirty, ReaderId);
}

ULONG CEngineParams::SetDHEnable(ULONG Value) {
    DHEnable = Value;
    return 1;
}

ULONG CEngineParams::SetDHRoom(ULONG Value) {
    DHRoom = Value;
    return 1;
}

ULONG CEngineParams::SetDVSEnable(ULONG Value) {
    DVSEnable = Value;
    return 1;
}

ULONG CEngineParams::SetDVSMode(ULONG Value) {
    DVSMode = Value;
    return 1;
}

ULONG CEngineParams::SetShifterEnable(ULONG Value) {
    EnableWexal3D = Value;
    InterlockedExchange(&ShifterDirty, kEngineDirtyAll);
    return 1;
}

ULONG CEngineParams::GetShifterEnable(ULONG ReaderId) {
    if (ShifterDirty != 0) ClearReaderBit(&ShifterDirty, ReaderId);
    return EnableWexal3D;
}

ULONG CEngineParams::GetChannelVolumes(LONG **Volumes, ULONG ReaderId) {
    *Volumes = ChannelVolume;
    if (ChannelVolumeDirty == 0) return 0;
    ClearReaderBit(&ChannelVolumeDirty, ReaderId);
    return 1;
}

void CEngineParams::MarkChannelVolumesChanged() {
    InterlockedExchange(&ChannelVolumeDirty, kEngineDirtyAll);
}

void CEngineParams::StoreMeterLevels(const LONG Levels[kEngineMeters]) {
    RtlCopyMemory(MeterLevels, Levels, sizeof(MeterLevels));
}

void CEngineParams::GetBassModes(ULONG *Mode, ULONG *Second) {
    TakeBits(&BassChangeBits, kBassChangeModes);
    *Mode = BassMode;
    *Second = BassSecond;
}

ULONG CEngineParams::GetCrossover() {
    TakeBits(&BassChangeBits, kBassChangeCrossover);
    return CrossoverFrequency;
}

ULONG *CEngineParams::GetSpeakerSizes() {
    TakeBits(&BassChangeBits, kBassChangeSpeakerSizes);
    return SpeakerSize;
}

void CEngineParams::GetChannelPairs(float **First, float **Second) {
    TakeBits(&BassChangeBits, kBassChangeChannelPairs);
    *First = ChannelPairFirst;
    *Second = ChannelPairSecond;
}

ULONG CEngineParams::GetSpeakerCompensation() {
    TakeBits(&BassChangeBits, kBassChangeCompensation);
    return SpeakerCompensation;
}

void CEngineParams::GetDelays(ULONG *Centre, ULONG *Side, ULONG *Back) {
    TakeBits(&BassChangeBits, kBassChangeDelays);
    *Centre = DelayCentre;
    *Side = DelaySide;
    *Back = DelayBack;
}

BOOLEAN CEngineParams::IsDHActive() const {
    return SpeakerMode == kSpeakerModeHeadphones && DHEnable != 0;
}

BOOLEAN CEngineParams::IsDVSActive() const {
    return IsStereoMode(SpeakerMode) && DVSEnable != 0;
}

BOOLEAN CEngineParams::IsVirtualizerActive() const {
    if (SpeakerMode == kSpeakerModeHeadphones) return HeadphoneVirtualizerEnabled();
    if (IsStereoMode(SpeakerMode)) return SpeakerVirtualizerEnabled();
    return FALSE;
}

// A decoder runs on headphones or two speakers only behind a virtualiser, on every other layout
// whenever it is switched on.
BOOLEAN CEngineParams::DecoderActive(ULONG Enable) const {
    if (Enable == 0) return FALSE;
    if (SpeakerMode == kSpeakerModeHeadphones) return HeadphoneVirtualizerEnabled();
    if (IsStereoMode(SpeakerMode)) return SpeakerVirtualizerEnabled();
    return TRUE;
}

BOOLEAN CEngineParams::IsPl2xActive() const {
    return DecoderActive(Pl2x.Enable);
}

BOOLEAN CEngineParams::IsNeoActive() const {
    return DecoderActive(Neo.Switch);
}

BOOLEAN CEngineParams::IsOptionPathActive() const {
    if (!IsMatrixFoldOnly()) return FALSE;
    switch (SpeakerMode) {
        case kSpeakerModeQuad:
        case kSpeakerModeLcrs:
        case kSpeakerMode51:
            return TRUE;
        case kSpeakerModeStereo:
            return DVSEnable != 0;
        case kSpeakerModeHeadphones:
            return DHEnable != 0;
        default:
            return FALSE;
    }
}

BOOLEAN CEngineParams::IsOptionPathWithoutVirtualizer() const {
    if (!IsMatrixFoldOnly()) return FALSE;
    return (SpeakerMode == kSpeakerModeStereo && DVSEnable == 0) ||
           (SpeakerMode == kSpeakerModeHeadphones && DHEnable == 0);
}
