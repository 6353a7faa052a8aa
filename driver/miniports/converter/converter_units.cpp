// The converter units that the converter device lends: CConverterCapture (the analog unit: the
// virtual-speaker filter plays a converter stream, a capture buffer records the result for the
// client) and CConverterDigitalUnit (only an idle capture buffer).
#include "converter_device.h"

#include <stdunk.h>

#include "stream_node_interfaces.h"

namespace {

const ULONG kRunning = 2;

class CConverterCapture : public IConverterUnit, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CConverterCapture() : CUnknown(NULL) {}
    ~CConverterCapture() override;

    NTSTATUS Init(PMINIPORTINTERNAL MiniportInternal, PADAPTERCOMMON AdapterCommon, PKSPIN_LOCK UnitLock,
                  PKMUTEX MainMutex, PPERIODICTIMER Timer, ULONG ChannelKind, ConverterEntry *Entry);

    STDMETHODIMP_(NTSTATUS) Open(ULONG Speed, const WAVEFORMATEX *Format) override;
    STDMETHODIMP_(NTSTATUS) Close() override;
    STDMETHODIMP_(NTSTATUS) Run() override;
    STDMETHODIMP_(NTSTATUS) Stop() override;

private:
    enum { kFilter = 0, kCapture = 1, kSubUnits = 2 };
    void ReleaseSubUnits();

    PMINIPORTINTERNAL m_MiniportInternal;
    PKMUTEX m_MainMutex;
    BOOLEAN m_Initialised;
    BOOLEAN m_Opened;
    BOOLEAN m_SubOpened[kSubUnits];
    PCONVERTERUNIT m_SubUnits[kSubUnits];
    ULONG m_RunState;
    ULONG m_ChannelKind;
};

NTSTATUS CConverterCapture::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface != NULL &&
        (IsEqualGUIDAligned(InterfaceId, IID_IConverterSettings) || IsEqualGUIDAligned(InterfaceId, IID_ISourceLink) ||
         IsEqualGUIDAligned(InterfaceId, IID_ISampleSource))) {
        // The playing half keeps the effect settings and takes the stream's data.
        *Interface = NULL;
        if (m_SubUnits[kFilter] == NULL) return STATUS_INVALID_PARAMETER;
        return m_SubUnits[kFilter]->QueryInterface(InterfaceId, Interface);
    }
    return QueryUnitInterface(this, InterfaceId, Interface);
}

NTSTATUS CConverterCapture::Init(PMINIPORTINTERNAL MiniportInternal, PADAPTERCOMMON AdapterCommon,
                                 PKSPIN_LOCK UnitLock, PKMUTEX MainMutex, PPERIODICTIMER Timer, ULONG ChannelKind,
                                 ConverterEntry *Entry) {
    PAGED_CODE();
    if (m_Initialised || MiniportInternal == NULL || AdapterCommon == NULL || UnitLock == NULL || MainMutex == NULL)
        return STATUS_INSUFFICIENT_RESOURCES;
    m_MiniportInternal = MiniportInternal;
    m_MainMutex = MainMutex;
    m_ChannelKind = ChannelKind;
    PRECORDMIXER recordMixer = NULL;
    if (!NT_SUCCESS(MiniportInternal->QueryInterface(IID_IRecordMixer, reinterpret_cast<PVOID *>(&recordMixer))))
        recordMixer = NULL;
    NTSTATUS ntStatus =
        CreateVirtualSpeakerFilter(AdapterCommon, UnitLock, MainMutex, Timer, ChannelKind, &m_SubUnits[kFilter]);
    if (NT_SUCCESS(ntStatus)) {
        ntStatus = CreateConverterCaptureBuffer(AdapterCommon->GetDeviceObject(), MiniportInternal, recordMixer,
                                                kConverterAnalogCaptureBytes, Entry, &m_SubUnits[kCapture]);
    }
    if (recordMixer != NULL) recordMixer->Release();
    if (!NT_SUCCESS(ntStatus)) {
        ReleaseSubUnits();
        return ntStatus;
    }
    m_Initialised = TRUE;
    return STATUS_SUCCESS;
}

