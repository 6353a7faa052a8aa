// The hardware channels on the simulated card: the adapter hands them out for channel requests,
// they program, start and stop the controller's DMA engines, report the engines' positions, and
// take turns on an engine between a shared and an exclusive stream.
#include <cstring>
#include <map>

#include "adapter_fixture.h"
#include "adapter_parameters.h"
#include "device_extension.h"
#include "hardware_channel.h"
#include "interrupt_service.h"
#include "km/control.h"
#include "wave_formats.h"

namespace {

using machine::kMillisecond;
using machine::card::Engine;

std::map<ULONG, LONG> g_nodes;

using testnodes::Pcm;

class HardwareChannels : public adaptertest::AdapterMachine {
protected:
    // The card with the driver started, the analog wave port in the device record and the
    // channels made as the analog device's connection makes them.
    void Boot(const char *board = "A") {
        g_nodes.clear();
        Plug(board);
        AdapterPieces c = adaptertest::StandInLayers();
        c.CreateHardwareChannels = kDriverAdapterPieces.CreateHardwareChannels;
        c.OpenChannel = kDriverAdapterPieces.OpenChannel;
        c.SelectCaptureFormat = kDriverAdapterPieces.SelectCaptureFormat;
        c.GetControlNodeValue = [](PUNKNOWN, ULONG node) { return g_nodes.count(node) ? g_nodes[node] : 0; };
        g_adapterPieces = c;
        ASSERT_EQ(Start(), STATUS_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(InstallAnalogWavePort());
        for (ULONG i = 0; i < kHardwareChannelCount; ++i) ASSERT_NE(Adapter()->HardwareChannel(i), nullptr) << i;
        // The mixer controls give the record channel its engine.
        Adapter()->SetRecordChannelCode(Adapter()->DefaultRecordChannelCode());
    }

    IHardwareChannel *Slot(ULONG slot) { return static_cast<IHardwareChannel *>(Adapter()->HardwareChannel(slot)); }
    IDmaChannel *Dma(ULONG slot) {
        IDmaChannel *dma = nullptr;
        EXPECT_EQ(Slot(slot)->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&dma)), STATUS_SUCCESS);
        dma->Release();  // the adapter's slot keeps it
        return dma;
    }
    // Opens through the adapter, as a stream does; returns the slot that was handed out.
    ULONG Open(ULONG kind, bool capture, const WAVEFORMATEX &format, HardwareChannelCallback *callback = nullptr,
               NTSTATUS expected = STATUS_SUCCESS) {
        HardwareChannelRequest request = {};
        request.Kind = kind;
        request.Capture = capture;
        request.Digital = kind == 1;
        request.Parameter = ULONGLONG(ULONG_PTR(callback));
        request.Format = format;
        PVOID channel = nullptr;
        EXPECT_EQ(Adapter()->OpenHardwareChannel(&request, &channel), expected);
        lastRequest_ = request.Format;
        for (ULONG i = 0; i < kHardwareChannelCount; ++i)
            if (channel != nullptr && channel == Adapter()->HardwareChannel(i)) return i;
        return ULONG(-1);
    }
    // The opened channel in Slot with a Bytes buffer and Format set, as a stream prepares it to start.
    void Prepare(ULONG slot, ULONG bytes, const WAVEFORMATEX &format, IHardwareChannel **channel, IDmaChannel **dma) {
        *channel = Slot(slot);
        *dma = Dma(slot);
        ASSERT_EQ((*dma)->AllocateBuffer(bytes, nullptr), STATUS_SUCCESS);
        ASSERT_EQ((*channel)->SetFormat(const_cast<PWAVEFORMATEX>(&format)), STATUS_SUCCESS);
    }
    ULONG Reg(uint32_t offset, int size) { return Controller().PortRead(offset, size); }
    ULONG Physical(ULONG slot) { return Dma(slot)->PhysicalAddress().LowPart; }

    WAVEFORMATEX lastRequest_ = {};
};

// 16-bit stereo frames numbered from First: left = n, right = -n.
std::vector<int16_t> Ramp16(int first, size_t frames) {
    std::vector<int16_t> s;
    for (size_t i = 0; i < frames; ++i) {
        s.push_back(int16_t(first + int(i)));
        s.push_back(int16_t(-(first + int(i))));
    }
    return s;
}

