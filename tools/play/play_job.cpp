#include "play_job.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>

#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>

#include "driver_settings.h"
#include "portcls/audio_stack.h"
#include "render_pin.h"
#include "sim_session.h"
#include "tone_measure.h"
#include "wav_input.h"
#include "wav_output.h"

namespace klevra::play {

namespace {

constexpr double kDefaultTestSeconds = 2.0;
constexpr uint64_t kStepNs = 10'000'000;    // machine time run per step
constexpr uint64_t kDrainNs = 500'000'000;  // how often the card's output goes to the file
constexpr uint64_t kTailNs = 300'000'000;   // what the engine still holds when the source ends
constexpr double kProgressAfterSeconds = 3.0;

const std::vector<SpeakerSetting> kSpeakerSettings = {
    {1, "headphones", 2}, {2, "mono", 2},         {3, "quad", 4}, {4, "two speakers (the default)", 2},
    {5, "LCRS", 4},       {6, "5.1", 6},          {7, "7.1", 8}, {19, "quad, six-channel output", 6},
    {20, "two speakers, six-channel output", 6},
};

std::string Hex(long value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08lX", value & 0xFFFFFFFFul);
    return text;
}

bool ParseNumber(const std::string &text, uint32_t *value) {
    if (text.empty()) return false;
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || v < INT32_MIN || v > UINT32_MAX) return false;
    *value = uint32_t(v);
    return true;
}

std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

// The format the file has: extensible, with the file's speaker mask, whenever the file gives a
// mask or plain PCM cannot describe it (more than two channels or more than 16 bits).
KSDATAFORMAT_WAVEFORMATEXTENSIBLE PinFormat(const PcmFormat &sound) {
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f = {};
    const bool extensible = sound.channelMask != 0 || sound.channels > 2 || sound.bits > 16;
    f.DataFormat.FormatSize = extensible ? sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE) : sizeof(KSDATAFORMAT_WAVEFORMATEX);
    f.DataFormat.SampleSize = sound.FrameBytes();
    f.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    f.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    f.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    WAVEFORMATEX &w = f.WaveFormatExt.Format;
    w.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM;
    w.nChannels = sound.channels;
    w.nSamplesPerSec = sound.rate;
    w.nBlockAlign = WORD(sound.FrameBytes());
    w.nAvgBytesPerSec = sound.rate * sound.FrameBytes();
    w.wBitsPerSample = sound.bits;
    if (extensible) {
        w.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        f.WaveFormatExt.Samples.wValidBitsPerSample = sound.bits;
        f.WaveFormatExt.dwChannelMask = sound.channelMask != 0 ? sound.channelMask : DefaultChannelMask(sound.channels);
        f.WaveFormatExt.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    }
    return f;
}

std::string Seconds(double seconds, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << seconds;
    return text.str();
}

// Levels and tones of the sound in the card's output, measured as the output streams by: the
// lead-in before the first sound and the tail after the sound's length are left out.
class SoundMeter {
public:
    // soundFrames: the sound's length at the output rate.
    void Start(unsigned channels, uint32_t rate, uint64_t soundFrames) {
        channels_ = channels;
        rate_ = rate;
        soundFrames_ = soundFrames;
        frames_ = 0;
        leadIn_.reset();
        sums_.assign(channels, 0.0);
        fftFrames_ = 1;
        while (fftFrames_ * 2 <= soundFrames && fftFrames_ * 2 <= (size_t(1) << 17)) fftFrames_ *= 2;
        windows_.assign(channels, {});
    }

    void Add(const std::vector<int32_t> &samples) {
        for (size_t i = 0; i + channels_ <= samples.size(); i += channels_, ++frames_) {
            const int32_t *frame = &samples[i];
            if (!leadIn_) {
                bool sound = false;
                for (unsigned c = 0; c < channels_; ++c) sound = sound || frame[c] != 0;
                if (!sound) continue;
                leadIn_ = frames_;
            }
            const uint64_t at = frames_ - *leadIn_;
            if (at >= soundFrames_) continue;
            const uint64_t windowStart = (soundFrames_ - fftFrames_) / 2;
            for (unsigned c = 0; c < channels_; ++c) {
                const double x = frame[c] / 2147483648.0;
                sums_[c] += x * x;
                if (at >= windowStart && at < windowStart + fftFrames_) windows_[c].push_back(frame[c]);
            }
        }
    }

    // Not one sample of the output was other than zero.
    bool Silent() const { return !leadIn_; }

