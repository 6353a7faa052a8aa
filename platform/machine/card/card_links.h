// The chips of one board behind the controller's link ports and GPIO lines, built from a chip-set
// description: the two-wire and serial converters, the AC'97 codecs, the MPU-401 port with the
// board controller, and what the GPIO lines drive.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/card/chips/ac97_link.h"
#include "machine/card/chips/board_controller.h"
#include "machine/card/chips/converter_chips.h"
#include "machine/card/chips/flash_rom.h"
#include "machine/card/chips/mpu401_port.h"
#include "machine/card/chips/serial_port.h"
#include "machine/card/chips/two_wire_bus.h"
#include "machine/card/links.h"
#include "machine/card/signal.h"
#include "machine/scheduler.h"

namespace machine::card {

struct TwoWireChipSpec {
    chips::ChipKind kind;
    uint8_t address;
};

struct SerialChipSpec {
    chips::ChipKind kind;
    uint8_t control;  // the control byte that selects it, bit 0 included
};

// A named group of GPIO lines that drive something on the board (a relay, the anti-pop switch).
struct GpioLineSpec {
    std::string name;
    uint16_t mask;
};

// What one board carries.
struct ChipSet {
    std::string variant;
    std::vector<TwoWireChipSpec> two_wire;
    std::vector<SerialChipSpec> serial;
    bool ac97_primary = true;
    bool ac97_secondary = true;
    std::vector<GpioLineSpec> gpio_outputs;
    // The microcontroller behind the MPU-401 UART.
    bool board_controller = false;
    // The programmable ROM on GPIO lines 5-7, and its size in bytes.
    bool flash_rom = false;
    size_t flash_size = 0x4000;
};

// The chips of a board variant ("1796Spi", "4398", "1796Hdmi", "HdmiIcp", "1796Hp",
// "GpioRelay", "1796x4362", "4245", "4396x4362", "5385"; anything else is the default board).
// straps are the levels of GPIO lines 4-5, which decide the DAC count on "1796Hdmi" and
// "1796Hp"; ac97_presence uses the 0xD0 bits (0x10 primary, 0x20 secondary).
ChipSet ChipSetForVariant(std::string_view variant, uint16_t straps = 0,
                          uint8_t ac97_presence = chips::kAc97PrimaryPresent | chips::kAc97SecondaryPresent);

class CardLinks : public LinkPorts, public GpioWiring, public RecordPath {
public:
    CardLinks(const ChipSet &set, ControllerEvents *events, Scheduler &scheduler = Scheduler::Current());
    ~CardLinks() override;
    CardLinks(const CardLinks &) = delete;
    CardLinks &operator=(const CardLinks &) = delete;

    // LinkPorts
    bool Handles(uint32_t offset) const override;
    uint32_t Read(uint32_t offset, int size) override;
    void Write(uint32_t offset, int size, uint32_t value) override;

    // GpioWiring
    void OnGpioOutputs(uint16_t data, uint16_t direction) override;
    uint16_t InputLevels(uint16_t current_inputs) override;

    // Power-on state of every chip and link (switches that tests set are kept).
    void Reset();

    const ChipSet &Set() const { return set_; }
    // The nth chip at a two-wire address or of a kind; nullptr when the board has none.
    chips::ConverterChip *TwoWireChip(uint8_t address, size_t nth = 0);
    chips::ConverterChip *SerialChip(uint8_t control);
    chips::ConverterChip *Chip(chips::ChipKind kind, size_t nth = 0);

    chips::TwoWireBus &TwoWire() { return two_wire_; }
    chips::SerialPort &Serial() { return serial_; }
    chips::Ac97Link &Ac97() { return ac97_; }
    // The controller shows this in register 0xD0 (bit 4 primary, bit 5 secondary).
    uint8_t Ac97PresenceBits() const { return ac97_.PresenceBits(); }

    chips::Mpu401Port &Mpu() { return mpu_; }
    chips::BoardController *Controller() { return controller_.get(); }
    chips::FlashRom *Flash() { return flash_.get(); }

