// The recording advanced-settings dialogs opened from the mixer page's advanced buttons: each
// switch shown once, a click writes it to the driver at once, and the dialog follows a change
// made elsewhere. Before Vista the card's Windows mixer line, from Vista on its capture endpoint.
#include <cstring>

#include "dev_event_instance.h"
#include "dsp_func_sdk.h"
#include "mixer_api.h"
#include "mixer_page_fixture.h"
#include "mixer_property.h"
#include "vmix_func.h"

namespace mixertest {
namespace {

const DWORD kWaveIn = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;

class AdvancedDialog : public MixerPageTest, public ::testing::WithParamInterface<PageCase> {
protected:
    paneltest::Board TheBoard() const override { return GetParam().board; }
    machine::OsVersion Os() const override { return GetParam().os; }
    bool Xp() const { return GetParam().os == machine::OsVersion::kXp; }

    // The microphone's recording column (line or endpoint).
    int AdvancedColumn() {
        const int count = Xp() ? int(page_->GetRecordLineCount()) : page_->GetEndpointCount();
        for (int k = 0; k < count; ++k) {
            if (Xp() ? std::strstr(page_->GetRecordSystemName(k), "Microphone") != nullptr
                     : page_->GetEndpointFormFactor(k) == 4)
                return k;
        }
        return -1;
    }
    // The AGC switch of the microphone's recording line, as the driver holds it.
    LONG MicAgc(DWORD line) {
        LONG value = -1;
        EXPECT_TRUE(LineSwitch(OtherMixer(), line, MIXERCONTROL_CONTROLTYPE_ONOFF, &value, false, "AGC"));
        return value;
    }
    DWORD MicLine() { return LineOf(OtherMixer(), kWaveIn, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE); }
};

// The check boxes of a dialog: their ids and captions.
std::vector<std::pair<int, std::string>> Boxes(HWND dialog, int first, int last) {
    std::vector<std::pair<int, std::string>> boxes;
    for (int id = first; id <= last; ++id) {
        HWND box = ::GetDlgItem(dialog, id);
        if (!box) continue;
        char text[128] = {};
        ::GetWindowTextA(box, text, sizeof text);
        boxes.push_back({id, text});
    }
    return boxes;
}

TEST_P(AdvancedDialog, ClickingTheSwitchWritesItToTheDriver) {
    ASSERT_NE(OpenPage(), nullptr);
    ClickControl(IDC_MIXER_TAB_RECORD);
    const int k = AdvancedColumn();
    ASSERT_GE(k, 0);
    ASSERT_NE(Control((Xp() ? IDC_MIXER_RECORD_ADVANCE : IDC_MIXER_ENDPOINT_ADVANCE) + k), HWND(NULL))
        << "the microphone has a switch beyond volume, selection and monitoring";
    const DWORD mic = MicLine();
    ASSERT_NE(mic, 0u);
    const LONG before = MicAgc(mic);
    ASSERT_GE(before, 0);

    const char *title = Xp() ? "Advance Setting" : "Vista Record Advance";
    const int base = Xp() ? int(kMixerPropertyIdBase) : int(kVistaUnitIdBase);
    std::vector<std::pair<int, std::string>> shown;
    LONG afterClick = -1, afterSecond = -1;
    BOOL checkedAfterClick = FALSE;
    WhenModal(title, [&](HWND dialog) {
        shown = Boxes(dialog, base, base + 40);
        ASSERT_EQ(shown.size(), 1u) << "one switch: the AGC; volume, mute, selection and monitoring are the page's";
        EXPECT_NE(shown[0].second.find("AGC"), std::string::npos) << shown[0].second;
        EXPECT_EQ(bool(::SendMessageA(::GetDlgItem(dialog, shown[0].first), BM_GETCHECK, 0, 0)), before != 0);
        RECT r{};
        HWND box = ::GetDlgItem(dialog, shown[0].first);
        ::GetClientRect(box, &r);
        user::Click(box, 8, r.bottom / 2);
        user::RunUntilIdle();
        afterClick = MicAgc(mic);
        checkedAfterClick = ::SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
        user::Click(box, 8, r.bottom / 2);
        user::RunUntilIdle();
        afterSecond = MicAgc(mic);
        Desktop(std::string("mixer_advanced_") + (Xp() ? "xp" : "vista") + ".png");
    });
    ClickControl((Xp() ? IDC_MIXER_RECORD_ADVANCE : IDC_MIXER_ENDPOINT_ADVANCE) + k);
    ASSERT_TRUE(ScriptRan()) << "the dialog opened modally";
    EXPECT_EQ(afterClick, before ? 0 : 1) << "written at the click";
    EXPECT_EQ(bool(checkedAfterClick), afterClick != 0);
    EXPECT_EQ(afterSecond, before);
    EXPECT_EQ(::FindWindowA("#32770", title), HWND(NULL)) << "closed";
}

using EndpointDialog = AdvancedDialog;

// A change made elsewhere while the endpoint dialog is open moves its check box.
TEST_P(EndpointDialog, FollowsTheSwitchesNotification) {
    ASSERT_NE(OpenPage(), nullptr);
    ClickControl(IDC_MIXER_TAB_RECORD);
    const int k = AdvancedColumn();
    ASSERT_GE(k, 0);
    const DWORD mic = MicLine();
    const LONG before = MicAgc(mic);
    BOOL followed = FALSE;
    WhenModal("Vista Record Advance", [&](HWND dialog) {
        const auto shown = Boxes(dialog, int(kVistaUnitIdBase), int(kVistaUnitIdBase) + 10);
        ASSERT_EQ(shown.size(), 1u);
        LONG flipped = before ? 0 : 1;
        ASSERT_TRUE(LineSwitch(OtherMixer(), mic, MIXERCONTROL_CONTROLTYPE_ONOFF, &flipped, true, "AGC"));
        CDevEventInstance::GetInstance()->NotifyCallbackVistaMixer(0x1002, 0, 0, 0, 0);
        followed = (::SendMessageA(::GetDlgItem(dialog, shown[0].first), BM_GETCHECK, 0, 0) == BST_CHECKED) ==
                   (flipped != 0);
    });
    ClickControl(IDC_MIXER_ENDPOINT_ADVANCE + k);
    ASSERT_TRUE(ScriptRan());
    EXPECT_TRUE(followed);
}

INSTANTIATE_TEST_SUITE_P(Boards, AdvancedDialog,
                         ::testing::Values(PageCase{{"A", kBoardQ7, true}, machine::OsVersion::kXp},
                                           PageCase{{"A", kBoardQ7, true}, machine::OsVersion::kSeven},
                                           PageCase{{"J", kBoardPavik, true}, machine::OsVersion::kXp},
                                           PageCase{{"J", kBoardPavik, true}, machine::OsVersion::kSeven}),
                         [](const auto &info) { return CaseName(info.param); });

INSTANTIATE_TEST_SUITE_P(Boards, EndpointDialog,
                         ::testing::Values(PageCase{{"A", kBoardQ7, true}, machine::OsVersion::kSeven},
                                           PageCase{{"J", kBoardPavik, true}, machine::OsVersion::kSeven}),
                         [](const auto &info) { return CaseName(info.param); });

}  // namespace
}  // namespace mixertest
