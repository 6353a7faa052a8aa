#include "card.h"

#include <cstdio>

#include "machine/bus.h"
#include "registers.h"

namespace machine::card {

namespace {

// Configuration-space layout (type 0 header).
constexpr uint8_t kCfgVendor = 0x00;
constexpr uint8_t kCfgDevice = 0x02;
constexpr uint8_t kCfgCommand = 0x04;  // RW word
constexpr uint8_t kCfgStatus = 0x06;
constexpr uint8_t kCfgRevision = 0x08;
constexpr uint8_t kCfgClass = 0x09;          // programming interface, subclass, class
constexpr uint8_t kCfgCacheLine = 0x0C;      // RW byte
constexpr uint8_t kCfgLatencyTimer = 0x0D;   // RW byte
constexpr uint8_t kCfgBar0 = 0x10;
constexpr uint8_t kCfgSubsystemVendor = 0x2C;
constexpr uint8_t kCfgSubsystem = 0x2E;
constexpr uint8_t kCfgInterruptLine = 0x3C;  // RW byte
constexpr uint8_t kCfgInterruptPin = 0x3D;

constexpr uint16_t kCommandIo = 0x0001;
constexpr uint16_t kCommandBusMaster = 0x0004;
constexpr uint16_t kStatusMediumTiming = 0x0200;
constexpr uint32_t kClassMultimediaAudio = 0x040100;

bool Writable(uint32_t offset) {
    return offset == kCfgCommand || offset == kCfgCommand + 1u || offset == kCfgCacheLine ||
           offset == kCfgLatencyTimer || offset == kCfgInterruptLine;
}

}  // namespace

Card::Card(const BoardDescription &board, CardPlacement placement)
    : board_(board), placement_(placement), controller_(board, Scheduler::Current(), placement.vector),
      links_(ChipSetForVariant(board.variant, board.gpio_inputs, board.ac97_presence), &controller_) {
    controller_.AttachLinks(&links_);
    controller_.AttachGpioWiring(&links_);
    controller_.AttachRecordPath(&links_);
    auto put16 = [this](uint8_t at, uint16_t v) {
        config_[at] = uint8_t(v);
        config_[at + 1] = uint8_t(v >> 8);
    };
    put16(kCfgVendor, kControllerVendorId);
    put16(kCfgDevice, kControllerDeviceId);
    put16(kCfgCommand, kCommandIo | kCommandBusMaster);
    put16(kCfgStatus, kStatusMediumTiming);
    config_[kCfgRevision] = board.revision;
    config_[kCfgClass] = uint8_t(kClassMultimediaAudio);
    config_[kCfgClass + 1] = uint8_t(kClassMultimediaAudio >> 8);
    config_[kCfgClass + 2] = uint8_t(kClassMultimediaAudio >> 16);
    const uint32_t bar = placement.io_base | 1u;  // I/O space indicator
    for (int k = 0; k < 4; ++k) config_[kCfgBar0 + k] = uint8_t(bar >> (8 * k));
    put16(kCfgSubsystemVendor, board.subsystem_vendor);
    put16(kCfgSubsystem, board.subsystem_device);
    config_[kCfgInterruptLine] = uint8_t(placement.vector);
    config_[kCfgInterruptPin] = 1;

    PciBus::Current().Attach(this);
    IoSpace::Current().Map(placement.io_base, reg::kWindowLength, &controller_);
}

Card::~Card() {
    IoSpace::Current().Unmap(&controller_);
    controller_.AttachLinks(nullptr);
    controller_.AttachGpioWiring(nullptr);
    controller_.AttachRecordPath(nullptr);
    PciBus::Current().Detach(this);
}

uint32_t Card::ConfigRead(uint32_t offset, int size) {
    std::lock_guard<std::mutex> g(config_lock_);
    uint32_t v = 0;
    for (int k = 0; k < size; ++k) v |= uint32_t(offset + k < 256 ? config_[offset + k] : 0xFF) << (8 * k);
    return v;
}

void Card::ConfigWrite(uint32_t offset, int size, uint32_t value) {
    std::lock_guard<std::mutex> g(config_lock_);
    for (int k = 0; k < size; ++k) {
        const uint32_t at = offset + uint32_t(k);
        if (at < 256 && Writable(at)) config_[at] = uint8_t(value >> (8 * k));
    }
}

std::vector<std::string> Card::HardwareIds() {
    char base[64], subsys[96];
    std::snprintf(base, sizeof base, "PCI\\VEN_%04X&DEV_%04X", kControllerVendorId, kControllerDeviceId);
    std::snprintf(subsys, sizeof subsys, "%s&SUBSYS_%04X%04X", base, board_.subsystem_device, board_.subsystem_vendor);
    char rev[8];
    std::snprintf(rev, sizeof rev, "&REV_%02X", board_.revision);
    return {std::string(subsys) + rev, subsys, std::string(base) + rev, base,
            std::string(base) + "&CC_040100", std::string(base) + "&CC_0401"};
}

std::string Card::InstanceId() {
    // The last field is the device number in bits 3-7 and the function in bits 0-2.
    char id[96];
    std::snprintf(id, sizeof id, "%s\\4&2E5A1B3C&0&%04X", HardwareIds().front().c_str(),
                  unsigned(placement_.slot) << 3);
    return id;
}

void Card::SetJack(InputJack jack, Signal signal) {
    // Attaching again brings the engines up to now first.
    controller_.AttachRecordPath(&links_);
    links_.SetJack(jack, std::move(signal));
}

void Card::PlugLoopCable(OutputJack, InputJack to) {
    UnplugLoopCable();
    auto cable = std::make_shared<LoopCable>();
    controller_.ConnectLoopCable(cable);
    SetJack(to, Signal::Loop(cable));
    looped_ = true;
    loop_input_ = to;
}

void Card::UnplugLoopCable() {
    if (!looped_) return;
    controller_.ConnectLoopCable(nullptr);
    SetJack(loop_input_, Signal::Silence());
    looped_ = false;
}

}  // namespace machine::card
