// The microphone notices on the machine with the card: on Windows 7, while the card has no
// microphone endpoint, the notices about the microphone and the source choice can only be
// cancelled; with a microphone, or before NT 6, OK ends them.
#include <gtest/gtest.h>
#include <objbase.h>

#include <functional>
#include <memory>
#include <string>

#include "board_identification.h"
#include "card_endpoints.h"
#include "card_machine.h"
#include "driver_instance2.h"
#include "notice_dlg.h"
#include "outside.h"
#include "resource.h"
#include "skin_install.h"
#include "tonvale_app.h"
#include "user/host.h"
#include "vista_karaoake_func.h"
#include "vmix_func.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

const std::string kProgramFolder = "C:\\Program Files\\Vantrel\\Brenta Audio\\";
const std::string kSettingsFile = "C:\\Users\\User\\AppData\\Roaming\\Vantrel\\Brenta Audio\\Tonvale.dll";
const AfxDialogTemplate kMessageTemplate{"", WS_POPUP, 0, 0, 186, 103, {}};
int g_programs = 0;

class MicrophoneNotices : public CardMachineTest {
protected:
    virtual machine::OsVersion Os() const { return machine::OsVersion::kSeven; }
    MachineOptions Options() const override {
        MachineOptions options;
        options.os = Os();
        return options;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
        ASSERT_TRUE(paneltest::InstallSkin(Host(kProgramFolder + "Skin")));
        theApp.m_strSkinRoot = (kProgramFolder + "Skin\\").c_str();
        theApp.m_strDefaultSkinRoot = theApp.m_strSkinRoot;
        theApp.m_strSettingsFile = kSettingsFile.c_str();
        theApp.m_nDpi = 96;
        WriteFile(kSettingsFile, "[CUSTOMER]\r\n");
        AfxRegisterDialogTemplate(IDD_MESSAGE_DLG, kMessageTemplate);
        CoInitialize(NULL);
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
        outside::InstallKessoVmix(paneltest::ProgramFolder());
        SetPCIDeviceType(101);
        CxSkinButton::LoadSharedImages();
    }
    void TearDown() override {
        CVistaKaraoakeFunc::ReleaseInstance();
        CxSkinButton::ReleaseSharedImages();
        SetPCIDeviceType(kBoardUnknown);
        CDriverInstance2::Release();
        outside::ResetVtDevice();
        CoUninitialize();
        Gdiplus::GdiplusShutdown(gdiplus_);
        CardMachineTest::TearDown();
    }

    // Shows the box in a program; whether its OK button takes a click, and what the box ended
    // with after OK and then Cancel were clicked.
    struct Outcome {
        bool okEnabled;
        DWORD result;
    };
    Outcome Show(std::function<int()> body, int lastControl) {
        const std::string path = kProgramFolder + "MicProbe" + std::to_string(++g_programs) + ".exe";
        win32::RegisterProgram(path, [body](HINSTANCE, LPSTR, int) { return body(); });
        std::string line = "\"" + path + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        EXPECT_TRUE(CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info));
        if (info.hThread) CloseHandle(info.hThread);
        Outcome outcome{false, DWORD(-1)};
        HWND box = WaitForWindow("#32770", "Notice", 2000);
        for (int waited = 0; box && !(::GetDlgItem(box, lastControl) && ::IsWindowVisible(box)) && waited < 5000;
             waited += 10)
            RunFor(10);
        RunFor(20);
        EXPECT_NE(box, nullptr);
        if (box) {
            HWND ok = ::GetDlgItem(box, IDOK);
            outcome.okEnabled = ::IsWindowEnabled(ok) != FALSE;
            RECT r{};
            ::GetClientRect(ok, &r);
            user::Click(ok, r.right / 2, r.bottom / 2);
            RunFor(20);
            if (::IsWindow(box)) {
                HWND cancel = ::GetDlgItem(box, IDCANCEL);
                ::GetClientRect(cancel, &r);
                user::Click(cancel, r.right / 2, r.bottom / 2);
            }
        }
        EXPECT_TRUE(RunUntilExited(info.hProcess, 30000));
        GetExitCodeProcess(info.hProcess, &outcome.result);
        CloseHandle(info.hProcess);
        return outcome;
    }
    Outcome ShowNotice(int kind) {
        return Show(
            [kind]() {
                CNoticeDlg dlg(kind);
                dlg.SetButtonStyle(1);
                return int(dlg.DoModal());
            },
            IDC_NOTICE_REMIND);
    }
    Outcome ShowChoice() {
        return Show(
            []() {
                CNoticeDlgChooseMicStereo dlg;
                dlg.SetButtonStyle(1);
                return int(dlg.DoModal());
            },
            kKaraokeSourceStereoMix);
    }
    void AddMicrophone() {
        paneltest::AddCardEndpoint(HardwareId(), paneltest::CardEndpoint{0, "{00000000-0000-0000-0000-00000000004d}",
                                                                         "wi_wave", 4, "Microphone", "Wave"});
        CVistaKaraoakeFunc::ReleaseInstance();  // it lists the endpoints once
    }

    ULONG_PTR gdiplus_ = 0;
};

