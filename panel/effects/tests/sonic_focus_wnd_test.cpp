// The Sonic Focus page over the effect library stand-in: what it shows of the library's state at
// creation, the calls its buttons send in order, and where it looks for the library.
#include <string>

#include "card_endpoints.h"
#include "karaoke_page_fixture.h"
#include "outside.h"
#include "sonic_focus_library.h"
#include "sonic_focus_wnd.h"

namespace effecttest {
namespace {

const char kLibraryName[] = "SFFXComm.dll";

struct LibraryState {
    int power, preset, deepBass;
};

class SonicFocusPage : public EffectPageTest {
protected:
    static std::string ProgramFolderA() {
        const std::u16string folder = paneltest::ProgramFolder();
        return std::string(folder.begin(), folder.end());
    }
    // The library as the program's folder holds it, in that state and with no calls recorded.
    void InstallLibrary(const LibraryState &state) {
        outside::InstallSffxComm(paneltest::ProgramFolder());
        library_ = ::LoadLibraryA((ProgramFolderA() + "\\" + kLibraryName).c_str());
        ASSERT_NE(library_, HMODULE(NULL));
        SetState(library_, state);
    }
    static void SetState(HMODULE library, const LibraryState &state) {
        auto set = reinterpret_cast<void (*)(int, int, int)>(::GetProcAddress(library, "sffxStandInSetState"));
        ASSERT_NE(set, nullptr);
        set(state.power, state.preset, state.deepBass);
    }
    static std::string Calls(HMODULE library) {
        auto calls = reinterpret_cast<int (*)(char *, int)>(::GetProcAddress(library, "sffxStandInCalls"));
        if (!calls) return "<no library>";
        char text[2048] = {};
        calls(text, sizeof text);
        return text;
    }
    std::string TakeCalls() {
        const std::string calls = Calls(library_);
        int power = 0, preset = 0, bass = 0;
        auto get = reinterpret_cast<void (*)(int *, int *, int *)>(::GetProcAddress(library_, "sffxStandInGetState"));
        get(&power, &preset, &bass);
        SetState(library_, {power, preset, bass});
        return calls;
    }
    LibraryState State() const {
        LibraryState s{-1, -1, -1};
        auto get = reinterpret_cast<void (*)(int *, int *, int *)>(::GetProcAddress(library_, "sffxStandInGetState"));
        if (get) get(&s.power, &s.preset, &s.deepBass);
        return s;
    }
    CWndSonicFocus *Open() { return dynamic_cast<CWndSonicFocus *>(PlacePage(new CWndSonicFocus, 10080)); }
    bool Pressed(int id) const { return ChildButton(id) && ChildButton(id)->m_bSelected; }
    int StartedLines() const {
        int n = 0;
        for (const std::string &line : LogLines()) n += line.rfind("Started! ", 0) == 0;
        return n;
    }

