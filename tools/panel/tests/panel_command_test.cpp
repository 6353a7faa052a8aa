// klevra-panel as a person meets it: started from the person's own folder through scripts/panel.sh
// or as the built program, the control panel acted on, and what came of it read back from the
// files the command wrote: desktop pictures by their pixels, the card's output by its level.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "machine/card/wav.h"
#include "machine/machine_root.h"

namespace {

struct Finished {
    int status = -1;  // exit code; -1 when killed by a signal
    std::string out, err;
    bool groupLeft = false;  // a process of the command's group was still there after it ended
};

std::string ReadAll(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a command in cwd in a process group of its own, without a terminal; its output goes to
// files beside cwd.
Finished RunIn(const std::filesystem::path &cwd, const std::vector<std::string> &args) {
    const std::string out = cwd.string() + ".stdout", err = cwd.string() + ".stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        setenv("KLEVRA_RUN_BUILD", KLEVRA_BINARY_ROOT, 1);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Finished done;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) done.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    done.groupLeft = pid > 0 && (kill(-pid, 0) == 0 || errno != ESRCH);
    done.out = ReadAll(out);
    done.err = ReadAll(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return done;
}

struct Png {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
    uint32_t At(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

std::optional<Png> ReadPng(const std::filesystem::path &path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return std::nullopt;
    Png png;
    png.width = int(image.width);
    png.height = int(image.height);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        png.rgb.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
    return png;
}

// Pixels that differ between two pictures inside a rectangle.
int Differing(const Png &a, const Png &b, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
}

// RMS of a channel of a WAV the command wrote (full scale 1); -1 when it cannot be read.
double Level(const std::filesystem::path &path, unsigned channel) {
    const auto wav = machine::card::ReadWav(path.string());
    if (!wav || channel >= wav->channels || wav->Frames() == 0) return -1;
    double sum = 0;
    for (size_t f = 0; f < wav->Frames(); ++f) {
        const double v = wav->samples[f * wav->channels + channel] / 2147483648.0;
        sum += v * v;
    }
    return std::sqrt(sum / double(wav->Frames()));
}

double Db(double ratio) { return 20 * std::log10(ratio); }

class PanelCommand : public ::testing::Test {
protected:
    Finished Panel(std::vector<std::string> args) {
        args.insert(args.begin(), KLEVRA_PANEL_EXE);
        return RunIn(dir_.Path(), args);
    }
    std::filesystem::path Out(const std::string &name) const { return dir_.Path() / "shots" / name; }
    void Write(const std::string &name, const std::string &text) const {
        std::ofstream(dir_.Path() / name, std::ios::binary) << text;
    }
    machine::TemporaryDirectory dir_;
};

// The script builds the program where it is missing or old and runs it from the caller's folder:
// a picture per step, the card's output while the sound played, and a tab chosen shows as chosen.
TEST_F(PanelCommand, TheScriptWritesAPictureAfterEachStepAndWhatTheCardPlayed) {
    Write("steps.txt", "# a first look\nclick menu\nwait 300\nplay 400\ntab Mixer\nwait 200\nkey Escape\n");
    const std::string script = std::string(KLEVRA_SOURCE_ROOT) + "/scripts/panel.sh";
    const Finished done = RunIn(dir_.Path(), {"/bin/bash", script, "steps.txt", "-o", "shots"});
    ASSERT_EQ(done.status, 0) << done.err << done.out;
    EXPECT_EQ(done.err.find("configuring"), std::string::npos) << "the build is there: " << done.err;
    for (const char *name : {"00-start.png", "01-click.png", "02-wait.png", "03-play.png", "04-tab.png", "05-wait.png", "06-key.png"})
        EXPECT_TRUE(std::filesystem::exists(Out(name))) << name;
    EXPECT_FALSE(std::filesystem::exists(Out("04-tab.wav"))) << "only a play writes a sound";

    // A 440 Hz and a 1 kHz tone at -12 dBFS peak: about -15 dB RMS, less the lead-in and tail.
    for (unsigned channel : {0u, 1u}) {
        const double level = Level(Out("03-play.wav"), channel);
        ASSERT_GT(level, 0) << channel;
        EXPECT_NEAR(Db(level), -16.5, 2.5) << channel;
    }

    const auto start = ReadPng(Out("00-start.png")), opened = ReadPng(Out("02-wait.png")),
               played = ReadPng(Out("03-play.png")), tab = ReadPng(Out("04-tab.png")),
               escaped = ReadPng(Out("06-key.png"));
    ASSERT_TRUE(start && opened && played && tab && escaped);
    ASSERT_EQ(start->width, 1280);
    ASSERT_EQ(start->height, 1024);
    // The main window is on the desktop (the desktop around it is black), the status panel slides
    // up off it, and a sound that has ended leaves nothing changed.
    int window = 0;
    for (uint32_t p : start->rgb) window += p != 0;
    EXPECT_GT(window, 100000);
    EXPECT_GT(Differing(*start, *opened, 0, 0, 1280, 1000), 10000) << "the status panel slid open";
    EXPECT_EQ(Differing(*opened, *played, 0, 0, 1280, 1000), 0);
    // The chosen tab's button changed look; the wheel did not.
    EXPECT_GT(Differing(*played, *tab, 450, 600, 540, 640), 100) << "the Mixer tab";
    EXPECT_EQ(Differing(*played, *tab, 820, 420, 920, 510), 0) << "the volume wheel";
    // Escape hides the window to the tray: the desktop above the taskbar is empty.
    int left = 0;
    for (int y = 0; y < 990; ++y)
        for (int x = 0; x < 1280; ++x) left += escaped->At(x, y) != 0;
    EXPECT_EQ(left, 0);
}

// The wheel dragged down, as a hand turns it, lowers what the card plays: through the endpoint
// volume on NT 6, through the driver's master volume before; and the balance slider of XP.
struct DragCase {
    const char *name;
    const char *board;
    const char *os;
    const char *drag;
    // The change of each channel; below -100: silent. A percent of the wheel is about 1 dB, so a
    // drag that ends a percent off shows.
    double leftDb, rightDb;
};

class PanelDrag : public PanelCommand, public ::testing::WithParamInterface<DragCase> {};

TEST_P(PanelDrag, ChangesTheCardsOutputAsMeasured) {
    const DragCase &c = GetParam();
    // The status panel slid open first: shut, it lies over the main window's controls.
    const Finished done = Panel(
        {"-b", c.board, "--os", c.os, "-o", "shots", "-e", "click menu", "-e", "play 600", "-e", c.drag, "-e", "play 600"});
    ASSERT_EQ(done.status, 0) << done.err << done.out;
    const double expected[] = {c.leftDb, c.rightDb};
    for (unsigned channel : {0u, 1u}) {
        const double before = Level(Out("02-play.wav"), channel), after = Level(Out("04-play.wav"), channel);
        ASSERT_GT(before, 0.01) << channel;
        ASSERT_GE(after, 0) << channel;
        if (expected[channel] < -100)
            EXPECT_LT(after, before / 1000) << channel;
        else
            EXPECT_NEAR(Db(after / before), expected[channel], 0.4) << channel;
    }
    const auto before = ReadPng(Out("02-play.png")), dragged = ReadPng(Out("03-drag.png"));
    ASSERT_TRUE(before && dragged);
    EXPECT_GT(Differing(*before, *dragged, 0, 400, 1280, 1000), 20) << "the thumb moved on the main window";
}

INSTANTIATE_TEST_SUITE_P(
    Boards, PanelDrag,
    ::testing::Values(DragCase{"WheelBoardA", "A", "7", "drag Volume to 80%", -19.2, -19.2},
                      DragCase{"WheelBoardD", "D", "7", "drag Volume to 80%", -19.2, -19.2},
                      DragCase{"WheelBoardAOnXp", "A", "xp", "drag Volume to 60%", -38.6, -38.6},
                      DragCase{"BalanceLeftOnXp", "A", "xp", "drag Balance to 0%", 0, -200},
                      DragCase{"BalanceTowardsLeftOnXp", "A", "xp", "drag Balance to 40%", 0, -17.3}),
    [](const ::testing::TestParamInfo<DragCase> &info) { return std::string(info.param.name); });

// An application mode, chosen once the status panel is slid open: its preset file loaded through the
// driver changes what the card plays, and the same button again brings the user's own sound back.
TEST_F(PanelCommand, AnApplicationModeChangesTheCardsOutputAndChosenAgainRestoresIt) {
    const Finished done = Panel({"-o", "shots", "-e", "click menu", "-e", "play 600", "-e", "click GAME", "-e",
                                 "play 600", "-e", "click GAME", "-e", "play 600"});
    ASSERT_EQ(done.status, 0) << done.err << done.out;
    double lift[2] = {};
    for (unsigned channel : {0u, 1u}) {
        const double user = Level(Out("02-play.wav"), channel), game = Level(Out("04-play.wav"), channel),
                     back = Level(Out("06-play.wav"), channel);
        ASSERT_GT(user, 0.01) << channel;
        lift[channel] = Db(game / user);
        EXPECT_NEAR(Db(back / user), 0, 0.2) << channel;
    }
    // The game curve: +6 dB at 1 kHz (the right tone), 440 Hz (the left) between its -2 and +2 dB bands.
    EXPECT_GT(lift[1], 2.0) << "the game preset lifts the 1 kHz tone";
    EXPECT_GT(lift[1] - lift[0], 2.0) << "and the 440 Hz tone less";
}

// The status panel starts slid shut over the main window: a click on a control under it is refused,
// not sent to the panel.
TEST_F(PanelCommand, AClickOnACoveredControlIsRefused) {
    const Finished done = Panel({"-o", "shots", "-e", "click GAME"});
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("line 1 (click GAME): \"GAME\" is covered by another window; nothing was clicked"),
              std::string::npos)
        << done.err;
    EXPECT_TRUE(std::filesystem::exists(Out("00-start.png")));
    EXPECT_FALSE(std::filesystem::exists(Out("01-click.png")));
}

// A bad file stops before anything starts: its line, exit 1, no process left, nothing written.
TEST_F(PanelCommand, ABadActionsFileIsNamedByLineAndNothingIsLeftRunning) {
    Write("bad.txt", "tab Mixer\n\ndrag Volume 30%\n");
    const Finished done = Panel({"bad.txt", "-o", "shots"});
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("bad.txt, line 3: drag needs a slider and a place"), std::string::npos) << done.err;
    EXPECT_FALSE(done.groupLeft);
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "shots"));
    // The same for -e actions, numbered among themselves.
    const Finished inline_ = Panel({"-e", "wait 10", "-e", "press Mute"});
    EXPECT_EQ(inline_.status, 1);
    EXPECT_NE(inline_.err.find("line 2: unknown action \"press\""), std::string::npos) << inline_.err;
    // --help explains the language.
    const Finished help = Panel({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *verb : {"tab NAME", "click NAME", "drag NAME to N%", "pick NAME ITEM", "key KEY", "close [TITLE]",
                             "play [FILE.wav] [N]", "wait N"})
        EXPECT_NE(help.out.find(verb), std::string::npos) << verb;
}

// A step that cannot be done ends the run there, saying what there is instead; the steps before
// it are done and pictured.
struct RefusedCase {
    const char *name;
    const char *step;
    const char *error;
    std::vector<std::string> listed;
};

class PanelRefused : public PanelCommand, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(PanelRefused, EndsTheRunWithWhatThereIs) {
    const RefusedCase &c = GetParam();
    const Finished done = Panel({"-o", "shots", "-e", "click menu", "-e", c.step});
    EXPECT_EQ(done.status, 1);
    EXPECT_FALSE(done.groupLeft);
    EXPECT_NE(done.err.find(std::string("line 2 (") + c.step + "): " + c.error), std::string::npos) << done.err;
    for (const std::string &name : c.listed) EXPECT_NE(done.err.find(name), std::string::npos) << name;
    EXPECT_TRUE(std::filesystem::exists(Out("01-click.png")));
    EXPECT_FALSE(std::filesystem::exists(Out("02-" + std::string(c.step).substr(0, std::string(c.step).find(' ')) + ".png")));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PanelRefused,
    ::testing::Values(RefusedCase{"UnknownControl",
                                  "click Loudness",
                                  "no control \"Loudness\" on the program's windows",
                                  {"Brenta Kesso Center / Volume\n", "Brenta Kesso Center / Mute\n",
                                   "Brenta Kesso Center / Auto level\n", "Brenta Kesso Center / Mixer\n",
                                   "Brenta Kesso Center / Hi-Fi\n"}},
                      RefusedCase{"UnknownWindow", "close Settings", "no window \"Settings\"", {"\"Brenta Kesso Center\""}},
                      RefusedCase{"DragOfAButton", "drag Mute to 50%", "\"Mute\" is a Button, not a slider", {}}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

}  // namespace
