// The analog miniport's side of the private control property set: the effect accessors that the
// effect items and the loading share, the loading of every persisted effect setting at the wave
// Init, the environment reverb with its presets and the opening of the effects engine by the
// first PCM stream.
#include <ntstrsafe.h>

#include "analog_miniport.h"
#include "adapter_parameters.h"
#include "core_debug.h"
#include "klevra_ids.h"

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
    {-0.303f, 0.05f, 0.303f, 1},      {0.303f, 0.05f, 0.303f, 1},  {0.0f, 0.05f, 0.4285714f, 0},
    {0.4285714f, 0.05f, 0.0f, 0},     {-0.303f, 0.05f, -0.303f, 0}, {0.303f, 0.05f, -0.303f, 0},
    {-0.111f, 0.05f, -0.414f, 0},     {0.111f, 0.05f, -0.414f, 0},
};


template <typename T>
void ReleaseAndClear(T *&Interface) {
    if (Interface != NULL) {
        Interface->Release();
        Interface = NULL;
    }
}

}  // namespace

// ---- Finding the host of a request

IControlPropertyHost *FindControlPropertyHost(PUNKNOWN MajorTarget) {
    if (MajorTarget == NULL) return NULL;
    PVOID out = NULL;
    // A host of its own (a test's) answers directly.
    if (NT_SUCCESS(MajorTarget->QueryInterface(IID_IControlPropertyHost, &out))) {
        return static_cast<IControlPropertyHost *>(out);
    }
    // Only the analog miniport answers its hook control; its reference is the request's.
    if (!NT_SUCCESS(MajorTarget->QueryInterface(IID_IMiniportHookControl, &out))) return NULL;
    CAnalogMiniport *miniport = static_cast<CAnalogMiniport *>(static_cast<IMiniportHookControl *>(out));
    miniport->controlHost.miniport = miniport;
    return &miniport->controlHost;
}

// ---- The host: the miniport's fields and operations as the control code sees them

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::CControlHost::QueryInterface(REFIID Iid, PVOID *Object) {
    return static_cast<IMiniportInternal *>(miniport)->QueryInterface(Iid, Object);
}
STDMETHODIMP_(ULONG) CAnalogMiniport::CControlHost::AddRef() {
    return static_cast<IMiniportInternal *>(miniport)->AddRef();
}
STDMETHODIMP_(ULONG) CAnalogMiniport::CControlHost::Release() {
    return static_cast<IMiniportInternal *>(miniport)->Release();
}
ControlPropertyState *CAnalogMiniport::CControlHost::GetControlState() { return &miniport->control; }
IAdapterCommon *CAnalogMiniport::CControlHost::GetControlAdapter() { return miniport->adapterCommon; }
IAdapterBoard *CAnalogMiniport::CControlHost::GetControlBoard() { return miniport->adapterBoard; }
IEffectsFilter *CAnalogMiniport::CControlHost::GetControlFilter() { return miniport->effectsFilter; }

PUNKNOWN CAnalogMiniport::CControlHost::GetEffectInterface(REFIID Iid) {
    if (IsEqualGUIDAligned(Iid, IID_IGlobalReverb)) return miniport->globalReverbInterface;
    if (IsEqualGUIDAligned(Iid, IID_IEqualizer)) return miniport->equalizer;
    if (IsEqualGUIDAligned(Iid, IID_IVirtualSpeakerPosition)) return miniport->virtualSpeakerPosition;
    if (IsEqualGUIDAligned(Iid, IID_IKaraoke)) return miniport->karaoke;
    if (IsEqualGUIDAligned(Iid, IID_IMatrixDecoder)) return miniport->matrixDecoder;
    if (IsEqualGUIDAligned(Iid, IID_IHeadphoneVirtualizer)) return miniport->headphoneVirtualizer;
    if (IsEqualGUIDAligned(Iid, IID_ISpeakerVirtualizer)) return miniport->speakerVirtualizer;
    if (IsEqualGUIDAligned(Iid, IID_IFilterOption)) return miniport->filterOption;
    return NULL;
}

IDspObject *CAnalogMiniport::CControlHost::FindRegisteredHandler(ULONG Id) { return miniport->FindHandler(Id); }

void CAnalogMiniport::CControlHost::GetStreamState(ControlStreamState *State) {
    State->runningStreamCount = miniport->runningStreamCount;
    State->otherStreamCount = ULONG(miniport->otherStreamCount);
    State->hardwareChannelInUse = miniport->hardwareChannelInUse;
    State->hookStreamCount = miniport->hookStreamCount;
    State->hookStreamFormat = miniport->hookStreamFormat;
}

