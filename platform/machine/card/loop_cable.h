// A cable from one of the card's output jacks into one of its input jacks: what the playback
// engine behind the output played, by the machine's time, is what the input hears at the time the
// record engine takes its frame. The path adds no delay of its own; what a round trip takes is the
// engines' and the driver's buffering.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "machine/scheduler.h"

namespace machine::card {

class LoopCable {
public:
    // A played stereo frame (32-bit left-justified), in time order.
    void Played(Nanoseconds at, const int32_t frame[2]);
    // The time of the frame the input takes next.
    void SetReadTime(Nanoseconds at);
    // The frame playing at the read time: the last one played at or before it; silence before any.
    void Frame(int32_t out[2]) const;

private:
    // What the engine played this long ago is no longer heard.
    static constexpr Nanoseconds kKept = 2 * kSecond;
    mutable std::mutex lock_;
    std::deque<std::pair<Nanoseconds, std::array<int32_t, 2>>> played_;
    Nanoseconds read_at_ = 0;
};

}  // namespace machine::card
