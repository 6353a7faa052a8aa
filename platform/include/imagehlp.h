// imagehlp: the one call the programs use.
#pragma once
#include "windef.h"

// Creates every folder of the path up to its last backslash.
BOOL MakeSureDirectoryPathExists(LPCSTR DirPath);
