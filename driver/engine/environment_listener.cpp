#include "environment_listener.h"

#include "aligned_pool.h"
#include "reverb_math.h"

namespace {

constexpr float kDefaultSize = 7.5f;

const ReverbParamBlock &PresetRow(const ReverbParamBlock *Table, ULONG Environment) {
    return Table[Environment > REVERB_LAST_ENVIRONMENT ? REVERB_LAST_ENVIRONMENT : Environment];
}

// An infinite or not-a-number size is the generic room's; every size lies in 1 .. 100 m.
float SaneSize(float Size) {
    if (!(Size == Size) || Size > 3.0e38f || Size < -3.0e38f) return kDefaultSize;
    return ClampFloat(Size, 1.0f, 100.0f);
}

// The I3DL2 density and decay time as the reverb's environment size.
float SizeFromDensity(float Density, float DecayTime) {
    return ClampFloat((2.0f - Density * 0.01f) * (DecayTime - 1.0f) * 5.0f, 1.0f, 60.0f);
}

// A level (millibels) or a float value brought into its range, by the value's type.
LONG Clamped(LONG Value, LONG Low, LONG High) {
    return ClampLevel(Value, Low, High);
}

float Clamped(float Value, float Low, float High) {
    return ClampFloat(Value, Low, High);
}

// The I3DL2 block with every value in its range.
I3dl2ListenerBlock ClampedI3dl2(const I3dl2ListenerBlock &In) {
    I3dl2ListenerBlock b;
    b.Room = ClampLevel(In.Room, -10000, 0);
    b.RoomHF = ClampLevel(In.RoomHF, -10000, 0);
    b.RoomRolloffFactor = ClampFloat(In.RoomRolloffFactor, 0.0f, 10.0f);
    b.DecayTime = ClampFloat(In.DecayTime, 0.1f, 20.0f);
    b.DecayHFRatio = ClampFloat(In.DecayHFRatio, 0.1f, 2.0f);
    b.Reflections = ClampLevel(In.Reflections, -10000, 1000);
    b.ReflectionsDelay = ClampFloat(In.ReflectionsDelay, 0.0f, 0.3f);
    b.Reverb = ClampLevel(In.Reverb, -10000, 2000);
    b.ReverbDelay = ClampFloat(In.ReverbDelay, 0.0f, 0.1f);
    b.Diffusion = ClampFloat(In.Diffusion, 0.0f, 100.0f);
    b.Density = ClampFloat(In.Density, 0.0f, 100.0f);
    b.HFReference = ClampFloat(In.HFReference, 20.0f, 20000.0f);
    return b;
}

}  // namespace

void *CEnvironmentListener::operator new(size_t Size) noexcept {
    return AlignedPoolAlloc(Size);
}

void CEnvironmentListener::operator delete(void *Block) noexcept {
    AlignedPoolFree(Block);
}

CEnvironmentListener::CEnvironmentListener(IEnvironmentOwner *Owner) {
    InitBase(Owner);
    InitEax1Layer();
    InitI3dl2Layer();
    InitEax2Layer();
}

CEnvironmentListener::~CEnvironmentListener() {
    ExitI3dl2Layer();
    ExitEax1Layer();
    ExitBase();
}

// ---- Base -----------------------------------------------------------------------------------------

void CEnvironmentListener::InitBase(IEnvironmentOwner *Owner) {
    m_Sources = nullptr;
    m_Processor = nullptr;
    m_Model = REVERB_MODEL_DEFAULT;
    m_Owner = Owner;
    m_Deferred = 0;
    ResetReverbBlock();
}

void CEnvironmentListener::ExitBase() {
    while (m_Sources != nullptr) {
        SourceEntry *next = m_Sources->Next;
        AlignedPoolFree(m_Sources);
        m_Sources = next;
    }
}

void CEnvironmentListener::AttachReverbProcessor(IReverbParamTarget *Processor) {
    m_Processor = Processor;
    ResetReverbBlock();
}

void CEnvironmentListener::ResetReverbBlock() {
    RtlZeroMemory(&m_Params, sizeof(m_Params));
    m_Params.DecayHFLimit = 20.0f;
    m_Params.HFReference = 5000.0f;
    m_DirtyMask = REVERB_DIRTY_ALL;
}

