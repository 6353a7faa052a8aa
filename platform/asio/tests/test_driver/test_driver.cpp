// A small ASIO driver built as a DLL of the machine: two inputs and two outputs of 32-bit samples,
// one buffer of a millisecond per half, switched by its own thread on the clock. Its inputs carry
// (channel + 1) x 1000000 + the frame number since the buffers were first created, so a host can
// check what reached it. init succeeds only while HKCU "SOFTWARE\KlevraAsioTest" "Card" is
// non-zero: the DLL reads the registry of the program that loaded it.
#include <combaseapi.h>
#include <iasiodrv.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

// {8E2C6F10-5A3B-4C2D-9E1F-0A1B2C3D4E51}
DEFINE_GUID(CLSID_TestAsio, 0x8E2C6F10, 0x5A3B, 0x4C2D, 0x9E, 0x1F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x51);

namespace {

std::atomic<LONG> g_objects{0};
const LONG kInputs = 2, kOutputs = 2;

class TestAsio final : public IASIO {
public:
    TestAsio() { ++g_objects; }
    ~TestAsio() {
        stop();
        disposeBuffers();
        --g_objects;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, CLSID_TestAsio)) {
            *object = static_cast<IASIO *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    ASIOBool init(void *) override {
        DWORD card = 0, size = sizeof card;
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\KlevraAsioTest", 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegQueryValueExA(key, "Card", NULL, NULL, reinterpret_cast<LPBYTE>(&card), &size);
            RegCloseKey(key);
        }
        if (!card) {
            std::strcpy(error_, "no card for this driver");
            return ASIOFalse;
        }
        OutputDebugStringA("Klevra test ASIO: init\n");
        return ASIOTrue;
    }
    void getDriverName(char *name) override { std::strcpy(name, "Klevra Test ASIO"); }
    LONG getDriverVersion() override { return 3; }
    void getErrorMessage(char *text) override { std::strcpy(text, error_); }

