// The whole DSP state between the started driver, a record and a parameter file: the order the
// device server is called in (its record of calls), what the driver then holds, what the card
// plays, the files left on the machine, and the board controller's firmware version.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "card_machine.h"
#include "device_parameters.h"
#include "driver_instance2.h"
#include "machine/card/card.h"
#include "machine/card/chips/board_controller.h"
#include "machine/card/controller.h"
#include "outside.h"
#include "platform_probes.h"
#include "settings_file.h"
#include "tone_listener.h"
#include "vt_log.h"
#include "win32/user_mode.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::Heard;
using paneltest::MachineOptions;
using paneltest::Ratio;
using paneltest::ToneListener;

// A server method by interface and place, with a name for the messages.
struct Call {
    const GUID *iid;
    int slot;
    const char *name;
};

const Call kKnown[] = {
    {&IID_IVtSpeaker, 3, "GetSpeakerConfig"},       {&IID_IVtSpeaker, 4, "SetSpeakerConfig"},
    {&IID_IVtSpeaker, 5, "GetSpeakerLoudness"},     {&IID_IVtSpeaker, 6, "SetSpeakerLoudness"},
    {&IID_IVtSpdif, 7, "GetSpdifStatus"},           {&IID_IVtSpdif, 8, "SetSpdifStatus"},
    {&IID_IVtShifter, 3, "GetShifterEnable"},       {&IID_IVtShifter, 4, "SetShifterEnable"},
    {&IID_IVtShifter, 5, "GetSpeakerPosition"},     {&IID_IVtShifter, 6, "SetSpeakerPosition"},
    {&IID_IVtShifter, 7, "GetListenerPosition"},    {&IID_IVtShifter, 8, "SetListenerPosition"},
    {&IID_IVtEnvironment, 3, "GetEnvEnable"},       {&IID_IVtEnvironment, 4, "SetEnvEnable"},
    {&IID_IVtEnvironment, 5, "GetEnvMode"},         {&IID_IVtEnvironment, 6, "SetEnvMode"},
    {&IID_IVtEnvironment, 7, "GetEnvSize"},         {&IID_IVtEnvironment, 8, "SetEnvSize"},
    {&IID_IVtEqualizer, 3, "GetEqEnable"},          {&IID_IVtEqualizer, 4, "SetEqEnable"},
    {&IID_IVtEqualizer, 5, "GetEqMode"},            {&IID_IVtEqualizer, 6, "SetEqMode"},
    {&IID_IVtEqualizer, 7, "GetEqBands"},           {&IID_IVtEqualizer, 8, "SetEqBands"},
    {&IID_IVtKaraoke, 3, "GetKaraokeEnable"},       {&IID_IVtKaraoke, 4, "SetKaraokeEnable"},
    {&IID_IVtKaraoke, 13, "GetMicEffectState"},     {&IID_IVtKaraoke, 14, "SetMicEffectState"},
    {&IID_IVtKaraoke, 15, "GetMicEffectType"},      {&IID_IVtKaraoke, 16, "SetMicEffectType"},
    {&IID_IVtKaraoke, 17, "GetMicEchoLevel"},       {&IID_IVtKaraoke, 18, "SetMicEchoLevel"},
    {&IID_IVtKaraoke, 19, "GetZindelMode"},         {&IID_IVtKaraoke, 20, "SetZindelMode"},
    {&IID_IVtDolbyHeadphone, 3, "GetDhEnable"},     {&IID_IVtDolbyHeadphone, 4, "SetDhEnable"},
    {&IID_IVtDolbyHeadphone, 5, "GetDhRoom"},       {&IID_IVtDolbyHeadphone, 6, "SetDhRoom"},
    {&IID_IVtEffectUnitA, 3, "GetUnitAEnable"},     {&IID_IVtEffectUnitA, 4, "SetUnitAEnable"},
    {&IID_IVtEffectUnitA, 5, "GetUnitAMode"},       {&IID_IVtEffectUnitA, 6, "SetUnitAMode"},
    {&IID_IVtDTSNeo, 3, "GetNeoEnable"},            {&IID_IVtDTSNeo, 4, "SetNeoEnable"},
    {&IID_IVtDTSNeo, 5, "GetNeoMode"},              {&IID_IVtDTSNeo, 6, "SetNeoMode"},
    {&IID_IVtDTSNeo, 7, "GetNeoCenterGain"},        {&IID_IVtDTSNeo, 8, "SetNeoCenterGain"},
    {&IID_IVtDTSNeo, 9, "GetNeoDimension"},         {&IID_IVtDTSNeo, 10, "SetNeoDimension"},
    {&IID_IVtProLogicIIx, 3, "GetPlEnable"},        {&IID_IVtProLogicIIx, 4, "SetPlEnable"},
    {&IID_IVtProLogicIIx, 5, "GetPlMode"},          {&IID_IVtProLogicIIx, 6, "SetPlMode"},
    {&IID_IVtProLogicIIx, 7, "GetPlDimension"},     {&IID_IVtProLogicIIx, 8, "SetPlDimension"},
    {&IID_IVtProLogicIIx, 9, "GetPlWidth"},         {&IID_IVtProLogicIIx, 10, "SetPlWidth"},
    {&IID_IVtProLogicIIx, 11, "GetPlPanorama"},     {&IID_IVtProLogicIIx, 12, "SetPlPanorama"},
    {&IID_IVtDolbyVirtualSpeaker, 3, "GetDvsEnable"}, {&IID_IVtDolbyVirtualSpeaker, 4, "SetDvsEnable"},
    {&IID_IVtDolbyVirtualSpeaker, 5, "GetDvsMode"}, {&IID_IVtDolbyVirtualSpeaker, 6, "SetDvsMode"},
    {&IID_IVtEffectUnitB, 3, "GetUnitBEnable"},     {&IID_IVtEffectUnitB, 4, "SetUnitBEnable"},
    {&IID_IVtEffectUnitB, 5, "GetUnitBMode"},       {&IID_IVtEffectUnitB, 6, "SetUnitBMode"},
    {&IID_IVtDurmond, 3, "GetBassEnable"},          {&IID_IVtDurmond, 4, "SetBassEnable"},
    {&IID_IVtDeviceInstance, 8, "GetHardwareInstanceId"},
};

