// The controller's MPU-401 port (ports 0xA0-0xA1): a UART with a receive FIFO. Whatever the board
// wires behind it (the board controller) gets the data bytes sent in UART mode and answers
// through Receive().
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "machine/card/links.h"
#include "machine/scheduler.h"

namespace machine::card::chips {

constexpr uint32_t kMpuData = 0xA0;           // R: next received byte; W: byte to send
constexpr uint32_t kMpuStatusCommand = 0xA1;  // R: status; W: command
constexpr uint8_t kMpuCannotAccept = 0x40;    // status: a byte written now would be lost
constexpr uint8_t kMpuNoByte = 0x80;          // status: the receive FIFO is empty
constexpr uint8_t kMpuCmdReset = 0xFF;
constexpr uint8_t kMpuCmdUartMode = 0x3F;
constexpr uint8_t kMpuAck = 0xFE;
constexpr uint16_t kMpuReceiveStatus = 0x1000;  // controller status bit latched per received byte

class UartDevice {
public:
    virtual ~UartDevice() = default;
    virtual void OnUartByte(uint8_t byte) = 0;
    virtual void OnUartReset() {}
};

class Mpu401Port {
public:
    Mpu401Port(Scheduler &scheduler, ControllerEvents *events);
    ~Mpu401Port();
    Mpu401Port(const Mpu401Port &) = delete;
    Mpu401Port &operator=(const Mpu401Port &) = delete;

    void Connect(UartDevice *device) { device_ = device; }

    bool Handles(uint32_t offset) const { return offset == kMpuData || offset == kMpuStatusCommand; }
    uint32_t Read(uint32_t offset, int size);
    void Write(uint32_t offset, int size, uint32_t value);
    // Out of UART mode, FIFO and pending bytes dropped; switches and timing kept.
    void Reset();

    // Bytes from the board side: the first arrives after delay, the rest one byte time apart,
    // each latching the receive status in the controller.
    void Receive(const std::vector<uint8_t> &bytes, Nanoseconds delay);

    bool UartMode() const { return uart_mode_; }
    // Keeps "cannot accept" set: every byte and command written is lost.
    void SetStuckBusy(bool stuck) { stuck_ = stuck; }
    // Time one byte takes on the wire (both directions). MIDI rate by default.
    void SetByteTime(Nanoseconds t) { byte_time_ = t; }
    Nanoseconds ByteTime() const { return byte_time_; }
    // Delay from a command to its acknowledgement byte.
    void SetAckDelay(Nanoseconds t) { ack_delay_ = t; }
    size_t FifoCount();
    // Data bytes sent while in UART mode (the last kLogDepth), and bytes lost.
    const std::deque<uint8_t> &Sent() const { return sent_; }
    uint64_t LostWrites() const { return lost_writes_; }
    uint64_t Overruns() const { return overruns_; }

    static constexpr size_t kFifoDepth = 64;
    static constexpr size_t kLogDepth = 4096;
    static constexpr Nanoseconds kDefaultByteTime = 320 * kMicrosecond;  // 10 bits at 31250 baud
    static constexpr Nanoseconds kDefaultAckDelay = 20 * kMicrosecond;

private:
    struct Arrival {
        Nanoseconds when;
        uint8_t byte;
    };
    void Settle();  // moves every byte whose time has come into the FIFO
    void Arm();     // schedules the interrupt for the next arrival
    void OnArrival();
    bool CannotAccept() const;

    // Arrivals run on the scheduler's thread while the driver may be polling the port; the
    // controller is told of them outside this lock.
    std::recursive_mutex lock_;
    Scheduler &scheduler_;
    ControllerEvents *events_;
    UartDevice *device_ = nullptr;
    bool uart_mode_ = false;
    bool stuck_ = false;
    Nanoseconds byte_time_ = kDefaultByteTime;
    Nanoseconds ack_delay_ = kDefaultAckDelay;
    Nanoseconds tx_busy_until_ = 0;
    Nanoseconds last_arrival_ = 0;
    bool any_arrival_ = false;
    uint64_t arrived_ = 0;    // bytes that have come in
    uint64_t announced_ = 0;  // of those, the ones whose receive status was latched
    std::deque<Arrival> arriving_;
    std::deque<uint8_t> fifo_;
    uint8_t data_latch_ = 0xFF;
    Scheduler::EventId armed_ = 0;
    Nanoseconds armed_for_ = 0;
    std::deque<uint8_t> sent_;
    uint64_t lost_writes_ = 0;
    uint64_t overruns_ = 0;
};

}  // namespace machine::card::chips
