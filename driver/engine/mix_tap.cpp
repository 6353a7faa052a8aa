#include "mix_tap.h"

#include "sub_mixer.h"

CMixTap::CMixTap() : CFxUnknown(nullptr), m_SubMixer(nullptr), m_Target(nullptr), m_Enabled(0), m_FlagA(0), m_FlagB(0) {
    InitializeListHead(&m_Link.Entry);
    m_Link.Tap = this;
}

CMixTap::~CMixTap() {
    if (m_SubMixer) m_SubMixer->UnlinkTap(this);
}

HRESULT CMixTap::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_INodeControl)) {
        *Interface = static_cast<INodeControl *>(this);
        AddRef();
        return S_OK;
    }
    *Interface = nullptr;
    return E_NOINTERFACE;
}

HRESULT CMixTap::Create(CSubMixer *SubMixer, PBLOCKSINK Node, ULONG FlagA, ULONG FlagB) {
    PAGED_CODE();
    if (!SubMixer || !Node) return E_INVALIDARG;
    CMixTap *tap = new CMixTap();
    if (!tap) return E_OUTOFMEMORY;
    tap->Init(SubMixer, Node, FlagA, FlagB);
    SubMixer->LinkTap(tap);
    // The node's reference keeps the tap; a node that refused it lets it go with ours.
    tap->AddRef();
    HRESULT hr = Node->Connect(tap);
    tap->Release();
    return hr;
}

void CMixTap::Init(CSubMixer *SubMixer, PBLOCKSINK Node, ULONG FlagA, ULONG FlagB) {
    m_SubMixer = SubMixer;
    m_Target = Node;
    m_Enabled = 0;
    m_FlagA = FlagA;
    m_FlagB = FlagB;
}

STDMETHODIMP CMixTap::Start() {
    m_Enabled = 1;
    return S_OK;
}

STDMETHODIMP CMixTap::Stop() {
    m_Enabled = 0;
    return S_OK;
}

// DISPATCH_LEVEL
NTSTATUS CMixTap::Write(PFLOAT Left, PFLOAT Right, PULONG HasData, ULONG Frames, ULONG Value) {
    if (!m_Enabled || !m_Target) return 0;
    return m_Target->MixStereo(Left, Right, HasData, Frames, Value);
}
