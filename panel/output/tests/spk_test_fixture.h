// The speaker test's machine: the card of a chosen board with the driver started, the chosen
// Windows version, the test thread running as the control panel (skin, English texts, board
// identified, its user data folder), and an owner window that records the end messages the players
// post to it. Helpers set the driver's output and read what the card played, channel by channel.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

#include "tonvale_machine.h"

namespace spktest {

// Records UsrMsg_StreamEnd as it arrives.
class CEndRecorder : public CWnd {
public:
    int ends = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The control panel's user data folder in these tests.
inline const std::string kDataFolder = paneltest::kUserAppData + "Vantrel\\Brenta Kesso Center\\";
inline const std::string kTempWave = kDataFolder + "spktest_temp.wav";

class SpkTestMachine : public paneltest::TonvaleMachineTest {
protected:
    paneltest::MachineOptions Options() const override;
    void SetUp() override;
    void TearDown() override;

    // The driver's speaker configuration code (1 headphones, 4 two, 3 four, 6 six, 7 eight).
    void SetSpeakerCode(int code);
    // Runs the window's queue, the program threads and the machine for that much virtual time.
    void Run(DWORD ms);
    // Until the owner has seen `ends` end messages or `ms` of virtual time passed.
    bool RunUntilEnds(int ends, DWORD ms);

    // Per channel of the card's analog output: the mean square of the samples (16-bit scale)
    // since the last ClearCaptures.
    std::vector<double> ChannelPower();
    // The channel that carried clearly more than every other one, -1 when none did.
    int LoudChannel();
    // How long some channel carried sound, in seconds (10 ms slices).
    double SoundSeconds();
    // A canonical PCM wave image of a tone on the first channel (the others silent).
    static std::string ToneWave(uint16_t channels, uint32_t rate, double seconds, double hz);

    std::string board_ = "A";
    machine::OsVersion os_ = machine::OsVersion::kSeven;
    std::unique_ptr<win32::ProcessContext> program_;
    ULONG_PTR gdiplus_ = 0;
    CEndRecorder owner_;
};

}  // namespace spktest
