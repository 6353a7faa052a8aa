// The card's recording endpoints with the microphone and the stereo mix picked out, on the
// started driver: the picks among the endpoints the driver's filters lead to and among endpoints
// of every form factor, the default recording device found and chosen, at most 30 endpoints, and
// the microphone-effect switch the wrappers hand over.
#include <gtest/gtest.h>
#include <objbase.h>
#include <vtdevice.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "card_endpoints.h"
#include "card_machine.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "mmaudio/audio_service.h"
#include "outside.h"
#include "vista_karaoake_func.h"
#include "vmix_func.h"
#include "vt_log.h"

namespace {

using paneltest::CardEndpoint;
using paneltest::CardMachineTest;
using paneltest::MachineOptions;

const int kCapture = 0;

struct Listed {
    DWORD handle;
    int formFactor;
    std::string name;
    GUID guid;
};

class KaraokeMachine : public CardMachineTest {
protected:
    virtual std::string Board() const { return "A"; }
    virtual machine::OsVersion Os() const { return machine::OsVersion::kSeven; }
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = Board();
        options.os = Os();
        return options;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        // The log's switch is read once per process, at the first line.
        EnableDriverIniLog();
        CoInitialize(NULL);
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
        outside::InstallKessoVmix(paneltest::ProgramFolder());
    }
    void TearDown() override {
        outside::ResetVtDevice();
        CoUninitialize();
        CardMachineTest::TearDown();
    }
    static CString Id() {
        CString id;
        EXPECT_TRUE(CDSPFuncSDK::GetHardwareId(&id));
        return id;
    }
    // The card's recording endpoints as the endpoint DLL lists them.
    static std::vector<Listed> Endpoints() {
        const CString id = Id();
        int count = 0;
        EXPECT_TRUE(CVMixFunc::s_VistaGetNumberAudioDevices(kCapture, &count, id));
        std::vector<Listed> list;
        for (int i = 0; i < count; ++i) {
            Listed e{};
            char name[260] = {};
            EXPECT_TRUE(CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(&e.handle, kCapture, i, id));
            EXPECT_TRUE(CVMixFunc::s_VistaQueryAudioDeviceInfo(e.handle, 1, &e.formFactor));
            EXPECT_TRUE(CVMixFunc::s_VistaQueryAudioDeviceInfo(e.handle, 18, name));
            EXPECT_TRUE(CVMixFunc::s_VistaQueryAudioDeviceInfo(e.handle, 32, &e.guid));
            e.name = name;
            list.push_back(e);
        }
        return list;
    }
    // The name of the default recording endpoint as Windows holds it ("" when none).
    static std::string DefaultName() {
        DWORD handle = 0;
        if (!CVMixFunc::s_VistaGetDefaultAudioDeviceHandle(&handle, kCapture)) return "";
        char name[260] = {};
        CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, 18, name);
        CVMixFunc::s_VistaCloseAudioDeviceHandle(&handle);
        return name;
    }
    void Add(const std::string &guid, DWORD formFactor, const char *jack) {
        paneltest::AddCardEndpoint(HardwareId(), CardEndpoint{kCapture, guid, "wi_wave", formFactor, jack, "Wave"});
    }
    static std::string Guid(int n) {
        char text[64];
        std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-0000000000%02d}", n);
        return text;
    }
};

// ---- The endpoints the driver's filters lead to, on every board ----

class KaraokeOnBoards : public KaraokeMachine, public ::testing::WithParamInterface<std::string> {
protected:
    std::string Board() const override { return GetParam(); }
};

