// The records of the ASIO stream requests to the kernel driver and of the rings it maps into the
// host, laid out as the kernel driver reads and writes them.
#pragma once
#include <windows.h>

#include <cstdint>

#pragma pack(push, 1)
struct AsioStreamHeader {
    int32_t streamId;  // -1 before the stream is opened
    uint32_t command;  // 1 query, 2 close, 3 format, 4 ring buffer, 5 run state
    uint32_t op;       // 1 get, 2 set or release, 3 test
    uint32_t length;   // payload bytes behind the header
};
static_assert(sizeof(AsioStreamHeader) == 16, "AsioStreamHeader layout");

struct AsioStreamCaps {
    int32_t direction;  // 0 playback, 1 recording
    int32_t digital;
    uint32_t highestRate;
    uint32_t lowestRate;
    uint16_t channels;
    uint16_t formatChannels;
    uint16_t highestBits;
    uint16_t lowestBits;
};
static_assert(sizeof(AsioStreamCaps) == 24, "AsioStreamCaps layout");

struct AsioRingInfo {
    uint32_t mappedLength;  // ring data size + 8
    uint32_t reserved;
    uint64_t address;  // the ring in this process
};
static_assert(sizeof(AsioRingInfo) == 16, "AsioRingInfo layout");

struct AsioRing {
    uint32_t dataSize;
    uint32_t hwPosition;  // byte offset the hardware has reached
    uint8_t data[1];
};

struct DriverEventSlot {
    uint64_t event;
    uint32_t registered;
    uint32_t zero;
    uint32_t kind;   // 8 started, 9 stopped, 10 buffer update
    uint32_t group;  // always 1
};
#pragma pack(pop)

enum {
    kAsioCmdQuery = 1,
    kAsioCmdClose = 2,
    kAsioCmdFormat = 3,
    kAsioCmdRing = 4,
    kAsioCmdRunState = 5,
};
enum { kAsioOpGet = 1, kAsioOpSet = 2, kAsioOpTest = 3 };
enum { kAsioRun = 2, kAsioStop = 1 };
const DWORD kAsioMaxPayload = 240;
const DWORD kIoCtrlBufSize = 256;
