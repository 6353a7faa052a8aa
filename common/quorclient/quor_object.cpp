// QuorObject.
#include "quor_object.h"

namespace {

volatile LONG g_liveObjects = 0;

}  // namespace

LONG QuorLiveObjectCount() { return InterlockedCompareExchange(&g_liveObjects, 0, 0); }

QuorObject::QuorObject(IUnknown *outer) : m_references(1), m_outer(outer) { InterlockedIncrement(&g_liveObjects); }

QuorObject::~QuorObject() { InterlockedDecrement(&g_liveObjects); }

HRESULT STDMETHODCALLTYPE QuorObject::NonDelegatingQueryInterface(REFIID iid, void **object) {
    if (object == NULL) return E_INVALIDARG;
    *object = NULL;
    if (IsEqualIID(iid, IID_IUnknown)) {
        // The primary interface stands for the object's identity.
        *object = reinterpret_cast<IUnknown *>(static_cast<INonDelegatingUnknown *>(this));
        NonDelegatingAddRef();
        return S_OK;
    }
    IUnknown *found = PublicInterface(iid);
    if (found == NULL) return E_NOINTERFACE;
    *object = found;
    NonDelegatingAddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE QuorObject::NonDelegatingAddRef() { return ULONG(InterlockedIncrement(&m_references)); }

ULONG STDMETHODCALLTYPE QuorObject::NonDelegatingRelease() {
    const LONG left = InterlockedDecrement(&m_references);
    if (left != 0) return ULONG(left);
    // Back to 1 so that a reference taken and dropped during the teardown cannot delete it again.
    m_references = 1;
    FinalRelease();
    delete this;
    return 0;
}

HRESULT QuorObject::OuterQueryInterface(REFIID iid, void **object) {
    if (m_outer != NULL) return m_outer->QueryInterface(iid, object);
    return NonDelegatingQueryInterface(iid, object);
}

ULONG QuorObject::OuterAddRef() { return m_outer != NULL ? m_outer->AddRef() : NonDelegatingAddRef(); }

ULONG QuorObject::OuterRelease() { return m_outer != NULL ? m_outer->Release() : NonDelegatingRelease(); }
