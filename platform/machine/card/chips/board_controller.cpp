#include "machine/card/chips/board_controller.h"

#include <string>

namespace machine::card::chips {

BoardController::BoardController(Scheduler &scheduler, Mpu401Port &port) : scheduler_(scheduler), port_(port) {
    port_.Connect(this);
    std::vector<uint8_t> version(kFirmwareVersion, kFirmwareVersion + std::char_traits<char>::length(kFirmwareVersion));
    version.push_back('O');
    version.push_back('K');
    replies_[kOpVersion] = version;
}

void BoardController::Log(Command command) {
    if (commands_.size() == kLogDepth) commands_.pop_front();
    commands_.push_back(std::move(command));
}

void BoardController::RawByte(uint8_t byte) {
    if (raw_open_ && !commands_.empty() && !commands_.back().framed) {
        commands_.back().bytes.push_back(byte);
        commands_.back().when = scheduler_.Now();
    } else {
        Log({false, {byte}, scheduler_.Now()});
        raw_open_ = true;
    }
}

void BoardController::Abandon() {
    // The header and whatever followed it were not a frame after all.
    ++bad_frames_;
    state_ = State::kIdle;
    frame_.clear();
}

void BoardController::OnUartReset() {
    if (state_ != State::kIdle) Abandon();
    raw_open_ = false;
}

void BoardController::OnUartByte(uint8_t byte) {
    const Nanoseconds now = scheduler_.Now();
    const bool gap = !received_.empty() && now - last_byte_ > kIdleGap;
    last_byte_ = now;
    if (received_.size() == kLogDepth) received_.pop_front();
    received_.push_back(byte);
    if (gap) {
        raw_open_ = false;
        if (state_ != State::kIdle) Abandon();  // a frame that stalls lost a byte
    }

    switch (state_) {
    case State::kIdle:
        if (byte == kFrameHeader1) {
            state_ = State::kHeader;
            sum_ = byte;
        } else {
            RawByte(byte);
        }
        return;
    case State::kHeader:
        if (byte == kFrameHeader2) {
            state_ = State::kOpcode;
            sum_ += byte;
            raw_open_ = false;
        } else {
            // 0xFB without its second header byte is raw data.
            state_ = State::kIdle;
            RawByte(kFrameHeader1);
            if (byte == kFrameHeader1) {
                state_ = State::kHeader;
                sum_ = byte;
            } else {
                RawByte(byte);
            }
        }
        return;
    case State::kOpcode:
        frame_.assign(1, byte);
        sum_ += byte;
        state_ = State::kCount;
        return;
    case State::kCount:
        frame_.push_back(byte);
        sum_ += byte;
        state_ = byte ? State::kData : State::kChecksum;
        return;
    case State::kData:
        frame_.push_back(byte);
        sum_ += byte;
        if (frame_.size() == size_t(frame_[1]) + 2) state_ = State::kChecksum;
        return;
    case State::kChecksum:
        if (byte != sum_) {
            Abandon();
            return;
        }
        FrameDone();
        return;
    }
}

void BoardController::FrameDone() {
    state_ = State::kIdle;
    const uint8_t opcode = frame_[0];
    if (opcode == kOpPower && frame_.size() == 3) power_ = frame_[2] ? 1 : 0;
    if (opcode == kOpFormat && frame_.size() == 7) format_.assign(frame_.begin() + 2, frame_.end());
    Log({true, frame_, scheduler_.Now()});
    frame_.clear();

    static const std::vector<uint8_t> kOk = {'O', 'K'};
    auto it = replies_.find(opcode);
    const std::vector<uint8_t> &reply = it == replies_.end() ? kOk : it->second;
    if (!reply.empty()) port_.Receive(reply, reply_delay_);
}

}  // namespace machine::card::chips
