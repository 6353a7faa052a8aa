#include "channel_volume_params.h"
#include "control_nodes.h"

namespace {

constexpr ULONG kLevels = 8;
constexpr LONG kMaxLevel = 0xC0000;  // +12 dB

// "Settings" names, record order.
const PCWSTR kLevelNames[kLevels] = {L"WaveOutVolL", L"WaveOutVolR", L"CentreVol", L"LfeVol",
                                     L"RearVolL",    L"RearVolR",    L"SideVolL",  L"SideVolR"};

enum Side { kLeft, kRight, kLouder };
struct EngineChannel {
    ULONG Record;  // index into the record's levels
    ULONG Mask;
    Side Master;
};
// Engine order: front left, front right, rear left, rear right, centre, LFE, back left, back right.
constexpr EngineChannel kLevelChannels[kLevels] = {
    {0, kChannelMaskFrontLeft, kLeft},  {1, kChannelMaskFrontRight, kRight}, {4, kChannelMaskRearLeft, kLeft},
    {5, kChannelMaskRearRight, kRight}, {2, kChannelMaskCentre, kLouder},    {3, kChannelMaskLfe, kLouder},
    {6, kChannelMaskBackLeft, kLeft},   {7, kChannelMaskBackRight, kRight},
};

LONG Larger(LONG A, LONG B) {
    return A > B ? A : B;
}

}  // namespace

NTSTATUS CChannelVolumeParams::Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject,
                                      ULONG ChannelMask) {
    PAGED_CODE();
    if (Out == NULL) return STATUS_INVALID_PARAMETER;
    *Out = NULL;
    if (Miniport == NULL) return STATUS_INVALID_PARAMETER;
    static const ULONG kNodes[] = {kNodeMasterMute, kNodeMasterVol};
    CChannelVolumeParams *object =
        new (NonPagedPool, kChannelVolumePoolTag) CChannelVolumeParams(DeviceObject, ChannelMask);
    return CreateTolerant(object, Out, Miniport, kChannelVolumePropertyItem, kNodes, ARRAYSIZE(kNodes));
}

CChannelVolumeParams::~CChannelVolumeParams() {
    if (m_Calvira != NULL) m_Calvira->Release();
    if (m_Filter != NULL) m_Filter->Release();
}

NTSTATUS CChannelVolumeParams::Load(PMINIPORTINTERNAL Miniport) {
    PAGED_CODE();
    // The levels are read even without a filter: a set compares against them, and a level taken
    // as 0 dB here would keep a change back to 0 dB from ever reaching "Settings".
    for (ULONG i = 0; i < kLevels; ++i) ReadSetting(kLevelNames[i], &m_Level[i]);

    IEffectsFilter *filter = NULL;
    NTSTATUS ntStatus = Miniport->GetEffectsFilter(&filter);
    if (!NT_SUCCESS(ntStatus) || filter == NULL) return NT_SUCCESS(ntStatus) ? STATUS_UNSUCCESSFUL : ntStatus;
    filter->AddRef();
    m_Filter = filter;
    if (FAILED(filter->QueryInterface(IID_ICalvira, reinterpret_cast<void **>(&m_Calvira)))) m_Calvira = NULL;
    return Apply();
}

NTSTATUS CChannelVolumeParams::Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    PAGED_CODE();
    if (Value == NULL || Size < sizeof(ChannelVolumeRecord)) return STATUS_UNSUCCESSFUL;
    const LONG *levels = static_cast<const LONG *>(Value);
    for (ULONG i = 0; i < kLevels; ++i) {
        if (levels[i] == m_Level[i]) continue;
        m_Level[i] = levels[i];
        WriteSetting(kLevelNames[i], m_Level[i]);
    }
    return Apply();
}

NTSTATUS CChannelVolumeParams::Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    if (Value == NULL || Size < sizeof(ChannelVolumeRecord)) return STATUS_UNSUCCESSFUL;
    RtlCopyMemory(Value, m_Level, sizeof(m_Level));
    // The reserved words are not answered.
    if (Request != NULL) Request->ValueSize = sizeof(m_Level);
    return STATUS_SUCCESS;
}

NTSTATUS CChannelVolumeParams::SetValues(LONG *Left, LONG *Right, ULONG ControlId) {
    PAGED_CODE();
    LONG *target = NULL;
    if (ControlId == kNodeMasterVol) {
        target = m_MasterVolume;
    } else if (ControlId == kNodeMasterMute) {
        target = m_MasterMute;
    }
    if (target == NULL || (Left == NULL && Right == NULL)) return STATUS_UNSUCCESSFUL;
    if (Left != NULL) target[0] = *Left;
    if (Right != NULL) target[1] = *Right;
    return Apply();
}

NTSTATUS CChannelVolumeParams::Apply() {
    PAGED_CODE();
    if (m_Filter == NULL) return STATUS_SUCCESS;

    // The master only ever lowers a level.
    LONG master[2];
    for (ULONG side = 0; side < 2; ++side) {
        master[side] = m_MasterMute[side] ? kChannelVolumeSilence : m_MasterVolume[side] < 0 ? m_MasterVolume[side] : 0;
    }
    const LONG louder = Larger(master[kLeft], master[kRight]);

    LONG gains[kLevels];
    for (ULONG i = 0; i < kLevels; ++i) {
        const EngineChannel &channel = kLevelChannels[i];
        const LONG level = m_Level[channel.Record] < kMaxLevel ? m_Level[channel.Record] : kMaxLevel;
        gains[i] = level;
        if (!(m_ChannelMask & channel.Mask)) continue;
        const LONG add = channel.Master == kLouder ? louder : master[channel.Master];
        // A sum below the 32-bit range (silence plus any cut) stays silence.
        const LONGLONG sum = LONGLONG(level) + LONGLONG(add);
        gains[i] =
            (add == kChannelVolumeSilence || sum < LONGLONG(kChannelVolumeSilence)) ? kChannelVolumeSilence : LONG(sum);
    }
    m_Filter->SetChannelGains(gains[0], gains[1], gains[2], gains[3], gains[4], gains[5], gains[6], gains[7]);

    // With one side muted the other side's level is the louder one; both muted give silence.
    if (m_Calvira != NULL) m_Calvira->SetMasterLevel(louder);
    return STATUS_SUCCESS;
}
