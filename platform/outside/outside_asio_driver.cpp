// The board's ASIO driver for 32-bit programs, a component outside the system: a COM object that
// ASIO hosts load through the machine's ASIO driver list. Only what a host's launcher meets is
// real: its name, its per-user "Params" key made on init, and a settings window its control-panel
// call opens. It has no streams.
#include <combaseapi.h>
#include <iasiodrv.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "outside.h"
#include "win32/user_mode.h"

namespace {

// The class ids the board's installer gives its driver: one for the HDMI boards, one for the rest.
const CLSID kHdmiBoardClsid = {0xDE476C9B, 0xEE12, 0x4015, {0x81, 0x59, 0x8B, 0xCD, 0x5F, 0x38, 0x28, 0x13}};
const CLSID kBoardClsid = {0x71E563BB, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x4F}};
const char kPanelClass[] = "OutsideAsioPanel";
// The widths the board offers its hosts: 16 and 24 bits.
const DWORD kBitDepthSupport = 3;

struct Record {
    std::mutex lock;
    std::vector<std::string> events;
    bool initFails = false;
};
Record &TheRecord() {
    static Record record;
    return record;
}

void Note(const std::string &name, const char *what) {
    Record &r = TheRecord();
    std::lock_guard<std::mutex> guard(r.lock);
    r.events.push_back(name + ": " + what);
}

bool InitFails() {
    Record &r = TheRecord();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.initFails;
}

std::string ClsidText(REFCLSID clsid) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(clsid.Data1), clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1],
                  clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
    return text;
}

class COutsideAsioDriver : public IASIO {
public:
    COutsideAsioDriver(const std::string &name, REFCLSID clsid) : name_(name), clsid_(clsid) { Note(name_, "create"); }

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, clsid_)) return E_NOINTERFACE;
        *out = static_cast<IASIO *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --refs_;
        if (left == 0) {
            Note(name_, "release");
            delete this;
        }
        return left;
    }

    // The per-user settings start with the widths the board offers.
    ASIOBool init(void *) override {
        Note(name_, "init");
        if (InitFails()) return ASIOFalse;
        const std::string path = "SOFTWARE\\VANTREL\\" + ClsidText(clsid_) + "\\Params";
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) !=
            ERROR_SUCCESS)
            return ASIOFalse;
        DWORD value = 0, size = sizeof value;
        if (RegQueryValueExA(key, "BitDepthSupport", NULL, NULL, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS)
            RegSetValueExA(key, "BitDepthSupport", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&kBitDepthSupport),
                           sizeof kBitDepthSupport);
        RegCloseKey(key);
        return ASIOTrue;
    }
    void getDriverName(char *name) override { std::snprintf(name, 32, "%s", name_.c_str()); }
    LONG getDriverVersion() override { return 1; }
    void getErrorMessage(char *text) override { std::snprintf(text, 124, "%s", "No streams in this driver"); }
    ASIOError start() override { return ASE_NotPresent; }
    ASIOError stop() override { return ASE_NotPresent; }
    ASIOError getChannels(LONG *, LONG *) override { return ASE_NotPresent; }
    ASIOError getLatencies(LONG *, LONG *) override { return ASE_NotPresent; }
    ASIOError getBufferSize(LONG *, LONG *, LONG *, LONG *) override { return ASE_NotPresent; }
    ASIOError canSampleRate(ASIOSampleRate) override { return ASE_NotPresent; }
    ASIOError getSampleRate(ASIOSampleRate *) override { return ASE_NotPresent; }
    ASIOError setSampleRate(ASIOSampleRate) override { return ASE_NotPresent; }
    ASIOError getClockSources(ASIOClockSource *, LONG *) override { return ASE_NotPresent; }
    ASIOError setClockSource(LONG) override { return ASE_NotPresent; }
    ASIOError getSamplePosition(ASIOSamples *, ASIOTimeStamp *) override { return ASE_NotPresent; }
    ASIOError getChannelInfo(ASIOChannelInfo *) override { return ASE_NotPresent; }
    ASIOError createBuffers(ASIOBufferInfo *, LONG, LONG, ASIOCallbacks *) override { return ASE_NotPresent; }
    ASIOError disposeBuffers() override { return ASE_NotPresent; }
    // The settings window stays up after the call, as a modeless panel does, until the user
    // closes it.
    ASIOError controlPanel() override {
        Note(name_, "controlPanel");
        WNDCLASSA wc{};
        if (!GetClassInfoA(NULL, kPanelClass, &wc)) {
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = kPanelClass;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
            RegisterClassA(&wc);
        }
        const std::string title = outside::OutsideAsioPanelTitle(name_);
        HWND panel = CreateWindowExA(0, kPanelClass, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 120, 120, 260,
                                     160, NULL, NULL, NULL, NULL);
        if (!panel) return ASE_HWMalfunction;
        ShowWindow(panel, SW_SHOW);
        UpdateWindow(panel);
        return ASE_OK;
    }
    ASIOError future(LONG, void *) override { return ASE_InvalidParameter; }
    ASIOError outputReady() override { return ASE_NotPresent; }

private:
    virtual ~COutsideAsioDriver() = default;

    std::string name_;
    CLSID clsid_;
    std::atomic<ULONG> refs_{1};
};

void SetString(HKEY key, const char *name, const std::string &text) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()), DWORD(text.size() + 1));
}

}  // namespace

namespace outside {

CLSID BoardAsioClsid(int boardTypeCode) {
    return boardTypeCode == 150 || boardTypeCode == 151 ? kHdmiBoardClsid : kBoardClsid;
}

void InstallOutsideAsioDriver(const std::string &listName, REFCLSID clsid) {
    const CLSID id = clsid;
    win32::RegisterComClass(id, [listName, id](IUnknown *outer, REFIID iid, void **object) -> HRESULT {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto *driver = new COutsideAsioDriver(listName, id);
        const HRESULT hr = driver->QueryInterface(iid, object);
        driver->Release();
        return hr;
    });
    // A 32-bit driver: its entry is in the 32-bit view of the list.
    HKEY key;
    const std::string path = "SOFTWARE\\ASIO\\" + listName;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return;
    SetString(key, "CLSID", ClsidText(id));
    SetString(key, "Description", listName);
    RegCloseKey(key);
}

void InstallBoardAsioDriver(int boardTypeCode, const std::string &listName) {
    InstallOutsideAsioDriver(listName, BoardAsioClsid(boardTypeCode));
}

std::string OutsideAsioPanelTitle(const std::string &listName) { return listName + " Settings"; }

void SetOutsideAsioInitFails(bool fails) {
    Record &r = TheRecord();
    std::lock_guard<std::mutex> guard(r.lock);
    r.initFails = fails;
}

std::vector<std::string> OutsideAsioEvents() {
    Record &r = TheRecord();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.events;
}

void ResetOutsideAsioDrivers() {
    Record &r = TheRecord();
    std::lock_guard<std::mutex> guard(r.lock);
    r.events.clear();
    r.initFails = false;
}

}  // namespace outside
