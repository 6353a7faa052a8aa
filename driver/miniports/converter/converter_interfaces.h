// The converter path's contracts: the converter miniport and its streams talk to the converter
// device through IConverterManager; the device lends converter units (IConverterUnit) and keeps
// the converter's effect settings (IConverterSettings, also answered by the analog unit); a unit
// pulls a converter stream's PCM through IConverterDataSource.
#pragma once

#include <portcls.h>

#include <mmreg.h>

#include "conv_effects.h"
#include "driver_interfaces.h"
#include "periodic_timer.h"
#include "sound_buffer_interfaces.h"

// {56A31B87-64D1-41E1-8381-40962B064C49}
DEFINE_GUID(IID_IConverterManager, 0x56A31B87, 0x64D1, 0x41E1, 0x83, 0x81, 0x40, 0x96, 0x2B, 0x06, 0x4C, 0x49);
// {598318F4-90F8-4707-AF53-4E51605688B3}
DEFINE_GUID(IID_IConverterSettings, 0x598318F4, 0x90F8, 0x4707, 0xAF, 0x53, 0x4E, 0x51, 0x60, 0x56, 0x88, 0xB3);
// {2EBDB626-B154-4388-908B-092A22B12B23}
DEFINE_GUID(IID_IConverterUnit, 0x2EBDB626, 0xB154, 0x4388, 0x90, 0x8B, 0x09, 0x2A, 0x22, 0xB1, 0x2B, 0x23);

// Settings verbs.
const ULONG kConverterGet = 1;
const ULONG kConverterSet = 2;

// "MixerConfig" under "Settings\Conv": 13 words (rate, feature, channel and bit-depth masks).
struct ConverterMixerConfig {
    ULONG Word[13];
};
static_assert(sizeof(ConverterMixerConfig) == 52, "52-byte record");

// What a converter stream asks the manager for when it starts.
struct ConverterUnitRequest {
    ULONG Reserved0;  // 0
    UCHAR Capture;
    UCHAR Reserved5;  // 0
    UCHAR Reserved6[10];
    WAVEFORMATEX Format;  // at offset 16
};
static_assert(offsetof(ConverterUnitRequest, Format) == 16, "format at offset 16");

// A converter stream's ring, pulled by the unit that plays it: copies *Bytes bytes into Buffer.
DECLARE_INTERFACE_(IConverterDataSource, IUnknown) {
    STDMETHOD_(NTSTATUS, Read)(THIS_ PVOID Buffer, PULONG Bytes) PURE;
};
typedef IConverterDataSource *PCONVERTERDATASOURCE;

// A unit's source link. Answered for IID_ISourceLink by the virtual-speaker filter (and, forwarded,
// by the analog unit): a non-null source is kept with a reference, null releases it. Callers
// ignore the status.
DECLARE_INTERFACE_(IConverterSourceLink, IUnknown) {
    STDMETHOD_(NTSTATUS, SetSource)(THIS_ PCONVERTERDATASOURCE Source) PURE;
};
typedef IConverterSourceLink *PCONVERTERSOURCELINK;

DECLARE_INTERFACE_(IConverterUnit, IUnknown) {
    // Speed 1 or 2 (the conversion speed); Format: the stream's wave format.
    STDMETHOD_(NTSTATUS, Open)(THIS_ ULONG Speed, const WAVEFORMATEX *Format) PURE;
    STDMETHOD_(NTSTATUS, Close)(THIS) PURE;
    STDMETHOD_(NTSTATUS, Run)(THIS) PURE;
    STDMETHOD_(NTSTATUS, Stop)(THIS) PURE;
};
typedef IConverterUnit *PCONVERTERUNIT;

// Verb kConverterGet or kConverterSet; STATUS_INVALID_PARAMETER for a null record or another verb.
DECLARE_INTERFACE_(IConverterSettings, IUnknown) {
    STDMETHOD_(NTSTATUS, HeadphoneParam)(THIS_ ULONG Verb, DolbyHeadphone *Record) PURE;
    STDMETHOD_(NTSTATUS, VirtualSpeakerParam)(THIS_ ULONG Verb, DolbyVirtualSpeaker *Record) PURE;
    STDMETHOD_(NTSTATUS, MatrixDecoderParam)(THIS_ ULONG Verb, Pl2xParam *Record) PURE;
    STDMETHOD_(NTSTATUS, CalviraParam)(THIS_ ULONG Verb, PULONG Value) PURE;
    // The record's first word (kind 0 or 1) selects the stored record.
    STDMETHOD_(NTSTATUS, ChannelLevelParam)(THIS_ ULONG Verb, ChannelLevelRecord *Record) PURE;
};
typedef IConverterSettings *PCONVERTERSETTINGS;

DECLARE_INTERFACE_(IConverterManager, IUnknown) {
    // STATUS_UNSUCCESSFUL for a null output.
    STDMETHOD_(NTSTATUS, GetMixerConfig)(THIS_ ConverterMixerConfig *Config) PURE;
    STDMETHOD_(NTSTATUS, CheckFormat)(THIS_ BOOLEAN Capture, const WAVEFORMATEX *Format) PURE;
    // 0 while no session is open.
    STDMETHOD_(ULONG, FreeUnitCount)(THIS) PURE;
    // Opens unit 0 with the conversion speed and the request's format; the unit with a reference.
    STDMETHOD_(NTSTATUS, AcquireUnit)(THIS_ const ConverterUnitRequest *Request, PCONVERTERUNIT *Unit) PURE;
    STDMETHOD_(NTSTATUS, ReleaseUnit)(THIS_ PCONVERTERUNIT Unit) PURE;
};
typedef IConverterManager *PCONVERTERMANAGER;

// The converter device; created by the converter miniport when it first finds the analog miniport.
// DeviceIndex is the hardware-channel kind its units play on; MainMutex the analog miniport's.
NTSTATUS CreateConverterDevice(PADAPTERCOMMON AdapterCommon, IMiniportInternal *MiniportInternal, ULONG DeviceIndex,
                               PKMUTEX MainMutex, PCONVERTERMANAGER *Manager);

// The analog unit's playing half: plays a converter stream on a controller playback channel of
// ChannelKind, paced by Timer. UnitLock is the converter device's spin lock.
NTSTATUS CreateVirtualSpeakerFilter(PADAPTERCOMMON AdapterCommon, PKSPIN_LOCK UnitLock, PKMUTEX MainMutex,
                                    PPERIODICTIMER Timer, ULONG ChannelKind, PCONVERTERUNIT *Unit);
