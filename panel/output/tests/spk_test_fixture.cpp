#include "spk_test_fixture.h"

#include <imagehlp.h>
#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app_in_process.h"
#include "asio2_impl.h"
#include "board_identification.h"
#include "driver_instance2.h"
#include "machine/card/controller.h"
#include "platform_probes.h"
#include "program_state.h"
#include "stream_messages.h"
#include "tonvale_app.h"
#include "user/host.h"

namespace spktest {

LRESULT CEndRecorder::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == UsrMsg_StreamEnd) {
        ++ends;
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

paneltest::MachineOptions SpkTestMachine::Options() const {
    paneltest::MachineOptions options;
    options.board = board_;
    options.os = os_;
    return options;
}

void SpkTestMachine::SetUp() {
    paneltest::TonvaleMachineTest::SetUp();
    if (HasFatalFailure()) return;
    program_ = std::make_unique<win32::ProcessContext>(paneltest::kTonvalePath);
    CoInitialize(NULL);
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
    ASSERT_TRUE(paneltest::SetUpEnglishApp());
    theApp.m_strDataFolder = kDataFolder.c_str();
    ASSERT_TRUE(MakeSureDirectoryPathExists(theApp.m_strDataFolder));
    ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
    if (!theApp.IdentifyBoard()) SetPCIDeviceType(kBoardUnknown);
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
    ASSERT_TRUE(owner_.CreateEx(0, cls, "Sound owner", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
}

void SpkTestMachine::TearDown() {
    if (owner_.GetSafeHwnd()) owner_.DestroyWindow();
    CAsio2Impl::ReleaseQuorDevice();
    SetPCIDeviceType(kBoardUnknown);
    theApp.m_nLanguageIndex = -1;
    if (gdiplus_) Gdiplus::GdiplusShutdown(gdiplus_);
    gdiplus_ = 0;
    paneltest::ResetProgramStateForNewProcess();
    CoUninitialize();
    program_.reset();
    paneltest::TonvaleMachineTest::TearDown();
}

void SpkTestMachine::SetSpeakerCode(int code) {
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetSpkData(code)) << code;
    int read = 0;
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_GetSpkData(&read));
    ASSERT_EQ(read, code);
}

void SpkTestMachine::Run(DWORD ms) {
    for (DWORD done = 0; done < ms; done += 10) {
        user::RunUntilIdle();
        RunFor(10);
    }
    user::RunUntilIdle();
}

bool SpkTestMachine::RunUntilEnds(int ends, DWORD ms) {
    for (DWORD done = 0; done < ms; done += 10) {
        user::RunUntilIdle();
        if (owner_.ends >= ends) return true;
        RunFor(10);
    }
    user::RunUntilIdle();
    return owner_.ends >= ends;
}

std::vector<double> SpkTestMachine::ChannelPower() {
    const machine::card::PcmCapture out = CardController().AnalogOutput();
    std::vector<double> power(out.channels, 0.0);
    const size_t frames = out.Frames();
    if (frames == 0) return power;
    for (size_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < out.channels; ++c) {
            const double s = out.samples[f * out.channels + c] / 65536.0;
            power[c] += s * s;
        }
    }
    for (double &p : power) p /= double(frames);
    return power;
}

int SpkTestMachine::LoudChannel() {
    const std::vector<double> power = ChannelPower();
    int loud = -1;
    for (size_t c = 0; c < power.size(); ++c)
        if (loud < 0 || power[c] > power[loud]) loud = int(c);
    if (loud < 0 || power[loud] < 1000.0) return -1;
    for (size_t c = 0; c < power.size(); ++c)
        if (int(c) != loud && power[c] * 100 > power[loud]) return -1;
    return loud;
}

double SpkTestMachine::SoundSeconds() {
    const machine::card::PcmCapture out = CardController().AnalogOutput();
    const size_t slice = out.rate / 100;
    int loud = 0;
    for (size_t from = 0; slice && from + slice <= out.Frames(); from += slice) {
        double best = 0;
        for (unsigned c = 0; c < out.channels; ++c) {
            double power = 0;
            for (size_t f = from; f < from + slice; ++f) {
                const double v = out.samples[f * out.channels + c] / 65536.0;
                power += v * v;
            }
            best = std::max(best, power / double(slice));
        }
        if (best >= 1000.0) ++loud;
    }
    return loud / 100.0;
}

std::string SpkTestMachine::ToneWave(uint16_t channels, uint32_t rate, double seconds, double hz) {
    const uint32_t frames = uint32_t(seconds * rate);
    std::string data(size_t(frames) * channels * 2, '\0');
    for (uint32_t f = 0; f < frames; ++f) {
        const int16_t v = int16_t(std::lround(12000 * std::sin(2 * M_PI * hz * f / rate)));
        std::memcpy(&data[size_t(f) * channels * 2], &v, 2);
    }
    std::string s = "RIFF";
    auto put32 = [&s](uint32_t v) { s.append(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&s](uint16_t v) { s.append(reinterpret_cast<const char *>(&v), 2); };
    put32(uint32_t(36 + data.size()));
    s += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * channels * 2);
    put16(uint16_t(channels * 2));
    put16(16);
    s += "data";
    put32(uint32_t(data.size()));
    return s + data;
}

}  // namespace spktest
