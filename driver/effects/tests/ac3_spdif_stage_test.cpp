// Set-up of the AC-3 S/PDIF stage in its chain: formats, failures, connections, node control.
#include "ac3_spdif_test_fakes.h"

#include "km/control.h"

using namespace spdiftest;

namespace {

uint64_t StageBlocks() {
    return km::pool::LiveBlocks(kAc3SpdifPoolTag);
}

}  // namespace

// Only 2, 4 or 6 channels of 16-bit 48000 Hz PCM; the downstream then gets the burst stream's
// format and the stage as its data source. A refused format leaves nothing allocated.
TEST(Ac3SpdifStage, InitAcceptsTwoFourOrSixChannelsOfSixteenBitAt48k) {
    struct Case {
        int channels, bits, rate;
        NTSTATUS expected;
    } cases[] = {
        {2, 16, 48000, STATUS_SUCCESS},           {4, 16, 48000, STATUS_SUCCESS},
        {6, 16, 48000, STATUS_SUCCESS},           {1, 16, 48000, STATUS_INVALID_PARAMETER},
        {3, 16, 48000, STATUS_INVALID_PARAMETER}, {5, 16, 48000, STATUS_INVALID_PARAMETER},
        {8, 16, 48000, STATUS_INVALID_PARAMETER}, {2, 24, 48000, STATUS_INVALID_PARAMETER},
        {6, 8, 48000, STATUS_INVALID_PARAMETER},  {2, 16, 44100, STATUS_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channels << " ch, " << c.bits << " bits, " << c.rate << " Hz");
        FakeDownstream downstream;
        PSTREAMNODE stage = nullptr;
        ASSERT_EQ(NewAc3SpdifEncoder(&stage, &downstream), STATUS_SUCCESS);
        EXPECT_EQ(downstream.m_Refs, 2u);
        const uint64_t blocks = StageBlocks();
        WAVEFORMATEX format = PcmFormat(c.channels, c.bits, c.rate);
        EXPECT_EQ(stage->Open(&format), c.expected);
        if (c.expected == STATUS_SUCCESS) {
            EXPECT_EQ(downstream.m_Format.wFormatTag, 0x0092);
            EXPECT_EQ(downstream.m_Format.nChannels, 2);
            EXPECT_EQ(downstream.m_Format.nSamplesPerSec, 48000u);
            EXPECT_EQ(downstream.m_Format.nAvgBytesPerSec, 192000u);
            EXPECT_EQ(downstream.m_Format.nBlockAlign, 4);
            EXPECT_EQ(downstream.m_Format.wBitsPerSample, 16);
            EXPECT_EQ(downstream.m_Format.cbSize, 0);
            PSTREAMDATASOURCE source = nullptr;
            ASSERT_EQ(stage->QueryInterface(IID_IStreamDataSource, reinterpret_cast<void **>(&source)), STATUS_SUCCESS);
            EXPECT_EQ(downstream.m_Source, source);
            source->Release();
            EXPECT_GT(StageBlocks(), blocks);
        } else {
            EXPECT_EQ(downstream.m_Inits, 0);
            EXPECT_EQ(StageBlocks(), blocks) << "nothing stays allocated";
        }
        stage->Release();
        EXPECT_EQ(downstream.m_Refs, 1u);
    }
}