// The store names a jack by its category, so the mix is added as Windows shows it, beside the
// analog inputs the driver's filter leads to.
TEST_P(KaraokeOnBoards, PicksAmongTheCardsEndpointsAndDefaultsFollowTheList) {
    mmaudio::RefreshEndpoints();
    paneltest::AddCardEndpoint(HardwareId(), CardEndpoint{kCapture, "{5e5e5e5e-0000-0000-0000-000000000001}",
                                                          "aa_wave", 10, "Stereo Mix", "AA_Wave"});
    const std::vector<Listed> list = Endpoints();
    ASSERT_GE(list.size(), 2u) << "the card's recording endpoints";
    int mic = -1, mix = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].formFactor == 4) mic = int(i);
        if (list[i].name == "Stereo Mix (AA_Wave)") mix = int(i);
    }
    ASSERT_GE(mix, 0);

    CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
    ASSERT_NE(karaoke, nullptr);
    EXPECT_EQ(karaoke, CVistaKaraoakeFunc::GetInstance()) << "one instance";
    if (mic < 0) {
        EXPECT_FALSE(karaoke->IsMicAvailable());
        EXPECT_FALSE(karaoke->SetMicAsDefault());
        EXPECT_FALSE(karaoke->IsMicDefault());
    } else {
        EXPECT_NE(list[size_t(mic)].name.find("Microphone"), std::string::npos) << list[size_t(mic)].name;
        EXPECT_TRUE(karaoke->IsMicAvailable());
        ASSERT_TRUE(karaoke->SetMicAsDefault());
        EXPECT_EQ(DefaultName(), list[size_t(mic)].name);
        EXPECT_TRUE(karaoke->IsMicDefault());
        int index = -1;
        ASSERT_TRUE(karaoke->GetDefaultRecordIndex(&index));
        EXPECT_EQ(index, mic);
    }
    ASSERT_TRUE(karaoke->SetStereoMixAsDefault());
    EXPECT_EQ(DefaultName(), "Stereo Mix (AA_Wave)");
    int mixIndex = -1;
    ASSERT_TRUE(karaoke->GetDefaultRecordIndex(&mixIndex));
    EXPECT_EQ(mixIndex, mix);
    EXPECT_FALSE(karaoke->IsMicDefault());
    for (size_t i = 0; i < list.size(); ++i) {
        ASSERT_TRUE(karaoke->SetDefaultRecordByIndex(int(i))) << i;
        EXPECT_EQ(DefaultName(), list[i].name);
        int index = -1;
        ASSERT_TRUE(karaoke->GetDefaultRecordIndex(&index));
        EXPECT_EQ(index, int(i));
        EXPECT_EQ(bool(karaoke->IsMicDefault()), mic >= 0 && IsEqualGUID(list[i].guid, list[size_t(mic)].guid)) << i;
    }
    EXPECT_FALSE(karaoke->SetDefaultRecordByIndex(int(list.size())));
    EXPECT_FALSE(karaoke->SetDefaultRecordByIndex(-1));
}

