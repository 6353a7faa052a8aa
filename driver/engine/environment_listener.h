// The environment listener: the single room in which the environment reverb runs. Applications
// describe the room in one of three vocabularies (EAX 1.0, EAX 2.0, I3DL2); the listener keeps a
// layer per vocabulary over a shared base and ends every change in one reverb parameter block,
// which it pushes to the attached reverb processor. The active vocabulary is its reverb model.
//
// Control operations run at PASSIVE_LEVEL under the miniport's mutex; the I3DL2 commit also runs
// between two blocks of a render period (DISPATCH_LEVEL). Nothing here allocates except AddSource.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "effects_filter_interfaces.h"
#include "reverb_presets.h"

class CReverbSource;

// Reverb models (a source has its own model field).
enum : ULONG {
    REVERB_MODEL_NONE = 0,
    REVERB_MODEL_EAX1 = 1,
    REVERB_MODEL_DEFAULT = 2,  // I3DL2 rules with the I3DL2 defaults
    REVERB_MODEL_I3DL2 = 4,    // the control panel's global environment
    REVERB_MODEL_EAX2 = 8,
};

// The EAX 1.0 listener record (16 bytes).
struct Eax1ListenerRecord {
    ULONG Environment;
    float Volume;
    float DecayTime;
    float Damping;
};

// The EAX 2.0 listener record (56 bytes).
struct EaxListenerBlock {
    LONG Room;
    LONG RoomHF;
    float RoomRolloffFactor;
    float DecayTime;
    float DecayHFRatio;
    LONG Reflections;
    float ReflectionsDelay;
    LONG Reverb;
    float ReverbDelay;
    ULONG Environment;
    float EnvironmentSize;
    float EnvironmentDiffusion;
    float AirAbsorptionHF;
    ULONG Flags;
};
static_assert(sizeof(EaxListenerBlock) == 56, "the EAX 2.0 listener record is 56 bytes");

// EaxListenerBlock flags: what scales with the environment size, and the decay HF limit.
enum : ULONG {
    EAX_FLAG_DECAY_TIME_SCALE = 0x01,
    EAX_FLAG_REFLECTIONS_SCALE = 0x02,
    EAX_FLAG_REFLECTIONS_DELAY_SCALE = 0x04,
    EAX_FLAG_REVERB_SCALE = 0x08,
    EAX_FLAG_REVERB_DELAY_SCALE = 0x10,
    EAX_FLAG_DECAY_HF_LIMIT = 0x20,
};

// Bits of the EAX 2.0 pending and to-apply masks: bit i for word i of EaxListenerBlock.
enum : ULONG {
    EAX2_ROOM = 0x1,
    EAX2_ROOM_HF = 0x2,
    EAX2_ROOM_ROLLOFF = 0x4,
    EAX2_DECAY_TIME = 0x8,
    EAX2_DECAY_HF_RATIO = 0x10,
    EAX2_REFLECTIONS = 0x20,
    EAX2_REFLECTIONS_DELAY = 0x40,
    EAX2_REVERB = 0x80,
    EAX2_REVERB_DELAY = 0x100,
    EAX2_ENVIRONMENT = 0x200,
    EAX2_SIZE = 0x400,
    EAX2_DIFFUSION = 0x800,
    EAX2_AIR_ABSORPTION = 0x1000,
    EAX2_FLAGS = 0x2000,
    EAX2_ALL = 0x3FFF,
};

inline constexpr EaxListenerBlock EaxListenerDefaults = {-1000, -100,   0.0f, 1.49f, 0.83f, -2602, 0.007f,
                                                         200,   0.011f, 0,    7.5f,  1.0f,  -5.0f, 0x3F};

// What the listener pushes its parameters to: the reverb processor, which takes the words the
// mask marks and clears their bits.
class IReverbParamTarget {
public:
    virtual void SetParams(const ReverbParamBlock *Block, PULONG DirtyMask) = 0;

protected:
    ~IReverbParamTarget() = default;
};

// What the listener tells the effects filter that owns it: the current I3DL2 view of the room.
class IEnvironmentOwner {
public:
    virtual void OnCurrentI3dl2(const I3dl2ListenerBlock *Block) = 0;

protected:
    ~IEnvironmentOwner() = default;
};

class CEnvironmentListener {
public:
    // Owner may be null (a private reverb chain). All four layers; model 2, nothing pending.
    explicit CEnvironmentListener(IEnvironmentOwner *Owner);
    ~CEnvironmentListener();
    CEnvironmentListener(const CEnvironmentListener &) = delete;
    CEnvironmentListener &operator=(const CEnvironmentListener &) = delete;
    static void *operator new(size_t Size) noexcept;
    static void operator delete(void *Block) noexcept;

    // Base.
    void InitBase(IEnvironmentOwner *Owner);
    void ExitBase();
    // Keeps the processor (or none) and resets the parameter block.
    void AttachReverbProcessor(IReverbParamTarget *Processor);
    void ResetReverbBlock();
    // Hands the processor what the dirty mask marks; without a processor the marks wait.
    void PushParams();
    // FALSE when the list entry cannot be allocated.
    BOOLEAN AddSource(CReverbSource *Source);
    void RemoveSource(CReverbSource *Source);

