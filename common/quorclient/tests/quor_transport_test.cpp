// The transport that carries every packet: a pool of 32 request buffers claimed without a lock,
// buffers that grow in 128-byte steps and are kept, replies copied back no further than what was
// sent, and several threads sending at once.
#include <cstring>
#include <thread>
#include <vector>

#include "quor_device.h"
#include "quor_test_machine.h"

namespace {

using quortest::IoControlGate;
using quortest::PathRecord;
using quortest::QuorMachineTest;

// The identity message as a packet of the device: header and payload.
struct IdentityPacket {
    RequestPacketHeader header{kRequestSystemChannel, kRequestMessage, 0, kRequestWrite,
                               sizeof(QuorDeviceMessage) + sizeof(QuorIdentity)};
    BYTE payload[sizeof(QuorDeviceMessage) + sizeof(QuorIdentity)] = {};
    IdentityPacket() {
        const QuorDeviceMessage message{kQuorIdentity, kRequestRead, sizeof(QuorIdentity)};
        std::memcpy(payload, &message, sizeof message);
        std::memcpy(payload + sizeof message, "QUOR", 4);
    }
    bool Answered() const {
        const BYTE version[4] = {1, 0, 0, 5};
        return std::memcmp(payload + sizeof(QuorDeviceMessage) + 4, version, 4) == 0;
    }
};

class QuorTransportTest : public QuorMachineTest {
protected:
    void SetUp() override {
        QuorMachineTest::SetUp();
        if (HasFatalFailure()) return;
        QuorDevicePathRecord record = PathRecord(path_);
        ASSERT_EQ(CreateQUORDevice(&device_, &record), S_OK);
        process_ = &machine::CurrentProcess();
    }
    void TearDown() override {
        if (device_) device_->Release();
        QuorMachineTest::TearDown();
    }
    QuorDevice *Device() { return static_cast<QuorDevice *>(device_); }
    // A thread of this program.
    std::thread ProgramThread(std::function<void()> body) {
        machine::Process *process = process_;
        return std::thread([process, body] {
            machine::ProcessScope scope(*process);
            body();
        });
    }