    void Print(std::ostream &out) const {
        if (!leadIn_) {
            out << "  the output is silent\n";
            return;
        }
        const uint64_t measured = std::min<uint64_t>(soundFrames_, frames_ - *leadIn_);
        const uint64_t tail = frames_ - *leadIn_ - measured;
        out << "  the sound starts after " << Seconds(1000.0 * double(*leadIn_) / rate_, 1) << " ms of lead-in and is followed by "
            << Seconds(1000.0 * double(tail) / rate_, 1) << " ms of tail; levels of the sound alone:\n";
        for (unsigned c = 0; c < channels_; ++c) {
            const double rms = measured ? std::sqrt(sums_[c] / double(measured)) : 0;
            const double db = rms > 0 ? 20 * std::log10(rms) : -200;
            out << "  channel " << c << ": ";
            if (db < -90) {
                out << "silent\n";
                continue;
            }
            out << Seconds(db, 1) << " dBFS RMS";
            if (windows_[c].size() >= 64)
                out << ", strongest tone " << Seconds(MeasureTone(windows_[c], rate_).frequency, 1) << " Hz";
            out << "\n";
        }
    }

private:
    unsigned channels_ = 0;
    uint32_t rate_ = 0;
    uint64_t soundFrames_ = 0;
    uint64_t frames_ = 0;
    std::optional<uint64_t> leadIn_;
    std::vector<double> sums_;
    size_t fftFrames_ = 1;
    std::vector<std::vector<int32_t>> windows_;
};

class Progress {
public:
    Progress(std::ostream &out, bool terminal, double seconds) : out_(out), terminal_(terminal), seconds_(seconds) {}
    ~Progress() { Clear(); }

    void At(double now) {
        if (seconds_ < kProgressAfterSeconds || now > seconds_) return;
        if (terminal_) {
            if (now - reported_ < 1.0) return;
            reported_ = now;
            out_ << "\r  " << Seconds(now, 0) << " s of " << Seconds(seconds_, 1) << " s played" << std::flush;
            shown_ = true;
            return;
        }
        // Plain lines for a log: one at each tenth of the sound.
        const int tenth = int(10 * now / seconds_);
        if (tenth <= lastTenth_ || tenth >= 10) return;
        lastTenth_ = tenth;
        out_ << "  " << Seconds(now, 0) << " s of " << Seconds(seconds_, 1) << " s played\n";
    }

    void Clear() {
        if (!shown_) return;
        out_ << "\r\033[K" << std::flush;
        shown_ = false;
    }

private:
    std::ostream &out_;
    bool terminal_;
    double seconds_;
    double reported_ = 0;
    int lastTenth_ = 0;
    bool shown_ = false;
};

const SpeakerSetting *FindSpeakerSetting(uint32_t value) {
    for (const SpeakerSetting &s : kSpeakerSettings)
        if (s.value == value) return &s;
    return nullptr;
}

std::string SpeakerList() {
    std::string text;
    for (const SpeakerSetting &s : kSpeakerSettings) {
        if (!text.empty()) text += ", ";
        text += std::to_string(s.value) + " " + s.name;
    }
    return text;
}

// A speaker configuration the driver plays through, given as -s or as "SpeakerConfig".
bool ParseSpeakers(const std::string &what, const std::string &text, uint32_t *value, std::string *error) {
    if (!ParseNumber(text, value)) {
        *error = "bad " + what + " \"" + text + "\" (" + SpeakerList() + ")";
        return false;
    }
    if (FindSpeakerSetting(*value) == nullptr) {
        *error = what + " " + text + " is not one the driver takes (" + SpeakerList() + ")";
        return false;
    }
    return true;
}

std::string BoardLine(const machine::card::BoardDescription &b, bool isDefault) {
    char ids[64];
    snprintf(ids, sizeof(ids), "subsystem %04X:%04X, revision %u", unsigned(b.subsystem_vendor),
             unsigned(b.subsystem_device), unsigned(b.revision));
    const char *codecs = b.ac97_presence == 0x30   ? "both AC'97 codecs"
                         : b.ac97_presence == 0x20 ? "secondary AC'97 codec only"
                         : b.ac97_presence == 0x10 ? "primary AC'97 codec only"
                                                   : "no AC'97 codec";
    const char *jack = b.jack == machine::card::JackLine::kNone         ? "no jack sense"
                       : b.jack == machine::card::JackLine::kInputsBit0 ? "jack sense on input line 0"
                       : b.jack == machine::card::JackLine::kGpioBit4   ? "jack sense on GPIO 4"
                                                                         : "jack sense on GPIO 5";
    std::string line = std::string(b.name) + ": driver variant " + b.variant + ", " + ids + ", " + codecs + ", " + jack;
    if (b.output_config != 6) line += ", output configuration " + std::to_string(b.output_config);
    if (b.gpio_inputs != 0) {
        char straps[32];
        snprintf(straps, sizeof(straps), ", GPIO straps 0x%04X", unsigned(b.gpio_inputs));
        line += straps;
    }
    if (isDefault) line += " (default)";
    return line;
}

