// The analog miniport's side of the private control property set: the effect accessors that the
// effect items and the loading share, the loading of every persisted effect setting at the wave
// Init and the environment reverb with its presets.
#include <ntstrsafe.h>

#include "analog_miniport.h"
#include "adapter_parameters.h"
#include "control_channels.h"
#include "core_debug.h"
#include "device_extension.h"
#include "digital_miniport.h"
#include "hook_support.h"
#include "klevra_ids.h"
#include "record_mixer.h"

using namespace ControlItem;

namespace {

// The environment presets: one table per room size, rows by environment index (I3DL2 fields).
const I3dl2ListenerBlock kReverbPresets[3][28] = {
    {
        {-10000, -10000, 0.0f, 0.1f, 0.5f, -10000, 0.02f, -10000, 0.001f, 100.0f, 100.0f, 5000.0f},
        {-1000, -100, 0.0f, 0.755f, 0.83f, -889, 0.01f, 790, 0.015f, 100.0f, 100.0f, 5000.0f},
        {-1000, -4000, 0.0f, 0.2f, 0.15f, -700, 0.014f, 500, 0.021f, 100.0f, 100.0f, 5000.0f},
        {-1000, -454, 0.0f, 0.211f, 0.83f, 307, 0.016f, 1007, 0.021f, 100.0f, 100.0f, 5000.0f},
        {-1000, -200, 0.0f, 0.7f, 0.6f, 550, 0.004f, 900, 0.006f, 100.0f, 60.0f, 5000.0f},
        {-1000, -2000, 0.0f, 0.3f, 0.4f, 202, 0.02f, 852, 0.02f, 100.0f, 100.0f, 5000.0f},
        {-1000, -200, 0.0f, 1.155f, 0.64f, 502, 0.01f, 702, 0.01f, 50.0f, 100.0f, 5000.0f},
        {-1000, -350, 0.0f, 2.5f, 0.7f, 402, 0.025f, 652, 0.02f, 70.0f, 100.0f, 5000.0f},
        {-1000, -500, 0.0f, 2.25f, 0.5f, 102, 0.025f, 602, 0.02f, 100.0f, 100.0f, 5000.0f},
        {-1000, 0, 0.0f, 4.094f, 1.3f, 1000, 0.005f, 1025, 0.011f, 25.0f, 100.0f, 5000.0f},
        {-1000, -600, 0.0f, 3.826f, 0.5f, 303, 0.053f, 613, 0.026f, 60.0f, 100.0f, 5000.0f},
        {-1000, -1200, 0.0f, 6.304f, 0.23f, 469, 0.067f, 819, 0.026f, 10.0f, 100.0f, 5000.0f},
        {-1000, -800, 0.0f, 0.289f, 0.2f, 1000, 0.006f, 1024, 0.006f, 100.0f, 100.0f, 5000.0f},
        {-1000, -300, 0.0f, 1.389f, 0.8f, 1000, 0.004f, 1060, 0.004f, 80.0f, 100.0f, 5000.0f},
        {-1000, -237, 0.0f, 2.361f, 0.79f, -43, 0.008f, 1107, 0.012f, 70.0f, 100.0f, 5000.0f},
        {-1000, -270, 0.0f, 1.0f, 0.86f, 352, 0.01f, 602, 0.01f, 76.0f, 100.0f, 5000.0f},
        {-1000, -1500, 0.0f, 6.041f, 0.54f, 196, 0.086f, 396, 0.044f, 80.0f, 100.0f, 5000.0f},
        {-1000, -800, 0.0f, 0.753f, 0.67f, -208, 0.04f, -242, 0.015f, 90.0f, 100.0f, 5000.0f},
        {-1000, -2000, 0.0f, 3.705f, 0.21f, -188, 0.01f, 262, 0.035f, 10.0f, 100.0f, 5000.0f},
        {-1000, -400, 0.0f, 1.8f, 0.83f, -117, 0.031f, 677, 0.013f, 100.0f, 100.0f, 5000.0f},
        {-1000, -1200, 0.0f, 1.25f, 0.8f, -368, 0.09f, -1368, 0.035f, 21.0f, 100.0f, 5000.0f},
        {-1000, 0, 0.0f, 2.5f, 1.5f, 665, 0.005f, 590, 0.01f, 50.0f, 100.0f, 5000.0f},
        {-1000, -1200, 0.0f, 1.795f, 0.14f, 450, 0.003f, 800, 0.004f, 80.0f, 60.0f, 5000.0f},
        {-1000, -4000, 0.0f, 0.828f, 0.1f, -61, 0.01f, 2000, 0.015f, 100.0f, 100.0f, 5000.0f},
        {-1000, 0, 0.0f, 4.42f, 1.39f, -456, 0.002f, 1558, 0.03f, 50.0f, 100.0f, 5000.0f},
        {-1000, -400, 0.0f, 9.572f, 0.56f, -1203, 0.01f, 510, 0.015f, 60.0f, 100.0f, 5000.0f},
        {-1000, -151, 0.0f, 3.7f, 0.91f, -250, 0.02f, 1600, 0.03f, 20.0f, 100.0f, 5000.0f},
        {-1000, -300, 0.0f, 1.111f, 0.59f, -709, 0.004f, 951, 0.006f, 20.0f, 100.0f, 5000.0f},
    },
    {
        {-10000, -10000, 0.0f, 0.1f, 0.5f, -10000, 0.02f, -10000, 0.001f, 100.0f, 100.0f, 5000.0f},
        {-1000, -100, 0.0f, 1.49f, 0.83f, -1479, 0.02f, 200, 0.03f, 100.0f, 100.0f, 5000.0f},
        {-1000, -4000, 0.0f, 0.38f, 0.15f, -1204, 0.02f, 207, 0.03f, 100.0f, 100.0f, 5000.0f},
        {-1000, -454, 0.0f, 0.4f, 0.83f, -250, 0.03f, 450, 0.04f, 100.0f, 100.0f, 5000.0f},
        {-1000, -200, 0.0f, 1.49f, 0.6f, 400, 0.007f, 700, 0.011f, 100.0f, 60.0f, 5000.0f},
        {-1000, -2000, 0.0f, 0.6f, 0.4f, -400, 0.04f, 250, 0.04f, 100.0f, 100.0f, 5000.0f},
        {-1000, -200, 0.0f, 2.31f, 0.64f, -100, 0.02f, 100, 0.02f, 50.0f, 100.0f, 5000.0f},
        {-1000, -350, 0.0f, 5.0f, 0.7f, -200, 0.05f, 50, 0.04f, 70.0f, 100.0f, 5000.0f},
        {-1000, -500, 0.0f, 4.5f, 0.5f, -500, 0.05f, 0, 0.04f, 100.0f, 100.0f, 5000.0f},
        {-1000, 0, 0.0f, 7.5f, 1.3f, 500, 0.01f, 500, 0.02f, 25.0f, 100.0f, 5000.0f},
        {-1000, -600, 0.0f, 7.24f, 0.5f, -250, 0.1f, 60, 0.05f, 60.0f, 100.0f, 5000.0f},
        {-1000, -1200, 0.0f, 12.15f, 0.23f, -100, 0.13f, 250, 0.05f, 10.0f, 100.0f, 5000.0f},
        {-1000, -800, 0.0f, 0.5f, 0.2f, 690, 0.01f, 550, 0.01f, 100.0f, 100.0f, 5000.0f},
        {-1000, -300, 0.0f, 2.5f, 0.8f, 690, 0.007f, 550, 0.008f, 80.0f, 100.0f, 5000.0f},
        {-1000, -237, 0.0f, 4.0f, 0.79f, -500, 0.013f, 650, 0.02f, 70.0f, 100.0f, 5000.0f},
        {-1000, -270, 0.0f, 2.0f, 0.86f, -250, 0.02f, 0, 0.02f, 76.0f, 100.0f, 5000.0f},
        {-1000, -1500, 0.0f, 12.0f, 0.54f, -400, 0.17f, -200, 0.088f, 80.0f, 100.0f, 5000.0f},
        {-1000, -800, 0.0f, 1.49f, 0.67f, -800, 0.08f, -350, 0.03f, 90.0f, 100.0f, 5000.0f},
        {-1000, -2000, 0.0f, 7.5f, 0.21f, -800, 0.2f, -350, 0.07f, 10.0f, 100.0f, 5000.0f},
        {-1000, -400, 0.0f, 3.5f, 0.83f, -400, 0.061f, 100, 0.025f, 100.0f, 100.0f, 5000.0f},
        {-1000, -1200, 0.0f, 2.5f, 0.8f, -1000, 0.179f, -2000, 0.07f, 21.0f, 100.0f, 5000.0f},
        {-1000, 0, 0.0f, 5.0f, 1.5f, 225, 0.01f, -150, 0.02f, 50.0f, 100.0f, 5000.0f},
        {-1000, -1200, 0.0f, 3.0f, 0.14f, 329, 0.005f, 600, 0.007f, 80.0f, 60.0f, 5000.0f},
        {-1000, -4000, 0.0f, 1.49f, 0.1f, -449, 0.02f, 1700, 0.03f, 100.0f, 100.0f, 5000.0f},
        {-1000, 0, 0.0f, 8.39f, 1.39f, -1040, 0.004f, 1000, 0.03f, 50.0f, 100.0f, 5000.0f},
        {-1000, -400, 0.0f, 14.0f, 0.56f, -1713, 0.02f, 0, 0.03f, 60.0f, 100.0f, 5000.0f},
        {-1000, -151, 0.0f, 7.56f, 0.91f, -600, 0.04f, 1200, 0.06f, 20.0f, 100.0f, 5000.0f},
        {-1000, -300, 0.0f, 2.0f, 0.59f, -1219, 0.007f, 441, 0.011f, 20.0f, 100.0f, 5000.0f},
    },
    {
        {-10000, -10000, 0.0f, 0.1f, 0.5f, -10000, 0.02f, -10000, 0.001f, 100.0f, 100.0f, 5000.0f},
        {-1000, -100, 0.0f, 3.246f, 0.83f, -2155, 0.044f, -476, 0.065f, 100.0f, 100.0f, 5000.0f},
        {-1000, -4000, 0.0f, 0.76f, 0.15f, -1806, 0.04f, -395, 0.06f, 100.0f, 100.0f, 5000.0f},
        {-1000, -454, 0.0f, 0.8f, 0.83f, -852, 0.06f, -152, 0.08f, 100.0f, 100.0f, 5000.0f},
        {-1000, -200, 0.0f, 2.98f, 0.6f, 200, 0.014f, 350, 0.022f, 100.0f, 60.0f, 5000.0f},
        {-1000, -2000, 0.0f, 1.2f, 0.4f, -1002, 0.08f, -352, 0.08f, 100.0f, 100.0f, 5000.0f},
        {-1000, -200, 0.0f, 4.365f, 0.64f, -652, 0.038f, -452, 0.038f, 50.0f, 100.0f, 5000.0f},
        {-1000, -350, 0.0f, 9.914f, 0.7f, -794, 0.099f, -544, 0.079f, 70.0f, 100.0f, 5000.0f},
        {-1000, -500, 0.0f, 9.2f, 0.5f, -1120, 0.102f, -620, 0.082f, 100.0f, 100.0f, 5000.0f},
        {-1000, 0, 0.0f, 14.84f, 1.3f, -92, 0.02f, -92, 0.04f, 25.0f, 100.0f, 5000.0f},
        {-1000, -600, 0.0f, 13.58f, 0.5f, -796, 0.188f, -486, 0.094f, 60.0f, 100.0f, 5000.0f},
        {-1000, -1200, 0.0f, 20.0f, 0.23f, -696, 0.258f, -346, 0.099f, 10.0f, 100.0f, 5000.0f},
        {-1000, -800, 0.0f, 0.997f, 0.2f, 91, 0.02f, -49, 0.02f, 100.0f, 100.0f, 5000.0f},
        {-1000, -300, 0.0f, 5.0f, 0.8f, 88, 0.014f, -52, 0.016f, 80.0f, 100.0f, 5000.0f},
        {-1000, -237, 0.0f, 7.319f, 0.79f, -1024, 0.024f, 126, 0.037f, 70.0f, 100.0f, 5000.0f},
        {-1000, -270, 0.0f, 3.984f, 0.86f, -848, 0.04f, -598, 0.04f, 76.0f, 100.0f, 5000.0f},
        {-1000, -1500, 0.0f, 20.0f, 0.54f, -1005, 0.3f, -805, 0.1f, 80.0f, 100.0f, 5000.0f},
        {-1000, -800, 0.0f, 2.781f, 0.67f, -1342, 0.149f, -892, 0.056f, 90.0f, 100.0f, 5000.0f},
        {-1000, -2000, 0.0f, 15.0f, 0.21f, -1402, 0.3f, -952, 0.1f, 10.0f, 100.0f, 5000.0f},
        {-1000, -400, 0.0f, 7.0f, 0.83f, -1002, 0.122f, -502, 0.05f, 100.0f, 100.0f, 5000.0f},
        {-1000, -1200, 0.0f, 4.898f, 0.8f, -1584, 0.3f, -2584, 0.1f, 21.0f, 100.0f, 5000.0f},
        {-1000, 0, 0.0f, 10.0f, 1.5f, -363, 0.02f, -438, 0.04f, 50.0f, 100.0f, 5000.0f},
        {-1000, -1200, 0.0f, 6.0f, 0.14f, 100, 0.01f, 250, 0.014f, 80.0f, 60.0f, 5000.0f},
        {-1000, -4000, 0.0f, 3.16f, 0.1f, -1095, 0.04f, 1054, 0.06f, 100.0f, 100.0f, 5000.0f},
        {-1000, 0, 0.0f, 16.0f, 1.39f, -1613, 0.008f, 401, 0.06f, 50.0f, 100.0f, 5000.0f},
        {-1000, -400, 0.0f, 20.0f, 0.56f, -2315, 0.04f, -602, 0.06f, 60.0f, 100.0f, 5000.0f},
        {-1000, -151, 0.0f, 15.0f, 0.91f, -1228, 0.08f, 598, 0.1f, 20.0f, 100.0f, 5000.0f},
        {-1000, -300, 0.0f, 4.0f, 0.59f, -1821, 0.014f, -161, 0.022f, 20.0f, 100.0f, 5000.0f},
    },
};

const LONG kNoEnvironment = 28;

// The default speaker table of "VSpeakerPos".
const VirtualSpeakerRecord kDefaultSpeakers[8] = {
    {-0.303f, 0.05f, 0.303f, 1},  {0.303f, 0.05f, 0.303f, 1},   {0.0f, 0.05f, 0.4285714f, 0},
    {0.4285714f, 0.05f, 0.0f, 0}, {-0.303f, 0.05f, -0.303f, 0}, {0.303f, 0.05f, -0.303f, 0},
    {-0.111f, 0.05f, -0.414f, 0}, {0.111f, 0.05f, -0.414f, 0},
};

template <typename T>
void ReleaseAndClear(T *&Interface) {
    if (Interface != NULL) {
        Interface->Release();
        Interface = NULL;
    }
}

// A virtualizer's control item: its switch and its setting (the headphone room or the speaker
// mode) as kept in the control state and stored under their value names.
struct VirtualizerSetting {
    UCHAR *Enable;
    ULONG *Value;
    PCWSTR EnableName;
    PCWSTR ValueName;
};

// The item's 8-byte record (the switch in byte 0, the setting in bytes 4..7): a get answers the
// kept values; a set keeps and stores both and applies them, the setting through Apply.
template <class Virtualizer, class Setter>
NTSTATUS AccessVirtualizer(IControlPropertyHost *Host, Virtualizer *Target, Setter Apply,
                           const VirtualizerSetting &Setting, ULONG Operation, UCHAR *Record) {
    if (Target == NULL) return STATUS_UNSUCCESSFUL;
    if (Operation == kAccessGet) {
        Record[0] = *Setting.Enable;
        RtlCopyMemory(Record + 4, Setting.Value, 4);
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    *Setting.Enable = Record[0];
    const ULONG enable = Record[0];
    WriteControlSetting(Host, Setting.EnableName, &enable, 4);
    RtlCopyMemory(Setting.Value, Record + 4, 4);
    WriteControlSetting(Host, Setting.ValueName, Setting.Value, 4);
    Target->Enable(enable);
    (Target->*Apply)(*Setting.Value);
    return STATUS_SUCCESS;
}

}  // namespace

// ---- The host: the miniport's fields and operations as the control code sees them

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::CControlHost::QueryInterface(REFIID Iid, PVOID *Object) {
    return static_cast<IMiniportInternal *>(m_Miniport)->QueryInterface(Iid, Object);
}
STDMETHODIMP_(ULONG) CAnalogMiniport::CControlHost::AddRef() {
    return static_cast<IMiniportInternal *>(m_Miniport)->AddRef();
}
STDMETHODIMP_(ULONG) CAnalogMiniport::CControlHost::Release() {
    return static_cast<IMiniportInternal *>(m_Miniport)->Release();
}
ControlPropertyState *CAnalogMiniport::CControlHost::GetControlState() {
    return &m_Miniport->m_Control;
}
IAdapterCommon *CAnalogMiniport::CControlHost::GetControlAdapter() {
    return m_Miniport->m_AdapterCommon;
}
IAdapterBoard *CAnalogMiniport::CControlHost::GetControlBoard() {
    return m_Miniport->m_AdapterBoard;
}
IEffectsFilter *CAnalogMiniport::CControlHost::GetControlFilter() {
    return m_Miniport->m_EffectsFilter;
}

PUNKNOWN CAnalogMiniport::CControlHost::GetEffectInterface(REFIID Iid) {
    if (IsEqualGUIDAligned(Iid, IID_IGlobalReverb)) return m_Miniport->m_GlobalReverbInterface;
    if (IsEqualGUIDAligned(Iid, IID_IEqualizer)) return m_Miniport->m_Equalizer;
    if (IsEqualGUIDAligned(Iid, IID_IVirtualSpeakerPosition)) return m_Miniport->m_VirtualSpeakerPosition;
    if (IsEqualGUIDAligned(Iid, IID_IKaraoke)) return m_Miniport->m_Karaoke;
    if (IsEqualGUIDAligned(Iid, IID_IMatrixDecoder)) return m_Miniport->m_MatrixDecoder;
    if (IsEqualGUIDAligned(Iid, IID_IHeadphoneVirtualizer)) return m_Miniport->m_HeadphoneVirtualizer;
    if (IsEqualGUIDAligned(Iid, IID_ISpeakerVirtualizer)) return m_Miniport->m_SpeakerVirtualizer;
    if (IsEqualGUIDAligned(Iid, IID_IFilterOption)) return m_Miniport->m_FilterOption;
    return NULL;
}

IDspObject *CAnalogMiniport::CControlHost::FindRegisteredHandler(ULONG Id) {
    return m_Miniport->FindHandler(Id);
}

void CAnalogMiniport::CControlHost::GetStreamState(ControlStreamState *State) {
    State->RunningStreamCount = m_Miniport->m_RunningStreamCount;
    State->OtherStreamCount = ULONG(m_Miniport->m_OtherStreamCount);
    State->HardwareChannelInUse = ULONG(m_Miniport->m_HardwareChannelInUse);
    State->HookStreamCount = m_Miniport->m_HookStreamCount;
    State->HookStreamFormat = m_Miniport->m_HookStreamFormat;
}

// The miniport's engine reconfiguration reads its own speaker settings: bring them in line first.
NTSTATUS CAnalogMiniport::CControlHost::ReconfigureEngine() {
    RtlCopyMemory(&m_Miniport->m_SpeakerSettings, &m_Miniport->m_Control.Speaker,
                  sizeof(m_Miniport->m_SpeakerSettings));
    return m_Miniport->ReconfigureEngine();
}
NTSTATUS CAnalogMiniport::CControlHost::ReconfigureWithMonitor() {
    RtlCopyMemory(&m_Miniport->m_SpeakerSettings, &m_Miniport->m_Control.Speaker,
                  sizeof(m_Miniport->m_SpeakerSettings));
    return m_Miniport->ReconfigureWithMonitor();
}
NTSTATUS CAnalogMiniport::CControlHost::RestartInputMonitor() {
    return m_Miniport->RestartInputMonitor();
}

NTSTATUS CAnalogMiniport::CControlHost::GetControlValue(ULONG ControlId, LONG *Value) {
    CControlNode *node = m_Miniport->FindControlNode(ControlId);
    if (node == NULL) return STATUS_INVALID_PARAMETER;
    *Value = node->GetChannelValue(kChannelLeft);
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::CControlHost::SetControlValue(ULONG ControlId, LONG Value) {
    CControlNode *node = m_Miniport->FindControlNode(ControlId);
    if (node == NULL) return STATUS_INVALID_PARAMETER;
    node->SetValue(Value, kChannelLeft);
    return STATUS_SUCCESS;
}

void CAnalogMiniport::CControlHost::NotifyDigitalOutputOff(BOOLEAN Off) {
    PAGED_CODE();
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(m_Miniport->DeviceObject());
    IMiniportInternal *digital = record != NULL ? record->MiniportInternal[kDeviceSlotDigital] : NULL;
    IDigitalOutputSwitch *output = NULL;
    if (digital == NULL ||
        !NT_SUCCESS(digital->QueryInterface(IID_IDigitalOutputSwitch, reinterpret_cast<PVOID *>(&output)))) {
        return;
    }
    output->SetSpdifOffRequested(Off);
    output->Release();
}

NTSTATUS CAnalogMiniport::CControlHost::SetWaveLineLevels(const ULONG *Levels, const ULONG *Mutes) {
    PAGED_CODE();
    const ControlChannelSet *set = static_cast<const ControlChannelSet *>(*m_Miniport->ControlChannelsSlot());
    if (set == NULL || set->HookSupport1 == NULL) return STATUS_INVALID_PARAMETER;
    PHOOKSUPPORT support = NULL;
    if (!NT_SUCCESS(set->HookSupport1->QueryInterface(IID_IHookSupport, reinterpret_cast<PVOID *>(&support)))) {
        return STATUS_INVALID_PARAMETER;
    }
    const NTSTATUS ntStatus = support->SetLineLevels(Levels, Mutes);
    support->Release();
    return ntStatus;
}

NTSTATUS CAnalogMiniport::CControlHost::AccessSpeakerSettings(ULONG Operation, SpeakerSettingsItem *Record) {
    return m_Miniport->AccessSpeakerSettings(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessReverb(ULONG Operation, LONG *Environment, LONG *RoomSize) {
    return m_Miniport->AccessReverb(Operation, Environment, RoomSize);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessEqualizer(ULONG Operation, ULONG *Record) {
    return m_Miniport->AccessEqualizer(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessVirtualSpeakers(ULONG Operation, UCHAR *Record) {
    return m_Miniport->AccessVirtualSpeakers(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessKaraoke(ULONG Operation, ULONG *Record) {
    return m_Miniport->AccessKaraoke(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessMatrixDecoder(ULONG Operation, ULONG *Record) {
    return m_Miniport->AccessMatrixDecoder(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessHeadphoneVirtualizer(ULONG Operation, UCHAR *Record) {
    return m_Miniport->AccessHeadphoneVirtualizer(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessSpeakerVirtualizer(ULONG Operation, UCHAR *Record) {
    return m_Miniport->AccessSpeakerVirtualizer(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessBassManagement(ULONG Operation, ULONG *Record) {
    return m_Miniport->AccessBassManagement(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::GetOutputStatus(OutputStatusRecord *Record) {
    return m_Miniport->GetOutputStatus(Record);
}

// ---- Accessors

NTSTATUS CAnalogMiniport::AccessSpeakerSettings(ULONG Operation, SpeakerSettingsItem *Record) {
    PAGED_CODE();
    SpeakerSettingsItem &speaker = m_Control.Speaker;
    if (Operation == kAccessGet) {
        *Record = speaker;
        return STATUS_SUCCESS;
    }
    if (Operation == kAccessSet) {
        if (RtlCompareMemory(Record, &speaker, sizeof(speaker)) == sizeof(speaker) && !m_Control.LoadingSettings) {
            return STATUS_SUCCESS;
        }
        speaker = *Record;
        if (speaker.ListenerMode != 1) speaker.FrontRearXchg = 0;
        if (m_AdapterBoard != NULL) {
            LONG config = speaker.SpeakerConfig;
            m_AdapterBoard->AccessParameter(kAdapterParameterOutputMode, &config, NULL);
        }
        ApplyChannelMap(&m_ControlHost, speaker.SpeakerConfig);
        if (!m_Control.LoadingSettings) {
            const ULONG values[5] = {ULONG(speaker.ListenerMode), ULONG(speaker.SpeakerConfig), speaker.CenterBassXchg,
                                     speaker.FrontRearXchg, speaker.HeadphonesAsRear};
            static const PCWSTR kNames[5] = {L"ListenerMode", L"SpeakerConfig", L"CenterBassXchg", L"FrontRearXchg",
                                             L"HeadphonesAsRear"};
            for (ULONG i = 0; i < 5; ++i) WriteControlSetting(&m_ControlHost, kNames[i], &values[i], 4);
        }
        m_ControlHost.ReconfigureWithMonitor();
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessValidate) return STATUS_UNSUCCESSFUL;

    NTSTATUS status = STATUS_SUCCESS;
    ULONG jack = 0;
    UCHAR bit = 0;
    switch (Record->SpeakerConfig & 0xFFFF) {
        case 1:
            bit = 0x01;
            break;
        case 3:
        case 5:
            jack = kJackSurround, bit = 0x04;
            break;
        case 4:
            bit = 0x02;
            break;
        case 6:
            jack = kJackCenterLfe, bit = 0x08;
            break;
        case 7:
            jack = kJackBack, bit = 0x40;
            break;
        case 19:
            jack = kJackCenterLfe, bit = 0x20;
            break;
        case 20:
            jack = kJackCenterLfe, bit = 0x10;
            break;
        default:
            status = STATUS_INVALID_PARAMETER;
            break;
    }
    if (Record->HeadphonesAsRear) status = STATUS_INVALID_PARAMETER;
    if (NT_SUCCESS(status) && jack != 0 && (m_AdapterBoard == NULL || !m_AdapterBoard->IsInputAvailable(0, jack))) {
        status = STATUS_INVALID_PARAMETER;
    }
    const UCHAR mask = Record->ListenerMode == 1 ? m_DisableWexalSpk : Record->ListenerMode == 0 ? m_DisableCommSpk : 0;
    if (NT_SUCCESS(status) && (mask & bit)) status = STATUS_INVALID_PARAMETER;
    const SpdifOutputItem record = m_Control.SpdifOutput;
    SetDigitalOutputMode(&m_ControlHost, &record, FALSE);
    return status;
}

NTSTATUS CAnalogMiniport::AccessReverb(ULONG Operation, LONG *Environment, LONG *RoomSize) {
    PAGED_CODE();
    if (Operation == kAccessGet) {
        *Environment = m_Control.GlobalReverb;
        *RoomSize = m_Control.RoomSize;
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    if (*Environment == m_Control.GlobalReverb && *RoomSize == m_Control.RoomSize && !m_Control.LoadingSettings) {
        return STATUS_SUCCESS;
    }
    // Loading applies every value, the filter's defaults (no environment) too.
    if (*Environment == kNoEnvironment && m_Control.GlobalReverb == kNoEnvironment && !m_Control.LoadingSettings) {
        m_Control.RoomSize = *RoomSize;
    } else {
        m_Control.GlobalReverb = *Environment;
        m_Control.RoomSize = *RoomSize;
        ApplyReverb();
    }
    m_GlobalReverb = m_Control.GlobalReverb;
    m_RoomSize = m_Control.RoomSize;
    if (!m_Control.LoadingSettings) {
        const LONG both[2] = {m_Control.GlobalReverb, m_Control.RoomSize};
        WriteControlSetting(&m_ControlHost, L"GlobalReverb", both, sizeof(both));
        WriteControlSetting(&m_ControlHost, L"RoomSize", &m_Control.RoomSize, 4);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::AccessEqualizer(ULONG Operation, ULONG *Record) {
    PAGED_CODE();
    if (m_Equalizer == NULL) return STATUS_INVALID_PARAMETER;
    const ULONG selector = Record[0];
    if (selector > 10) return STATUS_INVALID_PARAMETER;
    if (Operation == kAccessGet) {
        if (selector == 10)
            reinterpret_cast<UCHAR *>(&Record[1])[0] = m_Control.EqEnable;
        else
            Record[1] = ULONG(m_Control.EqGain[selector]);
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    if (selector == 10) {
        const UCHAR enable = reinterpret_cast<const UCHAR *>(&Record[1])[0];
        const NTSTATUS status = NTSTATUS(m_Equalizer->Enable(enable));
        if (NT_SUCCESS(status)) {
            m_Control.EqEnable = enable;
            WriteControlSetting(&m_ControlHost, L"EqEnable", &m_Control.EqEnable, 1);
        }
        return status;
    }
    const NTSTATUS status = NTSTATUS(m_Equalizer->SetAllChannels(selector, LONG(Record[1])));
    if (NT_SUCCESS(status)) {
        m_Control.EqGain[selector] = LONG(Record[1]);
        WriteControlSetting(&m_ControlHost, L"EqGain", m_Control.EqGain, sizeof(m_Control.EqGain));
    }
    return status;
}

NTSTATUS CAnalogMiniport::AccessVirtualSpeakers(ULONG Operation, UCHAR *Record) {
    PAGED_CODE();
    if (m_VirtualSpeakerPosition == NULL) return STATUS_INVALID_PARAMETER;
    LONG index;
    ULONG field;
    RtlCopyMemory(&index, Record, 4);
    RtlCopyMemory(&field, Record + 4, 4);
    UCHAR *data = Record + 8;
    if (Operation == kAccessGet) {
        if (index == 8 && field == 3) {
            data[0] = m_Control.Wexal3DEnable;
        } else if (index == 8 && field == 4) {
            RtlCopyMemory(data, &m_Control.ReferenceDistance, 4);
        } else if (index >= 0 && index < 8 && field == 0) {
            RtlCopyMemory(data, &m_Control.Speakers[index], 12);
        } else if (index >= 0 && index < 8 && field == 1) {
            data[0] = UCHAR(m_Control.Speakers[index].Flag);
        } else if (index >= 0 && index < 8 && field == 2) {
            LONG gain = 0;
            const NTSTATUS status = NTSTATUS(m_VirtualSpeakerPosition->GetSpeakerGain(ULONG(index), &gain));
            RtlCopyMemory(data, &gain, 4);
            return status;
        } else if (index == 9 && field == 0) {
            RtlCopyMemory(data, &m_Control.Head, 12);
        } else {
            return STATUS_INVALID_PARAMETER;
        }
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    if (m_Control.Speaker.ListenerMode != 1) return STATUS_INVALID_PARAMETER;
    if (index == 8 && field == 3) {
        const NTSTATUS status = NTSTATUS(m_VirtualSpeakerPosition->Enable(data[0]));
        if (NT_SUCCESS(status)) {
            m_Control.Wexal3DEnable = data[0];
            const ULONG stored = data[0];
            WriteControlSetting(&m_ControlHost, L"EnableWexal3D", &stored, 4);
        }
        return status;
    }
    if (index == 8 && field == 4) {
        float distance;
        RtlCopyMemory(&distance, data, 4);
        const NTSTATUS status = NTSTATUS(m_VirtualSpeakerPosition->SetReferenceDistance(distance));
        if (NT_SUCCESS(status)) {
            m_Control.ReferenceDistance = distance;
            WriteControlSetting(&m_ControlHost, L"WexalDist0dB", &distance, 4);
        }
        return status;
    }
    if (index >= 0 && index < 8 && field == 0) {
        VirtualSpeakerRecord &speaker = m_Control.Speakers[index];
        RtlCopyMemory(&speaker, data, 12);
        m_VirtualSpeakerPosition->SetSpeakerPosition(ULONG(index), speaker.X - m_Control.Head.X,
                                                     speaker.Y - m_Control.Head.Y, speaker.Z - m_Control.Head.Z);
        return WriteControlSetting(&m_ControlHost, L"VSpeakerPos", m_Control.Speakers, sizeof(m_Control.Speakers));
    }
    if (index >= 0 && index < 8 && field == 1) {
        // The engine takes the flag without using it.
        m_Control.Speakers[index].Flag = data[0];
        return STATUS_SUCCESS;
    }
    if (index == 9 && field == 0) {
        RtlCopyMemory(&m_Control.Head, data, 12);
        for (ULONG i = 0; i < 8; ++i) {
            const VirtualSpeakerRecord &s = m_Control.Speakers[i];
            m_VirtualSpeakerPosition->SetSpeakerPosition(i, s.X - m_Control.Head.X, s.Y - m_Control.Head.Y,
                                                         s.Z - m_Control.Head.Z);
        }
        return WriteControlSetting(&m_ControlHost, L"HeadPos", &m_Control.Head, sizeof(m_Control.Head));
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CAnalogMiniport::AccessKaraoke(ULONG Operation, ULONG *Record) {
    PAGED_CODE();
    if (m_Karaoke == NULL) return STATUS_UNSUCCESSFUL;
    UCHAR *switches[5] = {&m_Control.KaraokeEnable, &m_Control.KeyShiftEnable, NULL, &m_Control.VocalCancelEnable,
                          NULL};
    ULONG *levels[5] = {NULL, NULL, &m_Control.KeyShiftLevel, NULL, &m_Control.VocalCancelLevel};
    static const PCWSTR kNames[5] = {L"EnableKaraoke", L"EnableKeyShift", L"KeyShiftLevel", L"EnableVocalCancel",
                                     L"VocalCancelLevel"};
    const ULONG selector = Record[0];
    if (selector > 4) return STATUS_INVALID_PARAMETER;
    UCHAR *value = reinterpret_cast<UCHAR *>(&Record[1]);
    if (Operation == kAccessGet) {
        if (switches[selector] != NULL)
            value[0] = *switches[selector];
        else
            Record[1] = *levels[selector];
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    ULONG stored;
    if (switches[selector] != NULL) {
        *switches[selector] = value[0];
        stored = value[0];
    } else {
        *levels[selector] = Record[1];
        stored = Record[1];
    }
    switch (selector) {
        case 0:
            m_Karaoke->EnableKaraoke(stored);
            break;
        case 1:
            m_Karaoke->EnableKeyShift(stored);
            break;
        case 2:
            m_Karaoke->SetKeyShiftLevel(stored);
            break;
        case 3:
            m_Karaoke->EnableVocalCancel(stored);
            break;
        default:
            m_Karaoke->SetVocalCancelLevel(stored);
            break;
    }
    WriteControlSetting(&m_ControlHost, kNames[selector], &stored, 4);
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::AccessMatrixDecoder(ULONG Operation, ULONG *Record) {
    PAGED_CODE();
    if (m_MatrixDecoder == NULL) return STATUS_UNSUCCESSFUL;
    if (Operation == kAccessGet) {
        RtlCopyMemory(Record, m_Control.Pl2xParams, sizeof(m_Control.Pl2xParams));
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    Pl2xParam params;
    RtlCopyMemory(&params, Record, sizeof(params));
    m_MatrixDecoder->SetParams(&params);
    RtlCopyMemory(m_Control.Pl2xParams, Record, sizeof(m_Control.Pl2xParams));
    WriteControlSetting(&m_ControlHost, L"Pl2xParam", m_Control.Pl2xParams, sizeof(m_Control.Pl2xParams));
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::AccessHeadphoneVirtualizer(ULONG Operation, UCHAR *Record) {
    PAGED_CODE();
    const VirtualizerSetting setting = {&m_Control.HeadphoneVirtualizerEnable, &m_Control.HeadphoneVirtualizerRoom,
                                        L"DHEnable", L"DHRoom"};
    return AccessVirtualizer(&m_ControlHost, m_HeadphoneVirtualizer, &IHeadphoneVirtualizer::SetRoom, setting,
                             Operation, Record);
}

NTSTATUS CAnalogMiniport::AccessSpeakerVirtualizer(ULONG Operation, UCHAR *Record) {
    PAGED_CODE();
    const VirtualizerSetting setting = {&m_Control.SpeakerVirtualizerEnable, &m_Control.SpeakerVirtualizerMode,
                                        L"DVSEnable", L"DVSMode"};
    return AccessVirtualizer(&m_ControlHost, m_SpeakerVirtualizer, &ISpeakerVirtualizer::SetMode, setting, Operation,
                             Record);
}

NTSTATUS CAnalogMiniport::AccessBassManagement(ULONG Operation, ULONG *Record) {
    PAGED_CODE();
    if (Operation == kAccessGet) {
        Record[0] = m_Control.BassManagement;
        Record[1] = 1;
        Record[2] = m_Control.BassCornerFrequency;
        Record[4] = m_Control.BassLevel;
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    const bool loading = m_Control.LoadingSettings != 0;
    IDspObject *channelVolume = FindHandler(ChannelVolumeProperty);
    if (loading || Record[2] != m_Control.BassCornerFrequency) {
        m_Control.BassCornerFrequency = Record[2];
        WriteControlSetting(&m_ControlHost, L"BassCornerFrequency", &m_Control.BassCornerFrequency, 4);
        if (m_EffectsFilter != NULL) m_EffectsFilter->SetCrossoverFrequency(m_Control.BassCornerFrequency);
    }
    if (loading || Record[4] != m_Control.BassLevel) {
        m_Control.BassLevel = Record[4];
        WriteControlSetting(&m_ControlHost, L"BassBasedBLevel", &m_Control.BassLevel, 4);
        if (channelVolume != NULL) channelVolume->Set(&m_Control.BassLevel, 4, NULL);
    }
    if (!loading && Record[0] == m_Control.BassManagement) return STATUS_SUCCESS;
    m_Control.BassManagement = Record[0];
    WriteControlSetting(&m_ControlHost, L"BassManagement", &m_Control.BassManagement, 4);
    if (m_Control.BassManagement == 0 && channelVolume != NULL) {
        ULONG zero = 0;
        channelVolume->Set(&zero, 4, NULL);
    }
    if (m_EffectsFilter != NULL) m_EffectsFilter->SetBassManagement(m_Control.BassManagement, 0);
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::GetOutputStatus(OutputStatusRecord *Record) {
    PAGED_CODE();
    RtlZeroMemory(Record, sizeof(*Record));
    WAVEFORMATEX mix;
    GetMixFormat(&m_ControlHost, &mix, NULL);
    ULONG channels;
    if (mix.wFormatTag == 0x92 || mix.wFormatTag == 8) {
        channels = 6;
    } else {
        switch (m_Control.Speaker.SpeakerConfig) {
            case 1:
            case 4:
                channels = 2;
                break;
            case 3:
            case 5:
                channels = 4;
                break;
            case 6:
                channels = 6;
                break;
            case 7:
                channels = 8;
                break;
            default:
                channels = 0;
                break;
        }
    }
    Record->Channels = channels;
    if (m_EffectsFilter != NULL && m_RunningStreamCount != 0 && channels != 0) {
        m_EffectsFilter->GetOutputPeaks(Record->Peaks, channels);
    }
    GetRecordMixerPeak(m_RecordMixer, Record->RecordPeak);
    return STATUS_SUCCESS;
}

// ---- Loading and the engine

void CAnalogMiniport::ApplyReverb() {
    PAGED_CODE();
    if (m_GlobalReverbInterface == NULL) return;
    KeWaitForSingleObject(&m_Mutex, Executive, KernelMode, FALSE, NULL);
    const bool environment = m_Control.GlobalReverb >= 0 && m_Control.GlobalReverb < kNoEnvironment;
    const LONG row = environment ? m_Control.GlobalReverb : 0;
    ULONG flags = environment ? 2 : 0;
    const I3dl2ListenerBlock *block = NULL;
    if (m_Control.RoomSize >= 0 && m_Control.RoomSize <= 2) {
        block = &kReverbPresets[m_Control.RoomSize][row];
    } else {
        flags = 0;
    }
    m_GlobalReverbInterface->SetEnvironment(block, flags);
    KeReleaseMutex(&m_Mutex, FALSE);
}

void CAnalogMiniport::ConnectForControlItems(PADAPTERCOMMON Adapter, PADAPTERBOARD Board, PEFFECTSFILTER Filter) {
    PAGED_CODE();
    m_AdapterCommon = Adapter;
    m_AdapterCommon->AddRef();
    m_AdapterBoard = Board;
    m_AdapterBoard->AddRef();
    m_DeviceObject = Adapter->GetDeviceObject();
    m_EffectsFilter = Filter;
    KeInitializeMutex(&m_Mutex, 0);
    Filter->QueryInterface(IID_IVirtualSpeakerPosition, reinterpret_cast<PVOID *>(&m_VirtualSpeakerPosition));
    Filter->QueryInterface(IID_IEqualizer, reinterpret_cast<PVOID *>(&m_Equalizer));
    Filter->QueryInterface(IID_IGlobalReverb, reinterpret_cast<PVOID *>(&m_GlobalReverbInterface));
    Filter->QueryInterface(IID_IHeadphoneVirtualizer, reinterpret_cast<PVOID *>(&m_HeadphoneVirtualizer));
    Filter->QueryInterface(IID_ISpeakerVirtualizer, reinterpret_cast<PVOID *>(&m_SpeakerVirtualizer));
}

void CAnalogMiniport::LoadVirtualSpeakerSettings() {
    PAGED_CODE();
    if (m_VirtualSpeakerPosition == NULL) return;
    RtlCopyMemory(m_Control.Speakers, kDefaultSpeakers, sizeof(m_Control.Speakers));
    ReadControlSetting(&m_ControlHost, L"VSpeakerPos", m_Control.Speakers, sizeof(m_Control.Speakers));
    RtlZeroMemory(&m_Control.Head, sizeof(m_Control.Head));
    ReadControlSetting(&m_ControlHost, L"HeadPos", &m_Control.Head, sizeof(m_Control.Head));
    ULONG enable = 0;
    ReadControlSetting(&m_ControlHost, L"EnableWexal3D", &enable, 4);
    m_Control.Wexal3DEnable = UCHAR(enable);
    m_VirtualSpeakerPosition->Enable(m_Control.Wexal3DEnable);
    m_Control.ReferenceDistance = 0.4285714f;
    ReadControlSetting(&m_ControlHost, L"WexalDist0dB", &m_Control.ReferenceDistance, 4);
    m_VirtualSpeakerPosition->SetReferenceDistance(m_Control.ReferenceDistance);
    static const ULONG kOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (ULONG index : kOrder) {
        const VirtualSpeakerRecord &s = m_Control.Speakers[index];
        m_VirtualSpeakerPosition->SetSpeakerPosition(index, s.X - m_Control.Head.X, s.Y - m_Control.Head.Y,
                                                     s.Z - m_Control.Head.Z);
    }
}

void CAnalogMiniport::LoadKaraokeSettings() {
    PAGED_CODE();
    if (m_Karaoke == NULL) m_EffectsFilter->QueryInterface(IID_IKaraoke, reinterpret_cast<PVOID *>(&m_Karaoke));
    if (m_Karaoke == NULL) return;
    struct Step {
        PCWSTR Name;
        ULONG Selector;
        ULONG Fallback;
    };
    static const Step kSteps[5] = {{L"EnableKaraoke", 0, 0},
                                   {L"KeyShiftLevel", 2, 0},
                                   {L"EnableKeyShift", 1, 0},
                                   {L"VocalCancelLevel", 4, 50},
                                   {L"EnableVocalCancel", 3, 0}};
    for (const Step &step : kSteps) {
        ULONG value = step.Fallback;
        ReadControlSetting(&m_ControlHost, step.Name, &value, 4);
        ULONG record[2] = {step.Selector, value};
        AccessKaraoke(kAccessSet, record);
    }
}

void CAnalogMiniport::LoadEffectSettings() {
    PAGED_CODE();
    InitControlPropertyState(&m_Control);
    m_Control.HideCenterBass = m_HideCenterBass;
    m_Control.DisableWexalSpk = m_DisableWexalSpk;
    m_Control.DisableCommSpk = m_DisableCommSpk;
    m_Control.StereoMixMonitorEnabled = m_StereoMixMonitorEnabled;
    m_Control.InitStatusCode = m_InitStatusCode;
    m_Control.LoadingSettings = 1;
    ReadControlSetting(&m_ControlHost, L"EarphonePlusMask", &m_Control.EarphonePlusMask, 4);

    // Environment reverb.
    LONG reverb[2] = {kNoEnvironment, 0};
    ReadControlSetting(&m_ControlHost, L"GlobalReverb", reverb, sizeof(reverb));
    LONG room = 1;
    ReadControlSetting(&m_ControlHost, L"RoomSize", &room, 4);
    if (m_GlobalReverbInterface != NULL) AccessReverb(kAccessSet, &reverb[0], &room);

    // Equaliser.
    if (m_Equalizer != NULL) {
        UCHAR enable = 0;
        ReadControlSetting(&m_ControlHost, L"EqEnable", &enable, 1);
        m_Control.EqEnable = enable;
        m_Equalizer->Enable(enable);
        ReadControlSetting(&m_ControlHost, L"EqGain", m_Control.EqGain, sizeof(m_Control.EqGain));
        for (ULONG band = 0; band < 10; ++band) m_Equalizer->SetAllChannels(band, m_Control.EqGain[band]);
    }

    // Speaker settings: the defaults first, then what was stored over them.
    ULONG cut = 1;
    ReadControlSetting(&m_ControlHost, L"CutMsSpeaker", &cut, 4);
    m_Control.CutMsSpeaker = UCHAR(cut);
    SpeakerSettingsItem speaker = {1, 4, 0, 0, 0, 0};
    AccessSpeakerSettings(kAccessSet, &speaker);
    ULONG values[5] = {ULONG(speaker.ListenerMode), ULONG(speaker.SpeakerConfig), 0, 0, 0};
    static const PCWSTR kSpeakerNames[5] = {L"ListenerMode", L"SpeakerConfig", L"CenterBassXchg", L"FrontRearXchg",
                                            L"HeadphonesAsRear"};
    for (ULONG i = 0; i < 5; ++i) ReadControlSetting(&m_ControlHost, kSpeakerNames[i], &values[i], 4);
    // A stored value the engine cannot render keeps its default, so a bad value cannot lock the
    // device's render pins for good.
    if (!IsSpeakerSettingAllowed(LONG(values[0]), speaker.SpeakerConfig)) values[0] = ULONG(speaker.ListenerMode);
    if (!IsSpeakerSettingAllowed(speaker.ListenerMode, LONG(values[1]))) values[1] = ULONG(speaker.SpeakerConfig);
    speaker.ListenerMode = LONG(values[0]);
    speaker.SpeakerConfig = LONG(values[1]);
    speaker.CenterBassXchg = UCHAR(values[2]);
    speaker.FrontRearXchg = UCHAR(values[3]);
    speaker.HeadphonesAsRear = UCHAR(values[4]);
    AccessSpeakerSettings(kAccessSet, &speaker);

    LoadVirtualSpeakerSettings();
    ULONG karaokeSupport = 1;
    ReadControlSetting(&m_ControlHost, L"KaraokeSupport", &karaokeSupport, 4);
    if (karaokeSupport != 0) LoadKaraokeSettings();

    // Matrix decoder.
    if (m_MatrixDecoder == NULL)
        m_EffectsFilter->QueryInterface(IID_IMatrixDecoder, reinterpret_cast<PVOID *>(&m_MatrixDecoder));
    if (m_MatrixDecoder != NULL) {
        const ULONG defaults[5] = {0, 2, 7, 3, 0};
        RtlCopyMemory(m_Control.Pl2xParams, defaults, sizeof(defaults));
        ReadControlSetting(&m_ControlHost, L"Pl2xParam", m_Control.Pl2xParams, sizeof(m_Control.Pl2xParams));
        Pl2xParam params;
        RtlCopyMemory(&params, m_Control.Pl2xParams, sizeof(params));
        m_MatrixDecoder->SetParams(&params);
    }

    // Virtualisers.
    if (m_HeadphoneVirtualizer != NULL) {
        ULONG enable = 0;
        m_Control.HeadphoneVirtualizerRoom = 1;
        ReadControlSetting(&m_ControlHost, L"DHEnable", &enable, 4);
        ReadControlSetting(&m_ControlHost, L"DHRoom", &m_Control.HeadphoneVirtualizerRoom, 4);
        m_Control.HeadphoneVirtualizerEnable = UCHAR(enable);
        m_HeadphoneVirtualizer->Enable(enable);
        m_HeadphoneVirtualizer->SetRoom(m_Control.HeadphoneVirtualizerRoom);
    }
    if (m_SpeakerVirtualizer != NULL) {
        ULONG enable = 0;
        m_Control.SpeakerVirtualizerMode = 5;
        ReadControlSetting(&m_ControlHost, L"DVSEnable", &enable, 4);
        ReadControlSetting(&m_ControlHost, L"DVSMode", &m_Control.SpeakerVirtualizerMode, 4);
        m_Control.SpeakerVirtualizerEnable = UCHAR(enable);
        m_SpeakerVirtualizer->Enable(enable);
        m_SpeakerVirtualizer->SetMode(m_Control.SpeakerVirtualizerMode);
    }

    // Bass management: loading forces every step, which writes the values back; the bass level is
    // read too, so that the write-back keeps the user's level instead of resetting it to 0.
    ULONG bass[5] = {0, 1, 120, 0, 0};
    ReadControlSetting(&m_ControlHost, L"BassManagement", &bass[0], 4);
    ReadControlSetting(&m_ControlHost, L"BassCornerFrequency", &bass[2], 4);
    ReadControlSetting(&m_ControlHost, L"BassBasedBLevel", &bass[4], 4);
    AccessBassManagement(kAccessSet, bass);

    // Output switches.
    bool upmixCapable = true;
    static const LONG kUpmixFeatures[4] = {kAdapterParameterFeature8, kAdapterParameterFeature12,
                                           kAdapterParameterFeature16, kAdapterParameterFeature20};
    for (LONG feature : kUpmixFeatures) {
        if (m_AdapterBoard != NULL && NT_SUCCESS(m_AdapterBoard->AccessParameter(feature, NULL, NULL)))
            upmixCapable = false;
    }
    m_Control.Dual2D = upmixCapable ? 1 : 0;
    ReadControlSetting(&m_ControlHost, L"Dual2D", &m_Control.Dual2D, 4);
    ReadControlSetting(&m_ControlHost, L"MuteSubwoofer", &m_Control.MuteSubwoofer, 4);
    ReadControlSetting(&m_ControlHost, L"HeadphoneLRXchg", &m_Control.HeadphoneLRXchg, 4);
    // Stored with the other switches, so it comes back with them; the channel map that the digital
    // output reload below applies carries it.
    ReadControlSetting(&m_ControlHost, L"SideRearXchg", &m_Control.SideRearXchg, 4);
    m_Control.HeadphoneMuteRear = 1;
    ReadControlSetting(&m_ControlHost, L"HeadphoneMuteRear", &m_Control.HeadphoneMuteRear, 4);
    if (m_EffectsFilter != NULL) {
        m_EffectsFilter->EnableStereoUpmix(m_Control.Dual2D);
        m_EffectsFilter->SetMuteSubwoofer(m_Control.MuteSubwoofer);
        ULONG boost = 1;
        ReadControlSetting(&m_ControlHost, L"DolbyBoost3dB", &boost, 4);
        m_EffectsFilter->SetDolbyBoost3dB(boost);
        m_EffectsFilter->SetFoldDownStyle(0);
    }

    // Limits: a stored value outside its range keeps the default.
    ULONG limit = 0;
    if (NT_SUCCESS(ReadControlSetting(&m_ControlHost, L"WaveoutChannelsLimit", &limit, 4)) && limit >= 2 &&
        limit <= 8) {
        m_Control.WaveoutChannelsLimit = limit;
    }
    limit = 0;
    if (NT_SUCCESS(ReadControlSetting(&m_ControlHost, L"FrontPanelSampleRateLimit", &limit, 4)) && limit >= 100 &&
        limit <= 192000) {
        m_Control.FrontPanelRateLimit = limit;
    }
    limit = 0xFFFFFFFF;
    if (NT_SUCCESS(ReadControlSetting(&m_ControlHost, L"FrontPanelBitDepthLimit", &limit, 4)) && limit <= 32) {
        m_Control.FrontPanelBitLimit = limit;
    }
    m_Control.LoadingSettings = 0;

    ULONG panel = 0;
    ReadControlSetting(&m_ControlHost, L"PanelConfig", &panel, 4);
    m_Control.PanelConfig = UCHAR(panel);
    if (m_AdapterBoard != NULL)
        m_AdapterBoard->AccessParameter(kAdapterParameterJackSelect, &m_Control.PanelConfig, NULL);
    ReloadDigitalOutput(&m_ControlHost);
}
