// The render pump and the engine output stream: what the effects filter's output stream and the
// output node see of them. A stand-in downstream node and render node record the calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render_chain_fixture.h"

namespace {

using renderchaintest::Pcm;
using renderchaintest::StandInMiniport;

// Renders Chunk bytes per call, byte k of the stream holding k & 0xFF.
class StandInRenderNode final : public CBlockSinkBase {
public:
    STDMETHODIMP_(NTSTATUS) QueryInterface(REFIID iid, PVOID *out) override {
        if (IsEqualGUIDAligned(iid, IID_IBlockSink) || IsEqualGUIDAligned(iid, IID_IUnknown)) {
            *out = static_cast<IBlockSink *>(this);
            AddRef();
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP_(NTSTATUS) Connect(INodeControl *c) override {
        if (c) c->AddRef();
        if (control) control->Release();
        control = c;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR ring, ULONG size, PULONG position) override {
        if (fail) return STATUS_UNSUCCESSFUL;
        for (ULONG i = 0; i < chunk; ++i) {
            ring[*position] = UCHAR(written++);
            *position = (*position + 1) % size;
        }
        return STATUS_SUCCESS;
    }
    ULONG refs = 1;
    INodeControl *control = nullptr;
    ULONG chunk = 0;
    ULONG written = 0;
    bool fail = false;
};

// The output node's place: records what the chain does to it.
class StandInDownstream final : public IStreamNode, public ISourceLink, public INodeControl {
public:
    STDMETHODIMP_(NTSTATUS) QueryInterface(REFIID iid, PVOID *out) override {
        *out = nullptr;
        // The engine's stage interfaces share these IIDs.
        if (IsEqualGUIDAligned(iid, IID_IStreamNode) || IsEqualGUIDAligned(iid, IID_IUnknown)) {
            *out = static_cast<IStreamNode *>(this);
        } else if (IsEqualGUIDAligned(iid, IID_ISourceLink)) {
            *out = static_cast<ISourceLink *>(this);
        } else if (IsEqualGUIDAligned(iid, IID_INodeControl)) {
            *out = static_cast<INodeControl *>(this);
        } else {
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP_(NTSTATUS) Open(PWAVEFORMATEX f) override {
        log.push_back("open");
        opened.push_back(*f);
        return openStatus;
    }
    STDMETHODIMP_(NTSTATUS) Close() override {
        log.push_back(source ? "close with source" : "close");
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Attach(REFIID, IBlockSink *node) override {
        log.push_back(node ? "attach" : "detach");
        if (node) {
            upstream = node;
            return node->Connect(static_cast<INodeControl *>(this));
        }
        if (upstream) upstream->Connect(nullptr);
        upstream = node;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) PowerChange(ULONG, PULONG) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) SetSource(IStreamDataSource *s) override {
        log.push_back(s ? "source" : "no source");
        source = s;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Start() override {
        log.push_back("start");
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Stop() override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) Update() override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) SetFrequency(ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) SetVolume(PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) GetPosition(PULONG f) override {
        *f = 77;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Realign(ULONG) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) Attach(INodeControl *) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Detach(INodeControl *) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return 1; }

    ULONG refs = 1;
    NTSTATUS openStatus = STATUS_SUCCESS;
    std::vector<std::string> log;
    std::vector<WAVEFORMATEX> opened;
    IStreamDataSource *source = nullptr;
    IBlockSink *upstream = nullptr;
};

class RenderPump : public ::testing::Test {
protected:
    void SetUp() override {
        KeInitializeMutex(&miniport.mutex, 0);
        miniport.streamNode = &downstream;
        miniport.mixFormat = Pcm(48000, 16, 2);
        ASSERT_EQ(NewRenderPump(&pump, &miniport), STATUS_SUCCESS);
    }
    void TearDown() override {
        if (pump) {
            EXPECT_EQ(pump->Release(), 0u);
        }
    }
    NTSTATUS Create(WAVEFORMATEX format, ULONG kind = 1) {
        PVOID control = nullptr;
        UCHAR record[24] = {};
        memcpy(record, &format, sizeof(format));
        const NTSTATUS status = pump->CreateOutputStream(kind, &control, &renderNode, record, 0);
        control_ = static_cast<INodeControl *>(control);
        return status;
    }
    // What the output node pulls.
    std::vector<std::pair<std::vector<UCHAR>, std::vector<UCHAR>>> pulls;
    void Pull() {
        PUCHAR d1, d2;
        ULONG l1, l2;
        ASSERT_EQ(downstream.source->GetData(&d1, &l1, &d2, &l2), STATUS_SUCCESS);
        pulls.push_back({std::vector<UCHAR>(d1, d1 + l1), d2 ? std::vector<UCHAR>(d2, d2 + l2) : std::vector<UCHAR>()});
    }

    StandInMiniport miniport;
    StandInDownstream downstream;
    StandInRenderNode renderNode;
    PRENDERPUMP pump = nullptr;
    INodeControl *control_ = nullptr;
};

TEST_F(RenderPump, OutputStreamOpensTheNodeAndHandsItWholeRenderedSpansAcrossTheRingEnd) {
    ASSERT_EQ(Create(Pcm(48000, 16, 2)), STATUS_SUCCESS);
    ASSERT_NE(control_, nullptr);
    EXPECT_TRUE(miniport.outputStreamOpen);
    ASSERT_EQ(downstream.opened.size(), 1u);
    EXPECT_EQ(downstream.opened[0].nSamplesPerSec, 48000u);
    EXPECT_EQ(downstream.log, (std::vector<std::string>{"open", "source", "attach"}));
    ASSERT_NE(renderNode.control, nullptr) << "the filter's output stream holds the stream's control";
    ASSERT_NE(downstream.source, nullptr);

    // The control forwards to the node.
    ULONG queued = 0;
    EXPECT_EQ(control_->GetPosition(&queued), STATUS_SUCCESS);
    EXPECT_EQ(queued, 77u);
    EXPECT_EQ(control_->Start(), STATUS_SUCCESS);

    // The ring of 48000 Hz stereo 16-bit is 8192 bytes: the third pull of 3000 bytes wraps.
    renderNode.chunk = 3000;
    for (int i = 0; i < 3; ++i) Pull();
    EXPECT_EQ(pulls[0].first.size(), 3000u);
    EXPECT_TRUE(pulls[0].second.empty());
    EXPECT_EQ(pulls[2].first.size(), 8192u - 6000u);
    EXPECT_EQ(pulls[2].second.size(), 3000u - (8192u - 6000u));
    std::vector<UCHAR> all;
    for (auto &p : pulls) {
        all.insert(all.end(), p.first.begin(), p.first.end());
        all.insert(all.end(), p.second.begin(), p.second.end());
    }
    ASSERT_EQ(all.size(), 9000u);
    for (size_t k = 0; k < all.size(); ++k) ASSERT_EQ(all[k], UCHAR(k)) << k;

    renderNode.fail = true;
    PUCHAR d1, d2;
    ULONG l1, l2;
    EXPECT_EQ(downstream.source->GetData(&d1, &l1, &d2, &l2), STATUS_UNSUCCESSFUL) << "a failed render is passed on";

    // The filter's output stream lets go: the node loses its source before it is closed.
    downstream.log.clear();
    renderNode.Connect(nullptr);
    EXPECT_EQ(downstream.log, (std::vector<std::string>{"no source", "detach", "close"}));
    EXPECT_FALSE(miniport.outputStreamOpen);
    EXPECT_EQ(downstream.refs, 1u) << "every reference on the node is given back";
}

TEST_F(RenderPump, RefusesKindsFormatsAndASecondStream) {
    struct Case {
        ULONG kind;
        WAVEFORMATEX format;
        NTSTATUS expected;
    } cases[] = {
        {2, Pcm(48000, 16, 2), STATUS_NOT_IMPLEMENTED}, {1, Pcm(32000, 16, 2), STATUS_UNSUCCESSFUL},
        {1, Pcm(8000, 16, 2), STATUS_UNSUCCESSFUL},     {1, Pcm(48000, 16, 3), STATUS_UNSUCCESSFUL},
        {1, Pcm(48000, 16, 1), STATUS_UNSUCCESSFUL},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Create(c.format, c.kind), c.expected) << c.kind << " " << c.format.nSamplesPerSec;
        EXPECT_EQ(control_, nullptr);
    }
    EXPECT_TRUE(downstream.opened.empty());

    // The node refuses: nothing stays open.
    downstream.openStatus = STATUS_INSUFFICIENT_RESOURCES;
    EXPECT_EQ(Create(Pcm(48000, 16, 2)), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_FALSE(miniport.outputStreamOpen);
    downstream.openStatus = STATUS_SUCCESS;

    // A mix format at another rate than the filter renders.
    miniport.mixFormat = Pcm(96000, 16, 2);
    EXPECT_EQ(Create(Pcm(48000, 16, 2)), STATUS_INVALID_PARAMETER);
    EXPECT_FALSE(miniport.outputStreamOpen);
    EXPECT_NE(std::find(downstream.log.begin(), downstream.log.end(), "close"), downstream.log.end())
        << "the node opened for it is closed again";
    miniport.mixFormat = Pcm(48000, 16, 2);

    ASSERT_EQ(Create(Pcm(48000, 16, 8)), STATUS_SUCCESS);
    EXPECT_EQ(Create(Pcm(48000, 16, 2)), STATUS_UNSUCCESSFUL) << "one output stream at a time";
    renderNode.Connect(nullptr);
    EXPECT_EQ(Create(Pcm(48000, 16, 2)), STATUS_SUCCESS) << "after the first went, a new one opens";
    renderNode.Connect(nullptr);
    EXPECT_EQ(downstream.refs, 1u);
}

TEST_F(RenderPump, AnAc3MixFormatPutsTheEncoderStageInFrontOfTheNode) {
    miniport.mixFormat = Pcm(48000, 16, 2, 0x0092);
    ASSERT_EQ(Create(Pcm(48000, 16, 6)), STATUS_SUCCESS);
    ASSERT_EQ(downstream.opened.size(), 1u);
    EXPECT_EQ(downstream.opened[0].wFormatTag, 0x0092) << "the node sees the bitstream";
    EXPECT_EQ(downstream.opened[0].nChannels, 2);
    EXPECT_EQ(downstream.opened[0].nSamplesPerSec, 48000u);
    ASSERT_NE(downstream.source, nullptr) << "the stage is the node's source";
    renderNode.Connect(nullptr);
    EXPECT_EQ(downstream.source, nullptr);
    EXPECT_EQ(downstream.refs, 1u);

}

TEST_F(RenderPump, ADtsMixFormatPutsTheDtsStageInFrontOfTheNode) {
    miniport.mixFormat = Pcm(48000, 16, 2, 0x0008);
    for (USHORT bits : {16, 24}) {
        SCOPED_TRACE(bits);
        downstream.opened.clear();
        ASSERT_EQ(Create(Pcm(48000, bits, 6)), STATUS_SUCCESS);
        ASSERT_EQ(downstream.opened.size(), 1u);
        EXPECT_EQ(downstream.opened[0].wFormatTag, 0x0092) << "the node sees the bitstream";
        EXPECT_EQ(downstream.opened[0].nChannels, 2);
        EXPECT_EQ(downstream.opened[0].wBitsPerSample, 16);
        ASSERT_NE(downstream.source, nullptr) << "the stage is the node's source";
        renderNode.Connect(nullptr);
        EXPECT_EQ(downstream.source, nullptr);
        EXPECT_EQ(downstream.refs, 1u);
    }
    EXPECT_NE(Create(Pcm(48000, 16, 2)), STATUS_SUCCESS) << "the DTS stage codes six channels only";
}

}  // namespace
