// The remembered endpoint names of section [vista-device]: the card's recording endpoints written
// on the first run and only read after a restart, the installed playback list never written, and
// GUIDs read with or without braces.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "card_endpoints.h"
#include "card_machine.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "mmaudio/audio_service.h"
#include "outside.h"
#include "program_state.h"
#include "vista_record_func.h"
#include "vmix_func.h"
#include "vt_log.h"

namespace {

using paneltest::CardMachineTest;

// In the user's temporary folder, which asking for it makes.
std::string TempFile(const char *name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + name;
}

struct Named {
    GUID guid;
    CString name;
};

GUID MakeGuid(const char *text) { return CVistaRecordFunc::ParseGuid(text); }

BOOL Lookup(CVistaRecordFunc &record, const GUID &guid, CString *name) {
    DWORD words[4];
    memcpy(words, &guid, sizeof words);
    return record.LookupName(words, name);
}

class VistaRecordFuncTest : public CardMachineTest {
protected:
    void SetUp() override {
        CardMachineTest::SetUp();
        ini_ = TempFile("Tonvale.dll");
        log_ = TempFile("BrentaKesso.log.txt");
        // The log's switch is read once per process, at the first line.
        EnableDriverIniLog();
        CoInitialize(NULL);
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
        outside::InstallKessoVmix(paneltest::ProgramFolder());
        mmaudio::RefreshEndpoints();
        ASSERT_EQ(VtLog::GetInstance()->Open(log_.c_str()), 1);
    }
    void TearDown() override {
        CoUninitialize();
        CardMachineTest::TearDown();
    }
    // The card's recording endpoints as the mixer page hands them over: GUID and name of each.
    static std::vector<Named> RecordingEndpoints() {
        CString id;
        EXPECT_TRUE(CDSPFuncSDK::GetHardwareId(&id));
        int count = 0;
        EXPECT_TRUE(CVMixFunc::s_VistaGetNumberAudioDevices(0, &count, id));
        std::vector<Named> list;
        for (int i = 0; i < count; ++i) {
            DWORD handle = 0;
            EXPECT_TRUE(CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(&handle, 0, i, id));
            Named n{};
            char name[260] = {};
            EXPECT_TRUE(CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, 32, &n.guid));
            EXPECT_TRUE(CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, 18, name));
            n.name = name;
            list.push_back(n);
        }
        return list;
    }
    // The first run's hand-over, as the mixer page does it; whether it saved.
    static bool HandOver(CVistaRecordFunc &record, const std::vector<Named> &endpoints) {
        std::vector<GUID> guids;
        std::vector<CString> names;
        for (const Named &n : endpoints) {
            guids.push_back(n.guid);
            names.push_back(n.name);
        }
        const BOOL set = record.SetRecordList(guids.data(), names.data(), int(endpoints.size()));
        const BOOL saved = record.SaveRecordList();
        EXPECT_EQ(set, saved);
        return set && saved;
    }
    std::string ini_, log_;  // the settings file and the debug log

    int LogCount(const std::string &line) const {
        const std::string text = ReadFile(log_);
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }
    // Renames every capture endpoint of the store (the next run sees new names).
    static void RenameCaptureEndpoints(const char *jack) {
        HKEY store;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, mmaudio::kCaptureEndpoints, 0, KEY_READ, &store), ERROR_SUCCESS);
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD size = sizeof name;
            if (RegEnumKeyExA(store, i, name, &size, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
            HKEY properties;
            if (RegOpenKeyExA(store, (std::string(name) + "\\Properties").c_str(), 0, KEY_SET_VALUE, &properties) !=
                ERROR_SUCCESS)
                continue;
            RegSetValueExA(properties, mmaudio::kJackNameProperty, 0, REG_SZ, reinterpret_cast<const BYTE *>(jack),
                           DWORD(strlen(jack) + 1));
            RegCloseKey(properties);
        }
        RegCloseKey(store);
    }
};

