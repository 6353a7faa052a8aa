// klevra-play as a user meets it: the program started from the user's own folder, with paths of
// that folder, and every bad path one line with the reason instead of an abort.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/card/wav.h"
#include "machine/machine_root.h"
#include "wav_files.h"

namespace klevra::play {
namespace {

using testing::SineWav;
using testing::WriteFile;

struct Finished {
    int status = -1;  // exit code; -1 when killed by a signal
    std::string out, err;
    long peakKb = 0;  // peak resident memory of the program
};

std::string ReadAll(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program in cwd with no terminal: its output goes to files.
Finished RunIn(const std::filesystem::path &cwd, const std::vector<std::string> &args,
               const std::vector<std::string> &env = {}) {
    const std::filesystem::path out = cwd / ".stdout", err = cwd / ".stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        for (const std::string &v : env) putenv(const_cast<char *>(v.c_str()));
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Finished done;
    int status = 0;
    struct rusage usage = {};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        done.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        done.peakKb = usage.ru_maxrss;
    }
    done.out = ReadAll(out);
    done.err = ReadAll(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return done;
}

size_t Lines(const std::string &text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

class PlayCommand : public ::testing::Test {
protected:
    Finished Play(std::vector<std::string> args, const std::vector<std::string> &env = {}) {
        args.insert(args.begin(), KLEVRA_PLAY_EXE);
        return RunIn(dir_.Path(), args, env);
    }
    machine::TemporaryDirectory dir_;
};

TEST_F(PlayCommand, RelativePathsAreTheCallersOwn) {
    WriteFile((dir_.Path() / "tone.wav").string(), SineWav(48000, 16, {1000, 2000}, 0.2, 0.25));
    std::filesystem::create_directory(dir_.Path() / "sub");
    const Finished done = Play({"tone.wav", "-o", "sub/out.wav", "--machine", "kept"});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(machine::card::ReadWav((dir_.Path() / "sub/out.wav").string())) << done.out;
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "kept/registry.hive"));
}

// scripts/run.sh runs the program from where it was typed, and configures only a missing build
// (here: this build, which is there).
TEST_F(PlayCommand, RunScriptKeepsTheCallersFolderAndDoesNotConfigureAgain) {
    WriteFile((dir_.Path() / "tone.wav").string(), SineWav(48000, 16, {1000}, 0.2, 0.25));
    const std::string script = std::string(KLEVRA_SOURCE_ROOT) + "/scripts/run.sh";
    const Finished done = RunIn(dir_.Path(), {"/bin/bash", script, "tone.wav", "-o", "out.wav"},
                                {"KLEVRA_RUN_BUILD=" + std::string(KLEVRA_BINARY_ROOT)});
    ASSERT_EQ(done.status, 0) << done.err << done.out;
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "out.wav"));
    EXPECT_EQ(done.err.find("configuring"), std::string::npos) << done.err;
}

// What crashed before: each is now exit 1 and one line that names the reason, and nothing boots.
struct BadPathCase {
    const char *name;
    std::vector<std::string> args;
    const char *reason;
};

class PlayCommandBadPath : public PlayCommand, public ::testing::WithParamInterface<BadPathCase> {};

TEST_P(PlayCommandBadPath, IsOneLineWithTheReasonAndExitOne) {
    const BadPathCase &c = GetParam();
    WriteFile((dir_.Path() / "tone.wav").string(), SineWav(48000, 16, {1000}, 0.2, 0.25));
    WriteFile((dir_.Path() / "a-file").string(), {'x'});
    std::filesystem::create_directory(dir_.Path() / "folder");
    const Finished done = Play(c.args);
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_EQ(Lines(done.err), 1u) << done.err;
    EXPECT_EQ(done.err.rfind("klevra-play: ", 0), 0u) << done.err;
    EXPECT_NE(done.err.find(c.reason), std::string::npos) << done.err;
    EXPECT_EQ(done.out.find("machine started"), std::string::npos) << "refused before the machine starts";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayCommandBadPath,
    ::testing::Values(BadPathCase{"DirectoryAsInput", {"folder"}, "cannot open folder: Is a directory"},
                      BadPathCase{"MissingInput", {"missing.wav"}, "cannot open missing.wav: No such file or directory"},
                      BadPathCase{"DevZeroAsInput", {"/dev/zero"}, "not a WAVE file"},
                      BadPathCase{"MachineIsAFile", {"tone.wav", "--machine", "a-file"}, "a-file: Not a directory"},
                      BadPathCase{"OutputInMissingFolder", {"tone.wav", "-o", "nowhere/out.wav"},
                                  "cannot write nowhere/out.wav: No such file or directory"},
                      BadPathCase{"OutputIsAFolder", {"tone.wav", "-o", "folder"}, "cannot write folder: Is a directory"},
                      BadPathCase{"OutputIsTheInput", {"tone.wav", "-o", "./tone.wav"}, "is the input file"}),
    [](const ::testing::TestParamInfo<BadPathCase> &info) { return std::string(info.param.name); });

