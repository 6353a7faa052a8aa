// An effects filter that records the calls the control code makes: the control interface and the
// effect interfaces, each call one line ("SetChannelMap 0 1 5 4 2 3 6 7", "Eq.SetAllChannels 3 -4").
// Interfaces can be left out to see how the callers do without them.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "effects_filter_interfaces.h"

namespace controltest {

struct CallLog {
    std::vector<std::string> calls;
    template <typename... A>
    void Add(const char *name, A... args) {
        std::string line = name;
        ((line += " " + Text(args)), ...);
        calls.push_back(line);
    }
    static std::string Text(ULONG v) { return std::to_string(v); }
    static std::string Text(LONG v) { return std::to_string(v); }
    static std::string Text(float v) {
        char b[32];
        snprintf(b, sizeof(b), "%g", double(v));
        return b;
    }
    // Calls that start with Prefix.
    std::vector<std::string> With(const std::string &prefix) const {
        std::vector<std::string> out;
        for (const auto &c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    void Clear() { calls.clear(); }
};

class FakeEffectsFilter;

template <typename I>
struct FakePart : I {
    FakeEffectsFilter *owner = nullptr;
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

struct FakeReverb : FakePart<IGlobalReverb> {
    STDMETHODIMP SetEnvironment(const I3dl2ListenerBlock *block, ULONG flags) override;
    STDMETHODIMP SetReturnLevels(LONG, LONG) override { return S_OK; }
};
struct FakeEqualizer : FakePart<IEqualizer> {
    STDMETHODIMP Enable(ULONG e) override;
    STDMETHODIMP SetAllChannels(ULONG band, LONG gain) override;
    STDMETHODIMP SetBand(ULONG, ULONG, LONG) override { return S_OK; }
};
struct FakeSpeakers : FakePart<IVirtualSpeakerPosition> {
    STDMETHODIMP Enable(ULONG e) override;
    STDMETHODIMP SetSpeakerPosition(ULONG i, float x, float y, float z) override;
    STDMETHODIMP SetReferenceDistance(float d) override;
    STDMETHODIMP GetSpeakerGain(ULONG i, LONG *g) override {
        *g = LONG(i) * 65536;
        return S_OK;
    }
    STDMETHODIMP NoOperation1() override { return S_OK; }
    STDMETHODIMP NoOperation2() override { return S_OK; }
};
struct FakeKaraoke : FakePart<IKaraoke> {
    STDMETHODIMP EnableKaraoke(ULONG v) override;
    STDMETHODIMP EnableKeyShift(ULONG v) override;
    STDMETHODIMP SetKeyShiftLevel(ULONG v) override;
    STDMETHODIMP EnableVocalCancel(ULONG v) override;
    STDMETHODIMP SetVocalCancelLevel(ULONG v) override;
};
struct FakeMatrix : FakePart<IMatrixDecoder> {
    STDMETHODIMP SetParams(Pl2xParam *p) override;
    STDMETHODIMP GetParams(Pl2xParam *) override { return S_OK; }
    STDMETHODIMP NoOperation() override { return S_OK; }
};
struct FakeHeadphone : FakePart<IHeadphoneVirtualizer> {
    STDMETHODIMP Enable(ULONG e) override;
    STDMETHODIMP SetRoom(ULONG r) override;
};
struct FakeSpeakerVirtualizer : FakePart<ISpeakerVirtualizer> {
    STDMETHODIMP Enable(ULONG e) override;
    STDMETHODIMP SetMode(ULONG m) override;
};
struct FakeOption : FakePart<IFilterOption> {
    STDMETHODIMP SetOption(ULONG v) override;
};

class FakeEffectsFilter : public IEffectsFilter {
public:
    FakeEffectsFilter() {
        reverb.owner = this, equalizer.owner = this, speakers.owner = this, karaoke.owner = this;
        matrix.owner = this, headphone.owner = this, speakerVirtualizer.owner = this, option.owner = this;
    }
    CallLog log;
    bool hasEffects = true;
    HRESULT initializeResult = S_OK;
    HRESULT metersResult = S_OK;
    FakeReverb reverb;
    FakeEqualizer equalizer;
    FakeSpeakers speakers;
    FakeKaraoke karaoke;
    FakeMatrix matrix;
    FakeHeadphone headphone;
    FakeSpeakerVirtualizer speakerVirtualizer;
    FakeOption option;
    I3dl2ListenerBlock lastEnvironment = {};

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IEffectsFilter) || IsEqualGUID(iid, IID_IUnknown))
            *out = this;
        else if (IsEqualGUID(iid, IID_IFilterOption))
            *out = &option;
        else if (!hasEffects)
            return E_NOINTERFACE;
        else if (IsEqualGUID(iid, IID_IGlobalReverb))
            *out = &reverb;
        else if (IsEqualGUID(iid, IID_IEqualizer))
            *out = &equalizer;
        else if (IsEqualGUID(iid, IID_IVirtualSpeakerPosition))
            *out = &speakers;
        else if (IsEqualGUID(iid, IID_IKaraoke))
            *out = &karaoke;
        else if (IsEqualGUID(iid, IID_IMatrixDecoder))
            *out = &matrix;
        else if (IsEqualGUID(iid, IID_IHeadphoneVirtualizer))
            *out = &headphone;
        else if (IsEqualGUID(iid, IID_ISpeakerVirtualizer))
            *out = &speakerVirtualizer;
        return *out != nullptr ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP Initialize(ULONG rate, ULONG config, ULONG processing) override {
        log.Add("Initialize", rate, config, processing);
        return initializeResult;
    }
    STDMETHODIMP Shutdown() override { return S_OK; }
    STDMETHODIMP Configure(ULONG, ULONG, ULONG, ULONG, ULONG, ULONG, ULONG, ULONG, ULONG, ULONG) override {
        return S_OK;
    }
    STDMETHODIMP CreateSoundBuffer(PVOID *, PVOID, const WAVEFORMATEX *, ULONG, ULONG, PUNKNOWN) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP RenderPeriod() override { return S_OK; }
    STDMETHODIMP SetSpeakerConfig(ULONG) override { return S_OK; }
    STDMETHODIMP SetOutputRate(ULONG config, ULONG rate) override {
        log.Add("SetOutputRate", config, rate);
        return S_OK;
    }
    STDMETHODIMP SetChannelGains(LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return S_OK; }
    STDMETHODIMP SetChannelMap(const ULONG *m) override {
        log.Add("SetChannelMap", m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
        return S_OK;
    }
    STDMETHODIMP NoOperation() override { return S_OK; }
    STDMETHODIMP SetBassManagement(ULONG mode, ULONG second) override {
        log.Add("SetBassManagement", mode, second);
        return S_OK;
    }
    STDMETHODIMP SetCrossoverFrequency(ULONG f) override {
        log.Add("SetCrossoverFrequency", f);
        return S_OK;
    }
    STDMETHODIMP SetEnableLP(ULONG) override { return S_OK; }
    STDMETHODIMP CreateStereoInput(PVOID *, PVOID, const WAVEFORMATEX *) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputPeaks(SHORT *p, ULONG count) override {
        for (ULONG i = 0; i < count; ++i) p[i] = SHORT(100 + i);
        return S_OK;
    }
    STDMETHODIMP SetMaxChannels(ULONG) override { return S_OK; }
    STDMETHODIMP CreateMicEffect(PVOID *) override { return E_NOTIMPL; }
    STDMETHODIMP EnableStereoUpmix(ULONG v) override {
        log.Add("EnableStereoUpmix", v);
        return S_OK;
    }
    STDMETHODIMP SetUpmixParams(const UpmixParam *) override { return S_OK; }
    STDMETHODIMP SetStreamFlag(ULONG) override { return S_OK; }
    STDMETHODIMP SetOutputWidth(ULONG w) override {
        log.Add("SetOutputWidth", w);
        return S_OK;
    }
    STDMETHODIMP EnableMeters(ULONG v) override {
        log.Add("EnableMeters", v);
        return S_OK;
    }
    STDMETHODIMP GetChannelMeters(LONG l[kEngineMeters]) override {
        for (ULONG i = 0; i < kEngineMeters; ++i) l[i] = -LONG(i) * 65536;
        return metersResult;
    }
    STDMETHODIMP SetMuteSubwoofer(ULONG v) override {
        log.Add("SetMuteSubwoofer", v);
        return S_OK;
    }
    STDMETHODIMP SetBassBypass(ULONG) override { return S_OK; }
    STDMETHODIMP CreateMultichannelBuffer(PVOID *, PVOID, const WAVEFORMATEX *, PUNKNOWN) override { return E_NOTIMPL; }
    STDMETHODIMP SetDither(ULONG) override { return S_OK; }
    STDMETHODIMP GetEngineVersion(EngineVersionRecord *r) override {
        memset(r, 0, sizeof(*r));
        for (int i = 0; i < 4; ++i) snprintf(r->ComponentVersion[i], 12, "comp-%d", i);
        return S_OK;
    }
    STDMETHODIMP SetDolbyBoost3dB(ULONG v) override {
        log.Add("SetDolbyBoost3dB", v);
        return S_OK;
    }
    STDMETHODIMP SetFoldDownStyle(ULONG v) override {
        log.Add("SetFoldDownStyle", v);
        return S_OK;
    }
    STDMETHODIMP SetOptionWord(ULONG v) override {
        log.Add("SetOptionWord", v);
        return S_OK;
    }
    STDMETHODIMP SetForceHighRate(ULONG) override { return S_OK; }
    STDMETHODIMP SetRolloffScale(float s) override {
        log.Add("SetRolloffScale", s);
        return S_OK;
    }
    STDMETHODIMP CreateStereoBuffer(PVOID *, PVOID, const WAVEFORMATEX *, PUNKNOWN) override { return E_NOTIMPL; }
    STDMETHODIMP CreateOutputTap(PVOID *, PVOID, const WAVEFORMATEX *) override { return E_NOTIMPL; }
    STDMETHODIMP CreateVocalEffect(PVOID *) override { return E_NOTIMPL; }
    STDMETHODIMP SetMasterAttenuation(LONG) override { return S_OK; }
};

template <typename I>
STDMETHODIMP FakePart<I>::QueryInterface(REFIID iid, void **out) {
    return owner->QueryInterface(iid, out);
}
inline STDMETHODIMP FakeReverb::SetEnvironment(const I3dl2ListenerBlock *b, ULONG flags) {
    if (b != nullptr && (flags & 2)) owner->lastEnvironment = *b;
    owner->log.Add("Reverb.SetEnvironment", flags, LONG(b != nullptr && (flags & 2) ? b->Room : 0));
    return S_OK;
}
inline STDMETHODIMP FakeEqualizer::Enable(ULONG e) {
    return owner->log.Add("Eq.Enable", e), S_OK;
}
inline STDMETHODIMP FakeEqualizer::SetAllChannels(ULONG b, LONG g) {
    return owner->log.Add("Eq.SetAllChannels", b, g), S_OK;
}
inline STDMETHODIMP FakeSpeakers::Enable(ULONG e) {
    return owner->log.Add("Vs.Enable", e), S_OK;
}
inline STDMETHODIMP FakeSpeakers::SetSpeakerPosition(ULONG i, float x, float y, float z) {
    return owner->log.Add("Vs.SetSpeakerPosition", i, x, y, z), S_OK;
}
inline STDMETHODIMP FakeSpeakers::SetReferenceDistance(float d) {
    return owner->log.Add("Vs.SetReferenceDistance", d), S_OK;
}
inline STDMETHODIMP FakeKaraoke::EnableKaraoke(ULONG v) {
    return owner->log.Add("K.EnableKaraoke", v), S_OK;
}
inline STDMETHODIMP FakeKaraoke::EnableKeyShift(ULONG v) {
    return owner->log.Add("K.EnableKeyShift", v), S_OK;
}
inline STDMETHODIMP FakeKaraoke::SetKeyShiftLevel(ULONG v) {
    return owner->log.Add("K.SetKeyShiftLevel", v), S_OK;
}
inline STDMETHODIMP FakeKaraoke::EnableVocalCancel(ULONG v) {
    return owner->log.Add("K.EnableVocalCancel", v), S_OK;
}
inline STDMETHODIMP FakeKaraoke::SetVocalCancelLevel(ULONG v) {
    return owner->log.Add("K.SetVocalCancelLevel", v), S_OK;
}
inline STDMETHODIMP FakeMatrix::SetParams(Pl2xParam *p) {
    return owner->log.Add("Pl2x.SetParams", p->Enable, p->Mode, p->Dimension, p->CentreWidth, p->Panorama), S_OK;
}
inline STDMETHODIMP FakeHeadphone::Enable(ULONG e) {
    return owner->log.Add("Dh.Enable", e), S_OK;
}
inline STDMETHODIMP FakeHeadphone::SetRoom(ULONG r) {
    return owner->log.Add("Dh.SetRoom", r), S_OK;
}
inline STDMETHODIMP FakeSpeakerVirtualizer::Enable(ULONG e) {
    return owner->log.Add("Dvs.Enable", e), S_OK;
}
inline STDMETHODIMP FakeSpeakerVirtualizer::SetMode(ULONG m) {
    return owner->log.Add("Dvs.SetMode", m), S_OK;
}
inline STDMETHODIMP FakeOption::SetOption(ULONG v) {
    return owner->log.Add("Option.SetOption", v), S_OK;
}

}  // namespace controltest