TEST_F(HardwareChannels, DigitalBusMasterPlaysOnTheSpdifEngineAndReportsItsPosition) {
    Boot();
    const WAVEFORMATEX format = Pcm(44100, 16, 2);
    ASSERT_EQ(Open(1, false, format), ULONG(kChannelSlotDigital));
    EXPECT_EQ(Adapter()->PlaybackChannelCode(), kChannelCodeSpdifPlayback);
    EXPECT_EQ(Open(1, false, format, nullptr, STATUS_UNSUCCESSFUL), ULONG(-1)) << "a second open is refused";

    IHardwareChannel *channel = nullptr;
    IDmaChannel *dma = nullptr;
    ASSERT_NO_FATAL_FAILURE(Prepare(kChannelSlotDigital, 0x2000, format, &channel, &dma));
    EXPECT_EQ(Reg(0x73, 1) & 7, 1u) << "S/PDIF rate index of 44100 Hz";
    EXPECT_EQ(Reg(0x75, 1) & 0xF0, 0x00u) << "channel-status code of 44100 Hz";
    EXPECT_EQ(Reg(0x4B, 1) & 3, 0u);
    EXPECT_EQ(channel->GetPosition(), 0u) << "not running";

    ASSERT_EQ(channel->Start(), STATUS_SUCCESS);
    EXPECT_EQ(channel->SetFormat(const_cast<PWAVEFORMATEX>(&format)), STATUS_UNSUCCESSFUL) << "running";
    EXPECT_EQ(Reg(0x18, 4), Physical(kChannelSlotDigital)) << "engine reads the channel's common buffer";
    EXPECT_EQ(Reg(0x1C, 2), 0x2000u / 4 - 1);
    EXPECT_EQ(Reg(0x1E, 2), 0x2000u / 8 - 1);
    EXPECT_EQ(Reg(0x40, 1) & 0x08, 0x08u);
    const machine::Nanoseconds started = Now();

    scheduler_.AdvanceTo(started + 10 * kMillisecond);
    const ULONG position = channel->GetPosition();
    EXPECT_EQ(position, Reg(0x18, 4) - Physical(kChannelSlotDigital));
    EXPECT_NEAR(double(position), 441.0 * 4, 8.0) << "10 ms of 44100 Hz stereo 16-bit";
    scheduler_.AdvanceTo(started + 50 * kMillisecond);
    EXPECT_LT(channel->GetPosition(), 0x2000u) << "the position wraps at the buffer end";

    const size_t mark = Mark();
    ASSERT_EQ(channel->Stop(), STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x40, 1) & 0x08, 0u);
    std::vector<uint32_t> resets;
    for (const Write &w : WritesSince(mark))
        if (w.offset == 0xE1) resets.push_back(w.value & 0x08);
    EXPECT_EQ(resets, (std::vector<uint32_t>{0x08, 0x00})) << "the reset bit is pulsed";
    EXPECT_EQ(channel->GetPosition(), 0u);
    EXPECT_EQ(channel->Close(), STATUS_SUCCESS);
    EXPECT_EQ(Open(1, false, format), ULONG(kChannelSlotDigital)) << "closed channels open again";
    EXPECT_EQ(channel->Close(), STATUS_SUCCESS);
}

TEST_F(HardwareChannels, SharedPlaybackPlaysWhatTheStreamCopiesIntoItsBuffer) {
    Boot();
    const WAVEFORMATEX format = Pcm(48000, 16, 2);
    ASSERT_EQ(Open(0, false, format), ULONG(kChannelSlotSharedPlayback));
    IHardwareChannel *shared = nullptr;
    IDmaChannel *dma = nullptr;
    ASSERT_NO_FATAL_FAILURE(Prepare(kChannelSlotSharedPlayback, 8192, format, &shared, &dma));
    EXPECT_EQ(Reg(0x60, 1) & 0xC7, 0x02u) << "48000 Hz, 16-bit";
    EXPECT_EQ(Reg(0x43, 1) & 3, 0u) << "one channel pair";

    Controller().ClearCaptures();
    ASSERT_EQ(shared->Start(), STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x20, 4), Physical(kChannelSlotPlaybackEngine)) << "the engine plays the parent's buffer";
    EXPECT_EQ(Reg(0x24, 4), 8192u / 4 - 1);
    EXPECT_EQ(Reg(0x28, 4), 8192u / 8 - 1);
    const std::vector<int16_t> ramp = Ramp16(1, 2048);
    auto *base = static_cast<PUCHAR>(dma->SystemAddress());
    dma->CopyTo(base, const_cast<int16_t *>(ramp.data()), 8192);

    scheduler_.Advance(20 * kMillisecond);
    EXPECT_EQ(shared->GetPosition(), Slot(kChannelSlotPlaybackEngine)->GetPosition());
    const machine::card::PcmCapture played = Controller().Capture(Engine::kMultiPlay);
    ASSERT_GE(played.Frames(), 900u);
    EXPECT_EQ(played.rate, 48000u);
    for (size_t i = 0; i < 900; ++i) {
        ASSERT_EQ(played.samples[2 * i], int32_t(ramp[2 * i]) << 16) << i;
        ASSERT_EQ(played.samples[2 * i + 1], int32_t(ramp[2 * i + 1]) << 16) << i;
    }
    EXPECT_EQ(shared->Close(), STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x40, 1) & 0x10, 0u) << "closing the last user stops the engine";
}

