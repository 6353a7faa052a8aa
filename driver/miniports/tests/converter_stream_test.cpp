// The converter stream alone: its ring and positions, the unit it borrows while it runs (what it
// asks the converter device for, what it hands the unit and what it gives back), its levels as the
// unit receives them, and the data source the unit reads through. The converter miniport, its
// port, the converter device and the unit are recording fakes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "converter_manager_fake.h"
#include "converter_stream.h"
#include "km/control.h"
#include "render_stream_gain.h"
#include "settings_machine.h"
#include "stream_node_interfaces.h"
#include "stub_miniport.h"
#include "wave_formats.h"

namespace {

using miniportstest::ConverterManagerBase;

using testnodes::KsPcm;

// The converter miniport's format check: the wave format behind a plain KS format.
class FakeMiniport final : public StubMiniportInternal {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    NTSTATUS ValidateFormat(BOOLEAN, PKSDATAFORMAT format, PWAVEFORMATEX *wave) override {
        *wave = nullptr;
        if (format == nullptr || format->FormatSize < sizeof(KSDATAFORMAT_WAVEFORMATEX)) return STATUS_INVALID_PARAMETER;
        *wave = &reinterpret_cast<KSDATAFORMAT_WAVEFORMATEX *>(format)->WaveFormatEx;
        return STATUS_SUCCESS;
    }
    int refs = 0;
};

// The wave port: counts the notifications that ask it to copy more.
class FakePort final : public IPortWaveCyclic {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    NTSTATUS Init(PDEVICE_OBJECT, PIRP, PUNKNOWN, PUNKNOWN, PRESOURCELIST) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetDeviceProperty(DEVICE_REGISTRY_PROPERTY, ULONG, PVOID, PULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS NewRegistryKey(PREGISTRYKEY *, PUNKNOWN, ULONG, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG, PULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    void Notify(PSERVICEGROUP group) override {
        ++notifies;
        lastGroup = group;
    }
    NTSTATUS NewSlaveDmaChannel(PDMACHANNEL *, PUNKNOWN, PRESOURCELIST, ULONG, ULONG, BOOLEAN, DMA_SPEED) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS NewMasterDmaChannel(PDMACHANNEL *, PUNKNOWN, PRESOURCELIST, ULONG, BOOLEAN, BOOLEAN, DMA_WIDTH,
                                 DMA_SPEED) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    int refs = 0;
    int notifies = 0;
    PSERVICEGROUP lastGroup = nullptr;
};

// The analog unit as a stream sees it: its life (open by the device, run, stop), the source it is
// handed and the channel-level records it is sent.
class FakeUnit final : public IConverterUnit, public IConverterSourceLink, public IConverterSettings {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IConverterUnit))
            *out = static_cast<IConverterUnit *>(this);
        else if (IsEqualGUID(iid, IID_ISourceLink))
            *out = static_cast<IConverterSourceLink *>(this);
        else if (IsEqualGUID(iid, IID_IConverterSettings))
            *out = static_cast<IConverterSettings *>(this);
        else
            return STATUS_INVALID_PARAMETER;
        ++refs;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    NTSTATUS Open(ULONG, const WAVEFORMATEX *) override { return STATUS_SUCCESS; }
    NTSTATUS Close() override { return STATUS_SUCCESS; }
    NTSTATUS Run() override {
        ++runs;
        return runResult;
    }
    NTSTATUS Stop() override {
        ++stops;
        return STATUS_SUCCESS;
    }
    NTSTATUS SetSource(PCONVERTERDATASOURCE s) override {
        if (s != nullptr) s->AddRef();
        if (source != nullptr) source->Release();
        source = s;
        sources.push_back(s);
        return STATUS_SUCCESS;
    }
    NTSTATUS HeadphoneParam(ULONG, DolbyHeadphone *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS VirtualSpeakerParam(ULONG, DolbyVirtualSpeaker *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS MatrixDecoderParam(ULONG, Pl2xParam *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS CalviraParam(ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS ChannelLevelParam(ULONG verb, ChannelLevelRecord *record) override {
        EXPECT_EQ(verb, kConverterSet);
        levels.push_back(*record);
        return STATUS_SUCCESS;
    }

    int refs = 0;
    int runs = 0;
    int stops = 0;
    NTSTATUS runResult = STATUS_SUCCESS;
    PCONVERTERDATASOURCE source = nullptr;
    std::vector<PCONVERTERDATASOURCE> sources;
    std::vector<ChannelLevelRecord> levels;
};

// The converter device: one unit, lent only while a session is open and only to one stream.
class FakeManager final : public ConverterManagerBase {
public:
    NTSTATUS CheckFormat(BOOLEAN, const WAVEFORMATEX *format) override {
        return format->nChannels == 2 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    }
    ULONG FreeUnitCount() override { return session && !lent ? 1 : 0; }
    NTSTATUS AcquireUnit(const ConverterUnitRequest *request, PCONVERTERUNIT *out) override {
        requests.push_back(*request);
        *out = nullptr;
        if (!session || lent) return STATUS_UNSUCCESSFUL;
        lent = true;
        unit.AddRef();
        *out = &unit;
        return STATUS_SUCCESS;
    }
    NTSTATUS ReleaseUnit(PCONVERTERUNIT u) override {
        EXPECT_EQ(u, static_cast<PCONVERTERUNIT>(&unit));
        ++releases;
        lent = false;
        return STATUS_SUCCESS;
    }
    bool session = true;
    bool lent = false;
    int releases = 0;
    std::vector<ConverterUnitRequest> requests;
    FakeUnit unit;
};

struct Stream {
    PMINIPORTWAVECYCLICSTREAM stream = nullptr;
    PDMACHANNEL dma = nullptr;
    PSTREAMVOLUME volume = nullptr;
    KSDATAFORMAT_WAVEFORMATEX format = {};
    PUCHAR Ring() const { return static_cast<PUCHAR>(dma->SystemAddress()); }
    ULONG Position() const {
        ULONG p = ~0u;
        EXPECT_EQ(stream->GetPosition(&p), STATUS_SUCCESS);
        return p;
    }
};

class ConverterStream : public miniportstest::SettingsMachine {
protected:
    ConverterStream() {
        KeInitializeMutex(&mutex_, 0);
        EXPECT_EQ(PcNewServiceGroup(&group_, nullptr), STATUS_SUCCESS);
        mark_ = km::pool::Mark();
    }
    ~ConverterStream() override {
        for (Stream &s : streams_) Close(&s);
        EXPECT_EQ(km::pool::LeakReport(mark_), "");
        EXPECT_EQ(manager_.refs, 0);
        EXPECT_EQ(manager_.unit.refs, 0) << "every unit reference given back";
        EXPECT_EQ(manager_.unit.source, nullptr) << "the unit keeps no source of a closed stream";
        EXPECT_EQ(miniport_.refs, 0);
        EXPECT_EQ(port_.refs, 0);
        group_->Release();
        km::pool::ClearFaults();
    }

    NTSTATUS Open(Stream *s, ULONG rate, USHORT bits, USHORT channels = 2) {
        s->format = KsPcm(rate, bits, channels);
        const ConverterStreamRequest request = {&miniport_, &port_,  group_,   2,        FALSE,
                                                &s->format.DataFormat, Fdo(), &mutex_, &manager_};
        const NTSTATUS status = NewConverterStream(&s->stream, &s->dma, nullptr, NonPagedPool, &request);
        if (NT_SUCCESS(status)) {
            EXPECT_EQ(s->stream->QueryInterface(IID_IStreamVolume, reinterpret_cast<PVOID *>(&s->volume)),
                      STATUS_SUCCESS);
        }
        return status;
    }
    Stream &Open(ULONG rate = 48000, USHORT bits = 16) {
        streams_.emplace_back();
        Stream &s = streams_.back();
        EXPECT_EQ(Open(&s, rate, bits), STATUS_SUCCESS);
        return s;
    }
    static void Close(Stream *s) {
        for (PUNKNOWN *p : {reinterpret_cast<PUNKNOWN *>(&s->volume), reinterpret_cast<PUNKNOWN *>(&s->dma),
                            reinterpret_cast<PUNKNOWN *>(&s->stream)}) {
            if (*p) (*p)->Release();
            *p = nullptr;
        }
    }
    static NTSTATUS Run(Stream &s) {
        NTSTATUS status = s.stream->SetState(KSSTATE_ACQUIRE);
        if (NT_SUCCESS(status)) status = s.stream->SetState(KSSTATE_PAUSE);
        if (NT_SUCCESS(status)) status = s.stream->SetState(KSSTATE_RUN);
        return status;
    }
    // The unit's read, at the timer callback's level.
    NTSTATUS Read(void *out, ULONG bytes) {
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        const NTSTATUS status = manager_.unit.source->Read(out, &bytes);
        KeLowerIrql(old);
        return status;
    }

    KMUTEX mutex_;
    PSERVICEGROUP group_ = nullptr;
    FakeMiniport miniport_;
    FakePort port_;
    FakeManager manager_;
    std::vector<Stream> streams_;
    uint64_t mark_ = 0;
};

TEST_F(ConverterStream, RingIsSizedByFormatAndItsSizesAnswerAsSet) {
    struct Case {
        ULONG rate;
        USHORT bits;
        ULONG bytes;
    } cases[] = {
        {48000, 16, 16384},   // 4096 frames
        {44100, 16, 16384},   // rates up to 48 kHz are not scaled
        {48000, 24, 24576},
        {96000, 16, 32768},   // twice the frames at twice the rate
        {192000, 32, 131072},
    };
    streams_.reserve(ARRAYSIZE(cases));
    for (const Case &c : cases) {
        Stream &s = Open(c.rate, c.bits);
        ASSERT_NE(s.dma, nullptr);
        EXPECT_EQ(s.dma->AllocatedBufferSize(), c.bytes) << c.rate << " Hz " << c.bits << " bits";
        EXPECT_EQ(s.dma->MaximumBufferSize(), c.bytes);
        EXPECT_EQ(s.dma->BufferSize(), c.bytes);
        EXPECT_EQ(s.dma->TransferCount(), c.bytes);
        EXPECT_EQ(s.dma->PhysicalAddress().QuadPart, 0);
        s.dma->SetBufferSize(1000);
        EXPECT_EQ(s.dma->BufferSize(), 1000u);
        EXPECT_EQ(s.dma->AllocatedBufferSize(), c.bytes);
        s.dma->SetBufferSize(0);
        EXPECT_EQ(s.dma->BufferSize(), c.bytes);
        ULONG framing = 0;
        EXPECT_EQ(s.stream->SetNotificationFreq(10, &framing), 2u) << "the interval is the stream's own";
        EXPECT_EQ(framing, c.bits / 8u * (c.rate * 2 / 1000) * 2);
    }
    // A new ring replaces the old one; a refused one keeps it.
    Stream &s = streams_.front();
    ASSERT_EQ(s.dma->AllocateBuffer(4096, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(s.dma->AllocatedBufferSize(), 4096u);
    EXPECT_EQ(s.dma->MaximumBufferSize(), 16384u);
    PVOID ring = s.dma->SystemAddress();
    km::pool::FailTag(kConverterRingPoolTag);
    EXPECT_EQ(s.dma->AllocateBuffer(8192, nullptr), STATUS_INSUFFICIENT_RESOURCES);
    km::pool::ClearFaults();
    EXPECT_EQ(s.dma->SystemAddress(), ring);
    EXPECT_EQ(s.dma->AllocatedBufferSize(), 4096u);
    s.dma->FreeBuffer();
    EXPECT_EQ(s.dma->SystemAddress(), nullptr);
    EXPECT_EQ(s.dma->BufferSize(), 0u);
    EXPECT_EQ(Run(s), STATUS_UNSUCCESSFUL) << "no ring, no run";
    EXPECT_TRUE(manager_.requests.empty());
}

TEST_F(ConverterStream, InitRefusesWhatItCannotUseAndKeepsNothing) {
    Stream s;
    EXPECT_EQ(Open(&s, 48000, 16, 6), STATUS_UNSUCCESSFUL) << "the converter device refuses six channels";
    EXPECT_EQ(s.stream, nullptr);
    EXPECT_EQ(s.dma, nullptr);
    km::pool::FailTag(kConverterRingPoolTag);
    EXPECT_EQ(Open(&s, 48000, 16), STATUS_INSUFFICIENT_RESOURCES);
    km::pool::ClearFaults();
    EXPECT_EQ(s.stream, nullptr);

    s.format = KsPcm(48000, 16, 2);
    ConverterStreamRequest request = {&miniport_, &port_, group_, 2, FALSE, &s.format.DataFormat, Fdo(), &mutex_,
                                      nullptr};
    EXPECT_EQ(NewConverterStream(&s.stream, &s.dma, nullptr, NonPagedPool, &request), STATUS_UNSUCCESSFUL);
    request.Manager = &manager_;
    request.MainMutex = nullptr;
    EXPECT_EQ(NewConverterStream(&s.stream, &s.dma, nullptr, NonPagedPool, &request), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(s.stream, nullptr);
}

TEST_F(ConverterStream, RunBorrowsTheUnitHandsItTheSourceAndTheLevelsAndPauseGivesItBack) {
    Stream &s = Open(96000, 24);
    LONG level = -20 * 65536;
    ASSERT_EQ(s.volume->StreamLevel(kStreamOpSet, 0, &level, 0x10000), STATUS_SUCCESS);
    EXPECT_TRUE(manager_.unit.levels.empty()) << "no unit, nothing pushed";

    ASSERT_EQ(Run(s), STATUS_SUCCESS);
    ASSERT_EQ(manager_.requests.size(), 1u);
    const ConverterUnitRequest &r = manager_.requests[0];
    EXPECT_EQ(r.Reserved0, 0u);
    EXPECT_EQ(r.Capture, 0);
    EXPECT_EQ(r.Format.nSamplesPerSec, 96000u);
    EXPECT_EQ(r.Format.wBitsPerSample, 24);
    EXPECT_EQ(r.Format.nChannels, 2);
    EXPECT_NE(manager_.unit.source, nullptr);
    EXPECT_EQ(manager_.unit.runs, 1);
    ASSERT_EQ(manager_.unit.levels.size(), 1u);
    const ChannelLevelRecord &start = manager_.unit.levels[0];
    EXPECT_EQ(start.Selector, 1u);
    EXPECT_NEAR(start.Value[0], 0.1f, 0.001f);
    EXPECT_EQ(start.Value[1], 1.0f);
    EXPECT_EQ(start.Mute[0], 0u);
    EXPECT_EQ(start.Mute[1], 0u);

    // A level set while the unit is held: both channels, one record, the scale applied.
    level = -6 * 65536;
    ASSERT_EQ(s.volume->StreamLevel(kStreamOpSet, -1, &level, 0x8000), STATUS_SUCCESS);
    ASSERT_EQ(manager_.unit.levels.size(), 2u);
    EXPECT_NEAR(manager_.unit.levels[1].Value[0], DbToLinearFloat(level) * 0.5f, 0.0001f);
    EXPECT_NEAR(manager_.unit.levels[1].Value[1], DbToLinearFloat(level) * 0.5f, 0.0001f);
    LONG mix = -3 * 65536;
    ASSERT_EQ(s.volume->MixLevel(kStreamOpSet, 1, &mix), STATUS_SUCCESS);
    EXPECT_EQ(manager_.unit.levels.size(), 2u) << "the second level is not pushed";

    ASSERT_EQ(s.stream->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    EXPECT_EQ(manager_.unit.stops, 1);
    EXPECT_EQ(manager_.unit.source, nullptr);
    EXPECT_EQ(manager_.releases, 1);
    EXPECT_EQ(manager_.unit.refs, 0);
    ASSERT_EQ(s.volume->StreamLevel(kStreamOpSet, 0, &level, 0x10000), STATUS_SUCCESS);
    EXPECT_EQ(manager_.unit.levels.size(), 2u) << "no unit held after pause";

    // Run again borrows again; stop gives back without another stop of a paused stream.
    ASSERT_EQ(s.stream->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_EQ(manager_.requests.size(), 2u);
    ASSERT_EQ(s.stream->SetState(KSSTATE_STOP), STATUS_SUCCESS);
    EXPECT_EQ(manager_.releases, 2);
    EXPECT_EQ(manager_.unit.stops, 2);
}

TEST_F(ConverterStream, RunFailsWithoutASessionOrAFreeUnitAndWhenTheUnitWillNotRun) {
    streams_.reserve(2);
    Stream &first = Open();
    Stream &second = Open();

    manager_.session = false;
    EXPECT_EQ(Run(first), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(manager_.unit.runs, 0);
    EXPECT_EQ(manager_.unit.source, nullptr);
    // The state stayed at pause: a run now that the session is open works.
    manager_.session = true;
    ASSERT_EQ(first.stream->SetState(KSSTATE_RUN), STATUS_SUCCESS);

    EXPECT_EQ(Run(second), STATUS_UNSUCCESSFUL) << "the unit is in use";
    ASSERT_EQ(first.stream->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(second.stream->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(second.stream->SetState(KSSTATE_STOP), STATUS_SUCCESS);

    // A unit that does not run is handed back at once, its source taken away.
    manager_.unit.runResult = STATUS_DEVICE_NOT_READY;
    EXPECT_EQ(first.stream->SetState(KSSTATE_RUN), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(manager_.unit.source, nullptr);
    EXPECT_FALSE(manager_.lent);
    EXPECT_EQ(manager_.unit.refs, 0);
}

TEST_F(ConverterStream, ReadsWrapAtTheRingEndAndAskThePortForMore) {
    Stream &s = Open();
    const ULONG size = s.dma->AllocatedBufferSize();
    std::vector<UCHAR> pattern(size);
    for (ULONG i = 0; i < size; ++i) pattern[i] = UCHAR(i * 7 + 1);

    // Data written before the run is dropped, so is a range beyond the ring.
    s.dma->CopyTo(s.Ring(), pattern.data(), size);
    EXPECT_EQ(s.Ring()[1], 0);
    ASSERT_EQ(Run(s), STATUS_SUCCESS);
    s.dma->CopyTo(s.Ring() + 16, pattern.data(), size);
    EXPECT_EQ(s.Ring()[16], 0) << "past the ring's end";
    s.dma->CopyTo(s.Ring(), pattern.data(), size);
    ASSERT_EQ(std::memcmp(s.Ring(), pattern.data(), size), 0);
    std::vector<UCHAR> back(8);
    s.dma->CopyFrom(back.data(), s.Ring() + 8, 8);
    EXPECT_EQ(std::memcmp(back.data(), pattern.data() + 8, 8), 0);

    std::vector<UCHAR> out(size - 100);
    ASSERT_EQ(Read(out.data(), ULONG(out.size())), STATUS_SUCCESS);
    EXPECT_EQ(s.Position(), size - 100);
    EXPECT_EQ(port_.notifies, 1);
    EXPECT_EQ(port_.lastGroup, group_);
    std::vector<UCHAR> wrap(300);
    ASSERT_EQ(Read(wrap.data(), 300), STATUS_SUCCESS);
    EXPECT_EQ(s.Position(), 200u);
    EXPECT_EQ(std::memcmp(wrap.data(), pattern.data() + size - 100, 100), 0);
    EXPECT_EQ(std::memcmp(wrap.data() + 100, pattern.data(), 200), 0);
    EXPECT_EQ(port_.notifies, 2);

    // Arguments missing: nothing read; while running the port is still asked.
    EXPECT_EQ(Read(nullptr, 16), STATUS_SUCCESS);
    EXPECT_EQ(s.Position(), 200u);
    EXPECT_EQ(port_.notifies, 3);

    // Pause keeps the position, stop resets it. The stopped unit keeps no source, so read the
    // last source directly.
    PCONVERTERDATASOURCE source = manager_.unit.source;
    source->AddRef();
    ASSERT_EQ(s.stream->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    EXPECT_EQ(s.Position(), 200u);
    ULONG bytes = 16;
    EXPECT_EQ(source->Read(nullptr, &bytes), STATUS_UNSUCCESSFUL) << "missing and not running";
    EXPECT_EQ(source->Read(out.data(), &bytes), STATUS_SUCCESS);
    EXPECT_EQ(s.Position(), 216u);
    EXPECT_EQ(port_.notifies, 3) << "no notification while not running";
    ASSERT_EQ(s.stream->SetState(KSSTATE_STOP), STATUS_SUCCESS);
    EXPECT_EQ(s.Position(), 0u);

    // A new, smaller ring starts at its beginning; without a ring nothing is read.
    EXPECT_EQ(source->Read(out.data(), &(bytes = 48)), STATUS_SUCCESS);
    ASSERT_EQ(s.dma->AllocateBuffer(32, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(s.Position(), 0u);
    EXPECT_EQ(source->Read(out.data(), &(bytes = 48)), STATUS_SUCCESS);
    EXPECT_EQ(s.Position(), 16u) << "48 bytes wrap once round a 32-byte ring";
    s.dma->FreeBuffer();
    EXPECT_EQ(source->Read(out.data(), &(bytes = 16)), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(s.Position(), 0u);
    source->Release();
}

TEST_F(ConverterStream, SilenceFillsOnlyInsideTheRing) {
    struct Case {
        USHORT bits;
        UCHAR fill;
    } cases[] = {{8, 0x80}, {16, 0x00}, {24, 0x00}};
    streams_.reserve(ARRAYSIZE(cases));
    for (const Case &c : cases) {
        Stream &s = Open(48000, c.bits);
        const ULONG size = s.dma->AllocatedBufferSize();
        std::memset(s.Ring(), 0x5A, size);
        s.stream->Silence(s.Ring() + 4, 8);
        EXPECT_EQ(s.Ring()[3], 0x5A) << c.bits;
        EXPECT_EQ(s.Ring()[4], c.fill) << c.bits;
        EXPECT_EQ(s.Ring()[11], c.fill) << c.bits;
        EXPECT_EQ(s.Ring()[12], 0x5A) << c.bits;
        s.stream->Silence(s.Ring() + size - 4, 8);
        EXPECT_EQ(s.Ring()[size - 4], 0x5A) << "a range past the end is left alone";
    }
}

TEST_F(ConverterStream, NormalizesPositionsInThatOrderOfIntegerSteps) {
    struct Case {
        ULONG rate;
        USHORT bits;
        LONGLONG bytes, expected;
    } cases[] = {
        {48000, 16, 192000, 10000000},  // one second
        {44100, 24, 264600, 9999996},   // 10000000 / 6 is truncated before the scaling
        {96000, 32, 3, 39},         // 1250000 x 3 / 96000
    };
    streams_.reserve(ARRAYSIZE(cases));
    for (const Case &c : cases) {
        Stream &s = Open(c.rate, c.bits);
        LONGLONG position = c.bytes;
        ASSERT_EQ(s.stream->NormalizePhysicalPosition(&position), STATUS_SUCCESS);
        EXPECT_EQ(position, c.expected) << c.rate << " Hz " << c.bits << " bits";
    }
}

TEST_F(ConverterStream, LevelsRateAndFormatAnswerAsTheyWereSet) {
    Stream &s = Open();
    LONG level = 0;
    struct Case {
        ULONG op;
        LONG channel;
        LONG value;
        NTSTATUS status;
    } cases[] = {
        {kStreamOpSet, 1, -5, STATUS_SUCCESS},     {kStreamOpGet, 1, -5, STATUS_SUCCESS},
        {kStreamOpSet, -1, -7, STATUS_SUCCESS},    {kStreamOpGet, -1, -7, STATUS_SUCCESS},
        {kStreamOpGet, 0, -7, STATUS_SUCCESS},     {kStreamOpSet, 5, -9, STATUS_SUCCESS},  // ignored
        {kStreamOpGet, 1, -7, STATUS_SUCCESS},     {kStreamOpGet, 2, 0, STATUS_INVALID_PARAMETER},
        {kStreamOpGet, -2, 0, STATUS_INVALID_PARAMETER}, {3, 0, 0, STATUS_INVALID_PARAMETER},
    };
    for (bool mix : {false, true}) {
        for (const Case &c : cases) {
            level = c.op == kStreamOpSet ? c.value : 12345;
            const NTSTATUS status = mix ? s.volume->MixLevel(c.op, c.channel, &level)
                                        : s.volume->StreamLevel(c.op, c.channel, &level, 0x10000);
            EXPECT_EQ(status, c.status) << (mix ? "mix " : "stream ") << c.op << " channel " << c.channel;
            if (c.op == kStreamOpGet && NT_SUCCESS(c.status)) {
                EXPECT_EQ(level, c.value);
            }
        }
        EXPECT_EQ(mix ? s.volume->MixLevel(kStreamOpGet, 0, nullptr)
                      : s.volume->StreamLevel(kStreamOpGet, 0, nullptr, 0x10000),
                  STATUS_INVALID_PARAMETER);
    }

    ULONG rate = 0;
    ASSERT_EQ(s.volume->Frequency(kStreamOpGet, &rate), STATUS_SUCCESS);
    EXPECT_EQ(rate, 48000u);
    rate = 47000;
    ASSERT_EQ(s.volume->Frequency(kStreamOpSet, &rate), STATUS_SUCCESS);
    ASSERT_EQ(s.volume->Frequency(kStreamOpGet, &(rate = 0)), STATUS_SUCCESS);
    EXPECT_EQ(rate, 47000u);

    // A new shape replaces the format (and the rate value); a refused one changes nothing.
    KSDATAFORMAT_WAVEFORMATEX six = KsPcm(44100, 16, 6);
    EXPECT_EQ(s.stream->SetFormat(&six.DataFormat), STATUS_UNSUCCESSFUL);
    KSDATAFORMAT_WAVEFORMATEX cd = KsPcm(44100, 16, 2);
    ASSERT_EQ(s.stream->SetFormat(&cd.DataFormat), STATUS_SUCCESS);
    ASSERT_EQ(s.volume->Frequency(kStreamOpGet, &rate), STATUS_SUCCESS);
    EXPECT_EQ(rate, 44100u);
    ASSERT_EQ(Run(s), STATUS_SUCCESS);
    EXPECT_EQ(manager_.requests.back().Format.nSamplesPerSec, 44100u);
    KSDATAFORMAT_WAVEFORMATEX dat = KsPcm(48000, 16, 2);
    EXPECT_EQ(s.stream->SetFormat(&dat.DataFormat), STATUS_UNSUCCESSFUL) << "not while running";
    ASSERT_EQ(s.stream->SetState(KSSTATE_STOP), STATUS_SUCCESS);
}

}  // namespace
