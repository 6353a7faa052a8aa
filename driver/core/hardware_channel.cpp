// The adapter's side of the hardware channels: creating the seven channels, opening one for a
// request, the output enable bits, and choosing the hardware capture format by record source.
#include "hardware_channel.h"
#include "control_nodes.h"

#include <string.h>

#include "adapter_common.h"
#include "asio_dma.h"
#include "board_controller_link.h"
#include "card_registers.h"
#include "core_debug.h"
#include "device_extension.h"
#include "hardware_channel_objects.h"
#include "mixer_controls.h"

STDMETHODIMP_(NTSTATUS) CHardwareChannelBase::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, IID_IHardwareChannel)) {
        *Interface = PVOID(static_cast<IHardwareChannel *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IDmaChannel)) {
        *Interface = PVOID(static_cast<IDmaChannel *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IDmaChannelPrivate)) {
        // Only a channel open for an ASIO stream has the object behind this interface.
        PUNKNOWN asioDma = AsioDmaObject();
        if (asioDma == NULL) return STATUS_INVALID_PARAMETER;
        return asioDma->QueryInterface(InterfaceId, Interface);
    } else {
        return CSoftDmaChannel::NonDelegatingQueryInterface(InterfaceId, Interface);
    }
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

PPORTWAVECYCLIC CHardwareChannelBase::AnalogWavePort() {
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(m_Adapter->GetDeviceObject());
    return record != NULL ? record->WavePort[kDeviceSlotAnalog] : NULL;
}

HardwareChannelServices g_HardwareChannelServices = {CreateAsioDma5161, SendChannelFormatCommand};

namespace {

CBusMasterChannel *BusMasterAt(CAdapterCommon *Adapter, ULONG Slot) {
    PUNKNOWN channel = Adapter->HardwareChannel(Slot);
    if (channel == NULL) return NULL;
    return static_cast<CBusMasterChannel *>(static_cast<IHardwareChannel *>(channel));
}

LONG ControlNodeValue(CAdapterCommon *Adapter, ULONG Node) {
    if (Adapter->MixerControls() == NULL) return 0;
    return GetControlNodeValue(Adapter->MixerControls(), Node);
}

}  // namespace

HardwareChannelState *GetHardwareChannelState(CAdapterCommon *Adapter) {
    CBusMasterChannel *owner = Adapter != NULL ? BusMasterAt(Adapter, kChannelSlotCaptureEngine) : NULL;
    return owner != NULL ? owner->State() : NULL;
}

NTSTATUS CreateHardwareChannels(CAdapterCommon *Adapter) {
    PAGED_CODE();
    // The analog device may connect again; the channels are made once.
    if (Adapter->HardwareChannel(kChannelSlotCaptureEngine) != NULL) return STATUS_SUCCESS;
    HardwareChannelState *state = static_cast<HardwareChannelState *>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(HardwareChannelState), kChannelStateTag));
    if (state == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    memset(state, 0, sizeof(*state));

    NTSTATUS ntStatus = STATUS_SUCCESS;
    for (ULONG slot = 0; slot < kHardwareChannelCount && NT_SUCCESS(ntStatus); ++slot) {
        IHardwareChannel *channel = NULL;
        if (slot <= kChannelSlotDigital) {
            CBusMasterChannel *busMaster = new (NonPagedPool, kBusMasterChannelTag)
                CBusMasterChannel(NULL, Adapter, state, UCHAR(slot == kChannelSlotDigital));
            channel = busMaster;
        } else {
            const ULONG parentSlot =
                slot <= kChannelSlotExclusivePlayback ? kChannelSlotPlaybackEngine : kChannelSlotCaptureEngine;
            const UCHAR exclusive =
                UCHAR(slot == kChannelSlotExclusivePlayback || slot == kChannelSlotExclusiveCapture);
            channel = new (NonPagedPool, kVirtualChannelTag)
                CVirtualChannel(NULL, Adapter, BusMasterAt(Adapter, parentSlot), exclusive);
        }
        if (channel == NULL) {
            ntStatus = STATUS_INSUFFICIENT_RESOURCES;
            break;
        }
        channel->AddRef();
        Adapter->SetHardwareChannel(slot, PUNKNOWN(channel));
        ntStatus = channel->Init();
    }
    if (!NT_SUCCESS(ntStatus)) {
        KLEVRA_TRACE("hardware channels failed 0x%08X", unsigned(ntStatus));
        // Before the first channel took it the record has no owner.
        if (Adapter->HardwareChannel(kChannelSlotCaptureEngine) == NULL) ExFreePoolWithTag(state, kChannelStateTag);
        Adapter->ReleaseHardwareChannels();
    }
    return ntStatus;
}

NTSTATUS OpenHardwareChannelObject(PUNKNOWN Channel, PWAVEFORMATEX Format, BOOLEAN Capture, BOOLEAN Digital,
                                   ULONGLONG Parameter) {
    if (Channel == NULL) return STATUS_UNSUCCESSFUL;
    return static_cast<IHardwareChannel *>(Channel)->Open(Format, Capture, Digital, PVOID(ULONG_PTR(Parameter)));
}

