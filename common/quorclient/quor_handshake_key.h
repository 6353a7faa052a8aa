// The handshake's shared key: the driver's "QuorKeyLow" and "QuorKeyHigh" settings of the device
// a path names, each half falling back to the value the driver falls back to.
#pragma once
#include <windows.h>

const ULONG kQuorFallbackKeyLow = 0x7C1DE0A5;
const ULONG kQuorFallbackKeyHigh = 0x51554F52;

void ReadQuorHandshakeKey(const char *devicePath, ULONG *low, ULONG *high);
