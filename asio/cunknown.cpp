#include "cunknown.h"

namespace {
volatile LONG g_cObjects = 0;
}

CUnknown::CUnknown(const char *name, IUnknown *outer)
    : m_pName(name), m_cRef(0), m_Inner(this), m_pOuter(outer ? outer : &m_Inner) {
    InterlockedIncrement(&g_cObjects);
}

CUnknown::~CUnknown() { InterlockedDecrement(&g_cObjects); }

LONG CUnknown::ObjectCount() { return g_cObjects; }

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void **ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
        *ppv = &m_Inner;
        NonDelegatingAddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() { return ULONG(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
    LONG left = InterlockedDecrement(&m_cRef);
    if (left == 0) {
        // A Release from the destructor's clean-up must not delete twice.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return ULONG(left);
}
