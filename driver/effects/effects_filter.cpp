#include "effects_filter.h"

#include <ipps.h>

#include "builtin_virtualizers.h"
#include "neo_decoder.h"
#include "output_stage_components.h"
#include "upmix_matrix_decoder.h"
#include "upmix_node.h"

namespace {

// Holds "VtlFltr.dll" and "KessoFltr.dll" with room to spare, and keeps the loader's fallback
// path ("System\" + name in 80 bytes) within its buffer.
constexpr size_t kDataFileNameCapacity = 64;
char g_DataFileName[kDataFileNameCapacity] = "VtlFltr.dll";

// The marker the filter keeps while the version record is unlocked.
constexpr ULONG kVersionUnlockMarker = 0x0AC01216;
constexpr ULONG kVersionUnlockOffset = 12;
constexpr UCHAR kVersionLockedFill = 0x42;
constexpr char kVersionText[] = "4.12.01.2216";

constexpr ULONG kDefaultChannelMap[kEngineChannels] = {0, 1, 4, 5, 2, 3, 6, 7};
constexpr ULONG kHostFormatRecordBytes = 24;

}  // namespace

HRESULT SetFilterDataFileName(PCSTR Name) {
    if (Name == NULL) return E_INVALIDARG;
    size_t length = 0;
    while (length < kDataFileNameCapacity && Name[length] != '\0') ++length;
    if (length == kDataFileNameCapacity) return E_INVALIDARG;
    RtlCopyMemory(g_DataFileName, Name, length + 1);
    return S_OK;
}

HRESULT CreateEffectsFilter(PEFFECTSFILTER *EffectsFilter, PRENDERPUMP Host, PUNKNOWN OuterUnknown) {
    PAGED_CODE();
    *EffectsFilter = NULL;
    // Picks the signal-processing library's code path for this processor.
    ippStaticInit();

    CEffectsFilter *filter = new CEffectsFilter(OuterUnknown);
    if (filter == NULL) return E_OUTOFMEMORY;

    PUNKNOWN unknown = NULL;
    HRESULT hr = filter->Init(&unknown, 0, Host);
    if (SUCCEEDED(hr)) {
        hr = unknown->QueryInterface(IID_IEffectsFilter, reinterpret_cast<void **>(EffectsFilter));
        if (SUCCEEDED(hr)) {
            unknown->Release();
            return S_OK;
        }
    }
    DbgPrint("klevra: effects filter set-up failed 0x%08X\n", ULONG(hr));
    delete filter;
    return E_FAIL;
}

// ---- Events -----------------------------------------------------------------------------------

ULONG CFilterEvents::Create() {
    for (ULONG i = 0; i < kFilterEventCount; ++i) {
        m_Events[i] = static_cast<PKEVENT>(AlignedPoolAlloc(sizeof(KEVENT)));
        if (m_Events[i] == NULL) return 0;
        KeInitializeEvent(m_Events[i], NotificationEvent, TRUE);
    }
    return 1;
}

void CFilterEvents::Free() {
    for (ULONG i = 0; i < kFilterEventCount; ++i) {
        if (m_Events[i] != NULL) {
            AlignedPoolFree(m_Events[i]);
            m_Events[i] = NULL;
        }
    }
}

void CFilterEvents::Set(ULONG Index) {
    KeSetEvent(m_Events[Index], IO_NO_INCREMENT, FALSE);
}

void CFilterEvents::Clear(ULONG Index) {
    KeClearEvent(m_Events[Index]);
}

void CFilterEvents::Wait(ULONG Index) {
    PAGED_CODE();
    KeWaitForSingleObject(m_Events[Index], Executive, KernelMode, FALSE, NULL);
}

// ---- The filter --------------------------------------------------------------------------------

