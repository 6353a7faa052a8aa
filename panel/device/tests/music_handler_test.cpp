// The headphone-plug flag kept in the settings file's [CUSTOMER] JACK_HP_PLUGIN: read when first
// used, written on request and again when the process ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "card_machine.h"
#include "music_handler.h"
#include "settings_file.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

const std::string kSettings = "C:\\Users\\User\\AppData\\Roaming\\ORLANT\\Brenta Kesso Center\\Tonvale.dll";

class MusicHandlerTest : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        return options;
    }
    std::string Stored() const {
        char value[32] = {};
        GetPrivateProfileStringA("CUSTOMER", "JACK_HP_PLUGIN", "<missing>", value, sizeof value, kSettings.c_str());
        return value;
    }
};

TEST_F(MusicHandlerTest, TheFlagIsReadOnFirstUseAndWrittenOnSaveAndAtTheEndOfTheProcess) {
    struct Case {
        const char *file;
        int read;
    };
    const Case kCases[] = {
        {"", 0},
        {"[CUSTOMER]\r\nAPP_MODE=2\r\n", 0},
        {"[CUSTOMER]\r\nJACK_HP_PLUGIN=1\r\n", 1},
        {"[CUSTOMER]\r\nJACK_HP_PLUGIN=12\r\n", 12},
    };
    for (const Case &c : kCases) {
        WriteFile(kSettings, c.file);
        SetSettingsFile(kSettings.c_str());
        EXPECT_EQ(CMusicHandler::GetInstance()->GetHpPlugIn(), c.read) << c.file;
        ResetMusicHandlerForNewProcess();
    }

    WriteFile(kSettings, "[CUSTOMER]\r\nAPP_MODE=2\r\n");
    CMusicHandler *handler = CMusicHandler::GetInstance();
    handler->SetHpPlugIn(1);
    EXPECT_EQ(Stored(), "<missing>") << "kept in memory until saved";
    handler->SaveHpPlugIn();
    EXPECT_EQ(ReadFile(kSettings), "[CUSTOMER]\r\nAPP_MODE=2\r\nJACK_HP_PLUGIN=1\r\n");
    handler->SetHpPlugIn(0);
    ResetMusicHandlerForNewProcess();  // the process ends
    EXPECT_EQ(Stored(), "0");
}

TEST_F(MusicHandlerTest, BeforeTheSettingsFileIsKnownNothingIsReadOrWritten) {
    WriteFile(kSettings, "[CUSTOMER]\r\nJACK_HP_PLUGIN=1\r\n");
    CMusicHandler *handler = CMusicHandler::GetInstance();
    EXPECT_EQ(handler->GetHpPlugIn(), 0);
    handler->SetHpPlugIn(5);
    handler->SaveHpPlugIn();
    ResetMusicHandlerForNewProcess();
    EXPECT_EQ(ReadFile(kSettings), "[CUSTOMER]\r\nJACK_HP_PLUGIN=1\r\n");
}

}  // namespace
