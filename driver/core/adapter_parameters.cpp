// The adapter's numbered parameters: feature tests by board, the output mode and jack, formats,
// HDMI mode, headphone impedance, the anti-pop delays, the board controller's messages and the
// flash ROM update.
#include "adapter_parameters.h"
#include "chip_addresses.h"

#include "adapter_common.h"
#include "board_controller_link.h"
#include "card_registers.h"
#include "core_debug.h"
#include "flash_programmer.h"
#include "hardware_channel.h"
#include "interrupt_service.h"
#include "output_routing.h"
#include "settings_store.h"

namespace {
const UCHAR kDacAttenuationLeft = 16;
const UCHAR kDacAttenuationRight = 17;
const LONG kOutputHeadphones = 1;
const ULONG kMaxControllerCommandBytes = 30;
const USHORT kSecondVendor = 0x10B0;
const USHORT kSecondVendorBoard = 0x0217;

NTSTATUS Test(bool Supported) {
    return Supported ? STATUS_SUCCESS : STATUS_NOT_IMPLEMENTED;
}

// The adcFormat the ADC can run: stereo, 16 or 32 bits, 44.1 to 96 kHz.
bool AcceptableAdcFormat(const WAVEFORMATEX *f) {
    if (f->nChannels != 2) return false;
    if (f->wBitsPerSample != 16 && f->wBitsPerSample != 32) return false;
    switch (f->nSamplesPerSec) {
        case 44100:
        case 48000:
        case 88200:
        case 96000:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool CAdapterCommon::IsOldChip() const {
    return m_ChipModel == kChipModel5160 || m_ChipModel == kChipModel5159;
}

bool CAdapterCommon::IsBoardMakerCard() const {
    return m_HardwareId.SubsystemVendor == KLEVRA_BOARD_MAKER_VENDOR_ID;
}

// A feature that other makers' cards turn on in "Settings".
bool CAdapterCommon::IsSettingOn(PCWSTR Name) {
    ULONG value = 0;
    ReadSetting(Name, &value);
    return value != 0;
}

void CAdapterCommon::StoreSetting(PCWSTR Name, ULONG Value) {
    NTSTATUS ntStatus = AccessSettingsBinary(m_DeviceObject, kSettingsWrite, &Value, sizeof(Value), Name);
    if (!NT_SUCCESS(ntStatus)) KLEVRA_TRACE("adapter: storing a setting failed 0x%08X", ULONG(ntStatus));
}

// Starts one anti-pop delay: its start time, then its callback on the periodic timer. A delay
// that already runs, or a card without the timer, is left alone.
NTSTATUS CAdapterCommon::StartAntiPop(AntiPopTimer Which) {
    if (m_PeriodicTimer == NULL || m_AntiPopTimerCookies[Which] != -1) return STATUS_SUCCESS;
    if (Which == kAntiPopRecord) m_RecordSilenceFlag = 1;
    m_AntiPopStartTimes[Which] = KeQueryInterruptTime();
    m_AntiPopTimerCookies[Which] = RegisterAntiPopCallback(this, Which);
    // Without its callback nothing would end the silence: the capture would stay at zero.
    if (Which == kAntiPopRecord && m_AntiPopTimerCookies[Which] == -1) m_RecordSilenceFlag = 0;
    return STATUS_SUCCESS;
}

// Headphone impedance (33 and 34): headphones on a board with a switchable impedance.
bool CAdapterCommon::ImpedanceApplies() const {
    const BoardDescription &b = m_Board;
    return m_SpeakerConfig == kOutputHeadphones && b.Has(kBoardCapHeadphoneImpedance);
}

NTSTATUS CAdapterCommon::SetImpedance(const LONG *Data) {
    if (!ImpedanceApplies()) return STATUS_NOT_IMPLEMENTED;
    const bool front = m_JackSelect == 1;
    ULONG &mode = front ? m_HpImpedanceModeFront : m_HpImpedanceModeRear;
    if (Data != NULL) mode = ULONG(*Data);
    const BoardDescription &b = m_Board;
    if (b.Has(kBoardCapHeadphoneLevelOnDac)) {
        const UCHAR attenuation = HeadphoneAttenuation(mode);
        WriteTwoWireByte(kDacAttenuationLeft, attenuation, kChipAddress1796);
        WriteTwoWireByte(kDacAttenuationRight, attenuation, kChipAddress1796);
    } else if (m_OutputCodecs[0] != NULL) {
        m_OutputCodecs[0]->SetGain(HeadphoneGain(mode));
    }
    StoreSetting(front ? L"HpImpedanceModeFront" : L"HpImpedanceModeRear", mode);
    return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::SetHdmiMode(const ULONG *Data) {
    if (!m_HdmiSupport || Data == NULL) return STATUS_NOT_IMPLEMENTED;
    m_HdmiMode = *Data;
    // GPIO 0 high keeps the analog path; HDMI modes drop it.
    WriteRegisterByte(kRegGpioData, m_HdmiMode == 0 ? 1 : 0, 0x01);
    StoreSetting(L"HDMIMode", m_HdmiMode);
    return STATUS_SUCCESS;
}

// A raw board-controller command: the count byte is bounded by the 30 bytes that come with it.
NTSTATUS CAdapterCommon::SendRawCommand(const UCHAR *Data) {
    if (!m_ControllerLinkEnabled) return STATUS_SUCCESS;
    UCHAR record[1 + kMaxControllerCommandBytes];
    RtlCopyMemory(record, Data, sizeof(record));
    if (record[0] > kMaxControllerCommandBytes) record[0] = UCHAR(kMaxControllerCommandBytes);
    return SendRawControllerCommand(this, record);
}

NTSTATUS CAdapterCommon::TakeControllerMessage(ControllerMessage *Data) {
    RtlCopyMemory(Data, &m_ControllerMessage, sizeof(*Data));
    if (Data->Count != 0) RtlZeroMemory(&m_ControllerMessage, sizeof(m_ControllerMessage));
    return STATUS_SUCCESS;
}

// Data's layout depends on Index (adapter_parameters.h). A getter or setter that needs a buffer
// and gets none answers STATUS_INVALID_PARAMETER unless the index defines its own answer.
NTSTATUS AccessAdapterParameter(CAdapterCommon *Adapter, LONG Index, PVOID Data, PVOID) {
    return Adapter->AccessBoardParameter(Index, Data);
}

NTSTATUS CAdapterCommon::AccessBoardParameter(LONG Index, PVOID Data) {
    PAGED_CODE();
    const BoardDescription &b = m_Board;
    const bool needsData = Index == 10 || Index == 14 || Index == 15 || Index == 18 || Index == 24 || Index == 30 ||
                           Index == 31 || Index == 35 || Index == 36;
    if (needsData && Data == NULL) return STATUS_INVALID_PARAMETER;

    switch (Index) {
        case kAdapterParameterChipModel:
            if (Data != NULL) *static_cast<LONG *>(Data) = m_ChipModel;
            return STATUS_SUCCESS;
        case kAdapterParameterFeature7:
        case kAdapterParameterFeature8:
        case kAdapterParameterFeature12:
            return Test(!IsOldChip() && !b.VariantGpioRelay);
        case kAdapterParameterOutputMode:
            m_SpeakerConfig = *static_cast<LONG *>(Data);
            ApplyJackRouting();
            return STATUS_SUCCESS;
        case kAdapterParameterFeature13:
        case kAdapterParameterFeature20:
            return Test(!IsOldChip() && !b.Has(kBoardCapReducedFeatures));
        case kAdapterParameterJackSelect:
            m_JackSelect = *static_cast<UCHAR *>(Data);
            ApplyJackRouting();
            return STATUS_SUCCESS;
        case kAdapterParameterJackSelectQuery:
            *static_cast<UCHAR *>(Data) = (m_Ac97Codecs[1] != NULL || m_FrontJackSwitch) ? m_JackSelect : 0xFF;
            return STATUS_SUCCESS;
        case kAdapterParameterFeature16: {
            const bool second =
                m_HardwareId.SubsystemVendor == kSecondVendor && m_HardwareId.SubsystemDevice == kSecondVendorBoard;
            return Test((second || b.Variant4245) && !b.VariantGpioRelay);
        }
        case kAdapterParameterSpdifInMonitor:
            return Test(m_HwSpdifInMonitor != 0);
        case kAdapterParameterHardwareCaps: {
            const ULONG r = m_ChipModel == kChipModel5159 ? 0x70 : 0xF0;
            ULONG f = 0x7F;
            if (IsOldChip())
                f = 0;
            else if (b.Has(kBoardCapReducedFeatures))
                f = 0x1F;
            const AdapterHardwareCaps caps = {{28, 0x3FF, r, r, 6, f, 1}};
            RtlCopyMemory(Data, &caps, sizeof(caps));
            return STATUS_SUCCESS;
        }
        case kAdapterParameterSpdifInFormat:
            if (m_ManualSpdifInFormat && Data != NULL) RtlCopyMemory(&m_SpdifInFormat, Data, sizeof(WAVEFORMATEX));
            return STATUS_SUCCESS;
        case kAdapterParameterAdcFormat: {
            if (Data == NULL) return STATUS_NOT_IMPLEMENTED;
            WAVEFORMATEX format;
            RtlCopyMemory(&format, Data, sizeof(format));
            if (!AcceptableAdcFormat(&format)) return STATUS_NOT_IMPLEMENTED;
            m_AdcFormat = format;
            return STATUS_SUCCESS;
        }
        case kAdapterParameterOutputAntiPop:
            return m_GpioAntiPopMask != 0 ? StartAntiPop(kAntiPopOutput) : STATUS_SUCCESS;
        case kAdapterParameterJackSense:
            if (!b.JackSense || Data == NULL) return STATUS_NOT_IMPLEMENTED;
            *static_cast<ULONG *>(Data) = m_JackSenseBit;
            return STATUS_SUCCESS;
        case kAdapterParameterEchoCancel:
            m_EchoCancelFlag = *static_cast<LONG *>(Data);
            return STATUS_SUCCESS;
        case kAdapterParameterRecordAntiPop:
            return m_RecordSilence != 0 ? StartAntiPop(kAntiPopRecord) : STATUS_SUCCESS;
        case kAdapterParameterEchoCancelSupport:
            if (IsBoardMakerCard()) return Test(b.Has(kBoardCapEchoCancel));
            return Test(IsSettingOn(L"Enable_AEC_Support"));
        case kAdapterParameterVocalSupport:
            if (IsBoardMakerCard()) return Test(!b.Variant1796x4362);
            return Test(IsSettingOn(L"Enable_MELBRIN_Support"));
        case kAdapterParameterHdmiState: {
            if (!m_HdmiSupport || Data == NULL) return STATUS_NOT_IMPLEMENTED;
            const ULONG state[3] = {m_HdmiMode, m_HdmiPresent, m_MaxAnalogChannels};
            RtlCopyMemory(Data, state, sizeof(state));
            return STATUS_SUCCESS;
        }
        case kAdapterParameterHdmiMode:
            return SetHdmiMode(static_cast<const ULONG *>(Data));
        case kAdapterParameterControllerMessage:
            return TakeControllerMessage(static_cast<ControllerMessage *>(Data));
        case kAdapterParameterControllerCommand:
            return SendRawCommand(static_cast<const UCHAR *>(Data));
        case kAdapterParameterSubsystemId:
            if (Data != NULL) {
                USHORT *words = static_cast<USHORT *>(Data);
                words[2] = m_HardwareId.SubsystemVendor;
                words[3] = m_HardwareId.SubsystemDevice;
            }
            return STATUS_SUCCESS;
        case kAdapterParameterImpedanceQuery:
            if (!ImpedanceApplies()) return STATUS_NOT_IMPLEMENTED;
            if (Data == NULL) return STATUS_INVALID_PARAMETER;
            *static_cast<LONG *>(Data) = LONG(m_JackSelect == 1 ? m_HpImpedanceModeFront : m_HpImpedanceModeRear);
            return STATUS_SUCCESS;
        case kAdapterParameterImpedance:
            return SetImpedance(static_cast<const LONG *>(Data));
        case kAdapterParameterOutputEnableQuery:
            *static_cast<ULONG *>(Data) = m_OutputEnableBits;
            return STATUS_SUCCESS;
        case kAdapterParameterOutputEnable:
            m_OutputEnableBits = *static_cast<ULONG *>(Data);
            UpdateOutputEnableBits(this);
            return STATUS_SUCCESS;
        case kAdapterParameterJackState:
            if (!b.JackState || Data == NULL) return STATUS_NOT_IMPLEMENTED;
            RtlCopyMemory(Data, &m_JackStateRecord, sizeof(m_JackStateRecord));
            return STATUS_SUCCESS;
        case kAdapterParameterFlashUpdate:
            if (!m_FlashProgramming) return STATUS_NOT_IMPLEMENTED;
            return UpdateFlashRom(this, static_cast<const FlashRequest *>(Data));
        case kAdapterParameterVoiceChangerSupport:
            if (IsBoardMakerCard()) return Test(!b.Variant1796x4362);
            return Test(IsSettingOn(L"Enable_ZINDEL_Support"));
        case kAdapterParameterSpeakerAntiPop:
            return StartAntiPop(kAntiPopSpeaker);
        case kAdapterParameterFrontPanelType: {
            if (!b.Variant4245) return STATUS_NOT_IMPLEMENTED;
            if (Data == NULL) return STATUS_SUCCESS;
            AdapterFrontPanelRequest *request = static_cast<AdapterFrontPanelRequest *>(Data);
            if (request->Operation == 1)
                request->Value = m_FrontPanelType;
            else if (request->Operation == 2)
                m_FrontPanelType = request->Value;
            return STATUS_SUCCESS;
        }
        default:
            return STATUS_NOT_IMPLEMENTED;
    }
}