TEST_F(VistaRecordFuncTest, RecordingEndpointsAreSavedOnceAndKeptAcrossRestarts) {
    const std::vector<Named> first = RecordingEndpoints();
    ASSERT_GE(first.size(), 2u) << "the card's recording endpoints";
    {
        CVistaRecordFunc record;
        record.SetIniPath(ini_.c_str());
        EXPECT_FALSE(record.Load()) << "no lists yet";
        ASSERT_TRUE(HandOver(record, first));
        CString name;
        ASSERT_TRUE(Lookup(record, first.back().guid, &name));
        EXPECT_EQ(std::string(name), std::string(first.back().name));
    }
    EXPECT_EQ(LogCount("not need to save"), 0) << "the first run saves";
    const std::string saved = ReadFile(ini_);
    EXPECT_NE(saved.find("Record=" + std::to_string(first.size())), std::string::npos) << saved;
    DWORD words[4];
    memcpy(words, &first[0].guid, sizeof words);
    EXPECT_NE(saved.find("GUID_Rec_0=" + std::string(CVMixFunc::FormatGuid(words))), std::string::npos) << saved;
    EXPECT_NE(saved.find("Name_Rec_0=" + std::string(first[0].name)), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Playback"), std::string::npos) << "the playback list is never written";

    // The next run of the program: the endpoints have other names now, the INI keeps the first.
    paneltest::ResetProgramStateForNewProcess();
    ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
    ASSERT_EQ(VtLog::GetInstance()->Open(log_.c_str()), 1);
    RenameCaptureEndpoints("Renamed");
    const std::vector<Named> second = RecordingEndpoints();
    ASSERT_EQ(second.size(), first.size());
    ASSERT_NE(std::string(second[0].name), std::string(first[0].name));
    CVistaRecordFunc record;
    record.SetIniPath(ini_.c_str());
    EXPECT_TRUE(record.Load());
    EXPECT_FALSE(HandOver(record, second));
    EXPECT_EQ(LogCount("not need to save Guid and name for wirting into ini\n"), 1);
    EXPECT_EQ(LogCount("not need to save to ini\n"), 1);
    EXPECT_EQ(ReadFile(ini_), saved) << "written once";
    for (size_t i = 0; i < first.size(); ++i) {
        CString name;
        ASSERT_TRUE(Lookup(record, second[i].guid, &name)) << i;
        EXPECT_EQ(std::string(name), std::string(first[i].name)) << "the name first seen, " << i;
    }
}

// INI files as installed or left by earlier runs, read without the endpoint DLL.
TEST_F(VistaRecordFuncTest, InstalledListsAreReadAndNeverRewritten) {
    const struct {
        const char *name;
        const char *ini;
        std::vector<std::pair<const char *, const char *>> lookups;  // GUID text, name (null: none)
        bool missing;
    } cases[] = {
        {"PlaybackOnly",
         "[vista-device]\r\nRecord=0\r\nPlayback=2\r\n"
         "GUID_PB_0={0A0B0C0D-1111-2222-3333-444455556666}\r\nName_PB_0=Speakers\r\n"
         "GUID_PB_1={0A0B0C0D-1111-2222-3333-444455556667}\r\nName_PB_1=Digital Output\r\n",
         {{"{0A0B0C0D-1111-2222-3333-444455556666}", "Speakers"},
          {"{0A0B0C0D-1111-2222-3333-444455556667}", "Digital Output"},
          {"{0A0B0C0D-1111-2222-3333-444455556668}", nullptr}},
         false},
        {"GuidWithoutBraces",
         "[vista-device]\r\nRecord=1\r\nGUID_Rec_0=9F8E7D6C-5B4A-3928-1706-F5E4D3C2B1A0\r\nName_Rec_0=Microphone\r\n",
         {{"{9F8E7D6C-5B4A-3928-1706-F5E4D3C2B1A0}", "Microphone"}},
         false},
        {"RecordingBeforePlayback",
         "[vista-device]\r\nRecord=1\r\nPlayback=1\r\n"
         "GUID_Rec_0={11111111-2222-3333-4444-555555555555}\r\nName_Rec_0=Line In\r\n"
         "GUID_PB_0={11111111-2222-3333-4444-555555555555}\r\nName_PB_0=Line Out\r\n",
         {{"{11111111-2222-3333-4444-555555555555}", "Line In"}},
         false},
        {"CountsWithoutEntries", "[vista-device]\r\nRecord=2\r\n",
         {{"{00000000-0000-0000-0000-000000000000}", ""}, {"{0A0B0C0D-1111-2222-3333-444455556666}", nullptr}},
         false},
        {"NoLists", "[vista-device]\r\nRecord=0\r\nPlayback=0\r\n", {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(ini_, c.ini);
        CVistaRecordFunc record;
        record.SetIniPath(ini_.c_str());
        EXPECT_EQ(record.Load(), !c.missing);
        for (const auto &[guid, name] : c.lookups) {
            CString found = "unchanged";
            const bool known = name != nullptr;
            EXPECT_EQ(bool(Lookup(record, MakeGuid(guid), &found)), known) << guid;
            EXPECT_EQ(std::string(found), known ? std::string(name) : std::string("unchanged")) << guid;
        }
        const GUID one = MakeGuid("{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
        const CString oneName = "Mic";
        EXPECT_EQ(bool(record.SetRecordList(&one, &oneName, 1)), c.missing);
        EXPECT_EQ(bool(record.SaveRecordList()), c.missing);
        if (!c.missing) {
            EXPECT_EQ(ReadFile(ini_), c.ini) << "left as installed";
        } else {
            CVistaRecordFunc again;
            again.SetIniPath(ini_.c_str());
            EXPECT_TRUE(again.Load());
            CString found;
            EXPECT_TRUE(Lookup(again, one, &found));
            EXPECT_EQ(std::string(found), "Mic");
            EXPECT_NE(ReadFile(ini_).find("GUID_Rec_0={12345678-9ABC-def0-1234-56789ABCDEF0}"), std::string::npos);
        }
    }
}

// A settings file whose counts run far beyond its entries (damaged, or edited by hand) is read
// for what it holds: the mixer page that loads it must not stall on entries that are not there.
// Entries past the last one present read as empty, and one of them answers as all would.
TEST_F(VistaRecordFuncTest, CountsBeyondTheEntriesAreReadForWhatTheFileHolds) {
    WriteFile(ini_,
              "[vista-device]\r\nRecord=3000000\r\nPlayback=3000000\r\n"
              "GUID_Rec_1={11111111-2222-3333-4444-555555555555}\r\nName_Rec_1=Line In\r\n"
              "GUID_PB_0={0A0B0C0D-1111-2222-3333-444455556666}\r\nName_PB_0=Speakers\r\n");
    std::mutex lock;
    std::condition_variable loaded;
    bool done = false;
    // A load that reads three million entries one key at a time takes many minutes.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!loaded.wait_for(hold, std::chrono::seconds(60), [&] { return done; })) {
            std::fprintf(stderr, "CVistaRecordFunc::Load still reading after 60 s\n");
            std::_Exit(1);
        }
    });
    CVistaRecordFunc record;
    record.SetIniPath(ini_.c_str());
    const BOOL read = record.Load();
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    loaded.notify_all();
    watchdog.join();
    EXPECT_TRUE(read);
    const struct {
        const char *guid;
        const char *name;
    } lookups[] = {
        {"{11111111-2222-3333-4444-555555555555}", "Line In"},
        {"{0A0B0C0D-1111-2222-3333-444455556666}", "Speakers"},
        {"{00000000-0000-0000-0000-000000000000}", ""},  // recording entry 0: missing values read as empty
    };
    for (const auto &l : lookups) {
        CString found = "unchanged";
        EXPECT_TRUE(Lookup(record, MakeGuid(l.guid), &found)) << l.guid;
        EXPECT_EQ(std::string(found), l.name) << l.guid;
    }
    EXPECT_FALSE(record.SetRecordList(NULL, NULL, 0)) << "the lists are present";
}

TEST(VistaRecordFunc, GuidTextWithAndWithoutBraces) {
    const GUID expected = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    const GUID none = {};
    const struct {
        const char *text;
        GUID guid;
    } cases[] = {
        {"{01234567-89AB-CDEF-0123-456789ABCDEF}", expected}, {"01234567-89ab-cdef-0123-456789abcdef", expected},
        {"", none},  {"not a guid", none}, {"{01234567-89AB-CDEF-0123-456789ABCDEF", none},
    };
    for (const auto &c : cases) EXPECT_TRUE(IsEqualGUID(CVistaRecordFunc::ParseGuid(c.text), c.guid)) << c.text;
}

}  // namespace
