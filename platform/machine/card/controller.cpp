#include "controller.h"

#include <vector>

#include "registers.h"

namespace machine::card {

namespace {

constexpr size_t Index(Engine e) { return size_t(e); }

unsigned ContainerBytes(unsigned width_code) { return width_code >= reg::kWidthCode32 ? 4 : 2; }

uint32_t RateOf(uint8_t format_byte) { return reg::kRateByIndex[format_byte & reg::kFormatRateMask]; }

}  // namespace

const std::vector<Controller::Register> &Controller::Registers() {
    static const std::vector<Register> table = [] {
        std::vector<Register> t;
        for (const DmaBlock &b : kDmaBlocks) {
            const uint32_t count_mask = b.count_bytes == 4 ? 0xFFFFFFFFu : 0xFFFFu;
            t.push_back({"dma address", b.address, 4, 0, 0xFFFFFFFFu, 0, &Controller::ReadEngineAddress,
                         &Controller::WriteEngineAddress});
            t.push_back({"dma size", b.size, b.count_bytes, 0, count_mask, 0, nullptr, &Controller::WriteEngineCount});
            t.push_back(
                {"dma period", b.period, b.count_bytes, 0, count_mask, 0, nullptr, &Controller::WriteEngineCount});
        }
        const std::vector<Register> rest = {
            {"dma start", reg::kDmaStart, 1, 0, reg::kEngineAll, 0, nullptr, &Controller::WriteDmaStart},
            {"channel pairs", reg::kMultiChannelPairs, 1, 0, 0xFF, 0, nullptr, nullptr},
            {"irq mask", reg::kIrqMask, 2, 0, 0xFFFF, 0, nullptr, &Controller::WriteIrqMask},
            {"irq status", reg::kIrqStatus, 2, 0, 0, 0, nullptr, nullptr},
            {"record width", reg::kRecordWidth, 1, 0, 0x3F, 0, nullptr, nullptr},
            {"playback width", reg::kPlaybackWidth, 1, 0, 0x0F, 0, nullptr, nullptr},
            {"board control", reg::kBoardControl, 1, 0, 0xFF, 0, nullptr, nullptr},
            {"dac format", reg::kDacFormat, 1, 0x02, 0xFF, 0, nullptr, nullptr},
            {"record1 format", reg::kRecord1Format, 1, 0x02, 0xFF, 0, nullptr, nullptr},
            {"record2 format", reg::kRecord2Format, 1, 0x02, 0xFF, 0, nullptr, nullptr},
            {"spdif out", reg::kSpdifOutControl, 1, 0, 0xFF, 0, nullptr, nullptr},
            {"spdif in status", reg::kSpdifInStatus, 1, 0, 0x6F, reg::kSpdifInChanged, &Controller::ReadSpdifInStatus,
             nullptr},
            {"spdif in select", reg::kSpdifInSelect, 1, 0, 0xFF, 0, nullptr, nullptr},
            {"spdif out rate", reg::kSpdifOutRate, 1, 0x02, 0xFF, 0, nullptr, nullptr},
            {"spdif non-audio 1", reg::kSpdifNonAudio1, 1, 0, 0xFF, 0, nullptr, nullptr},
            {"spdif fs code", reg::kSpdifChannelStatusFs, 1, 0x20, 0xFF, 0, nullptr, nullptr},
            {"spdif non-audio 2", reg::kSpdifNonAudio2, 1, 0, 0xFF, 0, nullptr, nullptr},
            {"spdif in rate", reg::kSpdifInRate, 1, 0, 0, 0, &Controller::ReadSpdifInRate, nullptr},
            {"spdif in rate code", reg::kSpdifInRateCode, 1, 0, 0, 0, &Controller::ReadSpdifInRateCode, nullptr},
            {"channel pair control", reg::kChannelPairControl, 1, 0x01, 0xFF, 0, nullptr, nullptr},
            {"gpio inputs", reg::kGpioInputs, 1, 0, 0, 0, &Controller::ReadInputs, nullptr},
            {"gpio inputs irq", reg::kGpioInputsIrqEnable, 1, 0, 0xFF, 0, nullptr, nullptr},
            {"gpio data", reg::kGpioData, 2, 0, 0xFFFF, 0, &Controller::ReadGpioData, &Controller::WriteGpio},
            {"gpio direction", reg::kGpioDirection, 2, 0, 0xFFFF, 0, nullptr, &Controller::WriteGpio},
            {"gpio irq mask", reg::kGpioIrqMask, 2, 0, 0xFFFF, 0, nullptr, nullptr},
            {"output control", reg::kOutputControl, 1, 0, 0xFF, 0, nullptr, nullptr},
            {"multichannel routing", reg::kMultiRouting, 1, 0xE4, 0xFF, 0, nullptr, nullptr},
            {"record control", reg::kRecordControl, 1, 0, 0xFF, 0, nullptr, nullptr},
            {"monitor control", reg::kMonitorControl, 1, 0, 0xFF, 0, nullptr, nullptr},
            {"ac97 presence", reg::kAc97Presence, 1, 0, 0xCF, 0, &Controller::ReadAc97Presence, nullptr},
            {"dma reset", reg::kDmaReset, 1, 0, reg::kEngineAll, 0, nullptr, &Controller::WriteDmaReset},
            {"output config", reg::kOutputConfig, 1, 0, 0, 0, &Controller::ReadOutputConfig, nullptr},
            {"chip revision", reg::kChipRevision, 1, 0, 0, 0, &Controller::ReadRevision, nullptr},
        };
        t.insert(t.end(), rest.begin(), rest.end());
        return t;
    }();
    return table;
}

Controller::Controller(const BoardDescription &board, Scheduler &scheduler, uint32_t vector)
    : board_(board),
      scheduler_(scheduler),
      vector_(vector),
      engines_{DmaEngine(Engine::kRecord1), DmaEngine(Engine::kRecord2), DmaEngine(Engine::kRecord3),
               DmaEngine(Engine::kSpdifPlay), DmaEngine(Engine::kMultiPlay), DmaEngine(Engine::kFrontPlay)} {
    register_at_.fill(-1);
    const auto &table = Registers();
    for (size_t i = 0; i < table.size(); ++i)
        for (unsigned k = 0; k < table[i].size; ++k) register_at_[table[i].offset + k] = int16_t(i);
    gpio_inputs_ = board_.gpio_inputs;
    inputs_ = board_.inputs;
    Reset();
}

Controller::~Controller() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (auto &id : events_)
        if (id) scheduler_.Cancel(id);
    if (line_) InterruptController::Current().SetLine(vector_, false);
}

