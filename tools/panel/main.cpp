// klevra-panel: the control panel Tonvale on the simulated machine, acted on as a person would.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "panel_actions.h"
#include "panel_session.h"
#include "sim_session.h"

namespace {

void PrintUsage(std::ostream &out) {
    out << "Usage: klevra-panel [options] [ACTIONS_FILE]\n"
           "Boots the simulated machine with the card, starts the klevra driver, the device server and\n"
           "the control panel Tonvale, shows its main window and does the actions, saving the desktop\n"
           "after each.\n"
           "Options:\n"
           "  -b, --board NAME   the card's board (default A; --list-boards lists them)\n"
           "  --os NAME          the Windows version: "
        << klevra::panel::OsNames()
        << " (default 7)\n"
           "  -o, --output DIR   where the pictures and sounds go (default panel_output)\n"
           "  -e ACTION          an action (may be given several times; done before the file's)\n"
           "  --list-controls    print the names of the controls the program's windows show, then end\n"
           "  --list-boards      print the board names\n"
           "  --help             this text\n\n"
        << klevra::panel::kActionHelp
        << "\nThe desktop as the program first shows it is 00-start.png. Any failure is a message on\n"
           "standard error and exit status 1 (2 for a bad command line).\n";
}

std::string ReadText(const std::string &path, bool *ok) {
    std::ifstream in(path, std::ios::binary);
    *ok = bool(in);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char **argv) {
    using namespace klevra::panel;
    const std::vector<std::string> args(argv + 1, argv + argc);
    PanelOptions options;
    std::string inline_actions, file;
    bool listControls = false;
    auto bad = [](const std::string &why) {
        std::cerr << "klevra-panel: " << why << "\n(klevra-panel --help explains the options and the actions)\n";
        return 2;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&](std::string *to) {
            if (i + 1 >= args.size()) return false;
            *to = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            PrintUsage(std::cout);
            return 0;
        } else if (a == "--list-boards") {
            for (const std::string &b : klevra::sim::BoardNames()) std::cout << b << "\n";
            return 0;
        } else if (a == "-b" || a == "--board") {
            if (!value(&options.board)) return bad(a + " needs a board name");
        } else if (a == "--os") {
            if (!value(&v) || !ParseOsName(v, &options.os)) return bad("--os takes one of " + std::string(OsNames()));
        } else if (a == "-o" || a == "--output") {
            if (!value(&options.outputDir)) return bad(a + " needs a folder");
        } else if (a == "-e") {
            if (!value(&v)) return bad("-e needs an action");
            inline_actions += v + "\n";
        } else if (a == "--list-controls") {
            listControls = true;
        } else if (!a.empty() && a[0] == '-') {
            return bad("unknown option " + a);
        } else if (file.empty()) {
            file = a;
        } else {
            return bad("one actions file only (" + file + ", " + a + ")");
        }
    }
    const std::vector<std::string> boards = klevra::sim::BoardNames();
    if (std::find(boards.begin(), boards.end(), options.board) == boards.end())
        return bad("no board \"" + options.board + "\" (--list-boards lists them)");

    // Every action is checked before the machine starts.
    std::string error;
    std::vector<Action> actions;
    if (auto given = ParseActions(inline_actions, &error)) {
        actions = *given;
    } else {
        std::cerr << "klevra-panel: -e actions, " << error << "\n";
        return 1;
    }
    if (!file.empty()) {
        bool ok = false;
        const std::string text = ReadText(file, &ok);
        if (!ok) {
            std::cerr << "klevra-panel: cannot read " << file << "\n";
            return 1;
        }
        auto given = ParseActions(text, &error);
        if (!given) {
            std::cerr << "klevra-panel: " << file << ", " << error << "\n";
            return 1;
        }
        actions.insert(actions.end(), given->begin(), given->end());
    }

    PanelSession session(options);
    if (!session.Start(&error)) {
        std::cerr << "klevra-panel: " << error << "\n";
        return 1;
    }
    if (listControls) {
        for (const NamedControl &c : session.Controls()) std::cout << c.window << " / " << c.name << "\n";
        return 0;
    }
    if (!session.SaveDesktop(0, "start", &error)) {
        std::cerr << "klevra-panel: " << error << "\n";
        return 1;
    }
    for (size_t i = 0; i < actions.size(); ++i) {
        if (!session.Do(actions[i], int(i + 1), std::cout, &error)) {
            std::cout << std::flush;
            std::cerr << "klevra-panel: line " << actions[i].line << " (" << actions[i].text << "): " << error << "\n";
            return 1;
        }
    }
    std::cout << "the pictures" << (actions.empty() ? " are" : " and sounds are") << " in " << options.outputDir
              << "\n";
    return 0;
}
