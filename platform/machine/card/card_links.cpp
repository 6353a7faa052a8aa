#include "machine/card/card_links.h"

#include <algorithm>
#include <cmath>

namespace machine::card {

using chips::ChipKind;

namespace {

// Serial select codes of the four output DAC positions (0x81 OR 0x00, 0x10, 0x20, 0x40).
constexpr uint8_t kDacSelect[4] = {0x81, 0x91, 0xA1, 0xC1};
// The relay board's front end: its logic on this serial select.
constexpr uint8_t kRelayFrontEndSelect = 0x11;

void AddSerialDacs(ChipSet &set, ChipKind kind, int count) {
    for (int j = 0; j < count; ++j) set.serial.push_back({kind, kDacSelect[j]});
}

void AddTwoWire1796(ChipSet &set, int count) {
    for (int j = 0; j < count; ++j) set.two_wire.push_back({ChipKind::kDac1796, uint8_t(0x98 + 2 * j)});
}

}  // namespace

ChipSet ChipSetForVariant(std::string_view variant, uint16_t straps, uint8_t ac97_presence) {
    ChipSet set;
    set.variant = std::string(variant);
    set.ac97_primary = (ac97_presence & chips::kAc97PrimaryPresent) != 0;
    set.ac97_secondary = (ac97_presence & chips::kAc97SecondaryPresent) != 0;
    const uint16_t strap_bits = straps & 0x30;
    const GpioLineSpec ac97_record{"ac97_record_path", 0x0100};

    if (variant == "1796Spi") {
        AddSerialDacs(set, ChipKind::kDac1796, 4);
        set.gpio_outputs = {{"anti_pop", 0x0100}, {"record_path", 0x0080}};
    } else if (variant == "1796Hdmi") {
        if (strap_bits == 0x20) {
            AddTwoWire1796(set, 1);
            set.two_wire.push_back({ChipKind::kDac4362, 0x30});
        } else {
            AddTwoWire1796(set, strap_bits ? 1 : 4);
        }
        set.gpio_outputs = {{"anti_pop", 0x0001}, {"hdmi_mode", 0x0001}, ac97_record};
        set.board_controller = true;
    } else if (variant == "1796x4362") {
        AddTwoWire1796(set, 1);
        set.two_wire.push_back({ChipKind::kDac4362, 0x30});
        set.two_wire.push_back({ChipKind::kClockPll, 0x9C});
        set.gpio_outputs = {{"anti_pop", 0x0031}, {"relay_7", 0x0080}, {"relay_1", 0x0002}, ac97_record};
    } else if (variant == "4398") {
        set.two_wire.push_back({ChipKind::kDac4398, 0x9E});
        set.two_wire.push_back({ChipKind::kDac4362, 0x30});
        set.gpio_outputs = {{"anti_pop", 0x0001}, ac97_record};
    } else if (variant == "1796Hp") {
        AddTwoWire1796(set, strap_bits ? 1 : 4);
        set.two_wire.push_back({ChipKind::kClockPll, 0x9C});
        set.gpio_outputs = {{"anti_pop", 0x0001}, {"relay_7", 0x0080}, {"relay_1", 0x0002}, ac97_record};
    } else if (variant == "4245") {
        // One chip holds both converters; the driver's DAC and ADC objects both address it.
        set.serial.push_back({ChipKind::kCodec4245, 0x8F});
        set.gpio_outputs = {{"anti_pop", 0x0100}, {"headphone_relay", 0x0080}, {"record_path", 0x0060}};
    } else if (variant == "4396x4362") {
        set.serial.push_back({ChipKind::kDac4396, 0x81});
        set.serial.push_back({ChipKind::kDac4362, 0x9F});
        set.gpio_outputs = {{"anti_pop", 0x0003}, {"front_jack", 0x0002}};
    } else if (variant == "5385") {
        AddSerialDacs(set, ChipKind::kDac4396, 4);
        set.gpio_outputs = {{"front_jack", 0x0002}};
    } else if (variant == "HdmiIcp") {
        AddSerialDacs(set, ChipKind::kDac4396, 1);
        set.serial.push_back({ChipKind::kAdc8785, 0x31});
        set.two_wire.push_back({ChipKind::kHdmiFrontEnd, 0x34});
        set.gpio_outputs = {{"anti_pop", 0x0002},  {"headphone", 0x0001}, {"icp_mode", chips::kIcpModeLine},
                            {"icp_clk", chips::kIcpClock}, {"icp_dat", chips::kIcpData}};
        set.board_controller = true;
        set.flash_rom = true;
    } else if (variant == "GpioRelay") {
        AddSerialDacs(set, ChipKind::kDac4396, 2);
        set.serial.push_back({ChipKind::kAdc8785, 0x31});
        // The relay board's logic takes 16-bit words on select 0x11; one format word goes out
        // on select 0x01, a second device of the same kind.
        set.serial.push_back({ChipKind::kRelayBoardLogic, 0x11});
        set.serial.push_back({ChipKind::kRelayBoardLogic, 0x01});
        set.gpio_outputs = {{"anti_pop", 0x0180}, {"jack_relay", 0x0080}, {"record_relay", 0x0040}};
    } else {
        AddSerialDacs(set, ChipKind::kDac4396, 4);
        set.serial.push_back({ChipKind::kAdc8785, 0x31});
        set.gpio_outputs = {{"anti_pop", 0x0100}, {"front_jack", 0x0002}};
    }
    return set;
}

CardLinks::CardLinks(const ChipSet &set, ControllerEvents *events, Scheduler &scheduler)
    : set_(set),
      events_(events),
      scheduler_(scheduler),
      serial_(scheduler),
      ac97_(scheduler),
      mpu_(scheduler, events) {
    for (const TwoWireChipSpec &chipSpec : set_.two_wire) {
        chips_.push_back({std::make_unique<chips::ConverterChip>(chipSpec.kind, scheduler_), true, chipSpec.address});
        two_wire_.Attach(chipSpec.address, chips_.back().chip.get());
    }
    for (const SerialChipSpec &chipSpec : set_.serial) {
        chips_.push_back({std::make_unique<chips::ConverterChip>(chipSpec.kind, scheduler_), false, chipSpec.control});
        serial_.Attach(chipSpec.control, chips_.back().chip.get());
    }
    ac97_.SetCodecPresent(0, set_.ac97_primary);
    ac97_.SetCodecPresent(1, set_.ac97_secondary);
    if (set_.board_controller) controller_ = std::make_unique<chips::BoardController>(scheduler_, mpu_);
    if (set_.flash_rom) flash_ = std::make_unique<chips::FlashRom>(scheduler_, set_.flash_size);
    hdmi_front_end_ = Chip(ChipKind::kHdmiFrontEnd);
    chips::ConverterChip *relay = SerialChip(kRelayFrontEndSelect);
    if (relay != nullptr && relay->Kind() == ChipKind::kRelayBoardLogic) relay_front_end_ = relay;
    codec_4245_ = Chip(ChipKind::kCodec4245);
}

CardLinks::~CardLinks() = default;

bool CardLinks::Handles(uint32_t offset) const {
    return two_wire_.Handles(offset) || serial_.Handles(offset) || ac97_.Handles(offset) || mpu_.Handles(offset);
}

uint32_t CardLinks::Read(uint32_t offset, int size) {
    if (two_wire_.Handles(offset)) return two_wire_.Read(offset, size);
    if (serial_.Handles(offset)) return serial_.Read(offset, size);
    if (ac97_.Handles(offset)) return ac97_.Read(offset, size);
    if (mpu_.Handles(offset)) return mpu_.Read(offset, size);
    return 0;
}

void CardLinks::Write(uint32_t offset, int size, uint32_t value) {
    if (two_wire_.Handles(offset)) two_wire_.Write(offset, size, value);
    else if (serial_.Handles(offset)) serial_.Write(offset, size, value);
    else if (ac97_.Handles(offset)) ac97_.Write(offset, size, value);
    else if (mpu_.Handles(offset)) mpu_.Write(offset, size, value);
}

void CardLinks::OnGpioOutputs(uint16_t data, uint16_t direction) {
    gpio_data_ = data;
    gpio_direction_ = direction;
    DriveFlashLines();
}

void CardLinks::DriveFlashLines() {
    if (!flash_) return;
    // The mode line follows the data latch: the programming sequence raises it by the data bit
    // alone. CLK idles high through its pull-up; DAT is the controller's while it drives it, else
    // the ROM's, else pulled up.
    const bool mode = gpio_data_ & chips::kIcpModeLine;
    const bool clk = (gpio_direction_ & chips::kIcpClock) ? (gpio_data_ & chips::kIcpClock) != 0 : true;
    bool dat = true;
    if (gpio_direction_ & chips::kIcpData) dat = gpio_data_ & chips::kIcpData;
    else if (flash_->DrivesData()) dat = flash_->DataOut();
    flash_->OnLines(mode, clk, dat);
}

uint16_t CardLinks::InputLevels(uint16_t current_inputs) {
    uint16_t levels = (current_inputs & ~driven_inputs_) | (input_levels_ & driven_inputs_);
    if (flash_ && flash_->DrivesData() && !(gpio_direction_ & chips::kIcpData))
        levels = (levels & ~chips::kIcpData) | (flash_->DataOut() ? chips::kIcpData : 0);
    // The mode line follows the data latch (above), so it reads back as the latch holds it and a
    // masked write of another line keeps it.
    if (flash_) levels = (levels & ~chips::kIcpModeLine) | (gpio_data_ & chips::kIcpModeLine);
    return levels;
}

void CardLinks::SetInputLevel(uint16_t mask, bool high) {
    const bool was_driven = (driven_inputs_ & mask) == mask;
    const uint16_t before = input_levels_ & mask;
    driven_inputs_ |= mask;
    input_levels_ = high ? (input_levels_ | mask) : (input_levels_ & ~mask);
    if ((!was_driven || (input_levels_ & mask) != before) && events_) events_->LatchStatus(kGpioChangeStatus);
}

void CardLinks::ReleaseInput(uint16_t mask) { driven_inputs_ &= ~mask; }

void CardLinks::Reset() {
    for (ChipSlot &slot : chips_) slot.chip->Reset();
    two_wire_.Reset();
    serial_.Reset();
    ac97_.Reset();
    mpu_.Reset();
    gpio_data_ = 0;
    gpio_direction_ = 0;
    link_frames_.clear();
    link_rate_ = 0;
    link_phase_ = 0;
    link_primed_ = false;
    DriveFlashLines();
}

chips::ConverterChip *CardLinks::TwoWireChip(uint8_t address, size_t nth) {
    for (ChipSlot &slot : chips_)
        if (slot.two_wire && slot.where == address && nth-- == 0) return slot.chip.get();
    return nullptr;
}

chips::ConverterChip *CardLinks::SerialChip(uint8_t control) {
    for (ChipSlot &slot : chips_)
        if (!slot.two_wire && slot.where == control) return slot.chip.get();
    return nullptr;
}

chips::ConverterChip *CardLinks::Chip(ChipKind kind, size_t nth) {
    for (ChipSlot &slot : chips_)
        if (slot.chip->Kind() == kind && nth-- == 0) return slot.chip.get();
    return nullptr;
}

const GpioLineSpec *CardLinks::FindLine(std::string_view name) const {
    for (const GpioLineSpec &line : set_.gpio_outputs)
        if (line.name == name) return &line;
    return nullptr;
}

bool CardLinks::LineDriven(std::string_view name) const {
    const GpioLineSpec *line = FindLine(name);
    return line && (gpio_direction_ & line->mask) == line->mask;
}

bool CardLinks::LineLatched(std::string_view name) const {
    const GpioLineSpec *line = FindLine(name);
    return line && (gpio_data_ & line->mask) == line->mask;
}

bool CardLinks::LineHigh(std::string_view name) const {
    const GpioLineSpec *line = FindLine(name);
    return line && LineDriven(name) && (gpio_data_ & line->mask) == line->mask;
}

void CardLinks::SetJack(InputJack jack, Signal signal) { jacks_[unsigned(jack)] = std::move(signal); }

namespace {

// The record codec's input of each jack: its volume register and whether it is mono.
struct Ac97Input {
    InputJack jack;
    uint8_t reg;
    bool mono;
};
constexpr Ac97Input kAc97Inputs[] = {
    {InputJack::kPhone, 0x0C, true}, {InputJack::kMic, 0x0E, true}, {InputJack::kLineIn, 0x10, false},
    {InputJack::kCd, 0x12, false},   {InputJack::kVideo, 0x14, false}, {InputJack::kAux, 0x16, false},
};
constexpr uint8_t kAc97RecordInput = 0x72;  // bits 0-1
constexpr uint16_t kAc97RecordInputLink = 2;

// The record front ends of the HDMI and relay boards.
constexpr uint8_t kFrontEndLink = 0x2A;
constexpr uint8_t kFrontEndGainLeft = 0x1C;
constexpr uint8_t kFrontEndGainRight = 0x1E;
constexpr int kFrontEndUnityGain = 0xCF;
// The '4245' codec's ADC.
constexpr uint8_t kCodec4245Input = 9;
constexpr uint8_t kCodec4245GainLeft = 7;
constexpr uint8_t kCodec4245GainRight = 8;

// The link input waits for this much before it records, so that the playback engine's next data
// is there before the record engine needs it, and drops what is older than the limit.
constexpr double kLinkMarginSeconds = 0.020;
constexpr double kLinkLimitSeconds = 0.200;

double Ac97Gain(unsigned field) { return std::pow(10.0, (8.0 - double(field & 0x1F)) * 1.5 / 20.0); }
double DbGain(double db) { return std::pow(10.0, db / 20.0); }
double FrontEndGain(uint16_t code) { return DbGain((int(code & 0xFF) - kFrontEndUnityGain) * 0.5); }
double Codec4245Gain(uint16_t code) {
    const int field = code & 0x3F;
    return DbGain(field & 0x20 ? field - 0x40 : field);
}

}  // namespace

void CardLinks::AddJack(InputJack jack, uint64_t n, uint32_t rate, double left_gain, double right_gain,
                        double sum[2]) {
    int32_t frame[2];
    jacks_[unsigned(jack)].Frame(n, rate, frame);
    const bool mono = jack == InputJack::kMic || jack == InputJack::kPhone;
    sum[0] += frame[0] * left_gain;
    sum[1] += frame[mono ? 0 : 1] * right_gain;
}

bool CardLinks::LinkInputSelected() {
    return set_.ac97_primary && (ac97_.Codec(0).Reg(kAc97RecordInput) & 0x3) == kAc97RecordInputLink;
}

void CardLinks::LinkPlayed(const int32_t *frames, size_t count, uint32_t rate) {
    if (!LinkInputSelected() || rate == 0) {
        link_frames_.clear();
        link_primed_ = false;
        link_phase_ = 0;
        return;
    }
    if (rate != link_rate_) {
        link_frames_.clear();
        link_primed_ = false;
        link_phase_ = 0;
        link_rate_ = rate;
    }
    for (size_t i = 0; i < count; ++i) link_frames_.push_back({frames[2 * i], frames[2 * i + 1]});
    const size_t limit = size_t(kLinkLimitSeconds * rate);
    if (link_frames_.size() > limit) {
        // Nobody records: keep the newest, a margin's worth.
        const size_t keep = size_t(kLinkMarginSeconds * rate);
        link_frames_.erase(link_frames_.begin(), link_frames_.end() - std::ptrdiff_t(keep));
    }
}

// The link input's frame at the record engine's rate: the nearest earlier frame played.
void CardLinks::NextLinkFrame(uint32_t rate, int32_t out[2]) {
    out[0] = out[1] = 0;
    if (!link_primed_ && link_frames_.size() < size_t(kLinkMarginSeconds * link_rate_)) return;
    if (link_frames_.empty()) {
        link_primed_ = false;
        return;
    }
    link_primed_ = true;
    out[0] = link_frames_.front()[0];
    out[1] = link_frames_.front()[1];
    link_phase_ += double(link_rate_) / double(rate);
    while (link_phase_ >= 1.0 && !link_frames_.empty()) {
        link_frames_.pop_front();
        link_phase_ -= 1.0;
    }
}

void CardLinks::RecordCodecFrame(uint64_t n, uint32_t rate, double sum[2]) {
    if (!set_.ac97_primary) return;
    if (LinkInputSelected()) {
        int32_t frame[2];
        NextLinkFrame(rate, frame);
        sum[0] += frame[0];
        sum[1] += frame[1];
        return;
    }
    const chips::Ac97Codec &codec = ac97_.Codec(0);
    for (const Ac97Input &input : kAc97Inputs) {
        const uint16_t volume = codec.Reg(input.reg);
        if (volume & 0x8000) continue;
        if (input.mono) {
            double gain = Ac97Gain(volume);
            if (input.jack == InputJack::kMic && (volume & 0x0040)) gain *= 10.0;
            AddJack(input.jack, n, rate, gain, gain, sum);
        } else {
            AddJack(input.jack, n, rate, Ac97Gain(volume >> 8), Ac97Gain(volume), sum);
        }
    }
}

void CardLinks::AdcFrame(uint64_t n, uint32_t rate, int32_t out[2]) {
    double sum[2] = {0, 0};
    if (hdmi_front_end_ != nullptr || relay_front_end_ != nullptr) {
        const chips::ConverterChip &front = hdmi_front_end_ != nullptr ? *hdmi_front_end_ : *relay_front_end_;
        const double left = FrontEndGain(front.Reg(kFrontEndGainLeft));
        const double right = FrontEndGain(front.Reg(kFrontEndGainRight));
        const uint16_t link = front.Reg(kFrontEndLink);
        if (hdmi_front_end_ != nullptr) {
            if (link == 0x01) AddJack(InputJack::kMic, n, rate, left, right, sum);
            else if (link == 0x02) AddJack(InputJack::kAux, n, rate, left, right, sum);
            else if (link == 0x10) AddJack(InputJack::kLineIn, n, rate, left, right, sum);
        } else if (link == 0x01) {
            AddJack(InputJack::kLineIn, n, rate, left, right, sum);
        } else if (link == 0x02 || link == 0x06) {
            AddJack(InputJack::kMic, n, rate, left, right, sum);
        } else if (link == 0x08) {
            AddJack(InputJack::kAux, n, rate, left, right, sum);
        } else if (link == 0x10) {
            double codec[2] = {0, 0};
            RecordCodecFrame(n, rate, codec);
            sum[0] += codec[0] * left;
            sum[1] += codec[1] * right;
        }
    } else if (codec_4245_ != nullptr) {
        const double left = Codec4245Gain(codec_4245_->Reg(kCodec4245GainLeft));
        const double right = Codec4245Gain(codec_4245_->Reg(kCodec4245GainRight));
        const uint16_t input = codec_4245_->Reg(kCodec4245Input);
        if (input == 0x00 || input == 0x02) AddJack(InputJack::kMic, n, rate, left, right, sum);
        else if (input == 0x01) AddJack(InputJack::kAux, n, rate, left, right, sum);
        else if (input == 0x04) AddJack(InputJack::kLineIn, n, rate, left, right, sum);
    } else {
        RecordCodecFrame(n, rate, sum);
        if (LineHigh("ac97_record_path")) AddJack(InputJack::kMic, n, rate, 1.0, 1.0, sum);
    }
    for (int c = 0; c < 2; ++c)
        out[c] = int32_t(std::clamp(std::round(sum[c]), -2147483648.0, 2147483647.0));
}

}  // namespace machine::card
