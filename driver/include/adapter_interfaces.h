// The adapter-common object's records and the interfaces it hands out beside those of the spine
// (driver_interfaces.h): the hardware access that codec, mixer-control and channel objects write
// through, the codec objects' common interface, and the ASIO channel interface.
#pragma once
#include <mmreg.h>
#include <portcls.h>

#include "driver_interfaces.h"
#include "hardware_id.h"

// The card's capability record; field 0 is the device mask, field 6 the feature mask.
#define CARD_CAPABILITY_FIELDS 13
struct CardCapabilities {
    ULONG Field[CARD_CAPABILITY_FIELDS];
};

// GetClockInfo's answer.
struct ClockInfo {
    HardwareIdRecord HardwareId;
    LONG ChipModel;
};

// A request for one of the controller's hardware channels.
struct HardwareChannelRequest {
    ULONG Kind;
    UCHAR Capture;
    UCHAR Digital;
    ULONGLONG Parameter;
    WAVEFORMATEX Format;
};

// GetMixerControl's answer: the mixer-control object (no reference) and its stereo flag.
struct MixerControlRecord {
    PUNKNOWN Object;
    ULONG Stereo;
};

DEFINE_GUID(IID_IDmaChannelPrivate, 0x4B52C0B1, 0xDCEE, 0x4EDC, 0x87, 0xF4, 0xCF, 0x39, 0xD5, 0x94, 0xB9, 0x03);

// The private interface {4B52C0B1-...} of a hardware channel opened for an ASIO stream. Its
// buffer is an 8-byte header {ring bytes, hardware position in bytes} followed by the ring.
class IAsioDmaChannel : public IUnknown {
public:
    // Header: the kernel address of the header; its first word gets the ring size in bytes.
    virtual NTSTATUS GetBuffer(PVOID *Header) = 0;
    virtual NTSTATUS Start() = 0;
    virtual NTSTATUS Stop() = 0;
    // Format: a 24-byte area that receives the channel's current WAVEFORMATEX.
    virtual NTSTATUS GetFormat(PVOID Format) = 0;
};
typedef IAsioDmaChannel *PASIODMACHANNEL;

class IAdapterAsioChannel : public IUnknown {
public:
    virtual NTSTATUS GetAsioCaps(CardCapabilities *Capabilities) = 0;
    // Channel: the channel's private interface {4B52C0B1-...}, one reference.
    virtual NTSTATUS OpenAsioChannel(HardwareChannelRequest *Request, PVOID *Channel) = 0;
};
typedef IAdapterAsioChannel *PADAPTERASIOCHANNEL;

// What codec, mixer-control and channel objects reach the controller through. Handed out as a raw
// pointer by the adapter, never through QueryInterface. The link operations come first, then the
// controller's register operations.
class IHardwareAccess : public IUnknown {
public:
    virtual NTSTATUS Reserved0() = 0;
    // A 24-bit frame (bytes 0x99..0x9B) started with Control; STATUS_IO_TIMEOUT while the port stays busy.
    virtual NTSTATUS WriteSerialDword(ULONG Data, UCHAR Control) = 0;
    // A 16-bit frame started with Control; STATUS_IO_TIMEOUT while the port stays busy.
    virtual NTSTATUS WriteSerialWord(USHORT Data, UCHAR Control) = 0;
    virtual NTSTATUS Reserved3() = 0;
    virtual NTSTATUS WriteTwoWireByte(UCHAR Register, UCHAR Data, UCHAR Address) = 0;
    virtual NTSTATUS WriteTwoWireWord(UCHAR Register, USHORT Data, UCHAR Address) = 0;
    virtual NTSTATUS ReadCodecRegister(UCHAR Codec, UCHAR Register, PUSHORT Value) = 0;
    virtual NTSTATUS WriteCodecRegister(UCHAR Codec, UCHAR Register, USHORT Value, USHORT Mask) = 0;

    // Reads touch the hardware and take no lock.
    virtual NTSTATUS ReadRegisterByte(UCHAR Offset, PUCHAR Value) = 0;
    virtual NTSTATUS ReadRegisterWord(UCHAR Offset, PUSHORT Value) = 0;
    // Masked writes under the register lock: the full mask writes without reading, mask 0 is
    // STATUS_INVALID_PARAMETER and touches nothing.
    virtual NTSTATUS WriteRegisterByte(UCHAR Offset, UCHAR Value, UCHAR Mask) = 0;
    virtual NTSTATUS WriteRegisterWord(UCHAR Offset, USHORT Value, USHORT Mask) = 0;
    virtual NTSTATUS WriteRegisterDword(UCHAR Offset, ULONG Value) = 0;
    // Busy wait of at least Count microseconds (one stall even for 0); returns the time it took in
    // 100-ns units.
    virtual ULONGLONG DelayMicroseconds(ULONG Count) = 0;
};
typedef IHardwareAccess *PHARDWAREACCESS;

// The common interface of the codec objects (output DACs, input ADC, AC'97 codecs).
class ICodecChip : public IUnknown {
public:
    virtual NTSTATUS SetControlValue(ULONG NodeId, ULONG Channel, UCHAR Value) = 0;
    // Level in 16.16 fixed-point dB (0x80000000 silence), floor in dB.
    virtual UCHAR LevelToCode(LONG Level, LONG FloorDb, ULONG Unused1, ULONG Unused2) = 0;
    virtual NTSTATUS SetFormat(PWAVEFORMATEX Format, UCHAR Mode) = 0;
    virtual ULONG GetClockCode(ULONG SamplesPerSec) = 0;
    virtual NTSTATUS RestoreRegisters() = 0;
    virtual NTSTATUS SetImageRegister(UCHAR Register, USHORT Value) = 0;
    virtual NTSTATUS Initialise() = 0;
    virtual NTSTATUS SetMute(BOOLEAN Mute) = 0;
    // Device state 1 (D0) to 4 (D3).
    virtual NTSTATUS SetPowerState(ULONG DeviceState) = 0;
    virtual NTSTATUS SetGain(LONG GainDb) = 0;
};
typedef ICodecChip *PCODECCHIP;

// The adapter-common object with one reference on its non-delegating unknown;
// STATUS_INSUFFICIENT_RESOURCES when it cannot be allocated.
NTSTATUS CreateAdapterCommon(PUNKNOWN *Unknown);
