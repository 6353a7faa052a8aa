// Recording on the started driver: tones played into the simulated card's jacks, the record source
// chosen on the analog topology, and what a client reads from the analog wave filter's capture pin.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analog_miniport.h"
#include "booted_card_fixture.h"
#include "klevra_control.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"
#include "signal_measure.h"
#include "topology_node_handlers.h"
#include "wave_formats.h"
#include "played_channel.h"

namespace {

using machine::kMillisecond;
using machine::card::InputJack;
using machine::card::Signal;

const double kMicHz = 1000.0;
const double kLineHz = 440.0;
const double kJackLevel = 0.1;  // of full scale

KSDATAFORMAT_WAVEFORMATEX CaptureFormat(ULONG rate, USHORT bits) {
    return testnodes::KsPcm(rate, bits, 2);
}

class AnalogCapture : public miniportstest::BootedCard {
protected:
    ~AnalogCapture() override {
        capture_.reset();
        render_.reset();
        filter_.reset();
    }

    void BootBoard(const char *board) {
        if (card_ == nullptr) Plug(board);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        filter_ = OpenFilter(u"AA_Wave");
        ASSERT_NE(filter_, nullptr);
        capturePin_ = CapturePin(*filter_);
        renderPin_ = RenderPin(*filter_);
        ASSERT_NE(capturePin_, ULONG(-1)) << "the wave filter has a capture pin";
        card_->SetJack(InputJack::kMic, Signal::Tone(kMicHz, kJackLevel));
        card_->SetJack(InputJack::kLineIn, Signal::Tone(kLineHz, kJackLevel));
    }
    CAnalogMiniport *Miniport() { return static_cast<CAnalogMiniport *>(Analog()); }

    NTSTATUS Record(ULONG rate, USHORT bits = 16) {
        KSDATAFORMAT_WAVEFORMATEX f = CaptureFormat(rate, bits);
        NTSTATUS status = filter_->OpenPin(capturePin_, &f.DataFormat, &capture_);
        if (!NT_SUCCESS(status)) return status;
        capture_->SetCaptureSink(StereoSink(&left_, &right_));
        status = capture_->SetState(KSSTATE_PAUSE);
        if (NT_SUCCESS(status)) status = capture_->SetState(KSSTATE_RUN);
        capture_->StartClock(5 * kMillisecond);
        return status;
    }

    void Run(ULONG ms) { scheduler_.Advance(ms * kMillisecond); }

