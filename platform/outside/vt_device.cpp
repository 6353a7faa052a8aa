// The device server: one instance per card, found by the analog topology filter's interface.
// Every setting goes to the driver as a KS property request of its private control set on that
// filter; values the driver keeps only in its registry settings are read there. Driver events
// reach the window given to SetNotifyWindow through user events the driver sets.
#include <vtdevice.h>

#include <ks.h>
#include <setupapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "klevra_control.h"
#include "mmaudio/audio_service.h"
#include "mmaudio/mmsystem.h"
#include "outside.h"
#include "vt_device_internal.h"
#include "win32/user_mode.h"

namespace vtdevice {

namespace {

struct Faults {
    std::mutex lock;
    std::vector<GUID> absent;
    std::vector<std::tuple<GUID, int, HRESULT>> failures;
    bool recording = false;
    std::vector<outside::VtCall> calls;
    std::vector<outside::VtLineLevels> lineLevels;
    int uartReportedLength = 0;
};
Faults &TheFaults() {
    static Faults faults;
    return faults;
}

}  // namespace

bool IsAbsent(REFIID iid) {
    Faults &f = TheFaults();
    std::lock_guard<std::mutex> guard(f.lock);
    return std::any_of(f.absent.begin(), f.absent.end(), [&](const GUID &g) { return IsEqualGUID(g, iid); });
}

HRESULT Injected(REFIID iid, int slot) {
    Faults &f = TheFaults();
    std::lock_guard<std::mutex> guard(f.lock);
    if (f.recording) f.calls.push_back({iid, slot});
    for (const auto &[g, s, result] : f.failures)
        if (IsEqualGUID(g, iid) && s == slot) return result;
    return S_OK;
}

void RecordLineLevels(const outside::VtLineLevels &levels) {
    Faults &f = TheFaults();
    std::lock_guard<std::mutex> guard(f.lock);
    f.lineLevels.push_back(levels);
}

void PutText(char *to, const std::string &text) { std::snprintf(to, kTextSize, "%s", text.c_str()); }

int UartReportedLength() {
    Faults &f = TheFaults();
    std::lock_guard<std::mutex> guard(f.lock);
    return f.uartReportedLength;
}

}  // namespace vtdevice

namespace {

using namespace vtdevice;

DEFINE_GUID(kTopologyCategory, 0xDDA54A40, 0x1E4C, 0x11D1, 0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00);

const ULONG kEqualizerSwitch = 10;
const int kEqualizerBands = 10;
const LONG kReverbOff = 28;

// Component-version selectors of item 48.
const ULONG kVersionDriver = 1;
const ULONG kVersionDigitalLive = 2;
const ULONG kVersionDtsInteractive = 3;
const ULONG kVersionDriverName = 9;
const ULONG kVersionHeadphone = 5;
const ULONG kVersionVirtualSpeaker = 7;

// Karaoke selectors of item 16.
const ULONG kKaraokeEnable = 0;
const ULONG kKaraokeKeyShiftEnable = 1;
const ULONG kKaraokeKeyShift = 2;
const ULONG kKaraokeVocalCancelEnable = 3;
const ULONG kKaraokeVocalCancelLevel = 4;

// The echo canceller's 40-byte record of item 100: its enable word.
const size_t kAecRecordWords = 10;
const size_t kAecEnableWord = 2;

// The command item's record: a count byte, then up to 30 bytes (a command to send, or the board
// controller's last message).
const size_t kBoardMessageSize = 31;
const size_t kBoardMessageBytes = kBoardMessageSize - 1;

// The channel-volume item: eight levels and two reserved words. A silenced channel is the
// lowest level; the panel says -96 dB for it, and its levels go up to +12 dB.
const size_t kChannelVolumeWords = 10;
const int kSpeakerLevels = 8;
const LONG kSilentLevel = LONG(0x80000000u);
const int kSilentDb = -96;
const int kLoudestDb = 12;

// ---- The card's auxiliary power connector ---------------------------------------------------------

std::atomic<outside::AuxiliaryPower> g_auxiliaryPower{outside::AuxiliaryPower::kNoConnector};

// ---- Live objects -------------------------------------------------------------------------------------

class CVtDevice;
struct LiveObjects {
    std::mutex lock;
    std::vector<CVtDevice *> devices;
    int servers = 0;
};
LiveObjects &Live() {
    static LiveObjects live;
    return live;
}

// ---- Finding the cards ----------------------------------------------------------------------------

struct CardPaths {
    std::string topology;  // interface path of the analog topology filter
    std::string instance;  // device instance id ("PCI\VEN_..\...")
};

bool EndsWithNoCase(const std::string &s, const std::string &tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) !=
            std::tolower(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}

std::vector<CardPaths> FindCards() {
    std::vector<CardPaths> cards;
    HDEVINFO set = SetupDiGetClassDevsA(&kTopologyCategory, NULL, NULL, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return cards;
    for (DWORD i = 0;; ++i) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(set, NULL, &kTopologyCategory, i, &data)) break;
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &data, NULL, 0, &size, NULL);
        std::vector<char> memory(size + 1);
        auto *detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(memory.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, NULL, &device)) continue;
        std::string path = detail->DevicePath;
        if (!EndsWithNoCase(path, "\\AA_Topology")) continue;
        char instance[512] = {};
        SetupDiGetDeviceInstanceIdA(set, &device, instance, sizeof instance, NULL);
        cards.push_back({path, instance});
    }
    SetupDiDestroyDeviceInfoList(set);
    return cards;
}

// ---- The device instance ------------------------------------------------------------------------------

