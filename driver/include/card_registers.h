// The controller's 256-byte I/O window as the driver uses it: register offsets and the bits the
// driver shares between files. Names follow the card's own register names.
#pragma once
#include <wdm.h>

// DMA engine blocks: dword address, then size and period (words; dwords on the eight-channel
// block). The address register reads back as the engine's current address.
const UCHAR kRegRecord1Base = 0x00;
const UCHAR kRegRecord1Size = 0x04;
const UCHAR kRegRecord1Period = 0x06;
const UCHAR kRegRecord2Base = 0x08;
const UCHAR kRegRecord2Size = 0x0C;
const UCHAR kRegRecord2Period = 0x0E;
const UCHAR kRegRecord3Base = 0x10;
const UCHAR kRegRecord3Size = 0x14;
const UCHAR kRegRecord3Period = 0x16;
const UCHAR kRegSpdifPlayBase = 0x18;
const UCHAR kRegSpdifPlaySize = 0x1C;
const UCHAR kRegSpdifPlayPeriod = 0x1E;
const UCHAR kRegMultiPlayBase = 0x20;
const UCHAR kRegMultiPlaySize = 0x24;
const UCHAR kRegMultiPlayPeriod = 0x28;
const UCHAR kRegFrontPlayBase = 0x30;
const UCHAR kRegFrontPlaySize = 0x34;
const UCHAR kRegFrontPlayPeriod = 0x36;

// Engine bits of the start (0x40), reset (0xE1) and interrupt mask and status (0x44, 0x46) registers.
const UCHAR kEngineRecord1 = 0x01;
const UCHAR kEngineRecord2 = 0x02;
const UCHAR kEngineRecord3 = 0x04;
const UCHAR kEngineSpdifPlay = 0x08;
const UCHAR kEngineMultiPlay = 0x10;
const UCHAR kEngineFrontPlay = 0x20;

const UCHAR kRegDmaStart = 0x40;
const UCHAR kRegMultiChannelPairs = 0x43;  // bits 0-1: channel pairs less one
const UCHAR kRegIrqMask = 0x44;            // word
const UCHAR kRegIrqStatus = 0x46;          // word
const UCHAR kRegRecordWidth = 0x4A;        // 2 bits per record engine
const UCHAR kRegPlaybackWidth = 0x4B;      // bits 0-1 S/PDIF, 2-3 eight-channel
const UCHAR kRegBoardControl = 0x50;

// Serial audio formats: rate index, clock code, sample-width code.
const UCHAR kRegDacFormat = 0x60;
const UCHAR kRegRecord1Format = 0x62;
const UCHAR kRegRecord2Format = 0x64;

const UCHAR kRegSpdifOutControl = 0x70;
const UCHAR kSpdifOutOn = 0x02;
const UCHAR kSpdifOutLoop = 0x04;
const UCHAR kSpdifOutValidity = 0x40;
const UCHAR kRegSpdifInStatus = 0x71;
const UCHAR kSpdifInPresent = 0x10;
const UCHAR kSpdifInChanged = 0x80;  // write 1 to acknowledge
const UCHAR kRegSpdifInSelect = 0x72;
const UCHAR kRegSpdifOutRate = 0x73;
const UCHAR kRegSpdifNonAudio1 = 0x74;
const UCHAR kSpdifNonAudio1Bit = 0x02;
const UCHAR kRegSpdifChannelStatusFs = 0x75;  // bits 4-7
const UCHAR kRegSpdifNonAudio2 = 0x76;
const UCHAR kSpdifNonAudio2Bit = 0x01;
const UCHAR kRegSpdifInRate = 0x78;
const UCHAR kRegSpdifInRateCode = 0x7B;

// Link ports: two-wire bus, serial port, MPU-401 port.
const UCHAR kRegTwoWireAddress = 0x90;  // writing it starts the transfer
const UCHAR kRegTwoWireIndex = 0x91;
const UCHAR kRegTwoWireData = 0x92;  // byte, or word at 0x92-0x93
const UCHAR kRegChannelPairControl = 0x95;
const UCHAR kRegSerialControl = 0x98;  // writing it starts a frame; bit 0 reads busy
const UCHAR kSerialBusy = 0x01;
const UCHAR kRegSerialData = 0x99;  // frame bytes from the least significant
const UCHAR kRegSerialData2 = 0x9A;
const UCHAR kRegSerialData3 = 0x9B;
const UCHAR kRegMpuData = 0xA0;
const UCHAR kRegMpuStatusCommand = 0xA1;
const UCHAR kMpuNoByte = 0x80;

const UCHAR kRegGpioInputs = 0xA4;  // input-only lines
const UCHAR kRegGpioInputsIrqEnable = 0xA5;
const UCHAR kRegGpioData = 0xA6;       // byte or word
const UCHAR kRegGpioDirection = 0xA8;  // 1 = output
const UCHAR kRegGpioIrqMask = 0xAA;

const UCHAR kRegOutputControl = 0xC0;  // bits 0-3 sleep/compressed, bit 4, bits 5-7 output enable
const UCHAR kRegMultiRouting = 0xC1;
// Bits 3, 4 and 5 belong to record engines 1, 2 and 3.
const UCHAR kRegRecordControl = 0xC2;
// Bit 4 switches the S/PDIF input monitor into the record path.
const UCHAR kRegMonitorControl = 0xC3;
const UCHAR kMonitorSpdifIn = 0x10;

const UCHAR kRegAc97Presence = 0xD0;
const UCHAR kRegAc97Status = 0xD3;
const UCHAR kAc97ReadDone = 0x01;
const UCHAR kAc97WriteDone = 0x02;
// Bits 0x11 of both are set when the secondary AC'97 codec exists.
const UCHAR kRegAc97Link1 = 0xD4;
const UCHAR kRegAc97Link2 = 0xD8;
const UCHAR kRegAc97Command = 0xDC;  // dword: codec, register, value; read data in bits 0-15

const UCHAR kRegDmaReset = 0xE1;
const UCHAR kRegOutputConfig = 0xE4;
const UCHAR kRegChipRevision = 0xE6;
