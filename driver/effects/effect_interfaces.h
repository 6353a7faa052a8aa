// The effects filter's effect interfaces: small objects inside the filter, each answering one
// control interface. Their IUnknown goes to the filter's outer unknown; what they change they reach
// through IEffectInterfaceHost.
#pragma once
#include <wdm.h>

#include "effects_filter_interfaces.h"
#include "engine_params.h"
#include "fx_unknown.h"

class CFxOutputStream;

// The one step of most setters of the effect and control interfaces: a word the render path reads
// as it stands at its next block; with Raise, one its stage takes only after the change bits that
// are raised behind the store.
template <class Word, class Value>
HRESULT StoreEngineWord(CEngineParams *Engine, Word CEngineParams::*Field, Value Stored) {
    Engine->*Field = Stored;
    return S_OK;
}

template <class Word, class Value>
HRESULT StoreEngineWord(CEngineParams *Engine, Word CEngineParams::*Field, Value Stored,
                        void (CEngineParams::*Raise)(ULONG), ULONG Bits) {
    Engine->*Field = Stored;
    (Engine->*Raise)(Bits);
    return S_OK;
}

// What the effect interfaces use of the filter that holds them. PASSIVE_LEVEL under the
// miniport's mutex.
class IEffectInterfaceHost {
public:
    // The engine parameter block the interfaces store into.
    virtual CEngineParams *EngineParams() const = 0;
    virtual ULONG ActiveSpeakerConfig() const = 0;
    // The running output stream, which takes some changes at once; null without an output graph.
    virtual CFxOutputStream *OutputStream() const = 0;
    // The values the settings and option interfaces keep in the filter itself.
    virtual void StoreSettingsValue(ULONG Index, ULONG Value) = 0;
    virtual void StoreFilterOption(ULONG Value) = 0;
    // The global reverb's environment: Block when UseBlock, else the I3DL2 defaults; Deferred
    // holds it back from the environment listener.
    virtual void StoreGlobalEnvironment(const I3dl2ListenerBlock *Block, ULONG UseBlock, ULONG Deferred) = 0;
    // Applies the stored environment through the environment listener (made when missing).
    virtual HRESULT SelectI3dl2Reverb() = 0;
    // The upmix nodes make or free their matrix decoders by the engine's record, rendering kept out.
    virtual void SwitchUpmixMatrixDecoders() = 0;
    // Likewise the stereo node's Neo decoder by the engine's Neo record.
    virtual void SwitchUpmixNeoDecoder() = 0;

protected:
    ~IEffectInterfaceHost() = default;
};

// The IUnknown entries of an effect interface that lives inside the filter.
template <class Interface>
class CFilterInterface : public Interface {
public:
    CFilterInterface(CFxUnknown *Object, IEffectInterfaceHost *Host) : m_Object(Object), m_Host(Host) {}
    STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

protected:
    template <class Word, class Value, class... Raise>
    HRESULT Store(Word CEngineParams::*Field, Value Stored, Raise... Change) {
        return StoreEngineWord(m_Host->EngineParams(), Field, Stored, Change...);
    }

    CFxUnknown *m_Object;  // the filter, whose outer unknown answers for the interface
    IEffectInterfaceHost *m_Host;
};

class CFilterSettings : public CFilterInterface<IEffectsFilterSettings> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetValue0(ULONG Value) override;
    STDMETHODIMP SetValue1(ULONG Value) override;
    STDMETHODIMP SetValue2(ULONG Value) override;
};

class CFilterGlobalReverb : public CFilterInterface<IGlobalReverb> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetEnvironment(const I3dl2ListenerBlock *Block, ULONG Flags) override;
    STDMETHODIMP SetReturnLevels(LONG Front, LONG Rear) override;
};

class CFilterOption : public CFilterInterface<IFilterOption> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetOption(ULONG Value) override;
};