    // GPIO: the last data and direction words the controller drove.
    uint16_t GpioData() const { return gpio_data_; }
    uint16_t GpioDirection() const { return gpio_direction_; }
    // True when every line of the named group is an output driven high. False for an unknown name.
    bool LineHigh(std::string_view name) const;
    // True when every line of the named group is an output.
    bool LineDriven(std::string_view name) const;
    // True when the data register holds every bit of the group high, driven or not.
    bool LineLatched(std::string_view name) const;
    // Drives input lines (a jack switch, a strap) to a level; the controller reads them while
    // they are inputs. A change latches the controller's GPIO-change status (0x0800).
    void SetInputLevel(uint16_t mask, bool high);
    // Stops driving them: they read as the controller's own input latch again.
    void ReleaseInput(uint16_t mask);

    static constexpr uint16_t kGpioChangeStatus = 0x0800;

    // What is played into an input jack (silence until set).
    void SetJack(InputJack jack, Signal signal);
    // RecordPath. What reaches the ADC depends on the board:
    // - The record codec (the primary AC'97) mixes its inputs at their volume registers (mute bit
    //   15; 1.5 dB steps with 0 dB at 8; the microphone mono, with its 20 dB boost bit 6). Bits
    //   0-1 of its register 0x72 at 2 record its link input instead: the front pair of what the
    //   multichannel engine plays, which the controller sends it over the AC'97 link (the
    //   converter's output while the converter plays), after a jitter margin of 20 ms. On a board
    //   with the record relay (GPIO line "ac97_record_path") the closed relay also puts the
    //   microphone jack on the ADC's input, past the codec's mixer.
    // - A board with a record front end (the HDMI board's two-wire front end at 0x34, the relay
    //   board's logic on serial select 0x11) takes its input from the front end's register 0x2A:
    //   HDMI board 0x01 microphone, 0x02 aux, 0x10 line in; relay board 0x01 line in, 0x02 and 0x06
    //   the microphone, 0x08 aux, 0x10 the record codec's output as above. Registers 0x1C and 0x1E
    //   are the left and right gains in 0.5 dB steps with 0 dB at 0xCF.
    // - The '4245' board's codec takes its ADC input from its register 9 (0x00 and 0x02 the
    //   microphone, 0x01 aux, 0x04 line in) at the gains of registers 7 and 8 (6-bit two's
    //   complement dB).
    // Other selections record silence. The microphone is mono on both channels.
    void AdcFrame(uint64_t n, uint32_t rate, int32_t out[2]) override;
    void LinkPlayed(const int32_t *frames, size_t count, uint32_t rate) override;

private:
    struct ChipSlot {
        std::unique_ptr<chips::ConverterChip> chip;
        bool two_wire;
        uint8_t where;  // address or control byte
    };
    const GpioLineSpec *FindLine(std::string_view name) const;
    void DriveFlashLines();
    // The record codec's mix, or its link input, into sum.
    void RecordCodecFrame(uint64_t n, uint32_t rate, double sum[2]);
    // A jack's frame into sum at the left and right gains (the microphone mono on both).
    void AddJack(InputJack jack, uint64_t n, uint32_t rate, double left_gain, double right_gain, double sum[2]);
    bool LinkInputSelected();
    void NextLinkFrame(uint32_t rate, int32_t out[2]);

    ChipSet set_;
    ControllerEvents *events_;
    Scheduler &scheduler_;
    std::vector<ChipSlot> chips_;
    chips::TwoWireBus two_wire_;
    chips::SerialPort serial_;
    chips::Ac97Link ac97_;
    chips::Mpu401Port mpu_;
    std::unique_ptr<chips::BoardController> controller_;
    std::unique_ptr<chips::FlashRom> flash_;
    uint16_t gpio_data_ = 0;
    Signal jacks_[kInputJackCount];
    uint16_t gpio_direction_ = 0;
    uint16_t driven_inputs_ = 0;
    uint16_t input_levels_ = 0;
    // The record path's chips, when the board has them.
    chips::ConverterChip *hdmi_front_end_ = nullptr;
    chips::ConverterChip *relay_front_end_ = nullptr;
    chips::ConverterChip *codec_4245_ = nullptr;
    // The record codec's link input: frames played and not yet recorded, and the reader's place
    // between two of them when the rates differ.
    std::deque<std::array<int32_t, 2>> link_frames_;
    uint32_t link_rate_ = 0;
    double link_phase_ = 0;
    bool link_primed_ = false;
};

}  // namespace machine::card