// The endpoint karaoke helper, which the microphone-effect switch reaches, asks for the card's id
// when it is made, on its first use in the process.
const char kKaraokeHelperMade[] = "GetHardwareInstanceId";

// The server's record of calls, by name ("?" for a method this table does not list).
std::vector<std::string> RecordedCalls() {
    std::vector<std::string> names;
    for (const outside::VtCall &c : outside::VtCalls()) {
        char unknown[32];
        std::snprintf(unknown, sizeof unknown, "?%08lX:%d", static_cast<unsigned long>(c.iid.Data1), c.slot);
        const char *name = unknown;
        for (const Call &k : kKnown)
            if (IsEqualGUID(*k.iid, c.iid) && k.slot == c.slot) name = k.name;
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> Repeat(const char *name, int times) { return std::vector<std::string>(size_t(times), name); }

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A record every field of which the driver takes, and that differs from the driver's start-up
// state in each.
void FillAccepted(CDeviceParameters &p) {
    p.m_nSpkData = 6;
    p.m_nSpdifStatus = 16;
    p.m_shift_bEnableState = 1;
    p.m_fListener[0] = 0.25f, p.m_fListener[1] = 0.0f, p.m_fListener[2] = -0.5f;
    for (int i = 0; i < 8; ++i) {
        p.m_fSpeakerPos[i][0] = 0.1f * float(i + 1);
        p.m_fSpeakerPos[i][1] = 0.7f;  // the height goes to 0.05
        p.m_fSpeakerPos[i][2] = -0.1f * float(i + 1);
    }
    p.m_env_bEnable = 1, p.m_env_nMode = 9, p.m_env_iSize = 2;
    p.m_eq_bEnable = 1, p.m_eq_nPreset = 4;
    for (int i = 0; i < 10; ++i) p.m_eq_nBands[i] = (i % 3 - 1) * 3 * 65536;
    p.m_karaoke_bEnable = 1;
    p.m_mic_bEnable = 1, p.m_mic_nType = 1, p.m_mic_nEchoLevel = -6, p.m_mic_nVoice = 3;
    p.m_dh_bEnable = 1, p.m_dh_RoomType = 2;
    p.m_unitA_bEnable = 1, p.m_unitA_nMode = 2;
    p.m_dts_bEnable = 1, p.m_dts_nMode = 2, p.m_dts_fCenterGain = 0.25f, p.m_dts_nDimension = 4;
    p.m_prologic_bEnable = 1, p.m_prologic_dwMode = 2, p.m_prologic_dwWidth = 5;
    p.m_prologic_dwDimension = 6, p.m_prologic_dwPanorama = 1;
    p.m_virtualspeaker_bEnable = 1, p.m_virtualspeaker_dwMode = 6;
    p.m_unitB_bEnable = 1, p.m_unitB_nMode = 1;
    p.m_bass_bEnable = 1;
    for (int i = 0; i < 8; ++i) p.m_nSpkLevel[i] = -10 - i;
}

// The fields the driver holds after applying, as read back.
void ExpectAppliedFields(const CDeviceParameters &read, const CDeviceParameters &applied) {
    EXPECT_EQ(read.m_shift_bEnableState, applied.m_shift_bEnableState);
    EXPECT_EQ(0, std::memcmp(read.m_fListener, applied.m_fListener, sizeof read.m_fListener)) << "listener";
    if (applied.m_shift_bEnableState) {
        EXPECT_EQ(0, std::memcmp(read.m_fSpeakerPos, applied.m_fSpeakerPos, sizeof read.m_fSpeakerPos)) << "speakers";
    }
    EXPECT_EQ(read.m_env_bEnable, applied.m_env_bEnable);
    EXPECT_EQ(read.m_env_nMode, applied.m_env_nMode);
    EXPECT_EQ(read.m_env_iSize, applied.m_env_iSize);
    EXPECT_EQ(read.m_eq_bEnable, applied.m_eq_bEnable);
    EXPECT_EQ(read.m_eq_nPreset, applied.m_eq_nPreset);
    EXPECT_EQ(0, std::memcmp(read.m_eq_nBands, applied.m_eq_nBands, sizeof read.m_eq_nBands)) << "bands";
    EXPECT_EQ(read.m_karaoke_bEnable, applied.m_karaoke_bEnable);
    EXPECT_EQ(read.m_mic_bEnable, applied.m_mic_bEnable);
    EXPECT_EQ(read.m_mic_nType, applied.m_mic_nType);
    EXPECT_EQ(read.m_mic_nEchoLevel, applied.m_mic_nEchoLevel);
    EXPECT_EQ(read.m_mic_nVoice, applied.m_mic_nVoice);
    EXPECT_EQ(read.m_dh_bEnable, applied.m_dh_bEnable);
    EXPECT_EQ(read.m_dh_RoomType, applied.m_dh_RoomType);
    EXPECT_EQ(read.m_unitA_bEnable, applied.m_unitA_bEnable);
    EXPECT_EQ(read.m_unitA_nMode, applied.m_unitA_nMode);
    EXPECT_EQ(read.m_dts_bEnable, applied.m_dts_bEnable);
    EXPECT_EQ(read.m_dts_nMode, applied.m_dts_nMode);
    EXPECT_FLOAT_EQ(read.m_dts_fCenterGain, applied.m_dts_fCenterGain);
    EXPECT_EQ(read.m_dts_nDimension, applied.m_dts_nDimension);
    EXPECT_EQ(read.m_prologic_bEnable, applied.m_prologic_bEnable);
    EXPECT_EQ(read.m_prologic_dwMode, applied.m_prologic_dwMode);
    EXPECT_EQ(read.m_prologic_dwWidth, applied.m_prologic_dwWidth);
    EXPECT_EQ(read.m_prologic_dwDimension, applied.m_prologic_dwDimension);
    EXPECT_EQ(read.m_prologic_dwPanorama, applied.m_prologic_dwPanorama);
    EXPECT_EQ(read.m_virtualspeaker_bEnable, applied.m_virtualspeaker_bEnable);
    EXPECT_EQ(read.m_virtualspeaker_dwMode, applied.m_virtualspeaker_dwMode);
    EXPECT_EQ(read.m_unitB_bEnable, applied.m_unitB_bEnable);
    EXPECT_EQ(read.m_unitB_nMode, applied.m_unitB_nMode);
}

class ParamsTransferTest : public CardMachineTest {
protected:
    void SetUp() override {
        CardMachineTest::SetUp();
        CoInitialize(NULL);
        ASSERT_NE(Client()->CheckConnection(), nullptr);
    }
    void TearDown() override {
        CDriverInstance2::Release();
        SetSettingsFile(NULL);
        CoUninitialize();
        CardMachineTest::TearDown();
    }
    static CDriverInstance2 *Client() { return CDriverInstance2::GetInstance(); }
    // What the driver holds now, in a record of its own.
    static std::unique_ptr<CDeviceParameters> Read() {
        auto p = std::make_unique<CDeviceParameters>();
        Client()->ReadParams(p.get());
        return p;
    }
};

TEST_F(ParamsTransferTest, ReadingAsksTheServerInItsOrderAndTouchesNoOtherField) {
    CDeviceParameters p;
    p.m_karaoke_nReserved[2] = 11;
    p.m_nReservedWord = 12;
    p.m_strText2 = "kept";
    outside::StartVtCallRecord();
    Client()->ReadParams(&p);
    const std::vector<std::string> expected = Join({
        {"GetSpeakerConfig", "GetSpdifStatus", "GetShifterEnable", "GetListenerPosition"},
        Repeat("GetSpeakerPosition", 8),
        {"GetEnvEnable", "GetEnvMode", "GetEnvSize", "GetEqEnable", "GetEqMode", "GetEqBands"},
        {"GetKaraokeEnable", "GetMicEffectState", kKaraokeHelperMade, "GetMicEffectType", "GetMicEchoLevel",
         "GetZindelMode"},
        {"GetDhEnable", "GetDhRoom", "GetUnitAEnable", "GetUnitAMode", "GetNeoEnable", "GetNeoMode",
         "GetNeoCenterGain", "GetNeoDimension", "GetPlEnable", "GetPlMode", "GetPlDimension", "GetPlWidth",
         "GetPlPanorama", "GetDvsEnable", "GetDvsMode", "GetUnitBEnable", "GetUnitBMode", "GetBassEnable"},
        Repeat("GetSpeakerLoudness", 8),
    });
    EXPECT_EQ(RecordedCalls(), expected);
    EXPECT_EQ(p.m_karaoke_nReserved[2], 11);
    EXPECT_EQ(p.m_nReservedWord, 12);
    EXPECT_EQ(std::string(p.m_strText2), "kept");

    // Without a connection the record stays as it was.
    CDriverInstance2::Release();
    CDeviceParameters q;
    FillAccepted(q);
    outside::StartVtCallRecord();
    CDriverInstance2::GetInstance()->ReadParams(&q);
    EXPECT_TRUE(outside::VtCalls().empty());
    EXPECT_EQ(q.m_nSpkData, 6);
    EXPECT_EQ(q.m_env_nMode, 9);
    EXPECT_EQ(q.m_nSpkLevel[7], -17);
}

TEST_F(ParamsTransferTest, ApplyingWritesTheEffectSettingsInOrderAndTheDriverHoldsThem) {
    const auto before = Read();
    CDeviceParameters record;
    FillAccepted(record);
    outside::StartVtCallRecord();
    Client()->ApplyParams(&record);
    const std::vector<std::string> expected = Join({
        {"SetShifterEnable", "SetListenerPosition", "SetShifterEnable"},
        Repeat("SetSpeakerPosition", 8),
        {"SetEnvEnable", "SetEnvMode", "SetEnvSize", "SetEqEnable", "SetEqMode", "SetEqBands"},
        {"SetMicEffectState", "SetMicEffectType", "SetMicEchoLevel", "SetZindelMode", "SetKaraokeEnable"},
        {"SetDhEnable", "SetDhRoom", "SetUnitAEnable", "SetUnitAMode", "SetNeoEnable", "SetNeoMode",
         "SetNeoCenterGain", "SetNeoDimension", "SetPlEnable", "SetPlMode", "SetPlDimension", "SetPlWidth",
         "SetPlPanorama", "SetDvsEnable", "SetDvsMode", "SetUnitBEnable", "SetUnitBMode"},
    });
    EXPECT_EQ(RecordedCalls(), expected);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(record.m_fSpeakerPos[i][1], 0.05f) << "the record's height, speaker " << i;

    const auto after = Read();
    ExpectAppliedFields(*after, record);
    EXPECT_EQ(after->m_fSpeakerPos[3][1], 0.05f) << "the driver's height";
    // The output configuration is not a parameter file's to change.
    EXPECT_EQ(after->m_nSpkData, before->m_nSpkData);
    EXPECT_EQ(after->m_nSpdifStatus, before->m_nSpdifStatus);
    EXPECT_EQ(after->m_bass_bEnable, before->m_bass_bEnable);
    EXPECT_EQ(0, std::memcmp(after->m_nSpkLevel, before->m_nSpkLevel, sizeof after->m_nSpkLevel));
}

TEST_F(ParamsTransferTest, WithTheShifterOffNoSpeakerPositionIsSentAndARefusedFieldDoesNotStopTheRest) {
    CDeviceParameters record;
    FillAccepted(record);
    record.m_shift_bEnableState = 0;
    record.m_env_nMode = 99;       // refused by the driver
    record.m_dh_RoomType = 7;      // refused
    record.m_prologic_dwMode = 1;  // refused
    outside::StartVtCallRecord();
    Client()->ApplyParams(&record);
    const std::vector<std::string> calls = RecordedCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetSpeakerPosition"), 0);
    EXPECT_EQ(record.m_fSpeakerPos[0][1], 0.7f) << "the record's heights untouched";
    EXPECT_EQ(calls.size(), 3u + 6 + 1 + 5 + 17) << "every other call made";

    const auto after = Read();
    EXPECT_NE(after->m_env_nMode, 99);
    EXPECT_EQ(after->m_env_iSize, 2) << "written after the refused room";
    EXPECT_NE(after->m_dh_RoomType, 7);
    EXPECT_EQ(after->m_unitA_nMode, 2);
    EXPECT_EQ(after->m_prologic_dwWidth, 5);
    EXPECT_EQ(after->m_unitB_nMode, 1);
}

// ---- What the card plays ----

class AppliedRecordIsHeard : public ParamsTransferTest {
protected:
    // On NT 6 the digital device comes first: the tone goes to the analog one by name.
    Heard Listen() {
        return ToneListener::Listen(CardController(), [this](DWORD ms) { RunFor(ms); }, ToneListener::AnalogDevice());
    }
};

TEST_F(AppliedRecordIsHeard, TheEqualiserOfTheRecordShapesTheToneAndItsLevelsDoNot) {
    // Records with everything off but the equaliser; their refused zero modes are skipped.
    CDeviceParameters flat;
    flat.m_eq_bEnable = 1;
    Client()->ApplyParams(&flat);
    const Heard before = Listen();

    CDeviceParameters boosted;
    boosted.m_eq_bEnable = 1;
    boosted.m_eq_nBands[5] = 12 * 65536;  // +12 dB at 1 kHz
    for (int &level : boosted.m_nSpkLevel) level = -40;
    Client()->ApplyParams(&boosted);
    const Heard after = Listen();

    ASSERT_GT(before.Level(0), ToneListener::kToneLevel / 4) << "the tone is heard";
    for (unsigned channel : {0u, 1u}) {
        EXPECT_GT(Ratio(after, before, channel), paneltest::DbToRatio(6)) << channel;
        EXPECT_LT(Ratio(after, before, channel), paneltest::DbToRatio(12)) << channel;
    }
}

// ---- Files ----

class ParamsFileTest : public ParamsTransferTest {
protected:
    static constexpr const char *kFolder = "C:\\Users\\Public\\Vantrel";
    static constexpr const char *kFile = "C:\\Users\\Public\\Vantrel\\PARAMS_ORLANT.DAT";

    void SetUp() override {
        ParamsTransferTest::SetUp();
        CreateDirectoryA("C:\\Users\\Public", NULL);
        CreateDirectoryA(kFolder, NULL);
    }
    // The driver in a state of its own: the equaliser preset and room tell the states apart.
    void SetState(int preset, int room) {
        ASSERT_TRUE(Client()->VTSUP_W_SetEqMode(preset));
        ASSERT_TRUE(Client()->VTSUP_W_SetEnvironmentMode(room));
    }
    void ExpectState(int preset, int room, const char *what) {
        const auto now = Read();
        EXPECT_EQ(now->m_eq_nPreset, preset) << what;
        EXPECT_EQ(now->m_env_nMode, room) << what;
    }
    std::vector<std::string> Folder() const { return FolderEntries(kFolder); }
};

TEST_F(ParamsFileTest, ASavedFileHoldsTheDriverAndLoadingItRestoresTheEffects) {
    SetState(4, 9);
    ASSERT_TRUE(Client()->SaveParamsFile(kFile));
    EXPECT_EQ(Folder(), std::vector<std::string>{"PARAMS_ORLANT.DAT"}) << "no file left beside it";
    const std::string bytes = ReadFile(kFile);
    EXPECT_EQ(bytes.size(), 4u + 1 + 99 * 4 + 1) << "the record with two empty texts";
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x0F\0\0\0\0", 5)) << "version 15, empty device id";

    SetState(1, 3);
    outside::StartVtCallRecord();
    EXPECT_TRUE(Client()->LoadParamsFile(kFile));
    EXPECT_FALSE(outside::VtCalls().empty());
    ExpectState(4, 9, "loaded");

    // An absent file is silent and applies nothing.
    outside::StartVtCallRecord();
    EXPECT_TRUE(Client()->LoadParamsFile("C:\\Users\\Public\\Vantrel\\none.dat"));
    EXPECT_TRUE(outside::VtCalls().empty());
}

TEST_F(ParamsFileTest, AShortOrDamagedFileAppliesNothingAndIsReported) {
    SetState(4, 9);
    ASSERT_TRUE(Client()->SaveParamsFile(kFile));
    const std::string whole = ReadFile(kFile);
    SetState(1, 3);
    const std::string damaged[] = {
        whole.substr(0, whole.size() - 1),
        whole.substr(0, 40),
        std::string(),
        std::string("\x0F\0\0\0\xFF\xFF\xFF", 7),  // a text longer than the file
    };
    EnableDriverIniLog();
    ResetPlatformProbesForNewProcess();  // the switch is read once per process
    const std::string log = std::string(kFolder) + "\\load.log.txt";
    ASSERT_EQ(VtLog::GetInstance()->Open(log.c_str()), 1);
    for (const std::string &bytes : damaged) {
        WriteFile(kFile, bytes);
        outside::StartVtCallRecord();
        EXPECT_FALSE(Client()->LoadParamsFile(kFile)) << bytes.size() << " bytes";
        EXPECT_TRUE(outside::VtCalls().empty()) << bytes.size() << " bytes: nothing reaches the driver";
    }
    ExpectState(1, 3, "unchanged");
    const std::string text = ReadFile(log);
    const std::string line = std::string("LoadParamsFile: damaged parameter file (") + kFile + "), nothing applied\n";
    size_t reports = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++reports;
    EXPECT_EQ(reports, std::size(damaged)) << text;
}

TEST_F(ParamsFileTest, AFailedWriteLeavesTheFileAsItWas) {
    SetState(4, 9);
    ASSERT_TRUE(Client()->SaveParamsFile(kFile));
    const std::string first = ReadFile(kFile);

    SetState(1, 3);
    win32::SetDiskFull(true);
    EXPECT_FALSE(Client()->SaveParamsFile(kFile));
    EXPECT_EQ(ReadFile(kFile), first) << "the saved settings survive";
    EXPECT_EQ(Folder(), std::vector<std::string>{"PARAMS_ORLANT.DAT"}) << "no half-written file left";

    win32::SetDiskFull(false);
    ASSERT_TRUE(Client()->SaveParamsFile(kFile));
    EXPECT_NE(ReadFile(kFile), first) << "replaced once the write succeeds";
    SetState(6, 12);
    EXPECT_TRUE(Client()->LoadParamsFile(kFile));
    ExpectState(1, 3, "the second save");

    EXPECT_FALSE(Client()->SaveParamsFile("C:\\Users\\Public\\NoSuchFolder\\p.dat")) << "silent, nothing made";
}

TEST_F(ParamsFileTest, TheSnapshotIsWrittenOnceAndRestored) {
    SetSettingsFile("C:\\Users\\Public\\Vantrel\\Tonvale.dll");
    const std::string snapshot = "C:\\Users\\Public\\Vantrel\\vtui_dev_cur_params.dat";
    EXPECT_EQ(std::string(Client()->GetCurrentParamsSnapshotPath()), snapshot);
    SetState(4, 9);
    Client()->SaveCurrentParamsSnapshot();
    ASSERT_TRUE(FileExists(snapshot));
    const std::string first = ReadFile(snapshot);

    SetState(1, 3);
    Client()->SaveCurrentParamsSnapshot();
    EXPECT_EQ(ReadFile(snapshot), first) << "an existing snapshot is kept";
    Client()->RestoreCurrentParamsSnapshot();
    ExpectState(4, 9, "restored");

    // Not connected: nothing is written or asked.
    CDriverInstance2::Release();
    DeleteFileA(snapshot.c_str());
    outside::StartVtCallRecord();
    CDriverInstance2::GetInstance()->SaveCurrentParamsSnapshot();
    CDriverInstance2::GetInstance()->RestoreCurrentParamsSnapshot();
    EXPECT_FALSE(FileExists(snapshot));
    EXPECT_TRUE(outside::VtCalls().empty());
}

// ---- The board controller's firmware version ----

struct UartCase {
    const char *name;
    const char *board;
    std::vector<uint8_t> reply;  // empty: the controller's own answer
    const char *version;         // the text after the call; null: a part of the reply
};

std::vector<uint8_t> Text(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> LongReply(size_t n) {
    std::vector<uint8_t> reply(n - 2, 'x');
    reply.push_back('O');
    reply.push_back('K');
    return reply;
}

const UartCase kUartCases[] = {
    {"TwelveBytesOnD", "D", {}, "V1.05.0217"},
    {"TwelveBytesOnI", "I", Text("R2.00.0001OK"), "R2.00.0001"},
    {"ZeroBytesDropOut", "D", Text(std::string("V1\0.0\0" "5OK", 9)), "V1.05"},
    {"TwoBytesGiveAnEmptyText", "I", Text("OK"), ""},
    // Longer than the port's queue and the message the driver collects: what arrives is a part of
    // the reply, never more than the driver's 30 bytes.
    {"ThreeHundredBytes", "D", LongReply(300), nullptr},
    {"NoBoardController", "A", {}, "(before)"},
};

class UartVersion : public ParamsTransferTest, public ::testing::WithParamInterface<UartCase> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = GetParam().board;
        return options;
    }
};

TEST_P(UartVersion, TheQueryReachesTheBoardControllerAndItsReplyBecomesTheText) {
    machine::card::chips::BoardController *controller = Card().links().Controller();
    if (controller && !GetParam().reply.empty())
        controller->SetReply(machine::card::chips::kOpVersion, GetParam().reply);
    CString version = "(before)";
    const uint64_t start = NowMs();
    EXPECT_TRUE(Client()->GetUartVersion(&version));
    EXPECT_GE(NowMs() - start, 200u) << "the reply is waited for";
    if (GetParam().version) {
        EXPECT_EQ(std::string(version), GetParam().version);
    } else {
        const std::string text(version);
        EXPECT_LE(text.size(), 28u) << text;
        EXPECT_EQ(text.find_first_not_of('x'), std::string::npos) << text;
    }
    if (controller) {
        const std::vector<uint8_t> query = {0xFB, 0xEF, 0x21, 0x00, 0x0B};
        const auto &received = controller->Received();
        ASSERT_GE(received.size(), query.size());
        EXPECT_TRUE(std::equal(query.begin(), query.end(), received.end() - 5)) << "the framed query, as it is";
        EXPECT_EQ(controller->BadFrames(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, UartVersion, ::testing::ValuesIn(kUartCases),
                         [](const ::testing::TestParamInfo<UartCase> &info) { return std::string(info.param.name); });

class UartVersionOnD : public ParamsTransferTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = "D";
        return options;
    }
};

TEST_F(UartVersionOnD, AServerReportingMoreThanTheBufferIsReadOnlyAsFarAsTheBuffer) {
    outside::SetVtUartReportedLength(300);
    CString version;
    EXPECT_TRUE(Client()->GetUartVersion(&version));
    // 256 bytes taken, the last two (zeros here) dropped: the reply is whole, its "OK" included.
    EXPECT_EQ(std::string(version), "V1.05.0217OK");
}

TEST_F(UartVersionOnD, TheExchangeIsLogged) {
    EnableDriverIniLog();
    ResetPlatformProbesForNewProcess();  // the switch is read once per process
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string log = std::string(temp) + "uart.log.txt";
    ASSERT_EQ(VtLog::GetInstance()->Open(log.c_str()), 1);
    CString version;
    ASSERT_TRUE(Client()->GetUartVersion(&version));
    const std::string text = ReadFile(log);
    for (const char *line : {"SetUartData success,  set size(5),data(\xFB\xEF!)\n",
                             "GetUartData success,  Get size(12) V1.05.0217OK (end)\n",
                             "Get Uart Ver Success: (V1.05.0217) \n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

TEST_F(UartVersionOnD, AMissingInterfaceOrAFailedCallAnswersFalse) {
    struct Case {
        const char *what;
        int slot;  // 0: the interface is absent
    };
    for (const Case &c : {Case{"absent", 0}, Case{"write fails", 4}, Case{"read fails", 3}}) {
        if (c.slot == 0)
            outside::SetVtInterfaceAbsent(IID_IVtUart, true);
        else
            outside::SetVtMethodFailure(IID_IVtUart, c.slot, E_FAIL);
        CString version = "(before)";
        EXPECT_FALSE(Client()->GetUartVersion(&version)) << c.what;
        EXPECT_EQ(std::string(version), "(before)") << c.what;
        outside::ResetVtDevice();
    }
    CDriverInstance2::Release();
    CString version = "(before)";
    EXPECT_FALSE(CDriverInstance2::GetInstance()->GetUartVersion(&version)) << "not connected";
}

}  // namespace
