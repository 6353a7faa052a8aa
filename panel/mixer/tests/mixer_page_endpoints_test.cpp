// The mixer page from Vista on: the card's capture endpoints as record-view columns in their
// order, the default-device buttons, the endpoint volume both ways, and the endpoint helper's
// notifications.
#include <cstring>
#include <vector>

#include "dev_event_instance.h"
#include "dev_event_notify.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "mixer_page_fixture.h"
#include "vmix_func.h"

namespace mixertest {
namespace {

const int kCapture = 0;

class RecordSourceCounter : public CDevEventNotify {
public:
    void OnChangeRecordSource(int) override { ++count; }
    int count = 0;
};

class VistaPage : public MixerPageTest, public ::testing::WithParamInterface<paneltest::Board> {
protected:
    paneltest::Board TheBoard() const override { return GetParam(); }
    machine::OsVersion Os() const override { return machine::OsVersion::kSeven; }

    struct Listed {
        GUID guid;
        int form;
    };
    // The card's capture endpoints in the helper's order.
    static std::vector<Listed> Enumerated() {
        CString id;
        EXPECT_TRUE(CDSPFuncSDK::GetHardwareId(&id));
        int count = 0;
        EXPECT_TRUE(CVMixFunc::s_VistaGetNumberAudioDevices(kCapture, &count, id));
        std::vector<Listed> list;
        for (int i = 0; i < count; ++i) {
            DWORD handle = 0;
            Listed e{};
            EXPECT_TRUE(CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(&handle, kCapture, i, id));
            CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, 1, &e.form);
            CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, 32, &e.guid);
            CVMixFunc::s_VistaCloseAudioDeviceHandle(&handle);
            list.push_back(e);
        }
        return list;
    }
    static GUID DefaultGuid() {
        DWORD handle = 0;
        GUID guid{};
        EXPECT_TRUE(CVMixFunc::s_VistaGetDefaultAudioDeviceHandle(&handle, kCapture));
        CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, 32, &guid);
        CVMixFunc::s_VistaCloseAudioDeviceHandle(&handle);
        return guid;
    }
    // A handle of endpoint j of the page, opened as another program would.
    DWORD OwnHandle(int j) {
        const GUID wanted = page_->GetEndpointGuid(j);
        CString id;
        CDSPFuncSDK::GetHardwareId(&id);
        int count = 0;
        CVMixFunc::s_VistaGetNumberAudioDevices(kCapture, &count, id);
        for (int i = 0; i < count; ++i) {
            DWORD handle = 0;
            GUID guid{};
            CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(&handle, kCapture, i, id);
            CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, 32, &guid);
            if (IsEqualGUID(guid, wanted)) return handle;
        }
        return 0;
    }
    void ShowRecordView() {
        ClickControl(IDC_MIXER_TAB_RECORD);
        ASSERT_EQ(page_->GetViewMode(), kMixerViewRecord);
    }
};

TEST_P(VistaPage, EndpointColumnsPutSpdifThenMicrophoneThenLineFirst) {
    ASSERT_NE(OpenPage(), nullptr);
    EXPECT_EQ(page_->GetPlaybackLineCount(), 0u) << "no mixer line columns";
    const std::vector<Listed> listed = Enumerated();
    ASSERT_EQ(page_->GetEndpointCount(), int(listed.size()));
    std::vector<Listed> expected;
    std::vector<bool> taken(listed.size(), false);
    for (int form : {8, 4, 2}) {
        for (size_t i = 0; i < listed.size(); ++i) {
            if (taken[i] || listed[i].form != form) continue;
            taken[i] = true;
            expected.push_back(listed[i]);
            break;
        }
    }
    for (size_t i = 0; i < listed.size(); ++i)
        if (!taken[i]) expected.push_back(listed[i]);
    ASSERT_GE(expected.size(), 3u);
    if (GetParam().code == kBoardQ7) {
        EXPECT_EQ(expected[0].form, 8);
        EXPECT_FALSE(IsEqualGUID(listed[0].guid, expected[0].guid)) << "the helper lists them in another order";
    }
    for (size_t j = 0; j < expected.size(); ++j) {
        EXPECT_TRUE(IsEqualGUID(page_->GetEndpointGuid(int(j)), expected[j].guid)) << j;
        EXPECT_EQ(page_->GetEndpointFormFactor(int(j)), expected[j].form) << j;
    }
    for (int j = 0; j < page_->GetEndpointCount(); ++j) {
        if (page_->GetEndpointFormFactor(j) == 8) {
            EXPECT_STREQ(page_->GetEndpointName(j), "SPDIF In") << "by form factor";
        }
    }

    // Hidden in the playback view, shown in the record view, each at its column.
    EXPECT_FALSE(Visible(IDC_MIXER_ENDPOINT_VOLUME));
    ShowRecordView();
    for (int j = 0; j < page_->GetEndpointCount(); ++j) {
        EXPECT_TRUE(Visible(IDC_MIXER_ENDPOINT_VOLUME + j)) << j;
        EXPECT_TRUE(Visible(IDC_MIXER_ENDPOINT_DEFAULT + j)) << j;
        EXPECT_EQ(ControlRect(IDC_MIXER_ENDPOINT_DEFAULT + j).left, 32 + 45 * j + 6) << j;
    }
    EXPECT_FALSE(Visible(IDC_MIXER_SPEAKER_LEVEL));
    ShownPage("mixer_vista_record_" + std::string(GetParam().name) + ".png");
}

