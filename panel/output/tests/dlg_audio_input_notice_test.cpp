// The audio-input notice as the DSP-function list shows it (without a parent, waited for): its
// lines in the language texts at their rows, the last one left out from Windows 7 on with its log
// line, the information icon centred or the warning icon at the left on the styled boards, and OK
// ending it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_in_process.h"
#include "board_identification.h"
#include "dlg_audio_input_notice.h"
#include "skin_draw.h"
#include "tonvale_machine.h"
#include "user/host.h"
#include "vt_log.h"
#include "x_skin_button.h"

namespace {

const char kLog[] = "C:\\Windows\\notice.log";
const int kFirstLine = 2780;
const int kLastLine = 2788;

bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 12 && std::abs(GetGValue(a) - GetGValue(b)) <= 12 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 12;
}

struct NoticeCase {
    const char *name;
    const char *board;
    int code;
    machine::OsVersion os;
    bool lastLine;  // the NOTICE7 line is shown
    bool styled;    // warning icon at the left, the last line beside it
};

class AudioInputNotice : public paneltest::TonvaleMachineTest, public ::testing::WithParamInterface<NoticeCase> {
protected:
    paneltest::MachineOptions Options() const override {
        paneltest::MachineOptions options;
        options.board = GetParam().board;
        options.os = GetParam().os;
        return options;
    }
    void SetUp() override {
        paneltest::TonvaleMachineTest::SetUp();
        if (HasFatalFailure()) return;
        EnableDriverIniLog();
        program_ = std::make_unique<win32::ProcessContext>(paneltest::kTonvalePath);
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
        ASSERT_TRUE(paneltest::SetUpEnglishApp());
        ASSERT_TRUE(VtLog::GetInstance()->Open(kLog));
        SetPCIDeviceType(GetParam().code);
        CxSkinButton::LoadSharedImages();
    }
    void TearDown() override {
        CxSkinButton::ReleaseSharedImages();
        SetPCIDeviceType(kBoardUnknown);
        theApp.m_nLanguageIndex = -1;
        Gdiplus::GdiplusShutdown(gdiplus_);
        program_.reset();
        paneltest::TonvaleMachineTest::TearDown();
    }