TEST_F(HardwareChannels, ExclusivePlaybackTakesTheEngineAndHandsItBack) {
    Boot();
    const WAVEFORMATEX sharedFormat = Pcm(48000, 16, 2);
    ASSERT_EQ(Open(0, false, sharedFormat), ULONG(kChannelSlotSharedPlayback));
    IHardwareChannel *shared = nullptr;
    IDmaChannel *sharedDma = nullptr;
    ASSERT_NO_FATAL_FAILURE(Prepare(kChannelSlotSharedPlayback, 8192, sharedFormat, &shared, &sharedDma));
    IHardwareChannel *engine = Slot(kChannelSlotPlaybackEngine);
    const machine::Nanoseconds beforeStart = Now();
    ASSERT_EQ(shared->Start(), STATUS_SUCCESS);
    const machine::Nanoseconds afterStart = Now();
    scheduler_.Advance(5 * kMillisecond);
    EXPECT_EQ(shared->GetPosition(), engine->GetPosition());

    // The exclusive stream: 96000 Hz 32-bit stereo on the same engine.
    const WAVEFORMATEX exclusiveFormat = Pcm(96000, 32, 2);
    size_t mark = Mark();
    ASSERT_EQ(Open(4, false, exclusiveFormat), ULONG(kChannelSlotExclusivePlayback));
    EXPECT_EQ(Reg(0x40, 1) & 0x10, 0u) << "the shared stream's engine stopped";
    bool reset = false;
    for (const Write &w : WritesSince(mark)) reset |= w.offset == 0xE1 && (w.value & 0x10) != 0;
    EXPECT_TRUE(reset);
    EXPECT_EQ(engine->Open(const_cast<PWAVEFORMATEX>(&sharedFormat), 0, 0, nullptr), STATUS_UNSUCCESSFUL)
        << "the parent was opened once, by the shared stream";

    IHardwareChannel *exclusive = nullptr;
    IDmaChannel *exclusiveDma = nullptr;
    ASSERT_NO_FATAL_FAILURE(Prepare(kChannelSlotExclusivePlayback, 0x3000, exclusiveFormat, &exclusive, &exclusiveDma));
    EXPECT_EQ(Reg(0x60, 1) & 0xC7, 0xC5u) << "reprogrammed: 96000 Hz, 32-bit";
    EXPECT_EQ(Reg(0x4B, 1) & 0x0C, 0x08u) << "32-bit containers";
    Controller().ClearCaptures();
    ASSERT_EQ(exclusive->Start(), STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x24, 4), 0x3000u / 4 - 1);
    const machine::Nanoseconds exclusiveStart = Now();

    // Only the exclusive stream's copies reach the engine.
    std::vector<int32_t> tone(0x3000 / 4);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int32_t(i * 65537);
    exclusiveDma->CopyTo(exclusiveDma->SystemAddress(), tone.data(), 0x3000);
    std::vector<int16_t> noise(4096, 0x5555);
    sharedDma->CopyTo(sharedDma->SystemAddress(), noise.data(), 8192);

    scheduler_.AdvanceTo(exclusiveStart + 10 * kMillisecond);
    const ULONG exclusivePosition = exclusive->GetPosition();
    EXPECT_EQ(exclusivePosition, engine->GetPosition());
    EXPECT_NEAR(double(exclusivePosition), 960.0 * 8, 8.0) << "10 ms of 96000 Hz stereo 32-bit";
    const machine::card::PcmCapture played = Controller().Capture(Engine::kMultiPlay);
    ASSERT_GE(played.Frames(), 900u);
    for (size_t i = 0; i < 1800; ++i) ASSERT_EQ(played.samples[i], tone[i]) << i;

    // The shared stream runs on the clock meanwhile: 192 bytes per millisecond since its start.
    const machine::Nanoseconds now = Now();
    const ULONG clock = shared->GetPosition();
    const ULONG earliest = ULONG((now - afterStart) / kMillisecond * 192 % 8192);
    const ULONG latest = ULONG((now - beforeStart) / kMillisecond * 192 % 8192);
    EXPECT_TRUE(clock == earliest || clock == latest) << clock << " " << earliest << " " << latest;
    EXPECT_NE(clock, engine->GetPosition());

    // Closing the exclusive stream gives the engine back to the shared format and restarts it.
    ASSERT_EQ(exclusive->Close(), STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x60, 1) & 0xC7, 0x02u) << "48000 Hz, 16-bit again";
    EXPECT_EQ(Reg(0x4B, 1) & 0x0C, 0x00u);
    EXPECT_EQ(Reg(0x24, 4), 8192u / 4 - 1) << "512 frames per 11025 Hz of stereo 16-bit";
    EXPECT_EQ(Reg(0x40, 1) & 0x10, 0x10u);
    scheduler_.Advance(3 * kMillisecond);
    EXPECT_EQ(shared->GetPosition(), engine->GetPosition()) << "the shared stream drives the engine again";

    ASSERT_EQ(shared->Close(), STATUS_SUCCESS);
    EXPECT_EQ(engine->Open(const_cast<PWAVEFORMATEX>(&sharedFormat), 0, 0, nullptr), STATUS_SUCCESS)
        << "the last user closed the parent";
    EXPECT_EQ(engine->Close(), STATUS_SUCCESS);
}

