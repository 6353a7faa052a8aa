#include "mixer_controls.h"
#include "property_access.h"
#include "chip_addresses.h"
#include "control_nodes.h"

#include <stdunk.h>

#include "ac97_registers.h"
#include "adapter_common.h"
#include "adapter_parameters.h"
#include "card_registers.h"
#include "hardware_channel.h"

namespace {

// The board front end: two-wire device, serial control byte, the '4245' codec's frame.
const UCHAR kRegFrontEndLink = 0x2A;
const UCHAR kRegFrontEndGainLeft = 0x1C;
const UCHAR kRegFrontEndGainRight = 0x1E;
const UCHAR kCodec4245InputRegister = 0x09;

const ULONG kRecordSourceNone = 15;
const LONG kVolumeFloorDb = -48;

struct ControlEntry {
    LONG Value[2];
    ULONG NodeId;
    ICodecChip *Codec;
};

// Node ids in table order, and whether the right value starts at -1 (a one-channel node).
struct NodeSeed {
    ULONG NodeId;
    bool Mono;
};
const NodeSeed kMixerNodes[] = {
    {2, false}, {4, false},  {6, false},  {8, true},   {20, false}, {36, false}, {37, false}, {38, false},
    {27, true}, {24, false}, {25, false}, {26, false}, {28, false}, {3, false},  {5, false},  {7, false},
    {9, true},  {21, false}, {10, true},  {11, true},  {12, true},  {23, true},  {58, true},  {67, true},
    {64, true}, {62, true},  {48, true},  {33, true},  {34, true},
};
const NodeSeed kAc97MixerNodes[] = {
    {2, false},  {4, false},  {6, false}, {8, true},  {20, false}, {27, true}, {24, false},
    {25, false}, {26, false}, {3, false}, {5, false}, {7, false},  {9, true},  {21, false},
    {10, true},  {11, true},  {23, true}, {33, true}, {34, true},
};
const ULONG kMixerNodeCount = sizeof(kMixerNodes) / sizeof(kMixerNodes[0]);
const ULONG kAc97MixerNodeCount = sizeof(kAc97MixerNodes) / sizeof(kAc97MixerNodes[0]);

// What both kinds share: the node table, the master mute and the volume writes.
// IUnknown and IDspObject, the one face of this file's objects.
NTSTATUS QueryDspObject(IDspObject *Object, REFIID InterfaceId, PVOID *Interface) {
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown)) {
        *Interface = PVOID(PUNKNOWN(Object));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IDspObject)) {
        *Interface = PVOID(Object);
    } else {
        *Interface = NULL;
        return STATUS_UNSUCCESSFUL;
    }
    PUNKNOWN(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

class CMixerControlsBase : public IDspObject, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CMixerControlsBase(CAdapterCommon *Adapter, const NodeSeed *Seeds, ULONG Count, LONG MinimumDb, LONG SteppingDb,
                       ULONG MasterMuted)
        : CUnknown(NULL),
          m_Adapter(Adapter),
          m_MasterMuted(MasterMuted),
          m_Count(Count),
          m_Minimum(MinimumDb << 16),
          m_Stepping(SteppingDb << 16) {
        for (ULONG i = 0; i < Count; ++i) {
            m_Table[i].NodeId = Seeds[i].NodeId;
            m_Table[i].Value[0] = 0;
            m_Table[i].Value[1] = Seeds[i].Mono ? -1 : 0;
            m_Table[i].Codec = NULL;
        }
    }

    STDMETHODIMP_(NTSTATUS) Set(PVOID, ULONG, PPCPROPERTY_REQUEST) override { return STATUS_NOT_IMPLEMENTED; }
    // Every node the object listens to answers the same description: the record is cleared before
    // its node id could be looked at.
    STDMETHODIMP_(NTSTATUS) Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) override {
        if (Value == NULL || Size < sizeof(MixerNodeDescription)) return STATUS_INVALID_PARAMETER;
        MixerNodeDescription *d = static_cast<MixerNodeDescription *>(Value);
        RtlZeroMemory(d, sizeof(*d));
        d->stereo = 1;
        d->maximum = 0;
        d->minimum = m_Minimum;
        d->stepping = m_Stepping;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Process(PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reset() override { return STATUS_NOT_IMPLEMENTED; }

    ControlEntry *FindControl(ULONG NodeId) {
        for (ULONG i = 0; i < m_Count; ++i)
            if (m_Table[i].NodeId == NodeId) return &m_Table[i];
        return NULL;
    }
    LONG Value(ULONG NodeId) {
        ControlEntry *entry = FindControl(NodeId);
        return entry != NULL ? entry->Value[0] : 0;
    }

protected:
    static NTSTATUS StoreOnly(ControlEntry *Entry, LONG *Left, LONG *Right) {
        if (Right != NULL) Entry->Value[1] = *Right;
        if (Left != NULL) Entry->Value[0] = *Left;
        return Left != NULL || Right != NULL ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    }
    // The nodes both mixers set alike: the inputs whose levels are only stored, the master volume
    // and mute and the microphone volume. False, Status untouched, for any other node.
    bool SetSharedNode(ControlEntry *Entry, LONG *Left, LONG *Right, ULONG ControlId, NTSTATUS *Status);
    // A volume reaches its codec only while the master is not muted; unmuting writes it then.
    NTSTATUS SetVolume(ControlEntry *Entry, LONG *Left, LONG *Right, bool LeftRequired);
    NTSTATUS SetMasterMute(ControlEntry *Entry, LONG *Left, LONG *Right);

    CAdapterCommon *Adapter() const { return m_Adapter; }

private:
    CAdapterCommon *m_Adapter;
    ULONG m_MasterMuted;
    ULONG m_Count;
    LONG m_Minimum;
    LONG m_Stepping;
    ControlEntry m_Table[kMixerNodeCount];
};

NTSTATUS CMixerControlsBase::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryDspObject(this, InterfaceId, Interface);
}

