// The adapter-common object: creation, interface lookup, the small board queries, hardware
// channel requests, power management and destruction.
#include "adapter_common.h"

#include "adapter_parameters.h"
#include "asio_dma.h"
#include "board_controller_link.h"
#include "card_registers.h"
#include "chip_addresses.h"
#include "core_debug.h"
#include "device_extension.h"
#include "fault_seam.h"
#include "hardware_channel.h"
#include "interrupt_service.h"
#include "klevra_ids.h"
#include "mixer_controls.h"
#include "notify_event_list.h"
#include "settings_store.h"

namespace {

// The shadow is replayed up to here at power-up.
const ULONG kLastRestoredRegister = 216;

const USHORT kFormatTagAsio = 0x777A;
const USHORT kFormatTagEchoCapture = 0x8888;
const ULONG kChannelKindHdmi = 1;
const ULONG kParameterChipModel = 0;
const ULONG kParameterOutputAntiPop = 22;
const ULONG kParameterOutputEnable = 34;
// Bits of "DisableMicBoost".
const ULONG kNoMicBoost = 0x01;
const ULONG kNoFrontMicBoost = 0x02;

bool IsSleepState(ULONG State) {
    return State >= 2 && State <= 4;
}

// The MPU-401 port ignores a command while it still clocks out a byte. A reset written right after
// a frame would be lost and leave the port in UART mode, so it gets the 50 ms a byte gets.
const UCHAR kMpuCannotAccept = 0x40;
const ULONGLONG kMpuReadyLimit = 500000;  // 100-ns units

void WaitForMpuPortReady(ULONGLONG IoBase) {
    PUCHAR status = reinterpret_cast<PUCHAR>(ULONG_PTR(IoBase + kRegMpuStatusCommand));
    const ULONGLONG start = PcGetTimeInterval(0);
    while ((READ_PORT_UCHAR(status) & kMpuCannotAccept) != 0 && PcGetTimeInterval(start) < kMpuReadyLimit) {
    }
}

}  // namespace

NTSTATUS CreateAdapterCommon(PUNKNOWN *Unknown) {
    PAGED_CODE();
    if (Unknown == NULL) return STATUS_INVALID_PARAMETER;
    *Unknown = NULL;
    // Zero-filled by the kernel-streaming allocator.
    CAdapterCommon *adapter = new (NonPagedPool, kAdapterPoolTag) CAdapterCommon(NULL);
    if (adapter == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    *Unknown = PUNKNOWN(static_cast<IAdapterCommon *>(adapter));
    (*Unknown)->AddRef();
    return STATUS_SUCCESS;
}

CAdapterCommon::CAdapterCommon(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter) {
    m_ChipModel = -1;
    m_CodecSetCode = -1;
    m_InterruptState = NULL;
    m_SpdifOutputSelected = 0;
    for (ULONG i = 0; i < 3; ++i) m_AntiPopTimerCookies[i] = -1;
    KeInitializeSpinLock(&m_RegisterLock);
    KeInitializeMutex(&m_ControllerLinkMutex, 0);
    KeInitializeMutex(&m_FlashMutex, 0);
    InitBoardDescription(&m_Board);
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    PAGED_CODE();
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, IID_IAdapterCommon)) {
        *Interface = PVOID(static_cast<IAdapterCommon *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IAdapterPowerManagement)) {
        *Interface = PVOID(static_cast<IAdapterPowerManagement *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IAdapterBoard)) {
        *Interface = PVOID(static_cast<IAdapterBoard *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IAdapterMidiPort)) {
        *Interface = PVOID(static_cast<IAdapterMidiPort *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IAdapterAsioChannel)) {
        *Interface = PVOID(static_cast<IAdapterAsioChannel *>(this));
    } else {
        // IHardwareAccess included: it is handed out directly, never looked up.
        return STATUS_INVALID_PARAMETER;
    }
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

// ---- IAdapterCommon ----