void CEnvironmentListener::PushParams() {
    if (m_DirtyMask != 0 && m_Processor != nullptr) m_Processor->SetParams(&m_Params, &m_DirtyMask);
}

BOOLEAN CEnvironmentListener::AddSource(CReverbSource *Source) {
    PAGED_CODE();
    SourceEntry *entry = static_cast<SourceEntry *>(AlignedPoolAlloc(sizeof(SourceEntry)));
    if (entry == nullptr) return FALSE;
    entry->Source = Source;
    entry->Next = m_Sources;
    m_Sources = entry;
    return TRUE;
}

void CEnvironmentListener::RemoveSource(CReverbSource *Source) {
    for (SourceEntry **link = &m_Sources; *link != nullptr; link = &(*link)->Next) {
        if ((*link)->Source == Source) {
            SourceEntry *gone = *link;
            *link = gone->Next;
            AlignedPoolFree(gone);
            return;
        }
    }
}

ULONG CEnvironmentListener::SourceCount() const {
    ULONG n = 0;
    for (const SourceEntry *e = m_Sources; e != nullptr; e = e->Next) ++n;
    return n;
}

// ---- EAX 1.0 layer --------------------------------------------------------------------------------

void CEnvironmentListener::InitEax1Layer() {
    m_Eax1 = {0, 0.5f, 1.49f, 0.83f};
    m_Eax1Pending = 0;
}

void CEnvironmentListener::SetEax1Defaults() {
    m_Model = REVERB_MODEL_EAX1;
    m_Eax1 = {0, 0.5f, 1.49f, 0.83f};
    m_Eax1Pending |= 0x1;
}

void CEnvironmentListener::SetEax1Properties(const Eax1ListenerRecord *Record) {
    m_Eax1 = *Record;
    m_Eax1Pending = 0xF;
    if (!m_Deferred) ResetReverbBlock();
}

void CEnvironmentListener::SetEax1Environment(ULONG Environment) {
    const ULONG row = Environment > REVERB_LAST_ENVIRONMENT ? REVERB_LAST_ENVIRONMENT : Environment;
    m_Eax1.Environment = Environment;
    m_Eax1.Volume = Eax1VolumeTable[row];
    m_Eax1.DecayTime = Eax1PresetTable[row].DecayTime;
    m_Eax1.Damping = Eax1PresetTable[row].DecayHFRatio;
    m_Eax1Pending |= 0x1;
}

void CEnvironmentListener::SetEax1Volume(float Volume) {
    m_Eax1.Volume = Volume;
    m_Eax1Pending |= 0x2;
}

void CEnvironmentListener::SetEax1DecayTime(float DecayTime) {
    m_Eax1.DecayTime = DecayTime;
    m_Eax1Pending |= 0x4;
}

void CEnvironmentListener::SetEax1Damping(float Damping) {
    m_Eax1.Damping = Damping;
    m_Eax1Pending |= 0x8;
}

void CEnvironmentListener::ApplyEax1() {
    ULONG bits = m_Eax1Pending;
    if (bits & 0x1) {
        const ReverbParamBlock &row = PresetRow(Eax1PresetTable, m_Eax1.Environment);
        m_Params = row;
        m_Eax1.Volume = float(LinearOf(row.Room));
        m_Eax1.DecayTime = row.DecayTime;
        m_Eax1.Damping = row.DecayHFRatio;
        m_DirtyMask |= REVERB_DIRTY_WORDS;
        bits |= 0xE;
    }
    if (bits & 0x2) {
        m_Eax1.Volume = ClampFloat(m_Eax1.Volume, 0.0f, 1.0f);
        m_Params.Room = m_Eax1.Volume > 0.0f ? MillibelsOf(m_Eax1.Volume) : -10000;
        m_DirtyMask |= 0x1;
    }
    if (bits & 0x4) {
        m_Eax1.DecayTime = ClampFloat(m_Eax1.DecayTime, 0.1f, 20.0f);
        m_Params.DecayTime = m_Eax1.DecayTime;
        m_DirtyMask |= 0x8;
    }
    if (bits & 0x8) {
        m_Eax1.Damping = ClampFloat(m_Eax1.Damping, 0.0f, 2.0f);
        m_Params.DecayHFRatio = m_Eax1.Damping;
        m_DirtyMask |= 0x10;
    }
    m_Eax1Pending = 0;
}

void CEnvironmentListener::CommitEax1() {
    if (!m_Deferred && m_Eax1Pending != 0) ApplyEax1();
    PushParams();
}

