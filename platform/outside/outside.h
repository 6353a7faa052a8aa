// What the machine and tests do with the outside components: put them in place, and make any of
// the device server's interfaces absent or any of its methods fail.
#pragma once
#include <windows.h>

namespace outside {

// Registers the device server's class for CoCreateInstance.
void InstallVtDevice();
// QueryInterface for the interface answers E_NOINTERFACE while absent.
void SetVtInterfaceAbsent(REFIID iid, bool absent);
// The method in that place of the interface answers `result` (S_OK clears the failure).
void SetVtMethodFailure(REFIID iid, int slot, HRESULT result);
// Clears every failure and absence.
void ResetVtDevice();

// Copies the endpoint DLL "KessoVmix.dll" into the machine's System32, where LoadLibrary finds it.
void InstallKessoVmix();

}  // namespace outside
