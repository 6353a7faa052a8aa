// The hardware stream on the driver started on the simulated card: a compressed (pass-through)
// stream that a driver component asks the analog device for plays on its own controller channel,
// one hardware buffer late and byte for byte, on a table of boards; the single-use channel, the
// owner's mutex and a full periodic timer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analog_miniport.h"
#include "booted_card_fixture.h"
#include "device_extension.h"
#include "hardware_stream.h"
#include "machine/card/card.h"
#include "periodic_timer.h"
#include "portcls/audio_stack.h"
#include "request_interfaces.h"
#include "wave_formats.h"

namespace {

using machine::kMillisecond;

constexpr USHORT kAc3Spdif = 0x92;
constexpr ULONG kFiftyMsAt48k = 48000 * 4 / 20;  // 9600 bytes: the hardware buffer
constexpr ULONG kStreamKindRender = 2;

// The client's data: 16-bit words that never repeat within a second and are never zero.
USHORT PatternWord(ULONGLONG index) {
    return USHORT(((index * 40503u) ^ (index >> 7)) | 1);
}

// A stream the test asks the analog device for, fed as PortCls would feed it: whatever the stream
// has consumed since the last look is written again with the next data.
class DriverStream {
public:
    DriverStream(IMiniportInternal *owner, USHORT tag, ULONG kind, ULONG bufferSize = 0) {
        WAVEFORMATEX f = {tag, 2, 48000, 192000, 4, 16, 0};
        status_ = owner->NewInternalStream(&unknown_, &dma_, &group_, &f, FALSE, kind, bufferSize);
        if (NT_SUCCESS(status_)) {
            unknown_->QueryInterface(IID_IMiniportWaveCyclicStream, reinterpret_cast<PVOID *>(&stream_));
        }
    }
    ~DriverStream() {
        if (stream_ != nullptr) {
            stream_->SetState(KSSTATE_STOP);
            stream_->Release();
        }
        if (dma_ != nullptr) dma_->Release();
        if (group_ != nullptr) group_->Release();
        if (unknown_ != nullptr) unknown_->Release();
    }
    NTSTATUS Status() const { return status_; }
    IMiniportWaveCyclicStream *Stream() { return stream_; }
    IDmaChannel *Dma() { return dma_; }
    PUNKNOWN Unknown() { return unknown_; }

    void Fill() {
        const ULONG size = dma_->BufferSize();
        auto *base = static_cast<BYTE *>(dma_->SystemAddress());
        for (ULONG at = 0; at < size; at += 2) Write(base, at);
        last_ = 0;
    }
    ULONG Position() {
        ULONG position = 0;
        EXPECT_EQ(stream_->GetPosition(&position), STATUS_SUCCESS);
        return position;
    }
    void Refill() {
        const ULONG size = dma_->BufferSize();
        auto *base = static_cast<BYTE *>(dma_->SystemAddress());
        const ULONG position = Position();
        for (ULONG at = last_; at != position; at = (at + 2) % size) Write(base, at);
        last_ = position;
    }

private:
    void Write(BYTE *base, ULONG at) {
        const USHORT word = PatternWord(next_++);
        dma_->CopyTo(base + at, const_cast<USHORT *>(&word), 2);
    }

