// The analog device's output logic that several control items share: the S/PDIF output mode, its
// reload at start, the output channel map and the format the effects engine renders to.
#include "control_property.h"
#include "control_nodes.h"

#include "effects_filter_interfaces.h"
#include "adapter_parameters.h"
#include "klevra_ids.h"
#include "settings_store.h"

using namespace ControlItem;

namespace {

const USHORT kWaveFormatDts = 8;

PDEVICE_OBJECT SettingsDevice(IControlPropertyHost *Host) {
    IAdapterCommon *adapter = Host->GetControlAdapter();
    return adapter != NULL ? adapter->GetDeviceObject() : NULL;
}

bool KnownSpdifMode(UCHAR Mode) {
    switch (Mode) {
        case kSpdifOff:
        case kSpdifPcm48:
        case kSpdifPcm44:
        case kSpdifLoop:
        case kSpdifAc3:
        case kSpdifDts:
        case kSpdifPcm96:
        case kSpdifPcm192:
            return true;
        default:
            return false;
    }
}

// The front panel is used and holds the output to 48 kHz.
bool FrontPanelLimited(const ControlPropertyState *State) {
    return State->PanelConfig == 1 && State->FrontPanelRateLimit == 48000;
}

bool AdapterHas(IControlPropertyHost *Host, LONG Index, PVOID Data = NULL) {
    IAdapterBoard *board = Host->GetControlBoard();
    return board != NULL && NT_SUCCESS(board->AccessParameter(Index, Data, NULL));
}

}  // namespace

void InitControlPropertyState(ControlPropertyState *State) {
    RtlZeroMemory(State, sizeof(*State));
    State->InitStatusCode = 3;
    State->GlobalReverb = 28;
    State->Speaker.ListenerMode = 1;
    State->Speaker.SpeakerConfig = 4;
    State->WaveoutChannelsLimit = 2;
    State->FrontPanelRateLimit = 192000;
    State->FrontPanelBitLimit = 32;
}

NTSTATUS ReadControlSetting(IControlPropertyHost *Host, PCWSTR Name, PVOID Value, ULONG Size) {
    PDEVICE_OBJECT device = SettingsDevice(Host);
    if (device == NULL) return STATUS_INVALID_DEVICE_STATE;
    return AccessSettingsBinary(device, kSettingsRead, Value, Size, Name);
}

NTSTATUS WriteControlSetting(IControlPropertyHost *Host, PCWSTR Name, const void *Value, ULONG Size) {
    PDEVICE_OBJECT device = SettingsDevice(Host);
    if (device == NULL) return STATUS_INVALID_DEVICE_STATE;
    return AccessSettingsBinary(device, kSettingsWrite, const_cast<PVOID>(Value), Size, Name);
}