class CVtDevice final : public IVtDeviceInstance,
                        public IVtAudio,
                        public IVtDriverControl,
                        public IVtSpdif,
                        public IVtMixer,
                        public IVtSpeaker,
                        public IVtEnvironment,
                        public IVtEqualizer,
                        public IVtImpedance,
                        public IVtJack,
                        public IVtLineVolume,
                        public IVtMasterVolume,
                        public IVtKaraoke,
                        public IVtDolbyHeadphone,
                        public IVtDolbyVirtualSpeaker,
                        public IVtFrontPanel,
                        public IVtFrontPanelSelect,
                        public IVtUart,
                        public IVtShifter,
                        public IVtEffectUnitA,
                        public IVtEffectUnitB,
                        public IVtMicArray,
                        public IVtAec,
                        public IVtHifiMode,
                        public IVtPower,
                        public CardLink {
public:
    explicit CVtDevice(const CardPaths &paths) : paths_(paths) {
        file_ = CreateFileA(paths.topology.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
        std::lock_guard<std::mutex> guard(Live().lock);
        Live().devices.push_back(this);
    }
    ~CVtDevice() {
        {
            std::lock_guard<std::mutex> guard(Live().lock);
            auto &v = Live().devices;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
        StopWatching();
        if (mixer_) mixerClose(mixer_);
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (IsAbsent(iid)) return E_NOINTERFACE;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IVtDeviceInstance))
            *out = static_cast<IVtDeviceInstance *>(this);
        else if (IsEqualGUID(iid, IID_IVtAudio))
            *out = static_cast<IVtAudio *>(this);
        else if (IsEqualGUID(iid, IID_IVtDriverControl))
            *out = static_cast<IVtDriverControl *>(this);
        else if (IsEqualGUID(iid, IID_IVtSpdif))
            *out = static_cast<IVtSpdif *>(this);
        else if (IsEqualGUID(iid, IID_IVtMixer))
            *out = static_cast<IVtMixer *>(this);
        else if (IsEqualGUID(iid, IID_IVtSpeaker))
            *out = static_cast<IVtSpeaker *>(this);
        else if (IsEqualGUID(iid, IID_IVtEnvironment))
            *out = static_cast<IVtEnvironment *>(this);
        else if (IsEqualGUID(iid, IID_IVtEqualizer))
            *out = static_cast<IVtEqualizer *>(this);
        else if (IsEqualGUID(iid, IID_IVtImpedance))
            *out = static_cast<IVtImpedance *>(this);
        else if (IsEqualGUID(iid, IID_IVtJack))
            *out = static_cast<IVtJack *>(this);
        else if (IsEqualGUID(iid, IID_IVtLineVolume))
            *out = static_cast<IVtLineVolume *>(this);
        else if (IsEqualGUID(iid, IID_IVtMasterVolume))
            *out = static_cast<IVtMasterVolume *>(this);
        else if (IsEqualGUID(iid, IID_IVtKaraoke))
            *out = static_cast<IVtKaraoke *>(this);
        else if (IsEqualGUID(iid, IID_IVtDolbyHeadphone))
            *out = static_cast<IVtDolbyHeadphone *>(this);
        else if (IsEqualGUID(iid, IID_IVtDolbyVirtualSpeaker))
            *out = static_cast<IVtDolbyVirtualSpeaker *>(this);
        else if (IsEqualGUID(iid, IID_IVtFrontPanel))
            *out = static_cast<IVtFrontPanel *>(this);
        else if (IsEqualGUID(iid, IID_IVtFrontPanelSelect))
            *out = static_cast<IVtFrontPanelSelect *>(this);
        else if (IsEqualGUID(iid, IID_IVtUart))
            *out = static_cast<IVtUart *>(this);
        else if (IsEqualGUID(iid, IID_IVtShifter))
            *out = static_cast<IVtShifter *>(this);
        else if (IsEqualGUID(iid, IID_IVtEffectUnitA))
            *out = static_cast<IVtEffectUnitA *>(this);
        else if (IsEqualGUID(iid, IID_IVtEffectUnitB))
            *out = static_cast<IVtEffectUnitB *>(this);
        else if (IsEqualGUID(iid, IID_IVtMicArray))
            *out = static_cast<IVtMicArray *>(this);
        else if (IsEqualGUID(iid, IID_IVtAec))
            *out = static_cast<IVtAec *>(this);
        else if (IsEqualGUID(iid, IID_IVtHifiMode))
            *out = static_cast<IVtHifiMode *>(this);
        else if (IsEqualGUID(iid, IID_IVtPower) && g_auxiliaryPower != outside::AuxiliaryPower::kNoConnector)
            *out = static_cast<IVtPower *>(this);
        else
            return NewFeature(iid, out);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG r = InterlockedDecrement(&refs_);
        if (r == 0) delete this;
        return ULONG(r);
    }

    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved15() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved16() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved17() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved18() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved19() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved20() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved21() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved22() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved23() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved24() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved25() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved26() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved27() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved28() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved29() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved30() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved31() override { return E_NOTIMPL; }

    // IVtDeviceInstance
    STDMETHODIMP GetDriverVersion(char *text) override {
        VT_FAULT(IID_IVtDeviceInstance, 3);
        return Version(kVersionDriver, text);
    }
    STDMETHODIMP GetCodecName(char *text) override {
        VT_FAULT(IID_IVtDeviceInstance, 5);
        if (!text) return E_POINTER;
        PutText(text, "Vantrel Talvine HD Codec");
        return S_OK;
    }
    STDMETHODIMP GetControllerName(char *text) override {
        VT_FAULT(IID_IVtDeviceInstance, 6);
        if (!text) return E_POINTER;
        // The card identity the driver reports: vendor, device, subsystem vendor and id, chip model.
        USHORT id[6] = {};
        HRESULT hr = Property(ControlItem::CardIdentifyProperty, KSPROPERTY_TYPE_GET, id, sizeof(USHORT) * 6);
        if (FAILED(hr)) return hr;
        char name[kTextSize];
        std::snprintf(name, sizeof name, "Vantrel PCI Audio VEN_%04X&DEV_%04X&SUBSYS_%04X%04X", id[0], id[1], id[3],
                      id[2]);
        PutText(text, name);
        return S_OK;
    }
    STDMETHODIMP SetNotifyWindow(HWND window) override {
        VT_FAULT(IID_IVtDeviceInstance, 7);
        if (window != nullptr && !IsWindow(window)) return E_INVALIDARG;
        StopWatching();
        if (window == nullptr) return S_OK;
        return StartWatching(window);
    }
    STDMETHODIMP GetHardwareInstanceId(char *text) override {
        VT_FAULT(IID_IVtDeviceInstance, 8);
        if (!text) return E_POINTER;
        PutText(text, paths_.instance);
        return S_OK;
    }
    STDMETHODIMP Get3DAudioEngineName(char *text) override {
        VT_FAULT(IID_IVtDeviceInstance, 9);
        if (!text) return E_POINTER;
        PutText(text, "Vantrel Wexal 3D");
        return S_OK;
    }
    STDMETHODIMP GetDevicePathRecord(VT_DEVICE_PATH_RECORD *record) override {
        VT_FAULT(IID_IVtDeviceInstance, 12);
        if (!record) return E_POINTER;
        if (paths_.topology.size() >= sizeof record->path) return E_FAIL;
        // The size word counts what was filled: the word itself and the path with its terminator.
        record->size = DWORD(sizeof record->size + paths_.topology.size() + 1);
        std::memset(record->path, 0, sizeof record->path);
        std::memcpy(record->path, paths_.topology.data(), paths_.topology.size());
        return S_OK;
    }
    STDMETHODIMP GetDriverName(char *text) override {
        VT_FAULT(IID_IVtDeviceInstance, 13);
        return Version(kVersionDriverName, text);
    }

    // IVtAudio
    STDMETHODIMP GetSampleRate(int *code) override {
        VT_FAULT_OUT(IID_IVtAudio, 3, code);
        if (!code) return E_POINTER;
        ULONG format[2] = {};
        HRESULT hr = Property(ControlItem::OutputFormatProperty, KSPROPERTY_TYPE_GET, format, sizeof format);
        if (FAILED(hr)) return hr;
        for (int c = 0; c < 4; ++c) {
            if (kRates[c] == format[0]) {
                *code = c;
                return S_OK;
            }
        }
        return E_FAIL;
    }
    STDMETHODIMP SetSampleRate(int code) override {
        VT_FAULT(IID_IVtAudio, 4);
        if (code < 0 || code > 3) return E_INVALIDARG;
        ULONG format[2] = {kRates[code], 0};
        return Property(ControlItem::OutputFormatProperty, KSPROPERTY_TYPE_SET, format, sizeof format);
    }
    STDMETHODIMP GetSupportedSampleRates(int *bits) override {
        VT_FAULT_OUT(IID_IVtAudio, 5, bits);
        if (!bits) return E_POINTER;
        // The driver takes every rate of the table.
        *bits = (1 << VT_RATE_44100) | (1 << VT_RATE_48000) | (1 << VT_RATE_96000) | (1 << VT_RATE_192000);
        return S_OK;
    }

    // IVtDriverControl
    STDMETHODIMP GetDriverRegistryValue(const char *name, int *value) override {
        VT_FAULT_OUT(IID_IVtDriverControl, 3, value);
        if (!name || !value) return E_POINTER;
        return ReadSetting(name, value);
    }
    STDMETHODIMP EnablePeakMeter(int on) override {
        VT_FAULT(IID_IVtDriverControl, 8);
        LONG levels[10] = {on};
        return Property(ControlItem::LevelMeterProperty, KSPROPERTY_TYPE_SET, levels, sizeof levels);
    }
    STDMETHODIMP GetPeakMeterLevels(int levels[10]) override {
        VT_FAULT(IID_IVtDriverControl, 9);
        if (!levels) return E_POINTER;
        LONG read[10] = {};
        HRESULT hr = Property(ControlItem::LevelMeterProperty, KSPROPERTY_TYPE_GET, read, sizeof read);
        if (SUCCEEDED(hr)) std::copy(read, read + 10, levels);
        return hr;
    }
    STDMETHODIMP GetDigitalLiveVersion(char *text) override {
        VT_FAULT(IID_IVtDriverControl, 10);
        return Version(kVersionDigitalLive, text);
    }
    STDMETHODIMP GetDtsInteractiveVersion(char *text) override {
        VT_FAULT(IID_IVtDriverControl, 11);
        return Version(kVersionDtsInteractive, text);
    }
    STDMETHODIMP GetInfDriverVersion(char *text) override {
        VT_FAULT(IID_IVtDriverControl, 12);
        return Version(kVersionDriver, text);
    }

    // IVtSpdif: the panel's states are the driver's output modes, every PCM rate being "PCM".
    STDMETHODIMP IsSpdifStatusSupported(int status) override {
        VT_FAULT(IID_IVtSpdif, 6);
        UCHAR record[12] = {};
        HRESULT hr = Property(ControlItem::SpDigitalOutProperty, KSPROPERTY_TYPE_GET, record, sizeof record);
        if (FAILED(hr)) return hr;
        UCHAR mode = SpdifMode(status);
        return mode != 0 && (record[1] & mode) ? E_FAIL : S_OK;
    }
    STDMETHODIMP GetSpdifStatus(int *status) override {
        VT_FAULT_OUT(IID_IVtSpdif, 7, status);
        if (!status) return E_POINTER;
        UCHAR record[12] = {};
        HRESULT hr = Property(ControlItem::SpDigitalOutProperty, KSPROPERTY_TYPE_GET, record, sizeof record);
        if (FAILED(hr)) return hr;
        UCHAR mode = record[0];
        *status = mode == 0 || mode == 4 || mode == 16 || mode == 32 ? int(mode) : int(VT_SPDIF_PCM);
        return S_OK;
    }
    STDMETHODIMP SetSpdifStatus(int status) override {
        VT_FAULT(IID_IVtSpdif, 8);
        UCHAR record[12] = {};
        HRESULT hr = Property(ControlItem::SpDigitalOutProperty, KSPROPERTY_TYPE_GET, record, sizeof record);
        if (FAILED(hr)) return hr;
        record[0] = SpdifMode(status);
        return Property(ControlItem::SpDigitalOutProperty, KSPROPERTY_TYPE_SET, record, sizeof record);
    }

    // IVtSpeaker
    STDMETHODIMP GetSpeakerConfig(int *code) override {
        VT_FAULT_OUT(IID_IVtSpeaker, 3, code);
        if (!code) return E_POINTER;
        SpeakerSettingsItem s = {};
        HRESULT hr = Property(ControlItem::SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &s, sizeof s);
        if (SUCCEEDED(hr)) *code = int(s.SpeakerConfig);
        return hr;
    }
    STDMETHODIMP SetSpeakerConfig(int code) override {
        VT_FAULT(IID_IVtSpeaker, 4);
        SpeakerSettingsItem s = {};
        HRESULT hr = Property(ControlItem::SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &s, sizeof s);
        if (FAILED(hr)) return hr;
        s.SpeakerConfig = DriverSpeakerCode(code);
        s.CenterBassXchg = s.CenterBassXchg == 0xFF ? 0 : s.CenterBassXchg;
        hr = Property(ControlItem::SpeakerSettingsProperty, KSPROPERTY_TYPE_SET, &s, sizeof s);
        if (SUCCEEDED(hr)) Notify(VTL_NOTIFY_SPEAKER_CONFIG);
        return hr;
    }
    // The channel-volume item's eight levels (16.16 dB), speakers in the panel's order: left,
    // right, centre, woofer, surround left and right, back left and right.
    STDMETHODIMP GetSpeakerLoudness(int speaker, int *level) override {
        VT_FAULT_OUT(IID_IVtSpeaker, 5, level);
        if (!level) return E_POINTER;
        if (speaker < 0 || speaker >= kSpeakerLevels) return E_INVALIDARG;
        LONG levels[kChannelVolumeWords] = {};
        HRESULT hr = Property(ControlItem::ChannelVolumeProperty, KSPROPERTY_TYPE_GET, levels, sizeof levels);
        if (FAILED(hr)) return hr;
        *level = levels[speaker] == kSilentLevel ? kSilentDb : int(levels[speaker] >> 16);
        return S_OK;
    }
    STDMETHODIMP SetSpeakerLoudness(int speaker, int level) override {
        VT_FAULT(IID_IVtSpeaker, 6);
        if (speaker < 0 || speaker >= kSpeakerLevels || level < kSilentDb || level > kLoudestDb) return E_INVALIDARG;
        LONG levels[kChannelVolumeWords] = {};
        HRESULT hr = Property(ControlItem::ChannelVolumeProperty, KSPROPERTY_TYPE_GET, levels, sizeof levels);
        if (FAILED(hr)) return hr;
        levels[speaker] = LONG(ULONG(level) << 16);
        return Property(ControlItem::ChannelVolumeProperty, KSPROPERTY_TYPE_SET, levels, sizeof levels);
    }
    STDMETHODIMP IsSpeakerConfigSupported(int code) override {
        VT_FAULT(IID_IVtSpeaker, 7);
        SpeakerSettingsItem s = {};
        HRESULT hr = Property(ControlItem::SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &s, sizeof s);
        if (FAILED(hr)) return hr;
        s.SpeakerConfig = DriverSpeakerCode(code);
        return Property(ControlItem::SpeakerSettingsCheckProperty, KSPROPERTY_TYPE_SET, &s, sizeof s);
    }
    STDMETHODIMP GetSwapHeadphoneLeftRight(int *on) override {
        VT_FAULT_OUT(IID_IVtSpeaker, 9, on);
        return GetSwap(0, on);
    }
    STDMETHODIMP SetSwapHeadphoneLeftRight(int on) override {
        VT_FAULT(IID_IVtSpeaker, 10);
        return SetSwap(0, on);
    }
    STDMETHODIMP GetSwapCenterBass(int *on) override {
        VT_FAULT_OUT(IID_IVtSpeaker, 11, on);
        if (!on) return E_POINTER;
        SpeakerSettingsItem s = {};
        HRESULT hr = Property(ControlItem::SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &s, sizeof s);
        if (FAILED(hr)) return hr;
        if (s.CenterBassXchg == 0xFF) return E_FAIL;  // the board hides the exchange
        *on = s.CenterBassXchg != 0;
        return S_OK;
    }
    STDMETHODIMP SetSwapCenterBass(int on) override {
        VT_FAULT(IID_IVtSpeaker, 12);
        SpeakerSettingsItem s = {};
        HRESULT hr = Property(ControlItem::SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &s, sizeof s);
        if (FAILED(hr)) return hr;
        s.CenterBassXchg = on ? 1 : 0;
        return Property(ControlItem::SpeakerSettingsProperty, KSPROPERTY_TYPE_SET, &s, sizeof s);
    }
    STDMETHODIMP GetSwapSideBack(int *on) override {
        VT_FAULT_OUT(IID_IVtSpeaker, 13, on);
        return GetSwap(4, on);
    }
    STDMETHODIMP SetSwapSideBack(int on) override {
        VT_FAULT(IID_IVtSpeaker, 14);
        return SetSwap(4, on);
    }

    // IVtEnvironment: the room type is the driver's environment index; off is index 28.
    STDMETHODIMP GetEnvironmentEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtEnvironment, 3, on);
        if (!on) return E_POINTER;
        LONG reverb[2] = {};
        HRESULT hr = Property(ControlItem::ReverbProperty, KSPROPERTY_TYPE_GET, reverb, sizeof reverb);
        if (SUCCEEDED(hr)) *on = reverb[0] != kReverbOff;
        return hr;
    }
    STDMETHODIMP SetEnvironmentEnable(int on) override {
        VT_FAULT(IID_IVtEnvironment, 4);
        LONG reverb[2] = {};
        HRESULT hr = Property(ControlItem::ReverbProperty, KSPROPERTY_TYPE_GET, reverb, sizeof reverb);
        if (FAILED(hr)) return hr;
        if (reverb[0] != kReverbOff) lastRoom_ = reverb[0];
        reverb[0] = on ? lastRoom_ : kReverbOff;
        return Property(ControlItem::ReverbProperty, KSPROPERTY_TYPE_SET, reverb, sizeof reverb);
    }
    STDMETHODIMP GetEnvironmentMode(int *room) override {
        VT_FAULT_OUT(IID_IVtEnvironment, 5, room);
        if (!room) return E_POINTER;
        LONG reverb[2] = {};
        HRESULT hr = Property(ControlItem::ReverbProperty, KSPROPERTY_TYPE_GET, reverb, sizeof reverb);
        if (SUCCEEDED(hr)) *room = reverb[0];
        return hr;
    }
    STDMETHODIMP SetEnvironmentMode(int room) override {
        VT_FAULT(IID_IVtEnvironment, 6);
        if (room < 1 || room > kReverbOff) return E_INVALIDARG;
        LONG reverb[2] = {};
        HRESULT hr = Property(ControlItem::ReverbProperty, KSPROPERTY_TYPE_GET, reverb, sizeof reverb);
        if (FAILED(hr)) return hr;
        reverb[0] = room;
        if (room != kReverbOff) lastRoom_ = room;
        return Property(ControlItem::ReverbProperty, KSPROPERTY_TYPE_SET, reverb, sizeof reverb);
    }
    STDMETHODIMP GetEnvironmentSize(int *size) override {
        VT_FAULT_OUT(IID_IVtEnvironment, 7, size);
        if (!size) return E_POINTER;
        LONG reverb[2] = {};
        HRESULT hr = Property(ControlItem::ReverbProperty, KSPROPERTY_TYPE_GET, reverb, sizeof reverb);
        if (SUCCEEDED(hr)) *size = reverb[1];
        return hr;
    }
    STDMETHODIMP SetEnvironmentSize(int size) override {
        VT_FAULT(IID_IVtEnvironment, 8);
        if (size < 0 || size > 2) return E_INVALIDARG;
        LONG reverb[2] = {};
        HRESULT hr = Property(ControlItem::ReverbProperty, KSPROPERTY_TYPE_GET, reverb, sizeof reverb);
        if (FAILED(hr)) return hr;
        reverb[1] = size;
        return Property(ControlItem::ReverbProperty, KSPROPERTY_TYPE_SET, reverb, sizeof reverb);
    }

    // IVtEqualizer: item 9, one selector per request (bands 0-9, 10 the switch).
    STDMETHODIMP GetEqEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtEqualizer, 3, on);
        if (!on) return E_POINTER;
        ULONG value = 0;
        HRESULT hr = QueryEqualizer(kEqualizerSwitch, &value);
        if (SUCCEEDED(hr)) *on = (value & 0xFF) != 0;
        return hr;
    }
    STDMETHODIMP SetEqEnable(int on) override {
        VT_FAULT(IID_IVtEqualizer, 4);
        ULONG record[2] = {kEqualizerSwitch, on ? 1u : 0u};
        return Property(ControlItem::EqualizerProperty, KSPROPERTY_TYPE_SET, record, sizeof record);
    }
    // The preset number is the panel's own; the driver keeps it among its named user values.
    STDMETHODIMP GetEqMode(int *preset) override {
        VT_FAULT_OUT(IID_IVtEqualizer, 5, preset);
        return GetUserValue("EqMode", preset);
    }
    STDMETHODIMP SetEqMode(int preset) override {
        VT_FAULT(IID_IVtEqualizer, 6);
        if (preset < 0 || preset > 11) return E_INVALIDARG;
        return SetUserValue("EqMode", preset);
    }
    STDMETHODIMP GetEqBands(int bands[10]) override {
        VT_FAULT(IID_IVtEqualizer, 7);
        if (!bands) return E_POINTER;
        int read[kEqualizerBands];
        for (int band = 0; band < kEqualizerBands; ++band) {
            ULONG value = 0;
            HRESULT hr = QueryEqualizer(ULONG(band), &value);
            if (FAILED(hr)) return hr;
            read[band] = int(value);
        }
        std::copy(read, read + kEqualizerBands, bands);
        return S_OK;
    }
    STDMETHODIMP SetEqBands(const int bands[10]) override {
        VT_FAULT(IID_IVtEqualizer, 8);
        if (!bands) return E_POINTER;
        for (int band = 0; band < kEqualizerBands; ++band) {
            ULONG record[2] = {ULONG(band), ULONG(bands[band])};
            HRESULT hr = Property(ControlItem::EqualizerProperty, KSPROPERTY_TYPE_SET, record, sizeof record);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    // IVtImpedance
    STDMETHODIMP GetImpedanceMode(int *mode) override {
        VT_FAULT_OUT(IID_IVtImpedance, 3, mode);
        if (!mode) return E_POINTER;
        LONG value = 0;
        HRESULT hr = Property(ControlItem::HeadphoneImpedanceProperty, KSPROPERTY_TYPE_GET, &value, sizeof value);
        if (SUCCEEDED(hr)) *mode = value;
        return hr;
    }
    STDMETHODIMP SetImpedanceMode(int mode) override {
        VT_FAULT(IID_IVtImpedance, 4);
        if (mode < 0 || mode > 3) return E_INVALIDARG;
        LONG value = mode;
        return Property(ControlItem::HeadphoneImpedanceProperty, KSPROPERTY_TYPE_SET, &value, sizeof value);
    }

    // IVtJack
    STDMETHODIMP RegisterJackEvent(int enable) override {
        VT_FAULT(IID_IVtJack, 3);
        std::lock_guard<std::mutex> guard(lock_);
        jackEvents_ = enable != 0;
        return S_OK;
    }
    STDMETHODIMP GetJackChange(void *record, int size) override {
        VT_FAULT(IID_IVtJack, 4);
        if (!record) return E_POINTER;
        if (size < int(sizeof(VT_JACK_CHANGE))) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        std::memcpy(record, &lastJack_, sizeof lastJack_);
        return S_OK;
    }

    // IVtLineVolume
    STDMETHODIMP SetWaveLineLevels(VT_LINE_LEVELS levels) override {
        VT_FAULT(IID_IVtLineVolume, 3);
        VT_LINE_LEVELS sent = levels;
        const HRESULT hr = Property(ControlItem::WaveLineLevelProperty, KSPROPERTY_TYPE_SET, &sent, sizeof sent);
        RecordLineLevels({levels.line, levels.left, levels.right, levels.mute, hr});
        return hr;
    }

    // IVtMasterVolume: the speakers' master volume and mute of the card's waveform mixer.
    STDMETHODIMP Open(HWND window, const char *mixerName) override {
        VT_FAULT(IID_IVtMasterVolume, 3);
        if (mixer_) return S_FALSE;
        int id = mmaudio::MixerIdOfInterface(paths_.topology);
        if (mixerName && *mixerName) {
            id = -1;
            for (UINT i = 0; i < mixerGetNumDevs() && id < 0; ++i) {
                MIXERCAPSA caps{};
                if (mixerGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && !std::strcmp(caps.szPname, mixerName))
                    id = int(i);
            }
        }
        if (id < 0) return E_FAIL;
        DWORD callback = window ? CALLBACK_WINDOW : CALLBACK_NULL;
        if (mixerOpen(&mixer_, UINT(id), DWORD_PTR(window), 0, callback) != MMSYSERR_NOERROR) return E_FAIL;
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        if (mixerGetLineInfoA(HMIXEROBJ(mixer_), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) !=
                MMSYSERR_NOERROR ||
            !FindMasterControl(line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &volumeControl_) ||
            !FindMasterControl(line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, &muteControl_)) {
            mixerClose(mixer_);
            mixer_ = nullptr;
            return E_FAIL;
        }
        return S_OK;
    }
    STDMETHODIMP Close() override {
        VT_FAULT(IID_IVtMasterVolume, 4);
        if (mixer_) mixerClose(mixer_);
        mixer_ = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetVolume(int *volume, int *balance) override {
        VT_FAULT_OUT(IID_IVtMasterVolume, 5, volume, balance);
        if (!volume || !balance) return E_POINTER;
        DWORD lr[2] = {};
        if (!MixerDetails(volumeControl_, 2, lr, false)) return E_FAIL;
        DWORD top = std::max(lr[0], lr[1]);
        *volume = int(top);
        *balance = top == 0 ? 0 : int((long long)(LONG(lr[1]) - LONG(lr[0])) * 100 / LONG(top));
        return S_OK;
    }
    STDMETHODIMP SetVolume(int volume, int balance) override {
        VT_FAULT(IID_IVtMasterVolume, 6);
        if (volume < 0 || volume > 0xFFFF || balance < -100 || balance > 100) return E_INVALIDARG;
        DWORD lr[2] = {DWORD(balance > 0 ? volume * (100 - balance) / 100 : volume),
                       DWORD(balance < 0 ? volume * (100 + balance) / 100 : volume)};
        return MixerDetails(volumeControl_, 2, lr, true) ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetMute(int *mute) override {
        VT_FAULT_OUT(IID_IVtMasterVolume, 7, mute);
        if (!mute) return E_POINTER;
        DWORD value = 0;
        if (!MixerDetails(muteControl_, 1, &value, false)) return E_FAIL;
        *mute = value != 0;
        return S_OK;
    }
    STDMETHODIMP SetMute(int mute) override {
        VT_FAULT(IID_IVtMasterVolume, 8);
        DWORD value = mute != 0;
        return MixerDetails(muteControl_, 1, &value, true) ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetMixerDeviceName(char *name) override {
        VT_FAULT(IID_IVtMasterVolume, 32);
        if (!name) return E_POINTER;
        int id = mmaudio::MixerIdOfInterface(paths_.topology);
        MIXERCAPSA caps{};
        if (id < 0 || mixerGetDevCapsA(UINT(id), &caps, sizeof caps) != MMSYSERR_NOERROR) return E_FAIL;
        PutText(name, caps.szPname);
        return S_OK;
    }

    // IVtKaraoke: item 16, one selector per request; the microphone effect is item 24.
    STDMETHODIMP GetKaraokeEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtKaraoke, 3, on);
        return GetKaraoke(kKaraokeEnable, on, true);
    }
    STDMETHODIMP SetKaraokeEnable(int on) override {
        VT_FAULT(IID_IVtKaraoke, 4);
        return SetKaraoke(kKaraokeEnable, on != 0);
    }
    STDMETHODIMP GetKeyShiftEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtKaraoke, 5, on);
        return GetKaraoke(kKaraokeKeyShiftEnable, on, true);
    }
    STDMETHODIMP SetKeyShiftEnable(int on) override {
        VT_FAULT(IID_IVtKaraoke, 6);
        return SetKaraoke(kKaraokeKeyShiftEnable, on != 0);
    }
    STDMETHODIMP GetKeyShift(int *semitones) override {
        VT_FAULT_OUT(IID_IVtKaraoke, 7, semitones);
        return GetKaraoke(kKaraokeKeyShift, semitones, false);
    }
    STDMETHODIMP SetKeyShift(int semitones) override {
        VT_FAULT(IID_IVtKaraoke, 8);
        return SetKaraoke(kKaraokeKeyShift, semitones);
    }
    STDMETHODIMP GetVocalCancelEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtKaraoke, 9, on);
        return GetKaraoke(kKaraokeVocalCancelEnable, on, true);
    }
    STDMETHODIMP SetVocalCancelEnable(int on) override {
        VT_FAULT(IID_IVtKaraoke, 10);
        return SetKaraoke(kKaraokeVocalCancelEnable, on != 0);
    }
    STDMETHODIMP GetVocalCancelLevel(int *level) override {
        VT_FAULT_OUT(IID_IVtKaraoke, 11, level);
        return GetKaraoke(kKaraokeVocalCancelLevel, level, false);
    }
    STDMETHODIMP SetVocalCancelLevel(int level) override {
        VT_FAULT(IID_IVtKaraoke, 12);
        return SetKaraoke(kKaraokeVocalCancelLevel, level);
    }
    STDMETHODIMP GetMicEffectState(int *on) override {
        VT_FAULT_OUT(IID_IVtKaraoke, 13, on);
        return GetMicEffect(kMicEffectEnable, on, true);
    }
    STDMETHODIMP SetMicEffectState(int on) override {
        VT_FAULT(IID_IVtKaraoke, 14);
        return SetMicEffect(kMicEffectEnable, on != 0);
    }
    STDMETHODIMP GetMicEffectType(int *type) override {
        VT_FAULT_OUT(IID_IVtKaraoke, 15, type);
        return GetMicEffect(kMicEffectMode, type, false);
    }
    STDMETHODIMP SetMicEffectType(int type) override {
        VT_FAULT(IID_IVtKaraoke, 16);
        if (type < 0 || type > 1) return E_INVALIDARG;
        return SetMicEffect(kMicEffectMode, type);
    }
    STDMETHODIMP GetMicEchoLevel(int *level) override {
        VT_FAULT_OUT(IID_IVtKaraoke, 17, level);
        HRESULT hr = GetMicEffect(kMicEffectEchoGain, level, false);
        // The driver keeps 16.16 decibels.
        if (SUCCEEDED(hr)) *level >>= 16;
        return hr;
    }
    STDMETHODIMP SetMicEchoLevel(int level) override {
        VT_FAULT(IID_IVtKaraoke, 18);
        return SetMicEffect(kMicEffectEchoGain, int(ULONG(level) << 16));
    }
    STDMETHODIMP GetZindelMode(int *voice) override {
        VT_FAULT_OUT(IID_IVtKaraoke, 19, voice);
        return GetMicEffect(kMicEffectVoice, voice, false);
    }
    STDMETHODIMP SetZindelMode(int voice) override {
        VT_FAULT(IID_IVtKaraoke, 20);
        if (voice < 0 || voice > 4) return E_INVALIDARG;
        return SetMicEffect(kMicEffectVoice, voice);
    }

    // IVtDolbyHeadphone and IVtDolbyVirtualSpeaker: items 30 and 31, {enable byte, word}.
    STDMETHODIMP GetHeadphoneEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtDolbyHeadphone, 3, on);
        return GetVirtualizer(ControlItem::DolbyHeadphoneProperty, on, nullptr);
    }
    STDMETHODIMP SetHeadphoneEnable(int on) override {
        VT_FAULT(IID_IVtDolbyHeadphone, 4);
        return SetVirtualizer(ControlItem::DolbyHeadphoneProperty, &on, nullptr);
    }
    STDMETHODIMP GetHeadphoneRoom(int *room) override {
        VT_FAULT_OUT(IID_IVtDolbyHeadphone, 5, room);
        return GetVirtualizer(ControlItem::DolbyHeadphoneProperty, nullptr, room);
    }
    STDMETHODIMP SetHeadphoneRoom(int room) override {
        VT_FAULT(IID_IVtDolbyHeadphone, 6);
        if (room < 1 || room > 3) return E_INVALIDARG;
        return SetVirtualizer(ControlItem::DolbyHeadphoneProperty, nullptr, &room);
    }
    STDMETHODIMP GetHeadphoneVersion(char *text) override {
        VT_FAULT(IID_IVtDolbyHeadphone, 7);
        return Version(kVersionHeadphone, text);
    }
    STDMETHODIMP GetVirtualSpeakerEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtDolbyVirtualSpeaker, 3, on);
        return GetVirtualizer(ControlItem::DolbyVirtualSpeakerProperty, on, nullptr);
    }
    STDMETHODIMP SetVirtualSpeakerEnable(int on) override {
        VT_FAULT(IID_IVtDolbyVirtualSpeaker, 4);
        return SetVirtualizer(ControlItem::DolbyVirtualSpeakerProperty, &on, nullptr);
    }
    STDMETHODIMP GetVirtualSpeakerMode(int *mode) override {
        VT_FAULT_OUT(IID_IVtDolbyVirtualSpeaker, 5, mode);
        return GetVirtualizer(ControlItem::DolbyVirtualSpeakerProperty, nullptr, mode);
    }
    STDMETHODIMP SetVirtualSpeakerMode(int mode) override {
        VT_FAULT(IID_IVtDolbyVirtualSpeaker, 6);
        if (mode < 4 || mode > 6) return E_INVALIDARG;
        return SetVirtualizer(ControlItem::DolbyVirtualSpeakerProperty, nullptr, &mode);
    }
    STDMETHODIMP GetVirtualSpeakerVersion(char *text) override {
        VT_FAULT(IID_IVtDolbyVirtualSpeaker, 7);
        return Version(kVersionVirtualSpeaker, text);
    }

    // IVtFrontPanel: the panel configuration byte of item 49.
    STDMETHODIMP GetFrontPanelEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtFrontPanel, 3, on);
        if (!on) return E_POINTER;
        UCHAR value = 0;
        HRESULT hr = Property(ControlItem::PanelConfigProperty, KSPROPERTY_TYPE_GET, &value, sizeof value);
        if (SUCCEEDED(hr)) *on = value;
        return hr;
    }
    STDMETHODIMP SetFrontPanelEnable(int on) override {
        VT_FAULT(IID_IVtFrontPanel, 4);
        UCHAR value = on ? 1 : 0;
        return Property(ControlItem::PanelConfigProperty, KSPROPERTY_TYPE_SET, &value, sizeof value);
    }

    // IVtFrontPanelSelect: item 129.
    STDMETHODIMP GetFrontPanelMode(VT_FRONT_PANEL_MODE *mode) override {
        VT_FAULT(IID_IVtFrontPanelSelect, 3);
        if (!mode) return E_POINTER;
        VT_FRONT_PANEL_MODE read = *mode;
        HRESULT hr = Property(ControlItem::FrontPanelTypeProperty, KSPROPERTY_TYPE_GET, &read, sizeof read);
        if (SUCCEEDED(hr)) *mode = read;
        return hr;
    }
    STDMETHODIMP SetFrontPanelMode(VT_FRONT_PANEL_MODE mode) override {
        VT_FAULT(IID_IVtFrontPanelSelect, 4);
        return Property(ControlItem::FrontPanelTypeProperty, KSPROPERTY_TYPE_SET, &mode, sizeof mode);
    }

    // IVtUart: the board controller's messages through item 115. A read takes the last complete
    // message the driver collected (each is read once); none gives a length of 0.
    STDMETHODIMP Read(BYTE *data, int *length) override {
        VT_FAULT_OUT(IID_IVtUart, 3, length);
        if (!data || !length) return E_POINTER;
        if (*length < 0) return E_INVALIDARG;
        BYTE message[kBoardMessageSize] = {};
        HRESULT hr = Property(ControlItem::BoardCommandProperty, KSPROPERTY_TYPE_GET, message, sizeof message);
        if (FAILED(hr)) return hr;
        const size_t received = std::min<size_t>(message[0], kBoardMessageBytes);
        const size_t n = std::min<size_t>(size_t(*length), received);
        std::memcpy(data, message + 1, n);
        const int reported = UartReportedLength();
        *length = reported > 0 ? reported : int(n);
        return S_OK;
    }
    STDMETHODIMP Write(const BYTE *data, int length) override {
        VT_FAULT(IID_IVtUart, 4);
        if (!data) return E_POINTER;
        if (length <= 0 || size_t(length) > kBoardMessageBytes) return E_INVALIDARG;
        BYTE message[kBoardMessageSize] = {BYTE(length)};
        std::memcpy(message + 1, data, size_t(length));
        return Property(ControlItem::BoardCommandProperty, KSPROPERTY_TYPE_SET, message, sizeof message);
    }

    // IVtShifter: the listener mode of item 4 switches virtual speakers on; positions, the
    // listener and speaker levels are item 10 records {index, field, data}.
    STDMETHODIMP GetShifterEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtShifter, 3, on);
        if (!on) return E_POINTER;
        SpeakerSettingsItem s = {};
        HRESULT hr = Property(ControlItem::SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &s, sizeof s);
        if (SUCCEEDED(hr)) *on = s.ListenerMode == 1;
        return hr;
    }
    STDMETHODIMP SetShifterEnable(int on) override {
        VT_FAULT(IID_IVtShifter, 4);
        SpeakerSettingsItem s = {};
        HRESULT hr = Property(ControlItem::SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &s, sizeof s);
        if (FAILED(hr)) return hr;
        s.ListenerMode = on ? 1 : 0;
        s.CenterBassXchg = s.CenterBassXchg == 0xFF ? 0 : s.CenterBassXchg;
        return Property(ControlItem::SpeakerSettingsProperty, KSPROPERTY_TYPE_SET, &s, sizeof s);
    }
    STDMETHODIMP GetSpeakerPosition(int speaker, float *x, float *y, float *z) override {
        VT_FAULT_OUT(IID_IVtShifter, 5, x, y, z);
        if (speaker < 0 || speaker > 7) return E_INVALIDARG;
        return GetPosition(ULONG(speaker), x, y, z);
    }
    STDMETHODIMP SetSpeakerPosition(int speaker, float x, float y, float z) override {
        VT_FAULT(IID_IVtShifter, 6);
        if (speaker < 0 || speaker > 7) return E_INVALIDARG;
        return SetPosition(ULONG(speaker), x, y, z);
    }
    STDMETHODIMP GetListenerPosition(float *x, float *y, float *z) override {
        VT_FAULT_OUT(IID_IVtShifter, 7, x, y, z);
        return GetPosition(kListenerIndex, x, y, z);
    }
    STDMETHODIMP SetListenerPosition(float x, float y, float z) override {
        VT_FAULT(IID_IVtShifter, 8);
        return SetPosition(kListenerIndex, x, y, z);
    }
    STDMETHODIMP GetSpeakerVolume(int speaker, int *level) override {
        VT_FAULT_OUT(IID_IVtShifter, 9, level);
        if (!level) return E_POINTER;
        if (speaker < 0 || speaker > 7) return E_INVALIDARG;
        BYTE record[20] = {};
        HRESULT hr = QueryWexal(ULONG(speaker), kFieldGain, record);
        if (SUCCEEDED(hr)) std::memcpy(level, record + 8, sizeof *level);
        return hr;
    }

    // The panel's own switches, kept as named user values of the driver.
    STDMETHODIMP GetUnitAEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtEffectUnitA, 3, on);
        return GetUserValue("EffectUnitAEnable", on);
    }
    STDMETHODIMP SetUnitAEnable(int on) override {
        VT_FAULT(IID_IVtEffectUnitA, 4);
        return SetUserValue("EffectUnitAEnable", on != 0);
    }
    STDMETHODIMP GetUnitAMode(int *mode) override {
        VT_FAULT_OUT(IID_IVtEffectUnitA, 5, mode);
        return GetUserValue("EffectUnitAMode", mode);
    }
    STDMETHODIMP SetUnitAMode(int mode) override {
        VT_FAULT(IID_IVtEffectUnitA, 6);
        if (mode < 0 || mode > 2) return E_INVALIDARG;
        return SetUserValue("EffectUnitAMode", mode);
    }
    STDMETHODIMP GetUnitBEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtEffectUnitB, 3, on);
        return GetUserValue("EffectUnitBEnable", on);
    }
    STDMETHODIMP SetUnitBEnable(int on) override {
        VT_FAULT(IID_IVtEffectUnitB, 4);
        return SetUserValue("EffectUnitBEnable", on != 0);
    }
    STDMETHODIMP GetUnitBMode(int *mode) override {
        VT_FAULT_OUT(IID_IVtEffectUnitB, 5, mode);
        return GetUserValue("EffectUnitBMode", mode);
    }
    STDMETHODIMP SetUnitBMode(int mode) override {
        VT_FAULT(IID_IVtEffectUnitB, 6);
        if (mode < 0 || mode > 2) return E_INVALIDARG;
        return SetUserValue("EffectUnitBMode", mode);
    }
    STDMETHODIMP GetMicArrayEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtMicArray, 3, on);
        return GetUserValue("MicArrayEnable", on);
    }
    STDMETHODIMP SetMicArrayEnable(int on) override {
        VT_FAULT(IID_IVtMicArray, 4);
        return SetUserValue("MicArrayEnable", on != 0);
    }
    // IVtAec: the enable word of item 100's record, the rest of the record kept as the driver has it.
    STDMETHODIMP GetAECEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtAec, 3, on);
        if (!on) return E_POINTER;
        ULONG record[kAecRecordWords] = {};
        HRESULT hr = Property(ControlItem::EchoCancelProperty, KSPROPERTY_TYPE_GET, record, sizeof record);
        if (FAILED(hr)) return hr;
        *on = record[kAecEnableWord] != 0;
        return S_OK;
    }
    STDMETHODIMP SetAECEnable(int on) override {
        VT_FAULT(IID_IVtAec, 4);
        ULONG record[kAecRecordWords] = {};
        HRESULT hr = Property(ControlItem::EchoCancelProperty, KSPROPERTY_TYPE_GET, record, sizeof record);
        if (FAILED(hr)) return hr;
        record[kAecEnableWord] = on != 0;
        return Property(ControlItem::EchoCancelProperty, KSPROPERTY_TYPE_SET, record, sizeof record);
    }
    STDMETHODIMP GetHifiModeEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtHifiMode, 3, on);
        return GetUserValue("HifiModeEnable", on);
    }
    STDMETHODIMP SetHifiModeEnable(int on) override {
        VT_FAULT(IID_IVtHifiMode, 4);
        return SetUserValue("HifiModeEnable", on != 0);
    }

    // IVtPower
    STDMETHODIMP GetPCIePowerState(int *state) override {
        VT_FAULT_OUT(IID_IVtPower, 3, state);
        if (!state) return E_POINTER;
        outside::AuxiliaryPower power = g_auxiliaryPower;
        if (power == outside::AuxiliaryPower::kNoConnector) return E_NOTIMPL;
        *state = power == outside::AuxiliaryPower::kPlugged ? 1 : 0;
        return S_OK;
    }

    // The auxiliary power changed: the registered window hears of it.
    void AuxiliaryPowerChanged() { Notify(VTL_NOTIFY_AUX_POWER); }

    // CardLink: a request of the driver's control set on the analog topology filter.
    HRESULT Property(ULONG item, ULONG verb, void *value, ULONG size) override {
        if (file_ == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
        KSPROPERTY request = {};
        request.Set = DriverControlPropertySet;
        request.Id = item;
        request.Flags = verb;
        DWORD returned = 0;
        if (!DeviceIoControl(file_, IOCTL_KS_PROPERTY, &request, sizeof request, value, size, &returned, NULL))
            return HRESULT_FROM_WIN32(GetLastError());
        return S_OK;
    }
    HRESULT Version(ULONG selector, char *text) override {
        if (!text) return E_POINTER;
        ComponentVersionRecord v = {selector, {}};
        HRESULT hr = Property(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_SET, &v, sizeof v);
        if (FAILED(hr)) return hr;
        hr = Property(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_GET, &v, sizeof v);
        if (FAILED(hr)) return hr;
        v.Text[sizeof v.Text - 1] = 0;
        PutText(text, v.Text);
        return S_OK;
    }

private:
    static constexpr ULONG kRates[4] = {44100, 48000, 96000, 192000};

    // The interfaces served by feature objects of their own, each holding this instance.
    HRESULT NewFeature(REFIID iid, void **out) {
        IUnknown *outer = static_cast<IVtDeviceInstance *>(this);
        for (auto factory : {&NewUpmixFeature, &NewLevelFeature, &NewHdmiFeature, &NewVoiceFeature}) {
            HRESULT hr = factory(iid, outer, this, out);
            if (hr != E_NOINTERFACE) return hr;
        }
        return E_NOINTERFACE;
    }

    static constexpr ULONG kListenerIndex = 9;
    static constexpr ULONG kFieldPosition = 0;
    static constexpr ULONG kFieldGain = 2;

    HRESULT QueryWexal(ULONG index, ULONG field, BYTE record[20]) {
        ULONG select[5] = {kSelectQuery | index, field, 0, 0, 0};
        HRESULT hr = Property(ControlItem::Wexal3DProperty, KSPROPERTY_TYPE_SET, select, sizeof select);
        if (FAILED(hr)) return hr;
        return Property(ControlItem::Wexal3DProperty, KSPROPERTY_TYPE_GET, record, 20);
    }
    HRESULT GetPosition(ULONG index, float *x, float *y, float *z) {
        if (!x || !y || !z) return E_POINTER;
        BYTE record[20] = {};
        HRESULT hr = QueryWexal(index, kFieldPosition, record);
        if (FAILED(hr)) return hr;
        std::memcpy(x, record + 8, 4);
        std::memcpy(y, record + 12, 4);
        std::memcpy(z, record + 16, 4);
        return S_OK;
    }
    HRESULT SetPosition(ULONG index, float x, float y, float z) {
        BYTE record[20] = {};
        std::memcpy(record, &index, 4);
        std::memcpy(record + 4, &kFieldPosition, 4);
        std::memcpy(record + 8, &x, 4);
        std::memcpy(record + 12, &y, 4);
        std::memcpy(record + 16, &z, 4);
        return Property(ControlItem::Wexal3DProperty, KSPROPERTY_TYPE_SET, record, sizeof record);
    }

    HRESULT GetUserValue(const char *name, int *value) {
        if (!value) return E_POINTER;
        NamedSettingRecord s = {};
        std::snprintf(s.Name, sizeof s.Name, "%s", name);
        s.Value = -1;  // names the value without writing it
        HRESULT hr = Property(ControlItem::WideNamedSettingProperty, KSPROPERTY_TYPE_SET, &s, sizeof s);
        if (FAILED(hr)) return hr;
        hr = Property(ControlItem::WideNamedSettingProperty, KSPROPERTY_TYPE_GET, &s, sizeof s);
        if (SUCCEEDED(hr)) *value = s.Value;
        return hr;
    }
    HRESULT SetUserValue(const char *name, int value) {
        NamedSettingRecord s = {};
        std::snprintf(s.Name, sizeof s.Name, "%s", name);
        s.Value = value;
        return Property(ControlItem::WideNamedSettingProperty, KSPROPERTY_TYPE_SET, &s, sizeof s);
    }

    bool FindMasterControl(DWORD line, DWORD type, DWORD *id) {
        MIXERCONTROLA control{};
        MIXERLINECONTROLSA controls{};
        controls.cbStruct = sizeof controls;
        controls.dwLineID = line;
        controls.dwControlType = type;
        controls.cControls = 1;
        controls.cbmxctrl = sizeof control;
        controls.pamxctrl = &control;
        if (mixerGetLineControlsA(HMIXEROBJ(mixer_), &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
            MMSYSERR_NOERROR)
            return false;
        *id = control.dwControlID;
        return true;
    }
    bool MixerDetails(DWORD control, DWORD channels, DWORD *values, bool set) {
        if (!mixer_) return false;
        MIXERCONTROLDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwControlID = control;
        details.cChannels = channels;
        details.cbDetails = sizeof(DWORD);
        details.paDetails = values;
        MMRESULT r = set ? mixerSetControlDetails(HMIXEROBJ(mixer_), &details, MIXER_OBJECTF_HMIXER)
                         : mixerGetControlDetailsA(HMIXEROBJ(mixer_), &details, MIXER_OBJECTF_HMIXER);
        return r == MMSYSERR_NOERROR;
    }

    HRESULT GetKaraoke(ULONG selector, int *value, bool isSwitch) {
        if (!value) return E_POINTER;
        ULONG record[2] = {kSelectQuery | selector, 0};
        HRESULT hr = Property(ControlItem::KaraokeProperty, KSPROPERTY_TYPE_SET, record, sizeof record);
        if (FAILED(hr)) return hr;
        hr = Property(ControlItem::KaraokeProperty, KSPROPERTY_TYPE_GET, record, sizeof record);
        if (FAILED(hr)) return hr;
        // A switch comes back in the low byte, a level as the whole word.
        *value = isSwitch ? int(record[1] & 0xFF) : int(record[1]);
        return S_OK;
    }
    HRESULT SetKaraoke(ULONG selector, int value) {
        ULONG record[2] = {selector, ULONG(value)};
        return Property(ControlItem::KaraokeProperty, KSPROPERTY_TYPE_SET, record, sizeof record);
    }

    // Item 24: select, then get; a switch answers in the value's first byte.
    HRESULT GetMicEffect(LONG item, int *value, bool isSwitch) {
        if (!value) return E_POINTER;
        MicEffectRecord record = {LONG(kSelectQuery | ULONG(item)), 0};
        HRESULT hr = Property(ControlItem::MicEffectProperty, KSPROPERTY_TYPE_SET, &record, sizeof record);
        if (FAILED(hr)) return hr;
        hr = Property(ControlItem::MicEffectProperty, KSPROPERTY_TYPE_GET, &record, sizeof record);
        if (FAILED(hr)) return hr;
        *value = isSwitch ? int(record.Value & 0xFF) : int(record.Value);
        return S_OK;
    }
    HRESULT SetMicEffect(LONG item, int value) {
        MicEffectRecord record = {item, ULONG(value)};
        return Property(ControlItem::MicEffectProperty, KSPROPERTY_TYPE_SET, &record, sizeof record);
    }

    HRESULT GetVirtualizer(ULONG item, int *on, int *word) {
        if (!on && !word) return E_POINTER;
        BYTE record[8] = {};
        HRESULT hr = Property(item, KSPROPERTY_TYPE_GET, record, sizeof record);
        if (FAILED(hr)) return hr;
        if (on) *on = record[0];
        if (word) std::memcpy(word, record + 4, sizeof *word);
        return S_OK;
    }
    HRESULT SetVirtualizer(ULONG item, const int *on, const int *word) {
        BYTE record[8] = {};
        HRESULT hr = Property(item, KSPROPERTY_TYPE_GET, record, sizeof record);
        if (FAILED(hr)) return hr;
        if (on) record[0] = *on ? 1 : 0;
        if (word) std::memcpy(record + 4, word, sizeof *word);
        return Property(item, KSPROPERTY_TYPE_SET, record, sizeof record);
    }

    HRESULT QueryEqualizer(ULONG selector, ULONG *value) {
        ULONG record[2] = {kSelectQuery | selector, 0};
        HRESULT hr = Property(ControlItem::EqualizerProperty, KSPROPERTY_TYPE_SET, record, sizeof record);
        if (FAILED(hr)) return hr;
        hr = Property(ControlItem::EqualizerProperty, KSPROPERTY_TYPE_GET, record, sizeof record);
        if (FAILED(hr)) return hr;
        if (record[0] != selector) return E_FAIL;  // another client's selection answered
        *value = record[1];
        return S_OK;
    }

    HRESULT GetSwap(size_t offset, int *on) {
        if (!on) return E_POINTER;
        UCHAR swaps[6] = {};
        HRESULT hr = Property(ControlItem::ChannelSwapProperty, KSPROPERTY_TYPE_GET, swaps, sizeof swaps);
        if (SUCCEEDED(hr)) *on = swaps[offset] != 0;
        return hr;
    }
    HRESULT SetSwap(size_t offset, int on) {
        UCHAR swaps[6] = {};
        HRESULT hr = Property(ControlItem::ChannelSwapProperty, KSPROPERTY_TYPE_GET, swaps, sizeof swaps);
        if (FAILED(hr)) return hr;
        swaps[offset] = on ? 1 : 0;
        return Property(ControlItem::ChannelSwapProperty, KSPROPERTY_TYPE_SET, swaps, sizeof swaps);
    }

    static UCHAR SpdifMode(int status) {
        switch (status) {
        case VT_SPDIF_OFF: return 0;
        case VT_SPDIF_DIGITAL_IN: return 4;
        case VT_SPDIF_DDL: return 16;
        case VT_SPDIF_DTS: return 32;
        default: return 1;  // PCM at 48 kHz
        }
    }
    // The panel says 0x140004 for two speakers; the driver knows 4.
    static ULONG DriverSpeakerCode(int code) { return (code & 0xFFFF) == 4 ? 4 : ULONG(code); }

    // A 32-bit value of the driver's "Settings" key.
    HRESULT ReadSetting(const char *name, int *value) {
        std::string enumKey = "System\\CurrentControlSet\\Enum\\" + paths_.instance;
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, enumKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return E_FAIL;
        char driver[256] = {};
        DWORD size = sizeof driver - 1;
        LONG r = RegQueryValueExA(key, "Driver", NULL, NULL, reinterpret_cast<LPBYTE>(driver), &size);
        RegCloseKey(key);
        if (r != ERROR_SUCCESS) return E_FAIL;
        std::string settings = std::string("System\\CurrentControlSet\\Control\\Class\\") + driver + "\\Settings";
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        BYTE data[8] = {};
        size = sizeof data;
        r = RegQueryValueExA(key, name, NULL, NULL, data, &size);
        RegCloseKey(key);
        if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
        if (size < 4) return E_FAIL;
        std::memcpy(value, data, sizeof(int));
        return S_OK;
    }

    // ---- Driver events to the notify window ----
    HRESULT RegisterEvent(HANDLE event, ULONG kind, ULONG flag) {
        EventRegistrationProperty r = {ULONGLONG(reinterpret_cast<uintptr_t>(event)), flag, 0, kind, kEventGroupDevice};
        return Property(ControlItem::EventRegistrationProperty, KSPROPERTY_TYPE_SET, &r, sizeof r);
    }

    HRESULT StartWatching(HWND window) {
        stop_ = CreateEventA(NULL, TRUE, FALSE, NULL);
        jackState_ = CreateEventA(NULL, FALSE, FALSE, NULL);
        jackSense_ = CreateEventA(NULL, FALSE, FALSE, NULL);
        HRESULT hr = RegisterEvent(jackState_, kEventKindJackState, 1);
        if (SUCCEEDED(hr)) hr = RegisterEvent(jackSense_, kEventKindJackSense, 1);
        if (SUCCEEDED(hr)) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                window_ = window;
            }
            thread_ = CreateThread(NULL, 0, &CVtDevice::WatchThread, this, 0, NULL);
            if (thread_ == nullptr) hr = HRESULT_FROM_WIN32(GetLastError());
        }
        if (FAILED(hr)) StopWatching();
        return hr;
    }

    void StopWatching() {
        if (thread_) {
            SetEvent(stop_);
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        for (HANDLE *event : {&jackState_, &jackSense_}) {
            if (*event == nullptr) continue;
            RegisterEvent(*event, *event == jackState_ ? kEventKindJackState : kEventKindJackSense, 0);
            CloseHandle(*event);
            *event = nullptr;
        }
        if (stop_) CloseHandle(stop_);
        stop_ = nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        window_ = nullptr;
    }

    static DWORD WINAPI WatchThread(LPVOID context) {
        auto *self = static_cast<CVtDevice *>(context);
        HANDLE events[3] = {self->stop_, self->jackState_, self->jackSense_};
        for (;;) {
            DWORD r = WaitForMultipleObjects(3, events, FALSE, INFINITE);
            if (r == WAIT_OBJECT_0 + 1 || r == WAIT_OBJECT_0 + 2) {
                self->JackChanged(r == WAIT_OBJECT_0 + 1 ? kEventKindJackState : kEventKindJackSense);
                continue;
            }
            return 0;
        }
    }

    // The driver tells which kind of jack event fired; the record keeps it in the detected flags
    // and counts the changes in the device word.
    void JackChanged(ULONG kind) {
        HWND window;
        bool post;
        {
            std::lock_guard<std::mutex> guard(lock_);
            lastJack_.device += 1;
            lastJack_.detected = 1u << kind;
            window = window_;
            post = jackEvents_;
        }
        if (post && window) PostMessageA(window, WM_VTL_NOTIFY, MSG_JACK_NOTIFICATION, 0);
    }

    void Notify(WPARAM code) {
        HWND window;
        {
            std::lock_guard<std::mutex> guard(lock_);
            window = window_;
        }
        if (window) PostMessageA(window, WM_VTL_NOTIFY, code, 0);
    }

    LONG refs_ = 1;
    CardPaths paths_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    LONG lastRoom_ = 1;
    std::mutex lock_;
    HWND window_ = nullptr;
    bool jackEvents_ = false;
    VT_JACK_CHANGE lastJack_ = {};
    HANDLE stop_ = nullptr, jackState_ = nullptr, jackSense_ = nullptr, thread_ = nullptr;
    HMIXER mixer_ = nullptr;
    DWORD volumeControl_ = 0, muteControl_ = 0;
};