TEST_F(HardwareChannels, TwentyFourBitStreamsAreUnpackedForTheEngine) {
    Boot();
    // 4608 bytes = 768 packed stereo frames; the engine gets 6144 bytes of 32-bit containers.
    const WAVEFORMATEX format = Pcm(48000, 24, 2);
    ASSERT_EQ(Open(0, false, format), ULONG(kChannelSlotSharedPlayback));
    IHardwareChannel *shared = nullptr;
    IDmaChannel *dma = nullptr;
    ASSERT_NO_FATAL_FAILURE(Prepare(kChannelSlotSharedPlayback, 4608, format, &shared, &dma));
    EXPECT_EQ(Reg(0x60, 1) & 0xC0, 0x80u) << "24-bit width code";
    Controller().ClearCaptures();
    // Streams start their channels from state changes at DISPATCH_LEVEL.
    KIRQL irql;
    KeRaiseIrql(DISPATCH_LEVEL, &irql);
    const NTSTATUS started = shared->Start();
    KeLowerIrql(irql);
    ASSERT_EQ(started, STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x24, 4), 6144u / 4 - 1);
    const ULONG unpacked = Reg(0x20, 4);
    EXPECT_NE(unpacked, Physical(kChannelSlotPlaybackEngine)) << "the engine reads the unpacked buffer";

    // Frame n holds left = n * 0x10101 + 1, right = its negative, as 24-bit little-endian.
    auto sample = [](size_t n, int c) {
        const int32_t v = int32_t((n * 0x10101 + 1) & 0x3FFFFF);
        return c == 0 ? v : -v;
    };
    std::vector<uint8_t> packed;
    for (size_t n = 0; n < 4 * 768; ++n)
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 3; ++b) packed.push_back(uint8_t(uint32_t(sample(n, c)) >> (8 * b)));

    // The stream copies in pieces that split frames and are cut at the buffer end, as a port does.
    auto *base = static_cast<PUCHAR>(dma->SystemAddress());
    const ULONG pieces[] = {1000, 7, 2000, 1601, 4608, 2};
    size_t written = 0;
    for (ULONG piece : pieces) {
        ULONG offset = ULONG(written % 4608);
        ULONG first = std::min<ULONG>(piece, 4608 - offset);
        dma->CopyTo(base + offset, packed.data() + written, first);
        if (first < piece) dma->CopyTo(base, packed.data() + written + first, piece - first);
        written += piece;
    }
    ASSERT_EQ(written, 9218u);

    // 4096 bytes of 32-bit containers are 3072 packed bytes.
    while (Reg(0x20, 4) - unpacked < 4096) scheduler_.Advance(2 * machine::kMicrosecond);
    ASSERT_EQ(Reg(0x20, 4) - unpacked, 4096u);
    EXPECT_EQ(shared->GetPosition(), 3072u);

    const machine::card::PcmCapture played = Controller().Capture(Engine::kMultiPlay);
    ASSERT_EQ(played.container_bits, 32u);
    ASSERT_GE(played.Frames(), 512u);
    // The ring was written twice over (9218 bytes = 1536 frames and 2 bytes): slot k holds frame
    // 768 + k, except frame 1536's first two bytes, which sit in the staging buffer unexpanded.
    for (size_t k = 0; k < 512; ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(played.samples[2 * k + c], sample(768 + k, c) << 8) << "frame " << k << " channel " << c;
    EXPECT_EQ(shared->Close(), STATUS_SUCCESS);
}