// The same file, or, for paths of files still to be made, the same path.
bool SameFile(const std::string &a, const std::string &b) {
    struct stat sa = {}, sb = {};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    const std::filesystem::path ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a), ea);
    const std::filesystem::path cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), eb);
    return !ea && !eb && ca == cb;
}

// What the S/PDIF output sent over the run, as stretches of one rate, word width and kind.
class SpdifLog {
public:
    // bits: the width of the words in these bytes.
    void Add(const machine::card::SpdifCapture &spdif, unsigned bits) {
        bytes_ += spdif.bytes.size();
        for (const machine::card::SpdifCapture::Segment &s : spdif.segments) {
            compressed_ = compressed_ || s.non_audio;
            const Stretch stretch{s.rate, bits, s.non_audio};
            if (stretches_.empty() || stretches_.back() != stretch) stretches_.push_back(stretch);
        }
    }
    uint64_t Bytes() const { return bytes_; }
    bool Compressed() const { return compressed_; }
    // "32-bit stereo words at 96000 Hz, PCM", stretch after stretch.
    std::string Describe() const {
        std::string text;
        for (const Stretch &s : stretches_) {
            if (!text.empty()) text += ", then ";
            text += std::to_string(s.bits) + "-bit stereo words at " + std::to_string(s.rate) + " Hz, " +
                    (s.nonAudio ? "marked non-audio" : "PCM");
        }
        return text;
    }

private:
    struct Stretch {
        uint32_t rate;
        unsigned bits;
        bool nonAudio;
        bool operator==(const Stretch &) const = default;
    };
    uint64_t bytes_ = 0;
    bool compressed_ = false;
    std::vector<Stretch> stretches_;
};

// How the engine places what the speaker mask cannot tell it: a seven-channel file is taken in one
// fixed order, its seventh channel at full level on both back channels; a back centre in a layout
// of fewer than six channels goes at half level to both rear channels. nullptr: nothing to say.
const char *LayoutNote(const PcmFormat &format) {
    if (format.channels == 7) {
        return "a 7-channel file plays as front left, front right, centre, LFE, side left, side right and back "
               "centre, whatever its mask says; the seventh channel at full level on both back channels";
    }
    if (format.channels < 6 && (format.channelMask & SPEAKER_BACK_CENTER))
        return "the back centre plays at half level (-6 dB) on both rear channels";
    return nullptr;
}

// The user chose the speaker configuration (-s, or the setting by name).
bool SpeakersChosen(const PlayOptions &options) {
    if (options.speakers) return true;
    for (const auto &[name, value] : options.settings)
        if (strcasecmp(name.c_str(), "SpeakerConfig") == 0) return true;
    return false;
}

// One line per --set name the driver does not read (on the run's board).
void WarnAboutSettings(const PlayOptions &options, std::ostream &err) {
    const machine::card::BoardDescription *board =
        options.board.empty() ? &machine::card::DefaultBoard() : machine::card::FindBoard(options.board);
    for (const auto &[name, value] : options.settings) {
        const std::string warning = SettingWarning(name, board);
        if (!warning.empty()) err << "klevra-play: warning: " << warning << "\n";
    }
}

}  // namespace

uint32_t DefaultChannelMask(uint16_t channels) {
    switch (channels) {
    case 1: return SPEAKER_FRONT_CENTER;
    case 2: return KSAUDIO_SPEAKER_STEREO;
    case 4: return KSAUDIO_SPEAKER_QUAD;
    case 6: return KSAUDIO_SPEAKER_5POINT1;
    case 8: return KSAUDIO_SPEAKER_7POINT1;
    default: return (1u << channels) - 1;
    }
}

const std::vector<SpeakerSetting> &SpeakerSettings() { return kSpeakerSettings; }

