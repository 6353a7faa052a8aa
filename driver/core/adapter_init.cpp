// Init: the board description from the PCI subsystem id, the registry's overrides, the I/O port
// and the interrupt, and the codec and mixer-control objects the board carries.
#include "adapter_common.h"

#include "ac97_codec.h"
#include "board_controller_link.h"
#include "card_registers.h"
#include "chip_addresses.h"
#include "core_debug.h"
#include "device_extension.h"
#include "codec_chips.h"
#include "fault_seam.h"
#include "interrupt_service.h"
#include "mixer_controls.h"
#include "settings_store.h"

namespace {

const UCHAR kStrapMask = 0x30;
const UCHAR kAc97Primary = 0x10;
const UCHAR kAc97Secondary = 0x20;

// Serial select codes of output DACs 0 to 3 (the codec objects add 0x81).
const UCHAR kSerialSelect[4] = {0x00, 0x10, 0x20, 0x40};

const ULONG kMsTo100ns = 10000;

// {95461F6F-C2EB-49AB-A54A-ED15B46A6683}: the periodic timer's interface.
const GUID kPeriodicTimerInterface = {0x95461F6F, 0xC2EB, 0x49AB, {0xA5, 0x4A, 0xED, 0x15, 0xB4, 0x6A, 0x66, 0x83}};

const PCWSTR kJackNames[16] = {
    L"DisableLineIn",    L"DisableAUX",     L"DisableCD",    L"DisableMic",      L"DisablePCBeep",    L"DisableVideo",
    L"DisableStereoMix", L"DisableMonoMix", L"DisablePhone", L"DisableSurround", L"DisableCenterLfe", L"DisableBack",
    L"DisableSpdifOut",  L"DisableSpdifIn", L"DisableMic2",  L"DisableAlt",
};
const ULONG kFirstNamedJack = 20;

const ChannelInterruptEntry kChannelInterrupts[6] = {
    {0, 2, 0x40}, {0, 3, 0x80}, {0, 1, 0x01}, {0, 4, 0x02}, {0, 7, 0x08}, {0, 5, 0x04},
};

void SetFormat(WAVEFORMATEX *Format, USHORT Channels, ULONG Rate, USHORT Bits) {
    RtlZeroMemory(Format, sizeof(*Format));
    Format->wFormatTag = WAVE_FORMAT_PCM;
    Format->nChannels = Channels;
    Format->nSamplesPerSec = Rate;
    Format->wBitsPerSample = Bits;
    Format->nBlockAlign = USHORT(Channels * Bits / 8);
    Format->nAvgBytesPerSec = Rate * Format->nBlockAlign;
}

}  // namespace

void CAdapterCommon::ReadSetting(PCWSTR Name, ULONG *Value) {
    AccessSettingsBinary(m_DeviceObject, kSettingsRead, Value, sizeof(*Value), Name);
}