TEST_F(HardwareChannels, AStreamCopyLargerThanTheStagingBufferIsUnpackedWhole) {
    Boot();
    const WAVEFORMATEX format = Pcm(96000, 24, 2);
    ASSERT_EQ(Open(0, false, format), ULONG(kChannelSlotSharedPlayback));
    IHardwareChannel *shared = nullptr;
    IDmaChannel *dma = nullptr;
    const ULONG size = 6 * 8000;  // 48000 bytes, three times the staging buffer
    ASSERT_NO_FATAL_FAILURE(Prepare(kChannelSlotSharedPlayback, size, format, &shared, &dma));
    Controller().ClearCaptures();
    ASSERT_EQ(shared->Start(), STATUS_SUCCESS);
    std::vector<uint8_t> packed(size);
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = uint8_t(i * 7 + 3);
    dma->CopyTo(dma->SystemAddress(), packed.data(), size);
    scheduler_.Advance(90 * kMillisecond);  // 8640 of the 8000 frames: the whole ring once
    const machine::card::PcmCapture played = Controller().Capture(Engine::kMultiPlay);
    ASSERT_GE(played.Frames(), 8000u);
    for (size_t s = 0; s < 16000; ++s) {
        const uint32_t expected =
            uint32_t(packed[3 * s]) << 8 | uint32_t(packed[3 * s + 1]) << 16 | uint32_t(packed[3 * s + 2]) << 24;
        ASSERT_EQ(uint32_t(played.samples[s]), expected) << s;
    }
    EXPECT_EQ(shared->Close(), STATUS_SUCCESS);
}