TEST_F(MicrophoneNotices, WithoutAMicrophoneOnlyCancelEndsTheMicrophoneBoxes) {
    ASSERT_FALSE(CVistaKaraoakeFunc::GetInstance()->IsMicAvailable()) << "the card lists no microphone";
    ASSERT_NE(CVMixFunc::GetLib(), nullptr) << "the endpoints were listed";
    CVistaKaraoakeFunc::ReleaseInstance();
    for (int kind : {kNoticeAec, kNoticeMicArray, kNoticeKaraokeMic, kNoticeLocalTarquel}) {
        SCOPED_TRACE(kind);
        const Outcome o = ShowNotice(kind);
        EXPECT_FALSE(o.okEnabled);
        EXPECT_EQ(o.result, DWORD(IDCANCEL));
    }
    const Outcome choice = ShowChoice();
    EXPECT_FALSE(choice.okEnabled);
    EXPECT_EQ(choice.result, DWORD(IDCANCEL));
    // The other notices do not need the microphone.
    for (int kind : {kNoticeAppListWarn, kNoticeHdmiAttached, kNoticeHdmiStreaming}) {
        SCOPED_TRACE(kind);
        const Outcome o = ShowNotice(kind);
        EXPECT_TRUE(o.okEnabled);
        EXPECT_EQ(o.result, DWORD(IDOK));
    }
}

TEST_F(MicrophoneNotices, WithAMicrophoneOkEndsThem) {
    AddMicrophone();
    ASSERT_TRUE(CVistaKaraoakeFunc::GetInstance()->IsMicAvailable());
    for (int kind : {kNoticeAec, kNoticeLocalTarquel}) {
        SCOPED_TRACE(kind);
        const Outcome o = ShowNotice(kind);
        EXPECT_TRUE(o.okEnabled);
        EXPECT_EQ(o.result, DWORD(IDOK));
    }
    const Outcome choice = ShowChoice();
    EXPECT_TRUE(choice.okEnabled);
    EXPECT_EQ(choice.result, DWORD(IDOK));
}

class MicrophoneNoticesOnXp : public MicrophoneNotices {
protected:
    machine::OsVersion Os() const override { return machine::OsVersion::kXp; }
};

TEST_F(MicrophoneNoticesOnXp, OkEndsThemBeforeNt6) {
    const Outcome o = ShowNotice(kNoticeMicArray);
    EXPECT_TRUE(o.okEnabled);
    EXPECT_EQ(o.result, DWORD(IDOK));
    const Outcome choice = ShowChoice();
    EXPECT_TRUE(choice.okEnabled);
    EXPECT_EQ(choice.result, DWORD(IDOK));
}

}  // namespace