    // EAX 1.0 layer.
    void InitEax1Layer();
    void ExitEax1Layer() {}
    void SetEax1Defaults();
    void SetEax1Properties(const Eax1ListenerRecord *Record);
    void SetEax1Environment(ULONG Environment);
    void SetEax1Volume(float Volume);
    void SetEax1DecayTime(float DecayTime);
    void SetEax1Damping(float Damping);
    void ApplyEax1();
    void CommitEax1();
    void ComputeRoomGain();

    // I3DL2 layer.
    void InitI3dl2Layer();
    void ExitI3dl2Layer() {}
    void SetI3dl2Properties(const I3dl2ListenerBlock *Block, ULONG Deferred);
    void StageI3dl2Properties(const I3dl2ListenerBlock *Block);
    void ClearPending();
    void ApplyI3dl2Properties();
    void ApplyI3dl2Block();
    void GetI3dl2Properties();
    void ResetToDefault();
    void ResetToI3dl2();
    void Commit();

    // EAX 2.0 layer. Each setter stores and marks its pending bit.
    void InitEax2Layer();
    void SetEax2Defaults();
    void SetEax2Properties(const EaxListenerBlock *Block);
    void SetEax2Room(LONG Value);
    void SetEax2RoomHF(LONG Value);
    void SetEax2RoomRolloff(float Value);
    void SetEax2DecayTime(float Value);
    void SetEax2DecayHFRatio(float Value);
    void SetEax2Reflections(LONG Value);
    void SetEax2ReflectionsDelay(float Value);
    void SetEax2Reverb(LONG Value);
    void SetEax2ReverbDelay(float Value);
    void SetEax2Environment(ULONG Environment);
    void SetEax2Size(float Size);
    void SetEax2Diffusion(float Value);
    void SetEax2AirAbsorption(float Value);
    void SetEax2Flags(ULONG Flags);
    // The pending changes become the ones to apply, then the commit chain runs.
    void StageEax2Changes();
    void ScaleBySize();
    void ApplyEax2();
    void CommitEax2();

    ULONG Model() const { return m_Model; }
    void SetModel(ULONG Model) { m_Model = Model; }
    BOOLEAN IsDeferred() const { return m_Deferred != 0; }
    const ReverbParamBlock &Params() const { return m_Params; }
    ULONG DirtyMask() const { return m_DirtyMask; }
    IReverbParamTarget *Processor() const { return m_Processor; }
    const Eax1ListenerRecord &Eax1() const { return m_Eax1; }
    ULONG Eax1Pending() const { return m_Eax1Pending; }
    const EaxListenerBlock &Eax2() const { return m_Eax2; }
    ULONG Eax2Pending() const { return m_Eax2Pending; }
    ULONG Eax2ToApply() const { return m_Eax2ToApply; }
    const I3dl2ListenerBlock &StagedI3dl2() const { return m_I3dl2Staged; }
    BOOLEAN IsWholeBlockPending() const { return m_I3dl2WholePending != 0; }
    ULONG I3dl2PendingMask() const { return m_I3dl2PendingMask; }
    // Read by the reverb sources' level rules; nothing in the listener sets them.
    float SourceRolloffFactor() const { return m_SourceRolloffFactor; }
    float AirAbsorptionPerMetre() const { return m_AirAbsorptionPerMetre; }
    ULONG SourceCount() const;

private:
    struct SourceEntry {
        CReverbSource *Source;
        SourceEntry *Next;
    };
    // What EAX 2.0 size scaling starts from.
    struct SizeBasis {
        float DecayTime;
        LONG Reflections;
        float ReflectionsDelay;
        LONG Reverb;
        float ReverbDelay;
        float Size;
    };

    void TakeBasis(const EaxListenerBlock &Block);
    template <class Word>
    void StoreEax2(Word EaxListenerBlock::*Field, Word Value, ULONG Bit, BOOLEAN Rebase = FALSE);
    void UpdateDecayHFLimit();
    void PublishI3dl2();

    // Base.
    SourceEntry *m_Sources;
    IReverbParamTarget *m_Processor;  // not counted: the filter frees it after the graph
    ReverbParamBlock m_Params;
    ULONG m_DirtyMask;
    ULONG m_Model;
    IEnvironmentOwner *m_Owner;
    // EAX 1.0 layer.
    Eax1ListenerRecord m_Eax1;
    ULONG m_Deferred;  // shared by all layers
    ULONG m_Eax1Pending;
    // I3DL2 layer.
    float m_SourceRolloffFactor;
    I3dl2ListenerBlock m_I3dl2Requested;
    I3dl2ListenerBlock m_I3dl2Staged;
    ULONG m_I3dl2WholePending;
    ULONG m_I3dl2PendingMask;
    // EAX 2.0 layer.
    EaxListenerBlock m_Eax2;
    SizeBasis m_Basis;
    ULONG m_Eax2Pending;
    ULONG m_Eax2ToApply;
    float m_AirAbsorptionPerMetre;
};
