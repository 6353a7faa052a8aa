// myDirectSoundCapture and myDirectSoundFullDuplex.
#include "capture_wrappers.h"

#include <new>
#include <stdint.h>

#include "focus_notice.h"
#include "hook_log.h"
#include "process_policy.h"

namespace {

unsigned Low32(const void *pointer) { return unsigned(uintptr_t(pointer)); }

class myDirectSoundCapture final : public IDirectSoundCapture {
public:
    explicit myDirectSoundCapture(LPDIRECTSOUNDCAPTURE wrapped) : inner(wrapped), refCount(1) {}

    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (object == NULL) return E_POINTER;
        HookLogPrint("[DSC] IDirectSoundCapture::QueryInterface(%s)...", AudioGuidNameTable(&iid));
        if (inner == NULL) return E_FAIL;
        return inner->QueryInterface(iid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refCount)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG count = InterlockedDecrement(&refCount);
        if (count != 0) return ULONG(count < 0 ? 0 : count);
        if (inner != NULL) inner->Release();
        HookLogPrint("[DSC] *** myDirectSoundCapture destructor called...");
        if (g_ProcessPolicy.isVoipApp) {
            EndVoipCapture();
            GiveVoipDevice();
        }
        delete this;
        return 0;
    }
    STDMETHODIMP CreateCaptureBuffer(LPCDSCBUFFERDESC desc, LPDIRECTSOUNDCAPTUREBUFFER *buffer,
                                     IUnknown *outer) override {
        return inner != NULL ? inner->CreateCaptureBuffer(desc, buffer, outer) : E_FAIL;
    }
    STDMETHODIMP GetCaps(LPDSCCAPS caps) override { return inner != NULL ? inner->GetCaps(caps) : E_FAIL; }
    STDMETHODIMP Initialize(LPCGUID device) override { return inner != NULL ? inner->Initialize(device) : E_FAIL; }

private:
    LPDIRECTSOUNDCAPTURE inner;
    LONG refCount;
};

class myDirectSoundFullDuplex final : public IDirectSoundFullDuplex {
public:
    myDirectSoundFullDuplex(LPDIRECTSOUNDFULLDUPLEX wrapped, LPCGUID captureGuid)
        : inner(wrapped), captureDevice(captureGuid != NULL ? *captureGuid : GUID{}), refCount(1) {}

    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (inner == NULL) return E_FAIL;
        const HRESULT hr = inner->QueryInterface(iid, object);
        HookLogPrint("[DSC] IDirectSoundFullDuplex::QueryInterface(%s, 0x%X)...(0x%X)", AudioGuidNameTable(&iid),
                     Low32(object), unsigned(hr));
        if (SUCCEEDED(hr) && object != NULL && *object != NULL && IsEqualGUID(iid, IID_IDirectSoundCapture) &&
            g_ProcessPolicy.isVoipApp) {
            LPDIRECTSOUNDCAPTURE capture = static_cast<LPDIRECTSOUNDCAPTURE>(*object);
            const HRESULT wrapped = HookDirectSoundCapture(&capture);
            *object = capture;
            if (FAILED(wrapped)) return wrapped;
            TakeVoipDevice(LookUpCaptureDevice, &captureDevice);
            StartVoipCapture();
        }
        return hr;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refCount)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG count = InterlockedDecrement(&refCount);
        if (count != 0) return ULONG(count < 0 ? 0 : count);
        if (inner != NULL) inner->Release();
        HookLogPrint("[DSC] *** myDirectSoundFullDuplex destructor called...");
        delete this;
        return 0;
    }
    STDMETHODIMP Initialize(LPCGUID captureGuid, LPCGUID renderGuid, LPCDSCBUFFERDESC captureDesc,
                            LPCDSBUFFERDESC renderDesc, HWND window, DWORD level,
                            LPDIRECTSOUNDCAPTUREBUFFER8 *captureBuffer, LPDIRECTSOUNDBUFFER8 *renderBuffer) override {
        if (inner == NULL) return E_FAIL;
        return inner->Initialize(captureGuid, renderGuid, captureDesc, renderDesc, window, level, captureBuffer,
                                 renderBuffer);
    }

private:
    LPDIRECTSOUNDFULLDUPLEX inner;
    GUID captureDevice;
    LONG refCount;
};

}  // namespace

HRESULT HookDirectSoundCapture(LPDIRECTSOUNDCAPTURE *capture) {
    HookLogPrint("[DSC] HookDirectSoundCapture...");
    if (capture == NULL) return E_INVALIDARG;
    myDirectSoundCapture *wrapper = new (std::nothrow) myDirectSoundCapture(*capture);
    if (wrapper == NULL) {
        if (*capture != NULL) (*capture)->Release();
        *capture = NULL;
        return E_OUTOFMEMORY;
    }
    HookLogPrint("[DSC] *** myDirectSoundCapture constructed.");
    *capture = wrapper;
    return S_OK;
}

HRESULT HookDirectSoundFullDuplex(LPDIRECTSOUNDFULLDUPLEX *duplex, LPCGUID captureGuid) {
    HookLogPrint("[DSC] HookDirectSoundFullDuplex...");
    if (duplex == NULL) return E_INVALIDARG;
    myDirectSoundFullDuplex *wrapper = new (std::nothrow) myDirectSoundFullDuplex(*duplex, captureGuid);
    if (wrapper == NULL) {
        if (*duplex != NULL) (*duplex)->Release();
        *duplex = NULL;
        return E_OUTOFMEMORY;
    }
    HookLogPrint("[DSC] *** myDirectSoundFullDuplex constructed.");
    *duplex = wrapper;
    return S_OK;
}
