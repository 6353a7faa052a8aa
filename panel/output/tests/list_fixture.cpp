#include "list_fixture.h"

#include <objbase.h>

#include <ostream>

#include "board_identification.h"
#include "card_endpoints.h"
#include "driver_instance2.h"
#include "dev_event_instance.h"
#include "dsp_func_sdk.h"
#include "engine_records.h"
#include "klevra_control.h"
#include "machine/card/controller.h"
#include "mmaudio/audio_service.h"
#include "outside.h"
#include "platform_probes.h"
#include "program_state.h"
#include "settings_file.h"
#include "app_in_process.h"
#include "tonvale_app.h"
#include "vt_log.h"
#include "vtdevice.h"

namespace listtest {

namespace {

// Items 30 and 31 of the driver's control set: {enable byte, 3 bytes, word}.
struct VirtualizerRecord {
    UCHAR Enable;
    UCHAR Reserved[3];
    ULONG Word;
};

const COLORREF kOwnerBack = RGB(40, 44, 52);
const char kListLog[] = "C:\\Windows\\list.log";
// The control panel's settings file ([CUSTOMER] VAL_SPDIF, JACK_HP_PLUGIN).
const char kListSettings[] = "C:\\Windows\\list_settings.ini";

}  // namespace

std::ostream &operator<<(std::ostream &out, const Switches &s) {
    return out << "{shifter " << s.shifter << ", pl2 " << s.pl2 << ", neo " << s.neo << ", dh " << s.dh << ", dvs "
               << s.dvs << "}";
}

LRESULT CListOwner::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VTL_NOTIFY && wParam == MSG_JACK_NOTIFICATION) {
        ++jackNotices;
        CDevEventInstance::GetInstance()->NotifyChangeJackDetect(0, 0);
        return 0;
    }
    if (message == UsrMsg_DspRefresh) {
        refreshes.push_back({wParam, lParam});
        return 0;
    }
    if (message == WM_ERASEBKGND) {
        CRect r;
        GetClientRect(&r);
        CDC::FromHandle(HDC(wParam))->FillSolidRect(&r, kOwnerBack);
        return TRUE;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

paneltest::MachineOptions ListMachine::Options() const {
    paneltest::MachineOptions options;
    options.board = board_;
    options.os = os_;
    return options;
}

void ListMachine::SetUp() {
    paneltest::TonvaleMachineTest::SetUp();
    if (HasFatalFailure()) return;
    // The log's switch is read when the first line is written: on before anything connects.
    if (log_) EnableDriverIniLog();
    program_ = std::make_unique<win32::ProcessContext>(paneltest::kTonvalePath);
    CoInitialize(NULL);
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);

    ASSERT_TRUE(paneltest::SetUpEnglishApp());
    ASSERT_EQ(std::string(theApp.GetResString("IDS_DSP_FUNC_LIST_DH")), "Dolby Headphone");
    WriteFile(kListSettings, "[CUSTOMER]\r\n");
    theApp.m_strSettingsFile = kListSettings;
    SetSettingsFile(kListSettings);

    if (log_) {
        ASSERT_TRUE(VtLog::GetInstance()->Open(kListLog));
    }
    ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
    if (!theApp.IdentifyBoard()) SetPCIDeviceType(kBoardUnknown);
    if (IsVistaOrLater()) {
        outside::InstallKessoVmix(paneltest::ProgramFolder());
        mmaudio::RefreshEndpoints();
    }
    driver_ = std::make_unique<paneltest::DriverControl>();
    counter_ = std::make_unique<BroadcastCounter>();

    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
    ASSERT_TRUE(owner_.CreateEx(0, cls, "List owner", WS_POPUP | WS_VISIBLE, kOwnerAt.x, kOwnerAt.y, 280, 280,
                                nullptr, nullptr));
}

void ListMachine::TearDown() {
    DestroyPage();
    if (listening_) CDriverInstance2::GetInstance()->RegisterNotifyWindow(NULL);
    if (owner_.GetSafeHwnd()) owner_.DestroyWindow();
    counter_.reset();
    driver_.reset();
    SetPCIDeviceType(kBoardUnknown);
    theApp.m_nLanguageIndex = -1;
    if (gdiplus_) Gdiplus::GdiplusShutdown(gdiplus_);
    gdiplus_ = 0;
    // What the program's process holds goes before the process (and the DLLs it loaded).
    paneltest::ResetProgramStateForNewProcess();
    CoUninitialize();
    program_.reset();
    paneltest::TonvaleMachineTest::TearDown();
}

void ListMachine::CreatePage() {
    page_ = std::make_unique<CWndListDspFunctions>();
    ASSERT_TRUE(page_->Create(NULL, "", WS_CHILD | WS_VISIBLE, kPageRect, &owner_, 2400));
    Settle();
}

void ListMachine::DestroyPage() {
    if (page_ && page_->GetSafeHwnd()) page_->DestroyWindow();
    page_.reset();
}

