// The HDMI indicator and the HDMI / RCA tab in the program's main window on the started card: the
// tab on a settings page that hosts it as the main settings page does, switches asked for with a
// click and followed to the driver and to the board controller's format frame, the refusals
// without a sink and while HDMI streams, and the channel tests on a table of boards.
#include <gtest/gtest.h>
#include <mmsystem.h>

#include <functional>
#include <vector>

#include "base_wnd.h"
#include "hdmi_label.h"
#include "machine/card/card.h"
#include "machine/card/chips/board_controller.h"
#include "notice_dlg.h"
#include "outside.h"
#include "panels_fixture.h"
#include "setting_pages.h"

namespace {

const UINT_PTR kScriptTimer = 0x5C17;

struct ModalScript {
    std::function<void(HWND)> run;
    int runs = 0;
    int ticks = 0;
};
ModalScript g_script;

// Runs the script on every notice box that shows while it is armed.
void CALLBACK RunModalScript(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = ::FindWindowA("#32770", "Notice");
    if (!dialog || !::IsWindowVisible(dialog)) {
        if (++g_script.ticks > 400) ::KillTimer(NULL, id);
        return;
    }
    ++g_script.runs;
    if (g_script.run) g_script.run(dialog);
    if (::IsWindow(dialog)) ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

// The host the main settings page is to the tab: it makes the tab where the switch reads, draws
// it, hands it the mouse, and refreshes it when the main window reports a switch made.
class TabHostPage : public CBaseWnd {
public:
    CHDMITab m_tab;
    BOOL m_bHasTab = FALSE;
    int m_nTakenClicks = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_CREATE: {
            const LRESULT result = CBaseWnd::WindowProc(message, wParam, lParam);
            int value = 0;
            if (CDriverInstance2::GetInstance()->VTSUP_W_GetHDMICtrlEnable(&value)) {
                m_tab.Create(this, 0, 0, 50, 197);
                m_bHasTab = TRUE;
            }
            return result;
        }
        case WM_LBUTTONDOWN:
            if (m_bHasTab && m_tab.OnLButtonDown(UINT(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
                ++m_nTakenClicks;
                return 0;
            }
            break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            if (m_bHasTab) m_tab.OnMouseMove(UINT(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            break;
        case WM_OUTPUT_TAB_CHANGED:
            if (m_bHasTab) m_tab.RefreshFromDriver();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = ::BeginPaint(m_hWnd, &ps);
            CDC *dc = CDC::FromHandle(hdc);
            dc->FillSolidRect(0, 0, 600, 400, RGB(0, 0, 0));
            if (m_bHasTab) m_tab.Draw(dc);
            ::EndPaint(m_hWnd, &ps);
            return 0;
        }
        default: break;
        }
        return CBaseWnd::WindowProc(message, wParam, lParam);
    }
};

CBaseWnd *NewTabHostPage() { return new TabHostPage; }

struct BoardCase {
    paneltest::Board board;
    bool hdmi;
    bool eightChannels;
    bool noAnalog;
};

class HdmiTest : public paneltest::PanelsTest {
protected:
    paneltest::Board TheBoard() const override { return {"D", kBoardKesso, true}; }

    void SetUp() override {
        PanelsTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterSettingPage(kTabMain, NewTabHostPage);
        g_script = ModalScript();
    }
    void TearDown() override {
        ::KillTimer(NULL, kScriptTimer);
        StopStream();
        RegisterSettingPage(kTabMain, NULL);
        outside::SetVtHdmiSinkDetached(false);
        PanelsTest::TearDown();
    }

    void Open() {
        // Shown without its docked panels, which stand over the settings pages.
        Build();
        theApp.m_pMainWnd = main_;
        ::ShowWindow(hwnd_, SW_SHOW);
        Run();
        host_ = dynamic_cast<TabHostPage *>(main_->GetSettingContainer()->GetMainPage());
        ASSERT_NE(host_, nullptr);
    }
    void Run(DWORD ms = 50) {
        user::RunUntilIdle();
        RunFor(ms);
        user::RunUntilIdle();
    }
    void ClickTab(int x, int y) {
        user::Click(host_->GetSafeHwnd(), x, y);
        Run();
    }
    void ClickHdmi() { ClickTab(23, 47); }
    void ClickRca() { ClickTab(23, 150); }
    // Notice boxes are answered while armed; the kinds that showed are kept.
    void ArmNotices(std::function<void(HWND)> script = nullptr) {
        g_script = ModalScript();
        g_script.run = [this, script](HWND dialog) {
            if (auto *notice = dynamic_cast<CNoticeDlg *>(CWnd::FromHandlePermanent(dialog)))
                kinds_.push_back(notice->m_nKind);
            if (script) script(dialog);
        };
        ::SetTimer(NULL, kScriptTimer, 20, RunModalScript);
    }
    int Switch() const {
        int on = -1;
        EXPECT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_GetHDMICtrlEnable(&on));
        return on;
    }
    // The last format frame the board controller took: its last byte is "HDMI off".
    std::vector<uint8_t> FormatAfterPlaying() {
        PlayTone();
        auto *controller = Card().links().Controller();
        return controller ? controller->Format() : std::vector<uint8_t>{};
    }
    // A stream on the analog device, which makes the driver report HDMI streaming.
    void StartStream() {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = 48000;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = 48000 * 4;
        samples_.assign(48000 * 2 * 4, 0);
        ASSERT_EQ(waveOutOpen(&stream_, paneltest::ToneListener::AnalogDevice(), &format, 0, 0, CALLBACK_NULL),
                  MMSYSERR_NOERROR);
        header_ = WAVEHDR{};
        header_.lpData = reinterpret_cast<LPSTR>(samples_.data());
        header_.dwBufferLength = DWORD(samples_.size() * sizeof(int16_t));
        waveOutPrepareHeader(stream_, &header_, sizeof header_);
        waveOutWrite(stream_, &header_, sizeof header_);
        RunFor(100);
    }
    void StopStream() {
        if (!stream_) return;
        waveOutReset(stream_);
        waveOutUnprepareHeader(stream_, &header_, sizeof header_);
        waveOutClose(stream_);
        stream_ = nullptr;
    }

    TabHostPage *host_ = nullptr;
    std::vector<int> kinds_;
    HWAVEOUT stream_ = nullptr;
    WAVEHDR header_{};
    std::vector<int16_t> samples_;
};

// ---- Where there is a switch ----------------------------------------------------------------------------

class HdmiBoards : public HdmiTest, public ::testing::WithParamInterface<BoardCase> {
protected:
    paneltest::Board TheBoard() const override { return GetParam().board; }
};

TEST_P(HdmiBoards, TheIndicatorAndTabExistExactlyWhereTheSwitchReadsAndTheChannelTestsFollowTheDriver) {
    const BoardCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    CHDMILabel *label = main_->GetHdmiLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->IsKnown() != FALSE, c.hdmi);
    EXPECT_EQ(host_->m_bHasTab != FALSE, c.hdmi);
    Gdiplus::Bitmap surface(10, 10);
    Gdiplus::Graphics graphics(&surface);
    EXPECT_EQ(label->Draw(&graphics) != FALSE, c.hdmi) << "the badge draws only where the switch reads";
    EXPECT_FALSE(label->Draw(nullptr));
    EXPECT_EQ(label->IsAudioModeSupport8Ch() != FALSE, c.eightChannels);
    EXPECT_EQ(label->HasNoAnalogChannels() != FALSE, c.noAnalog);
    if (c.hdmi) {
        // The badge near the main window's top edge: the HDMI image centred over its background.
        ::InvalidateRect(hwnd_, nullptr, TRUE);
        const user::Screenshot shot = Desktop("hdmi_label_" + std::string(c.board.name) + ".png");
        EXPECT_TRUE(paneltest::Near(At(shot, 507 + 6, 8 + 7), SkinPixel("HDMI\\HDMI.png", 6, 7), 40));
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, HdmiBoards,
                         ::testing::Values(BoardCase{{"D", kBoardKesso, true}, true, true, false},
                                           BoardCase{{"I", kBoardKessoNurel, true}, true, false, true},
                                           BoardCase{{"A", kBoardQ7, true}, false, false, false}),
                         [](const ::testing::TestParamInfo<BoardCase> &i) { return paneltest::CaseName(i.param.board); });

// ---- Switching -----------------------------------------------------------------------------------------

TEST_F(HdmiTest, WithASinkAClickSwitchesTheDriverAndTheBoardControllerFrameFollows) {
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetHDMICtrlEnable(0));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(host_->m_bHasTab);
    EXPECT_EQ(host_->m_tab.GetHdmiSelected(), 0);
    std::vector<uint8_t> frame = FormatAfterPlaying();
    ASSERT_EQ(frame.size(), 5u);
    EXPECT_EQ(frame[4], 1) << "the analog output: HDMI off";

    ArmNotices();
    ClickHdmi();
    EXPECT_EQ(Switch(), 1);
    EXPECT_EQ(host_->m_tab.GetHdmiSelected(), 1) << "the tab follows the main window's report";
    EXPECT_EQ(main_->GetHdmiLabel()->GetCachedSwitch(), 1);
    EXPECT_EQ(host_->m_nTakenClicks, 1);
    frame = FormatAfterPlaying();
    ASSERT_EQ(frame.size(), 5u);
    EXPECT_EQ(frame[4], 0) << "HDMI on";

    // The selected half takes the click and sends nothing.
    outside::StartVtCallRecord();
    ClickHdmi();
    EXPECT_EQ(host_->m_nTakenClicks, 2);
    for (const outside::VtCall &call : outside::VtCalls())
        EXPECT_FALSE(IsEqualGUID(call.iid, IID_IVtHdmi) && call.slot == 4) << "no switch written";
    // Outside both halves the click is the host's.
    ClickTab(23, 99);
    EXPECT_EQ(host_->m_nTakenClicks, 2);

    ClickRca();
    EXPECT_EQ(Switch(), 0);
    EXPECT_EQ(host_->m_tab.GetHdmiSelected(), 0);
    EXPECT_TRUE(kinds_.empty()) << "no notice on an allowed switch";
}

TEST_F(HdmiTest, TheTabChangesOnlyWhenTheMainWindowReportsASwitch) {
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetHDMICtrlEnable(0));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetHDMICtrlEnable(1));
    Run();
    EXPECT_EQ(host_->m_tab.GetHdmiSelected(), 0) << "another writer of the switch is not followed by itself";
    host_->SendMessage(WM_OUTPUT_TAB_CHANGED);
    EXPECT_EQ(host_->m_tab.GetHdmiSelected(), 1);
}