bool CMixerControlsBase::SetSharedNode(ControlEntry *Entry, LONG *Left, LONG *Right, ULONG ControlId,
                                       NTSTATUS *Status) {
    switch (ControlId) {
        case kNodeLineInVol:
        case kNodeLineInMute:
        case kNodeAuxVol:
        case kNodeAuxMute:
        case kNodeCdVol:
        case kNodeCdMute:
        case kNodeInputLineInVol:
        case kNodeInputAuxVol:
        case kNodeInputCdVol:
        case kNodeInputMicVol:
            *Status = StoreOnly(Entry, Left, Right);
            return true;
        case kNodeMasterVol:
            *Status = SetVolume(Entry, Left, Right, false);
            return true;
        case kNodeMicVol:
            *Status = SetVolume(Entry, Left, Right, true);
            return true;
        case kNodeMasterMute:
            *Status = SetMasterMute(Entry, Left, Right);
            return true;
        default:
            return false;
    }
}

NTSTATUS CMixerControlsBase::SetVolume(ControlEntry *Entry, LONG *Left, LONG *Right, bool LeftRequired) {
    if (LeftRequired && Left == NULL) return STATUS_UNSUCCESSFUL;
    LONG *values[2] = {Left, Right};
    for (LONG channel = 1; channel >= 0; --channel) {
        if (values[channel] == NULL) continue;
        Entry->Value[channel] = *values[channel];
        if (m_MasterMuted == 0 && Entry->Codec != NULL) {
            const UCHAR code = Entry->Codec->LevelToCode(*values[channel], kVolumeFloorDb, 0, 0xFF);
            Entry->Codec->SetControlValue(Entry->NodeId, ULONG(channel), code);
        }
    }
    return STATUS_SUCCESS;
}

