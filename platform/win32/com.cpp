// ole32: COM start-up per thread, class creation from the in-process class table and then from the
// registry's InprocServer32 module (DllGetClassObject), GUID text and task memory.
#include <combaseapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "intercept/interceptable.h"
#include "win32/internal.h"

namespace win32 {
namespace {

std::mutex g_classes_lock;
std::vector<std::pair<GUID, ClassCreator>> g_classes;
std::vector<std::pair<GUID, ClassCreator>> &SystemClasses() {
    static std::vector<std::pair<GUID, ClassCreator>> classes;
    return classes;
}
thread_local int t_com_inits = 0;

std::string GuidText(REFGUID g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool ParseGuid(const std::u16string &text, GUID *out) {
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
    static const int kDashes[] = {9, 14, 19, 24};
    std::string hex;
    for (size_t i = 1; i < 37; ++i) {
        char16_t c = text[i];
        bool dash = false;
        for (int d : kDashes) dash |= int(i) == d;
        if (dash) {
            if (c != u'-') return false;
            continue;
        }
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
        hex += char(c);
    }
    auto field = [&](size_t at, size_t n) { return std::strtoull(hex.substr(at, n).c_str(), nullptr, 16); };
    out->Data1 = unsigned(field(0, 8));
    out->Data2 = (unsigned short)field(8, 4);
    out->Data3 = (unsigned short)field(12, 4);
    for (int i = 0; i < 8; ++i) out->Data4[i] = (unsigned char)field(16 + 2 * i, 2);
    return true;
}

}  // namespace

void RegisterComClass(REFCLSID clsid, ClassCreator create) {
    std::lock_guard<std::mutex> g(g_classes_lock);
    g_classes.emplace_back(clsid, std::move(create));
}

void RegisterSystemComClass(REFCLSID clsid, ClassCreator create) {
    std::lock_guard<std::mutex> g(g_classes_lock);
    SystemClasses().emplace_back(clsid, std::move(create));
}

void ResetCom() {
    std::lock_guard<std::mutex> g(g_classes_lock);
    g_classes.clear();
}

}  // namespace win32

using namespace win32;

HRESULT CoInitializeEx(LPVOID, DWORD) { return t_com_inits++ == 0 ? S_OK : S_FALSE; }
HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }
void CoUninitialize(void) {
    if (t_com_inits > 0) --t_com_inits;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD, LPVOID, REFIID riid, LPVOID *ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (t_com_inits == 0) return CO_E_NOTINITIALIZED;
    // A registered in-process server: HKCR\CLSID\{id}\InprocServer32 (default) names its module.
    std::string key = "CLSID\\" + GuidText(rclsid) + "\\InprocServer32";
    HKEY k;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
    char module[MAX_PATH] = {};
    DWORD size = sizeof module - 1;
    LONG r = RegQueryValueExA(k, NULL, NULL, NULL, reinterpret_cast<LPBYTE>(module), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
    HMODULE h = LoadLibraryA(module);
    // The loader's and the server's own failures are what the caller gets, as Win32 results.
    if (!h) return HRESULT_FROM_WIN32(GetLastError());
    auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(h, "DllGetClassObject")));
    if (!get) {
        FreeLibrary(h);
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    HRESULT hr = get(rclsid, riid, ppv);
    if (FAILED(hr)) FreeLibrary(h);
    return hr;
}

static HRESULT CreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID *ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (t_com_inits == 0) return CO_E_NOTINITIALIZED;
    if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    ClassCreator create;
    {
        std::lock_guard<std::mutex> g(g_classes_lock);
        for (auto &[clsid, creator] : SystemClasses())
            if (IsEqualCLSID(clsid, rclsid)) create = creator;
        for (auto &[clsid, creator] : g_classes)
            if (IsEqualCLSID(clsid, rclsid)) create = creator;
    }
    if (create) return create(pUnkOuter, riid, ppv);
    IClassFactory *factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void **>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID *ppv) {
    INTERCEPTABLE_ENTRY(CoCreateInstance, rclsid, pUnkOuter, dwClsContext, riid, ppv);
    return CreateInstance(rclsid, pUnkOuter, dwClsContext, riid, ppv);
}

HRESULT CoCreateInstanceEx(REFCLSID Clsid, IUnknown *punkOuter, DWORD dwClsCtx, COSERVERINFO *server,
                           DWORD dwCount, MULTI_QI *pResults) {
    INTERCEPTABLE_ENTRY(CoCreateInstanceEx, Clsid, punkOuter, dwClsCtx, server, dwCount, pResults);
    if (dwCount == 0 || !pResults) return E_INVALIDARG;
    for (DWORD i = 0; i < dwCount; ++i) {
        if (!pResults[i].pIID) return E_INVALIDARG;
        pResults[i].pItf = nullptr;
        pResults[i].hr = E_NOINTERFACE;
    }
    IUnknown *object = nullptr;
    HRESULT hr = CreateInstance(Clsid, punkOuter, dwClsCtx, IID_IUnknown, reinterpret_cast<void **>(&object));
    if (FAILED(hr)) {
        for (DWORD i = 0; i < dwCount; ++i) pResults[i].hr = hr;
        return hr;
    }
    DWORD found = 0;
    for (DWORD i = 0; i < dwCount; ++i) {
        pResults[i].hr = object->QueryInterface(*pResults[i].pIID, reinterpret_cast<void **>(&pResults[i].pItf));
        if (SUCCEEDED(pResults[i].hr)) ++found;
    }
    object->Release();
    if (found == dwCount) return S_OK;
    return found ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!lpsz || !pclsid) return E_INVALIDARG;
    GUID g{};
    if (!ParseGuid(reinterpret_cast<const char16_t *>(lpsz), &g)) return CO_E_CLASSSTRING;
    *pclsid = g;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    HRESULT hr = CLSIDFromString(lpsz, lpiid);
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    std::string text = GuidText(rguid);
    if (!lpsz || cchMax < int(text.size() + 1)) return 0;
    for (size_t i = 0; i <= text.size(); ++i) lpsz[i] = WCHAR(text.c_str()[i]);
    return int(text.size() + 1);
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR *lplpsz) {
    if (!lplpsz) return E_INVALIDARG;
    *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(WCHAR)));
    if (!*lplpsz) return E_OUTOFMEMORY;
    StringFromGUID2(rclsid, *lplpsz, 39);
    return S_OK;
}

LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
void CoTaskMemFree(LPVOID pv) { std::free(pv); }

// ole32's entry points a process may detour.
static const bool g_interceptable = intercept::RegisterTargets<&CoCreateInstance, &CoCreateInstanceEx>();
