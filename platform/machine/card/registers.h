// The controller's 256-byte I/O window: register offsets and bit masks.
//
// Access kinds: RO read-only (writes ignored), RW read-write, W1C write 1 to clear. Offsets not
// named here are plain read-write bytes; the link ports (two-wire, serial, MPU-401, AC'97) go to
// the link models when one is attached (card/links.h).
#pragma once
#include <cstdint>

namespace machine::card::reg {

constexpr uint32_t kWindowLength = 0x100;

// DMA engine blocks. Record 1-3 and S/PDIF playback sit at n x kDmaBlockStride: dword address,
// word size, word period. The eight-channel block has dword size and period; the front-panel
// block has its own base. Size and period count dwords less one (see dma_engine.h).
constexpr uint8_t kDmaBlockStride = 0x08;
constexpr uint8_t kBlockAddress = 0x00;  // RW dword: base on write, current address on read
constexpr uint8_t kBlockSize = 0x04;     // RW word (dword on the eight-channel block)
constexpr uint8_t kBlockPeriod = 0x06;   // RW word
constexpr uint8_t kRecord1Base = 0x00;
constexpr uint8_t kRecord2Base = 0x08;
constexpr uint8_t kRecord3Base = 0x10;
constexpr uint8_t kSpdifPlayBase = 0x18;
constexpr uint8_t kMultiPlayBase = 0x20;
constexpr uint8_t kMultiPlaySize = 0x24;    // RW dword
constexpr uint8_t kMultiPlayPeriod = 0x28;  // RW dword
constexpr uint8_t kFrontPlayBase = 0x30;

// Engine bits: start (0x40), reset (0xE1), interrupt status (0x46) and mask (0x44).
constexpr uint8_t kEngineRecord1 = 0x01;
constexpr uint8_t kEngineRecord2 = 0x02;
constexpr uint8_t kEngineRecord3 = 0x04;
constexpr uint8_t kEngineSpdifPlay = 0x08;
constexpr uint8_t kEngineMultiPlay = 0x10;
constexpr uint8_t kEngineFrontPlay = 0x20;
constexpr uint8_t kEngineAll = 0x3F;

constexpr uint8_t kDmaStart = 0x40;          // RW byte, engine bits
constexpr uint8_t kMultiChannelPairs = 0x43;  // RW byte, bits 0-1: channel pairs less one
constexpr uint8_t kMultiChannelPairsMask = 0x03;

constexpr uint8_t kIrqMask = 0x44;    // RW word; clearing a bit drops that source's latched event
constexpr uint8_t kIrqStatus = 0x46;  // RO word; latched events of unmasked sources
constexpr uint16_t kIrqSpdifIn = 0x0100;
constexpr uint16_t kIrqGpio = 0x0800;
constexpr uint16_t kIrqMpu = 0x1000;

constexpr uint8_t kRecordWidth = 0x4A;    // RW byte: 2 bits per record engine (bits 0-1, 2-3, 4-5)
constexpr uint8_t kPlaybackWidth = 0x4B;  // RW byte: bits 0-1 S/PDIF, bits 2-3 eight-channel
constexpr uint8_t kWidthCode16 = 0;       // 16-bit samples
constexpr uint8_t kWidthCode32 = 2;       // 24- and 32-bit samples in 32-bit containers

constexpr uint8_t kBoardControl = 0x50;  // RW byte

// Serial audio formats of the DAC output and the record inputs.
constexpr uint8_t kDacFormat = 0x60;      // RW byte
constexpr uint8_t kRecord1Format = 0x62;  // RW byte
constexpr uint8_t kRecord2Format = 0x64;  // RW byte
constexpr uint8_t kFormatRateMask = 0x07;     // rate index, see kRateByIndex
constexpr uint8_t kFormatClockCode = 0x10;
constexpr uint8_t kFormatWidthShift = 6;

// Sample rates by the 3-bit rate index of the format bytes and of 0x73.
constexpr uint32_t kRateByIndex[8] = {32000, 44100, 48000, 64000, 88200, 96000, 176400, 192000};

constexpr uint8_t kSpdifOutControl = 0x70;  // RW byte
constexpr uint8_t kSpdifOutOn = 0x02;
constexpr uint8_t kSpdifInStatus = 0x71;  // bit 4 RO signal present, bit 7 W1C change
constexpr uint8_t kSpdifInPresent = 0x10;
constexpr uint8_t kSpdifInChanged = 0x80;
constexpr uint8_t kSpdifInSelect = 0x72;  // RW byte, bit 0 selects the second input
constexpr uint8_t kSpdifOutRate = 0x73;   // RW byte, bits 0-2 rate index
constexpr uint8_t kSpdifNonAudio1 = 0x74;  // RW byte, bit 1 marks the stream non-audio
constexpr uint8_t kSpdifNonAudio1Bit = 0x02;
constexpr uint8_t kSpdifChannelStatusFs = 0x75;  // RW byte, bits 4-7
constexpr uint8_t kSpdifNonAudio2 = 0x76;        // RW byte, bit 0 marks the stream non-audio
constexpr uint8_t kSpdifNonAudio2Bit = 0x01;
constexpr uint8_t kSpdifInRate = 0x78;      // RO byte: bit 0 valid, bits 6-7 code
constexpr uint8_t kSpdifInRateCode = 0x7B;  // RO byte: bits 0-3 code

constexpr uint8_t kChannelPairControl = 0x95;  // RW byte

constexpr uint8_t kGpioInputs = 0xA4;      // RO byte: input-only lines (jack sense on some boards)
constexpr uint8_t kGpioInputsIrqEnable = 0xA5;  // RW byte: change of an 0xA4 line raises kIrqGpio
constexpr uint8_t kGpioData = 0xA6;        // RW word: outputs write the latch, inputs read levels
constexpr uint8_t kGpioDirection = 0xA8;   // RW word, 1 = output
constexpr uint8_t kGpioIrqMask = 0xAA;     // RW word: change of an input line raises kIrqGpio

constexpr uint8_t kOutputControl = 0xC0;  // RW byte: bits 0-3 mute the DAC pairs (sleep, compressed), 5-7 output enable
constexpr uint8_t kOutputCompressed = 0x0F;
constexpr uint8_t kMultiRouting = 0xC1;   // RW byte: 2 bits per output pair, the source pair
constexpr uint8_t kRecordControl = 0xC2;  // RW byte
constexpr uint8_t kMonitorControl = 0xC3; // RW byte

constexpr uint8_t kAc97Presence = 0xD0;  // bits 4-5 RO presence, other bits RW
constexpr uint8_t kAc97PrimaryPresent = 0x10;
constexpr uint8_t kAc97SecondaryPresent = 0x20;

constexpr uint8_t kDmaReset = 0xE1;      // RW byte, engine bits; a set bit returns the position to 0
constexpr uint8_t kOutputConfig = 0xE4;  // RO byte
constexpr uint8_t kChipRevision = 0xE6;  // RO byte

}  // namespace machine::card::reg
