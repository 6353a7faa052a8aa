// The channel-volume parameter object: the eight output channel levels of the analog device,
// persisted in "Settings", answering the channel-volume item of the private control property set
// and following the master volume and mute controls.
#pragma once
#include "effect_params.h"
#include "effects_filter_interfaces.h"
#include "pool_tags.h"

const ULONG kChannelVolumePoolTag = KlevraPoolTag("RDVL");

// The private property item the object answers and the control nodes it follows.
enum : ULONG {
    kChannelVolumePropertyItem = 3,
};

// The value of the channel-volume item: levels in 16.16 dB, LONG_MIN (0x80000000) is silence.
struct ChannelVolumeRecord {
    LONG FrontLeft;
    LONG FrontRight;
    LONG Centre;
    LONG Lfe;
    LONG RearLeft;
    LONG RearRight;
    LONG BackLeft;
    LONG BackRight;
    ULONG Reserved[2];  // neither read by a set nor written by a get
};
static_assert(sizeof(ChannelVolumeRecord) == 40, "channel-volume record is 40 bytes");

const LONG kChannelVolumeSilence = LONG(0x80000000u);

// ChannelMask bits, engine channel order: a set bit makes that level follow the master volume and
// mute.
enum : ULONG {
    kChannelMaskFrontLeft = 0x01,
    kChannelMaskFrontRight = 0x02,
    kChannelMaskRearLeft = 0x04,
    kChannelMaskRearRight = 0x08,
    kChannelMaskCentre = 0x10,
    kChannelMaskLfe = 0x20,
    kChannelMaskBackLeft = 0x40,
    kChannelMaskBackRight = 0x80,
};

class CChannelVolumeParams : public CEffectParams {
public:
    // PASSIVE_LEVEL. Loads the levels, pushes them, registers for item 3 and nodes 21 then 20 (the
    // nodes' current values arrive before it returns). *Out gets one reference.
    // STATUS_INSUFFICIENT_RESOURCES when the object cannot be allocated.
    static NTSTATUS Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject,
                           ULONG ChannelMask);

    // A ChannelVolumeRecord: STATUS_UNSUCCESSFUL (nothing changed) below 40 bytes. Levels that
    // change are stored and written to "Settings"; the levels are pushed either way.
    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    // Nodes 20 (master volume) and 21 (master mute); a null pointer leaves that side as it was.
    NTSTATUS SetValues(LONG *Left, LONG *Right, ULONG ControlId) override;

    // Pushes the eight levels, capped at +12 dB and lowered by the masters of the masked channels,
    // and the louder master level. Success without action while the object has no filter.
    NTSTATUS Apply();

private:
    CChannelVolumeParams(PDEVICE_OBJECT DeviceObject, ULONG ChannelMask)
        : CEffectParams(DeviceObject), m_ChannelMask(ChannelMask) {}
    ~CChannelVolumeParams() override;
    NTSTATUS Load(PMINIPORTINTERNAL Miniport) override;

    IEffectsFilter *m_Filter = NULL;  // counted
    ICalvira *m_Calvira = NULL;       // counted
    ULONG m_ChannelMask;
    LONG m_MasterMute[2] = {};
    LONG m_MasterVolume[2] = {};
    LONG m_Level[8] = {};  // record order
};