void BuildChannelMap(const ControlPropertyState *State, LONG SpeakerConfig, ULONG Map[8]) {
    static const ULONG kBase[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (ULONG i = 0; i < 8; ++i) Map[i] = kBase[i];
    const UCHAR mode = State->SpdifOutput.Mode;
    if (State->Speaker.CenterBassXchg && mode != kSpdifAc3 && mode != kSpdifDts) {
        for (ULONG i = 0; i < 8; ++i) {
            if (Map[i] == 4)
                Map[i] = 5;
            else if (Map[i] == 5)
                Map[i] = 4;
        }
    }
    if (State->SideRearXchg) {
        for (ULONG i = 0; i < 8; ++i) {
            if (Map[i] == 2 || Map[i] == 3)
                Map[i] += 4;
            else if (Map[i] == 6 || Map[i] == 7)
                Map[i] -= 4;
        }
    }
    if (State->HeadphoneLRXchg && SpeakerConfig == 1) {
        for (ULONG i = 0; i < 8; ++i) {
            if (Map[i] == 0)
                Map[i] = 1;
            else if (Map[i] == 1)
                Map[i] = 0;
        }
    }
}

void ApplyChannelMap(IControlPropertyHost *Host, LONG SpeakerConfig) {
    IEffectsFilter *filter = Host->GetControlFilter();
    if (filter == NULL) return;
    ULONG map[8];
    BuildChannelMap(Host->GetControlState(), SpeakerConfig, map);
    filter->SetChannelMap(map);
}

NTSTATUS SetDigitalOutputMode(IControlPropertyHost *Host, const SpdifOutputItem *Record, BOOLEAN ForceOff) {
    PAGED_CODE();
    ControlPropertyState *state = Host->GetControlState();
    const UCHAR requested = Record->Mode;
    if (!KnownSpdifMode(requested)) {
        // Nothing of the refused mode reaches the card, the digital device or the settings.
        if (ForceOff) Host->SetControlValue(kControlSpdifSignal, 0);
        return STATUS_UNSUCCESSFUL;
    }
    const bool changed = requested != state->SpdifOutput.Mode;
    UCHAR mode = requested;
    if ((mode == kSpdifPcm44 || mode == kSpdifLoop || mode == kSpdifPcm96 || mode == kSpdifPcm192) &&
        FrontPanelLimited(state)) {
        mode = kSpdifPcm48;
    }
    state->SpdifOutput.Mode = mode;
    const ULONG stored = mode;
    WriteControlSetting(Host, L"SpDigitalOut", &stored, sizeof(stored));
    ApplyChannelMap(Host, state->Speaker.SpeakerConfig);

    Host->SetControlValue(kControlSpdifSignal, (ForceOff || mode == kSpdifOff) ? 0 : 1);
    Host->SetControlValue(kControlSpdifLoop, mode == kSpdifLoop ? 1 : 0);
    if (changed) Host->ReconfigureWithMonitor();
    Host->NotifyDigitalOutputOff(requested == kSpdifOff);
    return STATUS_SUCCESS;
}

NTSTATUS ReloadDigitalOutput(IControlPropertyHost *Host) {
    PAGED_CODE();
    ControlPropertyState *state = Host->GetControlState();
    SpdifOutputItem &record = state->SpdifOutput;
    record.Marker1 = 0xFF;
    record.Marker2 = 0xFF;
    UCHAR restricted;
    if (FrontPanelLimited(state)) {
        restricted = 0xFA;
    } else {
        IAdapterBoard *board = Host->GetControlBoard();
        restricted = (board != NULL && board->IsInputAvailable(0, kJackSpdifIn)) ? 0x38 : 0x3C;
    }
    if (AdapterHas(Host, kAdapterParameterFeature13)) restricted &= ~kSpdifDts;
    if (AdapterHas(Host, kAdapterParameterFeature7)) restricted &= ~kSpdifAc3;
    record.RestrictedModes = restricted;

    ULONG mode = kSpdifPcm96;
    ReadControlSetting(Host, L"SpDigitalOut", &mode, sizeof(mode));
    ULONG rate = 96000;
    ReadControlSetting(Host, L"OutputFormat", &rate, sizeof(rate));
    // Only the rates the output-format request takes: the controller clocks no other (8000 Hz
    // among them), so any other stored value would play at the wrong speed or not at all.
    if (rate != 44100 && rate != 48000 && rate != 96000 && rate != 192000) rate = 96000;
    state->OutputRate = rate;

    SpdifOutputItem wanted = record;
    wanted.Mode = UCHAR(mode);
    if (FrontPanelLimited(state) && wanted.Mode != kSpdifOff && wanted.Mode != kSpdifPcm48 && wanted.Mode != kSpdifAc3 &&
        wanted.Mode != kSpdifDts) {
        wanted.Mode = kSpdifPcm48;
    }
    return SetDigitalOutputMode(Host, &wanted, FALSE);
}

NTSTATUS GetMixFormat(IControlPropertyHost *Host, WAVEFORMATEX *Format, LONG *SpeakerConfig) {
    PAGED_CODE();
    ControlPropertyState *state = Host->GetControlState();
    const UCHAR mode = state->SpdifOutput.Mode;
    RtlZeroMemory(Format, sizeof(*Format));
    if (mode == kSpdifAc3 && !(state->SpdifOutput.RestrictedModes & kSpdifAc3)) {
        const WAVEFORMATEX ac3 = {0x92, 2, 48000, 192000, 4, 16, 0};
        *Format = ac3;
        if (SpeakerConfig != NULL) *SpeakerConfig = 6;
        return STATUS_SUCCESS;
    }
    if (mode == kSpdifDts && !(state->SpdifOutput.RestrictedModes & kSpdifDts)) {
        const WAVEFORMATEX dts = {kWaveFormatDts, 2, 48000, 288000, 6, 24, 0};
        *Format = dts;
        if (SpeakerConfig != NULL) *SpeakerConfig = 6;
        return STATUS_SUCCESS;
    }

    ULONG bits = 32;
    ReadControlSetting(Host, L"PcmBitDepth", &bits, sizeof(bits));
    ULONG rate;
    switch (mode) {
        case kSpdifOff:
            rate = state->OutputRate;
            break;
        case kSpdifPcm44:
            rate = 44100;
            break;
        case kSpdifPcm96:
            rate = 96000;
            break;
        case kSpdifPcm192:
            rate = 192000;
            break;
        default:
            rate = 48000;
            break;
    }
    ControlStreamState streams = {};
    Host->GetStreamState(&streams);
    if (streams.HookStreamCount != 0) rate = streams.HookStreamFormat.nSamplesPerSec;
    if (FrontPanelLimited(state)) {
        bits = state->FrontPanelBitLimit == 16 ? 16 : 32;
        rate = 48000;
    }
    ULONG channels;
    switch (state->Speaker.SpeakerConfig) {
        case 3:
        case 5:
            channels = 4;
            break;
        case 6:
        case 19:
        case 20:
            channels = 6;
            break;
        case 7:
            channels = 8;
            break;
        default:
            channels = 2;
            break;
    }
    IDspObject *canceller = Host->FindRegisteredHandler(EchoCancelProperty);
    if (canceller != NULL) {
        canceller->Get(state->EchoCancelRecord, sizeof(state->EchoCancelRecord), NULL);
        LONG source = -1;
        Host->GetControlValue(kNodeRecordSel, &source);
        ULONG enabled;
        RtlCopyMemory(&enabled, state->EchoCancelRecord + 8, sizeof(enabled));
        if ((source == 4 || source == 11) && enabled != 0) {
            bits = 16;
            rate = 48000;
        }
    }
    if (state->StereoMixMonitorEnabled) {
        LONG source = -1;
        Host->GetControlValue(kNodeRecordSel, &source);
        if (source == 9) {
            bits = 16;
            rate = 48000;
        }
    }
    UCHAR jack = 0;
    if (AdapterHas(Host, kAdapterParameterJackSelectQuery, &jack) && jack == 1) channels = 2;

    Format->wFormatTag = WAVE_FORMAT_PCM;
    Format->nChannels = USHORT(channels);
    Format->nSamplesPerSec = rate;
    Format->wBitsPerSample = USHORT(bits);
    Format->nBlockAlign = USHORT(channels * bits / 8);
    Format->nAvgBytesPerSec = Format->nBlockAlign * rate;
    Format->cbSize = 0;
    if (SpeakerConfig != NULL) *SpeakerConfig = state->Speaker.SpeakerConfig;
    return STATUS_SUCCESS;
}