// ---- The server and its enumerator ---------------------------------------------------------------

class CVtDeviceServer final : public IVtDeviceServer, public IVtDeviceEnum {
public:
    CVtDeviceServer() : cards_(FindCards()) {
        std::lock_guard<std::mutex> guard(Live().lock);
        ++Live().servers;
    }
    ~CVtDeviceServer() {
        for (CVtDevice *device : devices_)
            if (device) device->Release();
        std::lock_guard<std::mutex> guard(Live().lock);
        --Live().servers;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (IsAbsent(iid)) return E_NOINTERFACE;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IVtDeviceServer))
            *out = static_cast<IVtDeviceServer *>(this);
        else if (IsEqualGUID(iid, IID_IVtDeviceEnum))
            *out = static_cast<IVtDeviceEnum *>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG r = InterlockedDecrement(&refs_);
        if (r == 0) delete this;
        return ULONG(r);
    }

    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP GetDirectXVersion(char *text) override {
        VT_FAULT(IID_IVtDeviceServer, 5);
        if (!text) return E_POINTER;
        PutText(text, "DirectX 9.0c");
        return S_OK;
    }

    STDMETHODIMP GetDeviceCount(int *count) override {
        VT_FAULT_OUT(IID_IVtDeviceEnum, 3, count);
        if (!count) return E_POINTER;
        *count = int(cards_.size());
        return S_OK;
    }
    STDMETHODIMP GetDevice(int index, IVtDeviceInstance **device) override {
        VT_FAULT(IID_IVtDeviceEnum, 4);
        if (!device) return E_POINTER;
        *device = nullptr;
        if (index < 0 || size_t(index) >= cards_.size()) return E_INVALIDARG;
        // One instance per card for the server's life: what is set on it (the notify window) stays.
        std::lock_guard<std::mutex> guard(lock_);
        devices_.resize(cards_.size());
        CVtDevice *&instance = devices_[size_t(index)];
        if (instance == nullptr) instance = new CVtDevice(cards_[size_t(index)]);
        instance->AddRef();
        *device = instance;
        return S_OK;
    }