void Controller::Reset() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (size_t i = 0; i < kEngineCount; ++i) {
        if (events_[i]) scheduler_.Cancel(events_[i]);
        events_[i] = 0;
        engines_[i].Reset();
        source_frames_[i] = 0;
    }
    regs_.fill(0);
    for (const Register &r : Registers()) Store(r, r.reset);
    UpdateIrq();
}

void Controller::AttachLinks(LinkPorts *links) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    links_ = links;
}

void Controller::AttachRecordPath(RecordPath *path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    record_path_ = path;
}

void Controller::AttachGpioWiring(GpioWiring *wiring) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    wiring_ = wiring;
}

// ---- the register window ----

uint32_t Controller::Stored(const Register &r) const {
    uint32_t v = 0;
    for (unsigned k = 0; k < r.size; ++k) v |= uint32_t(regs_[r.offset + k]) << (8 * k);
    return v;
}

void Controller::Store(const Register &r, uint32_t value) {
    for (unsigned k = 0; k < r.size; ++k) regs_[r.offset + k] = uint8_t(value >> (8 * k));
}

uint32_t Controller::Reg(uint8_t offset, int size) const {
    uint32_t v = 0;
    for (int k = 0; k < size && offset + k < 256; ++k) v |= uint32_t(regs_[offset + k]) << (8 * k);
    return v;
}

uint32_t Controller::PortRead(uint32_t offset, int size) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    if (links_ && links_->Handles(offset)) return links_->Read(offset, size);
    const auto &table = Registers();
    uint32_t result = 0;
    for (int i = 0; i < size;) {
        const uint32_t o = offset + uint32_t(i);
        if (o >= reg::kWindowLength) {
            result |= 0xFFu << (8 * i);
            ++i;
            continue;
        }
        if (register_at_[o] < 0) {
            result |= uint32_t(regs_[o]) << (8 * i);
            ++i;
            continue;
        }
        const Register &r = table[size_t(register_at_[o])];
        const uint32_t stored = Stored(r);
        const uint32_t v = r.on_read ? (this->*r.on_read)(r, stored) : stored;
        for (unsigned k = o - r.offset; k < r.size && i < size; ++k, ++i) result |= ((v >> (8 * k)) & 0xFF) << (8 * i);
    }
    return result;
}