// Every failure of Init frees what it made; the downstream is told Uninit only when its own
// Init had succeeded.
TEST(Ac3SpdifStage, InitFailuresLeaveNothingAllocated) {
    struct Case {
        const char *what;
        int failAllocation;  // 1: encoder state, 2: ring, 3: pull area
        NTSTATUS downstreamInit;
        NTSTATUS link;
        bool answersLink;
        NTSTATUS expected;
        int uninits;
    } cases[] = {
        {"encoder state", 1, STATUS_SUCCESS, STATUS_SUCCESS, true, STATUS_INSUFFICIENT_RESOURCES, 0},
        {"ring", 2, STATUS_SUCCESS, STATUS_SUCCESS, true, STATUS_INSUFFICIENT_RESOURCES, 0},
        {"pull area", 3, STATUS_SUCCESS, STATUS_SUCCESS, true, STATUS_INSUFFICIENT_RESOURCES, 0},
        {"downstream format", 0, STATUS_NOT_SUPPORTED, STATUS_SUCCESS, true, STATUS_NOT_SUPPORTED, 0},
        {"source registration", 0, STATUS_SUCCESS, STATUS_DEVICE_BUSY, true, STATUS_DEVICE_BUSY, 1},
        {"no source link", 0, STATUS_SUCCESS, STATUS_SUCCESS, false, STATUS_UNSUCCESSFUL, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeDownstream downstream;
        downstream.m_InitResult = c.downstreamInit;
        downstream.m_LinkResult = c.link;
        downstream.m_AnswersLink = c.answersLink;
        PSTREAMNODE stage = nullptr;
        ASSERT_EQ(NewAc3SpdifEncoder(&stage, &downstream), STATUS_SUCCESS);
        const uint64_t blocks = StageBlocks();
        if (c.failAllocation) km::pool::FailNthAllocation(static_cast<uint64_t>(c.failAllocation));
        WAVEFORMATEX format = PcmFormat(6);
        EXPECT_EQ(stage->Open(&format), c.expected);
        km::pool::ClearFaults();
        EXPECT_EQ(StageBlocks(), blocks);
        EXPECT_EQ(downstream.m_Uninits, c.uninits);
        EXPECT_EQ(downstream.m_Source, nullptr);
        stage->Release();
    }
}

TEST(Ac3SpdifStage, QueryInterfaceAnswersEveryInterfaceOnOneCount) {
    FakeDownstream downstream;
    PSTREAMNODE stage = nullptr;
    ASSERT_EQ(NewAc3SpdifEncoder(&stage, &downstream), STATUS_SUCCESS);
    PBLOCKSINK sink = nullptr;
    ASSERT_EQ(stage->QueryInterface(IID_IBlockSink, reinterpret_cast<void **>(&sink)), STATUS_SUCCESS);
    const GUID *iids[] = {&IID_IUnknown,          &IID_IStreamNode,       &IID_IBlockSink, &IID_INodeControl,
                          &IID_IStreamBufferInfo, &IID_IStreamDataSource, &IID_ISourceLink};
    for (const GUID *iid : iids) {
        IUnknown *unknown = nullptr;
        EXPECT_EQ(sink->QueryInterface(*iid, reinterpret_cast<void **>(&unknown)), STATUS_SUCCESS);
        ASSERT_NE(unknown, nullptr);
        EXPECT_EQ(unknown->AddRef(), 4u) << "stage, sink, this one, and the AddRef";
        EXPECT_EQ(unknown->Release(), 3u);
        EXPECT_EQ(unknown->Release(), 2u);
    }
    const GUID kOther = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    void *other = &downstream;
    EXPECT_EQ(sink->QueryInterface(kOther, &other), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(other, nullptr);
    sink->Release();
    stage->Release();
    EXPECT_EQ(downstream.m_Refs, 1u);
}

// The stage sits between its upstream and the downstream stage: each gets the stage's matching
// interface on connection and is told to let go on disconnection; a second connection, a
// disconnection without one and other IIDs are refused.
TEST(Ac3SpdifStage, ConnectLinksUpstreamAndDownstream) {
    FakeDownstream downstream;
    FakeUpstream upstream(2, Tones(2, 512));
    PSTREAMNODE stage = OpenedStage(downstream, 2);
    ASSERT_NE(stage, nullptr);
    PBLOCKSINK sink = nullptr;
    PNODECONTROL control = nullptr;
    ASSERT_EQ(stage->QueryInterface(IID_IBlockSink, reinterpret_cast<void **>(&sink)), STATUS_SUCCESS);
    ASSERT_EQ(stage->QueryInterface(IID_INodeControl, reinterpret_cast<void **>(&control)), STATUS_SUCCESS);
    sink->Release();
    control->Release();

    UCHAR buffer[1024];
    ULONG position = 0;
    EXPECT_EQ(sink->Render(buffer, sizeof(buffer), &position), STATUS_UNSUCCESSFUL) << "no upstream yet";
    PUCHAR d1, d2;
    ULONG l1, l2;
    EXPECT_EQ(downstream.m_Source->GetData(&d1, &l1, &d2, &l2), STATUS_UNSUCCESSFUL) << "no upstream yet";

    EXPECT_EQ(stage->Attach(IID_INodeControl, &upstream), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(stage->Attach(IID_IBlockSink, nullptr), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(stage->Attach(IID_IBlockSink, &upstream), STATUS_SUCCESS);
    EXPECT_EQ(upstream.m_Downstream, control);
    EXPECT_EQ(downstream.m_Upstream, sink);
    EXPECT_EQ(downstream.m_Control.m_Refs, 2u) << "the stage holds the downstream's node control";
    EXPECT_EQ(stage->Attach(IID_IBlockSink, &upstream), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(sink->Connect(&downstream.m_Control), STATUS_UNSUCCESSFUL) << "node control already held";

    EXPECT_EQ(stage->Attach(IID_IBlockSink, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(upstream.m_Downstream, nullptr);
    EXPECT_EQ(downstream.m_Disconnects, 1);
    EXPECT_EQ(downstream.m_Control.m_Refs, 1u);
    EXPECT_EQ(sink->Connect(static_cast<PNODECONTROL>(nullptr)), STATUS_UNSUCCESSFUL) << "none held";
    EXPECT_EQ(stage->Attach(IID_IBlockSink, nullptr), STATUS_UNSUCCESSFUL);
    stage->Release();
}

// Without the downstream's node control the forwarded operations fail and there is no room;
// with it they pass through, the queued count is the stage's own, and room needs both.
TEST(Ac3SpdifStage, NodeControlForwardsAndAnswersRoomAndQueue) {
    FakeDownstream downstream;
    PSTREAMNODE stage = OpenedStage(downstream, 2);
    ASSERT_NE(stage, nullptr);
    PNODECONTROL control = nullptr;
    ASSERT_EQ(stage->QueryInterface(IID_INodeControl, reinterpret_cast<void **>(&control)), STATUS_SUCCESS);
    control->Release();
    ULONG queued[6] = {9, 9};
    EXPECT_EQ(control->Start(), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(control->Stop(), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(control->Update(), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(control->Realign(960), STATUS_UNSUCCESSFUL);
    EXPECT_FALSE(control->HasRoom(1));
    EXPECT_EQ(control->GetPosition(queued), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(queued[0], 0u);
    stage->Release();

    Chain chain(2, Tones(2, 4096));
    FakeNodeControl &down = chain.downstream.m_Control;
    down.m_Result = STATUS_DEVICE_NOT_READY;
    EXPECT_EQ(chain.control->Start(), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(chain.control->Stop(), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(chain.control->Update(), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(down.m_Calls, "start stop update ");
    EXPECT_EQ(chain.control->SetFrequency(48000), STATUS_NOT_IMPLEMENTED);

    std::vector<UCHAR> out;
    ASSERT_EQ(chain.Push(200, out), STATUS_SUCCESS);
    ASSERT_EQ(chain.control->GetPosition(queued), STATUS_SUCCESS);
    EXPECT_EQ(queued[0], 200u) << "the downstream's own count is not asked for";

    struct Room {
        ULONG frames;
        BOOL downstream;
        BOOL expected;
    } rooms[] = {{2048 - 200, TRUE, TRUE}, {2048 - 199, TRUE, FALSE}, {1, FALSE, FALSE}};
    for (const Room &r : rooms) {
        down.m_Calls.clear();
        down.m_Room = r.downstream;
        EXPECT_EQ(chain.control->HasRoom(r.frames), r.expected) << r.frames;
        EXPECT_EQ(down.m_Calls, "hasroom " + std::to_string(r.frames) + " ") << "the downstream is always asked";
    }
}

// One call may bring less than the whole ring, even to an empty one: more would overwrite the
// start of its own PCM before it is coded, and exactly the ring would end where it began and
// read as nothing. A full ring's worth is taken in two calls.
TEST(Ac3SpdifStage, OneCallBringsLessThanTheWholeRing) {
    for (int channels : {2, 4, 6}) {
        SCOPED_TRACE(channels);
        Chain chain(channels, Tones(channels, 4096));
        chain.downstream.m_Control.m_Room = TRUE;
        EXPECT_TRUE(chain.control->HasRoom(2047));
        EXPECT_FALSE(chain.control->HasRoom(2048));
        EXPECT_FALSE(chain.control->HasRoom(4096));
        std::vector<UCHAR> out;
        ASSERT_EQ(chain.Push(2047, out), STATUS_SUCCESS);  // seven blocks coded, 255 frames wait
        EXPECT_EQ(out.size(), 2047u * 4);
        EXPECT_TRUE(chain.control->HasRoom(2048 - 255));
        EXPECT_FALSE(chain.control->HasRoom(2048 - 254));
    }
}

// The last release unregisters the stage, disconnects it, un-initialises the downstream and lets
// go of every reference it held.
TEST(Ac3SpdifStage, ReleaseTearsTheChainDown) {
    FakeDownstream downstream;
    FakeUpstream upstream(4, Tones(4, 512));
    PSTREAMNODE stage = OpenedStage(downstream, 4);
    ASSERT_NE(stage, nullptr);
    ASSERT_EQ(stage->Attach(IID_IBlockSink, &upstream), STATUS_SUCCESS);
    ASSERT_NE(downstream.m_Source, nullptr);
    ASSERT_EQ(downstream.m_Control.m_Refs, 2u);
    const uint64_t blocks = StageBlocks();
    EXPECT_EQ(stage->Release(), 0u);
    EXPECT_EQ(downstream.m_Source, nullptr);
    EXPECT_EQ(downstream.m_Disconnects, 1);
    EXPECT_EQ(downstream.m_Uninits, 1);
    EXPECT_EQ(downstream.m_Refs, 1u);
    EXPECT_EQ(downstream.m_Control.m_Refs, 1u);
    EXPECT_EQ(StageBlocks(), blocks - 4) << "object, encoder state, ring and pull area";
}