private:
    LONG refs_ = 1;
    std::vector<CardPaths> cards_;
    std::mutex lock_;
    std::vector<CVtDevice *> devices_;
};

}  // namespace

namespace outside {

void InstallVtDevice() {
    win32::RegisterComClass(CLSID_VtDevice, [](IUnknown *outer, REFIID iid, void **object) -> HRESULT {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto *server = new CVtDeviceServer();
        HRESULT hr = server->QueryInterface(iid, object);
        server->Release();
        return hr;
    });
}

void SetVtInterfaceAbsent(REFIID iid, bool absent) {
    Faults &f = TheFaults();
    std::lock_guard<std::mutex> guard(f.lock);
    auto &v = f.absent;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const GUID &g) { return IsEqualGUID(g, iid); }), v.end());
    if (absent) v.push_back(iid);
}

void SetVtMethodFailure(REFIID iid, int slot, HRESULT result) {
    Faults &f = TheFaults();
    std::lock_guard<std::mutex> guard(f.lock);
    auto &v = f.failures;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const auto &e) { return IsEqualGUID(std::get<0>(e), iid) && std::get<1>(e) == slot; }),
            v.end());
    if (FAILED(result)) v.emplace_back(iid, slot, result);
}

void SetVtUartReportedLength(int length) {
    Faults &f = TheFaults();
    std::lock_guard<std::mutex> guard(f.lock);
    f.uartReportedLength = length;
}