void Controller::PortWrite(uint32_t offset, int size, uint32_t value) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    TraceEvent(TraceKind::kWrite, offset, uint32_t(size), value);
    if (links_ && links_->Handles(offset)) {
        links_->Write(offset, size, value);
        return;
    }
    const auto &table = Registers();
    for (int i = 0; i < size;) {
        const uint32_t o = offset + uint32_t(i);
        const uint8_t byte = uint8_t(value >> (8 * i));
        if (o >= reg::kWindowLength) break;
        if (register_at_[o] < 0) {
            regs_[o] = byte;
            ++i;
            continue;
        }
        const Register &r = table[size_t(register_at_[o])];
        uint32_t v = 0, enables = 0;
        for (unsigned k = o - r.offset; k < r.size && i < size; ++k, ++i) {
            v |= uint32_t(uint8_t(value >> (8 * i))) << (8 * k);
            enables |= 0xFFu << (8 * k);
        }
        WriteMasked(r, v, enables);
    }
    RescheduleAll();
}

void Controller::WriteMasked(const Register &r, uint32_t value, uint32_t enables) {
    const uint32_t old = Stored(r);
    const uint32_t writable = r.write_mask & enables;
    const uint32_t cleared = r.w1c_mask & enables & value;
    Store(r, ((old & ~writable) | (value & writable)) & ~cleared);
    if (r.on_write) (this->*r.on_write)(r, old, value & enables);
}

// ---- register hooks ----

namespace {
// The engine whose block holds the register at offset.
Engine EngineAt(uint8_t offset) {
    for (size_t i = 0; i < kEngineCount; ++i) {
        const DmaBlock &b = kDmaBlocks[i];
        if (offset == b.address || offset == b.size || offset == b.period) return Engine(i);
    }
    return Engine::kRecord1;
}
}  // namespace

uint32_t Controller::ReadEngineAddress(const Register &r, uint32_t) {
    return engines_[Index(EngineAt(r.offset))].CurrentAddress();
}

void Controller::WriteEngineAddress(const Register &r, uint32_t, uint32_t) {
    engines_[Index(EngineAt(r.offset))].SetBase(Stored(r));
}

void Controller::WriteEngineCount(const Register &r, uint32_t, uint32_t) {
    DmaEngine &e = engines_[Index(EngineAt(r.offset))];
    const DmaBlock &b = kDmaBlocks[Index(EngineAt(r.offset))];
    if (r.offset == b.size)
        e.SetSizeRegister(Stored(r));
    else
        e.SetPeriodRegister(Stored(r));
}

void Controller::WriteDmaStart(const Register &r, uint32_t old, uint32_t) {
    const uint32_t now = Stored(r);
    for (size_t i = 0; i < kEngineCount; ++i) {
        const uint8_t bit = kDmaBlocks[i].bit;
        if ((now & bit) && !(old & bit)) {
            engines_[i].Start(scheduler_.Now());
            TraceEvent(TraceKind::kEngineStart, uint32_t(i));
        } else if (!(now & bit) && (old & bit)) {
            engines_[i].Stop();
            TraceEvent(TraceKind::kEngineStop, uint32_t(i));
        }
    }
}

void Controller::WriteDmaReset(const Register &, uint32_t, uint32_t written) {
    for (size_t i = 0; i < kEngineCount; ++i) {
        if (written & kDmaBlocks[i].bit) {
            engines_[i].ResetPosition();
            TraceEvent(TraceKind::kEngineReset, uint32_t(i));
        }
    }
}

void Controller::WriteIrqMask(const Register &, uint32_t, uint32_t) {
    const uint16_t mask = uint16_t(Reg(reg::kIrqMask, 2));
    const uint16_t status = uint16_t(Reg(reg::kIrqStatus, 2));
    regs_[reg::kIrqStatus] = uint8_t(status & mask);
    regs_[reg::kIrqStatus + 1] = uint8_t((status & mask) >> 8);
    UpdateIrq();
}

