// The action language of klevra-panel: one action a line, as a person would do it to the control
// panel (choose a tab, click, drag, pick, press a key, close a window, play a sound, wait).
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace klevra::panel {

enum class Verb { kTab, kClick, kDrag, kPick, kKey, kClose, kPlay, kWait };

struct Action {
    int line = 0;       // in the file or among the -e actions, from 1
    Verb verb = Verb::kWait;
    std::string target; // the control, window, key or WAV file named
    std::string item;   // pick: the item's text
    int percent = 0;    // drag: where the slider goes, 0..100
    int ms = 0;         // wait: machine time; play: how much of the sound (0: all of it)
    std::string text;   // the line as written, for the progress lines
};

// The actions of a text, one a line; blank lines and lines starting with '#' are skipped.
// nullopt with *error = "line N: why" on the first bad line.
std::optional<std::vector<Action>> ParseActions(const std::string &text, std::string *error);

// A short name of the action for file names ("03-drag").
const char *VerbName(Verb verb);

// The action language, for --help.
extern const char kActionHelp[];

}  // namespace klevra::panel