NTSTATUS CMixerControlsBase::SetMasterMute(ControlEntry *Entry, LONG *Left, LONG *Right) {
    LONG *values[2] = {Left, Right};
    for (LONG channel = 1; channel >= 0; --channel) {
        if (values[channel] == NULL) continue;
        Entry->Value[channel] = *values[channel];
        if (Entry->Codec == NULL) continue;
        UCHAR code = 0;
        if (*values[channel] != 0) {
            m_MasterMuted = 1;
        } else {
            m_MasterMuted = 0;
            ControlEntry *volume = FindControl(kNodeMasterVol);
            if (volume != NULL) code = Entry->Codec->LevelToCode(volume->Value[channel], kVolumeFloorDb, 0, 0xFF);
        }
        Entry->Codec->SetControlValue(kNodeMasterMute, ULONG(channel), code);
    }
    return STATUS_SUCCESS;
}

// ---- CMixerControls ----

class CMixerControls : public CMixerControlsBase {
public:
    CMixerControls(CAdapterCommon *Adapter, ULONG MasterMuted, ULONG LastSource)
        : CMixerControlsBase(Adapter, kMixerNodes, kMixerNodeCount, -96, 1, MasterMuted), m_LastSource(LastSource) {}

    STDMETHODIMP_(NTSTATUS) SetValues(LONG *Left, LONG *Right, ULONG ControlId) override;

private:
    NTSTATUS SetMicBoost(ControlEntry *Entry, LONG *Left);
    NTSTATUS SetSpdifSignal(ControlEntry *Entry, LONG *Left);
    NTSTATUS ApplyRecordPath();
    void WriteFrontEndGain(UCHAR Gain);

    // The record source the record codec was last told (15: none yet).
    ULONG m_LastSource;
    // Node 48: the S/PDIF input is monitored (only with "HwSpdifInMonitor").
    ULONG m_SpdifMonitor = 0;
};

STDMETHODIMP_(NTSTATUS) CMixerControls::SetValues(LONG *Left, LONG *Right, ULONG ControlId) {
    PAGED_CODE();
    ControlEntry *entry = FindControl(ControlId);
    if (entry == NULL) return STATUS_UNSUCCESSFUL;
    NTSTATUS status;
    if (SetSharedNode(entry, Left, Right, ControlId, &status)) return status;
    CAdapterCommon *a = Adapter();
    switch (ControlId) {
        case kNodeInputVideoVol:
        case kNodeInputAltVol:
        case kNodeInputFrontMicVol:
            return StoreOnly(entry, Left, Right);
        case kNodeMicBoost:
        case kNodeFrontMicBoost:
            return SetMicBoost(entry, Left);
        case kNodeMicSel:
        case kNodeRecordSel:
        case kNodeSpdifInSel2: {
            if (Left == NULL) return STATUS_UNSUCCESSFUL;
            entry->Value[0] = *Left;
            const LONG source = Value(kNodeRecordSel);
            if (ControlId == kNodeSpdifInSel2 && source != 7) return STATUS_SUCCESS;
            if (ControlId == kNodeMicSel && source != 4 && source != 11) return STATUS_SUCCESS;
            return ApplyRecordPath();
        }
        case kNodeInputSpdifMonitor:
            if (a->HasSpdifInMonitor() == 0 || Left == NULL) return STATUS_UNSUCCESSFUL;
            entry->Value[0] = *Left;
            m_SpdifMonitor = *Left != 0;
            if (Value(kNodeRecordSel) == 7)
                a->WriteRegisterByte(kRegMonitorControl, m_SpdifMonitor ? kMonitorSpdifIn : 0, kMonitorSpdifIn);
            return STATUS_SUCCESS;
        case kNodeSpdifSignal:
            return SetSpdifSignal(entry, Left);
        case kNodeSpdifLoop:
            if (Left == NULL) return STATUS_UNSUCCESSFUL;
            entry->Value[0] = *Left;
            a->WriteRegisterByte(kRegSpdifOutControl, *Left != 0 ? kSpdifOutLoop : 0, kSpdifOutLoop);
            if (a->Ac97Codec(1) != NULL) a->WriteCodecRegister(1, kAc97Vendor6A, *Left != 0 ? 0x2000 : 0, 0x3000);
            return STATUS_SUCCESS;
        case kNodeSpdifValid:
            if (Left == NULL) return STATUS_UNSUCCESSFUL;
            entry->Value[0] = *Left;
            a->WriteRegisterByte(kRegSpdifOutControl, *Left != 0 ? kSpdifOutValidity : 0, kSpdifOutValidity);
            return STATUS_SUCCESS;
        default:
            return STATUS_UNSUCCESSFUL;
    }
}

