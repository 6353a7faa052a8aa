// Interfaces between a sound buffer, the client stream it reads from and the mixer voice that
// mixes it.
//
// IVoiceControl is the control face of both a sound buffer (seen by the client stream) and a
// mixer voice or voice format adapter (seen by the buffer): play, stop, frequency, volumes. The
// common slots are INodeControl's: Start plays, HasRoom answers whether a voice is connected (a
// voice answers 1).
//
// ISampleSource is the buffer seen by its voice: the voice reads one block per pull. The buffer's
// source node answers IUnknown only; the voice format adapter answers IID_ISampleSource.
//
// IEngineStreamSource is the client stream seen by the buffer: it always delivers every frame it
// is asked for, and is told which engine buffer reads it.
#pragma once
#include <ntdef.h>
#include <ntstatus.h>
#include <unknwn.h>

#include <mmreg.h>

#include "stream_node_interfaces.h"

// {C42F8E00-6C63-11D4-AF01-0050044F07BE}
DEFINE_GUID(IID_IVoiceControl, 0xC42F8E00, 0x6C63, 0x11D4, 0xAF, 0x01, 0x00, 0x50, 0x04, 0x4F, 0x07, 0xBE);
// {B9FF62A3-C1BC-11D2-8E38-00A0C99CFEB4}
DEFINE_GUID(IID_IVoice3D, 0xB9FF62A3, 0xC1BC, 0x11D2, 0x8E, 0x38, 0x00, 0xA0, 0xC9, 0x9C, 0xFE, 0xB4);
// {F289CF21-C5D5-11D3-AF00-0050044F07BE}
DEFINE_GUID(IID_IBufferRebind, 0xF289CF21, 0xC5D5, 0x11D3, 0xAF, 0x00, 0x00, 0x50, 0x04, 0x4F, 0x07, 0xBE);
// {53B9525F-4312-4206-898B-4D52AE0CD543}
DEFINE_GUID(IID_ISampleSource, 0x53B9525F, 0x4312, 0x4206, 0x89, 0x8B, 0x4D, 0x52, 0xAE, 0x0C, 0xD5, 0x43);
// {F6F2E8E0-D842-11D0-8F75-00C04FC28ACA}
DEFINE_GUID(IID_IBufferPropertySet, 0xF6F2E8E0, 0xD842, 0x11D0, 0x8F, 0x75, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA);

// HRESULT of Rebind while the buffer plays.
#ifndef FX_E_PLAYING
#define FX_E_PLAYING ((HRESULT)0x88780032L)
#endif

// Linear volume that leaves a channel as it is.
constexpr ULONG kVoiceVolumeUnity = 0xFFFF;

DECLARE_INTERFACE_(IVoiceControl, INodeControl) {
    // Index -1: every channel the object has. Linear 0..0xFFFF.
    STDMETHOD(SetChannelVolume)(THIS_ LONG Index, ULONG Volume) PURE;
};
typedef IVoiceControl *PVOICECONTROL;

// The 3-D face of a voice: azimuth pan, front/rear split and far-ear delays in samples.
DECLARE_INTERFACE_(IVoice3D, IUnknown) {
    STDMETHOD(SetPan3D)(THIS_ LONG Azimuth, LONG Elevation, USHORT LeftDelay, USHORT RightDelay, ULONG LeftVolume,
                        ULONG RightVolume, ULONG FrontGain, ULONG RearGain) PURE;
};
typedef IVoice3D *PVOICE3D;

// A buffer's new data format (the first 18 bytes of a WAVEFORMATEX); FX_E_PLAYING while playing.
DECLARE_INTERFACE_(IBufferRebind, IUnknown) {
    STDMETHOD(Rebind)(THIS_ const WAVEFORMATEX *Format) PURE;
};
typedef IBufferRebind *PBUFFERREBIND;

// DISPATCH_LEVEL reads of one block at the voice's mixing rate, float32 on the 16-bit scale.
// The unnamed slots keep the layout and answer STATUS_NOT_IMPLEMENTED.
DECLARE_INTERFACE_(ISampleSource, IUnknown) {
    // Mono and multichannel sources. Output: the float array of a mono source, else an array of
    // float pointers, one per engine channel (0 FL, 1 FR, 2 RL/SL, 3 RR/SR, 4 C, 5 LFE, 6 BL, 7 BR).
    STDMETHOD_(NTSTATUS, ReadBlock)(THIS_ PVOID Output, ULONG Frames) PURE;
    // The voice that mixes this source, called by the voice when it is made; null when its
    // registration failed and the source must forget it.
    STDMETHOD_(NTSTATUS, Connect)(THIS_ PVOICECONTROL Voice) PURE;
    STDMETHOD_(NTSTATUS, Reserved5)(THIS) PURE;
    STDMETHOD_(NTSTATUS, Reserved6)(THIS) PURE;
    STDMETHOD_(NTSTATUS, Reserved7)(THIS) PURE;
    // Stereo sources: mid ((left + right) x 0.5), left and right.
    STDMETHOD_(NTSTATUS, ReadStereo)(THIS_ PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) PURE;
    STDMETHOD_(NTSTATUS, Reserved9)(THIS) PURE;
    STDMETHOD_(NTSTATUS, Reserved10)(THIS) PURE;
};
typedef ISampleSource *PSAMPLESOURCE;

// The client stream behind a sound buffer (not reached by QueryInterface).
DECLARE_INTERFACE_(IEngineStreamSource, IUnknown) {
    // DISPATCH_LEVEL. Copies Frames whole frames of the stream's format to Destination, always
    // the full count; returns 0.
    STDMETHOD_(NTSTATUS, ReadFrames)(THIS_ PVOID Destination, ULONG Frames) PURE;
    // The engine buffer that reads the stream (kept with a reference), or null to release it.
    STDMETHOD_(NTSTATUS, ConnectEngineBuffer)(THIS_ PUNKNOWN Buffer) PURE;
};
typedef IEngineStreamSource *PENGINESTREAMSOURCE;

// A property of one engine buffer: set, id, flags and the instance word.
struct EnginePropertyRequest {
    GUID Set;
    ULONG Id;
    ULONG Flags;
    ULONG Instance;
};

// The 3-D property handler of a 3-D sound buffer.
DECLARE_INTERFACE_(IBufferPropertySet, IUnknown) {
    STDMETHOD(Get)(THIS_ const EnginePropertyRequest *Request, PVOID Reserved1, ULONG Reserved2, PVOID Value,
                   ULONG Length, PULONG Returned) PURE;
    STDMETHOD(Set)(THIS_ const EnginePropertyRequest *Request, PVOID Reserved1, ULONG Reserved2, PVOID Value,
                   ULONG Length) PURE;
    // *Support: bit 0 get, bit 1 set.
    STDMETHOD(QuerySupport)(THIS_ REFGUID Set, ULONG Id, PULONG Support) PURE;
};
typedef IBufferPropertySet *PBUFFERPROPERTYSET;
