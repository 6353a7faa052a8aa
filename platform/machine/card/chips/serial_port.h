// The controller's serial port (ports 0x98-0x9C): shifts 16- or 24-bit frames out to the chip
// whose select code the control byte carries, and reads busy while a frame is on the wire.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "machine/card/chips/converter_chips.h"
#include "machine/scheduler.h"

namespace machine::card::chips {

constexpr uint32_t kSerialControl = 0x98;  // W: control byte, bit 0 starts a frame; R: bit 0 busy
constexpr uint32_t kSerialData = 0x99;     // RW: frame bytes, 0x99 least significant
constexpr uint32_t kSerialLast = 0x9C;     // RW: high byte of a dword write, not shifted out
constexpr uint8_t kSerialStart = 0x01;     // control bit: start a frame / status bit: busy
constexpr uint8_t kSerialWideMask = 0x0E;  // control bits 1-3: any set selects a 24-bit frame

class SerialPort {
public:
    explicit SerialPort(Scheduler &scheduler) : scheduler_(scheduler) {}

    // The chip selected by this control byte (bit 0 included, as the driver writes it).
    void Attach(uint8_t control, ConverterChip *chip);

    bool Handles(uint32_t offset) const { return offset >= kSerialControl && offset <= kSerialLast; }
    uint32_t Read(uint32_t offset, int size);
    void Write(uint32_t offset, int size, uint32_t value);
    void Reset();

    // Shift time per bit; a frame keeps the port busy for bits x this. 0 makes frames instant.
    void SetBitTime(Nanoseconds t) { bit_time_ = t; }
    Nanoseconds BitTime() const { return bit_time_; }
    // Keeps the busy bit set and refuses every frame (a hung shifter).
    void SetStuckBusy(bool stuck) { stuck_ = stuck; }
    bool Busy() const;

    struct Frame {
        uint8_t control;
        uint32_t data;
        int bits;
        bool answered;
        Nanoseconds when;
    };
    // Frames shifted out (the last kLogDepth), and control writes refused while busy.
    const std::deque<Frame> &Frames() const { return log_; }
    uint64_t RefusedFrames() const { return refused_; }
    static constexpr size_t kLogDepth = 4096;
    static constexpr Nanoseconds kDefaultBitTime = 250;

private:
    void Start(uint8_t control);

    struct Attachment {
        uint8_t control;
        ConverterChip *chip;
    };
    Scheduler &scheduler_;
    std::vector<Attachment> chips_;
    uint8_t regs_[5] = {};
    Nanoseconds bit_time_ = kDefaultBitTime;
    Nanoseconds busy_until_ = 0;
    bool stuck_ = false;
    uint64_t refused_ = 0;
    std::deque<Frame> log_;
};

}  // namespace machine::card::chips
