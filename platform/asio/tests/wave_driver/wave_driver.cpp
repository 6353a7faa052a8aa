// An ASIO driver over the Windows wave devices, built as a DLL of the machine: the host's two
// 16-bit outputs play through waveOut on the wave device named by HKCU "SOFTWARE\KlevraWaveAsio"
// "Device", at 48 kHz in halves of 10 ms (16 of them queued); its two inputs carry (channel + 1) x 1000 + the frame
// number since the buffers were created, wrapped to 16 bits. init also makes a hidden window on
// the calling thread, registered for the removal of the device whose interface path "Watch"
// names: a removal stops streaming and asks the host to reset, and what the window got, on which
// thread, is written under the key's "Seen" subkey.
#include <combaseapi.h>
#include <dbt.h>
#include <iasiodrv.h>
#include <mmsystem.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

// {8E2C6F10-5A3B-4C2D-9E1F-0A1B2C3D4E61}
DEFINE_GUID(CLSID_WaveAsio, 0x8E2C6F10, 0x5A3B, 0x4C2D, 0x9E, 0x1F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x61);

namespace {

const char kKey[] = "SOFTWARE\\KlevraWaveAsio";
const LONG kChannels = 2;
const LONG kSize = 480;  // frames per half
// Blocks queued to waveOut: it takes data as room appears in the card's cyclic buffer, so enough
// must wait to keep it full.
const int kHeaders = 16;
HINSTANCE g_instance = NULL;
std::atomic<LONG> g_objects{0};

std::string ReadText(const char *name) {
    char text[512] = {};
    DWORD size = sizeof text - 1;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    RegQueryValueExA(key, name, NULL, NULL, reinterpret_cast<LPBYTE>(text), &size);
    RegCloseKey(key);
    return text;
}

void WriteSeen(const char *name, DWORD value) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kKey) + "\\Seen").c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                        &key, NULL) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(key);
}

class WaveAsio;
WaveAsio *g_driver = nullptr;  // the process's one driver object, for its window
LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);

