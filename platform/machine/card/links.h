// How the controller model hands the serial links and the GPIO lines to the chip models behind them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace machine::card {

// Ports of the controller window served by link models: two-wire 0x90-0x93, serial 0x98-0x9C,
// MPU-401 0xA0-0xA1, AC'97 0xD3-0xDF. The controller asks Handles() first and keeps every other
// register itself.
class LinkPorts {
public:
    virtual ~LinkPorts() = default;
    virtual bool Handles(uint32_t offset) const = 0;
    virtual uint32_t Read(uint32_t offset, int size) = 0;
    virtual void Write(uint32_t offset, int size, uint32_t value) = 0;
};

// What is wired to the GPIO lines (relays, jacks, anti-pop, flash ROM programming lines).
class GpioWiring {
public:
    virtual ~GpioWiring() = default;
    // Called after every write to the GPIO data (0xA6) or direction (0xA8) register.
    virtual void OnGpioOutputs(uint16_t data, uint16_t direction) = 0;
    // Level the wiring drives on the lines that are inputs (direction bit 0); bits it does not
    // drive read as the controller's input latch.
    virtual uint16_t InputLevels(uint16_t current_inputs) { return current_inputs; }
};

// The card's analog inputs as the ADC behind the record engines hears them.
enum class InputJack : uint8_t { kMic, kLineIn, kCd, kVideo, kAux, kPhone };
constexpr unsigned kInputJackCount = 6;
// The analog outputs a cable can be plugged into: the line output carries the front pair of the
// eight-channel engine.
enum class OutputJack : uint8_t { kLineOut };

class RecordPath {
public:
    virtual ~RecordPath() = default;
    // The ADC's stereo frame n at rate: the jacks' signals through the board's record path,
    // full scale left-justified in 32 bits.
    virtual void AdcFrame(uint64_t n, uint32_t rate, int32_t out[2]) = 0;
    // The front pair of what the multichannel engine just played (count interleaved stereo frames
    // at rate, full scale left-justified), which the controller also sends the record codec over
    // the AC'97 link.
    virtual void LinkPlayed(const int32_t *frames, size_t count, uint32_t rate) {
        (void)frames, (void)count, (void)rate;
    }
};

// Events a link model raises in the controller (status bits of 0x46, such as 0x1000 MPU receive).
class ControllerEvents {
public:
    virtual ~ControllerEvents() = default;
    virtual void LatchStatus(uint16_t bits) = 0;
};

}  // namespace machine::card