uint32_t Controller::ReadSpdifInStatus(const Register &, uint32_t stored) {
    return (stored & ~uint32_t(reg::kSpdifInPresent)) | (SelectedSpdifInput().present ? reg::kSpdifInPresent : 0);
}

namespace {
// How the receiver reports a rate: 0x78 (valid bit 0, code in bits 6-7) up to 96 kHz, the 0x7B
// code above.
uint8_t RateRegister(const Controller::SpdifInput &in) {
    if (!in.present) return 0;
    switch (in.rate) {
        case 96000: return 0x01;
        case 44100: return 0x41;
        case 48000: return 0x81;
        default: return 0x00;
    }
}

uint8_t RateCodeRegister(const Controller::SpdifInput &in) {
    if (!in.present) return 0x02;
    switch (in.rate) {
        case 44100: return 0x00;
        case 88200: return 0x08;
        case 96000: return 0x05;
        case 176400: return 0x0F;
        case 192000: return 0x0E;
        default: return 0x02;
    }
}
}  // namespace

uint32_t Controller::ReadSpdifInRate(const Register &, uint32_t) { return RateRegister(SelectedSpdifInput()); }

uint32_t Controller::ReadSpdifInRateCode(const Register &, uint32_t) { return RateCodeRegister(SelectedSpdifInput()); }

uint32_t Controller::ReadInputs(const Register &, uint32_t) { return inputs_; }

uint32_t Controller::ReadGpioData(const Register &, uint32_t stored) {
    const uint16_t direction = uint16_t(Reg(reg::kGpioDirection, 2));
    return (stored & direction) | (InputLevels() & ~direction & 0xFFFFu);
}

void Controller::WriteGpio(const Register &, uint32_t, uint32_t) {
    if (wiring_) wiring_->OnGpioOutputs(uint16_t(Reg(reg::kGpioData, 2)), uint16_t(Reg(reg::kGpioDirection, 2)));
}

uint32_t Controller::ReadAc97Presence(const Register &, uint32_t stored) {
    return (stored & ~uint32_t(reg::kAc97PrimaryPresent | reg::kAc97SecondaryPresent)) | board_.ac97_presence;
}

uint32_t Controller::ReadOutputConfig(const Register &, uint32_t) { return board_.output_config; }

uint32_t Controller::ReadRevision(const Register &, uint32_t) { return board_.revision; }

// ---- interrupts ----

void Controller::UpdateIrq() {
    const uint16_t pending = uint16_t(Reg(reg::kIrqStatus, 2) & Reg(reg::kIrqMask, 2));
    const bool raise = pending != 0;
    if (raise == line_) return;
    line_ = raise;
    TraceEvent(TraceKind::kIrqLine, raise, Reg(reg::kIrqStatus, 2), Reg(reg::kIrqMask, 2));
    InterruptController::Current().SetLine(vector_, raise);
}

void Controller::Latch(uint16_t bits) {
    const uint16_t status = uint16_t(Reg(reg::kIrqStatus, 2) | (bits & Reg(reg::kIrqMask, 2)));
    regs_[reg::kIrqStatus] = uint8_t(status);
    regs_[reg::kIrqStatus + 1] = uint8_t(status >> 8);
    UpdateIrq();
}

void Controller::LatchStatus(uint16_t bits) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    Latch(bits);
}

bool Controller::LineRaised() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return line_;
}

// ---- GPIO and S/PDIF input ----

uint16_t Controller::InputLevels() const { return wiring_ ? wiring_->InputLevels(gpio_inputs_) : gpio_inputs_; }

void Controller::SetGpioInputs(uint16_t levels) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    const uint16_t changed = gpio_inputs_ ^ levels;
    gpio_inputs_ = levels;
    const uint16_t inputs = uint16_t(~Reg(reg::kGpioDirection, 2));
    if (changed & inputs & Reg(reg::kGpioIrqMask, 2)) Latch(reg::kIrqGpio);
}

uint16_t Controller::GpioInputs() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return gpio_inputs_;
}

void Controller::SetInputs(uint8_t levels) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    const uint8_t changed = inputs_ ^ levels;
    inputs_ = levels;
    if (changed & regs_[reg::kGpioInputsIrqEnable]) Latch(reg::kIrqGpio);
}