INSTANTIATE_TEST_SUITE_P(Boards, KaraokeOnBoards, ::testing::ValuesIn(paneltest::BoardNames()),
                         [](const auto &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// ---- Endpoints of every form factor ----

using KaraokeTest = KaraokeMachine;

TEST_F(KaraokeTest, PicksByFormFactorAndNameTheLaterMatchWinning) {
    Add(Guid(0), 4, "Microphone");
    Add(Guid(1), 2, "Stereo Mix");  // a line-level jack of that name is not the mix
    Add(Guid(2), 10, "STEREO MIX");
    Add(Guid(3), 10, "What You Hear");
    Add(Guid(4), 4, "Front Microphone");
    Add(Guid(5), 2, "Line In");
    const std::vector<Listed> list = Endpoints();
    ASSERT_EQ(list.size(), 6u);

    CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
    ASSERT_TRUE(karaoke->SetStereoMixAsDefault());
    EXPECT_EQ(DefaultName(), "STEREO MIX (Wave)");
    int index = -1;
    ASSERT_TRUE(karaoke->GetDefaultRecordIndex(&index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(karaoke->IsMicDefault());

    ASSERT_TRUE(karaoke->SetMicAsDefault());
    EXPECT_EQ(DefaultName(), "Front Microphone (Wave)") << "the second microphone";
    ASSERT_TRUE(karaoke->GetDefaultRecordIndex(&index));
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(karaoke->IsMicDefault());

    // Another device's endpoint as the default is not in the card's list.
    paneltest::AddCardEndpoint("USB\\VID_046D&PID_0A44",
                               CardEndpoint{kCapture, Guid(9), "wave", 4, "Headset Microphone", nullptr});
    DWORD other = 0;
    ASSERT_TRUE(CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(&other, kCapture, 6, ""));
    ASSERT_TRUE(CVMixFunc::s_VistaSetDefaultAudioDevice(other));
    index = 77;
    EXPECT_FALSE(karaoke->GetDefaultRecordIndex(&index));
    EXPECT_EQ(index, 77);
    EXPECT_FALSE(karaoke->IsMicDefault());
}

// The list is made once: endpoints that come later are not seen.
TEST_F(KaraokeTest, ListIsNotRefreshed) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string log = std::string(temp) + "BrentaKesso.log.txt";
    ASSERT_EQ(VtLog::GetInstance()->Open(log.c_str()), 1);

    Add(Guid(0), 2, "Line In");
    CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
    Add(Guid(1), 4, "Microphone");
    EXPECT_FALSE(karaoke->SetMicAsDefault());
    EXPECT_FALSE(karaoke->SetDefaultRecordByIndex(1));
    CVistaKaraoakeFunc::ReleaseInstance();
    karaoke = CVistaKaraoakeFunc::GetInstance();
    EXPECT_TRUE(karaoke->SetMicAsDefault());

    // The microphone is there when its level can be read; the read is logged with the level.
    EXPECT_TRUE(karaoke->IsMicAvailable());
    EXPECT_NE(ReadFile(log).find("VistaSetMasterVolumeScalar(false, Vista Mic, 1.000000)\n"), std::string::npos);
}

// The DLL reports 35; the list holds the first 30, and what lies beyond is never picked.
TEST_F(KaraokeTest, ThirtyFiveEndpointsAreCutToThirty) {
    for (int i = 0; i < 35; ++i) {
        if (i == 3 || i == 31)
            Add(Guid(i), 4, "Microphone");
        else if (i == 33)
            Add(Guid(i), 10, "Stereo Mix");
        else
            Add(Guid(i), 2, "Line In");
    }
    const std::vector<Listed> list = Endpoints();
    ASSERT_EQ(list.size(), 35u);

    CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
    EXPECT_FALSE(karaoke->SetStereoMixAsDefault()) << "the mix is the 34th";
    ASSERT_TRUE(karaoke->SetMicAsDefault());
    int index = -1;
    ASSERT_TRUE(karaoke->GetDefaultRecordIndex(&index));
    EXPECT_EQ(index, 3) << "the microphone beyond the list does not replace it";

    ASSERT_TRUE(karaoke->SetDefaultRecordByIndex(29));
    ASSERT_TRUE(karaoke->GetDefaultRecordIndex(&index));
    EXPECT_EQ(index, 29);
    EXPECT_FALSE(karaoke->SetDefaultRecordByIndex(30));
    ASSERT_TRUE(CVMixFunc::s_VistaSetDefaultAudioDevice(list[32].handle));
    index = -1;
    EXPECT_FALSE(karaoke->GetDefaultRecordIndex(&index));
    EXPECT_EQ(index, -1);
}

TEST_F(KaraokeTest, MicrophoneEffectSwitchIsHandedOverByTheWrappers) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
    EXPECT_EQ(karaoke->IsMicEchoOn(), 0);
    ASSERT_TRUE(client->VTSUP_W_SetKaraokeMicEffectState(1));
    EXPECT_EQ(karaoke->IsMicEchoOn(), 1);

    // A new list reads the driver's switch through the getter.
    CVistaKaraoakeFunc::ReleaseInstance();
    karaoke = CVistaKaraoakeFunc::GetInstance();
    EXPECT_EQ(karaoke->IsMicEchoOn(), 0);
    int on = 0;
    ASSERT_TRUE(client->VTSUP_W_GetKaraokeMicEffectState(&on));
    EXPECT_EQ(on, 1);
    EXPECT_EQ(karaoke->IsMicEchoOn(), 1);

    // Failed calls hand nothing over.
    outside::SetVtMethodFailure(IID_IVtKaraoke, 14, E_FAIL);
    EXPECT_FALSE(client->VTSUP_W_SetKaraokeMicEffectState(0));
    EXPECT_EQ(karaoke->IsMicEchoOn(), 1);
    outside::SetVtMethodFailure(IID_IVtKaraoke, 14, S_OK);
    ASSERT_TRUE(client->VTSUP_W_SetKaraokeMicEffectState(0));
    EXPECT_EQ(karaoke->IsMicEchoOn(), 0);
    outside::SetVtMethodFailure(IID_IVtKaraoke, 13, E_FAIL);
    EXPECT_FALSE(client->VTSUP_W_GetKaraokeMicEffectState(&on));
    EXPECT_EQ(karaoke->IsMicEchoOn(), 0);
    EXPECT_TRUE(karaoke->SetMicEchoOn(5));
    EXPECT_EQ(karaoke->IsMicEchoOn(), 5);
}

// ---- Before NT 6 there are no endpoints ----

class KaraokeOnXp : public KaraokeMachine {
protected:
    machine::OsVersion Os() const override { return machine::OsVersion::kXp; }
};

TEST_F(KaraokeOnXp, EveryEndpointOperationFails) {
    Add(Guid(0), 4, "Microphone");
    CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
    ASSERT_NE(karaoke, nullptr);
    EXPECT_EQ(CVMixFunc::GetLib(), nullptr);
    EXPECT_FALSE(karaoke->IsMicAvailable());
    EXPECT_FALSE(karaoke->SetMicAsDefault());
    EXPECT_FALSE(karaoke->SetStereoMixAsDefault());
    EXPECT_FALSE(karaoke->SetDefaultRecordByIndex(0));
    EXPECT_FALSE(karaoke->IsMicDefault());
    int index = 9;
    EXPECT_FALSE(karaoke->GetDefaultRecordIndex(&index));
    EXPECT_EQ(index, 9);
}

}  // namespace
