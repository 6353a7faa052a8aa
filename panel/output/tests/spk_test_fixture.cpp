#include "spk_test_fixture.h"

#include <imagehlp.h>
#include <objbase.h>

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

}  // namespace spktest