void StartVtCallRecord() {
    Faults &f = TheFaults();
    std::lock_guard<std::mutex> guard(f.lock);
    f.calls.clear();
    f.recording = true;
}

std::vector<VtCall> VtCalls() {
    Faults &f = TheFaults();
    std::lock_guard<std::mutex> guard(f.lock);
    return f.calls;
}

std::vector<VtLineLevels> VtWaveLineRecords() {
    Faults &f = TheFaults();
    std::lock_guard<std::mutex> guard(f.lock);
    return f.lineLevels;
}

void ResetVtDevice() {
    Faults &f = TheFaults();
    std::lock_guard<std::mutex> guard(f.lock);
    f.absent.clear();
    f.failures.clear();
    f.recording = false;
    f.calls.clear();
    f.lineLevels.clear();
    f.uartReportedLength = 0;
    g_auxiliaryPower = AuxiliaryPower::kNoConnector;
    SetVtHdmiSinkDetached(false);
}

void SetVtAuxiliaryPower(AuxiliaryPower power) {
    AuxiliaryPower before = g_auxiliaryPower.exchange(power);
    if (before == power) return;
    std::lock_guard<std::mutex> guard(Live().lock);
    for (CVtDevice *device : Live().devices) device->AuxiliaryPowerChanged();
}

int VtDeviceObjects() {
    std::lock_guard<std::mutex> guard(Live().lock);
    return Live().servers + int(Live().devices.size());
}

}  // namespace outside