// The miniport's engine reconfiguration reads its own speaker settings: bring them in line first.
NTSTATUS CAnalogMiniport::CControlHost::ReconfigureEngine() {
    RtlCopyMemory(&miniport->speakerSettings, &miniport->control.speaker, sizeof(miniport->speakerSettings));
    return miniport->ReconfigureEngine();
}
NTSTATUS CAnalogMiniport::CControlHost::ReconfigureWithMonitor() {
    RtlCopyMemory(&miniport->speakerSettings, &miniport->control.speaker, sizeof(miniport->speakerSettings));
    return miniport->ReconfigureWithMonitor();
}
NTSTATUS CAnalogMiniport::CControlHost::RestartInputMonitor() { return miniport->RestartInputMonitor(); }

NTSTATUS CAnalogMiniport::CControlHost::GetControlValue(ULONG ControlId, LONG *Value) {
    CControlNode *node = miniport->FindControlNode(ControlId);
    if (node == NULL) return STATUS_INVALID_PARAMETER;
    *Value = node->GetChannelValue(kChannelLeft);
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::CControlHost::SetControlValue(ULONG ControlId, LONG Value) {
    CControlNode *node = miniport->FindControlNode(ControlId);
    if (node == NULL) return STATUS_INVALID_PARAMETER;
    node->SetValue(Value, kChannelLeft);
    return STATUS_SUCCESS;
}

void CAnalogMiniport::CControlHost::NotifyDigitalOutputOff(BOOLEAN) {
    // The digital miniport is not part of this driver build: nothing listens for the switch.
}

NTSTATUS CAnalogMiniport::CControlHost::SetWaveLineLevels(const ULONG *, const ULONG *) {
    // Channel 1's hook support is not part of this driver build.
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CAnalogMiniport::CControlHost::AccessSpeakerSettings(ULONG Operation, SpeakerSettingsItem *Record) {
    return miniport->AccessSpeakerSettings(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessReverb(ULONG Operation, LONG *Environment, LONG *RoomSize) {
    return miniport->AccessReverb(Operation, Environment, RoomSize);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessEqualizer(ULONG Operation, ULONG *Record) {
    return miniport->AccessEqualizer(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessVirtualSpeakers(ULONG Operation, UCHAR *Record) {
    return miniport->AccessVirtualSpeakers(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessKaraoke(ULONG Operation, ULONG *Record) {
    return miniport->AccessKaraoke(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessMatrixDecoder(ULONG Operation, ULONG *Record) {
    return miniport->AccessMatrixDecoder(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessHeadphoneVirtualizer(ULONG Operation, UCHAR *Record) {
    return miniport->AccessHeadphoneVirtualizer(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessSpeakerVirtualizer(ULONG Operation, UCHAR *Record) {
    return miniport->AccessSpeakerVirtualizer(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::AccessBassManagement(ULONG Operation, ULONG *Record) {
    return miniport->AccessBassManagement(Operation, Record);
}
NTSTATUS CAnalogMiniport::CControlHost::GetOutputStatus(OutputStatusRecord *Record) {
    return miniport->GetOutputStatus(Record);
}

// ---- Accessors

NTSTATUS CAnalogMiniport::AccessSpeakerSettings(ULONG Operation, SpeakerSettingsItem *Record) {
    PAGED_CODE();
    SpeakerSettingsItem &speaker = control.speaker;
    if (Operation == kAccessGet) {
        *Record = speaker;
        return STATUS_SUCCESS;
    }
    if (Operation == kAccessSet) {
        if (RtlCompareMemory(Record, &speaker, sizeof(speaker)) == sizeof(speaker) && !control.loadingSettings) {
            return STATUS_SUCCESS;
        }
        speaker = *Record;
        if (speaker.listenerMode != 1) speaker.frontRearXchg = 0;
        if (adapterBoard != NULL) {
            LONG config = speaker.speakerConfig;
            adapterBoard->AccessParameter(AdapterParameterOutputMode, &config, NULL);
        }
        ApplyChannelMap(&controlHost, speaker.speakerConfig);
        if (!control.loadingSettings) {
            const ULONG values[5] = {ULONG(speaker.listenerMode), ULONG(speaker.speakerConfig), speaker.centerBassXchg,
                                     speaker.frontRearXchg, speaker.headphonesAsRear};
            static const PCWSTR kNames[5] = {L"ListenerMode", L"SpeakerConfig", L"CenterBassXchg", L"FrontRearXchg",
                                             L"HeadphonesAsRear"};
            for (ULONG i = 0; i < 5; ++i) WriteControlSetting(&controlHost, kNames[i], &values[i], 4);
        }
        controlHost.ReconfigureWithMonitor();
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessValidate) return STATUS_UNSUCCESSFUL;

    NTSTATUS status = STATUS_SUCCESS;
    ULONG jack = 0;
    UCHAR bit = 0;
    switch (Record->speakerConfig & 0xFFFF) {
    case 1: bit = 0x01; break;
    case 3:
    case 5: jack = JackSurround, bit = 0x04; break;
    case 4: bit = 0x02; break;
    case 6: jack = JackCenterLfe, bit = 0x08; break;
    case 7: jack = JackBack, bit = 0x40; break;
    case 19: jack = JackCenterLfe, bit = 0x20; break;
    case 20: jack = JackCenterLfe, bit = 0x10; break;
    default: status = STATUS_INVALID_PARAMETER; break;
    }
    if (Record->headphonesAsRear) status = STATUS_INVALID_PARAMETER;
    if (NT_SUCCESS(status) && jack != 0 && (adapterBoard == NULL || !adapterBoard->IsInputAvailable(0, jack))) {
        status = STATUS_INVALID_PARAMETER;
    }
    const UCHAR mask = Record->listenerMode == 1 ? disableWexalSpk : Record->listenerMode == 0 ? disableCommSpk : 0;
    if (NT_SUCCESS(status) && (mask & bit)) status = STATUS_INVALID_PARAMETER;
    const SpdifOutputItem record = control.spdifOutput;
    SetDigitalOutputMode(&controlHost, &record, FALSE);
    return status;
}

NTSTATUS CAnalogMiniport::AccessReverb(ULONG Operation, LONG *Environment, LONG *RoomSize) {
    PAGED_CODE();
    if (Operation == kAccessGet) {
        *Environment = control.globalReverb;
        *RoomSize = control.roomSize;
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    if (*Environment == control.globalReverb && *RoomSize == control.roomSize && !control.loadingSettings) {
        return STATUS_SUCCESS;
    }
    // Loading applies every value, the filter's defaults (no environment) too.
    if (*Environment == kNoEnvironment && control.globalReverb == kNoEnvironment && !control.loadingSettings) {
        control.roomSize = *RoomSize;
    } else {
        control.globalReverb = *Environment;
        control.roomSize = *RoomSize;
        ApplyReverb();
    }
    globalReverb = control.globalReverb;
    roomSize = control.roomSize;
    if (!control.loadingSettings) {
        const LONG both[2] = {control.globalReverb, control.roomSize};
        WriteControlSetting(&controlHost, L"GlobalReverb", both, sizeof(both));
        WriteControlSetting(&controlHost, L"RoomSize", &control.roomSize, 4);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::AccessEqualizer(ULONG Operation, ULONG *Record) {
    PAGED_CODE();
    if (equalizer == NULL) return STATUS_INVALID_PARAMETER;
    const ULONG selector = Record[0];
    if (selector > 10) return STATUS_INVALID_PARAMETER;
    if (Operation == kAccessGet) {
        if (selector == 10) reinterpret_cast<UCHAR *>(&Record[1])[0] = control.eqEnable;
        else Record[1] = ULONG(control.eqGain[selector]);
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    if (selector == 10) {
        const UCHAR enable = reinterpret_cast<const UCHAR *>(&Record[1])[0];
        const NTSTATUS status = NTSTATUS(equalizer->Enable(enable));
        if (NT_SUCCESS(status)) {
            control.eqEnable = enable;
            WriteControlSetting(&controlHost, L"EqEnable", &control.eqEnable, 1);
        }
        return status;
    }
    const NTSTATUS status = NTSTATUS(equalizer->SetAllChannels(selector, LONG(Record[1])));
    if (NT_SUCCESS(status)) {
        control.eqGain[selector] = LONG(Record[1]);
        WriteControlSetting(&controlHost, L"EqGain", control.eqGain, sizeof(control.eqGain));
    }
    return status;
}

NTSTATUS CAnalogMiniport::AccessVirtualSpeakers(ULONG Operation, UCHAR *Record) {
    PAGED_CODE();
    if (virtualSpeakerPosition == NULL) return STATUS_INVALID_PARAMETER;
    LONG index;
    ULONG field;
    RtlCopyMemory(&index, Record, 4);
    RtlCopyMemory(&field, Record + 4, 4);
    UCHAR *data = Record + 8;
    if (Operation == kAccessGet) {
        if (index == 8 && field == 3) {
            data[0] = control.wexal3DEnable;
        } else if (index == 8 && field == 4) {
            RtlCopyMemory(data, &control.referenceDistance, 4);
        } else if (index >= 0 && index < 8 && field == 0) {
            RtlCopyMemory(data, &control.speakers[index], 12);
        } else if (index >= 0 && index < 8 && field == 1) {
            data[0] = UCHAR(control.speakers[index].flag);
        } else if (index >= 0 && index < 8 && field == 2) {
            LONG gain = 0;
            const NTSTATUS status = NTSTATUS(virtualSpeakerPosition->GetSpeakerGain(ULONG(index), &gain));
            RtlCopyMemory(data, &gain, 4);
            return status;
        } else if (index == 9 && field == 0) {
            RtlCopyMemory(data, &control.head, 12);
        } else {
            return STATUS_INVALID_PARAMETER;
        }
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    if (control.speaker.listenerMode != 1) return STATUS_INVALID_PARAMETER;
    if (index == 8 && field == 3) {
        const NTSTATUS status = NTSTATUS(virtualSpeakerPosition->Enable(data[0]));
        if (NT_SUCCESS(status)) {
            control.wexal3DEnable = data[0];
            const ULONG stored = data[0];
            WriteControlSetting(&controlHost, L"EnableWexal3D", &stored, 4);
        }
        return status;
    }
    if (index == 8 && field == 4) {
        float distance;
        RtlCopyMemory(&distance, data, 4);
        const NTSTATUS status = NTSTATUS(virtualSpeakerPosition->SetReferenceDistance(distance));
        if (NT_SUCCESS(status)) {
            control.referenceDistance = distance;
            WriteControlSetting(&controlHost, L"WexalDist0dB", &distance, 4);
        }
        return status;
    }
    if (index >= 0 && index < 8 && field == 0) {
        VirtualSpeakerRecord &speaker = control.speakers[index];
        RtlCopyMemory(&speaker, data, 12);
        virtualSpeakerPosition->SetSpeakerPosition(ULONG(index), speaker.x - control.head.x,
                                                   speaker.y - control.head.y, speaker.z - control.head.z);
        return WriteControlSetting(&controlHost, L"VSpeakerPos", control.speakers, sizeof(control.speakers));
    }
    if (index >= 0 && index < 8 && field == 1) {
        // The engine takes the flag without using it.
        control.speakers[index].flag = data[0];
        return STATUS_SUCCESS;
    }
    if (index == 9 && field == 0) {
        RtlCopyMemory(&control.head, data, 12);
        for (ULONG i = 0; i < 8; ++i) {
            const VirtualSpeakerRecord &s = control.speakers[i];
            virtualSpeakerPosition->SetSpeakerPosition(i, s.x - control.head.x, s.y - control.head.y,
                                                       s.z - control.head.z);
        }
        return WriteControlSetting(&controlHost, L"HeadPos", &control.head, sizeof(control.head));
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CAnalogMiniport::AccessKaraoke(ULONG Operation, ULONG *Record) {
    PAGED_CODE();
    if (karaoke == NULL) return STATUS_UNSUCCESSFUL;
    UCHAR *switches[5] = {&control.karaokeEnable, &control.keyShiftEnable, NULL, &control.vocalCancelEnable, NULL};
    ULONG *levels[5] = {NULL, NULL, &control.keyShiftLevel, NULL, &control.vocalCancelLevel};
    static const PCWSTR kNames[5] = {L"EnableKaraoke", L"EnableKeyShift", L"KeyShiftLevel", L"EnableVocalCancel",
                                     L"VocalCancelLevel"};
    const ULONG selector = Record[0];
    if (selector > 4) return STATUS_INVALID_PARAMETER;
    UCHAR *value = reinterpret_cast<UCHAR *>(&Record[1]);
    if (Operation == kAccessGet) {
        if (switches[selector] != NULL) value[0] = *switches[selector];
        else Record[1] = *levels[selector];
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
    case 0: karaoke->EnableKaraoke(stored); break;
    case 1: karaoke->EnableKeyShift(stored); break;
    case 2: karaoke->SetKeyShiftLevel(stored); break;
    case 3: karaoke->EnableVocalCancel(stored); break;
    default: karaoke->SetVocalCancelLevel(stored); break;
    }
    WriteControlSetting(&controlHost, kNames[selector], &stored, 4);
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::AccessMatrixDecoder(ULONG Operation, ULONG *Record) {
    PAGED_CODE();
    if (matrixDecoder == NULL) return STATUS_UNSUCCESSFUL;
    if (Operation == kAccessGet) {
        RtlCopyMemory(Record, control.pl2xParams, sizeof(control.pl2xParams));
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    Pl2xParam params;
    RtlCopyMemory(&params, Record, sizeof(params));
    matrixDecoder->SetParams(&params);
    RtlCopyMemory(control.pl2xParams, Record, sizeof(control.pl2xParams));
    WriteControlSetting(&controlHost, L"Pl2xParam", control.pl2xParams, sizeof(control.pl2xParams));
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::AccessHeadphoneVirtualizer(ULONG Operation, UCHAR *Record) {
    PAGED_CODE();
    if (headphoneVirtualizer == NULL) return STATUS_UNSUCCESSFUL;
    if (Operation == kAccessGet) {
        Record[0] = control.headphoneVirtualizerEnable;
        RtlCopyMemory(Record + 4, &control.headphoneVirtualizerRoom, 4);
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    control.headphoneVirtualizerEnable = Record[0];
    const ULONG enable = Record[0];
    WriteControlSetting(&controlHost, L"DHEnable", &enable, 4);
    RtlCopyMemory(&control.headphoneVirtualizerRoom, Record + 4, 4);
    WriteControlSetting(&controlHost, L"DHRoom", &control.headphoneVirtualizerRoom, 4);
    headphoneVirtualizer->Enable(enable);
    headphoneVirtualizer->SetRoom(control.headphoneVirtualizerRoom);
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::AccessSpeakerVirtualizer(ULONG Operation, UCHAR *Record) {
    PAGED_CODE();
    if (speakerVirtualizer == NULL) return STATUS_UNSUCCESSFUL;
    if (Operation == kAccessGet) {
        Record[0] = control.speakerVirtualizerEnable;
        RtlCopyMemory(Record + 4, &control.speakerVirtualizerMode, 4);
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    control.speakerVirtualizerEnable = Record[0];
    const ULONG enable = Record[0];
    WriteControlSetting(&controlHost, L"DVSEnable", &enable, 4);
    RtlCopyMemory(&control.speakerVirtualizerMode, Record + 4, 4);
    WriteControlSetting(&controlHost, L"DVSMode", &control.speakerVirtualizerMode, 4);
    speakerVirtualizer->Enable(enable);
    speakerVirtualizer->SetMode(control.speakerVirtualizerMode);
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::AccessBassManagement(ULONG Operation, ULONG *Record) {
    PAGED_CODE();
    if (Operation == kAccessGet) {
        Record[0] = control.bassManagement;
        Record[1] = 1;
        Record[2] = control.bassCornerFrequency;
        Record[4] = control.bassLevel;
        return STATUS_SUCCESS;
    }
    if (Operation != kAccessSet) return STATUS_UNSUCCESSFUL;
    const bool loading = control.loadingSettings != 0;
    IDspObject *channelVolume = FindHandler(ChannelVolumeProperty);
    if (loading || Record[2] != control.bassCornerFrequency) {
        control.bassCornerFrequency = Record[2];
        WriteControlSetting(&controlHost, L"BassCornerFrequency", &control.bassCornerFrequency, 4);
        if (effectsFilter != NULL) effectsFilter->SetCrossoverFrequency(control.bassCornerFrequency);
    }
    if (loading || Record[4] != control.bassLevel) {
        control.bassLevel = Record[4];
        WriteControlSetting(&controlHost, L"BassBasedBLevel", &control.bassLevel, 4);
        if (channelVolume != NULL) channelVolume->Set(&control.bassLevel, 4, NULL);
    }
    if (!loading && Record[0] == control.bassManagement) return STATUS_SUCCESS;
    control.bassManagement = Record[0];
    WriteControlSetting(&controlHost, L"BassManagement", &control.bassManagement, 4);
    if (control.bassManagement == 0 && channelVolume != NULL) {
        ULONG zero = 0;
        channelVolume->Set(&zero, 4, NULL);
    }
    if (effectsFilter != NULL) effectsFilter->SetBassManagement(control.bassManagement, 0);
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::GetOutputStatus(OutputStatusRecord *Record) {
    PAGED_CODE();
    RtlZeroMemory(Record, sizeof(*Record));
    WAVEFORMATEX mix;
    GetMixFormat(&controlHost, &mix, NULL);
    ULONG channels;
    if (mix.wFormatTag == 0x92 || mix.wFormatTag == 8) {
        channels = 6;
    } else {
        switch (control.speaker.speakerConfig) {
        case 1:
        case 4: channels = 2; break;
        case 3:
        case 5: channels = 4; break;
        case 6: channels = 6; break;
        case 7: channels = 8; break;
        default: channels = 0; break;
        }
    }
    Record->channels = channels;
    if (effectsFilter != NULL && runningStreamCount != 0 && channels != 0) {
        effectsFilter->GetOutputPeaks(Record->peaks, channels);
    }
    // The record peak comes from the record mixer's volume control, which this build lacks: 0.
    return STATUS_SUCCESS;
}

// ---- Loading and the engine

void CAnalogMiniport::ApplyReverb() {
    PAGED_CODE();
    if (globalReverbInterface == NULL) return;
    KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, NULL);
    const bool environment = control.globalReverb >= 0 && control.globalReverb < kNoEnvironment;
    const LONG row = environment ? control.globalReverb : 0;
    ULONG flags = environment ? 2 : 0;
    const I3dl2ListenerBlock *block = NULL;
    if (control.roomSize >= 0 && control.roomSize <= 2) {
        block = &kReverbPresets[control.roomSize][row];
    } else {
        flags = 0;
    }
    globalReverbInterface->SetEnvironment(block, flags);
    KeReleaseMutex(&mutex, FALSE);
}

NTSTATUS CAnalogMiniport::OpenEffectsEngine() {
    PAGED_CODE();
    NTSTATUS status = STATUS_SUCCESS;
    KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, NULL);
    if (runningStreamCount == 0 && !engineStarted && effectsFilter != NULL) {
        WAVEFORMATEX mix;
        LONG speakerConfig = control.speaker.speakerConfig;
        GetMixFormat(&controlHost, &mix, &speakerConfig);
        effectsFilter->SetOutputWidth(mix.wBitsPerSample >= 24 ? 2 : 0);
        status = NTSTATUS(effectsFilter->Initialize(mix.nSamplesPerSec, ULONG(speakerConfig), 0));
        if (NT_SUCCESS(status)) {
            engineStarted = TRUE;
            if (filterOption == NULL) {
                effectsFilter->QueryInterface(IID_IFilterOption, reinterpret_cast<PVOID *>(&filterOption));
            }
            if (filterOption != NULL) filterOption->SetOption(1);
        }
    }
    ++runningStreamCount;
    KeReleaseMutex(&mutex, FALSE);
    return status;
}

void CAnalogMiniport::LoadVirtualSpeakerSettings() {
    PAGED_CODE();
    if (virtualSpeakerPosition == NULL) return;
    RtlCopyMemory(control.speakers, kDefaultSpeakers, sizeof(control.speakers));
    ReadControlSetting(&controlHost, L"VSpeakerPos", control.speakers, sizeof(control.speakers));
    RtlZeroMemory(&control.head, sizeof(control.head));
    ReadControlSetting(&controlHost, L"HeadPos", &control.head, sizeof(control.head));
    ULONG enable = 0;
    ReadControlSetting(&controlHost, L"EnableWexal3D", &enable, 4);
    control.wexal3DEnable = UCHAR(enable);
    virtualSpeakerPosition->Enable(control.wexal3DEnable);
    control.referenceDistance = 0.4285714f;
    ReadControlSetting(&controlHost, L"WexalDist0dB", &control.referenceDistance, 4);
    virtualSpeakerPosition->SetReferenceDistance(control.referenceDistance);
    static const ULONG kOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (ULONG index : kOrder) {
        const VirtualSpeakerRecord &s = control.speakers[index];
        virtualSpeakerPosition->SetSpeakerPosition(index, s.x - control.head.x, s.y - control.head.y,
                                                   s.z - control.head.z);
    }
}

void CAnalogMiniport::LoadKaraokeSettings() {
    PAGED_CODE();
    if (karaoke == NULL) effectsFilter->QueryInterface(IID_IKaraoke, reinterpret_cast<PVOID *>(&karaoke));
    if (karaoke == NULL) return;
    struct Step {
        PCWSTR name;
        ULONG selector;
        ULONG fallback;
    };
    static const Step kSteps[5] = {{L"EnableKaraoke", 0, 0}, {L"KeyShiftLevel", 2, 0}, {L"EnableKeyShift", 1, 0},
                                   {L"VocalCancelLevel", 4, 50}, {L"EnableVocalCancel", 3, 0}};
    for (const Step &step : kSteps) {
        ULONG value = step.fallback;
        ReadControlSetting(&controlHost, step.name, &value, 4);
        ULONG record[2] = {step.selector, value};
        AccessKaraoke(kAccessSet, record);
    }
}

void CAnalogMiniport::LoadEffectSettings() {
    PAGED_CODE();
    controlHost.miniport = this;
    InitControlPropertyState(&control);
    control.hideCenterBass = hideCenterBass;
    control.disableWexalSpk = disableWexalSpk;
    control.disableCommSpk = disableCommSpk;
    control.stereoMixMonitorEnabled = stereoMixMonitorEnabled;
    control.initStatusCode = initStatusCode;
    control.loadingSettings = 1;
    ReadControlSetting(&controlHost, L"EarphonePlusMask", &control.earphonePlusMask, 4);

    // Environment reverb.
    LONG reverb[2] = {kNoEnvironment, 0};
    ReadControlSetting(&controlHost, L"GlobalReverb", reverb, sizeof(reverb));
    LONG room = 1;
    ReadControlSetting(&controlHost, L"RoomSize", &room, 4);
    if (globalReverbInterface != NULL) AccessReverb(kAccessSet, &reverb[0], &room);

    // Equaliser.
    if (equalizer != NULL) {
        UCHAR enable = 0;
        ReadControlSetting(&controlHost, L"EqEnable", &enable, 1);
        control.eqEnable = enable;
        equalizer->Enable(enable);
        ReadControlSetting(&controlHost, L"EqGain", control.eqGain, sizeof(control.eqGain));
        for (ULONG band = 0; band < 10; ++band) equalizer->SetAllChannels(band, control.eqGain[band]);
    }

    // Speaker settings: the defaults first, then what was stored over them.
    ULONG cut = 1;
    ReadControlSetting(&controlHost, L"CutMsSpeaker", &cut, 4);
    control.cutMsSpeaker = UCHAR(cut);
    SpeakerSettingsItem speaker = {1, 4, 0, 0, 0, 0};
    AccessSpeakerSettings(kAccessSet, &speaker);
    ULONG values[5] = {ULONG(speaker.listenerMode), ULONG(speaker.speakerConfig), 0, 0, 0};
    static const PCWSTR kSpeakerNames[5] = {L"ListenerMode", L"SpeakerConfig", L"CenterBassXchg", L"FrontRearXchg",
                                            L"HeadphonesAsRear"};
    for (ULONG i = 0; i < 5; ++i) ReadControlSetting(&controlHost, kSpeakerNames[i], &values[i], 4);
    speaker.listenerMode = LONG(values[0]);
    speaker.speakerConfig = LONG(values[1]);
    speaker.centerBassXchg = UCHAR(values[2]);
    speaker.frontRearXchg = UCHAR(values[3]);
    speaker.headphonesAsRear = UCHAR(values[4]);
    AccessSpeakerSettings(kAccessSet, &speaker);

    LoadVirtualSpeakerSettings();
    ULONG karaokeSupport = 1;
    ReadControlSetting(&controlHost, L"KaraokeSupport", &karaokeSupport, 4);
    if (karaokeSupport != 0) LoadKaraokeSettings();

    // Matrix decoder.
    if (matrixDecoder == NULL) effectsFilter->QueryInterface(IID_IMatrixDecoder, reinterpret_cast<PVOID *>(&matrixDecoder));
    if (matrixDecoder != NULL) {
        const ULONG defaults[5] = {0, 2, 7, 3, 0};
        RtlCopyMemory(control.pl2xParams, defaults, sizeof(defaults));
        ReadControlSetting(&controlHost, L"Pl2xParam", control.pl2xParams, sizeof(control.pl2xParams));
        Pl2xParam params;
        RtlCopyMemory(&params, control.pl2xParams, sizeof(params));
        matrixDecoder->SetParams(&params);
    }

    // Virtualisers.
    if (headphoneVirtualizer != NULL) {
        ULONG enable = 0;
        control.headphoneVirtualizerRoom = 1;
        ReadControlSetting(&controlHost, L"DHEnable", &enable, 4);
        ReadControlSetting(&controlHost, L"DHRoom", &control.headphoneVirtualizerRoom, 4);
        control.headphoneVirtualizerEnable = UCHAR(enable);
        headphoneVirtualizer->Enable(enable);
        headphoneVirtualizer->SetRoom(control.headphoneVirtualizerRoom);
    }
    if (speakerVirtualizer != NULL) {
        ULONG enable = 0;
        control.speakerVirtualizerMode = 5;
        ReadControlSetting(&controlHost, L"DVSEnable", &enable, 4);
        ReadControlSetting(&controlHost, L"DVSMode", &control.speakerVirtualizerMode, 4);
        control.speakerVirtualizerEnable = UCHAR(enable);
        speakerVirtualizer->Enable(enable);
        speakerVirtualizer->SetMode(control.speakerVirtualizerMode);
    }

    // Bass management: loading forces every step, which writes the values back.
    ULONG bass[5] = {0, 1, 120, 0, 0};
    ReadControlSetting(&controlHost, L"BassManagement", &bass[0], 4);
    ReadControlSetting(&controlHost, L"BassCornerFrequency", &bass[2], 4);
    AccessBassManagement(kAccessSet, bass);

    // Output switches.
    bool upmixCapable = true;
    static const LONG kUpmixFeatures[4] = {AdapterParameterFeature8, AdapterParameterFeature12,
                                           AdapterParameterFeature16, AdapterParameterFeature20};
    for (LONG feature : kUpmixFeatures) {
        if (adapterBoard != NULL && NT_SUCCESS(adapterBoard->AccessParameter(feature, NULL, NULL))) upmixCapable = false;
    }
    control.dual2D = upmixCapable ? 1 : 0;
    ReadControlSetting(&controlHost, L"Dual2D", &control.dual2D, 4);
    ReadControlSetting(&controlHost, L"MuteSubwoofer", &control.muteSubwoofer, 4);
    ReadControlSetting(&controlHost, L"HeadphoneLRXchg", &control.headphoneLRXchg, 4);
    control.headphoneMuteRear = 1;
    ReadControlSetting(&controlHost, L"HeadphoneMuteRear", &control.headphoneMuteRear, 4);
    if (effectsFilter != NULL) {
        effectsFilter->EnableStereoUpmix(control.dual2D);
        effectsFilter->SetMuteSubwoofer(control.muteSubwoofer);
        ULONG boost = 1;
        ReadControlSetting(&controlHost, L"DolbyBoost3dB", &boost, 4);
        effectsFilter->SetDolbyBoost3dB(boost);
        effectsFilter->SetFoldDownStyle(0);
    }

    // Limits: a stored value outside its range keeps the default.
    ULONG limit = 0;
    if (NT_SUCCESS(ReadControlSetting(&controlHost, L"WaveoutChannelsLimit", &limit, 4)) && limit >= 2 && limit <= 8) {
        control.waveoutChannelsLimit = limit;
    }
    limit = 0;
    if (NT_SUCCESS(ReadControlSetting(&controlHost, L"FrontPanelSampleRateLimit", &limit, 4)) && limit >= 100 &&
        limit <= 192000) {
        control.frontPanelRateLimit = limit;
    }
    limit = 0xFFFFFFFF;
    if (NT_SUCCESS(ReadControlSetting(&controlHost, L"FrontPanelBitDepthLimit", &limit, 4)) && limit <= 32) {
        control.frontPanelBitLimit = limit;
    }
    control.loadingSettings = 0;

    ULONG panel = 0;
    ReadControlSetting(&controlHost, L"PanelConfig", &panel, 4);
    control.panelConfig = UCHAR(panel);
    if (adapterBoard != NULL) adapterBoard->AccessParameter(AdapterParameterJackSelect, &control.panelConfig, NULL);
    ReloadDigitalOutput(&controlHost);
}

// ---- Entries of g_AnalogMiniportComponents

NTSTATUS CAnalogMiniport::LoadEffectSettingsEntry(CAnalogMiniport *Miniport) {
    Miniport->LoadEffectSettings();
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::OpenEffectsEngineEntry(CAnalogMiniport *Miniport) { return Miniport->OpenEffectsEngine(); }

NTSTATUS CAnalogMiniport::GetMixFormatEntry(CAnalogMiniport *Miniport, WAVEFORMATEXTENSIBLE *Format) {
    RtlZeroMemory(Format, sizeof(*Format));
    return GetMixFormat(&Miniport->controlHost, &Format->Format, NULL);
}
