#include "conv_virtualizer.h"

#include "fft512.h"
#include "pool_tags.h"

namespace {

constexpr ULONG kConvPoolTag = KlevraPoolTag("Dsp_");

}  // namespace

CConvVirtualizer *CConvVirtualizer::Create(CFilterData *Data, ULONG Boost) {
    PAGED_CODE();
    if (Data == NULL) return NULL;
    CConvVirtualizer *virtualizer = new (NonPagedPool, kConvPoolTag) CConvVirtualizer(Data, Boost);
    if (virtualizer == NULL) return NULL;
    if (!virtualizer->m_Filters.Allocate(kConvPoolTag, Transform, NULL) || !virtualizer->Init()) {
        virtualizer->Destroy();
        return NULL;
    }
    return virtualizer;
}

CConvVirtualizer::CConvVirtualizer(CFilterData *Data, ULONG Boost)
    : m_Data(Data), m_Boost(Boost), m_PendingKey(0), m_PendingRate(0), m_ReloadRequest(0) {}

void CConvVirtualizer::Destroy() {
    PAGED_CODE();
    delete this;
}

void CConvVirtualizer::Transform(PVOID, Ipp32fc *Source, Ipp32fc *Destination) {
    if (Source != Destination) RtlCopyMemory(Destination, Source, kFft512Points * sizeof(Ipp32fc));
    Fft512(Destination);
}

ULONG CConvVirtualizer::Init() {
    if (!m_Filters.CopyBlocks(m_Data)) return 0;
    m_Filters.ClearBuffers();
    m_Filters.ClearDelayLines();
    const BOOLEAN complete = m_Filters.BuildBlockTable();
    if (!complete || !m_Filters.LoadBlock(1, 48000)) return 0;
    InterlockedExchange(&m_ReloadRequest, 0);
    return 1;
}

void CConvVirtualizer::SetRoomAndMode(ULONG Key, ULONG Rate) {
    m_PendingKey = LONG(Key);
    m_PendingRate = LONG(Rate);
    InterlockedExchange(&m_ReloadRequest, 1);
}

// DISPATCH_LEVEL: the converter chain's step.
void CConvVirtualizer::Process(PFLOAT *Channels, ULONG Frames, BOOLEAN Headphones) {
    // A block without a match leaves the current filters; the request is spent either way.
    if (InterlockedExchange(&m_ReloadRequest, 0)) m_Filters.LoadBlock(m_PendingKey, m_PendingRate);
    m_Filters.Process(Channels, Frames, Headphones, m_Boost ? 65536.0f : 32768.0f);
}