    ASIOError start() override {
        if (!callbacks_ || thread_) return ASE_NotPresent;
        done_ = false;
        half_ = 0;
        thread_ = CreateThread(NULL, 0, Worker, this, 0, NULL);
        return thread_ ? ASE_OK : ASE_NotPresent;
    }
    ASIOError stop() override {
        if (thread_) {
            done_ = true;
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = NULL;
        }
        return ASE_OK;
    }
    ASIOError getChannels(LONG *in, LONG *out) override {
        if (!in || !out) return ASE_InvalidParameter;
        *in = kInputs;
        *out = kOutputs;
        return ASE_OK;
    }
    ASIOError getLatencies(LONG *in, LONG *out) override {
        if (!in || !out) return ASE_InvalidParameter;
        *in = Preferred();
        *out = 2 * Preferred();
        return ASE_OK;
    }
    ASIOError getBufferSize(LONG *min, LONG *max, LONG *pref, LONG *gran) override {
        if (min) *min = Preferred();
        if (max) *max = Preferred();
        if (pref) *pref = Preferred();
        if (gran) *gran = 0;
        return ASE_OK;
    }
    ASIOError canSampleRate(ASIOSampleRate rate) override {
        return rate == 44100.0 || rate == 48000.0 ? ASE_OK : ASE_NoClock;
    }
    ASIOError getSampleRate(ASIOSampleRate *rate) override {
        if (!rate) return ASE_InvalidParameter;
        *rate = rate_;
        return ASE_OK;
    }
    ASIOError setSampleRate(ASIOSampleRate rate) override {
        if (canSampleRate(rate) != ASE_OK) return ASE_NoClock;
        bool changed = rate != rate_;
        rate_ = rate;
        if (changed && callbacks_) {
            callbacks_->asioMessage(kAsioLatenciesChanged, 0, nullptr, nullptr);
            callbacks_->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
        }
        return ASE_OK;
    }
    ASIOError getClockSources(ASIOClockSource *clocks, LONG *n) override {
        if (!clocks || !n) return ASE_InvalidParameter;
        *clocks = ASIOClockSource{0, -1, -1, ASIOTrue, "Internal"};
        *n = 1;
        return ASE_OK;
    }
    ASIOError setClockSource(LONG reference) override { return reference == 0 ? ASE_OK : ASE_NotPresent; }
    ASIOError getSamplePosition(ASIOSamples *pos, ASIOTimeStamp *stamp) override {
        if (!pos || !stamp) return ASE_InvalidParameter;
        pos->hi = 0;
        pos->lo = ULONG(frames_);
        stamp->hi = stamp->lo = 0;
        return ASE_OK;
    }
    ASIOError getChannelInfo(ASIOChannelInfo *info) override {
        if (!info || info->channel < 0 || info->channel >= (info->isInput ? kInputs : kOutputs))
            return ASE_InvalidParameter;
        info->isActive = ASIOFalse;
        for (const auto &b : buffers_)
            if (b.isInput == info->isInput && b.channelNum == info->channel && b.buffers[0]) info->isActive = ASIOTrue;
        info->channelGroup = 0;
        info->type = ASIOSTInt32LSB;
        std::snprintf(info->name, sizeof info->name, "%s %ld", info->isInput ? "In" : "Out", long(info->channel));
        return ASE_OK;
    }
    ASIOError createBuffers(ASIOBufferInfo *infos, LONG n, LONG size, ASIOCallbacks *callbacks) override {
        if (!infos || n < 1 || n > kInputs + kOutputs || size != Preferred() || !callbacks || thread_)
            return ASE_InvalidParameter;
        disposeBuffers();
        for (LONG i = 0; i < n; ++i) {
            if (infos[i].channelNum < 0 || infos[i].channelNum >= (infos[i].isInput ? kInputs : kOutputs)) {
                disposeBuffers();
                return ASE_InvalidParameter;
            }
            for (int h = 0; h < 2; ++h) infos[i].buffers[h] = new int32_t[size]();
            buffers_[count_++] = infos[i];
        }
        size_ = size;
        callbacks_ = callbacks;
        return ASE_OK;
    }
    ASIOError disposeBuffers() override {
        stop();
        for (LONG i = 0; i < count_; ++i)
            for (int h = 0; h < 2; ++h) delete[] static_cast<int32_t *>(buffers_[i].buffers[h]);
        count_ = 0;
        callbacks_ = nullptr;
        return ASE_OK;
    }
    ASIOError controlPanel() override { return ASE_OK; }
    ASIOError future(LONG, void *) override { return ASE_NotPresent; }
    ASIOError outputReady() override { return ASE_OK; }

private:
    LONG Preferred() const { return LONG(rate_ / 1000); }

    // Each millisecond: fill the inputs of the current half, hand the half to the host.
    static DWORD WINAPI Worker(LPVOID self) {
        auto *d = static_cast<TestAsio *>(self);
        while (!d->done_) {
            Sleep(1);
            if (d->done_) break;
            for (LONG i = 0; i < d->count_; ++i) {
                if (!d->buffers_[i].isInput) continue;
                auto *half = static_cast<int32_t *>(d->buffers_[i].buffers[d->half_]);
                for (LONG f = 0; f < d->size_; ++f)
                    half[f] = int32_t((d->buffers_[i].channelNum + 1) * 1000000 + d->frames_ + f);
            }
            d->frames_ += d->size_;
            d->callbacks_->bufferSwitch(d->half_, ASIOTrue);
            d->half_ ^= 1;
        }
        return 0;
    }

    std::atomic<ULONG> refs_{1};
    char error_[124] = "";
    ASIOSampleRate rate_ = 48000.0;
    ASIOBufferInfo buffers_[kInputs + kOutputs] = {};
    LONG count_ = 0;
    LONG size_ = 0;
    ASIOCallbacks *callbacks_ = nullptr;
    HANDLE thread_ = NULL;
    std::atomic<bool> done_{true};
    LONG half_ = 0;
    int64_t frames_ = 0;
};

class Factory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto *driver = new TestAsio;
        HRESULT hr = driver->QueryInterface(iid, object);
        driver->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};
Factory g_factory;

}  // namespace

EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void **object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_TestAsio)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, object);
}

EXPORT HRESULT DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }
