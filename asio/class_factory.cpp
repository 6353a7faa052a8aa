// The module's COM entry: one class factory per driver variant, DllMain, DllGetClassObject and
// DllCanUnloadNow.
#include <combaseapi.h>
#include <windows.h>

#include <new>

#include "asio_drv.h"
#include "dll_export.h"

HINSTANCE g_hInstance = NULL;

namespace {

volatile LONG g_cLocks = 0;
volatile LONG g_cFactories = 0;

class CAsioClassFactory final : public IClassFactory {
public:
    explicit CAsioClassFactory(const AsioDriverDescriptor *row) : m_pRow(row) { InterlockedIncrement(&g_cFactories); }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG left = InterlockedDecrement(&m_cRef);
        if (left == 0) delete this;
        return ULONG(left);
    }

    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // An aggregating object may only ask for the inner unknown.
        if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        IUnknown *unknown = m_pRow->create(outer, m_pRow);
        if (!unknown) return E_OUTOFMEMORY;
        unknown->AddRef();
        HRESULT hr = unknown->QueryInterface(riid, ppv);
        unknown->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&g_cLocks);
        else
            InterlockedDecrement(&g_cLocks);
        return S_OK;
    }

private:
    ~CAsioClassFactory() { InterlockedDecrement(&g_cFactories); }
    const AsioDriverDescriptor *m_pRow;
    volatile LONG m_cRef = 1;
};

}  // namespace

PELVOX_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        g_hInstance = instance;
    }
    return TRUE;
}

PELVOX_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    const AsioDriverDescriptor *row = FindAsioDriver(rclsid);
    if (!row) return CLASS_E_CLASSNOTAVAILABLE;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    CAsioClassFactory *factory = new (std::nothrow) CAsioClassFactory(row);
    if (!factory) return E_OUTOFMEMORY;
    *ppv = static_cast<IClassFactory *>(factory);
    return S_OK;
}

PELVOX_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return CUnknown::ObjectCount() == 0 && g_cFactories == 0 && g_cLocks == 0 ? S_OK : S_FALSE;
}