TEST_F(HardwareChannels, CaptureRecordsTheSourceAtTheFormatTheRecordSourceChooses) {
    PresetSetting(u"AdcFormatOnDemand", 0);
    PresetSetting(u"RecSilenceForAntipop", 1);
    PresetSetting(u"RecAntiPopDelayInterval", 50);
    GiveTimer();
    Boot();
    g_adapterPieces.AccessParameter = kDriverAdapterPieces.AccessParameter;
    g_adapterPieces.RegisterAntiPopCallback = kDriverAdapterPieces.RegisterAntiPopCallback;
    g_adapterPieces.UnregisterTimerCallback = kDriverAdapterPieces.UnregisterTimerCallback;
    std::vector<int32_t> signal;
    for (int i = 0; i < 64; ++i) {
        signal.push_back(int32_t(0x01000000) * (i % 7 - 3));
        signal.push_back(int32_t(0x00100000) * i);
    }
    Controller().SetRecordSource(Engine::kRecord2, machine::card::Signal::Samples(signal, 2));

    struct Callback {
        static NTSTATUS Seen(PVOID context, PWAVEFORMATEX f) {
            static_cast<std::vector<ULONG> *>(context)->push_back(f->nSamplesPerSec);
            return STATUS_SUCCESS;
        }
    };
    std::vector<ULONG> seen;
    HardwareChannelCallback callback = {Callback::Seen, &seen};
    // The general rule: 96000 Hz, 32-bit stereo whatever was asked.
    ASSERT_EQ(Open(0, true, Pcm(44100, 16, 1), &callback), ULONG(kChannelSlotSharedCapture));
    EXPECT_EQ(ULONG(lastRequest_.nSamplesPerSec), 96000u);
    EXPECT_EQ(USHORT(lastRequest_.wBitsPerSample), 32);
    EXPECT_EQ(USHORT(lastRequest_.nChannels), 2);
    WAVEFORMATEX hardware = Pcm(96000, 32, 2);
    IHardwareChannel *capture = nullptr;
    IDmaChannel *dma = nullptr;
    ASSERT_NO_FATAL_FAILURE(Prepare(kChannelSlotSharedCapture, 0x4000, hardware, &capture, &dma));
    EXPECT_EQ(Reg(0x64, 1) & 0xC7, 0xC5u) << "record engine 2 at 96000 Hz, 32-bit";
    EXPECT_EQ(Reg(0x4A, 1) & 0x0C, 0x08u);
    ASSERT_EQ(capture->Start(), STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x08, 4), Physical(kChannelSlotCaptureEngine));
    EXPECT_EQ(Reg(0x0C, 2), 0x4000u / 4 - 1);
    const machine::Nanoseconds started = Now();
    scheduler_.AdvanceTo(started + 5 * kMillisecond);
    const ULONG position = capture->GetPosition();
    EXPECT_NEAR(double(position), 480.0 * 8, 8.0) << "5 ms of 96000 Hz stereo 32-bit";
    std::vector<int32_t> recorded(position / 4);
    dma->CopyFrom(recorded.data(), dma->SystemAddress(), position);
    for (size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(recorded[i], signal[i % signal.size()]) << i;

    // The record anti-pop delay gives zeros whatever was recorded, only while it runs.
    ASSERT_EQ(Adapter()->SilencesRecordForAntiPop(), 1) << "this board has the record delay";
    std::vector<int32_t> copy(16, 7);
    dma->CopyFrom(copy.data(), dma->SystemAddress(), 64);
    EXPECT_EQ(copy[1], signal[1]) << "no delay running: the recorded samples";
    ASSERT_EQ(Adapter()->AccessParameter(kAdapterParameterRecordAntiPop, nullptr, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(Adapter()->IsRecordAntiPopRunning(), 1u);
    dma->CopyFrom(copy.data(), dma->SystemAddress(), 64);
    EXPECT_EQ(copy, std::vector<int32_t>(16, 0));

    // A new hardware format reaches the capture owner's callback only when it differs.
    EXPECT_EQ(NotifyCaptureFormatChange(Adapter(), &hardware), STATUS_UNSUCCESSFUL);
    WAVEFORMATEX other = Pcm(48000, 16, 2);
    EXPECT_EQ(NotifyCaptureFormatChange(Adapter(), &other), STATUS_SUCCESS);
    EXPECT_EQ(seen, std::vector<ULONG>{48000});
    EXPECT_EQ(capture->Close(), STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x40, 1) & 0x02, 0u);
}

// Without its ASIO DMA object (its creation failed) an ASIO channel still opens and runs, with the
// ASIO flags clear and so no interrupt asked of its engine; no interrupt service runs here.
TEST_F(HardwareChannels, AsioStreamsKeepTheirPositionRecordAtTheBufferStart) {
    struct NoAsioObject {
        HardwareChannelServices saved = g_HardwareChannelServices;
        NoAsioObject() {
            g_HardwareChannelServices.CreateAsioDma = [](IHardwareChannel *) { return PUNKNOWN(nullptr); };
        }
        ~NoAsioObject() { g_HardwareChannelServices = saved; }
    } noAsioObject;
    Boot();
    const WAVEFORMATEX format = Pcm(48000, 32, 2, kFormatTagAsioStream);
    ASSERT_EQ(Open(0, false, format), ULONG(kChannelSlotExclusivePlayback));
    EXPECT_EQ(GetHardwareChannelState(Adapter())->AsioPlaybackActive, 0);
    IHardwareChannel *asio = Slot(kChannelSlotExclusivePlayback);
    IDmaChannel *dma = Dma(kChannelSlotExclusivePlayback);
    ASSERT_EQ(dma->AllocateBuffer(0x1000, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(dma->BufferSize(), 0xFF8u);
    ASSERT_EQ(asio->SetFormat(const_cast<PWAVEFORMATEX>(&format)), STATUS_SUCCESS);
    IDmaChannel *engine = Dma(kChannelSlotPlaybackEngine);
    EXPECT_EQ(engine->BufferSize(), 0xFF8u);
    const ULONG *record = reinterpret_cast<const ULONG *>(static_cast<PUCHAR>(engine->SystemAddress()) - 8);
    EXPECT_EQ(record[0], 0xFF8u) << "the first dword holds the ring size";

    ASSERT_EQ(asio->Start(), STATUS_SUCCESS);
    EXPECT_EQ(record[0], 0xFF8u) << "the start clears the ring behind the record, not the record";
    EXPECT_EQ(Reg(0x20, 4), engine->PhysicalAddress().LowPart) << "the engine plays the ring behind the record";
    EXPECT_EQ(Reg(0x24, 4), 0xFF8u / 4 - 1);
    EXPECT_EQ(Reg(0x28, 4), 8u * 48000 / 8000 - 1) << "ASIO period";
    EXPECT_EQ(Reg(0x44, 2) & 0x10, 0u) << "the engine's interrupt stays masked";
    scheduler_.Advance(kMillisecond + 3 * machine::kMicrosecond);
    const ULONG position = asio->GetPosition();
    EXPECT_GT(position, 0u);
    EXPECT_EQ(record[1], position - position % 8) << "the position in whole frames";
    EXPECT_EQ(asio->Close(), STATUS_SUCCESS);
}

TEST_F(HardwareChannels, TwentyFourBitCaptureReadsPackedSamplesOfTheEngineContainers) {
    PresetSetting(u"AdcFormatOnDemand", 3);  // the requested rate and bits
    Boot();
    std::vector<int32_t> signal;
    for (int i = 0; i < 50; ++i) {
        signal.push_back(int32_t(0x01234500u * uint32_t(i + 1)));
        signal.push_back(-int32_t(0x00ABCD00 * (i + 1)));
    }
    Controller().SetRecordSource(Engine::kRecord2, machine::card::Signal::Samples(signal, 2));
    ASSERT_EQ(Open(0, true, Pcm(48000, 24, 2)), ULONG(kChannelSlotSharedCapture));
    ASSERT_EQ(ULONG(lastRequest_.nSamplesPerSec), 48000u);
    ASSERT_EQ(USHORT(lastRequest_.wBitsPerSample), 24);
    WAVEFORMATEX hardware = Pcm(48000, 24, 2);
    IHardwareChannel *capture = nullptr;
    IDmaChannel *dma = nullptr;
    ASSERT_NO_FATAL_FAILURE(Prepare(kChannelSlotSharedCapture, 6144, hardware, &capture, &dma));
    ASSERT_EQ(capture->Start(), STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x0C, 2), 8192u / 4 - 1) << "the engine records 32-bit containers";
    scheduler_.Advance(5 * kMillisecond);
    const ULONG position = capture->GetPosition();
    ASSERT_GE(position, 230u * 6);
    std::vector<uint8_t> packed(position);
    dma->CopyFrom(packed.data(), dma->SystemAddress(), position);
    for (size_t s = 0; s < position / 3; ++s) {
        const uint32_t got =
            uint32_t(packed[3 * s]) | uint32_t(packed[3 * s + 1]) << 8 | uint32_t(packed[3 * s + 2]) << 16;
        ASSERT_EQ(got, uint32_t(signal[s % signal.size()]) >> 8) << s;
    }
    EXPECT_EQ(capture->Close(), STATUS_SUCCESS);
}

struct SourceCase {
    const char *board;
    LONG source;
    ULONG onDemand;  // "AdcFormatOnDemand"
    ULONG askedRate;
    USHORT askedBits;
    ULONG rate;
    USHORT bits;
};

TEST_F(HardwareChannels, CaptureFormatFollowsTheRecordSource) {
    const SourceCase cases[] = {
        {"A", 0, 0, 44100, 16, 96000, 32},                                       // line in: the ADC's own format
        {"A", 4, 0, 44100, 24, 48000, 16},                                       // stereo mix
        {"A", 9, 0, 96000, 32, 48000, 16},                                       // what is played
        {"A", 14, 0, 44100, 24, 96000, 16},                                      // the ADC format parameter
        {"A", 0, 1, 16000, 16, 32000, 32},                                       // rate on demand snaps 16000 to 32000
        {"A", 0, 1, 22050, 16, 44100, 32},   {"A", 0, 3, 88200, 16, 96000, 16},  // rate and bits on demand
        {"A", 0, 1, 176400, 16, 192000, 32},
    };
    for (const SourceCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " on demand " << c.onDemand << " asked "
                                        << c.askedRate);
        if (card_) Stop();
        settings_.clear();
        PresetSetting(u"AdcFormatOnDemand", c.onDemand);
        Boot(c.board);
        g_nodes[23] = c.source;
        Open(0, true, Pcm(c.askedRate, c.askedBits, 2));
        EXPECT_EQ(ULONG(lastRequest_.nSamplesPerSec), c.rate);
        EXPECT_EQ(USHORT(lastRequest_.wBitsPerSample), c.bits);
        EXPECT_EQ(Slot(kChannelSlotSharedCapture)->Close(), STATUS_SUCCESS);
        ReleaseAdapter();
        RemoveAnalogWavePort();
    }
}

TEST_F(HardwareChannels, SpdifInputSourceTakesTheReceiverRate) {
    Boot();
    g_nodes[23] = 7;
    struct Input {
        bool first, second;
        ULONG rate;
        ULONG expected;
        UCHAR select;
    };
    const Input inputs[] = {
        {true, false, 44100, 44100, 0},
        {false, true, 48000, 48000, 1},   // the second input has the signal
        {false, false, 44100, 48000, 0},  // no signal anywhere: back on the first input
        {true, false, 192000, 192000, 0},
    };
    for (const Input &in : inputs) {
        SCOPED_TRACE(in.rate);
        Controller().SetSpdifInput(0, {in.first, in.rate});
        Controller().SetSpdifInput(1, {in.second, in.rate});
        Open(0, true, Pcm(48000, 16, 2));
        EXPECT_EQ(ULONG(lastRequest_.nSamplesPerSec), in.expected);
        EXPECT_EQ(USHORT(lastRequest_.wBitsPerSample), 16) << "16 asked, 16 kept";
        EXPECT_EQ(Reg(0x72, 1) & 1, ULONG(in.select));
        EXPECT_EQ(Slot(kChannelSlotSharedCapture)->Close(), STATUS_SUCCESS);
    }
}

TEST_F(HardwareChannels, OutputEnableFollowsSpdifSelectionAndCompressedOutput) {
    Boot();
    HardwareChannelState *state = GetHardwareChannelState(Adapter());
    ASSERT_NE(state, nullptr);
    struct Case {
        ULONG spdifOutput;
        LONG compressed;
        ULONG override_;
        ULONG bits;
    };
    const Case cases[] = {{1, 0, 0, 0x20}, {0, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}};
    for (const Case &c : cases) {
        Adapter()->SetSpdifOutputSelected(c.spdifOutput);
        state->SpdifCompressedActive = c.compressed;
        Adapter()->SetOutputEnableBits(c.override_);
        kDriverAdapterPieces.UpdateOutputEnableBits(Adapter());
        EXPECT_EQ(Reg(0xC0, 1) & 0xE0, c.bits);
    }
}

TEST_F(HardwareChannels, ChannelsAreMadeOnceAndAFailedCreationLeavesNone) {
    Boot();
    PUNKNOWN first = Adapter()->HardwareChannel(0);
    ASSERT_EQ(Adapter()->ConnectNodeListeners(0), STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->HardwareChannel(0), first) << "a second connection keeps the channels";

    // Throw the channels away and make them again with the virtual channels' allocation failing.
    for (ULONG i = 0; i < kHardwareChannelCount; ++i) {
        Adapter()->HardwareChannel(i)->Release();
        Adapter()->SetHardwareChannel(i, nullptr);
    }
    const char *const tags[] = {"bmst", "bm51", "bpmt", "8ner", "vbm5"};
    for (const char *name : tags) {
        const ULONG tag = ULONG(name[0]) | ULONG(name[1]) << 8 | ULONG(name[2]) << 16 | ULONG(name[3]) << 24;
        SCOPED_TRACE(name);
        km::pool::FailTag(tag);
        EXPECT_EQ(CreateHardwareChannels(Adapter()), STATUS_INSUFFICIENT_RESOURCES);
        km::pool::ClearFaults();
        for (ULONG i = 0; i < kHardwareChannelCount; ++i) EXPECT_EQ(Adapter()->HardwareChannel(i), nullptr) << i;
        EXPECT_EQ(km::pool::LiveBlocks(KlevraPoolTag("bmst")), 0u) << "the shared record went with the channels";
        EXPECT_EQ(km::pool::LiveBlocks(KlevraPoolTag("bm51")), 0u);
        EXPECT_EQ(km::pool::LiveBlocks(KlevraPoolTag("8ner")), 0u);
    }
    EXPECT_EQ(CreateHardwareChannels(Adapter()), STATUS_SUCCESS);
}

}  // namespace