struct NoSinkCase {
    const char *name;
    const char *setting;
    size_t notices;
};

class HdmiWithoutSink : public HdmiTest, public ::testing::WithParamInterface<NoSinkCase> {};

TEST_P(HdmiWithoutSink, TheSwitchIsRefusedAndTheNoticeShowsWhileNotSwitchedOff) {
    const NoSinkCase &c = GetParam();
    settings_ = std::string("[CUSTOMER]\r\n") + c.setting;
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetHDMICtrlEnable(1));
    outside::SetVtHdmiSinkDetached(true);
    WriteFile(kSettingsFile, settings_);
    ArmNotices();
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Switch(), 0) << "start-up goes back to the analog jacks without a sink";
    EXPECT_TRUE(HasTimer(ID_TIMER_HdmiCheck));
    ::SetTimer(hwnd_, ID_TIMER_HdmiCheck, 1000, NULL);
    Run(1100);
    EXPECT_EQ(kinds_.size(), c.notices) << "the start-up notice about a second later";

    kinds_.clear();
    ArmNotices();
    ClickHdmi();
    EXPECT_EQ(Switch(), 0);
    EXPECT_EQ(host_->m_tab.GetHdmiSelected(), 0);
    EXPECT_EQ(host_->m_nTakenClicks, 1);
    ASSERT_EQ(kinds_.size(), c.notices);
    if (c.notices) {
        EXPECT_EQ(kinds_[0], int(kNoticeHdmiAttached));
    }
}

