// The boards built around the controller: PCI identity and what the controller's inputs read on
// each (revision, output configuration, AC'97 presence, GPIO straps and jack wiring).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace machine::card {

constexpr uint16_t kControllerVendorId = 0x6A4B;  // the controller maker's PCI vendor id
constexpr uint16_t kControllerDeviceId = 0x4980;
constexpr uint16_t kBoardMakerVendorId = 0x7F21;  // subsystem vendor of the board maker's boards

// Where a board's jack detection is wired.
enum class JackLine : uint8_t {
    kNone,
    kInputsBit0,  // 0xA4 bit 0
    kGpioBit4,    // 0xA6 bit 4 (jack state)
    kGpioBit5,    // 0xA6 bit 5 (jack sense)
};

struct BoardDescription {
    const char *name;     // how tests and the machine choose it
    const char *variant;  // the driver's board variant, for reading the table
    uint16_t subsystem_vendor;
    uint16_t subsystem_device;
    uint8_t revision;        // 0xE6 and the PCI revision
    uint8_t output_config;   // 0xE4
    uint8_t ac97_presence;   // 0xD0 bits 4-5
    uint16_t gpio_inputs;    // levels the board drives on the 0xA6 lines (straps) at power-on
    uint8_t inputs;          // 0xA4 levels at power-on
    JackLine jack;           // the line a plugged jack pulls high
};

// Every board, the board maker's twelve first, then the other vendors' and a board no table knows.
const std::vector<BoardDescription> &Boards();
// nullptr when no board has that name.
const BoardDescription *FindBoard(std::string_view name);
// The board the machine carries unless told otherwise.
const BoardDescription &DefaultBoard();

}  // namespace machine::card
