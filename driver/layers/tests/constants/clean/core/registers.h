#pragma once
const unsigned char kRegRate = 0x14;
namespace ac3 {
constexpr unsigned kBurstBytes = 6144;
}
enum NodeId : unsigned long {
    kNodeRecordSel = 23,
};
