// klevra-play as a user meets it: the program started from the user's own folder, with paths of
// that folder, and every bad path one line with the reason instead of an abort.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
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
    int signal = 0;   // the signal that ended it
    std::string out, err;
    long peakKb = 0;  // peak resident memory of the program
};

std::string ReadAll(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The standard output and error of a program run in cwd: files beside cwd, so that they are not
// among what the program leaves in it.
std::filesystem::path OutPath(const std::filesystem::path &cwd) { return cwd.string() + ".stdout"; }
std::filesystem::path ErrPath(const std::filesystem::path &cwd) { return cwd.string() + ".stderr"; }

// Starts a program in cwd with no terminal: its output goes to files.
pid_t StartIn(const std::filesystem::path &cwd, const std::vector<std::string> &args,
              const std::vector<std::string> &env = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        const int o = open(OutPath(cwd).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(ErrPath(cwd).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    return pid;
}

Finished Wait(pid_t pid, const std::filesystem::path &cwd) {
    Finished done;
    int status = 0;
    struct rusage usage = {};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        done.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        done.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        done.peakKb = usage.ru_maxrss;
    }
    done.out = ReadAll(OutPath(cwd));
    done.err = ReadAll(ErrPath(cwd));
    std::filesystem::remove(OutPath(cwd));
    std::filesystem::remove(ErrPath(cwd));
    return done;
}

Finished RunIn(const std::filesystem::path &cwd, const std::vector<std::string> &args,
               const std::vector<std::string> &env = {}) {
    return Wait(StartIn(cwd, args, env), cwd);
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
                      BadPathCase{"OutputIsTheInput", {"tone.wav", "-o", "./tone.wav"}, "is the input file"},
                      BadPathCase{"SpdifIsTheOutput", {"tone.wav", "-o", "new.wav", "--spdif", "./new.wav"},
                                  "the S/PDIF file ./new.wav is the output file"}),
    [](const ::testing::TestParamInfo<BadPathCase> &info) { return std::string(info.param.name); });

// What a folder holds: each entry's name, kind and content (a link's target for a link), so that a
// run can be shown to have changed nothing in it.
std::map<std::string, std::string> Snapshot(const std::filesystem::path &folder) {
    std::map<std::string, std::string> entries;
    for (const std::filesystem::directory_entry &e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (e.is_symlink())
            entries[name] = "link to " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            entries[name] = "file: " + ReadAll(e.path());
        else
            entries[name] = "other";
    }
    return entries;
}

const char kPrecious[] = "a file the user keeps";

// A device that fails every write, as "full" in the folder: as root a node of its own (rather than
// risk the system's), otherwise a link to /dev/full.
void MakeFullDevice(const std::filesystem::path &folder) {
    struct stat full = {};
    ASSERT_EQ(stat("/dev/full", &full), 0);
    if (geteuid() == 0)
        ASSERT_EQ(mknod((folder / "full").c_str(), S_IFCHR | 0666, full.st_rdev), 0);
    else
        std::filesystem::create_symlink("/dev/full", folder / "full");
}

// A run that fails or is refused after its outputs were opened changes nothing at their paths:
// an existing file, a link and the file it names, a named pipe and a device stay as they were, and
// no temporary file is left beside them.
struct KeepCase {
    const char *name;
    std::vector<std::string> args;
    const char *reason;
};

class PlayCommandKeeps : public PlayCommand, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(PlayCommandKeeps, WhatWasThere) {
    const KeepCase &c = GetParam();
    WriteFile((dir_.Path() / "keep.wav").string(), std::vector<uint8_t>(kPrecious, kPrecious + sizeof(kPrecious)));
    WriteFile((dir_.Path() / "keep.spdif").string(), std::vector<uint8_t>(kPrecious, kPrecious + sizeof(kPrecious)));
    std::filesystem::create_symlink("keep.wav", dir_.Path() / "link.wav");
    std::filesystem::create_symlink("nothing-here", dir_.Path() / "dangling");
    ASSERT_EQ(mkfifo((dir_.Path() / "fifo").c_str(), 0644), 0);
    MakeFullDevice(dir_.Path());
    const std::map<std::string, std::string> before = Snapshot(dir_.Path());
    const Finished done = Play(c.args);
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_NE(done.err.find(c.reason), std::string::npos) << done.err;
    EXPECT_EQ(Snapshot(dir_.Path()), before) << done.err;
    struct stat full = {};
    ASSERT_EQ(stat((dir_.Path() / "full").c_str(), &full), 0);
    EXPECT_TRUE(S_ISCHR(full.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayCommandKeeps,
    ::testing::Values(
        KeepCase{"RefusedRunExistingFile", {"-t", "3600", "-s", "7", "-o", "keep.wav"}, "would not fit in a WAV file"},
        KeepCase{"RefusedRunLinkAndItsTarget", {"-t", "3600", "-s", "7", "-o", "link.wav"}, "would not fit in a WAV file"},
        KeepCase{"RefusedRunSpdifFile", {"-t", "3600", "-s", "7", "-o", "new.wav", "--spdif", "keep.spdif"},
                 "would not fit in a WAV file"},
        KeepCase{"FailedStartExistingFiles", {"-b", "no-such-board", "-o", "link.wav", "--spdif", "keep.spdif"},
                 "unknown board \"no-such-board\""},
        KeepCase{"FailedWriteOfADevice", {"-t", "1", "--write-device", "-o", "full"},
                 "cannot write full: No space left on device"},
        KeepCase{"FailedWriteBesideAnExistingFile", {"-t", "1", "--write-device", "--spdif", "full", "-o", "keep.wav"},
                 "cannot write full: No space left on device"},
        KeepCase{"NamedPipeNotAskedFor", {"-t", "0.1", "-o", "fifo"},
                 "refusing to write fifo: it is a named pipe, not a regular file (--write-device writes to it)"},
        KeepCase{"DeviceNotAskedFor", {"-t", "0.1", "-o", "full"}, "refusing to write full: it is a character device"},
        KeepCase{"LinkToNothing", {"-t", "0.1", "-o", "new.wav", "--spdif", "dangling"},
                 "dangling: it is a symbolic link to a file that does not exist"}),
    [](const ::testing::TestParamInfo<KeepCase> &info) { return std::string(info.param.name); });

// Outputs that succeed: through a link the file it names is replaced (with its permissions) and the
// link stays; a named pipe asked for is written in place with a header a reader of a stream takes.
TEST_F(PlayCommand, ALinkStaysALinkAndANamedPipeIsWrittenInPlace) {
    WriteFile((dir_.Path() / "keep.wav").string(), std::vector<uint8_t>(kPrecious, kPrecious + sizeof(kPrecious)));
    ASSERT_EQ(chmod((dir_.Path() / "keep.wav").c_str(), 0640), 0);
    std::filesystem::create_symlink("keep.wav", dir_.Path() / "link.wav");
    Finished done = Play({"-t", "0.3", "-o", "link.wav"});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.Path() / "link.wav"));
    std::optional<machine::card::PcmCapture> written = machine::card::ReadWav((dir_.Path() / "keep.wav").string());
    ASSERT_TRUE(written);
    EXPECT_NEAR(double(written->Frames()) / written->rate, 0.6, 0.05);
    struct stat st = {};
    ASSERT_EQ(stat((dir_.Path() / "keep.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::filesystem::path fifo = dir_.Path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string streamed;
    std::thread reader([&] { streamed = ReadAll(fifo); });
    done = Play({"-t", "0.3", "--write-device", "-o", "fifo"});
    reader.join();
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    ASSERT_GT(streamed.size(), 44u);
    EXPECT_EQ(streamed.substr(0, 4), "RIFF");
    EXPECT_EQ(streamed.substr(36, 8), std::string("data\xFF\xFF\xFF\xFF", 8)) << "a pipe cannot take the sizes later";
    EXPECT_EQ((streamed.size() - 44) % 8, 0u) << "whole frames of 32-bit stereo";
}

// Interrupted while it writes: the temporary file goes, the file that was there stays.
TEST_F(PlayCommand, AnInterruptedRunLeavesNoTemporaryFileAndKeepsTheOldOne) {
    WriteFile((dir_.Path() / "keep.wav").string(), std::vector<uint8_t>(kPrecious, kPrecious + sizeof(kPrecious)));
    const std::map<std::string, std::string> before = Snapshot(dir_.Path());
    const pid_t pid = StartIn(dir_.Path(), {KLEVRA_PLAY_EXE, "-t", "600", "-o", "keep.wav"});
    // The temporary file appears before the machine starts; the run then lasts minutes.
    bool writing = false;
    for (int i = 0; i < 6000 && !writing; ++i) {
        writing = Snapshot(dir_.Path()).size() > before.size();
        if (!writing) usleep(10000);
    }
    ASSERT_TRUE(writing) << "no temporary output appeared";
    kill(pid, SIGINT);
    const Finished done = Wait(pid, dir_.Path());
    EXPECT_EQ(done.signal, SIGINT) << done.err;
    EXPECT_EQ(Snapshot(dir_.Path()), before);
}

// Setting names: the driver's own are taken without a word, others are warned about (with the
// names the driver does read where they differ by the channel), and values the driver cannot take
// are refused as -s refuses them.
struct SettingCase {
    const char *name;
    std::vector<std::string> args;
    int status;
    const char *said;  // on standard error; empty: nothing is
};

class PlayCommandSetting : public PlayCommand, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(PlayCommandSetting, IsWarnedAboutOrRefusedRight) {
    const SettingCase &c = GetParam();
    std::vector<std::string> args = {"-t", "0.1", "-o", "out.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Finished done = Play(args);
    EXPECT_EQ(done.status, c.status) << done.err;
    if (std::string(c.said).empty())
        EXPECT_EQ(done.err, "");
    else
        EXPECT_NE(done.err.find(c.said), std::string::npos) << done.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayCommandSetting,
    ::testing::Values(
        SettingCase{"MasterVolByChannel", {"--set", "MasterVolL=-393216", "--set", "MasterVolR=-393216"}, 0, ""},
        SettingCase{"MasterMuteByChannel", {"--set", "MasterMuteL=1", "--set", "mastermuter=1"}, 0, ""},
        SettingCase{"DigitalDeviceVolume", {"--set", "MasterVol1L=-65536"}, 0, ""},
        SettingCase{"MasterVolWithoutChannel", {"--set", "MasterVol=-393216"}, 0,
                    "no setting \"MasterVol\": it keeps the left and right channels as \"MasterVolL\" and \"MasterVolR\""},
        SettingCase{"MasterMuteWithoutChannel", {"--set", "MasterMute=1"}, 0, "as \"MasterMuteL\" and \"MasterMuteR\""},
        SettingCase{"WaveOutVolWithoutChannel", {"--set", "WaveOutVol=0"}, 0, "as \"WaveOutVolL\" and \"WaveOutVolR\""},
        SettingCase{"WaveOutMuteWithoutChannel", {"--set", "WaveOutMute=1"}, 0, "as \"WaveOutMuteL\" and \"WaveOutMuteR\""},
        SettingCase{"WaveOutMuteByChannel", {"--set", "WaveOutMuteL=1"}, 0,
                    "reads \"WaveOutMuteL\" but nothing it plays follows it"},
        SettingCase{"Misspelt", {"--set", "Latnecy=20"}, 0, "the driver reads no setting \"Latnecy\" when it starts and plays"},
        SettingCase{"NotOnThisBoard", {"-b", "A", "--set", "HDMIMode=1"}, 0,
                    "the driver on board A does not read \"HDMIMode\" (on boards D, E and I it does)"},
        SettingCase{"OnThisBoard", {"-b", "D", "--set", "HDMIMode=0"}, 0, ""},
        SettingCase{"SpeakerConfigTheDriverRefuses", {"--set", "SpeakerConfig=99"}, 2,
                    "SpeakerConfig 99 is not one the driver takes (1 headphones"},
        SettingCase{"SpeakerConfigByName", {"--set", "speakerconfig=6"}, 0, ""},
        SettingCase{"TextSetting", {"--set", "ConvJackName=3"}, 2, "\"ConvJackName\" is a text the driver reads"}),
    [](const ::testing::TestParamInfo<SettingCase> &info) { return std::string(info.param.name); });

// Options that would do nothing with --record are refused instead of ignored.
TEST_F(PlayCommand, OptionsARecordingCannotUseAreRefused) {
    WriteFile((dir_.Path() / "tone.wav").string(), SineWav(48000, 16, {1000}, 0.2, 0.25));
    Finished done = Play({"--record", "line", "tone.wav", "--spdif", "x.spdif"});
    EXPECT_EQ(done.status, 2);
    EXPECT_NE(done.err.find("--spdif has nothing to write with --record"), std::string::npos) << done.err;
    done = Play({"--record", "mic", "tone.wav", "-s", "6"});
    EXPECT_EQ(done.status, 2);
    EXPECT_NE(done.err.find("-s has no effect with --record"), std::string::npos) << done.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "x.spdif"));
}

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
