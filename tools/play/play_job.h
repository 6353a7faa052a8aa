// The main job: plays a sound (a WAV file, or a built-in test signal) on the analog render pin of
// the driver started on the simulated card, through the audio stack as an application would, and
// writes what the card's analog outputs carried to a WAV file (and, when asked, the bytes its
// S/PDIF output sent to a raw file).
#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace klevra::play {

struct PlayOptions {
    std::string input;                 // empty: the built-in test signal
    std::string output = "klevra_output.wav";
    std::string spdif;                 // where to write the S/PDIF output's bytes; empty: nowhere
    std::string board;                 // empty: the default board
    std::optional<uint32_t> speakers;  // "SpeakerConfig"
    std::vector<std::pair<std::string, uint32_t>> settings;  // further "Settings" values by name
    double seconds = 0;                // 0: the whole input
    std::string machineDir;            // empty: a temporary machine root
    std::string recordJack;            // "mic" or "line": feed the input to that jack and record it
    bool writeDevice = false;          // -o and --spdif may name a device or a pipe
    bool listBoards = false;
    bool listSettings = false;
    bool help = false;
};

// Parses the command line (argv[0] excluded). nullopt with *error set on a bad option.
std::optional<PlayOptions> ParseCommandLine(const std::vector<std::string> &args, std::string *error);
void PrintUsage(std::ostream &out);

// The speaker configurations ("SpeakerConfig") the driver plays through, and what each is.
struct SpeakerSetting {
    uint32_t value;
    const char *name;
    unsigned outputChannels;  // channels of the card's output (the mix format)
};
const std::vector<SpeakerSetting> &SpeakerSettings();

// Runs the job; 0 on success. The result goes to out, errors and warnings to err. On a terminal
// the progress is one line that updates itself; otherwise a plain line now and then.
int RunPlayJob(const PlayOptions &options, std::ostream &out, std::ostream &err, bool terminal = false);

}  // namespace klevra::play
