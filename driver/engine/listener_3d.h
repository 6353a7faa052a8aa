// DirectSound 3-D listeners: the listener record an application sets, the copy as of the last
// commit, and the change bits that tell each bound buffer's 3-D calculation what to recompute.
// The effects filter keeps any number of them in a list, each under the key that every property
// request carries, plus one embedded default listener for head-relative buffers.
//
// PASSIVE_LEVEL under the miniport's mutex; no lock of its own.
#pragma once
#include <wdm.h>

struct Ds3dVector {
    float X;
    float Y;
    float Z;
};

// The DS3D listener record (64 bytes).
struct Ds3dListenerRecord {
    ULONG Size;
    Ds3dVector Position;
    Ds3dVector Velocity;
    Ds3dVector Front;
    Ds3dVector Top;
    float DistanceFactor;  // metres per application unit
    float RolloffFactor;
    float DopplerFactor;
};
static_assert(sizeof(Ds3dListenerRecord) == 64, "the DS3D listener record is 64 bytes");

// The DS3D buffer record (64 bytes).
struct Ds3dBufferRecord {
    ULONG Size;
    Ds3dVector Position;
    Ds3dVector Velocity;
    ULONG InsideConeAngle;   // degrees, full angle
    ULONG OutsideConeAngle;  // degrees, full angle
    Ds3dVector ConeOrientation;
    LONG ConeOutsideVolume;  // millibels
    float MinDistance;
    float MaxDistance;
    ULONG Mode;
};
static_assert(sizeof(Ds3dBufferRecord) == 64, "the DS3D buffer record is 64 bytes");

// Buffer modes.
enum : ULONG {
    DS3D_MODE_NORMAL = 0,
    DS3D_MODE_HEAD_RELATIVE = 1,
    DS3D_MODE_DISABLED = 2,
};

inline constexpr Ds3dListenerRecord Ds3dListenerDefaults = {
    64, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, 1.0f, 1.0f};
inline constexpr Ds3dBufferRecord Ds3dBufferDefaults = {
    64, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 360, 360, {0.0f, 0.0f, 1.0f}, 0, 1.0f, 1.0e9f, DS3D_MODE_NORMAL};

// Change bits, shared by listener and calculator.
enum : ULONG {
    CHANGE_RIGHT_VECTOR = 0x001,
    CHANGE_RELATIVE_POSITION = 0x002,
    CHANGE_DIRECTION = 0x004,
    CHANGE_DISTANCE_ATTENUATION = 0x008,
    CHANGE_CONE_MEASURE = 0x020,
    CHANGE_CONE_ATTENUATION = 0x040,
    CHANGE_GAIN = 0x080,
    CHANGE_DOPPLER = 0x100,
};

// The masks a change sets.
constexpr ULONG CHANGES_FORCED = 0x1EF;        // forced commit; a buffer's mode becoming normal
constexpr ULONG CHANGES_POSITION = 0x1EE;      // position; mode becoming head-relative or disabled
constexpr ULONG CHANGES_MOTION = 0x100;        // velocities, distance and Doppler factors
constexpr ULONG CHANGES_ORIENTATION = 0x08D;   // listener front and top
constexpr ULONG CHANGES_DISTANCE_LAW = 0x088;  // listener rolloff; buffer minimum and maximum distance
constexpr ULONG CHANGES_CONE = 0x0C0;          // cone angles and outside volume
constexpr ULONG CHANGES_CONE_AXIS = 0x0E0;     // cone orientation

// What a listener asks of the filter that keeps it.
class IListenerOwner {
public:
    // Every 3-D buffer bound to Key recalculates against its listener.
    virtual void UpdateBuffersForListener(LONG Key) = 0;

protected:
    ~IListenerOwner() = default;
};

class C3DListener {
public:
    C3DListener(IListenerOwner *Owner, LONG Key);
    C3DListener(const C3DListener &) = delete;
    C3DListener &operator=(const C3DListener &) = delete;
    static void *operator new(size_t Size) noexcept;
    static void operator delete(void *Block) noexcept;

    // The defaults with key 0 and no owner.
    void Reset();
    // Takes what changed since the last commit into the change bits (all of them when forced).
    void Commit(BOOLEAN Forced);
    // Unless batching: commit, recalculate the bound buffers, clear the change bits.
    void Flush();
    void SetBatch(ULONG Batch);

    // Written by the listener property handlers; read by the calculations.
    Ds3dListenerRecord &Current() { return m_Current; }
    const Ds3dListenerRecord &Current() const { return m_Current; }
    const Ds3dListenerRecord &Committed() const { return m_Committed; }
    const Ds3dVector &Right() const { return m_Right; }
    ULONG ChangeBits() const { return m_ChangeBits; }
    ULONG Batch() const { return m_Batch; }
    LONG Key() const { return m_Key; }
    LIST_ENTRY *ListEntry() { return &m_Link; }
    static C3DListener *FromListEntry(PLIST_ENTRY Entry) { return CONTAINING_RECORD(Entry, C3DListener, m_Link); }

private:
    void Recalculate();

    LIST_ENTRY m_Link;  // the filter's listener list
    Ds3dListenerRecord m_Current;
    Ds3dListenerRecord m_Committed;
    ULONG m_Batch;
    ULONG m_PreviousBatch;
    Ds3dVector m_Right;
    ULONG m_ChangeBits;
    LONG m_Key;
    IListenerOwner *m_Owner;  // not counted
};
