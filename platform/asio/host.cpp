#include "asio/host.h"

#include <combaseapi.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "asio/driver_list.h"

namespace asio {
namespace {

// The callbacks carry no context: one session runs in a process at a time, as in a host.
struct Session {
    std::mutex lock;
    IASIO *driver = nullptr;
    std::vector<ASIOBufferInfo> buffers;  // inputs first
    std::vector<ASIOSampleType> types;
    LONG size = 0;
    int milestone = 0;  // switches after which `reached` is set
    HANDLE reached = NULL;
    HANDLE reset = NULL;  // set on a reset request
    HostReport *report = nullptr;
    const HostOptions *options = nullptr;
    uint64_t frames = 0;  // played into the outputs since the first start
};
Session *g_session = nullptr;
std::mutex g_session_lock;

int SampleBytes(ASIOSampleType type) {
    switch (type) {
    case ASIOSTInt16LSB: return 2;
    case ASIOSTInt24LSB: return 3;
    case ASIOSTInt32LSB: return 4;
    default: return 0;
    }
}

int32_t ReadSample(const uint8_t *p, int bytes) {
    if (bytes == 2) return int16_t(p[0] | p[1] << 8);
    if (bytes == 3) return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void WriteSample(uint8_t *p, int bytes, int32_t value) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(uint32_t(value) >> (8 * i));
}

// The host's output sample for frame n of the half it fills.
int32_t OutputSample(const Session &s, int bytes, LONG i) {
    const HostOptions &o = *s.options;
    if (o.tone_hz <= 0) return int32_t(s.report->switches * s.size + i + 1);
    const double full = double((int64_t(1) << (8 * bytes - 1)) - 1);
    const double t = double(s.frames + uint64_t(i)) / (s.report->rate > 0 ? s.report->rate : 48000.0);
    return int32_t(std::lround(o.tone_level * full * std::sin(2 * M_PI * o.tone_hz * t)));
}

void BufferSwitch(LONG index, ASIOBool) {
    std::lock_guard<std::mutex> g(g_session_lock);
    Session *s = g_session;
    if (!s || (index != 0 && index != 1)) return;
    std::lock_guard<std::mutex> l(s->lock);
    HostReport &r = *s->report;
    size_t input = 0, output = 0;
    for (size_t b = 0; b < s->buffers.size(); ++b) {
        int bytes = SampleBytes(s->types[b]);
        auto *half = static_cast<uint8_t *>(s->buffers[b].buffers[index]);
        if (!half || !bytes) continue;
        if (s->buffers[b].isInput) {
            auto &samples = r.input[input++];
            for (LONG i = 0; i < s->size; ++i) samples.push_back(ReadSample(half + i * bytes, bytes));
        } else {
            auto &samples = r.output[output++];
            for (LONG i = 0; i < s->size; ++i) {
                const int32_t v = OutputSample(*s, bytes, i);
                WriteSample(half + i * bytes, bytes, v);
                samples.push_back(v);
            }
        }
    }
    s->frames += uint64_t(s->size);
    r.indices.push_back(index);
    ++r.switches;
    if (r.switches >= s->milestone) SetEvent(s->reached);
    if (s->options->notify && r.switches == s->options->notify_at) SetEvent(s->options->notify);
}

void SampleRateDidChange(ASIOSampleRate) {}

LONG AsioMessage(LONG selector, LONG value, void *, double *) {
    std::lock_guard<std::mutex> g(g_session_lock);
    Session *s = g_session;
    switch (selector) {
    case kAsioSelectorSupported:
        return value == kAsioEngineVersion || value == kAsioResetRequest || value == kAsioLatenciesChanged;
    case kAsioEngineVersion: return 2;
    case kAsioResetRequest:
        if (s) {
            std::lock_guard<std::mutex> l(s->lock);
            ++s->report->reset_requests;
            SetEvent(s->reset);
        }
        return 1;
    case kAsioLatenciesChanged:
        if (s) {
            std::lock_guard<std::mutex> l(s->lock);
            ++s->report->latency_changes;
        }
        return 1;
    default: return 0;
    }
}

ASIOTime *BufferSwitchTimeInfo(ASIOTime *params, LONG index, ASIOBool direct) {
    BufferSwitch(index, direct);
    return params;
}

ASIOCallbacks g_callbacks = {BufferSwitch, SampleRateDidChange, AsioMessage, BufferSwitchTimeInfo};

std::string ErrorText(const char *call, ASIOError e) { return std::string(call) + " returned " + std::to_string(e); }

class Run {
public:
    Run(const HostOptions &options, HostReport &report) : options_(options), r_(report) {
        s_.report = &report;
        s_.options = &options;
        s_.reached = CreateEventA(NULL, FALSE, FALSE, NULL);
        s_.reset = CreateEventA(NULL, FALSE, FALSE, NULL);
    }
    ~Run() {
        {
            std::lock_guard<std::mutex> g(g_session_lock);
            if (g_session == &s_) g_session = nullptr;
        }
        if (driver_) driver_->Release();
        CloseHandle(s_.reached);
        CloseHandle(s_.reset);
    }