void ListMachine::SetOutput(int analogIndex, int spdifStatus) {
    int status = spdifStatus ? spdifStatus : 1;
    ASSERT_TRUE(CDSPFuncSDK::SetSpdifStatus(TRUE, &status)) << status;
    if (!CDspFuncSupport::setAnalogOutput(analogIndex)) {
        // The board's other code of that output.
        static const DWORD kOther[5] = {1, 0x140004, 5, 6, 7};
        g_dwAnalogout[analogIndex] = kOther[analogIndex];
        ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(analogIndex)) << analogIndex;
    }
    ASSERT_EQ(CDspFuncSupport::getAnalogOutputIndex(), analogIndex);
}

void ListMachine::SetEndpointChannels(int channels) {
    ASSERT_TRUE(CDSPFuncSDK::s_VistaSetSpeakerChannel(TRUE, &channels)) << channels;
}

void ListMachine::SetSwitches(const Switches &s) {
    int v[5] = {s.shifter, s.pl2, s.neo, s.dh, s.dvs};
    ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &v[0]));
    ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxState(TRUE, &v[1]));
    ASSERT_TRUE(CDSPFuncSDK::SetDTSNeoState(TRUE, &v[2]));
    ASSERT_TRUE(CDSPFuncSDK::SetDolbyHeadphoneState(TRUE, &v[3]));
    ASSERT_TRUE(CDSPFuncSDK::SetDolbyVirtualSpeakerState(TRUE, &v[4]));
}

Switches ListMachine::DriverSwitches() {
    Switches s = {-1, -1, -1, -1, -1};
    SpeakerSettingsItem speakers = {};
    if (driver_->Get(ControlItem::SpeakerSettingsProperty, &speakers, sizeof speakers)) s.shifter = speakers.ListenerMode;
    Pl2xParam pl2 = {};
    if (driver_->Get(ControlItem::Pl2xProperty, &pl2, sizeof pl2)) s.pl2 = int(pl2.Enable);
    NeoParam neo = {};
    if (driver_->Get(ControlItem::NeoProperty, &neo, sizeof neo)) s.neo = int(neo.Switch);
    VirtualizerRecord dh = {}, dvs = {};
    if (driver_->Get(ControlItem::DolbyHeadphoneProperty, &dh, sizeof dh)) s.dh = dh.Enable;
    if (driver_->Get(ControlItem::DolbyVirtualSpeakerProperty, &dvs, sizeof dvs)) s.dvs = dvs.Enable;
    return s;
}

void ListMachine::ListenToJacks() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    driver->RegisterNotifyWindow(owner_.m_hWnd);
    ASSERT_TRUE(driver->VT_JackCtrl_RegisterJackEvent(TRUE));
    listening_ = true;
}

void ListMachine::PlugFrontHeadphones(bool plugged) {
    const int before = owner_.jackNotices;
    CardController().SetJack(plugged);
    // The device server's watch thread posts the change: a real thread, so wait for it in turns.
    for (int turn = 0; turn < 400 && owner_.jackNotices == before; ++turn) {
        RunFor(1);
        user::RunUntilIdle();
        if (owner_.jackNotices == before) Sleep(5);
    }
    ASSERT_GT(owner_.jackNotices, before) << "the jack change reached the owner";
    Settle();
}

int ListMachine::DriverFrontPanel() {
    UCHAR value = 0xFF;
    return driver_->Get(ControlItem::PanelConfigProperty, &value, sizeof value) ? int(value) : -1;
}

int ListMachine::DriverSpeakerCode() {
    SpeakerSettingsItem speakers = {};
    return driver_->Get(ControlItem::SpeakerSettingsProperty, &speakers, sizeof speakers) ? int(speakers.SpeakerConfig)
                                                                                          : -1;
}

std::optional<DWORD> ListMachine::ChannelConfig(const char *name) const {
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kelpra\\ChannelConfig\\", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD value = 0, size = sizeof value, type = 0;
    const LSTATUS r = RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return value;
}

std::string ListMachine::Log() const { return ReadFile(kListLog); }

std::vector<int> ListMachine::RowIds() const {
    std::vector<int> ids;
    for (int i = 0; i < page_->GetRowCount(); ++i) ids.push_back(page_->GetRow(i)->GetFuncId());
    return ids;
}

void ListMachine::ClickCheck(int id) {
    const int index = page_->FindRow(id);
    ASSERT_GE(index, 0) << id;
    const RECT r = page_->GetRow(index)->GetCheckRect();
    user::Click(page_->m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Settle();
}

void ListMachine::ClickTitle(int id) {
    const int index = page_->FindRow(id);
    ASSERT_GE(index, 0) << id;
    const RECT r = page_->GetRow(index)->GetTitleRect();
    user::Click(page_->m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Settle();
}

void ListMachine::Settle() {
    user::RunUntilIdle();
    RunFor(20);
    user::RunUntilIdle();
}

user::Screenshot ListMachine::Desktop(const std::string &png) {
    user::RunUntilIdle();
    user::Screenshot shot = user::CaptureDesktop();
    shot.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/" + png);
    return shot;
}

POINT ListMachine::ScreenOf(int x, int y) const {
    POINT p = {x, y};
    ::ClientToScreen(page_->m_hWnd, &p);
    return p;
}

}  // namespace listtest
