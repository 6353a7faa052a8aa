// The headphone-room and virtual-speaker set on the main settings page with the started card: the
// buttons each speaker configuration offers, their state from the driver (an illegal value shown
// as the first entry and logged), a click that reaches the driver, a click on the checked button
// that writes nothing yet broadcasts, and the picture drawn grey while the feature is off.
#include "dsp_func_sdk.h"
#include "headphone_ctrl_set.h"
#include "main_setting_fixture.h"

namespace effecttest {
namespace {

// Items 30 and 31 of the driver's control set: {enable byte, 3 bytes, word}.
struct VirtualizerRecord {
    UCHAR Enable;
    UCHAR Reserved[3];
    ULONG Word;
};

struct RoomCase {
    const char *name;
    int output;  // 0 headphones, 1 two speakers
    int on;
    int value;  // at the driver
    int checked;  // command id
    const char *logged;  // nullptr: no illegal-value line
    const char *title;
};

class HeadphoneSet : public MainSettingTest, public ::testing::WithParamInterface<RoomCase> {
protected:
    int Output() const override { return output_; }
    FunctionSwitches Switches() const override { return {0, 0, 0, output_ == 0 ? on_ : 0, output_ == 1 ? on_ : 0}; }
    void Arrange() override {
        MainSettingTest::Arrange();
        if (value_ == 0) return;
        // Straight into the driver's record: the device server refuses a value out of its range.
        const ULONG item = output_ == 0 ? ControlItem::DolbyHeadphoneProperty : ControlItem::DolbyVirtualSpeakerProperty;
        VirtualizerRecord r = Driver().Get<VirtualizerRecord>(item);
        r.Word = ULONG(value_);
        Driver().Set(item, r);
        ASSERT_EQ(Driver().Get<VirtualizerRecord>(item).Word, ULONG(value_));
    }
    int Function() const { return output_ == 0 ? kDspFuncDolbyHeadphone : kDspFuncDolbyVirtualSpeaker; }
    static int Room() { return DriverValue(&CDriverInstance2::VTSUP_W_GetDolbyHeadphoneRoomType); }
    // A point of the picture's room, left of the listener, on the desktop.
    COLORREF PictureRoom(const std::string &png) {
        page_->RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
        const user::Screenshot shot = ShownPage(png);
        const RECT r = page_->GetHeadphoneSet()->GetRect();
        return PagePixel(shot, (r.left + r.right) / 2 - 30, (r.top + r.bottom) / 2);
    }

    int output_ = 0, on_ = 1, value_ = 0;
};

class HeadphoneSetCases : public HeadphoneSet {
protected:
    void SetUp() override {
        output_ = GetParam().output;
        on_ = GetParam().on;
        value_ = GetParam().value;
        HeadphoneSet::SetUp();
    }
};

TEST_P(HeadphoneSetCases, TheSpeakersChooseTheButtonsAndTheDriverTheirState) {
    const RoomCase &c = GetParam();
    ASSERT_NE(Open(), nullptr);
    Select(Function());
    CCtrlSetDolbyRoom *set = page_->GetHeadphoneSet();
    ASSERT_TRUE(set->IsShown());
    EXPECT_EQ(set->GetKind(), c.output);
    const int rooms[] = {IDC_DH_ROOM_1, IDC_DH_ROOM_2, IDC_DH_ROOM_3};
    const int modes[] = {IDC_DVS_MODE_1, IDC_DVS_MODE_2};
    for (int id : rooms) {
        EXPECT_EQ(Visible(id), c.output == 0) << id;
        if (c.output == 0) {
            EXPECT_EQ(Enabled(id), c.on == 1) << id;
        }
        EXPECT_EQ(Checked(id), id == c.checked) << id;
    }
    for (int id : modes) {
        EXPECT_EQ(Visible(id), c.output == 1) << id;
        if (c.output == 1) {
            EXPECT_EQ(Enabled(id), c.on == 1) << id;
        }
        EXPECT_EQ(Checked(id), id == c.checked) << id;
    }
    ShownPage(std::string("headphone_set_") + c.name + ".png");
    EXPECT_EQ(std::string(set->GetTitle()), c.title);
    if (c.logged) {
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
    } else {
        EXPECT_FALSE(Logged("illeagal"));
    }
    EXPECT_EQ(c.output == 0 ? Room() : DriverValue(&CDriverInstance2::GetDolbyVirtualSpeakerMode), c.value)
        << "an illegal value is not written back";
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, HeadphoneSetCases,
    ::testing::Values(RoomCase{"Room2", 0, 1, 2, IDC_DH_ROOM_2, nullptr, "Room 2: living room"},
                      RoomCase{"Room3Off", 0, 0, 3, IDC_DH_ROOM_3, nullptr, "Dolby Headphone"},
                      RoomCase{"Room7", 0, 1, 7, IDC_DH_ROOM_1,
                               "VTSUP_W_GetDolbyHeadphoneRoomType: 7, illeagal, use default 1", "Room 1: small, well damped room"},
                      RoomCase{"Mode6", 1, 1, 6, IDC_DVS_MODE_2, nullptr, "Wide mode"},
                      RoomCase{"Mode4", 1, 1, 4, IDC_DVS_MODE_1,
                               "VTSUP_W_GetDolbyVirtualSpeakerMode: 4, illeagal, use default 5", "Reference mode"},
                      RoomCase{"Mode5Off", 1, 0, 5, IDC_DVS_MODE_1, nullptr, "Dolby Virtual Speaker"}),
    [](const ::testing::TestParamInfo<RoomCase> &info) { return std::string(info.param.name); });

TEST_F(HeadphoneSet, AClickWritesTheRoomAndTheCheckedOneWritesNothingYetBroadcasts) {
    value_ = 1;
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncDolbyHeadphone);
    ASSERT_TRUE(Checked(IDC_DH_ROOM_1));
    int broadcasts = counter_->count;
    ClickControl(IDC_DH_ROOM_3);
    EXPECT_EQ(Room(), 3);
    EXPECT_TRUE(Checked(IDC_DH_ROOM_3));
    EXPECT_FALSE(Checked(IDC_DH_ROOM_1));
    EXPECT_EQ(counter_->count, ++broadcasts);

    // Another program changes the room; the page has not re-read it, so room 3 still shows checked.
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetDolbyHeadphoneRoomType(2));
    ClickControl(IDC_DH_ROOM_3);
    EXPECT_EQ(Room(), 2) << "the checked button writes nothing";
    EXPECT_EQ(counter_->count, ++broadcasts) << "yet the page broadcasts";
}

TEST_F(HeadphoneSet, ThePictureIsGreyWhileTheVirtualiserIsOff) {
    value_ = 2;
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncDolbyHeadphone);
    const COLORREF on = PictureRoom("headphone_set_on.png");
    EXPECT_TRUE(GetRValue(on) != GetGValue(on) || GetGValue(on) != GetBValue(on)) << std::hex << on;

    on_ = 0;
    int off = 0;
    ASSERT_TRUE(CDSPFuncSDK::SetDolbyHeadphoneState(TRUE, &off));
    ::SendMessageA(page_->GetSafeHwnd(), kMsgMainPageDhStatus, 0, 0);
    Run();
    EXPECT_FALSE(Enabled(IDC_DH_ROOM_2)) << "the virtualiser's change reached the set";
    const COLORREF grey = PictureRoom("headphone_set_off.png");
    EXPECT_NEAR(GetRValue(grey), GetGValue(grey), 2) << std::hex << grey;
    EXPECT_NEAR(GetGValue(grey), GetBValue(grey), 2) << std::hex << grey;
    const double luma = 0.299 * GetRValue(on) + 0.587 * GetGValue(on) + 0.114 * GetBValue(on);
    EXPECT_NEAR(GetGValue(grey), luma, 4) << "the colour's own brightness";
    EXPECT_EQ(std::string(page_->GetHeadphoneSet()->GetTitle()), "Dolby Headphone");
}

}  // namespace
}  // namespace effecttest
