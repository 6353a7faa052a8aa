#include "play_job.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <ostream>

#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>

#include "machine/card/wav.h"
#include "portcls/audio_stack.h"
#include "sim_session.h"
#include "tone_measure.h"
#include "wav_input.h"

namespace klevra::play {

namespace {

constexpr double kDefaultTestSeconds = 2.0;
constexpr uint64_t kStepNs = 10'000'000;    // machine time run per step
constexpr uint64_t kTailNs = 300'000'000;   // what the engine still holds when the source ends
constexpr double kProgressAfterSeconds = 3.0;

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

// The analog wave filter's render pin: a sink of PCM described as WAVEFORMATEX that data flows into.
bool FindRenderPin(const PCFILTER_DESCRIPTOR *filter, ULONG *pinId) {
    for (ULONG i = 0; i < filter->PinCount; ++i) {
        const KSPIN_DESCRIPTOR &pin =
            reinterpret_cast<const PCPIN_DESCRIPTOR *>(reinterpret_cast<const BYTE *>(filter->Pins) +
                                                       i * filter->PinSize)->KsPinDescriptor;
        if (pin.DataFlow != KSPIN_DATAFLOW_IN || pin.Communication != KSPIN_COMMUNICATION_SINK) continue;
        for (ULONG r = 0; r < pin.DataRangesCount; ++r) {
            const KSDATARANGE *range = pin.DataRanges[r];
            if (range->MajorFormat == KSDATAFORMAT_TYPE_AUDIO && range->SubFormat == KSDATAFORMAT_SUBTYPE_PCM &&
                range->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) {
                *pinId = i;
                return true;
            }
        }
    }
    return false;
}

KSDATAFORMAT_WAVEFORMATEXTENSIBLE PinFormat(const PcmSound &sound) {
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f = {};
    const bool extensible = sound.channels > 2 || sound.bits > 16;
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

void PrintLevels(const machine::card::PcmCapture &capture, std::ostream &out) {
    for (unsigned c = 0; c < capture.channels; ++c) {
        const ToneEstimate tone = MeasureTone(capture.Channel(c), capture.rate);
        out << "  channel " << c << ": ";
        if (tone.rmsDbfs < -90) {
            out << "silent\n";
            continue;
        }
        out << std::fixed << std::setprecision(1) << tone.rmsDbfs << " dBFS RMS, strongest tone "
            << std::setprecision(1) << tone.frequency << " Hz\n";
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

void PrintUsage(std::ostream &out) {
    out << "usage: klevra-play [input.wav] [options]\n"
           "Plays the sound (or a built-in 440 Hz / 1 kHz test signal) through the klevra driver on the\n"
           "simulated card and writes what the card's analog outputs carried to a WAV file.\n"
           "  -o, --output FILE      where to write the card's output (default klevra_output.wav)\n"
           "  -b, --board NAME       the board the card carries (--list-boards shows them)\n"
           "  -s, --speakers N       the speaker configuration (\"SpeakerConfig\")\n"
           "      --set NAME=VALUE   a \"Settings\" value of the driver, as a 32-bit number\n"
           "  -t, --seconds S        play at most S seconds (the test signal lasts 2 s by default)\n"
           "      --machine DIR      keep the machine's registry and files in DIR\n"
           "      --list-boards      list the boards and stop\n"
           "  -h, --help             this text\n";
}

std::optional<PlayOptions> ParseCommandLine(const std::vector<std::string> &args, std::string *error) {
    PlayOptions options;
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
        } else if (a == "-o" || a == "--output") {
            if (!value(&options.output)) return std::nullopt;
        } else if (a == "-b" || a == "--board") {
            if (!value(&options.board)) return std::nullopt;
        } else if (a == "--machine") {
            if (!value(&options.machineDir)) return std::nullopt;
        } else if (a == "-s" || a == "--speakers") {
            uint32_t n = 0;
            if (!value(&text)) return std::nullopt;
            if (!ParseNumber(text, &n)) {
                *error = "bad speaker configuration \"" + text + "\"";
                return std::nullopt;
            }
            options.speakers = n;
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
            options.settings.emplace_back(text.substr(0, eq), n);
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
    return options;
}

int RunPlayJob(const PlayOptions &options, std::ostream &out, std::ostream &err) {
    if (options.listBoards) {
        for (const std::string &name : sim::BoardNames()) out << name << "\n";
        return 0;
    }
    PcmSound sound;
    std::string error;
    if (options.input.empty()) {
        sound = TestSignal(options.seconds > 0 ? options.seconds : kDefaultTestSeconds);
        out << "playing the test signal: 440 Hz left, 1 kHz right, -12 dBFS, 48 kHz 16-bit\n";
    } else {
        if (!ReadPcmWav(options.input, &sound, &error)) {
            err << "klevra-play: " << error << "\n";
            return 1;
        }
        if (options.seconds > 0 && sound.Frames() > uint64_t(options.seconds * sound.rate))
            sound.data.resize(uint64_t(options.seconds * sound.rate) * sound.FrameBytes());
        out << "playing " << options.input << ": " << sound.channels << " channels, " << sound.rate << " Hz, "
            << sound.bits << "-bit, " << std::fixed << std::setprecision(2) << double(sound.Frames()) / sound.rate
            << " s\n";
    }

    sim::SessionOptions session_options;
    session_options.board = options.board;
    session_options.machineDir = options.machineDir;
    if (options.speakers) session_options.settings.emplace_back(u"SpeakerConfig", *options.speakers);
    for (const auto &[name, value] : options.settings) session_options.settings.emplace_back(Wide(name), value);
    std::unique_ptr<sim::SimSession> session = sim::SimSession::Start(session_options, &error);
    if (!session) {
        err << "klevra-play: " << error << "\n";
        return 1;
    }
    out << "machine started: board " << session->Card().board().name << ", driver klevra running\n";

    std::unique_ptr<pcsim::KsFilter> filter;
    NTSTATUS status = pcsim::KsFilter::Open(session->Fdo(), u"AA_Wave", &filter);
    if (!NT_SUCCESS(status)) {
        err << "klevra-play: the analog wave filter cannot be opened (status " << Hex(status) << ")\n";
        return 1;
    }
    ULONG pinId = 0;
    if (!FindRenderPin(filter->Descriptor(), &pinId)) {
        err << "klevra-play: the analog wave filter has no PCM render pin\n";
        return 1;
    }
    const KSDATAFORMAT_WAVEFORMATEXTENSIBLE format = PinFormat(sound);
    std::unique_ptr<pcsim::KsPin> pin;
    status = filter->OpenPin(pinId, &format.DataFormat, &pin);
    if (!NT_SUCCESS(status)) {
        err << "klevra-play: the driver refused to play " << sound.channels << " channels at " << sound.rate
            << " Hz, " << sound.bits << "-bit (status " << Hex(status) << ")\n";
        return 1;
    }
    size_t offset = 0;
    pin->SetRenderSource([&sound, &offset](BYTE *data, ULONG bytes) -> ULONG {
        const size_t n = std::min<size_t>(bytes, sound.data.size() - offset);
        std::memcpy(data, sound.data.data() + offset, n);
        offset += n;
        return ULONG(n);
    });

    machine::card::Controller &controller = session->Card().controller();
    for (KSSTATE state : {KSSTATE_ACQUIRE, KSSTATE_PAUSE}) {
        status = pin->SetState(state);
        if (!NT_SUCCESS(status)) {
            err << "klevra-play: the render stream did not start (status " << Hex(status) << ")\n";
            return 1;
        }
    }
    controller.ClearCaptures();
    status = pin->SetState(KSSTATE_RUN);
    if (!NT_SUCCESS(status)) {
        err << "klevra-play: the render stream did not run (status " << Hex(status) << ")\n";
        return 1;
    }

    const double seconds = double(sound.Frames()) / sound.rate;
    const uint64_t total = uint64_t(seconds * 1e9) + kTailNs;
    double reported = 0;
    for (uint64_t done = 0; done < total; done += kStepNs) {
        session->Advance(kStepNs);
        const double now = double(done + kStepNs) / 1e9;
        if (seconds >= kProgressAfterSeconds && now - reported >= 1.0 && now <= seconds) {
            reported = now;
            out << "  " << std::fixed << std::setprecision(0) << now << " s of " << std::setprecision(1) << seconds
                << " s played\n";
        }
    }
    pin->SetState(KSSTATE_PAUSE);
    pin->SetState(KSSTATE_STOP);
    const ULONG underruns = pin->Underruns();
    pin.reset();
    filter.reset();

    const machine::card::PcmCapture capture = controller.Capture(machine::card::Engine::kMultiPlay);
    if (capture.Frames() == 0) {
        err << "klevra-play: the card's analog outputs carried nothing\n";
        return 1;
    }
    if (!machine::card::WriteWav(options.output, capture, capture.container_bits == 16 ? 16 : 32)) {
        err << "klevra-play: cannot write " << options.output << "\n";
        return 1;
    }
    out << "wrote " << options.output << ": " << capture.channels << " channels, " << capture.rate << " Hz, "
        << std::fixed << std::setprecision(2) << double(capture.Frames()) / capture.rate << " s";
    if (underruns != 0) out << " (" << underruns << " underruns)";
    out << "\n";
    PrintLevels(capture, out);
    return 0;
}

}  // namespace klevra::play