void CEnvironmentListener::ComputeRoomGain() {
    m_Eax1.Volume = float(LinearOf(m_Params.Room));
    m_Eax1.DecayTime = m_Params.DecayTime;
    m_Eax1.Damping = m_Params.DecayHFRatio;
}

// ---- I3DL2 layer ----------------------------------------------------------------------------------

void CEnvironmentListener::InitI3dl2Layer() {
    m_SourceRolloffFactor = 0.0f;
    m_I3dl2Requested = I3dl2ListenerDefaults;
    m_I3dl2Staged = I3dl2ListenerDefaults;
    m_I3dl2WholePending = 0;
    m_I3dl2PendingMask = 0;
}

void CEnvironmentListener::SetI3dl2Properties(const I3dl2ListenerBlock *Block, ULONG Deferred) {
    m_I3dl2Requested = *Block;
    m_Deferred = Deferred;
    m_I3dl2WholePending = 1;
    ResetReverbBlock();
}

void CEnvironmentListener::StageI3dl2Properties(const I3dl2ListenerBlock *Block) {
    m_I3dl2Staged = *Block;
    m_I3dl2PendingMask = 0xFFF;
    if (!m_Deferred) ResetReverbBlock();
}

void CEnvironmentListener::ResetToDefault() {
    m_Model = REVERB_MODEL_DEFAULT;
    StageI3dl2Properties(&I3dl2ListenerDefaults);
}

void CEnvironmentListener::ResetToI3dl2() {
    m_Model = REVERB_MODEL_I3DL2;
    StageI3dl2Properties(&I3dl2ListenerDefaults);
}

void CEnvironmentListener::ClearPending() {
    m_I3dl2WholePending = 0;
    m_I3dl2PendingMask = 0;
}

void CEnvironmentListener::PublishI3dl2() {
    if (m_Owner != nullptr) m_Owner->OnCurrentI3dl2(&m_I3dl2Staged);
}

void CEnvironmentListener::ApplyI3dl2Block() {
    const I3dl2ListenerBlock b = ClampedI3dl2(m_I3dl2Requested);
    m_Params.Room = b.Room;
    m_Params.RoomHF = b.RoomHF;
    m_Params.RoomRolloffFactor = b.RoomRolloffFactor;
    m_Params.DecayTime = b.DecayTime;
    m_Params.DecayHFRatio = b.DecayHFRatio;
    m_Params.Reflections = b.Reflections;
    m_Params.ReflectionsDelay = b.ReflectionsDelay;
    m_Params.Reverb = b.Reverb;
    m_Params.ReverbDelay = b.ReverbDelay;
    m_Params.Diffusion = b.Diffusion * 0.01f;
    m_Params.EnvironmentSize = SizeFromDensity(b.Density, b.DecayTime);
    m_Params.HFReference = b.HFReference;
    m_DirtyMask |= REVERB_DIRTY_ALL;
    m_I3dl2WholePending = 0;
    // The staged view takes the block's density too: a per-property apply that follows (after
    // ResetToI3dl2) recomputes the size from it.
    m_I3dl2Staged = b;
    PublishI3dl2();
    ComputeRoomGain();
}

void CEnvironmentListener::ApplyI3dl2Properties() {
    const ULONG bits = m_I3dl2PendingMask;
    I3dl2ListenerBlock &s = m_I3dl2Staged;
    s = ClampedI3dl2(s);
    if (bits & 0x001) m_Params.Room = s.Room, m_DirtyMask |= 0x1;
    if (bits & 0x002) m_Params.RoomHF = s.RoomHF, m_DirtyMask |= 0x2;
    if (bits & 0x004) m_Params.RoomRolloffFactor = s.RoomRolloffFactor, m_DirtyMask |= 0x4;
    if (bits & 0x008) {
        m_Params.DecayTime = s.DecayTime;
        m_Params.EnvironmentSize = SizeFromDensity(s.Density, s.DecayTime);
        m_DirtyMask |= 0x408;
    }
    if (bits & 0x010) m_Params.DecayHFRatio = s.DecayHFRatio, m_DirtyMask |= 0x10;
    if (bits & 0x020) m_Params.Reflections = s.Reflections, m_DirtyMask |= 0x40;
    if (bits & 0x040) m_Params.ReflectionsDelay = s.ReflectionsDelay, m_DirtyMask |= 0x80;
    if (bits & 0x080) m_Params.Reverb = s.Reverb, m_DirtyMask |= 0x100;
    if (bits & 0x100) m_Params.ReverbDelay = s.ReverbDelay, m_DirtyMask |= 0x200;
    if (bits & 0x200) m_Params.Diffusion = s.Diffusion * 0.01f, m_DirtyMask |= 0x800;
    if (bits & 0x400) {
        m_Params.EnvironmentSize = SizeFromDensity(s.Density, s.DecayTime);
        m_DirtyMask |= 0x400;
    }
    if (bits & 0x800) m_Params.HFReference = s.HFReference, m_DirtyMask |= 0x2000;
    m_I3dl2PendingMask = 0;
    ComputeRoomGain();
}