    // Runs the notice as the list page does, modally without a parent, and the script on its
    // window from inside its modal loop once it has been shown and painted; the notice's result.
    static INT_PTR RunNotice(std::function<void(HWND)> script) {
        Script() = std::move(script);
        Ticks() = 0;
        const UINT_PTR timer = ::SetTimer(NULL, 0, 20, OnScriptTimer);
        CDlgAudioInputNotice notice(NULL);
        const INT_PTR result = notice.DoModal();
        ::KillTimer(NULL, timer);
        return result;
    }
    static std::function<void(HWND)> &Script() {
        static std::function<void(HWND)> script;
        return script;
    }
    static int &Ticks() {
        static int ticks = 0;
        return ticks;
    }
    static void CALLBACK OnScriptTimer(HWND, UINT, UINT_PTR id, DWORD) {
        HWND box = ::FindWindowA("#32770", "Information");
        const bool shown = box && ::IsWindowVisible(box) && ::GetDlgItem(box, IDOK);
        if (++Ticks() > 250) {
            ::KillTimer(NULL, id);
            ADD_FAILURE() << "the notice did not show";
            if (box) ::PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        if (!shown || Ticks() < 5) return;
        ::KillTimer(NULL, id);
        std::function<void(HWND)> script = std::move(Script());
        Script() = nullptr;
        if (script) script(box);
    }
    static RECT ChildRect(HWND box, int id) {
        RECT r{};
        ::GetWindowRect(::GetDlgItem(box, id), &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ::ScreenToClient(box, &a);
        ::ScreenToClient(box, &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    static std::string Text(HWND window) {
        char text[512] = {};
        ::GetWindowTextA(window, text, sizeof text);
        return text;
    }
    static COLORREF At(const user::Screenshot &shot, HWND box, int x, int y) {
        POINT p{x, y};
        ::ClientToScreen(box, &p);
        return shot.Pixel(p.x, p.y);
    }
    // The centre pixel of a skin image.
    static COLORREF ImageCentre(const std::string &relative) {
        std::unique_ptr<Gdiplus::Bitmap> image(LoadImageFile((paneltest::kProgramFolder + "Skin\\" + relative).c_str()));
        if (!image) return COLORREF(-1);
        Gdiplus::Color c;
        image->GetPixel(image->GetWidth() / 2, image->GetHeight() / 2, &c);
        return RGB(c.GetR(), c.GetG(), c.GetB());
    }
    // Pixels of text (dark) in a client rectangle.
    static int DarkPixels(const user::Screenshot &shot, HWND box, RECT r) {
        int dark = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const COLORREF c = At(shot, box, x, y);
                dark += GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60;
            }
        return dark;
    }
    bool Logged(const std::string &line) const {
        const std::vector<std::string> lines = LogFileLines(kLog);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    void CheckLayout(HWND box) {
        const NoticeCase &c = GetParam();
        EXPECT_EQ(Text(box), "Information");
        RECT client{};
        ::GetClientRect(box, &client);
        const int right = std::min<int>(600, client.right) - 60 + 30;

        // Rows of 20 px from y 50: line 0 two rows, the icon's 80 px after line 7.
        const struct {
            int id;
            int top, bottom;
            const char *text;
        } lines[] = {
            {kFirstLine, 50, 90, "A device was plugged into an audio jack. Please choose what it is:"},
            {kFirstLine + 1, 90, 110, ""},
            {kFirstLine + 2, 110, 130, "Line in"},
            {kFirstLine + 6, 190, 210, "Rear speakers"},
            {kFirstLine + 7, 210, 230, ""},
        };
        for (const auto &l : lines) {
            HWND line = ::GetDlgItem(box, l.id);
            ASSERT_NE(line, nullptr) << l.id;
            EXPECT_FALSE(::IsWindowVisible(line)) << "only holds the text";
            EXPECT_EQ(Text(line), l.text);
            const RECT r = ChildRect(box, l.id);
            EXPECT_EQ(r.left, 30);
            EXPECT_EQ(r.top, l.top) << l.id;
            EXPECT_EQ(r.bottom, l.bottom) << l.id;
            EXPECT_EQ(r.right, right);
        }
        EXPECT_EQ(::GetDlgItem(box, kLastLine) != nullptr, c.lastLine);
        if (c.lastLine) {
            const RECT r = ChildRect(box, kLastLine);
            EXPECT_EQ(r.top, 310);
            EXPECT_EQ(r.bottom, 390);
            EXPECT_EQ(Text(::GetDlgItem(box, kLastLine)), "Do not show this message again");
        }

        user::Screenshot shot = user::CaptureDesktop();
        shot.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/audio_input_notice_" + c.name + ".png");
        // The first line's text is drawn in its rows; the icon under line 7.
        EXPECT_GT(DarkPixels(shot, box, RECT{30, 50, right, 90}), 30);
        const int iconX = c.styled ? 30 : (client.right - 60) / 2;
        const COLORREF icon = ImageCentre(c.styled ? (c.code == kBoardPavik ? "SorvaUI\\icon_Warning2.png"
                                                                             : "Trusk\\icon_Warning2.png")
                                                   : "DSP\\List\\Icon_info.png");
        EXPECT_TRUE(Near(At(shot, box, iconX + 20, 230 + 20), icon));
        // The last line: beside the icon on the styled boards, under it elsewhere, or not at all.
        const int besideIcon = DarkPixels(shot, box, RECT{140, 250, right, 300});
        const int underIcon = DarkPixels(shot, box, RECT{30, 310, 135, 390});
        EXPECT_EQ(besideIcon > 30, c.lastLine && c.styled) << besideIcon;
        EXPECT_EQ(underIcon > 30, c.lastLine && !c.styled) << underIcon;
    }

    std::unique_ptr<win32::ProcessContext> program_;
    ULONG_PTR gdiplus_ = 0;
};

TEST_P(AudioInputNotice, ShowsItsLinesAndIconAndEndsWithOk) {
    const NoticeCase &c = GetParam();
    bool ran = false;
    const INT_PTR result = RunNotice([&](HWND box) {
        ran = true;
        CheckLayout(box);
        // OK at its place ends the notice.
        const RECT ok = ChildRect(box, IDOK);
        EXPECT_EQ(ok.left, 200);
        EXPECT_EQ(ok.top, 370);
        EXPECT_EQ(ok.right, c.styled ? 300 : 280);
        user::Click(::GetDlgItem(box, IDOK), 10, 10);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Logged("win7, hide IDS_DLG_AUDIO_INPUT_NOTICE7"), !c.lastLine);
}

const NoticeCase kCases[] = {
    {"Q7OnXp", "A", kBoardQ7, machine::OsVersion::kXp, true, false},
    {"Q7OnVista", "A", kBoardQ7, machine::OsVersion::kVista, true, false},
    {"Q7OnSeven", "A", kBoardQ7, machine::OsVersion::kSeven, false, false},
    {"PavikOnXp", "J", kBoardPavik, machine::OsVersion::kXp, true, true},
    {"CorvelTruskOnSeven", "F", kBoardCorvelTrusk, machine::OsVersion::kSeven, false, true},
};
INSTANTIATE_TEST_SUITE_P(Boards, AudioInputNotice, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