void CMixerControls::WriteFrontEndGain(UCHAR Gain) {
    const BoardDescription &b = Adapter()->Board();
    if (b.VariantHdmiIcp) {
        Adapter()->WriteTwoWireByte(kRegFrontEndGainLeft, Gain, kChipAddressFrontEnd);
        Adapter()->WriteTwoWireByte(kRegFrontEndGainRight, Gain, kChipAddressFrontEnd);
    } else if (b.VariantGpioRelay) {
        Adapter()->WriteSerialWord(USHORT((kRegFrontEndGainLeft << 8) | Gain), kSerialControlFrontEnd);
        Adapter()->WriteSerialWord(USHORT((kRegFrontEndGainRight << 8) | Gain), kSerialControlFrontEnd);
    }
}

NTSTATUS CMixerControls::SetMicBoost(ControlEntry *Entry, LONG *Left) {
    if (Left == NULL) return STATUS_UNSUCCESSFUL;
    const bool boost = *Left != 0;
    Entry->Value[0] = *Left;
    if (Entry->Codec != NULL) {
        Entry->Codec->SetControlValue(Entry->NodeId, 0, UCHAR(*Left));
        if (Adapter()->Ac97Codec(1) != NULL) Adapter()->WriteCodecRegister(1, kAc97MicVolume, boost ? 0x40 : 0, 0x40);
    }
    const LONG source = Value(kNodeRecordSel);
    if (source != 4 && source != 9) return STATUS_SUCCESS;
    const BoardDescription &b = Adapter()->Board();
    if (b.Has(kBoardCapInputFrontEnd)) {
        WriteFrontEndGain(boost ? 0xFF : 0xCF);
    } else if (b.Variant4245 && Adapter()->InputCodec() != NULL) {
        Adapter()->InputCodec()->SetGain((boost ? 0 : -24) + (Value(kNodeMicSel) != 0 ? 24 : 0));
    }
    return STATUS_SUCCESS;
}

NTSTATUS CMixerControls::SetSpdifSignal(ControlEntry *Entry, LONG *Left) {
    if (Left == NULL) return STATUS_UNSUCCESSFUL;
    CAdapterCommon *a = Adapter();
    const bool on = *Left != 0;
    Entry->Value[0] = *Left;
    a->SetSpdifOutputSelected(on ? 1 : 0);
    if (a->OsLevel() == 1 && a->AssociatesSpdifSwitches() != 0) {
        UpdateOutputEnableBits(a);
    } else {
        a->WriteRegisterByte(kRegSpdifOutControl, on ? kSpdifOutOn : 0, kSpdifOutOn);
    }
    if (a->Ac97Codec(1) != NULL) {
        if (on)
            a->WriteCodecRegister(1, kAc97ExtendedControl, 4, 0x34);
        else
            a->WriteCodecRegister(1, kAc97ExtendedControl, 0, 4);
    }
    return STATUS_SUCCESS;
}