void CEnvironmentListener::GetI3dl2Properties() {
    I3dl2ListenerBlock &s = m_I3dl2Staged;
    s.Room = m_Params.Room;
    s.RoomHF = m_Params.RoomHF;
    s.RoomRolloffFactor = m_Params.RoomRolloffFactor;
    s.DecayTime = m_Params.DecayTime;
    s.DecayHFRatio = m_Params.DecayHFRatio;
    s.Reflections = m_Params.Reflections;
    s.ReflectionsDelay = m_Params.ReflectionsDelay;
    s.Reverb = m_Params.Reverb;
    s.ReverbDelay = m_Params.ReverbDelay;
    s.Diffusion = m_Params.Diffusion * 100.0f;
    s.HFReference = m_Params.HFReference;
    PublishI3dl2();
}

void CEnvironmentListener::Commit() {
    if (m_I3dl2WholePending) ApplyI3dl2Block();
    if (!m_Deferred && m_I3dl2PendingMask != 0) ApplyI3dl2Properties();
    CommitEax1();
}

// ---- EAX 2.0 layer --------------------------------------------------------------------------------

void CEnvironmentListener::InitEax2Layer() {
    m_Eax2 = EaxListenerDefaults;
    TakeBasis(m_Eax2);
    m_Eax2Pending = 0;
    m_Eax2ToApply = 0;
    m_AirAbsorptionPerMetre = 0.0f;
}

void CEnvironmentListener::TakeBasis(const EaxListenerBlock &Block) {
    m_Basis.DecayTime = Block.DecayTime;
    m_Basis.Reflections = Block.Reflections;
    m_Basis.ReflectionsDelay = Block.ReflectionsDelay;
    m_Basis.Reverb = Block.Reverb;
    m_Basis.ReverbDelay = Block.ReverbDelay;
    // ScaleBySize divides by it.
    m_Basis.Size = SaneSize(Block.EnvironmentSize);
}

void CEnvironmentListener::SetEax2Defaults() {
    m_Model = REVERB_MODEL_EAX2;
    m_Eax2 = EaxListenerDefaults;
    TakeBasis(m_Eax2);
    m_Eax2ToApply |= m_Eax2Pending | EAX2_ENVIRONMENT;
    m_Eax2Pending = 0;
}

void CEnvironmentListener::SetEax2Properties(const EaxListenerBlock *Block) {
    m_Eax2 = *Block;
    m_Eax2Pending |= EAX2_ALL;
    TakeBasis(m_Eax2);
    if (!m_Deferred) ResetReverbBlock();
}

// One word set alone is marked pending; a word that size scaling starts from renews the basis.
template <class Word>
void CEnvironmentListener::StoreEax2(Word EaxListenerBlock::*Field, Word Value, ULONG Bit, BOOLEAN Rebase) {
    m_Eax2.*Field = Value;
    m_Eax2Pending |= Bit;
    if (Rebase) TakeBasis(m_Eax2);
}

void CEnvironmentListener::SetEax2Room(LONG Value) {
    StoreEax2(&EaxListenerBlock::Room, Value, EAX2_ROOM);
}

void CEnvironmentListener::SetEax2RoomHF(LONG Value) {
    StoreEax2(&EaxListenerBlock::RoomHF, Value, EAX2_ROOM_HF);
}

void CEnvironmentListener::SetEax2RoomRolloff(float Value) {
    StoreEax2(&EaxListenerBlock::RoomRolloffFactor, Value, EAX2_ROOM_ROLLOFF);
}

