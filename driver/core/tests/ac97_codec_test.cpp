// The AC'97 codec objects and the mixer controls' other nodes on the simulated card: detection,
// initialisation and restore of the codecs, boost, master volume and mute, the S/PDIF switches,
// the node description and the channel interrupt property ids.
#include <map>
#include <string>
#include <vector>

#include "ac97_fixture.h"
#include "device_extension.h"
#include "driver_interfaces.h"
#include "stub_miniport.h"

namespace {

using adaptertest::Ac97Machine;

// ---- Detection ----

struct Presence {
    const char *board;
    bool primary, secondary;
};

class Ac97Detection : public Ac97Machine, public ::testing::WithParamInterface<Presence> {};

TEST_P(Ac97Detection, CodecObjectsFollowThePresenceBits) {
    const Presence &p = GetParam();
    Boot(p.board);
    EXPECT_EQ(Adapter()->Ac97Codec(0) != nullptr, p.primary);
    EXPECT_EQ(Adapter()->Ac97Codec(1) != nullptr, p.secondary);
    // The front-panel mixer controls exist only with both codecs.
    MixerControlRecord record = {nullptr, 7};
    EXPECT_EQ(Adapter()->GetMixerControl(1, 0, &record),
              p.primary && p.secondary ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL);
    EXPECT_EQ(record.Stereo, p.primary && p.secondary ? 1u : 7u);
    record = {nullptr, 7};
    EXPECT_EQ(Adapter()->GetMixerControl(0, 0, &record), STATUS_SUCCESS);
    EXPECT_EQ(record.Stereo, 1u);
}

INSTANTIATE_TEST_SUITE_P(Boards, Ac97Detection,
                         ::testing::Values(Presence{"A", true, true}, Presence{"I", false, true},
                                           Presence{"L", false, true}, Presence{"7284:9761", true, false}),
                         [](const auto &info) {
                             std::string name = info.param.board;
                             for (char &ch : name)
                                 if (ch == ':') ch = '_';
                             return name;
                         });

// ---- Initialise and restore ----

TEST_F(Ac97Machine, InitialiseSetsTheRecordAndFrontPanelCodecsUp) {
    Boot("A");
    Ac97Chip(0).LinkWrite(0x02, 0x8A0A);
    Ac97Chip(0).LinkWrite(0x70, 0x0005);
    ASSERT_EQ(Adapter()->Ac97Codec(0)->Initialise(), STATUS_SUCCESS);
    ASSERT_EQ(Adapter()->Ac97Codec(1)->Initialise(), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(0, 0x70), 0x0305);
    EXPECT_EQ(Ac97(0, 0x64), 0x8043);
    EXPECT_EQ(Ac97(0, 0x62), 0x180F);
    EXPECT_EQ(Ac97(0, 0x02), 0x0A0A) << "master unmuted, its level kept";
    EXPECT_EQ(Ac97(0, 0x0A), 0x8000);
    EXPECT_EQ(Ac97(1, 0x1C), 0x0000);
    EXPECT_EQ(Ac97(1, 0x6A), 0x0040);
}

class Ac97Restore : public Ac97Machine {
protected:
    void Power(DEVICE_POWER_STATE state) {
        POWER_STATE p;
        p.DeviceState = state;
        Adapter()->PowerChangeState(p);
    }
    // Registers with values of their own, then a power cycle that loses the codecs' registers.
    void PowerCycleAfterSetup() {
        Boot("A");
        for (int i = 0; i < 2; ++i) Adapter()->Ac97Codec(i)->Initialise();
        Access()->WriteCodecRegister(0, 0x02, 0x0A0A, 0xFFFF);
        Access()->WriteCodecRegister(0, 0x72, 0x0002, 0x0003);
        Access()->WriteCodecRegister(1, 0x04, 0x1F1F, 0xFFFF);
        Access()->WriteCodecRegister(1, 0x1A, 0x0404, 0x0707);
        Power(PowerDeviceD3);
        Card().links().Ac97().Reset();
    }
    // (codec 0 register, writes seen) for the verified registers, in their restore order.
    std::vector<int> WriteCounts(const uint8_t *regs, size_t count) {
        std::vector<int> out;
        for (size_t i = 0; i < count; ++i) out.push_back(Ac97Chip(0).WriteCount(regs[i]) - before_[i]);
        return out;
    }
    void CountFrom(const uint8_t *regs, size_t count) {
        before_.clear();
        for (size_t i = 0; i < count; ++i) before_.push_back(Ac97Chip(0).WriteCount(regs[i]));
    }
    std::vector<int> before_;
};

const uint8_t kVerified[] = {0x70, 0x62, 0x64, 0x0E, 0x02, 0x14, 0x16, 0x10, 0x12, 0x72};

TEST_F(Ac97Restore, PowerUpWritesBackEachRegisterOnceWhenItReadsBackRight) {
    PowerCycleAfterSetup();
    CountFrom(kVerified, 10);
    Power(PowerDeviceD0);
    EXPECT_EQ(Ac97(0, 0x02), 0x0A0A);
    EXPECT_EQ(Ac97(0, 0x70), 0x0300);
    EXPECT_EQ(Ac97(0, 0x64), 0x8043);
    EXPECT_EQ(Ac97(0, 0x72), 0x0002);
    EXPECT_EQ(Ac97(1, 0x04), 0x1F1F);
    EXPECT_EQ(Ac97(1, 0x1A) & 0x0707, 0x0404);
    EXPECT_EQ(Ac97(1, 0x6A), 0x0040);
    EXPECT_EQ(WriteCounts(kVerified, 10), std::vector<int>(10, 1));
}

TEST_F(Ac97Restore, ARegisterThatLosesWritesIsRetriedUpToFiveTimes) {
    PowerCycleAfterSetup();
    Ac97Chip(0).DropWrites(0x62, 2);  // answers at the third attempt
    Ac97Chip(0).DropWrites(0x02, 9);  // never within the attempts
    CountFrom(kVerified, 10);
    Power(PowerDeviceD0);
    EXPECT_EQ(WriteCounts(kVerified, 10), (std::vector<int>{1, 3, 1, 1, 5, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Ac97(0, 0x62), 0x180F);
    EXPECT_EQ(Ac97(0, 0x02), 0x8000) << "given up: the power-on value stays";
    EXPECT_EQ(Ac97(0, 0x72), 0x0002) << "the restore went on after it";
}

TEST_F(Ac97Restore, EachRetryWaitsAHundredMicroseconds) {
    Boot("A");
    Adapter()->Ac97Codec(0)->Initialise();
    ICodecChip *codec = Adapter()->Ac97Codec(0);
    machine::Nanoseconds start = Now();
    codec->RestoreRegisters();
    const machine::Nanoseconds clean = Now() - start;
    Ac97Chip(0).LinkWrite(0x70, 0x0000);
    Ac97Chip(0).DropWrites(0x70, 4);
    start = Now();
    codec->RestoreRegisters();
    const machine::Nanoseconds retried = Now() - start;
    // Four more attempts: four waits plus four writes and read-backs on the link.
    EXPECT_GE(retried - clean, 4 * 100 * machine::kMicrosecond);
    EXPECT_LT(retried - clean, 4 * 250 * machine::kMicrosecond);
    EXPECT_EQ(Ac97(0, 0x70), 0x0300);
}

// ---- Boost, master volume and mute ----

TEST_F(Ac97Machine, MicBoostReachesBothCodecsAndTheFrontEndOfTheRelayBoard) {
    Boot("J");
    Ac97Chip(0).LinkWrite(0x0E, 0x8A1F);
    ASSERT_EQ(Set(10, 1), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(0, 0x0E), 0x8A5F);
    EXPECT_EQ(Ac97(1, 0x0E) & 0x40, 0x40);
    ASSERT_EQ(Set(10, 0), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(0, 0x0E), 0x8A1F) << "only the boost bit is cleared";
    EXPECT_EQ(Ac97(1, 0x0E) & 0x40, 0);
    // With the microphone recorded the front end's gain follows the boost.
    ASSERT_EQ(Set(23, 4), STATUS_SUCCESS);
    Serial(0x11)->ClearLog();
    ASSERT_EQ(Set(10, 1), STATUS_SUCCESS);
    EXPECT_EQ(ChipWrites(Serial(0x11)), (std::vector<std::pair<unsigned, unsigned>>{{0x1C, 0xFF}, {0x1E, 0xFF}}));
    Serial(0x11)->ClearLog();
    ASSERT_EQ(Set(23, 4), STATUS_SUCCESS);
    EXPECT_EQ(ChipWrites(Serial(0x11)),
              (std::vector<std::pair<unsigned, unsigned>>{{0x2A, 0x02}, {0x1C, 0xFF}, {0x1E, 0xFF}}));
    EXPECT_EQ(SetRight(10, 0), STATUS_UNSUCCESSFUL) << "boost is a left-channel node";
    EXPECT_EQ(GetControlNodeValue(Adapter()->MixerControls(), 10), 1);
}

TEST_F(Ac97Machine, MasterMuteHoldsTheVolumeBackUntilUnmuted) {
    Boot("generic");
    auto *dac = Serial(0x81);
    const LONG minus6dB = -6 << 16, minus12dB = -12 << 16;
    dac->ClearLog();
    ASSERT_EQ(Set(20, minus6dB), STATUS_SUCCESS);
    ASSERT_EQ(SetRight(20, minus6dB), STATUS_SUCCESS);
    EXPECT_EQ(ChipWrites(dac), (std::vector<std::pair<unsigned, unsigned>>{{3, 0x1C}, {4, 0x1C}}));
    dac->ClearLog();
    ASSERT_EQ(Set(21, 1), STATUS_SUCCESS);
    ASSERT_EQ(Set(20, minus12dB), STATUS_SUCCESS);
    EXPECT_EQ(ChipWrites(dac), (std::vector<std::pair<unsigned, unsigned>>{{3, 0x00}})) << "muted, volume held";
    dac->ClearLog();
    ASSERT_EQ(Set(21, 0), STATUS_SUCCESS);
    EXPECT_EQ(ChipWrites(dac), (std::vector<std::pair<unsigned, unsigned>>{{3, 0x0A}})) << "the stored -12 dB";
    EXPECT_EQ(GetControlNodeValue(Adapter()->MixerControls(), 20), minus12dB);
}

// ---- S/PDIF switches ----

TEST_F(Ac97Machine, SpdifSwitchesSetControllerBitsAndTheFrontPanelCodec) {
    struct Case {
        ULONG node;
        LONG value;
        unsigned reg70;  // bits 1, 2 and 6 of register 0x70
        uint8_t ac97Reg;
        uint16_t ac97Mask, ac97Value;
    };
    const Case cases[] = {
        {58, 1, 0x02, 0x2A, 0x0034, 0x0004}, {58, 0, 0x00, 0x2A, 0x0004, 0x0000}, {62, 1, 0x04, 0x6A, 0x3000, 0x2000},
        {62, 0, 0x00, 0x6A, 0x3000, 0x0000}, {64, 1, 0x40, 0x00, 0x0000, 0x0000}, {64, 0, 0x00, 0x00, 0x0000, 0x0000},
    };
    PresetSetting(u"SpdifSwitchAssociate", 0);
    Boot("A");
    for (const Case &c : cases) {
        SCOPED_TRACE("node " + std::to_string(c.node) + " = " + std::to_string(c.value));
        Ac97Chip(1).LinkWrite(0x2A, 0x0030);
        Ac97Chip(1).LinkWrite(0x6A, 0x1000);
        ASSERT_EQ(Set(c.node, c.value), STATUS_SUCCESS);
        EXPECT_EQ(Reg(0x70) & 0x46, c.reg70);
        if (c.ac97Mask != 0) {
            EXPECT_EQ(Ac97(1, c.ac97Reg) & c.ac97Mask, c.ac97Value);
        }
    }
}

// ---- The front-panel codec's own mixer controls ----

TEST_F(Ac97Machine, FrontPanelMixerPassesTheRecordSourceToTheFrontPanelCodec) {
    Boot("A");
    ASSERT_NE(Ac97Mixer(), nullptr);
    const uint16_t recordCodecAux = Ac97(0, 0x16);
    const UCHAR code = RecordCode();
    ASSERT_EQ(Set(23, 2, Ac97Mixer()), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(1, 0x16), 0x0808);
    EXPECT_EQ(Ac97(1, 0x10), 0x8808);
    EXPECT_EQ(Ac97(0, 0x16), recordCodecAux);
    EXPECT_EQ(RecordCode(), code) << "the engine choice is the main mixer controls' business";
    // Nodes it does not handle, and a store-only node.
    EXPECT_EQ(Set(58, 1, Ac97Mixer()), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Set(33, 1, Ac97Mixer()), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Set(24, -5, Ac97Mixer()), STATUS_SUCCESS);
    EXPECT_EQ(GetControlNodeValue(Adapter()->Ac97MixerControls(), 24), -5);
}

TEST_F(Ac97Machine, NodeDescriptionsAndUnhandledNodes) {
    Boot("A");
    MixerNodeDescription d;
    memset(&d, 0xAB, sizeof(d));
    d.nodeId = 20;
    ASSERT_EQ(Mixer()->Get(&d, sizeof(d), nullptr), STATUS_SUCCESS);
    EXPECT_EQ(d.nodeId, 0u);
    EXPECT_EQ(d.stereo, 1u);
    EXPECT_EQ(d.maximum, 0);
    EXPECT_EQ(d.minimum, LONG(0xFFA00000));
    EXPECT_EQ(d.stepping, 0x10000);
    EXPECT_EQ(d.reserved2[1], 0u);
    ASSERT_EQ(Ac97Mixer()->Get(&d, sizeof(d), nullptr), STATUS_SUCCESS);
    EXPECT_EQ(d.minimum, LONG(0xFFD30000));
    EXPECT_EQ(d.stepping, 0x30000);
    EXPECT_EQ(Mixer()->Get(&d, sizeof(d) - 1, nullptr), STATUS_INVALID_PARAMETER);
    for (ULONG node : {9u, 13u, 36u, 99u}) EXPECT_EQ(Set(node, 1), STATUS_UNSUCCESSFUL) << node;
    EXPECT_EQ(Mixer()->Set(&d, sizeof(d), nullptr), STATUS_NOT_IMPLEMENTED);
    IUnknown *other = nullptr;
    EXPECT_EQ(Mixer()->QueryInterface(IID_IAdapterCommon, reinterpret_cast<PVOID *>(&other)), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(GetControlNodeValue(Adapter()->MixerControls(), 13), 0) << "not a node of the table";
}

// ---- Property ids 42, 43 and 44 ----

// Records the miniport registrations the adapter makes.
class RecordingMiniport : public StubMiniportInternal {
public:
    STDMETHODIMP_(NTSTATUS) QueryInterface(REFIID, PVOID *) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    NTSTATUS RegisterHandler(ULONG Id, IDspObject *Object, ULONG Flag) override {
        registered.push_back({Id, Object, Flag});
        return STATUS_SUCCESS;
    }

    struct Registration {
        ULONG id;
        IDspObject *object;
        ULONG flag;
    };
    std::vector<Registration> registered;
};

class ChannelInterruptProperties : public Ac97Machine {
protected:
    // The analog miniport in the device record, then the digital device's connection, as the
    // installers make it.
    void SetUp() override {
        Boot("A");
        Record()->MiniportInternal[kDeviceSlotAnalog] = &miniport_;
        ASSERT_EQ(Adapter()->ConnectNodeListeners(1), STATUS_SUCCESS);
        for (const auto &r : miniport_.registered) handlers_[r.id] = r.object;
    }
    void TearDown() override { Record()->MiniportInternal[kDeviceSlotAnalog] = nullptr; }
    DeviceExtensionLayout *Record() { return GetDeviceExtensionLayout(IoGetAttachedDevice(pdo_)); }
    std::vector<ULONG> Buffer(size_t words) { return std::vector<ULONG>(words, 0xEEEEEEEE); }

    RecordingMiniport miniport_;
    std::map<ULONG, IDspObject *> handlers_;
};

TEST_F(ChannelInterruptProperties, HandlersAreMadeOnceAndTheMixerControlsRegisterEachTime) {
    std::vector<ULONG> ids;
    for (const auto &r : miniport_.registered) {
        ids.push_back(r.id);
        EXPECT_EQ(r.flag, 1u);
    }
    EXPECT_EQ(ids, (std::vector<ULONG>{43, 42, 44, 48}));
    EXPECT_EQ(handlers_[48], Mixer());
    EXPECT_EQ(PUNKNOWN(handlers_[42]), Adapter()->PropertyHandler(0));
    EXPECT_EQ(PUNKNOWN(handlers_[44]), Adapter()->PropertyHandler(1));
    EXPECT_EQ(PUNKNOWN(handlers_[43]), Adapter()->PropertyHandler(2));
    miniport_.registered.clear();
    ASSERT_EQ(Adapter()->ConnectNodeListeners(1), STATUS_SUCCESS);
    ASSERT_EQ(miniport_.registered.size(), 1u);
    EXPECT_EQ(miniport_.registered[0].id, 48u);
}

TEST_F(ChannelInterruptProperties, SizesAndVerbs) {
    struct Case {
        ULONG id;
        bool set;
        ULONG size;
        NTSTATUS status;
    };
    const Case cases[] = {
        {42, false, 4, STATUS_SUCCESS},
        {42, false, 8, STATUS_INVALID_PARAMETER},
        {42, false, 87, STATUS_INVALID_PARAMETER},
        {42, false, 88, STATUS_SUCCESS},
        {42, true, 88, STATUS_INVALID_PARAMETER},
        {43, false, 4, STATUS_SUCCESS},
        {43, false, 88, STATUS_SUCCESS},
        {43, true, 88, STATUS_INVALID_PARAMETER},
        {44, false, 20, STATUS_INVALID_PARAMETER},  // nothing selected yet
        {44, true, 11, STATUS_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + (c.set ? " set " : " get ") + std::to_string(c.size));
        std::vector<ULONG> buffer = Buffer(32);
        IDspObject *h = handlers_[c.id];
        EXPECT_EQ(c.set ? h->Set(buffer.data(), c.size, nullptr) : h->Get(buffer.data(), c.size, nullptr), c.status);
    }
    std::vector<ULONG> size = Buffer(1);
    ASSERT_EQ(handlers_[42]->Get(size.data(), 4, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(size[0], 88u);
}

TEST_F(ChannelInterruptProperties, TablesAndTheSelectedEntry) {
    const ChannelInterruptEntry *table = Adapter()->ChannelInterruptTable();
    std::vector<ULONG> flags = Buffer(22), status = Buffer(22);
    ASSERT_EQ(handlers_[42]->Get(flags.data(), 88, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(handlers_[43]->Get(status.data(), 88, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<ULONG>(flags.begin(), flags.begin() + 4), (std::vector<ULONG>{0, 1, 0, 6}));
    EXPECT_EQ(std::vector<ULONG>(status.begin(), status.begin() + 4), (std::vector<ULONG>{0, 1, 0, 6}));
    for (ULONG i = 0; i < 6; ++i) {
        EXPECT_EQ(std::vector<ULONG>(flags.begin() + 4 + 3 * i, flags.begin() + 7 + 3 * i),
                  (std::vector<ULONG>{i, table[i].Flags, table[i].Channel}));
        EXPECT_EQ(std::vector<ULONG>(status.begin() + 4 + 3 * i, status.begin() + 7 + 3 * i),
                  (std::vector<ULONG>{i, table[i].StatusBit, table[i].StatusBit}));
    }
    IDspObject *select = handlers_[44];
    std::vector<ULONG> request = {0, 0, 6};
    EXPECT_EQ(select->Set(request.data(), 12, nullptr), STATUS_INVALID_PARAMETER) << "index past the table";
    request = {0, 0, 4};
    ASSERT_EQ(select->Set(request.data(), 12, nullptr), STATUS_SUCCESS);
    std::vector<ULONG> answer = Buffer(5);
    ASSERT_EQ(select->Get(answer.data(), 20, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(answer, (std::vector<ULONG>{0, 0, 4, table[4].StatusBit, table[4].StatusBit}));
    EXPECT_EQ(select->Get(answer.data(), 20, nullptr), STATUS_INVALID_PARAMETER) << "the selection is used up";
}

}  // namespace