TEST_P(VistaPage, DefaultDeviceClickMakesTheEndpointTheDefaultOnce) {
    ASSERT_NE(OpenPage(), nullptr);
    ShowRecordView();
    const GUID before = DefaultGuid();
    int current = -1, other = -1;
    for (int j = 0; j < page_->GetEndpointCount(); ++j) {
        if (IsEqualGUID(page_->GetEndpointGuid(j), before)) current = j;
        else if (other < 0) other = j;
    }
    ASSERT_GE(current, 0);
    ASSERT_GE(other, 0);
    EXPECT_TRUE(ButtonOf(IDC_MIXER_ENDPOINT_DEFAULT + current)->m_bSelected);
    RecordSourceCounter heard;
    ClickControl(IDC_MIXER_ENDPOINT_DEFAULT + other);
    EXPECT_TRUE(IsEqualGUID(DefaultGuid(), page_->GetEndpointGuid(other))) << "Windows' default recording device";
    EXPECT_TRUE(ButtonOf(IDC_MIXER_ENDPOINT_DEFAULT + other)->m_bSelected);
    EXPECT_FALSE(ButtonOf(IDC_MIXER_ENDPOINT_DEFAULT + current)->m_bSelected);
    const int told = heard.count;
    EXPECT_GE(told, 1);

    const user::Screenshot shot = ShownPage("mixer_vista_default_" + std::string(GetParam().name) + ".png");
    auto light = [&](int j) { return PagePixel(shot, page_->ColumnX(j, TRUE) + 12, 25 + 39); };
    EXPECT_GT(GetRValue(light(other)), GetGValue(light(other)) + 60) << "red: the default device";
    EXPECT_LT(GetRValue(light(current)), 80) << "black: another input";

    ClickControl(IDC_MIXER_ENDPOINT_DEFAULT + other);
    EXPECT_EQ(heard.count, told) << "the current default again: no notification";
    EXPECT_TRUE(IsEqualGUID(DefaultGuid(), page_->GetEndpointGuid(other)));

    // Another program makes the first one the default: the page follows the notification.
    {
        win32::ProcessContext other_program("C:\\Program Files\\Other\\mmsys.exe");
        DWORD handle = OwnHandle(current);
        ASSERT_NE(handle, 0u);
        ASSERT_TRUE(CVMixFunc::s_VistaSetDefaultAudioDevice(handle));
    }
    Run(100);
    EXPECT_TRUE(ButtonOf(IDC_MIXER_ENDPOINT_DEFAULT + current)->m_bSelected);
    EXPECT_FALSE(ButtonOf(IDC_MIXER_ENDPOINT_DEFAULT + other)->m_bSelected);
}

TEST_P(VistaPage, EndpointVolumeFollowsTheSliderAndAnotherProgram) {
    ASSERT_NE(OpenPage(), nullptr);
    ShowRecordView();
    int j = -1;
    for (int i = 0; i < page_->GetEndpointCount() && j < 0; ++i)
        if (SliderOf(IDC_MIXER_ENDPOINT_VOLUME + i) && ::IsWindowEnabled(Control(IDC_MIXER_ENDPOINT_VOLUME + i))) j = i;
    ASSERT_GE(j, 0) << "an endpoint with a volume";
    CMySlider *slider = SliderOf(IDC_MIXER_ENDPOINT_VOLUME + j);
    DragSliderTo(IDC_MIXER_ENDPOINT_VOLUME + j, 37);
    const DWORD mine = OwnHandle(j);
    float scalar = -1.0f;
    ASSERT_TRUE(CVMixFunc::s_VistaSetMasterVolumeScalar(mine, FALSE, &scalar));
    EXPECT_NEAR(scalar, float(slider->m_nPos) / 100.0f, 0.01f);
    EXPECT_GT(slider->m_nPos, 25);
    EXPECT_LT(slider->m_nPos, 50);

    float half = 0.505f;
    ASSERT_TRUE(CVMixFunc::s_VistaSetMasterVolumeScalar(mine, TRUE, &half));
    Run(1500);  // the main window gathers a burst of volume notifications before it passes them on
    ASSERT_TRUE(CVMixFunc::s_VistaSetMasterVolumeScalar(mine, FALSE, &scalar));
    EXPECT_EQ(slider->m_nPos, int(scalar * 100.0f)) << "moved by the notification";
    EXPECT_EQ(slider->m_nPos, 50);

    // Reset in the record view: every endpoint at full volume.
    ClickControl(IDC_MIXER_RESET);
    ASSERT_TRUE(CVMixFunc::s_VistaSetMasterVolumeScalar(mine, FALSE, &scalar));
    EXPECT_FLOAT_EQ(scalar, 1.0f);
    EXPECT_EQ(slider->m_nPos, 100);
}

