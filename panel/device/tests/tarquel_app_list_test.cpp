// The card's voice-chat program list in the current user's registry: reading every value whose
// name holds "VOIPList", adding one, saving the whole list over the old one while other values
// stay, the program names shown for paths, and nothing done while the card is unknown (the key
// would then be the parent of every card's list).
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "card_machine.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "outside.h"
#include "tarquel_app_list.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

const char kRoot[] = "Software\\Kelpra\\Tarquel\\";

std::vector<std::pair<std::string, std::string>> Values(const std::string &path) {
    return paneltest::UserKeyValues(path);
}

bool KeyExists(const std::string &path) {
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Writes REG_SZ values (with their terminating zero unless `bare`).
void Put(const std::string &path, const std::vector<std::pair<std::string, std::string>> &values, bool bare = false) {
    HKEY key = NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL),
              ERROR_SUCCESS);
    for (const auto &[name, data] : values)
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                       DWORD(data.size() + (bare ? 0 : 1)));
    RegCloseKey(key);
}

std::vector<std::string> Stored() {
    CStringArray list;
    GetTarquelAppList(&list);
    std::vector<std::string> paths;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) paths.push_back(std::string(list[i]));
    return paths;
}

class TarquelAppList : public CardMachineTest {
protected:
    void SetUp() override {
        CardMachineTest::SetUp();
        CoInitialize(NULL);
        if (Options().device_server) {
            ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
        }
        CString key;
        if (GetTarquelAppListKey(&key)) key_ = std::string(key);
    }
    void TearDown() override {
        CDriverInstance2::Release();
        EXPECT_EQ(outside::VtDeviceObjects(), 0);
        CoUninitialize();
        CardMachineTest::TearDown();
    }
    std::string key_;
};

TEST_F(TarquelAppList, TheKeyIsNamedByTheCardsHardwareId) {
    EXPECT_EQ(key_, kRoot + HardwareId().substr(4));
    EXPECT_NE(key_.find("VEN_"), std::string::npos);
    EXPECT_NE(key_.find("&SUBSYS_"), std::string::npos);
}

TEST_F(TarquelAppList, ReadingTakesEveryListValueInRegistryOrderAndMakesNoKey) {
    EXPECT_TRUE(Stored().empty());
    EXPECT_FALSE(KeyExists(key_)) << "reading a missing list creates nothing";

    Put(key_, {{"VOIPList2", "C:\\B\\b.exe"}, {"Other", "C:\\not.exe"}, {"OldVOIPList7", "C:\\Old\\old.exe"},
               {"VOIPList1", "C:\\A\\a.exe"}});
    Put(key_, {{"VOIPList9", "C:\\Bare\\bare.exe"}}, true);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"C:\\B\\b.exe", "C:\\Old\\old.exe", "C:\\A\\a.exe",
                                                  "C:\\Bare\\bare.exe"}));
}

TEST_F(TarquelAppList, SavingReplacesTheListValuesAndKeepsTheOthers) {
    Put(key_, {{"VOIPList1", "1"}, {"VOIPList2", "2"}, {"Other", "kept"}, {"VOIPList3", "3"}, {"VOIPList4", "4"},
               {"OldVOIPList7", "7"}, {"VOIPList5", "5"}});
    CStringArray list;
    list.Add("C:\\X\\x.exe");
    list.Add("C:\\Y\\y.exe");
    list.Add("C:\\Z\\z.exe");
    SaveTarquelAppList(&list);
    EXPECT_EQ(Values(key_), (std::vector<std::pair<std::string, std::string>>{{"Other", "kept"},
                                                                              {"VOIPList1", "C:\\X\\x.exe"},
                                                                              {"VOIPList2", "C:\\Y\\y.exe"},
                                                                              {"VOIPList3", "C:\\Z\\z.exe"}}));

    SaveTarquelAppList(NULL);
    EXPECT_EQ(Values(key_).size(), 4u) << "a null list does nothing";
    CStringArray empty;
    SaveTarquelAppList(&empty);
    EXPECT_EQ(Values(key_), (std::vector<std::pair<std::string, std::string>>{{"Other", "kept"}}));
}