INSTANTIATE_TEST_SUITE_P(Notice, HdmiWithoutSink,
                         ::testing::Values(NoSinkCase{"Shown", "", 1},
                                           NoSinkCase{"SwitchedOff", "SHOW_HDMI_Attached_NOTICE=0\r\n", 0}),
                         [](const ::testing::TestParamInfo<NoSinkCase> &i) { return std::string(i.param.name); });

TEST_F(HdmiTest, WhileHdmiStreamsEitherSwitchIsRefusedWithItsWarning) {
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetHDMICtrlEnable(0));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(StartStream());
    ArmNotices();
    ClickHdmi();
    EXPECT_EQ(Switch(), 0);
    ASSERT_EQ(kinds_.size(), 1u);
    EXPECT_EQ(kinds_[0], int(kNoticeHdmiStreaming)) << "the warning about switching to HDMI";
    StopStream();

    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetHDMICtrlEnable(1));
    host_->SendMessage(WM_OUTPUT_TAB_CHANGED);
    ASSERT_NO_FATAL_FAILURE(StartStream());
    kinds_.clear();
    ArmNotices();
    ClickRca();
    EXPECT_EQ(Switch(), 1);
    ASSERT_EQ(kinds_.size(), 1u);
    EXPECT_EQ(kinds_[0], int(kNoticeHdmiStreamingToSoundCard)) << "the warning about switching back";
}

TEST_F(HdmiTest, AStreamThatEndsWhileTheWarningIsOpenNoLongerBlocks) {
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetHDMICtrlEnable(0));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(StartStream());
    ArmNotices([this](HWND) { StopStream(); });
    ClickHdmi();
    EXPECT_EQ(kinds_.size(), 1u);
    EXPECT_EQ(Switch(), 1) << "the driver's second answer decides";
    EXPECT_EQ(host_->m_tab.GetHdmiSelected(), 1);
}

}  // namespace
