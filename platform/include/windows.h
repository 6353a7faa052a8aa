// The user-mode umbrella header: kernel32, advapi32, version and shell declarations, and the
// window and GDI headers when they are part of the build.
#pragma once
#include "windef.h"
#include "winerror.h"
#include "winbase.h"
#include "winreg.h"
#if __has_include("wingdi.h")
#include "wingdi.h"
#endif
#if __has_include("winuser.h")
#include "winuser.h"
#endif
#include "shellapi.h"
#include "winver.h"