// Routes the record source (node 23) through the board: the record engine code, the AC'97 record
// path, the S/PDIF input switches and the board's front end.
NTSTATUS CMixerControls::ApplyRecordPath() {
    CAdapterCommon *a = Adapter();
    const BoardDescription &b = a->Board();
    const ULONG source = ULONG(Value(kNodeRecordSel));
    const UCHAR previousCode = a->RecordChannelCode();
    const bool micSel = Value(kNodeMicSel) != 0;
    const bool micBoost = Value(kNodeMicBoost) != 0;
    const bool monitor = a->HasSpdifInMonitor() != 0 && m_SpdifMonitor != 0;
    const bool sixBoards = b.Has(kBoardCapMicSelectOnBoard);
    const bool relayBoards = b.Has(kBoardCapRecordRelay);

    UCHAR code = 0;
    UCHAR link = 0x10;
    UCHAR gain = 0xCF;
    LONG serialGain = 0;
    USHORT value62 = USHORT(0x180F | (b.Variant1796x4362 ? 0x80 : 0));
    UCHAR monitorControl = 0;
    USHORT value6ALow = 0;
    USHORT value6A = 0;
    bool has1A = false;
    USHORT value1A = 0;
    UCHAR spdifGpio = 0;
    USHORT gpioWordBit = b.Variant1796Hdmi ? 1 : 0;
    bool notify = false;

    switch (source) {
        case 1:
            if (b.VariantGpioRelay)
                link = 1;
            else if (b.Variant4245)
                link = 4;
            code = a->DefaultRecordChannelCode();
            notify = true;
            break;
        case 2:
            if (b.VariantHdmiIcp)
                link = 2;
            else if (b.VariantGpioRelay)
                link = 8;
            else if (b.Variant4245)
                link = 1;
            code = a->DefaultRecordChannelCode();
            notify = true;
            break;
        case 4:
        case 9:
            if (source == 4 && micSel && !sixBoards) {
                code = 7;
                has1A = true;
                value1A = 0;
            } else {
                code = a->DefaultRecordChannelCode();
                notify = true;
                if (micSel && (source == 4 ? sixBoards : relayBoards)) value62 = 0x188F;
            }
            if (b.Has(kBoardCapInputFrontEnd)) {
                if (b.VariantHdmiIcp)
                    link = 1;
                else
                    link = micSel ? 6 : 2;
                if (micBoost) gain = 0xFF;
            } else if (b.Variant4245) {
                serialGain = (micBoost ? 0 : -24) + (micSel ? 24 : 0);
                link = micSel ? 2 : 0;
            }
            break;
        case 5:
            code = 7;
            has1A = true;
            value1A = 0x0404;
            break;
        case 7:
            if (Value(kNodeSpdifInSel2) != 0) {
                if (a->SpdifInOnCdGpio()) {
                    spdifGpio = 0x10;
                    code = 8;
                } else if (a->SpdifInOnGpio6()) {
                    spdifGpio = 0x40;
                    code = 8;
                } else {
                    code = 7;
                    value6A = 0x0802;
                }
                if (monitor) {
                    monitorControl = 0;
                    value6ALow = 1;
                }
            } else {
                spdifGpio = a->SpdifInOnCdGpio() ? 0x40 : 0;
                code = 8;
                if (monitor) {
                    monitorControl = kMonitorSpdifIn;
                    value6ALow = 0;
                }
            }
            break;
        case 8:
            code = 0;
            break;
        case 10:
        case 14:
            code = a->DefaultRecordChannelCode();
            notify = true;
            gpioWordBit = b.Variant1796Hdmi ? 0 : 0x80;
            break;
        default:
            code = a->DefaultRecordChannelCode();
            notify = true;
            break;
    }

    // Board GPIO relays; a switch that may click runs behind the record anti-pop delay.
    if (b.Has(kBoardCapInputSelectRelays)) {
        const USHORT mask = b.VariantGpioRelay ? 0x40 : 0x60;
        const USHORT wanted = b.VariantGpioRelay ? (source == 1 ? 0x40 : 0) : (source == 4 || source == 9 ? 0x60 : 0);
        USHORT current = 0;
        a->ReadRegisterWord(kRegGpioData, &current);
        if ((current & mask) != wanted) {
            if (source == 1 || source == 4) a->AccessParameter(kAdapterParameterRecordAntiPop, NULL, NULL);
            a->WriteRegisterWord(kRegGpioData, wanted, mask);
        }
    }
    if (relayBoards && a->Ac97Codec(0) != NULL) a->WriteCodecRegister(0, kAc97Vendor62, value62, 0xFFFF);
    a->WriteRegisterByte(kRegMonitorControl, monitorControl, kMonitorSpdifIn);
    if (a->Ac97Codec(1) != NULL) a->WriteCodecRegister(1, kAc97Vendor6A, value6ALow, 0x0001);
    if (source == 8) return STATUS_SUCCESS;

    a->SetLinkRestoreValue(link);
    if (b.VariantHdmiIcp) {
        a->WriteTwoWireByte(kRegFrontEndLink, link, kChipAddressFrontEnd);
        WriteFrontEndGain(gain);
    } else if (b.VariantGpioRelay) {
        a->WriteSerialWord(USHORT((kRegFrontEndLink << 8) | link), kSerialControlFrontEnd);
        WriteFrontEndGain(gain);
    } else if (b.Variant4245) {
        a->WriteSerialFrameBytes(kChipAddress4245, kCodec4245InputRegister, link, kSerialControl4245);
        if (a->InputCodec() != NULL) a->InputCodec()->SetGain(serialGain);
    }

    a->SetRecordChannelCode(code);
    // The codec is told a source once; m_LastSource is the one it was last told, so a source that
    // took another path meanwhile (the front microphone on engine 7) still reaches it when the
    // path comes back to the codec.
    ControlEntry *selector = FindControl(kNodeRecordSel);
    if (notify && selector->Codec != NULL && (source != m_LastSource || m_LastSource == kRecordSourceNone)) {
        selector->Codec->SetControlValue(kNodeRecordSel, 0, UCHAR(source));
        m_LastSource = source;
    }

    if (a->SpdifInOnCdGpio()) a->WriteRegisterByte(kRegGpioData, spdifGpio, 0x50);
    if (a->SpdifInOnGpio6()) a->WriteRegisterByte(kRegGpioData, spdifGpio, 0x40);
    if (b.Variant1796Spi)
        a->WriteRegisterWord(kRegGpioData, gpioWordBit, 0x80);
    else if (b.Variant1796Hdmi)
        a->WriteRegisterWord(kRegGpioData, gpioWordBit, 0x01);

    if (a->Ac97Codec(1) != NULL) {
        if (has1A) a->WriteCodecRegister(1, kAc97RecordSelect, value1A, 0x0707);
        a->WriteCodecRegister(1, kAc97Vendor6A, value6A, 0x0802);
    }

    HardwareChannelState *state = GetHardwareChannelState(a);
    if (state != NULL) state->RecordChannelChanged = code != previousCode ? 1 : 0;
    // Source 9 keeps the capture format the previous source chose.
    if (source != 9) {
        WAVEFORMATEX format = a->LastCaptureFormat();
        SelectCaptureFormat(a, &format);
        if (a->HardwareChannel(kChannelSlotCaptureEngine) != NULL) NotifyCaptureFormatChange(a, &format);
    }
    return STATUS_SUCCESS;
}