void CEnvironmentListener::SetEax2DecayTime(float Value) {
    StoreEax2(&EaxListenerBlock::DecayTime, Value, EAX2_DECAY_TIME, TRUE);
}

void CEnvironmentListener::SetEax2DecayHFRatio(float Value) {
    StoreEax2(&EaxListenerBlock::DecayHFRatio, Value, EAX2_DECAY_HF_RATIO);
}

void CEnvironmentListener::SetEax2Reflections(LONG Value) {
    StoreEax2(&EaxListenerBlock::Reflections, Value, EAX2_REFLECTIONS, TRUE);
}

void CEnvironmentListener::SetEax2ReflectionsDelay(float Value) {
    StoreEax2(&EaxListenerBlock::ReflectionsDelay, Value, EAX2_REFLECTIONS_DELAY, TRUE);
}

void CEnvironmentListener::SetEax2Reverb(LONG Value) {
    StoreEax2(&EaxListenerBlock::Reverb, Value, EAX2_REVERB, TRUE);
}

void CEnvironmentListener::SetEax2ReverbDelay(float Value) {
    StoreEax2(&EaxListenerBlock::ReverbDelay, Value, EAX2_REVERB_DELAY, TRUE);
}

void CEnvironmentListener::SetEax2Environment(ULONG Environment) {
    const ReverbParamBlock &row = PresetRow(ReverbPresetTable, Environment);
    m_Eax2.Environment = Environment;
    m_Eax2.Room = row.Room;
    m_Eax2.RoomHF = row.RoomHF;
    m_Eax2.RoomRolloffFactor = row.RoomRolloffFactor;
    m_Eax2.DecayTime = row.DecayTime;
    m_Eax2.DecayHFRatio = row.DecayHFRatio;
    m_Eax2.Reflections = row.Reflections;
    m_Eax2.ReflectionsDelay = row.ReflectionsDelay;
    m_Eax2.Reverb = row.Reverb;
    m_Eax2.ReverbDelay = row.ReverbDelay;
    m_Eax2.EnvironmentSize = row.EnvironmentSize;
    m_Eax2.EnvironmentDiffusion = row.Diffusion;
    m_Eax2.AirAbsorptionHF = row.AirAbsorptionHF;
    m_Eax2.Flags = row.Flags;
    TakeBasis(m_Eax2);
    m_Eax2Pending |= EAX2_ENVIRONMENT;
}

void CEnvironmentListener::SetEax2Size(float Size) {
    StoreEax2(&EaxListenerBlock::EnvironmentSize, Size, EAX2_SIZE);
    if (m_Eax2.Flags & 0x1F) ScaleBySize();
}

void CEnvironmentListener::SetEax2Diffusion(float Value) {
    StoreEax2(&EaxListenerBlock::EnvironmentDiffusion, Value, EAX2_DIFFUSION);
}

void CEnvironmentListener::SetEax2AirAbsorption(float Value) {
    StoreEax2(&EaxListenerBlock::AirAbsorptionHF, Value, EAX2_AIR_ABSORPTION);
}

void CEnvironmentListener::SetEax2Flags(ULONG Flags) {
    StoreEax2(&EaxListenerBlock::Flags, Flags, EAX2_FLAGS);
}

void CEnvironmentListener::ScaleBySize() {
    const float size = SaneSize(m_Eax2.EnvironmentSize);
    m_Eax2.EnvironmentSize = size;
    const float ratio = size / m_Basis.Size;
    const LONG levels = MillibelsOf(double(m_Basis.Size) / double(size));
    const ULONG flags = m_Eax2.Flags;
    // A word the flags scale takes its basis value scaled, in its range, and is marked pending.
    auto scale = [&](ULONG Flag, auto &Word, auto Scaled, auto Low, auto High, ULONG Bit) {
        if (!(flags & Flag)) return;
        Word = Clamped(Scaled, Low, High);
        m_Eax2Pending |= Bit;
    };
    scale(EAX_FLAG_DECAY_TIME_SCALE, m_Eax2.DecayTime, ratio * m_Basis.DecayTime, 0.1f, 20.0f, EAX2_DECAY_TIME);
    scale(EAX_FLAG_REFLECTIONS_SCALE, m_Eax2.Reflections, levels + m_Basis.Reflections, -10000, 1000, EAX2_REFLECTIONS);
    scale(EAX_FLAG_REFLECTIONS_DELAY_SCALE, m_Eax2.ReflectionsDelay, ratio * m_Basis.ReflectionsDelay, 0.0f, 0.3f,
          EAX2_REFLECTIONS_DELAY);
    scale(EAX_FLAG_REVERB_SCALE, m_Eax2.Reverb, levels + m_Basis.Reverb, -10000, 2000, EAX2_REVERB);
    scale(EAX_FLAG_REVERB_DELAY_SCALE, m_Eax2.ReverbDelay, ratio * m_Basis.ReverbDelay, 0.0f, 0.1f, EAX2_REVERB_DELAY);
}

