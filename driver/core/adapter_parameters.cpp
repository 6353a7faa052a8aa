// The adapter's numbered parameters: feature tests by board, the output mode and jack, formats,
// HDMI mode, headphone impedance, the anti-pop delays and the board controller's messages.
#include "adapter_parameters.h"

#include "adapter_components.h"
#include "card_registers.h"
#include "codec_links.h"
#include "core_debug.h"
#include "settings_store.h"

namespace {

const UCHAR kDacAddress = 0x98;
const UCHAR kDacAttenuationLeft = 16;
const UCHAR kDacAttenuationRight = 17;
const LONG kOutputHeadphones = 1;
const ULONG kMaxControllerCommandBytes = 30;
const USHORT kSecondVendor = 0x10B0;
const USHORT kSecondVendorBoard = 0x0217;

bool OldChip(const CAdapterCommon *a) { return a->chipModel == kChipModel5160 || a->chipModel == kChipModel5159; }

bool BoardMakerCard(const CAdapterCommon *a) { return a->hardwareId.subsystemVendor == KLEVRA_BOARD_MAKER_VENDOR_ID; }

NTSTATUS Test(bool Supported) { return Supported ? STATUS_SUCCESS : STATUS_NOT_IMPLEMENTED; }

// A feature that other makers' cards turn on in "Settings".
bool SettingOn(CAdapterCommon *a, PCWSTR Name) {
    ULONG value = 0;
    a->ReadSetting(Name, &value);
    return value != 0;
}

void StoreSetting(CAdapterCommon *a, PCWSTR Name, ULONG Value) {
    NTSTATUS ntStatus = AccessSettingsBinary(a->deviceObject, SettingsWrite, &Value, sizeof(Value), Name);
    if (!NT_SUCCESS(ntStatus)) KLEVRA_TRACE("adapter: storing a setting failed 0x%08X", ULONG(ntStatus));
}

// The adcFormat the ADC can run: stereo, 16 or 32 bits, 44.1 to 96 kHz.
bool AcceptableAdcFormat(const WAVEFORMATEX *f) {
    if (f->nChannels != 2) return false;
    if (f->wBitsPerSample != 16 && f->wBitsPerSample != 32) return false;
    switch (f->nSamplesPerSec) {
    case 44100: case 48000: case 88200: case 96000: return true;
    default: return false;
    }
}

// Starts one anti-pop delay: its start time, then its callback on the periodic timer. A delay
// that already runs, or a card without the timer, is left alone.
NTSTATUS StartAntiPop(CAdapterCommon *a, AntiPopTimer Which) {
    if (a->periodicTimer == NULL || a->antiPopTimerCookies[Which] != -1) return STATUS_SUCCESS;
    if (g_AdapterComponents.RegisterAntiPopCallback == NULL) return STATUS_NOT_IMPLEMENTED;
    if (Which == AntiPopRecord) a->recordSilenceFlag = 1;
    a->antiPopStartTimes[Which] = KeQueryInterruptTime();
    a->antiPopTimerCookies[Which] = g_AdapterComponents.RegisterAntiPopCallback(a, Which);
    return STATUS_SUCCESS;
}

// Headphone impedance (33 and 34): headphones on a board with a switchable impedance.
bool ImpedanceApplies(const CAdapterCommon *a) {
    const BoardDescription &b = a->board;
    return a->speakerConfig == kOutputHeadphones && b.Has(BoardCapHeadphoneImpedance);
}

NTSTATUS SetImpedance(CAdapterCommon *a, const LONG *Data) {
    if (!ImpedanceApplies(a)) return STATUS_NOT_IMPLEMENTED;
    const bool front = a->jackSelect == 1;
    ULONG &mode = front ? a->hpImpedanceModeFront : a->hpImpedanceModeRear;
    if (Data != NULL) mode = ULONG(*Data);
    const BoardDescription &b = a->board;
    if (b.Has(BoardCapHeadphoneLevelOnDac)) {
        const UCHAR attenuation = HeadphoneAttenuation(mode);
        a->WriteTwoWireByte(kDacAttenuationLeft, attenuation, kDacAddress);
        a->WriteTwoWireByte(kDacAttenuationRight, attenuation, kDacAddress);
    } else if (a->outputCodecs[0] != NULL) {
        a->outputCodecs[0]->SetGain(HeadphoneGain(mode));
    }
    StoreSetting(a, front ? L"HpImpedanceModeFront" : L"HpImpedanceModeRear", mode);
    return STATUS_SUCCESS;
}

NTSTATUS SetHdmiMode(CAdapterCommon *a, const ULONG *Data) {
    if (!a->hdmiSupport || Data == NULL) return STATUS_NOT_IMPLEMENTED;
    a->hdmiMode = *Data;
    // GPIO 0 high keeps the analog path; HDMI modes drop it.
    a->WriteRegisterByte(kRegGpioData, a->hdmiMode == 0 ? 1 : 0, 0x01);
    StoreSetting(a, L"HDMIMode", a->hdmiMode);
    return STATUS_SUCCESS;
}

// A raw board-controller command: the count byte is bounded by the 30 bytes that come with it.
NTSTATUS SendRawCommand(CAdapterCommon *a, const UCHAR *Data) {
    if (!a->controllerLinkEnabled) return STATUS_SUCCESS;
    if (g_AdapterComponents.SendRawControllerCommand == NULL) return STATUS_NOT_IMPLEMENTED;
    UCHAR record[1 + kMaxControllerCommandBytes];
    RtlCopyMemory(record, Data, sizeof(record));
    if (record[0] > kMaxControllerCommandBytes) record[0] = UCHAR(kMaxControllerCommandBytes);
    return g_AdapterComponents.SendRawControllerCommand(a, record);
}

NTSTATUS TakeControllerMessage(CAdapterCommon *a, ControllerMessage *Data) {
    RtlCopyMemory(Data, &a->controllerMessage, sizeof(*Data));
    if (Data->count != 0) RtlZeroMemory(&a->controllerMessage, sizeof(a->controllerMessage));
    return STATUS_SUCCESS;
}

}  // namespace

