// The driver's DirectSound hook switch, through a session on the driver's hook channel.
#pragma once
#include <windows.h>

// bSet 1 writes *value; 0 reads it (1 on, 0 off). TRUE when the driver answered. Each call opens
// and closes its own device and session.
BOOL SetHookEnable(BOOL bSet, int *value);
