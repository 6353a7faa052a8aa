// CAnalogRenderOwner: one small object per user (the pump, the output node, each render stream)
// that answers for the analog miniport; its user frees it as the last step of its own
// destruction. A stream of a pin instance also holds the miniport through it.
#include "analog_render_owner.h"

#include "analog_miniport.h"
#include "core_debug.h"
#include "cyclic_stream.h"
#include "output_node.h"
#include "playback_tap.h"
#include "render_pump.h"

namespace {

const ULONG kRenderOwnerPoolTag = KlevraPoolTag("WAVE");

class CAnalogRenderOwner final : public IAnalogRenderOwner, public IRenderStreamOwner {
public:
    CAnalogRenderOwner(CAnalogMiniport *Miniport, BOOLEAN HoldMiniport)
        : m_Miniport(Miniport), m_HoldsMiniport(HoldMiniport) {
        if (m_HoldsMiniport) static_cast<IMiniportWaveCyclic *>(m_Miniport)->AddRef();
    }
    ~CAnalogRenderOwner() {
        if (m_HoldsMiniport) static_cast<IMiniportWaveCyclic *>(m_Miniport)->Release();
    }

    // Both faces.
    BOOLEAN IsEngineStarted() override { return m_Miniport->IsEngineStarted(); }
    PKMUTEX GetMutex() override { return m_Miniport->GetMutex(); }
    PRENDERPUMP GetRenderPump() override { return m_Miniport->RenderPump(); }
    IEffectsFilter *GetEffectsFilter() override { return m_Miniport->EffectsFilter(); }
    PDEVICE_OBJECT GetDeviceObject() override { return m_Miniport->DeviceObject(); }

    // IAnalogRenderOwner
    PSTREAMNODE GetStreamNode() override { return static_cast<PSTREAMNODE>(m_Miniport->StreamNode()); }
    BOOLEAN IsOutputStreamOpen() override { return m_Miniport->IsOutputStreamOpen(); }
    void SetOutputStreamOpen(BOOLEAN Open) override { m_Miniport->SetOutputStreamOpen(Open); }
    NTSTATUS GetMixFormat(PWAVEFORMATEX Format) override {
        WAVEFORMATEXTENSIBLE mix;
        const NTSTATUS ntStatus = m_Miniport->GetEngineMixFormat(&mix, NULL);
        if (NT_SUCCESS(ntStatus)) RtlCopyMemory(Format, &mix.Format, sizeof(WAVEFORMATEX));
        return ntStatus;
    }
    // DISPATCH_LEVEL
    void NotifyPort() override { m_Miniport->NotifyRenderStreams(); }
    void ReleaseRenderOwner() override { delete this; }
    IPlaybackTap *GetPlaybackTap() override { return static_cast<IPlaybackTap *>(m_Miniport->PlaybackTap()); }

    // IRenderStreamOwner
    void ReleaseStreamOwner() override { delete this; }
    NTSTATUS ValidateFormat(PKSDATAFORMAT Format, PWAVEFORMATEX *WaveFormat) override {
        return m_Miniport->ValidateFormat(FALSE, Format, WaveFormat);
    }
    IGlobalReverb *GetGlobalReverb() override { return m_Miniport->GlobalReverb(); }
    void CountStream(LONG Delta, BOOLEAN Pcm, BOOLEAN Other) override { m_Miniport->CountStream(Delta, Pcm, Other); }
    void CloseEngineStream() override { m_Miniport->CloseEngineStream(); }
    NTSTATUS TrackHookStream(BOOLEAN Add, PWAVEFORMATEX Format) override {
        return m_Miniport->TrackHookStream(Add, Format);
    }

private:
    CAnalogMiniport *m_Miniport;
    BOOLEAN m_HoldsMiniport;
};

CAnalogRenderOwner *NewOwner(CAnalogMiniport *Miniport, BOOLEAN HoldMiniport) {
    return new (NonPagedPool, kRenderOwnerPoolTag) CAnalogRenderOwner(Miniport, HoldMiniport);
}

}  // namespace

NTSTATUS CreateAnalogRenderPump(CAnalogMiniport *Miniport, PRENDERPUMP *RenderPump) {
    PAGED_CODE();
    if (Miniport == NULL || RenderPump == NULL) return STATUS_INVALID_PARAMETER;
    *RenderPump = NULL;
    CAnalogRenderOwner *owner = NewOwner(Miniport, FALSE);
    if (owner == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    PRENDERPUMP pump = NULL;
    const NTSTATUS ntStatus = NewRenderPump(&pump, owner);
    if (!NT_SUCCESS(ntStatus)) {
        delete owner;
        return ntStatus;
    }
    *RenderPump = pump;
    return STATUS_SUCCESS;
}

NTSTATUS CreateAnalogOutputNode(CAnalogMiniport *Miniport, PADAPTERCOMMON Adapter, PUNKNOWN *StreamNode) {
    PAGED_CODE();
    if (Miniport == NULL || Adapter == NULL || StreamNode == NULL) return STATUS_INVALID_PARAMETER;
    *StreamNode = NULL;
    CAnalogRenderOwner *owner = NewOwner(Miniport, FALSE);
    if (owner == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    PSTREAMNODE node = NULL;
    const NTSTATUS ntStatus = NewAnalogOutputNode(&node, owner, Adapter);
    if (!NT_SUCCESS(ntStatus)) {
        delete owner;
        return ntStatus;
    }
    *StreamNode = node;
    return STATUS_SUCCESS;
}

void AnalogOutputNodePowerChange(PUNKNOWN StreamNode, ULONG *State) {
    PAGED_CODE();
    if (StreamNode == NULL) return;
    static_cast<PSTREAMNODE>(StreamNode)->PowerChange(1, State);
}

void SetAnalogPlaybackTapActive(PUNKNOWN PlaybackTap, BOOLEAN Active) {
    PAGED_CODE();
    if (PlaybackTap != NULL) static_cast<PPLAYBACKTAP>(PlaybackTap)->SetActive(Active);
}

NTSTATUS CreateAnalogRenderStream(CAnalogMiniport *Miniport, const AnalogStreamRequest *Request, PUNKNOWN *Stream,
                                  PDMACHANNEL *DmaChannel) {
    PAGED_CODE();
    if (Miniport == NULL || Request == NULL || Stream == NULL || DmaChannel == NULL) return STATUS_INVALID_PARAMETER;
    *Stream = NULL;
    *DmaChannel = NULL;
    // A stream of a pin instance keeps the miniport; the driver's own streams live inside it.
    CAnalogRenderOwner *owner = NewOwner(Miniport, Request->PinKind != -1);
    if (owner == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    CyclicStreamRequest stream;
    stream.OuterUnknown = Request->OuterUnknown;
    stream.PoolType = Request->PoolType;
    stream.Tag = Request->Tag;
    stream.Format = Request->Format;
    stream.PinKind = Request->PinKind;
    stream.FirstStream = Request->FirstStream;
    stream.Kind = Request->StreamType;
    const NTSTATUS ntStatus = NewCyclicStream(Stream, DmaChannel, owner, &stream);
    if (!NT_SUCCESS(ntStatus)) KLEVRA_TRACE("analog: render stream failed 0x%08X", ULONG(ntStatus));
    return ntStatus;
}
