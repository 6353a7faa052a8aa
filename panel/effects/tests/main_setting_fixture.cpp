#include "main_setting_fixture.h"

#include "dev_event_instance.h"
#include "dsp_func_sdk.h"
#include "row_dsp_func.h"

namespace effecttest {

void MainSettingTest::SetSwitches(const FunctionSwitches &s) {
    int v[5] = {s.shifter, s.pl2, s.neo, s.dh, s.dvs};
    ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &v[0]));
    ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxState(TRUE, &v[1]));
    ASSERT_TRUE(CDSPFuncSDK::SetDTSNeoState(TRUE, &v[2]));
    ASSERT_TRUE(CDSPFuncSDK::SetDolbyHeadphoneState(TRUE, &v[3]));
    ASSERT_TRUE(CDSPFuncSDK::SetDolbyVirtualSpeakerState(TRUE, &v[4]));
}

void MainSettingTest::Arrange() {
    const int index = Output();
    if (!CDspFuncSupport::setAnalogOutput(index)) {
        // The board's other code of that output.
        static const DWORD kOther[5] = {1, 0x140004, 5, 6, 7};
        g_dwAnalogout[index] = kOther[index];
        ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(index)) << index;
    }
    ASSERT_EQ(CDspFuncSupport::getAnalogOutputIndex(), index);
    SetSwitches(Switches());
}

void MainSettingTest::TearDown() {
    counter_.reset();
    control_.reset();
    page_ = nullptr;
    EffectPageTest::TearDown();
}

CWndMainSetting *MainSettingTest::Open() {
    page_ = dynamic_cast<CWndMainSetting *>(OpenTab(kTabMain));
    // A listener registers itself.
    if (page_) counter_ = std::make_unique<DspSettingCount>();
    return page_;
}

void MainSettingTest::Select(int id) {
    CWndListDspFunctions *list = List();
    ASSERT_NE(list, nullptr);
    const int index = list->FindRow(id);
    ASSERT_GE(index, 0) << "no row " << id;
    if (!list->GetRow(index)->IsSelected()) {
        const RECT r = list->GetRow(index)->GetTitleRect();
        user::Click(list->GetSafeHwnd(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Run();
    }
    ASSERT_EQ(list->GetCurFuncId(), id);
}

void MainSettingTest::Toggle(int id) {
    CWndListDspFunctions *list = List();
    ASSERT_NE(list, nullptr);
    const int index = list->FindRow(id);
    ASSERT_GE(index, 0) << "no row " << id;
    const RECT r = list->GetRow(index)->GetCheckRect();
    user::Click(list->GetSafeHwnd(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Run();
}

void MainSettingTest::Command(int id) {
    ASSERT_NE(page_, nullptr);
    ::SendMessageA(page_->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(Control(id)));
    Run();
}

paneltest::DriverControl &MainSettingTest::Driver() {
    if (!control_) control_ = std::make_unique<paneltest::DriverControl>();
    return *control_;
}

bool MainSettingTest::Logged(const std::string &text) const {
    for (const std::string &line : LogLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

void StereoMusicMainSettingTest::Arrange() {
    MainSettingTest::Arrange();
    int channels = 2;
    ASSERT_TRUE(CDSPFuncSDK::s_VistaSetSpeakerChannel(TRUE, &channels));
    int music = 2;
    ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxMode(&music, TRUE));
}

}  // namespace effecttest
