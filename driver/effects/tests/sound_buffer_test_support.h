// A configured effects filter whose voice factory makes recording fake voices, and a client
// stream that serves known bytes: enough to drive sound buffers as the analog stream and the
// mixer voice do.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "effects_data_files.h"
#include "output_graph_fixture.h"
#include "sound_buffer.h"
#include "voice_stand_in.h"
#include "wave_formats.h"

namespace buftest {

// One SetPan3D call.
struct Pan {
    LONG azimuth, elevation;
    USHORT leftDelay, rightDelay;
    ULONG leftVolume, rightVolume, front, rear;
};

// What a voice was asked to do.
struct VoiceLog {
    std::vector<std::pair<LONG, ULONG>> channelVolumes;
    std::vector<std::pair<ULONG, ULONG>> volumes;
    std::vector<Pan> pans;
    ULONG starts = 0;
    ULONG stops = 0;
};

class FakeVoice final : public IVoiceControl, public IVoice3D {
public:
    FakeVoice(CMixer *mixer, PSAMPLESOURCE source, const WAVEFORMATEX &format, ULONG is3D)
        : mixer(mixer), source(source), format(format), is3D(is3D) {}

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_INodeControl) ||
            IsEqualGUID(iid, IID_IVoiceControl)) {
            *out = static_cast<IVoiceControl *>(this);
        } else if (is3D && IsEqualGUID(iid, IID_IVoice3D)) {
            *out = static_cast<IVoice3D *>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ++refs;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs;
        if (left == 0) {
            if (live != nullptr) *live -= 1;
            if (alive != nullptr) alive->erase(serial);
            delete this;
        }
        return left;
    }
    STDMETHODIMP Start() override {
        ++log.starts;
        return S_OK;
    }
    STDMETHODIMP Stop() override {
        ++log.stops;
        return S_OK;
    }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP SetFrequency(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetVolume(PULONG v) override {
        log.volumes.push_back({v[0], v[1]});
        return S_OK;
    }
    STDMETHODIMP GetPosition(PULONG values) override {
        values[0] = position;
        return S_OK;
    }
    STDMETHODIMP Realign(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Attach(INodeControl *) override { return S_OK; }
    STDMETHODIMP Detach(INodeControl *) override { return S_OK; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return 1; }
    STDMETHODIMP SetChannelVolume(LONG index, ULONG volume) override {
        log.channelVolumes.push_back({index, volume});
        return S_OK;
    }
    STDMETHODIMP SetPan3D(LONG a, LONG e, USHORT ld, USHORT rd, ULONG lv, ULONG rv, ULONG f, ULONG r) override {
        log.pans.push_back({a, e, ld, rd, lv, rv, f, r});
        return S_OK;
    }

    CMixer *mixer;
    PSAMPLESOURCE source;
    WAVEFORMATEX format;
    ULONG is3D;
    ULONG position = 0;
    VoiceLog log;
    ULONG refs = 0;
    int *live = nullptr;
    ULONG serial = 0;                   // 1 for the factory's first voice, then counting up
    std::set<ULONG> *alive = nullptr;  // serials of the voices not yet destroyed
};

// The voices the factory made, the latest last; refusing makes the factory fail.
struct VoiceFactory {
    std::vector<FakeVoice *> made;  // a voice destroyed since stays in the list: compare serials
    int live = 0;
    std::set<ULONG> alive;
    bool refuse = false;
};

inline VoiceFactory &Factory() {
    static VoiceFactory factory;
    return factory;
}

inline HRESULT MakeFakeVoice(CMixer *mixer, PSAMPLESOURCE source, const WAVEFORMATEX *format, ULONG is3D, ULONG) {
    if (Factory().refuse) return E_OUTOFMEMORY;
    FakeVoice *voice = new FakeVoice(mixer, source, *format, is3D);
    voice->live = &Factory().live;
    ++Factory().live;
    voice->serial = static_cast<ULONG>(Factory().made.size() + 1);
    voice->alive = &Factory().alive;
    Factory().alive.insert(voice->serial);
    Factory().made.push_back(voice);
    voice->AddRef();
    source->Connect(voice);
    voice->Release();  // the buffer holds it now
    return S_OK;
}

// These buffers get their voices from the factory alone: a multichannel buffer finds no adapter.
inline HRESULT RefuseFormatAdapter(IEngineOwner *, PSAMPLESOURCE, const WAVEFORMATEX *, WAVEFORMATEX *) {
    return E_OUTOFMEMORY;
}

// The client stream: a byte sequence served frame by frame, wrapping at its end.
class FakeStream final : public IEngineStreamSource {
public:
    explicit FakeStream(ULONG blockAlign) : blockAlign(blockAlign) {}
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) ReadFrames(PVOID destination, ULONG frames) override {
        PUCHAR out = static_cast<PUCHAR>(destination);
        for (ULONG i = 0; i < frames * blockAlign; ++i) {
            out[i] = bytes.empty() ? 0 : bytes[offset];
            offset = bytes.empty() ? 0 : (offset + 1) % bytes.size();
        }
        framesRead += frames;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) ConnectEngineBuffer(PUNKNOWN buffer) override {
        if (buffer != nullptr) buffer->AddRef();
        if (engineBuffer != nullptr) engineBuffer->Release();
        engineBuffer = buffer;
        return STATUS_SUCCESS;
    }

    ULONG blockAlign;
    std::vector<UCHAR> bytes;
    size_t offset = 0;
    ULONG framesRead = 0;
    PUNKNOWN engineBuffer = nullptr;
};

