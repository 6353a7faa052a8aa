// What the driver is told about hooked processes: whether the program that owns a hooked
// DirectSound device is in the foreground (a notice per device when that changes, from a 100 ms
// thread timer), and whether a voice-chat program captures (a notice when its first capture starts
// and when its last one ends).
#pragma once
#include <windows.h>

#include "quor_client.h"

// The notice's states.
enum MelbrinState : ULONG { kMelbrinForeground = 0, kMelbrinVoiceActive = 1, kMelbrinBackground = 3 };

// Sends the notice {6, state, token} on the connection; the token is 0 when none is given.
// E_INVALIDARG without a connection.
HRESULT NotifyMelbrin(ULONG state, const ULONG *token, IQuorConnection *connection);
// The voice-chat notice on a connection of its own to the voice-chat device; E_POINTER without one.
HRESULT NotifyVoiceState(ULONG state);
// The focus timer's procedure: on a change of the foreground, one notice per device with a primary
// buffer.
VOID CALLBACK FocusTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

// Voice-chat accounting, for voice-chat programs only. TakeVoipDevice takes one more reference on
// the voice-chat device; the first one comes from lookup (whose reference it takes over).
void TakeVoipDevice(IQuorDevice *(*lookup)(const void *key), const void *key);
void GiveVoipDevice();
void StartVoipCapture();
void EndVoipCapture();
// The capture device of a DirectSound capture GUID (lookup for TakeVoipDevice).
IQuorDevice *LookUpCaptureDevice(const void *guid);

// The counters as they stand: references held on the voice-chat device, captures running.
ULONG VoipDeviceRefs();
ULONG ActiveVoipCaptures();
