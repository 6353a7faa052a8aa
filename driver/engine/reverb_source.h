// The reverb source of one sound buffer: its reverb properties in the vocabulary of its model
// (EAX 1.0 reverb mix, EAX 2.0 source properties, I3DL2 source properties), turned with the
// buffer's distance, direction and cone position into four levels in millibels (direct, direct
// HF, room, room HF) that reach the buffer's reverb send. The sound buffer reads the direct level
// back for its voice gain.
//
// PASSIVE_LEVEL under the miniport's mutex: the source takes no lock and allocates only when it
// registers with its environment listener.
#pragma once
#include <wdm.h>
#include <winerror.h>

class CEnvironmentListener;
class CReverbSend;

// The I3DL2 source properties, with which the EAX 2.0 source record begins.
struct I3dl2SourceBlock {
    LONG Direct;
    LONG DirectHF;
    LONG Room;
    LONG RoomHF;
    float RoomRolloffFactor;
    LONG Obstruction;
    float ObstructionLFRatio;
    LONG Occlusion;
    float OcclusionLFRatio;
};

// The EAX 2.0 source record (52 bytes): the I3DL2 properties, then its own.
struct EaxSourceBlock : I3dl2SourceBlock {
    float OcclusionRoomRatio;
    LONG OutsideVolumeHF;
    float AirAbsorptionFactor;
    ULONG Flags;
};
static_assert(sizeof(EaxSourceBlock) == 52, "the EAX 2.0 source record is 52 bytes");

// EaxSourceBlock flags.
enum : ULONG {
    EAX_SOURCE_DIRECT_HF_AUTO = 0x1,  // direct HF follows the cone
    EAX_SOURCE_ROOM_AUTO = 0x2,       // room follows the distance
    EAX_SOURCE_ROOM_HF_AUTO = 0x4,    // room HF follows the cone
};

// Level-mask bits: what the next computation and push renew.
enum : ULONG {
    SOURCE_LEVEL_DIRECT = 0x1,
    SOURCE_LEVEL_DIRECT_HF = 0x2,
    SOURCE_LEVEL_ROOM = 0x4,
    SOURCE_LEVEL_ROOM_HF = 0x8,
    SOURCE_LEVEL_DIRECTION = 0x80,
    SOURCE_LEVEL_HF_REFERENCE = 0x200,
    SOURCE_LEVEL_SEND_LEVELS = 0x1000,
    SOURCE_LEVEL_ALL = 0x1FFF,
};

inline constexpr I3dl2SourceBlock I3dl2SourceDefaults = {0, 0, 0, 0, 0.0f, 0, 0.0f, 0, 0.25f};
inline constexpr EaxSourceBlock EaxSourceDefaults = {I3dl2SourceDefaults, 0.5f, 0, 1.0f, 7};

// The automatic EAX 1.0 reverb mix.
constexpr float EAX1_MIX_AUTOMATIC = -1.0f;

class CReverbSource {
public:
    // Registers with the listener; the source keeps it only when that succeeded.
    explicit CReverbSource(CEnvironmentListener *Listener);
    ~CReverbSource();
    CReverbSource(const CReverbSource &) = delete;
    CReverbSource &operator=(const CReverbSource &) = delete;
    static void *operator new(size_t Size) noexcept;
    static void operator delete(void *Block) noexcept;

    void AttachSend(CReverbSend *Send);
    // FALSE for a negative distance.
    BOOLEAN SetDistance(float Metres);
    void SetSendLevels(LONG Left, LONG Right);
    // The buffer's projected direction; a longer than unit vector is normalised.
    HRESULT SetPosition(const float *Direction);
    // 0 inside the cone .. 1 outside.
    void SetConeFraction(float Fraction);

    void ComputeLevels();
    void PushToSend();
    void UpdateAndPush();

    // EAX 2.0: staged until CommitEax2. Out-of-range values give E_INVALIDARG and are not stored.
    HRESULT SetEax2Properties(const EaxSourceBlock *Block);
    HRESULT SetEax2Direct(LONG Value);
    HRESULT SetEax2DirectHF(LONG Value);
    HRESULT SetEax2Room(LONG Value);
    HRESULT SetEax2RoomHF(LONG Value);
    HRESULT SetEax2RoomRolloff(float Value);
    HRESULT SetEax2Obstruction(LONG Value);
    HRESULT SetEax2ObstructionLFRatio(float Value);
    HRESULT SetEax2Occlusion(LONG Value);
    HRESULT SetEax2OcclusionLFRatio(float Value);
    HRESULT SetEax2OcclusionRoomRatio(float Value);
    HRESULT SetEax2OutsideVolumeHF(LONG Value);
    HRESULT SetEax2AirAbsorption(float Value);
    HRESULT SetEax2Flags(ULONG Flags);
    void CommitEax2();
    void SetEax2Defaults();

    // EAX 1.0.
    void SetEax1Defaults();
    // -1 (automatic) .. 1.
    HRESULT SetReverbMix(float Mix);
    float ReverbMix() const { return m_ReverbMix; }
    void Eax1MixToLevels();

    // I3DL2 (the operations CI3dl2Source names): stored at once.
    HRESULT SetProperties(const I3dl2SourceBlock *Block);
    void ResetToDefault();

    ULONG Model() const { return m_Model; }
    LONG Direct() const { return m_Direct; }
    LONG DirectHF() const { return m_DirectHF; }
    LONG RoomLevel() const { return m_RoomLevel; }
    LONG RoomHFLevel() const { return m_RoomHFLevel; }
    float HFReference() const { return m_HFReference; }
    float Distance() const { return m_Distance; }
    const float *Direction() const { return m_Direction; }
    ULONG LevelMask() const { return m_LevelMask; }
    ULONG StagedPending() const { return m_StagedPending; }
    const EaxSourceBlock &Current() const { return m_Current; }
    const EaxSourceBlock &Staged() const { return m_Staged; }
    float ConeFraction() const { return m_ConeFraction; }
    CEnvironmentListener *Listener() const { return m_Listener; }

private:
    void ComputeEax2Levels();
    void ComputeI3dl2Levels();

    // Output levels, millibels.
    LONG m_Direct;
    LONG m_DirectHF;
    LONG m_RoomLevel;
    LONG m_RoomHFLevel;
    float m_Direction[3];
    float m_HFReference;
    float m_Distance;
    LONG m_SendLeft;
    LONG m_SendRight;
    ULONG m_LevelMask;
    CEnvironmentListener *m_Listener;  // null when the registration failed
    CReverbSend *m_Send;               // not counted: the sound buffer holds both
    ULONG m_Model;
    float m_ReverbMix;
    EaxSourceBlock m_Current;  // the flags are the current EAX 2.0 flags
    ULONG m_StagedPending;
    EaxSourceBlock m_Staged;  // the flags field is unused
    float m_ConeFraction;
};

// The I3DL2 operations are those of the same object.
typedef CReverbSource CI3dl2Source;
