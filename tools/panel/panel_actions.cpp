#include "panel_actions.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace klevra::panel {

const char kActionHelp[] =
    "Actions, one a line (in a file, or each -e argument); '#' starts a comment line. Names are\n"
    "what the control panel shows: a control's text, or its tip, or its name in the list that an\n"
    "unknown name prints; letter case does not matter; a name with blanks may be quoted;\n"
    "\"WINDOW / NAME\" picks the control of one window.\n"
    "  tab NAME              choose the tab of that title\n"
    "  click NAME            click the control\n"
    "  drag NAME to N%       drag a slider's thumb until it stands at N% (0..100)\n"
    "  pick NAME ITEM        open a combo box and pick the item of that text (or its number, from 0)\n"
    "  key KEY               press a key: Enter, Escape, Tab, Space, Left, Right, Up, Down, or a letter\n"
    "  close [TITLE]         close a window of the program by its title (none: the topmost dialog)\n"
    "  play [FILE.wav] [N]   an application plays the WAV file (none: a 2-second test signal) on the\n"
    "                        card's analog device; N ms of it at most. The card's output goes to a WAV\n"
    "  wait N                let N ms of machine time pass\n"
    "After each action the desktop is saved as NN-VERB.png in the output folder; a play also writes\n"
    "NN-play.wav, what the card's analog outputs carried while the sound ran.\n";

namespace {

struct VerbEntry {
    const char *name;
    Verb verb;
};
const VerbEntry kVerbs[] = {{"tab", Verb::kTab},   {"click", Verb::kClick}, {"drag", Verb::kDrag},
                            {"pick", Verb::kPick}, {"key", Verb::kKey},     {"close", Verb::kClose},
                            {"play", Verb::kPlay}, {"wait", Verb::kWait}};

std::string Lower(std::string s) {
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Blank-separated words; a double-quoted word keeps its blanks. False on an open quote.
bool Words(const std::string &text, std::vector<std::string> *words) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size()) break;
        std::string word;
        if (text[i] == '"') {
            const size_t end = text.find('"', i + 1);
            if (end == std::string::npos) return false;
            word = text.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) word += text[i++];
        }
        words->push_back(word);
    }
    return true;
}

std::string Join(const std::vector<std::string> &words, size_t from, size_t to) {
    std::string joined;
    for (size_t i = from; i < to; ++i) joined += (i > from ? " " : "") + words[i];
    return joined;
}

// A whole non-negative number, with an optional unit suffix ("250", "250ms", "30%").
bool Number(std::string word, const char *unit, int *value) {
    const std::string u = unit;
    if (word.size() > u.size() && Lower(word.substr(word.size() - u.size())) == u) word.resize(word.size() - u.size());
    if (word.empty() || word.size() > 9) return false;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *value = std::atoi(word.c_str());
    return true;
}

// One action from its words; the reason when it is not one.
std::string ParseLine(const std::vector<std::string> &w, Action *action) {
    const std::string verb = Lower(w[0]);
    const VerbEntry *entry = nullptr;
    for (const VerbEntry &v : kVerbs)
        if (verb == v.name) entry = &v;
    if (!entry) return "unknown action \"" + w[0] + "\" (tab, click, drag, pick, key, close, play, wait)";
    action->verb = entry->verb;
    const size_t n = w.size();
    switch (entry->verb) {
    case Verb::kTab:
    case Verb::kClick:
    case Verb::kKey:
        if (n < 2) return verb + " needs a name";
        action->target = Join(w, 1, n);
        return "";
    case Verb::kClose:
        action->target = Join(w, 1, n);
        return "";
    case Verb::kDrag:
        if (n < 4 || Lower(w[n - 2]) != "to") return "drag needs a slider and a place: drag NAME to N%";
        action->target = Join(w, 1, n - 2);
        if (!Number(w[n - 1], "%", &action->percent) || action->percent > 100)
            return "drag: \"" + w[n - 1] + "\" is not a percentage from 0 to 100";
        return "";
    case Verb::kPick:
        if (n != 3) return "pick needs a combo box and an item: pick NAME ITEM (quote names with blanks)";
        action->target = w[1];
        action->item = w[2];
        return "";
    case Verb::kPlay:
        if (n > 3) return "play takes at most a file and a time in ms";
        if (n >= 2) {
            int ms = 0;
            if (n == 2 && Number(w[1], "ms", &ms)) {
                action->ms = ms;
            } else {
                action->target = w[1];
                if (n == 3 && !Number(w[2], "ms", &action->ms)) return "play: \"" + w[2] + "\" is not a time in ms";
            }
        }
        return "";
    case Verb::kWait:
        if (n != 2 || !Number(w[1], "ms", &action->ms)) return "wait needs a time in ms: wait N";
        return "";
    }
    return "";
}

}  // namespace

const char *VerbName(Verb verb) {
    for (const VerbEntry &v : kVerbs)
        if (v.verb == verb) return v.name;
    return "action";
}

std::optional<std::vector<Action>> ParseActions(const std::string &text, std::string *error) {
    std::vector<Action> actions;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> words;
        if (!Words(line, &words)) {
            *error = "line " + std::to_string(number) + ": a quote is not closed";
            return std::nullopt;
        }
        if (words.empty() || words[0][0] == '#') continue;
        Action action;
        action.line = number;
        const std::string why = ParseLine(words, &action);
        if (!why.empty()) {
            *error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        }
        const size_t first = line.find_first_not_of(" \t");
        action.text = line.substr(first);
        actions.push_back(action);
    }
    return actions;
}

}  // namespace klevra::panel
