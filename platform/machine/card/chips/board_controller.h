// The microcontroller on the HDMI boards behind the MPU-401 UART. It takes framed commands
// 0xFB 0xEF <opcode> <count> <count bytes> <checksum> (checksum: the sum of every byte before it,
// modulo 256) and bare raw commands, keeps a log of what it received and answers framed commands
// with a reply ending in "OK".
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "machine/card/chips/mpu401_port.h"
#include "machine/scheduler.h"

namespace machine::card::chips {

constexpr uint8_t kFrameHeader1 = 0xFB;
constexpr uint8_t kFrameHeader2 = 0xEF;
constexpr uint8_t kOpPower = 0x74;   // <1> 1 on / 0 off
constexpr uint8_t kOpFormat = 0x54;  // <5> type, rate code, channel code, bits code, hdmi off
constexpr uint8_t kOpVersion = 0x21;  // <0>: answered with the firmware's version text and "OK"

class BoardController : public UartDevice {
public:
    BoardController(Scheduler &scheduler, Mpu401Port &port);

    void OnUartByte(uint8_t byte) override;
    void OnUartReset() override;

    struct Command {
        bool framed;                 // a checked frame; false for a run of raw bytes
        std::vector<uint8_t> bytes;  // framed: opcode, count, data (no header, no checksum)
        Nanoseconds when;            // arrival of its last byte
    };
    // Commands taken, oldest first (the last kLogDepth). A raw command is a run of bytes outside
    // any frame that arrive no more than kIdleGap apart.
    const std::deque<Command> &Commands() const { return commands_; }
    // Every byte received, in order (the last kLogDepth).
    const std::deque<uint8_t> &Received() const { return received_; }
    // Frames dropped for a wrong checksum or a gap longer than kIdleGap inside them.
    uint64_t BadFrames() const { return bad_frames_; }

    // What a framed command with this opcode is answered with (default "OK", for the version
    // query kFirmwareVersion and "OK"; empty: no answer).
    void SetReply(uint8_t opcode, std::vector<uint8_t> reply) { replies_[opcode] = std::move(reply); }
    void SetReplyDelay(Nanoseconds t) { reply_delay_ = t; }

    // Firmware state the commands set: power -1 before any power command, else 0 or 1.
    int Power() const { return power_; }
    const std::vector<uint8_t> &Format() const { return format_; }

    static constexpr const char *kFirmwareVersion = "V1.05.0217";
    static constexpr size_t kLogDepth = 4096;
    static constexpr Nanoseconds kIdleGap = 5 * kMillisecond;
    static constexpr Nanoseconds kDefaultReplyDelay = kMillisecond;

private:
    enum class State { kIdle, kHeader, kOpcode, kCount, kData, kChecksum };
    void Log(Command command);
    void FrameDone();
    void RawByte(uint8_t byte);
    void Abandon();

    Scheduler &scheduler_;
    Mpu401Port &port_;
    State state_ = State::kIdle;
    std::vector<uint8_t> frame_;  // opcode, count, data of the frame being received
    uint8_t sum_ = 0;
    bool raw_open_ = false;
    Nanoseconds last_byte_ = 0;
    std::deque<Command> commands_;
    std::deque<uint8_t> received_;
    uint64_t bad_frames_ = 0;
    std::map<uint8_t, std::vector<uint8_t>> replies_;
    Nanoseconds reply_delay_ = kDefaultReplyDelay;
    int power_ = -1;
    std::vector<uint8_t> format_;
};

}  // namespace machine::card::chips
