#include "fx_unknown.h"

HRESULT CFxUnknown::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (IsEqualGUID(Iid, IID_IUnknown)) {
        *Interface = static_cast<PVOID>(&m_NonDelegating);
        m_NonDelegating.AddRef();
        return S_OK;
    }
    *Interface = NULL;
    return E_NOINTERFACE;
}

ULONG CFxUnknown::NonDelegatingRelease() {
    if (--m_RefCount != 0) return m_RefCount;
    // Keeps a Release made during the object's own clean-up from deleting it twice.
    m_RefCount = 1;
    delete this;
    return 0;
}
