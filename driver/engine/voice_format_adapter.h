// The voice format adapter: splits a six- or eight-channel 2-D buffer over two mixer voices.
//
// A stereo voice on the stereo mixer carries the buffer's front pair, so the fronts take the
// stereo path (its upmix node); a voice on the multichannel mixer (or on the main mixer when the
// output has at most six channels) carries channels 2 and up. While the matrix decoder runs those
// channels come 5 ms late, and some channels are attenuated to fit the active processing.
//
// To the buffer the adapter is its voice (IVoiceControl: play, stop and volumes go to both
// voices); to the two voices it is their sample source (ISampleSource). The stereo voice's read
// fetches every channel from the buffer; the other voice's read, later in the same block, takes
// the channels from 2 on.
//
// Init and the control operations run at PASSIVE_LEVEL; the reads on the render path at
// DISPATCH_LEVEL without allocation or lock.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include <mmreg.h>

#include "fx_unknown.h"
#include "sound_buffer_interfaces.h"

class IEngineOwner;
class CEngineParams;
class CMixer;

constexpr ULONG kAdapterMaxChannels = 8;

class CVoiceFormatAdapter : public ISampleSource, public IVoiceControl, public CFxUnknown {
public:
    explicit CVoiceFormatAdapter(CEngineParams *Params);
    ~CVoiceFormatAdapter() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // PASSIVE_LEVEL. Source: the buffer's source node. Channels: the mixing channel count (6 or 8,
    // at most the output's), which is the channel count of the voice that takes the rears. Returns 1 and
    // hands the buffer the adapter as its voice; 0 for a width other than 16 or 32 bits, a channel
    // count the adapter cannot hold, or no memory.
    ULONG Init(PSAMPLESOURCE Source, ULONG Rate, ULONG Channels, ULONG WidthBits, ULONG SpeakerConfig);

    // PASSIVE_LEVEL. The whole connection of a multichannel buffer: an adapter between Source and
    // a voice on RearMixer for MixFormat and a stereo voice on StereoMixer. S_OK, or
    // E_OUTOFMEMORY with the buffer left without a voice.
    static HRESULT ConnectBuffer(CEngineParams *Params, CMixer *RearMixer, CMixer *StereoMixer, PSAMPLESOURCE Source,
                                 const WAVEFORMATEX *MixFormat, ULONG SpeakerConfig);

    // The same for the filter's buffer: the rears go to the main mixer when the output has at most
    // six channels, else to the multichannel mixer; BufferFormat (18 bytes) receives MixFormat.
    static HRESULT ConnectForFilter(IEngineOwner *Filter, PSAMPLESOURCE Source, const WAVEFORMATEX *MixFormat,
                                    WAVEFORMATEX *BufferFormat);

    // ISampleSource (the voices' side)
    STDMETHODIMP_(NTSTATUS) ReadBlock(PVOID Output, ULONG Frames) override {
        return ReadRearChannels(static_cast<PFLOAT *>(Output), Frames);
    }
    STDMETHODIMP_(NTSTATUS) Connect(PVOICECONTROL Voice) override { return ConnectVoice(Voice); }
    STDMETHODIMP_(NTSTATUS) Reserved5() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved6() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved7() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) override {
        return ReadFrontPair(Mid, Left, Right, Frames);
    }
    STDMETHODIMP_(NTSTATUS) Reserved9() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved10() override { return STATUS_NOT_IMPLEMENTED; }

    // IVoiceControl (the buffer's side)
    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP SetFrequency(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetVolume(PULONG Volumes) override;
    STDMETHODIMP GetPosition(PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Realign(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Attach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP Detach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return TRUE; }
    STDMETHODIMP SetChannelVolume(LONG Index, ULONG Volume) override;

    // DISPATCH_LEVEL
    NTSTATUS ReadFrontPair(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames);
    NTSTATUS ReadRearChannels(PFLOAT *Outputs, ULONG Frames);
    // Keeps a voice in the first free place; the second voice after that is refused with
    // 0x8878000A. Null drops the voice connected last (its registration failed).
    NTSTATUS ConnectVoice(PVOICECONTROL Voice);

    ULONG DelayFrames() const { return m_DelayFrames; }

private:
    CEngineParams *m_Params;
    PVOICECONTROL m_Voices[2];  // counted: the rear voice first, the stereo voice second
    PSAMPLESOURCE m_Source;     // not counted: the buffer holds the adapter
    ULONG m_Channels;
    ULONG m_SampleBytes;
    ULONG m_DelayFrames;
    ULONG m_BlockFrames;
    PFLOAT m_Storage;
    PFLOAT m_Block[kAdapterMaxChannels];
    PFLOAT m_Delay[kAdapterMaxChannels];
    ULONG m_SpeakerConfig;
};
