// Init: the board description from the PCI subsystem id, the registry's overrides, the I/O port
// and the interrupt, and the codec and mixer-control objects the board carries.
#include "adapter_common.h"

#include "adapter_components.h"
#include "card_registers.h"
#include "core_debug.h"
#include "device_extension.h"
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
    L"DisableLineIn", L"DisableAUX",      L"DisableCD",         L"DisableMic",
    L"DisablePCBeep", L"DisableVideo",    L"DisableStereoMix",  L"DisableMonoMix",
    L"DisablePhone",  L"DisableSurround", L"DisableCenterLfe",  L"DisableBack",
    L"DisableSpdifOut", L"DisableSpdifIn", L"DisableMic2",      L"DisableAlt",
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
    AccessSettingsBinary(deviceObject, SettingsRead, Value, sizeof(*Value), Name);
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::Init(PRESOURCELIST ResourceList, PDEVICE_OBJECT DeviceObject,
                                             HardwareIdRecord *HardwareId) {
    PAGED_CODE();
    deviceObject = DeviceObject;
    powerState = 1;
    hardwareId = *HardwareId;
    chipModel = -1;
    for (ULONG i = 0; i < kJackAvailabilityCount; ++i) {
        jackAvailability[i].available = (i >= 29 && i <= 31) ? 1 : 0;
        jackAvailability[i].name = (i >= kFirstNamedJack && i < kFirstNamedJack + 16) ? kJackNames[i - kFirstNamedJack] : NULL;
    }
    for (ULONG i = 0; i < 3; ++i) antiPopTimerCookies[i] = -1;
    outputCodecCount = 4;
    echoCancelFlag = 0;
    recordSilence = 0;
    gpioAntiPopMask = 0;
    outputAntiPopDelay = 300ULL * kMsTo100ns;
    outputEnableBits = 0;

    ReadBoardSettings();
    ReadLinkSettings();
    osLevel = GetOsVersionLevel();

    PCM_PARTIAL_RESOURCE_DESCRIPTOR port =
        ResourceList != NULL ? ResourceList->FindTranslatedEntry(CmResourceTypePort, 0) : NULL;
    if (port == NULL) {
        KLEVRA_TRACE("adapter: no I/O port resource");
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ioBase = ULONGLONG(port->u.Port.Start.QuadPart);
    KeInitializeMutex(&deviceMutex, 0);

    NTSTATUS ntStatus = PcNewInterruptSync(&interruptSync, NULL, ResourceList, 0, InterruptSyncModeNormal);
    if (!NT_SUCCESS(ntStatus)) {
        interruptSync = NULL;
        return ntStatus;
    }
    if (g_AdapterComponents.InterruptService != NULL) {
        ntStatus = interruptSync->RegisterServiceRoutine(g_AdapterComponents.InterruptService, this, FALSE);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
    } else {
        KLEVRA_TRACE("adapter: interrupt service not built in; the interrupt serves nothing");
    }
    interruptSync->Connect();
    if (g_AdapterComponents.InitializeDpcs != NULL) g_AdapterComponents.InitializeDpcs(this);

    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    if (record != NULL) {
        if (record->timer != NULL)
            record->timer->QueryInterface(kPeriodicTimerInterface, reinterpret_cast<PVOID *>(&periodicTimer));
        eventList = record->eventList;
    }

    for (ULONG i = 0; i < 6; ++i) channelInterruptTable[i] = kChannelInterrupts[i];
    channelInterruptCount = 6;

    if (g_AdapterComponents.CreateMixerControls != NULL)
        mixerControls = g_AdapterComponents.CreateMixerControls(this, kMixerControlsPoolTag, 0, 15);
    CreateCodecs();
    DetectFrontPanelCodecs();
    ReadInputSettings();
    if (flashProgramming) WriteRegisterByte(kRegGpioDirection, 0xC0, 0xC0);
    if (g_AdapterComponents.StartHardware != NULL) g_AdapterComponents.StartHardware(this);

    const BoardDescription &b = board;
    if (b.Has(BoardCapRecordEngine2Default)) {
        defaultRecordChannelCode = 6;
    } else {
        UCHAR config = 0;
        ReadRegisterByte(kRegOutputConfig, &config);
        defaultRecordChannelCode = config == 6 ? 6 : 4;
    }

    ntStatus = ReadChipModel();
    if (!NT_SUCCESS(ntStatus)) return ntStatus;

    playbackChannelCode = 0;
    jackSelect = 0;
    for (ULONG i = 0; i < 6; ++i) interruptCounters[i] = 0;
    SetFormat(&spdifInFormat, 2, 96000, 32);
    SetFormat(&adcFormat, 2, 96000, 16);

    UCHAR value = 0;
    ULONG bit;
    if (b.Has(BoardCapJackSenseOnGpioInputs)) {
        ReadRegisterByte(kRegGpioInputs, &value);
        bit = value & 0x01;
    } else {
        ReadRegisterByte(kRegGpioData, &value);
        bit = (value >> 5) & 0x01;
    }
    jackSenseBit = b.jackSense ? bit : 0;

    if (hdmiSupport) {
        ReadRegisterByte(kRegGpioInputs, &value);
        hdmiPresent = 1;
    } else {
        hdmiPresent = 0;
        hdmiMode = 0;
    }

    if (b.VariantHdmiIcp) {
        WriteRegisterByte(kRegBoardControl, 0x40, 0x40);
        WriteTwoWireByte(0x1A, 0, 0x34);
        defaultRecordChannelCode = 4;
    }
    if (b.VariantGpioRelay) {
        WriteSerialWord(0x1A00, 0x11);
        defaultRecordChannelCode = 4;
    }
    if (controllerLinkEnabled) {
        if (g_AdapterComponents.StartControllerLink != NULL &&
            NT_SUCCESS(g_AdapterComponents.StartControllerLink(this, ioBase))) {
            controllerLinkStarted = 1;
            SendControllerCommand(1);
        } else {
            KLEVRA_TRACE("adapter: board controller link not built in");
        }
    }
    return STATUS_SUCCESS;
}

// "Settings" read before the board table, then the table.
void CAdapterCommon::ReadBoardSettings() {
    ULONG value = 0;
    ReadSetting(L"HDMISupport", &value);
    board.hdmiSupport = UCHAR(value);
    ReadSetting(L"HpImpedanceModeRear", &hpImpedanceModeRear);
    ReadSetting(L"HpImpedanceModeFront", &hpImpedanceModeFront);
    ULONG speaker = 0;
    ReadSetting(L"SpeakerConfig", &speaker);
    speakerConfig = LONG(speaker);
    ReadSetting(L"DisableMicBoost", &micBoostDisable);
    ReadSetting(L"SpeakerChangeMute", &speakerChangeMute);
    codecSetCode = -1;

    ApplyBoardTable(hardwareId.subsystemVendor, hardwareId.subsystemDevice, &board);
    codecSetCode = board.codecSetCode;
    outputCodecCount = board.outputCodecCount;
    hdmiSupport = board.hdmiSupport;
    frontJackSwitch = board.frontJackSwitch;
    maxAnalogChannels = board.maxAnalogChannels;
    outputAntiPopDelay = ULONGLONG(board.outputAntiPopDelayMs) * kMsTo100ns;
    if (board.clearReceiveState) controllerReceiveCount = 0;
    if (board.clearBackJacks)
        for (ULONG i = 29; i <= 31; ++i) jackAvailability[i].available = 0;
}

// Anti-pop, controller-link and flash settings, defaulting to the board's.
void CAdapterCommon::ReadLinkSettings() {
    ULONG mask = board.gpioAntiPopMask;
    ReadSetting(L"GpioAntipop", &mask);
    gpioAntiPopMask = USHORT(mask);
    if (gpioAntiPopMask != 0) {
        ULONG delay = board.outputAntiPopDelayMs;
        ReadSetting(L"AntiPopDelayInterval", &delay);
        outputAntiPopDelay = ULONGLONG(delay) * kMsTo100ns;
    }
    ULONG speakerDelay = board.speakerAntiPopDelayMs;
    ReadSetting(L"SpkAntiPopDelayInterval", &speakerDelay);
    speakerAntiPopDelay = ULONGLONG(speakerDelay) * kMsTo100ns;
    ULONG silence = board.recordSilence;
    ReadSetting(L"RecSilenceForAntipop", &silence);
    recordSilence = UCHAR(silence);
    if (recordSilence != 0) {
        ULONG recordDelay = board.recordDelayMs;
        ReadSetting(L"RecAntiPopDelayInterval", &recordDelay);
        recordAntiPopDelay = ULONGLONG(recordDelay) * kMsTo100ns;
    }
    ULONG link = board.controllerLink;
    ReadSetting(L"EnableUartPort", &link);
    controllerLinkEnabled = link;
    ULONG flash = board.flashProgramming;
    ReadSetting(L"EnableFlashICP", &flash);
    flashProgramming = flash;
    if (flashProgramming != 0) {
        maxRomSize = 0x4000;
        icpClockPeriod = 200;
        icpClockPeriod2 = 100;
        ReadSetting(L"MaxRomSize", &maxRomSize);
        ReadSetting(L"IcpClockPeriod", &icpClockPeriod);
        ReadSetting(L"IcpClockPeriod2", &icpClockPeriod2);
    }
}

// S/PDIF, ADC, front-panel and HDMI settings.
void CAdapterCommon::ReadInputSettings() {
    ULONG value;
    value = 0;
    ReadSetting(L"AztecCDSpdifIn", &value);
    aztecCdSpdifIn = UCHAR(value);
    value = 0;
    ReadSetting(L"Gpio6SpdifIn", &value);
    gpio6SpdifIn = UCHAR(value);
    value = 1;
    ReadSetting(L"HwSpdifInMonitor", &value);
    hwSpdifInMonitor = UCHAR(value);
    value = 0;
    ReadSetting(L"ManualSetSpdifinFormat", &value);
    manualSpdifInFormat = UCHAR(value);
    value = 0;
    ReadSetting(L"ConvMiniport", &value);
    convMiniport = UCHAR(value);
    value = 0x0808;
    ReadSetting(L"MicinHardwareGain", &value);
    micHardwareGain = USHORT(value);
    value = 0;
    ReadSetting(L"FrontPanelType", &value);
    frontPanelType = UCHAR(value);
    value = 1;
    ReadSetting(L"SpdifSwitchAssociate", &value);
    spdifSwitchAssociate = value & 0xFF;
    if (hdmiSupport) {
        ULONG mode = 0;
        ReadSetting(L"HDMIMode", &mode);
        hdmiMode = mode;
    }
    value = 1;
    ReadSetting(L"AdcFormatOnDemand", &value);
    adcFormatOnDemand[0] = UCHAR(value & 1);
    adcFormatOnDemand[1] = UCHAR((value >> 1) & 1);
    value = 0;
    ReadSetting(L"Dump_BM5161", &value);
    dumpSwitch = UCHAR(value);
}

NTSTATUS CAdapterCommon::ReadChipModel() {
    UCHAR revision = 0;
    ReadRegisterByte(kRegChipRevision, &revision);
    const BoardDescription &b = board;
    switch (revision) {
    case 12: chipModel = kChipModel5159; return STATUS_SUCCESS;
    case 14:
        chipModel = b.Has(BoardCapRevision14Is5161) ? kChipModel5161 : kChipModel5160;
        return STATUS_SUCCESS;
    case 15: chipModel = kChipModel5161; return STATUS_SUCCESS;
    default:
        KLEVRA_TRACE("adapter: unknown chip revision %u", ULONG(revision));
        return STATUS_NOT_SUPPORTED;
    }
}

// ---- Codec sets ----

namespace {

ICodecChip *New1796(IHardwareAccess *a, UCHAR where, BOOLEAN twoWire) {
    return g_AdapterComponents.CreateCodec1796 != NULL ? g_AdapterComponents.CreateCodec1796(a, where, twoWire) : NULL;
}
ICodecChip *New4362(IHardwareAccess *a, BOOLEAN twoWire) {
    return g_AdapterComponents.CreateCodec4362 != NULL ? g_AdapterComponents.CreateCodec4362(a, 0, twoWire) : NULL;
}
ICodecChip *New4396Spi(IHardwareAccess *a, UCHAR select) {
    return g_AdapterComponents.CreateCodec4396Spi != NULL ? g_AdapterComponents.CreateCodec4396Spi(a, select) : NULL;
}
ICodecChip *NewPinControlled(IHardwareAccess *a, const char (&tag)[5]) {
    return g_AdapterComponents.CreateCodecPinControlled != NULL
               ? g_AdapterComponents.CreateCodecPinControlled(a, KlevraPoolTag(tag))
               : NULL;
}

}  // namespace

void CAdapterCommon::BindOutputNodes() {
    if (mixerControls == NULL || g_AdapterComponents.BindControlNode == NULL) return;
    g_AdapterComponents.BindControlNode(mixerControls, 20, outputCodecs[0]);
    g_AdapterComponents.BindControlNode(mixerControls, 21, outputCodecs[0]);
}

void CAdapterCommon::InitialiseOutputCodecs() {
    for (ULONG j = 0; j < outputCodecCount && j < 4; ++j)
        if (outputCodecs[j] != NULL) outputCodecs[j]->Initialise();
}

void CAdapterCommon::CreateCodecs() {
    IHardwareAccess *access = this;
    const BoardDescription &b = board;
    if (b.Variant1796Spi) {
        for (ULONG j = 0; j < outputCodecCount && j < 4; ++j) outputCodecs[j] = New1796(access, kSerialSelect[j], FALSE);
        BindOutputNodes();
        inputCodec = NewPinControlled(access, "5381");
    } else if (b.Variant1796Hdmi) {
        UCHAR straps = 0;
        ReadRegisterByte(kRegGpioData, &straps);
        straps &= kStrapMask;
        if (straps == 0x20) {
            outputCodecCount = 2;
            maxAnalogChannels = 8;
            outputCodecs[0] = New1796(access, 0x98, TRUE);
            outputCodecs[1] = New4362(access, TRUE);
            WriteRegisterByte(kRegDacFormat, 0xDA, 0xF7);
            WriteRegisterByte(kRegChannelPairControl, 0, 0x01);
        } else if (straps != 0) {
            outputCodecCount = 1;
            maxAnalogChannels = 2;
            outputCodecs[0] = New1796(access, 0x98, TRUE);
        } else {
            outputCodecCount = 4;
            maxAnalogChannels = 8;
            for (ULONG j = 0; j < 4; ++j) outputCodecs[j] = New1796(access, UCHAR(0x98 + 2 * j), TRUE);
        }
        BindOutputNodes();
        inputCodec = NewPinControlled(access, "5381");
        WriteRegisterByte(kRegBoardControl, 0x42, 0x42);
        InitialiseOutputCodecs();
    } else if (b.Variant1796x4362) {
        WriteRegisterByte(kRegDacFormat, 0xDA, 0xF7);
        WriteRegisterByte(kRegRecord1Format, 0xDA, 0xF7);
        WriteRegisterByte(kRegBoardControl, 0x42, 0x42);
        outputCodecs[0] = New1796(access, 0x98, TRUE);
        outputCodecs[1] = New4362(access, TRUE);
        BindOutputNodes();
        inputCodec = NewPinControlled(access, "5381");
        InitialiseOutputCodecs();
        WriteTwoWireByte(3, 1, 0x9C);
        WriteTwoWireByte(5, 1, 0x9C);
        WriteTwoWireByte(7, 0x10, 0x9C);
        WriteTwoWireByte(22, 0x10, 0x9C);
        WriteTwoWireByte(18, 0xD0, 0x98);
        WriteTwoWireByte(22, 0x10, 0x9C);
        WriteRegisterByte(kRegRecord1Format, 1, 0x37);
        WriteTwoWireByte(2, 0x42, 0x9C);
    } else if (b.Variant4398) {
        WriteRegisterByte(kRegDacFormat, 0xDA, 0xF7);
        WriteRegisterByte(kRegChannelPairControl, 0, 0x01);
        WriteRegisterByte(kRegBoardControl, 0x42, 0x42);
        for (ULONG j = 0; j < outputCodecCount && j < 4; ++j) {
            if (j == 0)
                outputCodecs[0] = g_AdapterComponents.CreateCodec4398 != NULL
                                      ? g_AdapterComponents.CreateCodec4398(access, 0x9E)
                                      : NULL;
            else
                outputCodecs[j] = New4362(access, TRUE);
            if (outputCodecs[j] != NULL) outputCodecs[j]->Initialise();
        }
        inputCodec = NewPinControlled(access, "5381");
    } else if (b.Variant1796Hp) {
        WriteRegisterByte(kRegDacFormat, 0x10, 0x30);
        WriteRegisterByte(kRegBoardControl, 0x42, 0x42);
        UCHAR straps = 0;
        ReadRegisterByte(kRegGpioData, &straps);
        if ((straps & kStrapMask) != 0) {
            outputCodecCount = 1;
            outputCodecs[0] = New1796(access, 0x98, TRUE);
        } else {
            outputCodecCount = 4;
            for (ULONG j = 0; j < 4; ++j) outputCodecs[j] = New1796(access, UCHAR(0x98 + 2 * j), TRUE);
            for (ULONG i = 29; i <= 31; ++i) jackAvailability[i].available = 1;
        }
        InitialiseOutputCodecs();
        WriteTwoWireByte(3, 1, 0x9C);
        WriteTwoWireByte(5, 1, 0x9C);
        WriteTwoWireByte(7, 0x10, 0x9C);
        WriteTwoWireByte(22, 0x10, 0x9C);
        WriteTwoWireByte(18, 0xD0, 0x98);
        BindOutputNodes();
        inputCodec = NewPinControlled(access, "5381");
    } else if (b.Variant4245) {
        if (g_AdapterComponents.CreateCodec4245 != NULL) {
            outputCodecs[0] = g_AdapterComponents.CreateCodec4245(access, 0, 0, FALSE);
            inputCodec = g_AdapterComponents.CreateCodec4245(access, 0, 0, TRUE);
        }
        if (g_AdapterComponents.CreateCodec4396 != NULL) outputCodecs[1] = g_AdapterComponents.CreateCodec4396(access, 0);
        BindOutputNodes();
        WriteRegisterByte(kRegBoardControl, 0x82, 0x82);
        if (outputCodecs[0] != NULL) outputCodecs[0]->Initialise();
        WriteSerialDword(0x9E0621, 0x8F);
    } else if (b.Variant4396x4362) {
        outputCodecs[0] = New4396Spi(access, kSerialSelect[0]);
        for (ULONG j = 1; j < outputCodecCount && j < 4; ++j) outputCodecs[j] = New4362(access, FALSE);
        WriteRegisterByte(kRegBoardControl, 0x82, 0x82);
        InitialiseOutputCodecs();
        BindOutputNodes();
        inputCodec = NewPinControlled(access, "5381");
    } else if (b.Variant5385) {
        for (ULONG j = 0; j < outputCodecCount && j < 4; ++j) outputCodecs[j] = New4396Spi(access, kSerialSelect[j]);
        BindOutputNodes();
        inputCodec = NewPinControlled(access, "5385");
    } else {
        for (ULONG j = 0; j < outputCodecCount && j < 4; ++j) outputCodecs[j] = New4396Spi(access, kSerialSelect[j]);
        BindOutputNodes();
        if (g_AdapterComponents.CreateCodec8785 != NULL) inputCodec = g_AdapterComponents.CreateCodec8785(access, 0x31);
    }
    if (g_AdapterComponents.CreateCodec1796 == NULL)
        KLEVRA_TRACE("adapter: codec objects not built in; the board's converters stay unprogrammed");
}

void CAdapterCommon::DetectFrontPanelCodecs() {
    UCHAR presence = 0;
    ReadRegisterByte(kRegAc97Presence, &presence);
    if ((presence & (kAc97Primary | kAc97Secondary)) == 0) {
        WriteRegisterByte(kRegAc97Presence, 0x08, 0x08);
        ReadRegisterByte(kRegAc97Presence, &presence);
    }
    const bool primary = (presence & kAc97Primary) != 0;
    const bool secondary = (presence & kAc97Secondary) != 0;
    auto newAc97 = [this](UCHAR index) {
        return g_AdapterComponents.CreateCodecAc97 != NULL ? g_AdapterComponents.CreateCodecAc97(this, index) : NULL;
    };
    if (primary) ac97Codecs[0] = newAc97(0);
    if (secondary) ac97Codecs[1] = newAc97(1);
    if (primary && secondary) {
        if (g_AdapterComponents.CreateMixerControls != NULL)
            ac97MixerControls = g_AdapterComponents.CreateMixerControls(this, kAc97MixerControlsPoolTag, 0, 15);
        if (ac97MixerControls != NULL && g_AdapterComponents.BindControlNode != NULL)
            g_AdapterComponents.BindControlNode(ac97MixerControls, 23, ac97Codecs[1]);
    } else if (secondary) {
        WriteRegisterByte(kRegAc97Presence, 0x08, 0x08);
    }
    if (mixerControls != NULL && g_AdapterComponents.BindControlNode != NULL) {
        g_AdapterComponents.BindControlNode(mixerControls, 23, ac97Codecs[0]);
        g_AdapterComponents.BindControlNode(mixerControls, 10, ac97Codecs[0]);
        g_AdapterComponents.BindControlNode(mixerControls, 11, ac97Codecs[0]);
        g_AdapterComponents.BindControlNode(mixerControls, 67, ac97Codecs[1]);
        g_AdapterComponents.BindControlNode(mixerControls, 64, ac97Codecs[1]);
    }
}