// ---- CAc97MixerControls ----

class CAc97MixerControls : public CMixerControlsBase {
public:
    CAc97MixerControls(CAdapterCommon *Adapter, ULONG MasterMuted)
        : CMixerControlsBase(Adapter, kAc97MixerNodes, kAc97MixerNodeCount, -45, 3, MasterMuted) {}

    STDMETHODIMP_(NTSTATUS) SetValues(LONG *Left, LONG *Right, ULONG ControlId) override {
        PAGED_CODE();
        ControlEntry *entry = FindControl(ControlId);
        if (entry == NULL) return STATUS_UNSUCCESSFUL;
        NTSTATUS status;
        if (SetSharedNode(entry, Left, Right, ControlId, &status)) return status;
        switch (ControlId) {
            case kNodeRecordSel:
            case kNodeMicBoost:
            case kNodeFrontMicBoost:
                if (Left == NULL) return STATUS_UNSUCCESSFUL;
                entry->Value[0] = *Left;
                if (entry->Codec != NULL) entry->Codec->SetControlValue(ControlId, 0, UCHAR(*Left));
                return STATUS_SUCCESS;
            default:
                return STATUS_UNSUCCESSFUL;
        }
    }
};

CMixerControlsBase *FromUnknown(PUNKNOWN MixerControls) {
    if (MixerControls == NULL) return NULL;
    return static_cast<CMixerControlsBase *>(static_cast<IDspObject *>(MixerControls));
}