    std::unique_ptr<pcsim::KsFilter> filter_;
    std::unique_ptr<pcsim::KsPin> capture_;
    std::unique_ptr<pcsim::KsPin> render_;
    ULONG capturePin_ = ULONG(-1);
    ULONG renderPin_ = ULONG(-1);
    std::vector<int> left_, right_;
};

// The record source picks the jack: the tone played into it, and not the other jack's, is what
// the client records. Board A takes the microphone through the record codec's microphone input;
// board K mutes that input and closes its record relay instead. Board K also keeps the record
// silent for its anti-pop delay (600 ms) after a source change.
struct JackCase {
    const char *name;
    const char *board;
    LONG source;
    double hz;
    bool codecMicOpen;  // the record codec's microphone input (0x0E) unmuted
    bool relayClosed;   // GPIO line "ac97_record_path" driven high
};

class JackRecording : public AnalogCapture, public ::testing::WithParamInterface<JackCase> {};

TEST_P(JackRecording, TheSelectedJackIsWhatTheClientRecords) {
    const JackCase &c = GetParam();
    BootBoard(c.board);
    ASSERT_EQ(Miniport()->ChooseRecordSource(c.source), STATUS_SUCCESS);
    ASSERT_EQ(Record(48000), STATUS_SUCCESS);
    Run(1200);
    ASSERT_GT(left_.size(), 48000u) << "the pin recorded for the time the machine ran";
    EXPECT_EQ((card_->links().Ac97().Codec(0).Reg(0x0E) & 0x8000) == 0, c.codecMicOpen);
    EXPECT_EQ(card_->links().LineHigh("ac97_record_path"), c.relayClosed);
    const size_t from = left_.size() * 3 / 4, to = left_.size();
    const double other = c.hz == kMicHz ? kLineHz : kMicHz;
    EXPECT_NEAR(testnodes::ToneFrequency(left_, 48000, from, to), c.hz, 1.0);
    const double expected = kJackLevel * 32768;
    EXPECT_NEAR(testnodes::Amplitude(left_, c.hz, 48000, from, to), expected, expected * 0.05);
    EXPECT_NEAR(testnodes::Amplitude(right_, c.hz, 48000, from, to), expected, expected * 0.05);
    EXPECT_LT(testnodes::Amplitude(left_, other, 48000, from, to), expected * 0.01) << "the other jack is not heard";
}

INSTANTIATE_TEST_SUITE_P(Boards, JackRecording,
                         ::testing::Values(JackCase{"A_Microphone", "A", 4, kMicHz, true, false},
                                           JackCase{"A_LineIn", "A", 1, kLineHz, false, false},
                                           JackCase{"K_Microphone", "K", 4, kMicHz, false, true},
                                           JackCase{"K_LineIn", "K", 1, kLineHz, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Boards with a record front end take the microphone through it at its gain: the HDMI board's front
// end and the relay board's logic at 0 dB, +24 dB with the microphone boost; the '4245' codec's ADC
// at -24 dB, 0 dB with the boost. The client records the jack's tone at that gain, and not the
// line input's.
struct FrontEndCase {
    const char *name;
    const char *board;
    bool boost;
    double gainDb;
};

class FrontEndMicrophone : public AnalogCapture, public ::testing::WithParamInterface<FrontEndCase> {};

TEST_P(FrontEndMicrophone, TheMicrophoneRecordsThroughTheBoardsFrontEndAtItsGain) {
    const FrontEndCase &c = GetParam();
    const double jackLevel = 0.02;
    BootBoard(c.board);
    card_->SetJack(InputJack::kMic, Signal::Tone(kMicHz, jackLevel));
    ASSERT_EQ(Miniport()->ChooseRecordSource(4), STATUS_SUCCESS);
    if (c.boost) {
        CControlNode *boost = Miniport()->FindControlNode(10);
        ASSERT_NE(boost, nullptr) << "the MicBoost node";
        ASSERT_EQ(SetSwitch(Miniport(), boost, 1, 0), STATUS_SUCCESS);
    }
    ASSERT_EQ(Record(48000), STATUS_SUCCESS);
    Run(1500);
    ASSERT_GT(left_.size(), 48000u);
    const size_t from = left_.size() * 2 / 3, to = left_.size();
    const double expected = jackLevel * 32768 * std::pow(10.0, c.gainDb / 20);
    EXPECT_NEAR(testnodes::ToneFrequency(left_, 48000, from, to), kMicHz, 1.0);
    EXPECT_NEAR(testnodes::Amplitude(left_, kMicHz, 48000, from, to), expected, expected * 0.05 + 1);
    EXPECT_NEAR(testnodes::Amplitude(right_, kMicHz, 48000, from, to), expected, expected * 0.05 + 1);
    EXPECT_LT(testnodes::Amplitude(left_, kLineHz, 48000, from, to), expected * 0.02 + 1) << "line in is not heard";
}

INSTANTIATE_TEST_SUITE_P(Boards, FrontEndMicrophone,
                         ::testing::Values(FrontEndCase{"I", "I", false, 0}, FrontEndCase{"I_Boost", "I", true, 24},
                                           FrontEndCase{"J", "J", false, 0}, FrontEndCase{"J_Boost", "J", true, 24},
                                           FrontEndCase{"L", "L", false, -24}, FrontEndCase{"L_Boost", "L", true, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// A 44.1 kHz client records the microphone, which the card samples at 48 kHz, through the rate
// converter: the tone keeps its frequency and its level.
TEST_F(AnalogCapture, A44kClientRecordsThe48kInputAtTheRightFrequencyAndLevel) {
    BootBoard("A");
    ASSERT_EQ(Miniport()->ChooseRecordSource(4), STATUS_SUCCESS);
    ASSERT_EQ(Record(44100), STATUS_SUCCESS);
    Run(600);
    ASSERT_GT(left_.size(), 44100u / 2);
    const size_t from = left_.size() / 2, to = left_.size();
    EXPECT_NEAR(testnodes::ToneFrequency(left_, 44100, from, to), kMicHz, 1.0);
    const double expected = kJackLevel * 32768;
    EXPECT_NEAR(testnodes::Amplitude(left_, kMicHz, 44100, from, to), expected, expected * 0.05);
    EXPECT_NEAR(testnodes::Amplitude(right_, kMicHz, 44100, from, to), expected, expected * 0.05);
}

// Item 17's record peak is the record volume stage's loudest recent block while a client records,
// 0 before and after.
TEST_F(AnalogCapture, OutputStatusReadsTheRecordPeakWhileRecording) {
    BootBoard("A");
    ASSERT_EQ(Miniport()->ChooseRecordSource(4), STATUS_SUCCESS);
    OutputStatusRecord status = {};
    ASSERT_EQ(Miniport()->GetOutputStatus(&status), STATUS_SUCCESS);
    EXPECT_EQ(status.RecordPeak[0], 0);
    ASSERT_EQ(Record(48000), STATUS_SUCCESS);
    Run(200);
    ASSERT_EQ(Miniport()->GetOutputStatus(&status), STATUS_SUCCESS);
    const double peak = kJackLevel * 32767;
    EXPECT_NEAR(status.RecordPeak[0], peak, peak * 0.02);
    EXPECT_EQ(status.RecordPeak[1], status.RecordPeak[0]);
    ASSERT_EQ(capture_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(Miniport()->GetOutputStatus(&status), STATUS_SUCCESS);
    EXPECT_EQ(status.RecordPeak[0], 0) << "no consumer runs";
}

// Record source 9 records what is played: a tone played on the render pin, with no jack feeding
// anything, is what the client records, whole: the played sound keeps step with the recording,
// so nothing is left out of it or doubled (such a slip shows as a residual beside the tone).
struct StereoMixCase {
    const char *board;
    ULONG settleMs;  // board K keeps the record silent for 600 ms after a source change
};

class StereoMixRecording : public AnalogCapture, public ::testing::WithParamInterface<StereoMixCase> {};

TEST_P(StereoMixRecording, TheClientRecordsWhatIsPlayed) {
    const double kHz = 750.0, kLevel = 6000.0;
    BootBoard(GetParam().board);
    card_->SetJack(InputJack::kMic, Signal::Silence());
    card_->SetJack(InputJack::kLineIn, Signal::Silence());
    ASSERT_EQ(Miniport()->ChooseRecordSource(9), STATUS_SUCCESS);
    KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, 48000);
    ASSERT_EQ(filter_->OpenPin(renderPin_, &f.DataFormat, &render_), STATUS_SUCCESS);
    auto written = std::make_shared<ULONGLONG>(0);
    render_->SetRenderSource([written, kHz, kLevel](BYTE *data, ULONG bytes) {
        auto *samples = reinterpret_cast<SHORT *>(data);
        for (ULONG i = 0; i < bytes / 2; ++i, ++*written)
            samples[i] = SHORT(std::lround(kLevel * std::sin(2 * testnodes::kPi * kHz * double(*written / 2) / 48000)));
        return bytes;
    });
    ASSERT_EQ(render_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(render_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    render_->StartClock(5 * kMillisecond);
    ASSERT_EQ(Record(48000), STATUS_SUCCESS);
    Run(1200);
    ASSERT_GT(left_.size(), 48000u);
    const size_t from = 48 * GetParam().settleMs, to = left_.size();
    EXPECT_NEAR(testnodes::ToneFrequency(left_, 48000, from, to), kHz, 0.5);
    for (const std::vector<int> *channel : {&left_, &right_}) {
        const testnodes::ToneFit fit = testnodes::FitTone(*channel, kHz, 48000, from, to);
        EXPECT_NEAR(fit.amplitude, kLevel, kLevel * 0.05);
        double residual = 0;
        for (size_t i = from; i < to; ++i) {
            const double tone = fit.amplitude * std::sin(2 * testnodes::kPi * kHz * double(i) / 48000 + fit.phase);
            residual += ((*channel)[i] - tone) * ((*channel)[i] - tone);
        }
        EXPECT_LT(std::sqrt(residual / double(to - from)), kLevel * 0.01) << "the recorded tone has no slips";
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, StereoMixRecording,
                         ::testing::Values(StereoMixCase{"A", 100}, StereoMixCase{"K", 700}),
                         [](const auto &info) { return std::string(info.param.board); });

// The input monitor plays the selected input on the outputs while its monitor switch is on (monitor
// mode 2), and stops when the switch goes off.
TEST_F(AnalogCapture, InputMonitorPlaysTheInputWhileItsSwitchIsOn) {
    BootBoard("A");
    ASSERT_EQ(Miniport()->ChooseRecordSource(4), STATUS_SUCCESS);
    IMiniportHookControl *hook = AnalogAs<IMiniportHookControl>(IID_IMiniportHookControl);
    ASSERT_NE(hook, nullptr);
    ASSERT_EQ(hook->SetMonitorMode(2), STATUS_SUCCESS);
    hook->Release();
    EXPECT_EQ(*Miniport()->InputMonitorSlot(), nullptr) << "the switch is off";
    CControlNode *micMonitor = Miniport()->FindControlNode(45);
    ASSERT_NE(micMonitor, nullptr);
    ASSERT_EQ(SetSwitch(Miniport(), micMonitor, 1, 0), STATUS_SUCCESS);
    ASSERT_NE(*Miniport()->InputMonitorSlot(), nullptr);

    card_->controller().ClearCaptures();
    Run(800);
    const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
    const std::vector<int> front = testnodes::PlayedChannel(played, 0);
    ASSERT_GT(front.size(), size_t(played.rate) / 2);
    const size_t from = front.size() / 2, to = front.size();
    EXPECT_NEAR(testnodes::ToneFrequency(front, played.rate, from, to), kMicHz, 2.0);
    EXPECT_GT(testnodes::Amplitude(front, kMicHz, played.rate, from, to), kJackLevel * 32768 * 0.1);

    ASSERT_EQ(SetSwitch(Miniport(), micMonitor, 0, 0), STATUS_SUCCESS);
    EXPECT_EQ(*Miniport()->InputMonitorSlot(), nullptr);
}

// With the stereo-mix monitor on (record source 9 and its monitor switch), the monitor plays the
// recorded input on the outputs whole, through many laps of the record mixer's 16384-byte ring
// (85 ms at 48 kHz): a lap's end falls inside a tick, and both parts of that tick's data are heard.
// A lost stretch shows as a slip of the tone's phase, and so as a residual beside the tone.
TEST_F(AnalogCapture, TheStereoMixMonitorPlaysTheInputWithoutGaps) {
    const double kHz = 1031.0;
    Plug("A");
    Preset(u"ZindelSupportStereoMix", 1);
    BootBoard("A");
    card_->SetJack(InputJack::kMic, Signal::Tone(kHz, kJackLevel));
    card_->SetJack(InputJack::kLineIn, Signal::Silence());
    ASSERT_EQ(Miniport()->ChooseRecordSource(9), STATUS_SUCCESS);
    CControlNode *monitor = Miniport()->FindControlNode(49);
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(SetSwitch(Miniport(), monitor, 1, 0), STATUS_SUCCESS);
    ASSERT_NE(*Miniport()->InputMonitorSlot(), nullptr) << "the stereo-mix monitor runs";

    card_->controller().ClearCaptures();
    Run(1500);
    const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
    const std::vector<int> front = testnodes::PlayedChannel(played, 0);
    ASSERT_GT(front.size(), size_t(played.rate));
    const size_t from = played.rate / 4, to = front.size();
    const testnodes::ToneFit fit = testnodes::FitTone(front, kHz, played.rate, from, to);
    EXPECT_GT(fit.amplitude, kJackLevel * 32768 * 0.1) << "the monitor plays the input";
    double residual = 0;
    for (size_t i = from; i < to; ++i) {
        const double tone = fit.amplitude * std::sin(2 * testnodes::kPi * kHz * double(i) / played.rate + fit.phase);
        residual += (front[i] - tone) * (front[i] - tone);
    }
    EXPECT_LT(std::sqrt(residual / double(to - from)), fit.amplitude * 0.01) << "the monitored tone has no slips";
}

}  // namespace