void UpdateOutputEnableBits(CAdapterCommon *Adapter) {
    HardwareChannelState *state = GetHardwareChannelState(Adapter);
    const bool enabled = Adapter->SpdifOutputSelected() != 0 && (state == NULL || state->SpdifCompressedActive == 0) &&
                         Adapter->OutputEnableBits() == 0;
    Adapter->WriteRegisterByte(kRegOutputControl, enabled ? 0x20 : 0, 0xE0);
}

void DetectSpdifInputFormat(CAdapterCommon *Adapter, PWAVEFORMATEX Format) {
    PAGED_CODE();
    ULONG rate = 96000;
    USHORT channels = 2;
    USHORT bits = Format->wBitsPerSample == 16 ? 16 : 32;
    if (Adapter->IsSpdifInFormatManual()) {
        Format->nSamplesPerSec = Adapter->SpdifInFormat().nSamplesPerSec;
        Format->wBitsPerSample = Adapter->SpdifInFormat().wBitsPerSample;
        Format->nChannels = Adapter->SpdifInFormat().nChannels;
        return;
    }
    // Look for a signal on the first input, then on the second; with none, stay on the first.
    UCHAR status = 0;
    Adapter->WriteRegisterByte(kRegSpdifInSelect, 0, 0x01);
    Adapter->DelayMicroseconds(1);
    Adapter->ReadRegisterByte(kRegSpdifInStatus, &status);
    if ((status & kSpdifInPresent) == 0) {
        Adapter->WriteRegisterByte(kRegSpdifInSelect, 0x01, 0x01);
        Adapter->DelayMicroseconds(1);
        Adapter->ReadRegisterByte(kRegSpdifInStatus, &status);
        if ((status & kSpdifInPresent) == 0) Adapter->WriteRegisterByte(kRegSpdifInSelect, 0, 0x01);
    }
    UCHAR rateByte = 0;
    Adapter->ReadRegisterByte(kRegSpdifInRate, &rateByte);
    if (rateByte & 0x01) {
        Adapter->ReadRegisterByte(kRegSpdifInRate, &rateByte);
        switch ((rateByte >> 6) & 3) {
            case 0:
                rate = 96000;
                break;
            case 1:
                rate = 44100;
                break;
            default:
                rate = 48000;
                break;
        }
    } else {
        UCHAR code = 0;
        Adapter->ReadRegisterByte(kRegSpdifInRateCode, &code);
        switch (code & 0x0F) {
            case 0:
            case 8:
                rate = 44100;
                break;
            case 5:
            case 10:
            case 13:
                rate = 96000;
                break;
            case 14:
            case 15:
                rate = 192000;
                break;
            default:
                rate = 48000;
                break;
        }
    }
    if (ControlNodeValue(Adapter, kNodeSpdifInSel2) != 0 && !Adapter->SpdifInOnCdGpio() && !Adapter->SpdifInOnGpio6()) {
        rate = 48000;
        bits = 16;
    }
    Format->nSamplesPerSec = rate;
    Format->wBitsPerSample = bits;
    Format->nChannels = channels;
}

void SelectCaptureFormat(CAdapterCommon *Adapter, PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Format == NULL || Format->wFormatTag == kFormatTagAsioStream) return;
    const BoardDescription &b = Adapter->Board();
    switch (ControlNodeValue(Adapter, kNodeRecordSel)) {
        case 4:
        case 11:
            if (b.Variant1796x4362) break;
            [[fallthrough]];
        case 5:
        case 8:
        case 9:
            Format->nSamplesPerSec = 48000;
            Format->wBitsPerSample = 16;
            return;
        case 7:
            DetectSpdifInputFormat(Adapter, Format);
            return;
        case 14:
            Format->nSamplesPerSec = Adapter->AdcFormat().nSamplesPerSec;
            Format->wBitsPerSample = Adapter->AdcFormat().wBitsPerSample;
            return;
        default:
            break;
    }
    if (!Adapter->AdcFormatOnDemand(1)) Format->wBitsPerSample = 32;
    Format->nChannels = 2;
    const ULONG requested = Format->nSamplesPerSec;
    ULONG rate = 96000;
    if (Adapter->AdcFormatOnDemand(0)) {
        if (requested <= 44100)
            rate = (requested == 8000 || requested == 16000 || requested == 32000) ? 32000 : 44100;
        else if (requested <= 48000)
            rate = 48000;
        else if (requested <= 96000)
            rate = 96000;
        else
            rate = b.Has(kBoardCapRecordAtMost96k) ? 96000 : 192000;
    }
    Format->nSamplesPerSec = rate;
}

NTSTATUS NotifyCaptureFormatChange(CAdapterCommon *Adapter, PWAVEFORMATEX Format) {
    CBusMasterChannel *owner = BusMasterAt(Adapter, kChannelSlotCaptureEngine);
    if (owner == NULL) return STATUS_UNSUCCESSFUL;
    return owner->NotifyFormatChange(Format);
}