class WaveAsio final : public IASIO {
public:
    WaveAsio() {
        ++g_objects;
        g_driver = this;
    }
    ~WaveAsio() {
        stop();
        disposeBuffers();
        if (notify_) UnregisterDeviceNotification(notify_);
        if (window_) DestroyWindow(window_);
        if (watched_ != INVALID_HANDLE_VALUE) CloseHandle(watched_);
        g_driver = nullptr;
        --g_objects;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, CLSID_WaveAsio)) {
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
        const std::string name = ReadText("Device");
        device_ = WAVE_MAPPER;
        for (UINT i = 0; i < waveOutGetNumDevs(); ++i) {
            WAVEOUTCAPSA caps{};
            if (waveOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname) device_ = i;
        }
        if (device_ == WAVE_MAPPER) {
            std::snprintf(error_, sizeof error_, "no wave device \"%s\"", name.c_str());
            return ASIOFalse;
        }
        WNDCLASSA wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = g_instance;
        wc.lpszClassName = "WaveAsioWindow";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "WaveAsioWindow", "", WS_OVERLAPPED, 0, 0, 0, 0, NULL, NULL, g_instance, NULL);
        const std::string watch = ReadText("Watch");
        if (window_ && !watch.empty()) {
            watched_ = CreateFileA(watch.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                   0, NULL);
            if (watched_ != INVALID_HANDLE_VALUE) {
                DEV_BROADCAST_HANDLE filter{};
                filter.dbch_size = sizeof filter;
                filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
                filter.dbch_handle = watched_;
                notify_ = RegisterDeviceNotificationA(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
                registered_ = watched_;
            }
        }
        return ASIOTrue;
    }
    void getDriverName(char *name) override { std::strcpy(name, "Klevra Wave ASIO"); }
    LONG getDriverVersion() override { return 1; }
    void getErrorMessage(char *text) override { std::strcpy(text, error_); }

    ASIOError start() override {
        if (!callbacks_ || thread_) return ASE_NotPresent;
        WAVEFORMATEX format{WAVE_FORMAT_PCM, WORD(kChannels), 48000, 48000 * 2 * kChannels, WORD(2 * kChannels), 16, 0};
        event_ = CreateEventA(NULL, FALSE, FALSE, NULL);
        if (waveOutOpen(&out_, device_, &format, DWORD_PTR(event_), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            std::strcpy(error_, "the wave device does not open");
            CloseHandle(event_);
            event_ = NULL;
            return ASE_NotPresent;
        }
        // Held until the first blocks are queued, or the card would play silence between them.
        waveOutPause(out_);
        started_ = false;
        for (int h = 0; h < kHeaders; ++h) {
            headers_[h] = WAVEHDR{};
            headers_[h].lpData = reinterpret_cast<LPSTR>(blocks_[h]);
            headers_[h].dwBufferLength = sizeof blocks_[h];
            waveOutPrepareHeader(out_, &headers_[h], sizeof(WAVEHDR));
            queued_[h] = false;
        }
        done_ = false;
        thread_ = CreateThread(NULL, 0, Worker, this, 0, NULL);
        return ASE_OK;
    }
    ASIOError stop() override {
        if (!thread_) return ASE_OK;
        done_ = true;
        SetEvent(event_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = NULL;
        waveOutReset(out_);
        for (WAVEHDR &h : headers_) waveOutUnprepareHeader(out_, &h, sizeof(WAVEHDR));
        waveOutClose(out_);
        out_ = NULL;
        CloseHandle(event_);
        event_ = NULL;
        return ASE_OK;
    }
    ASIOError getChannels(LONG *in, LONG *out) override {
        if (!in || !out) return ASE_InvalidParameter;
        *in = *out = kChannels;
        return ASE_OK;
    }
    ASIOError getLatencies(LONG *in, LONG *out) override {
        if (!in || !out) return ASE_InvalidParameter;
        *in = kSize;
        *out = kHeaders * kSize;
        return ASE_OK;
    }
    ASIOError getBufferSize(LONG *min, LONG *max, LONG *pref, LONG *gran) override {
        if (min) *min = kSize;
        if (max) *max = kSize;
        if (pref) *pref = kSize;
        if (gran) *gran = 0;
        return ASE_OK;
    }
    ASIOError canSampleRate(ASIOSampleRate rate) override { return rate == 48000.0 ? ASE_OK : ASE_NoClock; }
    ASIOError getSampleRate(ASIOSampleRate *rate) override {
        if (!rate) return ASE_InvalidParameter;
        *rate = 48000.0;
        return ASE_OK;
    }
    ASIOError setSampleRate(ASIOSampleRate rate) override { return canSampleRate(rate); }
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
        if (!info || info->channel < 0 || info->channel >= kChannels) return ASE_InvalidParameter;
        info->isActive = ASIOFalse;
        info->channelGroup = 0;
        info->type = ASIOSTInt16LSB;
        std::snprintf(info->name, sizeof info->name, "%s %ld", info->isInput ? "In" : "Out", long(info->channel));
        return ASE_OK;
    }
    ASIOError createBuffers(ASIOBufferInfo *infos, LONG n, LONG size, ASIOCallbacks *callbacks) override {
        if (!infos || n < 1 || n > 2 * kChannels || size != kSize || !callbacks || thread_) return ASE_InvalidParameter;
        disposeBuffers();
        for (LONG i = 0; i < n; ++i) {
            if (infos[i].channelNum < 0 || infos[i].channelNum >= kChannels) {
                disposeBuffers();
                return ASE_InvalidParameter;
            }
            for (int h = 0; h < 2; ++h) infos[i].buffers[h] = new int16_t[kSize]();
            buffers_[count_++] = infos[i];
        }
        callbacks_ = callbacks;
        frames_ = 0;
        half_ = 0;
        return ASE_OK;
    }
    ASIOError disposeBuffers() override {
        stop();
        for (LONG i = 0; i < count_; ++i)
            for (int h = 0; h < 2; ++h) delete[] static_cast<int16_t *>(buffers_[i].buffers[h]);
        count_ = 0;
        callbacks_ = nullptr;
        return ASE_OK;
    }
    ASIOError controlPanel() override { return ASE_OK; }
    ASIOError future(LONG, void *) override { return ASE_NotPresent; }
    ASIOError outputReady() override { return ASE_OK; }

    // The watched device goes: at the question streaming stops and the handle is closed (so that
    // the device can go), the host resets once it is gone.
    void OnRemoval(WPARAM event, HANDLE handle) {
        if (handle != registered_) return;
        WriteSeen(event == DBT_DEVICEQUERYREMOVE ? "QueryRemoveThread" : "RemoveCompleteThread", GetCurrentThreadId());
        stop();
        if (watched_ != INVALID_HANDLE_VALUE) {
            CloseHandle(watched_);
            watched_ = INVALID_HANDLE_VALUE;
        }
        if (event == DBT_DEVICEREMOVECOMPLETE && callbacks_)
            callbacks_->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
    }

private:
    // Whenever a block is free: the inputs of the current half, the host's switch, its outputs
    // played.
    static DWORD WINAPI Worker(LPVOID self) {
        auto *d = static_cast<WaveAsio *>(self);
        while (!d->done_) {
            for (int h = 0; h < kHeaders && !d->done_; ++h) {
                if (d->queued_[h] && !(d->headers_[h].dwFlags & WHDR_DONE)) continue;
                d->Produce(h);
            }
            if (!d->started_) {
                waveOutRestart(d->out_);
                d->started_ = true;
            }
            WaitForSingleObject(d->event_, 1000);
        }
        return 0;
    }
    void Produce(int h) {
        for (LONG i = 0; i < count_; ++i) {
            if (!buffers_[i].isInput) continue;
            auto *half = static_cast<int16_t *>(buffers_[i].buffers[half_]);
            for (LONG f = 0; f < kSize; ++f) half[f] = int16_t((buffers_[i].channelNum + 1) * 1000 + frames_ + f);
        }
        callbacks_->bufferSwitch(half_, ASIOTrue);
        std::memset(blocks_[h], 0, sizeof blocks_[h]);
        for (LONG i = 0; i < count_; ++i) {
            if (buffers_[i].isInput) continue;
            const auto *half = static_cast<const int16_t *>(buffers_[i].buffers[half_]);
            for (LONG f = 0; f < kSize; ++f) blocks_[h][f * kChannels + buffers_[i].channelNum] = half[f];
        }
        waveOutWrite(out_, &headers_[h], sizeof(WAVEHDR));
        queued_[h] = true;
        frames_ += kSize;
        half_ ^= 1;
    }

    std::atomic<ULONG> refs_{1};
    char error_[124] = "";
    UINT device_ = WAVE_MAPPER;
    HWND window_ = NULL;
    HANDLE watched_ = INVALID_HANDLE_VALUE;
    HANDLE registered_ = INVALID_HANDLE_VALUE;  // the handle the notices name
    HDEVNOTIFY notify_ = NULL;
    ASIOBufferInfo buffers_[2 * kChannels] = {};
    LONG count_ = 0;
    ASIOCallbacks *callbacks_ = nullptr;
    HWAVEOUT out_ = NULL;
    HANDLE event_ = NULL;
    HANDLE thread_ = NULL;
    std::atomic<bool> done_{true};
    WAVEHDR headers_[kHeaders] = {};
    bool queued_[kHeaders] = {};
    bool started_ = false;
    int16_t blocks_[kHeaders][kSize * kChannels] = {};
    LONG half_ = 0;
    int64_t frames_ = 0;
};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DEVICECHANGE && lparam && g_driver &&
        (wparam == DBT_DEVICEQUERYREMOVE || wparam == DBT_DEVICEREMOVECOMPLETE) &&
        reinterpret_cast<const DEV_BROADCAST_HDR *>(lparam)->dbch_devicetype == DBT_DEVTYP_HANDLE)
        g_driver->OnRemoval(wparam, reinterpret_cast<const DEV_BROADCAST_HANDLE *>(lparam)->dbch_handle);
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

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
        auto *driver = new WaveAsio;
        HRESULT hr = driver->QueryInterface(iid, object);
        driver->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};
Factory g_factory;

}  // namespace

EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
    return TRUE;
}

EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void **object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_WaveAsio)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, object);
}

EXPORT HRESULT DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }
