// The DSP switches remembered per output type, on the started driver: what a record reads and
// writes for each type (straight to the driver, past the list's interlocks), the lists of records
// by Windows channel setting, and the switches coming back when the user returns to an output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp_func_sdk.h"
#include "list_fixture.h"
#include "mmaudio/audio_service.h"
#include "output_dsp_status.h"

namespace listtest {
namespace {

using Posted = CListOwner::Posted;

class StatusRecords : public ListMachine {
protected:
    void SetUp() override {
        ListMachine::SetUp();
        if (HasFatalFailure()) return;
        SetOutput(0);
        SetEndpointChannels(2);
    }
};

std::vector<int> Pairs(const COutputDspStatus &s) {
    return {s.m_shifter.ok,        s.m_shifter.value,        s.m_prologicIIx.ok,        s.m_prologicIIx.value,
            s.m_dtsNeo.ok,         s.m_dtsNeo.value,         s.m_dolbyHeadphone.ok,     s.m_dolbyHeadphone.value,
            s.m_dolbyVirtualSpeaker.ok, s.m_dolbyVirtualSpeaker.value};
}

// Each record reads the shifter and the upmixers, and only its own output's virtualiser; it writes
// the upmixers and its own virtualiser back, never the shifter.
TEST_F(StatusRecords, EachTypeReadsAndWritesItsOwnSwitches) {
    const struct {
        int type;
        bool dh, dvs;  // the virtualiser the type owns
    } cases[] = {{0x100, true, false}, {0x101, false, true}, {0x102, false, false}, {0x104, false, false},
                 {0x200, false, false}, {0x201, false, false}};
    for (const auto &c : cases) {
        COutputDspStatus record(c.type);
        ASSERT_EQ(record.GetType(), c.type);
        SetSwitches({1, 1, 0, 1, 1});
        ASSERT_TRUE(record.readStatusFromDriver()) << std::hex << c.type;
        EXPECT_EQ(Pairs(record), (std::vector<int>{1, 1, 1, 1, 1, 0, c.dh, c.dh, c.dvs, c.dvs})) << std::hex << c.type;

        SetSwitches({0, 0, 1, 0, 0});
        EXPECT_TRUE(record.writeStatusIntoDriver());
        EXPECT_EQ(DriverSwitches(), (Switches{0, 1, 0, c.dh, c.dvs})) << std::hex << c.type;
        EXPECT_EQ(record.m_dolbyHeadphone.ok, c.dh);
        EXPECT_EQ(record.m_dolbyVirtualSpeaker.ok, c.dvs);
        EXPECT_TRUE(record.m_prologicIIx.ok && record.m_dtsNeo.ok);
    }

    // Past the interlocks: a record holding both upmixers on writes both.
    COutputDspStatus both(0x103);
    both.m_prologicIIx.value = both.m_dtsNeo.value = 1;
    SetSwitches({0, 0, 0, 0, 0});
    both.writeStatusIntoDriver();
    EXPECT_EQ(DriverSwitches(), (Switches{0, 1, 1, 0, 0}));
}

class StatusLog : public StatusRecords {
protected:
    StatusLog() { log_ = true; }
};

TEST_F(StatusLog, AnIllegalTypeTouchesNothingAndSaysSo) {
    for (int code : {0x20, 0x105, 0x202, 0x0FF, -1}) {
        COutputDspStatus record(code);
        EXPECT_EQ(record.GetType(), 0x20) << code;
    }
    COutputDspStatus record(0x1FF);
    record.m_prologicIIx.value = 1;
    SetSwitches({0, 0, 0, 0, 0});
    EXPECT_FALSE(record.readStatusFromDriver());
    EXPECT_FALSE(record.writeStatusIntoDriver());
    EXPECT_EQ(DriverSwitches(), (Switches{0, 0, 0, 0, 0}));
    EXPECT_EQ(Pairs(record), (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    const std::string log = Log();
    EXPECT_NE(log.find("readStatusFromDriver -- Illegal output type (20) , so return false"), std::string::npos) << log;
    EXPECT_NE(log.find("writeStatusIntoDriver -- Illegal output type (20) , so return false"), std::string::npos);
}

TEST_F(StatusRecords, AListHoldsOneRecordPerType) {
    COutputDspStatusList list;
    EXPECT_FALSE(list.ReadStatus(0x100)) << "no record yet";
    EXPECT_FALSE(list.WriteStatus(0x100));
    COutputDspStatus *first = new COutputDspStatus(0x100);
    EXPECT_TRUE(list.AddOrReplace(first));
    COutputDspStatus other(0x100);
    other.m_dtsNeo = {TRUE, 1};
    EXPECT_FALSE(list.AddOrReplace(&other)) << "the same type is copied in, not added";
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Find(0x100), first);
    EXPECT_EQ(first->m_dtsNeo.value, 1);
    EXPECT_EQ(list.Find(0x101), nullptr);

    SetSwitches({0, 0, 0, 0, 0});
    EXPECT_TRUE(list.WriteStatus(0x100));
    EXPECT_EQ(DriverSwitches().neo, 1);
    SetSwitches({0, 1, 0, 1, 0});
    EXPECT_TRUE(list.ReadStatus(0x100));
    EXPECT_EQ(Pairs(*first), (std::vector<int>{1, 0, 1, 1, 1, 0, 1, 1, 0, 0}));
}

TEST_F(StatusRecords, TheOutputTypeFollowsSpdifEncodingFirst) {
    const struct {
        int index, spdif, type;
    } cases[] = {{0, 0, 0x100}, {1, 0, 0x101}, {2, 0, 0x102}, {3, 0, 0x103}, {4, 0, 0x104},
                 {1, 16, 0x200}, {0, 32, 0x201}, {4, 256, 0x104}};
    CreatePage();
    for (const auto &c : cases) {
        SetOutput(c.index, c.spdif);
        EXPECT_EQ(page_->getCurrentOutputType(), c.type) << c.index << " " << c.spdif;
    }
    EXPECT_EQ(OutputTypeFromAnalogIndex(5), 0x20);
    EXPECT_EQ(OutputTypeFromAnalogIndex(-1), 0x20);
}

// The page's change of output, as its output controls make it: the record of the output being
// left takes the switches in force, the new output's record is written back, the rows re-read.
class RememberedSwitches : public StatusRecords {
protected:
    void ChangeOutput(int index) {
        COutputDspStatusList *list = page_->GetStatusList();
        ASSERT_NE(list, nullptr);
        list->ReadStatus(page_->getCurrentOutputType());
        ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(index));
        if (list->WriteStatus(OutputTypeFromAnalogIndex(index))) page_->RefreshRowsAndNotify();
        page_->RebuildRows();
        Settle();
    }
};

TEST_F(RememberedSwitches, EachOutputGetsItsSwitchesBack) {
    SetSwitches({0, 0, 0, 0, 0});
    CreatePage();
    ClickCheck(kDspFuncDolbyHeadphone);
    ClickCheck(kDspFuncShifter);
    ASSERT_EQ(DriverSwitches(), (Switches{1, 0, 0, 1, 0}));

    ChangeOutput(1);
    EXPECT_EQ(DriverSwitches().dh, 0) << "no headphone virtualiser on two speakers";
    ClickCheck(kDspFuncDolbyVirtualSpeaker);
    ASSERT_EQ(DriverSwitches().dvs, 1);
    int off = 0;
    ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &off));

    owner_.refreshes.clear();
    ChangeOutput(0);
    const Switches back = DriverSwitches();
    EXPECT_EQ(back.dh, 1) << "the headphone record brought the virtualiser back";
    EXPECT_EQ(back.dvs, 0) << "the virtual speaker has no place on headphones";
    EXPECT_EQ(back.shifter, 0) << "the shifter is remembered, never restored";
    EXPECT_TRUE(page_->GetRow(page_->FindRow(kDspFuncDolbyHeadphone))->IsChecked());
    ASSERT_FALSE(owner_.refreshes.empty());
    EXPECT_EQ(owner_.refreshes.front().kind, WPARAM(201)) << "the rows' state changed";

    ChangeOutput(1);
    EXPECT_EQ(DriverSwitches().dvs, 1) << "the two-speaker record brought the virtual speaker back";
    EXPECT_EQ(DriverSwitches().dh, 0);
    EXPECT_TRUE(page_->GetRow(page_->FindRow(kDspFuncDolbyVirtualSpeaker))->IsChecked());
}

// Records are kept per Windows channel setting: four lists from Vista on, one before.
TEST_F(RememberedSwitches, EachChannelSettingHasItsOwnRecords) {
    SetSwitches({0, 0, 0, 0, 0});
    CreatePage();
    COutputDspStatusList *two = page_->GetStatusList();
    ClickCheck(kDspFuncDolbyHeadphone);
    two->ReadStatus(0x100);

    SetEndpointChannels(6);
    COutputDspStatusList *six = page_->GetStatusList();
    ASSERT_NE(six, nullptr);
    EXPECT_NE(six, two);
    EXPECT_EQ(six->Find(0x100)->m_dolbyHeadphone.value, 0) << "as the switches were at the page's creation";
    six->WriteStatus(0x100);
    EXPECT_EQ(DriverSwitches().dh, 0);

    SetEndpointChannels(2);
    EXPECT_EQ(page_->GetStatusList(), two);
    two->WriteStatus(0x100);
    EXPECT_EQ(DriverSwitches().dh, 1);

    std::vector<COutputDspStatusList *> lists;
    for (int channels : {2, 4, 6, 8}) {
        SetEndpointChannels(channels);
        lists.push_back(page_->GetStatusList());
        EXPECT_EQ(lists.back()->GetCount(), 7) << channels;
    }
    for (size_t i = 0; i < lists.size(); ++i)
        for (size_t j = i + 1; j < lists.size(); ++j) EXPECT_NE(lists[i], lists[j]);
}

