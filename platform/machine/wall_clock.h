// The wall-clock time at which the machine's virtual clock reads 0: 2024-01-01 00:00:00 UTC in
// 100 ns units since 1601. One machine has one clock, so the kernel's system time and the
// programs' agree.
#pragma once
#include <cstdint>

namespace machine {

constexpr uint64_t kSystemTimeAtBoot = 133485408000000000ull;

}  // namespace machine