void Controller::SetJack(bool plugged) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    switch (board_.jack) {
        case JackLine::kNone: return;
        case JackLine::kInputsBit0: SetInputs(uint8_t(plugged ? inputs_ | 0x01 : inputs_ & ~0x01)); return;
        case JackLine::kGpioBit4: SetGpioInputs(uint16_t(plugged ? gpio_inputs_ | 0x10 : gpio_inputs_ & ~0x10)); return;
        case JackLine::kGpioBit5: SetGpioInputs(uint16_t(plugged ? gpio_inputs_ | 0x20 : gpio_inputs_ & ~0x20)); return;
    }
}

const Controller::SpdifInput &Controller::SelectedSpdifInput() const {
    return spdif_in_[regs_[reg::kSpdifInSelect] & 1];
}

void Controller::SetSpdifInput(unsigned index, SpdifInput input) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (index > 1) return;
    SyncEngines();
    const SpdifInput before = spdif_in_[index];
    spdif_in_[index] = input;
    const bool selected = (regs_[reg::kSpdifInSelect] & 1) == index;
    const bool changed = before.present != input.present || (input.present && before.rate != input.rate);
    if (selected && changed) {
        regs_[reg::kSpdifInStatus] |= reg::kSpdifInChanged;
        Latch(reg::kIrqSpdifIn);
    }
    // The receiver's clock may have changed under the third record engine.
    Reschedule(Engine::kRecord3);
}

void Controller::SetSpdifSignal(unsigned index, Signal signal) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (index > 1) return;
    SyncEngines();
    spdif_signal_[index] = std::move(signal);
}

// ---- DMA ----

EngineFormat Controller::FormatOf(Engine engine) const {
    const uint8_t rec_width = regs_[reg::kRecordWidth];
    const uint8_t play_width = regs_[reg::kPlaybackWidth];
    switch (engine) {
        case Engine::kRecord1:
            return {RateOf(regs_[reg::kRecord1Format]), 2, ContainerBytes(rec_width & 3)};
        case Engine::kRecord2:
            return {RateOf(regs_[reg::kRecord2Format]), 2, ContainerBytes((rec_width >> 2) & 3)};
        case Engine::kRecord3: {
            // The third record engine has no format byte of its own: the S/PDIF receiver clocks it
            // once locked to a signal, the first engine's clock otherwise.
            const SpdifInput &in = SelectedSpdifInput();
            const uint32_t rate = in.present ? in.rate : RateOf(regs_[reg::kRecord1Format]);
            return {rate, 2, ContainerBytes((rec_width >> 4) & 3)};
        }
        case Engine::kSpdifPlay:
            return {RateOf(regs_[reg::kSpdifOutRate]), 2, ContainerBytes(play_width & 3)};
        case Engine::kMultiPlay:
            return {RateOf(regs_[reg::kDacFormat]),
                    ((regs_[reg::kMultiChannelPairs] & reg::kMultiChannelPairsMask) + 1u) * 2,
                    ContainerBytes((play_width >> 2) & 3)};
        case Engine::kFrontPlay:
            return {48000, 2, 2};  // the front-panel AC'97 codec's fixed rate
    }
    return {48000, 2, 2};
}

void Controller::SyncEngines() {
    const Nanoseconds now = scheduler_.Now();
    sync_now_ = now;
    // Through a loop cable the record engines hear what the playback engines played up to now.
    static constexpr size_t kIndexOrder[kEngineCount] = {0, 1, 2, 3, 4, 5};
    static constexpr size_t kPlaybackFirst[kEngineCount] = {3, 4, 5, 0, 1, 2};
    for (size_t i : loop_ ? kPlaybackFirst : kIndexOrder) {
        DmaEngine &e = engines_[i];
        if (!e.Running()) continue;
        const DmaError before = e.Error();
        const unsigned ends = e.Advance(now, FormatOf(Engine(i)), *this);
        if (e.Error() != before)
            TraceEvent(TraceKind::kEngineError, uint32_t(i), e.Base(), uint32_t(e.Length()));
        if (ends) {
            TraceEvent(TraceKind::kPeriod, uint32_t(i), e.CurrentAddress());
            Latch(kDmaBlocks[i].bit);
        }
    }
}