    NTSTATUS status_ = STATUS_UNSUCCESSFUL;
    PUNKNOWN unknown_ = nullptr;
    PDMACHANNEL dma_ = nullptr;
    PSERVICEGROUP group_ = nullptr;
    IMiniportWaveCyclicStream *stream_ = nullptr;
    ULONG last_ = 0;
    ULONGLONG next_ = 0;
};

struct BoardCase {
    const char *name;
    const char *board;
    ULONG hdmiMode;
    machine::card::Engine engine;
};

class HardwareStreamOnBoard : public miniportstest::BootedCard, public ::testing::WithParamInterface<BoardCase> {
protected:
    void Start() {
        Plug(GetParam().board);
        if (GetParam().hdmiMode != 0) Preset(u"HDMIMode", GetParam().hdmiMode);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
    }
    // Plays for Ms, refilling every timer period.
    void Play(DriverStream *stream, ULONG ms) {
        for (ULONG t = 0; t < ms; t += 2) {
            scheduler_.Advance(2 * kMillisecond);
            stream->Refill();
        }
    }
    // What the board's engine for the stream put out, as bytes.
    std::vector<BYTE> Output() {
        if (GetParam().engine == machine::card::Engine::kSpdifPlay) return card_->controller().SpdifOutput().bytes;
        const machine::card::PcmCapture played = card_->controller().Capture(GetParam().engine);
        EXPECT_EQ(played.channels, 2u);
        EXPECT_EQ(played.container_bits, 16u);
        std::vector<BYTE> bytes;
        for (int32_t sample : played.samples) {
            const USHORT word = USHORT(uint32_t(sample) >> 16);
            bytes.push_back(BYTE(word));
            bytes.push_back(BYTE(word >> 8));
        }
        return bytes;
    }
};

TEST_P(HardwareStreamOnBoard, ACompressedStreamPlaysOnItsOwnChannelOneBufferLateBytesUnchanged) {
    Start();
    DriverStream stream(Analog(), kAc3Spdif, kStreamKindRender);
    ASSERT_EQ(stream.Status(), STATUS_SUCCESS);
    EXPECT_EQ(stream.Dma()->BufferSize(), kFiftyMsAt48k) << "50 ms of the format";
    stream.Fill();
    card_->controller().ClearCaptures();
    ASSERT_EQ(stream.Stream()->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(stream.Stream()->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    Play(&stream, 300);

    const std::vector<BYTE> out = Output();
    ASSERT_GT(out.size(), size_t(kFiftyMsAt48k) * 5);
    size_t lead = 0;
    while (lead < out.size() && out[lead] == 0) ++lead;
    EXPECT_EQ(lead, kFiftyMsAt48k) << "the controller plays the channel's zeroed buffer once first";
    size_t mismatches = 0;
    for (size_t i = lead; i + 1 < out.size(); i += 2) {
        const USHORT word = USHORT(out[i] | out[i + 1] << 8);
        if (word != PatternWord((i - lead) / 2)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u) << "of " << (out.size() - lead) / 2 << " words";
    if (GetParam().engine == machine::card::Engine::kSpdifPlay) {
        const machine::card::SpdifCapture spdif = card_->controller().SpdifOutput();
        ASSERT_FALSE(spdif.segments.empty());
        EXPECT_TRUE(spdif.segments.back().non_audio) << "marked as data on the S/PDIF line";
    }
    // The read offset follows the controller: 250 ms of data consumed past the first buffer.
    ASSERT_EQ(stream.Stream()->SetState(KSSTATE_STOP), STATUS_SUCCESS);
    const size_t before = Output().size();
    scheduler_.Advance(20 * kMillisecond);
    EXPECT_EQ(Output().size(), before) << "stopped: the engine is still";
}

INSTANTIATE_TEST_SUITE_P(Boards, HardwareStreamOnBoard,
                         ::testing::Values(BoardCase{"A", "A", 0, machine::card::Engine::kSpdifPlay},
                                           BoardCase{"I", "I", 0, machine::card::Engine::kSpdifPlay},
                                           BoardCase{"D_Hdmi", "D", 1, machine::card::Engine::kMultiPlay}),
                         [](const auto &info) { return std::string(info.param.name); });

// The hardware buffer is 50 ms of the format, except on the systems of operating-system levels 5
// (WDM 1.00 only) and 6 (a PortCls without port events), where it is 3072 bytes whatever the format. The card plays the channel's zeroed
// buffer once before the stream's data, so the lead of silence on the line is that buffer.
struct SystemCase {
    const char *name;
    machine::OsVersion os;
    LONG level;
    ULONG bufferBytes;
};

class HardwareBufferOnSystem : public miniportstest::BootedCard, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(HardwareBufferOnSystem, TheChannelsBufferIs50MsOr3072BytesOnTheOldestSystems) {
    const SystemCase &c = GetParam();
    Os(c.os);
    Plug("A");
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    ASSERT_EQ(GetOsVersionLevel(), c.level);
    DriverStream stream(Analog(), kAc3Spdif, kStreamKindRender);
    ASSERT_EQ(stream.Status(), STATUS_SUCCESS);
    EXPECT_EQ(stream.Dma()->BufferSize(), c.bufferBytes);
    stream.Fill();
    card_->controller().ClearCaptures();
    ASSERT_EQ(stream.Stream()->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(stream.Stream()->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    for (ULONG t = 0; t < 200; t += 2) {
        scheduler_.Advance(2 * kMillisecond);
        stream.Refill();
    }
    const std::vector<BYTE> out = card_->controller().SpdifOutput().bytes;
    ASSERT_GT(out.size(), size_t(c.bufferBytes) * 2);
    size_t lead = 0;
    while (lead < out.size() && out[lead] == 0) ++lead;
    EXPECT_EQ(lead, c.bufferBytes) << "the card's channel buffer";
    EXPECT_EQ(USHORT(out[lead] | out[lead + 1] << 8), PatternWord(0)) << "then the stream's data";
}

INSTANTIATE_TEST_SUITE_P(Systems, HardwareBufferOnSystem,
                         ::testing::Values(SystemCase{"Windows98First", machine::OsVersion::kNinetyEightFirst, 6, 3072},
                                           SystemCase{"Windows98", machine::OsVersion::kNinetyEight, 5, 3072},
                                           SystemCase{"Windows2000", machine::OsVersion::kTwoThousand, 3, kFiftyMsAt48k},
                                           SystemCase{"Xp", machine::OsVersion::kXp, 2, kFiftyMsAt48k},
                                           SystemCase{"Seven", machine::OsVersion::kSeven, 1, kFiftyMsAt48k}),
                         [](const auto &info) { return std::string(info.param.name); });

class HardwareStream : public miniportstest::BootedCard {
protected:
    void Start() {
        Plug("A");
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
    }
    ULONG ChannelInUse() {
        ULONG pcm = 0, capture = 0, hardware = 0;
        EXPECT_EQ(Analog()->GetStreamState(&pcm, &capture, &hardware), STATUS_SUCCESS);
        return hardware;
    }
    IPeriodicTimer *Timer() {
        IPeriodicTimer *timer = nullptr;
        EXPECT_EQ(Record()->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&timer)),
                  STATUS_SUCCESS);
        return timer;
    }
    static NTSTATUS Idle(PVOID, PVOID, PVOID) { return STATUS_SUCCESS; }
};

TEST_F(HardwareStream, TheChannelServesOneStreamAtATime) {
    Start();
    EXPECT_EQ(ChannelInUse(), 0u);
    {
        DriverStream first(Analog(), kAc3Spdif, kStreamKindRender);
        ASSERT_EQ(first.Status(), STATUS_SUCCESS);
        EXPECT_EQ(ChannelInUse(), 1u);
        DriverStream second(Analog(), kAc3Spdif, kStreamKindRender);
        EXPECT_EQ(second.Status(), STATUS_UNSUCCESSFUL) << "the channel is open";
        EXPECT_EQ(second.Unknown(), nullptr);
        EXPECT_EQ(ChannelInUse(), 1u) << "the refused stream gave its count back";
    }
    EXPECT_EQ(ChannelInUse(), 0u);
    DriverStream again(Analog(), kAc3Spdif, kStreamKindRender);
    EXPECT_EQ(again.Status(), STATUS_SUCCESS);
}

// Every slot of the periodic timer taken: the stream would run without its copy and the card
// would play zeros, so the start is refused and the stream stays where it was.
TEST_F(HardwareStream, AFullTimerRefusesTheStartInsteadOfPlayingNothing) {
    Start();
    DriverStream stream(Analog(), kAc3Spdif, kStreamKindRender);
    ASSERT_EQ(stream.Status(), STATUS_SUCCESS);
    stream.Fill();
    IPeriodicTimer *timer = Timer();
    std::vector<ULONG> taken;
    PeriodicTimerEntry entry = {0, nullptr, Idle};
    ULONG slot = 0;
    while (NT_SUCCESS(timer->RegisterCallback(&entry, &slot))) taken.push_back(slot);
    ASSERT_FALSE(taken.empty());

    card_->controller().ClearCaptures();
    ASSERT_EQ(stream.Stream()->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    EXPECT_EQ(stream.Stream()->SetState(KSSTATE_RUN), STATUS_INSUFFICIENT_RESOURCES);
    scheduler_.Advance(20 * kMillisecond);
    EXPECT_TRUE(card_->controller().SpdifOutput().bytes.empty()) << "the channel was not started";
    EXPECT_EQ(stream.Position(), 0u);

    timer->UnregisterCallback(taken.back());
    ASSERT_EQ(stream.Stream()->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    for (int i = 0; i < 40; ++i) {
        scheduler_.Advance(2 * kMillisecond);
        stream.Refill();
    }
    EXPECT_GT(stream.Position(), 0u);
    const std::vector<BYTE> out = card_->controller().SpdifOutput().bytes;
    ASSERT_GT(out.size(), size_t(kFiftyMsAt48k) + 4);
    EXPECT_EQ(USHORT(out[kFiftyMsAt48k] | out[kFiftyMsAt48k + 1] << 8), PatternWord(0));
    taken.pop_back();
    for (ULONG s : taken) timer->UnregisterCallback(s);
    timer->Release();
}

// Configuration holds the analog device's mutex: the tick copies nothing, and the next free tick
// copies the whole distance the controller went meanwhile.
TEST_F(HardwareStream, ATickThatFindsTheMutexTakenLeavesTheCopyToTheNext) {
    Start();
    DriverStream stream(Analog(), kAc3Spdif, kStreamKindRender);
    ASSERT_EQ(stream.Status(), STATUS_SUCCESS);
    stream.Fill();
    ASSERT_EQ(stream.Stream()->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    scheduler_.Advance(10 * kMillisecond);
    const ULONG running = stream.Position();
    EXPECT_GT(running, 0u);
    IMiniportHookControl *hook = AnalogAs<IMiniportHookControl>(IID_IMiniportHookControl);
    ASSERT_EQ(KeWaitForSingleObject(hook->GetMutex(), Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    scheduler_.Advance(10 * kMillisecond);
    EXPECT_EQ(stream.Position(), running) << "held";
    KeReleaseMutex(hook->GetMutex(), FALSE);
    hook->Release();
    scheduler_.Advance(2 * kMillisecond);
    const ULONG caughtUp = (stream.Position() + kFiftyMsAt48k - running) % kFiftyMsAt48k;
    EXPECT_GE(caughtUp, 48000u * 4 * 10 / 1000) << "the held ticks' distance at once";
    EXPECT_LE(caughtUp, 48000u * 4 * 14 / 1000);
}

// A format change while stopped is the stream's own: positions convert with the new rate while
// the channel keeps the format it was opened with.
TEST_F(HardwareStream, SetFormatWhileStoppedChangesOnlyTheStreamsClock) {
    Start();
    DriverStream stream(Analog(), kAc3Spdif, kStreamKindRender);
    ASSERT_EQ(stream.Status(), STATUS_SUCCESS);
    LONGLONG time = 192000;
    ASSERT_EQ(stream.Stream()->NormalizePhysicalPosition(&time), STATUS_SUCCESS);
    EXPECT_EQ(time, 10000000) << "one second at 48 kHz";
    KSDATAFORMAT_WAVEFORMATEX f = testnodes::KsPcm(96000, 16, 2);
    ASSERT_EQ(stream.Stream()->SetFormat(&f.DataFormat), STATUS_SUCCESS);
    time = 192000;
    ASSERT_EQ(stream.Stream()->NormalizePhysicalPosition(&time), STATUS_SUCCESS);
    EXPECT_EQ(time, 5000000);
    EXPECT_EQ(stream.Dma()->BufferSize(), kFiftyMsAt48k) << "the buffers stay";
    ASSERT_EQ(stream.Stream()->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_EQ(stream.Stream()->SetFormat(&f.DataFormat), STATUS_UNSUCCESSFUL) << "running";
}

// The owner's silence word: while it is set the stream sends zeros and clears its own buffer as it
// goes, so nothing of the client's data reaches the card later either.
TEST_F(HardwareStream, WithTheSilenceWordSetTheStreamBufferIsZeroedAsItIsCopied) {
    Start();
    ULONG silence = 1;
    volatile LONG busy = 0;
    WAVEFORMATEX f = {kAc3Spdif, 2, 48000, 192000, 4, 16, 0};
    HardwareStreamRequest request = {nullptr, NonPagedPool,      kNewStreamPoolTag, Analog(), nullptr, &busy,
                                     &f,      Record()->Adapter, kStreamKindRender, 0,        &silence,
                                     nullptr, nullptr};
    PUNKNOWN unknown = nullptr;
    PDMACHANNEL dma = nullptr;
    ASSERT_EQ(NewHardwareStream(&unknown, &dma, &request), STATUS_SUCCESS);
    EXPECT_EQ(busy, 1);
    auto *base = static_cast<BYTE *>(dma->SystemAddress());
    for (ULONG at = 0; at < dma->BufferSize(); at += 2) {
        const USHORT word = PatternWord(at / 2);
        dma->CopyTo(base + at, const_cast<USHORT *>(&word), 2);
    }
    IMiniportWaveCyclicStream *stream = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IMiniportWaveCyclicStream, reinterpret_cast<PVOID *>(&stream)),
              STATUS_SUCCESS);
    ASSERT_EQ(stream->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    scheduler_.Advance(30 * kMillisecond);
    ULONG position = 0;
    ASSERT_EQ(stream->GetPosition(&position), STATUS_SUCCESS);
    ASSERT_GT(position, 0u);
    size_t cleared = 0;
    for (ULONG i = 0; i < position; ++i) cleared += base[i] == 0;
    EXPECT_EQ(cleared, position) << "what was copied is zero in the stream buffer";
    EXPECT_NE(base[position], 0) << "what is still to come is the client's";
    scheduler_.Advance(70 * kMillisecond);
    const std::vector<BYTE> out = card_->controller().SpdifOutput().bytes;
    ASSERT_GT(out.size(), size_t(kFiftyMsAt48k) * 3 / 2);
    size_t nonZero = 0;
    for (BYTE b : out) nonZero += b != 0;
    EXPECT_EQ(nonZero, 0u);
    stream->SetState(KSSTATE_STOP);
    stream->Release();
    dma->Release();
    unknown->Release();
    EXPECT_EQ(busy, 0) << "the count goes with the stream";
}

// Hook streams keep their data in a shared buffer that the client maps: the stream's buffer is the
// ring, and its header's position word counts the frames copied to the card.
TEST_F(HardwareStream, AHookStreamPlaysFromItsSharedBufferAndReportsItsPosition) {
    Start();
    DriverStream stream(Analog(), kAc3Spdif, 7);
    ASSERT_EQ(stream.Status(), STATUS_SUCCESS);
    EXPECT_EQ(ChannelInUse(), 0u) << "hook streams do not hold the single-use count";
    EXPECT_EQ(stream.Dma()->SystemAddress(), nullptr) << "the ring comes with the client's buffer";
    ASSERT_EQ(stream.Dma()->AllocateBuffer(kFiftyMsAt48k, nullptr), STATUS_SUCCESS);
    ISharedBuffer *shared = nullptr;
    ASSERT_EQ(stream.Unknown()->QueryInterface(IID_ISharedBuffer, reinterpret_cast<PVOID *>(&shared)), STATUS_SUCCESS);
    EXPECT_EQ(shared->DataAddress(), stream.Dma()->SystemAddress());
    EXPECT_EQ(shared->Size(), kFiftyMsAt48k);
    stream.Fill();
    ASSERT_EQ(stream.Stream()->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    for (int i = 0; i < 40; ++i) {
        scheduler_.Advance(2 * kMillisecond);
        stream.Refill();
    }
    const ULONG *header = reinterpret_cast<const ULONG *>(static_cast<BYTE *>(shared->DataAddress()) - 8);
    EXPECT_EQ(header[1], stream.Position() / 4);
    EXPECT_GT(header[1], 0u);
    const std::vector<BYTE> out = card_->controller().SpdifOutput().bytes;
    ASSERT_GT(out.size(), size_t(kFiftyMsAt48k) + 4);
    EXPECT_EQ(USHORT(out[kFiftyMsAt48k] | out[kFiftyMsAt48k + 1] << 8), PatternWord(0));
    shared->Release();
}

}  // namespace