void CConverterCapture::ReleaseSubUnits() {
    for (PCONVERTERUNIT &unit : m_SubUnits) {
        if (unit != NULL) unit->Release();
        unit = NULL;
    }
}

CConverterCapture::~CConverterCapture() {
    PAGED_CODE();
    if (m_Opened) Close();
    ReleaseSubUnits();
}

NTSTATUS CConverterCapture::Open(ULONG Speed, const WAVEFORMATEX *Format) {
    PAGED_CODE();
    if (m_Opened || Speed == 0 || Format == NULL) return STATUS_UNSUCCESSFUL;
    for (ULONG i = 0; i < kSubUnits; ++i) {
        NTSTATUS ntStatus = m_SubUnits[i] != NULL ? m_SubUnits[i]->Open(Speed, Format) : STATUS_UNSUCCESSFUL;
        if (!NT_SUCCESS(ntStatus)) {
            for (ULONG j = 0; j < i; ++j) {
                if (m_SubOpened[j]) m_SubUnits[j]->Close();
                m_SubOpened[j] = FALSE;
            }
            return ntStatus;
        }
        m_SubOpened[i] = TRUE;
    }
    m_Opened = TRUE;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterCapture::Close() {
    PAGED_CODE();
    if (!m_Opened) return STATUS_SUCCESS;
    m_Opened = FALSE;
    Stop();
    for (ULONG i = 0; i < kSubUnits; ++i) {
        if (m_SubOpened[i]) m_SubUnits[i]->Close();
        m_SubOpened[i] = FALSE;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CConverterCapture::Run() {
    PAGED_CODE();
    CMutexHold hold(m_MainMutex);
    if (m_RunState == kRunning) return STATUS_SUCCESS;
    if (m_RunState != 0) return STATUS_UNSUCCESSFUL;
    for (ULONG i = 0; i < kSubUnits; ++i) {
        if (m_SubOpened[i]) m_SubUnits[i]->Run();
    }
    m_RunState = kRunning;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterCapture::Stop() {
    PAGED_CODE();
    CMutexHold hold(m_MainMutex);
    if (m_RunState == 0) return STATUS_SUCCESS;
    m_RunState = 0;
    for (ULONG i = 0; i < kSubUnits; ++i) {
        if (m_SubOpened[i]) m_SubUnits[i]->Stop();
    }
    return STATUS_SUCCESS;
}

class CConverterDigitalUnit : public IConverterUnit, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CConverterDigitalUnit() : CUnknown(NULL) {}
    ~CConverterDigitalUnit() override;

    NTSTATUS Init(PMINIPORTINTERNAL MiniportInternal, PADAPTERCOMMON AdapterCommon, PKMUTEX MainMutex,
                  ULONG ChannelKind, ConverterEntry *Entry);

    STDMETHODIMP_(NTSTATUS) Open(ULONG Speed, const WAVEFORMATEX *Format) override;
    STDMETHODIMP_(NTSTATUS) Close() override;
    STDMETHODIMP_(NTSTATUS) Run() override;
    STDMETHODIMP_(NTSTATUS) Stop() override;

private:
    PMINIPORTINTERNAL m_MiniportInternal;
    PKMUTEX m_MainMutex;
    BOOLEAN m_Initialised;
    BOOLEAN m_Opened;
    PCONVERTERUNIT m_CaptureBuffer;
    ULONG m_RunState;
    ULONG m_ChannelKind;
};

NTSTATUS CConverterDigitalUnit::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryUnitInterface(this, InterfaceId, Interface);
}

NTSTATUS CConverterDigitalUnit::Init(PMINIPORTINTERNAL MiniportInternal, PADAPTERCOMMON AdapterCommon,
                                     PKMUTEX MainMutex, ULONG ChannelKind, ConverterEntry *Entry) {
    PAGED_CODE();
    if (m_Initialised || AdapterCommon == NULL || MainMutex == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    m_MiniportInternal = MiniportInternal;
    m_MainMutex = MainMutex;
    m_ChannelKind = ChannelKind;
    NTSTATUS ntStatus = CreateConverterCaptureBuffer(AdapterCommon->GetDeviceObject(), MiniportInternal, NULL,
                                                     kConverterDigitalCaptureBytes, Entry, &m_CaptureBuffer);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    m_Initialised = TRUE;
    return STATUS_SUCCESS;
}

CConverterDigitalUnit::~CConverterDigitalUnit() {
    PAGED_CODE();
    if (m_CaptureBuffer != NULL) m_CaptureBuffer->Release();
    m_CaptureBuffer = NULL;
}

NTSTATUS CConverterDigitalUnit::Open(ULONG, const WAVEFORMATEX *) {
    PAGED_CODE();
    // A second open would keep a second reference that no close drops.
    if (m_Opened) return STATUS_UNSUCCESSFUL;
    m_Opened = TRUE;
    AddRef();
    return STATUS_SUCCESS;
}

NTSTATUS CConverterDigitalUnit::Close() {
    PAGED_CODE();
    if (!m_Opened) return STATUS_SUCCESS;
    Stop();
    m_Opened = FALSE;
    Release();
    return STATUS_SUCCESS;
}

NTSTATUS CConverterDigitalUnit::Run() {
    PAGED_CODE();
    CMutexHold hold(m_MainMutex);
    m_RunState = kRunning;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterDigitalUnit::Stop() {
    PAGED_CODE();
    CMutexHold hold(m_MainMutex);
    m_RunState = 0;
    return STATUS_SUCCESS;
}

// The factories' common end: the unit's IConverterUnit with a reference, or nothing.
template <class Unit>
NTSTATUS FinishUnit(Unit *Created, NTSTATUS InitStatus, PCONVERTERUNIT *Out) {
    NTSTATUS ntStatus = InitStatus;
    if (NT_SUCCESS(ntStatus)) ntStatus = Created->QueryInterface(IID_IConverterUnit, reinterpret_cast<PVOID *>(Out));
    Created->Release();
    return ntStatus;
}

}  // namespace

NTSTATUS CreateConverterCapture(ULONG, PMINIPORTINTERNAL MiniportInternal, PADAPTERCOMMON AdapterCommon,
                                PKSPIN_LOCK UnitLock, PKMUTEX MainMutex, PPERIODICTIMER Timer, ULONG ChannelKind,
                                ConverterEntry *Entry, PCONVERTERUNIT *Unit) {
    PAGED_CODE();
    if (Unit == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    *Unit = NULL;
    CConverterCapture *unit = new (NonPagedPool, kConverterAnalogUnitPoolTag) CConverterCapture();
    if (unit == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    unit->AddRef();
    return FinishUnit(unit, unit->Init(MiniportInternal, AdapterCommon, UnitLock, MainMutex, Timer, ChannelKind, Entry),
                      Unit);
}

NTSTATUS CreateConverterDigitalUnit(ULONG, PMINIPORTINTERNAL MiniportInternal, PADAPTERCOMMON AdapterCommon,
                                    PKSPIN_LOCK, PKMUTEX MainMutex, PPERIODICTIMER, ULONG ChannelKind,
                                    ConverterEntry *Entry, PCONVERTERUNIT *Unit) {
    PAGED_CODE();
    if (Unit == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    *Unit = NULL;
    CConverterDigitalUnit *unit = new (NonPagedPool, kConverterDigitalUnitPoolTag) CConverterDigitalUnit();
    if (unit == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    unit->AddRef();
    return FinishUnit(unit, unit->Init(MiniportInternal, AdapterCommon, MainMutex, ChannelKind, Entry), Unit);
}
