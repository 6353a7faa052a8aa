// What tests make happen to DirectSound buffers that a running system can do to them.
#pragma once
#include <windows.h>

namespace mmaudio {

// The next secondary buffer created starts lost, as when another program held the device for
// writing its primary buffer: its status shows DSBSTATUS_BUFFERLOST, Lock and Play answer
// DSERR_BUFFERLOST, and Restore answers DSERR_BUFFERLOST `refusals` times before it succeeds.
void LoseNextSoundBuffer(int refusals);
// Every buffer's GetStatus fails (DSERR_NODRIVER) while on, as when the device stops answering.
void SetSoundBufferStatusFails(bool fail);
// Both back to normal (between tests).
void ResetSoundBufferFaults();

}  // namespace mmaudio