void PrintUsage(std::ostream &out) {
    out << "usage: klevra-play [input.wav] [options]\n"
           "Plays the sound (or a built-in 440 Hz / 1 kHz test signal) through the klevra driver on the\n"
           "simulated card and writes what the card's analog outputs carried to a WAV file.\n"
           "  -o, --output FILE      where to write the card's output (default klevra_output.wav); it\n"
           "                         replaces the file there only when the run succeeds\n"
           "      --spdif FILE       also write what the S/PDIF output sent, as raw stereo words: in PCM\n"
           "                         mode at the mix rate and width (32-bit at 96000 Hz by default); with\n"
           "                         AC-3 or DTS (--set SpDigitalOut=16 or 32) 16-bit at 48000 Hz carrying\n"
           "                         IEC 61937 bursts, which ffmpeg -f spdif -i FILE decodes; the card\n"
           "                         mutes its analog outputs meanwhile\n"
           "      --write-device     let -o and --spdif name a device or a named pipe (/dev/null, a FIFO):\n"
           "                         it is written in place; without this they are refused\n"
           "  -b, --board NAME       the board the card carries (--list-boards shows them)\n"
           "  -s, --speakers N       the speaker configuration (\"SpeakerConfig\"), one of:\n";
    for (const SpeakerSetting &s : kSpeakerSettings)
        out << "                           " << std::setw(2) << s.value << "  " << s.name << ": " << s.outputChannels
            << " output channels\n";
    out << "      --set NAME=VALUE   a \"Settings\" value of the driver, as a 32-bit number, before it starts\n"
           "                         (--list-settings lists them with their meaning and units; volumes are\n"
           "                         in 1/65536 dB: --set MasterVolL=-393216 is -6 dB on the left)\n"
           "      --list-settings    list the settings the driver reads, and stop\n"
           "  -t, --seconds S        play at most S seconds (the test signal lasts 2 s by default)\n"
           "      --machine DIR      keep the machine's registry and files in DIR\n"
           "      --record JACK      feed the input file to the card's \"mic\" or \"line\" input jack, record\n"
           "                         it on the analog capture pin (48 kHz 16-bit) and write what was recorded\n"
           "      --list-boards      list the boards and stop\n"
           "  -h, --help             this text\n";
}

std::optional<PlayOptions> ParseCommandLine(const std::vector<std::string> &args, std::string *error) {
    PlayOptions options;
    bool speakersGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&](std::string *into) {
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return false;
            }
            *into = args[++i];
            return true;
        };
        std::string text;
        if (a == "-h" || a == "--help") {
            options.help = true;
        } else if (a == "--list-boards") {
            options.listBoards = true;
        } else if (a == "--list-settings") {
            options.listSettings = true;
        } else if (a == "--write-device") {
            options.writeDevice = true;
        } else if (a == "-o" || a == "--output") {
            if (!value(&options.output)) return std::nullopt;
            if (options.output.empty()) {
                *error = "the output file name is empty";
                return std::nullopt;
            }
        } else if (a == "--spdif") {
            if (!value(&options.spdif)) return std::nullopt;
            if (options.spdif.empty()) {
                *error = "the S/PDIF file name is empty";
                return std::nullopt;
            }
        } else if (a == "-b" || a == "--board") {
            if (!value(&options.board)) return std::nullopt;
        } else if (a == "--machine") {
            if (!value(&options.machineDir)) return std::nullopt;
        } else if (a == "--record") {
            if (!value(&options.recordJack)) return std::nullopt;
            if (options.recordJack != "mic" && options.recordJack != "line") {
                *error = "bad jack \"" + options.recordJack + "\" (mic or line)";
                return std::nullopt;
            }
        } else if (a == "-s" || a == "--speakers") {
            uint32_t n = 0;
            if (!value(&text)) return std::nullopt;
            if (!ParseSpeakers("speaker configuration", text, &n, error)) return std::nullopt;
            options.speakers = n;
            speakersGiven = true;
        } else if (a == "-t" || a == "--seconds") {
            if (!value(&text)) return std::nullopt;
            char *end = nullptr;
            options.seconds = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !(options.seconds > 0) || options.seconds > 3600) {
                *error = "bad duration \"" + text + "\" (seconds, above 0 and at most 3600)";
                return std::nullopt;
            }
        } else if (a == "--set") {
            if (!value(&text)) return std::nullopt;
            const size_t eq = text.find('=');
            uint32_t n = 0;
            if (eq == 0 || eq == std::string::npos || !ParseNumber(text.substr(eq + 1), &n)) {
                *error = "bad setting \"" + text + "\" (NAME=NUMBER)";
                return std::nullopt;
            }
            const std::string name = text.substr(0, eq);
            const DriverSetting *known = FindDriverSetting(name);
            if (known != nullptr && known->text) {
                *error = "\"" + std::string(known->name) + "\" is a text the driver reads; --set sets numbers";
                return std::nullopt;
            }
            // The same values as -s: the driver plays through no other.
            if (strcasecmp(name.c_str(), "SpeakerConfig") == 0 &&
                !ParseSpeakers("SpeakerConfig", text.substr(eq + 1), &n, error)) {
                return std::nullopt;
            }
            options.settings.emplace_back(name, n);
        } else if (!a.empty() && a[0] == '-') {
            *error = "unknown option " + a;
            return std::nullopt;
        } else if (options.input.empty()) {
            options.input = a;
        } else {
            *error = "only one input file can be played";
            return std::nullopt;
        }
    }
    // A recording sends nothing to the S/PDIF output and plays through no speakers.
    if (!options.recordJack.empty() && !options.spdif.empty()) {
        *error = "--spdif has nothing to write with --record: a recording sends nothing to the S/PDIF output";
        return std::nullopt;
    }
    if (!options.recordJack.empty() && speakersGiven) {
        *error = "-s has no effect with --record: a recording plays through no speakers";
        return std::nullopt;
    }
    return options;
}