void CEnvironmentListener::UpdateDecayHFLimit() {
    m_Params.DecayHFLimit = (m_Eax2.Flags & EAX_FLAG_DECAY_HF_LIMIT)
                                ? 20.0f * float(pow(10.0, double(m_Eax2.AirAbsorptionHF) / 10.0))
                                : 20.0f;
}

void CEnvironmentListener::ApplyEax2() {
    const ULONG bits = m_Eax2ToApply;
    EaxListenerBlock &e = m_Eax2;
    if (bits & EAX2_ENVIRONMENT) {
        if (e.Environment > REVERB_LAST_ENVIRONMENT) e.Environment = REVERB_LAST_ENVIRONMENT;
        m_Params = ReverbPresetTable[e.Environment];
        m_DirtyMask |= REVERB_DIRTY_WORDS;
    }
    // A marked word is brought into its range and handed to the parameter block, marked dirty.
    auto take = [&](ULONG Bit, auto &Word, auto Low, auto High, auto &Param, ULONG Dirty) {
        if (!(bits & Bit)) return;
        Word = Clamped(Word, Low, High);
        Param = Word;
        m_DirtyMask |= Dirty;
    };
    take(EAX2_ROOM, e.Room, -10000, 0, m_Params.Room, 0x1);
    take(EAX2_ROOM_HF, e.RoomHF, -10000, 0, m_Params.RoomHF, 0x2);
    take(EAX2_ROOM_ROLLOFF, e.RoomRolloffFactor, 0.0f, 10.0f, m_Params.RoomRolloffFactor, 0x4);
    take(EAX2_DECAY_TIME, e.DecayTime, 0.1f, 20.0f, m_Params.DecayTime, 0x8);
    take(EAX2_DECAY_HF_RATIO, e.DecayHFRatio, 0.1f, 2.0f, m_Params.DecayHFRatio, 0x10);
    take(EAX2_REFLECTIONS, e.Reflections, -10000, 1000, m_Params.Reflections, 0x40);
    take(EAX2_REFLECTIONS_DELAY, e.ReflectionsDelay, 0.0f, 0.3f, m_Params.ReflectionsDelay, 0x80);
    take(EAX2_REVERB, e.Reverb, -10000, 2000, m_Params.Reverb, 0x100);
    take(EAX2_REVERB_DELAY, e.ReverbDelay, 0.0f, 0.1f, m_Params.ReverbDelay, 0x200);
    if (bits & EAX2_SIZE) {
        e.EnvironmentSize = SaneSize(e.EnvironmentSize);
        m_Params.EnvironmentSize = e.EnvironmentSize;
        m_DirtyMask |= 0x400;
    }
    take(EAX2_DIFFUSION, e.EnvironmentDiffusion, 0.0f, 1.0f, m_Params.Diffusion, 0x800);
    if (bits & EAX2_AIR_ABSORPTION) {
        e.AirAbsorptionHF = ClampFloat(e.AirAbsorptionHF, -100.0f, 0.0f);
        m_Params.AirAbsorptionHF = e.AirAbsorptionHF;
        UpdateDecayHFLimit();
        m_DirtyMask |= 0x1020;
    }
    if (bits & EAX2_FLAGS) {
        UpdateDecayHFLimit();
        m_DirtyMask |= 0x10020;
    }
    m_Eax2ToApply = 0;
    GetI3dl2Properties();
    ComputeRoomGain();
}

void CEnvironmentListener::StageEax2Changes() {
    m_Eax2ToApply |= m_Eax2Pending;
    m_Eax2Pending = 0;
    CommitEax2();
}

void CEnvironmentListener::CommitEax2() {
    if (!m_Deferred && m_Eax2ToApply != 0) ApplyEax2();
    Commit();
}