CEffectsFilter::CEffectsFilter(PUNKNOWN OuterUnknown)
    : CFxUnknown(OuterUnknown),
      m_VocalEffect(NULL),
      m_Events(NULL),
      m_Current3DListenerKey(0),
      m_MainMixer(NULL),
      m_Mixer44k(NULL),
      m_StereoMixer(NULL),
      m_MultichannelMixer(NULL),
      m_HighRateMixer(NULL),
      m_StereoUpmix(NULL),
      m_MultichannelUpmix(NULL),
      m_FilterData(NULL),
      m_EngineParams(NULL),
      m_ReaderId(kEngineReaderFilter),
      m_VersionMarker(0),
      ConfigBytes{},
      m_RequestedSpeakerConfig(0),
      m_ActiveSpeakerConfig(0),
      m_VoiceManagementMode(0),
      m_ProcessingRate(0),
      m_ReverbRate(0),
      m_OutputRate(0),
      m_ReverbSendMixer(NULL),
      m_ReverbSendNode(NULL),
      m_EnvironmentListener(NULL),
      m_ReverbProcessor(NULL),
      m_EnvironmentDeferred(0),
      m_UseStoredI3dl2(0),
      m_RenderGate(0),
      m_GraphHoldsGate(0),
      m_StoredI3dl2(I3dl2ListenerDefaults),
      m_SecondEnvironment(I3dl2ListenerDefaults),
      m_CurrentI3dl2(I3dl2ListenerDefaults),
      m_EngineInfoValue1(0),
      m_SettingsValue{},
      m_FilterOption(0),
      m_MaxVoices(0),
      m_VoiceTable2DSize(0),
      m_VoiceTable3DSize(0),
      m_VoicesInUse(0),
      m_Voices2DInUse(0),
      m_Voices3DInUse(0),
      m_Mix32Bit(0),
      m_VectorPath(0),
      m_ListenerCursor(NULL),
      m_ListenerCount(0),
      m_BufferCursor(NULL),
      m_BufferCount(0),
      m_DefaultListener(NULL, 0),
      m_VoiceTable3D(NULL),
      m_VoiceTable2D(NULL),
      m_StereoInput(NULL),
      m_OutputTap(NULL),
      m_GraphBuilt(0),
      m_HostToldOfSpeakers(0),
      m_Initialized(0),
      m_MaxBufferRate(0),
      m_Host(NULL),
      m_OutputStream(NULL),
      m_I3dl2DefaultsInUse(0),
      m_MaxOutputChannels(kEngineChannels),
      m_StreamFlag(1),
      m_LastListenerRemoved(0),
      m_Settings(this, this),
      m_GlobalReverb(this, this),
      m_Option(this, this),
      m_SpeakerPosition(this, this),
      m_Equalizer(this, this),
      m_Karaoke(this, this),
      m_MatrixDecoder(this, this),
      m_HeadphoneVirtualizer(this, this),
      m_SpeakerVirtualizer(this, this),
      m_NeoDecoder(this, this),
      m_BassManagement(this, this),
      m_Calvira(this, this),
      m_AuxProcessorA(this, this),
      m_AuxProcessorB(this, this),
      m_AuxProcessorC(this, this) {
    InitializeListHead(&m_ListenerList);
    InitializeListHead(&m_BufferList);
    RtlCopyMemory(m_ChannelMap, kDefaultChannelMap, sizeof(m_ChannelMap));
}

CEffectsFilter::~CEffectsFilter() {
    PAGED_CODE();
    if (m_Initialized) Shutdown();
    if (m_FilterData != NULL) {
        m_FilterData->Free();
        AlignedPoolFree(m_FilterData);
        m_FilterData = NULL;
    }
    // The stereo-input and output-tap kNodes are released here once the mix input kNodes exist;
    // until then nothing can add to them.
    while (!IsListEmpty(&m_ListenerList)) {
        C3DListener *listener = C3DListener::FromListEntry(RemoveHeadList(&m_ListenerList));
        delete listener;
    }
    m_ListenerCount = 0;
    if (m_Events != NULL) {
        delete m_Events;
        m_Events = NULL;
    }
    if (m_EngineParams != NULL) {
        DestroyBuiltinVirtualizers(m_EngineParams);
        delete m_EngineParams;
        m_EngineParams = NULL;
    }
    if (m_VocalEffect != NULL) {
        m_VocalEffect->Release();
        m_VocalEffect = NULL;
    }
}