// Data's layout depends on Index (adapter_parameters.h). A getter or setter that needs a buffer
// and gets none answers STATUS_INVALID_PARAMETER unless the index defines its own answer.
NTSTATUS AccessAdapterParameter(CAdapterCommon *Adapter, LONG Index, PVOID Data, PVOID) {
    PAGED_CODE();
    CAdapterCommon *a = Adapter;
    const BoardDescription &b = a->board;
    const bool needsData = Index == 10 || Index == 14 || Index == 15 || Index == 18 || Index == 24 ||
                           Index == 30 || Index == 31 || Index == 35 || Index == 36;
    if (needsData && Data == NULL) return STATUS_INVALID_PARAMETER;

    switch (Index) {
    case AdapterParameterChipModel:
        if (Data != NULL) *static_cast<LONG *>(Data) = a->chipModel;
        return STATUS_SUCCESS;
    case AdapterParameterFeature7:
    case AdapterParameterFeature8:
    case AdapterParameterFeature12:
        return Test(!OldChip(a) && !b.VariantGpioRelay);
    case AdapterParameterOutputMode:
        a->speakerConfig = *static_cast<LONG *>(Data);
        a->ApplyJackRouting();
        return STATUS_SUCCESS;
    case AdapterParameterFeature13:
    case AdapterParameterFeature20:
        return Test(!OldChip(a) && !b.Has(BoardCapReducedFeatures));
    case AdapterParameterJackSelect:
        a->jackSelect = *static_cast<UCHAR *>(Data);
        a->ApplyJackRouting();
        return STATUS_SUCCESS;
    case AdapterParameterJackSelectQuery:
        *static_cast<UCHAR *>(Data) = (a->ac97Codecs[1] != NULL || a->frontJackSwitch) ? a->jackSelect : 0xFF;
        return STATUS_SUCCESS;
    case AdapterParameterFeature16: {
        const bool second = a->hardwareId.subsystemVendor == kSecondVendor &&
                            a->hardwareId.subsystemDevice == kSecondVendorBoard;
        return Test((second || b.Variant4245) && !b.VariantGpioRelay);
    }
    case AdapterParameterSpdifInMonitor:
        return Test(a->hwSpdifInMonitor != 0);
    case AdapterParameterHardwareCaps: {
        const ULONG r = a->chipModel == kChipModel5159 ? 0x70 : 0xF0;
        ULONG f = 0x7F;
        if (OldChip(a))
            f = 0;
        else if (b.Has(BoardCapReducedFeatures))
            f = 0x1F;
        const AdapterHardwareCaps caps = {{28, 0x3FF, r, r, 6, f, 1}};
        RtlCopyMemory(Data, &caps, sizeof(caps));
        return STATUS_SUCCESS;
    }
    case AdapterParameterSpdifInFormat:
        if (a->manualSpdifInFormat && Data != NULL) RtlCopyMemory(&a->spdifInFormat, Data, sizeof(WAVEFORMATEX));
        return STATUS_SUCCESS;
    case AdapterParameterAdcFormat: {
        if (Data == NULL) return STATUS_NOT_IMPLEMENTED;
        WAVEFORMATEX format;
        RtlCopyMemory(&format, Data, sizeof(format));
        if (!AcceptableAdcFormat(&format)) return STATUS_NOT_IMPLEMENTED;
        a->adcFormat = format;
        return STATUS_SUCCESS;
    }
    case AdapterParameterOutputAntiPop:
        return a->gpioAntiPopMask != 0 ? StartAntiPop(a, AntiPopOutput) : STATUS_SUCCESS;
    case AdapterParameterJackSense:
        if (!b.jackSense || Data == NULL) return STATUS_NOT_IMPLEMENTED;
        *static_cast<ULONG *>(Data) = a->jackSenseBit;
        return STATUS_SUCCESS;
    case AdapterParameterEchoCancel:
        a->echoCancelFlag = *static_cast<LONG *>(Data);
        return STATUS_SUCCESS;
    case AdapterParameterRecordAntiPop:
        return a->recordSilence != 0 ? StartAntiPop(a, AntiPopRecord) : STATUS_SUCCESS;
    case AdapterParameterEchoCancelSupport:
        if (BoardMakerCard(a))
            return Test(b.Has(BoardCapEchoCancel));
        return Test(SettingOn(a, L"Enable_AEC_Support"));
    case AdapterParameterVocalSupport:
        if (BoardMakerCard(a)) return Test(!b.Variant1796x4362);
        return Test(SettingOn(a, L"Enable_MELBRIN_Support"));
    case AdapterParameterHdmiState: {
        if (!a->hdmiSupport || Data == NULL) return STATUS_NOT_IMPLEMENTED;
        const ULONG state[3] = {a->hdmiMode, a->hdmiPresent, a->maxAnalogChannels};
        RtlCopyMemory(Data, state, sizeof(state));
        return STATUS_SUCCESS;
    }
    case AdapterParameterHdmiMode:
        return SetHdmiMode(a, static_cast<const ULONG *>(Data));
    case AdapterParameterControllerMessage:
        return TakeControllerMessage(a, static_cast<ControllerMessage *>(Data));
    case AdapterParameterControllerCommand:
        return SendRawCommand(a, static_cast<const UCHAR *>(Data));
    case AdapterParameterSubsystemId:
        if (Data != NULL) {
            USHORT *words = static_cast<USHORT *>(Data);
            words[2] = a->hardwareId.subsystemVendor;
            words[3] = a->hardwareId.subsystemDevice;
        }
        return STATUS_SUCCESS;
    case AdapterParameterImpedanceQuery:
        if (!ImpedanceApplies(a)) return STATUS_NOT_IMPLEMENTED;
        if (Data == NULL) return STATUS_INVALID_PARAMETER;
        *static_cast<LONG *>(Data) = LONG(a->jackSelect == 1 ? a->hpImpedanceModeFront : a->hpImpedanceModeRear);
        return STATUS_SUCCESS;
    case AdapterParameterImpedance:
        return SetImpedance(a, static_cast<const LONG *>(Data));
    case AdapterParameterOutputEnableQuery:
        *static_cast<ULONG *>(Data) = a->outputEnableBits;
        return STATUS_SUCCESS;
    case AdapterParameterOutputEnable:
        a->outputEnableBits = *static_cast<ULONG *>(Data);
        if (g_AdapterComponents.UpdateOutputEnableBits == NULL) return STATUS_NOT_IMPLEMENTED;
        g_AdapterComponents.UpdateOutputEnableBits(a);
        return STATUS_SUCCESS;
    case AdapterParameterJackState:
        if (!b.jackState || Data == NULL) return STATUS_NOT_IMPLEMENTED;
        RtlCopyMemory(Data, &a->jackStateRecord, sizeof(a->jackStateRecord));
        return STATUS_SUCCESS;
    case AdapterParameterFlashUpdate:
        // The ROM programmer is not part of this driver build.
        return STATUS_NOT_IMPLEMENTED;
    case AdapterParameterVoiceChangerSupport:
        if (BoardMakerCard(a)) return Test(!b.Variant1796x4362);
        return Test(SettingOn(a, L"Enable_ZINDEL_Support"));
    case AdapterParameterSpeakerAntiPop:
        return StartAntiPop(a, AntiPopSpeaker);
    case AdapterParameterFrontPanelType: {
        if (!b.Variant4245) return STATUS_NOT_IMPLEMENTED;
        if (Data == NULL) return STATUS_SUCCESS;
        AdapterFrontPanelRequest *request = static_cast<AdapterFrontPanelRequest *>(Data);
        if (request->operation == 1)
            request->value = a->frontPanelType;
        else if (request->operation == 2)
            a->frontPanelType = request->value;
        return STATUS_SUCCESS;
    }
    default:
        return STATUS_NOT_IMPLEMENTED;
    }
}