// A channel count outside {2, 4, 6, 8}: the list in use stays; before any, the first one.
TEST_F(RememberedSwitches, AnEndpointOfThreeChannelsKeepsTheListInUse) {
    SetEndpointChannels(6);
    // The audio service's record of the endpoint, as a three-channel configuration leaves it.
    HKEY render = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, mmaudio::kRenderEndpoints, 0, KEY_READ, &render), ERROR_SUCCESS);
    int changed = 0;
    char name[256];
    for (DWORD i = 0; RegEnumKeyA(render, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
        HKEY endpoint = NULL;
        if (RegOpenKeyExA(render, name, 0, KEY_READ | KEY_SET_VALUE, &endpoint) != ERROR_SUCCESS) continue;
        DWORD channels = 0, size = sizeof channels;
        if (RegQueryValueExA(endpoint, "SpeakerChannels", NULL, NULL, reinterpret_cast<BYTE *>(&channels), &size) ==
                ERROR_SUCCESS &&
            channels == 6) {
            const DWORD three = 3;
            RegSetValueExA(endpoint, "SpeakerChannels", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&three), sizeof three);
            ++changed;
        }
        RegCloseKey(endpoint);
    }
    RegCloseKey(render);
    ASSERT_EQ(changed, 1);
    ASSERT_EQ(CDSPFuncSDK::GetSpeakerChannelIndex(), -1);

    CreatePage();
    COutputDspStatusList *first = page_->GetStatusList();
    ASSERT_NE(first, nullptr) << "no list was in use: the first one";
    EXPECT_EQ(first->GetCount(), 7);
    SetEndpointChannels(2);
    EXPECT_EQ(page_->GetStatusList(), first) << "the first list is the two-channel one";
    SetEndpointChannels(8);
    COutputDspStatusList *eight = page_->GetStatusList();
    EXPECT_NE(eight, first);
}

class RememberedBeforeVista : public RememberedSwitches {
protected:
    RememberedBeforeVista() { os_ = machine::OsVersion::kXp; }
    void SetUp() override {
        ListMachine::SetUp();
        if (HasFatalFailure()) return;
        SetOutput(0);
    }
};

TEST_F(RememberedBeforeVista, OneListServesEverySetting) {
    SetSwitches({0, 0, 0, 1, 0});
    CreatePage();
    COutputDspStatusList *list = page_->GetStatusList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 7);
    EXPECT_EQ(list->Find(0x100)->m_dolbyHeadphone.value, 1);
    EXPECT_EQ(page_->GetStatusList(), list);

    ChangeOutput(1);
    EXPECT_EQ(DriverSwitches().dh, 0);
    ChangeOutput(0);
    EXPECT_EQ(DriverSwitches().dh, 1);
}

}  // namespace
}  // namespace listtest