// ---- Property ids 42, 43 and 44 ----

// Verb 1 get, 2 set; Selection: the entry id 44 selected, Count when none is pending.
NTSTATUS ChannelInterruptProperty(ULONG Id, ULONG Verb, PVOID Buffer, ULONG Size, CAdapterCommon *Adapter,
                                  ULONG *Selection) {
    if (Buffer == NULL) return STATUS_INVALID_PARAMETER;
    ULONG *out = static_cast<ULONG *>(Buffer);
    const ULONG count = Adapter->ChannelInterruptCount() < 6 ? Adapter->ChannelInterruptCount() : 6;
    const ChannelInterruptEntry *table = Adapter->ChannelInterruptTable();
    if (Id == kPropertyIdChannelSelect) {
        if (Verb == kVerbSet && Size >= 12 && out[2] < count) {
            *Selection = out[2];
            return STATUS_SUCCESS;
        }
        if (Verb == kVerbGet && Size >= 20 && *Selection < count) {
            const ULONG index = *Selection;
            out[0] = 0;
            out[1] = 0;
            out[2] = index;
            out[3] = table[index].StatusBit;
            out[4] = table[index].StatusBit;
            *Selection = count;
            return STATUS_SUCCESS;
        }
        return STATUS_INVALID_PARAMETER;
    }
    if (Verb != kVerbGet) return STATUS_INVALID_PARAMETER;
    const ULONG needed = 16 + 12 * count;
    if (Size == 4) {
        out[0] = needed;
        return STATUS_SUCCESS;
    }
    if (Size < needed) return STATUS_INVALID_PARAMETER;
    out[0] = 0;
    out[1] = 1;
    out[2] = 0;
    out[3] = count;
    for (ULONG i = 0; i < count; ++i) {
        ULONG *entry = out + 4 + 3 * i;
        entry[0] = i;
        if (Id == kPropertyIdChannelFlags) {
            entry[1] = table[i].Flags;
            entry[2] = table[i].Channel;
        } else {
            entry[1] = table[i].StatusBit;
            entry[2] = table[i].StatusBit;
        }
    }
    return STATUS_SUCCESS;
}

// The bytes a successful GET of ChannelInterruptProperty wrote.
ULONG ChannelInterruptAnswerSize(ULONG Id, ULONG Size, CAdapterCommon *Adapter) {
    if (Id == kPropertyIdChannelSelect) return 20;
    const ULONG count = Adapter->ChannelInterruptCount() < 6 ? Adapter->ChannelInterruptCount() : 6;
    return Size == 4 ? 4 : 16 + 12 * count;
}

class CChannelInterruptHandler : public IDspObject, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CChannelInterruptHandler(CAdapterCommon *Adapter, ULONG Id)
        : CUnknown(NULL), m_Adapter(Adapter), m_Id(Id), m_Selection(Adapter->ChannelInterruptCount()) {}

    STDMETHODIMP_(NTSTATUS) Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) override {
        return ChannelInterruptProperty(m_Id, kVerbSet, Value, Size, m_Adapter, &m_Selection);
    }
    STDMETHODIMP_(NTSTATUS) SetValues(LONG *, LONG *, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override {
        const NTSTATUS ntStatus = ChannelInterruptProperty(m_Id, kVerbGet, Value, Size, m_Adapter, &m_Selection);
        if (NT_SUCCESS(ntStatus) && Request != NULL)
            Request->ValueSize = ChannelInterruptAnswerSize(m_Id, Size, m_Adapter);
        return ntStatus;
    }
    STDMETHODIMP_(NTSTATUS) Process(PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reset() override { return STATUS_NOT_IMPLEMENTED; }

private:
    CAdapterCommon *m_Adapter;
    ULONG m_Id;
    ULONG m_Selection;
};

NTSTATUS CChannelInterruptHandler::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryDspObject(this, InterfaceId, Interface);
}

}  // namespace