TEST_F(TarquelAppList, SavingOverAMissingKeyWritesNothing) {
    CStringArray list;
    list.Add("C:\\X\\x.exe");
    SaveTarquelAppList(&list);
    EXPECT_FALSE(KeyExists(key_));
}

TEST_F(TarquelAppList, AddingCreatesTheKeyAndTheFreePositionSkipsTakenNumbers) {
    EXPECT_EQ(GetFreeTarquelAppPosition(), 1);
    AddTarquelApp("C:\\Chat\\chat.exe", 1);
    EXPECT_EQ(Values(key_), (std::vector<std::pair<std::string, std::string>>{{"VOIPList1", "C:\\Chat\\chat.exe"}}));
    Put(key_, {{"VOIPList2", "C:\\Notes\\readme.txt"}, {"OldVOIPList3", "C:\\Old\\old.exe"}});
    EXPECT_EQ(GetFreeTarquelAppPosition(), 3) << "only the exact name takes a number";
    AddTarquelApp("C:\\Talk\\talk.exe", 2);
    EXPECT_EQ(Values(key_)[1], (std::pair<std::string, std::string>{"VOIPList2", "C:\\Talk\\talk.exe"}))
        << "a position given is written over";
}

// No device server: no hardware id. Another card's list and the values of the parent key stay
// untouched by every operation.
class TarquelAppListWithoutCard : public TarquelAppList {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.device_server = false;
        return options;
    }
};

TEST_F(TarquelAppListWithoutCard, EveryOperationRefusesWithoutTheCardsId) {
    const std::string other = std::string(kRoot) + "VEN_1111&DEV_2222&SUBSYS_33334444";
    Put(other, {{"VOIPList1", "C:\\Other\\other.exe"}});
    Put(std::string(kRoot), {{"VOIPList1", "C:\\Parent\\parent.exe"}});
    CString key = "unchanged";
    EXPECT_FALSE(GetTarquelAppListKey(&key));
    EXPECT_EQ(std::string(key), "unchanged");

    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(GetFreeTarquelAppPosition(), 0);
    AddTarquelApp("C:\\Chat\\chat.exe", 1);
    CStringArray empty;
    SaveTarquelAppList(&empty);
    DeleteTarquelAppListKey();

    EXPECT_EQ(Values(other), (std::vector<std::pair<std::string, std::string>>{{"VOIPList1", "C:\\Other\\other.exe"}}));
    EXPECT_EQ(Values(kRoot), (std::vector<std::pair<std::string, std::string>>{{"VOIPList1", "C:\\Parent\\parent.exe"}}));
}

// The names are logged, so the machine is there (without a card).
class ShortNames : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        options.device_server = false;
        return options;
    }
};

TEST_F(ShortNames, TheProgramNameBetweenTheLastSeparatorAndTheExeEnding) {
    struct Case {
        const char *path;
        bool parsed;
        const char *name;
    };
    const Case cases[] = {
        {"D:\\Apps\\Chat\\chat.EXE", true, "chat"},
        {"C:\\Program Files\\Voice Talk\\Voice Talk.exe", true, "Voice Talk"},
        {"C:/Apps/Chat/web.chat.exe", true, "web.chat"},
        {"C:\\Apps/Chat\\mixed.exe", true, "Chat\\mixed"},  // a "/" is looked for first
        {"chat.exe", false, ""},
        {"\\chat.exe", false, ""},  // a separator at the very start is no folder
        {"C:\\Apps\\chat.exe.lnk", false, ""},
        {"C:\\Apps\\chat", false, ""},
        {"exe", false, ""},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        CString name = "";
        EXPECT_EQ(ParseShortName(c.path, &name) != FALSE, c.parsed) << c.path;
        EXPECT_EQ(std::string(name), c.name) << c.path;
    }
}

}  // namespace