// The input is read and the output written as the sound plays: the peak memory of a run eight
// times as long is the same (holding either whole would add about 38 MB here).
TEST_F(PlayCommand, MemoryDoesNotGrowWithTheLengthOfTheRun) {
    WriteFile((dir_.Path() / "long.wav").string(), SineWav(48000, 16, {1000, 2000}, 40, 0.25));
    // The address sanitizer's quarantine keeps freed blocks; bounded, it no longer hides growth.
    const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=4"};
    const Finished shortRun = Play({"long.wav", "-t", "5", "-o", "short.wav"}, env);
    const Finished longRun = Play({"long.wav", "-o", "long-out.wav"}, env);
    ASSERT_EQ(shortRun.status, 0) << shortRun.err;
    ASSERT_EQ(longRun.status, 0) << longRun.err;
    EXPECT_LT(longRun.peakKb - shortRun.peakKb, 6 * 1024) << shortRun.peakKb << " KB, then " << longRun.peakKb << " KB";
    std::optional<machine::card::PcmCapture> head = machine::card::ReadWav((dir_.Path() / "long-out.wav").string());
    ASSERT_TRUE(head);
    EXPECT_NEAR(double(head->Frames()) / head->rate, 40.3, 0.05);
}

// scripts/run.sh --record feeds the input file to a card jack and writes what the analog capture
// pin recorded: ffmpeg reads the file as 48 kHz 16-bit stereo holding the file's tone at its level
// on both channels, for at least the file's length.
struct RecordCase {
    const char *jack;
    uint32_t rate;  // of the file fed to the jack
    uint16_t channels;
    double hz;
};

class RunScriptRecord : public PlayCommand, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RunScriptRecord, WritesWhatTheJackWasFed) {
    const RecordCase &c = GetParam();
    const double kLevel = 0.25, kSeconds = 1.0;
    WriteFile((dir_.Path() / "in.wav").string(),
              SineWav(c.rate, 16, std::vector<double>(c.channels, c.hz), kSeconds, kLevel));
    const std::string script = std::string(KLEVRA_SOURCE_ROOT) + "/scripts/run.sh";
    const Finished done = RunIn(dir_.Path(), {"/bin/bash", script, "--record", c.jack, "in.wav", "-o", "rec.wav"},
                                {"KLEVRA_RUN_BUILD=" + std::string(KLEVRA_BINARY_ROOT)});
    ASSERT_EQ(done.status, 0) << done.err << done.out;
    EXPECT_NE(done.out.find(std::string("from the ") + c.jack + " jack"), std::string::npos) << done.out;

    ASSERT_EQ(std::system("ffmpeg -version > /dev/null 2>&1"), 0) << "ffmpeg not found; run scripts/setup.sh";
    const std::filesystem::path rec = dir_.Path() / "rec.wav", raw = dir_.Path() / "rec.f32";
    const std::string probe = "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                              rec.string() + "' > '" + (dir_.Path() / "probe.txt").string() + "'";
    ASSERT_EQ(std::system(probe.c_str()), 0);
    EXPECT_EQ(ReadAll(dir_.Path() / "probe.txt"), "pcm_s16le,48000,2\n");
    const std::string decode = "ffmpeg -nostdin -v error -i '" + rec.string() + "' -f f32le -acodec pcm_f32le -y '" +
                               raw.string() + "'";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples;
    for (float v; in.read(reinterpret_cast<char *>(&v), sizeof(v));) samples.push_back(v);
    const size_t frames = samples.size() / 2;
    ASSERT_GE(frames, size_t(kSeconds * 48000));

    // Least squares over the middle of the file: the tone at the file's frequency, with little beside it.
    const size_t from = frames / 4, to = frames / 2;
    for (int ch = 0; ch < 2; ++ch) {
        double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0, xx = 0;
        for (size_t i = from; i < to; ++i) {
            const double w = 2 * M_PI * c.hz * double(i) / 48000, x = samples[i * 2 + ch];
            const double sn = std::sin(w), cs = std::cos(w);
            ss += sn * sn, sc += sn * cs, cc += cs * cs, xs += x * sn, xc += x * cs, xx += x * x;
        }
        const double det = ss * cc - sc * sc, a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
        const double amplitude = std::hypot(a, b);
        const double rest = xx / double(to - from) - amplitude * amplitude / 2;
        EXPECT_NEAR(amplitude, kLevel, kLevel * 0.05) << "channel " << ch;
        EXPECT_LT(rest, amplitude * amplitude / 2 * 1e-3) << "channel " << ch << ": more than the tone was recorded";
    }
}

INSTANTIATE_TEST_SUITE_P(Jacks, RunScriptRecord,
                         ::testing::Values(RecordCase{"mic", 48000, 1, 1000.0}, RecordCase{"line", 48000, 2, 440.0}),
                         [](const auto &info) { return std::string(info.param.jack); });

}  // namespace
}  // namespace klevra::play