TEST_P(VistaPage, DevicesChangedInThePlaybackViewRebuildsTheColumnsHidden) {
    ASSERT_NE(OpenPage(), nullptr);
    const int count = page_->GetEndpointCount();
    ASSERT_GT(count, 0);
    const HWND old = Control(IDC_MIXER_ENDPOINT_VOLUME);
    CDevEventInstance::GetInstance()->NotifyCallbackVistaMixer(5, 0, 0, 0, 0);
    Run();
    EXPECT_EQ(page_->GetEndpointCount(), count);
    ASSERT_NE(Control(IDC_MIXER_ENDPOINT_VOLUME), HWND(NULL));
    EXPECT_NE(Control(IDC_MIXER_ENDPOINT_VOLUME), old) << "rebuilt";
    for (int j = 0; j < count; ++j) EXPECT_FALSE(Visible(IDC_MIXER_ENDPOINT_VOLUME + j)) << j;
    EXPECT_TRUE(Visible(IDC_MIXER_SPEAKER_LEVEL));
}

TEST_P(VistaPage, MonitoringClickTogglesTheEndpointSwitch) {
    ASSERT_NE(OpenPage(), nullptr);
    ShowRecordView();
    int j = -1;
    for (int i = 0; i < page_->GetEndpointCount() && j < 0; ++i)
        if (Control(IDC_MIXER_ENDPOINT_MONITOR + i)) j = i;
    ASSERT_GE(j, 0);
    const DWORD mine = OwnHandle(j);
    int before = -1;
    ASSERT_TRUE(CVMixFunc::s_VistaSetAudioMonitor(mine, FALSE, &before));
    RecordSourceCounter heard;
    ClickControl(IDC_MIXER_ENDPOINT_MONITOR + j);
    int after = -1;
    ASSERT_TRUE(CVMixFunc::s_VistaSetAudioMonitor(mine, FALSE, &after));
    EXPECT_EQ(after, before ? 0 : 1);
    EXPECT_EQ(bool(ButtonOf(IDC_MIXER_ENDPOINT_MONITOR + j)->m_bSelected), after != 0);
    EXPECT_GE(heard.count, 1);

    // Switched back by another program: the button follows the notification.
    int value = before;
    ASSERT_TRUE(CVMixFunc::s_VistaSetAudioMonitor(mine, TRUE, &value));
    Run(100);
    EXPECT_EQ(bool(ButtonOf(IDC_MIXER_ENDPOINT_MONITOR + j)->m_bSelected), before != 0);
}

// On a board with the voice-effect interface the microphone echo rule looks at the recording
// device before the change: leaving the microphone keeps the echo, line in to S/PDIF in ends it.
TEST_P(VistaPage, DefaultDeviceChangeAppliesTheEchoRuleToTheDeviceBeforeIt) {
    ASSERT_NE(OpenPage(), nullptr);
    ShowRecordView();
    int mic = -1, line = -1, spdif = -1;
    for (int j = 0; j < page_->GetEndpointCount(); ++j) {
        const int form = page_->GetEndpointFormFactor(j);
        if (form == 4 && mic < 0) mic = j;
        if (form == 2 && line < 0) line = j;
        if (form == 8 && spdif < 0) spdif = j;
    }
    ASSERT_GE(mic, 0);
    ASSERT_GE(line, 0);
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    const bool tarquel = CDSPFuncSDK::IsTarquelSupported();
    auto setOn = [&] {
        ASSERT_TRUE(tarquel ? driver->VTSUP_W_SetMicEchoEnable(1) : driver->VTSUP_W_SetKaraokeMicEffectState(1));
    };
    auto on = [&] {
        int value = -1;
        EXPECT_TRUE(tarquel ? driver->VTSUP_W_GetMicEchoEnable(&value) : driver->VTSUP_W_GetKaraokeMicEffectState(&value));
        return value;
    };
    if (!ButtonOf(IDC_MIXER_ENDPOINT_DEFAULT + mic)->m_bSelected) ClickControl(IDC_MIXER_ENDPOINT_DEFAULT + mic);
    ASSERT_TRUE(ButtonOf(IDC_MIXER_ENDPOINT_DEFAULT + mic)->m_bSelected);
    setOn();
    ClickControl(IDC_MIXER_ENDPOINT_DEFAULT + line);
    // Without the voice-effect interface the karaoke microphone effect goes at every change.
    EXPECT_EQ(on(), tarquel ? 1 : 0) << "the microphone was recording before the change";
    if (spdif < 0) return;
    setOn();
    ClickControl(IDC_MIXER_ENDPOINT_DEFAULT + spdif);
    EXPECT_EQ(on(), 0) << "line in was recording before the change";
}

INSTANTIATE_TEST_SUITE_P(Boards, VistaPage,
                         ::testing::Values(paneltest::Board{"A", kBoardQ7, true}, paneltest::Board{"H", kBoardM3, true},
                                           paneltest::Board{"J", kBoardPavik, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mixertest