namespace {

// The analog wave filter's capture pin: PCM flows out of it.
bool FindCapturePin(const PCFILTER_DESCRIPTOR *filter, ULONG *pinId) {
    for (ULONG i = 0; i < filter->PinCount; ++i) {
        const KSPIN_DESCRIPTOR &pin =
            reinterpret_cast<const PCPIN_DESCRIPTOR *>(reinterpret_cast<const BYTE *>(filter->Pins) +
                                                       i * filter->PinSize)->KsPinDescriptor;
        if (pin.DataFlow == KSPIN_DATAFLOW_OUT && pin.Communication == KSPIN_COMMUNICATION_SINK) {
            *pinId = i;
            return true;
        }
    }
    return false;
}

// The topology's record-source multiplexer.
bool FindMuxNode(const PCFILTER_DESCRIPTOR *filter, ULONG *node) {
    for (ULONG i = 0; i < filter->NodeCount; ++i) {
        const PCNODE_DESCRIPTOR *d = reinterpret_cast<const PCNODE_DESCRIPTOR *>(
            reinterpret_cast<const BYTE *>(filter->Nodes) + i * filter->NodeSize);
        if (d->Type != nullptr && *d->Type == KSNODETYPE_MUX) {
            *node = i;
            return true;
        }
    }
    return false;
}

// Feeds the input file to a jack, records the analog capture pin at 48 kHz 16-bit stereo for the
// file's length and writes what was recorded.
int RunRecordJob(const PlayOptions &options, std::ostream &out, std::ostream &err) {
    auto fail = [&err](const std::string &why) {
        err << "klevra-play: " << why << "\n";
        return 1;
    };
    if (options.input.empty()) return fail("--record needs an input file to feed to the jack");
    std::string error;
    std::unique_ptr<SoundSource> sound = OpenPcmWav(options.input, &error);
    if (!sound) return fail(error);
    if (options.seconds > 0) sound->Limit(uint64_t(options.seconds * sound->Format().rate));
    const PcmFormat format = sound->Format();
    std::vector<int32_t> samples;
    std::vector<uint8_t> piece(size_t(format.FrameBytes()) * 4096);
    const unsigned width = format.bits / 8;
    while (sound->Frames() > 0) {
        const size_t got = sound->Read(piece.data(), piece.size(), &error);
        if (!error.empty()) return fail(error);
        if (got == 0) break;
        for (size_t f = 0; f + format.FrameBytes() <= got; f += format.FrameBytes()) {
            for (unsigned c = 0; c < std::min<unsigned>(format.channels, 2); ++c) {
                uint32_t v = 0;
                for (unsigned b = 0; b < width; ++b) v |= uint32_t(piece[f + c * width + b]) << (8 * b);
                if (format.bits == 8) v ^= 0x80;  // unsigned 8-bit samples
                samples.push_back(int32_t(v << (32 - format.bits)));
            }
        }
    }
    const unsigned channels = std::min<unsigned>(format.channels, 2);
    const double seconds = double(samples.size() / channels) / format.rate;
    if (samples.empty()) return fail(options.input + " holds no sound");
    WavWriter writer;
    if (!writer.Create(options.output, options.writeDevice, &error)) return fail(error);
    WarnAboutSettings(options, err);

    sim::SessionOptions session_options;
    session_options.board = options.board;
    session_options.machineDir = options.machineDir;
    for (const auto &[name, value] : options.settings) session_options.settings.emplace_back(Wide(name), value);
    std::unique_ptr<sim::SimSession> session = sim::SimSession::Start(session_options, &error);
    if (!session) return fail(error);
    out << "machine started: board " << session->Card().board().name << ", driver klevra running\n";

    std::unique_ptr<pcsim::KsFilter> topology, wave;
    NTSTATUS status = pcsim::KsFilter::Open(session->Fdo(), u"AA_Topology", &topology);
    if (!NT_SUCCESS(status)) return fail("the analog topology cannot be opened (status " + Hex(status) + ")");
    ULONG mux = 0;
    if (!FindMuxNode(topology->Descriptor(), &mux)) return fail("the analog topology has no record-source node");
    ULONG source = options.recordJack == "mic" ? 4 : 1;
    ULONG size = sizeof(source);
    status = topology->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, KSPROPERTY_TYPE_SET, mux, nullptr,
                                    0, &source, &size);
    if (!NT_SUCCESS(status)) return fail("the record source was refused (status " + Hex(status) + ")");