ULONG CAdapterCommon::ReadSettingOr(PCWSTR Name, ULONG Default) {
    ULONG value = Default;
    ReadSetting(Name, &value);
    return value;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::Init(PRESOURCELIST ResourceList, PDEVICE_OBJECT DeviceObject,
                                             HardwareIdRecord *HardwareId) {
    PAGED_CODE();
    m_DeviceObject = DeviceObject;
    m_PowerState = 1;
    m_HardwareId = *HardwareId;
    m_ChipModel = -1;
    for (ULONG i = 0; i < kJackAvailabilityCount; ++i) {
        m_JackAvailability[i].Available = (i >= 29 && i <= 31) ? 1 : 0;
        m_JackAvailability[i].Name =
            (i >= kFirstNamedJack && i < kFirstNamedJack + 16) ? kJackNames[i - kFirstNamedJack] : NULL;
    }
    for (ULONG i = 0; i < 3; ++i) m_AntiPopTimerCookies[i] = -1;
    m_OutputCodecCount = 4;
    m_EchoCancelFlag = 0;
    m_RecordSilence = 0;
    m_GpioAntiPopMask = 0;
    m_OutputAntiPopDelay = 300ULL * kMsTo100ns;
    m_OutputEnableBits = 0;

    ReadBoardSettings();
    ReadLinkSettings();
    m_OsLevel = GetOsVersionLevel();

    PCM_PARTIAL_RESOURCE_DESCRIPTOR port =
        ResourceList != NULL ? ResourceList->FindTranslatedEntry(CmResourceTypePort, 0) : NULL;
    if (port == NULL) {
        KLEVRA_TRACE("adapter: no I/O port resource");
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_IoBase = ULONGLONG(port->u.Port.Start.QuadPart);
    KeInitializeMutex(&m_DeviceMutex, 0);

    NTSTATUS ntStatus = PcNewInterruptSync(&m_InterruptSync, NULL, ResourceList, 0, InterruptSyncModeNormal);
    if (!NT_SUCCESS(ntStatus)) {
        m_InterruptSync = NULL;
        return ntStatus;
    }
    ntStatus = m_InterruptSync->RegisterServiceRoutine(InterruptServiceRoutine, this, FALSE);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    m_InterruptSync->Connect();
    InitializeInterruptDpcs(this);
    // Without its interrupt state the service routine claims nothing and the card's raised line is
    // never cleared: the start fails instead.
    if (m_InterruptState == NULL) return STATUS_INSUFFICIENT_RESOURCES;

    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    if (record != NULL) {
        if (record->Timer != NULL)
            record->Timer->QueryInterface(kPeriodicTimerInterface, reinterpret_cast<PVOID *>(&m_PeriodicTimer));
        m_EventList = record->EventList;
    }

    for (ULONG i = 0; i < 6; ++i) m_ChannelInterruptTable[i] = kChannelInterrupts[i];
    m_ChannelInterruptCount = 6;

    // The board's converters, front-panel codecs and mixer controls are part of the card: when
    // memory is short for one of them the start fails rather than drive a card that lacks it.
    m_MixerControls = CreateMixerControls(this, kMixerControlsPoolTag, 0, 15);
    if (m_MixerControls == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    NTSTATUS made = CreateCodecs();
    if (NT_SUCCESS(made)) made = DetectFrontPanelCodecs();
    if (!NT_SUCCESS(made)) {
        KLEVRA_TRACE("adapter: no memory for the board's codec objects");
        return made;
    }
    ReadInputSettings();
    if (m_FlashProgramming) WriteRegisterByte(kRegGpioDirection, 0xC0, 0xC0);
    StartHardware(this);

    const BoardDescription &b = m_Board;
    if (b.Has(kBoardCapRecordEngine2Default)) {
        m_DefaultRecordChannelCode = 6;
    } else {
        UCHAR config = 0;
        ReadRegisterByte(kRegOutputConfig, &config);
        m_DefaultRecordChannelCode = config == 6 ? 6 : 4;
    }

    ntStatus = ReadChipModel();
    if (!NT_SUCCESS(ntStatus)) return ntStatus;

    m_PlaybackChannelCode = 0;
    m_JackSelect = 0;
    SetFormat(&m_SpdifInFormat, 2, 96000, 32);
    SetFormat(&m_AdcFormat, 2, 96000, 16);

    UCHAR value = 0;
    ULONG bit;
    if (b.Has(kBoardCapJackSenseOnGpioInputs)) {
        ReadRegisterByte(kRegGpioInputs, &value);
        bit = value & 0x01;
    } else {
        ReadRegisterByte(kRegGpioData, &value);
        bit = (value >> 5) & 0x01;
    }
    m_JackSenseBit = b.JackSense ? bit : 0;

    if (m_HdmiSupport) {
        ReadRegisterByte(kRegGpioInputs, &value);
        m_HdmiPresent = 1;
    } else {
        m_HdmiPresent = 0;
        m_HdmiMode = 0;
    }

    if (b.VariantHdmiIcp) {
        WriteRegisterByte(kRegBoardControl, 0x40, 0x40);
        WriteTwoWireByte(0x1A, 0, kChipAddressFrontEnd);
        m_DefaultRecordChannelCode = 4;
    }
    if (b.VariantGpioRelay) {
        WriteSerialWord(0x1A00, 0x11);
        m_DefaultRecordChannelCode = 4;
    }
    if (m_ControllerLinkEnabled) {
        // A controller that did not acknowledge UART mode may still take commands.
        StartControllerLink(this, m_IoBase);
        m_ControllerLinkStarted = 1;
        SendControllerCommand(1);
    }
    return STATUS_SUCCESS;
}

// "Settings" read before the board table, then the table.
void CAdapterCommon::ReadBoardSettings() {
    ULONG value = 0;
    ReadSetting(L"HDMISupport", &value);
    m_Board.HdmiSupport = UCHAR(value);
    ReadSetting(L"HpImpedanceModeRear", &m_HpImpedanceModeRear);
    ReadSetting(L"HpImpedanceModeFront", &m_HpImpedanceModeFront);
    ULONG speaker = 0;
    ReadSetting(L"SpeakerConfig", &speaker);
    m_SpeakerConfig = LONG(speaker);
    ReadSetting(L"DisableMicBoost", &m_MicBoostDisable);
    ReadSetting(L"SpeakerChangeMute", &m_SpeakerChangeMute);
    m_CodecSetCode = -1;

    ApplyBoardTable(m_HardwareId.SubsystemVendor, m_HardwareId.SubsystemDevice, &m_Board);
    m_CodecSetCode = m_Board.CodecSetCode;
    m_OutputCodecCount = m_Board.OutputCodecCount;
    m_HdmiSupport = m_Board.HdmiSupport;
    m_FrontJackSwitch = m_Board.FrontJackSwitch;
    m_MaxAnalogChannels = m_Board.MaxAnalogChannels;
    m_OutputAntiPopDelay = ULONGLONG(m_Board.OutputAntiPopDelayMs) * kMsTo100ns;
    if (m_Board.ClearReceiveState) m_ControllerReceiveCount = 0;
    if (m_Board.ClearBackJacks)
        for (ULONG i = 29; i <= 31; ++i) m_JackAvailability[i].Available = 0;
}

// Anti-pop, controller-link and flash settings, defaulting to the board's.
void CAdapterCommon::ReadLinkSettings() {
    // A delay setting in milliseconds, as the anti-pop timers count it.
    auto delaySetting = [this](PCWSTR Name, ULONG DefaultMs) {
        return ULONGLONG(ReadSettingOr(Name, DefaultMs)) * kMsTo100ns;
    };
    m_GpioAntiPopMask = USHORT(ReadSettingOr(L"GpioAntipop", m_Board.GpioAntiPopMask));
    if (m_GpioAntiPopMask != 0)
        m_OutputAntiPopDelay = delaySetting(L"AntiPopDelayInterval", m_Board.OutputAntiPopDelayMs);
    m_SpeakerAntiPopDelay = delaySetting(L"SpkAntiPopDelayInterval", m_Board.SpeakerAntiPopDelayMs);
    m_RecordSilence = UCHAR(ReadSettingOr(L"RecSilenceForAntipop", m_Board.RecordSilence));
    if (m_RecordSilence != 0) m_RecordAntiPopDelay = delaySetting(L"RecAntiPopDelayInterval", m_Board.RecordDelayMs);
    m_ControllerLinkEnabled = ReadSettingOr(L"EnableUartPort", m_Board.ControllerLink);
    m_FlashProgramming = ReadSettingOr(L"EnableFlashICP", m_Board.FlashProgramming);
    if (m_FlashProgramming != 0) {
        m_MaxRomSize = 0x4000;
        m_IcpClockPeriod = 200;
        m_IcpClockPeriod2 = 100;
        ReadSetting(L"MaxRomSize", &m_MaxRomSize);
        ReadSetting(L"IcpClockPeriod", &m_IcpClockPeriod);
        ReadSetting(L"IcpClockPeriod2", &m_IcpClockPeriod2);
    }
}

// S/PDIF, ADC, front-panel and HDMI settings.
void CAdapterCommon::ReadInputSettings() {
    ULONG value;
    m_AztecCdSpdifIn = UCHAR(ReadSettingOr(L"AztecCDSpdifIn", 0));
    m_Gpio6SpdifIn = UCHAR(ReadSettingOr(L"Gpio6SpdifIn", 0));
    m_HwSpdifInMonitor = UCHAR(ReadSettingOr(L"HwSpdifInMonitor", 1));
    m_ManualSpdifInFormat = UCHAR(ReadSettingOr(L"ManualSetSpdifinFormat", 0));
    m_ConvMiniport = UCHAR(ReadSettingOr(L"ConvMiniport", 0));
    m_MicHardwareGain = USHORT(ReadSettingOr(L"MicinHardwareGain", 0x0808));
    m_FrontPanelType = UCHAR(ReadSettingOr(L"FrontPanelType", 0));
    m_SpdifSwitchAssociate = ReadSettingOr(L"SpdifSwitchAssociate", 1) & 0xFF;
    if (m_HdmiSupport) m_HdmiMode = ReadSettingOr(L"HDMIMode", 0);
    value = 1;
    ReadSetting(L"AdcFormatOnDemand", &value);
    m_AdcFormatOnDemand[0] = UCHAR(value & 1);
    m_AdcFormatOnDemand[1] = UCHAR((value >> 1) & 1);
    m_DumpSwitch = UCHAR(ReadSettingOr(L"Dump_BM5161", 0));
}

NTSTATUS CAdapterCommon::ReadChipModel() {
    UCHAR revision = 0;
    ReadRegisterByte(kRegChipRevision, &revision);
    const BoardDescription &b = m_Board;
    switch (revision) {
        case 12:
            m_ChipModel = kChipModel5159;
            return STATUS_SUCCESS;
        case 14:
            m_ChipModel = b.Has(kBoardCapRevision14Is5161) ? kChipModel5161 : kChipModel5160;
            return STATUS_SUCCESS;
        case 15:
            m_ChipModel = kChipModel5161;
            return STATUS_SUCCESS;
        default:
            KLEVRA_TRACE("adapter: unknown chip revision %u", ULONG(revision));
            return STATUS_NOT_SUPPORTED;
    }
}

// ---- Codec sets ----

namespace {

// A factory that makes nothing ran out of memory; the count fails the start.
template <class T>
T *Made(T *Object, ULONG *Missing) {
    if (Object == NULL) ++*Missing;
    return Object;
}

ICodecChip *New1796(IHardwareAccess *a, UCHAR where, BOOLEAN twoWire, ULONG *missing) {
    return Made(CreateCodec1796(a, where, twoWire), missing);
}
ICodecChip *New4362(IHardwareAccess *a, BOOLEAN twoWire, ULONG *missing) {
    return Made(CreateCodec4362(a, 0, twoWire), missing);
}
ICodecChip *New4396Spi(IHardwareAccess *a, UCHAR select, ULONG *missing) {
    return Made(CreateCodec4396Spi(a, select), missing);
}
ICodecChip *NewPinControlled(IHardwareAccess *a, const char (&tag)[5], ULONG *missing) {
    return Made(CreateCodecPinControlled(a, KlevraPoolTag(tag)), missing);
}

// The two-wire 1796 boards' writes after their output codecs start: the third DAC's setup and
// the first one's register 18.
void SetUpThird1796(IHardwareAccess *a) {
    a->WriteTwoWireByte(3, 1, kChipAddress1796Third);
    a->WriteTwoWireByte(5, 1, kChipAddress1796Third);
    a->WriteTwoWireByte(7, 0x10, kChipAddress1796Third);
    a->WriteTwoWireByte(22, 0x10, kChipAddress1796Third);
    a->WriteTwoWireByte(18, 0xD0, kChipAddress1796);
}

}  // namespace

void CAdapterCommon::BindOutputNodes() {
    if (m_MixerControls == NULL) return;
    BindControlNode(m_MixerControls, 20, m_OutputCodecs[0]);
    BindControlNode(m_MixerControls, 21, m_OutputCodecs[0]);
}

void CAdapterCommon::InitialiseOutputCodecs() {
    for (ULONG j = 0; j < m_OutputCodecCount && j < 4; ++j)
        if (m_OutputCodecs[j] != NULL) m_OutputCodecs[j]->Initialise();
}

NTSTATUS CAdapterCommon::CreateCodecs() {
    IHardwareAccess *access = this;
    ULONG missing = 0;
    const BoardDescription &b = m_Board;
    if (b.Variant1796Spi) {
        for (ULONG j = 0; j < m_OutputCodecCount && j < 4; ++j)
            m_OutputCodecs[j] = New1796(access, kSerialSelect[j], FALSE, &missing);
        BindOutputNodes();
        m_InputCodec = NewPinControlled(access, "5381", &missing);
    } else if (b.Variant1796Hdmi) {
        UCHAR straps = 0;
        ReadRegisterByte(kRegGpioData, &straps);
        straps &= kStrapMask;
        if (straps == 0x20) {
            m_OutputCodecCount = 2;
            m_MaxAnalogChannels = 8;
            m_OutputCodecs[0] = New1796(access, kChipAddress1796, TRUE, &missing);
            m_OutputCodecs[1] = New4362(access, TRUE, &missing);
            WriteRegisterByte(kRegDacFormat, 0xDA, 0xF7);
            WriteRegisterByte(kRegChannelPairControl, 0, 0x01);
        } else if (straps != 0) {
            m_OutputCodecCount = 1;
            m_MaxAnalogChannels = 2;
            m_OutputCodecs[0] = New1796(access, kChipAddress1796, TRUE, &missing);
        } else {
            m_OutputCodecCount = 4;
            m_MaxAnalogChannels = 8;
            for (ULONG j = 0; j < 4; ++j)
                m_OutputCodecs[j] = New1796(access, UCHAR(kChipAddress1796 + 2 * j), TRUE, &missing);
        }
        BindOutputNodes();
        m_InputCodec = NewPinControlled(access, "5381", &missing);
        WriteRegisterByte(kRegBoardControl, 0x42, 0x42);
        InitialiseOutputCodecs();
    } else if (b.Variant1796x4362) {
        WriteRegisterByte(kRegDacFormat, 0xDA, 0xF7);
        WriteRegisterByte(kRegRecord1Format, 0xDA, 0xF7);
        WriteRegisterByte(kRegBoardControl, 0x42, 0x42);
        m_OutputCodecs[0] = New1796(access, kChipAddress1796, TRUE, &missing);
        m_OutputCodecs[1] = New4362(access, TRUE, &missing);
        BindOutputNodes();
        m_InputCodec = NewPinControlled(access, "5381", &missing);
        InitialiseOutputCodecs();
        SetUpThird1796(this);
        WriteTwoWireByte(22, 0x10, kChipAddress1796Third);
        WriteRegisterByte(kRegRecord1Format, 1, 0x37);
        WriteTwoWireByte(2, 0x42, kChipAddress1796Third);
    } else if (b.Variant4398) {
        WriteRegisterByte(kRegDacFormat, 0xDA, 0xF7);
        WriteRegisterByte(kRegChannelPairControl, 0, 0x01);
        WriteRegisterByte(kRegBoardControl, 0x42, 0x42);
        for (ULONG j = 0; j < m_OutputCodecCount && j < 4; ++j) {
            if (j == 0)
                m_OutputCodecs[0] = Made(CreateCodec4398(access, kChipAddress4398), &missing);
            else
                m_OutputCodecs[j] = New4362(access, TRUE, &missing);
            if (m_OutputCodecs[j] != NULL) m_OutputCodecs[j]->Initialise();
        }
        m_InputCodec = NewPinControlled(access, "5381", &missing);
    } else if (b.Variant1796Hp) {
        WriteRegisterByte(kRegDacFormat, 0x10, 0x30);
        WriteRegisterByte(kRegBoardControl, 0x42, 0x42);
        UCHAR straps = 0;
        ReadRegisterByte(kRegGpioData, &straps);
        if ((straps & kStrapMask) != 0) {
            m_OutputCodecCount = 1;
            m_OutputCodecs[0] = New1796(access, kChipAddress1796, TRUE, &missing);
        } else {
            m_OutputCodecCount = 4;
            for (ULONG j = 0; j < 4; ++j)
                m_OutputCodecs[j] = New1796(access, UCHAR(kChipAddress1796 + 2 * j), TRUE, &missing);
            for (ULONG i = 29; i <= 31; ++i) m_JackAvailability[i].Available = 1;
        }
        InitialiseOutputCodecs();
        SetUpThird1796(this);
        BindOutputNodes();
        m_InputCodec = NewPinControlled(access, "5381", &missing);
    } else if (b.Variant4245) {
        m_OutputCodecs[0] = Made(CreateCodec4245(access, 0, 0, FALSE), &missing);
        m_InputCodec = Made(CreateCodec4245(access, 0, 0, TRUE), &missing);
        m_OutputCodecs[1] = Made(CreateCodec4396(access, 0), &missing);
        BindOutputNodes();
        WriteRegisterByte(kRegBoardControl, 0x82, 0x82);
        if (m_OutputCodecs[0] != NULL) m_OutputCodecs[0]->Initialise();
        WriteSerialDword(0x9E0621, 0x8F);
    } else if (b.Variant4396x4362) {
        m_OutputCodecs[0] = New4396Spi(access, kSerialSelect[0], &missing);
        for (ULONG j = 1; j < m_OutputCodecCount && j < 4; ++j) m_OutputCodecs[j] = New4362(access, FALSE, &missing);
        WriteRegisterByte(kRegBoardControl, 0x82, 0x82);
        InitialiseOutputCodecs();
        BindOutputNodes();
        m_InputCodec = NewPinControlled(access, "5381", &missing);
    } else if (b.Variant5385) {
        for (ULONG j = 0; j < m_OutputCodecCount && j < 4; ++j)
            m_OutputCodecs[j] = New4396Spi(access, kSerialSelect[j], &missing);
        BindOutputNodes();
        m_InputCodec = NewPinControlled(access, "5385", &missing);
    } else {
        for (ULONG j = 0; j < m_OutputCodecCount && j < 4; ++j)
            m_OutputCodecs[j] = New4396Spi(access, kSerialSelect[j], &missing);
        BindOutputNodes();
        m_InputCodec = Made(CreateCodec8785(access, 0x31), &missing);
    }
    return missing == 0 ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS CAdapterCommon::DetectFrontPanelCodecs() {
    ULONG missing = 0;
    UCHAR presence = 0;
    ReadRegisterByte(kRegAc97Presence, &presence);
    if ((presence & (kAc97Primary | kAc97Secondary)) == 0) {
        WriteRegisterByte(kRegAc97Presence, 0x08, 0x08);
        ReadRegisterByte(kRegAc97Presence, &presence);
    }
    const bool primary = (presence & kAc97Primary) != 0;
    const bool secondary = (presence & kAc97Secondary) != 0;
    auto newAc97 = [this, &missing](UCHAR index) {
        ICodecChip *codec = NULL;
        RunSeamStep(kSeamAc97Codec, [this, index, &codec] {
            // The codec reaches the card through the adapter's own hardware access.
            codec = CreateCodecAc97(this, index, this);
            return codec != NULL ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
        });
        return Made(codec, &missing);
    };
    if (primary) m_Ac97Codecs[0] = newAc97(0);
    if (secondary) m_Ac97Codecs[1] = newAc97(1);
    if (primary && secondary) {
        m_Ac97MixerControls = Made(CreateMixerControls(this, kAc97MixerControlsPoolTag, 0, 15), &missing);
        if (m_Ac97MixerControls != NULL) BindControlNode(m_Ac97MixerControls, 23, m_Ac97Codecs[1]);
    } else if (secondary) {
        WriteRegisterByte(kRegAc97Presence, 0x08, 0x08);
    }
    if (m_MixerControls != NULL) {
        BindControlNode(m_MixerControls, 23, m_Ac97Codecs[0]);
        BindControlNode(m_MixerControls, 10, m_Ac97Codecs[0]);
        BindControlNode(m_MixerControls, 11, m_Ac97Codecs[0]);
        BindControlNode(m_MixerControls, 67, m_Ac97Codecs[1]);
        BindControlNode(m_MixerControls, 64, m_Ac97Codecs[1]);
    }
    return missing == 0 ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}
