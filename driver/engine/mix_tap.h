// A tap: the downstream node through which one node (a voice, a mixer, an upmix node, a reverb
// send) feeds a rate slot of another mixer.
//
// The fed node keeps the tap as its sink (counted), so its Start and Stop of the sink enable and
// disable the tap. Once per block the slot's head pulls every enabled tap whose phase flags the
// block asks for: the tap's node adds its output into the slot's chain. Phase flags: voices
// register with A = 0, B = 1; nodes that feed a mixer from outside with A = 1, B = 1; the
// per-buffer reverb sends with A = 1, B = 0.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "fx_unknown.h"
#include "mixer_interfaces.h"
#include "node_control_refusals.h"

class CSubMixer;
class CMixTap;

// A tap's place in its sub-mixer's tap list.
struct MixTapLink {
    LIST_ENTRY Entry;  // self-linked while in no list
    CMixTap *Tap;
};

class CMixTap : public INodeControl, public CFxUnknown {
public:
    CMixTap();
    ~CMixTap() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // PASSIVE_LEVEL. A tap on a head sub-mixer, linked at the head of its tap list, connected as
    // Node's sink. Returns the result of Node's Connect (the tap is gone when the node did not
    // keep it), or E_OUTOFMEMORY.
    static HRESULT Create(CSubMixer *SubMixer, PBLOCKSINK Node, ULONG FlagA, ULONG FlagB);
    // The fields of a tap another object owns; not linked to any list (SubMixer may be null).
    void Init(CSubMixer *SubMixer, PBLOCKSINK Node, ULONG FlagA, ULONG FlagB);

    // INodeControl
    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Update() override { return S_OK; }
    DECLARE_NODE_CONTROL_REFUSALS()
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return TRUE; }

    // DISPATCH_LEVEL. While enabled: the node's MixStereo into the given pair; else 0.
    NTSTATUS Write(PFLOAT Left, PFLOAT Right, PULONG HasData, ULONG Frames, ULONG Value);

    BOOLEAN IsEnabled() const { return m_Enabled != 0; }
    ULONG FlagA() const { return m_FlagA; }
    ULONG FlagB() const { return m_FlagB; }
    PBLOCKSINK Target() const { return m_Target; }

private:
    friend class CSubMixer;

    MixTapLink m_Link;
    CSubMixer *m_SubMixer;  // not counted; null once the sub-mixer is gone
    PBLOCKSINK m_Target;    // not counted: the node keeps the tap, not the other way round
    ULONG m_Enabled;
    ULONG m_FlagA;
    ULONG m_FlagB;
};