    status = pcsim::KsFilter::Open(session->Fdo(), u"AA_Wave", &wave);
    if (!NT_SUCCESS(status)) return fail("the analog wave filter cannot be opened (status " + Hex(status) + ")");
    ULONG pinId = 0;
    if (!FindCapturePin(wave->Descriptor(), &pinId)) return fail("the analog wave filter has no capture pin");
    PcmFormat recordFormat;
    recordFormat.channels = 2;
    recordFormat.rate = 48000;
    recordFormat.bits = 16;
    const KSDATAFORMAT_WAVEFORMATEXTENSIBLE pinFormat = PinFormat(recordFormat);
    std::unique_ptr<pcsim::KsPin> pin;
    status = wave->OpenPin(pinId, &pinFormat.DataFormat, &pin);
    if (!NT_SUCCESS(status)) return fail("the driver refused to record (status " + Hex(status) + ")");
    std::vector<int32_t> recorded;
    pin->SetCaptureSink([&recorded](const BYTE *data, ULONG bytes) {
        const int16_t *s = reinterpret_cast<const int16_t *>(data);
        for (ULONG i = 0; i < bytes / 2; ++i) recorded.push_back(int32_t(uint32_t(uint16_t(s[i])) << 16));
    });
    for (KSSTATE state : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) {
        status = pin->SetState(state);
        if (!NT_SUCCESS(status)) return fail("the capture stream did not start (status " + Hex(status) + ")");
    }
    // The file starts at the jack once the capture runs.
    const machine::card::InputJack jack =
        options.recordJack == "mic" ? machine::card::InputJack::kMic : machine::card::InputJack::kLineIn;
    session->Card().SetJack(jack, machine::card::Signal::Recording(samples, channels, format.rate));
    out << "recording " << options.input << " from the " << options.recordJack << " jack, " << Seconds(seconds, 2)
        << " s\n";
    pin->StartClock(kStepNs);
    const uint64_t endNs = uint64_t(seconds * 1e9) + kTailNs;
    for (uint64_t done = 0; done < endNs; done += kStepNs) {
        session->Advance(kStepNs);
        if (!recorded.empty() && !writer.Append(48000, 2, 16, recorded, &error)) return fail(error);
        recorded.clear();
    }
    pin->StopClock();
    pin->SetState(KSSTATE_PAUSE);
    pin->SetState(KSSTATE_STOP);
    pin.reset();
    wave.reset();
    topology.reset();
    if (writer.Frames() == 0) return fail("the capture pin recorded nothing");
    const uint64_t written = writer.Frames();
    if (!writer.Finish(&error)) return fail(error);
    out << "wrote " << options.output << ": 2 channels, 48000 Hz, 16-bit, " << Seconds(double(written) / 48000, 2)
        << " s recorded\n";
    return 0;
}

}  // namespace