class CFilterSpeakerPosition : public CFilterInterface<IVirtualSpeakerPosition> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetSpeakerPosition(ULONG Index, float X, float Y, float Z) override;
    STDMETHODIMP SetReferenceDistance(float Distance) override;
    STDMETHODIMP GetSpeakerGain(ULONG Index, LONG *Gain) override;
    STDMETHODIMP NoOperation1() override { return S_OK; }
    STDMETHODIMP NoOperation2() override { return S_OK; }
};

class CFilterEqualizer : public CFilterInterface<IEqualizer> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetAllChannels(ULONG Band, LONG Gain) override;
    STDMETHODIMP SetBand(ULONG Channel, ULONG Band, LONG Gain) override;
};

class CFilterKaraoke : public CFilterInterface<IKaraoke> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP EnableKaraoke(ULONG Enable) override;
    STDMETHODIMP EnableKeyShift(ULONG Enable) override;
    STDMETHODIMP SetKeyShiftLevel(ULONG Level) override;
    STDMETHODIMP EnableVocalCancel(ULONG Enable) override;
    STDMETHODIMP SetVocalCancelLevel(ULONG Level) override;
};

class CFilterMatrixDecoder : public CFilterInterface<IMatrixDecoder> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetParams(Pl2xParam *Params) override;
    STDMETHODIMP GetParams(Pl2xParam *Params) override;
    STDMETHODIMP NoOperation() override { return S_OK; }
};

class CFilterHeadphoneVirtualizer : public CFilterInterface<IHeadphoneVirtualizer> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetRoom(ULONG Room) override;
};

class CFilterSpeakerVirtualizer : public CFilterInterface<ISpeakerVirtualizer> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetMode(ULONG Mode) override;
};

class CFilterNeoDecoder : public CFilterInterface<INeoDecoder> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetParams(const NeoParam *Params) override;
    STDMETHODIMP SetMode(ULONG Mode) override;
};

class CFilterBassManagement : public CFilterInterface<IBassManagement> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetBassManagement(ULONG Mode, ULONG Second) override;
    STDMETHODIMP SetCrossoverFrequency(ULONG Frequency) override;
    STDMETHODIMP SetSpeakerSize(ULONG Channel, ULONG Size) override;
    STDMETHODIMP SetSpeakerCompensation(ULONG Value) override;
    STDMETHODIMP SetChannelPair(ULONG Index, float First, float Second) override;
    STDMETHODIMP SetDelays(ULONG Centre, ULONG Side, ULONG Back) override;
};

class CFilterCalvira : public CFilterInterface<ICalvira> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetCalvira(ULONG Value) override;
    STDMETHODIMP SetMasterLevel(LONG Level) override;
};

class CFilterAuxProcessorA : public CFilterInterface<IAuxProcessorA> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetCentreEnable(LONG Enable) override;
    STDMETHODIMP SetCentreAmount(float Amount) override;
    STDMETHODIMP SetBassEnable(LONG Enable) override;
    STDMETHODIMP SetBassLevel(float Level) override;
};

class CFilterAuxProcessorB : public CFilterInterface<IAuxProcessorB> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetSpread(float Spread) override;
    STDMETHODIMP SetCentreEnable(LONG Enable) override;
    STDMETHODIMP SetCentreAmount(float Amount) override;
    STDMETHODIMP SetBassEnable(LONG Enable) override;
    STDMETHODIMP SetBassLevel(float Level) override;
};

class CFilterAuxProcessorC : public CFilterInterface<IAuxProcessorC> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetPostFilterSet(LONG Set) override;
    STDMETHODIMP SetValue(LONG Value) override;
};

template <class Interface>
STDMETHODIMP CFilterInterface<Interface>::QueryInterface(REFIID Iid, void **Object) {
    return m_Object->GetOuterUnknown()->QueryInterface(Iid, Object);
}

template <class Interface>
STDMETHODIMP_(ULONG) CFilterInterface<Interface>::AddRef() {
    return m_Object->GetOuterUnknown()->AddRef();
}

template <class Interface>
STDMETHODIMP_(ULONG) CFilterInterface<Interface>::Release() {
    return m_Object->GetOuterUnknown()->Release();
}