inline WAVEFORMATEXTENSIBLE MakeFormat(ULONG channels, ULONG bits, ULONG rate, ULONG mask = ULONG(-1)) {
    WAVEFORMATEXTENSIBLE f = {};
    f.Format = testnodes::Pcm(rate, USHORT(bits), USHORT(channels),
                              mask == ULONG(-1) ? WAVE_FORMAT_PCM : WAVE_FORMAT_EXTENSIBLE);
    if (mask != ULONG(-1)) {
        f.Format.cbSize = 22;
        f.Samples.wValidBitsPerSample = WORD(bits);
        f.dwChannelMask = mask;
    }
    return f;
}

// A filter built as the analog miniport builds it, at 48000 Hz on two speakers.
class BufferFixture : public graphtest::FilterFixture {
protected:
    void SetUp() override {
        graphtest::FilterFixture::SetUp();
        Factory() = VoiceFactory();
        voicetest::g_makeVoice = MakeFakeVoice;
        voicetest::g_connectAdapter = RefuseFormatAdapter;
    }
    void TearDown() override {
        for (auto &stream : streams) stream->ConnectEngineBuffer(nullptr);
        for (PVOICECONTROL buffer : buffers) buffer->Release();
        buffers.clear();
        EXPECT_EQ(Factory().live, 0) << "a voice outlived its buffer";
        if (control) control->Shutdown();
        graphtest::FilterFixture::TearDown();
        voicetest::g_makeVoice = nullptr;
        voicetest::g_connectAdapter = nullptr;
    }
    void Build(ULONG maxRate = 192000, ULONG voices3D = 129, ULONG reuseStopped = 0) {
        ASSERT_EQ(control->Configure(129, voices3D, 0, 0, ULONG(-1), 0, reuseStopped, 192000, maxRate, 20), S_OK);
        ASSERT_EQ(control->Initialize(48000, 2, 0), S_OK);
    }
    // A buffer reading `stream`; the test's reference is released at tear-down.
    HRESULT Create(const WAVEFORMATEX *format, FakeStream *stream, ULONG is3D, CSoundBuffer **out) {
        PVOID result = nullptr;
        const HRESULT hr = control->CreateSoundBuffer(&result, stream, format, is3D, 0, nullptr);
        *out = nullptr;
        if (SUCCEEDED(hr)) {
            buffers.push_back(static_cast<PVOICECONTROL>(result));
            *out = static_cast<CSoundBuffer *>(static_cast<PVOICECONTROL>(result));
        }
        return hr;
    }
    FakeStream *NewStream(ULONG blockAlign) {
        streams.push_back(std::make_unique<FakeStream>(blockAlign));
        return streams.back().get();
    }
    static FakeVoice *LatestVoice() { return Factory().made.empty() ? nullptr : Factory().made.back(); }

    // The filter looks for its data file on the machine when it is made.
    fxdata::Machine machine;
    std::vector<std::unique_ptr<FakeStream>> streams;
    std::vector<PVOICECONTROL> buffers;
};

}  // namespace buftest
