#include "listener_3d.h"

#include "aligned_pool.h"

namespace {

// A NaN counts as a change.
BOOLEAN Differs(const Ds3dVector &A, const Ds3dVector &B) {
    return A.X != B.X || A.Y != B.Y || A.Z != B.Z;
}

}  // namespace

void *C3DListener::operator new(size_t Size) noexcept {
    return AlignedPoolAlloc(Size);
}

void C3DListener::operator delete(void *Block) noexcept {
    AlignedPoolFree(Block);
}

C3DListener::C3DListener(IListenerOwner *Owner, LONG Key) {
    Reset();
    m_Key = Key;
    m_Owner = Owner;
}

void C3DListener::Reset() {
    InitializeListHead(&m_Link);
    m_Current = Ds3dListenerDefaults;
    m_Committed = Ds3dListenerDefaults;
    m_Batch = 0;
    m_PreviousBatch = 0;
    m_Right = {1.0f, 0.0f, 0.0f};
    m_ChangeBits = 0;
    m_Key = 0;
    m_Owner = nullptr;
}

void C3DListener::Commit(BOOLEAN Forced) {
    m_ChangeBits = Forced ? CHANGES_FORCED : 0;
    Ds3dListenerRecord &c = m_Current;
    Ds3dListenerRecord &k = m_Committed;
    if (Differs(c.Position, k.Position)) m_ChangeBits |= CHANGES_POSITION, k.Position = c.Position;
    if (Differs(c.Velocity, k.Velocity)) m_ChangeBits |= CHANGES_MOTION, k.Velocity = c.Velocity;
    if (Differs(c.Front, k.Front)) m_ChangeBits |= CHANGES_ORIENTATION, k.Front = c.Front;
    if (Differs(c.Top, k.Top)) m_ChangeBits |= CHANGES_ORIENTATION, k.Top = c.Top;
    if (c.DistanceFactor != k.DistanceFactor) m_ChangeBits |= CHANGES_MOTION, k.DistanceFactor = c.DistanceFactor;
    if (c.RolloffFactor != k.RolloffFactor) m_ChangeBits |= CHANGES_DISTANCE_LAW, k.RolloffFactor = c.RolloffFactor;
    if (c.DopplerFactor != k.DopplerFactor) m_ChangeBits |= CHANGES_MOTION, k.DopplerFactor = c.DopplerFactor;
    if (m_ChangeBits & CHANGE_RIGHT_VECTOR) {
        const Ds3dVector &f = k.Front;
        const Ds3dVector &t = k.Top;
        m_Right = {f.Z * t.Y - f.Y * t.Z, f.X * t.Z - t.X * f.Z, t.X * f.Y - f.X * t.Y};
    }
}

void C3DListener::Recalculate() {
    Commit(FALSE);
    if (m_Owner != nullptr) m_Owner->UpdateBuffersForListener(m_Key);
    m_ChangeBits = 0;
}

void C3DListener::Flush() {
    if (m_Batch == 0) Recalculate();
}

void C3DListener::SetBatch(ULONG Batch) {
    m_Batch = Batch;
    if (m_PreviousBatch != 0 && Batch == 0) {
        Recalculate();
        m_PreviousBatch = 0;
    } else {
        m_PreviousBatch = Batch;
    }
}