HRESULT CEffectsFilter::Init(PUNKNOWN *Unknown, ULONG_PTR Unused, PRENDERPUMP Host) {
    PAGED_CODE();
    UNREFERENCED_PARAMETER(Unused);
    *Unknown = NULL;
    m_Host = Host;

    m_EngineParams = new CEngineParams();
    if (m_EngineParams == NULL) return E_OUTOFMEMORY;

    m_Events = new CFilterEvents();
    if (m_Events == NULL || !m_Events->Create()) return E_OUTOFMEMORY;

    // A data file that cannot be read is no error: the virtualisers that need it stay off.
    m_FilterData = static_cast<CFilterData *>(AlignedPoolAlloc(sizeof(CFilterData)));
    if (m_FilterData != NULL) {
        RtlZeroMemory(m_FilterData, sizeof(CFilterData));
        if (!m_FilterData->Load(g_DataFileName)) {
            m_FilterData->Free();
            AlignedPoolFree(m_FilterData);
            m_FilterData = NULL;
        }
    }

    RtlZeroMemory(ConfigBytes, sizeof(ConfigBytes));
    m_Mix32Bit = 1;
    m_VectorPath = 1;
    return NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<PVOID *>(Unknown));
}

HRESULT CEffectsFilter::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    *Interface = NULL;
    IUnknown *found = NULL;
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IEffectsFilter)) {
        found = static_cast<IEffectsFilter *>(this);
    } else if (IsEqualGUID(Iid, IID_IVirtualSpeakerPosition)) {
        found = &m_SpeakerPosition;
    } else if (IsEqualGUID(Iid, IID_IEqualizer)) {
        found = &m_Equalizer;
    } else if (IsEqualGUID(Iid, IID_IKaraoke)) {
        found = &m_Karaoke;
    } else if (IsEqualGUID(Iid, IID_IMatrixDecoder)) {
        found = &m_MatrixDecoder;
    } else if (IsEqualGUID(Iid, IID_IHeadphoneVirtualizer)) {
        found = &m_HeadphoneVirtualizer;
    } else if (IsEqualGUID(Iid, IID_ISpeakerVirtualizer)) {
        found = &m_SpeakerVirtualizer;
    } else if (IsEqualGUID(Iid, IID_INeoDecoder)) {
        found = &m_NeoDecoder;
    } else if (IsEqualGUID(Iid, IID_IBassManagement)) {
        found = &m_BassManagement;
    } else if (IsEqualGUID(Iid, IID_ICalvira)) {
        found = &m_Calvira;
    } else if (IsEqualGUID(Iid, IID_IAuxProcessorA)) {
        found = &m_AuxProcessorA;
    } else if (IsEqualGUID(Iid, IID_IAuxProcessorB)) {
        found = &m_AuxProcessorB;
    } else if (IsEqualGUID(Iid, IID_IAuxProcessorC)) {
        found = &m_AuxProcessorC;
    } else if (IsEqualGUID(Iid, IID_IEffectsFilterSettings) || IsEqualGUID(Iid, IID_IEffectsFilterSettings2)) {
        found = &m_Settings;
    } else if (IsEqualGUID(Iid, IID_IGlobalReverb)) {
        found = &m_GlobalReverb;
    } else if (IsEqualGUID(Iid, IID_IFilterOption)) {
        found = &m_Option;
    } else {
        return E_NOINTERFACE;
    }
    found->AddRef();
    *Interface = found;
    return S_OK;
}