void Controller::Reschedule(Engine engine) {
    const size_t i = Index(engine);
    const Nanoseconds when = engines_[i].NextPeriodEnd(FormatOf(engine));
    if (events_[i]) scheduler_.Cancel(events_[i]);
    events_[i] = 0;
    if (when == UINT64_MAX) return;
    events_[i] = scheduler_.At(when, [this, engine] { OnPeriodEvent(engine); });
}

void Controller::RescheduleAll() {
    for (size_t i = 0; i < kEngineCount; ++i) Reschedule(Engine(i));
}

void Controller::OnPeriodEvent(Engine engine) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    events_[Index(engine)] = 0;
    SyncEngines();
    Reschedule(engine);
}

DmaError Controller::EngineError(Engine engine) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    return engines_[Index(engine)].Error();
}

void Controller::SetRecordSource(Engine engine, Signal signal) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    sources_[Index(engine)] = std::move(signal);
    source_frames_[Index(engine)] = 0;
    source_set_[Index(engine)] = true;
}

void Controller::OnRecord(Engine engine, uint8_t *bytes, size_t length, const EngineFormat &format) {
    const size_t i = Index(engine);
    const unsigned frame_bytes = format.FrameBytes();
    const size_t frames = length / frame_bytes;
    for (size_t off = 0; off + frame_bytes <= length; off += frame_bytes) {
        int32_t frame[2];
        const uint64_t n = source_frames_[i]++;
        const bool adc = engine == Engine::kRecord1 || engine == Engine::kRecord2;
        if (loop_ && adc) loop_->SetReadTime(FrameTime(off / frame_bytes, frames, format.rate));
        if (!source_set_[i] && adc && record_path_ != nullptr) {
            record_path_->AdcFrame(n, format.rate, frame);
        } else if (!source_set_[i] && engine == Engine::kRecord3) {
            const unsigned selected = regs_[reg::kSpdifInSelect] & 1;
            if (spdif_in_[selected].present)
                spdif_signal_[selected].Frame(n, format.rate, frame);
            else
                frame[0] = frame[1] = 0;
        } else {
            sources_[i].Frame(n, format.rate, frame);
        }
        for (unsigned c = 0; c < format.channels; ++c) {
            const uint32_t v = uint32_t(frame[c & 1]) >> (format.container_bytes == 2 ? 16 : 0);
            for (unsigned b = 0; b < format.container_bytes; ++b)
                bytes[off + c * format.container_bytes + b] = uint8_t(v >> (8 * b));
        }
    }
}

void Controller::OnPlayed(Engine engine, const uint8_t *bytes, size_t length, const EngineFormat &format) {
    if (loop_ && engine == Engine::kMultiPlay) FeedLoop(bytes, length, format);
    if (engine == Engine::kMultiPlay && record_path_ != nullptr) SendFrontPair(bytes, length, format);
    if (!capture_enabled_) return;
    const size_t i = Index(engine);
    if (engine == Engine::kSpdifPlay) {
        if (!(regs_[reg::kOutputControl] & 0x20)) AppendSpdif(bytes, length, format.rate);
        return;
    }
    PcmCapture &cap = captures_[i];
    const unsigned bits = format.container_bytes * 8;
    if (cap.rate != format.rate || cap.channels != format.channels || cap.container_bits != bits) {
        cap = PcmCapture{format.rate, format.channels, bits, {}};
    }
    const unsigned frame_bytes = format.FrameBytes();
    for (size_t off = 0; off + frame_bytes <= length; off += frame_bytes) {
        for (unsigned c = 0; c < format.channels; ++c) {
            uint32_t v = 0;
            for (unsigned b = 0; b < format.container_bytes; ++b)
                v |= uint32_t(bytes[off + c * format.container_bytes + b]) << (8 * b);
            cap.samples.push_back(int32_t(v << (32 - bits)));
        }
    }
    if (engine == Engine::kMultiPlay) {
        // The DACs take the same samples, a pair silent while its bit of 0xC0 bits 0-3 is set.
        if (analog_out_.rate != cap.rate || analog_out_.channels != cap.channels || analog_out_.container_bits != bits)
            analog_out_ = PcmCapture{cap.rate, cap.channels, bits, {}};
        const uint8_t muted = regs_[reg::kOutputControl] & reg::kOutputCompressed;
        for (size_t s = cap.samples.size() - length / frame_bytes * format.channels; s < cap.samples.size(); ++s) {
            const unsigned pair = unsigned(s % format.channels) / 2;
            analog_out_.samples.push_back(muted & (1u << pair) ? 0 : cap.samples[s]);
        }
    }
    if (engine == Engine::kMultiPlay && (regs_[reg::kOutputControl] & 0x20)) {
        // The front pair goes out on S/PDIF as well.
        std::vector<uint8_t> pair;
        const unsigned pair_bytes = 2 * format.container_bytes;
        pair.reserve(length / frame_bytes * pair_bytes);
        for (size_t off = 0; off + frame_bytes <= length; off += frame_bytes)
            pair.insert(pair.end(), bytes + off, bytes + off + pair_bytes);
        AppendSpdif(pair.data(), pair.size(), format.rate);
    }
}

