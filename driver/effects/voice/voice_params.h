// The effect-parameter objects of the voice effects: each owns its "Settings" values, answers one
// item of the private control property set, follows control nodes 9, 12 and 23 and processes the
// recorded voice. CZindelParams drives the microphone effect (item 24), CMelbrinParams the vocal
// effect and the miniport's voice monitoring (item 112) with its tables of environment and
// voice-changer clients. Both exist only with their processor: a processor that cannot be made
// makes the creation fail.
#pragma once
#include "effect_params.h"
#include "klevra_control.h"
#include "pool_tags.h"
#include "voice_effect_interfaces.h"

const ULONG kZindelParamsPoolTag = KlevraPoolTag("ZIND");
const ULONG kMelbrinParamsPoolTag = KlevraPoolTag("Melb");


class CZindelParams : public CEffectParams {
public:
    // STATUS_NOT_SUPPORTED when "ZindelSupport" is 0.
    static NTSTATUS Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, ULONG Argument);
    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS SetValues(LONG *Left, LONG *Right, ULONG ControlId) override;
    NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    // 16-bit stereo frames in place, one 128-frame chunk late, while the effect is active.
    NTSTATUS Process(PVOID Data, ULONG Frames) override;
    NTSTATUS Reset() override { return STATUS_SUCCESS; }

private:
    explicit CZindelParams(PDEVICE_OBJECT DeviceObject) : CEffectParams(DeviceObject) {}
    ~CZindelParams() override;
    NTSTATUS Load(PMINIPORTINTERNAL Miniport) override;
    NTSTATUS SetSwitch(LONG Item, UCHAR On);
    // EnableMicEffect and, by the mode, EnableZindel or EnableMicEcho.
    NTSTATUS ApplyActive();

    IMicEffect *m_MicEffect = NULL;  // counted
    LONG m_EchoGain = 0;
    ULONG m_Mode = 0;
    ULONG m_Voice = 0;
    UCHAR m_EffectOn = 0;
    UCHAR m_EchoOn = 0;
    UCHAR m_VoiceOn = 0;
    ULONG m_Active = 0;
    MicEffectRecord m_Selector = {};
    LONG m_NodeValues[3] = {};
};

class CMelbrinParams : public CEffectParams {
public:
    static NTSTATUS Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, ULONG Argument);
    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS SetValues(LONG *Left, LONG *Right, ULONG ControlId) override;
    NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS Process(PVOID Data, ULONG Frames) override;
    NTSTATUS Reset() override { return STATUS_SUCCESS; }

    static constexpr ULONG kClientSlots = 10;

private:
    struct Client {
        ULONGLONG Key;  // 0: free
        ULONG Active;
    };

    explicit CMelbrinParams(PDEVICE_OBJECT DeviceObject) : CEffectParams(DeviceObject) {}
    ~CMelbrinParams() override;
    NTSTATUS Load(PMINIPORTINTERNAL Miniport) override;
    void Persist();
    NTSTATUS SetMonitorMode(ULONG Mode);
    NTSTATUS ChangeClient(ULONG Operation, ULONGLONG Key);
    BOOLEAN AnyEnvironmentClient() const;

    PMINIPORTINTERNAL m_Miniport = NULL;        // not counted: the miniport owns this object
    IVocalEffectControl *m_VocalEffect = NULL;  // counted
    ULONG m_Param[8] = {};                      // "MelbrinParam"
    Client m_Environment[kClientSlots] = {};
    Client m_VoiceChanger[kClientSlots] = {};
    MelbrinItemRecord m_Selector = {};
    LONG m_NodeValues[3] = {};
};