int RunPlayJob(const PlayOptions &options, std::ostream &out, std::ostream &err, bool terminal) {
    if (options.listBoards) {
        const machine::card::BoardDescription &standard = machine::card::DefaultBoard();
        for (const machine::card::BoardDescription &b : machine::card::Boards())
            out << BoardLine(b, &b == &standard) << "\n";
        return 0;
    }
    if (options.listSettings) {
        PrintDriverSettings(out);
        return 0;
    }
    if (!options.recordJack.empty()) return RunRecordJob(options, out, err);
    auto fail = [&err](const std::string &why) {
        err << "klevra-play: " << why << "\n";
        return 1;
    };
    std::unique_ptr<SoundSource> sound;
    std::string error;
    if (options.input.empty()) {
        sound = TestSignal(options.seconds > 0 ? options.seconds : kDefaultTestSeconds);
    } else {
        sound = OpenPcmWav(options.input, &error);
        if (!sound) return fail(error);
        if (options.seconds > 0) sound->Limit(uint64_t(options.seconds * sound->Format().rate));
    }
    if (sound->Frames() == 0) {
        return fail("-t " + Seconds(options.seconds, 6) + " s is shorter than one frame of " +
                    (options.input.empty() ? std::string("the test signal") : options.input));
    }
    const PcmFormat &format = sound->Format();
    const uint64_t frames = sound->Frames();
    const double seconds = double(frames) / format.rate;

    if (!options.machineDir.empty()) {
        std::error_code ec;
        if (std::filesystem::exists(options.machineDir, ec) && !std::filesystem::is_directory(options.machineDir, ec))
            return fail("--machine " + options.machineDir + ": " + std::strerror(ENOTDIR));
    }
    if (!options.input.empty() && SameFile(options.input, options.output))
        return fail("the output " + options.output + " is the input file");
    if (!options.spdif.empty() && !options.input.empty() && SameFile(options.input, options.spdif))
        return fail("the S/PDIF file " + options.spdif + " is the input file");
    if (!options.spdif.empty() && SameFile(options.output, options.spdif))
        return fail("the S/PDIF file " + options.spdif + " is the output file");
    WavWriter writer;
    if (!writer.Create(options.output, options.writeDevice, &error)) return fail(error);
    OutputFile spdifFile;
    if (!options.spdif.empty() && !spdifFile.Open(options.spdif, options.writeDevice, &error)) return fail(error);
    WarnAboutSettings(options, err);

    if (options.input.empty()) {
        out << "playing the test signal: 440 Hz left, 1 kHz right, -12 dBFS, 48 kHz 16-bit, " << Seconds(seconds, 2)
            << " s\n";
    } else {
        out << "playing " << options.input << ": " << format.channels << " channels";
        if (format.channelMask != 0) {
            char mask[16];
            snprintf(mask, sizeof(mask), "0x%X", unsigned(format.channelMask));
            out << " (mask " << mask << ")";
        }
        out << ", " << format.rate << " Hz, " << format.bits << "-bit, " << Seconds(seconds, 2) << " s\n";
        const char *layout = LayoutNote(format);
        if (layout != nullptr) out << "  " << layout << "\n";
    }

    sim::SessionOptions session_options;
    session_options.board = options.board;
    session_options.machineDir = options.machineDir;
    if (options.speakers) session_options.settings.emplace_back(u"SpeakerConfig", *options.speakers);
    for (const auto &[name, value] : options.settings) session_options.settings.emplace_back(Wide(name), value);
    std::unique_ptr<sim::SimSession> session = sim::SimSession::Start(session_options, &error);
    if (!session) return fail(error);
    for (const std::string &notice : session->Notices()) err << "klevra-play: " << notice << "\n";
    out << "machine started: board " << session->Card().board().name << ", driver klevra running\n";

    std::unique_ptr<pcsim::KsFilter> filter;
    NTSTATUS status = pcsim::KsFilter::Open(session->Fdo(), u"AA_Wave", &filter);
    if (!NT_SUCCESS(status)) return fail("the analog wave filter cannot be opened (status " + Hex(status) + ")");
    ULONG pinId = 0;
    if (!sim::FindPcmRenderPin(filter->Descriptor(), &pinId)) return fail("the analog wave filter has no PCM render pin");
    const KSDATAFORMAT_WAVEFORMATEXTENSIBLE pinFormat = PinFormat(format);
    std::unique_ptr<pcsim::KsPin> pin;
    status = filter->OpenPin(pinId, &pinFormat.DataFormat, &pin);
    if (!NT_SUCCESS(status)) {
        return fail("the driver refused to play " + std::to_string(format.channels) + " channels at " +
                    std::to_string(format.rate) + " Hz, " + std::to_string(format.bits) + "-bit (status " +
                    Hex(status) + ")");
    }
    std::string readError;
    uint64_t framesRead = 0;
    pin->SetRenderSource([&sound, &readError, &framesRead](BYTE *data, ULONG bytes) -> ULONG {
        const size_t n = sound->Read(data, bytes, &readError);
        framesRead += n / sound->Format().FrameBytes();
        return ULONG(n);
    });

    machine::card::Controller &controller = session->Card().controller();
    for (KSSTATE state : {KSSTATE_ACQUIRE, KSSTATE_PAUSE}) {
        status = pin->SetState(state);
        if (!NT_SUCCESS(status)) return fail("the render stream did not start (status " + Hex(status) + ")");
    }
    controller.ClearCaptures();
    status = pin->SetState(KSSTATE_RUN);
    if (!NT_SUCCESS(status)) return fail("the render stream did not run (status " + Hex(status) + ")");

    SoundMeter meter;
    uint32_t meterRate = 0;
    unsigned meterChannels = 0;
    SpdifLog spdifLog;
    // The card's output so far goes to the file and the meter; the capture starts empty again.
    auto drain = [&]() -> bool {
        const machine::card::PcmCapture capture = controller.AnalogOutput();
        const machine::card::SpdifCapture spdif = controller.SpdifOutput();
        controller.ClearCaptures();
        // Whatever reaches the S/PDIF output here is the eight-channel engine's front pair, in its width.
        spdifLog.Add(spdif, capture.container_bits);
        if (!options.spdif.empty() && !spdif.bytes.empty() &&
            !spdifFile.Write(spdif.bytes.data(), spdif.bytes.size(), &error))
            return false;
        if (capture.Frames() == 0) return true;
        const unsigned bits = capture.container_bits == 16 ? 16 : 32;
        if (capture.rate != meterRate || capture.channels != meterChannels) {
            meterRate = capture.rate;
            meterChannels = capture.channels;
            meter.Start(capture.channels, capture.rate,
                        uint64_t(std::llround(double(frames) * capture.rate / format.rate)));
            // Known at the first output: refuse at once what a WAV file cannot hold.
            const uint64_t expected = uint64_t((seconds + 1e-9 * kTailNs) * capture.rate) * capture.channels * (bits / 8);
            if (sound->Exact() && expected > WavWriter::kMaxDataBytes) {
                error = "the output of " + Seconds(seconds, 1) + " s at " + std::to_string(capture.channels) +
                        " channels, " + std::to_string(capture.rate) + " Hz, " + std::to_string(bits) +
                        "-bit would not fit in a WAV file (at most 4 GiB); play a shorter part with -t";
                return false;
            }
        }
        meter.Add(capture.samples);
        return writer.Append(capture.rate, capture.channels, bits, capture.samples, &error);
    };

    // The sound has ended once the driver has taken every frame and the engine has played it out.
    Progress progress(out, terminal, seconds);
    const uint64_t soundNs = uint64_t(seconds * 1e9);
    uint64_t endNs = soundNs + kTailNs;
    uint64_t sinceDrain = 0;
    for (uint64_t done = 0; done < endNs; done += kStepNs) {
        session->Advance(kStepNs);
        progress.At(double(done + kStepNs) / 1e9);
        if (!readError.empty()) return fail(readError);
        if (sound->Frames() == 0 && framesRead < frames) {
            // A pipe or a file that ended early: the sound is as long as what came.
            endNs = std::min(endNs, uint64_t(double(framesRead) / format.rate * 1e9) + kTailNs);
        }
        sinceDrain += kStepNs;
        if (sinceDrain >= kDrainNs) {
            sinceDrain = 0;
            if (!drain()) return fail(error);
        }
    }
    progress.Clear();
    pin->SetState(KSSTATE_PAUSE);
    pin->SetState(KSSTATE_STOP);
    const ULONG underruns = pin->Underruns();
    pin.reset();
    filter.reset();
    if (!drain()) return fail(error);
    if (writer.Frames() == 0) return fail("the card's analog outputs carried nothing");
    const uint64_t written = writer.Frames();
    const uint32_t rate = writer.Rate();
    const unsigned channels = writer.Channels(), bits = writer.Bits();
    if (!writer.Finish(&error)) return fail(error);
    out << "wrote " << options.output << ": " << channels << " channels, " << rate << " Hz, " << bits << "-bit, "
        << Seconds(double(written) / rate, 2) << " s";
    if (underruns != 0) out << " (" << underruns << " underruns)";
    out << "\n";
    meter.Print(out);
    if (spdifLog.Compressed()) {
        const std::optional<machine::RegistryHive::Value> mode = session->Setting(u"SpDigitalOut");
        const uint32_t modeValue = mode && mode->data.size() >= 1 ? mode->data[0] : 0;
        const char *codec = modeValue == 16 ? "an AC-3" : modeValue == 32 ? "a DTS" : "a compressed";
        if (meter.Silent()) {
            out << "  the card mutes its analog outputs while its S/PDIF output sends " << codec << " bitstream"
                << (options.spdif.empty() ? " (--spdif FILE keeps it)" : "") << "\n";
        }
        if (SpeakersChosen(options)) {
            out << "  the speaker configuration does not shape " << codec
                << " bitstream: its encoder takes the engine's 5.1 mix\n";
        }
    }
    if (!options.spdif.empty()) {
        if (!spdifFile.Commit(&error)) return fail(error);
        out << "wrote " << options.spdif << ": " << spdifLog.Bytes() << " bytes the S/PDIF output sent";
        if (spdifLog.Bytes() == 0) {
            out << " (the output was off)\n";
        } else {
            out << ", " << spdifLog.Describe();
            if (spdifLog.Compressed()) out << " (ffmpeg -f spdif -i " << options.spdif << " decodes them)";
            out << "\n";
        }
    }
    return 0;
}

}  // namespace klevra::play
