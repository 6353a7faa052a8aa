// The effect-parameter objects that hold pure engine settings: the Neo decoder's record, bass
// management (crossover, speaker sizes, compensation, delays) and the automatic-volume leveller.
// Each owns its "Settings" values, answers one item of the private control property set and
// passes the values to one effect interface of the effects filter. Without that interface an
// object stays registered with every value 0 and refuses what needs the engine.
#pragma once
#include "effect_params.h"
#include "effects_filter_interfaces.h"
#include "engine_records.h"
#include "pool_tags.h"

const ULONG kNeoParamsPoolTag = KlevraPoolTag("DTSN");
const ULONG kBassParamsPoolTag = KlevraPoolTag("SPMG");
const ULONG kCalviraParamsPoolTag = KlevraPoolTag("Calv");

enum : ULONG {
    kBassParamsPropertyItem = 36,
    kNeoPropertyItem = 38,
    kCalviraPropertyItem = 64,
};

// The value of the bass item. Item: speaker 0-2 or 4-7 (channel-mask order), 8 the whole group;
// negative: a selector for the next GET. Group 0: sizes and bass management; 1: delays and
// compensation.
struct BassParamsRecord {
    LONG Item;
    ULONG Group;
    ULONG Value;
    ULONG SecondValue;
};
static_assert(sizeof(BassParamsRecord) == 16, "bass record is 16 bytes");
static_assert(sizeof(NeoParam) == 16, "Neo record is 16 bytes");

class CNeoParams : public CEffectParams {
public:
    static NTSTATUS Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, ULONG Argument);
    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;

private:
    explicit CNeoParams(PDEVICE_OBJECT DeviceObject) : CEffectParams(DeviceObject) {}
    ~CNeoParams() override;
    NTSTATUS Load(PMINIPORTINTERNAL Miniport) override;

    INeoDecoder *m_Decoder = NULL;  // counted
    NeoParam m_Record = {};
};

class CBassManagementParams : public CEffectParams {
public:
    static NTSTATUS Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, ULONG Argument);
    // A negative item only selects what the next GET answers; every GET needs its own selection.
    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;

private:
    explicit CBassManagementParams(PDEVICE_OBJECT DeviceObject) : CEffectParams(DeviceObject) {}
    ~CBassManagementParams() override;
    NTSTATUS Load(PMINIPORTINTERNAL Miniport) override;
    NTSTATUS SetGroup0(const BassParamsRecord &Record);
    NTSTATUS SetGroup1(const BassParamsRecord &Record);

    IBassManagement *m_Bass = NULL;  // counted
    BassParamsRecord m_Selector = {};
    ULONG m_SelectorPending = 0;
    LONG m_Switch = 0;
    LONG m_Crossover = 0;
    LONG m_SpeakerSize = 0;
    LONG m_Compensation = 0;
    LONG m_CentreDelay = 0;
    LONG m_SideDelay = 0;
    LONG m_BackDelay = 0;
};

class CCalviraParams : public CEffectParams {
public:
    static NTSTATUS Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, ULONG Argument);
    // A value equal to the stored one is refused (STATUS_UNSUCCESSFUL) without calling the engine.
    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;

private:
    explicit CCalviraParams(PDEVICE_OBJECT DeviceObject) : CEffectParams(DeviceObject) {}
    ~CCalviraParams() override;
    NTSTATUS Load(PMINIPORTINTERNAL Miniport) override;

    ICalvira *m_Calvira = NULL;  // counted
    LONG m_Value = 0;
};