HRESULT CEffectsFilter::OnHostRequest(ULONG Kind, PVOID *RenderOutput, PUNKNOWN Source, const void *FormatRecord,
                                      ULONG_PTR Context) {
    if (Kind != 1 && Kind != 129) return E_NOTIMPL;
    UCHAR record[kHostFormatRecordBytes];
    RtlCopyMemory(record, FormatRecord, sizeof(record));
    const NTSTATUS status = m_Host->CreateOutputStream(Kind, RenderOutput, Source, record, Context);
    if (status == STATUS_SUCCESS) return S_OK;
    if (status == STATUS_INSUFFICIENT_RESOURCES) return FX_E_BADFORMAT;
    return E_FAIL;
}

void CEffectsFilter::SetVersionUnlock(const void *Request) {
    ULONG value;
    RtlCopyMemory(&value, static_cast<const UCHAR *>(Request) + kVersionUnlockOffset, sizeof(value));
    m_VersionMarker = value == kVersionUnlockValue ? kVersionUnlockMarker : 0;
}

void CEffectsFilter::GetVersionInfo(void *Record) {
    UCHAR *out = static_cast<UCHAR *>(Record);
    if (m_VersionMarker != kVersionUnlockMarker) {
        RtlFillMemory(out, kVersionRecordSize, kVersionLockedFill);
        return;
    }
    RtlZeroMemory(out, kVersionRecordSize);
    const ULONG head[5] = {1, 10, 2216, 0, 0};
    RtlCopyMemory(out, head, sizeof(head));
    // 20 bytes of numbers, 32 zero bytes, then the 32-byte text field.
    RtlCopyMemory(out + sizeof(head) + 32, kVersionText, sizeof(kVersionText));
}

void CEffectsFilter::StoreSettingsValue(ULONG Index, ULONG Value) {
    if (Index < 3) m_SettingsValue[Index] = Value;
}

void CEffectsFilter::StoreGlobalEnvironment(const I3dl2ListenerBlock *Block, ULONG UseBlock, ULONG Deferred) {
    m_EnvironmentDeferred = Deferred;
    m_UseStoredI3dl2 = UseBlock;
    m_StoredI3dl2 = UseBlock ? *Block : I3dl2ListenerDefaults;
    m_I3dl2DefaultsInUse = !UseBlock;
}

void CEffectsFilter::EnterRenderGate() {
    PAGED_CODE();
    InterlockedIncrement(&m_RenderGate);
    m_Events->Wait(kFilterEventRenderPeriod);
}

void CEffectsFilter::LeaveRenderGate() {
    InterlockedDecrement(&m_RenderGate);
}

IUpmixMatrixDecoderStage *CEffectsFilter::CreateUpmixMatrixDecoder(ULONG OutputConfig, ULONG Multichannel, ULONG Rate) {
    return CUpmixMatrixDecoder::Create(static_cast<IEngineOwner *>(this), OutputConfig, Multichannel, Rate);
}

void CEffectsFilter::SwitchUpmixMatrixDecoders() {
    PAGED_CODE();
    // A graph built later makes them as its kNodes start.
    if (!m_GraphBuilt) return;
    EnterRenderGate();
    if (m_StereoUpmix != NULL) m_StereoUpmix->SwitchMatrixDecoder();
    if (m_MultichannelUpmix != NULL) m_MultichannelUpmix->SwitchMatrixDecoder();
    LeaveRenderGate();
}

void CEffectsFilter::SwitchUpmixNeoDecoder() {
    PAGED_CODE();
    if (!m_GraphBuilt || m_StereoUpmix == NULL) return;
    EnterRenderGate();
    m_StereoUpmix->SwitchNeoDecoder();
    LeaveRenderGate();
}

INeoDecoderStage *CEffectsFilter::CreateNeoDecoder(ULONG OutputChannels, ULONG Rate) {
    return CNeoDecoder::Create(static_cast<IEngineOwner *>(this), OutputChannels, Rate);
}