STDMETHODIMP_(PDEVICE_OBJECT) CAdapterCommon::GetDeviceObject() {
    return m_DeviceObject;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::GetClockInfo(ClockInfo *Info) {
    PAGED_CODE();
    if (m_ChipModel == -1) {
        LONG model = -1;
        if (NT_SUCCESS(AccessParameter(kParameterChipModel, &model, NULL))) m_ChipModel = model;
    }
    Info->HardwareId = m_HardwareId;
    Info->ChipModel = m_ChipModel;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::PreDispatchIrp(PDEVICE_OBJECT, PIRP) {
    return STATUS_NOT_IMPLEMENTED;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::OpenHardwareChannel(HardwareChannelRequest *Request, PVOID *Channel) {
    const USHORT tag = Request->Format.wFormatTag;
    ULONG index;
    if (Request->Kind == kChannelKindHdmi) {
        index = m_HdmiMode != 0 ? 4 : 2;
    } else if (Request->Capture) {
        index = tag == kFormatTagAsio ? 6 : 5;
    } else {
        index = (Request->Kind == 4 || tag == kFormatTagAsio) ? 4 : 3;
    }
    PUNKNOWN channel = m_HardwareChannels[index];
    NTSTATUS ntStatus = STATUS_UNSUCCESSFUL;
    if (channel != NULL) {
        ntStatus = OpenHardwareChannelObject(channel, &Request->Format, Request->Capture, Request->Digital,
                                             Request->Parameter);
    }
    if (Request->Capture) {
        m_LastCaptureFormat = Request->Format;
        if (tag == kFormatTagEchoCapture) {
            Request->Format.nSamplesPerSec = 48000;
            Request->Format.wBitsPerSample = 16;
        } else {
            SelectCaptureFormat(this, &Request->Format);
        }
    }
    if (NT_SUCCESS(ntStatus) && Channel != NULL) *Channel = channel;

    if ((Request->Kind == 0 || Request->Kind == 4) && !Request->Capture) {
        if (Request->Digital) {
            m_PlaybackChannelCode = UCHAR(m_HdmiMode == 0);
        } else if (m_JackSelect == 1) {
            m_PlaybackChannelCode = m_FrontJackSwitch == 0 ? 3 : 0;
        } else {
            m_PlaybackChannelCode = 0;
        }
    } else if (Request->Kind == kChannelKindHdmi) {
        if (Request->Capture)
            m_RecordChannelCode = 8;
        else
            m_PlaybackChannelCode = UCHAR(m_HdmiMode == 0);
    }
    return ntStatus;
}

// ---- IAdapterBoard ----

STDMETHODIMP_(NTSTATUS) CAdapterCommon::Reserved1() {
    return STATUS_NOT_IMPLEMENTED;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::GetDigitalDeviceMode(LONG *Mode) {
    *Mode = 2;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::ConnectNodeListeners(ULONG Device) {
    PAGED_CODE();
    if (Device == 0) {
        // Without its channels the device could never stream: its start fails instead.
        const NTSTATUS ntStatus = RunSeamStep(kSeamHardwareChannels, [this] { return CreateHardwareChannels(this); });
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
    }
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(m_DeviceObject);
    IMiniportInternal *miniport = record != NULL ? record->MiniportInternal[kDeviceSlotAnalog] : NULL;
    if (miniport == NULL) return STATUS_SUCCESS;
    return RunSeamStep(kSeamNodeHandlers, [this, miniport] { return RegisterNodeHandlers(this, miniport); });
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::GetCardCapabilities(ULONG Kind, CardCapabilities *Capabilities) {
    PAGED_CODE();
    if (Capabilities == NULL) return STATUS_UNSUCCESSFUL;
    NTSTATUS ntStatus = STATUS_SUCCESS;
    ULONG *f = Capabilities->Field;
    if (Kind == 0) {
        ULONG disableRecording = 0;
        ReadSetting(L"DisableRecording", &disableRecording);
        f[kCardCapDeviceMask] = disableRecording != 0 ? 1 : 3;
        f[1] = 255;
        for (ULONG i = 2; i <= 5; ++i) f[i] = m_ChipModel == kChipModel5159 ? 0x70 : 0xF0;
        if (m_Board.Has(kBoardCapReducedFeatures))
            f[kCardCapFeatureMask] = 0x1F;
        else if (m_Board.Variant4245)
            f[kCardCapFeatureMask] = 0x08;
        else if (m_ChipModel == kChipModel5160 || m_ChipModel == kChipModel5159)
            f[kCardCapFeatureMask] = 0;
        else
            f[kCardCapFeatureMask] = 0x7F;
        f[7] = 0x3FF;
        for (ULONG i = 8; i <= 11; ++i) f[i] = 6;
        if (m_HardwareId.SubsystemVendor == KLEVRA_BOARD_MAKER_VENDOR_ID)
            f[12] = 17;
        else
            f[12] = m_ChipModel != kChipModel5161 ? ULONG(-1) : 0;
        if (m_MixerControls != NULL) {
            BindControlNode(m_MixerControls, 20, NULL);
            BindControlNode(m_MixerControls, 21, NULL);
        }
    } else if (Kind == 1) {
        f[0] = 3;
        f[1] = 255;
    } else {
        ntStatus = STATUS_UNSUCCESSFUL;
    }
    m_Capabilities = *Capabilities;
    return ntStatus;
}

STDMETHODIMP_(BOOL) CAdapterCommon::IsInputAvailable(ULONG Direction, ULONG JackId) {
    PAGED_CODE();
    if (Direction == 1) return JackId == kJackSpdifOut;
    if (Direction != 0) return FALSE;
    // Only the low byte of a Disable value counts.
    auto enabled = [this](PCWSTR Name) {
        ULONG value = 0;
        ReadSetting(Name, &value);
        return (value & 0xFF) == 0;
    };
    const BoardDescription &b = m_Board;
    const bool secondaryAc97 = m_Ac97Codecs[1] != NULL;
    switch (JackId) {
        case kJackLineIn:
            return !b.VariantHdmiIcp && enabled(L"DisableLineIn");
        case kJackAux:
            return enabled(L"DisableAUX");
        case kJackCd:
            return b.Has(kBoardCapCdInput) && enabled(L"DisableCD");
        case kJackMic:
            return enabled(L"DisableMic");
        case kJackVideo:
            return secondaryAc97;
        case kJackStereoMix:
            return enabled(L"DisableStereoMix");
        case kJackSurround:
            return enabled(L"DisableSurround") && m_JackAvailability[29].Available != 0;
        case kJackCenterLfe:
            return enabled(L"DisableCenterLfe") && m_JackAvailability[30].Available != 0;
        case kJackBack:
            return enabled(L"DisableBack") && m_JackAvailability[31].Available != 0 && !b.Variant4245;
        case kJackSpdifOut:
            return enabled(L"DisableSpdifOut");
        case kJackSpdifIn:
            return b.Has(kBoardCapSpdifInput) && enabled(L"DisableSpdifIn");
        case kJackMic2:
            return secondaryAc97 || b.Has(kBoardCapSecondMicInput);
        case kJackAlt:
            return b.Variant1796Spi && enabled(L"DisableALT");
        case kJackFrontMic:
            return b.Variant1796x4362 && enabled(L"DisableFrontMic");
        default:
            return FALSE;
    }
}

STDMETHODIMP_(BOOL) CAdapterCommon::IsOutputAvailable(ULONG Direction, ULONG NodeKind) {
    if (Direction != 0) return FALSE;
    switch (NodeKind) {
        case kControlMicBoost:
            return (m_MicBoostDisable & kNoMicBoost) == 0;
        case kControlFrontMicBoost:
            return (m_MicBoostDisable & kNoFrontMicBoost) == 0;
        case kControlLineInRecord:
        case kControlAuxRecord:
        case kControlMicRecord:
        case kControlCdRecord:
        case kControlVideoRecord:
        case kControlSpdifInMonitor:
        case 15:
        case kControlAltRecord:
        case kControlFrontMicRecord:
            return TRUE;
        case kControlSpdifInSelect:
            return m_Ac97Codecs[1] != NULL || m_AztecCdSpdifIn != 0 || m_Gpio6SpdifIn != 0;
        default:
            return FALSE;
    }
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::GetMixerControl(ULONG Index, ULONG, MixerControlRecord *Record) {
    if (Index > 1) return STATUS_UNSUCCESSFUL;
    PUNKNOWN object = Index == 0 ? m_MixerControls : m_Ac97MixerControls;
    Record->Object = object;
    if (object == NULL) return STATUS_UNSUCCESSFUL;
    ULONG stereo = 0;
    NTSTATUS ntStatus = GetMixerNode(object, &stereo);
    if (NT_SUCCESS(ntStatus)) Record->Stereo = stereo;
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::Reserved2(ULONG, ULONG) {
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::AccessParameter(LONG Index, PVOID Data, PVOID Extra) {
    return AccessAdapterParameter(this, Index, Data, Extra);
}

// ---- IAdapterMidiPort ----

STDMETHODIMP_(NTSTATUS) CAdapterCommon::GetPortAddress(ULONG Kind, ULONG *Address) {
    if (Kind != 2) return STATUS_UNSUCCESSFUL;
    *Address = ULONG(m_IoBase + kRegMpuData);
    return STATUS_SUCCESS;
}

// ---- IAdapterAsioChannel ----

STDMETHODIMP_(NTSTATUS) CAdapterCommon::GetAsioCaps(CardCapabilities *Capabilities) {
    if (Capabilities == NULL) return STATUS_UNSUCCESSFUL;
    *Capabilities = m_Capabilities;
    for (ULONG i = 8; i <= 11; ++i)
        if (Capabilities->Field[i] != 0) Capabilities->Field[i] = (Capabilities->Field[i] & ~4u) | 8u;
    for (ULONG i = 2; i <= 5; ++i) Capabilities->Field[i] = 1776;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::OpenAsioChannel(HardwareChannelRequest *Request, PVOID *Channel) {
    PAGED_CODE();
    if (Channel == NULL) return STATUS_INVALID_PARAMETER;
    *Channel = NULL;
    Request->Format.wFormatTag = kFormatTagAsio;
    PVOID hardware = NULL;
    NTSTATUS ntStatus = OpenHardwareChannel(Request, &hardware);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    return PrepareAsioChannel(this, static_cast<PUNKNOWN>(hardware), Request, Channel);
}

// ---- Power ----

STDMETHODIMP_(NTSTATUS) CAdapterCommon::QueryPowerChangeState(POWER_STATE NewStateQuery) {
    const ULONG state = ULONG(NewStateQuery.DeviceState);
    return state >= 1 && state <= 4 ? STATUS_SUCCESS : STATUS_NOT_IMPLEMENTED;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::QueryDeviceCapabilities(PDEVICE_CAPABILITIES) {
    return STATUS_SUCCESS;
}

void CAdapterCommon::SendControllerCommand(UCHAR Last) {
    const UCHAR command[4] = {3, 0x74, 1, Last};
    SendFramedControllerCommand(this, command);
}

STDMETHODIMP_(void) CAdapterCommon::PowerChangeState(POWER_STATE NewState) {
    PAGED_CODE();
    const ULONG state = ULONG(NewState.DeviceState);
    if (state == m_PowerState || state < 1 || state > 4) return;
    const BoardDescription &b = m_Board;

    if (IsSleepState(state)) {
        m_PowerState = state;
        WriteRegisterByte(kRegOutputControl, 0x0F, 0x0F);
        for (ULONG j = 0; j < 4; ++j)
            if (m_OutputCodecs[j] != NULL) m_OutputCodecs[j]->SetPowerState(state);
        if (m_GpioAntiPopMask != 0) {
            if (b.Has(kBoardCapSecondDacPowerDown)) WriteTwoWireByte(1, 0x81, kChipAddress4362);
            WriteRegisterWord(kRegGpioData, 0, m_GpioAntiPopMask);
        }
        if (b.Has(kBoardCapBoardController)) {
            if (m_ControllerLinkEnabled) {
                SendControllerCommand(0);
                WaitForMpuPortReady(m_IoBase);
            }
            WriteRegisterByte(kRegMpuStatusCommand, 0xFF, 0xFF);
        }
        if (b.Variant4245) m_SerialCodecPath = 0;
        ExSetTimerResolution(0, FALSE);
        m_TimerResolutionHeld = FALSE;
        if (m_InterruptSync != NULL) m_InterruptSync->Disconnect();
        return;
    }

    m_PowerState = 1;
    if (b.JackState) UpdateJackState(this);
    if (b.Variant4398) {
        WriteRegisterByte(kRegDacFormat, 0xDA, 0xF7);
        WriteRegisterByte(kRegBoardControl, 0x42, 0x42);
    } else if (b.Variant1796Hp) {
        WriteRegisterByte(kRegDacFormat, 0x10, 0x30);
        WriteRegisterByte(kRegBoardControl, 0x42, 0x42);
    } else if (b.Variant1796x4362) {
        WriteRegisterByte(kRegDacFormat, 0xDA, 0xF7);
        WriteRegisterByte(kRegRecord1Format, 0xDA, 0xF7);
        WriteRegisterByte(kRegBoardControl, 0x42, 0x42);
    } else if (b.Variant4245) {
        WriteRegisterByte(kRegBoardControl, 0x82, 0x82);
    }
    for (ULONG j = 0; j < 4; ++j)
        if (m_OutputCodecs[j] != NULL) m_OutputCodecs[j]->SetPowerState(1);

    // The registers come back from the shadow, except the link start registers (two-wire 0x90,
    // serial 0x98), the MPU-401 ports and the block 0xB0-0xBF.
    for (ULONG offset = 0; offset <= kLastRestoredRegister; ++offset) {
        if (offset == kRegTwoWireAddress || offset == kRegSerialControl) continue;
        if (offset >= kRegMpuData && offset <= 0xA3) continue;
        if (offset >= 0xB0 && offset <= 0xBF) continue;
        WriteRegisterByte(UCHAR(offset), m_RegisterShadow[offset], 0xFF);
    }
    if (m_InputCodec != NULL) m_InputCodec->RestoreRegisters();
    for (ULONG i = 0; i < 2; ++i)
        if (m_Ac97Codecs[i] != NULL) m_Ac97Codecs[i]->RestoreRegisters();
    for (ULONG j = 0; j < 4; ++j)
        if (m_OutputCodecs[j] != NULL) m_OutputCodecs[j]->RestoreRegisters();
    WriteRegisterByte(kRegOutputControl, 0, 0x0F);

    if (b.VariantHdmiIcp) {
        WriteTwoWireByte(26, 0, kChipAddressFrontEnd);
        WriteTwoWireByte(42, m_LinkRestoreValue, kChipAddressFrontEnd);
    } else if (b.Has(kBoardCapClockGenerator)) {
        if (b.Variant1796x4362) WriteRegisterByte(kRegDacFormat, 0x10, 0x30);
        WriteTwoWireByte(3, 1, 0x9C);
        WriteTwoWireByte(5, 1, 0x9C);
        WriteTwoWireByte(7, 0x10, 0x9C);
        WriteTwoWireByte(22, 0x10, 0x9C);
        WriteTwoWireByte(18, 0xD0, kChipAddress1796);
        AccessParameter(kParameterOutputEnable, NULL, NULL);
        if (b.Variant1796x4362) {
            WriteTwoWireByte(22, 0x10, 0x9C);
            WriteRegisterByte(kRegRecord1Format, 1, 0x37);
            WriteTwoWireByte(2, 0x42, 0x9C);
        }
    } else if (b.VariantGpioRelay) {
        WriteSerialWord(0x2E00, 0x11);
        if (m_JackSelect == 1) WriteSerialWord(0x1A00, 0x11);
        WriteSerialWord(USHORT(0x2A00 | m_LinkRestoreValue), 0x11);
    } else if (b.Variant4245) {
        WriteSerialDword(0x9E0621, 0x8F);
        DelayMicroseconds(10);
        WriteRegisterByte(kRegSerialData3, 0x9E, 0xFF);
        WriteRegisterByte(kRegSerialData2, 9, 0xFF);
        WriteRegisterByte(kRegSerialData, UCHAR(0x18 | m_LinkRestoreValue), 0xFF);
        WriteRegisterByte(kRegSerialControl, 0x8F, 0xFF);
        DelayMicroseconds(10);
        LONG micBoost = 0;
        if (m_MixerControls != NULL) micBoost = GetControlNodeValue(m_MixerControls, 10);
        if (m_InputCodec != NULL) {
            if ((m_LinkRestoreValue != 0 && m_LinkRestoreValue != 2) || micBoost != 0) {
                m_InputCodec->SetGain(0);
            } else {
                m_InputCodec->SetGain(-12);
                AccessParameter(kParameterOutputEnable, NULL, NULL);
            }
        }
    }
    if (m_GpioAntiPopMask != 0) AccessParameter(kParameterOutputAntiPop, NULL, NULL);
    ExSetTimerResolution(20000, TRUE);
    m_TimerResolutionHeld = TRUE;
    if (m_InterruptSync != NULL) m_InterruptSync->Connect();
    if (b.Has(kBoardCapBoardController)) {
        StartControllerLink(this, m_IoBase);
        if (m_ControllerLinkEnabled) SendControllerCommand(1);
    }
}

// ---- Destruction ----

CAdapterCommon::~CAdapterCommon() {
    PAGED_CODE();
    // A device removed after a sleep and wake would otherwise keep the system timer at 2 ms.
    if (m_TimerResolutionHeld) ExSetTimerResolution(0, FALSE);
    // Without an I/O window (Init failed before it) there is no hardware to quiet.
    const bool hardware = m_IoBase != 0;
    if (hardware && m_ControllerLinkEnabled) SendControllerCommand(0);
    if (hardware) WriteRegisterWord(kRegIrqMask, 0, 0xFFFF);
    if (m_InterruptSync != NULL) {
        m_InterruptSync->Disconnect();
        m_InterruptSync->Release();
        m_InterruptSync = NULL;
    }
    // Every queued DPC goes, the controller and jack-sense ones included.
    RemoveInterruptDpcs(this);
    if (hardware) {
        if (m_Board.Variant4398) WriteRegisterByte(kRegBoardControl, 0, 0x02);
        if (m_Board.Has(kBoardCapSecondDacPowerDown)) WriteTwoWireByte(1, 0x81, kChipAddress4362);
        if (m_GpioAntiPopMask != 0) WriteRegisterWord(kRegGpioData, 0, m_GpioAntiPopMask);
    }
    for (ULONG i = 0; i < kHardwareChannelCount; ++i) {
        if (m_HardwareChannels[i] != NULL) m_HardwareChannels[i]->Release();
        m_HardwareChannels[i] = NULL;
    }
    for (ULONG i = 0; i < 3; ++i) {
        if (m_PropertyHandlers[i] != NULL) m_PropertyHandlers[i]->Release();
        m_PropertyHandlers[i] = NULL;
    }
    for (ULONG j = 0; j < 4; ++j) {
        if (m_OutputCodecs[j] != NULL) m_OutputCodecs[j]->Release();
        m_OutputCodecs[j] = NULL;
    }
    if (m_InputCodec != NULL) m_InputCodec->Release();
    m_InputCodec = NULL;
    for (ULONG i = 0; i < 2; ++i) {
        if (m_Ac97Codecs[i] != NULL) m_Ac97Codecs[i]->Release();
        m_Ac97Codecs[i] = NULL;
    }
    if (m_MixerControls != NULL) m_MixerControls->Release();
    m_MixerControls = NULL;
    if (m_Ac97MixerControls != NULL) m_Ac97MixerControls->Release();
    m_Ac97MixerControls = NULL;
    if (m_PeriodicTimer != NULL) {
        for (ULONG i = 0; i < 3; ++i) {
            if (m_AntiPopTimerCookies[i] != -1) UnregisterAntiPopCallback(this, m_AntiPopTimerCookies[i]);
            m_AntiPopTimerCookies[i] = -1;
        }
        // A callback that is already running finishes within this.
        LARGE_INTEGER wait;
        wait.QuadPart = -200LL * 10000;
        KeDelayExecutionThread(KernelMode, FALSE, &wait);
        if (m_ControllerLinkEnabled && hardware) WriteRegisterByte(kRegMpuStatusCommand, 0xFF, 0xFF);
        m_PeriodicTimer->Release();
        m_PeriodicTimer = NULL;
    }
}

void CAdapterCommon::ReleaseHardwareChannels() {
    KeWaitForSingleObject(&m_DeviceMutex, Executive, KernelMode, FALSE, NULL);
    for (ULONG i = 0; i < kHardwareChannelCount; ++i) {
        if (m_HardwareChannels[i] != NULL) m_HardwareChannels[i]->Release();
        m_HardwareChannels[i] = NULL;
    }
    KeReleaseMutex(&m_DeviceMutex, FALSE);
}

ULONGLONG CAdapterCommon::AntiPopDelay(AntiPopTimer Which) const {
    switch (Which) {
        case kAntiPopOutput:
            return m_OutputAntiPopDelay;
        case kAntiPopSpeaker:
            return m_SpeakerAntiPopDelay;
        default:
            return m_RecordAntiPopDelay;
    }
}

BOOLEAN CAdapterCommon::SignalDeviceEvent(ULONG Kind) {
    if (m_EventList == NULL) return FALSE;
    m_EventList->SignalEvents(kEventGroupDevice, Kind);
    return TRUE;
}

void CAdapterCommon::ReadControllerMessage(ControllerMessage *Message, BOOLEAN Clear) {
    *Message = m_ControllerMessage;
    if (Clear) RtlZeroMemory(&m_ControllerMessage, sizeof(m_ControllerMessage));
}