PUNKNOWN CreateMixerControls(CAdapterCommon *Adapter, ULONG PoolTag, ULONG MasterMuted, ULONG LastSource) {
    PAGED_CODE();
    CMixerControlsBase *object = NULL;
    if (PoolTag == kMixerControlsPoolTag)
        object = new (NonPagedPool, PoolTag) CMixerControls(Adapter, MasterMuted, LastSource);
    else if (PoolTag == kAc97MixerControlsPoolTag)
        object = new (NonPagedPool, PoolTag) CAc97MixerControls(Adapter, MasterMuted);
    if (object == NULL) return NULL;
    IDspObject *dsp = static_cast<IDspObject *>(object);
    dsp->AddRef();
    return dsp;
}

void BindControlNode(PUNKNOWN MixerControls, ULONG NodeId, ICodecChip *Codec) {
    CMixerControlsBase *object = FromUnknown(MixerControls);
    ControlEntry *entry = object != NULL ? object->FindControl(NodeId) : NULL;
    if (entry != NULL) entry->Codec = Codec;
}

NTSTATUS GetMixerNode(PUNKNOWN MixerControls, ULONG *Stereo) {
    CMixerControlsBase *object = FromUnknown(MixerControls);
    if (object == NULL || Stereo == NULL) return STATUS_UNSUCCESSFUL;
    MixerNodeDescription description;
    NTSTATUS ntStatus = object->Get(&description, sizeof(description), NULL);
    if (NT_SUCCESS(ntStatus)) *Stereo = description.stereo;
    return ntStatus;
}

LONG GetControlNodeValue(PUNKNOWN MixerControls, ULONG NodeId) {
    CMixerControlsBase *object = FromUnknown(MixerControls);
    return object != NULL ? object->Value(NodeId) : 0;
}

NTSTATUS RegisterNodeHandlers(CAdapterCommon *Adapter, IMiniportInternal *Miniport) {
    PAGED_CODE();
    // Adapter slots: 0 for id 42, 1 for 44, 2 for 43; made in the order 43, 42, 44.
    static const struct {
        ULONG Id;
        ULONG Slot;
    } kHandlers[] = {{kPropertyIdChannelStatus, 2}, {kPropertyIdChannelFlags, 0}, {kPropertyIdChannelSelect, 1}};
    NTSTATUS ntStatus = STATUS_SUCCESS;
    for (const auto &h : kHandlers) {
        if (Adapter->PropertyHandler(h.Slot) != NULL) continue;
        CChannelInterruptHandler *handler =
            new (NonPagedPool, kPropertyHandlerPoolTag) CChannelInterruptHandler(Adapter, h.Id);
        if (handler == NULL) {
            ntStatus = STATUS_INSUFFICIENT_RESOURCES;
            continue;
        }
        IDspObject *dsp = static_cast<IDspObject *>(handler);
        dsp->AddRef();
        Adapter->SetPropertyHandler(h.Slot, dsp);
        // A handler the miniport had no memory to take would answer nothing: the install fails.
        if (Miniport->RegisterHandler(h.Id, dsp, 1) == STATUS_INSUFFICIENT_RESOURCES)
            ntStatus = STATUS_INSUFFICIENT_RESOURCES;
    }
    if (Adapter->MixerControls() != NULL &&
        Miniport->RegisterHandler(48, static_cast<IDspObject *>(Adapter->MixerControls()), 1) ==
            STATUS_INSUFFICIENT_RESOURCES)
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
    return ntStatus;
}
