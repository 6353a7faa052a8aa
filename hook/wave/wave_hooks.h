// Wave-device hooks: in a measurement program the card's waveOut and waveIn handles are the hook's
// own. The application gets a record of the hook as its handle, and the sound moves directly
// between its wave headers and a driver DMA ring, past the Windows mixer. Only window callbacks are
// served. Every call answers MMSYSERR_INVALHANDLE (or false) for a handle that is not the hook's,
// so that the caller can hand it to Windows.
#pragma once
#include <windows.h>
#include <mmsystem.h>

// Opens: true when the hook took the device and *handle is its record.
bool hookedWaveOutOpen(LPHWAVEOUT handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                       DWORD_PTR instance, DWORD flags);
bool hookedWaveInOpen(LPHWAVEIN handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                      DWORD_PTR instance, DWORD flags);

MMRESULT hookedWaveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header);
MMRESULT hookedWaveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header);
MMRESULT hookedWaveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header);
MMRESULT hookedWaveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header);

MMRESULT hookedWaveOutWrite(HWAVEOUT handle, LPWAVEHDR header);
MMRESULT hookedWaveInAddBuffer(HWAVEIN handle, LPWAVEHDR header);
MMRESULT hookedWaveInStart(HWAVEIN handle);
// Stops the DMA and keeps the queued headers; a later start records on into them.
MMRESULT hookedWaveInStop(HWAVEIN handle);
MMRESULT hookedWaveInGetPosition(HWAVEIN handle, LPMMTIME time);

// True when the handle was the hook's.
bool hookedWaveOutReset(HWAVEOUT handle);
bool hookedWaveInReset(HWAVEIN handle);
bool hookedWaveOutClose(HWAVEOUT handle);
bool hookedWaveInClose(HWAVEIN handle);

// Process detach: every wave-out, then every wave-in record released, nothing posted.
void ReleaseAllWaveRecords();
