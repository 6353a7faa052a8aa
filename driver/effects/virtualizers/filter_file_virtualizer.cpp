#include "filter_file_virtualizer.h"

#include "aligned_pool.h"
#include "engine_owner.h"
#include "engine_params.h"

namespace {

constexpr ULONG kVirtualizerPoolTag = 0x44666656;  // "VffD"

}  // namespace

IVirtualizerStage *CreateFilterFileVirtualizer(CFilterData *Data, IEngineOwner *Owner) {
    PAGED_CODE();
    if (Data == NULL || Owner == NULL) return NULL;
    CFilterFileVirtualizer *virtualizer =
        new (NonPagedPool, kVirtualizerPoolTag) CFilterFileVirtualizer(Data, Owner->EngineParams());
    if (virtualizer == NULL) return NULL;
    if (!virtualizer->AllocateState() || !virtualizer->InitFft() || !virtualizer->Reload()) {
        virtualizer->Destroy();
        return NULL;
    }
    return virtualizer;
}

CFilterFileVirtualizer::CFilterFileVirtualizer(CFilterData *Data, CEngineParams *Params)
    : m_Data(Data), m_Params(Params), m_Fft(NULL), m_PendingKey(0), m_PendingRate(0), m_ReloadRequest(0) {}

ULONG CFilterFileVirtualizer::AllocateState() {
    PAGED_CODE();
    return m_Filters.Allocate(ENGINE_POOL_TAG, Transform, this);
}

void CFilterFileVirtualizer::Transform(PVOID Context, Ipp32fc *Source, Ipp32fc *Destination) {
    ippsFFTFwd_CToC_32fc(Source, Destination, static_cast<CFilterFileVirtualizer *>(Context)->m_Fft, NULL);
}

ULONG CFilterFileVirtualizer::InitFft() {
    PAGED_CODE();
    if (m_Fft != NULL) return 1;
    return ippsFFTInitAlloc_C_32fc(&m_Fft, 9, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate) == ippStsNoErr ? 1 : 0;
}

void CFilterFileVirtualizer::FreeFft() {
    if (m_Fft != NULL) {
        ippsFFTFree_C_32fc(m_Fft);
        m_Fft = NULL;
    }
}

void CFilterFileVirtualizer::Destroy() {
    FreeFft();
    m_Filters.Free();
    delete this;
}

void CFilterFileVirtualizer::SetRoomAndMode(ULONG Key, ULONG Rate) {
    m_PendingKey = LONG(Key);
    m_PendingRate = LONG(Rate);
    InterlockedExchange(&m_ReloadRequest, 1);
}

ULONG CFilterFileVirtualizer::Reload() {
    if (!m_Filters.IsAllocated() || m_Fft == NULL || m_Data == NULL) return 0;
    if (!m_Filters.CopyBlocks(m_Data)) return 0;
    m_Filters.ClearPrevious();
    m_Filters.ClearDelayLines();
    if (!m_Filters.BuildBlockTable() || !m_Filters.LoadBlock(1, 48000)) return 0;
    m_Filters.ClearBuffers();
    InterlockedExchange(&m_ReloadRequest, 0);
    return 1;
}

// DISPATCH_LEVEL: the output stream's render block.
void CFilterFileVirtualizer::Process(PFLOAT *Planes, ULONG Frames) {
    if (!m_Filters.IsAllocated() || m_Fft == NULL) return;
    const ULONG mode = m_Params->SpeakerMode;
    if ((mode == kSpeakerModeHeadphones && m_Params->DHEnable == 0) ||
        (mode == kSpeakerModeStereo && m_Params->DVSEnable == 0))
        return;
    if (Frames == 0 || Frames > kVirtualizerBlockFrames || kVirtualizerBlockFrames % Frames != 0) return;
    const float gain = m_Params->DolbyBoost3dB ? 65536.0f : 32768.0f;

    if (m_ReloadRequest && Reload()) m_Filters.LoadBlock(m_PendingKey, m_PendingRate);

    m_Filters.Process(Planes, Frames, mode == kSpeakerModeHeadphones, gain);
}