    void Go() {
        if (!Load() || !Query() || !Create() || !Check("start", driver_->start())) return;
        while (r_.switches < options_.switches) {
            int goal = options_.switches;
            bool change = options_.change_rate_to != 0 && !rate_changed_;
            if (change) goal = std::min(goal, 8);
            {
                std::lock_guard<std::mutex> l(s_.lock);
                s_.milestone = goal;
            }
            HANDLE events[2] = {s_.reset, s_.reached};
            DWORD w = r_.switches >= goal ? WAIT_OBJECT_0 + 1 : Wait(events, 2, options_.timeout_ms);
            if (w == WAIT_OBJECT_0) {
                if (!Reset()) return;
            } else if (w == WAIT_OBJECT_0 + 1) {
                if (change) {
                    rate_changed_ = true;
                    if (!Check("setSampleRate", driver_->setSampleRate(options_.change_rate_to))) return;
                }
            } else {
                driver_->stop();
                Fail("switches", "only " + std::to_string(r_.switches) + " buffer switches in " +
                                     std::to_string(options_.timeout_ms) + " ms");
                return;
            }
        }
        Check("stop", driver_->stop());
        Check("disposeBuffers", driver_->disposeBuffers());
        if (r_.stage.empty()) r_.ok = true;
    }

private:
    // Waits for one of the events, handling the thread's messages meanwhile.
    static DWORD Wait(HANDLE *events, DWORD count, DWORD timeout_ms) {
        const DWORD start = GetTickCount();
        for (;;) {
            const DWORD elapsed = GetTickCount() - start;
            const DWORD left = timeout_ms == INFINITE ? INFINITE : elapsed >= timeout_ms ? 0 : timeout_ms - elapsed;
            const DWORD w = MsgWaitForMultipleObjects(count, events, FALSE, left, QS_ALLINPUT);
            if (w != WAIT_OBJECT_0 + count) return w;
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }

    bool Fail(const char *stage, const std::string &error) {
        if (r_.stage.empty()) {
            r_.stage = stage;
            r_.error = error;
        }
        return false;
    }
    bool Check(const char *stage, ASIOError e) { return e == ASE_OK || Fail(stage, ErrorText(stage, e)); }

    bool Load() {
        auto drivers = InstalledDrivers();
        for (const auto &d : drivers) {
            if (d.name != options_.driver) continue;
            HRESULT hr = CreateDriver(d, &driver_);
            if (FAILED(hr)) return Fail("load", DescribeResult(hr));
            s_.driver = driver_;
            if (!driver_->init(nullptr)) {
                char message[124] = {};
                driver_->getErrorMessage(message);
                message[sizeof message - 1] = '\0';
                return Fail("init", message);
            }
            return true;
        }
        return Fail("list", "\"" + options_.driver + "\" is not an installed ASIO driver");
    }

    bool Query() {
        char name[32] = {};
        driver_->getDriverName(name);
        name[31] = '\0';
        r_.driver_name = name;
        r_.driver_version = driver_->getDriverVersion();
        if (!Check("getChannels", driver_->getChannels(&r_.input_channels, &r_.output_channels))) return false;
        if (!Check("getSampleRate", driver_->getSampleRate(&r_.rate))) return false;
        if (!Check("canSampleRate", driver_->canSampleRate(r_.rate))) return false;
        return true;
    }

    // Buffers for the first inputs and outputs at the preferred size.
    bool Create() {
        if (!Check("getBufferSize", driver_->getBufferSize(&r_.min_size, &r_.max_size, &r_.preferred_size,
                                                             &r_.granularity)))
            return false;
        LONG inputs = std::min(options_.inputs, r_.input_channels);
        LONG outputs = std::min(options_.outputs, r_.output_channels);
        std::vector<ASIOBufferInfo> infos;
        std::vector<ASIOSampleType> types;
        r_.channels.clear();
        for (LONG i = 0; i < inputs + outputs; ++i) {
            ASIOChannelInfo info{};
            info.isInput = i < inputs ? ASIOTrue : ASIOFalse;
            info.channel = i < inputs ? i : i - inputs;
            if (!Check("getChannelInfo", driver_->getChannelInfo(&info))) return false;
            r_.channels.push_back(info);
            types.push_back(info.type);
            infos.push_back(ASIOBufferInfo{info.isInput, info.channel, {nullptr, nullptr}});
        }
        {
            std::lock_guard<std::mutex> g(g_session_lock);
            g_session = &s_;
        }
        const LONG size = options_.buffer_size ? options_.buffer_size : r_.preferred_size;
        if (!Check("createBuffers", driver_->createBuffers(infos.data(), LONG(infos.size()), size, &g_callbacks)))
            return false;
        if (!Check("getLatencies", driver_->getLatencies(&r_.input_latency, &r_.output_latency))) return false;
        std::lock_guard<std::mutex> l(s_.lock);
        s_.buffers = infos;
        s_.types = types;
        s_.size = size;
        if (r_.input.size() < size_t(inputs)) r_.input.resize(size_t(inputs));
        if (r_.output.size() < size_t(outputs)) r_.output.resize(size_t(outputs));
        return true;
    }

    bool Reset() {
        if (!Check("stop", driver_->stop()) || !Check("disposeBuffers", driver_->disposeBuffers())) return false;
        {
            std::lock_guard<std::mutex> l(s_.lock);
            s_.buffers.clear();
        }
        if (!Query() || !Create() || !Check("start", driver_->start())) return false;
        ++r_.resets;
        return true;
    }

    const HostOptions &options_;
    HostReport &r_;
    Session s_;
    IASIO *driver_ = nullptr;
    bool rate_changed_ = false;
};

}  // namespace

HostReport RunHost(const HostOptions &options) {
    HostReport report;
    CoInitialize(NULL);
    {
        Run run(options, report);
        run.Go();
    }
    CoUninitialize();
    return report;
}

}  // namespace asio
