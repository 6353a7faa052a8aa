// The analog wave filter's node automation tables: stream and mix volume, sample rate, DAC
// (speaker configuration) and the 3-D node, through which DirectSound sends the 3-D, EAX, I3DL2,
// ZoomFX, voice-manager and engine-information requests of a hardware buffer. The handlers are
// CAnalogMiniport's (analog_wave_properties.cpp).
#pragma once
#include <portcls.h>

// Sets of the 3-D node that the engine does not define itself.
// {DA0F0520-300A-11D3-8A2B-0060970DB011}
DEFINE_GUID(I3dl2ListenerPropertySet, 0xDA0F0520, 0x300A, 0x11D3, 0x8A, 0x2B, 0x00, 0x60, 0x97, 0x0D, 0xB0, 0x11);
// {DA0F0521-300A-11D3-8A2B-0060970DB011}
DEFINE_GUID(I3dl2BufferPropertySet, 0xDA0F0521, 0x300A, 0x11D3, 0x8A, 0x2B, 0x00, 0x60, 0x97, 0x0D, 0xB0, 0x11);
// {CD5368E0-3450-11D3-8B6E-00105A9B7BBC}
DEFINE_GUID(ZoomFxPropertySet, 0xCD5368E0, 0x3450, 0x11D3, 0x8B, 0x6E, 0x00, 0x10, 0x5A, 0x9B, 0x7B, 0xBC);
// The two sets whose basic support tells a game that EAX is offered ("EnableEaxSupport").
// {91F9590F-C388-407A-84B0-1BAE0EF71ABC}
DEFINE_GUID(EaxProbePropertySetA, 0x91F9590F, 0xC388, 0x407A, 0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC);
// {5EDF82F0-24A7-4F38-8E64-2F09CA05DEE1}
DEFINE_GUID(EaxProbePropertySetB, 0x5EDF82F0, 0x24A7, 0x4F38, 0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1);

const ULONG kWave3dItemCount = 132;

extern const PCAUTOMATION_TABLE WaveVolumeAutomation;
extern const PCAUTOMATION_TABLE WaveSrcAutomation;
extern const PCAUTOMATION_TABLE WaveDacAutomation;
extern const PCAUTOMATION_TABLE Wave3dAutomation;