    HMODULE library_ = NULL;
};

struct CreationCase {
    LibraryState state;
    int pressed;  // the preset button shown pressed; 0 for none
    bool bassEnabled, bassPressed;
};

class SonicFocusCreation : public SonicFocusPage, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(SonicFocusCreation, ThePageShowsTheLibrarysStateWhenItIsMade) {
    const CreationCase &c = GetParam();
    InstallLibrary(c.state);
    ASSERT_NE(Open(), nullptr);
    for (int id : {IDC_SONIC_RESTORATION, IDC_SONIC_LEVEL, IDC_SONIC_VOICE})
        EXPECT_EQ(Pressed(id), id == c.pressed) << id;
    EXPECT_EQ(ChildEnabled(IDC_SONIC_DEEP_BASS), c.bassEnabled);
    EXPECT_EQ(Pressed(IDC_SONIC_DEEP_BASS), c.bassPressed);
    EXPECT_EQ(Calls(library_),
              "sffxInit()\nsffxGetPower()\nsffxGetNumPresets()\nsffxGetPreset()\nsffxGetDeepBass()\n")
        << "reading only";
}

const CreationCase kCreationCases[] = {
    {{1, 2, 0}, IDC_SONIC_LEVEL, true, false},
    {{1, 3, 0x7FFF}, IDC_SONIC_VOICE, true, true},
    {{0, 2, 0x7FFF}, 0, false, true},
    {{1, 0, 0}, 0, false, false},
};

INSTANTIATE_TEST_SUITE_P(States, SonicFocusCreation, ::testing::ValuesIn(kCreationCases), [](const auto &info) {
    const LibraryState &s = info.param.state;
    return "Power" + std::to_string(s.power) + "Preset" + std::to_string(s.preset) + "Bass" +
           std::to_string(s.deepBass);
});

TEST_F(SonicFocusPage, PresetClicksSendPowerPresetAndTheDeepBassReadBeforeAnyChange) {
    InstallLibrary({1, 3, 0x7FFF});
    ASSERT_NE(Open(), nullptr);
    TakeCalls();
    ClickChild(IDC_SONIC_RESTORATION);
    EXPECT_EQ(TakeCalls(), "sffxGetDeepBass()\nsffxSetPower(1)\nsffxSetPreset(1)\nsffxGetPreset()\n"
                           "sffxSetDeepBass(32767)\n");
    EXPECT_TRUE(Pressed(IDC_SONIC_RESTORATION));
    EXPECT_FALSE(Pressed(IDC_SONIC_VOICE));
    EXPECT_TRUE(Pressed(IDC_SONIC_DEEP_BASS));

    ClickChild(IDC_SONIC_RESTORATION);
    EXPECT_EQ(TakeCalls(), "sffxSetPower(0)\n") << "the pressed preset only switches power off";
    EXPECT_FALSE(Pressed(IDC_SONIC_RESTORATION));
    EXPECT_FALSE(ChildEnabled(IDC_SONIC_DEEP_BASS));
    EXPECT_TRUE(Pressed(IDC_SONIC_DEEP_BASS)) << "deep bass keeps its look while off";
    EXPECT_EQ(State().power, 0);

    ClickChild(IDC_SONIC_LEVEL);
    EXPECT_EQ(TakeCalls(), "sffxGetDeepBass()\nsffxSetPower(1)\nsffxSetPreset(2)\nsffxGetPreset()\n"
                           "sffxSetDeepBass(32767)\n");
    EXPECT_EQ(State().preset, 2);
    EXPECT_EQ(State().power, 1);
    EXPECT_TRUE(ChildEnabled(IDC_SONIC_DEEP_BASS));

    ClickChild(IDC_SONIC_DEEP_BASS);
    ClickChild(IDC_SONIC_DEEP_BASS);
    EXPECT_EQ(TakeCalls(), "sffxSetDeepBass(0)\nsffxSetDeepBass(32767)\n");
    EXPECT_EQ(State().deepBass, 0x7FFF);
}

TEST_F(SonicFocusPage, EveryPageCreationLoadsTheLibraryAgain) {
    InstallLibrary({0, 1, 0});
    ASSERT_NE(Open(), nullptr);
    const int first = StartedLines();
    EXPECT_GE(first, 1);
    CWndSonicFocus second;
    second.SetBackgroundDC(NULL);
    ASSERT_TRUE(second.Create(NULL, NULL, WS_CHILD, CRect(0, 0, 400, 200), CWnd::FromHandle(hwnd_), 10081));
    EXPECT_EQ(StartedLines(), first + 1);
    second.DestroyWindow();
    EXPECT_NE(SffxGetModule(), HMODULE(NULL));
}

TEST_F(SonicFocusPage, ACopyPlantedInTheCurrentFolderIsNeverLoaded) {
    const std::string planted = "C:\\Users\\User\\Downloads";
    outside::InstallSffxComm(u"C:\\Users\\User\\Downloads");
    ASSERT_TRUE(::SetCurrentDirectoryA(planted.c_str()));
    // A bare name would find it there.
    HMODULE bare = ::LoadLibraryA(kLibraryName);
    ASSERT_NE(bare, HMODULE(NULL)) << "the planted copy is where a bare name looks";
    ::FreeLibrary(bare);

    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(SffxGetModule(), HMODULE(NULL));
    for (int id : {IDC_SONIC_RESTORATION, IDC_SONIC_LEVEL, IDC_SONIC_VOICE}) EXPECT_FALSE(Pressed(id)) << id;
    EXPECT_FALSE(ChildEnabled(IDC_SONIC_DEEP_BASS));
    // Clicks change the looks only.
    ClickChild(IDC_SONIC_VOICE);
    EXPECT_TRUE(Pressed(IDC_SONIC_VOICE));
    HMODULE copy = ::LoadLibraryA((planted + "\\" + kLibraryName).c_str());
    ASSERT_NE(copy, HMODULE(NULL));
    EXPECT_EQ(Calls(copy), "") << "nothing of the page reached the planted copy";
    ::FreeLibrary(copy);
    EXPECT_EQ(s_psffxGetPower(), kSffxCallFailed);
    EXPECT_FALSE(s_psffxSetPreset(1));
    EXPECT_EQ(s_psffxGetNumPresets(), -1);
}

}  // namespace
}  // namespace effecttest