    IQuorDevice *device_ = nullptr;
    machine::Process *process_ = nullptr;
};

TEST_F(QuorTransportTest, WithAllSlotsInFlightAnotherSendFailsAtOnceAndSendsNothing) {
    IoControlGate gate;
    gate.Hold();
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (ULONG i = 0; i < kQuorRequestSlots; ++i) {
        threads.push_back(ProgramThread([&] {
            IdentityPacket packet;
            if (Device()->Send(&packet.header, packet.payload) == S_OK && packet.Answered()) ++answered;
        }));
    }
    ASSERT_TRUE(gate.WaitHeld(int(kQuorRequestSlots)));
    IdentityPacket extra;
    EXPECT_EQ(Device()->Send(&extra.header, extra.payload), E_PENDING);
    EXPECT_EQ(gate.Requests(), int(kQuorRequestSlots)) << "the 33rd sent nothing";
    EXPECT_FALSE(extra.Answered());
    gate.Open();
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(answered.load(), int(kQuorRequestSlots));
    // The slots are free again.
    EXPECT_EQ(Device()->Send(&extra.header, extra.payload), S_OK);
    EXPECT_TRUE(extra.Answered());
}

// A slot's buffer grows to the packet size rounded up to 128 bytes and never shrinks.
TEST_F(QuorTransportTest, SlotBuffersGrowIn128ByteStepsAndAreKept) {
    struct Step {
        ULONG packetBytes;
        ULONG capacity;
    } steps[] = {{100, 128}, {129, 256}, {60, 256}, {256, 256}, {257, 384}, {64, 384}};
    // The identity message with its data as long as the packet needs (the driver answers any
    // length of at least 24 bytes).
    for (const Step &s : steps) {
        const ULONG payload = s.packetBytes - sizeof(RequestPacketHeader);
        std::vector<BYTE> bytes(payload, 0);
        const QuorDeviceMessage message{kQuorIdentity, kRequestRead, payload - ULONG(sizeof(QuorDeviceMessage))};
        std::memcpy(bytes.data(), &message, sizeof message);
        std::memcpy(bytes.data() + sizeof message, "QUOR", 4);
        RequestPacketHeader header{kRequestSystemChannel, kRequestMessage, 0, kRequestWrite, payload};
        EXPECT_EQ(Device()->Send(&header, bytes.data()), S_OK) << s.packetBytes;
        EXPECT_EQ(Device()->SlotCapacity(0), s.capacity) << s.packetBytes;
        EXPECT_EQ(Device()->SlotCapacity(1), 0u) << "one call at a time uses the first slot";
    }
}

// What comes back is bounded by what was sent, whatever length the reply's header claims; a
// reply of no payload leaves the caller's payload alone.
TEST_F(QuorTransportTest, RepliesAreCopiedBackNoFurtherThanWhatWasSent) {
    IoControlGate gate;
    struct Case {
        const char *what;
        ULONG replyLength;
        size_t copied;  // payload bytes that take the reply
    } cases[] = {
        {"no payload", 0, 0},
        {"a shorter payload", 16, 16},
        {"as sent", 36, 36},
        {"a longer payload", 37, 36},
        {"a length past any buffer", 0xFFFFFFF0u, 36},
    };
    for (const Case &c : cases) {
        gate.EditReplies([&c](BYTE *buffer, DWORD size) {
            ASSERT_GE(size, sizeof(RequestPacketHeader) + 36);
            std::memcpy(buffer + offsetof(RequestPacketHeader, PayloadLength), &c.replyLength, sizeof(ULONG));
            std::memset(buffer + sizeof(RequestPacketHeader), 0xA5, size - sizeof(RequestPacketHeader));
        });
        IdentityPacket packet;
        BYTE guarded[36 + 64];
        std::memset(guarded, 0x3C, sizeof guarded);
        std::memcpy(guarded, packet.payload, 36);
        ASSERT_EQ(Device()->Send(&packet.header, guarded), S_OK) << c.what;
        EXPECT_EQ(packet.header.PayloadLength, c.replyLength) << c.what << ": the reply's header comes back whole";
        for (size_t i = 0; i < sizeof guarded; ++i) {
            const BYTE expected = i < c.copied ? 0xA5 : i < 36 ? packet.payload[i] : 0x3C;
            ASSERT_EQ(guarded[i], expected) << c.what << " byte " << i;
        }
    }
}

TEST_F(QuorTransportTest, PacketsThatCannotBeBuiltAreNotSent) {
    IoControlGate gate;
    const ULONG capacity = Device()->SlotCapacity(0);  // what the open's messages needed
    EXPECT_EQ(Device()->Send(nullptr, nullptr), E_FAIL);
    // A payload length whose packet size would not fit 32 bits.
    RequestPacketHeader huge{kRequestSystemChannel, kRequestMessage, 0, kRequestWrite, 0xFFFFFFF0u};
    BYTE payload[16] = {};
    EXPECT_EQ(Device()->Send(&huge, payload), E_INVALIDARG);
    EXPECT_EQ(gate.Requests(), 0);
    EXPECT_EQ(Device()->SlotCapacity(0), capacity);
    // A refused packet is the driver's error; the slot is free after it.
    RequestPacketHeader refused{kRequestSystemChannel, 5, 0, kRequestWrite, 0};
    EXPECT_EQ(Device()->Send(&refused, nullptr), E_FAIL);
    EXPECT_EQ(gate.Requests(), 1);
    IdentityPacket packet;
    EXPECT_EQ(Device()->Send(&packet.header, packet.payload), S_OK);
}

// Threads of one program share the device: each gets its own reply, of its own length.
TEST_F(QuorTransportTest, ManyThreadsSendOnOneDeviceAtOnce) {
    const int kThreads = 8;
    const int kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(ProgramThread([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Identity messages of different lengths (buffers grow under each other) and
                // state queries.
                const ULONG data = 24 + ULONG((t * 37 + round * 11) % 300);
                std::vector<BYTE> payload(sizeof(QuorDeviceMessage) + data, BYTE(t));
                const QuorDeviceMessage message{kQuorIdentity, kRequestRead, data};
                std::memcpy(payload.data(), &message, sizeof message);
                std::memcpy(payload.data() + sizeof message, "QUOR", 4);
                RequestPacketHeader header{kRequestSystemChannel, kRequestMessage, 0, kRequestWrite,
                                           ULONG(payload.size())};
                if (Device()->Send(&header, payload.data()) != S_OK) ++wrong;
                const BYTE version[4] = {1, 0, 0, 5};
                if (std::memcmp(payload.data() + sizeof message + 4, version, 4) != 0) ++wrong;
                // The data past the identity is the thread's own, sent and returned.
                if (payload.back() != BYTE(t) && data > 24) ++wrong;
                ULONG state = 99;
                if (Device()->QueryState(&state) != S_OK || state != 0) ++wrong;
            }
        }));
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