Nanoseconds Controller::FrameTime(size_t k, size_t frames, uint32_t rate) const {
    const Nanoseconds back = Nanoseconds(frames - 1 - k) * kSecond / rate;
    return sync_now_ > back ? sync_now_ - back : 0;
}

void Controller::FeedLoop(const uint8_t *bytes, size_t length, const EngineFormat &format) {
    const unsigned frame_bytes = format.FrameBytes();
    const unsigned shift = 32 - format.container_bytes * 8;
    const size_t frames = length / frame_bytes;
    for (size_t k = 0; k < frames; ++k) {
        int32_t pair[2];
        for (unsigned c = 0; c < 2; ++c) {
            uint32_t v = 0;
            const unsigned channel = c < format.channels ? c : 0;
            for (unsigned b = 0; b < format.container_bytes; ++b)
                v |= uint32_t(bytes[k * frame_bytes + channel * format.container_bytes + b]) << (8 * b);
            pair[c] = int32_t(v << shift);
        }
        loop_->Played(FrameTime(k, frames, format.rate), pair);
    }
}

void Controller::ConnectLoopCable(std::shared_ptr<LoopCable> cable) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    loop_ = std::move(cable);
}

void Controller::SendFrontPair(const uint8_t *bytes, size_t length, const EngineFormat &format) {
    const unsigned frame_bytes = format.FrameBytes();
    const unsigned bits = format.container_bytes * 8;
    std::vector<int32_t> pair;
    pair.reserve(length / frame_bytes * 2);
    for (size_t off = 0; off + frame_bytes <= length; off += frame_bytes) {
        for (unsigned c = 0; c < 2; ++c) {
            uint32_t v = 0;
            if (c < format.channels) {
                for (unsigned b = 0; b < format.container_bytes; ++b)
                    v |= uint32_t(bytes[off + c * format.container_bytes + b]) << (8 * b);
            }
            pair.push_back(int32_t(v << (32 - bits)));
        }
    }
    record_path_->LinkPlayed(pair.data(), pair.size() / 2, format.rate);
}

void Controller::AppendSpdif(const uint8_t *bytes, size_t length, uint32_t rate) {
    const bool non_audio = (regs_[reg::kSpdifNonAudio1] & reg::kSpdifNonAudio1Bit) ||
                           (regs_[reg::kSpdifNonAudio2] & reg::kSpdifNonAudio2Bit) ||
                           (regs_[reg::kOutputControl] & reg::kOutputCompressed) == reg::kOutputCompressed;
    auto &segs = spdif_out_.segments;
    if (segs.empty() || segs.back().rate != rate || segs.back().non_audio != non_audio)
        segs.push_back({spdif_out_.bytes.size(), rate, non_audio});
    spdif_out_.bytes.insert(spdif_out_.bytes.end(), bytes, bytes + length);
}

PcmCapture Controller::Capture(Engine engine) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    return captures_[Index(engine)];
}

PcmCapture Controller::AnalogOutput() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    return analog_out_;
}

SpdifCapture Controller::SpdifOutput() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    return spdif_out_;
}

void Controller::ClearCaptures() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    for (auto &c : captures_) c = PcmCapture{};
    analog_out_ = PcmCapture{};
    spdif_out_ = SpdifCapture{};
}

void Controller::SetCaptureEnabled(bool enabled) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    SyncEngines();
    capture_enabled_ = enabled;
}

void Controller::TraceEvent(TraceKind kind, uint32_t a, uint32_t b, uint32_t c) {
    trace_.Push({scheduler_.Now(), kind, a, b, c});
}

}  // namespace machine::card
