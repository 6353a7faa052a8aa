#include "loop_cable.h"

#include <algorithm>

namespace machine::card {

void LoopCable::Played(Nanoseconds at, const int32_t frame[2]) {
    std::lock_guard<std::mutex> g(lock_);
    played_.push_back({at, {frame[0], frame[1]}});
    while (!played_.empty() && played_.front().first + kKept < at) played_.pop_front();
}

void LoopCable::SetReadTime(Nanoseconds at) {
    std::lock_guard<std::mutex> g(lock_);
    read_at_ = at;
}

void LoopCable::Frame(int32_t out[2]) const {
    std::lock_guard<std::mutex> g(lock_);
    auto after = std::upper_bound(played_.begin(), played_.end(), read_at_,
                                  [](Nanoseconds t, const auto &p) { return t < p.first; });
    if (after == played_.begin()) {
        out[0] = out[1] = 0;
        return;
    }
    --after;
    out[0] = after->second[0];
    out[1] = after->second[1];
}

}  // namespace machine::card
